#include "voice/voice_activity.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// A chunk of `samples` alternating between +a and -a: every block has the RMS a.
QByteArray square(double amplitude, int samples)
{
    QByteArray raw(samples * 2, Qt::Uninitialized);
    const auto v = qint16(qRound(amplitude * 32768.0));
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(i % 2 ? qint16(-v) : v, raw.data() + i * 2);
    return raw;
}

struct Chunk {
    double amplitude;
    int samples;
    double tail_amplitude = -1.0; // when set, the second half of the chunk has this level
};

} // namespace

Q_DECLARE_METATYPE(QList<Chunk>)

class TestVoiceActivity : public QObject {
    Q_OBJECT

private slots:
    void decisions_follow_the_floor_and_hang_over_data();
    void decisions_follow_the_floor_and_hang_over();
    void an_empty_chunk_changes_nothing();
};

// Catches a floor that adapts on the wrong chunks or at the wrong speed, a wrong speech rule or
// a hang-over that is too long or too short. Floors are worked out independently of this code.
void TestVoiceActivity::decisions_follow_the_floor_and_hang_over_data()
{
    QTest::addColumn<QList<Chunk>>("chunks");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("tail");
    QTest::newRow("digital silence after reset")
        << QList<Chunk>{{0.0, 2400}} << QList<bool>{false} << 0.0013745785575819446 << 0.0;
    QTest::newRow("silence within 0.22 s after speech is accepted")
        << QList<Chunk>{{0.05, 800}, {0.0, 800}, {0.0, 800}, {0.0, 800}}
        << QList<bool>{true, true, true, false} << 0.003501654648299178 << 0.0;
    QTest::newRow("a quiet level is never speech")
        << QList<Chunk>{{0.005, 2400}} << QList<bool>{false} << 0.002544692844510791 << 0.0;
    QTest::newRow("a steady hum raises the floor until it is no speech")
        << QList<Chunk>{{0.01, 2400}, {0.01, 2400}, {0.01, 2400}} << QList<bool>{true, false, false}
        << 0.005613913047614058 << 0.0;
    QTest::newRow("a burst is unstable and leaves the floor")
        << QList<Chunk>{{0.05, 2400, 0.002}} << QList<bool>{true} << 0.002 << 0.22;
    QTest::newRow("after a silent room a low voice counts")
        << QList<Chunk>{{0.0, 2400}, {0.0, 2400}, {0.0, 2400}, {0.0, 2400}, {0.006, 2400}}
        << QList<bool>{false, false, false, false, true} << 0.0014551510338121827 << 0.22;
}

void TestVoiceActivity::decisions_follow_the_floor_and_hang_over()
{
    QFETCH(QList<Chunk>, chunks);
    QFETCH(QList<bool>, answers);
    QFETCH(double, noise);
    QFETCH(double, tail);
    VoiceActivity vad;
    QList<bool> got;
    for (const Chunk &c : chunks) {
        QByteArray raw = square(c.amplitude, c.tail_amplitude < 0 ? c.samples : c.samples / 2);
        if (c.tail_amplitude >= 0)
            raw += square(c.tail_amplitude, c.samples / 2);
        got << vad.accepts(raw);
    }
    QCOMPARE(got, answers);
    QVERIFY2(std::abs(vad.noise() - noise) < 1e-12,
             qPrintable(QString::number(vad.noise(), 'g', 17)));
    QVERIFY(std::abs(vad.tail() - tail) < 1e-12);
    vad.reset();
    QCOMPARE(vad.noise(), VoiceActivity::INITIAL_NOISE);
    QCOMPARE(vad.tail(), 0.0);
}

// Catches an empty chunk counted as silence (it would shorten the hang-over or move the floor).
void TestVoiceActivity::an_empty_chunk_changes_nothing()
{
    VoiceActivity vad;
    QVERIFY(vad.accepts(square(0.05, 800)));
    const double noise = vad.noise();
    QVERIFY(!vad.accepts({}));
    QVERIFY(!vad.accepts(QByteArray(1, '\x7f')));
    QCOMPARE(vad.noise(), noise);
    QCOMPARE(vad.tail(), VoiceActivity::HANG_OVER);
}

QTEST_GUILESS_MAIN(TestVoiceActivity)
#include "tst_voice_activity.moc"
