#pragma once

#include "audio_frame.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class QAudioSource;
class QIODevice;

// The platform's microphone: captures from an input device through QAudioSource into a queue of
// at most half a second (the newest audio is kept). Nothing is ever played back locally.
//
// `start` checks right after opening that the device really runs and, when it does not, closes
// everything again and gives false, so a machine without a microphone simply has no capture
// source. A device that stops with an error later raises `failed` and leaves the queue empty.
class AudioIn : public QObject, public CaptureSource {
    Q_OBJECT
public:
    static constexpr double BUFFER_SECONDS = 0.5;

    explicit AudioIn(QObject *parent = nullptr);
    ~AudioIn() override;

    // Opens the default input, or the device whose id is `device_id`.
    bool start(const QByteArray &device_id = {});
    void stop();
    bool active() const { return source != nullptr; }

    int get_frames_available() const override { return int(queue.size()); }
    AudioFrames get_buffer(int count) override;
    void clear_buffer() override;
    double source_rate() const override { return active() ? format.sampleRate() : 0.0; }

    // Appends frames to the queue, keeping at most BUFFER_SECONDS of the newest.
    void append(const AudioFrames &frames);
    // The whole frames in `data` (interleaved samples in `format`) as stereo frames: mono input
    // goes to both channels, channels past the second are ignored. A trailing partial frame is
    // left in `data` for the next read.
    static AudioFrames to_frames(QByteArray &data, const QAudioFormat &format);

signals:
    void failed();

private:
    void read_available();
    int capacity() const;

    QAudioSource *source = nullptr;
    QIODevice *device = nullptr;
    QAudioFormat format;
    QByteArray pending;
    AudioFrames queue;
};
