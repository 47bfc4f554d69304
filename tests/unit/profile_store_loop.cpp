// A child process for the crash-safety test: stores a full profile to the path given as the
// only argument, over and over, each time with a higher word_tick, until it is killed. Prints
// "ready" once the first store has succeeded.

#include "profile_fixtures.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    Profile p(app.arguments().at(1), ProfileFixtures::course());
    ProfileFixtures::fill(p);
    for (qint64 tick = 1;; ++tick) {
        p.word_tick = tick;
        if (!p.store())
            return 1;
        if (tick == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
