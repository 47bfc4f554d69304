#include "content/content.h"
#include "platform/input.h"
#include "town/town_v2.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

constexpr double FRAME = 1.0 / 60;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QJsonObject peer(qint64 uid, double x, double y)
{
    return {{"uid", uid}, {"x", x}, {"y", y}, {"avatar", 2}, {"username", "p"}};
}

} // namespace

class TestActorApproach : public QObject {
    Q_OBJECT

    std::unique_ptr<TownV2> town;

    void make()
    {
        Content::chapter = 1;
        town = std::make_unique<TownV2>();
        town->start(QStringLiteral("/nonexistent"));
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            town->process(FRAME);
    }

private slots:
    void init()
    {
        Input::clear();
        make();
    }
    void cleanup() { town.reset(); }

    // Catches a missing or mis-weighted vertical term: the spot below is 40 px shorter to walk
    // to, and only its 44-point vertical cost makes the side spot win.
    void the_side_spot_beats_the_one_below()
    {
        WalkGrid grid;
        for (int y = 0; y < WalkGrid::ROWS; ++y)
            for (int x = 0; x < WalkGrid::COLUMNS; ++x)
                grid.set_solid({x, y}, true);
        // Target at (815, 400): the side spot (-110, 5) is cell (35, 20), the spot below
        // (0, 110) is cell (40, 25). A corridor from the player's cell (36, 25) reaches both.
        for (int y = 20; y <= 25; ++y)
            grid.set_solid({35, y}, false);
        for (int x = 35; x <= 40; ++x)
            grid.set_solid({x, 25}, false);
        town->grid = grid;
        town->locked = true;
        town->npc_positions[4] = {815, 400};
        town->player = WalkGrid::centre({36, 25});
        QVERIFY(town->approach.begin("bot", 4));
        QCOMPARE(town->route.last(), WalkGrid::centre({35, 20}));
        QVERIFY(town->destination.isEmpty());
        // Planning leaves the grid as it found it.
        QVERIFY(town->grid == grid);
    }

    // Catches an approach that reports arrival too early, or leaves the pair facing away.
    void walking_to_a_walker_arrives_and_faces_it()
    {
        town->player = {800, 720};
        QSignalSpy arrived(town.get(), &TownV2::actor_arrived);
        QVERIFY(town->approach.begin("bot", 5));
        const QPointF walker = town->npc_positions[5];
        QCOMPARE(town->npc_phases[5], 0.0);
        for (int i = 0; i < 60 * 20 && arrived.isEmpty(); ++i)
            town->process(FRAME);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][0].toString(), QStringLiteral("bot"));
        QCOMPARE(arrived[0][1].toInt(), 5);
        QCOMPARE(town->npc_positions[5], walker); // the targeted walker stood still
        QVERIFY(distance(town->player, walker) <= ActorApproach::ARRIVAL_DISTANCE);
        QVERIFY(!town->approach.pending);
        const QPointF to_walker = (walker - town->player) / distance(walker, town->player);
        QVERIFY(distance(town->facing, to_walker) < 1e-9);
        QVERIFY(distance(town->npc_directions[5], -to_walker) < 1e-9);
        frames(30);
        QCOMPARE(arrived.size(), 1); // once per approach
    }

    // Catches a meeting that ends too early, or ends with a failure message.
    void the_meeting_lets_go_silently_beyond_210_px()
    {
        town->player = {330, 740};
        town->npc_positions[5] = {440, 740};
        QSignalSpy arrived(town.get(), &TownV2::actor_arrived);
        QSignalSpy unreachable(town.get(), &TownV2::actor_unreachable);
        QVERIFY(town->approach.begin("bot", 5));
        for (int i = 0; i < 600 && arrived.isEmpty(); ++i)
            town->process(FRAME);
        QCOMPARE(arrived.size(), 1);
        town->player = town->npc_positions[5] + QPointF(-205, 0);
        frames(1);
        QVERIFY(town->approach.busy());
        town->player = town->npc_positions[5] + QPointF(-215, 0);
        frames(1);
        QVERIFY(!town->approach.busy());
        QVERIFY(unreachable.isEmpty());
        // Released, the walker waits 0.4 s and walks on in its old direction (left).
        QCOMPARE(town->npc_directions[5], QPointF(-1, 0));
        const double x = town->npc_positions[5].x();
        frames(20);
        QCOMPARE(town->npc_positions[5].x(), x);
        frames(10);
        QVERIFY(town->npc_positions[5].x() < x);
    }

    // Catches an approach that never gives up while the player cannot move.
    void walking_gives_up_after_30_seconds()
    {
        town->player = {800, 720};
        QSignalSpy unreachable(town.get(), &TownV2::actor_unreachable);
        QVERIFY(town->approach.begin("bot", 4));
        town->locked = true; // the player stands; the planner keeps running
        for (int i = 0; i < 299; ++i)
            town->process(0.1);
        QVERIFY(unreachable.isEmpty());
        QVERIFY(town->approach.pending);
        town->process(0.11);
        QCOMPARE(unreachable.size(), 1);
        QVERIFY(!town->approach.busy());
        QVERIFY(town->route.isEmpty());
        QCOMPARE(town->npc_wait[4], ActorApproach::RESUME_WAIT);
    }

    // Catches a route kept toward an old position, and a departed peer left as a target.
    void a_peer_that_moves_is_re_planned_and_one_that_leaves_fails()
    {
        town->player = {300, 720};
        town->set_online_players({peer(9, 900, 720)});
        town->process(FRAME);
        QSignalSpy unreachable(town.get(), &TownV2::actor_unreachable);
        QSignalSpy arrived(town.get(), &TownV2::actor_arrived);
        QVERIFY(town->approach.begin("peer", 9));
        const QPointF first_end = town->route.last();
        town->set_online_players({peer(9, 900, 600)}); // 120 px north, reached after ~1 s
        frames(30);
        QVERIFY(distance(town->peer_motion[9].position, QPointF(900, 720)) > 35);
        QVERIFY(town->route.last() != first_end);
        for (int i = 0; i < 60 * 20 && arrived.isEmpty(); ++i)
            town->process(FRAME);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][1].toInt(), 9);
        // A standing peer is turned toward the player every frame.
        town->peer_motion[9].facing = {0, -1};
        frames(1);
        const PeerMotion &m = town->peer_motion[9];
        QVERIFY(distance(m.facing,
                         (town->player - m.position) / distance(town->player, m.position)) < 1e-9);
        // It leaves the room: the meeting ends with a failure.
        town->set_online_players({});
        frames(1);
        QCOMPARE(unreachable.size(), 1);
        QVERIFY(!town->approach.busy());
    }

    // Two user ids above 2^31 that differ only in their low bits. Catches ids read as 32-bit
    // numbers: both become 0, the first record found is taken as the target and the meeting is
    // reported for the wrong player.
    void peers_with_large_ids_are_told_apart()
    {
        const qint64 near_id = 5000000001, far_id = 5000000002;
        town->player = {300, 720};
        town->set_online_players({peer(near_id, 500, 720), peer(far_id, 1100, 720)});
        town->process(FRAME);
        QCOMPARE(town->peer_motion.size(), 2);
        QCOMPARE(town->peer_motion.value(far_id).position, QPointF(1100, 720));
        QSignalSpy arrived(town.get(), &TownV2::actor_arrived);
        QVERIFY(town->approach.begin("peer", far_id));
        QCOMPARE(town->approach.position(), QPointF(1100, 720));
        for (int i = 0; i < 60 * 20 && arrived.isEmpty(); ++i)
            town->process(FRAME);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][1].toLongLong(), far_id);
        QVERIFY(distance(town->player, QPointF(1100, 720)) < ActorApproach::ARRIVAL_DISTANCE);
    }

    // Catches a moving peer being turned by the planner instead of facing where it walks.
    void a_moving_peer_keeps_its_own_facing()
    {
        town->player = {700, 720};
        town->set_online_players({peer(3, 850, 720)});
        town->process(FRAME);
        QVERIFY(town->approach.begin("peer", 3));
        for (int i = 0; i < 600 && town->approach.pending; ++i)
            town->process(FRAME);
        QVERIFY(town->approach.busy() && !town->approach.pending);
        town->set_online_players({peer(3, 900, 720)}); // walks right, away from the player
        frames(1);
        QCOMPARE(town->peer_motion[3].facing, QPointF(1, 0));
    }

    void begin_refuses_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("id");
        QTest::newRow("keeper is no walker") << "bot" << qint64(3);
        QTest::newRow("absent peer") << "peer" << qint64(77);
        QTest::newRow("unknown kind") << "dog" << qint64(4);
    }
    // Catches a begin that reports success for a target that does not exist.
    void begin_refuses()
    {
        QFETCH(QString, type);
        QFETCH(qint64, id);
        QVERIFY(!town->approach.begin(type, id));
        QVERIFY(!town->approach.busy());
    }

    // Catches a failed begin that leaves the walker frozen: it walks on after 0.4 s.
    void an_unreachable_walker_is_refused_and_released()
    {
        // Wall the player in.
        const QPoint at = town->cell(town->player);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    town->grid.set_solid({at.x() + dx, at.y() + dy}, true);
        QVERIFY(!town->approach.begin("bot", 4));
        QVERIFY(!town->approach.busy());
        QCOMPARE(town->npc_wait[4], ActorApproach::RESUME_WAIT);
        QCOMPARE(town->npc_directions[4], QPointF(1, 0));
    }

    // Catches reserving the target's body while the player already stands inside it, which
    // would wall the player in.
    void no_cells_are_reserved_right_beside_the_target()
    {
        const QPoint c = town->cell(town->npc_positions[4]);
        town->player = WalkGrid::centre(c) + QPointF(5, 0);
        // Only the target's own cell and its row are free.
        WalkGrid grid;
        for (int y = 0; y < WalkGrid::ROWS; ++y)
            for (int x = 0; x < WalkGrid::COLUMNS; ++x)
                grid.set_solid({x, y}, y != c.y());
        town->grid = grid;
        QVERIFY(town->approach.begin("bot", 4));
        QCOMPARE(town->route.last().y(), WalkGrid::centre(c).y());
    }

    // Catches the walk's cancellation being skipped: a new walk, a held key or a trip ends the
    // approach at once, without an event.
    void walks_keys_and_trips_cancel_an_approach_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("walk_to") << 0;
        QTest::newRow("held key") << 1;
        QTest::newRow("trip") << 2;
        QTest::newRow("chapter") << 3;
    }
    void walks_keys_and_trips_cancel_an_approach()
    {
        QFETCH(int, how);
        town->player = {800, 720};
        QSignalSpy unreachable(town.get(), &TownV2::actor_unreachable);
        QVERIFY(town->approach.begin("bot", 4));
        switch (how) {
        case 0:
            town->walk_to({900, 740});
            break;
        case 1:
            Input::press(Key::A);
            town->process(FRAME);
            Input::clear();
            break;
        case 2:
            town->start_trip();
            break;
        default:
            town->configure_chapter();
            break;
        }
        QVERIFY(!town->approach.busy());
        QVERIFY(unreachable.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestActorApproach)
#include "tst_actor_approach.moc"
