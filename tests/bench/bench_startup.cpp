// Start-up to the first frame: runs the QA build with a script that quits on its first frame
// (after the module pack was found, hashed and mounted, the profile restored and the frame and
// town built), several times, and prints the median wall time, next to that of a trivial Qt
// window (this program with --trivial-window: a plain window shown, ended at its first frame
// tick) run in turn with it, and their ratio. Offscreen unless QT_QPA_PLATFORM says otherwise
// (tests/bench/run-shown.sh runs it on a real X display). The first run also copies the shipped
// pack out; it is reported on its own. KOLVEY_QA_BASELINE names an earlier build to time in the
// same rounds (its own data folder, run in turn with the others), so that a change is measured
// against the same load of the machine. Each round also times a cold start, with the decoded
// pictures' cache emptied first.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One start of `program`, with its data under `data_home` and its caches (the decoded pictures)
// beside it; `cold` empties the caches first, as on a first start.
double run_once(const QString &program, const QStringList &args, const QString &data_home,
                bool cold = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    const QString cache_home = data_home + QStringLiteral("-cache");
    if (cold)
        QDir(cache_home).removeRecursively();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache_home);
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "start-up run of %s failed (%s, exit code %d): %s\n",
                     qPrintable(program + QLatin1Char(' ') + args.join(QLatin1Char(' '))),
                     p.state() != QProcess::NotRunning       ? "still running after 30 s"
                     : p.exitStatus() == QProcess::CrashExit ? "crashed"
                                                             : "exited",
                     p.exitCode(), p.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

int trivial_window(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1600, 900);
    window.show();
    QTimer::singleShot(1000 / 60, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--trivial-window") == 0)
        return trivial_window(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("quit.json"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"([{"do": "quit", "code": 0}])");
    f.close();
    // KOLVEY_QA names another build of the game to time (the end-to-end scripts read it too).
    const QString program = qEnvironmentVariableIsSet("KOLVEY_QA")
                                ? qEnvironmentVariable("KOLVEY_QA")
                                : QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-qa");
    const QString data_home = dir.filePath(QStringLiteral("data"));

    const QStringList game = {QStringLiteral("--qa-dir=") + dir.filePath(QStringLiteral("save")),
                              QStringLiteral("--qa-script=") + script};
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList trivial = {QStringLiteral("--trivial-window")};

    const QString baseline = qEnvironmentVariable("KOLVEY_QA_BASELINE");
    const QString baseline_home = dir.filePath(QStringLiteral("baseline-data"));
    const QStringList baseline_game = {QStringLiteral("--qa-dir=") +
                                           dir.filePath(QStringLiteral("baseline-save")),
                                       QStringLiteral("--qa-script=") + script};

    const double first = run_once(program, game, data_home);
    if (!baseline.isEmpty() && run_once(baseline, baseline_game, baseline_home) < 0)
        return 1;
    // Warm starts (the decoded pictures kept from the start before) and cold ones (none kept,
    // as on the very first start), in turn with the trivial window.
    std::vector<double> times, plain, ratios, before, before_ratios;
    std::vector<double> cold_ratios, before_cold_ratios;
    for (int i = 0; i < runs; ++i) {
        const double ms = run_once(program, game, data_home);
        const double base = run_once(self, trivial, data_home);
        const double old =
            baseline.isEmpty() ? 0 : run_once(baseline, baseline_game, baseline_home);
        const double cold = run_once(program, game, data_home, true);
        const double old_cold =
            baseline.isEmpty() ? 0 : run_once(baseline, baseline_game, baseline_home, true);
        if (ms < 0 || base < 0 || old < 0 || cold < 0 || old_cold < 0)
            return 1;
        times.push_back(ms);
        plain.push_back(base);
        ratios.push_back(ms / base);
        before.push_back(old);
        before_ratios.push_back(old / base);
        cold_ratios.push_back(cold / base);
        before_cold_ratios.push_back(old_cold / base);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (!baseline.isEmpty())
        std::printf("baseline build, median of %d runs: %.1f ms, ratio %.2fx, cold %.2fx\n", runs,
                    median(before), median(before_ratios), median(before_cold_ratios));
    std::printf("start-up to first frame, first run (copies the shipped pack): %.1f ms\n", first);
    std::printf("start-up to first frame, median of %d runs: %.1f ms (min %.1f, max %.1f)\n", runs,
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    std::printf("a trivial Qt window to its first frame, median: %.1f ms\n", median(plain));
    std::printf("ratio, median of the pairs: %.2fx\n", median(ratios));
    std::printf("ratio of a cold start (no decoded pictures kept), median: %.2fx\n",
                median(cold_ratios));
    return 0;
}
