#pragma once

#include <QByteArray>

// Decoded audio as interleaved signed 16-bit samples.
struct Pcm {
    QByteArray samples;
    int rate = 0;
    int channels = 0;

    bool valid() const { return rate > 0 && channels > 0 && !samples.isEmpty(); }
    double seconds() const
    {
        return valid() ? double(samples.size()) / (2.0 * channels * rate) : 0.0;
    }
};

namespace Mp3Decoder {

// Decodes a whole MP3 file held in memory (gapless: encoder delay and padding are removed).
// An invalid or empty input gives an invalid Pcm.
Pcm decode(const QByteArray &mp3);

} // namespace Mp3Decoder
