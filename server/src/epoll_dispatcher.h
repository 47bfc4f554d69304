#pragma once

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>

#include <atomic>

#include <sys/epoll.h>

class QSocketNotifier;

// The event loop of the service's main thread on Linux epoll. Qt's own dispatcher hands the
// kernel the whole list of open sockets on every turn of the loop, so with a thousand idle
// keep-alive players each answer pays for all of them; here the kernel keeps the list and reports
// only the sockets that are ready. Timers are kept by their next time (milliseconds, every timer
// type alike), posted events are sent on every turn, and wakeUp() writes to an eventfd, so other
// threads may post to this one. Installed by `kolvey-service` before its application object.
class EpollDispatcher : public QAbstractEventDispatcher {
public:
    explicit EpollDispatcher(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;
    void registerTimer(int id, qint64 interval, Qt::TimerType type, QObject *object) override;
    bool unregisterTimer(int id) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int id) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        QSocketNotifier *exception = nullptr;
        quint32 events = 0; // as registered with epoll

        // The events the notifiers ask for now.
        quint32 wanted() const
        {
            return (read ? quint32(EPOLLIN) : 0u) | (write ? quint32(EPOLLOUT) : 0u) |
                   (exception ? quint32(EPOLLPRI) : 0u);
        }
    };
    struct Timer {
        qint64 interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        qint64 due_ms = 0;
        bool firing = false;
    };
    void update(int fd);
    void apply();
    bool send_timers();
    int wait_ms() const; // until the next timer, -1 without one

    int epoll = -1;
    int wake = -1;
    std::atomic<bool> interrupted{false};
    QHash<int, Watch> watches; // by file descriptor
    QSet<int> dirty;           // descriptors whose notifiers changed since the last wait
    QHash<int, Timer> timers;  // by timer id
    QElapsedTimer clock;
};
