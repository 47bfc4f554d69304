/*
 * Passes the clip through SoundTouch in blocks of 4096 frames, collects the output as floats, then
 * trims it to the computed length and converts it back to 16 bits. SoundTouch counts frames while
 * the vectors hold single values, hence the factor `channels` throughout.
 */
#include "time_stretch.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <vector>

Pcm TimeStretch::stretched(const Pcm &pcm, double tempo)
{
    // Written as a negated range so that a NaN tempo is refused too, since its comparisons are
    // false.
    if (!pcm.valid() || !(tempo >= 0.25 && tempo <= 4.0))
        return {};
    const int channels = pcm.channels;
    const qsizetype frames = pcm.samples.size() / (2 * channels);
    const auto *in = reinterpret_cast<const qint16 *>(pcm.samples.constData());

    soundtouch::SoundTouch touch;
    touch.setSampleRate(uint(pcm.rate));
    touch.setChannels(uint(channels));
    touch.setTempo(tempo);
    // Windows suited to speech: short sequences keep syllables crisp at slow tempos.
    touch.setSetting(SETTING_SEQUENCE_MS, 40);
    touch.setSetting(SETTING_SEEKWINDOW_MS, 15);
    touch.setSetting(SETTING_OVERLAP_MS, 8);

    // The expected length in frames: 7000 frames at tempo 0.7 give 10000.
    const qsizetype wanted = qsizetype(std::llround(double(frames) / tempo));
    std::vector<float> out;
    out.reserve(size_t((wanted + 4096) * channels));
    std::vector<float> chunk(size_t(4096 * channels));
    const auto drain = [&] {
        for (;;) {
            const uint got = touch.receiveSamples(chunk.data(), 4096);
            if (got == 0)
                break;
            out.insert(out.end(), chunk.begin(), chunk.begin() + qsizetype(got) * channels);
        }
    };
    for (qsizetype at = 0; at < frames; at += 4096) {
        const qsizetype n = std::min<qsizetype>(4096, frames - at);
        for (qsizetype i = 0; i < n * channels; ++i)
            chunk[size_t(i)] = float(in[at * channels + i]) / 32768.0f;
        // putSamples copies the block, so drain may reuse `chunk` for output right after.
        touch.putSamples(chunk.data(), uint(n));
        drain();
    }
    touch.flush();
    drain();

    // The flush pads the end with silence; the clip keeps exactly its stretched length.
    const qsizetype kept = std::min<qsizetype>(wanted, qsizetype(out.size()) / channels);
    Pcm result;
    result.rate = pcm.rate;
    result.channels = channels;
    result.samples.resize(kept * channels * 2);
    auto *dst = reinterpret_cast<qint16 *>(result.samples.data());
    // Stretched sound can reach or pass full scale: 1.0 gives 32768, which does not fit 16 bits
    // and is held at 32767.
    for (qsizetype i = 0; i < kept * channels; ++i)
        dst[i] = qint16(std::clamp(std::lround(out[size_t(i)] * 32768.0f), -32768L, 32767L));
    return result;
}
