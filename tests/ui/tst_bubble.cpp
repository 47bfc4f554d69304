#include "bubble_check.h"
#include "platform/gui/app_resources.h"
#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "widgets/bubble.h"
#include <QGraphicsPixmapItem>

#include <QApplication>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

const QColor TAIL_FILL(255, 0, 0);
const QColor TAIL_EDGE(0, 0, 255);
const QPointF AT(400, 300);
const QSize SIZE(300, 150);

// Lets the deferred layouts and fits run.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QLabel *paragraph(const QString &text, int size = 18)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(UiFont::font(size));
    return label;
}

QImage render(QGraphicsScene &scene)
{
    QImage image(Stage::WIDTH, Stage::HEIGHT, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), QRectF(0, 0, Stage::WIDTH, Stage::HEIGHT));
    return image;
}

bool is_tail_fill(QColor c)
{
    return c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// The ground under the bubbles: counts the presses that reach it.
class Ground : public QGraphicsRectItem {
public:
    Ground()
        : QGraphicsRectItem(0, 0, Stage::WIDTH, Stage::HEIGHT)
    {
        setZValue(-100);
    }
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// A bubble with `lines` wrapped lines of content, placed at AT in `scene`.
BubbleParts filled_bubble(QGraphicsScene &scene, int lines)
{
    BubbleParts parts = make_bubble(&scene, AT, 460, AT + QPointF(-60, 80));
    for (int i = 0; i < lines; ++i)
        parts.box->addWidget(
            paragraph(QStringLiteral("Satır %1: Bugün pazarda taze domates ve biber var.").arg(i)));
    settle();
    return parts;
}

// Words of the chapters' lines, to build texts of a chosen width.
const QStringList WORDS = QStringLiteral("Merhaba bugün otobüs durağında aktarma yapmak istiyorum "
                                         "lütfen Porsuk Kıyısı'na giden hattı söyler "
                                         "misiniz bisiklet kiralamak için kaç lira ödemem "
                                         "gerekiyor teşekkür ederim çok güzel bir gün")
                              .split(u' ');

// Words from `first` on, as many as fit in `max_px` at `size`; "" when that is under `min_px`.
QString text_of_width(int size, int min_px, int max_px, int first = 0)
{
    const QFontMetrics metrics(UiFont::font(size));
    QString text;
    for (int i = first;; ++i) {
        const QString next =
            text.isEmpty() ? WORDS.at(i % WORDS.size()) : text + u' ' + WORDS.at(i % WORDS.size());
        if (metrics.horizontalAdvance(next) > max_px)
            break;
        text = next;
    }
    return metrics.horizontalAdvance(text) >= min_px ? text : QString();
}

// A line between `min_px` and `max_px` wide, from the first word that gives one.
QString line_between(int size, int min_px, int max_px)
{
    for (int first = 0; first < WORDS.size(); ++first)
        if (const QString text = text_of_width(size, min_px, max_px, first); !text.isEmpty())
            return text;
    return {};
}

// A choice as the screens show it: numbered, on two lines that each fit the button.
QPushButton *choice_button(int number, int inner_width, int first_word)
{
    const QString one = text_of_width(19, 0, inner_width - 90, first_word);
    const QString two = text_of_width(19, 0, inner_width - 90, first_word + 7);
    auto *button = new QPushButton(QStringLiteral("%1   %2\n%3").arg(number).arg(one, two));
    button->setFont(UiFont::font(19));
    button->setMinimumHeight(53);
    return button;
}

// The wrong-answer feedback, three lines at 17 px.
QLabel *feedback_line()
{
    return paragraph(
        QStringLiteral(
            "Vamos a intentarlo de nuevo. Pregunta por el transbordo al centro. También puede "
            "haber otras formas correctas; este bot entiende un conjunto limitado de frases. "
            "Prueba una respuesta sugerida."),
        17);
}

bool inside(const QWidget *w, const QWidget *ancestor)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

class BubbleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(AppResources::mount()); }

    void tail_points_at_the_tip_data()
    {
        QTest::addColumn<QPointF>("tip");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QPolygonF>("triangle"); // empty: no tail

        const QPolygonF none;
        QTest::newRow("inside") << QPointF(150, 75) << true << none;
        QTest::newRow("on the bottom line") << QPointF(150, 150) << true << none;
        QTest::newRow("below") << QPointF(150, 170) << true
                               << QPolygonF({{138, 149}, {150, 170}, {162, 149}});
        QTest::newRow("below, base clamped to the corner")
            << QPointF(290, 200) << true << QPolygonF({{266, 149}, {290, 200}, {290, 149}});
        QTest::newRow("(-10, -10) takes the left edge")
            << QPointF(-10, -10) << true << QPolygonF({{1, 13}, {-10, -10}, {1, 37}});
        QTest::newRow("left, 140 px from the base")
            << QPointF(-139, 75) << true << QPolygonF({{1, 63}, {-139, 75}, {1, 87}});
        QTest::newRow("left, 141 px from the base") << QPointF(-140, 75) << true << none;
        QTest::newRow("right") << QPointF(400, 10) << true
                               << QPolygonF({{299, 13}, {400, 10}, {299, 37}});
        QTest::newRow("above") << QPointF(10, -50) << true
                               << QPolygonF({{10, 0}, {10, -50}, {34, 0}});
        QTest::newRow("below, 140 px")
            << QPointF(150, 289) << true << QPolygonF({{138, 149}, {150, 289}, {162, 149}});
        QTest::newRow("below, 141 px") << QPointF(150, 290) << true << none;
        QTest::newRow("tail switched off") << QPointF(-10, -10) << false << none;
    }

    // Checks the geometry and what is really drawn in the scene. Catches a wrong edge order
    // (above-left must use the left edge), base clamps or offsets, the 140 px limit off by one,
    // a tip on the bottom line drawing a sliver, and a tail computed but painted elsewhere,
    // clipped to the bubble's rectangle, or painted while switched off.
    void tail_points_at_the_tip()
    {
        QFETCH(QPointF, tip);
        QFETCH(bool, shown);
        QFETCH(QPolygonF, triangle);

        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        auto *bubble = new Bubble;
        bubble->set_tail_colors(TAIL_FILL, TAIL_EDGE);
        bubble->set_panel_colors(QColor(0xf9, 0xf6, 0xed), QColor(0xba, 0xad, 0x8b));
        bubble->resize(SIZE);
        bubble->place(&scene, AT);
        bubble->set_show_tail(shown);
        bubble->set_tip(tip);
        settle();
        QCOMPARE(bubble->size(), SIZE);
        QCOMPARE(bubble->tail(), triangle);

        const QImage image = render(scene);
        if (triangle.isEmpty()) {
            // A tail reaches at most 140 px beyond the bubble.
            const QRect around = QRectF(AT, QSizeF(SIZE)).adjusted(-150, -150, 150, 150).toRect();
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    QVERIFY2(!is_tail_fill(image.pixelColor(x, y)),
                             qPrintable(QStringLiteral("tail at %1,%2").arg(x).arg(y)));
            return;
        }
        const QPointF centre = AT + (triangle[0] + triangle[1] + triangle[2]) / 3.0;
        QVERIFY2(is_tail_fill(image.pixelColor(centre.toPoint())),
                 qPrintable(image.pixelColor(centre.toPoint()).name()));
        // The fill has no blue and the side runs outside the panel: blue there is the outline.
        const QPointF side = AT + (triangle[0] + triangle[1]) / 2.0;
        const QColor stroke = image.pixelColor(int(side.x()), int(side.y()));
        QVERIFY2(stroke.blue() > 80, qPrintable(stroke.name(QColor::HexArgb)));
    }

    // The tail follows the tip when it moves, including the part outside the old bounds.
    // Catches a proxy whose bounds stay at the old tail, so the new tail is never repainted.
    void tail_follows_a_moving_tip()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        auto *bubble = new Bubble;
        bubble->set_tail_colors(TAIL_FILL, TAIL_EDGE);
        bubble->resize(SIZE);
        QGraphicsProxyWidget *proxy = bubble->place(&scene, AT);
        bubble->set_tip({-100, 75});
        QVERIFY(proxy->boundingRect().contains(QPointF(-99, 75)));
        bubble->set_tip({150, 260});
        QVERIFY(proxy->boundingRect().contains(QPointF(150, 259)));
        QVERIFY(!proxy->boundingRect().contains(QPointF(-99, 75)));
        const QImage image = render(scene);
        QVERIFY(is_tail_fill(image.pixelColor((AT + QPointF(150, 200)).toPoint())));
        QVERIFY(!is_tail_fill(image.pixelColor((AT + QPointF(-60, 75)).toPoint())));
    }

    // Catches an uncapped bubble that keeps its first height, or measures wrapped text at the
    // wrong width so the last line is cut off.
    void uncapped_bubble_grows_with_its_content()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = filled_bubble(scene, 3);
        QCOMPARE(parts.bubble->width(), 460);
        QCOMPARE(parts.content->minimumWidth(), 428);
        QCOMPARE(parts.bubble->tip(), QPointF(-60, 80));
        QCOMPARE(parts.proxy->pos(), AT);
        const int three = parts.bubble->height();
        QVERIFY(three > 3 * 40);
        const auto labels = parts.content->findChildren<QLabel *>();
        for (QLabel *label : labels)
            QVERIFY(label->height() >= label->heightForWidth(label->width()));

        QSignalSpy resized(parts.bubble, &Bubble::resized);
        parts.box->addWidget(paragraph(QStringLiteral("Bir satır daha.")));
        settle();
        QVERIFY(parts.bubble->height() > three);
        QCOMPARE(parts.bubble->height(), parts.content->height() + 2 * Bubble::MARGIN);
        QVERIFY(!resized.isEmpty());
    }

    // Catches an uncapped bubble that keeps its largest height: hiding a line (the translation)
    // must give the room back, as must a footer button that is hidden.
    void uncapped_bubble_follows_its_content_both_ways()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = filled_bubble(scene, 2);
        QLabel *translation =
            paragraph(QStringLiteral("¿Quieres tomates? Hoy están muy frescos y baratos."), 18);
        translation->setVisible(false);
        parts.box->addWidget(translation);
        settle();
        const int plain = parts.bubble->height();
        translation->setVisible(true);
        settle();
        QVERIFY(parts.bubble->height() > plain);
        translation->setVisible(false);
        settle();
        QCOMPARE(parts.bubble->height(), plain);

        auto *next = new QPushButton(QStringLiteral("Continuar →"));
        next->setMinimumHeight(40);
        parts.bubble->footer()->addWidget(next);
        settle();
        QCOMPARE(parts.bubble->height(), plain + Bubble::FOOTER_SPACING + next->height());
        QCOMPARE(parts.bubble->height(), parts.content->height() +
                                             parts.bubble->footer_widget()->height() +
                                             2 * Bubble::MARGIN);
        QVERIFY(BubbleCheck::problems(parts.bubble).isEmpty());
        next->setVisible(false);
        settle();
        QCOMPARE(parts.bubble->height(), plain + Bubble::FOOTER_SPACING);
    }

    // The widths and caps of the chapters' bubbles.
    void fit_measures_the_content_exactly_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("cap");
        QTest::newRow("garden, player") << 540 << 350.0;
        QTest::newRow("garden, keeper") << 520 << 300.0;
        QTest::newRow("garden guide, keeper") << 520 << 250.0;
        QTest::newRow("harbour, player") << 460 << 440.0;
        QTest::newRow("far stop, player") << 460 << 340.0;
        QTest::newRow("far stop, keeper") << 480 << 330.0;
        QTest::newRow("harbour, keeper") << 500 << 330.0;
    }

    // A sentence that fits the text's width but not the content box's minimum width: measured
    // at the wrong width, the bubble came out a line short, grew a scroll bar it did not need
    // and squeezed the next button to a strip. Catches any difference between the height the
    // fit measures and the one the content is laid out at.
    void fit_measures_the_content_exactly()
    {
        QFETCH(int, width);
        QFETCH(qreal, cap);
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = make_bubble(&scene, AT, width, AT + QPointF(-60, 80), true);
        const int inner = width - 2 * Bubble::MARGIN;
        const QString answer = line_between(25, width - 44, inner - 2);
        QVERIFY2(!answer.isEmpty(), "no sentence of the width wanted");
        parts.box->addWidget(paragraph(QStringLiteral("TÚ"), 15));
        parts.box->addWidget(
            paragraph(QStringLiteral("✓ Tu respuesta correcta se ha guardado"), 15));
        QLabel *line = paragraph(answer, 25);
        parts.box->addWidget(line);
        auto *listen = new QPushButton(QStringLiteral("↻ Escuchar mi respuesta"));
        listen->setMinimumHeight(40);
        parts.box->addWidget(listen);
        auto *next = new QPushButton(QStringLiteral("Continuar →"));
        next->setMinimumHeight(40);
        parts.box->addWidget(next);
        settle();
        const int uncapped = parts.bubble->height();
        QCOMPARE(line->height(), line->heightForWidth(inner)); // one line

        parts.bubble->limit_height(cap);
        settle();
        QScrollArea *scroll = parts.bubble->scroll_area();
        QVERIFY(!scroll->verticalScrollBar()->isVisibleTo(parts.bubble));
        QCOMPARE(parts.bubble->height(), uncapped);
        QCOMPARE(parts.content->height(), scroll->viewport()->height());
        QCOMPARE(parts.content->width(), inner);
        const QStringList problems = BubbleCheck::problems(parts.bubble);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void footer_is_never_scrolled_or_cut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("cap");
        QTest::addColumn<int>("paragraphs"); // long lines of text above the footer
        QTest::addColumn<bool>(
            "choices"); // the player's three choices, else the keeper's two buttons

        QTest::newRow("far stop, player") << 460 << 340.0 << 2 << true;
        QTest::newRow("harbour, player") << 460 << 440.0 << 3 << true;
        QTest::newRow("garden, player") << 540 << 350.0 << 3 << true;
        QTest::newRow("harbour, player, short text") << 460 << 440.0 << 1 << true;
        QTest::newRow("far stop, keeper") << 480 << 330.0 << 6 << false;
        QTest::newRow("harbour, keeper") << 500 << 330.0 << 5 << false;
        QTest::newRow("garden guide, keeper") << 520 << 250.0 << 5 << false;
        QTest::newRow("garden, keeper, short text") << 520 << 300.0 << 1 << false;
    }

    // Long text, three long choices and the wrong-answer feedback (or the keeper's quest and
    // travel buttons) at the chapters' widths and caps. Catches buttons or feedback scrolled
    // out of view or cut by the cap, a bubble taller than its cap while the text could scroll,
    // a text area squeezed away by a tall footer, and a scroll bar shown for text that fits.
    void footer_is_never_scrolled_or_cut()
    {
        QFETCH(int, width);
        QFETCH(qreal, cap);
        QFETCH(int, paragraphs);
        QFETCH(bool, choices);
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = make_bubble(&scene, AT, width, AT + QPointF(-60, 80), choices);
        const int inner = width - 2 * Bubble::MARGIN;
        for (int i = 0; i < paragraphs; ++i)
            parts.box->addWidget(paragraph(text_of_width(25, 0, 2 * inner, 3 * i), 25));
        QVBoxLayout *footer = parts.bubble->footer();
        QLabel *feedback = nullptr;
        if (choices) {
            for (int i = 1; i <= 3; ++i)
                footer->addWidget(choice_button(i, inner, 5 * i));
            footer->addWidget(new QPushButton(QStringLiteral("Escribir mi respuesta…")));
            feedback = feedback_line();
            footer->addWidget(feedback);
        } else {
            footer->addWidget(
                new QPushButton(QStringLiteral("★ Misión de descubrimiento · +25 puntos")));
            footer->addWidget(new QPushButton(QStringLiteral("Viajar a otro barrio →")));
        }
        parts.bubble->limit_height(cap);
        settle();

        QScrollArea *scroll = parts.bubble->scroll_area();
        QWidget *below = parts.bubble->footer_widget();
        QVERIFY(!inside(below, scroll));
        for (QPushButton *b : below->findChildren<QPushButton *>())
            QVERIFY(!inside(b, scroll));
        const QStringList problems = BubbleCheck::problems(parts.bubble, feedback);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        const int text = parts.content->heightForWidth(parts.content->width());
        const int room = int(cap) - 2 * Bubble::MARGIN - below->height();
        const bool scrolls = scroll->verticalScrollBar()->isVisibleTo(parts.bubble);
        QCOMPARE(parts.bubble->height(), scroll->height() + below->height() + 2 * Bubble::MARGIN);
        QCOMPARE(scrolls, text > scroll->viewport()->height());
        if (!scrolls) {
            QVERIFY(parts.bubble->height() <= cap);
            QCOMPARE(scroll->height(), text);
        } else if (room >= Bubble::MIN_CONTENT_HEIGHT) {
            QCOMPARE(parts.bubble->height(), int(cap));
        } else {
            // The cap leaves no room for the text: the bubble grows, the text keeps a little.
            QCOMPARE(scroll->height(), Bubble::MIN_CONTENT_HEIGHT);
        }
    }

    // Catches a capped bubble that does not fit again when its footer changes: the feedback
    // written after a wrong answer must show in full.
    void footer_changes_are_fitted_again()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = filled_bubble(scene, 1);
        QLabel *feedback = paragraph({}, 17);
        parts.bubble->footer()->addWidget(feedback);
        parts.bubble->limit_height(440);
        settle();
        const int before = parts.bubble->height();
        const std::unique_ptr<QLabel> sample(feedback_line());
        feedback->setText(sample->text());
        settle();
        QVERIFY(parts.bubble->height() > before + 2 * 17);
        QVERIFY(parts.bubble->height() <= 440);
        const QStringList problems = BubbleCheck::problems(parts.bubble, feedback);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The check the screen sweeps rely on must see what a learner cannot: buttons scrolled out
    // of the text area, a button squeezed to a strip, a line cut short.
    void check_reports_what_cannot_be_seen()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = filled_bubble(scene, 8);
        for (int i = 1; i <= 3; ++i) {
            auto *b = new QPushButton(QStringLiteral("%1   Elige").arg(i));
            b->setMinimumHeight(53);
            parts.box->addWidget(b);
        }
        auto *strip = new QPushButton(QStringLiteral("Completar misión →"));
        strip->setFixedHeight(10);
        parts.bubble->footer()->addWidget(strip);
        auto *unwrapped = new QLabel(line_between(25, 300, 400));
        unwrapped->setFont(UiFont::font(25));
        unwrapped->setMaximumWidth(200);
        parts.bubble->footer()->addWidget(unwrapped);
        parts.bubble->limit_height(300);
        settle();
        QVERIFY(!unwrapped->text().isEmpty());
        const QString found = BubbleCheck::problems(parts.bubble).join(u'\n');
        QVERIFY2(found.contains(u"\"3   Elige\" is not wholly in view"), qPrintable(found));
        QVERIFY2(found.contains(u"\"Completar misión →\" is cut"), qPrintable(found));
        QVERIFY2(found.contains(u"QLabel \"" + unwrapped->text().left(20)), qPrintable(found));
        // Over the whole scene the same, led by the bubble's place.
        const QStringList in_scene = BubbleCheck::problems_in(&scene);
        QCOMPARE(in_scene.size(), BubbleCheck::problems(parts.bubble).size());
        QVERIFY(in_scene.first().startsWith(u"bubble at (400, 300): "));
    }

    void height_cap_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<qreal>("cap");
        QTest::addColumn<bool>("scrolls");

        QTest::newRow("content shorter than the cap") << 2 << 400.0 << false;
        QTest::newRow("content longer than the cap") << 12 << 300.0 << true;
    }

    // Catches a capped bubble that is taller than the cap, taller than its content + 24, fits
    // before the content has been laid out, or shows a scroll bar that is not needed.
    void height_cap()
    {
        QFETCH(int, lines);
        QFETCH(qreal, cap);
        QFETCH(bool, scrolls);

        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);
        BubbleParts parts = filled_bubble(scene, lines);
        const int uncapped = parts.bubble->height();
        const int content = uncapped - 2 * Bubble::MARGIN;
        QCOMPARE(uncapped > cap, scrolls);

        parts.bubble->limit_height(cap);
        QVERIFY(parts.bubble->scroll_area());
        QCOMPARE(parts.bubble->height(), uncapped); // the fit waits for the layout to settle
        settle();
        QCOMPARE(parts.bubble->height(), scrolls ? int(cap) : content + 2 * Bubble::MARGIN);
        QScrollBar *bar = parts.bubble->scroll_area()->verticalScrollBar();
        QCOMPARE(bar->maximum() > 0, scrolls);
        QCOMPARE(bar->isVisibleTo(parts.bubble), scrolls);
        QCOMPARE(parts.content->parentWidget(), parts.bubble->scroll_area()->viewport());
        QCOMPARE(parts.bubble->content(), parts.content);

        // Content added later is fitted again after the layout, up to the cap.
        for (int i = 0; i < 12; ++i)
            parts.box->addWidget(paragraph(QStringLiteral("Ek satır %1").arg(i)));
        settle();
        QCOMPARE(parts.bubble->height(), int(cap));
        QVERIFY(bar->maximum() > 0);
    }

    // Catches a second cap replacing the first, a cap on an empty bubble that later blocks
    // the real one, and a pending fit that touches content which has been released.
    void height_cap_edge_cases()
    {
        QGraphicsScene scene(0, 0, Stage::WIDTH, Stage::HEIGHT);

        BubbleParts parts = filled_bubble(scene, 12);
        parts.bubble->limit_height(300);
        parts.bubble->limit_height(500);
        settle();
        QCOMPARE(parts.bubble->height_cap(), 300.0);
        QCOMPARE(parts.bubble->height(), 300);

        auto *empty = new Bubble;
        empty->resize(400, 60);
        empty->place(&scene, {100, 100});
        empty->limit_height(200);
        QVERIFY(!empty->scroll_area());
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        for (int i = 0; i < 12; ++i)
            layout->addWidget(paragraph(QStringLiteral("Satır %1").arg(i)));
        empty->set_content(box);
        settle();
        empty->limit_height(200);
        settle();
        QVERIFY(empty->scroll_area());
        QCOMPARE(empty->height(), 200);

        BubbleParts released = filled_bubble(scene, 12);
        const int before = released.bubble->height();
        released.bubble->limit_height(250);
        delete released.content;
        settle();
        QCOMPARE(released.bubble->content(), nullptr);
        QCOMPARE(released.bubble->height(), before);
    }

    // Through a real view, scaled as on a 1080p screen. Catches presses on a bubble walking
    // the player in the town below, and links in its text that never report a click.
    void presses_stay_in_the_bubble_and_links_work()
    {
        Stage stage;
        stage.resize(1920, 1080);
        auto *ground = new Ground;
        stage.stage_scene()->addItem(ground);
        BubbleParts parts = make_bubble(stage.stage_scene(), {300, 200}, 480, {250, 450});
        auto *line = new QLabel(QStringLiteral("<a href=\"ekmek\">ekmek</a> lütfen"));
        line->setFont(UiFont::font(25));
        line->setTextFormat(Qt::RichText);
        parts.box->addWidget(line);
        parts.box->addWidget(paragraph(QStringLiteral("Bir ekmek lütfen.")));
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        settle();

        QSignalSpy links(line, &QLabel::linkActivated);
        const QPoint on_link = line->mapTo(parts.bubble, QPoint(12, line->height() / 2));
        const QPoint window = stage.to_window(QPointF(300, 200) + on_link);
        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, window);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.at(0).at(0).toString(), QStringLiteral("ekmek"));

        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, stage.to_window({300 + 470, 205}));
        QCOMPARE(ground->presses, 0);
        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, stage.to_window({800, 800}));
        QCOMPARE(ground->presses, 1);
    }

    // Renders a conversation-like scene to build/…/artefacts/bubbles*.png for a look by eye.
    void renders_bubbles_for_review()
    {
        Stage stage;
        stage.set_world(
            new QGraphicsPixmapItem(QPixmap(QStringLiteral(":/assets/environments/market.png"))));
        QGraphicsScene *scene = stage.stage_scene();
        const auto head = [scene](QPointF at, QColor colour) {
            scene->addEllipse(QRectF(at - QPointF(22, 22), QSizeF(44, 44)),
                              QPen(QColor(0x28, 0x39, 0x4a), 2), colour);
        };
        head({330, 450}, QColor(0xe0, 0xb0, 0x8a));
        head({450, 640}, QColor(0xc9, 0x8d, 0x6a));
        head({1500, 95}, QColor(0xf0, 0xc8, 0xa0));

        const auto text = [](const QString &s, int size, const QString &colour) {
            auto *label = paragraph(s, size);
            label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
            return label;
        };
        BubbleParts keeper = make_bubble(scene, {20, 170}, 480, {330, 425});
        keeper.box->addWidget(text(QStringLiteral("Ayşe · BOT"), 20, QStringLiteral("#5d6b58")));
        keeper.box->addWidget(text(QStringLiteral("Manav · 1/3"), 14, QStringLiteral("#7b817e")));
        auto *line =
            text(QStringLiteral(
                     "Merhaba! <a href=\"domates\" style=\"color:#28394a\">Domates</a> "
                     "ister misin? Bugün çok <a href=\"taze\" style=\"color:#28394a\">taze</a>."),
                 25, QStringLiteral("#28394a"));
        line->setTextFormat(Qt::RichText);
        keeper.box->addWidget(line);
        keeper.box->addWidget(text(QStringLiteral("Altı çizili kelimeye dokun: anlamını öğren."),
                                   14, QStringLiteral("#7b817e")));

        BubbleParts player = make_bubble(scene, {550, 345}, 460, {475, 640}, true);
        player.box->addWidget(text(QStringLiteral("SEN"), 15, QStringLiteral("#56735a")));
        player.box->addWidget(
            text(QStringLiteral("İlk denemede doğru: +10 puan"), 15, QStringLiteral("#7b817e")));
        for (const QString &choice :
             {QStringLiteral("1   Evet, bir kilo lütfen."),
              QStringLiteral("2   Hayır, teşekkürler."), QStringLiteral("3   Biber var mı?")}) {
            auto *button = new QPushButton(choice);
            button->setMinimumHeight(53);
            button->setFont(UiFont::font(19));
            button->setStyleSheet(QStringLiteral(
                "QPushButton { background: #fbf3e4; color: #28394a; border: 1px solid #d8c9a8;"
                " border-radius: 9px; text-align: left; padding: 0 14px; }"));
            player.bubble->footer()->addWidget(button);
        }
        player.bubble->limit_height(300);

        BubbleParts scroller = make_bubble(scene, {1050, 155}, 500, {1500, 120});
        for (int i = 1; i <= 14; ++i)
            scroller.box->addWidget(
                text(QStringLiteral("%1. Otobüs durağı burada; bilet almayı unutma.").arg(i), 18,
                     QStringLiteral("#28394a")));
        auto *travel = new QPushButton(QStringLiteral("Viajar a otro barrio →"));
        travel->setMinimumHeight(40);
        travel->setFont(UiFont::font(17));
        scroller.bubble->footer()->addWidget(travel);
        scroller.bubble->limit_height(330);
        settle();
        QCOMPARE(scroller.bubble->height(), 330);
        QVERIFY(BubbleCheck::problems(scroller.bubble).isEmpty());

        const QString dir = QStringLiteral(KOLVEY_BUILD_DIR "/artefacts");
        QVERIFY(QDir().mkpath(dir));
        stage.resize(Stage::WIDTH, Stage::HEIGHT);
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        settle();
        QVERIFY(stage.snapshot().save(dir + QStringLiteral("/bubbles.png")));
        stage.resize(1920, 1080);
        settle();
        QVERIFY(stage.snapshot().save(dir + QStringLiteral("/bubbles-1080.png")));
    }
};

QTEST_MAIN(BubbleTest)
#include "tst_bubble.moc"
