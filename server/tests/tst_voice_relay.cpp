#include "live_backends.h"
#include "voice_relay.h"

#include <QJsonArray>
#include <QtTest>

#include <atomic>
#include <barrier>
#include <thread>

using namespace Qt::StringLiterals;

// The voice relay with a stepped clock, over both live stores: in memory, and in the Redis that
// with-redis.sh starts (KOLVEY_TEST_LIVE; those rows are skipped without it). Who may use a
// channel, the bounded buffer of each side, frames after an id, the turns, and the two sides of
// one channel served by two processes.
class TestVoiceRelay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void only_members_of_an_open_voice_channel_exchange_data();
    void only_members_of_an_open_voice_channel_exchange();
    void bad_audio_is_refused_data();
    void bad_audio_is_refused();
    void frames_reach_the_other_side_only_after_the_id_held_data() { backends(); }
    void frames_reach_the_other_side_only_after_the_id_held();
    void each_side_buffer_is_bounded_data() { backends(); }
    void each_side_buffer_is_bounded();
    void a_turn_is_held_and_then_expires_data() { backends(); }
    void a_turn_is_held_and_then_expires();
    void the_free_mode_takes_no_turn_data() { backends(); }
    void the_free_mode_takes_no_turn();
    void quiet_audio_leaves_the_turn_free_data() { backends(); }
    void quiet_audio_leaves_the_turn_free();
    void a_turn_request_gets_the_next_turn_data() { backends(); }
    void a_turn_request_gets_the_next_turn();
    void a_free_turn_goes_to_a_request_at_once_data() { backends(); }
    void a_free_turn_goes_to_a_request_at_once();
    void a_repeated_seq_stores_nothing_twice_data() { backends(); }
    void a_repeated_seq_stores_nothing_twice();
    void a_sender_starting_over_is_heard_at_once_data() { backends(); }
    void a_sender_starting_over_is_heard_at_once();
    void state_of_closed_channels_is_dropped_data() { backends(); }
    void state_of_closed_channels_is_dropped();
    void two_processes_share_one_channel_data() { backends(); }
    void two_processes_share_one_channel();
    void processes_racing_for_the_turn_never_both_hold_it_data();
    void processes_racing_for_the_turn_never_both_hold_it();

private:
    static void backends();
    // The live store of the row's back-end; `fresh` empties a Redis first.
    std::unique_ptr<Live> make(bool fresh);
    QJsonObject send(qint64 uid, const QString &channel, const QByteArray &pcm, qint64 seq,
                     qint64 after = 0, bool turn_taking = true, int *status = nullptr,
                     Live *through = nullptr);
    // An exchange with the talk control held (`request`) and the sender's voice mode.
    QJsonObject ask(qint64 uid, const QByteArray &pcm, qint64 seq, bool request, int mode)
    {
        int code = 0;
        return VoiceRelay::exchange(*live, uid,
                                    {{u"channel"_s, voice},
                                     {u"audio"_s, QString::fromLatin1(pcm.toBase64())},
                                     {u"seq"_s, double(seq)},
                                     {u"turn_taking"_s, mode != 1},
                                     {u"turn_request"_s, request},
                                     {u"mode"_s, mode}},
                                    &code);
    }
    static qint64 owner(const QJsonObject &answer)
    {
        return qint64(answer.value(u"turn_owner").toDouble());
    }
    static QByteArray tone(int samples, qint16 value)
    {
        return QByteArray(samples * 2, char(value & 0xff));
    }

    qint64 now = 1000000;
    std::unique_ptr<Live> live;
    QString voice;
};

void TestVoiceRelay::backends()
{
    live_backends::rows();
}

std::unique_ptr<Live> TestVoiceRelay::make(bool fresh)
{
    QFETCH(QString, backend);
    return live_backends::make(
        backend, [this] { return now; }, 20, fresh);
}

void TestVoiceRelay::init()
{
    live = make(true);
    if (!live)
        QSKIP("no Redis given (KOLVEY_TEST_LIVE); run through with-redis.sh");
    voice = live->open_channel(u"voice"_s, 1, 2).id;
}

QJsonObject TestVoiceRelay::send(qint64 uid, const QString &channel, const QByteArray &pcm,
                                 qint64 seq, qint64 after, bool turn_taking, int *status,
                                 Live *through)
{
    int code = 0;
    const QJsonObject answer =
        VoiceRelay::exchange(through ? *through : *live, uid,
                             {{u"channel"_s, channel},
                              {u"audio"_s, QString::fromLatin1(pcm.toBase64())},
                              {u"seq"_s, double(seq)},
                              {u"after"_s, double(after)},
                              {u"turn_taking"_s, turn_taking}},
                             &code);
    if (status)
        *status = code;
    return answer;
}

// Catches a relay that lets a third player listen in, or relays over a text channel.
void TestVoiceRelay::only_members_of_an_open_voice_channel_exchange_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qint64>("uid");
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("ok");
    for (const char *backend : {"memory", "redis"}) {
        const QString b = QString::fromLatin1(backend);
        QTest::addRow("%s: first member", backend) << b << qint64(1) << u"voice"_s << true;
        QTest::addRow("%s: second member", backend) << b << qint64(2) << u"voice"_s << true;
        QTest::addRow("%s: outsider", backend) << b << qint64(3) << u"voice"_s << false;
        QTest::addRow("%s: text channel", backend) << b << qint64(1) << u"text"_s << false;
        QTest::addRow("%s: ended channel", backend) << b << qint64(1) << u"ended"_s << false;
        QTest::addRow("%s: unknown id", backend) << b << qint64(1) << u"nope"_s << false;
        // A bad chunk from an outsider is still only "not your channel".
        QTest::addRow("%s: outsider, bad audio", backend) << b << qint64(3) << u"bad"_s << false;
    }
}

void TestVoiceRelay::only_members_of_an_open_voice_channel_exchange()
{
    QFETCH(qint64, uid);
    QFETCH(QString, which);
    QFETCH(bool, ok);
    QString id = voice;
    if (which == u"text")
        id = live->open_channel(u"text"_s, 1, 2).id;
    if (which == u"ended")
        live->end_channel(voice);
    if (which == u"nope")
        id = u"999"_s;
    // The other member speaks first: an outsider must not receive it.
    send(uid == 1 ? 2 : 1, voice, tone(800, 3000), 1);
    int status = 0;
    const QByteArray chunk = which == u"bad" ? QByteArray(1601, 'a') : tone(800, 2000);
    const QJsonObject answer = send(uid, id, chunk, 1, 0, true, &status);
    QCOMPARE(answer.value(u"ok").toBool(), ok);
    if (!ok) {
        QCOMPARE(answer.value(u"error").toString(), u"invalid_channel"_s);
        QCOMPARE(status, 404);
        QVERIFY(!answer.contains(u"frames"));
    }
}

// Catches audio that is not a chunk (odd length, too long, not Base64) reaching the other side.
void TestVoiceRelay::bad_audio_is_refused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QJsonValue>("audio");
    for (const char *backend : {"memory", "redis"}) {
        const QString b = QString::fromLatin1(backend);
        QTest::addRow("%s: odd length", backend)
            << b << QJsonValue(QString::fromLatin1(QByteArray(3, 'a').toBase64()));
        QTest::addRow("%s: longer than a chunk", backend)
            << b << QJsonValue(QString::fromLatin1(QByteArray(4802, 'a').toBase64()));
        QTest::addRow("%s: huge", backend) << b << QJsonValue(QString(200000, u'A'));
        QTest::addRow("%s: not base64", backend) << b << QJsonValue(u"@@@@"_s);
        QTest::addRow("%s: not text", backend) << b << QJsonValue(12);
    }
}

void TestVoiceRelay::bad_audio_is_refused()
{
    QFETCH(QJsonValue, audio);
    int status = 0;
    const QJsonObject answer = VoiceRelay::exchange(
        *live, 1, {{u"channel"_s, voice}, {u"audio"_s, audio}, {u"seq"_s, 1}}, &status);
    QCOMPARE(answer.value(u"ok").toBool(), false);
    QCOMPARE(answer.value(u"error").toString(), u"invalid_audio"_s);
    QVERIFY(status >= 400);
    QCOMPARE(send(2, voice, {}, 1).value(u"frames").toArray().size(), 0);
}

// Catches a push-to-talk side that never gets a turn while the automatic side talks on without
// pause, a request that stays in force after the key is let go, and a mode that is not told.
void TestVoiceRelay::a_turn_request_gets_the_next_turn()
{
    qint64 seq1 = 0, seq2 = 0;
    QCOMPARE(owner(ask(1, tone(2400, 1000), ++seq1, false, 2)), qint64(1));
    // Held key, let go before the turn came: the talker keeps it as before.
    QCOMPARE(owner(ask(2, {}, ++seq2, true, 0)), qint64(1));
    now += 200;
    ask(2, {}, ++seq2, false, 0);
    for (int i = 0; i < 8; ++i) {
        now += 200;
        QCOMPARE(owner(ask(1, tone(2400, 1000), ++seq1, false, 2)), qint64(1));
    }
    // Held again and kept held: the next turn is this side's within 1.5 s, speech or not.
    const qint64 pressed = now;
    QJsonObject answer = ask(2, {}, ++seq2, true, 0);
    QCOMPARE(owner(answer), qint64(1));
    QCOMPARE(answer.value(u"partner_mode").toInt(), 2);
    while (owner(answer) != 2 && now - pressed <= 1500) {
        now += 100;
        answer = ask(1, tone(2400, 1000), ++seq1, false, 2);
        if (owner(answer) != 2)
            answer = ask(2, {}, ++seq2, true, 0);
    }
    QCOMPARE(owner(answer), qint64(2));
    QVERIFY(now - pressed <= 1500);
    // The turn is the asker's: its speech reaches side 1, and side 1's, sent after it, is not
    // relayed to side 2.
    ask(2, tone(2400, 3000), ++seq2, true, 0);
    now += 200;
    answer = ask(1, tone(2400, 1000), ++seq1, false, 2);
    QCOMPARE(owner(answer), qint64(2));
    QCOMPARE(answer.value(u"partner_mode").toInt(), 0);
    const QJsonArray to_1 = answer.value(u"frames").toArray();
    QVERIFY(!to_1.isEmpty());
    const QJsonObject last = to_1.last().toObject();
    QCOMPARE(last.value(u"data").toString(), QString::fromLatin1(tone(2400, 3000).toBase64()));
    const QJsonObject rest = send(2, voice, {}, ++seq2, qint64(last.value(u"id").toDouble()));
    QCOMPARE(rest.value(u"frames").toArray().size(), 0);
    QCOMPARE(rest.value(u"partner_mode").toInt(), 2);
}

// Catches a side in free talk (never a turn holder) keeping a push-to-talk side off the line.
void TestVoiceRelay::a_free_turn_goes_to_a_request_at_once()
{
    QCOMPARE(owner(ask(1, tone(2400, 1000), 1, false, 1)), qint64(0));
    const QJsonObject answer = ask(2, {}, 1, true, 0);
    QCOMPARE(owner(answer), qint64(2));
    QCOMPARE(answer.value(u"partner_mode").toInt(), 1);
    QCOMPARE(answer.value(u"turn_remaining").toDouble(), VoiceRelay::TURN_MS / 1000.0);
    // A request from the free-talk side itself asks for nothing: it takes no turns.
    QCOMPARE(owner(ask(1, tone(2400, 1000), 2, true, 1)), qint64(2));
}

// Catches frames echoed to their own sender, or frames given again after the client holds them.
void TestVoiceRelay::frames_reach_the_other_side_only_after_the_id_held()
{
    const QByteArray a = tone(2400, 1000), b = tone(1600, 2000);
    QCOMPARE(send(1, voice, a, 1).value(u"frames").toArray().size(), 0);
    now += 200;
    QCOMPARE(send(1, voice, b, 2).value(u"frames").toArray().size(), 0);
    const QJsonArray got = send(2, voice, {}, 1).value(u"frames").toArray();
    QCOMPARE(got.size(), 2);
    QCOMPARE(QByteArray::fromBase64(got[0].toObject().value(u"data").toString().toLatin1()), a);
    QCOMPARE(QByteArray::fromBase64(got[1].toObject().value(u"data").toString().toLatin1()), b);
    const qint64 first = qint64(got[0].toObject().value(u"id").toDouble());
    const qint64 last = qint64(got[1].toObject().value(u"id").toDouble());
    QVERIFY(last > first);
    const QJsonArray rest = send(2, voice, {}, 2, first).value(u"frames").toArray();
    QCOMPARE(rest.size(), 1);
    QCOMPARE(qint64(rest[0].toObject().value(u"id").toDouble()), last);
    QCOMPARE(send(2, voice, {}, 3, last).value(u"frames").toArray().size(), 0);
}

// Catches an unbounded buffer (a listener that stops asking must not grow the service's memory)
// and answers carrying more than a few frames.
void TestVoiceRelay::each_side_buffer_is_bounded()
{
    for (int i = 1; i <= 50; ++i) {
        send(1, voice, tone(2400, qint16(i)), i);
        now += 100;
    }
    qint64 after = 0;
    int total = 0;
    for (int round = 0; round < 10; ++round) {
        const QJsonArray got = send(2, voice, {}, round + 1, after).value(u"frames").toArray();
        QVERIFY(got.size() <= VoiceRelay::FRAMES_PER_ANSWER);
        for (const QJsonValue &f : got)
            after = std::max(after, qint64(f.toObject().value(u"id").toDouble()));
        total += got.size();
    }
    QCOMPARE(total, VoiceRelay::BUFFER_FRAMES);
    QCOMPARE(after, qint64(50)); // the newest frames are the ones kept
}

// Catches both sides talking at once under turn-taking, and a turn that never frees.
void TestVoiceRelay::a_turn_is_held_and_then_expires()
{
    QJsonObject answer = send(1, voice, tone(2400, 1000), 1);
    QCOMPARE(qint64(answer.value(u"turn_owner").toDouble()), qint64(1));
    QCOMPARE(answer.value(u"turn_remaining").toDouble(), VoiceRelay::TURN_MS / 1000.0);
    now += 300;
    answer = send(2, voice, tone(2400, 2000), 1);
    QCOMPARE(qint64(answer.value(u"turn_owner").toDouble()), qint64(1));
    QVERIFY(qAbs(answer.value(u"turn_remaining").toDouble() - 0.5) < 1e-9);
    QCOMPARE(send(1, voice, {}, 2).value(u"frames").toArray().size(), 0); // side 2 was not relayed
    now += VoiceRelay::TURN_MS;
    answer = send(1, voice, {}, 3);
    QCOMPARE(qint64(answer.value(u"turn_owner").toDouble()), qint64(0));
    QCOMPARE(answer.value(u"turn_remaining").toDouble(), 0.0);
    answer = send(2, voice, tone(2400, 2000), 2);
    QCOMPARE(qint64(answer.value(u"turn_owner").toDouble()), qint64(2));
    QCOMPARE(send(1, voice, {}, 4).value(u"frames").toArray().size(), 1);
}

// Catches the headphone mode being held back by turns.
void TestVoiceRelay::the_free_mode_takes_no_turn()
{
    QCOMPARE(qint64(send(1, voice, tone(2400, 1000), 1, 0, false).value(u"turn_owner").toDouble()),
             qint64(0));
    QCOMPARE(qint64(send(2, voice, tone(2400, 1000), 1, 0, false).value(u"turn_owner").toDouble()),
             qint64(0));
    QCOMPARE(send(1, voice, {}, 2, 0, false).value(u"frames").toArray().size(), 1);
    QCOMPARE(send(2, voice, {}, 2, 0, false).value(u"frames").toArray().size(), 1);
}

// Catches a talker who keeps the turn through a pause: clients in turn-taking send a chunk every
// 0.2 s (near silence when the gate is closed), which must not hold the other side off for ever.
void TestVoiceRelay::quiet_audio_leaves_the_turn_free()
{
    QCOMPARE(qint64(send(1, voice, tone(2400, 1000), 1).value(u"turn_owner").toDouble()),
             qint64(1));
    qint64 seq = 1;
    for (int i = 0; i < 5; ++i) {
        now += 200;
        send(1, voice, tone(1600, 0), ++seq); // silence
    }
    QCOMPARE(qint64(send(2, voice, {}, 1).value(u"turn_owner").toDouble()), qint64(0));
    QCOMPARE(qint64(send(2, voice, tone(2400, 2000), 2).value(u"turn_owner").toDouble()),
             qint64(2));
    // The silent chunks of the owner's pause were relayed all the same.
    QCOMPARE(send(2, voice, {}, 3).value(u"frames").toArray().size(),
             VoiceRelay::FRAMES_PER_ANSWER);
}

// Catches a retried request (same seq after a lost answer) playing the chunk twice.
void TestVoiceRelay::a_repeated_seq_stores_nothing_twice()
{
    send(1, voice, tone(2400, 1000), 5);
    send(1, voice, tone(2400, 1000), 5);
    send(1, voice, tone(2400, 1000), 4);
    QCOMPARE(send(2, voice, {}, 1).value(u"frames").toArray().size(), 1);
}

// Catches a player who comes back into an open channel (the game started again, counting from
// 1) being taken for repeats, and so not heard until the new count passes the old one.
void TestVoiceRelay::a_sender_starting_over_is_heard_at_once()
{
    for (int seq = 1; seq <= 40; ++seq) {
        send(1, voice, tone(2400, 1000), seq);
        now += 200;
    }
    const auto newest = [this](qint64 seq, qint64 after) {
        const QJsonArray got = send(2, voice, {}, seq, after).value(u"frames").toArray();
        return got.isEmpty() ? after : qint64(got.last().toObject().value(u"id").toDouble());
    };
    qint64 held = 0;
    for (int i = 1; i <= 3; ++i)
        held = newest(i, held); // the listener takes everything buffered
    const QByteArray again = tone(1600, 3000);
    send(1, voice, again, 1); // started over
    send(1, voice, again, 1); // and that request repeated
    now += 200;
    send(1, voice, tone(1600, 3001), 2);
    const QJsonArray got = send(2, voice, {}, 4, held).value(u"frames").toArray();
    QCOMPARE(got.size(), 2);
    QCOMPARE(QByteArray::fromBase64(got[0].toObject().value(u"data").toString().toLatin1()), again);
}

// Catches relay state that outlives its channel without bound.
void TestVoiceRelay::state_of_closed_channels_is_dropped()
{
    send(1, voice, tone(2400, 1000), 1);
    QCOMPARE(live->voice_channels_held(), 1);
    live->end_channel(voice);
    QCOMPARE(send(1, voice, {}, 2).value(u"ok").toBool(), false);
    QCOMPARE(live->voice_channels_held(), 0);
    // A new voice channel of a player closes the older one, and its state with it.
    const QString other = live->open_channel(u"voice"_s, 1, 2).id;
    send(1, other, tone(2400, 1000), 1);
    const QString newer = live->open_channel(u"voice"_s, 2, 5).id;
    QCOMPARE(live->voice_channels_held(), 0);
    QCOMPARE(send(2, newer, {}, 1).value(u"frames").toArray().size(), 0);
    // The state of a channel left quiet goes after a while in memory; Redis lets it expire.
    now += VoiceRelay::IDLE_MS + 10000;
    const QString third = live->open_channel(u"voice"_s, 3, 4).id;
    send(3, third, {}, 1);
    QFETCH(QString, backend);
    if (backend == u"memory")
        QCOMPARE(live->voice_channels_held(), 1);
}

// Catches relay state kept in one process: each side's exchanges go through a store of its own
// (for Redis a second connection, as a second service process has), and the frames, the turn and
// the seq of a retry are the same for both.
void TestVoiceRelay::two_processes_share_one_channel()
{
    std::unique_ptr<Live> second = make(false);
    Live *other = second.get();
    QFETCH(QString, backend);
    if (backend == u"memory")
        other = live.get(); // one process: the same store
    const QByteArray speech = tone(1600, 1000);
    QCOMPARE(qint64(send(1, voice, speech, 1).value(u"turn_owner").toDouble()), qint64(1));
    // A retry of the same seq lands on the other process and stores nothing.
    send(1, voice, speech, 1, 0, true, nullptr, other);
    QJsonObject answer = send(2, voice, tone(1600, 2000), 1, 0, true, nullptr, other);
    QCOMPARE(qint64(answer.value(u"turn_owner").toDouble()), qint64(1));
    const QJsonArray got = answer.value(u"frames").toArray();
    QCOMPARE(got.size(), 1);
    QCOMPARE(QByteArray::fromBase64(got[0].toObject().value(u"data").toString().toLatin1()),
             speech);
    // Side 2 spoke during side 1's turn: nothing of it reached side 1.
    QCOMPARE(send(1, voice, {}, 2).value(u"frames").toArray().size(), 0);
}

void TestVoiceRelay::processes_racing_for_the_turn_never_both_hold_it_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("redis") << u"redis"_s;
}

// Catches an exchange that is not judged as a whole: both sides send speech at the same moment,
// each from a process of its own, again and again with the clock standing still, so the first
// to take the turn keeps it and the other side's speech is never relayed.
void TestVoiceRelay::processes_racing_for_the_turn_never_both_hold_it()
{
    constexpr int ROUNDS = 100;
    QString host;
    int port = 0;
    QVERIFY(RedisLive::parse_url(qEnvironmentVariable("KOLVEY_TEST_LIVE"), &host, &port));
    std::barrier start(2);
    std::atomic<qint64> owner_seen[2] = {};
    std::vector<std::thread> sides;
    for (int side = 0; side < 2; ++side)
        sides.emplace_back([&, side] {
            auto own = std::make_unique<RedisLive>([this] { return now; }, 20, host, port);
            const QByteArray speech = tone(800, qint16(1000 + side));
            for (int round = 1; round <= ROUNDS; ++round) {
                start.arrive_and_wait();
                const auto answer =
                    own->voice_exchange(voice, side + 1, {round, speech, true, true, 0});
                if (answer && round == ROUNDS)
                    owner_seen[side] = answer->turn_owner;
            }
        });
    for (std::thread &t : sides)
        t.join();
    const qint64 owner = owner_seen[0];
    QVERIFY(owner == 1 || owner == 2);
    QCOMPARE(owner_seen[1].load(), owner);
    const qint64 listener = 3 - owner;
    QCOMPARE(send(listener, voice, {}, ROUNDS + 1).value(u"frames").toArray().size(),
             VoiceRelay::FRAMES_PER_ANSWER);
    QCOMPARE(send(owner, voice, {}, ROUNDS + 1).value(u"frames").toArray().size(), 0);
}

QTEST_GUILESS_MAIN(TestVoiceRelay)
#include "tst_voice_relay.moc"
