// Load benchmark of the game service, run on demand (not by CTest):
//
//   kolvey_bench_service_load [--players 1000] [--seconds 30] [--service-cpus 13]
//                             [--room-size 40] [--busy 40]
//                             [--target http://127.0.0.1:PORT --db URL [--processes 3]]
//
// Without --target it starts the real kolvey-service (SQLite in a temporary folder) and, after
// the players' run, nginx with one worker serving a static file of the size of a presence
// answer, so that the presence throughput can be compared with it under the same load tool in
// the same run: keep-alive connections on both, as many open on both (one per player), 40 of them
// busy, the two closed loops taking turns in five rounds. With --target it drives a running service
// (for example the three processes of deploy/run-cluster.sh behind nginx) whose database it can
// reach to create the players.
//
// The players' accounts have every chapter open (rooms are taken only in open chapters) and the
// started service takes any number of connections from loopback. Each simulated player keeps one
// connection, reports its presence every 1.5 s and sends an answer event about every 4 s.
// Printed: requests, errors, median and p99 latency per kind, the closed-loop presence throughput
// and, with nginx, the ratio.

#include "bench_client.h"
#include "epoll_dispatcher.h"
#include "live.h"
#include "passwords.h"
#include "store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench::Connection;
using bench::http;
using bench::wait_for;

QByteArray event_id()
{
    quint32 w[4];
    QRandomGenerator::global()->fillRange(w);
    return QByteArray(reinterpret_cast<const char *>(w), sizeof w).toHex();
}

struct Stats {
    QList<qint64> ns;
    int errors = 0;
    QMap<int, int> statuses; // of the errors; 0 for a connection lost
    void add(qint64 value) { ns << value; }
    void fail(int status)
    {
        ++errors;
        ++statuses[status];
    }
    double quantile(double q)
    {
        if (ns.isEmpty())
            return 0;
        std::sort(ns.begin(), ns.end());
        return double(ns.at(std::min<qsizetype>(ns.size() - 1, qsizetype(q * double(ns.size()))))) /
               1e6;
    }
    void print(const char *name)
    {
        std::printf(
            "%-9s requests %6lld  errors %4d  median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", name,
            qlonglong(ns.size()), errors, quantile(0.5), quantile(0.99), quantile(1.0));
        for (auto s = statuses.cbegin(); s != statuses.cend(); ++s)
            std::printf("          errors with status %d: %d\n", s.key(), s.value());
    }
};

quint16 free_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Requests back to back on `connections` for `seconds`; gives requests per second.
double closed_loop(const QList<Connection *> &connections,
                   const std::function<QByteArray(int)> &request, double seconds, int *errors)
{
    qint64 done = 0;
    QElapsedTimer t;
    t.start();
    std::function<void(int)> next = [&](int i) {
        if (t.elapsed() >= seconds * 1000)
            return;
        connections.at(i)->send(request(i), [&, i](int status, const QByteArray &, qint64) {
            if (status != 200)
                ++*errors;
            ++done;
            next(i);
        });
    };
    for (int i = 0; i < connections.size(); ++i)
        next(i);
    wait_for([&] { return t.elapsed() >= seconds * 1000 + 200; }, int(seconds * 1000) + 5000);
    wait_for(
        [&] {
            return std::none_of(connections.begin(), connections.end(),
                                [](Connection *c) { return c->busy; });
        },
        5000);
    return double(done) / (double(t.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    // The service's event loop: with a thousand sockets open the load tool, too, would otherwise
    // spend its time polling the idle ones.
    QCoreApplication::setEventDispatcher(new EpollDispatcher);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int players = option(QStringLiteral("--players"), QStringLiteral("1000")).toInt();
    const double seconds = option(QStringLiteral("--seconds"), QStringLiteral("30")).toDouble();
    QString target = option(QStringLiteral("--target"), QString());
    QString database = option(QStringLiteral("--db"), QString());
    // The CPUs of the service and of nginx for the comparison (the same ones, so both get the
    // same share of the machine); the load tool itself is pinned by whoever starts it.
    const QString pin = option(QStringLiteral("--service-cpus"), QString());
    // Players per room, connections of the closed loop, and the service processes behind
    // --target (for the throughput per process).
    const int room_size =
        std::max(1, option(QStringLiteral("--room-size"), QStringLiteral("40")).toInt());
    const int busy = std::max(1, option(QStringLiteral("--busy"), QStringLiteral("40")).toInt());
    const int processes =
        std::max(1, option(QStringLiteral("--processes"), QStringLiteral("1")).toInt());
    // Players signing in (or joining) at the same time during the set-up.
    const int arriving =
        std::max(1, option(QStringLiteral("--arriving"), QStringLiteral("64")).toInt());

    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup);
    QProcess service;
    if (target.isEmpty()) {
        database = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("kolvey.db"));
        const quint16 port = free_port();
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bench::start_pinned(
            service, pin,
            QCoreApplication::applicationDirPath() + QStringLiteral("/../kolvey-service"),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
             QStringLiteral("--db"), database, QStringLiteral("--room-capacity"),
             QString::number(room_size), QStringLiteral("--event-rate"), QStringLiteral("100000"),
             // every player's connection comes from loopback
             QStringLiteral("--connections-per-address"), QStringLiteral("0")});
        if (!service.waitForReadyRead(20000)) {
            std::fprintf(stderr, "the service did not start\n");
            return 1;
        }
        service.readAll();
        target = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    const QUrl url(target);
    const QString host = url.host();
    const quint16 port = quint16(url.port(80));

    // The players' accounts, made directly in the database with cheap hashes.
    Store store;
    QString error;
    if (!store.open(database, &error) || !store.migrate(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    const QString hash = Passwords::hash("load-test", {1, 256});
    const QString stem =
        QStringLiteral("load%1_").arg(QRandomGenerator::global()->bounded(1000000));
    for (int i = 0; i < players; ++i)
        bench::open_every_chapter(store, store.add_user(stem + QString::number(i), hash, false));

    struct Player {
        Connection *connection = nullptr;
        QByteArray token;
        qint64 next_presence = 0;
        qint64 next_event = 0;
        int questions = 0;
    };
    QList<Player> crowd(players);
    int failed = 0, shown = 0;
    for (int i = 0; i < players; ++i)
        crowd[i].connection = new Connection(host, port);
    // Sign in, declare a birth date and join a room: `room_size` players per room, the adult
    // rooms 1 to 4 of every chapter first (32 of them), then the youth rooms, then more adult
    // rooms, numbered from 5 up, chapter by chapter.
    constexpr int FIRST_ROOMS = Live::ROOMS * 8;
    const auto youth_player = [&](int i) {
        const int room = i / room_size;
        return room >= FIRST_ROOMS && room < 2 * FIRST_ROOMS;
    };
    QList<QByteArray> joins;
    for (int i = 0; i < players; ++i) {
        const int room = i / room_size;
        const int grown = room - 2 * FIRST_ROOMS; // index among the rooms above the first four
        const int number = grown < 0 ? room % Live::ROOMS + 1 : Live::ROOMS + 1 + grown / 8;
        const int chapter = grown < 0 ? room / Live::ROOMS % 8 + 1 : grown % 8 + 1;
        joins << "{\"room\":" + QByteArray::number(number) +
                     ",\"youth\":" + (youth_player(i) ? "true" : "false") +
                     ",\"chapter\":" + QByteArray::number(chapter) + "}";
    }
    // The crowd arrives over a while, as a real one does: at most `arriving` players are between
    // their first request and their last of a step at any time, instead of all of them at once
    // (thousands of sign-ins queued in one second outlast the proxy's timeouts).
    auto in_waves = [&](const std::function<void(int, std::function<void(bool)>)> &step,
                        int *failures) {
        int next = 0, finished = 0;
        std::function<void()> start = [&] {
            if (next >= players)
                return;
            const int i = next++;
            step(i, [&](bool ok) {
                ++finished;
                *failures += ok ? 0 : 1;
                start();
            });
        };
        for (int k = 0; k < arriving; ++k)
            start();
        return wait_for([&] { return finished == players; }, 600000);
    };
    QElapsedTimer setup;
    setup.start();
    // Sign in and declare a birth date, then, once everyone has a session, join the rooms: a
    // player who joined lapses after 10 s without presence, so the joins come last and close
    // together, a moment before the run.
    const bool signed_in = in_waves(
        [&](int i, std::function<void(bool)> done) {
            const bool youth = youth_player(i);
            const QByteArray birth =
                youth ? R"({"birth_date":"2012-01-01"})" : R"({"birth_date":"1990-01-01"})";
            const QByteArray login =
                QJsonDocument(
                    QJsonObject{{QStringLiteral("username"), QString(stem + QString::number(i))},
                                {QStringLiteral("password"), QStringLiteral("load-test")}})
                    .toJson(QJsonDocument::Compact);
            crowd[i].connection->send(
                http(host, "/api/index.php?action=login", {}, login),
                [&, i, birth, done](int status, const QByteArray &body, qint64) {
                    crowd[i].token = QJsonDocument::fromJson(body)
                                         .object()
                                         .value(u"token")
                                         .toString()
                                         .toLatin1();
                    if (crowd[i].token.isEmpty()) {
                        if (shown++ < 3)
                            std::fprintf(stderr, "login: %d %s\n", status,
                                         body.left(200).constData());
                        done(false);
                        return;
                    }
                    crowd[i].connection->send(
                        http(host, "/kolvey/api/index.php?action=profile_save&pair=es-tr",
                             crowd[i].token, birth),
                        [&, done](int status, const QByteArray &answer, qint64) {
                            if (status != 200 && shown++ < 3)
                                std::fprintf(stderr, "profile: %d %s\n", status,
                                             answer.left(200).constData());
                            done(status == 200);
                        });
                });
        },
        &failed);
    const double signing_s = double(setup.elapsed()) / 1000.0;
    if (!signed_in || failed > 0) {
        std::fprintf(stderr, "sign-in: %d of %d players failed\n", failed, players);
        return 1;
    }
    setup.restart();
    const bool joined = in_waves(
        [&](int i, std::function<void(bool)> done) {
            crowd[i].connection->send(
                http(host, "/kolvey/api/index.php?action=room_join&pair=es-tr", crowd[i].token,
                     joins.at(i)),
                [&, done](int status, const QByteArray &answer, qint64) {
                    if (status != 200 && shown++ < 3)
                        std::fprintf(stderr, "join: %d %s\n", status, answer.constData());
                    done(status == 200);
                });
        },
        &failed);
    if (!joined || failed > 0) {
        std::fprintf(stderr, "joining: %d of %d players failed\n", failed, players);
        return 1;
    }
    std::printf("sign-in of %d players (%d at a time): %.1f s, joining the rooms: %.1f s\n",
                players, arriving, signing_s, double(setup.elapsed()) / 1000.0);

    // The run: presence every 1.5 s, an answer about every 4 s, starts spread over the period.
    Stats presence, events;
    int late = 0;
    qint64 presence_bytes = 0, presence_count = 0;
    QElapsedTimer clock;
    clock.start();
    for (Player &p : crowd) {
        p.next_presence = QRandomGenerator::global()->bounded(1500);
        p.next_event = QRandomGenerator::global()->bounded(4000);
    }
    static const char *VENUES[] = {"market", "cafe", "salon", "bus"};
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        for (Player &p : crowd) {
            if (p.connection->busy) {
                if (now > p.next_presence + 1500)
                    ++late, p.next_presence = now;
                continue;
            }
            if (now >= p.next_event) {
                p.next_event += 3000 + QRandomGenerator::global()->bounded(2000);
                const QByteArray body = QByteArray("{\"question\":\"") + VENUES[p.questions % 4] +
                                        ':' + QByteArray::number(p.questions / 4 % 3) +
                                        "\",\"answer\":\"x\",\"event_id\":\"" + event_id() + "\"}";
                ++p.questions;
                p.connection->send(
                    http(host, "/kolvey/api/index.php?action=answer&pair=es-tr", p.token, body),
                    [&](int status, const QByteArray &, qint64 ns) {
                        if (status != 200)
                            events.fail(status);
                        events.add(ns);
                    });
            } else if (now >= p.next_presence) {
                p.next_presence += 1500;
                const QByteArray body =
                    "{\"x\":" +
                    QByteArray::number(200 + QRandomGenerator::global()->bounded(1200)) +
                    ",\"y\":" + QByteArray::number(300 + QRandomGenerator::global()->bounded(500)) +
                    ",\"fx\":1,\"fy\":0}";
                p.connection->send(
                    http(host, "/kolvey/api/index.php?action=presence&pair=es-tr", p.token, body),
                    [&](int status, const QByteArray &answer, qint64 ns) {
                        if (status != 200)
                            presence.fail(status);
                        presence.add(ns);
                        presence_bytes += answer.size();
                        ++presence_count;
                    });
            }
        }
    });
    tick.start();
    wait_for([&] { return clock.elapsed() > seconds * 1000; }, int(seconds * 1000) + 1000);
    tick.stop();
    wait_for(
        [&] {
            return std::none_of(crowd.begin(), crowd.end(),
                                [](const Player &p) { return p.connection->busy; });
        },
        10000);

    std::printf("%d players for %.0f s against %s\n", players, seconds, qPrintable(target));
    presence.print("presence");
    events.print("answer");
    std::printf("late presence reports (player still waiting 1.5 s later): %d\n", late);
    const qint64 answer_size = presence_count ? presence_bytes / presence_count : 0;
    std::printf("presence answer: %lld bytes on average\n", qlonglong(answer_size));

    // Closed loop: `busy` players (by default the 40 of one room) report presence back to back.
    QList<Connection *> room;
    for (int i = 0; i < std::min(busy, players); ++i)
        room << crowd[i].connection;
    // An overloaded run leaves players lapsed (a presence answered after more than 10 s): the
    // busy ones join again first, so that the loop measures presence answers, not refusals.
    int rejoined = 0;
    for (int i = 0; i < int(room.size()); ++i)
        room.at(i)->send(http(host, "/kolvey/api/index.php?action=room_join&pair=es-tr",
                              crowd[i].token, joins.at(i)),
                         [&](int, const QByteArray &, qint64) { ++rejoined; });
    wait_for([&] { return rejoined == int(room.size()); }, 60000);
    int loop_errors = 0;
    const auto presence_loop = [&](double loop_seconds) {
        return closed_loop(
            room,
            [&](int i) {
                return http(host, "/kolvey/api/index.php?action=presence&pair=es-tr",
                            crowd[i].token, R"({"x":400,"y":500,"fx":0,"fy":1})");
            },
            loop_seconds, &loop_errors);
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };

    if (!option(QStringLiteral("--target"), QString()).isEmpty()) {
        const double presence_rate = presence_loop(5);
        std::printf("presence closed loop: %.0f requests/s (%d errors)\n", presence_rate,
                    loop_errors);
        if (processes > 1)
            std::printf("presence closed loop per service process (%d): %.0f requests/s\n",
                        processes, presence_rate / processes);
        return 0;
    }

    // nginx with one worker, as the service is one process, serving a file of the same size.
    QDir(dir.path()).mkpath(QStringLiteral("www"));
    QFile file(dir.filePath(QStringLiteral("www/presence.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(std::max<qint64>(answer_size, 2), 'x'));
    file.close();
    const quint16 nginx_port = free_port();
    QFile conf(dir.filePath(QStringLiteral("nginx.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("worker_processes 1; pid %1/nginx.pid; error_log %1/error.log;\n"
                              "worker_rlimit_nofile 16384; events { worker_connections 8192; }\n"
                              "http { access_log off; keepalive_requests 1000000; "
                              "client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1;"
                              " uwsgi_temp_path %1; scgi_temp_path %1;\n"
                              " server { listen 127.0.0.1:%2; root %1/www; location / { "
                              "default_type application/json; } } }\n")
                   .arg(dir.path())
                   .arg(nginx_port)
                   .toUtf8());
    conf.close();
    QProcess nginx;
    bench::start_pinned(nginx, pin, QStringLiteral("nginx"),
                        {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), conf.fileName(),
                         QStringLiteral("-g"), QStringLiteral("daemon off;")});
    if (!nginx.waitForStarted(5000)) {
        std::printf("presence closed loop: %.0f requests/s (%d errors)\n", presence_loop(5),
                    loop_errors);
        std::printf("nginx not available: no ratio\n");
    } else {
        wait_for([] { return false; }, 500);
        // As many connections open to nginx as to the service (one per player), as many of them
        // busy; both sets stay open, so that the two closed loops take turns on the same CPU
        // and a change in the machine's load falls on both alike.
        QList<Connection *> statics, idle;
        for (int i = 0; i < room.size(); ++i)
            statics << new Connection(QStringLiteral("127.0.0.1"), nginx_port);
        for (int i = int(room.size()); i < players; ++i)
            idle << new Connection(QStringLiteral("127.0.0.1"), nginx_port);
        wait_for([] { return false; }, 500);
        int static_errors = 0;
        std::vector<double> presence_rates, static_rates, ratios;
        for (int round = 0; round < 5; ++round) {
            const double p = presence_loop(2);
            const double n = closed_loop(
                statics,
                [&](int) { return http(QStringLiteral("127.0.0.1"), "/presence.json", {}, {}); }, 2,
                &static_errors);
            presence_rates.push_back(p);
            static_rates.push_back(n);
            ratios.push_back(n > 0 ? p / n : 0.0);
            std::printf("round %d: presence %.0f requests/s, nginx %.0f requests/s, ratio %.2f\n",
                        round + 1, p, n, ratios.back());
        }
        std::printf("presence closed loop: %.0f requests/s (%d errors), median of 5 rounds\n",
                    median(presence_rates), loop_errors);
        std::printf("nginx static file of %lld bytes, closed loop: %.0f requests/s (%d errors), "
                    "median of 5 rounds\n",
                    qlonglong(answer_size), median(static_rates), static_errors);
        std::printf("presence / static ratio, median of the rounds: %.2f\n", median(ratios));
        nginx.terminate();
        nginx.waitForFinished(3000);
    }
    if (service.state() == QProcess::Running) {
        service.terminate();
        service.waitForFinished(5000);
    }
    return 0;
}
