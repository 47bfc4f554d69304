/*
 * Turns stereo capture into mono 16-bit payload at 8000 Hz. `encode` mixes each frame to mono,
 * runs it through the filters in `chain`, lets a phase accumulator choose which filtered samples
 * go into `kept`, then gates those block by block and writes them out. `build` begins with
 * `reset`, so a new source rate clears the gate and gain together with the filters. `encode_pcm`
 * shares none of this state and merely picks samples.
 */
#include "voice_dsp.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// At 48000 Hz the step is 1/6, and six of them can add up to just under 1. Without this slack such
// a sample would be kept one input frame late.
constexpr double PHASE_EPSILON = 0.000001;

// A value that is not finite (a filter driven far out of range) is written as silence.
void put_sample(char *out, double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    const auto sample = qint16(std::clamp(value, -VoiceDsp::LIMIT, VoiceDsp::LIMIT) * 32767.0);
    qToLittleEndian<qint16>(sample, out);
}

} // namespace

double VoiceDsp::threshold_for(int strength)
{
    static constexpr double thresholds[] = {0.0035, 0.008, 0.018};
    return thresholds[std::clamp(strength, 0, 2)];
}

void VoiceDsp::reset()
{
    built_rate = 0.0;
    chain = {};
    decimator_phase = 0.0;
    current_gain = 0.0;
    hold_left = 0;
    gate_open = false;
}

VoiceDsp::Biquad VoiceDsp::biquad(double cutoff, double q, bool high) const
{
    const double omega = 2.0 * std::numbers::pi * cutoff / built_rate;
    const double c = std::cos(omega);
    const double alpha = std::sin(omega) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Biquad section;
    section.b0 = (high ? (1.0 + c) : (1.0 - c)) / 2.0;
    section.b1 = high ? -(1.0 + c) : (1.0 - c);
    section.b2 = section.b0;
    section.a1 = -2.0 * c;
    section.a2 = 1.0 - alpha;
    section.b0 /= a0;
    section.b1 /= a0;
    section.b2 /= a0;
    section.a1 /= a0;
    section.a2 /= a0;
    return section;
}

void VoiceDsp::build(double source_rate)
{
    // `reset` zeroes `built_rate`, so the rate is stored after it and before `biquad` divides by
    // it.
    reset();
    built_rate = source_rate;
    // A second-order Butterworth high-pass, then two sections that together make a
    // fourth-order Butterworth low-pass.
    chain[0] = biquad(90.0, 0.7071, true);
    chain[1] = biquad(3000.0, 0.541196, false);
    chain[2] = biquad(3000.0, 1.306563, false);
}

QByteArray VoiceDsp::encode(const AudioFrames &frames, double source_rate)
{
    // The negated comparison refuses NaN as well. From 8000 Hz upwards the decimator step is at
    // most 1, so one input frame gives at most one output sample.
    if (!(source_rate >= OUTPUT_RATE) || !std::isfinite(source_rate) || frames.isEmpty())
        return {};
    if (source_rate != built_rate)
        build(source_rate);

    kept.clear();
    kept.reserve(qsizetype(double(frames.size()) * OUTPUT_RATE / built_rate) + 2);
    const double step = OUTPUT_RATE / built_rate;
    for (const AudioFrame &frame : frames) {
        double x = (frame.left + frame.right) / 2.0;
        if (!std::isfinite(x))
            x = 0.0;
        for (Biquad &section : chain)
            x = section.run(x);
        decimator_phase += step;
        if (decimator_phase >= 1.0 - PHASE_EPSILON) {
            // The remainder is carried on: at 44100 Hz the kept samples lie 5 or 6 frames apart
            // and average 5.5125.
            decimator_phase = std::max(0.0, decimator_phase - 1.0);
            kept.append(x);
        }
    }

    QByteArray out(kept.size() * 2, Qt::Uninitialized);
    char *write = out.data();
    const double threshold = threshold_for(strength);
    for (qsizetype start = 0; start < kept.size(); start += BLOCK) {
        const qsizetype end = std::min(start + BLOCK, kept.size());
        double sum = 0.0;
        for (qsizetype i = start; i < end; ++i)
            sum += kept[i] * kept[i];
        const double rms = std::sqrt(sum / double(end - start));
        // Opening and staying open have different thresholds: at strength 1 the gate opens at an
        // RMS of 0.008 but is then renewed down to 0.0048, so speech near the limit does not make
        // it flutter.
        if (rms >= threshold || (gate_open && rms >= REOPEN_FRACTION * threshold)) {
            gate_open = true;
            hold_left = HOLD_SAMPLES;
        } else if (hold_left <= 0) {
            gate_open = false;
        }
        for (qsizetype i = start; i < end; ++i) {
            hold_left = std::max(0, hold_left - 1);
            const double target = (!enabled || gate_open || hold_left > 0) ? 1.0 : CLOSED_GAIN;
            // Each sample moves the gain by a share of the distance left, 4% when rising and 0.15%
            // when falling, so word starts come through quickly and the fade is slow.
            current_gain +=
                (target - current_gain) * (target > current_gain ? OPEN_STEP : CLOSE_STEP);
            put_sample(write, kept[i] * current_gain);
            write += 2;
        }
    }
    return out;
}

QByteArray VoiceDsp::encode_pcm(const AudioFrames &frames, double source_rate)
{
    if (frames.isEmpty() || !(source_rate > 0.0) || !std::isfinite(source_rate))
        return {};
    // Lower source rates are accepted here, with input frames repeated. At 48000 Hz output sample
    // i takes frame 6i, and 14400 frames fill a chunk.
    const double available = std::floor(double(frames.size()) * OUTPUT_RATE / source_rate);
    const qsizetype count = qsizetype(std::min<double>(CHUNK_SAMPLES, available));
    QByteArray out(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const auto index = std::min<qsizetype>(qsizetype(double(i) * source_rate / OUTPUT_RATE),
                                               frames.size() - 1);
        double x = (frames[index].left + frames[index].right) / 2.0;
        if (!std::isfinite(x))
            x = 0.0;
        qToLittleEndian<qint16>(qint16(std::clamp(x, -1.0, 1.0) * 32767.0), out.data() + i * 2);
    }
    return out;
}
