#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QString>
#include <QStringList>

// A real HTTP server on 127.0.0.1 (random port) for client tests. Paths answer with a fixed
// status and body; every request path is recorded.
class FixtureServer {
public:
    FixtureServer();

    QString origin() const; // "http://127.0.0.1:<port>"
    void serve(const QString &path, const QByteArray &body, int status = 200,
               const QByteArray &content_type = "application/octet-stream");
    QStringList requests() const { return seen; }

private:
    struct Answer {
        QByteArray body;
        int status = 200;
        QByteArray type;
    };
    QHttpServer server;
    quint16 port = 0;
    QHash<QString, Answer> answers;
    QStringList seen;
};
