#pragma once

// The client side shared by the service benchmarks: one keep-alive HTTP/1.1 connection with one
// request in flight at a time, the request text, and a wait that runs the event loop.

#include "store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <sched.h>

#include <functional>

namespace bench {

// Opens every chapter of the es-tr course for a new account, as a player who has finished them
// all: rooms are joined only in open chapters, and the benchmarks spread their players over the
// rooms of all eight.
inline void open_every_chapter(Store &store, qint64 user)
{
    quint32 w[4];
    QRandomGenerator::global()->fillRange(w);
    const QString round =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(w), sizeof w).toHex());
    store.run(QStringLiteral("INSERT INTO rounds (id, user_id, pair, number, created_at)"
                             " VALUES (?, ?, 'es-tr', 1, 0)"),
              {round, user});
    store.run(QStringLiteral("INSERT INTO progress (user_id, pair, round_id, unlocked)"
                             " VALUES (?, 'es-tr', ?, 508)"),
              {user, round});
}

class Connection : public QObject {
public:
    Connection(const QString &host, quint16 port)
        : peer_host(host)
        , peer_port(port)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { received(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] {
            if (busy)
                finish(0, {});
        });
        socket.connectToHost(host, port);
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    bool busy = false;

    // Sends `request`; `then` gets the status (0 when the connection was lost), the body and the
    // nanoseconds from sending to the end of the answer.
    void send(const QByteArray &request, std::function<void(int, const QByteArray &, qint64)> then)
    {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            socket.connectToHost(peer_host, peer_port);
        busy = true;
        done = std::move(then);
        buffer.clear();
        clock.start();
        socket.write(request);
    }

private:
    void received()
    {
        buffer += socket.readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const int status = buffer.mid(9, 3).toInt();
        const QByteArray body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        finish(status, body);
    }

    void finish(int status, const QByteArray &body)
    {
        busy = false;
        auto then = std::move(done);
        done = nullptr;
        if (then)
            then(status, body, clock.nsecsElapsed());
    }

    QString peer_host;
    quint16 peer_port = 0;
    QTcpSocket socket;
    QByteArray buffer;
    QElapsedTimer clock;
    std::function<void(int, const QByteArray &, qint64)> done;
};

// A GET (empty body) or POST request, with the bearer token when there is one.
inline QByteArray http(const QString &host, const QByteArray &path, const QByteArray &token,
                       const QByteArray &body)
{
    QByteArray r = (body.isEmpty() ? "GET " : "POST ") + path +
                   " HTTP/1.1\r\nHost: " + host.toLatin1() + "\r\n";
    if (!token.isEmpty())
        r += "Authorization: Bearer " + token + "\r\n";
    r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n\r\n" + body;
    return r;
}

// Runs the event loop until `done` holds or `ms` pass. The loop sleeps until a socket or a timer
// has something (at the latest after 5 ms, to look at `done` again): spinning through empty
// rounds would take the load tool's whole core and leave less of it for the players.
inline bool wait_for(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// Starts `program` on the given CPUs ("13", "11-13") through taskset, or unpinned when `cpus`
// is empty.
inline void start_pinned(QProcess &process, const QString &cpus, const QString &program,
                         const QStringList &arguments)
{
    if (cpus.isEmpty())
        process.start(program, arguments);
    else
        process.start(QStringLiteral("taskset"),
                      QStringList{QStringLiteral("-c"), cpus, program} + arguments);
}

// Pins the calling thread (and the threads it starts later) to the CPUs "13" or "11-14" or
// "11,13"; false when the list is not one or the system refuses.
inline bool pin_this_thread(const QString &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &part : cpus.split(u',')) {
        const QStringList ends = part.split(u'-');
        bool ok_low = false, ok_high = false;
        const int low = ends.first().toInt(&ok_low);
        const int high = ends.last().toInt(&ok_high);
        if (!ok_low || !ok_high || ends.size() > 2 || low < 0 || high < low || high >= CPU_SETSIZE)
            return false;
        for (int cpu = low; cpu <= high; ++cpu)
            CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace bench
