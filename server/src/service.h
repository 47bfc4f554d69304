#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

class Api;
class Game;
class HttpFront;
class Live;
class Store;

// Everything `kolvey-service` is made of, startable inside any process: tests start one on a
// free loopback port with a SQLite file in a temporary folder and talk to it over HTTP.
//
//     Service service;
//     ServiceOptions options;
//     options.database = "sqlite:" + dir + "/kolvey.db";
//     if (!service.start(options, &error)) …;
//     service.add_user("ana", "secret");  // → user id
//     QUrl("http://127.0.0.1:" + QString::number(service.port()) + "/kolvey/api/index.php")
//
// The course is read from the built module pack (found beside the build by default) and the
// chapter data compiled into the service, so events are judged by the game's own rules.
struct ServiceOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;         // 0: a free port
    QString database;         // "sqlite:PATH" or "postgresql://user@host:port/db"
    QString files;            // root of the static files ("kolvey/modules/…"), may be ""
    QString course_pack;      // the es-tr pack; "" = <files>/kolvey/modules/es-tr.rcc,
                              // else the pack of the build tree
    QString catalog;          // its catalog; "" = beside the pack
    int content_revision = 8; // highest chapter whose events are accepted
    QStringList origins = {QStringLiteral("https://kolvey.app"),
                           QStringLiteral("https://www.kolvey.app")};
    quint32 hash_time = 2; // argon2id cost of new passwords
    quint32 hash_memory_kib = 19456;
    QString live = QStringLiteral("memory"); // "memory" or "redis://host:port"
    int room_capacity = 20;
    int events_per_10s = 60; // scoring events a player may send per 10 s
    qint64 body_limit = 64 * 1024;
    int idle_ms = 30000;
    int request_ms = 10000; // deadline for a whole request
    int max_connections = 8192;
    int connections_per_address = 256; // 0: no cap
    bool trust_proxy = false;          // client address from X-Real-IP of a loopback proxy
};

class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(QObject *parent = nullptr);
    ~Service() override;

    // Mounts the course, opens and migrates the database and listens; false with `error` set
    // when any step fails.
    bool start(const ServiceOptions &options, QString *error = nullptr);
    void stop();
    quint16 port() const { return listening; }

    // Creates an account with an argon2id hash of `password` (and `birth_date` when given, as
    // "YYYY-MM-DD"); 0 when the name is taken.
    qint64 add_user(const QString &username, const QString &password, bool teacher = false,
                    const QString &birth_date = {});

    Store &store() { return *database; }
    Live &live() { return *live_state; }

    // Mounts the es-tr course from `pack` verified by `catalog` (both may be "" for the build
    // tree's copies); true when the course can be read.
    static bool load_course(const QString &pack, const QString &catalog, QString *error);

private:
    ServiceOptions options;
    std::unique_ptr<Store> database;
    std::unique_ptr<Live> live_state;
    std::unique_ptr<Game> game;
    std::unique_ptr<Api> api;
    HttpFront *front = nullptr;
    QThreadPool checkpointer;
    std::unique_ptr<Store> checkpoint_store; // used on the checkpointer's thread only
    quint16 listening = 0;
};
