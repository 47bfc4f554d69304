/*
 * Answers HTTP requests from a table of prepared answers and records what was asked. `accept`
 * gathers the bytes of a connection until its header block is complete, then `respond` looks up
 * the path and delivers the body as the answer prescribes. The table and the records are guarded
 * by `lock`, so tests may use them from another thread. `listen` has to succeed before `origin`
 * gives a usable address.
 */
#include "update_server.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QUrl>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

// As a member, `server` is destroyed before the QObject base and leaves its child list then, so it
// is not deleted twice.
UpdateServer::UpdateServer()
{
    // A child as well as a member, so that moving the server to a thread moves its socket.
    server.setParent(this);
    connect(&server, &QTcpServer::newConnection, this, &UpdateServer::accept);
}

bool UpdateServer::listen()
{
    if (!server.listen(QHostAddress::LocalHost, port))
        return false;
    port = server.serverPort();
    return true;
}

void UpdateServer::serve(const QString &path, const Answer &answer)
{
    QMutexLocker locked(&lock);
    answers.insert(path, answer);
}

void UpdateServer::serve(const QString &path, const QByteArray &body, int status)
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    // The other overload takes the lock; holding it here as well would deadlock, since QMutex is
    // not recursive.
    serve(path, answer);
}

QStringList UpdateServer::requests() const
{
    QMutexLocker locked(&lock);
    return seen;
}

QByteArray UpdateServer::last_headers(const QString &path) const
{
    QMutexLocker locked(&lock);
    return headers_seen.value(path);
}

void UpdateServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The headers may arrive in several pieces, so nothing is answered before the blank
            // line that ends them.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || buffer->isEmpty())
                return;
            const QByteArray request = buffer->left(end);
            buffer->clear();
            respond(socket, request);
        });
    }
}

void UpdateServer::respond(QTcpSocket *socket, const QByteArray &request)
{
    // `GET /a?x=1 HTTP/1.1` is recorded with the target `/a?x=1` but looked up as `/a`.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    const QString path = QUrl(target).path();
    Answer answer;
    bool found = false;
    {
        // The answer is copied out so that the lock is free again before the socket is written to.
        QMutexLocker locked(&lock);
        seen << target;
        headers_seen.insert(path, request);
        const auto it = answers.constFind(path);
        if (it != answers.constEnd()) {
            answer = *it;
            found = true;
        }
    }
    if (!found) {
        answer.status = 404;
        answer.body = "not found";
    }
    // The full body size is announced even when less will be sent: a body of 1000 bytes with
    // `sent_before_cut` at 400 leaves the client 600 short.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      reason(answer.status) +
                      "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    for (const auto &[name, value] : std::as_const(answer.headers))
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    switch (answer.delivery) {
    case Delivery::Whole:
        socket->write(answer.body);
        socket->disconnectFromHost();
        break;
    case Delivery::CutShort:
        socket->write(answer.body.left(answer.sent_before_cut));
        socket->disconnectFromHost();
        break;
    case Delivery::Stall:
        // Without a disconnect the connection stays open, so the client has to time out or leave.
        socket->write(answer.body.left(answer.sent_before_cut));
        break;
    }
}
