// Voice chat end to end through real audio devices: two players of the real game service (in
// this process), the talker's microphone the virtual microphone of the PulseAudio server that
// scripts/test.sh starts (fed through the sink "mic_feed"), the listener's speaker the null sink
// "out", whose monitor is recorded. A recorded Turkish line of the course goes in on one side and
// must come out on the other, at the right time.

#include "online/account_client.h"
#include "online/social_client.h"
#include "town/town_v2.h"

#include "service.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Seconds of each 50 ms block of 16-bit mono PCM at `rate` whose RMS is above `floor`.
QList<double> loud_blocks(const QByteArray &pcm, int rate, double floor)
{
    QList<double> at;
    const qsizetype block = rate / 20 * 2;
    for (qsizetype i = 0; i + block <= pcm.size(); i += block) {
        double sum = 0;
        for (qsizetype j = i; j < i + block; j += 2) {
            const double v = qFromLittleEndian<qint16>(pcm.constData() + j) / 32768.0;
            sum += v * v;
        }
        if (std::sqrt(sum / double(block / 2)) > floor)
            at << double(i / 2) / rate;
    }
    return at;
}

} // namespace

class TestVoicePulse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void a_spoken_line_reaches_the_other_side_data();
    void a_spoken_line_reaches_the_other_side();

private:
    std::unique_ptr<AccountClient> client(const QString &name, const QString &password);

    QString clip;        // the Turkish line as 16-bit mono WAV
    QByteArray clip_pcm; // its samples
    int clip_rate = 0;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Service> service;
    std::unique_ptr<AccountClient> ana_account, bora_account;
    TownV2 town_a, town_b;
    std::unique_ptr<SocialClient> a, b;
    QTemporaryDir clips;
};

void TestVoicePulse::initTestCase()
{
    if (qgetenv("KOLVEY_NULL_SINK") != "1")
        QSKIP("needs the PulseAudio null sink that scripts/test.sh starts (KOLVEY_NULL_SINK=1)");
    const QDir speech(QStringLiteral(KOLVEY_BUILD_DIR "/module-stage/modules/es-tr/speech"));
    const QStringList lines = speech.entryList({u"*_say.mp3"_s}, QDir::Files, QDir::Name);
    QVERIFY2(!lines.isEmpty(), "no recorded lines in the build");
    clip = clips.filePath(u"line.wav"_s);
    QCOMPARE(QProcess::execute(u"lame"_s,
                               {u"--decode"_s, u"--quiet"_s, speech.filePath(lines.first()), clip}),
             0);
    QFile wav(clip);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // The decoder writes 16-bit mono PCM; its rate is in the header, the samples after "data".
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(1));
    clip_rate = int(qFromLittleEndian<quint32>(bytes.constData() + 24));
    const qsizetype data = bytes.indexOf("data");
    QVERIFY(data > 0);
    clip_pcm = bytes.mid(data + 8);
    QVERIFY(clip_pcm.size() > clip_rate); // at least half a second
}

void TestVoicePulse::init()
{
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
    ana_account = client(u"ana"_s, u"secreto-1"_s);
    bora_account = client(u"bora"_s, u"secreto-2"_s);
    a = std::make_unique<SocialClient>(ana_account.get(), &town_a);
    b = std::make_unique<SocialClient>(bora_account.get(), &town_b);
    a->microphone_device = "virtual_mic";
    b->microphone_device = "virtual_mic";
}

void TestVoicePulse::cleanup()
{
    a.reset();
    b.reset();
    ana_account.reset();
    bora_account.reset();
    // The clients' last requests (leaving the room, the voice channel's end) are still being
    // answered: the service is stopped only once they are, so that no answer in flight resumes
    // inside a service already gone.
    QTest::qWait(500);
    service.reset();
    dir.reset();
}

std::unique_ptr<AccountClient> TestVoicePulse::client(const QString &name, const QString &password)
{
    auto c = std::make_unique<AccountClient>();
    c->enabled = true;
    c->qa_mode = true;
    c->timeout_ms = 5000;
    c->storage = dir->filePath(name);
    c->set_origin(u"http://127.0.0.1:%1"_s.arg(service->port()));
    QCoro::waitFor(c->login(name, password));
    return c;
}

// Catches a voice path that loses the audio anywhere between microphone and speaker (capture,
// filter and encoder, relay, playback), delays it by seconds, or, in push-to-talk without a
// talk control, lets anything through at all.
void TestVoicePulse::a_spoken_line_reaches_the_other_side_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("heard");
    QTest::newRow("turn-taking") << 2 << true;
    QTest::newRow("free talk") << 1 << true;
    QTest::newRow("push-to-talk, V not held") << 0 << false;
}

void TestVoicePulse::a_spoken_line_reaches_the_other_side()
{
    QFETCH(int, mode);
    QFETCH(bool, heard);
    QVERIFY(QCoro::waitFor(a->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(b->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(a->invite(bora_account->user_id(), u"voice"_s)).value(u"ok").toBool());
    QCoro::waitFor(b->poll());
    QVERIFY(QCoro::waitFor(b->reply(b->requests.at(0).toObject().value(u"id").toString(), true))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(a->poll());
    QVERIFY(a->audio_open && b->audio_open);
    QVERIFY2(a->capture_source(), "the virtual microphone did not open");
    a->set_voice_mode(mode);
    b->set_voice_mode(1);
    b->set_mic_muted(true); // only one direction, so the recording holds the talker alone

    QProcess recorder;
    recorder.start(u"parec"_s, {u"--device=out.monitor"_s, u"--format=s16le"_s, u"--rate=8000"_s,
                                u"--channels=1"_s});
    QVERIFY(recorder.waitForStarted(3000));
    QVERIFY(recorder.waitForReadyRead(10000));
    QByteArray recorded;
    QElapsedTimer clock;
    clock.start();
    const auto run = [&](double seconds) {
        const qint64 until = clock.elapsed() + qint64(seconds * 1000);
        QElapsedTimer frame;
        frame.start();
        while (clock.elapsed() < until) {
            QTest::qWait(16);
            const double delta = frame.nsecsElapsed() / 1e9;
            frame.restart();
            a->process(delta);
            b->process(delta);
            recorded += recorder.readAllStandardOutput();
        }
    };
    run(0.6);
    const double fed_at = double(recorded.size() / 2) / 8000.0;
    QProcess feed;
    feed.start(u"paplay"_s, {u"--device=mic_feed"_s, clip});
    QVERIFY(feed.waitForStarted(3000));
    const double length = double(clip_pcm.size() / 2) / clip_rate;
    run(length + 2.5);
    feed.waitForFinished(5000);
    recorder.terminate();
    recorder.waitForFinished(3000);
    recorded += recorder.readAllStandardOutput();

    const QList<double> spoken = loud_blocks(clip_pcm, clip_rate, 0.02);
    const QList<double> got = loud_blocks(recorded, 8000, 0.01);
    QVERIFY(!spoken.isEmpty());
    if (!heard) {
        QCOMPARE(a->voice_bytes_sent, qint64(0));
        QVERIFY2(got.isEmpty(),
                 qPrintable(u"%1 loud blocks at %2 s"_s.arg(got.size()).arg(got.value(0))));
        return;
    }
    QVERIFY(a->voice_bytes_sent > 0);
    QVERIFY2(
        got.size() >= spoken.size() / 2,
        qPrintable(u"heard %1 of %2 spoken 50 ms blocks"_s.arg(got.size()).arg(spoken.size())));
    // Nothing before the line was fed; it begins within 1.5 s of the talker's first word (the
    // feed, the capture queue, one exchange each way and the speaker's buffer; about 0.8 s on an
    // idle machine), ends within 2 s of the last, and lasts as long as the line.
    QVERIFY2(
        got.first() >= fed_at + spoken.first(),
        qPrintable(u"heard at %1 s, fed at %2 s"_s.arg(got.first()).arg(fed_at + spoken.first())));
    QVERIFY2(
        got.first() <= fed_at + spoken.first() + 1.5,
        qPrintable(u"heard at %1 s, fed at %2 s"_s.arg(got.first()).arg(fed_at + spoken.first())));
    QVERIFY2(got.last() <= fed_at + spoken.last() + 2.0,
             qPrintable(u"last heard at %1 s, last spoken at %2 s"_s.arg(got.last())
                            .arg(fed_at + spoken.last())));
    QVERIFY2(got.last() - got.first() >= 0.8 * (spoken.last() - spoken.first()),
             qPrintable(u"heard for %1 s of %2 s"_s.arg(got.last() - got.first())
                            .arg(spoken.last() - spoken.first())));
}

QTEST_GUILESS_MAIN(TestVoicePulse)
#include "tst_voice_pulse.moc"
