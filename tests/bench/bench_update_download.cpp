// Frame smoothness while the updater downloads and verifies a 50 MB APK from a local server
// (the server runs on a thread of its own, as a remote one would). The game's 60 Hz frame loop
// runs throughout and calls the updater every frame; each frame's interval is measured from the
// previous one. A frame later than 16 ms past its due time means the main loop was blocked for
// about a whole frame (by the transfer, the file writes or the digest). Prints, over several
// downloads, the median and the worst of each run's longest interval and lateness.
//
//   kolvey_bench_update_download [runs] [megabytes]

#include "distribution/app_updater.h"
#include "fake_android_runtime.h"
#include "platform/features.h"
#include "platform/loop.h"
#include "platform/paths.h"
#include "update_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Gives the updater the same answers in each run: a profile, no trip and no open voice channel.
// Toasts are dropped, so a failed download shows through the updater's verified flag.
class Host : public AppUpdaterHost {
public:
    bool has_profile() const override { return true; }
    bool spanish() const override { return false; }
    QString active_tab() const override { return QStringLiteral("profile"); }
    bool trip_under_way() const override { return false; }
    bool voice_channel_open() const override { return false; }
    void toast(const QString &) override {}
};

// Takes the vector by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: {10, 20, 30, 40} yields index 2, which is 30.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 50;

    QTemporaryDir dir;
    Paths::set_user_data_dir(dir.path());
    QByteArray apk(qsizetype(megabytes) * 1048576, Qt::Uninitialized);
    for (qsizetype i = 0; i < apk.size(); ++i)
        apk[i] = char((i * 7919) >> 5);

    QThread thread;
    auto *server = new UpdateServer;
    server->moveToThread(&thread);
    thread.start();
    bool listening = false;
    // Runs listen on the server's thread and waits for its result. A blocking queued call needs
    // that thread's event loop running, hence the start above; on an object of the calling thread
    // it would deadlock.
    QMetaObject::invokeMethod(server, "listen", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(bool, listening));
    if (!listening) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    Features::set_service_origin(server->origin());
    const QString apk_path = QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
    // Version 6 is above the installed 5 set below. The size and digest are taken from the very
    // buffer served at apk_path.
    const QJsonObject android{
        {u"available"_qs, true},
        {u"version_code"_qs, 6},
        {u"bytes"_qs, double(apk.size())},
        {u"package"_qs, Features::android_package()},
        {u"apk_url"_qs, AppUpdater::apk_url()},
        {u"version_name"_qs, u"0.2.0"_qs},
        {u"sha256"_qs,
         QString::fromLatin1(QCryptographicHash::hash(apk, QCryptographicHash::Sha256).toHex())}};
    server->serve(
        QStringLiteral("/kolvey/version-es-tr.json"),
        QJsonDocument(QJsonObject{{u"game"_qs, u"kolvey"_qs}, {u"android"_qs, android}}).toJson());
    server->serve(apk_path, apk);

    FakeAndroidRuntime runtime;
    AndroidRuntime::PackageInfo installed;
    installed.package_name = runtime.package;
    installed.version_code = 5;
    installed.signatures = QList<QByteArray>{"our certificate"};
    installed.signing = AndroidRuntime::SigningInfo{false, {}, {"our certificate"}};
    runtime.installed = installed;
    // Copies the installed package and raises its version code from 5 to 6, so the name and
    // certificates agree. The fake looks archives up by exact path, so the key has to be the path
    // the updater asks with.
    AndroidRuntime::PackageInfo archive = installed;
    archive.version_code = 6;
    runtime.archives.insert(AppUpdater::apk_path(), archive);
    runtime.may_install = true;
    Host host;

    std::vector<double> longest, latest, seconds;
    bool all_verified = true;
    for (int run = 0; run < runs; ++run) {
        AppUpdater updater(&host, &runtime);
        QCoro::waitFor(updater.check_updates(true));
        if (updater.dialog().kind != UpdaterDialog::Offer) {
            std::fprintf(stderr, "no offer\n");
            return 1;
        }
        Loop loop;
        QElapsedTimer since;
        double longest_ms = 0.0;
        int frames = 0;
        // Elapsed time is measured here rather than taken from the signal's argument, so a blocked
        // loop shows up in full. The first frame is left out of the maximum, as its interval began
        // at since.start() and not at a frame.
        QObject::connect(&loop, &Loop::frame, &updater, [&](double) {
            const double ms = double(since.nsecsElapsed()) / 1e6;
            since.restart();
            if (frames++ > 0)
                longest_ms = std::max(longest_ms, ms);
            updater.process(ms / 1000.0);
        });
        QEventLoop wait;
        // Ends the wait on a dialog change with no download running, whether or not the file was
        // verified; the flag is read afterwards.
        QObject::connect(&updater, &AppUpdater::dialog_changed, &wait, [&] {
            if (!updater.downloading)
                wait.quit();
        });
        QElapsedTimer total;
        total.start();
        since.start();
        loop.start();
        updater.trigger(UpdaterAction::Download);
        wait.exec();
        loop.stop();
        all_verified = all_verified && updater.verified;
        longest.push_back(longest_ms);
        // Lateness is the excess over one frame period: at 60 frames per second, a 30 ms interval
        // is 30 - 16.67 = 13.33 ms late. A run with no late frame is clamped to 0.
        latest.push_back(std::max(0.0, longest_ms - 1000.0 / Loop::RATE));
        seconds.push_back(total.elapsed() / 1000.0);
        std::printf("run %d: %s in %.2f s, %d frames, longest frame %.2f ms\n", run + 1,
                    updater.verified ? "verified" : "FAILED", seconds.back(), frames, longest_ms);
    }
    std::printf(
        "%d MB download and check: median %.2f s; longest frame median %.2f ms, worst %.2f ms; "
        "lateness median %.2f ms, worst %.2f ms (aim: under 16 ms)\n",
        megabytes, median(seconds), median(longest),
        *std::max_element(longest.begin(), longest.end()), median(latest),
        *std::max_element(latest.begin(), latest.end()));
    // The server belongs to the other thread, so its deletion is queued there instead of being
    // done from here.
    QMetaObject::invokeMethod(server, "deleteLater");
    thread.quit();
    thread.wait();
    Paths::set_user_data_dir({});
    // Reflects verification alone; missing the 16 ms aim does not change the exit status.
    return all_verified ? 0 : 1;
}
