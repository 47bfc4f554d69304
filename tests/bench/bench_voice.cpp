// Cost of one voice chunk on the main loop: filtering, decimating, gating and encoding 0.3 s of
// 48 kHz stereo microphone input (the largest chunk the voice exchange takes), followed by the
// voice activity check of the result. Prints the median wall time and how many times faster
// than real time that is (the aim is at least 500×).
//
//   kolvey_bench_voice [runs]

#include "voice/voice_activity.h"
#include "voice/voice_dsp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    constexpr double rate = 48000.0;
    constexpr double seconds = 0.3;
    const int count = int(rate * seconds);

    // Speech-like input: a voiced tone with noise, loud enough to keep the gate busy.
    QRandomGenerator random(3);
    AudioFrames chunk(count);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double v = 0.3 * std::sin(2 * std::numbers::pi * 180 * t) *
                         (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t));
        chunk[i] = {v + 0.01 * (random.generateDouble() - 0.5),
                    v - 0.01 * (random.generateDouble() - 0.5)};
    }

    VoiceDsp dsp;
    VoiceActivity vad;
    std::vector<double> times;
    times.reserve(size_t(runs));
    qsizetype bytes = 0;
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        const QByteArray out = dsp.encode(chunk, rate);
        vad.accepts(out);
        times.push_back(double(clock.nsecsElapsed()) / 1e3);
        bytes += out.size();
    }
    std::sort(times.begin(), times.end());
    const double median_us = times[times.size() / 2];
    std::printf("voice chunk (0.3 s, 48 kHz stereo): median %.1f us, p99 %.1f us, %.0fx real time "
                "(%lld bytes out)\n",
                median_us, times[size_t(double(times.size()) * 0.99)], seconds * 1e6 / median_us,
                static_cast<long long>(bytes / runs));
    return 0;
}
