// The bus journey between districts: its timing, the slice of scenery in the window and what it
// draws, stepped through explicit frame times and painted into an image.

#include "town/bus_journey.h"
#include "town/town_art.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor DARK(0x10, 0x24, 0x2b);
const QColor FILLED(0xe5, 0xc1, 0x83);
const QColor TRACK(0x37, 0x51, 0x5a);

// Colours compared with a little room for smoothing.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
}

QImage painted(const BusJourney &journey)
{
    QImage out(1600, 900, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::magenta);
    QPainter p(&out);
    journey.paint(p);
    return out;
}

// A district picture whose left half is red and right half blue, so the window shows where in
// the picture it looks.
QImage halves()
{
    QImage img(1000, 600, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 500, 600, Qt::red);
    p.fillRect(500, 0, 500, 600, Qt::blue);
    return img;
}

// A cabin: opaque green with the window cut out, as the painted interior is.
QImage cabin_picture()
{
    QImage img(1600, 900, QImage::Format_ARGB32);
    img.fill(Qt::green);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(BusJourney::window());
    return img;
}

} // namespace

class TestBusJourney : public QObject {
    Q_OBJECT

private slots:
    void arrives_once_when_the_duration_has_run_data();
    void arrives_once_when_the_duration_has_run();
    void window_slice_slides_without_wrapping_data();
    void a_journey_from_the_window_part_shows_the_same_frames();
    void window_slice_slides_without_wrapping();
    void scenery_fills_only_the_window_data();
    void scenery_fills_only_the_window();
    void both_windows_keep_the_pictures_proportions_and_slide_together();
    void progress_bar_follows_the_time();
    void missing_pictures_leave_the_dark_fill_and_still_arrive();
    void next_stop_names_the_destination_in_the_interface_language();
};

void TestBusJourney::arrives_once_when_the_duration_has_run_data()
{
    QTest::addColumn<double>("frame");
    QTest::newRow("60 Hz") << 1.0 / 60.0;
    QTest::newRow("stalled frames") << 0.25;
    QTest::newRow("one long stall") << 30.0;
}

// Catches an arrival raised early, twice, or never when a frame steps over the end, and a bar
// that is not full at the arrival.
void TestBusJourney::arrives_once_when_the_duration_has_run()
{
    QFETCH(double, frame);
    BusJourney journey;
    journey.destination = 5;
    QSignalSpy arrived(&journey, &BusJourney::arrived);
    double time = 0;
    while (arrived.isEmpty() && time < 60) {
        QCOMPARE(journey.progress() < 1.0, true);
        journey.process(frame);
        time += frame;
    }
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.at(0).at(0).toInt(), 5);
    QVERIFY(time >= BusJourney::DURATION - 1e-9);
    QVERIFY(time < BusJourney::DURATION + frame);
    QCOMPARE(journey.progress(), 1.0);
    QVERIFY(journey.finished());

    // Left on screen, it stays still and says nothing more.
    const double elapsed = journey.elapsed;
    for (int i = 0; i < 300; ++i)
        journey.process(frame);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(journey.elapsed, elapsed);
}

void TestBusJourney::window_slice_slides_without_wrapping_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("drift");
    QTest::newRow("start") << 0.0 << 0.0;
    QTest::newRow("half way") << 3.5 << 0.1575;
    QTest::newRow("arrival") << 7.0 << 0.315;
    QTest::newRow("past the wrap") << 10.0 << 0.05;
}

// Catches a slice of the wrong size or place, a drift of the wrong speed, and a wrap inside
// one journey.
void TestBusJourney::window_slice_slides_without_wrapping()
{
    QFETCH(double, elapsed);
    QFETCH(double, drift);
    BusJourney journey;
    journey.elapsed = elapsed;
    QCOMPARE(journey.drift() + 1.0, drift + 1.0);
    const QPolygonF uv = journey.window_texture();
    QCOMPARE(uv.size(), 6);
    // (570, 145) is the slice's top-left, (1320, 145) its top-right, (600, 455) on its bottom;
    // the 310 px window shows as many picture pixels down as a 750 px width shows across.
    const double bottom = 0.2 + 0.48 * 310 / 750 * 1600 / 900;
    QCOMPARE(uv[0].x() + 1.0, drift + 1.0);
    QCOMPARE(uv[0].y(), 0.2);
    QCOMPARE(uv[1].x(), drift + 0.48);
    QCOMPARE(uv[1].y(), 0.2);
    QCOMPARE(uv[5].x(), drift + 0.48 * 30 / 750);
    QCOMPARE(uv[5].y(), bottom);
    for (const QPointF &corner : uv)
        QVERIFY(corner.x() >= 0 && corner.x() <= 1 && corner.y() >= 0 && corner.y() <= 1);
}

void TestBusJourney::scenery_fills_only_the_window_data()
{
    QTest::addColumn<bool>("with_cabin");
    QTest::newRow("cabin") << true;
    QTest::newRow("no cabin") << false;
}

// Catches scenery drawn outside the window, over the cabin, or sliding the wrong way: at the
// start the window looks at the picture's red left part; by the end its right side has slid
// into the blue half.
void TestBusJourney::scenery_fills_only_the_window()
{
    QFETCH(bool, with_cabin);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("environments")));
    QVERIFY(halves().save(root.filePath(QStringLiteral("environments/riverside.png"))));
    if (with_cabin)
        QVERIFY(
            cabin_picture().save(root.filePath(QStringLiteral("environments/bus-interior.png"))));

    BusJourney journey;
    journey.destination = 2;
    journey.start(root.path());
    QVERIFY(!journey.scenery.isNull());
    QCOMPARE(journey.cabin.isNull(), !with_cabin);

    QImage frame = painted(journey);
    const QColor outside = with_cabin ? QColor(Qt::green) : DARK;
    QVERIFY(near(frame.pixelColor(300, 600), outside));
    QVERIFY(near(frame.pixelColor(1400, 600), outside));
    QVERIFY(near(frame.pixelColor(840, 300), Qt::red));
    QVERIFY(near(frame.pixelColor(880, 300), Qt::red));

    // Half the picture lies at u = 0.5: with the drift of 0.315 that is x = 859.
    for (int i = 0; i < 7 * 60; ++i)
        journey.process(1.0 / 60.0);
    frame = painted(journey);
    QVERIFY(near(frame.pixelColor(840, 300), Qt::red));
    QVERIFY(near(frame.pixelColor(880, 300), Qt::blue));
    QVERIFY(near(frame.pixelColor(1200, 200), Qt::blue));
    QVERIFY(near(frame.pixelColor(300, 600), outside));
}

// Catches a journey drawn from the kept part of a district that looks elsewhere in the picture
// than one drawn from the whole (a part placed or scaled wrongly, or too small for the drift):
// at the start, midway and at the end, both frames match.
void TestBusJourney::a_journey_from_the_window_part_shows_the_same_frames()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("environments")));
    // Stripes in both directions, so a shift either way shows.
    QImage stripes(1000, 600, QImage::Format_ARGB32);
    QPainter g(&stripes);
    for (int x = 0; x < 1000; x += 50)
        g.fillRect(x, 0, 25, 600, QColor::fromHsv(x * 360 / 1000, 200, 230));
    for (int y = 0; y < 600; y += 40)
        g.fillRect(0, y, 1000, 8, Qt::black);
    g.end();
    QVERIFY(stripes.save(root.filePath(QStringLiteral("environments/riverside.png"))));
    QVERIFY(cabin_picture().save(root.filePath(QStringLiteral("environments/bus-interior.png"))));

    TownArt art;
    art.load(root.path());
    const QString path = art.scene_path(QStringLiteral("riverside"));
    art.prefetch_part(path, BusJourney::scenery_share());
    QTRY_VERIFY(!art.busy());
    QVERIFY(!art.cached(path)); // only the part is kept

    BusJourney whole, part;
    whole.destination = part.destination = 2;
    whole.start(root.path());
    part.start(art);
    QVERIFY(part.scenery.width() < whole.scenery.width());
    QCOMPARE(part.scenery_whole, whole.scenery.size());
    for (double step : {0.0, 3.5, 3.5}) {
        whole.process(step);
        part.process(step);
        const QImage a = painted(whole), b = painted(part);
        const QRect side = BusJourney::SIDE_WINDOW.toRect().adjusted(6, 6, -6, -6);
        for (int y = 140; y < 460; y += 3)
            for (int x = 100; x < 1325; x += 3)
                if (x >= 565 || side.contains(x, y))
                    QVERIFY2(near(a.pixelColor(x, y), b.pixelColor(x, y)),
                             qPrintable(QStringLiteral("at %1, %2 after %3 s")
                                            .arg(x)
                                            .arg(y)
                                            .arg(whole.elapsed)));
    }
}

namespace {

// The lengths of the black runs that start and end inside `area` of `frame`, across (rows) or
// down (columns), and the left edges of the runs across on the area's middle row.
struct Runs {
    QList<int> across, down, edges;
};

Runs black_runs(const QImage &frame, const QRect &area)
{
    Runs out;
    const auto black = [&frame](int x, int y) { return qGray(frame.pixel(x, y)) < 60; };
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x)
            if (black(x, y) && !black(x - 1, y)) {
                int end = x;
                while (end < area.right() && black(end, y))
                    ++end;
                if (end < area.right())
                    out.across << end - x;
                if (y == area.center().y())
                    out.edges << x;
                x = end;
            }
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            if (black(x, y) && !black(x, y - 1)) {
                int end = y;
                while (end < area.bottom() && black(x, end))
                    ++end;
                if (end < area.bottom())
                    out.down << end - y;
                y = end;
            }
    return out;
}

} // namespace

// Catches scenery squashed or stretched in a window (a square must stay a square, only
// cropped), and a side window that stands still or slides otherwise than the windscreen.
void TestBusJourney::both_windows_keep_the_pictures_proportions_and_slide_together()
{
    // A district picture of the game's size, white with black squares every 120 px.
    QImage squares(1600, 900, QImage::Format_RGB32);
    squares.fill(Qt::white);
    {
        QPainter g(&squares);
        for (int y = 20; y < 900; y += 120)
            for (int x = 20; x < 1600; x += 120)
                g.fillRect(x, y, 48, 48, Qt::black);
    }
    BusJourney journey;
    journey.scenery = squares;
    const QRect windscreen(620, 160, 600, 180);
    const QRect side = BusJourney::SIDE_WINDOW.toRect().adjusted(12, 12, -12, -12);
    const Runs front0 = black_runs(painted(journey), windscreen);
    const Runs side0 = black_runs(painted(journey), side);
    const double s = BusJourney::scenery_scale(squares.size());
    for (const Runs &runs : {front0, side0}) {
        QVERIFY(!runs.across.isEmpty() && !runs.down.isEmpty() && !runs.edges.isEmpty());
        const int across = *std::max_element(runs.across.begin(), runs.across.end());
        const int down = *std::max_element(runs.down.begin(), runs.down.end());
        QVERIFY2(std::abs(across - down) <= 2,
                 qPrintable(QStringLiteral("a square shows %1 × %2 px").arg(across).arg(down)));
        QVERIFY(std::abs(across - 48 * s) <= 2);
    }

    // One second on, both views have slid left by the same distance.
    journey.process(1.0);
    const double expected = BusJourney::DRIFT_SPEED * squares.width() * s;
    const Runs front1 = black_runs(painted(journey), windscreen);
    const Runs side1 = black_runs(painted(journey), side);
    const auto shift = [s](const Runs &before, const Runs &after) {
        // The squares repeat every 120 picture pixels: the shift is the nearest one.
        const double period = 120 * s;
        double d = before.edges.first() - after.edges.first();
        while (d < 0)
            d += period;
        return d;
    };
    QVERIFY(!front1.edges.isEmpty() && !side1.edges.isEmpty());
    const double front_shift = shift(front0, front1), side_shift = shift(side0, side1);
    const double period = 120 * s;
    const auto same = [period](double a, double b) {
        const double d = std::fmod(std::abs(a - b), period);
        return std::min(d, period - d) <= 2;
    };
    QVERIFY2(same(front_shift, expected) && same(side_shift, expected),
             qPrintable(QStringLiteral("the windscreen slid %1 px, the side window %2, not %3")
                            .arg(front_shift)
                            .arg(side_shift)
                            .arg(expected)));
}

// Catches a bar that fills at the wrong rate or from the wrong end.
void TestBusJourney::progress_bar_follows_the_time()
{
    BusJourney journey;
    journey.process(3.5);
    const QImage frame = painted(journey);
    QVERIFY(near(frame.pixelColor(100, 840), FILLED));
    QVERIFY(near(frame.pixelColor(790, 840), FILLED));
    QVERIFY(near(frame.pixelColor(810, 840), TRACK));
    QVERIFY(near(frame.pixelColor(1510, 840), TRACK));
}

// Catches a journey that needs its pictures: without them the dark fill shows everywhere,
// the window included, and the arrival still comes.
void TestBusJourney::missing_pictures_leave_the_dark_fill_and_still_arrive()
{
    QTemporaryDir empty;
    BusJourney journey;
    journey.destination = 8;
    journey.start(empty.path());
    QVERIFY(journey.scenery.isNull());
    QVERIFY(journey.cabin.isNull());
    const QImage frame = painted(journey);
    QVERIFY(near(frame.pixelColor(800, 300), DARK));
    QVERIFY(near(frame.pixelColor(300, 600), DARK));
    QSignalSpy arrived(&journey, &BusJourney::arrived);
    journey.process(BusJourney::DURATION);
    QCOMPARE(arrived.size(), 1);
}

// Catches the languages swapped or the destination's name not shown.
void TestBusJourney::next_stop_names_the_destination_in_the_interface_language()
{
    BusJourney journey;
    journey.destination = 6;
    QCOMPARE(journey.next_stop(), u"Sonraki durak: Tepe Meydanı"_qs);
    QCOMPARE(journey.caption(), u"Otobüsle yeni mahalleye gidiyoruz…"_qs);
    journey.language = QStringLiteral("es");
    QCOMPARE(journey.next_stop(), u"Próxima parada: Tepe Meydanı"_qs);
    QCOMPARE(journey.caption(), u"Viajando al siguiente barrio…"_qs);
    QCOMPARE(BusJourney::route_line().count(u"  ↔  "_qs), 6);
}

QTEST_MAIN(TestBusJourney)
#include "tst_bus_journey.moc"
