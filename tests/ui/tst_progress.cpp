#include "root_fixture.h"

#include "app/progress_view.h"
#include "content/chapters.h"
#include "content/discovery.h"
#include "content/word_game.h"

// The progress tab on the real course: the district figures, the days of the plot and the words
// due, read from a profile the session changed.
class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void districts_count_what_is_done_where();
    void recent_days_fill_the_window_data();
    void recent_days_fill_the_window();
    void due_words_follow_the_practice_order();
    void tab_opens_from_the_words_hub();
};

// Catches a figure counted in the wrong district (a quest or word band mixed up), or a
// district's open state or the current one wrong.
void TestProgress::districts_count_what_is_done_where()
{
    RootFixture f;
    f.session().finish_venue(u"market"_qs);
    const QString quest = [] {
        for (const QString &id : Discovery::ids())
            if (Discovery::quest_chapter(id) == 1)
                return id;
        return QString();
    }();
    QVERIFY(!quest.isEmpty());
    QVERIFY(f.session().accept_quest(quest));
    if (f.profile().two_stage(quest))
        QVERIFY(f.session().pick_up_quest(quest));
    QVERIFY(f.session().finish_quest(quest));
    const WordRecord first = WordGame::words().constFirst();
    QCOMPARE(Chapters::band_of(first.level), 1);
    f.profile().word_progress.insert(first.word, WordEntry{WordGame::LEARNED, 0});

    const QList<ProgressFigures::District> all = ProgressFigures::districts(f.profile());
    QCOMPARE(all.size(), Chapters::all().size());
    int quests = 0, words = 0;
    for (const ProgressFigures::District &d : all) {
        QCOMPARE(d.open, d.number == 1);
        QCOMPARE(d.current, d.number == 1);
        QCOMPARE(d.talks, 4);
        QCOMPARE(d.talks_done, d.number == 1 ? 1 : 0);
        QCOMPARE(d.quests_done, d.number == 1 ? 1 : 0);
        QCOMPARE(d.words_done, d.number == 1 ? 1 : 0);
        quests += d.quests;
        words += d.words;
    }
    QCOMPARE(quests, Discovery::ids().size());
    // Every word of a band counts in its chapter; a word of no band in none.
    int banded = 0;
    for (const WordRecord &w : WordGame::words())
        banded += Chapters::band_of(w.level) != 0;
    QCOMPARE(words, banded);
}

void TestProgress::recent_days_fill_the_window_data()
{
    QTest::addColumn<QList<int>>("logged"); // days before today with a record, oldest first
    QTest::addColumn<QList<int>>("shown");  // their places in the 30 days, 29 being today
    QTest::newRow("empty log") << QList<int>{} << QList<int>{};
    QTest::newRow("today only") << QList<int>{0} << QList<int>{29};
    QTest::newRow("gaps and the window's first day")
        << QList<int>{29, 12, 1} << QList<int>{0, 17, 28};
    QTest::newRow("older days left out") << QList<int>{400, 30, 3} << QList<int>{26};
}

void TestProgress::recent_days_fill_the_window()
{
    QFETCH(QList<int>, logged);
    QFETCH(QList<int>, shown);
    const QDate today(2026, 3, 1); // after February: the window crosses a month end
    QList<DayRecord> log;
    for (int back : logged)
        log << DayRecord{today.addDays(-back), 10 + back, 2, 1};
    const QList<DayRecord> days = ProgressFigures::recent_days(log, today);
    QCOMPARE(days.size(), 30);
    QCOMPARE(days.constLast().day, today);
    QList<int> found;
    for (int i = 0; i < days.size(); ++i) {
        QCOMPARE(days[i].day, today.addDays(i - 29));
        if (days[i].points > 0) {
            found << i;
            QCOMPARE(days[i].points, 10 + (29 - i));
        }
    }
    QCOMPARE(found, shown);
}

// Catches learned words or closed bands listed as due, or an order other than the practice's.
void TestProgress::due_words_follow_the_practice_order()
{
    RootFixture f;
    QList<WordRecord> open;
    for (const WordRecord &w : WordGame::words())
        if (WordGame::level_open(f.profile(), w.level))
            open << w;
    QVERIFY(open.size() >= 4);
    f.profile().word_progress.insert(open[0].word, WordEntry{WordGame::LEARNED, 0});
    f.profile().word_progress.insert(open[1].word, WordEntry{1, 50});
    const QList<WordRecord> due = ProgressFigures::due_words(f.profile(), 1000);
    QCOMPARE(due.size(), open.size() - 1);
    QVERIFY(!due.contains(open[0]));
    for (const WordRecord &w : due)
        QVERIFY(WordGame::level_open(f.profile(), w.level));
    // The first asked is what the practice itself asks next.
    QCOMPARE(due.constFirst(), WordGame::next_word(f.profile()));
    QCOMPARE(ProgressFigures::due_words(f.profile(), 3).size(), 3);
}

void TestProgress::tab_opens_from_the_words_hub()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(Tab::WORDS));
    f.settle();
    QVERIFY(f.shows(u"Progreso"_qs));
    QVERIFY(f.root->open_progress());
    f.settle();
    QCOMPARE(f.root->active_tab, Tab::PROGRESS);
    QVERIFY(f.shows(u"Los últimos 30 días"_qs));
    QVERIFY(f.shows(u"Palabras que toca practicar"_qs));
    QVERIFY(f.root->panel->findChild<DistrictMap *>());
    QVERIFY(f.root->panel->findChild<DailyPlot *>());
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
