#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThread>

class QTcpSocket;

// A raw HTTP/1.1 server on 127.0.0.1 (random port) that answers every request in one hostile
// way, for the tests of the HTTP client and the module download. It works on the socket itself,
// so it can send what a well-behaved server library never would.
class HostileServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        drip,              // announces `body`, then sends it one byte every `drip_interval_ms`
        truncated,         // announces `body`, sends the first half and closes the connection
        huge,              // 200 without a length, then bytes without end until the client leaves
        redirect,          // 302 to `location`
        malformed_chunked, // a chunked body whose chunk size is not a number
        short_chunked,     // a chunked body that closes in the middle of a chunk
        garbage,           // a status line that is not HTTP
    };

    explicit HostileServer(Mode mode, QByteArray body = QByteArray(1000, 'k'));
    ~HostileServer() override;

    QString origin() const; // "http://127.0.0.1:<port>"
    int requests() const { return seen; }
    qint64 bytes_sent() const { return sent; }

    int drip_interval_ms = 1000;
    QByteArray location;

private:
    void answer(QTcpSocket *socket);
    void feed(QTcpSocket *socket);

    QTcpServer server;
    Mode mode;
    QByteArray body;
    int seen = 0;
    qint64 sent = 0;
};

// A HostileServer on a thread of its own: it goes on sending while the thread under test is busy,
// as a remote server would.
class HostileServerThread {
public:
    explicit HostileServerThread(HostileServer::Mode mode, QByteArray body = QByteArray(1000, 'k'),
                                 int drip_interval_ms = 1000);
    ~HostileServerThread();
    HostileServerThread(const HostileServerThread &) = delete;
    HostileServerThread &operator=(const HostileServerThread &) = delete;

    QString origin() const { return address; }
    int requests();
    qint64 bytes_sent();

private:
    QThread thread;
    QObject *context = nullptr;
    HostileServer *server = nullptr;
    QString address;
};

// The resident memory of this process in bytes (VmRSS), or -1 where it cannot be read.
qint64 resident_bytes();
// Whether the growth of resident_bytes tells what a piece of code holds: not under the address
// sanitizer, whose allocator keeps freed memory for a while.
bool resident_growth_meaningful();
