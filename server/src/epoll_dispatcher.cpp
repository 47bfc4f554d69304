#include "epoll_dispatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

EpollDispatcher::EpollDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent)
    , epoll(epoll_create1(EPOLL_CLOEXEC))
    , wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    clock.start();
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wake;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &e);
}

EpollDispatcher::~EpollDispatcher()
{
    close(wake);
    close(epoll);
}

void EpollDispatcher::wakeUp()
{
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
}

void EpollDispatcher::interrupt()
{
    interrupted = true;
    wakeUp();
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    Watch &w = watches[fd];
    QSocketNotifier **slot = notifier->type() == QSocketNotifier::Read    ? &w.read
                             : notifier->type() == QSocketNotifier::Write ? &w.write
                                                                          : &w.exception;
    if (*slot && *slot != notifier && w.events != 0) {
        // Another socket's notifier on this descriptor: that socket closed it, and this one was
        // given the number again, so the kernel's registration (if any is left) is renewed.
        epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        w.events = 0;
    }
    *slot = notifier;
    update(fd);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    auto it = watches.find(fd);
    if (it == watches.end())
        return;
    for (QSocketNotifier **slot : {&it->read, &it->write, &it->exception})
        if (*slot == notifier)
            *slot = nullptr;
    update(fd);
}

void EpollDispatcher::update(int fd)
{
    auto it = watches.find(fd);
    if (it == watches.end())
        return;
    const quint32 events = it->wanted();
    if (events == 0) {
        // At once: the descriptor may be closed and given to a new socket next.
        if (it->events != 0)
            epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        watches.erase(it);
        dirty.remove(fd);
        return;
    }
    if (it->events == 0) {
        epoll_event e{};
        e.events = events;
        e.data.fd = fd;
        if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) != 0 && errno == EEXIST)
            epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &e);
        it->events = events;
        return;
    }
    // A socket turns its write notifier on for an answer and off once it is out, often within
    // one turn of the loop: the kernel hears of the change only when the loop is about to wait.
    dirty.insert(fd);
}

void EpollDispatcher::apply()
{
    for (int fd : std::as_const(dirty)) {
        auto it = watches.find(fd);
        if (it == watches.end())
            continue;
        const quint32 events = it->wanted();
        if (events == it->events)
            continue;
        epoll_event e{};
        e.events = events;
        e.data.fd = fd;
        // A descriptor closed and given to a new socket has lost its registration.
        if (epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &e) != 0 && errno == ENOENT)
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
        it->events = events;
    }
    dirty.clear();
}

void EpollDispatcher::registerTimer(int id, qint64 interval, Qt::TimerType type, QObject *object)
{
    timers.insert(id, {interval, type, object, clock.elapsed() + interval, false});
}

bool EpollDispatcher::unregisterTimer(int id)
{
    return timers.remove(id);
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    bool any = false;
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->object == object) {
            it = timers.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> out;
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->object == object)
            out.append(TimerInfo(it.key(), int(it->interval), it->type));
    return out;
}

int EpollDispatcher::remainingTime(int id)
{
    const auto it = timers.constFind(id);
    if (it == timers.constEnd())
        return -1;
    return int(std::max<qint64>(0, it->due_ms - clock.elapsed()));
}

int EpollDispatcher::wait_ms() const
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Timer &t : timers)
        if (!t.firing)
            next = std::min(next, t.due_ms);
    if (next == std::numeric_limits<qint64>::max())
        return -1;
    return int(std::clamp<qint64>(next - clock.elapsed(), 0, 24 * 3600 * 1000));
}

bool EpollDispatcher::send_timers()
{
    const qint64 now = clock.elapsed();
    std::vector<int> due;
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->due_ms <= now && !it->firing)
            due.push_back(it.key());
    for (int id : due) {
        // Any timer event may stop or restart other timers: each is looked up again.
        auto it = timers.find(id);
        if (it == timers.end() || it->due_ms > now || it->firing)
            continue;
        // A timer that fell behind skips the times it missed rather than firing for each.
        it->due_ms += it->interval;
        if (it->due_ms <= now)
            it->due_ms = now + it->interval;
        it->firing = true;
        QObject *object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        it = timers.find(id);
        if (it != timers.end())
            it->firing = false;
    }
    return !due.empty();
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted = false;
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool wait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted;
    if (wait)
        emit aboutToBlock();
    apply();
    const bool with_timers = !(flags & QEventLoop::X11ExcludeTimers);
    epoll_event ready[256];
    const int n = epoll_wait(epoll, ready, 256, wait ? (with_timers ? wait_ms() : -1) : 0);
    if (wait)
        emit awake();

    bool any = false;
    if (n > 0 && !(flags & QEventLoop::ExcludeSocketNotifiers)) {
        // Notifiers first gathered, then sent: a handler may close other sockets, or this one.
        std::vector<QPointer<QSocketNotifier>> fire;
        fire.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == wake)
                continue;
            const auto it = watches.constFind(fd);
            if (it == watches.constEnd())
                continue;
            const quint32 e = ready[i].events;
            const bool broken = e & (EPOLLERR | EPOLLHUP);
            if (it->read && (e & EPOLLIN || broken))
                fire.emplace_back(it->read);
            if (it->write && (e & EPOLLOUT || broken))
                fire.emplace_back(it->write);
            if (it->exception && e & EPOLLPRI)
                fire.emplace_back(it->exception);
        }
        for (const QPointer<QSocketNotifier> &notifier : fire) {
            if (!notifier || !notifier->isEnabled())
                continue;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &event);
            any = true;
        }
    }
    for (int i = 0; i < n; ++i)
        if (ready[i].data.fd == wake) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
            any = true;
        }
    if (with_timers)
        any = send_timers() || any;
    return any;
}
