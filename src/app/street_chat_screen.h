#pragma once

#include "screen.h"

#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>

class Bubble;
class QaProbe;
class QLabel;
class QGraphicsProxyWidget;
class QPushButton;

// The street chat, the "street_chat" tab: a short everyday exchange with one of the district's
// two street walkers, drawn as two bubbles over the town — the walker's line above the walker,
// the one answer to press beside the player, then the walker's reply. Pressing a walker (or
// another player) first walks the player up to them through the town's approach planner; the
// chat opens on arrival. A street chat gives no points, stores nothing and sends nothing.
class StreetChatScreen : public Screen {
    Q_OBJECT
public:
    static constexpr qreal PLAYER_HEIGHT_CAP = 340;

    explicit StreetChatScreen(MainV2 &root);

    int street_walker = -1; // the walker of the open chat, 4 or 5; −1 for none
    int street_topic = 0;   // which of the walker's two exchanges is shown
    bool street_replied = false;
    // Chats opened per "<chapter>:<walker>", for this run only: the topic alternates with it.
    QHash<QString, int> street_visits;

    QPointer<Bubble> walker_bubble;
    QPointer<Bubble> player_bubble;
    QPointer<QLabel> walker_meaning;
    QPointer<QLabel> answer_meaning;
    QPointer<QPushButton> answer_button;
    QPointer<QPushButton> farewell_button;

    // The town's `walker_selected`: walks up to walker 4 or 5.
    void open_street_chat(int index);
    // The town's `peer_selected`: walks up to another player.
    void approach_peer(qint64 uid);
    // The town's `actor_arrived`: opens the chat with a reached walker, or selects a reached
    // player; nothing when another tab took over during the walk.
    void actor_arrived(const QString &kind, qint64 id);
    void actor_unreachable();

    // The exchange shown (the six texts); {} when the chapter's data lacks it.
    QJsonObject street_line() const;
    // The recording of "say", "answer" or "reply" of the exchange shown, in the voice of the
    // walker's current avatar (the player's for "answer").
    QString street_clip(const QString &kind) const;
    // Gives the one offered answer: the walker replies.
    void answer();
    // Digit 1 or Enter answers, Enter closes after the reply (Escape is the root's); true
    // when the key was used.
    bool key(bool digit_one, bool enter);

    void render_street_chat();
    void layout_street_bubbles();

    // The walker's head point, where its bubble's tip points.
    QPointF walker_head() const;

    QStringList tabs() const override;
    bool draws_itself(const QString &) const override { return true; }
    void render(const QString &tab) override;
    void clear() override;
    void leave_chapter() override;
    void add_state(QJsonObject &state) const override;
    // {"do": "press_walker", "index": 4|5} presses the walker where it stands now.
    void add_qa_actions(QaProbe *probe);

private:
    bool may_approach() const;
    void schedule_layout();

    QPointer<QGraphicsProxyWidget> back;
    bool layout_pending = false;
};
