// The player's own take: its measurement (loudness and pitch line) on made-up sounds, and the
// take itself through the virtual microphone of the PulseAudio server that scripts/test.sh
// starts, fed with a recorded Turkish line of the course through the sink "mic_feed".

#include "voice/voice_take.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// `seconds` of a tone at `hz` with its first two overtones (a voice is no pure sine), as
// 16-bit PCM at `rate` with `channels` equal channels; 0 Hz gives silence.
Pcm tone(double hz, double seconds, int rate, int channels)
{
    Pcm pcm{{}, rate, channels};
    const int n = int(seconds * rate);
    pcm.samples.resize(qsizetype(n) * channels * 2);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate, w = 2 * std::numbers::pi * hz * t;
        const double v =
            hz > 0 ? 0.5 * std::sin(w) + 0.2 * std::sin(2 * w) + 0.1 * std::sin(3 * w) : 0.0;
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(qint16(v * 32767 * 0.9),
                                    pcm.samples.data() + 2 * (qsizetype(i) * channels + c));
    }
    return pcm;
}

int voiced(const VoiceShape::Shape &shape)
{
    return int(
        std::count_if(shape.pitch.cbegin(), shape.pitch.cend(), [](float f) { return f > 0; }));
}

} // namespace

class TestVoiceTake : public QObject {
    Q_OBJECT

private slots:
    void shape_follows_the_sound_data();
    void shape_follows_the_sound();
    void a_spoken_line_is_taken_and_capped();
    void without_a_microphone_nothing_starts();

private:
    QString line_wav(QTemporaryDir &dir);
};

// Catches a pitch an octave off (the autocorrelation's second peak), a rate or channel count
// read wrongly, or noise drawn as a pitch line.
void TestVoiceTake::shape_follows_the_sound_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("low voice, 8 kHz mono") << 110.0 << 8000 << 1;
    QTest::newRow("middle voice, 24 kHz mono") << 180.0 << 24000 << 1;
    QTest::newRow("high voice, 44.1 kHz stereo") << 310.0 << 44100 << 2;
    QTest::newRow("silence") << 0.0 << 16000 << 1;
}

void TestVoiceTake::shape_follows_the_sound()
{
    QFETCH(double, hz);
    QFETCH(int, rate);
    QFETCH(int, channels);
    const VoiceShape::Shape shape = VoiceShape::of(tone(hz, 1.0, rate, channels), 40);
    QVERIFY(std::abs(shape.seconds - 1.0) < 0.01);
    QCOMPARE(shape.peaks.size(), 40);
    if (hz == 0) {
        QCOMPARE(voiced(shape), 0);
        QCOMPARE(*std::max_element(shape.peaks.cbegin(), shape.peaks.cend()), 0.0f);
        return;
    }
    QVERIFY(*std::min_element(shape.peaks.cbegin(), shape.peaks.cend()) > 0.5f);
    QVERIFY2(voiced(shape) >= int(shape.pitch.size()) - 1,
             qPrintable(QString::number(voiced(shape))));
    for (float f : shape.pitch)
        if (f > 0)
            QVERIFY2(std::abs(f - hz) < hz * 0.03, qPrintable(u"%1 Hz for %2 Hz"_s.arg(f).arg(hz)));
}

QString TestVoiceTake::line_wav(QTemporaryDir &dir)
{
    const QDir speech(QStringLiteral(KOLVEY_BUILD_DIR "/module-stage/modules/es-tr/speech"));
    const QStringList lines = speech.entryList({u"*_answer_female.mp3"_s}, QDir::Files, QDir::Name);
    if (lines.isEmpty())
        return {};
    const QString wav = dir.filePath(u"line.wav"_s);
    if (QProcess::execute(u"lame"_s,
                          {u"--decode"_s, u"--quiet"_s, speech.filePath(lines.first()), wav}) != 0)
        return {};
    return wav;
}

// Catches a take that loses the audio (the microphone queue left to overflow, the chain not
// fed), runs past its limit, or does not end by itself.
void TestVoiceTake::a_spoken_line_is_taken_and_capped()
{
    if (qgetenv("KOLVEY_NULL_SINK") != "1")
        QSKIP("needs the PulseAudio null sink that scripts/test.sh starts (KOLVEY_NULL_SINK=1)");
    QTemporaryDir dir;
    const QString wav = line_wav(dir);
    QVERIFY2(!wav.isEmpty(), "no recorded line to feed");

    // The line is said again and again, so the take is full of speech to its end.
    QProcess feed;
    bool feeding = true;
    const auto say = [&] { feed.start(u"paplay"_s, {u"--device=mic_feed"_s, wav}); };
    connect(&feed, &QProcess::finished, this, [&] {
        if (feeding)
            say();
    });
    say();
    QVERIFY(feed.waitForStarted(3000));
    VoiceTake take;
    QSignalSpy finished(&take, &VoiceTake::finished);
    QVERIFY2(take.start("virtual_mic"), "the virtual microphone did not open");
    QVERIFY(take.recording());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(finished.wait(int(VoiceTake::MAX_SECONDS * 1000) + 3000));
    const qint64 took = clock.elapsed();
    QVERIFY(!take.recording());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(take.seconds(), VoiceTake::MAX_SECONDS);
    QVERIFY2(took >= VoiceTake::MAX_SECONDS * 1000 - 300, qPrintable(QString::number(took)));

    const VoiceShape::Shape shape = VoiceShape::of(take.pcm(), 60);
    const int loud = int(
        std::count_if(shape.peaks.cbegin(), shape.peaks.cend(), [](float p) { return p > 0.05f; }));
    QVERIFY2(loud > 30, qPrintable(u"%1 of 60 slices with sound"_s.arg(loud)));
    QVERIFY2(voiced(shape) > 20, qPrintable(u"%1 voiced frames"_s.arg(voiced(shape))));
    for (float f : shape.pitch)
        if (f > 0)
            QVERIFY(f >= VoiceShape::MIN_PITCH - 1 && f <= VoiceShape::MAX_PITCH + 1);

    // Stopped early, a take keeps what it has; a new one starts empty.
    QVERIFY(take.start("virtual_mic"));
    QCOMPARE(take.seconds(), 0.0);
    // A sound server under load may take a moment to hand over the first frames again.
    QTRY_VERIFY_WITH_TIMEOUT(take.seconds() >= 0.7, 5000);
    take.stop();
    QCOMPARE(finished.size(), 2);
    const double kept = take.seconds();
    QVERIFY2(kept >= 0.7 && kept < VoiceTake::MAX_SECONDS - 1, qPrintable(QString::number(kept)));
    QTest::qWait(300);
    QCOMPARE(take.seconds(), kept); // nothing more comes in once stopped
    take.discard();
    QCOMPARE(take.seconds(), 0.0);

    feeding = false;
    feed.kill();
    feed.waitForFinished(3000);
}

void TestVoiceTake::without_a_microphone_nothing_starts()
{
    VoiceTake take;
    QSignalSpy finished(&take, &VoiceTake::finished);
    QVERIFY(!take.start("no-such-microphone"));
    QVERIFY(!take.recording());
    QCOMPARE(take.seconds(), 0.0);
    take.stop();
    QCOMPARE(finished.size(), 0);
}

QTEST_GUILESS_MAIN(TestVoiceTake)
#include "tst_voice_take.moc"
