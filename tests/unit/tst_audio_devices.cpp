#include "platform/audio_in.h"
#include "platform/audio_stream.h"
#include "voice/voice_dsp.h"
#include "voice/voice_playback.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

QByteArray tone(int rate, double seconds, double amplitude, qint64 start = 0)
{
    const int count = int(rate * seconds);
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const double v =
            amplitude * std::sin(2 * std::numbers::pi * 440.0 * double(start + i) / rate);
        qToLittleEndian<qint16>(qint16(v * 32767.0), pcm.data() + 2 * i);
    }
    return pcm;
}

QByteArray wav(const QByteArray &pcm, int rate)
{
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out += "RIFF";
    u32(quint32(36 + pcm.size()));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(rate));
    u32(quint32(rate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(quint32(pcm.size()));
    return out + pcm;
}

} // namespace

// Against the PulseAudio server that scripts/test.sh starts: a null output sink ("out") and a
// virtual microphone ("virtual_mic") fed through the sink "mic_feed".
class TestAudioDevices : public QObject {
    Q_OBJECT

private slots:
    void init();
    void the_microphone_hears_what_is_played_into_it();
    void received_chunks_play_back_to_back();
    void cleanupTestCase();
};

void TestAudioDevices::init()
{
    if (qgetenv("KOLVEY_NULL_SINK") != "1")
        QSKIP("needs the PulseAudio null sink that scripts/test.sh starts (KOLVEY_NULL_SINK=1)");
}

// Catches a microphone that opens but never delivers, delivers at the wrong scale, or whose
// frames do not reach the voice chain.
void TestAudioDevices::the_microphone_hears_what_is_played_into_it()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(clip);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav(tone(16000, 2.0, 0.3), 16000));
    file.close();

    AudioIn in;
    QVERIFY(in.start("virtual_mic"));
    QVERIFY(in.source_rate() >= 8000);
    QProcess feed;
    feed.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), clip});
    VoiceDsp dsp;
    double loudest = 0.0;
    qint64 frames = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000 && loudest < 0.15) {
        QTest::qWait(50);
        const AudioFrames taken = in.get_buffer(in.get_frames_available());
        frames += taken.size();
        double sum = 0.0;
        for (const AudioFrame &f : taken)
            sum += f.left * f.left;
        if (!taken.isEmpty())
            loudest = std::max(loudest, std::sqrt(sum / double(taken.size())));
        dsp.encode(taken, in.source_rate());
    }
    feed.waitForFinished(5000);
    QVERIFY2(loudest > 0.15,
             qPrintable(QStringLiteral("loudest %1 over %2 frames").arg(loudest).arg(frames)));
    QVERIFY(dsp.opened());
    in.stop();
    QVERIFY(!in.active());
}

// Catches received chunks that leave gaps between them (each played as a clip of its own) or
// are dropped although the buffer had room.
void TestAudioDevices::received_chunks_play_back_to_back()
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=out.monitor"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=8000"), QStringLiteral("--channels=1")});
    QVERIFY(recorder.waitForStarted(3000));
    // The recorder is connected once the sink's monitor delivers (silence, until we play).
    QVERIFY(recorder.waitForReadyRead(10000));

    auto *stream = new QtAudioStream(VoicePlayback::RATE, 1, VoicePlayback::BUFFER_SECONDS);
    QVERIFY2(stream->open(), "the null sink did not open");
    VoicePlayback playback(stream);
    stream->setParent(&playback);
    // Two chunks ahead, as after the first exchanges; then one every 0.2 s.
    qint64 phase = 0;
    int accepted = 0;
    for (int i = 0; i < 12; ++i) {
        accepted += playback.push(tone(8000, 0.2, 0.25, phase));
        phase += 1600;
        if (i >= 1)
            QTest::qWait(200);
    }
    QCOMPARE(accepted, 12);
    QTest::qWait(1500);
    recorder.terminate();
    recorder.waitForFinished(3000);

    const QByteArray heard = recorder.readAllStandardOutput();
    QList<bool> loud;
    for (qsizetype i = 0; i + 160 <= heard.size(); i += 160) {
        int peak = 0;
        for (qsizetype j = i; j < i + 160; j += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(heard.constData() + j))));
        loud << (peak > 2000);
    }
    const qsizetype first = loud.indexOf(true);
    const qsizetype last = loud.lastIndexOf(true);
    QVERIFY2(first >= 0, "nothing was heard");
    const qsizetype gaps = std::count(loud.begin() + first, loud.begin() + last + 1, false);
    QVERIFY2(last - first + 1 >= 200,
             qPrintable(QStringLiteral("heard %1 ms").arg((last - first + 1) * 10)));
    QVERIFY2(gaps == 0,
             qPrintable(QStringLiteral("%1 silent 10 ms blocks inside the speech").arg(gaps)));
}

// The sound server still answers the streams' last operations for a moment after they are
// closed; Qt's audio back-end stops its connection at exit, and an answer that arrives during that
// stop aborts the process inside libpulse. Letting them arrive first keeps the exit clean.
void TestAudioDevices::cleanupTestCase()
{
    QTest::qWait(300);
}

QTEST_GUILESS_MAIN(TestAudioDevices)
#include "tst_audio_devices.moc"
