/*
 * Pins down the avatar catalog: which figures an age may use, which one replaces a figure that
 * does not fit, and how figures are named, titled and mirrored. Everything hangs on the id: 0 to
 * 19 are adults, 20 to 39 are youths, and even ids are female, odd ones male. The functions under
 * test are static, so the tests share no state and can run in any order. Each slot ending in _data
 * fills the table for the test of the same name, which runs once per row.
 */
#include "content/avatars.h"

#include <QTest>

class TestAvatars : public QObject {
    Q_OBJECT

private slots:
    void allowed_data();
    void allowed();
    void first_for_age_data();
    void first_for_age();
    void groups_hold_one_sex_of_one_band();
    void catalog_names_sexes_and_youth_ages();
    void titles_clamp_the_id_and_follow_the_language();
    void mirrored_data();
    void mirrored();
};

void TestAvatars::allowed_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("expected");
    QTest::newRow("adult id, adult") << 5 << 30 << true;
    QTest::newRow("youth id, child") << 25 << 12 << true;
    QTest::newRow("youth id, adult") << 25 << 30 << false;
    QTest::newRow("adult id, child") << 5 << 12 << false;
    // An undeclared age counts as below 18.
    QTest::newRow("adult id, undeclared") << 5 << 0 << false;
    QTest::newRow("youth id, undeclared") << 20 << 0 << true;
    // The next three rows fix both borders: 18 is the first adult age, 20 the first youth id.
    QTest::newRow("band edge 17") << 20 << 17 << true;
    QTest::newRow("band edge 18") << 19 << 18 << true;
    QTest::newRow("youth id at 18") << 20 << 18 << false;
    // The age fits the nearest band here and in the next row, so only the id itself can cause the
    // refusal.
    QTest::newRow("past the catalog") << 40 << 12 << false;
    QTest::newRow("negative") << -1 << 30 << false;
}

void TestAvatars::allowed()
{
    QFETCH(int, id);
    QFETCH(int, age);
    QFETCH(bool, expected);
    QCOMPARE(Avatars::allowed(id, age), expected);
}

void TestAvatars::first_for_age_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("expected");
    // The figure keeps its place within its band, and with it its sex: 5 becomes 5 + 20 = 25, and
    // the next row goes back the same way.
    QTest::newRow("adult to youth") << 5 << 12 << 25;
    QTest::newRow("youth to adult") << 25 << 30 << 5;
    // A negative id must wrap to a non-negative position (C++ % keeps the sign).
    QTest::newRow("negative id") << -3 << 30 << 17;
    QTest::newRow("already fits") << 39 << 0 << 39;
    // Ids beyond the catalog wrap by the band size of 20: 47 - 40 = 7.
    QTest::newRow("large id") << 47 << 30 << 7;
}

void TestAvatars::first_for_age()
{
    QFETCH(int, id);
    QFETCH(int, age);
    QFETCH(int, expected);
    QCOMPARE(Avatars::first_for_age(id, age), expected);
}

void TestAvatars::groups_hold_one_sex_of_one_band()
{
    QCOMPARE(Avatars::group(1, 12), (QList<int>{21, 23, 25, 27, 29, 31, 33, 35, 37, 39}));
    // Without an age the group is the adult one, whereas an explicit age of 0, as in the last
    // check, means undeclared and gives the youths. Passing 0 is therefore not the same as leaving
    // the age out.
    QCOMPARE(Avatars::group(0), (QList<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    QCOMPARE(Avatars::group(1, 18), (QList<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    QCOMPARE(Avatars::group(0, 0), (QList<int>{20, 22, 24, 26, 28, 30, 32, 34, 36, 38}));
}

// Catches a names table out of step with the ids, a wrong sex rule or a youth title that does
// not start with the figure's age.
void TestAvatars::catalog_names_sexes_and_youth_ages()
{
    const QStringList names = {
        u"Ada"_qs,  u"Alex"_qs,  u"Lina"_qs,  u"Ben"_qs,  u"Clara"_qs, u"David"_qs, u"Mila"_qs,
        u"Leo"_qs,  u"Zoe"_qs,   u"Marc"_qs,  u"Nora"_qs, u"Noah"_qs,  u"Eva"_qs,   u"Tom"_qs,
        u"Iris"_qs, u"Lucas"_qs, u"Sofia"_qs, u"Eli"_qs,  u"Lea"_qs,   u"Paul"_qs,  u"Elif"_qs,
        u"Can"_qs,  u"Maya"_qs,  u"Arda"_qs,  u"Emma"_qs, u"Eren"_qs,  u"Lily"_qs,  u"Deniz"_qs,
        u"Nina"_qs, u"Owen"_qs,  u"Alice"_qs, u"Emir"_qs, u"Sena"_qs,  u"Finn"_qs,  u"Lucy"_qs,
        u"Liam"_qs, u"Duru"_qs,  u"Theo"_qs,  u"Ivy"_qs,  u"Max"_qs,
    };
    // Indexed by id - 20, since only the youth half of the catalog has ages in its titles.
    const int youth_ages[20] = {10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                15, 15, 10, 10, 11, 11, 12, 12, 14, 15};
    // Checked before the loop, which indexes `names` by every id below COUNT.
    QCOMPARE(names.size(), Avatars::COUNT);
    for (int id = 0; id < Avatars::COUNT; ++id) {
        QCOMPARE(Avatars::name(id), names.at(id));
        QCOMPARE(Avatars::sex(id), id % 2 == 0 ? u"female"_qs : u"male"_qs);
        const QString tr = Avatars::title(id, u"tr"_qs), es = Avatars::title(id, u"es"_qs);
        QVERIFY(tr.startsWith(names.at(id) + u" · "_qs));
        QVERIFY(es.startsWith(names.at(id) + u" · "_qs));
        QVERIFY(tr != es);
        // The 3 skips the separator, a space, a middle dot and a space, leaving what follows the
        // name.
        const QString rest_tr = tr.mid(names.at(id).size() + 3),
                      rest_es = es.mid(names.at(id).size() + 3);
        if (id >= 20) {
            const QString age = QString::number(youth_ages[id - 20]);
            QVERIFY2(rest_tr.startsWith(age + u" yaş · "_qs), qPrintable(tr));
            QVERIFY2(rest_es.startsWith(age + u" años · "_qs), qPrintable(es));
            // The Spanish youth title describes hair and clothes, so it is the longer one.
            QVERIFY2(rest_es.size() > rest_tr.size(), qPrintable(es));
        } else {
            QVERIFY(!rest_tr.at(0).isDigit());
            QVERIFY(!rest_tr.isEmpty() && !rest_es.isEmpty());
        }
    }
}

void TestAvatars::titles_clamp_the_id_and_follow_the_language()
{
    // Titles clamp where first_for_age wraps: 99 shows the last figure, 39, and -5 the first, 0.
    QCOMPARE(Avatars::title(99, u"tr"_qs), Avatars::title(39, u"tr"_qs));
    QCOMPARE(Avatars::title(-5, u"es"_qs), Avatars::title(0, u"es"_qs));
    // Any language other than "tr" shows the Spanish title.
    QCOMPARE(Avatars::title(7, u"de"_qs), Avatars::title(7, u"es"_qs));
    QVERIFY(Avatars::title(39, u"tr"_qs).startsWith(u"Max · 15 yaş · "_qs));
    QVERIFY(Avatars::title(39, u"es"_qs).startsWith(u"Max · 15 años · "_qs));
}

void TestAvatars::mirrored_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("pose");
    QTest::addColumn<bool>("expected");
    QTest::newRow("4 walking left, frame 1") << 4 << u"2_1"_qs << true;
    QTest::newRow("4 other frame") << 4 << u"2_0"_qs << false;
    QTest::newRow("4 idle") << 4 << u"2_idle"_qs << false;
    // These four ids are mirrored in all five poses that start with 2, unlike id 4, which is
    // mirrored in a single frame. The loops add 4 × 5 = 20 rows, with id and pose in the row name
    // so that a failure can be told apart.
    for (int id : {31, 35, 36, 38})
        for (const QString &pose : {u"2_idle"_qs, u"2_0"_qs, u"2_1"_qs, u"2_2"_qs, u"2_3"_qs})
            QTest::addRow("%d %s", id, qPrintable(pose)) << id << pose << true;
    // Being listed is not enough: the same figure stays as drawn when its pose faces the other
    // way.
    QTest::newRow("31 facing right") << 31 << u"6_1"_qs << false;
    QTest::newRow("unlisted avatar") << 30 << u"2_1"_qs << false;
}

void TestAvatars::mirrored()
{
    QFETCH(int, id);
    QFETCH(QString, pose);
    QFETCH(bool, expected);
    QCOMPARE(Avatars::mirrored(id, pose), expected);
}

QTEST_GUILESS_MAIN(TestAvatars)
#include "tst_avatars.moc"
