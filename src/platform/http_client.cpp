#include "http_client.h"

#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

// Wakes the caller waiting for one exchange, on the caller's thread, with its result. It is not
// owned by the transfer, so the wake-up still arrives when the transfer is gone first (QCoro
// resumes through a queued call whose context must outlive the signal).
//
// It wakes the caller once only: every `done` queues one resumption, and a second one, still
// queued when the first has let the caller finish, would resume a coroutine that is gone. The
// transfer's end and the client's own end may both come before the queue is run.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    void finish(const HttpResult &outcome)
    {
        if (woken)
            return;
        woken = true;
        result = outcome;
        emit done();
    }
    HttpResult result;
signals:
    void done();

private:
    bool woken = false;
};

namespace {

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Qt reports an HTTP error status (4xx, 5xx) as one of these codes; with such a status they mean
// an answer, not a failed transfer.
bool answered_by_status(QNetworkReply *reply, int status)
{
    if (status < 400)
        return false;
    switch (reply->error()) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// A body shorter than its Content-Length (only comparable when Qt did not decode the body).
bool short_of_announced(QNetworkReply *reply, const QByteArray &method, int status, qint64 received)
{
    if (method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200))
        return false;
    if (!reply->rawHeader("Content-Encoding").isEmpty())
        return false;
    bool known = false;
    const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    return known && received != announced;
}

} // namespace

// The client's transfers, on the transfer thread: it starts each request, reads the answer as it
// comes, and hands the result over to the caller's waiter.
class Transfers : public QObject {
public:
    void start(const HttpRequest &request, ReplyWaiter *waiter);
    // Ends every transfer under way without a word to its waiter (the client wakes them).
    void abort_all();

private:
    struct Transfer {
        HttpRequest request;
        ReplyWaiter *waiter = nullptr;
        std::unique_ptr<QFile> file;
        HttpResult result;
        qint64 received = 0;
        bool over_limit = false;
        bool file_failed = false;
    };
    void drain(QNetworkReply *reply, Transfer &t);
    void complete(QNetworkReply *reply);

    QNetworkAccessManager *manager = nullptr; // made on first use, on this thread
    QHash<QNetworkReply *, std::shared_ptr<Transfer>> active;
};

namespace {

void hand_over(ReplyWaiter *waiter, const HttpResult &result)
{
    // The waiter lives until its caller has resumed, which needs this very call (or the client's
    // end, which first stops this thread).
    QMetaObject::invokeMethod(
        waiter, [waiter, result] { waiter->finish(result); }, Qt::QueuedConnection);
}

} // namespace

void Transfers::start(const HttpRequest &request, ReplyWaiter *waiter)
{
    auto t = std::make_shared<Transfer>();
    t->request = request;
    t->waiter = waiter;
    if (!request.download_to.isEmpty()) {
        t->file = std::make_unique<QFile>(request.download_to);
        if (!t->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            t->result.error = QStringLiteral("file");
            hand_over(waiter, t->result);
            return;
        }
    }
    if (!manager) {
        manager = new QNetworkAccessManager(this);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    QNetworkRequest net(request.url);
    net.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    net.setTransferTimeout(request.timeout_ms);
    for (const auto &[name, value] : std::as_const(request.headers))
        net.setRawHeader(name, value);

    QNetworkReply *reply = manager->sendCustomRequest(net, request.method, request.body);
    if (!reply) {
        t->result.error = QStringLiteral("not started");
        hand_over(waiter, t->result);
        return;
    }
    // Qt reads ahead of us only this far; the rest waits in the socket until we have read.
    reply->setReadBufferSize(HttpClient::READ_BUFFER);
    active.insert(reply, t);
    if (request.deadline_ms >= 0) {
        // The transfer timeout only notices silence; a server that sends a byte now and then
        // is stopped by this one.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadline->start(request.deadline_ms);
    }
    Transfer *raw = t.get();
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, raw] { drain(reply, *raw); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { complete(reply); });
}

void Transfers::drain(QNetworkReply *reply, Transfer &t)
{
    if (t.over_limit || t.file_failed)
        return;
    const QByteArray chunk = reply->readAll();
    t.received += chunk.size();
    // Both a timeout and our own abort report OperationCanceledError; the flags tell them apart.
    if (t.request.body_limit >= 0 && t.received > t.request.body_limit) {
        t.over_limit = true;
        reply->abort();
        return;
    }
    if (t.file) {
        if (t.file->write(chunk) != chunk.size()) {
            t.file_failed = true;
            reply->abort();
        }
    } else {
        t.result.body += chunk;
    }
}

void Transfers::complete(QNetworkReply *reply)
{
    const std::shared_ptr<Transfer> t = active.take(reply);
    if (!t)
        return;
    if (reply->isOpen())
        drain(reply, *t);
    reply->deleteLater();

    HttpResult &result = t->result;
    const HttpRequest &request = t->request;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (t->file) {
        t->file_failed = t->file_failed || !t->file->flush();
        t->file->close();
    }
    if (t->over_limit) {
        result.error = QStringLiteral("body_limit");
    } else if (t->file_failed) {
        result.error = QStringLiteral("file");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.error = QStringLiteral("timeout");
    } else if (reply->error() != QNetworkReply::NoError &&
               !answered_by_status(reply, result.status)) {
        // A connection closed early or a broken chunked body: whatever status came first, the
        // body is not the one the server meant to send.
        result.error = reply->errorString();
    } else if (short_of_announced(reply, request.method, result.status, t->received)) {
        result.error = QStringLiteral("truncated");
    } else if (request.expected_size >= 0 && t->received != request.expected_size) {
        result.error = QStringLiteral("wrong_size");
    } else {
        result.ok = true;
    }
    if (!result.ok) {
        result.body.clear();
        if (t->file)
            QFile::remove(request.download_to);
    }
    hand_over(t->waiter, result);
}

void Transfers::abort_all()
{
    const auto replies = active.keys();
    for (QNetworkReply *reply : replies) {
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
    active.clear();
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , transfers(new Transfers)
{
#ifndef Q_OS_WASM
    network = new QThread;
    network->setObjectName(QStringLiteral("http"));
    transfers->moveToThread(network);
    network->start();
#endif
}

HttpClient::~HttpClient()
{
    *alive = false;
    // The transfers end on their own thread, which then stops: nothing is handed over after
    // this, and the waiting callers resume now (and see that the client is gone).
    if (network) {
        Transfers *t = transfers;
        QMetaObject::invokeMethod(
            t,
            [t] {
                t->abort_all();
                delete t;
            },
            Qt::BlockingQueuedConnection);
        network->quit();
        network->wait();
        delete network;
    } else {
        transfers->abort_all();
        delete transfers;
    }
    HttpResult cancelled;
    cancelled.error = QStringLiteral("cancelled");
    for (ReplyWaiter *waiter : std::as_const(waiting))
        waiter->finish(cancelled);
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request)
{
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        HttpResult result;
        result.error = QStringLiteral("invalid url");
        co_return result;
    }
    std::unique_ptr<ReplyWaiter, LaterDeleter> waiter(new ReplyWaiter);
    ReplyWaiter *w = waiter.get();
    waiting.insert(w);
    Transfers *t = transfers;
    QMetaObject::invokeMethod(
        t, [t, request = std::move(request), w] { t->start(request, w); }, Qt::QueuedConnection);

    const std::shared_ptr<bool> token = alive;
    co_await qCoro(w, &ReplyWaiter::done);
    if (!*token) {
        HttpResult result;
        result.error = QStringLiteral("cancelled");
        co_return result;
    }
    waiting.remove(w);
    co_return w->result;
}

#include "http_client.moc"
