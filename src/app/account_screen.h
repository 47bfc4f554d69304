#pragma once

#include "screen.h"

// The "account" tab: the player's account and the leaderboard. Builds without the account
// service show an offline notice only.
class AccountScreen : public Screen {
    Q_OBJECT
public:
    explicit AccountScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
};
