/*
 * Holds one of two audio paths for a voice channel and routes capture, playback and muting to the
 * live one. `open` tries the bridge first and builds the microphone, output and playback just when
 * the bridge is not used, so the two paths do not coexist. The other methods test `bridge` before
 * they turn to the platform objects, and both `open` and the destructor go through `close` to
 * start from an empty state.
 */
#include "voice_audio.h"

#include "android_voice.h"
#include "platform/audio_in.h"
#include "platform/audio_stream.h"
#include "voice_playback.h"

VoiceAudio::VoiceAudio(AndroidRuntime *runtime, QObject *parent)
    : QObject(parent)
    , runtime(runtime)
    , make_output([](QObject *parent) {
        return AudioStream::create(VoicePlayback::RATE, 1, VoicePlayback::BUFFER_SECONDS, parent);
    })
{
}

VoiceAudio::~VoiceAudio()
{
    close();
}

void VoiceAudio::open(bool native, const QByteArray &microphone_id)
{
    close();
    opened = true;
    if (native) {
        auto candidate = std::make_unique<AndroidVoice>(runtime);
        if (candidate->start()) {
            bridge = std::move(candidate);
            return;
        }
    }
    // A microphone that fails to start leaves `microphone` null, yet the speaker is still opened,
    // so the channel can play without capturing.
    microphone = new AudioIn(this);
    if (!microphone->start(microphone_id)) {
        delete microphone;
        microphone = nullptr;
    }
    output = make_output(this);
    playback = new VoicePlayback(output, this);
}

void VoiceAudio::close()
{
    opened = false;
    if (bridge) {
        bridge->stop();
        bridge.reset();
    }
    // Playback goes before the output it writes to.
    delete playback;
    playback = nullptr;
    delete output;
    output = nullptr;
    delete microphone;
    microphone = nullptr;
}

CaptureSource *VoiceAudio::capture() const
{
    if (bridge)
        return bridge.get();
    return microphone;
}

void VoiceAudio::poll_input(bool keep)
{
    if (bridge)
        bridge->poll_input(keep);
}

bool VoiceAudio::play(const QByteArray &pcm)
{
    if (bridge)
        return bridge->play_pcm(pcm) > 0.0;
    return playback && playback->push(pcm);
}

void VoiceAudio::set_output_muted(bool muted)
{
    if (bridge)
        bridge->set_output_muted(muted);
    else if (playback)
        playback->set_volume_db(muted ? -120.0 : 0.0);
}
