/*
 * Starts the built program as a child process with its export-probe switch and compares the exit
 * code with what is left on disk. Each test passes its own temporary folder to run() as the
 * working directory, then inspects that folder or the JSON report. In these tests 0 is accepted
 * only beside a report whose "ok" is true.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the real program, as a packaging check would.
class TestExportProbe : public QObject {
    Q_OBJECT

private slots:
    void without_a_folder_exits_one_and_writes_nothing();
    void report_matches_the_exit_code();
    void a_report_that_cannot_be_written_exits_one();
};

namespace {

// Negative results mean there is no usable exit code: -1 if the program did not start or finish
// within 30 seconds, -2 if it crashed. Neither can match the 0 or 1 the tests expect.
int run(const QStringList &args, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProgram(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey"));
    p.setArguments(args);
    p.start();
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

void TestExportProbe::without_a_folder_exits_one_and_writes_nothing()
{
    QTemporaryDir dir;
    QCOMPARE(run({u"--qa-export-probe"_qs}, dir.path()), 1);
    // The folder began empty, so any entry would be a stray file written to the working directory.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestExportProbe::report_matches_the_exit_code()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"nested/probe"_qs);
    const int code =
        run({u"--qa-dir=/nowhere"_qs, u"--qa-export-probe"_qs, u"--qa-dir="_qs + out}, dir.path());
    QFile file(out + u"/export-probe.json"_qs);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the last --qa-dir= folder is created and written");
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(report.value(u"mounted").toBool());
    QVERIFY(report.value(u"chapter_data").toBool());
    QVERIFY(!report.value(u"version").toString().isEmpty());
    // Either verdict passes; only a disagreement between report and exit code fails.
    QCOMPARE(code, report.value(u"ok").toBool() ? 0 : 1);
    QVERIFY(!QFile::exists(u"/nowhere/export-probe.json"_qs));
}

// A folder stands where the report goes. Catches a probe that passes although the packaging
// check has no report to read.
void TestExportProbe::a_report_that_cannot_be_written_exits_one()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"out/export-probe.json"_qs));
    QCOMPARE(run({u"--qa-export-probe"_qs, u"--qa-dir="_qs + dir.filePath(u"out"_qs)}, dir.path()),
             1);
    QVERIFY(QFileInfo(dir.filePath(u"out/export-probe.json"_qs)).isDir());
}

QTEST_GUILESS_MAIN(TestExportProbe)
#include "tst_export_probe.moc"
