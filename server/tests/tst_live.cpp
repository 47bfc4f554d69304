#include "live_backends.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// The live state's rules, for both stores: in memory, and in the Redis that with-redis.sh
// starts (KOLVEY_TEST_LIVE; those rows are skipped without it). Time is a stepped clock.
class TestLive : public QObject {
    Q_OBJECT

private slots:
    void rooms_have_a_capacity_data() { backends(); }
    void rooms_have_a_capacity();
    void presence_lapses_without_reports_data() { backends(); }
    void presence_lapses_without_reports();
    void a_lapsed_or_gone_player_is_remembered_for_the_channels_keep_data() { backends(); }
    void a_lapsed_or_gone_player_is_remembered_for_the_channels_keep();
    void a_view_drops_a_lapsed_player_at_once_data() { backends(); }
    void a_view_drops_a_lapsed_player_at_once();
    void peers_are_of_the_same_room_only_data() { backends(); }
    void peers_are_of_the_same_room_only();
    void requests_live_sixty_seconds_data() { backends(); }
    void requests_live_sixty_seconds();
    void a_new_channel_closes_the_older_one_of_its_kind_data() { backends(); }
    void a_new_channel_closes_the_older_one_of_its_kind();
    void rate_limits_slide_with_time_data() { backends(); }
    void rate_limits_slide_with_time();
    void a_throttle_doubles_its_wait_past_the_free_hits_data() { backends(); }
    void a_throttle_doubles_its_wait_past_the_free_hits();
    void limits_count_in_the_process_while_redis_is_out_of_reach();
    void notices_stay_until_read_data() { backends(); }
    void notices_stay_until_read();
    void processes_never_overfill_a_room();
    void free_places_fill_the_lowest_rooms_first_data() { backends(); }
    void free_places_fill_the_lowest_rooms_first();
    void empty_rooms_close_after_a_minute_data() { backends(); }
    void empty_rooms_close_after_a_minute();
    void processes_open_rooms_without_overfilling_them();

private:
    void backends();
    std::unique_ptr<Live> make(int capacity = 20);
    static Live::Player at(qint64 uid, int chapter, const QString &cohort, int number)
    {
        Live::Player p;
        p.uid = uid;
        p.username = u"p"_s + QString::number(uid);
        p.room = {chapter, cohort, number};
        return p;
    }
    qint64 clock = 1'000'000'000;
};

void TestLive::backends()
{
    live_backends::rows();
}

std::unique_ptr<Live> TestLive::make(int capacity)
{
    QFETCH(QString, backend);
    return live_backends::make(
        backend, [this] { return clock; }, capacity);
}

#define MAKE(name, ...)                                                                            \
    auto name = make(__VA_ARGS__);                                                                 \
    if (!name)                                                                                     \
        QSKIP("no Redis given (KOLVEY_TEST_LIVE); run through with-redis.sh");

// Catches a room that takes more players than it holds, or offers full rooms as alternatives.
void TestLive::rooms_have_a_capacity()
{
    MAKE(live, 2);
    QVERIFY(live->join(at(1, 3, u"adult"_s, 2)));
    QVERIFY(live->join(at(2, 3, u"adult"_s, 2)));
    QVERIFY(!live->join(at(3, 3, u"adult"_s, 2)));
    QVERIFY(!live->online(3));
    QVERIFY(live->join(at(3, 3, u"youth"_s, 2))); // the youth rooms are rooms of their own
    const QList<Live::Occupancy> rooms = live->occupancy(3, u"adult"_s);
    QCOMPARE(rooms.size(), 4);
    QCOMPARE(rooms.at(1).players, 2);
    QCOMPARE(rooms.at(1).capacity, 2);
    QCOMPARE(rooms.at(0).players, 0);
    // Leaving frees the place; rejoining the same room does not count the player twice.
    live->leave(1);
    QVERIFY(live->join(at(2, 3, u"adult"_s, 2)));
    QCOMPARE(live->occupancy(3, u"adult"_s).at(1).players, 1);
}

// Catches players who stay in the town after their game stopped reporting.
// Catches a player forgotten at the end of their presence, which ends their channels with it,
// one remembered past the channel's keep, and one who left still placed in their room.
void TestLive::a_lapsed_or_gone_player_is_remembered_for_the_channels_keep()
{
    MAKE(live);
    QVERIFY(live->join(at(1, 2, u"youth"_s, 3)));
    QVERIFY(live->join(at(2, 2, u"youth"_s, 3)));
    clock += Live::TTL_MS - 1000;
    QVERIFY(live->presence(2, 10, 10, 0, 1));
    clock += 2000;
    QVERIFY(!live->player(1));
    auto seen = live->last_seen(1);
    QVERIFY(seen);
    QCOMPARE(seen->room, (Live::RoomKey{2, u"youth"_s, 3}));
    live->leave(2);
    seen = live->last_seen(2);
    QVERIFY(seen);
    QCOMPARE(seen->room.number, 0);
    clock += Live::CHANNEL_KEEP_MS - Live::TTL_MS - 1500;
    QVERIFY(live->last_seen(1));
    clock += 1000;
    QVERIFY(!live->last_seen(1));
    QVERIFY(live->last_seen(2)); // left later than the other lapsed
    clock += Live::CHANNEL_KEEP_MS;
    QVERIFY(!live->last_seen(2));
    QVERIFY(live->join(at(1, 2, u"youth"_s, 3)));
    QCOMPARE(live->last_seen(1)->room.number, 3);
}

void TestLive::presence_lapses_without_reports()
{
    MAKE(live);
    QVERIFY(live->join(at(1, 1, u"adult"_s, 1)));
    QVERIFY(live->join(at(2, 1, u"adult"_s, 1)));
    clock += 6000;
    QVERIFY(live->presence(1, 100, 200, 1, 0));
    clock += 6000; // player 2 last seen 12 s ago
    QCOMPARE(live->peers(1).size(), 0);
    QVERIFY(!live->presence(2, 1, 1, 0, 1));
    QVERIFY(live->presence(1, 150, 250, 0, 1));
    const auto p = live->player(1);
    QVERIFY(p);
    QCOMPARE(p->x, 150.0);
}

// Catches a room's list kept for presence views past the moment one of its players lapses
// (between two sweeps of the lapsed ones), and a move not shown in it.
void TestLive::a_view_drops_a_lapsed_player_at_once()
{
    MAKE(live);
    QVERIFY(live->join(at(1, 1, u"adult"_s, 1)));
    QVERIFY(live->join(at(2, 1, u"adult"_s, 1)));
    QVERIFY(live->presence(2, 300, 400, 0, 1));
    const auto others = [&](double x) {
        QList<qint64> out;
        for (const Live::Player &p : live->presence_view(1, x, 100, 0, 1, {}).peers)
            if (p.uid != 1)
                out << qint64(p.x);
        return out;
    };
    clock += 9000;
    QCOMPARE(others(10), QList<qint64>{300});
    QVERIFY(live->presence(2, 350, 400, 0, 1));
    QCOMPARE(others(10), QList<qint64>{350});
    clock += 9900; // player 2 last seen 9.9 s ago: still there
    QCOMPARE(others(10), QList<qint64>{350});
    clock += 150; // lapsed 50 ms ago, sooner than the next sweep
    QCOMPARE(others(10), QList<qint64>{});
}

// Catches peers leaking between chapters or between the youth and adult rooms.
void TestLive::peers_are_of_the_same_room_only()
{
    MAKE(live);
    QVERIFY(live->join(at(1, 1, u"adult"_s, 1)));
    QVERIFY(live->join(at(2, 1, u"adult"_s, 1)));
    QVERIFY(live->join(at(3, 1, u"youth"_s, 1)));
    QVERIFY(live->join(at(4, 2, u"adult"_s, 1)));
    QVERIFY(live->join(at(5, 1, u"adult"_s, 2)));
    live->presence(2, 300, 400, -1, 0);
    const QList<Live::Player> peers = live->peers(1);
    QCOMPARE(peers.size(), 1);
    QCOMPARE(peers.at(0).uid, 2);
    QCOMPARE(peers.at(0).x, 300.0);
    QCOMPARE(peers.at(0).fx, -1.0);
    QCOMPARE(live->peers(3).size(), 0);
}

// Catches requests that never expire, that anyone may answer, or that pile up when repeated.
void TestLive::requests_live_sixty_seconds()
{
    MAKE(live);
    const Live::Request r = live->add_request(1, u"ana"_s, 2, u"friend"_s);
    QCOMPARE(live->add_request(1, u"ana"_s, 2, u"friend"_s).id, r.id);
    QVERIFY(live->add_request(1, u"ana"_s, 2, u"text"_s).id != r.id);
    QCOMPARE(live->requests_for(2).size(), 2);
    QVERIFY(!live->take_request(r.id, 3)); // only the target answers
    clock += 59000;
    QCOMPARE(live->requests_for(2).size(), 2);
    const auto taken = live->take_request(r.id, 2);
    QVERIFY(taken);
    QCOMPARE(taken->from, 1);
    QCOMPARE(taken->from_name, u"ana"_s);
    QVERIFY(!live->take_request(r.id, 2)); // taken once
    clock += 2000;
    QCOMPARE(live->requests_for(2).size(), 0);
    live->add_request(1, u"ana"_s, 2, u"voice"_s);
    live->drop_requests_between(2, 1);
    QCOMPARE(live->requests_for(2).size(), 0);
}

// Catches two text channels open for one player at once.
void TestLive::a_new_channel_closes_the_older_one_of_its_kind()
{
    MAKE(live);
    const Live::Channel first = live->open_channel(u"text"_s, 1, 2);
    const Live::Channel voice = live->open_channel(u"voice"_s, 1, 2);
    const Live::Channel second = live->open_channel(u"text"_s, 3, 1);
    QVERIFY(!live->channel(first.id));
    QCOMPARE(live->channels_of(1).size(), 2);
    QCOMPARE(live->channels_of(2).size(), 1);
    QCOMPARE(live->channel(second.id)->other(1), 3);
    live->end_channels_between(2, 1);
    QVERIFY(!live->channel(voice.id));
    live->end_channel(second.id);
    QCOMPARE(live->channels_of(1).size(), 0);
}

// Catches a limit that never lets up again, or that does not hold at all.
// Catches a throttle that shuts a key rather than slowing it, a wait that does not double or
// passes its ceiling, and a hit taken back that still counts.
void TestLive::a_throttle_doubles_its_wait_past_the_free_hits()
{
    MAKE(live);
    const auto hit = [&] { return live->throttle(u"t"_s, 2, 1000, 4000, 60000); };
    QCOMPARE(hit(), 0);
    QCOMPARE(hit(), 0); // the free ones come at any pace
    QCOMPARE(hit(), 1000);
    clock += 1000;
    QCOMPARE(hit(), 0);
    clock += 1999;
    QCOMPARE(hit(), 1); // refused hits are not counted: the wait runs from the last counted one
    clock += 1;
    QCOMPARE(hit(), 0);
    QCOMPARE(hit(), 4000);
    clock += 4000;
    QCOMPARE(hit(), 0);
    QCOMPARE(hit(), 4000); // at its ceiling
    QCOMPARE(live->hits(u"t"_s, 60000), 5);
    live->release(u"t"_s);
    QCOMPARE(live->hits(u"t"_s, 60000), 4);
    clock += 60001; // all out of the window: free again
    QCOMPARE(hit(), 0);
    QCOMPARE(hit(), 0);
}

// Catches limits that turn off when Redis cannot be reached: every sign-in guess and every
// request let through until it is back.
void TestLive::limits_count_in_the_process_while_redis_is_out_of_reach()
{
    RedisLive gone([this] { return clock; }, 20, u"127.0.0.1"_s, 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY(gone.allow(u"k"_s, 3, 10000));
    QVERIFY(!gone.allow(u"k"_s, 3, 10000));
    QCOMPARE(gone.hits(u"k"_s, 10000), 3);
    QCOMPARE(gone.throttle(u"n"_s, 1, 1000, 8000, 60000), 0);
    QCOMPARE(gone.throttle(u"n"_s, 1, 1000, 8000, 60000), 1000);
    gone.release(u"n"_s);
    QCOMPARE(gone.throttle(u"n"_s, 1, 1000, 8000, 60000), 0);
}

void TestLive::rate_limits_slide_with_time()
{
    MAKE(live);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(live->allow(u"k"_s, 3, 10000));
        clock += 1000;
    }
    QVERIFY(!live->allow(u"k"_s, 3, 10000));
    QCOMPARE(live->hits(u"k"_s, 10000), 3);
    clock += 8000; // the first hit is now older than the window
    QVERIFY(live->allow(u"k"_s, 3, 10000));
    live->forget(u"k"_s);
    QCOMPARE(live->hits(u"k"_s, 10000), 0);
}

// Catches notices lost before they are read, or kept after.
void TestLive::notices_stay_until_read()
{
    MAKE(live);
    live->add_notice(7, {u"n1"_s, u"friend_accepted"_s, u"bob"_s});
    live->add_notice(7, {u"n2"_s, u"friend_accepted"_s, u"cem"_s});
    QCOMPARE(live->notices(7).size(), 2);
    live->ack_notices(7, {u"n1"_s, u"other"_s});
    QCOMPARE(live->notices(7).size(), 1);
    QCOMPARE(live->notices(7).at(0).username, u"cem"_s);
}

// Catches two processes both taking the last place of a room: each thread is a process of its
// own (its own connection), and all of them try to enter the same room at the same moment.
void TestLive::processes_never_overfill_a_room()
{
    const QString url = qEnvironmentVariable("KOLVEY_TEST_LIVE");
    QString host;
    int port = 0;
    if (!RedisLive::parse_url(url, &host, &port))
        QSKIP("no Redis given (KOLVEY_TEST_LIVE); run through with-redis.sh");
    constexpr int PROCESSES = 6, ROUNDS = 60, CAPACITY = 2;
    auto now = [this] { return clock; };
    RedisLive(now, CAPACITY, host, port).clear_all();
    std::barrier start(PROCESSES);
    std::atomic<int> admitted[ROUNDS] = {};
    std::vector<std::thread> processes;
    for (int n = 0; n < PROCESSES; ++n)
        processes.emplace_back([&, n] {
            RedisLive live(now, CAPACITY, host, port);
            for (int round = 0; round < ROUNDS; ++round) {
                start.arrive_and_wait();
                if (live.join(at(1000 * (n + 1) + round, 1, u"race"_s + QString::number(round), 1)))
                    ++admitted[round];
            }
        });
    for (std::thread &t : processes)
        t.join();
    RedisLive check(now, CAPACITY, host, port);
    for (int round = 0; round < ROUNDS; ++round) {
        QCOMPARE(admitted[round].load(), CAPACITY);
        QCOMPARE(check.occupancy(1, u"race"_s + QString::number(round)).at(0).players, CAPACITY);
    }
}

// Catches players refused (or piled into one room) once the always-open rooms are full, and a
// place freed low down that is passed over for a higher room.
void TestLive::free_places_fill_the_lowest_rooms_first()
{
    constexpr int CAPACITY = 3, ROOMS = 6;
    MAKE(live, CAPACITY);
    for (qint64 uid = 1; uid <= CAPACITY * ROOMS; ++uid) {
        QCOMPARE(live->join_free(at(uid, 2, u"adult"_s, 0)), int((uid - 1) / CAPACITY + 1));
        clock += 10;
    }
    for (qint64 uid = 1; uid <= CAPACITY * ROOMS; ++uid) {
        const auto p = live->player(uid);
        QVERIFY2(p, qPrintable(QString::number(uid)));
        QCOMPARE(p->room.number, int((uid - 1) / CAPACITY + 1));
    }
    QList<Live::Occupancy> open = live->occupancy(2, u"adult"_s);
    QCOMPARE(open.size(), ROOMS);
    for (int n = 0; n < ROOMS; ++n) {
        QCOMPARE(open.at(n).room, n + 1);
        QCOMPARE(open.at(n).players, CAPACITY);
    }
    // The peers of a grown room are its own players.
    QCOMPARE(live->peers(CAPACITY * ROOMS).size(), CAPACITY - 1);
    // A place freed in room 2 is taken before a seventh room opens.
    live->leave(5);
    QCOMPARE(live->join_free(at(100, 2, u"adult"_s, 0)), 2);
    QCOMPARE(live->join_free(at(101, 2, u"adult"_s, 0)), ROOMS + 1);
    // A high room may also be asked for by its number.
    QVERIFY(live->join(at(102, 2, u"adult"_s, 40)));
    open = live->occupancy(2, u"adult"_s);
    QCOMPARE(open.size(), ROOMS + 2);
    QCOMPARE(open.last().room, 40);
    QCOMPARE(open.last().players, 1);
    QCOMPARE(live->occupancy(2, u"youth"_s).size(), 4);
}

// Catches rooms above the first four that never close (the listing grows without end), and
// rooms that close while someone is in them or before a minute has passed.
void TestLive::empty_rooms_close_after_a_minute()
{
    MAKE(live, 1);
    const auto listed = [&](int number) {
        const QList<Live::Occupancy> open = live->occupancy(1, u"adult"_s);
        return std::any_of(open.begin(), open.end(),
                           [number](const Live::Occupancy &o) { return o.room == number; });
    };
    for (qint64 uid = 1; uid <= 7; ++uid)
        QCOMPARE(live->join_free(at(uid, 1, u"adult"_s, 0)), int(uid));
    // Room 5's player leaves; room 6's stops reporting (lapses after TTL_MS); room 7's stays.
    live->leave(5);
    const qint64 start = clock;
    for (int step = 0; step < 16; ++step) {
        clock += 5000;
        QVERIFY(live->presence(7, 10, 10, 0, 1));
        QVERIFY(live->presence(1, 10, 10, 0, 1));
        if (clock < start + Live::TTL_MS)
            QVERIFY(live->presence(6, 10, 10, 0, 1));
    }
    // 80 s on: room 5 has been empty for 80 s, room 6 for 65 s (since its player lapsed).
    QVERIFY(!listed(5));
    QVERIFY(!listed(6));
    QVERIFY(listed(7));
    QVERIFY(listed(4)); // the first four stay open, empty or not
    QCOMPARE(live->join_free(at(50, 1, u"adult"_s, 0)), 2);

    live->leave(7);
    clock += Live::EMPTY_ROOM_MS - 1000;
    QVERIFY(listed(7));
    clock += 2000;
    QVERIFY(!listed(7));
}

// Catches two processes that both open the same new room past its capacity, or a player left
// without a room while places are free.
void TestLive::processes_open_rooms_without_overfilling_them()
{
    QString host;
    int port = 0;
    if (!RedisLive::parse_url(qEnvironmentVariable("KOLVEY_TEST_LIVE"), &host, &port))
        QSKIP("no Redis given (KOLVEY_TEST_LIVE); run through with-redis.sh");
    constexpr int PROCESSES = 6, EACH = 10, CAPACITY = 4;
    auto now = [this] { return clock; };
    RedisLive(now, CAPACITY, host, port).clear_all();
    std::barrier start(PROCESSES);
    std::atomic<int> unplaced = 0;
    std::vector<std::thread> processes;
    for (int n = 0; n < PROCESSES; ++n)
        processes.emplace_back([&, n] {
            RedisLive live(now, CAPACITY, host, port);
            start.arrive_and_wait();
            for (int i = 0; i < EACH; ++i)
                if (live.join_free(at(1000 * (n + 1) + i, 5, u"adult"_s, 0)) == 0)
                    ++unplaced;
        });
    for (std::thread &t : processes)
        t.join();
    QCOMPARE(unplaced.load(), 0);
    RedisLive check(now, CAPACITY, host, port);
    const QList<Live::Occupancy> open = check.occupancy(5, u"adult"_s);
    QCOMPARE(open.size(), PROCESSES * EACH / CAPACITY);
    for (const Live::Occupancy &o : open)
        QCOMPARE(o.players, CAPACITY);
}

QTEST_GUILESS_MAIN(TestLive)
#include "tst_live.moc"
