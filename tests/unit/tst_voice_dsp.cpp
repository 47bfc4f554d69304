#include "voice/voice_dsp.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

AudioFrames sine(double amplitude, int count, double rate, double hz = 1000.0, int start = 0)
{
    AudioFrames frames(count);
    for (int i = 0; i < count; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * (start + i) / rate);
        frames[i] = {v, v};
    }
    return frames;
}

// Blocks of 80 frames at 8000 Hz (so one block in is one gate block out): L loud (RMS 0.021),
// m at 70 % of the default threshold, w at 50 %, q silent.
AudioFrames blocks(const QString &pattern)
{
    AudioFrames frames;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const double amplitude = c == u'L'   ? 0.03
                                 : c == u'm' ? 0.0056 * std::numbers::sqrt2
                                 : c == u'w' ? 0.004 * std::numbers::sqrt2
                                             : 0.0;
        frames += sine(amplitude, 80, 8000.0, 1000.0, 80 * i);
    }
    return frames;
}

QList<int> samples_of(const QByteArray &pcm)
{
    QList<int> out;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        out << qFromLittleEndian<qint16>(pcm.constData() + i);
    return out;
}

} // namespace

class TestVoiceDsp : public QObject {
    Q_OBJECT

private slots:
    void filters_are_built_for_the_source_rate_data();
    void filters_are_built_for_the_source_rate();
    void decimation_keeps_one_sample_per_eighth_millisecond_data();
    void decimation_keeps_one_sample_per_eighth_millisecond();
    void gate_and_gain_follow_the_blocks_data();
    void gate_and_gain_follow_the_blocks();
    void thresholds_by_strength_data();
    void thresholds_by_strength();
    void one_call_and_seven_calls_give_the_same_bytes_data();
    void one_call_and_seven_calls_give_the_same_bytes();
    void a_change_of_rate_starts_afresh();
    void full_scale_input_stays_within_the_limit();
    void non_finite_input_is_silence();
    void plain_encoder_picks_samples_data();
    void plain_encoder_picks_samples();
};

// Catches a wrong cookbook formula, a swapped section order or Q, or coefficients left
// unnormalised. The values are worked out independently of this code.
void TestVoiceDsp::filters_are_built_for_the_source_rate_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("section");
    QTest::addColumn<QList<double>>("expected"); // b0, b1, b2, a1, a2
    const auto row = [](double rate, int section, QList<double> values) {
        QTest::addRow("%g Hz section %d", rate, section) << rate << section << values;
    };
    row(8000, 0,
        {0.951244987280573, -1.90248997456115, 0.951244987280573, -1.90011155246782,
         0.904868396654476});
    row(8000, 1,
        {0.516278284882902, 1.0325565697658, 0.516278284882902, 0.855397870228874,
         0.209715269302735});
    row(8000, 2,
        {0.671772946157814, 1.34354589231563, 0.671772946157814, 1.11302986053559,
         0.574061924095666});
    row(16000, 0,
        {0.97531820404121, -1.95063640808242, 0.97531820404121, -1.95002713562507,
         0.951245680539766});
    row(16000, 1,
        {0.166522453079697, 0.333044906159394, 0.166522453079697, -0.412918669295014,
         0.0790084816138024});
    row(16000, 2,
        {0.228035545645898, 0.456071091291796, 0.228035545645898, -0.565450077864285,
         0.477592260447877});
    row(44100, 0,
        {0.990973788005397, -1.98194757601079, 0.990973788005397, -1.98186610339695,
         0.982029048624644});
    row(44100, 1,
        {0.0325258094313126, 0.0650516188626251, 0.0325258094313126, -1.31605247267423,
         0.44615571039948});
    row(44100, 2,
        {0.03882368055302, 0.0776473611060399, 0.03882368055302, -1.5708756118127,
         0.726170334024777});
    row(48000, 0,
        {0.991704117006592, -1.98340823401318, 0.991704117006592, -1.98333941246351,
         0.983477055562853});
    row(48000, 1,
        {0.028118751849192, 0.056237503698384, 0.028118751849192, -1.3651171712567,
         0.477592178653465});
    row(48000, 2,
        {0.0331984355510018, 0.0663968711020036, 0.0331984355510018, -1.61172710199203,
         0.744520844196038});
}

void TestVoiceDsp::filters_are_built_for_the_source_rate()
{
    QFETCH(double, rate);
    QFETCH(int, section);
    QFETCH(QList<double>, expected);
    VoiceDsp dsp;
    QVERIFY(!dsp.filters_built());
    dsp.encode(AudioFrames(1), rate);
    QCOMPARE(dsp.rate(), rate);
    const VoiceDsp::Biquad &s = dsp.filters()[size_t(section)];
    const QList<double> got{s.b0, s.b1, s.b2, s.a1, s.a2};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(std::abs(got[i] - expected[i]) < 1e-12,
                 qPrintable(QStringLiteral("coefficient %1: %2").arg(i).arg(got[i], 0, 'g', 15)));
}

// Catches a decimator that drops or doubles samples, loses its phase between calls or accepts
// a rate it cannot serve.
void TestVoiceDsp::decimation_keeps_one_sample_per_eighth_millisecond_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<int>>("calls");   // frames per call
    QTest::addColumn<QList<int>>("samples"); // output samples per call
    QTest::newRow("7999 Hz is refused") << 7999.0 << QList<int>{800} << QList<int>{0};
    QTest::newRow("8000 Hz keeps every frame") << 8000.0 << QList<int>{800} << QList<int>{800};
    QTest::newRow("48000 Hz keeps every sixth") << 48000.0 << QList<int>{600} << QList<int>{100};
    QTest::newRow("phase carries over chunk borders")
        << 48000.0 << QList<int>{5, 5, 5, 5} << QList<int>{0, 1, 1, 1};
    QTest::newRow("44100 Hz over uneven calls")
        << 44100.0 << QList<int>{441, 441, 4410} << QList<int>{80, 80, 800};
    QTest::newRow("no frames") << 48000.0 << QList<int>{0} << QList<int>{0};
}

void TestVoiceDsp::decimation_keeps_one_sample_per_eighth_millisecond()
{
    QFETCH(double, rate);
    QFETCH(QList<int>, calls);
    QFETCH(QList<int>, samples);
    VoiceDsp dsp;
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(dsp.encode(sine(0.1, calls[i], rate), rate).size(), 2 * samples[i]);
    if (rate < 8000)
        QVERIFY(!dsp.filters_built());
}

// Catches a gate that opens on the wrong level, counts its hold from the wrong sample, forgets
// the 60 % rule or moves the gain at the wrong speed. Gains follow from the step rule:
// 1 - 0.96^n while opening from 0, 0.025 + (g - 0.025)·0.9985^n while closing.
void TestVoiceDsp::gate_and_gain_follow_the_blocks_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("strength");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("hold");
    QTest::addColumn<double>("gain");
    const double g80 = 0.9618320668264637;
    QTest::newRow("a loud block opens at once") << u"L"_qs << true << 1 << true << 880 << g80;
    QTest::newRow("the hold lasts 960 samples from the block's start")
        << u"Lqqqqqqqqqqq"_qs << true << 1 << true << 0 << 1.0;
    QTest::newRow("the first quiet block after the hold closes")
        << u"Lqqqqqqqqqqqq"_qs << true << 1 << false << 0 << 0.8896695241251187;
    QTest::newRow("the gain falls slowly toward 0.025")
        << u"Lqqqqqqqqqqqqqqqqqqqqqqq"_qs << true << 1 << false << 0 << 0.25575496496236266;
    QTest::newRow("60 % holds an open gate and restarts the hold")
        << u"Lmmmmmmmmmmmmmmm"_qs << true << 1 << true << 880 << 1.0;
    QTest::newRow("60 % does not open a closed gate")
        << u"m"_qs << true << 1 << false << 0 << 0.024045801670661594;
    QTest::newRow("50 % does not restart the hold")
        << u"Lwwwwwwwwwwww"_qs << true << 1 << false << 0 << 0.8896695241251187;
    QTest::newRow("a disabled gate passes silence at a rising gain")
        << u"q"_qs << false << 1 << false << 0 << g80;
    QTest::newRow("strength 0 opens on a quieter level")
        << u"m"_qs << true << 0 << true << 880 << g80;
    QTest::newRow("strength 2 needs a louder level")
        << u"m"_qs << true << 2 << false << 0 << 0.024045801670661594;
    QTest::newRow("strength 2 opens on a loud block") << u"L"_qs << true << 2 << true << 880 << g80;
}

void TestVoiceDsp::gate_and_gain_follow_the_blocks()
{
    QFETCH(QString, pattern);
    QFETCH(bool, enabled);
    QFETCH(int, strength);
    QFETCH(bool, opened);
    QFETCH(int, hold);
    QFETCH(double, gain);
    VoiceDsp dsp;
    dsp.enabled = enabled;
    dsp.strength = strength;
    dsp.encode(blocks(pattern), 8000.0);
    QCOMPARE(dsp.opened(), opened);
    QCOMPARE(dsp.hold(), hold);
    QVERIFY2(std::abs(dsp.gain() - gain) < 1e-9, qPrintable(QString::number(dsp.gain(), 'g', 17)));
}

void TestVoiceDsp::thresholds_by_strength_data()
{
    QTest::addColumn<int>("strength");
    QTest::addColumn<double>("threshold");
    QTest::newRow("below range") << -1 << 0.0035;
    QTest::newRow("0") << 0 << 0.0035;
    QTest::newRow("1") << 1 << 0.008;
    QTest::newRow("2") << 2 << 0.018;
    QTest::newRow("above range") << 5 << 0.018;
}

void TestVoiceDsp::thresholds_by_strength()
{
    QFETCH(int, strength);
    QFETCH(double, threshold);
    QCOMPARE(VoiceDsp::threshold_for(strength), threshold);
}

// Catches state that does not carry between calls: filter memory, decimator phase, the gate's
// hold or the gain restarting at a chunk border. The gate measures blocks of 10 ms counted
// within each call, so with the gate on the calls split on 10 ms borders (as the voice chat's
// chunks do); with the gate off any split must give the same bytes.
void TestVoiceDsp::one_call_and_seven_calls_give_the_same_bytes_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("gate");
    for (double rate : {48000.0, 44100.0, 16000.0, 8000.0}) {
        QTest::addRow("%g Hz, gate on, 10 ms borders", rate) << rate << true;
        QTest::addRow("%g Hz, gate off, any borders", rate) << rate << false;
    }
}

void TestVoiceDsp::one_call_and_seven_calls_give_the_same_bytes()
{
    QFETCH(double, rate);
    QFETCH(bool, gate);
    // Speech-like input: bursts of tones and noise with pauses, 1.4 seconds.
    QRandomGenerator random(7);
    const int count = int(rate * 1.4);
    AudioFrames input(count);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double envelope = std::fmod(t, 0.35) < 0.2 ? 0.4 : 0.002;
        const double tone = std::sin(2 * std::numbers::pi * 220 * t) +
                            0.5 * std::sin(2 * std::numbers::pi * 1700 * t);
        input[i] = {envelope * (tone + 0.3 * (random.generateDouble() - 0.5)),
                    envelope * (tone - 0.3 * (random.generateDouble() - 0.5))};
    }
    VoiceDsp whole;
    whole.enabled = gate;
    const QByteArray once = whole.encode(input, rate);
    QVERIFY(!once.isEmpty());

    const int block = int(rate / 100);
    QList<int> cuts{0, 1, 997, 5000, count / 2, count / 2 + 3, count - 71, count};
    if (gate)
        cuts = {0, block, 7 * block, 30 * block, 31 * block, 90 * block, 91 * block, count};
    VoiceDsp pieces;
    pieces.enabled = gate;
    QByteArray joined;
    for (int i = 0; i < 7; ++i)
        joined += pieces.encode(input.mid(cuts[i], cuts[i + 1] - cuts[i]), rate);
    QCOMPARE(joined.size(), once.size());
    QVERIFY(joined == once);
}

// Catches a rate change that rebuilds the filters but keeps the open gate and full gain.
void TestVoiceDsp::a_change_of_rate_starts_afresh()
{
    VoiceDsp dsp;
    dsp.encode(sine(0.3, 4800, 48000.0), 48000.0);
    QVERIFY(dsp.opened());
    QVERIFY(dsp.gain() > 0.9);
    dsp.encode(sine(0.3, 1, 16000.0), 16000.0);
    QCOMPARE(dsp.rate(), 16000.0);
    QVERIFY(!dsp.opened());
    QVERIFY(dsp.gain() < 0.05);
    QCOMPARE(dsp.hold(), 0);
    dsp.reset();
    QVERIFY(!dsp.filters_built());
    QCOMPARE(dsp.phase(), 0.0);
}

// Catches a missing clamp: filter overshoot on a full-scale square wave would wrap around.
void TestVoiceDsp::full_scale_input_stays_within_the_limit()
{
    AudioFrames square(48000);
    for (int i = 0; i < square.size(); ++i) {
        const double v = (i / 24) % 2 ? 1.0 : -1.0;
        square[i] = {v, v};
    }
    VoiceDsp dsp;
    const QList<int> out = samples_of(dsp.encode(square, 48000.0));
    int peak = 0;
    for (int v : out)
        peak = std::max(peak, std::abs(v));
    QCOMPARE(peak, 32111);
}

// Catches a NaN from a broken device reaching the filter memory and silencing every later chunk.
void TestVoiceDsp::non_finite_input_is_silence()
{
    VoiceDsp dsp;
    AudioFrames frames = sine(0.3, 480, 48000.0);
    frames[10] = {std::nan(""), 0.0};
    frames[20] = {INFINITY, -INFINITY};
    dsp.encode(frames, 48000.0);
    const QList<int> later = samples_of(dsp.encode(sine(0.3, 4800, 48000.0, 1000.0, 480), 48000.0));
    int peak = 0;
    for (int v : later)
        peak = std::max(peak, std::abs(v));
    QVERIFY(peak > 5000);
}

// Catches an off-by-one in the picked frame, a missing cap of one chunk or a wrong mono mix.
void TestVoiceDsp::plain_encoder_picks_samples_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("samples");
    QTest::newRow("48000 Hz") << 48000.0 << 600 << 100;
    QTest::newRow("capped at one chunk") << 48000.0 << 48000 << 2400;
    QTest::newRow("fraction dropped") << 44100.0 << 100 << 18;
    QTest::newRow("no rate") << 0.0 << 100 << 0;
}

void TestVoiceDsp::plain_encoder_picks_samples()
{
    QFETCH(double, rate);
    QFETCH(int, frames);
    QFETCH(int, samples);
    AudioFrames input(frames);
    for (int i = 0; i < frames; ++i)
        input[i] = {(i % 1000) / 500.0, (i % 1000) / 1000.0}; // mixes above 1 are clamped
    const QList<int> out = samples_of(VoiceDsp::encode_pcm(input, rate));
    QCOMPARE(out.size(), samples);
    for (int i = 0; i < out.size(); ++i) {
        const int index = int(i * rate / 8000.0);
        const double mix = std::min(1.0, (input[index].left + input[index].right) / 2.0);
        QCOMPARE(out[i], int(mix * 32767.0));
    }
}

QTEST_GUILESS_MAIN(TestVoiceDsp)
#include "tst_voice_dsp.moc"
