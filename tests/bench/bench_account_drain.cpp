// Draining a queue of 1,000 answer events into the real game service (the `kolvey-service`
// binary of this build, on loopback with SQLite in a temporary folder), while a 60 Hz frame
// timer runs the client's per-frame work as the game does. Prints the median drain time over
// the runs and the longest frame: the longest time the main loop went without a frame tick
// (16.7 ms is one frame at 60 Hz).
//
//   kolvey_bench_account_drain [runs] [events]

#include "online/account_client.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString BUILD = QStringLiteral(KOLVEY_BUILD_DIR);

bool add_user(const QString &db)
{
    QProcess admin;
    admin.start(BUILD + QStringLiteral("/server/kolvey-admin"),
                {QStringLiteral("--db"), db, QStringLiteral("add-user"), QStringLiteral("bench")});
    admin.write("bench-secret\n");
    admin.closeWriteChannel();
    return admin.waitForFinished(30000) && admin.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int events = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;

    QTemporaryDir dir;
    const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("kolvey.db"));
    QDir().mkpath(dir.filePath(QStringLiteral("public")));
    if (!add_user(db)) {
        std::fprintf(stderr, "kolvey-admin failed\n");
        return 1;
    }
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    const quint16 port = quint16(30000 + QCoreApplication::applicationPid() % 20000);
    // A rate far above a player's, so that the figure is the drain's own.
    service.start(BUILD + QStringLiteral("/server/kolvey-service"),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                   QStringLiteral("--db"), db, QStringLiteral("--files"),
                   dir.filePath(QStringLiteral("public")), QStringLiteral("--event-rate"),
                   QStringLiteral("1000000")});
    if (!service.waitForStarted(5000) || !service.waitForReadyRead(20000) ||
        !service.readLine().startsWith("kolvey-service listening")) {
        std::fprintf(stderr, "kolvey-service did not start\n");
        return 1;
    }

    AccountClient client;
    client.enabled = true;
    client.qa_mode = true;
    client.storage = dir.filePath(QStringLiteral("save"));
    client.set_origin(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const QJsonObject login =
        QCoro::waitFor(client.login(QStringLiteral("bench"), QStringLiteral("bench-secret")));
    if (!login.value(u"ok").toBool()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    // The frame: the client's retry tick at 60 Hz, and the longest gap between two ticks.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
        client.process(1.0 / 60.0);
    });

    std::vector<double> seconds;
    std::vector<double> frames;
    for (int run = 0; run < runs; ++run) {
        QJsonArray queue;
        for (int i = 0; i < events; ++i)
            queue.append(QJsonObject{
                {QStringLiteral("owner"), double(client.user_id())},
                {QStringLiteral("action"), QStringLiteral("answer")},
                {QStringLiteral("body"),
                 QJsonObject{{QStringLiteral("question"), QStringLiteral("market:%1").arg(i % 3)},
                             {QStringLiteral("answer"), QStringLiteral("Bir ekmek, lütfen.")},
                             {QStringLiteral("event_id"), QStringLiteral("%1%2")
                                                              .arg(run, 8, 16, QLatin1Char('0'))
                                                              .arg(i, 24, 16, QLatin1Char('0'))}}},
                {QStringLiteral("revision"), 1}});
        client.queue = queue;
        if (qEnvironmentVariableIsSet("BENCH_NO_FILE"))
            client.pending_path.clear();
        client.save_queue();
        clock.start();
        last = 0;
        worst = 0;
        frame.start(16);
        QCoro::waitFor(client.drain());
        const double took = clock.nsecsElapsed() / 1e9;
        frame.stop();
        worst = std::max(worst, clock.nsecsElapsed() - last);
        if (!client.queue.isEmpty()) {
            std::fprintf(stderr, "run %d: %lld events left\n", run, qint64(client.queue.size()));
            return 1;
        }
        seconds.push_back(took);
        frames.push_back(worst / 1e6);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(frames.begin(), frames.end());
    std::printf("drain of %d events into the local service: median %.2f s (best %.2f, worst %.2f); "
                "longest frame "
                "median %.1f ms, worst %.1f ms over %d runs\n",
                events, seconds[seconds.size() / 2], seconds.front(), seconds.back(),
                frames[frames.size() / 2], frames.back(), runs);
    service.kill();
    service.waitForFinished(5000);
    return 0;
}
