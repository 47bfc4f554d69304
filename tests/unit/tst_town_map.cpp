#include "content/content.h"
#include "town/town_map.h"
#include "town/walk_grid.h"
#include "walk_reference.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

double path_length(const QList<QPoint> &path)
{
    double total = 0;
    for (int i = 1; i < path.size(); ++i)
        total += std::hypot(double(path[i].x() - path[i - 1].x()),
                            double(path[i].y() - path[i - 1].y()));
    return total;
}

// Checks every step of a path against the neighbourhood and corner rules.
bool path_is_legal(const WalkGrid &grid, const QList<QPoint> &path)
{
    for (int i = 1; i < path.size(); ++i) {
        const QPoint a = path[i - 1], b = path[i];
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        if (std::abs(dx) > 1 || std::abs(dy) > 1 || (!dx && !dy) || grid.solid(b))
            return false;
        if (dx && dy && (grid.solid({a.x() + dx, a.y()}) || grid.solid({a.x(), a.y() + dy})))
            return false;
    }
    return true;
}

} // namespace

class TestTownMap : public QObject {
    Q_OBJECT

private slots:
    void cell_is_cut_toward_zero_and_clamped_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("inside") << QPointF(359.9, 470) << QPoint(17, 23);
        QTest::newRow("on a border") << QPointF(20, 40) << QPoint(1, 2);
        QTest::newRow("slightly negative cuts to zero") << QPointF(-5, -19) << QPoint(0, 0);
        QTest::newRow("far outside") << QPointF(5000, -800) << QPoint(79, 0);
        QTest::newRow("bottom right corner") << QPointF(1600, 900) << QPoint(79, 44);
        // Positions from outside: beyond any int, infinite, not a number.
        QTest::newRow("1e300") << QPointF(1e300, -1e300) << QPoint(79, 0);
        QTest::newRow("infinite") << QPointF(-qInf(), qInf()) << QPoint(0, 44);
        QTest::newRow("not a number") << QPointF(qQNaN(), qQNaN()) << QPoint(0, 0);
    }
    // Catches rounding instead of cutting, and a missing clamp for points off the design space.
    void cell_is_cut_toward_zero_and_clamped()
    {
        QFETCH(QPointF, point);
        QFETCH(QPoint, cell);
        QCOMPARE(WalkGrid::cell(point), cell);
    }

    void sample_cells_of_each_chapter_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<bool>("solid");
        // Chapter 1: the street, the square in its middle, the building margin, the bus keeper.
        QTest::newRow("1 street") << 1 << QPointF(550, 710) << false;
        QTest::newRow("1 square") << 1 << QPointF(790, 550) << true;
        QTest::newRow("1 square's right edge is outside") << 1 << QPointF(1010, 550) << false;
        QTest::newRow("1 above the floor") << 1 << QPointF(350, 430) << true;
        QTest::newRow("1 bus keeper disc") << 1 << QPointF(990, 730) << true;
        QTest::newRow("1 just outside the keeper disc") << 1 << QPointF(970, 730) << false;
        QTest::newRow("1 indoor keeper blocks nothing") << 1 << QPointF(310, 470) << false;
        // Chapter 2: the sloped lower edge; at x 610 free down to 590, solid from 610.
        QTest::newRow("2 x610 y450") << 2 << QPointF(610, 450) << false;
        QTest::newRow("2 x610 y590") << 2 << QPointF(610, 590) << false;
        QTest::newRow("2 x610 y610") << 2 << QPointF(610, 610) << true;
        QTest::newRow("2 x610 y770") << 2 << QPointF(610, 770) << true;
        QTest::newRow("2 right end low") << 2 << QPointF(1450, 710) << false;
        // Chapter 3: the wood's rectangle and the path to the gate.
        QTest::newRow("3 wood floor") << 3 << QPointF(1050, 740) << false;
        QTest::newRow("3 gate path") << 3 << QPointF(130, 430) << false;
        QTest::newRow("3 outside both") << 3 << QPointF(150, 650) << true;
        // Chapter 4: 14 px sideways and 8 px up/down of the park floor's edge are solid.
        QTest::newRow("4 on the floor") << 4 << QPointF(450, 570) << false;
        QTest::newRow("4 12 px from the left edge") << 4 << QPointF(190, 450) << true;
        QTest::newRow("4 30 px from the left edge") << 4 << QPointF(210, 450) << false;
        QTest::newRow("4 5 px below the top edge") << 4 << QPointF(950, 370) << true;
        QTest::newRow("4 25 px below the top edge") << 4 << QPointF(950, 390) << false;
        QTest::newRow("4 rose bed") << 4 << QPointF(550, 420) << true;
        QTest::newRow("4 barrier") << 4 << QPointF(330, 700) << true;
        QTest::newRow("4 pond block") << 4 << QPointF(1030, 450) << true;
        QTest::newRow("4 keeper disc") << 4 << QPointF(970, 570) << true;
        QTest::newRow("4 no building margin") << 4 << QPointF(300, 390) << false;
        // Chapters 5–8: plain rectangles with buildings and stop keepers.
        QTest::newRow("5 floor") << 5 << QPointF(1050, 650) << false;
        QTest::newRow("5 above floor") << 5 << QPointF(1050, 490) << true;
        QTest::newRow("6 right end") << 6 << QPointF(1590, 790) << false;
        QTest::newRow("7 below floor") << 7 << QPointF(700, 810) << true;
        QTest::newRow("8 tailor margin") << 8 << QPointF(600, 550) << true;
        QTest::newRow("8 below the tailor margin") << 8 << QPointF(600, 570) << false;
        QTest::newRow("8 stop keeper") << 8 << QPointF(1370, 690) << true;
        // The theatre's door of chapter 7 lies against the stop's margin and stays walkable.
        QTest::newRow("7 theatre door cell") << 7 << QPointF(1510, 570) << false;
        QTest::newRow("7 next to the theatre door") << 7 << QPointF(1490, 570) << true;
    }
    // Catches a wrong floor shape, a wrong margin or disc, and a rule applied to the wrong chapter.
    void sample_cells_of_each_chapter()
    {
        QFETCH(int, chapter);
        QFETCH(QPointF, centre);
        QFETCH(bool, solid);
        const WalkGrid grid = TownMap::grid_for(chapter);
        QCOMPARE(grid.solid(WalkGrid::cell(centre)), solid);
        QCOMPARE(TownMap::solid_point(chapter, centre), solid);
    }

    // Catches an A* that settles too early or a wrong heuristic: over random pairs on every
    // chapter the path must be as short as a plain Dijkstra's, and every step legal.
    void path_search_finds_shortest_legal_paths()
    {
        QRandomGenerator random(7);
        for (int chapter = 1; chapter <= 8; ++chapter) {
            const WalkGrid grid = TownMap::grid_for(chapter);
            QList<QPoint> free_cells;
            for (int y = 0; y < WalkGrid::ROWS; ++y)
                for (int x = 0; x < WalkGrid::COLUMNS; ++x)
                    if (grid.free({x, y}))
                        free_cells << QPoint(x, y);
            for (int i = 0; i < 60; ++i) {
                const QPoint a = free_cells[random.bounded(int(free_cells.size()))];
                const QPoint b = free_cells[random.bounded(int(free_cells.size()))];
                const QList<QPoint> path = grid.find_path(a, b);
                const double reference =
                    WalkReference::distances(grid, a)[b.y() * WalkGrid::COLUMNS + b.x()];
                if (std::isinf(reference)) {
                    QVERIFY(path.isEmpty());
                    continue;
                }
                QVERIFY(!path.isEmpty());
                QCOMPARE(path.first(), a);
                QCOMPARE(path.last(), b);
                QVERIFY(path_is_legal(grid, path));
                QVERIFY2(std::abs(path_length(path) - reference) < 1e-6,
                         qPrintable(QStringLiteral("chapter %1").arg(chapter)));
            }
        }
    }

    // Catches corner cutting: two solid cells meeting at a corner must force the long way round.
    void no_diagonal_step_past_a_solid_corner()
    {
        WalkGrid grid;
        grid.set_solid({5, 4}, true); // right of the start
        const QList<QPoint> path = grid.find_path({4, 4}, {5, 5});
        QCOMPARE(path, (QList<QPoint>{{4, 4}, {4, 5}, {5, 5}}));
        // Walled on both sides of the diagonal: still reachable around, never through.
        grid.set_solid({4, 5}, true);
        const QList<QPoint> around = grid.find_path({4, 4}, {5, 5});
        QVERIFY(around.size() > 3);
        QVERIFY(path_is_legal(grid, around));
    }

    void search_edge_cases()
    {
        WalkGrid grid;
        QCOMPARE(grid.find_path({3, 3}, {3, 3}), QList<QPoint>{QPoint(3, 3)});
        grid.set_solid({10, 10}, true);
        QVERIFY(grid.find_path({3, 3}, {10, 10}).isEmpty());    // a solid target
        QCOMPARE(grid.find_path({10, 10}, {11, 10}).size(), 2); // a solid start still searches
        // An enclosed cell is unreachable.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                grid.set_solid({30 + dx, 30 + dy}, dx || dy);
        QVERIFY(grid.find_path({3, 3}, {30, 30}).isEmpty());
        QCOMPARE(grid.find_route({0, 0}, {1, 0}), (QList<QPointF>{{10, 10}, {30, 10}}));
    }

    // Catches a district where a conversation can never open: every venue's walk target (door,
    // or the interaction point of an outdoor venue) and the garden gate must be free and
    // reachable from the chapter's spawn point.
    void every_venue_is_reachable_from_spawn_data()
    {
        QTest::addColumn<int>("chapter");
        for (int n = 1; n <= 8; ++n)
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void every_venue_is_reachable_from_spawn()
    {
        QFETCH(int, chapter);
        const WalkGrid grid = TownMap::grid_for(chapter);
        const QPoint spawn = WalkGrid::cell(QPointF(Content::spawn_for(chapter)));
        QVERIFY(grid.free(spawn));
        QStringList targets;
        for (const Venue *v : TownMap::venues_of(chapter))
            targets << v->id;
        if (TownMap::has_gate(chapter))
            targets << TownMap::GATE_ID;
        QCOMPARE(targets.size(), TownMap::has_gate(chapter) ? 5 : 4);
        for (const QString &id : targets) {
            const Venue *v = Content::find_venue(id);
            const QPointF aim = (!v || Content::outdoor(id))
                                    ? TownMap::interaction_point(chapter, id, {})
                                    : QPointF(v->door);
            const QPoint target = WalkGrid::cell(aim);
            QVERIFY2(grid.free(target), qPrintable(id));
            QVERIFY2(!grid.find_path(spawn, target).isEmpty(), qPrintable(id));
        }
        // The walkers' start cells are free too, or they would turn at once and never patrol.
        const auto people = TownMap::npc_positions(chapter);
        QVERIFY(grid.free(WalkGrid::cell(people[4])));
        QVERIFY(grid.free(WalkGrid::cell(people[5])));
    }

    void interaction_points_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("indoor door") << 1 << "market" << QPointF(350, 470);
        QTest::newRow("outdoor left of keeper") << 1 << "bus" << QPointF(850, 740);
        QTest::newRow("station") << 2 << "station" << QPointF(1080, 630);
        QTest::newRow("garden fixed") << 4 << "glasshouse" << QPointF(930, 450);
        QTest::newRow("gate 3") << 3 << "garden_gate" << QPointF(130, 430);
        QTest::newRow("gate elsewhere") << 4 << "garden_gate" << QPointF(210, 670);
        QTest::newRow("other chapter's venue is the player") << 2 << "market" << QPointF(1, 2);
    }
    // Catches an offset with the wrong sign, a missed garden table, or a foreign id resolved.
    void interaction_points()
    {
        QFETCH(int, chapter);
        QFETCH(QString, id);
        QFETCH(QPointF, point);
        QCOMPARE(TownMap::interaction_point(chapter, id, {1, 2}), point);
    }

    void geometry_helpers()
    {
        QCOMPARE(TownMap::world_height({0, 100}), 140.0);
        QCOMPARE(TownMap::world_height({0, 595}), 156.0);
        QCOMPARE(TownMap::world_height({0, 900}), 172.0);
        QCOMPARE(TownMap::indoor_player(2, "bakery"), QPointF(860, 800));
        QCOMPARE(TownMap::indoor_player(2, "florist"), QPointF(660, 800));
        QCOMPARE(TownMap::indoor_player(7, "southbank_info"), QPointF(660, 800));
        QCOMPARE(TownMap::npc_index(2, "florist"), 2);
        QCOMPARE(TownMap::npc_index(2, "market"), 3);
        QCOMPARE(TownMap::npc_positions(9)[0], QPointF(318, 478));
        QVERIFY(TownMap::inside(QRectF(0, 0, 10, 10), {0, 0}));
        QVERIFY(!TownMap::inside(QRectF(0, 0, 10, 10), {10, 5}));
    }
};

QTEST_GUILESS_MAIN(TestTownMap)
#include "tst_town_map.moc"
