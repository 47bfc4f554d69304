#pragma once

#include "screen.h"

#include <QPointer>
#include <QString>

class Bubble;
class ConversationLayout;
enum class Key;
class QLabel;
class QLineEdit;
class QPushButton;
class VoiceCompare;

// The venue conversation, the "conversation" tab: the keeper's bubble and the player's, the
// three steps of a venue answered by button, key or typing, moving on, finishing the venue and
// learning the glossary words of the keeper's line. Judging and scoring are the session's.
class ConversationScreen : public Screen {
    Q_OBJECT
public:
    explicit ConversationScreen(MainV2 &root);

    int stage = 0;         // the step shown, 0 to 2
    bool answered = false; // the step shown has been answered correctly
    bool typed_mode = false;
    int typed_misses = 0; // refused typed answers on the step shown
    // What the answer rule read differently in the accepted typed answer, for the answered view.
    QStringList spelling_notes;
    QPointer<Bubble> npc_bubble;
    QPointer<Bubble> player_bubble;
    QPointer<QLabel> speech_label;
    QPointer<QLabel> translation;
    QPointer<QLabel> glossary_hint;
    QPointer<QLabel> feedback;
    QPointer<QPushButton> next_button;
    QPointer<QLineEdit> answer_field;

    // Opens the conversation at `id`'s saved step (or the garden gate, or a quest walked to).
    void open_venue(const QString &id);
    void submit(const QString &answer);
    void next();
    void finish_venue(const QString &id);
    void learn(const QString &word);
    // The end of the town's bus trip: the bus stop's lesson, or the "park" quest's ride.
    void trip_finished();
    // Digit `index` (0 to 2) answers with that choice while the choices are shown.
    bool answer_key(int index);
    // Return or keypad Enter: sends the typed answer from the step's field; on an answered
    // step, the next button (not while another text field has the keys). True when used.
    bool enter_key();
    // The conversation's letter keys: T switches between the choices and typing, R replays the
    // keeper's line and Shift+R replays it slower. False when the key does nothing here.
    bool letter_key(Key key, bool shift);

    QStringList tabs() const override;
    bool draws_itself(const QString &) const override { return true; }
    void render(const QString &tab) override;
    void clear() override;
    void add_state(QJsonObject &state) const override;

    QPointer<QLabel> status_label;

private:
    QString retry_notice() const;
    QString keeper_line; // the recording of the keeper's line shown, for the replay keys
    QString status_text() const;
    // The feedback line after a refused answer to the step of lesson `L`.
    QString refusal_text(const QJsonObject &L, const QString &answer) const;
    // Listening mode is on and the keeper's line can be heard, so its text is held back.
    bool hears_only() const;
    // Leaves the per-step feedback state behind when another step is shown.
    void reset_step();
    // A listen button for `path` and its slower replay, after `before` when given.
    QWidget *listen_row(const QString &path, const QString &title, QPushButton *before = nullptr);

    ConversationLayout *const layout;
    // The player's take beside the course's recording, on an answered step.
    VoiceCompare *const voice_compare;
    QPointer<QPushButton> back;
};
