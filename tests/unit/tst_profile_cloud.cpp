/*
 * Checks how a profile takes over the progress a service sends, and how the progress of later
 * chapters is carried out of one profile and into another. apply_cloud() replaces the chapters the
 * service publishes, as told by content_revision, and keeps local progress in the others. Points
 * are then worked out from the merged progress and topped up to the service's score if that is
 * higher. snapshot_chapters() and restore_chapter_two() form the second path, in which a JSON
 * object holds the progress from a given chapter on. The tests feed in hand-written JSON and
 * compare the profile's public fields.
 */
#include "profile_fixtures.h"

#include "content/birth_date.h"
#include "content/content.h"
#include "profile/profile.h"

#include <QJsonArray>
#include <QTest>

using namespace ProfileFixtures;

namespace {

// One entry of the service's answer list. Points and solved are separate, because a question
// solved after a wrong try is solved without pay: "cafe:2" below has 2 attempts, 0 points and
// solved 1.
QJsonObject answer(const QString &question, int attempts, int points, int solved)
{
    return QJsonObject{{u"question"_qs, question},
                       {u"attempts"_qs, attempts},
                       {u"points"_qs, points},
                       {u"solved"_qs, solved}};
}

// Local progress in chapter 1 and in the harbour (chapter 5): finished venues, answers, a quest
// and a word of each.
Profile local_progress()
{
    Profile p(QString(), course());
    p.chapter = 5;
    // Chapter 5 is the current one, so the flags up to it are set. No venue list here would open
    // them.
    for (int n = 2; n <= 5; ++n)
        p.set_unlocked(n);
    p.completed = {u"market"_qs, u"harbour_office"_qs};
    p.steps = {{u"market"_qs, 3}, {u"harbour_office"_qs, 3}, {u"clothes"_qs, 1}};
    // "harbour_office:0" was tried twice and is missing from rewarded below, so a merge that mixes
    // up attempts and rewards shows.
    p.attempts = {{u"market:0"_qs, 1}, {u"harbour_office:0"_qs, 2}, {u"clothes:0"_qs, 1}};
    p.rewarded = {u"market:0"_qs, u"clothes:0"_qs};
    p.discovery = {{u"cake"_qs, 3}, {u"harbour_lunch"_qs, 3}, {u"scarf_fetch"_qs, 2}};
    p.discovery_rewards = {u"cake"_qs, u"harbour_lunch"_qs};
    // The first number is how often the word was answered correctly, the second the word_tick at
    // which it is due.
    p.word_progress = {{u"elma"_qs, WordEntry{2, 7}}, {u"vapur"_qs, WordEntry{3, 11}}};
    p.word_rewards = {u"elma"_qs, u"vapur"_qs};
    p.learned = {u"elma"_qs};
    p.word_tick = 11;
    // Together with 20 for questions, 55 for quests and 10 for words this gives 175 points, so a
    // merge that wrongly keeps some of them is easy to see.
    p.legacy_points = 90;
    return p;
}

} // namespace

class TestProfileCloud : public QObject {
    Q_OBJECT

private slots:
    void solved_steps_count_only_without_gaps();
    void score_data();
    void score();
    void cloud_replaces_quests_and_words_but_keeps_local_due();
    void unpublished_chapters_keep_local_progress_and_chapter();
    void published_chapters_are_taken_from_the_cloud();
    void profile_fields_are_validated();
    void age_comes_from_a_valid_birth_date_data();
    void age_comes_from_a_valid_birth_date();
    void entries_the_course_does_not_know_are_ignored();
    void snapshot_holds_only_later_chapters();
    void snapshot_merges_back_into_a_cleared_profile();
};

// Steps 0 and 2 solved without step 1 leave the venue at step 1 and unfinished.
void TestProfileCloud::solved_steps_count_only_without_gaps()
{
    Profile p(QString(), course());
    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 8},
        {u"answers"_qs, QJsonArray{answer(u"cafe:0"_qs, 1, 10, 1), answer(u"cafe:2"_qs, 2, 0, 1),
                                   answer(u"cafe:1"_qs, 3, 0, 0), answer(u"bus:0"_qs, 1, 10, 1),
                                   answer(u"bus:1"_qs, 1, 10, 1), answer(u"bus:2"_qs, 1, 10, 1)}},
        {u"round_number"_qs, 4},
    });
    // The step is the number of solved steps before the first gap: step 0 is solved and step 1 is
    // not, which gives 1 whatever step 2 says.
    QCOMPARE(p.steps.value(u"cafe"_qs), 1);
    QCOMPARE(p.steps.value(u"bus"_qs), 3);
    // The default of −1 proves that a venue without answers gets an entry of 0 instead of none.
    QCOMPARE(p.steps.value(u"market"_qs, -1), 0);
    // The service sends no list of finished venues; it follows from the steps. All 3 are solved at
    // the bus, and the cafe has a gap.
    QCOMPARE(p.completed, QStringList{u"bus"_qs});
    QCOMPARE(p.attempts.value(u"cafe:1"_qs), 3);
    // "cafe:2" is solved but was paid 0, so it must not appear here, where each entry is worth 10
    // points.
    QCOMPARE(p.rewarded, (QStringList{u"cafe:0"_qs, u"bus:0"_qs, u"bus:1"_qs, u"bus:2"_qs}));
    QCOMPARE(p.round_number, 4);
    // Three attempts without a reward: the merged attempts have to take the question out of
    // "first", or it could still be paid.
    QCOMPARE(p.scoring_status(u"cafe"_qs, 1), u"retry"_qs);
}

void TestProfileCloud::score_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<qint64>("banked");
    QTest::addColumn<qint64>("points");
    // Merged progress: two rewarded questions (20) + quest "park" (20) + one word (5) = 45.
    QTest::newRow("service higher") << 300 << qint64(255) << qint64(300);
    QTest::newRow("equal") << 45 << qint64(0) << qint64(45);
    // A score below the merged progress's own points banks nothing.
    QTest::newRow("service lower") << 12 << qint64(0) << qint64(45);
    // −1 stands for an answer without a score key; it is never sent as a number.
    QTest::newRow("no score") << -1 << qint64(0) << qint64(45);
}

void TestProfileCloud::score()
{
    QFETCH(int, score);
    QFETCH(qint64, banked);
    QFETCH(qint64, points);
    Profile p(QString(), course());
    // Leftovers that the merge must drop. If it added to them, the total without a score would be
    // 45 + 999 + 120 = 1164.
    p.previous_round_points = 999;
    p.legacy_points = 120;
    QJsonObject data{
        {u"content_revision"_qs, 8},
        {u"answers"_qs,
         QJsonArray{answer(u"market:0"_qs, 1, 10, 1), answer(u"market:1"_qs, 1, 10, 1),
                    // The same answer twice must not pay twice.
                    answer(u"market:1"_qs, 1, 10, 1)}},
        {u"quests"_qs,
         QJsonArray{QJsonObject{{u"quest"_qs, u"park"_qs}, {u"state"_qs, 3}, {u"points"_qs, 20}}}},
        {u"words"_qs,
         QJsonArray{QJsonObject{{u"word"_qs, u"elma"_qs}, {u"correct"_qs, 1}, {u"points"_qs, 5}}}},
    };
    if (score >= 0)
        data.insert(u"score"_qs, score);
    p.apply_cloud(data);
    // The legacy points go even when no score is sent; the 120 must not come on top of the
    // service's total.
    QCOMPARE(p.legacy_points, 0);
    QCOMPARE(p.previous_round_points, banked);
    QCOMPARE(p.points(), points);
}

void TestProfileCloud::cloud_replaces_quests_and_words_but_keeps_local_due()
{
    // Starts with "cake" and "harbour_lunch" finished and paid. Revision 8 covers every chapter
    // used here, so whatever the service does not send is gone afterwards.
    Profile p = local_progress();
    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 8},
        {u"quests"_qs,
         QJsonArray{
             QJsonObject{{u"quest"_qs, u"apples"_qs}, {u"state"_qs, 2}, {u"points"_qs, 0}},
             // Rewarded means finished, whatever state is sent with it.
             QJsonObject{{u"quest"_qs, u"park"_qs}, {u"state"_qs, 2}, {u"points"_qs, 20}},
             // Finished on the service without points: it stays finished, and finishing it
             // again here must not pay what the service never gave.
             QJsonObject{{u"quest"_qs, u"bread_run"_qs}, {u"state"_qs, 3}, {u"points"_qs, 0}},
             // A later entry for a rewarded quest does not reopen it.
             QJsonObject{{u"quest"_qs, u"park"_qs}, {u"state"_qs, 1}, {u"points"_qs, 0}},
             // A one-stage quest is never picked up: at 2 it could neither be accepted nor
             // finished, so it goes back to 1. A delivery at 2 is carried, as sent.
             QJsonObject{{u"quest"_qs, u"cake"_qs}, {u"state"_qs, 2}, {u"points"_qs, 0}},
             QJsonObject{{u"quest"_qs, u"scarf_fetch"_qs}, {u"state"_qs, 2}, {u"points"_qs, 0}},
         }},
        {u"words"_qs,
         QJsonArray{QJsonObject{{u"word"_qs, u"vapur"_qs}, {u"correct"_qs, 1}, {u"points"_qs, 0}},
                    QJsonObject{{u"word"_qs, u"çay"_qs}, {u"correct"_qs, 5}, {u"points"_qs, 5}}}},
    });
    // "harbour_lunch" was finished locally but not sent, so it is missing; "cake" falls from 3 to
    // 1.
    QCOMPARE(p.discovery, (QMap<QString, int>{{u"apples"_qs, 2},
                                              {u"park"_qs, 3},
                                              {u"bread_run"_qs, 3},
                                              {u"cake"_qs, 1},
                                              {u"scarf_fetch"_qs, 2}}));
    QCOMPARE(p.discovery_rewards, QStringList{u"park"_qs});
    const qint64 points = p.points();
    // State 3 without a reward entry: both operations must refuse on the state alone, as no reward
    // record is there to stop them.
    QVERIFY(!p.finish_discovery(u"bread_run"_qs));
    QVERIFY(!p.accept_discovery(u"bread_run"_qs));
    QCOMPARE(p.points(), points);
    // Shows why the state was set to 1: the quest can be finished again. At 2 it would be stuck.
    QVERIFY(p.finish_discovery(u"cake"_qs));
    // The corrected state is noted in repaired, once and with the quoted id. The delivery, for
    // which 2 is a valid state, leaves no note.
    QCOMPARE(p.repaired.filter(u"\"cake\""_qs).size(), 1);
    QVERIFY(p.repaired.filter(u"scarf_fetch"_qs).isEmpty());
    // The count falls from 3 to the 1 that was sent, while the due tick 11 stays local.
    QCOMPARE(p.word_progress.value(u"vapur"_qs), (WordEntry{1, 11}));
    // Not sent at all: the count goes to 0, but the entry remains because of its due tick.
    QCOMPARE(p.word_progress.value(u"elma"_qs), (WordEntry{0, 7}));
    // A count of 5 is cut to 3, and a word new to this device is due at 0.
    QCOMPARE(p.word_progress.value(u"çay"_qs), (WordEntry{3, 0}));
    // Only the word sent with points keeps or gets a reward; the local ones for "elma" and "vapur"
    // are replaced.
    QCOMPARE(p.word_rewards, QStringList{u"çay"_qs});
    // The notebook and the practice counter are the device's.
    QCOMPARE(p.learned, QStringList{u"elma"_qs});
    QCOMPARE(p.word_tick, 11);
}

// The service publishes chapters 1 and 2 only: the harbour's local progress and the player's
// place in it survive, even though the service names another chapter; chapter 1 is replaced.
void TestProfileCloud::unpublished_chapters_keep_local_progress_and_chapter()
{
    Profile p = local_progress();
    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 2},
        {u"answers"_qs, QJsonArray{answer(u"cafe:0"_qs, 1, 10, 1)}},
        {u"score"_qs, 10},
        {u"profile"_qs, QJsonObject{{u"chapter"_qs, 1}}},
    });
    // Chapter 5 lies beyond revision 2, so the service cannot know about it and its chapter 1 is
    // not taken.
    QCOMPARE(p.chapter, 5);
    QVERIFY(p.completed.contains(u"harbour_office"_qs));
    QVERIFY(!p.completed.contains(u"market"_qs));
    QCOMPARE(p.steps.value(u"harbour_office"_qs), 3);
    QCOMPARE(p.steps.value(u"clothes"_qs), 1);
    QCOMPARE(p.steps.value(u"market"_qs), 0);
    QCOMPARE(p.attempts.value(u"harbour_office:0"_qs), 2);
    QVERIFY(!p.attempts.contains(u"market:0"_qs));
    // The service's reward plus the one kept from the harbour. "market:0" belongs to a published
    // chapter and was not sent, so it goes.
    QCOMPARE(p.rewarded, (QStringList{u"cafe:0"_qs, u"clothes:0"_qs}));
    QCOMPARE(p.discovery_state(u"harbour_lunch"_qs), 3);
    QCOMPARE(p.discovery_state(u"scarf_fetch"_qs), 2);
    // "cake" belongs to chapter 1, which is published: missing from the answer means not started.
    QCOMPARE(p.discovery_state(u"cake"_qs), 0);
    QCOMPARE(p.discovery_rewards, QStringList{u"harbour_lunch"_qs});
    QCOMPARE(p.word_progress.value(u"vapur"_qs), (WordEntry{3, 11}));
    QCOMPARE(p.word_rewards, QStringList{u"vapur"_qs});
    // The service's 10 plus the local harbour progress: one question, one quest, one word.
    QCOMPARE(p.points(), 10 + 10 + 40 + 5);
}

void TestProfileCloud::published_chapters_are_taken_from_the_cloud()
{
    Profile p = local_progress();
    // No answers, quests or words are sent. For a published chapter a missing list counts as an
    // empty one, not as a reason to keep the local data.
    p.apply_cloud(
        QJsonObject{{u"profile"_qs, QJsonObject{{u"chapter"_qs, 3}}}, {u"content_revision"_qs, 8}});
    // Both the local chapter 5 and the sent chapter 3 are published, so the service's choice wins
    // this time.
    QCOMPARE(p.chapter, 3);
    QVERIFY(p.completed.isEmpty());
    QVERIFY(p.discovery.isEmpty());
    QCOMPARE(p.points(), 0);
    // Flags already open stay open.
    QVERIFY(p.chapter5_unlocked);

    // Without a revision the service publishes chapter 1 only.
    Profile q = local_progress();
    // An empty answer still replaces chapter 1, so "market" goes while the harbour and the
    // player's place in it stay.
    q.apply_cloud(QJsonObject{});
    QCOMPARE(q.chapter, 5);
    QVERIFY(q.completed.contains(u"harbour_office"_qs));
    QVERIFY(!q.completed.contains(u"market"_qs));
}

void TestProfileCloud::profile_fields_are_validated()
{
    Profile p(QString(), course());
    p.avatar = 12;
    p.declared_age = 40;
    p.birth_date = u"1985-01-01"_qs;
    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 8},
        {u"unlocked_chapters"_qs, QJsonArray{2, 3, 9, 1, u"4"_qs, 6.5, 7}},
        {u"profile"_qs,
         QJsonObject{{u"chapter"_qs, 11}, {u"age"_qs, 17.5}, {u"birth_date"_qs, u"2010-02-30"_qs}}},
    });
    // Of the values sent, 9 is out of range, "4" is a string and 6.5 is not whole, so these are
    // skipped one by one without losing 2, 3 and 7. Chapter 1 is open anyway.
    QCOMPARE(p.unlocked_chapters(), (QList<int>{1, 2, 3, 7}));
    // A chapter number that is too high is brought down to the last chapter, 8, not refused.
    QCOMPARE(p.chapter, 8);
    // 17.5 is not a whole number and 30 February does not exist, so nothing is left to tell the
    // age. The local 40 and its birth date must not stay in place of the refused values.
    QCOMPARE(p.declared_age, 0);
    QCOMPARE(p.birth_date, QString());
    QCOMPARE(p.avatar, 12); // no avatar sent: the current one stays

    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 8},
        {u"profile"_qs, QJsonObject{{u"age"_qs, 16}, {u"avatar"_qs, 70}}},
    });
    // With no birth date at hand, neither sent nor local, the age that was sent is used as it is.
    QCOMPARE(p.declared_age, 16);
    QCOMPARE(p.birth_date, QString());
    // 70 is cut to 39, the highest avatar, in the same way as the chapter number.
    QCOMPARE(p.avatar, 39);
}

void TestProfileCloud::age_comes_from_a_valid_birth_date_data()
{
    QTest::addColumn<QJsonValue>("age");
    QTest::addColumn<QString>("born");
    QTest::addColumn<int>("expected"); // −1: the age the birth date gives today

    // Catches an out-of-range age zeroing the age although the date beside it tells it.
    QTest::newRow("age out of range") << QJsonValue(130) << u"2010-05-05"_qs << -1;
    // Undefined marks a row in which the age key is left out of the JSON altogether.
    QTest::newRow("age missing") << QJsonValue(QJsonValue::Undefined) << u"1990-12-01"_qs << -1;
    // The date is what the player gave; an age that disagrees with it is stale.
    QTest::newRow("age disagreeing") << QJsonValue(30) << u"2010-05-05"_qs << -1;
    // There is no month 13, so the date is dropped and the valid age beside it counts.
    QTest::newRow("invalid date, age kept") << QJsonValue(44) << u"2010-13-05"_qs << 44;
    QTest::newRow("neither") << QJsonValue(130) << u""_qs << 0;
}

void TestProfileCloud::age_comes_from_a_valid_birth_date()
{
    QFETCH(QJsonValue, age);
    QFETCH(QString, born);
    QFETCH(int, expected);
    QJsonObject sent{{u"birth_date"_qs, born}};
    if (!age.isUndefined())
        sent.insert(u"age"_qs, age);
    Profile p(QString(), course());
    // A local age that has to give way in each row, to the date, to the sent age or to 0.
    p.declared_age = 40;
    p.apply_cloud(QJsonObject{{u"content_revision"_qs, 8}, {u"profile"_qs, sent}});
    // Worked out when the test runs. A fixed number in the table would be wrong after the next
    // birthday, which is why those rows hold −1.
    const int from_date = BirthDate::age(born);
    QCOMPARE(p.declared_age, expected < 0 ? from_date : expected);
    QVERIFY(p.declared_age >= 0 && p.declared_age <= 120);
    // A date that is not valid is stored as no date, so later code never meets a half-checked one.
    QCOMPARE(p.birth_date, BirthDate::valid(born) ? born : QString());
}

void TestProfileCloud::entries_the_course_does_not_know_are_ignored()
{
    Profile p(QString(), course());
    // One entry for each way to miss the course: a venue that does not exist, a step beyond the
    // venue's last, a bare number instead of an object, an unknown quest and an unknown word.
    p.apply_cloud(QJsonObject{
        {u"content_revision"_qs, 8},
        {u"answers"_qs,
         QJsonArray{answer(u"nowhere:0"_qs, 1, 10, 1), answer(u"market:5"_qs, 1, 10, 1), 7}},
        {u"quests"_qs,
         QJsonArray{QJsonObject{{u"quest"_qs, u"moon"_qs}, {u"state"_qs, 3}, {u"points"_qs, 50}}}},
        {u"words"_qs,
         QJsonArray{QJsonObject{{u"word"_qs, u"uzay"_qs}, {u"correct"_qs, 3}, {u"points"_qs, 5}}}},
        {u"score"_qs, 0},
    });
    QVERIFY(p.attempts.isEmpty());
    QVERIFY(p.rewarded.isEmpty());
    QVERIFY(p.discovery.isEmpty());
    QVERIFY(p.word_progress.isEmpty());
    // The 50 points sent with the unknown quest must not count either; points come from what the
    // course knows.
    QCOMPARE(p.points(), 0);
}

void TestProfileCloud::snapshot_holds_only_later_chapters()
{
    const Profile p = local_progress();
    // Takes chapter 3 and everything after it. What belongs to chapter 1, such as "market", "cake"
    // and "elma", must not appear in any of the lists.
    const QJsonObject snapshot = p.snapshot_chapters(3);
    QCOMPARE(snapshot.value(u"completed").toArray(), QJsonArray{u"harbour_office"_qs});
    QCOMPARE(snapshot.value(u"steps").toObject(),
             (QJsonObject{{u"harbour_office"_qs, 3}, {u"clothes"_qs, 1}}));
    QCOMPARE(snapshot.value(u"attempts").toObject(),
             (QJsonObject{{u"harbour_office:0"_qs, 2}, {u"clothes:0"_qs, 1}}));
    // "harbour_office:0" is among the attempts above but not here, since it never earned points.
    QCOMPARE(snapshot.value(u"rewarded").toArray(), QJsonArray{u"clothes:0"_qs});
    QCOMPARE(snapshot.value(u"discovery").toObject(),
             (QJsonObject{{u"harbour_lunch"_qs, 3}, {u"scarf_fetch"_qs, 2}}));
    QCOMPARE(snapshot.value(u"discovery_rewards").toArray(), QJsonArray{u"harbour_lunch"_qs});
    QCOMPARE(snapshot.value(u"words").toObject().keys(), QStringList{u"vapur"_qs});
    QCOMPARE(snapshot.value(u"word_rewards").toArray(), QJsonArray{u"vapur"_qs});
    // Chapter 1 has no data file of its own and is never part of a snapshot.
    QCOMPARE(p.snapshot_chapters(-4), p.snapshot_chapters(2));
    // From chapter 6 on the harbour is left out too, and with it the only later venue that was
    // finished.
    QVERIFY(p.snapshot_chapters(6).value(u"completed").toArray().isEmpty());
}

void TestProfileCloud::snapshot_merges_back_into_a_cleared_profile()
{
    const Profile source = local_progress();
    const QJsonObject snapshot = source.snapshot_chapters(2);
    Profile p(QString(), course());
    // The target already holds the finished venue and an attempt count, so the merge meets entries
    // that exist on both sides.
    p.completed = {u"harbour_office"_qs};
    p.attempts = {{u"harbour_office:0"_qs, 9}};
    p.restore_chapter_two(snapshot);
    p.restore_chapter_two(snapshot); // merging twice adds nothing twice
    QCOMPARE(p.completed, QStringList{u"harbour_office"_qs});
    // The snapshot's 2 replaces the 9. Adding would give 11 after one merge and 13 after two.
    QCOMPARE(p.attempts.value(u"harbour_office:0"_qs), 2);
    QCOMPARE(p.rewarded, QStringList{u"clothes:0"_qs});
    QCOMPARE(p.discovery_rewards, QStringList{u"harbour_lunch"_qs});
    QCOMPARE(p.word_progress.value(u"vapur"_qs), (WordEntry{3, 11}));
    QCOMPARE(p.steps.value(u"clothes"_qs), 1);
    // "clothes:0", "harbour_lunch" and "vapur": 55. The source's 90 legacy points belong to no
    // chapter and do not travel with the snapshot.
    QCOMPARE(p.points(), 10 + 40 + 5);
}

QTEST_GUILESS_MAIN(TestProfileCloud)
#include "tst_profile_cloud.moc"
