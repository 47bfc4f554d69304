#include "widgets/screen_kit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// Labels get their own colour rule only when they are first polished, after being moved into
// their panel; these catch a label that shows the panel's colour instead, or one whose rule set
// by the screen in between is overwritten.
class TestScreenKit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setStyleSheet(Theme::make_theme()); }

    void a_label_keeps_its_own_colour_in_a_dark_panel_data()
    {
        QTest::addColumn<QColor>("asked");
        QTest::addColumn<QString>("later_sheet");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("muted") << Theme::MUTED << QString() << Theme::MUTED;
        QTest::newRow("ink") << Theme::INK << QString() << Theme::INK;
        QTest::newRow("sheet set before showing")
            << Theme::MUTED << QStringLiteral("color: #123456;") << QColor(0x12, 0x34, 0x56);
    }

    void a_label_keeps_its_own_colour_in_a_dark_panel()
    {
        QFETCH(QColor, asked);
        QFETCH(QString, later_sheet);
        QFETCH(QColor, shown);
        Stage stage;
        ScreenKit kit(&stage);
        QLabel *label = kit.label(QStringLiteral("Merhaba"), 17, asked);
        if (!later_sheet.isEmpty())
            label->setStyleSheet(later_sheet);
        // Moved twice before it is shown, as a screen builds it: into a row, then a panel.
        QWidget *row = kit.row({label});
        QFrame *panel = kit.dark_panel();
        (new QVBoxLayout(panel))->addWidget(row);
        kit.fixed(panel, {100, 100}, {400, 120});
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QCOMPARE(label->palette().color(QPalette::WindowText), shown);
        // Its text really is drawn in that colour, not the panel's light one.
        const QImage drawn = label->grab().toImage();
        bool found = false;
        for (int y = 0; y < drawn.height() && !found; ++y)
            for (int x = 0; x < drawn.width() && !found; ++x)
                found = drawn.pixelColor(x, y).rgb() == shown.rgb();
        QVERIFY2(found, "no pixel of the label's colour");
    }
};

QTEST_MAIN(TestScreenKit)
#include "tst_screen_kit.moc"
