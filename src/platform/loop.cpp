#include "loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace {

// A call carried by an event. Windows are painted from events posted at Qt's low priority; this
// one is posted lower still, so it is taken after the paints already asked for.
class AfterPaint : public QEvent {
public:
    explicit AfterPaint(std::function<void()> fn)
        : QEvent(type())
        , fn(std::move(fn))
    {
    }
    static QEvent::Type type()
    {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    std::function<void()> fn;
};

class AfterPaintRunner : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent *e) override
    {
        if (e->type() != AfterPaint::type())
            return QObject::event(e);
        if (context)
            static_cast<AfterPaint *>(e)->fn();
        deleteLater();
        return true;
    }
    QPointer<QObject> context;
};

} // namespace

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
    deadline = PERIOD_NS;
    timer.start(int(PERIOD_NS / 1'000'000));
}

void Loop::stop()
{
    timer.stop();
}

qint64 Loop::next_deadline(qint64 deadline, qint64 now)
{
    // Ticks sit on a fixed grid of 1/60 s from the start. A tick that came late moves to the
    // next grid point still ahead, skipping the missed ones instead of rushing to catch up.
    qint64 next = deadline + PERIOD_NS;
    if (next <= now)
        next += ((now - next) / PERIOD_NS + 1) * PERIOD_NS;
    return next;
}

void Loop::tick()
{
    const double delta = std::clamp(clock.nsecsElapsed() / 1e9, 0.0, MAX_DELTA);
    clock.restart();
    ++frame_count;
    mean += (delta - mean) / RATE;
    const qint64 now = since_start.nsecsElapsed();
    deadline = next_deadline(deadline, now);
    // The timer counts whole milliseconds: aim at the nearest one to the deadline.
    timer.setInterval(int(std::max<qint64>(1, (deadline - now + 500'000) / 1'000'000)));
    emit frame(delta);
}

void Loop::defer(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

void Loop::after_paint(QObject *context, std::function<void()> fn)
{
    auto *runner = new AfterPaintRunner;
    runner->context = context;
    if (context)
        runner->moveToThread(context->thread());
    QCoreApplication::postEvent(runner, new AfterPaint(std::move(fn)), Qt::LowEventPriority - 1);
}
