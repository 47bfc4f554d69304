#include "http_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroSignal>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
{
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    *alive = false;
    const auto replies = active;
    for (QNetworkReply *reply : replies)
        reply->abort();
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
    net.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    net.setTransferTimeout(request.timeout_ms);
    for (const auto &[name, value] : std::as_const(request.headers))
        net.setRawHeader(name, value);

    QNetworkReply *reply = manager->sendCustomRequest(net, request.method, request.body);
    if (!reply) {
        result.error = QStringLiteral("not started");
        co_return result;
    }
    active.append(reply);

    // Both a timeout and our own abort report OperationCanceledError; the flags tell them apart.
    qint64 received = 0;
    bool over_limit = false;
    bool file_failed = false;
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
    co_await qCoro(reply, &QNetworkReply::finished);
    if (!*token) {
        result.body.clear();
        result.error = QStringLiteral("cancelled");
        co_return result;
    }
    active.removeOne(reply);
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
    } else if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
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
