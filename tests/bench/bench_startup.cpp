// Start-up to the first frame: runs the QA build offscreen with a script that quits on its first
// frame (after the module pack was found, hashed and mounted, the profile restored and the frame
// and town built), several times, and prints the median wall time. The first run also copies the
// shipped pack out; it is reported on its own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double run_once(const QString &program, const QString &script, const QString &save, const QString &data_home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {QStringLiteral("--qa-dir=") + save, QStringLiteral("--qa-script=") + script});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        std::fprintf(stderr, "start-up run failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("quit.json"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"([{"do": "quit", "code": 0}])");
    f.close();
    const QString program = QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-qa");
    const QString data_home = dir.filePath(QStringLiteral("data"));

    const double first = run_once(program, script, dir.filePath(QStringLiteral("save")), data_home);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = run_once(program, script, dir.filePath(QStringLiteral("save")), data_home);
        if (ms < 0)
            return 1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to first frame, first run (copies the shipped pack): %.1f ms\n", first);
    std::printf("start-up to first frame, median of %d runs: %.1f ms (min %.1f, max %.1f)\n", runs,
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
