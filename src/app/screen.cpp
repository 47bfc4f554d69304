/*
 * Supplies the defaults for screens that draw and report nothing, and short ways to the session
 * and its profile.
 */
#include "screen.h"

#include "main_v2.h"
#include "session/game_session.h"

Screen::Screen(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

bool Screen::draws_itself(const QString &) const
{
    return false;
}
void Screen::render(const QString &) {}
void Screen::add_state(QJsonObject &) const {}

GameSession &Screen::session() const
{
    // Dereferenced without a check, so the root's session must exist before a screen asks for it.
    return *root.session;
}
Profile &Screen::profile() const
{
    return root.session->profile();
}
