#include "root_fixture.h"

#include "widgets/letter_row.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Presses a key as a finger would: a touch point pressed and lifted at its centre.
void touch(QWidget *window, QWidget *key)
{
    static QPointingDevice *screen = QTest::createTouchDevice();
    const QPoint at = key->mapTo(window, key->rect().center());
    QTest::touchEvent(window, screen).press(0, at, window);
    QTest::touchEvent(window, screen).release(0, at, window);
}

} // namespace

class TestLetterRow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setStyleSheet(Theme::make_theme()); }
    void pressing_a_letter_types_it_at_the_cursor_data();
    void pressing_a_letter_types_it_at_the_cursor();
    void row_fits_the_player_bubble_data();
    void row_fits_the_player_bubble();
};

void TestLetterRow::pressing_a_letter_types_it_at_the_cursor_data()
{
    QTest::addColumn<bool>("by_touch");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selected"); // characters selected before the cursor
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor_after");

    QTest::newRow("mouse, inside a word")
        << false << u"Teekkür ederim"_qs << 2 << 0 << u"ş"_qs << u"Teşekkür ederim"_qs << 3;
    QTest::newRow("touch, inside a word")
        << true << u"Teekkür ederim"_qs << 2 << 0 << u"ş"_qs << u"Teşekkür ederim"_qs << 3;
    QTest::newRow("at the end") << false << u"Hayir, teşekkürler. Bir ka"_qs << 26 << 0 << u"ğ"_qs
                                << u"Hayir, teşekkürler. Bir kağ"_qs << 27;
    QTest::newRow("over a selection")
        << false << u"Hayir"_qs << 4 << 1 << u"ı"_qs << u"Hayır"_qs << 4;
    QTest::newRow("capital dotted I")
        << false << u"ki elma"_qs << 0 << 0 << u"İ"_qs << u"İki elma"_qs << 1;
}

// Catches a key that steals the focus (the next typed letter would go nowhere), appends at the
// end instead of at the cursor, ignores a selection, or does not answer a touch.
void TestLetterRow::pressing_a_letter_types_it_at_the_cursor()
{
    QFETCH(bool, by_touch);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selected);
    QFETCH(QString, letter);
    QFETCH(QString, expected);
    QFETCH(int, cursor_after);

    QWidget window;
    auto *box = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *row = new LetterRow(field);
    box->addWidget(field);
    box->addWidget(row);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setText(text);
    field->setFocus();
    if (selected > 0)
        field->setSelection(cursor, -selected);
    else
        field->setCursorPosition(cursor);
    QTRY_VERIFY(field->hasFocus());

    QPushButton *key = row->key(letter);
    QVERIFY(key);
    QSignalSpy inserted(row, &LetterRow::inserted);
    if (by_touch)
        touch(&window, key);
    else
        QTest::mouseClick(key, Qt::LeftButton);
    QCOMPARE(field->text(), expected);
    QCOMPARE(field->cursorPosition(), cursor_after);
    QVERIFY(field->hasFocus());
    QCOMPARE(inserted.size(), 1);

    // Typing goes on in the field.
    QTest::keyClicks(field, u"e"_qs);
    QCOMPARE(field->text(), expected.left(cursor_after) + u'e' + expected.mid(cursor_after));
}

void TestLetterRow::row_fits_the_player_bubble_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("venue");
    QTest::newRow("chapter 1, 460 px bubble") << 1 << u"market"_qs;
    QTest::newRow("chapter 4, 540 px bubble") << 4 << u"glasshouse"_qs;
    QTest::newRow("chapter 7 stop, 460 px bubble") << 7 << u"southbank_stop"_qs;
}

// The row under the answer field of the real conversation, as the screen places it. Catches
// keys that are clipped or pushed outside the bubble at a chapter's bubble width; the
// screenshots in build/…/artefacts are for a look by eye.
void TestLetterRow::row_fits_the_player_bubble()
{
    QFETCH(int, chapter);
    QFETCH(QString, venue);
    RootFixture f;
    Content::chapter = chapter;
    f.root->_open_venue(venue);
    f.settle();
    QAbstractButton *type = button_with(f.stage, u"Escribir mi respuesta"_qs);
    QVERIFY(type);
    type->click();
    f.settle();
    QLineEdit *field = f.root->conversation->answer_field;
    QVERIFY(field);
    auto *box = qobject_cast<QBoxLayout *>(field->parentWidget()->layout());
    QVERIFY(box);
    auto *row = new LetterRow(field);
    box->insertWidget(box->indexOf(field) + 1, row);
    f.settle();
    f.step(0.5);

    QWidget *bubble = field->window();
    const QRect inside =
        bubble->rect().adjusted(Bubble::MARGIN, Bubble::MARGIN, -Bubble::MARGIN, -Bubble::MARGIN);
    for (const QString &letter : LetterRow::letters()) {
        QPushButton *key = row->key(letter);
        QVERIFY(key && key->isVisible());
        const QRect at(key->mapTo(bubble, QPoint(0, 0)), key->size());
        QVERIFY2(inside.contains(at), qPrintable(letter + u" lies outside the bubble"_qs));
        QVERIFY2(key->width() >= key->fontMetrics().horizontalAdvance(letter) + 8,
                 qPrintable(letter));
        // A key a finger can hit.
        QCOMPARE(key->size(), QSize(LetterRow::KEY_WIDTH, LetterRow::KEY_HEIGHT));
    }
    QTest::mouseClick(row->key(u"ş"_qs), Qt::LeftButton);
    QVERIFY(field->text().endsWith(u"ş"_qs));

    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR "/artefacts");
    QDir().mkpath(dir);
    QVERIFY(
        f.stage.snapshot().save(dir + QStringLiteral("/letter-row-chapter%1.png").arg(chapter)));
    Content::chapter = 1;
}

QTEST_MAIN(TestLetterRow)
#include "tst_letter_row.moc"
