#include "content/chapters.h"
#include "content/content.h"
#include "distribution/modules.h"
#include "platform/features.h"
#include "platform/paths.h"
#include "platform/save_writer.h"
#include "profile/profile.h"
#include "session/game_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The game session over the shipped course, without any screen: the whole of chapter 1 played
// through its operations, and what it announces on the way.
class TestGameSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void chapter_one_played_through_the_session();
    void a_failed_save_is_announced_and_the_state_kept();
    void operations_that_cannot_apply_announce_nothing_data();
    void operations_that_cannot_apply_announce_nothing();
    void a_replaced_profile_brings_its_own_chapter();
    void begin_round_names_the_platform_data();
    void begin_round_names_the_platform();

private:
    std::unique_ptr<GameSession>
    fresh_session(const QString &name = QStringLiteral("profile.json"));
    static QString choice(const QString &venue, int step, bool right);

    QTemporaryDir user_data;
    QTemporaryDir saves;
};

void TestGameSession::initTestCase()
{
    QVERIFY(QResource::registerResource(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-app.rcc")));
    Paths::set_user_data_dir(user_data.path());
    Modules::set_native_dir(QStringLiteral(KOLVEY_BUILD_DIR "/modules"));
    QVERIFY(Modules::mount());
}

void TestGameSession::init()
{
    Content::chapter = 1;
}

std::unique_ptr<GameSession> TestGameSession::fresh_session(const QString &name)
{
    auto profile = std::make_unique<Profile>(saves.filePath(name));
    profile->restore();
    return std::make_unique<GameSession>(std::move(profile));
}

QString TestGameSession::choice(const QString &venue, int step, bool right)
{
    const QJsonObject lesson = Content::lesson(venue, step);
    const int correct = lesson.value(u"correct").toInt();
    return lesson.value(u"choices")
        .toArray()
        .at(right ? correct : (correct == 0 ? 1 : 0))
        .toString();
}

// Would catch a rule applied in the wrong place (points for a right answer after a wrong one,
// a step not recorded, an unlock missed), a change that is not saved, or events out of order.
void TestGameSession::chapter_one_played_through_the_session()
{
    auto session = fresh_session();
    QSignalSpy progress(session.get(), &GameSession::progress_changed);
    QSignalSpy chapters(session.get(), &GameSession::chapter_changed);
    QSignalSpy events(session.get(), &GameSession::event_queued);

    // A wrong first answer: recorded, sent, no points; the right one after it earns nothing.
    GameSession::Answer wrong = session->answer(u"market"_qs, 0, choice(u"market"_qs, 0, false));
    QVERIFY(wrong.counted && !wrong.right && !wrong.earned);
    QCOMPARE(session->profile().steps.value(u"market"_qs), 0);
    GameSession::Answer late = session->answer(u"market"_qs, 0, choice(u"market"_qs, 0, true));
    QVERIFY(late.right && !late.earned);
    QCOMPARE(session->profile().steps.value(u"market"_qs), 1);

    const QStringList venues = Content::chapter_ids(1);
    QCOMPARE(venues, (QStringList{u"market"_qs, u"cafe"_qs, u"salon"_qs, u"bus"_qs}));
    for (const QString &venue : venues) {
        for (int step = venue == u"market" ? 1 : 0; step < 3; ++step) {
            const GameSession::Answer a = session->answer(venue, step, choice(venue, step, true));
            QVERIFY2(a.right && a.earned, qPrintable(Profile::question_key(venue, step)));
        }
        QCOMPARE(session->profile().steps.value(venue), 3);
        QVERIFY(!session->profile().unlocked(2));
        QVERIFY(session->finish_venue(venue));
    }
    QCOMPARE(session->profile().points(), 11 * Profile::QUESTION_POINTS);
    QVERIFY(session->profile().unlocked(2));
    QVERIFY(!session->profile().unlocked(3));

    QVERIFY(session->change_chapter(2));
    QCOMPARE(session->chapter(), 2);
    QCOMPARE(Content::chapter, 2);
    QCOMPARE(chapters.size(), 1);
    QCOMPARE(chapters.at(0).at(0).toInt(), 2);

    // Every change was announced and saved: a restart finds all of it.
    QCOMPARE(progress.size(), 2 + 11 + 4);
    Profile restored(session->profile().path);
    QVERIFY(restored.restore());
    QCOMPARE(restored.points(), 110);
    QCOMPARE(restored.completed, venues);
    QCOMPARE(restored.chapter, 2);
    QVERIFY(restored.chapter2_unlocked);

    // The daily log counts the day's points and first tries, the wrong first one included
    // (summed, in case the run crossed midnight).
    DayRecord total;
    for (const DayRecord &day : restored.daily_log) {
        total.points += day.points;
        total.first_tries += day.first_tries;
        total.first_right += day.first_right;
    }
    QCOMPARE(restored.daily_log, session->profile().daily_log);
    QCOMPARE(total.points, 110);
    QCOMPARE(total.first_tries, 12);
    QCOMPARE(total.first_right, 11);

    // The events in the order the answers were given, the raw text with its question.
    QCOMPARE(session->events().size(), 13);
    QCOMPARE(events.size(), 13);
    QStringList questions;
    for (const QJsonValue &e : session->events()) {
        QCOMPARE(e[u"event"].toString(), u"answer"_qs);
        questions << e[u"body"][u"question"].toString();
    }
    QCOMPARE(questions.mid(0, 4),
             (QStringList{u"market:0"_qs, u"market:0"_qs, u"market:1"_qs, u"market:2"_qs}));
    QCOMPARE(questions.last(), u"bus:2"_qs);
    QCOMPARE(session->events().at(0)[u"body"][u"answer"].toString(),
             choice(u"market"_qs, 0, false));

    // A new round banks the points and queues its own event after the answers.
    session->start_round();
    QCOMPARE(session->profile().points(), 110);
    QCOMPARE(session->events().last()[u"event"].toString(), u"begin_round"_qs);
    QCOMPARE(session->events().last()[u"body"][u"course"].toString(), u"tr"_qs);
    QCOMPARE(session->events().last()[u"body"][u"platform"].toString(), Features::platform_name());
}

// Would catch a failed save that is swallowed, or one that loses the change in memory.
void TestGameSession::a_failed_save_is_announced_and_the_state_kept()
{
    auto session = fresh_session(u"blocked.json"_qs);
    // A file where the save folder should be: nothing can be written under it.
    QFile blocker(saves.filePath(u"blocker"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    session->profile().path = saves.filePath(u"blocker/profile.json"_qs);
    QSignalSpy failed(session.get(), &GameSession::save_failed);

    // The write fails on the save writer's thread; its outcome reaches the session afterwards.
    QVERIFY(session->learn(Content::vocabulary(u"tr"_qs).firstKey()));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(session->profile().learned.size(), 1);
    QVERIFY(session->profile().save_error);
    const GameSession::Answer a = session->answer(u"cafe"_qs, 0, choice(u"cafe"_qs, 0, true));
    QVERIFY(a.earned);
    QTRY_COMPARE(failed.size(), 2);
    QCOMPARE(session->profile().points(), 10);

    // The failure is remembered until a later store succeeds; a retry that fails again says
    // nothing more, and one that succeeds writes what was kept in memory.
    QVERIFY(session->save_pending());
    QVERIFY(!session->retry_save());
    Files::SaveWriter::shared().finish();
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 2);
    QVERIFY(session->save_pending());
    QVERIFY(QFile::remove(saves.filePath(u"blocker"_qs)));
    QVERIFY(QDir(saves.path()).mkdir(u"blocker"_qs));
    session->retry_save();
    QTRY_VERIFY(!session->save_pending());
    QVERIFY(!session->profile().save_error);
    QCOMPARE(failed.size(), 2);
    Profile restored(session->profile().path);
    QVERIFY(restored.restore());
    QCOMPARE(restored.points(), 10);
}

// Each row: an operation that must not apply; it must change nothing, send nothing and say
// nothing (a stray signal would save and redraw for nothing, or queue a bogus event).
void TestGameSession::operations_that_cannot_apply_announce_nothing_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("blank answer") << 0;
    QTest::newRow("word outside the glossary") << 1;
    QTest::newRow("unknown practice word") << 2;
    QTest::newRow("unknown quest accepted") << 3;
    QTest::newRow("quest finished before it was accepted") << 4;
    QTest::newRow("unknown chapter") << 5;
    QTest::newRow("unlocks with nothing finished") << 6;
    QTest::newRow("one-stage quest picked up") << 7;
    QTest::newRow("venue finished twice") << 8;
}

void TestGameSession::operations_that_cannot_apply_announce_nothing()
{
    QFETCH(int, operation);
    auto session = fresh_session(QStringLiteral("idle-%1.json").arg(operation));
    QSignalSpy progress(session.get(), &GameSession::progress_changed);
    QSignalSpy chapters(session.get(), &GameSession::chapter_changed);
    const QByteArray before = session->profile().file_bytes();
    bool applied = false;
    switch (operation) {
    case 0:
        applied = session->answer(u"market"_qs, 0, u"  "_qs).counted;
        break;
    case 1:
        applied = session->learn(u"no such word"_qs);
        break;
    case 2:
        applied = session->answer_word(u"no such word"_qs, u"no such word"_qs, false)
                      .value(u"valid")
                      .toBool();
        break;
    case 3:
        applied = session->accept_quest(u"no such quest"_qs);
        break;
    case 4:
        applied = session->finish_quest(u"apples"_qs, u"deliver"_qs);
        break;
    case 5:
        applied = session->change_chapter(Chapters::last() + 1) || session->change_chapter(0);
        break;
    case 6:
        applied = session->refresh_unlocks();
        break;
    case 7:
        QVERIFY(session->accept_quest(u"cake"_qs));
        progress.clear();
        applied = session->pick_up_quest(u"cake"_qs);
        break;
    case 8:
        QVERIFY(session->finish_venue(u"cafe"_qs));
        progress.clear();
        applied = session->finish_venue(u"cafe"_qs);
        break;
    }
    QVERIFY(!applied);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(chapters.size(), 0);
    if (operation < 7) {
        QCOMPARE(session->events().size(), 0);
        QCOMPARE(session->profile().file_bytes(), before);
    }
}

// Would catch a sign-in that keeps the old chapter, or that frees the old profile while the
// announcement is still being followed.
void TestGameSession::a_replaced_profile_brings_its_own_chapter()
{
    auto session = fresh_session(u"device.json"_qs);
    auto other = std::make_unique<Profile>(saves.filePath(u"player.json"_qs));
    other->chapter = 3;
    other->chapter2_unlocked = other->chapter3_unlocked = true;
    other->language = u"tr"_qs;
    const Profile *incoming = other.get();
    QSignalSpy replaced(session.get(), &GameSession::profile_replaced);
    QString seen;
    connect(session.get(), &GameSession::profile_replaced, this,
            [&] { seen = session->profile().language; });
    session->replace_profile(std::move(other));
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(&session->profile(), incoming);
    QCOMPARE(seen, u"tr"_qs);
    QCOMPARE(session->chapter(), 3);
    QCOMPARE(Content::chapter, 3);
}

// Each row: the platform tag of a build and the name the service is told. Would catch a
// platform name the service does not know ("desktop") or a second, drifting copy of the rule.
void TestGameSession::begin_round_names_the_platform_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::newRow("desktop build") << QString() << u"windows"_qs;
    QTest::newRow("android") << u"android"_qs << u"android"_qs;
    QTest::newRow("web") << u"web"_qs << u"web"_qs;
}

void TestGameSession::begin_round_names_the_platform()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    const QStringList before = Features::tags();
    for (const QString &t : {u"android"_qs, u"web"_qs})
        Features::remove_tag(t);
    if (!tag.isEmpty())
        Features::add_tag(tag);
    auto session = fresh_session(u"platform-"_qs + name + u".json"_qs);
    session->start_round();
    const QString sent = session->events().last()[u"body"][u"platform"].toString();
    for (const QString &t : {u"android"_qs, u"web"_qs})
        Features::remove_tag(t);
    for (const QString &t : before)
        Features::add_tag(t);
    QCOMPARE(sent, name);
}

QTEST_GUILESS_MAIN(TestGameSession)
#include "tst_game_session.moc"
