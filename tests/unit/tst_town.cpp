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

// Steps the town frame by frame until `done` or `seconds` have passed; returns the time taken.
template<typename Done>
double run(TownV2 &town, double seconds, Done done)
{
    double t = 0;
    while (t < seconds && !done()) {
        town.process(FRAME);
        t += FRAME;
    }
    return t;
}

QJsonObject peer(qint64 uid, double x, double y, int avatar = 3)
{
    return {{"uid", uid}, {"x", x}, {"y", y}, {"avatar", avatar}, {"username", "p"}};
}

} // namespace

class TestTown : public QObject {
    Q_OBJECT

    std::unique_ptr<TownV2> town;

    void make(int chapter)
    {
        Content::chapter = chapter;
        town = std::make_unique<TownV2>();
        town->random.seed(11);
        town->start(QStringLiteral("/nonexistent")); // logic only: no pictures needed
        town->player = QPointF(Content::spawn_for(chapter));
    }

private slots:
    void init() { Input::clear(); }

    // Each row: the chapter and language. Catches English labels in the town ("Talk", "Next
    // stop"), venue names other than the sign, and a gate arrow that points away from the gate.
    void labels_are_in_the_interface_language_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("gate");
        QTest::newRow("woods es") << 3 << u"es"_qs << u"Şehir Müzesi · Hablar"_qs
                                  << u"← Puerta del jardín"_qs;
        QTest::newRow("woods tr") << 3 << u"tr"_qs << u"Şehir Müzesi · Konuş"_qs
                                  << u"← Bahçe kapısı"_qs;
        QTest::newRow("garden es") << 4 << u"es"_qs << QString() << u"← Çamlık Bahçesi"_qs;
    }

    void labels_are_in_the_interface_language()
    {
        QFETCH(int, chapter);
        QFETCH(QString, language);
        QFETCH(QString, venue);
        QFETCH(QString, gate);
        make(chapter);
        town->language = language;
        if (!venue.isEmpty()) {
            QCOMPARE(town->venue_tag(u"museum"_qs, false), venue);
            QCOMPARE(town->venue_tag(u"museum"_qs, true), u"✓ "_qs + venue);
        }
        QCOMPARE(town->gate_tag(), gate);
        QCOMPARE(town->trip_tag(), language == u"es" ? u"Próxima parada: Çınar Parkı"_qs
                                                     : u"Sonraki durak: Çınar Parkı"_qs);
    }
    void cleanup()
    {
        Input::clear();
        town.reset();
        Content::chapter = 1;
    }

    // Catches a walk that starts toward a solid target or drops the walk under way.
    void walk_to_a_solid_target_is_refused_and_the_walk_goes_on()
    {
        make(1);
        QVERIFY(town->walk_to({900, 720}, "cafe"));
        const QList<QPointF> route = town->route;
        QVERIFY(!route.isEmpty());
        QVERIFY(!town->walk_to({790, 550})); // the middle of the square
        QCOMPARE(town->route, route);
        QCOMPARE(town->destination, QStringLiteral("cafe"));
        // The same through a press: a solid spot that is no venue leaves the walk, and says so
        // (a press that does nothing visible reads as a broken game).
        QSignalSpy refused(town.get(), &TownV2::press_refused);
        town->press({790, 550});
        QCOMPARE(town->route, route);
        QCOMPARE(refused.size(), 1);
        town->press({900, 720}); // open ground: a walk, nothing refused
        QCOMPARE(refused.size(), 1);
    }

    // Catches an arrival that waits for a frame, or a route left with the player's own cell.
    void arrival_inside_walk_to_when_already_in_the_target_cell()
    {
        make(1);
        town->player = {352, 475};
        QSignalSpy arrived(town.get(), &TownV2::arrived);
        town->press({300, 300}); // the market's building
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][0].toString(), QStringLiteral("market"));
        QVERIFY(town->route.isEmpty());
        QVERIFY(town->destination.isEmpty());
        // A plain press in the player's own cell starts nothing and reports nothing.
        town->player = {800, 740};
        town->press({805, 745});
        QVERIFY(town->route.isEmpty());
        QCOMPARE(arrived.size(), 1);
    }

    // Catches an arrival raised early, late, twice, or at the wrong place; the walk takes about
    // the path's length at 125 px/s.
    void walking_a_route_arrives_once_at_the_door()
    {
        make(1);
        QSignalSpy arrived(town.get(), &TownV2::arrived);
        QVERIFY(town->walk_to({1230, 470}, "salon"));
        double length = distance(town->player, town->route.first());
        for (qsizetype i = 1; i < town->route.size(); ++i)
            length += distance(town->route[i - 1], town->route[i]);
        const qsizetype waypoints = town->route.size();
        const double t = run(*town, 30, [&] { return !arrived.isEmpty(); });
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][0].toString(), QStringLiteral("salon"));
        // Each waypoint is dropped in the frame that finds it under 2 px, which moves less than
        // a full step: at most one frame lost per waypoint.
        QVERIFY(t >= length / TownV2::SPEED);
        QVERIFY(t < length / TownV2::SPEED + (waypoints + 1) * FRAME);
        QCOMPARE(town->cell(town->player), town->cell({1230, 470}));
        run(*town, 1, [] { return false; });
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(town->walk_phase, 0.0);
    }

    // Catches an outdoor venue walked to at its door instead of beside its keeper.
    void an_outdoor_venue_is_walked_to_beside_its_keeper()
    {
        make(1);
        QSignalSpy arrived(town.get(), &TownV2::arrived);
        town->press({1300, 650}); // the bus shelter
        QCOMPARE(town->route.last(), TownMap::centre(town->cell({850, 740})));
        run(*town, 30, [&] { return !arrived.isEmpty(); });
        QCOMPARE(arrived.value(0).value(0).toString(), QStringLiteral("bus"));
    }

    void held_keys_slide_along_walls_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QPointF>("facing");
        QTest::addColumn<QPointF>("moved"); // expected displacement after 0.5 s, ±1 px
        const double s = 0.5 * TownV2::SPEED;
        const double d = s / std::sqrt(2.0);
        const QList<int> up_right{int(Key::W), int(Key::D)};
        QTest::newRow("diagonal into the top wall slides right")
            << QPointF(300, 441) << up_right << QPointF(1, -1) / std::sqrt(2.0) << QPointF(d, 0);
        QTest::newRow("arrows work like letters")
            << QPointF(300, 441) << QList<int>{int(Key::Up), int(Key::Right)}
            << QPointF(1, -1) / std::sqrt(2.0) << QPointF(d, 0);
        QTest::newRow("open street moves diagonally")
            << QPointF(300, 700) << QList<int>{int(Key::S), int(Key::A)}
            << QPointF(-1, 1) / std::sqrt(2.0) << QPointF(-d, d);
        QTest::newRow("opposite keys cancel")
            << QPointF(300, 700) << QList<int>{int(Key::A), int(Key::D), int(Key::S)}
            << QPointF(0, 1) << QPointF(0, s);
        QTest::newRow("into a corner: blocked, still turns")
            << QPointF(121, 441) << QList<int>{int(Key::W), int(Key::A)}
            << QPointF(-1, -1) / std::sqrt(2.0) << QPointF(0, 0);
    }
    // Catches a wall that stops both axes, facing that waits for movement, and a gait phase
    // that keeps running while blocked.
    void held_keys_slide_along_walls()
    {
        QFETCH(QPointF, start);
        QFETCH(QList<int>, keys);
        QFETCH(QPointF, facing);
        QFETCH(QPointF, moved);
        make(1);
        town->player = start;
        for (int k : keys)
            Input::press(Key(k));
        for (int i = 0; i < 30; ++i)
            town->process(FRAME);
        QVERIFY2(distance(town->player - start, moved) < 1.0,
                 qPrintable(QStringLiteral("%1,%2").arg(town->player.x()).arg(town->player.y())));
        QVERIFY(distance(town->facing, facing) < 1e-9);
        if (moved.isNull())
            QCOMPARE(town->walk_phase, 0.0);
        else
            QVERIFY(std::abs(town->walk_phase - std::hypot(moved.x(), moved.y()) / 48) < 0.05);
    }

    // Catches a held key that leaves the walk's destination set, so the venue would be reported.
    void a_held_key_cancels_a_walk_to_a_venue()
    {
        make(1);
        QSignalSpy arrived(town.get(), &TownV2::arrived);
        QVERIFY(town->walk_to({1230, 470}, "salon"));
        Input::press(Key::S);
        town->process(FRAME);
        Input::release(Key::S);
        QVERIFY(town->route.isEmpty());
        QVERIFY(town->destination.isEmpty());
        run(*town, 20, [] { return false; });
        QVERIFY(arrived.isEmpty());
    }

    void press_priority_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<bool>("with_peer");
        QTest::addColumn<QString>("expected"); // "peer", "walker", or the walk's destination
        // Walker 4 of chapter 1 stands at (480, 520), in front of the market's building.
        QTest::newRow("walker before building") << 1 << QPointF(480, 400) << false << "walker";
        QTest::newRow("peer before walker") << 1 << QPointF(480, 400) << true << "peer";
        QTest::newRow("building without anyone") << 1 << QPointF(300, 300) << false << "market";
        QTest::newRow("keeper's box") << 1 << QPointF(1193, 490) << false << "salon";
        QTest::newRow("gate before ground") << 3 << QPointF(100, 300) << false << "garden_gate";
        QTest::newRow("plain ground") << 1 << QPointF(800, 740) << false << "";
    }
    // Catches a reordered press rule: people first, then the gate, venues, and the ground.
    void press_priority()
    {
        QFETCH(int, chapter);
        QFETCH(QPointF, press);
        QFETCH(bool, with_peer);
        QFETCH(QString, expected);
        make(chapter);
        if (with_peer)
            town->set_online_players({peer(42, 470, 510)});
        QSignalSpy peers(town.get(), &TownV2::peer_selected);
        QSignalSpy walkers(town.get(), &TownV2::walker_selected);
        town->press(press);
        if (expected == u"peer") {
            QCOMPARE(peers.size(), 1);
            QCOMPARE(peers[0][0].toInt(), 42);
            QVERIFY(walkers.isEmpty());
        } else if (expected == u"walker") {
            QCOMPARE(walkers.size(), 1);
            QCOMPARE(walkers[0][0].toInt(), 4);
        } else {
            QVERIFY(peers.isEmpty() && walkers.isEmpty());
            QVERIFY(!town->route.isEmpty());
            QCOMPARE(town->destination, expected);
        }
    }

    // Catches a walker passing in front of a keeper taking the press meant for the keeper.
    void keeper_behind_a_walker_takes_the_press()
    {
        make(1);
        const QPointF keeper = town->npc_positions[0];
        town->npc_positions[4] = keeper + QPointF(12, 10);
        QSignalSpy walkers(town.get(), &TownV2::walker_selected);
        town->press(keeper + QPointF(0, -90));
        QVERIFY(walkers.isEmpty());
        QCOMPARE(town->destination, TownMap::venues_of(1).first()->id);
    }

    // Catches input acting while the town is locked or the bus crosses.
    void locked_and_trip_ignore_input()
    {
        make(1);
        town->locked = true;
        QSignalSpy walkers(town.get(), &TownV2::walker_selected);
        town->press({480, 400});
        town->press({800, 740});
        town->player = {590, 495};
        town->key_press(Key::E, false);
        QVERIFY(walkers.isEmpty());
        QVERIFY(town->route.isEmpty());
        town->locked = false;
        town->start_trip();
        town->press({800, 740});
        QVERIFY(!town->walk_to({800, 740}));
        QVERIFY(town->route.isEmpty());
    }

    // Catches a trip that ends a frame early or late, or leaves the player where it was.
    void the_trip_ends_after_six_and_a_half_seconds_at_its_stop()
    {
        make(1);
        QVERIFY(town->walk_to({1230, 470}, "salon"));
        town->start_trip();
        QVERIFY(town->route.isEmpty() && town->destination.isEmpty());
        QSignalSpy finished(town.get(), &TownV2::trip_finished);
        const double t = run(*town, 10, [&] { return !finished.isEmpty(); });
        QCOMPARE(finished.size(), 1);
        QVERIFY(t >= TownV2::TRIP_SECONDS - 1e-9 && t < TownV2::TRIP_SECONDS + 1.5 * FRAME);
        QCOMPARE(town->player, QPointF(1050, 750));
        QCOMPARE(town->facing, QPointF(-1, 0));
        QCOMPARE(town->trip_time, -1.0);
        QVERIFY(town->walk_to({800, 740}));
    }

    // Catches the trip timer or the approach stopping while the town is locked.
    void the_trip_runs_on_while_locked()
    {
        make(1);
        town->start_trip();
        town->locked = true;
        QSignalSpy finished(town.get(), &TownV2::trip_finished);
        run(*town, 7, [&] { return !finished.isEmpty(); });
        QCOMPARE(finished.size(), 1);
    }

    // Catches a talk key that ignores the gate, or reaches venues beyond 100 px.
    void talk_key_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QPointF>("player");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nearest door") << 1 << QPointF(560, 500) << "cafe";
        QTest::newRow("too far") << 1 << QPointF(700, 700) << "";
        QTest::newRow("outdoor keeper's side") << 1 << QPointF(870, 720) << "bus";
        QTest::newRow("gate within reach") << 3 << QPointF(180, 500) << "garden_gate";
    }
    void talk_key()
    {
        QFETCH(int, chapter);
        QFETCH(QPointF, player);
        QFETCH(QString, expected);
        make(chapter);
        town->player = player;
        QSignalSpy arrived(town.get(), &TownV2::arrived);
        QSignalSpy nobody(town.get(), &TownV2::nobody_to_talk_to);
        town->key_press(Key::E, true); // repeats do nothing
        QVERIFY(town->route.isEmpty() && arrived.isEmpty());
        // The label offers to talk exactly where the key would.
        QCOMPARE(town->talk_target(), expected);
        for (const Venue *v : TownMap::venues_of(chapter))
            QCOMPARE(town->venue_tag(v->id, false, v->id == town->talk_target())
                         .endsWith(u" · Konuş"_qs),
                     v->id == expected);
        town->key_press(Key::E, false);
        const QString started = arrived.isEmpty() ? town->destination : arrived[0][0].toString();
        QCOMPARE(started, expected);
        QCOMPARE(nobody.size(), expected.isEmpty() ? 1 : 0);
    }

    void walkers_pause_at_bounds_and_obstacles()
    {
        make(1);
        // Walker 4 walks right from 480 toward its bound at 530: 50 px at 72 px/s.
        const double reach = run(*town, 5, [&] { return town->npc_positions[4].x() >= 530; });
        QVERIFY(std::abs(reach - 50.0 / 72) < 2 * FRAME);
        QCOMPARE(town->npc_wait[4], TownV2::WALKER_PAUSE);
        QCOMPARE(town->npc_phases[4], 0.0);
        const double paused = run(*town, 5, [&] { return town->npc_positions[4].x() < 530; });
        QVERIFY(std::abs(paused - TownV2::WALKER_PAUSE) < 2 * FRAME);
        QVERIFY(town->npc_directions[4].x() < 0);
        QVERIFY(town->npc_phases[4] > 0);

        // An obstacle: walker 5 walks left from 440; a solid cell ahead turns it with a pause.
        town->npc_positions[5] = {440, 740};
        town->npc_directions[5] = {-1, 0};
        town->npc_wait[5] = 0;
        const QPoint wall = town->cell({400, 740});
        town->grid.set_solid(wall, true);
        run(*town, 3, [&] { return town->npc_directions[5].x() > 0; });
        QCOMPARE(town->cell(town->npc_positions[5]).x(), wall.x() + 1);
        QVERIFY(std::abs(town->npc_wait[5] - TownV2::WALKER_PAUSE) < 1e-9);
        // Locked: the walkers stand.
        town->locked = true;
        const QPointF at = town->npc_positions[4];
        run(*town, 2, [] { return false; });
        QCOMPARE(town->npc_positions[4], at);
    }

    // Catches peers that glide across a teleport, never jump, or face the wrong way.
    void peers_follow_their_reports()
    {
        make(1);
        town->set_online_players({peer(7, 300, 700)});
        town->process(FRAME);
        QCOMPARE(town->peer_motion[7].position, QPointF(300, 700));
        QCOMPARE(town->peer_motion[7].phase, 0.0);

        QJsonObject moved = peer(7, 500, 700);
        town->set_online_players({moved});
        town->process(0.5);
        QCOMPARE(town->peer_motion[7].position, QPointF(362.5, 700));
        QCOMPARE(town->peer_motion[7].facing, QPointF(1, 0));
        QVERIFY(town->peer_motion[7].phase > 1.2);

        // Standing, it takes the facing it reports.
        moved["x"] = 362.5;
        moved["fx"] = 0;
        moved["fy"] = -1;
        town->set_online_players({moved});
        town->process(FRAME);
        QCOMPARE(town->peer_motion[7].phase, 0.0);
        QCOMPARE(town->peer_motion[7].facing, QPointF(0, -1));

        // More than 400 px away: it jumps there, keeping its facing.
        town->set_online_players({peer(7, 1300, 720)});
        town->process(FRAME);
        QCOMPARE(town->peer_motion[7].position, QPointF(1300, 720));
        QCOMPARE(town->peer_motion[7].facing, QPointF(0, -1));

        town->set_online_players({});
        town->process(FRAME);
        QVERIFY(town->peer_motion.isEmpty());
    }

    // Two ids above 2^31. Catches ids read as 32-bit numbers: both peers fold into one motion
    // entry, and a press on either reports the same player.
    void peers_with_large_ids_keep_their_own_motion()
    {
        make(1);
        const qint64 first = 4294967297, second = 4294967298; // 2^32 + 1, 2^32 + 2
        town->set_online_players({peer(first, 300, 700), peer(second, 900, 700)});
        town->process(FRAME);
        QCOMPARE(town->peer_motion.size(), 2);
        QCOMPARE(town->peer_motion.value(first).position, QPointF(300, 700));
        QCOMPARE(town->peer_motion.value(second).position, QPointF(900, 700));
        QSignalSpy peers(town.get(), &TownV2::peer_selected);
        town->press(town->peer_motion.value(second).position - QPointF(0, 60));
        QCOMPARE(peers.size(), 1);
        QCOMPARE(peers[0][0].toLongLong(), second);
        QCOMPARE(TownV2::peer_uid(QJsonObject{{"uid", 2.5}}), 0);
        QCOMPARE(TownV2::peer_uid(QJsonObject{{"uid", "12"}}), 0);
    }

    void walker_avatars_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("avatar");
        QTest::newRow("adult in chapter 1") << 1 << 17;
        QTest::newRow("adult in chapter 2") << 2 << 17;
        QTest::newRow("youth in chapter 6") << 6 << 25;
    }
    // Catches walkers taken from the wrong half, or wearing the player's, a peer's or (from
    // chapter 2 on) a keeper's avatar.
    void walker_avatars()
    {
        QFETCH(int, chapter);
        QFETCH(int, avatar);
        make(chapter);
        town->set_avatar(avatar);
        town->set_online_players({peer(1, 300, 700, avatar >= 20 ? 30 : 3)});
        QSet<int> forbidden{avatar, avatar >= 20 ? 30 : 3};
        if (chapter != 1)
            for (int i = 0; i < 4; ++i)
                forbidden.insert(town->shop_avatar(i));
        QSet<int> seen;
        for (int seed = 0; seed < 200; ++seed) {
            town->random.seed(seed);
            town->refresh_walkers();
            QCOMPARE(town->walker_avatars.size(), 2);
            QVERIFY(town->walker_avatars[0] != town->walker_avatars[1]);
            for (int id : std::as_const(town->walker_avatars)) {
                QVERIFY(!forbidden.contains(id));
                QVERIFY(avatar >= 20 ? id >= 20 && id < 40 : id >= 0 && id < 20);
                seen.insert(id);
            }
        }
        int in_band = 0;
        for (int id : std::as_const(forbidden))
            in_band += (id >= 20) == (avatar >= 20);
        QCOMPARE(seen.size(), 20 - in_band); // every other candidate comes up
        if (chapter == 1)
            QVERIFY(seen.contains(town->shop_avatar(1)));
    }

    // Catches a keeper wearing the player's own avatar.
    void keeper_wears_second_choice_when_player_wears_the_first()
    {
        make(2);
        QCOMPARE(town->shop_avatar(0), 17);
        town->set_avatar(17);
        QCOMPARE(town->shop_avatar(0), 19);
        QCOMPARE(town->shop_avatar(9), 9); // index clamped to 3
        town->set_avatar(99);
        QCOMPARE(town->avatar(), 39);
    }

    void gait_poses_data()
    {
        QTest::addColumn<int>("identity");
        QTest::addColumn<double>("phase");
        QTest::addColumn<QString>("pose");
        QTest::newRow("standing") << 3 << 0.0 << "idle";
        QTest::newRow("adult first quarter") << 3 << 0.2 << "0";
        QTest::newRow("adult second") << 3 << 0.6 << "idle";
        QTest::newRow("adult third") << 3 << 1.1 << "1";
        QTest::newRow("adult fourth") << 3 << 1.9 << "idle";
        QTest::newRow("adult wraps") << 3 << 2.1 << "0";
        QTest::newRow("young standing") << 25 << 0.0 << "idle";
        QTest::newRow("young frames") << 25 << 0.6 << "1";
        QTest::newRow("young last") << 25 << 1.7 << "3";
    }
    // Catches the adult walk cycle losing its idle steps or youth frames being mapped like adults.
    void gait_poses()
    {
        QFETCH(int, identity);
        QFETCH(double, phase);
        QFETCH(QString, pose);
        QCOMPARE(TownV2::gait_pose(identity, phase), pose);
    }

    void direction_numbers()
    {
        QCOMPARE(TownV2::direction_number({0, 0}), 0);
        QCOMPARE(TownV2::direction_number({0.2, 1}), 0);
        QCOMPARE(TownV2::direction_number({0, -1}), 1);
        QCOMPARE(TownV2::direction_number({-1, 0.4}), 2);
        QCOMPARE(TownV2::direction_number({1, -0.4}), 3);
        QCOMPARE(TownV2::direction_number({1, 1}), 0); // a tie is vertical
    }

    // Catches walkers that walk through keepers, each other or the player standing at a door
    // (or stop inside them), and walkers that pass through a doorway or a talking spot: over a
    // long walk in every district, no two figures stand in each other for more than one frame.
    void figures_keep_their_space_data()
    {
        QTest::addColumn<int>("chapter");
        for (int n = 1; n <= Content::CHAPTERS; ++n)
            QTest::addRow("chapter %d", n) << n;
    }
    void figures_keep_their_space()
    {
        QFETCH(int, chapter);
        make(chapter);
        // The player waits at each venue's talking spot in turn.
        QList<QPointF> spots;
        for (const Venue *v : TownMap::venues_of(chapter))
            spots << TownMap::interaction_point(chapter, v->id, town->player);
        QMap<std::pair<int, int>, int> streak;
        QStringList lasting;
        for (int frame = 0; frame < 60 * 80; ++frame) {
            town->player = spots[(frame / (60 * 20)) % spots.size()];
            town->process(1.0 / 60);
            QList<QPointF> feet(town->npc_positions.begin(), town->npc_positions.end());
            feet << town->player;
            for (int a = 0; a < feet.size(); ++a)
                for (int b = a + 1; b < feet.size(); ++b) {
                    // Keepers stand where the town puts them; only a walker moves into others.
                    if (a < TownMap::KEEPERS && (b < TownMap::KEEPERS || b == TownMap::PEOPLE))
                        continue;
                    int &run = streak[{a, b}];
                    run = TownV2::bodies_meet(feet[a], feet[b]) ? run + 1 : 0;
                    if (run == 2)
                        lasting << QStringLiteral("figures %1 and %2 at %3,%4 after %5 s")
                                       .arg(a)
                                       .arg(b)
                                       .arg(feet[a].x())
                                       .arg(feet[a].y())
                                       .arg(frame / 60.0);
                }
            for (int w = TownMap::KEEPERS; w < TownMap::PEOPLE; ++w)
                for (int s = 0; s < spots.size(); ++s)
                    if (std::abs(feet[w].x() - spots[s].x()) < TownV2::DOORWAY_HALF_WIDTH / 2 &&
                        std::abs(feet[w].y() - spots[s].y()) < TownV2::DOORWAY_DEPTH / 2)
                        lasting << QStringLiteral("walker %1 before venue %2").arg(w).arg(s);
        }
        lasting.removeDuplicates();
        QVERIFY2(lasting.isEmpty(), qPrintable(lasting.mid(0, 8).join(u'\n')));
    }

    // Catches a talking spot from which the player, drawn in front, hides the keeper's face.
    void the_player_at_a_stop_leaves_the_keepers_face_in_view_data()
    {
        figures_keep_their_space_data();
    }
    void the_player_at_a_stop_leaves_the_keepers_face_in_view()
    {
        QFETCH(int, chapter);
        const QList<const Venue *> venues = TownMap::venues_of(chapter);
        const std::array<QPointF, TownMap::PEOPLE> people = TownMap::npc_positions(chapter);
        for (int i = 0; i < venues.size() && i < TownMap::KEEPERS; ++i) {
            if (!Content::outdoor(venues[i]->id))
                continue;
            // Standing in front, the player would cover the keeper from the chin down: the two
            // stand side by side, on ground one can walk.
            const QPointF me = TownMap::interaction_point(chapter, venues[i]->id, {});
            QVERIFY2(!TownMap::solid_point(chapter, me), qPrintable(venues[i]->id));
            const double width = 0.34 * TownMap::world_height(me);
            QVERIFY2(me.y() < people[i].y() || std::abs(me.x() - people[i].x()) >= width,
                     qPrintable(venues[i]->id));
        }
    }

    // Catches bubble anchors that forget the youth factor or the indoor scene.
    void head_anchors()
    {
        make(1);
        town->player = {500, 800};
        QCOMPARE(town->player_head(), QPointF(470, 800 - 172 + 24));
        town->set_avatar(25);
        QVERIFY(distance(town->player_head(), QPointF(470, 800 - 172 * 0.84 + 24)) < 1e-9);
        town->interior = "market";
        QVERIFY(distance(town->player_head(), QPointF(630, 800 - 340 * 0.84 + 24)) < 1e-9);
        QCOMPARE(town->npc_head("market"), QPointF(1095, 335));
        QCOMPARE(town->npc_head("bus"), QPointF(1030, 735 - TownMap::world_height({0, 735}) + 24));
    }

    // Catches a chapter change that strands the player in a wall.
    void configure_chapter_moves_a_stranded_player_to_spawn()
    {
        make(1);
        town->player = {550, 710};
        Content::chapter = 2; // (550, 710) is under chapter 2's sloped edge
        town->configure_chapter();
        QCOMPARE(town->player, QPointF(1100, 620));
        QCOMPARE(town->npc_positions[0], QPointF(360, 478));
        town->player = {1000, 600};
        Content::chapter = 5;
        town->configure_chapter();
        QCOMPARE(town->player, QPointF(1000, 600)); // a free cell stays
    }

    // Catches a hover that is not refreshed each frame.
    void hover_follows_the_pointer()
    {
        make(1);
        town->pointer = {700, 300};
        town->process(FRAME);
        QCOMPARE(town->hover_venue, QStringLiteral("cafe"));
        town->pointer = {800, 740};
        town->process(FRAME);
        QVERIFY(town->hover_venue.isEmpty());
    }

    // Catches a direction key or a press that waits for the next tick: the key turns the
    // player and ends a walk under way at once, a press lays its route at once, and both ask
    // for the frame that shows it.
    void input_is_applied_when_it_arrives()
    {
        make(1);
        QVERIFY(town->walk_to(town->player + QPointF(200, 0)));
        QSignalSpy redraw(town.get(), &TownV2::redraw_requested);
        Input::press(Key::W);
        town->key_press(Key::W, false);
        QCOMPARE(town->facing, QPointF(0, -1));
        QVERIFY(town->route.isEmpty());
        QCOMPARE(redraw.size(), 1);
        Input::release(Key::W);
        town->press(town->player + QPointF(200, 0));
        QVERIFY(!town->route.isEmpty());
        QCOMPARE(redraw.size(), 2);
        // A locked town takes neither.
        town->route.clear();
        town->locked = true;
        Input::press(Key::S);
        town->key_press(Key::S, false);
        QCOMPARE(town->facing, QPointF(0, -1));
        QCOMPARE(redraw.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTown)
#include "tst_town.moc"
