/*
 * Compares each chunk's loudness with a noise floor that the same chunk may first have adjusted.
 * The floor and the remaining hang-over carry over between calls, so chunks must come in order;
 * reset returns both to their starting values.
 */
#include "voice_activity.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

void VoiceActivity::reset()
{
    noise_floor = INITIAL_NOISE;
    tail_left = 0.0;
}

bool VoiceActivity::accepts(const QByteArray &raw)
{
    const qsizetype samples = raw.size() / 2;
    if (samples == 0)
        return false;

    // 80 samples are 10 ms; a shorter last block is averaged over its own length.
    constexpr qsizetype block = 80;
    double lowest = 1.0;
    double highest = 0.0;
    double total = 0.0;
    for (qsizetype start = 0; start < samples; start += block) {
        const qsizetype end = std::min(start + block, samples);
        double sum = 0.0;
        for (qsizetype i = start; i < end; ++i) {
            const double x = qFromLittleEndian<qint16>(raw.constData() + i * 2) / 32768.0;
            sum += x * x;
        }
        total += sum;
        const double level = std::sqrt(sum / double(end - start));
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    const double rms = std::sqrt(total / double(samples));
    const double duration = double(raw.size()) / 16000.0;

    // Steady sound counts as background even when loud, while uneven loud sound leaves the floor
    // alone. The 0.001 keeps near-silence stable when the lowest level is 0.
    const bool stable = highest < STABLE_RATIO * std::max(0.001, lowest);
    const double weight = 1.0 - std::exp(-duration / (rms < noise_floor ? FALL_TIME : RISE_TIME));
    if (stable || rms < ADAPT_RATIO * noise_floor)
        noise_floor += (rms - noise_floor) * weight;

    // At the initial floor of 0.002 the ratio gives only 0.0044, so MIN_SPEECH decides.
    const bool speech = rms >= std::max(MIN_SPEECH, SPEECH_RATIO * noise_floor);
    // After speech, quiet chunks of 0.1 s leave 0.12, 0.02 and 0 s, so two are still accepted and
    // the third is not.
    if (speech)
        tail_left = HANG_OVER;
    else
        tail_left = std::max(0.0, tail_left - duration);
    return speech || tail_left > 0.0;
}
