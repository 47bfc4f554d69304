#include "http_front.h"

#include "api.h"
#include "moderation_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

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

class Server;

// One client connection on its non-blocking descriptor, read and written by hand rather than
// through QTcpSocket, which closes a socket as soon as its peer stops sending: a client that
// half-closes after its request must still get the answer. Requests are parsed as they arrive and
// answered one at a time in their order, a few per turn of the loop; what waits is bounded in both
// directions: no more is read ahead than a request's head, and its body once the head declares
// one (the kernel holds back the rest), and the next request is taken only while less than
// OUT_LIMIT of answers wait to be sent. A large file goes from the page cache to the socket with
// sendfile(2) as the socket drains, so a client that never reads costs no memory here. A connection
// that is closed on purpose says so with shutdown(2) and reads what is still coming for a moment,
// so that its last answer is not lost to a reset.
class Connection : public QObject {
public:
    static constexpr qsizetype OUT_LIMIT = 16 * 1024;
    static constexpr qint64 LINGER_MS = 2000;
    static constexpr int TURN_REQUESTS = 8; // taken from a pipeline per turn of the loop

    Connection(int descriptor, QHostAddress address, HttpFront &f, Server &s);
    ~Connection() override;

    // Closes at once when the connection has been idle, has taken too long over a request, or
    // lingers past its time after a close.
    void sweep(qint64 now);
    bool connected() const { return fd >= 0 && !rejected; }
    // How long the request now awaited has taken so far; -1 when none is awaited.
    qint64 request_age(qint64 now) const
    {
        return fd >= 0 && !busy && !closing && request_since_ms > 0 ? now - request_since_ms : -1;
    }
    void drop();
    const QHostAddress &address() const { return peer_address; }

    // Writes the answer to the request being handled and goes on to the next one.
    void reply(int status, const QByteArray &type, const QByteArray &body,
               const QByteArray &extra = {})
    {
        if (rejected || fd < 0)
            return;
        send(head(status, type, body.size(), extra, close_after) + body);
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
    // Sends a large file as the socket drains; the connection owns the file.
    void reply_file(std::unique_ptr<QFile> f, const QByteArray &type)
    {
        if (rejected || fd < 0)
            return;
        send(head(200, type, f->size(), "Cache-Control: no-cache\r\n", close_after));
        file = std::move(f);
        file_at = 0;
        pump();
    }

private:
    void touch() { last_ms = now_ms(); }
    qsizetype waiting() const { return out.size() - out_at; }
    // What may be read ahead: a request's head, or the whole request once its head has declared
    // a body; while one is being answered, the head of the next; nothing while answers wait to be
    // sent.
    qint64 read_limit() const
    {
        if (waiting() >= OUT_LIMIT)
            return 0;
        return busy ? front.limits.header : std::max<qint64>(front.limits.header, wanted);
    }
    void resume_later();

    void readable();
    void next();
    bool take();
    void finished();
    void send(const QByteArray &bytes);
    void pump();
    void close_softly();
    void refuse(int status, const char *code);

    int fd;
    QHostAddress peer_address;
    QString peer;
    bool peer_loopback = false;
    HttpFront &front;
    Server &server;
    QSocketNotifier *reader;
    QSocketNotifier *writer;
    QByteArray buffer; // received and not yet taken
    QByteArray out;    // answers not yet sent, from out_at on
    qsizetype out_at = 0;
    std::unique_ptr<QFile> file; // being sent after `out`, from file_at on
    off_t file_at = 0;
    qint64 last_ms = 0;
    qint64 request_since_ms = 0; // when the request now awaited began; 0 when none is
    qint64 wanted = 0;           // the bytes of the request whose head is in, its body included
    qint64 closing_since_ms = 0;
    bool busy = false;
    bool parsing = false;
    bool rejected = false;
    bool close_after = false;
    bool continued = false;
    bool peer_done = false; // the client sends no more (end of its stream seen)
    bool closing = false;   // ends once what waits is sent
    bool resuming = false;  // the rest of a pipeline waits for the next turn of the loop
};

// The listening socket: caps the connections in all and per client address (a proxy on loopback
// is not capped: every connection comes from it), and sweeps the open ones on a timer.
class Server : public QTcpServer {
public:
    Server(HttpFront &f, const HttpFront::Limits &l, QObject *parent)
        : QTcpServer(parent)
        , front(f)
        , limits(l)
    {
        // One sweep closes the idle and slow connections, instead of a timer per connection
        // restarted on every read and write.
        sweeper.setInterval(std::max(250, std::min(limits.idle_ms, limits.request_ms) / 4));
        connect(&sweeper, &QTimer::timeout, this, [this] {
            const qint64 now = now_ms();
            for (Connection *c : std::as_const(alive)) // a sweep only schedules deletion
                c->sweep(now);
        });
        sweeper.start();
    }
    ~Server() override
    {
        const QSet<Connection *> all = alive;
        qDeleteAll(all);
    }

    // A connection's descriptor is closed: it no longer counts against the caps.
    void forget(Connection *c)
    {
        --open;
        if (!capped(c->address()))
            return;
        if (const auto it = per_address.find(client(c->address()));
            it != per_address.end() && --*it <= 0)
            per_address.erase(it);
    }
    void gone(Connection *c) { alive.remove(c); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const int fd = int(descriptor);
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
            ::close(fd);
            return;
        }
        const QHostAddress address(reinterpret_cast<sockaddr *>(&storage));
        if (open >= limits.connections)
            make_room();
        if (open >= limits.connections ||
            (capped(address) && per_address.value(client(address)) >= limits.per_address)) {
            ::close(fd);
            return;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Answers are small and written as soon as they are ready; waiting to fill a segment
        // would only add the peer's delayed acknowledgement to every exchange.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (capped(address))
            ++per_address[client(address)];
        ++open;
        alive.insert(new Connection(fd, address, front, *this));
    }

private:
    // With every connection taken, the one that has spent longest over its request (more than a
    // second: a real client sends a request at once) makes way for the new one, so that slow
    // clients from many addresses cannot hold the service until their deadline.
    void make_room()
    {
        const qint64 now = now_ms();
        Connection *slowest = nullptr;
        qint64 longest = 1000;
        for (Connection *c : std::as_const(alive))
            if (const qint64 age = c->request_age(now); age > longest) {
                longest = age;
                slowest = c;
            }
        if (slowest)
            slowest->drop();
    }

    // What the cap per address counts by: an IPv4 address, or the /64 network of an IPv6 one
    // (a single host is commonly given a whole /64).
    static QHostAddress client(const QHostAddress &address)
    {
        bool v4 = false;
        address.toIPv4Address(&v4);
        if (v4 || address.protocol() != QAbstractSocket::IPv6Protocol)
            return address;
        Q_IPV6ADDR bytes = address.toIPv6Address();
        std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
        return QHostAddress(bytes);
    }

    bool capped(const QHostAddress &address) const
    {
        return limits.per_address > 0 && !(limits.trust_proxy && address.isLoopback());
    }

    HttpFront &front;
    HttpFront::Limits limits;
    QSet<Connection *> alive; // every connection object, open or about to be deleted
    int open = 0;
    QHash<QHostAddress, int> per_address;
    QTimer sweeper;
};

Connection::Connection(int descriptor, QHostAddress address, HttpFront &f, Server &s)
    : QObject(&s)
    , fd(descriptor)
    , peer_address(std::move(address))
    , peer(peer_address.toString())
    , peer_loopback(peer_address.isLoopback())
    , front(f)
    , server(s)
    , reader(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
    , writer(new QSocketNotifier(descriptor, QSocketNotifier::Write, this))
{
    writer->setEnabled(false);
    connect(reader, &QSocketNotifier::activated, this, &Connection::readable);
    connect(writer, &QSocketNotifier::activated, this, &Connection::pump);
    touch();
    request_since_ms = last_ms;
}

Connection::~Connection()
{
    if (fd >= 0) {
        reader->setEnabled(false);
        writer->setEnabled(false);
        ::close(fd);
        server.forget(this);
    }
    server.gone(this);
}

void Connection::sweep(qint64 now)
{
    if (fd < 0)
        return;
    const bool too_slow = !busy && request_since_ms > 0 && !closing &&
                          now - request_since_ms > front.limits.request_ms;
    if (now - last_ms > front.limits.idle_ms || too_slow ||
        (closing && closing_since_ms > 0 && now - closing_since_ms > LINGER_MS))
        drop();
}

void Connection::readable()
{
    char chunk[16 * 1024];
    // A few reads per turn of the loop, so that a client sending without pause (also one whose
    // input is being thrown away) cannot keep the loop here.
    for (int reads = 0; reads < 8; ++reads) {
        // No more is read than the request under way may take; the kernel keeps the rest.
        if (!closing && !rejected && (read_limit() == 0 || buffer.size() > read_limit())) {
            reader->setEnabled(false);
            break;
        }
        const qint64 room = closing || rejected
                                ? qint64(sizeof chunk)
                                : std::min<qint64>(sizeof chunk, read_limit() + 1 - buffer.size());
        const ssize_t n = ::recv(fd, chunk, size_t(room), 0);
        if (n > 0) {
            touch();
            if (!closing && !rejected) {
                if (buffer.isEmpty() && !busy)
                    request_since_ms = last_ms;
                buffer.append(chunk, n);
            }
            continue;
        }
        if (n == 0) {
            peer_done = true;
            reader->setEnabled(false);
            if (closing)
                return drop();
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return drop();
        break;
    }
    next();
}

// Parses and hands over the requests waiting, one at a time.
void Connection::next()
{
    if (parsing || fd < 0)
        return;
    parsing = true;
    // A long pipeline is answered a few requests per turn of the loop, so that the other clients
    // are answered in between.
    for (int taken = 0;
         !busy && !rejected && !closing && !buffer.isEmpty() && waiting() < OUT_LIMIT; ++taken) {
        if (taken == TURN_REQUESTS) {
            resume_later();
            break;
        }
        if (!take())
            break;
    }
    parsing = false;
    // What was taken leaves its room behind: given back, so that thousands of connections
    // waiting on their clients hold only what they still need.
    if (buffer.isEmpty())
        buffer = QByteArray();
    else if (buffer.capacity() > 2 * buffer.size() + 4096)
        buffer.squeeze();
    if (fd < 0 || busy || closing || rejected || resuming)
        return;
    if (buffer.isEmpty())
        request_since_ms = 0;
    else if (request_since_ms == 0)
        request_since_ms = now_ms();
    // Nothing more comes from a client that has ended its stream: the part of a request still
    // waiting can never be completed.
    if (peer_done && waiting() < OUT_LIMIT)
        return close_softly();
    if (!peer_done && read_limit() > 0 && buffer.size() <= read_limit() && !reader->isEnabled())
        reader->setEnabled(true);
}

void Connection::resume_later()
{
    if (resuming)
        return;
    resuming = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            resuming = false;
            next();
        },
        Qt::QueuedConnection);
}

// Takes one request from the buffer; false when it is not complete yet.
bool Connection::take()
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
    wanted = end + 4 + length;
    if (buffer.size() < wanted) {
        if (!continued && r.headers.value("expect").toLower() == "100-continue") {
            send("HTTP/1.1 100 Continue\r\n\r\n");
            continued = true;
        }
        return false;
    }
    r.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    wanted = 0;
    continued = false;
    const QByteArray connection = r.headers.value("connection").toLower();
    close_after = old ? !connection.contains("keep-alive") : connection.contains("close");
    r.peer = peer;
    r.peer_loopback = peer_loopback;
    busy = true;
    front.handle(this, std::move(r));
    return true;
}

void Connection::finished()
{
    if (file || fd < 0)
        return;
    busy = false;
    touch();
    if (close_after)
        return close_softly();
    next();
}

void Connection::send(const QByteArray &bytes)
{
    if (fd < 0)
        return;
    if (out_at > 0) {
        out = out.mid(out_at); // what was sent is given back
        out_at = 0;
    }
    out.append(bytes);
    pump();
}

// Sends what waits, then the file, as far as the socket takes them now; the write notifier is on
// only while something is left.
void Connection::pump()
{
    if (fd < 0)
        return;
    while (waiting() > 0) {
        const ssize_t n = ::send(fd, out.constData() + out_at, size_t(waiting()), MSG_NOSIGNAL);
        if (n > 0) {
            out_at += n;
            touch();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writer->setEnabled(true);
            return;
        }
        return drop();
    }
    out.clear();
    out_at = 0;
    bool file_done = false;
    while (file) {
        const qint64 left = file->size() - file_at;
        if (left <= 0) {
            file.reset();
            file_done = true;
            break;
        }
        const ssize_t n =
            ::sendfile(fd, file->handle(), &file_at, size_t(std::min<qint64>(left, 1 << 20)));
        if (n > 0) {
            touch();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writer->setEnabled(true);
            return;
        }
        return drop(); // an error, or the file shrank under its announced length
    }
    writer->setEnabled(false);
    if (closing) {
        if (closing_since_ms == 0) {
            // Everything is out: say so, and read what is still coming until the client closes.
            ::shutdown(fd, SHUT_WR);
            closing_since_ms = now_ms();
            if (peer_done)
                return drop();
            reader->setEnabled(true);
        }
        return;
    }
    if (file_done)
        return finished();
    if (!busy)
        next(); // requests held back while answers waited to be sent
}

void Connection::close_softly()
{
    if (closing || fd < 0)
        return;
    closing = true;
    buffer.clear();
    pump();
}

// Closes at once; the object goes with the next turn of the loop.
void Connection::drop()
{
    if (fd < 0)
        return;
    reader->setEnabled(false);
    writer->setEnabled(false);
    ::close(fd);
    fd = -1;
    file.reset();
    server.forget(this);
    deleteLater();
}

// Answers and closes: what arrives from here on is thrown away unread.
void Connection::refuse(int status, const char *code)
{
    rejected = true;
    buffer.clear();
    close_after = true;
    const QByteArray body = refusal_json(code);
    send(head(status, "application/json", body.size(), {}, true) + body);
    close_softly();
}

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
    auto *tcp = new http::Server(*this, limits, this);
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
    // Only an address is taken from it: the text goes into the limits' keys and the records.
    if (limits.trust_proxy && request.peer_loopback && r.headers.contains("x-real-ip")) {
        const QHostAddress real(QString::fromLatin1(r.headers.value("x-real-ip").left(64)));
        if (!real.isNull())
            r.peer = real.toString();
    }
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
        !info.isFile() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        connection->reply_refusal(404, "not_found");
        return;
    }
    QByteArray mime = "application/octet-stream";
    if (target.endsWith(u".json"))
        mime = "application/json";
    else if (target.endsWith(u".apk"))
        mime = "application/vnd.android.package-archive";
    // Small files are sent from memory, larger ones straight from the page cache as the client
    // takes them.
    if (file->size() <= 16 * 1024)
        connection->reply(200, mime, file->readAll(), "Cache-Control: no-cache\r\n");
    else
        connection->reply_file(std::move(file), mime);
}
