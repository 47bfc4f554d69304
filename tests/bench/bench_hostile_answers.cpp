// Memory and main-loop smoothness while each client of the game meets a hostile service: a body
// streamed without end at full speed, and an answer trickled a byte every 20 ms. The server runs
// on a thread of its own, as a remote one would. A 5 ms timer runs on the main loop throughout;
// its longest gap is how long the loop was blocked. Prints, per client and attack, how the
// exchange ended, its time, the longest gap and the growth of resident memory. The deadlines are
// shortened (a fifth of the account client's, 3 s for the manifest, 20 s for a download) so that
// a run stays short. The download writes to a file in a temporary folder (never a device: a
// failed download removes its file): where the disk is slower than the server, the part of the
// body Qt has taken from the socket and we have not yet written waits in memory.
//
//   kolvey_bench_hostile_answers [download megabytes]

#include "distribution/app_updater.h"
#include "fake_android_runtime.h"
#include "hostile_server.h"
#include "online/account_client.h"
#include "platform/features.h"
#include "platform/http_client.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

class Host : public AppUpdaterHost {
public:
    bool has_profile() const override { return true; }
    bool spanish() const override { return true; }
    QString active_tab() const override { return QStringLiteral("profile"); }
    bool trip_under_way() const override { return false; }
    bool voice_channel_open() const override { return false; }
    void toast(const QString &) override {}
};

struct Measure {
    double longest_gap_ms = 0;
    qint64 peak_growth = 0;
    double seconds = 0;
};

// Runs `exchange` to its end with the gap timer and the memory probe going.
Measure measure(const std::function<QString()> &exchange, QString *outcome)
{
    Measure m;
    const qint64 before = resident_bytes();
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        m.longest_gap_ms = std::max(m.longest_gap_ms, double(since.nsecsElapsed()) / 1e6);
        since.restart();
        m.peak_growth = std::max(m.peak_growth, resident_bytes() - before);
    });
    QElapsedTimer total;
    total.start();
    since.start();
    tick.start(5);
    *outcome = exchange();
    tick.stop();
    m.peak_growth = std::max(m.peak_growth, resident_bytes() - before);
    m.seconds = double(total.elapsed()) / 1000.0;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 1024;
    QTemporaryDir dir;
    Paths::set_user_data_dir(dir.path());
    AccountClient::set_deadline_scale(0.2);
    AppUpdater::set_manifest_deadline_ms(3000);

    struct Client {
        const char *name;
        std::function<QString(const QString &origin)> run;
    };
    const auto account_request = [&dir](const QString &action) {
        return [&dir, action](const QString &origin) {
            AccountClient client;
            client.enabled = true;
            client.qa_mode = true;
            client.storage = dir.path();
            client.set_origin(origin);
            const QJsonObject answer =
                action == u"login"
                    ? QCoro::waitFor(client.login(QStringLiteral("ana"), QStringLiteral("x")))
                    : QCoro::waitFor(client.request(action, {{QStringLiteral("x"), 1}}));
            return answer.value(u"error").toString();
        };
    };
    const auto download = [megabytes](const QString &to) {
        return [megabytes, to](const QString &origin) {
            HttpClient client;
            HttpRequest request;
            request.url = QUrl(origin + QStringLiteral("/pack"));
            request.body_limit = megabytes << 20;
            request.deadline_ms = 20000;
            request.download_to = to;
            return QCoro::waitFor(client.send(request)).error;
        };
    };
    const std::vector<Client> clients = {
        {"sign-in", account_request(QStringLiteral("login"))},
        {"presence", account_request(QStringLiteral("presence"))},
        {"text", account_request(QStringLiteral("text_exchange"))},
        {"voice", account_request(QStringLiteral("voice_exchange"))},
        {"update check",
         [](const QString &origin) {
             Features::set_service_origin(origin);
             Host host;
             FakeAndroidRuntime runtime;
             AppUpdater updater(&host, &runtime);
             QCoro::waitFor(updater.check_updates(true));
             return updater.dialog().text.left(40);
         }},
        {"download", download(dir.filePath(QStringLiteral("stream.download")))},
    };

    std::printf("%-15s %-9s %8s %12s %10s  %s\n", "client", "attack", "seconds", "longest gap",
                "memory", "outcome");
    for (const Client &c : clients) {
        for (const auto &[mode, attack] : {std::pair{HostileServer::Mode::huge, "endless"},
                                           std::pair{HostileServer::Mode::drip, "trickled"}}) {
            HostileServerThread server(mode, QByteArray(100000, ' '), 20);
            QString outcome;
            const Measure m = measure([&] { return c.run(server.origin()); }, &outcome);
            std::printf("%-15s %-9s %8.2f %9.1f ms %7lld MB  %s (%lld MB sent)\n", c.name, attack,
                        m.seconds, m.longest_gap_ms, static_cast<long long>(m.peak_growth >> 20),
                        qPrintable(outcome), static_cast<long long>(server.bytes_sent() >> 20));
            std::fflush(stdout);
        }
    }
    return 0;
}
