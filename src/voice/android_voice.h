#pragma once

#include "platform/android_runtime.h"
#include "platform/audio_frame.h"

#include <QByteArray>

#include <memory>

// The voice chat's direct path to the Android audio system, used in the automatic turn-taking
// mode so that the device's voice-call processing applies (communication mode, echo
// cancellation, noise suppression, the voice-call stream). It records 16000 Hz mono without
// blocking into a queue of at most 0.3 seconds and plays received voice payload (8000 Hz mono)
// on a streaming player.
//
// `start` either opens everything or gives false with nothing left open and the previous audio
// mode restored; the caller then uses the platform's own audio path. The social client owns it
// and calls it from the main loop only.
class AndroidVoice : public CaptureSource {
public:
    static constexpr double SAMPLE_RATE = 16000.0;
    static constexpr int PLAYBACK_RATE = 8000;
    static constexpr int INPUT_BYTES = 16000;
    static constexpr int OUTPUT_BYTES = 4800;
    static constexpr int TRACK_BYTES = 9600;
    static constexpr int MAX_FRAMES = 4800; // 0.3 s at 16000 Hz

    explicit AndroidVoice(AndroidRuntime *runtime);
    ~AndroidVoice() override;

    bool start();
    // Reads what the recorder holds without blocking; keeps it only when `keep`.
    void poll_input(bool keep = true);
    int get_frames_available() const override { return int(queue.size()); }
    AudioFrames get_buffer(int count) override;
    void clear_buffer() override;
    double source_rate() const override { return active ? SAMPLE_RATE : 0.0; }
    // Queues one chunk on the player without blocking and gives the seconds it took. A chunk
    // longer than the output buffer is cut to it; a trailing odd byte is ignored.
    double play_pcm(const QByteArray &raw);
    void set_output_muted(bool value);
    // Closes whatever is open (safe after a partial start) and restores the audio mode.
    void stop();

    bool is_active() const { return active; }
    bool aec_enabled() const { return echo_enabled; }

private:
    bool fail();

    AndroidRuntime *runtime;
    std::unique_ptr<AndroidRuntime::AudioManager> manager;
    int previous_mode = 0;
    bool previous_speaker = false;
    std::unique_ptr<AndroidRuntime::AudioRecord> recorder;
    std::unique_ptr<AndroidRuntime::AudioEffect> echo;
    std::unique_ptr<AndroidRuntime::AudioEffect> suppression;
    std::unique_ptr<AndroidRuntime::AudioTrack> track;
    std::unique_ptr<AndroidRuntime::DirectBuffer> input_buffer;
    std::unique_ptr<AndroidRuntime::DirectBuffer> output_buffer;
    AudioFrames queue;
    bool echo_enabled = false;
    bool active = false;
};
