#pragma once

#include <QObject>

#include <functional>

// Work begun before the application object exists, while the main thread connects to the
// display and builds the screens: the first street's pictures are decoded on a thread of its
// own, one after another in the order given (a higher `priority` first), so that on a two-core
// machine the other core stays the main thread's. The font configuration, which the main
// thread wants before any picture, is read beside them.
namespace EarlyWork {

void start(std::function<void()> job, int priority = 0);
// Runs `job` on a thread of its own, beside the queue: for work that is needed as early as the
// queue's first job, so that neither waits for the other.
void start_beside(std::function<void()> job);
// Gives the thread to `owner` (the application object): its end then waits for the work under
// way instead of the program's static teardown.
void keep(QObject *owner);

} // namespace EarlyWork
