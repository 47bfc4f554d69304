#pragma once

// Shared parts of the benchmarks that run in a real shown window: they need a display (run them
// through tests/bench/run-shown.sh, which starts a 1920 × 1080 X server pinned to two cores).
// Offscreen they still run, but then nothing is flushed to a screen.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// The q-quantile (0 to 1) of `values`, nearest rank.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(q * double(values.size())));
    return values[i];
}

// Milliseconds per run of `work` followed by a round trip to the display server, so that what was
// flushed has been taken by it.
inline std::vector<double> timed(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        QGuiApplication::sync();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

// A window that only copies one picture of its own size: the cheapest full-window frame there
// is, painted and flushed the same way as the game's.
class BlitWindow : public QWidget {
public:
    explicit BlitWindow(QSize size)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        picture = QImage(size, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(0x6f, 0x93, 0x5e));
        g.setColorAt(1, QColor(0xd9, 0xcb, 0xae));
        p.fillRect(picture.rect(), g);
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, picture);
    }

private:
    QImage picture;
};

// Median milliseconds of one full-window blit: a picture of `size` drawn into a surface of the
// same size, as the raster engine does for an opaque window (painting only, nothing flushed).
inline double blit_ms(QSize size, int runs)
{
    QImage source(size, QImage::Format_RGB32);
    source.fill(QColor(0x6f, 0x93, 0x5e));
    QImage surface(size, QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < runs + 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        QPainter p(&surface);
        p.drawImage(0, 0, source);
        p.end();
        if (i >= 10)
            times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return quantile(times, 0.5);
}

// Median milliseconds of a full repaint of a shown window of `size` that blits one picture,
// painted, flushed and taken by the display server: the floor of a shown frame.
inline double flushed_blit_ms(QSize size, int runs)
{
    BlitWindow w(size);
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.move(0, 0);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        std::fprintf(stderr, "the blit window was not exposed\n");
    timed(10, [&] { w.repaint(); });
    const double ms = quantile(timed(runs, [&] { w.repaint(); }), 0.5);
    w.hide();
    return ms;
}

// Runs the event loop until `done` holds (looked at every millisecond) or `ms` milliseconds have
// passed, and tells which. The loop waits for its events as the program's own does;
// QTest::qWait instead sleeps up to 10 ms between passes over them, so that a frame tick falling
// due meanwhile comes late by as much (frames 23 ms apart in a steady 60 Hz loop).
inline bool run_until(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool met = done();
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() >= ms)
            loop.quit();
    });
    if (!met) {
        look.start(1);
        loop.exec();
    }
    return met;
}

// Runs the event loop for `ms` milliseconds, as the program's own loop runs.
inline void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows `window` frameless at `size` in the top-left corner and waits until it is on screen.
inline void show_at(QWidget &window, QSize size)
{
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.move(0, 0);
    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");
    QTest::qWait(50);
}

} // namespace bench
