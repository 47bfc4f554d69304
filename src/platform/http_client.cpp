#include "http_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

// Wakes the caller waiting for one reply. It is not owned by the reply or the manager, so the
// wake-up still arrives when the manager deletes the reply first (QCoro resumes through a queued
// call whose context must outlive the signal).
//
// It wakes the caller once only: every `done` queues one resumption, and a second one, still
// queued when the first has let the caller finish, would resume a coroutine that is gone. The
// reply's end and the client's own end may both come before the queue is run.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    void wake()
    {
        if (woken)
            return;
        woken = true;
        emit done();
    }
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

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
{
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    *alive = false;
    // An aborted reply may announce `finished` only later, after the manager has deleted it; the
    // waiting callers must resume now (and see that the client is gone).
    const auto replies = active;
    for (auto it = replies.begin(); it != replies.end(); ++it) {
        QObject::disconnect(it.key(), nullptr, it.value(), nullptr);
        it.key()->abort();
        it.value()->wake();
    }
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request)
{
    HttpResult result;
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        result.error = QStringLiteral("invalid url");
        co_return result;
    }

    std::unique_ptr<QFile> file;
    if (!request.download_to.isEmpty()) {
        file = std::make_unique<QFile>(request.download_to);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = QStringLiteral("file");
            co_return result;
        }
    }

    QNetworkRequest net(request.url);
    net.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    net.setTransferTimeout(request.timeout_ms);
    for (const auto &[name, value] : std::as_const(request.headers))
        net.setRawHeader(name, value);

    QNetworkReply *reply = manager->sendCustomRequest(net, request.method, request.body);
    if (!reply) {
        result.error = QStringLiteral("not started");
        co_return result;
    }
    std::unique_ptr<ReplyWaiter, LaterDeleter> waiter(new ReplyWaiter);
    connect(reply, &QNetworkReply::finished, waiter.get(), &ReplyWaiter::wake);
    active.insert(reply, waiter.get());

    // Both a timeout and our own abort report OperationCanceledError; the flags tell them apart.
    qint64 received = 0;
    bool over_limit = false;
    bool file_failed = false;
    if (request.deadline_ms >= 0) {
        // The transfer timeout only notices silence; a server that sends a byte now and then
        // is stopped by this one.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadline->start(request.deadline_ms);
    }
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (request.body_limit >= 0 && received > request.body_limit) {
            over_limit = true;
            reply->abort();
            return;
        }
        if (file) {
            if (file->write(chunk) != chunk.size()) {
                file_failed = true;
                reply->abort();
            }
        } else {
            result.body += chunk;
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, drain);

    const std::shared_ptr<bool> token = alive;
    co_await qCoro(waiter.get(), &ReplyWaiter::done);
    if (!*token) {
        result.body.clear();
        result.error = QStringLiteral("cancelled");
        co_return result;
    }
    active.remove(reply);
    if (!over_limit && !file_failed && reply->isOpen())
        drain();
    reply->deleteLater();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (file) {
        file_failed = file_failed || !file->flush();
        file->close();
    }
    if (over_limit) {
        result.error = QStringLiteral("body_limit");
    } else if (file_failed) {
        result.error = QStringLiteral("file");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.error = QStringLiteral("timeout");
    } else if (reply->error() != QNetworkReply::NoError &&
               !answered_by_status(reply, result.status)) {
        // A connection closed early or a broken chunked body: whatever status came first, the
        // body is not the one the server meant to send.
        result.error = reply->errorString();
    } else if (short_of_announced(reply, request.method, result.status, received)) {
        result.error = QStringLiteral("truncated");
    } else if (request.expected_size >= 0 && received != request.expected_size) {
        result.error = QStringLiteral("wrong_size");
    } else {
        result.ok = true;
    }
    if (!result.ok) {
        result.body.clear();
        if (file)
            QFile::remove(request.download_to);
    }
    co_return result;
}

#include "http_client.moc"
