#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class AndroidRuntime;
class AndroidVoice;
class AudioIn;
class AudioStream;
class CaptureSource;
class VoicePlayback;

// The audio devices of an open voice channel. On Android in the automatic turn-taking mode the
// Android audio bridge carries both directions; when it is not asked for or cannot start, the
// platform path is opened instead: the microphone (when the machine has one) and an 8000 Hz
// speaker. The social client opens it with the channel and closes it when voice stops.
class VoiceAudio : public QObject {
    Q_OBJECT
public:
    using OutputFactory = std::function<AudioStream *(QObject *parent)>;

    // `runtime` may be null (no Android bridge); not owned.
    explicit VoiceAudio(AndroidRuntime *runtime, QObject *parent = nullptr);
    ~VoiceAudio() override;

    // Opens the bridge when `native`, falling back to the platform path; `microphone_id`
    // chooses an input device other than the default.
    void open(bool native, const QByteArray &microphone_id = {});
    void close();
    bool is_open() const { return opened; }
    bool native_in_use() const { return bridge != nullptr; }

    // Where captured frames come from; null when no microphone could be opened.
    CaptureSource *capture() const;
    // Lets the bridge read the microphone (the platform microphone delivers by itself).
    void poll_input(bool keep);
    // Plays one received chunk; false when it was dropped.
    bool play(const QByteArray &pcm);
    void set_output_muted(bool muted);

    // The platform speaker's output (8000 Hz mono, 0.6 s); tests replace the device.
    void set_output_factory(OutputFactory factory) { make_output = std::move(factory); }
    VoicePlayback *speaker() const { return playback; }

private:
    AndroidRuntime *runtime;
    std::unique_ptr<AndroidVoice> bridge;
    AudioIn *microphone = nullptr;
    AudioStream *output = nullptr;
    VoicePlayback *playback = nullptr;
    OutputFactory make_output;
    bool opened = false;
};
