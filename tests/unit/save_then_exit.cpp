// A child process for the save writer's exit test: changes a setting of the profile at the path
// given as the only argument (a save handed to the save writer) and ends at once, without
// another turn of the event loop.

#include "profile_fixtures.h"
#include "session/game_session.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    auto profile = std::make_unique<Profile>(app.arguments().at(1), ProfileFixtures::course());
    ProfileFixtures::fill(*profile);
    GameSession session(std::move(profile));
    session.set_speech_level(0.25);
    return 0;
}
