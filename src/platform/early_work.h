#pragma once

#include <QObject>

#include <functional>

// Work begun before the application object exists, on a thread of its own: the font
// configuration and the first street's pictures are read there while the main thread connects
// to the display and builds the screens. One thread, and jobs run in the order given (a higher
// `priority` first), so that on a two-core machine the other core stays the main thread's.
namespace EarlyWork {

void start(std::function<void()> job, int priority = 0);
// Gives the thread to `owner` (the application object): its end then waits for the work under
// way instead of the program's static teardown.
void keep(QObject *owner);

} // namespace EarlyWork
