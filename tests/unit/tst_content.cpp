#include "content/chapter_content.h"
#include "content/content.h"
#include "content/languages.h"

#include <QJsonArray>
#include <QTest>

class TestContent : public QObject {
    Q_OBJECT

private slots:
    void normalize_data();
    void normalize();
    void accepts_data();
    void accepts();
    void chapter_tables_fall_back_to_chapter_one();
    void venues_follow_the_current_chapter();
    void completed_count_counts_only_the_current_chapter();
    void glossary_links_escape_and_link_known_words();
    void recordings_are_named_by_venue_step_and_kind();
    void unknown_quest_lies_in_chapter_one();
};

void TestContent::normalize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Turkish capitals must lower-case one-to-one: İ -> i (not i + combining dot), I -> i (not ı).
    QTest::newRow("turkish capitals") << u"İKİ ELMA, LÜTFEN!"_qs << u"iki elma lütfen"_qs;
    QTest::newRow("dotless i stays") << u"Kırmızı ISIK"_qs << u"kırmızı isik"_qs;
    QTest::newRow("trim and marks") << u"  Merhaba!!  "_qs << u"merhaba"_qs;
    // Whitespace is trimmed before punctuation goes, so the space before it stays.
    QTest::newRow("space before mark kept") << u"merhaba ?"_qs << u"merhaba "_qs;
    QTest::newRow("space before full stop kept") << u"Evet ."_qs << u"evet "_qs;
    QTest::newRow("right quote") << u"Çınar Parkı’na"_qs << u"çınar parkına"_qs;
    QTest::newRow("apostrophe") << u"Çınar Parkı'na"_qs << u"çınar parkına"_qs;
    QTest::newRow("double spaces collapse") << u"bir   kahve  lütfen"_qs << u"bir kahve lütfen"_qs;
    QTest::newRow("inverted marks stay") << u"¿Qué? ¡Hola!"_qs << u"¿qué ¡hola"_qs;
    QTest::newRow("tabs not collapsed") << u"a\t\tb"_qs << u"a\t\tb"_qs;
    QTest::newRow("dash and ellipsis stay") << u"Peki… - tamam;"_qs << u"peki… - tamam"_qs;
    QTest::newRow("control characters trimmed") << u"\n\tçay\r\n"_qs << u"çay"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestContent::normalize()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(Content::normalize(input), expected);
}

void TestContent::accepts_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("correct choice") << u"İki elma, lütfen."_qs << true;
    QTest::newRow("case and marks differ") << u"iki ELMA lütfen"_qs << true;
    QTest::newRow("listed plain form") << u"iki elma lutfen"_qs << true;
    QTest::newRow("unlisted plain form") << u"iki elma lutfn"_qs << false;
    // Offered as a button but wrong: never accepted.
    QTest::newRow("wrong choice") << u"Bir kahve, lütfen."_qs << false;
    QTest::newRow("blank") << u"   "_qs << false;
    QTest::newRow("trailing space before mark") << u"iki elma lütfen ."_qs << false;
}

void TestContent::accepts()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    const QJsonObject lesson{
        {u"choices"_qs,
         QJsonArray{u"Bir kahve, lütfen."_qs, u"İki elma, lütfen."_qs, u"Saat kaç?"_qs}},
        {u"correct"_qs, 1},
        {u"accept"_qs, QJsonArray{u"iki elma lutfen"_qs}},
    };
    QCOMPARE(Content::accepts(lesson, answer), accepted);
}

void TestContent::chapter_tables_fall_back_to_chapter_one()
{
    QCOMPARE(Content::name_for(0), u"Çınar Meydanı"_qs);
    QCOMPARE(Content::spawn_for(9), QPoint(550, 710));
    QCOMPARE(Content::background_for(7), u"southbank"_qs);
    QCOMPARE(Content::street_key(1), u"maple"_qs);
    QCOMPARE(Content::shown_number(4), 0);
    QCOMPARE(Content::shown_number(8), 7);
    QCOMPARE(Content::all_ids().size(), 32);
    QVERIFY(Content::chapter_ids(0).isEmpty());
}

void TestContent::venues_follow_the_current_chapter()
{
    Content::chapter = 2;
    QVERIFY(!Content::venue(u"market"_qs));
    QVERIFY(Content::venue(u"bakery"_qs));
    // The outdoor set does not depend on the chapter.
    QVERIFY(!Content::outdoor(u"market"_qs));
    QVERIFY(Content::outdoor(u"bus"_qs));
    Content::chapter = 0;
    QCOMPARE(Content::venues().first()->id, u"bakery"_qs);
    Content::chapter = 8;
    QCOMPARE(Content::venues().last()->id, u"shambles_stop"_qs);
    Content::chapter = 1;
}

void TestContent::completed_count_counts_only_the_current_chapter()
{
    const QStringList completed{u"market"_qs, u"cafe"_qs, u"bakery"_qs, u"museum"_qs};
    Content::chapter = 1;
    QCOMPARE(Content::completed_count(completed), 2);
    QVERIFY(!Content::chapter_completed(completed, 1));
    QVERIFY(Content::chapter_completed(completed + QStringList{u"salon"_qs, u"bus"_qs}, 1));
}

void TestContent::glossary_links_escape_and_link_known_words()
{
    const QMap<QString, QString> glossary{{u"elma"_qs, u"manzana"_qs}, {u"iki"_qs, u"dos"_qs}};
    const QString html = Content::linked_line(u"İki <elma>, Elma!"_qs, glossary);
    QCOMPARE(html, u"<a href=\"iki\">İki</a> &lt;elma&gt;, <a href=\"elma\">Elma!</a> "_qs);
}

void TestContent::recordings_are_named_by_venue_step_and_kind()
{
    QCOMPARE(Languages::recording(u"tr"_qs, u"bakery"_qs, 1, u"answer_female"_qs),
             u"modules/es-tr/speech/bakery_1_answer_female.mp3"_qs);
    QVERIFY(Languages::recording(u"de"_qs, u"bakery"_qs, 1, u"say"_qs).isEmpty());
    QCOMPARE(Languages::sex(7), u"male"_qs);
    QVERIFY(Languages::supports(u"tr"_qs, u"es"_qs));
    QVERIFY(!Languages::supports(u"tr"_qs, u"tr"_qs));
}

void TestContent::unknown_quest_lies_in_chapter_one()
{
    QCOMPARE(ChapterContent::quest_chapter(u"no_such_quest"_qs), 1);
    QCOMPARE(ChapterContent::quest_kind(u"no_such_quest"_qs), QString());
}

QTEST_GUILESS_MAIN(TestContent)
#include "tst_content.moc"
