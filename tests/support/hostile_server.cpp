/*
 * Answers HTTP requests with broken, endless, redirecting or very slow replies, chosen by mode. A
 * HostileServer collects the bytes of each connection until the request head is complete, then
 * writes one reply through answer(). HostileServerThread runs such a server on a thread of its
 * own: it is built, asked for its counters and deleted through blocking calls to a context object
 * living there, so those calls have to come from another thread. Two helpers at the end deal with
 * measuring resident memory.
 */
#include "hostile_server.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

HostileServer::HostileServer(Mode mode, QByteArray body)
    : mode(mode)
    , body(std::move(body))
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Answers once the request head is in; the request itself does not matter.
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
                // One answer per connection: bytes arriving after a complete head are left unread.
                if (request->contains("\r\n\r\n"))
                    return;
                *request += socket->readAll();
                if (request->contains("\r\n\r\n")) {
                    ++seen;
                    answer(socket);
                }
            });
        }
    });
    server.listen(QHostAddress::LocalHost, 0);
}

HostileServer::~HostileServer()
{
    // Sockets still open are children of the server and go with it.
    server.close();
}

QString HostileServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

void HostileServer::answer(QTcpSocket *socket)
{
    const QByteArray length = QByteArray::number(body.size());
    switch (mode) {
    case Mode::drip: {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            length + "\r\n\r\n");
        // One byte goes out per tick, so 10 bytes at 200 ms take about 2 s. The timer is the
        // socket's child and ends with it; after the last byte the connection is left open.
        auto *timer = new QTimer(socket);
        auto next = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, next, timer] {
            if (*next >= body.size()) {
                timer->stop();
                return;
            }
            sent += socket->write(body.mid((*next)++, 1));
        });
        timer->start(drip_interval_ms);
        return;
    }
    case Mode::truncated:
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            length + "\r\n\r\n");
        // The header promised the full length, but half follows: of 1001 bytes, 500.
        // disconnectFromHost() sends what is queued before it closes.
        sent += socket->write(body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    case Mode::huge:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: "
                      "close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        feed(socket);
        return;
    case Mode::redirect:
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                      "\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Mode::malformed_chunked:
        socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "zz\r\nnot a chunk\r\n0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Mode::short_chunked:
        // The chunk size is hexadecimal: for 1000 bytes it reads 3e8, yet 500 bytes follow and the
        // closing zero-size chunk is left out.
        socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      QByteArray::number(body.size(), 16) + "\r\n");
        sent += socket->write(body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    case Mode::garbage:
        socket->write("SPDY/9 ok sure\r\n\r\n\x01\x02\x03");
        socket->disconnectFromHost();
        return;
    }
}

void HostileServer::feed(QTcpSocket *socket)
{
    // Keeps about 256 KiB queued: enough to flood the client, little memory here.
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < (256 << 10))
        sent += socket->write(QByteArray(64 << 10, 'h'));
}

HostileServerThread::HostileServerThread(HostileServer::Mode mode, QByteArray body,
                                         int drip_interval_ms)
{
    thread.setObjectName(QStringLiteral("hostile server"));
    thread.start();
    context = new QObject;
    context->moveToThread(&thread);
    QMetaObject::invokeMethod(
        context,
        [&] {
            server = new HostileServer(mode, std::move(body));
            server->drip_interval_ms = drip_interval_ms;
            address = server->origin();
        },
        Qt::BlockingQueuedConnection);
}

HostileServerThread::~HostileServerThread()
{
    // The server's sockets and timers belong to the thread, so they are deleted there while its
    // loop still runs; after quit() the blocking call would have no loop to serve it.
    QMetaObject::invokeMethod(
        context,
        [this] {
            delete server;
            delete context;
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

int HostileServerThread::requests()
{
    int n = 0;
    QMetaObject::invokeMethod(
        context, [&] { n = server->requests(); }, Qt::BlockingQueuedConnection);
    return n;
}

qint64 HostileServerThread::bytes_sent()
{
    qint64 n = 0;
    QMetaObject::invokeMethod(
        context, [&] { n = server->bytes_sent(); }, Qt::BlockingQueuedConnection);
    return n;
}

qint64 resident_bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS: 12345 kB" gives 12345 * 1024 = 12641280 bytes. Where the file or the
    // line is absent, the result is -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// AddressSanitizer holds freed memory back for a while, so resident size can grow without a leak.
// GCC announces it with a macro, Clang through __has_feature, whose test is nested because a
// preprocessor without it could not parse the call.
bool resident_growth_meaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}
