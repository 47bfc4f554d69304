#pragma once

#include "screen.h"

// The settings tab ("profile"): the avatar and its change, the interface language, the key
// help, recorded speech on or off and its volume. Changes go through the session.
class SettingsScreen : public Screen {
    Q_OBJECT
public:
    explicit SettingsScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
};
