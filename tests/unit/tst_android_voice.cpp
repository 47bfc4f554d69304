#include "fake_android_runtime.h"
#include "platform/audio_stream.h"
#include "voice/android_voice.h"
#include "voice/voice_audio.h"
#include "voice/voice_playback.h"

#include <QTest>
#include <QtEndian>

#include <functional>

namespace {

using Breakage = std::function<void(FakeAndroidRuntime &)>;

QByteArray pcm(std::initializer_list<qint16> samples)
{
    QByteArray raw;
    for (qint16 s : samples) {
        char b[2];
        qToLittleEndian<qint16>(s, b);
        raw.append(b, 2);
    }
    return raw;
}

} // namespace

Q_DECLARE_METATYPE(Breakage)

class TestAndroidVoice : public QObject {
    Q_OBJECT

private slots:
    void a_failing_start_step_leaves_nothing_open_data();
    void a_failing_start_step_leaves_nothing_open();
    void a_started_bridge_carries_both_directions();
    void a_full_start_opens_everything_and_stop_restores_data();
    void a_full_start_opens_everything_and_stop_restores();
    void capture_keeps_the_newest_three_tenths();
    void reads_that_must_not_be_kept_are_dropped();
    void playback_is_cut_to_the_output_buffer();
    void an_inactive_bridge_plays_nothing();
};

// Catches a start that gives up half-way and leaves a recorder, player or effect open, the
// device stuck in communication mode with the loudspeaker changed, or no fall-back path.
void TestAndroidVoice::a_failing_start_step_leaves_nothing_open_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::newRow("no bridge") << Breakage([](FakeAndroidRuntime &f) { f.bridge = false; });
    QTest::newRow("no audio service")
        << Breakage([](FakeAndroidRuntime &f) { f.audio_service = false; });
    QTest::newRow("recorder raises")
        << Breakage([](FakeAndroidRuntime &f) { f.record_throws = true; });
    QTest::newRow("recorder not initialised")
        << Breakage([](FakeAndroidRuntime &f) { f.record_state = 0; });
    QTest::newRow("player raises")
        << Breakage([](FakeAndroidRuntime &f) { f.track_throws = true; });
    QTest::newRow("player not initialised")
        << Breakage([](FakeAndroidRuntime &f) { f.track_state = 0; });
    QTest::newRow("buffers not allocated")
        << Breakage([](FakeAndroidRuntime &f) { f.allocation_fails = true; });
    QTest::newRow("recording raises")
        << Breakage([](FakeAndroidRuntime &f) { f.start_recording_throws = true; });
    QTest::newRow("playing raises")
        << Breakage([](FakeAndroidRuntime &f) { f.play_throws = true; });
    QTest::newRow("not recording after start")
        << Breakage([](FakeAndroidRuntime &f) { f.recording_state_after_start = 1; });
}

void TestAndroidVoice::a_failing_start_step_leaves_nothing_open()
{
    QFETCH(Breakage, breakage);
    FakeAndroidRuntime fake;
    fake.mode = 0;
    fake.speakerphone = false;
    breakage(fake);
    AndroidVoice voice(&fake);
    QVERIFY(!voice.start());
    QVERIFY(!voice.is_active());
    QCOMPARE(fake.open_objects(), 0);
    QCOMPARE(fake.mode, 0);
    QCOMPARE(fake.speakerphone, false);
    QVERIFY(!voice.aec_enabled());
    QCOMPARE(voice.source_rate(), 0.0);
    QCOMPARE(voice.play_pcm(pcm({1, 2, 3})), 0.0);
    QVERIFY(fake.played.isEmpty());

    // The voice channel then opens the platform path: its speaker (and here no microphone,
    // since the device named does not exist), with nothing of the bridge left behind.
    VoiceAudio audio(&fake);
    int outputs = 0;
    audio.set_output_factory([&outputs](QObject *parent) {
        ++outputs;
        return new SilentAudioStream(8000, 1, 0.6, parent);
    });
    audio.open(true, "no-such-microphone");
    QVERIFY(audio.is_open());
    QVERIFY(!audio.native_in_use());
    QCOMPARE(outputs, 1);
    QVERIFY(audio.speaker());
    QVERIFY(!audio.capture());
    QVERIFY(audio.play(QByteArray(800, '\0')));
    QCOMPARE(fake.open_objects(), 0);
    QCOMPARE(fake.mode, 0);
    audio.close();
    QVERIFY(!audio.speaker());
}

// Catches the platform speaker or microphone opened beside a running bridge (two paths playing
// at once), or a close that leaves the bridge running.
void TestAndroidVoice::a_started_bridge_carries_both_directions()
{
    FakeAndroidRuntime fake;
    VoiceAudio audio(&fake);
    int outputs = 0;
    audio.set_output_factory([&outputs](QObject *parent) {
        ++outputs;
        return new SilentAudioStream(8000, 1, 0.6, parent);
    });
    audio.open(true);
    QVERIFY(audio.native_in_use());
    QCOMPARE(outputs, 0);
    QVERIFY(!audio.speaker());
    QVERIFY(audio.capture());
    QCOMPARE(audio.capture()->source_rate(), 16000.0);
    fake.capture << QByteArray(320, '\x01');
    audio.poll_input(true);
    QCOMPARE(audio.capture()->get_frames_available(), 160);
    QVERIFY(audio.play(QByteArray(800, '\x02')));
    QCOMPARE(fake.played, QByteArray(800, '\x02'));
    audio.close();
    QCOMPARE(fake.open_objects(), 0);
    QVERIFY(!audio.capture());
    QVERIFY(!audio.play(QByteArray(800, '\x02')));

    // Outside the turn-taking mode the bridge is not used at all.
    audio.open(false, "no-such-microphone");
    QVERIFY(!audio.native_in_use());
    QCOMPARE(outputs, 1);
    QCOMPARE(fake.open_objects(), 0);
}

// Catches the loudspeaker switched on over a headset, a missing effect taken as a failure, the
// buffer sizes below their floors, and a stop that forgets the mode or the loudspeaker.
void TestAndroidVoice::a_full_start_opens_everything_and_stop_restores_data()
{
    QTest::addColumn<bool>("wired");
    QTest::addColumn<bool>("sco");
    QTest::addColumn<bool>("echo_canceler");
    QTest::addColumn<int>("record_min");
    QTest::addColumn<bool>("speaker_during");
    QTest::addColumn<int>("objects");
    QTest::addColumn<int>("record_bytes");
    QTest::newRow("loudspeaker without headset")
        << false << false << true << 1280 << true << 4 << 16000;
    QTest::newRow("wired headset") << true << false << true << 1280 << false << 4 << 16000;
    QTest::newRow("bluetooth headset") << false << true << true << 1280 << false << 4 << 16000;
    QTest::newRow("no echo canceller") << false << false << false << 1280 << true << 3 << 16000;
    QTest::newRow("large device minimum") << false << false << true << 12000 << true << 4 << 24000;
}

void TestAndroidVoice::a_full_start_opens_everything_and_stop_restores()
{
    QFETCH(bool, wired);
    QFETCH(bool, sco);
    QFETCH(bool, echo_canceler);
    QFETCH(int, record_min);
    QFETCH(bool, speaker_during);
    QFETCH(int, objects);
    QFETCH(int, record_bytes);
    FakeAndroidRuntime fake;
    fake.mode = 2;
    fake.speakerphone = !speaker_during;
    fake.wired_headset = wired;
    fake.bluetooth_sco = sco;
    fake.echo_canceler = echo_canceler;
    fake.record_min_buffer = record_min;
    fake.track_min_buffer = 6000;
    {
        AndroidVoice voice(&fake);
        QVERIFY(voice.start());
        QVERIFY(voice.is_active());
        QCOMPARE(voice.aec_enabled(), echo_canceler);
        QCOMPARE(fake.mode, AndroidRuntime::MODE_IN_COMMUNICATION);
        QCOMPARE(fake.speakerphone, speaker_during);
        QCOMPARE(fake.open_objects(), objects);
        QCOMPARE(fake.record_buffer_bytes, record_bytes);
        QCOMPARE(fake.track_buffer_bytes, 12000);
        QCOMPARE(voice.source_rate(), 16000.0);
        for (int session : std::as_const(fake.effect_sessions))
            QCOMPARE(session, 42);
        voice.set_output_muted(true);
        QCOMPARE(fake.volume, 0.0f);
        voice.stop();
        QCOMPARE(fake.open_objects(), 0);
        QCOMPARE(fake.mode, 2);
        QCOMPARE(fake.speakerphone, !speaker_during);
        QVERIFY(!voice.aec_enabled());
        voice.set_output_muted(false);
        QCOMPARE(fake.volume, 0.0f);
        QVERIFY(voice.start());
    }
    // Destroying a running bridge closes it as well.
    QCOMPARE(fake.open_objects(), 0);
    QCOMPARE(fake.mode, 2);
}

// Catches a capture queue that grows behind a stalled sender, or samples read with the wrong
// scale.
void TestAndroidVoice::capture_keeps_the_newest_three_tenths()
{
    FakeAndroidRuntime fake;
    AndroidVoice voice(&fake);
    QVERIFY(voice.start());
    for (int i = 0; i < 3; ++i) {
        QByteArray chunk(4000, '\0'); // 2000 samples each
        qToLittleEndian<qint16>(qint16(1000 * (i + 1)), chunk.data() + chunk.size() - 2);
        fake.capture << chunk;
    }
    fake.capture << pcm({16384, -32768});
    for (int i = 0; i < 5; ++i)
        voice.poll_input();
    QCOMPARE(voice.get_frames_available(), AndroidVoice::MAX_FRAMES);
    const AudioFrames frames = voice.get_buffer(AndroidVoice::MAX_FRAMES);
    QCOMPARE(frames[4800 - 2001 - 2].left, 2000.0 / 32768.0); // last sample of the second read
    QCOMPARE(frames[4797].left, 3000.0 / 32768.0);
    QCOMPARE(frames[4798].left, 0.5);
    QCOMPARE(frames[4798].right, 0.5);
    QCOMPARE(frames[4799].left, -1.0);
    QCOMPARE(voice.get_frames_available(), 0);

    fake.read_result = -3; // ERROR_INVALID_OPERATION
    voice.poll_input();
    QCOMPARE(voice.get_frames_available(), 0);
}

// Catches audio recorded while transmitting is not allowed surviving into a later chunk.
void TestAndroidVoice::reads_that_must_not_be_kept_are_dropped()
{
    FakeAndroidRuntime fake;
    AndroidVoice voice(&fake);
    QVERIFY(voice.start());
    fake.capture << QByteArray(800, '\x01') << QByteArray(800, '\x02') << QByteArray(800, '\x03');
    voice.poll_input(true);
    QCOMPARE(voice.get_frames_available(), 400);
    voice.poll_input(false);
    QCOMPARE(voice.get_frames_available(), 0);
    QCOMPARE(fake.capture.size(), 1);
    voice.clear_buffer(); // also drops what the recorder holds
    QVERIFY(fake.capture.isEmpty());
}

// Catches a received chunk written past the 4800-byte output buffer, a byte-order slip or a
// partial write reported as whole.
void TestAndroidVoice::playback_is_cut_to_the_output_buffer()
{
    FakeAndroidRuntime fake;
    AndroidVoice voice(&fake);
    QVERIFY(voice.start());
    QCOMPARE(voice.play_pcm(pcm({258, -2})), 4.0 / 16000.0);
    QCOMPARE(fake.played, pcm({258, -2}));

    fake.played.clear();
    QByteArray big(6001, '\x05');
    QCOMPARE(voice.play_pcm(big), 0.3);
    QCOMPARE(fake.played, QByteArray(4800, '\x05'));

    fake.played.clear();
    fake.write_accepts = 1000;
    QCOMPARE(voice.play_pcm(QByteArray(3200, '\x06')), 1000.0 / 16000.0);
    fake.write_accepts = -6; // ERROR_DEAD_OBJECT
    QCOMPARE(voice.play_pcm(QByteArray(3200, '\x06')), 0.0);
}

void TestAndroidVoice::an_inactive_bridge_plays_nothing()
{
    FakeAndroidRuntime fake;
    AndroidVoice voice(&fake);
    QCOMPARE(voice.play_pcm(QByteArray(800, '\x01')), 0.0);
    voice.poll_input();
    voice.clear_buffer();
    QCOMPARE(fake.open_objects(), 0);
    QVERIFY(fake.played.isEmpty());
}

QTEST_GUILESS_MAIN(TestAndroidVoice)
#include "tst_android_voice.moc"
