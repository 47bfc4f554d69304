// Voice relay benchmark, run on demand (not by CTest):
//
//   kolvey_bench_voice_relay [--pairs 100] [--seconds 20] [--service-cpus 13]
//
// Starts the game service in a thread of its own (SQLite in a temporary folder, live state in
// memory), signs in two players per pair, opens a voice channel between them and lets every player
// run the voice exchange every 0.2 s as the game does: one side talks (0.2 s chunks of 8000 Hz
// PCM, turn-taking on), the other listens, and the sides swap every 2 s. Printed: exchanges,
// errors, frames delivered, median and p99 latency of the exchange (aim: p99 under 20 ms), and
// the relay's own work per exchange measured apart from HTTP.

#include "bench_client.h"
#include "epoll_dispatcher.h"
#include "live.h"
#include "service.h"
#include "voice_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench::wait_for;

// A POST of a JSON body; `then` gets the answer object and the nanoseconds it took.
void post(bench::Connection &c, const QByteArray &path, const QByteArray &token,
          const QJsonObject &body, const std::function<void(const QJsonObject &, qint64)> &then)
{
    c.send(bench::http(QStringLiteral("127.0.0.1"), path, token,
                       QJsonDocument(body).toJson(QJsonDocument::Compact)),
           [then](int, const QByteArray &answer, qint64 ns) {
               then(QJsonDocument::fromJson(answer).object(), ns);
           });
}

// A blocking request for the set-up.
QJsonObject call(bench::Connection &c, const QByteArray &path, const QByteArray &token,
                 const QJsonObject &body)
{
    QJsonObject out;
    bool finished = false;
    post(c, path, token, body, [&](const QJsonObject &answer, qint64) {
        out = answer;
        finished = true;
    });
    wait_for([&] { return finished; }, 10000);
    return out;
}

struct Player {
    std::unique_ptr<bench::Connection> connection;
    QByteArray token;
    qint64 uid = 0;
    QString channel;
    qint64 seq = 0;
    qint64 after = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // The event loop of kolvey-service, here and in the service's thread.
    QCoreApplication::setEventDispatcher(new EpollDispatcher);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int pairs = option(QStringLiteral("--pairs"), QStringLiteral("100")).toInt();
    const double seconds = option(QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();

    // The service thread's CPUs (and those of the workers it starts); the load side keeps the
    // CPUs the program was started on.
    const QString pin = option(QStringLiteral("--service-cpus"), QString());

    QTemporaryDir dir;
    std::atomic<quint16> port{0};
    std::atomic<bool> failed{false};
    QThread *thread = QThread::create([&] {
        if (!pin.isEmpty() && !bench::pin_this_thread(pin))
            std::fprintf(stderr, "could not pin the service to CPUs %s\n", qPrintable(pin));
        Service service;
        ServiceOptions options;
        options.database = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("kolvey.db"));
        options.hash_memory_kib = 1024;
        options.hash_time = 1;
        options.connections_per_address = 0; // every pair's connections come from loopback
        QString error;
        if (!service.start(options, &error)) {
            std::fprintf(stderr, "service: %s\n", qPrintable(error));
            failed = true;
            return;
        }
        for (int i = 0; i < 2 * pairs; ++i)
            bench::open_every_chapter(service.store(),
                                      service.add_user(QStringLiteral("voz%1").arg(i),
                                                       QStringLiteral("secreto-%1").arg(i)));
        port = service.port();
        QEventLoop loop; // until the thread is told to quit
        loop.exec();
    });
    thread->setEventDispatcher(new EpollDispatcher);
    thread->start();
    if (!wait_for([&] { return port != 0 || failed; }, 120000) || failed)
        return 1;

    const QByteArray game = "/kolvey/api/index.php?pair=es-tr&action=";
    std::vector<Player> players(size_t(2 * pairs));
    for (int i = 0; i < int(players.size()); ++i) {
        Player &p = players[i];
        p.connection = std::make_unique<bench::Connection>(QStringLiteral("127.0.0.1"), port);
        const QJsonObject login = call(*p.connection, "/api/index.php?action=login", {},
                                       {{"username", QStringLiteral("voz%1").arg(i)},
                                        {"password", QStringLiteral("secreto-%1").arg(i)}});
        p.token = login.value(u"token").toString().toLatin1();
        p.uid = qint64(login.value(u"user").toObject().value(u"id").toDouble());
        // Rooms hold a limited number of players: each pair gets one of the four rooms of a
        // chapter.
        const int chapter = 1 + (i / 2) % 8;
        const int room = 1 + (i / 2 / 8) % 4;
        const QJsonObject joined = call(*p.connection, game + "room_join", p.token,
                                        {{"room", room}, {"youth", false}, {"chapter", chapter}});
        if (!joined.value(u"ok").toBool()) {
            std::fprintf(stderr, "join failed: %s\n",
                         QJsonDocument(joined).toJson(QJsonDocument::Compact).constData());
            return 1;
        }
        call(*p.connection, game + "presence", p.token,
             {{"x", 800}, {"y", 700}, {"fx", 0}, {"fy", 1}});
    }
    for (int k = 0; k < pairs; ++k) {
        Player &a = players[2 * k], &b = players[2 * k + 1];
        call(*a.connection, game + "social_request", a.token,
             {{"target", double(b.uid)}, {"kind", "voice"}});
        const QJsonObject presence = call(*b.connection, game + "presence", b.token,
                                          {{"x", 800}, {"y", 700}, {"fx", 0}, {"fy", 1}});
        const QString request =
            presence.value(u"requests").toArray().at(0).toObject().value(u"id").toString();
        const QJsonObject reply = call(*b.connection, game + "social_reply", b.token,
                                       {{"id", request}, {"accept", true}});
        a.channel = b.channel = reply.value(u"channel").toString();
        if (a.channel.isEmpty()) {
            std::fprintf(stderr, "pair %d: no channel\n", k);
            return 1;
        }
    }

    QByteArray pcm(3200, '\0'); // 0.2 s at 8000 Hz
    for (int i = 0; i < 1600; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 300.0 * i / 8000.0));
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    const QString audio = QString::fromLatin1(pcm.toBase64());

    QList<qint64> ns;
    int errors = 0;
    qint64 frames = 0;
    QElapsedTimer clock;
    clock.start();
    QList<QTimer *> timers;
    for (int i = 0; i < int(players.size()); ++i) {
        auto *timer = new QTimer(&app);
        timer->setInterval(200);
        // A coarse timer would be moved to a shared boundary: every player would then send at the
        // same moment, a burst no real crowd makes.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [&, i] {
            Player &p = players[i];
            if (p.connection->busy || clock.elapsed() >= seconds * 1000)
                return;
            const bool talking = ((clock.elapsed() / 2000) % 2) == (i % 2);
            post(*p.connection, game + "voice_exchange", p.token,
                 {{"channel", p.channel},
                  {"audio", talking ? audio : QString()},
                  {"seq", double(++p.seq)},
                  {"after", double(p.after)},
                  {"turn_taking", true}},
                 [&, i](const QJsonObject &answer, qint64 elapsed) {
                     ns << elapsed;
                     if (!answer.value(u"ok").toBool()) {
                         ++errors;
                         return;
                     }
                     for (const QJsonValue &f : answer.value(u"frames").toArray()) {
                         players[i].after = std::max(players[i].after,
                                                     qint64(f.toObject().value(u"id").toDouble()));
                         ++frames;
                     }
                 });
        });
        // Spread the players over the 0.2 s period, as real clients are.
        QTimer::singleShot(int(200.0 * i / double(players.size())), timer,
                           [timer] { timer->start(); });
        timers << timer;
    }
    {
        // A blocking loop, not the polling one of the set-up: the load generator must not eat the
        // time it measures.
        QEventLoop run;
        QTimer::singleShot(int(seconds * 1000) + 500, &run, &QEventLoop::quit);
        run.exec();
    }

    std::sort(ns.begin(), ns.end());
    auto q = [&](double f) {
        return ns.isEmpty() ? 0.0
                            : double(ns.at(std::min<qsizetype>(ns.size() - 1,
                                                               qsizetype(f * double(ns.size()))))) /
                                  1e6;
    };
    std::printf("voice pairs %d  exchanges %lld  errors %d  frames delivered %lld\n", pairs,
                qlonglong(ns.size()), errors, qlonglong(frames));
    std::printf(
        "voice_exchange  median %.2f ms  p99 %.2f ms  max %.2f ms  (aim: p99 under 20 ms)\n",
        q(0.5), q(0.99), q(1.0));

    // The relay's own work per exchange, without HTTP and the machine's scheduling: the same
    // pattern on one relay and live state in this thread.
    {
        qint64 now_ms = 0;
        MemoryLive live([&] { return now_ms; }, 20);
        VoiceRelay relay;
        QList<QString> ids;
        for (int k = 0; k < pairs; ++k)
            ids << live.open_channel(QStringLiteral("voice"), 2 * k + 1, 2 * k + 2).id;
        QList<qint64> own;
        QList<qint64> after(2 * pairs, 0);
        int status = 0;
        QElapsedTimer t;
        for (int round = 0; round < 100; ++round) {
            now_ms += 200;
            for (int i = 0; i < 2 * pairs; ++i) {
                const bool talking = ((round / 10) % 2) == (i % 2);
                t.start();
                const QJsonObject answer = relay.exchange(live, i + 1,
                                                          {{"channel", ids.at(i / 2)},
                                                           {"audio", talking ? audio : QString()},
                                                           {"seq", round + 1},
                                                           {"after", double(after[i])},
                                                           {"turn_taking", true}},
                                                          &status);
                own << t.nsecsElapsed();
                for (const QJsonValue &f : answer.value(u"frames").toArray())
                    after[i] = std::max(after[i], qint64(f.toObject().value(u"id").toDouble()));
            }
        }
        std::sort(own.begin(), own.end());
        std::printf("relay work per exchange  median %.1f us  p99 %.1f us\n",
                    double(own.at(own.size() / 2)) / 1e3,
                    double(own.at(qsizetype(0.99 * double(own.size())))) / 1e3);
    }
    thread->quit();
    thread->wait();
    delete thread;
    return 0;
}
