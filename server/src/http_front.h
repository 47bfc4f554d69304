#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class Api;
class QTcpServer;
struct ApiReply;
struct ApiRequest;

namespace http {
class Connection;
struct Request;
} // namespace http

// The HTTP side of the service: the two API endpoints and the static files (module packs and
// their catalog, the update manifest, the APK) under "/kolvey/". It speaks HTTP/1.1 itself over
// its own TCP server: keep-alive connections answered one request at a time in their order, idle
// ones and ones slow to send a request closed, their number capped in all and per client
// address, and a request whose headers or declared body pass the limits refused before it is
// buffered. Large files are sent as the client takes them, never queued in memory. A deferred
// answer is written only while its client is still connected. Every answer of the API paths,
// including refusals, is a JSON object.
class HttpFront : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 body = 64 * 1024;   // request body bytes
        qint64 header = 16 * 1024; // request line and headers
        int idle_ms = 30000;
        int request_ms = 10000; // from a request's first byte (or the connection's start) until
                                // it is complete
        int connections = 8192;
        int per_address = 256;    // open connections per client address; 0 for no cap
        bool trust_proxy = false; // take the client address from X-Real-IP (behind nginx)
    };

    HttpFront(Api &api, QString files_dir, Limits limits, QObject *parent = nullptr);

    // Listens on `address`:`port` (0 picks a free port); gives the port, or 0 on failure.
    quint16 start(const QHostAddress &address, quint16 port);
    // Closes the listening socket; open connections end as their clients leave.
    void stop();

private:
    friend class http::Connection;
    // Answers one complete request of `connection`, now or later.
    void handle(http::Connection *connection, http::Request request);
    QCoro::Task<> answer(QPointer<http::Connection> connection, ApiRequest request);
    void serve_file(http::Connection *connection, const QString &path);

    Api &api;
    QString files;
    Limits limits;
    QPointer<QTcpServer> server;
};
