#pragma once

#include "screen.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>

class Bubble;
class QLabel;
class QLineEdit;
class QPushButton;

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
    // Where the two bubbles stand over each garden venue: the keeper's, then the player's.
    static QList<QPointF> garden_bubble_positions(const QString &id);
    // Where the two bubbles of `venue` stand in the current chapter, how wide they are and the
    // height each may take before its text scrolls (0: no cap).
    struct BubblePlan {
        QPointF npc_at;
        QPointF player_at;
        qreal npc_width = 500;
        qreal player_width = 460;
        qreal npc_cap = 0;
        qreal player_cap = 0;
    };
    static BubblePlan bubble_plan(const QString &venue);
    // The stops in the open whose bubbles are placed beside the speakers where they stand.
    static bool beside_speakers(const QString &venue);
    static constexpr int KEEPER_TOP = 100;    // no bubble above this (the frame's top row)
    static constexpr int NOTICE_TOP = 836;    // nor below this (the notice line)
    static constexpr int HEAD_CLEARANCE = 50; // between a bubble's bottom and the heads
    // Return or keypad Enter: sends the typed answer from the step's field; on an answered
    // step, the next button (not while another text field has the keys). True when used.
    bool enter_key();

    QStringList tabs() const override;
    bool draws_itself(const QString &) const override { return true; }
    void render(const QString &tab) override;
    void clear() override;
    void add_state(QJsonObject &state) const override;

    QPointer<QLabel> status_label;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layout_garden_bubbles();
    void layout_stop_bubbles();
    QString status_text() const;
    // A listen button for `path` and its slower replay, after `before` when given.
    QWidget *listen_row(const QString &path, const QString &title, QPushButton *before = nullptr);

    QPointer<QPushButton> back;
};
