#pragma once

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <QCoroTask>

class Api;
class QHttpServerResponder;
class QTcpSocket;
struct ApiReply;
struct ApiRequest;

// The HTTP side of the service: the two API endpoints and the static files (module packs and
// their catalog, the update manifest, the APK) under "/kolvey/". It listens through its own
// TCP server, which closes idle connections, caps their number and refuses oversized requests
// before they are buffered, and it writes a deferred answer only while its client is still
// connected. Every answer of the API paths, including refusals, is a JSON object.
class HttpFront : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Limits {
        qint64 body = 64 * 1024;   // request body bytes
        qint64 header = 16 * 1024; // request line and headers
        int idle_ms = 30000;
        int connections = 8192;
        bool trust_proxy = false; // take the client address from X-Real-IP (behind nginx)
    };

    HttpFront(Api &api, QString files_dir, Limits limits, QObject *parent = nullptr);

    // Listens on `address`:`port` (0 picks a free port); gives the port, or 0 on failure.
    quint16 start(const QHostAddress &address, quint16 port);
    // Closes the listening socket; open connections end as their clients leave.
    void stop();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QCoro::Task<> answer(QHttpServerResponder responder, QPointer<QTcpSocket> socket,
                         ApiRequest request);
    void deliver(QHttpServerResponder &responder, const QPointer<QTcpSocket> &socket,
                 const ApiReply &reply);
    void send(QHttpServerResponder &responder, QTcpSocket *socket, const ApiReply &reply);
    void serve_file(QHttpServerResponder &responder, QTcpSocket *socket, const QString &path);

    Api &api;
    QString files;
    Limits limits;
    QPointer<QTcpServer> server;
};
