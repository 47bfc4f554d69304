#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QAudioSink;
class QIODevice;

// A continuous output of signed 16-bit PCM that is fed in pieces as they arrive (received voice),
// with a fixed buffer: a piece is written whole when the free space holds it, or not at all.
// Unlike `AudioOut`, which plays one clip after another, pieces follow each other without a gap.
//
// The free space is kept by the stream itself: what was written, less what the clock says has
// been heard since (device backends report their own buffer too unreliably to build on).
// `create` gives the Qt output (QAudioSink in push mode) when the system has an audio device and
// its sink really starts, else a silent stand-in with the same timing, so the voice chat behaves
// alike without sound.
class AudioStream : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds

    AudioStream(int rate, int channels, double buffer_seconds, QObject *parent = nullptr);

    static AudioStream *create(int rate, int channels, double buffer_seconds, QObject *parent);

    // Bytes that fit the buffer now.
    qint64 free_bytes() const { return capacity - queued(); }
    // Writes `pcm` whole (true) or, when it does not fit or is not whole samples, nothing.
    bool write(const QByteArray &pcm);
    // Drops what waits to be heard.
    void clear();
    virtual void set_volume_db(double db) = 0;

    void set_clock(Clock clock);
    int rate() const { return sample_rate; }
    int channels() const { return channel_count; }
    qint64 buffer_bytes() const { return capacity; }
    double seconds_of(qint64 bytes) const
    {
        return double(bytes) / (2.0 * channel_count * sample_rate);
    }

protected:
    virtual bool device_write(const QByteArray &pcm) = 0;
    virtual void device_clear() = 0;

    int sample_rate;
    int channel_count;
    qint64 capacity;

private:
    qint64 queued() const;

    Clock now;
    QElapsedTimer real;
    qint64 queued_at_mark = 0;
    qint64 mark_ms = 0;
};

// The stand-in without a device.
class SilentAudioStream : public AudioStream {
    Q_OBJECT
public:
    using AudioStream::AudioStream;

    void set_volume_db(double db) override { level = db; }
    double volume_db() const { return level; }
    // Everything written so far, for tests.
    const QByteArray &written() const { return all; }

protected:
    bool device_write(const QByteArray &pcm) override
    {
        all += pcm;
        return true;
    }
    void device_clear() override {}

private:
    QByteArray all;
    double level = 0.0;
};

// Playback through QAudioSink in push mode.
class QtAudioStream : public AudioStream {
    Q_OBJECT
public:
    QtAudioStream(int rate, int channels, double buffer_seconds, QObject *parent = nullptr);
    ~QtAudioStream() override;

    // Opens the default output; false (and nothing left open) when it does not start.
    bool open();
    void set_volume_db(double db) override;

protected:
    bool device_write(const QByteArray &pcm) override;
    void device_clear() override;

private:
    void release();

    QAudioSink *sink = nullptr;
    QIODevice *device = nullptr;
    double level = 0.0;
};
