/*
 * Slows a real speech clip to 0.7 of its speed and checks that it gets longer while the voice
 * keeps its pitch. The pitch is measured here from the samples, before and after, so the result
 * does not rest on the stretcher's own figures. The clip is read from the build directory, so the
 * speech module must be built first; without it the test fails rather than being skipped.
 */
#include "platform/mp3_decoder.h"
#include "voice/time_stretch.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A keeper's line from the built module, as the slower listen button plays it.
const QString CLIP =
    QStringLiteral(KOLVEY_BUILD_DIR "/module-stage/modules/es-tr/speech/shambles_stop_2_say.mp3");

std::vector<double> mono(const Pcm &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.samples.constData());
    // Samples are interleaved 16-bit values, so a stereo frame takes 4 bytes. The channels are
    // averaged into the range -1 to 1.
    const qsizetype frames = pcm.samples.size() / (2 * pcm.channels);
    std::vector<double> out(size_t(frames), 0.0);
    for (qsizetype i = 0; i < frames; ++i)
        for (int c = 0; c < pcm.channels; ++c)
            out[size_t(i)] += s[i * pcm.channels + c] / 32768.0 / pcm.channels;
    return out;
}

// The median fundamental frequency of the voiced 40 ms frames, by normalised autocorrelation
// over 70 to 400 Hz.
double median_pitch(const Pcm &pcm)
{
    const std::vector<double> x = mono(pcm);
    const int frame = pcm.rate / 25, hop = frame / 2;
    // A lag is one period in samples, so the highest pitch gives the shortest lag: at 22050 Hz the
    // search runs from 55 to 315.
    const int min_lag = pcm.rate / 400, max_lag = pcm.rate / 70;
    double loudest = 0.0;
    for (double v : x)
        loudest = std::max(loudest, std::abs(v));
    std::vector<double> pitches;
    // The longest lag reads max_lag samples past the frame, so the bound leaves room for both.
    for (size_t at = 0; at + size_t(frame + max_lag) < x.size(); at += size_t(hop)) {
        double energy = 0.0;
        for (int i = 0; i < frame; ++i)
            energy += x[at + size_t(i)] * x[at + size_t(i)];
        // Frames with an RMS under 5 % of the clip's peak count as silence.
        if (std::sqrt(energy / frame) < 0.05 * loudest)
            continue;
        double best = 0.0;
        int best_lag = 0;
        for (int lag = min_lag; lag <= max_lag; ++lag) {
            double xy = 0.0, yy = 0.0;
            for (int i = 0; i < frame; ++i) {
                xy += x[at + size_t(i)] * x[at + size_t(i + lag)];
                yy += x[at + size_t(i + lag)] * x[at + size_t(i + lag)];
            }
            // The small constant prevents a division by zero on silent samples.
            const double r = xy / std::sqrt(energy * yy + 1e-12);
            // On a tie the shorter lag stays, which favours the true period over its double, an
            // octave lower.
            if (r > best) {
                best = r;
                best_lag = lag;
            }
        }
        // A weak match is taken as unvoiced. Passing this test also means best_lag was set, so the
        // division is valid.
        if (best > 0.6)
            pitches.push_back(double(pcm.rate) / best_lag);
    }
    if (pitches.empty())
        return 0.0;
    // The median keeps a few octave errors from moving the result. For an even count it is the
    // upper middle value.
    std::nth_element(pitches.begin(), pitches.begin() + qsizetype(pitches.size() / 2),
                     pitches.end());
    return pitches[pitches.size() / 2];
}

} // namespace

class TestTimeStretch : public QObject {
    Q_OBJECT

private slots:
    void slower_clip_is_longer_at_the_same_pitch();
    void unusable_input_gives_nothing();
};

// Catches a slowdown that changes the pitch (plain resampling would lower it by 30 %), loses or
// pads the clip's length, or garbles the samples so that no voiced pitch is found.
void TestTimeStretch::slower_clip_is_longer_at_the_same_pitch()
{
    QFile f(CLIP);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(CLIP));
    const Pcm original = Mp3Decoder::decode(f.readAll());
    QVERIFY(original.valid());
    QVERIFY(original.seconds() > 1.5);

    const Pcm slower = TimeStretch::stretched(original, 0.7);
    QVERIFY(slower.valid());
    QCOMPARE(slower.rate, original.rate);
    QCOMPARE(slower.channels, original.channels);
    const double ratio = slower.seconds() / original.seconds();
    // The expected ratio is about 1.429, with 2 % allowed either way: roughly 1.400 to 1.457.
    QVERIFY2(std::abs(ratio - 1.0 / 0.7) < 0.02 / 0.7, qPrintable(QString::number(ratio)));

    const double before = median_pitch(original), after = median_pitch(slower);
    qInfo("%.3f s -> %.3f s (x%.4f), median pitch %.1f Hz -> %.1f Hz", original.seconds(),
          slower.seconds(), ratio, before, after);
    // Rules out the 0.0 returned when no voiced frame is found, before it is used as a divisor.
    QVERIFY2(before > 70.0, qPrintable(QString::number(before)));
    QVERIFY2(std::abs(after - before) / before < 0.03,
             qPrintable(QStringLiteral("%1 Hz before, %2 Hz after").arg(before).arg(after)));
}

void TestTimeStretch::unusable_input_gives_nothing()
{
    QVERIFY(!TimeStretch::stretched(Pcm(), 0.7).valid());
    Pcm tone{QByteArray(2000, '\0'), 22050, 1};
    QVERIFY(!TimeStretch::stretched(tone, 0.0).valid());
    // The same buffer is accepted at a usable speed, so the refusal above comes from the zero
    // speed and not from the silent samples.
    QVERIFY(TimeStretch::stretched(tone, 0.7).valid());
}

QTEST_GUILESS_MAIN(TestTimeStretch)
#include "tst_time_stretch.moc"
