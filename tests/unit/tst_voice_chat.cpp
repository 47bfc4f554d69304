// Voice chat of the social client against the real game service, started in this process on a
// loopback port: both players in `testing` mode (no audio device), microphone audio from a
// synthetic capture source, the relay between them as the service really runs it. Answers no
// well-behaved service would give come from a scripted local HTTP server.

#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/audio_frame.h"
#include "platform/input.h"
#include "town/town_v2.h"
#include "voice/voice_playback.h"

#include "service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A microphone stand-in: a queue of stereo frames at 48000 Hz that the test fills.
class SyntheticInput : public CaptureSource {
public:
    int get_frames_available() const override { return int(queue.size()); }
    AudioFrames get_buffer(int count) override
    {
        AudioFrames out = queue.mid(0, count);
        queue.remove(0, std::min<qsizetype>(count, queue.size()));
        return out;
    }
    void clear_buffer() override
    {
        queue.clear();
        ++clears;
    }
    double source_rate() const override { return 48000.0; }

    // `seconds` of a 500 Hz tone of the given peak amplitude.
    void tone(double seconds, double amplitude)
    {
        const int n = int(seconds * 48000);
        for (int i = 0; i < n; ++i) {
            const double v = amplitude * std::sin(2 * M_PI * 500.0 * (phase++) / 48000.0);
            queue.append({v, v});
        }
    }

    AudioFrames queue;
    int clears = 0;
    qint64 phase = 0;
};

// Base64 of `samples` 16-bit samples of a 500 Hz tone with the given peak.
QString chunk(int samples, double amplitude)
{
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const qint16 v =
            qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 500.0 * i / 8000.0)));
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    return QString::fromLatin1(pcm.toBase64());
}

} // namespace

class TestVoiceChat : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void talk_controls_decide_what_is_sent_data();
    void talk_controls_decide_what_is_sent();
    void push_to_talk_without_a_control_relays_nothing_over_time();
    void received_speech_holds_the_microphone_data();
    void received_speech_holds_the_microphone();
    void a_held_talk_key_gets_the_turn_from_a_partner_talking_on_data();
    void a_held_talk_key_gets_the_turn_from_a_partner_talking_on();
    void hostile_voice_answers_are_contained_data();
    void hostile_voice_answers_are_contained();
    void the_microphone_opens_only_for_a_listed_channel();
    void the_channel_closes_after_two_failed_exchanges();

private:
    std::unique_ptr<AccountClient> client(const QString &origin, const QString &name,
                                          const QString &password);
    // Both players in one room with an open voice channel.
    void open_channel();
    // One exchange of `who`, waited for.
    static void exchange(SocialClient &who) { QCoro::waitFor(who.exchange_voice()); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Service> service;
    std::unique_ptr<AccountClient> ana_account, bora_account;
    TownV2 town_a, town_b;
    std::unique_ptr<SocialClient> a, b;
    SyntheticInput mic_a, mic_b;
};

void TestVoiceChat::init()
{
    Input::clear();
    mic_a = {};
    mic_b = {};
    dir = std::make_unique<QTemporaryDir>();
    service = std::make_unique<Service>();
    ServiceOptions options;
    options.database = u"sqlite:"_s + dir->filePath(u"kolvey.db"_s);
    options.hash_memory_kib = 1024;
    options.hash_time = 1;
    QString error;
    QVERIFY2(service->start(options, &error), qPrintable(error));
    QVERIFY(service->add_user(u"ana"_s, u"secreto-1"_s, false, u"1990-05-01"_s) > 0);
    QVERIFY(service->add_user(u"bora"_s, u"secreto-2"_s, false, u"1990-05-01"_s) > 0);
    const QString origin = u"http://127.0.0.1:%1"_s.arg(service->port());
    ana_account = client(origin, u"ana"_s, u"secreto-1"_s);
    bora_account = client(origin, u"bora"_s, u"secreto-2"_s);
    QVERIFY(ana_account->signed_in() && bora_account->signed_in());
    a = std::make_unique<SocialClient>(ana_account.get(), &town_a);
    b = std::make_unique<SocialClient>(bora_account.get(), &town_b);
    for (SocialClient *c : {a.get(), b.get()})
        c->testing = true;
    a->substitute_input = &mic_a;
    b->substitute_input = &mic_b;
}

void TestVoiceChat::cleanup()
{
    Input::clear();
    a.reset();
    b.reset();
    ana_account.reset();
    bora_account.reset();
    service.reset();
    dir.reset();
}

std::unique_ptr<AccountClient> TestVoiceChat::client(const QString &origin, const QString &name,
                                                     const QString &password)
{
    auto c = std::make_unique<AccountClient>();
    c->enabled = true;
    c->qa_mode = true;
    c->timeout_ms = 5000;
    c->storage = dir->filePath(name);
    c->set_origin(origin);
    QCoro::waitFor(c->login(name, password));
    return c;
}

void TestVoiceChat::open_channel()
{
    QVERIFY(QCoro::waitFor(a->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(b->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(a->invite(bora_account->user_id(), u"voice"_s)).value(u"ok").toBool());
    QCoro::waitFor(b->poll());
    QCOMPARE(b->requests.size(), 1);
    QVERIFY(QCoro::waitFor(b->reply(b->requests.at(0).toObject().value(u"id").toString(), true))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(a->poll());
    QVERIFY(!a->voice_channel.isEmpty());
    QCOMPARE(a->voice_channel, b->voice_channel);
    QCOMPARE(a->capture_source(), &mic_a);
}

// Catches audio sent without a talk control in push-to-talk (a short tap, V typed into a text
// field, a muted microphone) and, the other way, a control that fails to send.
void TestVoiceChat::talk_controls_decide_what_is_sent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("sends");
    QTest::newRow("push-to-talk, nothing held") << 0 << u""_s << false;
    QTest::newRow("push-to-talk, touch of 0.2 s") << 0 << u"touch 0.2"_s << false;
    QTest::newRow("push-to-talk, touch of 0.35 s") << 0 << u"touch 0.35"_s << true;
    QTest::newRow("push-to-talk, touch lifted before the chunk") << 0 << u"touch lifted"_s << false;
    QTest::newRow("push-to-talk, V held") << 0 << u"V"_s << true;
    QTest::newRow("push-to-talk, V held in a text field") << 0 << u"V text"_s << false;
    QTest::newRow("push-to-talk, talk button") << 0 << u"button"_s << true;
    QTest::newRow("push-to-talk, V held but muted") << 0 << u"V muted"_s << false;
    QTest::newRow("free talk") << 1 << u""_s << true;
    QTest::newRow("free talk, muted") << 1 << u"muted"_s << false;
    QTest::newRow("turn-taking") << 2 << u""_s << true;
}

void TestVoiceChat::talk_controls_decide_what_is_sent()
{
    QFETCH(int, mode);
    QFETCH(QString, control);
    QFETCH(bool, sends);
    open_channel();
    a->set_voice_mode(mode);
    bool text_focus = false;
    a->text_field_focused = [&] { return text_focus; };
    if (control.startsWith(u"touch")) {
        a->touch_event(0, true);
        a->update_push_to_talk(control == u"touch 0.2" ? 0.2 : 0.35);
        if (control == u"touch lifted")
            a->touch_event(0, false);
    } else if (control.startsWith(u"V")) {
        Input::press(Key::V);
        a->key_event(Key::V, true, false);
        text_focus = control == u"V text";
    } else if (control == u"button") {
        a->set_touch_transmit(true);
    }
    if (control.endsWith(u"muted"))
        a->set_mic_muted(true);
    a->update_push_to_talk(0);
    QCOMPARE(a->transmit_active, sends);

    mic_a.tone(0.3, 0.3);
    exchange(*a);
    QCOMPARE(a->voice_bytes_sent > 0, sends);
    if (sends)
        QCOMPARE(a->voice_bytes_sent, qint64(4800)); // one whole chunk of 0.3 s
    QCOMPARE(mic_a.queue.size(), 0);                 // taken, sent or not
    exchange(*b);
    QCOMPARE(b->voice_after > 0, sends);
}

// Catches audio recorded while not allowed to talk leaking out later, when the frame tick runs
// for a while with the microphone delivering all along.
void TestVoiceChat::push_to_talk_without_a_control_relays_nothing_over_time()
{
    open_channel();
    for (int frame = 0; frame < 90; ++frame) {
        mic_a.tone(1.0 / 60, 0.3);
        a->process(1.0 / 60);
        QTest::qWait(5);
    }
    QTRY_VERIFY(!a->voice_busy);
    QVERIFY(a->voice_seq >= 5); // exchanges went on all along
    QCOMPARE(a->voice_bytes_sent, qint64(0));
    exchange(*b);
    QCOMPARE(b->voice_after, qint64(0));

    // Pressing V makes the next chunks go out, starting from a clean buffer.
    Input::press(Key::V);
    a->key_event(Key::V, true, false);
    for (int frame = 0; frame < 30; ++frame) {
        mic_a.tone(1.0 / 60, 0.3);
        a->process(1.0 / 60);
        QTest::qWait(5);
    }
    QTRY_VERIFY(!a->voice_busy);
    QVERIFY(a->voice_bytes_sent > 0);
    QVERIFY(a->voice_bytes_sent <= qint64(0.6 * 16000)); // never more than was recorded while held
}

// Catches the own microphone staying open while the other side's audio plays in the turn-taking
// mode (the echo would go back), and turn-taking leaking into the free mode.
void TestVoiceChat::received_speech_holds_the_microphone_data()
{
    QTest::addColumn<int>("listener_mode");
    QTest::addColumn<int>("talker_mode");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("hold");
    // The talker in the free mode takes no turn: only the received frame decides.
    QTest::newRow("turn-taking, speech") << 2 << 1 << 0.2 << 0.3 + 0.65;
    QTest::newRow("turn-taking, background hiss") << 2 << 1 << 0.004 << 0.0;
    // The talker in turn-taking holds the turn on the service as well (0.8 s).
    QTest::newRow("turn-taking, talker holds the turn") << 2 << 2 << 0.2 << 0.8 + 0.65;
    QTest::newRow("free talk, speech") << 1 << 1 << 0.2 << 0.0;
    QTest::newRow("free talk, talker holds the turn") << 1 << 2 << 0.2 << 0.0;
}

void TestVoiceChat::received_speech_holds_the_microphone()
{
    QFETCH(int, listener_mode);
    QFETCH(int, talker_mode);
    QFETCH(double, amplitude);
    QFETCH(double, hold);
    open_channel();
    a->set_voice_mode(listener_mode);
    b->set_voice_mode(talker_mode);
    mic_b.tone(0.3, amplitude);
    exchange(*b);
    QCOMPARE(b->voice_bytes_sent, qint64(4800));
    mic_a.tone(0.1, 0.3);
    exchange(*a);
    QVERIFY(a->voice_after > 0);
    QVERIFY2(std::abs(a->remote_hold_time - hold) < 0.03,
             qPrintable(QString::number(a->remote_hold_time)));
    QCOMPARE(a->can_transmit(), hold == 0.0);
    if (hold > 0) {
        QCOMPARE(mic_a.queue.size(), 0); // what was recorded meanwhile is dropped
        a->update_push_to_talk(hold - 0.05);
        QVERIFY(!a->can_transmit());
        a->update_push_to_talk(0.06);
        QVERIFY(a->can_transmit());
    } else {
        // In the free mode the listener talks over the talker and the service relays it.
        exchange(*a);
        exchange(*b);
        QVERIFY(b->voice_after > 0);
    }
}

namespace {

// The game service as a hostile or broken one would answer: sign-in, a room with one voice
// channel, and a voice exchange answer the test sets.
class ScriptedService {
public:
    ScriptedService()
    {
        server.route(u"/<arg>"_s,
                     [this](const QUrl &, const QHttpServerRequest &r) { return answer(r); });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(port); }

    QHttpServerResponse answer(const QHttpServerRequest &r)
    {
        const QString action = QUrlQuery(r.url()).queryItemValue(u"action"_s);
        const QJsonObject body = QJsonDocument::fromJson(r.body()).object();
        QJsonObject out{{"ok", true}};
        if (action == u"login" || action == u"me")
            out = {{"ok", true},
                   {"user", QJsonObject{{"id", 7}, {"username", "ana"}}},
                   {"token", QString(64, u'a')}};
        else if (action == u"room_join")
            out = {{"ok", true}, {"room", 1}, {"cohort", "adult"}};
        else if (action == u"presence")
            out = {
                {"ok", true},
                {"peers", QJsonArray()},
                {"requests", QJsonArray()},
                {"channels", QJsonArray{QJsonObject{{"id", "v1"}, {"kind", "voice"}, {"peer", 8}}}},
                {"friends", QJsonArray()}};
        else if (action == u"voice_exchange") {
            exchanges.append(body);
            out = voice;
        }
        return QHttpServerResponse(QJsonDocument(out).toJson(QJsonDocument::Compact));
    }

    QHttpServer server;
    quint16 port = 0;
    QJsonObject voice{{"ok", true}};
    QList<QJsonObject> exchanges;
};

} // namespace

// Catches a push-to-talk player locked out by a partner who never pauses, in either of the modes
// that talk without a key, and each side not learning the other's mode or whose turn it is.
void TestVoiceChat::a_held_talk_key_gets_the_turn_from_a_partner_talking_on_data()
{
    QTest::addColumn<int>("partner_mode");
    QTest::newRow("headphones") << 1;
    QTest::newRow("automatic") << 2;
}

void TestVoiceChat::a_held_talk_key_gets_the_turn_from_a_partner_talking_on()
{
    QFETCH(int, partner_mode);
    open_channel();
    a->set_voice_mode(0);
    b->set_voice_mode(partner_mode);
    const auto round = [&] {
        mic_b.tone(0.2, 0.3);
        exchange(*b);
        mic_a.tone(0.2, 0.3);
        exchange(*a);
        a->update_push_to_talk(0.1);
        QTest::qWait(100);
    };
    for (int i = 0; i < 4; ++i)
        round();
    QVERIFY(!a->can_transmit()); // the partner's speech holds the microphone closed
    QCOMPARE(a->voice_bytes_sent, qint64(0));
    QCOMPARE(a->partner_voice_mode, partner_mode);
    QCOMPARE(b->partner_voice_mode, 0);
    QVERIFY(!b->listening_turn);

    Input::press(Key::V);
    a->key_event(Key::V, true, false);
    QElapsedTimer held;
    held.start();
    while (a->voice_bytes_sent == 0 && held.elapsed() < 3000)
        round();
    QVERIFY(a->voice_bytes_sent > 0);
    QVERIFY(a->can_transmit());
    const qint64 heard = b->voice_after;
    round();
    QVERIFY(b->listening_turn);
    QVERIFY(b->voice_after > heard); // the held key's speech reached the partner
    QVERIFY(a->can_transmit());      // and the partner talking on does not take it back
}

// Catches a bad answer muting the microphone for long (a huge or broken turn_remaining) and
// broken or oversized frames being accepted as audio.
void TestVoiceChat::hostile_voice_answers_are_contained_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<double>("hold");
    QTest::addColumn<qint64>("after");
    const auto turn = [](const QJsonValue &remaining) {
        return QJsonObject{{"ok", true},
                           {"turn_owner", 8},
                           {"turn_remaining", remaining},
                           {"frames", QJsonArray()}};
    };
    const auto frames = [](const QJsonArray &list) {
        return QJsonObject{
            {"ok", true}, {"turn_owner", 0}, {"turn_remaining", 0}, {"frames", list}};
    };
    QTest::newRow("huge turn") << turn(1e9) << SocialClient::MAX_TURN_SECONDS + 0.65 << qint64(0);
    QTest::newRow("negative turn") << turn(-50) << 0.65 << qint64(0);
    QTest::newRow("turn as text") << turn(u"1e9"_s) << 0.65 << qint64(0);
    QTest::newRow("own turn") << QJsonObject{{"ok", true},
                                             {"turn_owner", "7"},
                                             {"turn_remaining", 5}}
                              << 0.0 << qint64(0);
    QTest::newRow("partner mode out of range")
        << QJsonObject{{"ok", true}, {"turn_owner", 0}, {"partner_mode", 1e9}} << 0.0 << qint64(0);
    QTest::newRow("partner mode as text")
        << QJsonObject{{"ok", true}, {"turn_owner", 0}, {"partner_mode", "0"}} << 0.0 << qint64(0);
    QTest::newRow("frame not base64")
        << frames({QJsonObject{{"id", 3}, {"data", "@@@@"}}}) << 0.0 << qint64(3);
    QTest::newRow("frame of odd length")
        << frames({QJsonObject{{"id", 3},
                               {"data", QString::fromLatin1(QByteArray(301, 'x').toBase64())}}})
        << 0.0 << qint64(3);
    QTest::newRow("frame longer than a chunk")
        << frames({QJsonObject{{"id", 4}, {"data", chunk(4000, 0.3)}}}) << 0.0 << qint64(4);
    QTest::newRow("frame with a broken id")
        << frames({QJsonObject{{"id", "x"}, {"data", chunk(800, 0.3)}}}) << 0.0 << qint64(0);
    QTest::newRow("good speech frame")
        << frames({QJsonObject{{"id", 5}, {"data", chunk(800, 0.3)}}}) << 0.1 + 0.65 << qint64(5);
    QTest::newRow("frames already played")
        << frames({QJsonObject{{"id", 1}, {"data", chunk(800, 0.3)}}}) << 0.0 << qint64(2);
}

void TestVoiceChat::hostile_voice_answers_are_contained()
{
    QFETCH(QJsonObject, answer);
    QFETCH(double, hold);
    QFETCH(qint64, after);
    ScriptedService scripted;
    auto account = client(scripted.origin(), u"ana"_s, u"x"_s);
    QVERIFY(account->signed_in());
    TownV2 town;
    SocialClient c(account.get(), &town);
    c.testing = true;
    c.substitute_input = &mic_a;
    QVERIFY(QCoro::waitFor(c.join(1, false, 1)).value(u"ok").toBool());
    QCOMPARE(c.voice_channel, u"v1"_s);
    c.set_voice_mode(2);
    if (QTest::currentDataTag() == QByteArray("frames already played"))
        c.voice_after = 2;
    scripted.voice = answer;
    exchange(c);
    QVERIFY2(std::abs(c.remote_hold_time - hold) < 1e-9,
             qPrintable(QString::number(c.remote_hold_time)));
    QCOMPARE(c.voice_after, after);
    QCOMPARE(c.voice_channel, u"v1"_s);
    // The mode names a line of the voice controls: only a mode the controls know, or unknown.
    QVERIFY(c.partner_voice_mode >= -1 && c.partner_voice_mode <= 2);
    if (QTest::currentDataTag() == QByteArray("partner mode as text"))
        QCOMPARE(c.partner_voice_mode, -1);
}

// Catches the microphone opening for a channel id the service never listed for this player.
void TestVoiceChat::the_microphone_opens_only_for_a_listed_channel()
{
    QVERIFY(QCoro::waitFor(a->join(1, false, 1)).value(u"ok").toBool());
    a->testing = false;
    a->start_voice(u"12345"_s, false, &mic_a);
    QVERIFY(a->voice_channel.isEmpty());
    QVERIFY(!a->audio_open);
    QCOMPARE(a->capture_source(), nullptr);
}

// Catches a dead relay keeping the channel (and the microphone) open.
void TestVoiceChat::the_channel_closes_after_two_failed_exchanges()
{
    open_channel();
    QStringList failures;
    connect(a.get(), &SocialClient::failed, this,
            [&](const QString &tr, const QString &es) { failures << tr << es; });
    // The service forgets the channel under the client: its exchanges are refused.
    QCoro::waitFor(bora_account->request(u"channel_end"_s, {{"channel", b->voice_channel}}));
    exchange(*a);
    QVERIFY(!a->voice_channel.isEmpty());
    QCOMPARE(a->voice_errors, 1);
    exchange(*a);
    QVERIFY(a->voice_channel.isEmpty());
    QCOMPARE(a->capture_source(), nullptr);
    QCOMPARE(failures, (QStringList{u"Ses bağlantısı durdu. Yeniden istek gönderebilirsin."_s,
                                    u"Se ha cortado la voz. Puedes enviar otra solicitud."_s}));
}

QTEST_MAIN(TestVoiceChat)
#include "tst_voice_chat.moc"
