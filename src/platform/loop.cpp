#include "loop.h"

#include <algorithm>

Loop::Loop(QObject *parent)
    : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / RATE);
    connect(&timer, &QTimer::timeout, this, &Loop::tick);
}

void Loop::start()
{
    clock.start();
    since_start.start();
    ticks = 0;
    timer.start();
}

void Loop::stop() { timer.stop(); }

void Loop::tick()
{
    const double delta = std::clamp(clock.nsecsElapsed() / 1e9, 0.0, MAX_DELTA);
    clock.restart();
    ++frame_count;
    mean += (delta - mean) / RATE;
    // Whole-millisecond intervals would run at 62.5 Hz; aim each tick at its own deadline, and
    // after a stall start counting afresh instead of rushing to catch up.
    ++ticks;
    qint64 wait = (ticks + 1) * 1000 / RATE - since_start.elapsed();
    if (wait < 0) {
        since_start.restart();
        ticks = 0;
        wait = 1000 / RATE;
    }
    timer.setInterval(int(std::max<qint64>(1, wait)));
    emit frame(delta);
}

void Loop::defer(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}
