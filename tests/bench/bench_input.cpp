// Press to frame in a real shown 1920 × 1080 window with the frame loop running: a walking key
// (D and A in turn) and a press on the ground, each posted at a random moment between two frame
// ticks, timed until the end of the first painted frame that shows it (the player faces the new
// way; the route's end ring appears). Prints p50, p90, p99 and the worst. Run it under X:
// tests/bench/run-shown.sh build/release/tests/kolvey_bench_input
#include "../ui/root_fixture.h"
#include "bench_window.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void print(const char *what, const std::vector<double> &ms)
{
    std::printf("%-28s p50 %5.1f ms, p90 %5.1f ms, p99 %5.1f ms, worst %5.1f ms (%zu presses)\n",
                what, bench::quantile(ms, 0.5), bench::quantile(ms, 0.9), bench::quantile(ms, 0.99),
                bench::quantile(ms, 1.0), ms.size());
}

// Posts what `press` posts, then waits for the first frame painted after it for which `shown`
// holds; the milliseconds from the post to the end of that frame, or -1.
double press_to_frame(RootFixture &f, const std::function<void()> &press,
                      const std::function<bool()> &shown)
{
    double latency = -1;
    const qint64 posted = f.stage.clock_ns();
    const QMetaObject::Connection c =
        QObject::connect(&f.stage, &Stage::frame_painted, [&](qint64, qint64 end) {
            if (latency < 0 && shown())
                latency = (end - posted) / 1e6;
        });
    press();
    QElapsedTimer clock;
    clock.start();
    while (latency < 0 && clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(c);
    return latency;
}

void key(Stage &stage, QEvent::Type type, Qt::Key k, quint32 scan)
{
    QCoreApplication::postEvent(&stage, new QKeyEvent(type, k, Qt::NoModifier, scan, 0, 0));
}

// The street's open ground as the town sees it: the centres of free cells that the player can
// walk to, that are no venue, and where the press reaches the town (no control above it).
QList<QPointF> ground(const TownV2 &town, const Stage &stage, const QGraphicsItem *world)
{
    QList<QPointF> spots;
    const QPoint from = town.cell(town.player);
    for (int y = 0; y < WalkGrid::ROWS; ++y)
        for (int x = 0; x < WalkGrid::COLUMNS; ++x) {
            const QPoint cell(x, y);
            const QPointF at = WalkGrid::centre(cell);
            if (town.grid.solid(cell) || !town.venue_at(at).isEmpty())
                continue;
            const QList<QGraphicsItem *> top =
                stage.stage_scene()->items(at, Qt::IntersectsItemShape, Qt::DescendingOrder);
            if (top.isEmpty() || top.first() != world)
                continue;
            if (!town.grid.find_path(from, cell).isEmpty())
                spots << at;
        }
    return spots;
}

// A spot of `ground` well away from the player (so that the press starts a walk) and clear of
// everyone walking in the street, whose figure a press selects (a box from the feet to well
// above the head).
QPointF ground_spot(const TownV2 &town, const QList<QPointF> &ground, QRandomGenerator &random)
{
    const auto on_figure = [](QPointF at, QPointF feet) {
        return QRectF(feet.x() - 60, feet.y() - 200, 120, 240).contains(at);
    };
    for (;;) {
        const QPointF at = ground.at(random.bounded(int(ground.size())));
        if (std::hypot(at.x() - town.player.x(), at.y() - town.player.y()) < 150)
            continue;
        if (std::none_of(town.npc_positions.begin(), town.npc_positions.end(),
                         [&](QPointF feet) { return on_figure(at, feet); }))
            return at;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    const QSize size(1920, 1080);
    std::printf("platform %s, %dx%d\n", qPrintable(QGuiApplication::platformName()), size.width(),
                size.height());
    RootFixture f;
    bench::show_at(f.stage, size);
    f.stage.activateWindow();
    f.stage.setFocus();
    f.loop.start();
    QTest::qWait(500);
    TownV2 *town = f.root->town;
    QRandomGenerator random(7);

    std::vector<double> keys;
    for (int i = 0; i < presses; ++i) {
        QTest::qWait(20 + random.bounded(17));
        const bool right = i % 2 == 0;
        const Qt::Key k = right ? Qt::Key_D : Qt::Key_A;
        const quint32 scan = right ? 40 : 38;
        const double ms = press_to_frame(
            f, [&] { key(f.stage, QEvent::KeyPress, k, scan); },
            [&] { return right ? town->facing.x() > 0.5 : town->facing.x() < -0.5; });
        key(f.stage, QEvent::KeyRelease, k, scan);
        if (ms >= 0)
            keys.push_back(ms);
    }
    print("walking key -> frame", keys);

    std::vector<double> clicks;
    const QList<QPointF> open = ground(*town, f.stage, f.stage.world());
    if (open.isEmpty()) {
        std::fprintf(stderr, "the street has no open ground to press on\n");
        return 1;
    }
    for (int i = 0; i < presses; ++i) {
        QTest::qWait(20 + random.bounded(17));
        town->route.clear();
        town->destination.clear();
        QTest::qWait(20 + random.bounded(17));
        const QPoint at = f.stage.to_window(ground_spot(*town, open, random));
        const double ms = press_to_frame(
            f,
            [&] {
                QCoreApplication::postEvent(f.stage.viewport(),
                                            new QMouseEvent(QEvent::MouseButtonPress, at,
                                                            f.stage.viewport()->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
                QCoreApplication::postEvent(f.stage.viewport(),
                                            new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                            f.stage.viewport()->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton,
                                                            Qt::NoModifier));
            },
            [&] { return !town->route.isEmpty(); });
        if (ms >= 0)
            clicks.push_back(ms);
    }
    print("press on the ground -> frame", clicks);
    if (clicks.size() < size_t(presses))
        std::printf("%zu of %d presses on the ground started no walk\n",
                    size_t(presses) - clicks.size(), presses);
    return 0;
}
