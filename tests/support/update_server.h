#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 (random port) for download tests, written on plain TCP so
// that it can also misbehave the way real networks do: cut a body short after announcing its
// full length, or stall half-way. Each path answers with a fixed status, headers and body; the
// request lines and headers it receives are recorded. It may run on a thread of its own (move
// it there before `listen`), so that serving a large file does not cost the client's frames.
class UpdateServer : public QObject {
    Q_OBJECT
public:
    enum class Delivery { Whole, CutShort, Stall };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Delivery delivery = Delivery::Whole;
        qint64 sent_before_cut = 0; // for CutShort and Stall: body bytes sent before stopping
    };

    UpdateServer();

    Q_INVOKABLE bool listen();
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    void serve(const QString &path, const Answer &answer);
    void serve(const QString &path, const QByteArray &body, int status = 200);
    // Request targets seen (path and query), in order.
    QStringList requests() const;
    // The raw header block of the last request for `path`.
    QByteArray last_headers(const QString &path) const;

private:
    void accept();
    void respond(class QTcpSocket *socket, const QByteArray &request);

    QTcpServer server;
    quint16 port = 0;
    mutable QMutex lock;
    QHash<QString, Answer> answers;
    QStringList seen;
    QHash<QString, QByteArray> headers_seen;
};
