#pragma once

#include "screen.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

// The "account" tab: the sign-in form, or the signed-in player with the server score, the way
// on, sign-out and the two leaderboards. Builds without the account service show an offline
// notice only. Everything the service sends (names, errors) is shown as plain text.
class AccountScreen : public Screen {
    Q_OBJECT
public:
    explicit AccountScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
    void add_state(QJsonObject &state) const override;

    // The form's button and Enter in either field: signs in with the two field texts.
    QCoro::Task<> sign_in();
    QCoro::Task<> sign_out();
    // Appends the rows of one leaderboard to the panel, unless the tab was left meanwhile.
    QCoro::Task<> show_leaderboard(bool all_pairs);

    QPointer<QLineEdit> username_field;
    QPointer<QLineEdit> password_field;
    QPointer<QLabel> status;
    QPointer<QPushButton> sign_in_button;
    bool signing_in = false;
    bool signing_out = false;

private:
    void render_form();
    void render_signed_in();
    // After a sign-in that could not reach the service: why, and offline play.
    void render_offline_choice();
    // Counts the renders of the tab: an answer that arrives after another render is stale.
    int shown = 0;
};
