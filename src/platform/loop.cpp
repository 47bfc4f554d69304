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
    timer.start();
}

void Loop::stop() { timer.stop(); }

void Loop::tick()
{
    const double delta = std::clamp(clock.nsecsElapsed() / 1e9, 0.0, MAX_DELTA);
    clock.restart();
    ++frame_count;
    emit frame(delta);
}

void Loop::defer(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}
