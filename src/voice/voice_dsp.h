#pragma once

#include "platform/audio_frame.h"

#include <QByteArray>

#include <array>

// The microphone chain of the voice chat: a band-limiting filter (a 90 Hz high-pass and a
// fourth-order 3000 Hz low-pass), a decimator to the channel rate of 8000 Hz, a noise gate with
// hold and a smoothly moving gain, and the 16-bit encoder. `encode` turns stereo frames at any
// source rate of at least 8000 Hz into voice payload: mono, 8000 Hz, signed 16-bit
// little-endian samples without a header.
//
// State (filter memory, decimator phase, gate and gain) carries from one call to the next, so a
// long input gives the same bytes whether it comes in one call or in many. The filters are built
// lazily for the source rate of the first call after a reset; a change of rate resets everything.
// The social client owns one and resets it at the start of every talk spurt.
class VoiceDsp {
public:
    static constexpr int OUTPUT_RATE = 8000;
    static constexpr int BLOCK = 80;         // gate block: 10 ms at 8000 Hz
    static constexpr int HOLD_SAMPLES = 960; // the gate stays open 0.12 s after a loud block
    static constexpr double CLOSED_GAIN = 0.025;
    static constexpr double OPEN_STEP = 0.04;
    static constexpr double CLOSE_STEP = 0.0015;
    static constexpr double REOPEN_FRACTION = 0.6;
    static constexpr double LIMIT = 0.98;
    static constexpr int CHUNK_SAMPLES = 2400; // the longest chunk a sender produces: 0.3 s

    struct Biquad {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        // Transposed direct form II.
        double run(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The gate threshold (RMS) for a strength, clamped to 0..2.
    static double threshold_for(int strength);

    void reset();
    // One second-order section for the current `rate`: high-pass when `high`, else low-pass.
    Biquad biquad(double cutoff, double q, bool high) const;
    // Voice payload for `frames`; empty (and no state touched) below 8000 Hz or without frames.
    QByteArray encode(const AudioFrames &frames, double source_rate);

    // The plain encoder without filter or gate: at most one chunk (2400 samples), each output
    // sample picked from the nearest earlier input frame.
    static QByteArray encode_pcm(const AudioFrames &frames, double source_rate);

    bool enabled = true;
    int strength = 1;

    double rate() const { return built_rate; }
    const std::array<Biquad, 3> &filters() const { return chain; }
    bool filters_built() const { return built_rate > 0.0; }
    double phase() const { return decimator_phase; }
    double gain() const { return current_gain; }
    int hold() const { return hold_left; }
    bool opened() const { return gate_open; }

private:
    void build(double source_rate);

    double built_rate = 0.0;
    std::array<Biquad, 3> chain{};
    double decimator_phase = 0.0;
    double current_gain = 0.0;
    int hold_left = 0;
    bool gate_open = false;
    QList<double> kept; // reused between calls
};
