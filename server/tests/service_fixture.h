#pragma once

#include "service.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

// A running service for the tests: in this process (the default) or the real `kolvey-service`
// binary on loopback when KOLVEY_SERVICE_BINARY names it; on a SQLite file in a temporary folder,
// or on the PostgreSQL database that KOLVEY_TEST_DATABASE names (the test's wrapper script starts
// one in a temporary folder). Requests go over real HTTP either way.
class ServiceFixture {
public:
    struct Answer {
        QJsonObject json;
        int status = 0;
        bool parsed = false;
    };

    bool start(QString *error)
    {
        // A database given beforehand is shared with another fixture (two processes, one file).
        if (database.isEmpty())
            database = qEnvironmentVariable("KOLVEY_TEST_DATABASE");
        if (database.isEmpty())
            database = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("kolvey.db"));
        binary = qEnvironmentVariable("KOLVEY_SERVICE_BINARY");
        live = qEnvironmentVariable("KOLVEY_TEST_LIVE", QStringLiteral("memory"));
        files = dir.filePath(QStringLiteral("public"));
        QDir().mkpath(files + QStringLiteral("/kolvey/modules"));
        QFile catalog(files + QStringLiteral("/kolvey/modules/module_catalog.json"));
        catalog.open(QIODevice::WriteOnly);
        catalog.write(R"({"es-tr":{"sha256":"0","url":"x","bytes":1}})");
        catalog.close();
        return launch(error);
    }

    bool launch(QString *error)
    {
        if (binary.isEmpty()) {
            service = std::make_unique<Service>();
            ServiceOptions options;
            options.database = database;
            options.files = files;
            options.events_per_10s = events_per_10s;
            options.live = live;
            options.hash_memory_kib = 1024; // fast hashes; the cost is the only difference
            options.hash_time = 1;
            if (!service->start(options, error))
                return false;
            port = service->port();
            return true;
        }
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0: the system gives a free one and the service names it on its first line (a port
        // picked here could be taken meanwhile, e.g. by a client's outgoing connection).
        process->start(
            binary, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--db"), database, QStringLiteral("--files"), files,
                                QStringLiteral("--event-rate"), QString::number(events_per_10s),
                                QStringLiteral("--live"), live} +
                        arguments);
        if (!process->waitForStarted(5000) || !process->waitForReadyRead(20000)) {
            *error = QStringLiteral("service binary did not start");
            return false;
        }
        const QByteArray line = process->readLine();
        if (!line.startsWith("kolvey-service listening")) {
            *error = QString::fromUtf8(line);
            return false;
        }
        port = quint16(line.trimmed().split(':').last().toUInt());
        return true;
    }

    // Kills the binary without warning (SIGKILL) and starts it again on the same database.
    bool crash_and_restart(QString *error)
    {
        process->kill();
        process->waitForFinished(5000);
        return launch(error);
    }

    // An account; in-process directly, for the binary through the admin tool.
    qint64 add_user(const QString &name, const QString &password, bool teacher = false)
    {
        if (service)
            return service->add_user(name, password, teacher);
        QProcess admin;
        QStringList args{QStringLiteral("--db"), database, QStringLiteral("add-user"), name};
        if (teacher)
            args << QStringLiteral("--teacher");
        admin.start(QString(binary).replace(QStringLiteral("kolvey-service"),
                                            QStringLiteral("kolvey-admin")),
                    args);
        admin.waitForStarted();
        admin.write(password.toUtf8() + '\n');
        admin.closeWriteChannel();
        admin.waitForFinished(20000);
        return admin.readAllStandardOutput().trimmed().toLongLong();
    }

    QUrl url(bool account, const QString &action,
             const QString &pair = QStringLiteral("es-tr")) const
    {
        QUrl u(QStringLiteral("http://127.0.0.1:%1%2")
                   .arg(port)
                   .arg(account ? u"/api/index.php" : u"/kolvey/api/index.php"));
        u.setQuery(account ? QString(QStringLiteral("action=") + action)
                           : QString(QStringLiteral("action=") + action + QStringLiteral("&pair=") +
                                     pair));
        return u;
    }

    Answer call(const QUrl &url, const QByteArray &body, bool post, const QByteArray &token = {},
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        request.setTransferTimeout(20000);
        QNetworkReply *reply = post ? manager.post(request, body) : manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        a.parsed = doc.isObject();
        a.json = doc.object();
        reply->deleteLater();
        return a;
    }

    Answer game(const QString &action, const QJsonObject &body, const QByteArray &token)
    {
        return call(url(false, action),
                    body.isEmpty() ? QByteArray()
                                   : QJsonDocument(body).toJson(QJsonDocument::Compact),
                    !body.isEmpty(), token);
    }

    QByteArray login(const QString &name, const QString &password)
    {
        const Answer a = call(url(true, QStringLiteral("login")),
                              QJsonDocument(QJsonObject{{QStringLiteral("username"), name},
                                                        {QStringLiteral("password"), password}})
                                  .toJson(),
                              true);
        return a.json.value(u"token").toString().toLatin1();
    }

    // A fresh signed-in account with a unique name; its token.
    QByteArray account(const QString &stem, bool teacher = false, qint64 *id = nullptr)
    {
        const QString name = stem + QString::number(++users) + u'_' +
                             QString::number(QRandomGenerator::global()->bounded(100000));
        const qint64 uid = add_user(name, QStringLiteral("pass-") + name, teacher);
        if (id)
            *id = uid;
        return login(name, QStringLiteral("pass-") + name);
    }

    static QString event_id()
    {
        quint32 w[4];
        QRandomGenerator::global()->fillRange(w);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(w), sizeof w).toHex());
    }

    QTemporaryDir dir;
    QString database;
    QString binary;
    QString files;
    int events_per_10s = 600;
    QStringList arguments; // more arguments for the binary
    QString live;
    std::unique_ptr<Service> service;
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    int users = 0;
    QNetworkAccessManager manager;
};
