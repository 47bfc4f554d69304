#include "http_front.h"

#include "api.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

const char *const GUARD = "kolvey_connection_guard";

QByteArray json_bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Per-connection bookkeeping, a child of the socket: bytes received since the last answer, the
// idle timer, and whether the connection was refused and is only being drained.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket *socket, const HttpFront::Limits &limits)
        : QObject(socket)
        , limits(limits)
    {
        // Connected before the HTTP server's own handler, so this sees every chunk first.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { touch(); });
        touch();
    }

    void answered()
    {
        pending = 0;
        touch();
    }

    // Whether nothing was read or written for longer than the idle limit.
    bool idle(qint64 now_ms) const { return now_ms - last_ms > limits.idle_ms; }

    bool rejected = false;

private:
    static qint64 now_ms()
    {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock.elapsed();
    }
    void touch() { last_ms = now_ms(); }

    void received(QTcpSocket *socket)
    {
        touch();
        if (rejected) {
            socket->readAll();
            return;
        }
        const qint64 available = socket->bytesAvailable();
        if (pending == 0) {
            // The start of a request: refuse a declared body over the limit before reading it.
            const QByteArray head = socket->peek(std::min<qint64>(available, limits.header + 4));
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0 && head.size() > limits.header)
                return refuse(socket, "header_too_large", 431);
            if (end >= 0) {
                static const QRegularExpression LENGTH(
                    QStringLiteral("\\r\\ncontent-length:\\s*(\\d+)"),
                    QRegularExpression::CaseInsensitiveOption);
                const auto m = LENGTH.match(QString::fromLatin1(head.left(end + 2)));
                if (m.hasMatch() &&
                    (m.captured(1).size() > 12 || m.captured(1).toLongLong() > limits.body))
                    return refuse(socket, "too_large", 413);
            }
        }
        pending += available;
        if (pending > limits.body + limits.header)
            return refuse(socket, "too_large", 413);
    }

    void refuse(QTcpSocket *socket, const char *code, int status)
    {
        rejected = true;
        // From here on this guard alone reads the connection: what arrives is thrown away
        // until the answer is out and the connection closes.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->readAll(); });
        socket->readAll();
        const QByteArray body = QByteArray("{\"ok\":false,\"error\":\"") + code + "\"}";
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " Refused\r\nContent-Type: application/json\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QTimer::singleShot(500, socket, [socket] { socket->disconnectFromHost(); });
    }

    HttpFront::Limits limits;
    qint64 pending = 0;
    qint64 last_ms = 0;

    friend class GuardedServer;
};

class GuardedServer : public QTcpServer {
public:
    GuardedServer(const HttpFront::Limits &limits, QObject *parent)
        : QTcpServer(parent)
        , limits(limits)
    {
        // One sweep closes the idle connections, instead of a timer per connection restarted
        // on every read and write.
        sweep.setInterval(std::max(250, limits.idle_ms / 4));
        connect(&sweep, &QTimer::timeout, this, [this] {
            const qint64 now = ConnectionGuard::now_ms();
            for (QTcpSocket *socket :
                 findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
                auto *guard =
                    static_cast<ConnectionGuard *>(socket->property(GUARD).value<QObject *>());
                if (guard && guard->idle(now))
                    socket->abort();
            }
        });
        sweep.start();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (open >= limits.connections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // Answers are small and written as soon as they are ready; waiting to fill a segment
        // would only add the peer's delayed acknowledgement to every exchange.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++open;
        connect(socket, &QObject::destroyed, this, [this] { --open; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->setProperty(GUARD,
                            QVariant::fromValue<QObject *>(new ConnectionGuard(socket, limits)));
        addPendingConnection(socket);
    }

private:
    HttpFront::Limits limits;
    int open = 0;
    QTimer sweep;
};

ConnectionGuard *guard_of(QTcpSocket *socket)
{
    return socket ? static_cast<ConnectionGuard *>(socket->property(GUARD).value<QObject *>())
                  : nullptr;
}

} // namespace

HttpFront::HttpFront(Api &a, QString files_dir, Limits l, QObject *parent)
    : QAbstractHttpServer(parent)
    , api(a)
    , files(std::move(files_dir))
    , limits(l)
{
}

quint16 HttpFront::start(const QHostAddress &address, quint16 port)
{
    auto *tcp = new GuardedServer(limits, this);
    if (!tcp->listen(address, port)) {
        delete tcp;
        return 0;
    }
    server = tcp;
    bind(tcp);
    return tcp->serverPort();
}

void HttpFront::stop()
{
    if (server)
        server->close();
}

bool HttpFront::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGuard *guard = guard_of(socket);
    if (guard && guard->rejected)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString path = request.url().path();
    const bool api_path = path == u"/api/index.php" || path == u"/kolvey/api/index.php";

    if (!api_path) {
        if (request.method() != QHttpServerRequest::Method::Get || !path.startsWith(u"/kolvey/"))
            send(responder, socket,
                 {{{QStringLiteral("ok"), false},
                   {QStringLiteral("error"), QStringLiteral("not_found")}},
                  404,
                  {},
                  {}});
        else
            serve_file(responder, socket, path);
        return true;
    }

    ApiRequest r;
    r.account = path == u"/api/index.php";
    const QUrlQuery query(request.url());
    r.action = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    r.pair = query.queryItemValue(QStringLiteral("pair"), QUrl::FullyDecoded);
    r.post = request.method() == QHttpServerRequest::Method::Post;
    if (!r.post && request.method() != QHttpServerRequest::Method::Get) {
        send(responder, socket,
             {{{QStringLiteral("ok"), false},
               {QStringLiteral("error"), QStringLiteral("method_not_allowed")}},
              405,
              {},
              {}});
        return true;
    }
    r.body = request.body();
    for (const auto &[name, value] : request.headers())
        r.headers.insert(name.toLower(), value);
    r.peer = request.remoteAddress().toString();
    // Behind the proxy every connection comes from it; the address it saw is in X-Real-IP.
    if (limits.trust_proxy && request.remoteAddress().isLoopback() &&
        r.headers.contains("x-real-ip"))
        r.peer = QString::fromLatin1(r.headers.value("x-real-ip").left(64));
    answer(std::move(responder), QPointer<QTcpSocket>(socket), std::move(r));
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, socket,
         {{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not_found")}},
          404,
          {},
          {}});
}

QCoro::Task<> HttpFront::answer(QHttpServerResponder responder, QPointer<QTcpSocket> socket,
                                ApiRequest request)
{
    // The client may have left while the answer was being made; its socket is then gone or
    // closed, and writing to it would touch freed memory.
    deliver(responder, socket, co_await api.handle(std::move(request)));
}

void HttpFront::deliver(QHttpServerResponder &responder, const QPointer<QTcpSocket> &socket,
                        const ApiReply &reply)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        send(responder, socket, reply);
}

void HttpFront::send(QHttpServerResponder &responder, QTcpSocket *socket, const ApiReply &reply)
{
    const QByteArray body = reply.text.isEmpty() ? json_bytes(reply.json) : reply.text;
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(body);
    if (ConnectionGuard *guard = guard_of(socket))
        guard->answered();
}

void HttpFront::serve_file(QHttpServerResponder &responder, QTcpSocket *socket, const QString &path)
{
    // Plain names only: each segment letters, digits, ".", "_" or "-", never starting with a
    // dot, so no request can climb out of the files folder or reach a hidden file.
    static const QRegularExpression SEGMENT(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    const QStringList segments = path.mid(1).split(u'/');
    bool safe = !files.isEmpty() && segments.size() <= 6;
    for (const QString &s : segments)
        safe = safe && SEGMENT.match(s).hasMatch();
    const QString root = QFileInfo(files).canonicalFilePath();
    const QFileInfo info(files + path);
    const QString target = info.canonicalFilePath();
    if (!safe || root.isEmpty() || target.isEmpty() || !target.startsWith(root + u'/') ||
        !info.isFile()) {
        send(responder, socket,
             {{{QStringLiteral("ok"), false},
               {QStringLiteral("error"), QStringLiteral("not_found")}},
              404,
              {},
              {}});
        return;
    }
    auto *file = new QFile(target);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        send(responder, socket,
             {{{QStringLiteral("ok"), false},
               {QStringLiteral("error"), QStringLiteral("not_found")}},
              404,
              {},
              {}});
        return;
    }
    QByteArray mime = "application/octet-stream";
    if (target.endsWith(u".json"))
        mime = "application/json";
    else if (target.endsWith(u".apk"))
        mime = "application/vnd.android.package-archive";
    if (file->size() <= 1024 * 1024) {
        const QByteArray data = file->readAll();
        delete file;
        responder.write(data, {{"Content-Type", mime}, {"Cache-Control", "no-cache"}});
    } else {
        responder.write(file, mime); // streamed; the responder owns the file
    }
    if (ConnectionGuard *guard = guard_of(socket))
        guard->answered();
}
