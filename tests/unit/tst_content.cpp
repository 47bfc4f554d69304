/*
 * Pins down how typed Turkish answers are normalised, folded and judged, and how the chapter,
 * venue, glossary, recording and quest lookups answer, unknown input included. Table-driven checks
 * come in pairs: a _data slot fills rows of input and expected result, and the slot it is named
 * after runs once per row. The other slots build small lessons or lists in place and compare exact
 * results. Content::chapter is state shared by the whole process, so the slots that assign it set
 * the value they need before checking, and both leave it at 1.
 */
#include "content/answers.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/languages.h"

#include <QJsonArray>
#include <QTest>

class TestContent : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a data slot with its test by the _data suffix. Rename one without the other
    // and the test runs without rows, so its QFETCH fails.
    void normalize_data();
    void normalize();
    void accepts_data();
    void accepts();
    void fold_data();
    void fold();
    void meanings_and_fold_notes();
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
    // Here ? and ! go but ¿ and ¡ stay, so a word can still carry a mark in front after
    // normalising.
    QTest::newRow("inverted marks stay") << u"¿Qué? ¡Hola!"_qs << u"¿qué ¡hola"_qs;
    // Runs of ordinary spaces shrink to one, but inner tabs come back unchanged. Tabs at the ends
    // are trimmed, as the control character row shows.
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
    QTest::newRow("correct choice") << u"Hayır, şekersiz, lütfen."_qs << true;
    QTest::newRow("capitals") << u"HAYIR, ŞEKERSİZ, LÜTFEN"_qs << true;
    QTest::newRow("capitals without Turkish letters") << u"HAYIR SEKERSIZ LUTFEN"_qs << true;
    QTest::newRow("dotted capital from a Turkish keyboard") << u"HAYİR ŞEKERSİZ LÜTFEN"_qs << true;
    // A Spanish keyboard has ü and ç but no ş or ı; a Latin American one has neither.
    QTest::newRow("Spanish keyboard") << u"hayir, sekersiz, lütfen"_qs << true;
    QTest::newRow("Latin American keyboard") << u"hayir sekersiz lutfen"_qs << true;
    // U+0327 and U+0308 are the combining cedilla and diaeresis, so ş and ü arrive as two code
    // points each and must still match the single letters of the lesson.
    QTest::newRow("decomposed letters") << u"hayır, s\u0327ekersiz, lu\u0308tfen"_qs << true;
    QTest::newRow("accepted form") << u"Hayır, şekersiz istiyorum."_qs << true;
    QTest::newRow("other accepted form in capitals") << u"ŞEKERSIZ LUTFEN"_qs << true;
    // "Hayır, şekersiz istiyorum." is accepted, but its last two words alone are not: a sentence
    // has to match as a whole.
    QTest::newRow("part of an accepted form") << u"ŞEKERSİZ İSTİYORUM"_qs << false;
    QTest::newRow("punctuation and spaces") << u"  ¡Hayır… şekersiz!!  lütfen .\t"_qs << true;
    QTest::newRow("wrong choice") << u"Bir kahve, lütfen."_qs << false;
    QTest::newRow("wrong choice folded") << u"BIR KAHVE LUTFEN"_qs << false;
    QTest::newRow("wrong choice close to right") << u"Hayır, şekerli, lütfen."_qs << false;
    QTest::newRow("part of the answer") << u"lütfen"_qs << false;
    QTest::newRow("misspelt") << u"hayir sekrsiz lutfen"_qs << false;
    QTest::newRow("words run together") << u"hayirsekersizlutfen"_qs << false;
    QTest::newRow("blank") << u"   "_qs << false;
    QTest::newRow("only marks") << u"?!"_qs << false;
}

void TestContent::accepts()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    // The right answers are choice 1 and the two accept sentences. The şekerli choice differs from
    // the right one in a single word, so a matcher that tolerates near misses would fail its row.
    const QJsonObject lesson{
        {u"choices"_qs, QJsonArray{u"Bir kahve, lütfen."_qs, u"Hayır, şekersiz, lütfen."_qs,
                                   u"Hayır, şekerli, lütfen."_qs}},
        {u"correct"_qs, 1},
        {u"accept"_qs, QJsonArray{u"Hayır, şekersiz istiyorum."_qs, u"Şekersiz, lütfen."_qs}},
    };
    QCOMPARE(Content::accepts(lesson, answer), accepted);
}

void TestContent::fold_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every i is i") << u"I ı İ i"_qs << u"i i i i"_qs;
    QTest::newRow("Turkish letters") << u"Çağ, Şöyle, Üzüm"_qs << u"cag soyle uzum"_qs;
    QTest::newRow("circumflex") << u"Kâğıt, hikâye"_qs << u"kagit hikaye"_qs;
    // An apostrophe vanishes without leaving a gap, so Kerem'in becomes one word, whereas the
    // marks in the next row each end a word.
    QTest::newRow("apostrophe joins")
        << u"Çınar Parkı’na, Kerem'in"_qs << u"cinar parkina keremin"_qs;
    QTest::newRow("marks are spaces") << u"Peki…-tamam;evet"_qs << u"peki tamam evet"_qs;
    QTest::newRow("white space") << u"\n\t bir   çay \r\n"_qs << u"bir cay"_qs;
    QTest::newRow("numbers kept") << u"Saat 3'te"_qs << u"saat 3te"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestContent::fold()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(Answers::fold(input), expected);
}

void TestContent::meanings_and_fold_notes()
{
    const QString note = u"Se escribe «işte» (aquí tienes); «iste» significa «pide»."_qs;
    // choices_es holds two meanings for three choices, which gives the check of index 2 below a
    // choice without a meaning. The folds key is the word as typed without ş, and its value is the
    // note expected back.
    const QJsonObject lesson{
        {u"choices"_qs, QJsonArray{u"Saat kaç?"_qs, u"İşte kartım."_qs, u"Kartım yok."_qs}},
        {u"choices_es"_qs, QJsonArray{u"¿Qué hora es?"_qs, u"Aquí tiene mi tarjeta."_qs}},
        {u"correct"_qs, 1},
        {u"folds"_qs, QJsonObject{{u"iste"_qs, note}}},
    };
    QCOMPARE(Answers::choice_meaning(lesson, 0), u"¿Qué hora es?"_qs);
    QCOMPARE(Answers::correct_text(lesson), u"İşte kartım."_qs);
    QCOMPARE(Answers::correct_meaning(lesson), u"Aquí tiene mi tarjeta."_qs);
    // A course without a meaning, or an index past the choices, gives no text.
    QCOMPARE(Answers::choice_meaning(lesson, 2), QString());
    QCOMPARE(Answers::choice_meaning(lesson, 3), QString());
    QCOMPARE(Answers::choice_meaning(lesson, -1), QString());
    QCOMPARE(Answers::correct_text(QJsonObject{{u"correct"_qs, 5}}), QString());

    QVERIFY(Content::accepts(lesson, u"ISTE KARTIM"_qs));
    // A note is due when the typed text, lower-cased but not folded, has the key as a whole word.
    // ISTE becomes iste and matches, two hits still give one note, İşte spelled in full gives
    // none, and isteyen merely begins with the key.
    QCOMPARE(Answers::fold_notes(lesson, u"ISTE KARTIM"_qs), QStringList{note});
    QCOMPARE(Answers::fold_notes(lesson, u"iste, iste kartım"_qs), QStringList{note});
    QCOMPARE(Answers::fold_notes(lesson, u"İşte kartım."_qs), QStringList());
    QCOMPARE(Answers::fold_notes(lesson, u"isteyen"_qs), QStringList());
    QCOMPARE(Answers::fold_notes(QJsonObject{}, u"iste"_qs), QStringList());
}

void TestContent::chapter_tables_fall_back_to_chapter_one()
{
    // Chapter numbers 0 and 9 still get a name and a spawn point. chapter_ids differs: for 0 it
    // gives an empty list, not the venues of chapter one.
    QCOMPARE(Content::name_for(0), u"Çınar Meydanı"_qs);
    QCOMPARE(Content::spawn_for(9), QPoint(550, 710));
    QCOMPARE(Content::background_for(7), u"southbank"_qs);
    QCOMPARE(Content::street_key(1), u"maple"_qs);
    // The number shown is not the chapter number: 4 gives 0 and 8 gives 7.
    QCOMPARE(Content::shown_number(4), 0);
    QCOMPARE(Content::shown_number(8), 7);
    QCOMPARE(Content::all_ids().size(), 32);
    QVERIFY(Content::chapter_ids(0).isEmpty());
}

void TestContent::venues_follow_the_current_chapter()
{
    // venue() and venues() take no chapter argument and read this global, so each assignment
    // changes what the next lines see. A venue of another chapter comes back as null.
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
    // Four venues are finished, but two of them lie outside chapter 1, so the count is 2. Adding
    // salon and bus completes the chapter, and the foreign entries do not disturb that.
    const QStringList completed{u"market"_qs, u"cafe"_qs, u"bakery"_qs, u"museum"_qs};
    Content::chapter = 1;
    QCOMPARE(Content::completed_count(completed), 2);
    QVERIFY(!Content::chapter_completed(completed, 1));
    QVERIFY(Content::chapter_completed(completed + QStringList{u"salon"_qs, u"bus"_qs}, 1));
}

void TestContent::glossary_links_escape_and_link_known_words()
{
    const QMap<QString, QString> glossary{{u"elma"_qs, u"manzana"_qs}, {u"iki"_qs, u"dos"_qs}};
    // İki is looked up as iki: the key becomes the link target, while the shown text keeps its
    // case and mark, as in Elma!. The angle brackets stop <elma> from matching and are escaped, so
    // lesson text cannot turn into markup. A space follows each word, the last one too.
    const QString html = Content::linked_line(u"İki <elma>, Elma!"_qs, glossary);
    QCOMPARE(html, u"<a href=\"iki\">İki</a> &lt;elma&gt;, <a href=\"elma\">Elma!</a> "_qs);
}

void TestContent::recordings_are_named_by_venue_step_and_kind()
{
    // The file name joins venue, step and kind, here bakery_1_answer_female. For the language de
    // the path is empty, so a caller has to test for that before using it.
    QCOMPARE(Languages::recording(u"tr"_qs, u"bakery"_qs, 1, u"answer_female"_qs),
             u"modules/es-tr/speech/bakery_1_answer_female.mp3"_qs);
    QVERIFY(Languages::recording(u"de"_qs, u"bakery"_qs, 1, u"say"_qs).isEmpty());
    QCOMPARE(Languages::sex(7), u"male"_qs);
    QVERIFY(Languages::supports(u"tr"_qs, u"es"_qs));
    QVERIFY(!Languages::supports(u"tr"_qs, u"tr"_qs));
}

void TestContent::unknown_quest_lies_in_chapter_one()
{
    // An unknown id gives chapter 1, so the chapter alone does not tell it from a real chapter-one
    // quest.
    QCOMPARE(ChapterContent::quest_chapter(u"no_such_quest"_qs), 1);
    QCOMPARE(ChapterContent::quest_kind(u"no_such_quest"_qs), QString());
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestContent)
#include "tst_content.moc"
