#pragma once

#include <QByteArray>

// A voice activity detector for chunks of voice payload (16-bit mono PCM at 8000 Hz). It follows
// the background level with an adaptive noise floor and keeps answering "speech" for a short
// hang-over after the last loud chunk, so the quiet ends of words are not cut.
class VoiceActivity {
public:
    static constexpr double INITIAL_NOISE = 0.002;
    static constexpr double HANG_OVER = 0.22; // seconds
    static constexpr double MIN_SPEECH = 0.006;
    static constexpr double SPEECH_RATIO = 2.2;
    static constexpr double ADAPT_RATIO = 1.8;
    static constexpr double STABLE_RATIO = 1.6;
    static constexpr double FALL_TIME = 0.8; // seconds: the floor follows a quieter chunk faster
    static constexpr double RISE_TIME = 1.5;

    void reset();
    // True when `raw` holds speech or falls within the hang-over after speech. An empty chunk
    // gives false and changes nothing.
    bool accepts(const QByteArray &raw);

    double noise() const { return noise_floor; }
    double tail() const { return tail_left; }

private:
    double noise_floor = INITIAL_NOISE;
    double tail_left = 0.0;
};
