/*
 * Opens recorder, effects and player in start and closes them in stop, which also serves every
 * failed start through fail. While open, poll_input moves recorded samples into the queue that
 * get_buffer empties, and play_pcm copies received payload through the output buffer to the track.
 * The flag `active` is set only as the last step of start; poll_input, play_pcm and
 * set_output_muted test it before they use the device objects, which may be null otherwise.
 */
#include "android_voice.h"

#include <QtEndian>

#include <algorithm>

using AR = AndroidRuntime;

AndroidVoice::AndroidVoice(AndroidRuntime *runtime)
    : runtime(runtime)
{
}

AndroidVoice::~AndroidVoice()
{
    // An owner that never called stop still gets the previous audio mode back.
    stop();
}

bool AndroidVoice::fail()
{
    stop();
    return false;
}

bool AndroidVoice::start()
{
    // Starting again without closing first would save communication mode as the "previous" mode,
    // and the real one would be lost.
    stop();
    if (!runtime || !runtime->available())
        return false;

    // Communication mode, and the loudspeaker unless a headset carries the call.
    manager = runtime->audio_manager();
    if (!manager)
        return fail();
    // Both values must be read before the calls below change them; stop writes them back.
    previous_mode = manager->mode();
    previous_speaker = manager->is_speakerphone_on();
    manager->set_mode(AR::MODE_IN_COMMUNICATION);
    const bool headset = manager->is_wired_headset_on() || manager->is_bluetooth_sco_on();
    manager->set_speakerphone_on(!headset);

    const int record_minimum = runtime->audio_record_min_buffer_size(
        int(SAMPLE_RATE), AR::CHANNEL_IN_MONO, AR::ENCODING_PCM_16BIT);
    // The buffer is twice the reported minimum but at least INPUT_BYTES, which is half a second of
    // 16-bit mono. A minimum of 1280 gives 16000, one of 10000 gives 20000, and a negative error
    // code falls back to 16000.
    recorder = runtime->create_audio_record(AR::SOURCE_VOICE_COMMUNICATION, int(SAMPLE_RATE),
                                            AR::CHANNEL_IN_MONO, AR::ENCODING_PCM_16BIT,
                                            std::max(INPUT_BYTES, 2 * record_minimum));
    // Android can hand out a recorder object that failed to initialise, so its state is checked as
    // well as the pointer.
    if (!recorder || recorder->state() != AR::STATE_INITIALIZED)
        return fail();

    // Neither effect is required: devices without them still talk.
    const int session = recorder->audio_session_id();
    if (runtime->echo_canceler_available()) {
        echo = runtime->create_echo_canceler(session);
        if (echo) {
            echo->set_enabled(true);
            // Read back rather than assumed, so that aec_enabled reports what the effect itself
            // says after the request.
            echo_enabled = echo->enabled();
        }
    }
    if (runtime->noise_suppressor_available()) {
        suppression = runtime->create_noise_suppressor(session);
        if (suppression)
            suppression->set_enabled(true);
    }

    const int track_minimum = runtime->audio_track_min_buffer_size(
        PLAYBACK_RATE, AR::CHANNEL_OUT_MONO, AR::ENCODING_PCM_16BIT);
    track = runtime->create_audio_track(
        AR::STREAM_VOICE_CALL, PLAYBACK_RATE, AR::CHANNEL_OUT_MONO, AR::ENCODING_PCM_16BIT,
        std::max(TRACK_BYTES, 2 * track_minimum), AR::TRACK_MODE_STREAM);
    if (!track || track->state() != AR::STATE_INITIALIZED)
        return fail();

    input_buffer = runtime->allocate_direct(INPUT_BYTES);
    output_buffer = runtime->allocate_direct(OUTPUT_BYTES);
    // poll_input asks for INPUT_BYTES in one read, so a smaller buffer is refused here.
    if (!input_buffer || !output_buffer || input_buffer->capacity() < INPUT_BYTES ||
        output_buffer->capacity() < OUTPUT_BYTES)
        return fail();

    if (!recorder->start_recording() || !track->play())
        return fail();
    if (recorder->recording_state() != AR::RECORDSTATE_RECORDING)
        return fail();
    active = true;
    return true;
}

void AndroidVoice::poll_input(bool keep)
{
    if (!active)
        return;
    input_buffer->clear();
    const int count = recorder->read(*input_buffer, INPUT_BYTES, AR::READ_NON_BLOCKING);
    // A negative count is an error code and leaves the queue as it was; zero just means nothing
    // was recorded yet.
    if (count < 0)
        return;
    // The read above has already taken the samples from the recorder, so returning here discards
    // them together with the queue.
    if (!keep) {
        queue.clear();
        return;
    }
    const int samples = std::min(count, input_buffer->capacity()) / 2;
    const char *data = input_buffer->data();
    for (int i = 0; i < samples; ++i) {
        // Samples are in the machine's own byte order here, unlike the network payload in
        // play_pcm. 16384 becomes 0.5 and -32768 becomes -1.0; the mono value fills both sides of
        // the frame.
        const double value = qFromUnaligned<qint16>(data + i * 2) / 32768.0;
        queue.append({value, value});
    }
    // The oldest frames go first, which bounds the delay: 4000 queued plus 1600 new leaves 800 to
    // drop.
    const qsizetype excess = queue.size() - MAX_FRAMES;
    if (excess > 0)
        queue.remove(0, excess);
}

AudioFrames AndroidVoice::get_buffer(int count)
{
    count = std::clamp(count, 0, int(queue.size()));
    AudioFrames taken = queue.first(count);
    queue.remove(0, count);
    return taken;
}

void AndroidVoice::clear_buffer()
{
    // The queue is emptied even when inactive. When active, one discarding read also removes up to
    // INPUT_BYTES still waiting in the recorder, which would otherwise arrive as old sound at the
    // next poll.
    queue.clear();
    if (active)
        poll_input(false);
}

double AndroidVoice::play_pcm(const QByteArray &raw)
{
    if (!active)
        return 0.0;
    output_buffer->clear();
    // Senders produce at most one 4800-byte chunk; anything longer is cut at the buffer's end.
    const int bytes = int(std::min<qsizetype>(raw.size(), output_buffer->capacity())) & ~1;
    // The payload is little-endian and the track expects native order, so each sample is converted
    // on the way.
    char *out = output_buffer->data();
    for (int i = 0; i < bytes; i += 2)
        qToUnaligned<qint16>(qFromLittleEndian<qint16>(raw.constData() + i), out + i);
    output_buffer->rewind();
    const int written = track->write(*output_buffer, bytes, AR::WRITE_NON_BLOCKING);
    // A non-blocking write may take less than offered, and an error code is negative; the clamp
    // turns the latter into 0 seconds. 1600 bytes taken are 1600 / 16000 = 0.1 s.
    return double(std::clamp(written, 0, bytes)) / (2.0 * PLAYBACK_RATE);
}

void AndroidVoice::set_output_muted(bool value)
{
    if (active)
        track->set_volume(value ? 0.0f : 1.0f);
}

void AndroidVoice::stop()
{
    active = false;
    queue.clear();
    if (recorder) {
        // After a partial start the recorder may exist without ever having recorded, so only a
        // running one is stopped before the release.
        if (recorder->recording_state() == AR::RECORDSTATE_RECORDING)
            recorder->stop();
        recorder->release();
        recorder.reset();
    }
    if (echo) {
        echo->release();
        echo.reset();
    }
    if (suppression) {
        suppression->release();
        suppression.reset();
    }
    if (track) {
        track->stop();
        track->release();
        track.reset();
    }
    // A null manager means start changed no audio setting, so there is nothing to restore and the
    // saved values are not used.
    if (manager) {
        manager->set_speakerphone_on(previous_speaker);
        manager->set_mode(previous_mode);
        manager.reset();
    }
    input_buffer.reset();
    output_buffer.reset();
    echo_enabled = false;
}
