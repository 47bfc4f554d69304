#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// The frame loop: a precise 60 Hz timer that measures the real frame time and emits
// `frame(delta)` in seconds. Objects with per-frame work expose `process(double delta)` and are
// connected to `frame`; tests call `process` themselves with the delta they want.
class Loop : public QObject {
    Q_OBJECT
public:
    static constexpr int RATE = 60;
    static constexpr double MAX_DELTA = 0.25; // a stalled frame must not teleport the world
    static constexpr qint64 PERIOD_NS = 1'000'000'000 / RATE;

    explicit Loop(QObject *parent = nullptr);

    void start();
    void stop();
    bool running() const { return timer.isActive(); }
    int frames() const { return frame_count; }
    // The mean frame time over the last second or so, in seconds (for diagnostics).
    double mean_delta() const { return mean; }

    // The grid point after `deadline` that is still ahead of `now` (both ns since the start).
    static qint64 next_deadline(qint64 deadline, qint64 now);

    // Runs `fn` after the current frame's work, on the main loop, unless `context` died first.
    static void defer(QObject *context, std::function<void()> fn);
    // Runs `fn` once the frame that is being made now has been painted, before the next tick,
    // unless `context` died first: heavy work that a frame triggers (setting up a district)
    // then delays no frame, and its result is shown by the next one.
    static void after_paint(QObject *context, std::function<void()> fn);

signals:
    void frame(double delta);

private:
    void tick();

    QTimer timer;
    QElapsedTimer clock;
    QElapsedTimer since_start;
    qint64 deadline = 0;
    int frame_count = 0;
    double mean = 1.0 / RATE;
};
