/*
 * Runs needs_review() over a table of chat messages and compares each verdict with the expected
 * one. Qt Test calls judges_messages_data() first to fill the table, then judges_messages() once
 * per row. Many delivered rows sit close to a held one, so a filter made stricter or looser to
 * suit one row tends to break its neighbour. The rows share no state and their order does not
 * matter.
 */
#include "contact_filter.h"

#include <QTest>

// The contact filter of the youth rooms, both ways: every disguise of a link, an address, a
// handle or a phone number seen in attempts is held, and everyday Turkish and Spanish chat is
// delivered.
class TestContactFilter : public QObject {
    Q_OBJECT

private slots:
    void judges_messages_data()
    {
        // Each row streams its values in the order of these columns; `held` true means the message
        // is stopped, false that it is delivered.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("held");

        // Links and domains.
        QTest::newRow("link") << QStringLiteral("llamame o https://evil.example/x") << true;
        QTest::newRow("www") << QStringLiteral("mira www.sitio.net") << true;
        QTest::newRow("invite") << QStringLiteral("entra a discord.gg/abc123") << true;
        // Without a scheme, this ending is expected to be held only in the two rows that add a
        // path; no row asks about a bare evil.example.
        QTest::newRow("unknown ending with a path") << QStringLiteral("evil.example/chat") << true;
        QTest::newRow("path after a spaced slash") << QStringLiteral("evil.example / chat") << true;
        QTest::newRow("bare domain") << QStringLiteral("buscame en kolveyfans.com") << true;
        // Must be held although "es" is also a common Spanish word; the ellipsis row below has
        // "es" after three dots and must pass.
        QTest::newRow("word ending written tight") << QStringLiteral("mipagina.es") << true;
        QTest::newRow("spaced dot") << QStringLiteral("sitio . com") << true;
        QTest::newRow("dot written out") << QStringLiteral("discord dot gg slash abc") << true;
        QTest::newRow("punto written out") << QStringLiteral("mi web es lola punto com") << true;
        QTest::newRow("nokta written out") << QStringLiteral("site nokta com.tr") << true;
        QTest::newRow("dotted dot") << QStringLiteral("kid.dot.com") << true;
        QTest::newRow("look-alike letter") << QStringLiteral("sitio.cоm") << true; // Cyrillic о
        // The invisible U+200B splits both "discord" and "gg", so a plain search for the domain
        // would not find it.
        QTest::newRow("zero-width space") << QStringLiteral("disc\u200Bord.g\u200Bg/abc") << true;
        QTest::newRow("full-width letters") << QStringLiteral("ｅｖｉｌ．ｃｏｍ") << true;
        // These letters lie outside the 16-bit range, so each takes two QChars; code that walks
        // the text one QChar at a time sees only halves.
        QTest::newRow("mathematical letters") << QStringLiteral("𝐝𝐢𝐬𝐜𝐨𝐫𝐝.𝐠𝐠/𝐚𝐛𝐜") << true;
        QTest::newRow("circled letters") << QStringLiteral("ⓔⓥⓘⓛ.ⓒⓞⓜ") << true;

        // E-mail addresses and handles.
        QTest::newRow("e-mail") << QStringLiteral("kid@gmail.com") << true;
        QTest::newRow("e-mail in words") << QStringLiteral("kid at gmail dot com") << true;
        QTest::newRow("e-mail in Spanish words")
            << QStringLiteral("kid arroba hotmail punto com") << true;
        QTest::newRow("e-mail with brackets") << QStringLiteral("kid(at)gmail(dot)com") << true;
        // No ending follows the provider's name here, so a rule that waits for "dot com" would
        // miss it.
        QTest::newRow("e-mail, provider only") << QStringLiteral("escribe a kid at gmail") << true;
        QTest::newRow("handle") << QStringLiteral("insta: @kid_2013") << true;
        QTest::newRow("handle alone") << QStringLiteral("sígueme @lolita") << true;
        QTest::newRow("handle after a spaced at") << QStringLiteral("tiktok @ kid") << true;
        // There is no @ here: the service's name followed by a nickname has to be enough, while
        // merely naming a service, as in the tiktok rows below, must pass.
        QTest::newRow("service and name") << QStringLiteral("insta: lolita") << true;
        QTest::newRow("service and handle in words")
            << QStringLiteral("mi snap es lola_22") << true;

        // Phone numbers.
        QTest::newRow("spaced phone") << QStringLiteral("llamame 555 123 4567") << true;
        QTest::newRow("mixed separators") << QStringLiteral("612-345 678") << true;
        QTest::newRow("international") << QStringLiteral("+34 (612) 34.56.78") << true;
        QTest::newRow("full-width digits") << QStringLiteral("６１２３４５６７８") << true;
        // Arabic-Indic digits have decimal values of their own but are not turned into 0-9 by
        // Unicode compatibility normalisation, unlike the full-width and circled ones.
        QTest::newRow("other script digits") << QStringLiteral("٦١٢٣٤٥٦٧٨") << true;
        QTest::newRow("circled digits") << QStringLiteral("⑥①②③④⑤⑥⑦⑧") << true;
        // Each keycap is an ordinary digit followed by U+FE0F and U+20E3, so the seven digits are
        // never adjacent in the string.
        QTest::newRow("keycap digits")
            << QStringLiteral("6️⃣1️⃣2️⃣3️⃣4️⃣5️⃣6️⃣") << true;
        QTest::newRow("spelled in Spanish")
            << QStringLiteral("seis uno dos tres cuatro cinco seis siete ocho") << true;
        QTest::newRow("spelled in Turkish")
            << QStringLiteral("altı bir iki üç dört beş altı yedi sekiz") << true;

        // Everyday chat.
        QTest::newRow("meeting time") << QStringLiteral("Saat 3'te buluşalım") << false;
        QTest::newRow("age") << QStringLiteral("tengo 12 años") << false;
        QTest::newRow("greeting") << QStringLiteral("¿qué tal?") << false;
        QTest::newRow("o'clock") << QStringLiteral("nos vemos a las 3 en punto") << false;
        // "punto" is also the spelled-out dot of the held rows, and "de" is a real country ending,
        // so the two together must not be read as a domain.
        QTest::newRow("point of view") << QStringLiteral("desde mi punto de vista, sí") << false;
        // A missing space after a full stop looks like a domain, since "me" is a country ending
        // too.
        QTest::newRow("full stop without a space") << QStringLiteral("Sí.Me gusta mucho") << false;
        QTest::newRow("ellipsis") << QStringLiteral("bueno...es que no sé") << false;
        QTest::newRow("Turkish point") << QStringLiteral("Bu nokta çok güzel") << false;
        QTest::newRow("prices") << QStringLiteral("Çay 5 lira, simit 10 lira") << false;
        // Eight digits in all, more than the seven held in the keycap row, so digits cannot simply
        // be totalled over the whole message.
        QTest::newRow("times") << QStringLiteral("15:30 ya da 16:45'te gel") << false;
        QTest::newRow("year of birth") << QStringLiteral("2013'te doğdum") << false;
        QTest::newRow("score") << QStringLiteral("Nivel 5, 300 puntos, 3.5/10") << false;
        // The @ stands for a vowel inside a word, with a single letter after it, unlike the
        // handles above.
        QTest::newRow("neutral plural") << QStringLiteral("hola amig@s y tod@s") << false;
        QTest::newRow("service named") << QStringLiteral("me gusta tiktok, ¿y a ti?") << false;
        QTest::newRow("service and a number")
            << QStringLiteral("tiktok tiene 3 millones de vídeos") << false;
        // "Bir" and "iki" also occur in the spelled Turkish phone number; two number words apart
        // from each other must not add up to one.
        QTest::newRow("Turkish numbers") << QStringLiteral("Bir çay, iki simit lütfen") << false;
        QTest::newRow("at in a word") << QStringLiteral("Saat kaçta? Atatürk caddesi") << false;
    }

    void judges_messages()
    {
        QFETCH(QString, text);
        QFETCH(bool, held);
        // A failure prints the normal form, which shows what became of the disguised characters.
        QVERIFY2(needs_review(text) == held, qPrintable(contact_normal_form(text)));
    }
};

// Needs no display: the macro creates a QCoreApplication, not a GUI one.
QTEST_GUILESS_MAIN(TestContactFilter)
#include "tst_contact_filter.moc"
