#include "http_front.h"

#include "api.h"
#include "moderation_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace http {

// One request as read from the connection: names of the headers in lower case.
struct Request {
    QByteArray method;
    QByteArray target;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    QString peer; // the connection's address, as text
    bool peer_loopback = false;
};

namespace {

const char *const CONNECTION = "kolvey_connection";

qint64 now_ms()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

const char *reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

// The characters of a header name (a "token" of HTTP/1.1).
bool token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

QByteArray refusal_json(const char *code)
{
    return QByteArray("{\"ok\":false,\"error\":\"") + code + "\"}";
}

// The status line and headers of an answer; `extra` lines each end in CRLF.
QByteArray head(int status, const QByteArray &type, qint64 length, const QByteArray &extra,
                bool close)
{
    QByteArray out;
    out.reserve(160 + extra.size());
    out.append("HTTP/1.1 ")
        .append(QByteArray::number(status))
        .append(' ')
        .append(reason(status))
        .append("\r\nContent-Type: ")
        .append(type)
        .append("\r\nContent-Length: ")
        .append(QByteArray::number(length))
        .append("\r\n")
        .append(extra);
    if (close)
        out.append("Connection: close\r\n");
    out.append("\r\n");
    return out;
}

} // namespace

// Per-connection state, a child of the socket: the bytes received and not yet answered, whether
// an answer is being made, the idle clock, and a large file being streamed. Requests are parsed
// here as they arrive; the next one waits until the answer to the previous one is written.
class Connection : public QObject {
public:
    Connection(QTcpSocket *s, HttpFront &f)
        : QObject(s)
        , socket(s)
        , front(f)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::received);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            touch();
            if (file)
                stream();
        });
        touch();
        socket->setProperty(CONNECTION, QVariant::fromValue<QObject *>(this));
        const QHostAddress address = socket->peerAddress();
        peer = address.toString();
        peer_loopback = address.isLoopback();
    }

    static Connection *of(QTcpSocket *socket)
    {
        return static_cast<Connection *>(socket->property(CONNECTION).value<QObject *>());
    }

    bool idle(qint64 now) const { return now - last_ms > front.limits.idle_ms; }
    bool connected() const { return socket->state() == QAbstractSocket::ConnectedState; }

    // Writes the answer to the request being handled and goes on to the next one.
    void reply(int status, const QByteArray &type, const QByteArray &body,
               const QByteArray &extra = {})
    {
        if (rejected)
            return;
        socket->write(head(status, type, body.size(), extra, close_after) + body);
        socket->flush(); // now, not on the next turn of the loop
        finished();
    }
    void reply_json(const ApiReply &r)
    {
        QByteArray extra = "Cache-Control: no-store\r\n";
        for (const auto &[name, value] : r.headers)
            extra.append(name).append(": ").append(value).append("\r\n");
        reply(r.status, "application/json",
              r.text.isEmpty() ? QJsonDocument(r.json).toJson(QJsonDocument::Compact) : r.text,
              extra);
    }
    void reply_refusal(int status, const char *code)
    {
        reply(status, "application/json", refusal_json(code), "Cache-Control: no-store\r\n");
    }
    // Sends a large file in pieces as the socket takes them; the connection owns the file.
    void reply_file(std::unique_ptr<QFile> f, const QByteArray &type)
    {
        socket->write(head(200, type, f->size(), "Cache-Control: no-cache\r\n", close_after));
        file = std::move(f);
        stream();
    }

private:
    void touch() { last_ms = now_ms(); }

    void received()
    {
        touch();
        if (rejected) {
            socket->readAll();
            return;
        }
        buffer.append(socket->readAll());
        // Requests sent on while one is being answered wait here, but only up to one more.
        if (buffer.size() > front.limits.header + front.limits.body + 4)
            return refuse(413, "too_large");
        next();
    }

    // Parses and hands over the requests waiting, one at a time.
    void next()
    {
        if (parsing)
            return;
        parsing = true;
        while (!busy && !rejected && !buffer.isEmpty() && connected())
            if (!take())
                break;
        parsing = false;
    }

    // Takes one request from the buffer; false when it is not complete yet.
    bool take()
    {
        const HttpFront::Limits &limits = front.limits;
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > limits.header)
                refuse(431, "header_too_large");
            return false;
        }
        if (end > limits.header) {
            refuse(431, "header_too_large");
            return false;
        }
        Request r;
        const QByteArrayView text(buffer.constData(), end);
        qsizetype line_end = text.indexOf("\r\n");
        if (line_end < 0)
            line_end = end;
        const QList<QByteArray> line = text.first(line_end).toByteArray().split(' ');
        if (line.size() != 3 || line.at(0).isEmpty() || !line.at(1).startsWith('/') ||
            !(line.at(2) == "HTTP/1.1" || line.at(2) == "HTTP/1.0")) {
            refuse(400, "bad_request");
            return false;
        }
        r.method = line.at(0);
        r.target = line.at(1);
        const bool old = line.at(2) == "HTTP/1.0";
        qsizetype at = line_end + 2;
        while (at < end) {
            qsizetype stop = text.indexOf("\r\n", at);
            if (stop < 0)
                stop = end;
            const QByteArrayView header = text.sliced(at, stop - at);
            const qsizetype colon = header.indexOf(':');
            // A name is a plain token (no space before the colon, no folded line), and the body's
            // length is given once: anything else could frame the body differently from a proxy.
            const QByteArray name =
                colon > 0 ? header.first(colon).toByteArray().toLower() : QByteArray();
            if (name.isEmpty() || !std::all_of(name.begin(), name.end(), token_char) ||
                (name == "content-length" && r.headers.contains(name))) {
                refuse(400, "bad_request");
                return false;
            }
            r.headers.insert(name, header.sliced(colon + 1).trimmed().toByteArray());
            at = stop + 2;
        }
        if (r.headers.contains("transfer-encoding")) {
            refuse(411, "length_required");
            return false;
        }
        qint64 length = 0;
        if (const auto it = r.headers.constFind("content-length"); it != r.headers.constEnd()) {
            bool ok = false;
            length = it->toLongLong(&ok);
            const bool digits = !it->isEmpty() && std::all_of(it->begin(), it->end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            if (!ok || !digits || it->size() > 12) {
                refuse(it->size() > 12 && digits ? 413 : 400,
                       it->size() > 12 && digits ? "too_large" : "bad_request");
                return false;
            }
            if (length > limits.body) {
                refuse(413, "too_large");
                return false;
            }
        }
        if (buffer.size() < end + 4 + length) {
            if (!continued && r.headers.value("expect").toLower() == "100-continue") {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                continued = true;
            }
            return false;
        }
        r.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        continued = false;
        const QByteArray connection = r.headers.value("connection").toLower();
        close_after = old ? !connection.contains("keep-alive") : connection.contains("close");
        r.peer = peer;
        r.peer_loopback = peer_loopback;
        busy = true;
        front.handle(this, std::move(r));
        return true;
    }

    void finished()
    {
        if (file)
            return;
        busy = false;
        touch();
        if (close_after) {
            socket->disconnectFromHost();
            return;
        }
        next();
    }

    void stream()
    {
        while (file && socket->bytesToWrite() < 256 * 1024) {
            const QByteArray piece = file->read(64 * 1024);
            if (piece.isEmpty()) {
                file.reset();
                finished();
                return;
            }
            socket->write(piece);
        }
    }

    // Answers and closes: what arrives from here on is thrown away unread.
    void refuse(int status, const char *code)
    {
        rejected = true;
        buffer.clear();
        socket->readAll();
        close_after = true;
        const QByteArray body = refusal_json(code);
        socket->write(head(status, "application/json", body.size(), {}, true) + body);
        QTimer::singleShot(500, socket, [s = socket] { s->disconnectFromHost(); });
    }

    QTcpSocket *socket;
    HttpFront &front;
    QString peer;
    bool peer_loopback = false;
    QByteArray buffer;
    qint64 last_ms = 0;
    bool busy = false;
    bool parsing = false;
    bool rejected = false;
    bool close_after = false;
    bool continued = false;
    std::unique_ptr<QFile> file;
};

namespace {

class GuardedServer : public QTcpServer {
public:
    GuardedServer(HttpFront &f, const HttpFront::Limits &l, QObject *parent)
        : QTcpServer(parent)
        , front(f)
        , limits(l)
    {
        // One sweep closes the idle connections, instead of a timer per connection restarted
        // on every read and write.
        sweep.setInterval(std::max(250, limits.idle_ms / 4));
        connect(&sweep, &QTimer::timeout, this, [this] {
            const qint64 now = now_ms();
            for (QTcpSocket *socket :
                 findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
                Connection *c = Connection::of(socket);
                if (c && c->idle(now))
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
        new Connection(socket, front);
    }

private:
    HttpFront &front;
    HttpFront::Limits limits;
    int open = 0;
    QTimer sweep;
};

} // namespace
} // namespace http

HttpFront::HttpFront(Api &a, QString files_dir, Limits l, QObject *parent)
    : QObject(parent)
    , api(a)
    , files(std::move(files_dir))
    , limits(l)
{
}

quint16 HttpFront::start(const QHostAddress &address, quint16 port)
{
    auto *tcp = new http::GuardedServer(*this, limits, this);
    // A proxy opens hundreds of connections at once; the default queue of 50 overflows.
    tcp->setListenBacklogSize(1024);
    if (!tcp->listen(address, port)) {
        delete tcp;
        return 0;
    }
    server = tcp;
    return tcp->serverPort();
}

void HttpFront::stop()
{
    if (server)
        server->close();
}

namespace {

// The value of `key` in a query string ("a=1&b=2"), percent-decoded; the first one when it is
// given more than once. Keys are compared decoded, and "+" stays "+", as in a URL's query.
QString query_value(QByteArrayView query, QByteArrayView key)
{
    while (!query.isEmpty()) {
        qsizetype amp = query.indexOf('&');
        if (amp < 0)
            amp = query.size();
        const QByteArrayView item = query.first(amp);
        query = query.sliced(std::min(amp + 1, query.size()));
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView name = eq < 0 ? item : item.first(eq);
        const bool same = name.contains('%')
                              ? QByteArray::fromPercentEncoding(name.toByteArray()) == key
                              : name == key;
        if (!same)
            continue;
        const QByteArrayView value = eq < 0 ? QByteArrayView() : item.sliced(eq + 1);
        return value.contains('%')
                   ? QString::fromUtf8(QByteArray::fromPercentEncoding(value.toByteArray()))
                   : QString::fromUtf8(value);
    }
    return {};
}

} // namespace

void HttpFront::handle(http::Connection *connection, http::Request request)
{
    // The target is "/path?query": read by hand, as every request starts here and a URL parser
    // costs more than the rest of a presence answer's routing.
    QByteArrayView target(request.target);
    if (const qsizetype fragment = target.indexOf('#'); fragment >= 0)
        target = target.first(fragment);
    const qsizetype query_at = target.indexOf('?');
    const QByteArrayView raw_path = query_at < 0 ? target : target.first(query_at);
    const QByteArrayView query = query_at < 0 ? QByteArrayView() : target.sliced(query_at + 1);
    const bool account = raw_path == "/api/index.php";
    if (!account && raw_path != "/kolvey/api/index.php") {
        const QString path =
            QString::fromUtf8(QByteArray::fromPercentEncoding(raw_path.toByteArray()));
        QByteArray page, type;
        if (request.method != "GET" || !path.startsWith(u"/kolvey/"))
            connection->reply_refusal(404, "not_found");
        else if (!path.startsWith(ModerationPage::PREFIX))
            serve_file(connection, path);
        else if (ModerationPage::find(path, &page, &type))
            connection->reply(200, type, page, ModerationPage::headers());
        else
            connection->reply_refusal(404, "not_found");
        return;
    }

    ApiRequest r;
    r.account = account;
    r.action = query_value(query, "action");
    r.pair = query_value(query, "pair");
    r.post = request.method == "POST";
    if (!r.post && request.method != "GET") {
        connection->reply_refusal(405, "method_not_allowed");
        return;
    }
    r.body = std::move(request.body);
    r.headers = std::move(request.headers);
    r.peer = request.peer;
    // Behind the proxy every connection comes from it; the address it saw is in X-Real-IP.
    if (limits.trust_proxy && request.peer_loopback && r.headers.contains("x-real-ip"))
        r.peer = QString::fromLatin1(r.headers.value("x-real-ip").left(64));
    answer(QPointer<http::Connection>(connection), std::move(r));
}

QCoro::Task<> HttpFront::answer(QPointer<http::Connection> connection, ApiRequest request)
{
    // The client may have left while the answer was being made; its connection is then gone or
    // closed, and the answer is dropped.
    const ApiReply reply = co_await api.handle(std::move(request));
    if (connection && connection->connected())
        connection->reply_json(reply);
}

void HttpFront::serve_file(http::Connection *connection, const QString &path)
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
    auto file = std::make_unique<QFile>(target);
    if (!safe || root.isEmpty() || target.isEmpty() || !target.startsWith(root + u'/') ||
        !info.isFile() || !file->open(QIODevice::ReadOnly)) {
        connection->reply_refusal(404, "not_found");
        return;
    }
    QByteArray mime = "application/octet-stream";
    if (target.endsWith(u".json"))
        mime = "application/json";
    else if (target.endsWith(u".apk"))
        mime = "application/vnd.android.package-archive";
    if (file->size() <= 1024 * 1024)
        connection->reply(200, mime, file->readAll(), "Cache-Control: no-cache\r\n");
    else
        connection->reply_file(std::move(file), mime);
}
