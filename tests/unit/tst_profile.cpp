/*
 * Checks the rules a profile applies in memory: what an answer pays, what finishing a venue or
 * starting a round changes, how quests move from offered to finished, and which chapters open.
 * Each test builds its own profile with fresh(), sets public fields or calls methods on it and
 * compares the fields afterwards, so the tests share no state and can run in any order. Where a
 * rule has several cases, a _data slot fills a table and Qt Test runs the slot of the same name
 * once per row.
 */
#include "profile_fixtures.h"

#include "content/content.h"
#include "profile/profile.h"

#include <QTest>

// Scoring, rounds, quests and the chapter unlock chain, on a profile that is never stored.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void pair_id_joins_meaning_and_learning();
    void answers_within_a_round_data();
    void answers_within_a_round();
    void finished_venues_replay_as_practice_until_a_new_round();
    void new_round_banks_the_question_points();
    void finishing_twice_changes_nothing();
    void points_add_every_source();
    void remember_keeps_the_first_click_only();
    void quest_operations_data();
    void quest_operations();
    void finished_quest_finishes_once();
    void unlock_chain_data();
    void unlock_chain();
    void finishing_chapter_three_opens_garden_and_harbour_for_good();

private:
    // The course is handed in, so quest and word rules come from the fixtures and no module has to
    // be mounted first.
    Profile fresh() const { return Profile(QString(), ProfileFixtures::course()); }
};

void TestProfile::pair_id_joins_meaning_and_learning()
{
    Profile p = fresh();
    // The language being explained comes first and the language being learned second, so swapping
    // the two would already fail here.
    QCOMPARE(p.pair_id(), u"es-tr"_qs);
    QCOMPARE(p.language, u"es"_qs);
    QCOMPARE(p.points(), 0);
}

// One question answered several times in a round: a string of answers ("w" wrong, "r" right)
// with the results, the status before each answer and the points at the end.
void TestProfile::answers_within_a_round_data()
{
    QTest::addColumn<QString>("answers");
    // One digit per answer: 1 where answer_attempt() returns true, which means that points were
    // earned, not that the answer was right. "rr" therefore gives "10".
    QTest::addColumn<QString>("results");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("points");
    QTest::newRow("right first") << u"r"_qs << u"1"_qs << QStringList{u"first"_qs} << 10;
    QTest::newRow("right twice earns once")
        << u"rr"_qs << u"10"_qs << QStringList{u"first"_qs, u"practice"_qs} << 10;
    // A correct answer after a wrong one never earns points.
    QTest::newRow("wrong then right")
        << u"wr"_qs << u"00"_qs << QStringList{u"first"_qs, u"retry"_qs} << 0;
    // A second wrong answer leaves the question at "retry"; it does not return to "first", where a
    // right answer would pay.
    QTest::newRow("wrong twice") << u"ww"_qs << u"00"_qs << QStringList{u"first"_qs, u"retry"_qs}
                                 << 0;
    // A wrong answer after a paid one takes nothing back: the 10 points stay.
    QTest::newRow("right then wrong")
        << u"rw"_qs << u"10"_qs << QStringList{u"first"_qs, u"practice"_qs} << 10;
}

void TestProfile::answers_within_a_round()
{
    QFETCH(QString, answers);
    QFETCH(QString, results);
    QFETCH(QStringList, statuses);
    QFETCH(int, points);
    Profile p = fresh();
    for (int i = 0; i < answers.size(); ++i) {
        // The status has to be read before the attempt, because the attempt changes it: for "wr"
        // it is "first" before the w and "retry" before the r.
        QCOMPARE(p.scoring_status(u"cafe"_qs, 1), statuses.at(i));
        QCOMPARE(p.answer_attempt(u"cafe"_qs, 1, answers.at(i) == u'r'), results.at(i) == u'1');
    }
    QCOMPARE(p.points(), points);
    // Every answer counts as an attempt, also one that earns nothing: "rr" leaves 2 under the key
    // venue:step.
    QCOMPARE(p.attempts.value(u"cafe:1"_qs), answers.size());
    // Other steps of the venue are untouched.
    QCOMPARE(p.scoring_status(u"cafe"_qs, 0), u"first"_qs);
}

// Catches points earned at a venue already finished in this round, and a round that does not
// return venues to the start.
void TestProfile::finished_venues_replay_as_practice_until_a_new_round()
{
    Profile p = fresh();
    // The one paid answer of the first round: 10 points to measure the later totals against.
    p.answer_attempt(u"market"_qs, 0, true);
    // finish() does not ask for answered questions: these venues are finished although only one
    // question in the chapter was answered.
    for (const QString &venue : Content::chapter_ids(1))
        QVERIFY(p.finish(venue));
    for (const QString &venue : Content::chapter_ids(1))
        for (int step = 0; step < 3; ++step)
            QCOMPARE(p.scoring_status(venue, step), u"practice"_qs);
    // Question 2 of the salon was never answered, yet a right answer returns false, because the
    // venue itself is finished.
    QVERIFY(!p.answer_attempt(u"salon"_qs, 2, true));
    QCOMPARE(p.points(), 10);

    p.start_round();
    QCOMPARE(p.scoring_status(u"salon"_qs, 2), u"first"_qs);
    QVERIFY(p.answer_attempt(u"salon"_qs, 2, true));
    // 10 points carried over from the first round plus 10 for the same question asked anew.
    QCOMPARE(p.points(), 20);
    // The new round emptied the list of finished venues, but the chapter they opened stays open.
    QVERIFY(p.chapter2_unlocked);
}

void TestProfile::new_round_banks_the_question_points()
{
    Profile p = fresh();
    p.previous_round_points = 30;
    p.legacy_points = 40;
    const QStringList venues = Content::all_ids();
    // Seven different venues, so each answer is a first one and pays 10, or 70 together; i % 3
    // keeps the step within 0 to 2.
    for (int i = 0; i < 7; ++i)
        QVERIFY(p.answer_attempt(venues.at(i), i % 3, true));
    // Earns nothing, but leaves an attempt that the new round has to clear as well.
    p.answer_attempt(u"bus"_qs, 2, false);
    p.steps.insert(u"market"_qs, 2);
    p.finish(u"cafe"_qs);
    p.learned << u"elma"_qs;
    p.word_rewards << u"elma"_qs;
    // 40 legacy + 30 from earlier rounds + 70 for questions + 5 for the word = 145.
    const qint64 before = p.points();

    p.start_round();
    // 30 + 7 × 10: the question points move here before the rewarded list is emptied. Without that
    // step the total would fall by 70.
    QCOMPARE(p.previous_round_points, 100);
    QCOMPARE(p.points(), before);
    QVERIFY(p.rewarded.isEmpty());
    QVERIFY(p.attempts.isEmpty());
    QVERIFY(p.steps.isEmpty());
    QVERIFY(p.completed.isEmpty());
    QCOMPARE(p.round_number, 2);
    // Words and their rewards belong to the player, not to the round. Banking their points too
    // would count them twice, since the reward list stays.
    QCOMPARE(p.learned, QStringList{u"elma"_qs});
    QCOMPARE(p.word_rewards, QStringList{u"elma"_qs});
    QCOMPARE(p.legacy_points, 40);
}

void TestProfile::finishing_twice_changes_nothing()
{
    Profile p = fresh();
    QVERIFY(p.finish(u"market"_qs));
    // The return value tells a first finish from a repeated one, and the repeat must not add a
    // second entry to completed.
    QVERIFY(!p.finish(u"market"_qs));
    QCOMPARE(p.completed, QStringList{u"market"_qs});
}

// Catches a source of points left out of the sum, or an unknown quest id that adds something.
void TestProfile::points_add_every_source()
{
    Profile p = fresh();
    p.legacy_points = 120;
    p.previous_round_points = 7;
    p.rewarded = {u"market:0"_qs, u"cafe:2"_qs};
    p.discovery_rewards = {u"park"_qs, u"harbour_lunch"_qs, u"not_a_quest"_qs};
    p.word_rewards = {u"elma"_qs, u"çay"_qs, u"vapur"_qs};
    // Two questions at 10, "park" at 20 and "harbour_lunch" at 40, three words at 5: 222 in all.
    // The unknown quest id adds 0.
    QCOMPARE(p.points(), 120 + 7 + 20 + (20 + 40) + 15);
}

void TestProfile::remember_keeps_the_first_click_only()
{
    Profile p = fresh();
    p.remember(u"elma"_qs);
    p.remember(u"merhaba"_qs);
    p.remember(u"elma"_qs);
    // The second "elma" is neither added nor moved to the end, so the list keeps the order of
    // first clicks.
    QCOMPARE(p.learned, (QStringList{u"elma"_qs, u"merhaba"_qs}));
}

void TestProfile::quest_operations_data()
{
    QTest::addColumn<QString>("quest");
    // 0 is offered, 1 accepted, 2 carried and 3 finished. Two-stage quests pass through 2 and
    // finish from there; one-stage quests go from 1 straight to 3.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("accept"); // accept_discovery, else finish_discovery
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("after");
    QTest::newRow("accept offered") << u"cake"_qs << 0 << true << true << 1;
    QTest::newRow("accept accepted") << u"cake"_qs << 1 << true << false << 1;
    QTest::newRow("accept carried") << u"apples"_qs << 2 << true << false << 2;
    QTest::newRow("accept unknown") << u"nope"_qs << 0 << true << false << 0;
    // "apples" and "park" are finished from state 2, as is every quest of kind "deliver".
    QTest::newRow("apples from 1") << u"apples"_qs << 1 << false << false << 1;
    QTest::newRow("apples from 2") << u"apples"_qs << 2 << false << true << 3;
    QTest::newRow("park from 1") << u"park"_qs << 1 << false << false << 1;
    QTest::newRow("park from 2") << u"park"_qs << 2 << false << true << 3;
    QTest::newRow("deliver from 1") << u"bread_run"_qs << 1 << false << false << 1;
    QTest::newRow("deliver from 2") << u"scarf_fetch"_qs << 2 << false << true << 3;
    QTest::newRow("one stage from 1") << u"cake"_qs << 1 << false << true << 3;
    QTest::newRow("board from 1") << u"museum_platform"_qs << 1 << false << true << 3;
    // State 2 has no meaning for a one-stage quest, so finishing is refused there and the state is
    // left as it was.
    QTest::newRow("one stage from 2") << u"harbour_lunch"_qs << 2 << false << false << 2;
    QTest::newRow("one stage from 0") << u"cake"_qs << 0 << false << false << 0;
    // The state is put in by hand for an id the course does not have; the refusal must come from
    // the id, since 1 would otherwise be enough.
    QTest::newRow("finish unknown") << u"nope"_qs << 1 << false << false << 1;
}

void TestProfile::quest_operations()
{
    QFETCH(QString, quest);
    QFETCH(int, state);
    QFETCH(bool, accept);
    QFETCH(bool, result);
    QFETCH(int, after);
    Profile p = fresh();
    // State 0 is left out of the map on purpose: a quest without an entry has to read as offered.
    if (state)
        p.discovery.insert(quest, state);
    QCOMPARE(accept ? p.accept_discovery(quest) : p.finish_discovery(quest), result);
    QCOMPARE(p.discovery_state(quest), after);
    // A reward is recorded exactly when a finish succeeds. Accepting a quest never pays, even when
    // it returns true.
    QCOMPARE(p.discovery_rewards.contains(quest), !accept && result);
}

// Catches a quest paid twice, also when a screen put its state back.
void TestProfile::finished_quest_finishes_once()
{
    Profile p = fresh();
    QVERIFY(p.accept_discovery(u"cake"_qs));
    QVERIFY(p.finish_discovery(u"cake"_qs));
    QCOMPARE(p.points(), 15);
    QVERIFY(!p.finish_discovery(u"cake"_qs));
    // With the state back at 1, the state alone would allow another finish; the refusal has to
    // rest on the reward already recorded.
    p.discovery.insert(u"cake"_qs, 1);
    QVERIFY(!p.finish_discovery(u"cake"_qs));
    QCOMPARE(p.discovery_rewards, QStringList{u"cake"_qs});
    QCOMPARE(p.points(), 15);
}

void TestProfile::unlock_chain_data()
{
    // Chapters whose venues are all finished, flags set beforehand, and the chapters that must be
    // open afterwards.
    QTest::addColumn<QList<int>>("complete");
    QTest::addColumn<QList<int>>("open_before");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("nothing") << QList<int>{} << QList<int>{} << QList<int>{1};
    QTest::newRow("chapter 1") << QList<int>{1} << QList<int>{} << QList<int>{1, 2};
    QTest::newRow("1 and 2") << QList<int>{1, 2} << QList<int>{} << QList<int>{1, 2, 3};
    // Finishing chapter 3 opens the garden and chapter 5 in one evaluation.
    QTest::newRow("1 to 3") << QList<int>{1, 2, 3} << QList<int>{} << QList<int>{1, 2, 3, 4, 5};
    // A finished chapter opens the next one only if it is open itself. Chapter 3 is still closed
    // here, so its venues have no effect.
    QTest::newRow("chapter 3 alone") << QList<int>{3} << QList<int>{} << QList<int>{1};
    // Chapter 4 is a side branch: finishing it gives the same result as the row "1 to 3".
    QTest::newRow("garden opens nothing")
        << QList<int>{1, 2, 3, 4} << QList<int>{} << QList<int>{1, 2, 3, 4, 5};
    // Chapter 5 is open but not finished, so the chain stops there and the finished chapters 6 and
    // 7 stay closed.
    QTest::newRow("gap at 5") << QList<int>{1, 2, 3, 6, 7} << QList<int>{}
                              << QList<int>{1, 2, 3, 4, 5};
    // Chapter 4 is missing from the finished ones, and chapter 8 opens all the same.
    QTest::newRow("all") << QList<int>{1, 2, 3, 5, 6, 7} << QList<int>{}
                         << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    // Flags already open count as open; the chain never closes one.
    QTest::newRow("open 5 without 3") << QList<int>{5} << QList<int>{5} << QList<int>{1, 5, 6};
    QTest::newRow("flags stay") << QList<int>{} << QList<int>{2, 7} << QList<int>{1, 2, 7};
}

void TestProfile::unlock_chain()
{
    QFETCH(QList<int>, complete);
    QFETCH(QList<int>, open_before);
    QFETCH(QList<int>, expected);
    Profile p = fresh();
    // Written straight into the list instead of through finish(), which would open chapters on the
    // way. The evaluation below then sees the whole row at once.
    for (int n : complete)
        p.completed << Content::chapter_ids(n);
    for (int n : open_before)
        p.set_unlocked(n);
    // One call evaluates the whole chain, not just chapter 2: the row "all" opens every chapter up
    // to 8 with it.
    p.unlock_chapter_two();
    QCOMPARE(p.unlocked_chapters(), expected);
}

void TestProfile::finishing_chapter_three_opens_garden_and_harbour_for_good()
{
    Profile p = fresh();
    // Chapter 3 has to be open for its venues to count; without these flags finishing them would
    // open nothing.
    p.chapter2_unlocked = p.chapter3_unlocked = true;
    const QStringList venues = Content::chapter_ids(3);
    for (int i = 0; i < 3; ++i)
        p.finish(venues.at(i));
    // Three of the four venues are not enough; the finish of the last one has to open both
    // chapters by itself.
    QVERIFY(!p.chapter4_unlocked && !p.chapter5_unlocked);
    p.finish(venues.at(3));
    QVERIFY(p.chapter4_unlocked && p.chapter5_unlocked);
    // The round empties the finished venues, so an open chapter must rest on its flag and not be
    // worked out again from them.
    p.start_round();
    QVERIFY(p.chapter4_unlocked && p.chapter5_unlocked);
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
