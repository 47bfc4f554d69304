#include "root_fixture.h"

#include "app/conversation_screen.h"
#include "voice/speech.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QPushButton>

// The record button of an answered conversation step, run with no sound server at all (the
// screen tests' environment): it only explains, and the step is left as it was.
class TestVoiceCompare : public QObject {
    Q_OBJECT

private slots:
    void without_a_microphone_the_button_only_explains_data();
    void without_a_microphone_the_button_only_explains();
};

namespace {

QPushButton *record_button(RootFixture &f)
{
    for (QGraphicsItem *item : f.stage.stage_scene()->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->widget())
            continue;
        if (auto *b = proxy->widget()->findChild<QPushButton *>(QStringLiteral("record_voice")))
            return b;
    }
    return nullptr;
}

} // namespace

void TestVoiceCompare::without_a_microphone_the_button_only_explains_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("idle");
    QTest::addColumn<QString>("explained");
    QTest::newRow("es") << u"es"_qs << u"Grabar mi voz"_qs << u"🎙 Sin micrófono"_qs;
    QTest::newRow("tr") << u"tr"_qs << u"Sesimi kaydet"_qs << u"🎙 Mikrofon yok"_qs;
}

// Catches a press that changes the step, the score, the sound or the screen when no microphone
// opens, or a button that stays silent about why nothing happened.
void TestVoiceCompare::without_a_microphone_the_button_only_explains()
{
    QFETCH(QString, language);
    QFETCH(QString, idle);
    QFETCH(QString, explained);
    RootFixture f;
    f.session().set_language(language);
    f.root->_open_venue(u"market"_qs);
    f.settle();
    // Not offered before the step is answered: the right sentence is not known yet.
    QVERIFY(!record_button(f));
    const QJsonObject L = Content::lesson(u"market"_qs, 0);
    f.root->_submit(L.value(u"choices").toArray().at(L.value(u"correct").toInt()).toString());
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QPushButton *record = record_button(f);
    QVERIFY(record);
    QCOMPARE(record->text(), idle);

    const QJsonObject before = f.root->qa_state();
    const QByteArray saved = f.profile().file_bytes();
    const QStringList played = f.root->voice->played();
    record->click();
    f.settle();
    QJsonObject after = f.root->qa_state();
    QCOMPARE(after.value(u"voice_take").toString(), u"no_microphone"_qs);
    QCOMPARE(record->text(), explained);
    QVERIFY(!record->toolTip().isEmpty());
    for (const char *key :
         {"tab", "stage", "answered", "points", "events", "completed", "toast", "typing", "locked"})
        QVERIFY2(after.value(QLatin1String(key)) == before.value(QLatin1String(key)), key);
    QCOMPARE(f.profile().file_bytes(), saved);
    QCOMPARE(f.root->voice->played(), played);

    // A redraw of the same step keeps the explanation; the next step starts afresh.
    f.root->render_side();
    f.settle();
    QCOMPARE(record_button(f)->text(), explained);
    f.root->_next();
    f.settle();
    QCOMPARE(f.root->conversation->stage, 1);
    QCOMPARE(f.root->qa_state().value(u"voice_take").toString(), u"idle"_qs);
}

QTEST_MAIN(TestVoiceCompare)
#include "tst_voice_compare.moc"
