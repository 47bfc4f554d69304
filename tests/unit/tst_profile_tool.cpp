/*
 * Runs the profile tool as a separate process on save files and checks its exit code and the JSON
 * report it prints. Each test passes arguments through run_tool, which turns the process result
 * into a Run. Between them the tests pin down three outcomes: 0 for a restored file, even one that
 * needed repairs, 1 for a save that is damaged or absent, and 2 for bad arguments or a course that
 * cannot be loaded.
 */
#include "profile_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfileFixtures;

namespace {

struct Run {
    // Stays -1 when the tool did not start, timed out or crashed, which matches none of the codes
    // expected below.
    int code = -1;
    QJsonObject report;
};

Run run_tool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KOLVEY_PROFILE_TOOL), args);
    Run run;
    // Also false when the program could not be started, so that case needs no check of its own.
    // The exit code is read only after a normal exit, as it means nothing after a crash.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = p.exitCode();
    run.report = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return run;
}

// Builds a new list on each call, so a test can append the save file's path to it with <<.
QStringList course_args()
{
    return {u"--course"_qs, course_dir() + u"/course.json"_qs, u"--data"_qs, course_dir()};
}

} // namespace

// The command-line entry that support staff and the end-to-end checks read save files with.
class TestProfileTool : public QObject {
    Q_OBJECT

private slots:
    void reports_points_chapters_and_repairs();
    void clean_file_reports_no_repairs();
    void unusable_and_missing_files_exit_one();
    void usage_and_course_errors_exit_two();
};

void TestProfileTool::reports_points_chapters_and_repairs()
{
    const Run run = run_tool(course_args() << QStringLiteral(
                                 KOLVEY_TEST_DATA "/profiles/corpus/learning_language_entry.json"));
    QCOMPARE(run.code, 0);
    QCOMPARE(run.report.value(u"restored").toBool(), true);
    // 40 banked + one question + "harbour_lunch" (40) + one word; "apples" was 3 without reward.
    QCOMPARE(run.report.value(u"points").toDouble(), 40.0 + 10 + 40 + 5);
    // Chapter 4 is absent while 5 is open: unlocked chapters are a set with gaps, not a count up
    // to the highest.
    QCOMPARE(run.report.value(u"unlocked_chapters").toArray(), (QJsonArray{1, 2, 3, 5}));
    QCOMPARE(run.report.value(u"chapter").toInt(), 5);
    const QJsonObject profile = run.report.value(u"profile").toObject();
    const QJsonObject progress =
        profile.value(u"course_progress").toObject().value(u"es-tr").toObject();
    // The unrewarded 3 comes back as 2, in line with the rule that a quest restored from a file is
    // at 3 only with its reward.
    QCOMPARE(progress.value(u"discovery").toObject().value(u"apples").toInt(), 2);
    QCOMPARE(profile.value(u"completed").toArray(),
             (QJsonArray{u"harbour_office"_qs, u"market"_qs}));
    // Joined into one text so that a message can be looked for by a fragment, whatever its place
    // in the list.
    const QString repaired = run.report.value(u"repaired").toVariant().toStringList().join(u'\n');
    QVERIFY2(repaired.contains(u"course_progress: entry found under the learning language"_qs),
             qPrintable(repaired));
    QVERIFY2(repaired.contains(u"discovery: "_qs), qPrintable(repaired));
}

void TestProfileTool::clean_file_reports_no_repairs()
{
    const Run run =
        run_tool(course_args() << QStringLiteral(KOLVEY_TEST_DATA "/profiles/corpus/full.json"));
    QCOMPARE(run.code, 0);
    QCOMPARE(run.report.value(u"repaired").toArray(), QJsonArray());
    QCOMPARE(run.report.value(u"unlocked_chapters").toArray().size(), 8);
}

void TestProfileTool::unusable_and_missing_files_exit_one()
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(u"damaged.json"_qs);
    // The object is cut off after its first member, so it cannot be parsed as JSON.
    QVERIFY(write(damaged, "{\"schema\":1,"));
    Run run = run_tool(course_args() << damaged);
    QCOMPARE(run.code, 1);
    QCOMPARE(run.report.value(u"load_warning").toBool(), true);
    QCOMPARE(run.report.value(u"points").toDouble(), 0.0);
    // Reading never writes: the damaged file stays as it was.
    QCOMPARE(read(damaged), QByteArray("{\"schema\":1,"));

    // A missing file shares exit code 1 with a damaged one; load_warning tells them apart, being
    // true only for the file that was there and could not be used.
    run = run_tool(course_args() << dir.filePath(u"absent.json"_qs));
    QCOMPARE(run.code, 1);
    QCOMPARE(run.report.value(u"exists").toBool(), false);
    QCOMPARE(run.report.value(u"load_warning").toBool(), false);
}

void TestProfileTool::usage_and_course_errors_exit_two()
{
    // Three ways to fail before any save is read: no arguments, an unknown option, and a course
    // path that does not exist.
    QCOMPARE(run_tool({}).code, 2);
    QCOMPARE(run_tool({u"--bogus"_qs, u"x.json"_qs}).code, 2);
    QCOMPARE(run_tool({u"--course"_qs, u"/nonexistent/course.json"_qs, u"x.json"_qs}).code, 2);
}

QTEST_GUILESS_MAIN(TestProfileTool)
#include "tst_profile_tool.moc"
