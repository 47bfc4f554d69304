#include "platform/gui/stage.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Pixels of `a` and `b` (same size) whose colour differs by more than `tolerance` in a channel.
int differing(const QImage &a, const QImage &b, int tolerance)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            count += std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                     std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                     std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance;
    }
    return count;
}

QWidget *panel(QPushButton *&button, QLabel *&caption)
{
    auto *box = new QWidget;
    box->setStyleSheet(QStringLiteral("QWidget { background: #fffaf0; border-radius: 14px; }"
                                      "QPushButton { background: #f4e6d4; border: 1px solid "
                                      "#cbbf9e; border-radius: 9px; padding: 6px; }"
                                      "QPushButton:hover { background: #e8d3b8; }"));
    auto *layout = new QVBoxLayout(box);
    caption = new QLabel(QStringLiteral("Merhaba! Nereye gidiyorsunuz?"));
    button = new QPushButton(QStringLiteral("1  Dere Mahallesi'ne gidiyorum."));
    layout->addWidget(caption);
    layout->addWidget(button);
    return box;
}

// A caption that counts its paints.
class CountedLabel : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QLabel::paintEvent(event);
    }
};

} // namespace

class TestStage : public QObject {
    Q_OBJECT

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

private slots:
    // Catches seams in the controls' cached pictures: at fractional window scales, after parts
    // of a control changed (a caption, a hovered button), the window shows what an uncached
    // paint of the same controls shows, to within rounding.
    void changed_controls_show_no_seams_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1.0") << QSize(1600, 900);
        QTest::newRow("0.83") << QSize(1328, 747);
        QTest::newRow("1.2") << QSize(1920, 1080);
        QTest::newRow("0.71") << QSize(1137, 640);
    }
    void changed_controls_show_no_seams()
    {
        QFETCH(QSize, window);
        Stage stage;
        stage.resize(window);
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QPushButton *button = nullptr;
        QLabel *caption = nullptr;
        QGraphicsProxyWidget *proxy =
            stage.place(panel(button, caption), {203.3, 151.7}, {517, 161});
        QVERIFY(proxy->graphicsEffect());
        settle();
        // Parts change, each repainted the way the window repaints them: the caption's text,
        // then the button's hover state.
        caption->setText(QStringLiteral("İyi günler! Bilet lütfen."));
        settle();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        button->setAttribute(Qt::WA_UnderMouse, true);
        button->update();
        settle();
        // What the window holds now, against a whole uncached paint of the same controls.
        const QImage shown = stage.screen()->grabWindow(stage.winId()).toImage();
        proxy->setGraphicsEffect(nullptr);
        proxy->setCacheMode(QGraphicsItem::NoCache);
        stage.viewport()->repaint();
        const QImage direct = stage.screen()->grabWindow(stage.winId()).toImage();
        QCOMPARE(shown.size(), direct.size());
        QCOMPARE(differing(shown, direct, 2), 0);
    }

    // Catches controls added to the scene by others than `place` (speech bubbles) being drawn
    // without their cached picture.
    void controls_added_directly_get_their_picture()
    {
        Stage stage;
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QGraphicsProxyWidget *proxy =
            stage.stage_scene()->addWidget(new QLabel(QStringLiteral("Konuş")));
        stage.viewport()->repaint();
        QVERIFY(proxy->graphicsEffect());
    }

    // Catches a control under a full-screen picture (the bus journey) being painted every frame
    // for nothing, and, the other way, a control that still shows in part, or through a cover
    // that is fading, being left out.
    void controls_are_drawn_unless_wholly_covered_data()
    {
        QTest::addColumn<QRectF>("cover");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("wholly covered") << QRectF(0, 0, 1600, 900) << 255 << false;
        QTest::newRow("partly covered") << QRectF(0, 0, 300, 900) << 255 << true;
        QTest::newRow("under a fading cover") << QRectF(0, 0, 1600, 900) << 128 << true;
    }
    void controls_are_drawn_unless_wholly_covered()
    {
        QFETCH(QRectF, cover);
        QFETCH(int, alpha);
        QFETCH(bool, drawn);
        Stage stage;
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        auto *caption = new CountedLabel(QStringLiteral("Sonraki durak"));
        stage.place(caption, {200, 150}, {400, 100});
        auto *above = stage.stage_scene()->addRect(cover, Qt::NoPen, QColor(16, 36, 43, alpha));
        above->setZValue(1000);
        settle();
        caption->paints = 0;
        caption->setText(QStringLiteral("Sonraki durak: Dere Mahallesi"));
        settle();
        QCOMPARE(caption->paints > 0, drawn);
        // Uncovered, it shows again.
        delete above;
        caption->paints = 0;
        settle();
        QVERIFY(caption->paints > 0);
    }

    // Catches the frame-cost figures of the QA state going blind: every painted frame counts,
    // and only the last COST_WINDOW are kept.
    void frame_costs_follow_the_painted_frames()
    {
        Stage stage;
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        stage.reset_frame_cost();
        for (int i = 0; i < 5; ++i)
            stage.viewport()->repaint();
        Stage::FrameCost cost = stage.frame_cost();
        QCOMPARE(cost.frames, 5);
        QVERIFY(cost.worst_ms >= cost.mean_ms && cost.mean_ms > 0);
        for (int i = 0; i < Stage::COST_WINDOW + 10; ++i)
            stage.viewport()->repaint();
        QCOMPARE(stage.frame_cost().frames, Stage::COST_WINDOW);
    }

    // Catches a window that opens larger than a small screen (its side panel and bottom line
    // off-screen): on each screen the framed window lies inside the free area, keeps 16:9, and
    // every control placed anywhere on the design space shows inside the window.
    void windowed_window_fits_the_screen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("client");
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << QMargins(2, 28, 2, 2)
                                  << QSize(1226, 690);
        QTest::newRow("1366x768 with a panel")
            << QRect(0, 0, 1366, 728) << QMargins(1, 24, 1, 1) << QSize(1249, 703);
        QTest::newRow("1920x1080")
            << QRect(0, 0, 1920, 1080) << QMargins(2, 28, 2, 2) << QSize(1600, 900);
        QTest::newRow("second screen")
            << QRect(1920, 0, 1366, 768) << QMargins() << QSize(1365, 768);
    }

    void windowed_window_fits_the_screen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, client);
        const QRect place = Stage::windowed_geometry(available, frame);
        QCOMPARE(place.size(), client);
        QVERIFY(available.contains(place.marginsAdded(frame)));
        const QRect framed = place.marginsAdded(frame);
        QVERIFY(qAbs((framed.left() - available.left()) - (available.right() - framed.right())) <=
                1);

        Stage stage;
        stage.resize(place.size());
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        settle();
        const QRect window(QPoint(), stage.viewport()->size());
        for (const QPointF corner :
             {QPointF(0, 0), QPointF(Stage::WIDTH - 1, 0), QPointF(0, Stage::HEIGHT - 1),
              QPointF(Stage::WIDTH - 1, Stage::HEIGHT - 1)})
            QVERIFY2(window.contains(stage.to_window(corner)),
                     qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    }

    // Catches a Tab that leaves controls out or visits them out of reading order, a modal card
    // that lets the focus escape behind its cover, a ring missing around a control reached by
    // the keys (or drawn around one pressed with the mouse), and a rebuilt panel that drops the
    // keys instead of keeping their place.
    void tab_walks_the_controls_in_reading_order()
    {
        Stage stage;
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        stage.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        const auto button = [&](const QString &text, QPointF at, qreal z = 10) {
            auto *b = new QPushButton(text);
            return std::pair{b, stage.place(b, at, {160, 44}, z)};
        };
        auto [ajustes, p1] = button(u"Ajustes"_qs, {1300, 20});
        auto [misiones, p2] = button(u"Misiones"_qs, {1100, 20});
        auto [volver, p3] = button(u"Volver"_qs, {24, 115});
        auto [hidden, p4] = button(u"Oculto"_qs, {24, 400});
        p4->setVisible(false);
        settle();
        const auto tab = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, modifiers, u"\t"_qs);
            QCoreApplication::sendEvent(&stage, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, modifiers, u"\t"_qs);
            QCoreApplication::sendEvent(&stage, &release);
            settle();
            return qobject_cast<QPushButton *>(stage.focused_control());
        };
        QCOMPARE(stage.focus_order(), (QList<QWidget *>{misiones, ajustes, volver}));
        QCOMPARE(tab(), misiones);
        QVERIFY(stage.focus_ring_shown());
        QVERIFY(stage.focus_ring_rect().contains(p2->sceneBoundingRect().center()));
        QCOMPARE(tab(), ajustes);
        QCOMPARE(tab(), volver);
        QCOMPARE(tab(), misiones); // wraps around
        QCOMPARE(tab(Qt::ShiftModifier), volver);

        // A control rebuilt while it has the keys: its successor at the same place gets them.
        delete p3;
        auto [again, p5] = button(u"Volver"_qs, {24, 115});
        stage.viewport()->repaint();
        settle();
        QCOMPARE(stage.focused_control(), again);
        QVERIFY(stage.focus_ring_shown());

        // A modal card keeps the keys inside itself.
        auto *card = new QWidget;
        card->setProperty(Stage::MODAL, true);
        auto *column = new QVBoxLayout(card);
        auto *day = new QPushButton(u"Día"_qs);
        auto *save = new QPushButton(u"Guardar"_qs);
        column->addWidget(day);
        column->addWidget(save);
        QGraphicsProxyWidget *card_proxy = stage.place(card, {500, 300}, {300, 200}, 200);
        settle();
        QCOMPARE(stage.focus_order(), (QList<QWidget *>{day, save}));
        QCOMPARE(tab(), day);
        QCOMPARE(tab(), save);
        QCOMPARE(tab(), day);

        // The mouse focuses without a ring; Esc's release leaves nothing focused or ringed.
        const QPoint on_save = save->mapTo(card_proxy->widget(), save->rect().center());
        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {},
                          stage.to_window(card_proxy->mapToScene(QPointF(on_save))));
        settle();
        QCOMPARE(stage.focused_control(), save);
        QVERIFY(!stage.focus_ring_shown());
        stage.release_focus();
        stage.viewport()->repaint();
        settle();
        QVERIFY(!stage.focus_ring_shown());
        QVERIFY(!stage.stage_scene()->focusItem());
    }
};

QTEST_MAIN(TestStage)
#include "tst_stage.moc"
