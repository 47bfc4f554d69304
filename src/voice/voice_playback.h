#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>

class AudioStream;

// Plays the voice payload received from the other side of a voice channel (16-bit mono PCM at
// 8000 Hz) through a continuous output with a buffer of 0.6 seconds: a chunk that does not fit
// the free space is dropped, never queued behind, so playback never lags behind the talker.
//
// What the service hands over is untrusted: `receive` keeps only well-formed frames that are
// newer than the last one played, each valid Base64 of an even length and at most one chunk
// (4800 bytes), and at most a few per answer.
class VoicePlayback : public QObject {
    Q_OBJECT
public:
    static constexpr int RATE = 8000;
    static constexpr int MAX_CHUNK_BYTES = 4800;
    static constexpr int MAX_FRAMES_PER_ANSWER = 4;
    static constexpr double BUFFER_SECONDS = 0.6;

    struct Frame {
        qint64 id = 0;
        QByteArray pcm;
    };

    // Plays through `output` (8000 Hz mono; not owned); without one, creates the platform's
    // output with a buffer of BUFFER_SECONDS as a child.
    explicit VoicePlayback(AudioStream *output = nullptr, QObject *parent = nullptr);

    // The frames of one answer worth playing, in order. `after` (the highest frame id held)
    // rises to every well-formed id seen, also of frames that are dropped, so that they are not
    // asked for again. Of more than MAX_FRAMES_PER_ANSWER good frames the newest are kept.
    static QList<Frame> receive(const QJsonValue &frames, qint64 &after);
    // RMS of a chunk, each sample divided by 32768.
    static double rms(const QByteArray &pcm);
    static double seconds(const QByteArray &pcm) { return double(pcm.size() / 2) / RATE; }

    // Queues one chunk for playback; false (and nothing queued) when it does not fit the free
    // space or is not a valid chunk.
    bool push(const QByteArray &pcm);
    // Seconds of audio still to be heard.
    double queued_seconds() const;
    double free_seconds() const;
    void clear();
    void set_volume_db(double db);
    AudioStream *output() const { return out; }

private:
    AudioStream *out;
};
