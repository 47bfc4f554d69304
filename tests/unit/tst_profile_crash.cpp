#include "profile_fixtures.h"

#include "profile/profile.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace ProfileFixtures;

// A process killed in the middle of storing must leave a save file that restores completely:
// never empty, never half-written, never older than a store that had already finished.
class TestProfileCrash : public QObject {
    Q_OBJECT

private slots:
    void killed_while_storing_leaves_a_whole_file();
};

void TestProfileCrash::killed_while_storing_leaves_a_whole_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"profile.json"_qs);
    Profile expected(path, course());
    fill(expected);

    QRandomGenerator random(20261230);
    qint64 last_tick = 0;
    int grew = 0;
    for (int round = 0; round < 200; ++round) {
        QProcess child;
        child.start(QStringLiteral(KOLVEY_STORE_LOOP), {path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // Kill at a random moment within the next few stores.
        QThread::usleep(random.bounded(3000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = read(path);
        QVERIFY2(!bytes.isEmpty(), "empty save file");
        QJsonParseError error{};
        QVERIFY2(QJsonDocument::fromJson(bytes, &error).isObject(),
                 qPrintable(error.errorString()));

        Profile back(path, course());
        QVERIFY(back.restore());
        QVERIFY2(back.repaired.isEmpty(), qPrintable(back.repaired.join(u"; "_qs)));
        // Everything but the counter is what every store wrote.
        expected.word_tick = back.word_tick;
        QCOMPARE(back.to_json(), expected.to_json());
        QCOMPARE(back.word_progress, expected.word_progress);
        QVERIFY(back.word_tick >= 1);
        grew += back.word_tick > last_tick ? 1 : 0;
        last_tick = std::max(last_tick, back.word_tick);
    }
    // Each child starts counting at 1 again; most kills land after several stores.
    QVERIFY(grew > 0);
}

QTEST_GUILESS_MAIN(TestProfileCrash)
#include "tst_profile_crash.moc"
