/*
 * Feeds PCM to an output while working out from a clock how much of it is still unheard. write
 * checks the size against that estimate, hands the bytes to the subclass through device_write, and
 * then moves the mark, a pair of byte count and time from which queued() counts down. clear and
 * set_clock reset the mark to an empty buffer.
 */
#include "audio_stream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAudioStream, "kolvey.audio.stream")

AudioStream::AudioStream(int rate, int channels, double buffer_seconds, QObject *parent)
    : QObject(parent)
    , sample_rate(std::max(1, rate))
    , channel_count(std::max(1, channels))
    , capacity(qint64(std::llround(buffer_seconds * sample_rate)) * 2 * channel_count)
{
    real.start();
    now = [this] { return real.elapsed(); };
}

AudioStream *AudioStream::create(int rate, int channels, double buffer_seconds, QObject *parent)
{
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        auto *stream = new QtAudioStream(rate, channels, buffer_seconds, parent);
        if (stream->open())
            return stream;
        delete stream;
    }
    return new SilentAudioStream(rate, channels, buffer_seconds, parent);
}

void AudioStream::set_clock(Clock clock)
{
    now = std::move(clock);
    // Times from two clocks can't be compared, so the mark starts afresh on the new one with
    // nothing queued.
    queued_at_mark = 0;
    mark_ms = now();
}

qint64 AudioStream::queued() const
{
    // Dividing before multiplying by the frame size keeps the result at whole frames: 15 ms at
    // 44100 Hz mono is 661 frames, or 1322 bytes.
    const qint64 heard = (now() - mark_ms) * sample_rate / 1000 * 2 * channel_count;
    // After the buffer has run dry the clock goes on, and without the floor at 0 the free space
    // would grow past the capacity.
    return std::max<qint64>(0, queued_at_mark - heard);
}

bool AudioStream::write(const QByteArray &pcm)
{
    if (pcm.isEmpty() || pcm.size() % (2 * channel_count) != 0 || pcm.size() > free_bytes())
        return false;
    if (!device_write(pcm))
        return false;
    // queued() still needs the old mark time, so mark_ms moves only afterwards; the other way
    // round, bytes already heard would count as waiting.
    queued_at_mark = queued() + pcm.size();
    mark_ms = now();
    return true;
}

void AudioStream::clear()
{
    device_clear();
    queued_at_mark = 0;
    mark_ms = now();
}

QtAudioStream::QtAudioStream(int rate, int channels, double buffer_seconds, QObject *parent)
    : AudioStream(rate, channels, buffer_seconds, parent)
{
}

QtAudioStream::~QtAudioStream()
{
    release();
}

bool QtAudioStream::open()
{
    release();
    QAudioFormat format;
    format.setSampleRate(sample_rate);
    format.setChannelCount(channel_count);
    format.setSampleFormat(QAudioFormat::Int16);
    // No parent: Qt 6.4 would give the sink's backend the same parent and delete it twice.
    sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
    sink->setBufferSize(int(capacity));
    // The level outlives the sink, so a reopened one gets the same volume; -20 dB becomes a factor
    // of 0.1 and 0 dB becomes 1.
    sink->setVolume(std::pow(10.0, level / 20.0));
    device = sink->start();
    if (!device || sink->error() != QAudio::NoError) {
        qCWarning(lcAudioStream) << "audio output did not open";
        release();
        return false;
    }
    return true;
}

void QtAudioStream::release()
{
    if (sink) {
        sink->stop();
        delete sink;
    }
    sink = nullptr;
    // In push mode the device belongs to the sink, so the pointer is only cleared here.
    device = nullptr;
}

bool QtAudioStream::device_write(const QByteArray &pcm)
{
    if (!device)
        return false;
    return device->write(pcm) == pcm.size();
}

void QtAudioStream::device_clear()
{
    // Reopening drops what the device holds; a device that fails now stays closed (silent).
    if (sink)
        open();
}

void QtAudioStream::set_volume_db(double db)
{
    level = db;
    if (sink)
        sink->setVolume(std::pow(10.0, db / 20.0));
}
