#pragma once

#include "screen.h"

#include <QCoroTask>
#include <QPointer>

class AvatarPicker;
class QGraphicsProxyWidget;

// The avatar choice: the picker overlay over everything, opened at start-up (without a cancel)
// and from the settings. While it is open, tabs and input are refused. A choice the declared age
// does not allow keeps it open; an allowed one is stored through the session and, online, sent
// to the service.
class AvatarChoice : public Screen {
    Q_OBJECT
public:
    explicit AvatarChoice(MainV2 &root);

    bool choosing_avatar = false; // the picker is open
    QPointer<AvatarPicker> avatar_overlay;
    QPointer<QGraphicsProxyWidget> avatar_proxy;

    void show_avatar_picker(bool can_cancel = false);
    void close_avatar_picker();
    // Applies a chosen avatar: ignored while the gate holds or when the declared age does not
    // allow it (the picker then stays open).
    void choose_avatar(int index);

    bool holds() const override { return choosing_avatar; }
    void add_state(QJsonObject &state) const override;

private:
    // The waiting part of `choose_avatar` (the service's answer).
    QCoro::Task<> apply_avatar(int index);
};
