#include "content/word_game.h"
#include "profile/profile.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

// A small list: level 1 holds A, B, C; level 2 holds D, E, F; levels 8, 11, 13, 15, 18 and 22
// one band each; level 4 is missing on purpose (a gap after level 2 is reached via level 3).
QList<WordRecord> sample()
{
    return {{"A", "a", 1},  {"B", "b", 1},  {"C", "c", 1},  {"D", "d", 2},  {"E", "e", 2},
            {"F", "f", 2},  {"G", "g", 3},  {"H", "h", 8},  {"I", "i", 10}, {"J", "j", 11},
            {"K", "k", 13}, {"L", "l", 15}, {"M", "m", 18}, {"N", "n", 22}, {"şı", "ı", 30}};
}

void learn(Profile &p, const QString &word)
{
    p.word_progress.insert(word, WordEntry{3, 0});
}

void unlock(Profile &p, const QList<int> &chapters)
{
    for (int n : chapters)
        p.set_unlocked(n);
}

QStringList names(const QList<WordRecord> &list)
{
    QStringList out;
    for (const WordRecord &r : list)
        out << r.word;
    return out;
}

} // namespace

class TestWordGame : public QObject {
    Q_OBJECT

private slots:
    void init() { WordGame::use_words(sample()); }
    void cleanupTestCase() { WordGame::forget(); }

    void parse_skips_malformed_records();
    void open_bands_follow_the_chapters_data();
    void open_bands_follow_the_chapters();
    void next_word_runs_the_worked_example();
    void next_word_edges();
    void choices_come_from_the_level();
    void answers_data();
    void answers();
    void third_answer_learns_and_closes_the_word();
    void reward_is_paid_once_across_resets();
    void mastered_ignores_closed_levels();
};

// Would catch a record with a missing meaning, a text level or level 0 slipping into the list.
void TestWordGame::parse_skips_malformed_records()
{
    const QJsonArray section{QJsonArray{"ev", "casa", 2},
                             QJsonArray{"su"},
                             QJsonArray{"göz", "ojo", "3"},
                             QJsonArray{"el", "mano", 0},
                             QJsonArray{"", "x", 1},
                             QJsonArray{"çay", "té", 1.5},
                             "kedi",
                             QJsonArray{"kuş", "pájaro", 4}};
    const QList<WordRecord> list = WordGame::parse(section);
    QCOMPARE(names(list), (QStringList{"ev", "kuş"}));
    QCOMPARE(list.at(1), (WordRecord{"kuş", "pájaro", 4}));
}

void TestWordGame::open_bands_follow_the_chapters_data()
{
    QTest::addColumn<QList<int>>("chapters");
    QTest::addColumn<QList<int>>("open");   // levels that must be open
    QTest::addColumn<QList<int>>("closed"); // levels that must stay closed
    QTest::newRow("nothing unlocked")
        << QList<int>{} << QList<int>{1, 7} << QList<int>{8, 11, 13, 15, 18, 22};
    QTest::newRow("chapter 3") << QList<int>{2, 3} << QList<int>{7, 8, 10}
                               << QList<int>{11, 13, 15, 18, 22};
    QTest::newRow("chapters 3 and 4")
        << QList<int>{3, 4} << QList<int>{10, 11, 12} << QList<int>{13, 15, 18, 22};
    QTest::newRow("chapters 3 and 5")
        << QList<int>{3, 5} << QList<int>{13, 14} << QList<int>{11, 15};
    QTest::newRow("chapters 3 and 6")
        << QList<int>{3, 6} << QList<int>{15, 17} << QList<int>{14, 18};
    QTest::newRow("chapters 3 and 7")
        << QList<int>{3, 7} << QList<int>{18, 21} << QList<int>{17, 22};
    QTest::newRow("chapters 3 and 8") << QList<int>{3, 8} << QList<int>{22, 40} << QList<int>{21};
    // The later bands also need chapter 3: a merge that left chapter 8 alone opens nothing new.
    QTest::newRow("chapter 8 without 3")
        << QList<int>{4, 5, 6, 7, 8} << QList<int>{7} << QList<int>{8, 11, 13, 15, 18, 22};
}

// Would catch a band boundary off by one or a band that forgets the chapter 3 condition.
void TestWordGame::open_bands_follow_the_chapters()
{
    QFETCH(QList<int>, chapters);
    QFETCH(QList<int>, open);
    QFETCH(QList<int>, closed);
    Profile p{QString()};
    unlock(p, chapters);
    for (int level : open)
        QVERIFY2(WordGame::level_open(p, level), qPrintable(QString::number(level)));
    for (int level : closed)
        QVERIFY2(!WordGame::level_open(p, level), qPrintable(QString::number(level)));
}

// Would catch "due" compared against the counter, a repeat of the last word, or ties broken
// other than by course order.
void TestWordGame::next_word_runs_the_worked_example()
{
    WordGame::use_words({{"A", "a", 1}, {"B", "b", 1}, {"C", "c", 1}});
    Profile p{QString()};
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("A"));
    WordGame::answer(p, "A", "A", false);
    QCOMPARE(p.word_tick, 1);
    QCOMPARE(p.word_progress.value("A").due, 4);
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("B"));
    WordGame::answer(p, "B", "C", false);
    QCOMPARE(p.word_progress.value("B").due, 3);
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("C"));
    WordGame::answer(p, "C", "C", false);
    QCOMPARE(p.word_progress.value("C").due, 6);
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("B"));
}

// Would catch a higher level asked early, a gap in the levels ending the game, the only word
// left being skipped for being the last one, or an empty result when words remain.
void TestWordGame::next_word_edges()
{
    Profile p{QString()};
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("A"));

    // Equal "due": course order decides, not the map's order.
    p.word_progress.insert("C", WordEntry{1, 5});
    p.word_progress.insert("B", WordEntry{1, 5});
    p.word_progress.insert("A", WordEntry{1, 9});
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("B"));

    // The only unlearned word of the lowest level comes again even right after itself.
    learn(p, "A");
    learn(p, "B");
    p.last_word = "C";
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("C"));

    // Level 2 follows level 1, and level 3 follows level 2 before anything of a closed level.
    learn(p, "C");
    QCOMPARE(WordGame::next_word(p).level, 2);
    learn(p, "D");
    learn(p, "E");
    learn(p, "F");
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("G"));
    learn(p, "G");
    QVERIFY(WordGame::next_word(p).empty()); // level 8 is closed without chapter 3
    unlock(p, {3});
    QCOMPARE(WordGame::next_word(p).word, QStringLiteral("H"));

    WordGame::use_words({});
    QVERIFY(WordGame::next_word(p).empty());
}

// Would catch a choice from another level, a repeated choice, the asked word left out, or the
// asked word always in the same place.
void TestWordGame::choices_come_from_the_level()
{
    QRandomGenerator random(7);
    const WordRecord asked = WordGame::find("E");
    QSet<int> places;
    for (int round = 0; round < 60; ++round) {
        const QList<WordRecord> offered = WordGame::choices(asked, random);
        QCOMPARE(offered.size(), 3);
        const QStringList words = names(offered);
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), 3);
        QVERIFY(words.contains("E"));
        for (const WordRecord &r : offered)
            QCOMPARE(r.level, 2);
        places.insert(int(words.indexOf("E")));
    }
    QCOMPARE(places.size(), 3);
    // The same seed gives the same offer.
    QRandomGenerator a(42), b(42);
    QCOMPARE(WordGame::choices(asked, a), WordGame::choices(asked, b));
    // A level with a single word offers just that word.
    QCOMPARE(names(WordGame::choices(WordGame::find("H"), random)), QStringList{"H"});
}

void TestWordGame::answers_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("hint");
    QTest::addColumn<int>("correct_before");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<bool>("earned");
    QTest::addColumn<int>("correct_after");
    QTest::addColumn<int>("due_after"); // the counter starts at 10
    QTest::newRow("right, first time") << "B" << false << 0 << true << true << 1 << 14;
    QTest::newRow("right with the hint") << "B" << true << 0 << true << false << 0 << 12;
    QTest::newRow("wrong keeps the count") << "C" << false << 2 << false << false << 2 << 12;
    QTest::newRow("wrong with the hint") << "A" << true << 1 << false << false << 1 << 12;
    QTest::newRow("right, second time") << "B" << false << 1 << true << true << 2 << 14;
}

// Would catch the hint counting, a wrong answer lowering the count, or "due" built from the
// wrong step.
void TestWordGame::answers()
{
    QFETCH(QString, choice);
    QFETCH(bool, hint);
    QFETCH(int, correct_before);
    QFETCH(bool, correct);
    QFETCH(bool, earned);
    QFETCH(int, correct_after);
    QFETCH(int, due_after);
    Profile p{QString()};
    p.word_tick = 10;
    if (correct_before > 0)
        p.word_progress.insert("B", WordEntry{correct_before, 2});
    const QJsonObject result = WordGame::answer(p, "B", choice, hint);
    QCOMPARE(result, (QJsonObject{{"valid", true},
                                  {"correct", correct},
                                  {"earned", earned},
                                  {"mastered", false},
                                  {"hint", hint}}));
    QCOMPARE(p.word_progress.value("B"), (WordEntry{correct_after, due_after}));
    QCOMPARE(p.word_tick, 11);
    QCOMPARE(p.last_word, QStringLiteral("B"));
    QCOMPARE(p.word_rewards.contains("B"), earned);
    QCOMPARE(p.points(), earned ? Profile::WORD_POINTS : 0);
}

// Would catch a learned word still accepting answers (moving the counter or the order), or an
// unknown word or choice being recorded.
void TestWordGame::third_answer_learns_and_closes_the_word()
{
    Profile p{QString()};
    WordGame::answer(p, "A", "A", false);
    WordGame::answer(p, "A", "A", false);
    const QJsonObject third = WordGame::answer(p, "A", "A", false);
    QCOMPARE(third.value("mastered"), true);
    QCOMPARE(third.value("earned"), false);
    QCOMPARE(names(WordGame::mastered(p)), QStringList{"A"});

    const Profile before = p;
    const QJsonObject invalid{{"valid", false}};
    QCOMPARE(WordGame::answer(p, "A", "B", false), invalid);
    QCOMPARE(WordGame::answer(p, "nope", "B", false), invalid);
    QCOMPARE(WordGame::answer(p, "B", "nope", false), invalid);
    QCOMPARE(p.word_tick, before.word_tick);
    QCOMPARE(p.word_progress, before.word_progress);
    QCOMPARE(p.last_word, before.last_word);
    QCOMPARE(p.word_rewards, before.word_rewards);
}

// Would catch a reset that drops the rewards (losing points), one that lets a word earn twice,
// or one that leaves the counter or the last word behind.
void TestWordGame::reward_is_paid_once_across_resets()
{
    Profile p{QString()};
    QCOMPARE(WordGame::answer(p, "A", "A", false).value("earned"), true);
    WordGame::answer(p, "B", "C", false);
    WordGame::reset(p);
    QVERIFY(p.word_progress.isEmpty());
    QCOMPARE(p.word_tick, 0);
    QCOMPARE(p.last_word, QString());
    QCOMPARE(p.word_rewards, QStringList{"A"});
    QCOMPARE(p.points(), Profile::WORD_POINTS);

    const QJsonObject again = WordGame::answer(p, "A", "A", false);
    QCOMPARE(again.value("earned"), false);
    QCOMPARE(p.word_progress.value("A").correct, 1);
    QCOMPARE(p.points(), Profile::WORD_POINTS);
}

// Would catch learned words of a level closed again (after a merge) still counted, or the
// count taken from progress entries of words not in the list.
void TestWordGame::mastered_ignores_closed_levels()
{
    Profile p{QString()};
    for (const char *w : {"C", "A", "H", "şı", "gone"})
        learn(p, w);
    p.word_progress.insert("B", WordEntry{2, 0});
    QCOMPARE(names(WordGame::mastered(p)), (QStringList{"A", "C"}));
    unlock(p, {3, 8});
    QCOMPARE(names(WordGame::mastered(p)), (QStringList{"A", "C", "H", "şı"}));
    // The recording keeps the Turkish letters of the word in its file name.
    QVERIFY(WordGame::clip("şı").endsWith("speech/word_şı.mp3"));
}

QTEST_GUILESS_MAIN(TestWordGame)
#include "tst_word_game.moc"
