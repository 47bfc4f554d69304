#pragma once

#include "platform/mp3_decoder.h"
#include "voice_dsp.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class AudioIn;

// One short recording of the player through the microphone chain of the voice chat: the
// platform microphone, the band-limiting filter and the 8000 Hz encoder (without the noise
// gate, so that quiet syllables stay). It stops by itself after MAX_SECONDS. The samples live in
// memory only, until the next take or `discard`.
class VoiceTake : public QObject {
    Q_OBJECT
public:
    static constexpr double MAX_SECONDS = 6.0;
    static constexpr int PULL_MS = 50; // well inside the microphone's half-second queue

    explicit VoiceTake(QObject *parent = nullptr);
    ~VoiceTake() override;

    // Opens the default microphone, or the input `device`, and starts a new take; false (and
    // nothing kept or changed) when no microphone opens.
    bool start(const QByteArray &device = {});
    // Ends the take early; `finished` follows as at the limit.
    void stop();
    void discard();
    bool recording() const;
    // 8000 Hz mono 16-bit samples of the take so far.
    Pcm pcm() const { return Pcm{samples, VoiceDsp::OUTPUT_RATE, 1}; }
    double seconds() const { return double(samples.size() / 2) / VoiceDsp::OUTPUT_RATE; }

signals:
    // The take ended: at the limit, by `stop` or because the microphone failed.
    void finished();

private:
    void pull();
    void end();

    std::unique_ptr<AudioIn> microphone;
    VoiceDsp chain;
    QTimer puller;
    QByteArray samples;
};

// What the comparison view draws of a recording: its loudness over time and its pitch line.
namespace VoiceShape {

constexpr int FRAME_RATE = 50; // pitch values per second
constexpr double MIN_PITCH = 70.0;
constexpr double MAX_PITCH = 400.0;

struct Shape {
    QList<float> peaks; // `bins` values 0..1, the loudest sample of each slice of time
    QList<float> pitch; // Hz per 20 ms, 0 where the sound is not voiced
    double seconds = 0.0;
};

// Any decoded audio (a course recording or a take): channels are mixed, the rate brought to
// 8000 Hz, then measured.
Shape of(const Pcm &pcm, int bins);
// The fundamental of `n` samples at `rate` by normalised autocorrelation, 0 when unvoiced.
double pitch_of(const float *samples, int n, int rate);

} // namespace VoiceShape
