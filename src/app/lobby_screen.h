#pragma once

#include "screen.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;
class QSpinBox;
class QVBoxLayout;
class SwitchButton;

// The lobby ("lobby" tab): the signed-in player's avatar, points and progress, the room number
// for the current chapter and the join, which first makes sure pending progress reached the
// service. A room that is full offers its alternatives as buttons; they only fill the number in.
class LobbyScreen : public Screen {
    Q_OBJECT
public:
    explicit LobbyScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
    void render_lobby();
    void add_state(QJsonObject &state) const override;

    // Whether the youth toggle applies to this player at all: an adult approved teacher.
    bool adult_teacher() const;
    // Presses the join button's action (with `any_room`, the button that lets the service pick
    // a room with space); the answer is the service's (or a local refusal).
    QCoro::Task<QJsonObject> join(bool any_room = false);

    QPointer<QSpinBox> room_field;
    QPointer<SwitchButton> youth_toggle;
    QPointer<QLabel> status;
    QPointer<QVBoxLayout> alternatives;
    bool youth = false;
    bool joining = false;

private:
    void show_alternatives(const QJsonArray &list);
};
