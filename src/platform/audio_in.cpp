/*
 * Turns the raw bytes of a capture device into stereo frames and holds them until they are taken.
 * Once start has opened the device, each readyRead leads to read_available, which gathers bytes in
 * pending, converts the whole frames and appends them to the queue that get_buffer empties from
 * the front. A failed start, a device error and the destructor all end in stop, which resets the
 * shared state and may be called when nothing is open.
 */
#include "audio_in.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAudioIn, "kolvey.audio.in")

namespace {

double sample_at(const char *p, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned samples have their silence at 128, so 0 becomes -1, 128 becomes 0 and 255
        // becomes about 0.992.
        return (double(quint8(*p)) - 128.0) / 128.0;
    case QAudioFormat::Int16:
        return qFromUnaligned<qint16>(p) / 32768.0;
    case QAudioFormat::Int32:
        return qFromUnaligned<qint32>(p) / 2147483648.0;
    case QAudioFormat::Float:
        // Float samples can lie outside the nominal range, unlike the integer ones, whose divisor
        // already bounds them.
        return std::clamp(double(qFromUnaligned<float>(p)), -1.0, 1.0);
    default:
        return 0.0;
    }
}

QAudioDevice find_input(const QByteArray &id)
{
    if (id.isEmpty())
        return QMediaDevices::defaultAudioInput();
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs) {
        if (device.id() == id)
            return device;
    }
    // An unknown id gives a null device, so start fails instead of quietly recording from the
    // default input.
    return {};
}

} // namespace

AudioIn::AudioIn(QObject *parent)
    : QObject(parent)
{
}

AudioIn::~AudioIn()
{
    stop();
}

bool AudioIn::start(const QByteArray &device_id)
{
    // Closing first also empties the queue, so frames taken at an earlier device's rate never mix
    // with those of the new format.
    stop();
    const QAudioDevice input = find_input(device_id);
    if (input.isNull()) {
        qCInfo(lcAudioIn) << "no microphone";
        return false;
    }
    format = input.preferredFormat();
    if (!format.isValid() || format.sampleFormat() == QAudioFormat::Unknown) {
        format = QAudioFormat();
        format.setSampleRate(48000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
    }
    // No parent, as for the output sink: the backend object would be deleted twice.
    source = new QAudioSource(input, format);
    device = source->start();
    if (!device || source->error() != QAudio::NoError || source->state() == QAudio::StoppedState) {
        qCWarning(lcAudioIn) << "microphone did not open";
        stop();
        return false;
    }
    connect(device, &QIODevice::readyRead, this, &AudioIn::read_available);
    connect(source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // stop runs before the signal, so a receiver of failed already finds active() false and
        // may call start again.
        if (state == QAudio::StoppedState && source && source->error() != QAudio::NoError) {
            qCWarning(lcAudioIn) << "microphone stopped with error" << source->error();
            stop();
            emit failed();
        }
    });
    return true;
}

void AudioIn::stop()
{
    if (source) {
        // Disconnecting comes before source->stop(), whose own state change would otherwise come
        // back into the handler set up in start.
        source->disconnect(this);
        if (device)
            device->disconnect(this);
        source->stop();
        // Deleted later: stop() may be reached from the source's own signal.
        source->deleteLater();
    }
    source = nullptr;
    device = nullptr;
    pending.clear();
    queue.clear();
}

AudioFrames AudioIn::get_buffer(int count)
{
    // With 100 frames queued, a count of 500 takes 100 and a count of -5 takes none.
    count = std::clamp(count, 0, int(queue.size()));
    AudioFrames taken = queue.first(count);
    queue.remove(0, count);
    return taken;
}

void AudioIn::clear_buffer()
{
    if (device)
        device->readAll();
    pending.clear();
    queue.clear();
}

int AudioIn::capacity() const
{
    // Before a format is known the rate counts as 48000, so append also works without an open
    // device: 48000 * 0.5 gives room for 24000 frames.
    const int rate = format.sampleRate() > 0 ? format.sampleRate() : 48000;
    return std::max(1, int(rate * BUFFER_SECONDS));
}

void AudioIn::append(const AudioFrames &frames)
{
    queue.append(frames);
    // With room for 24000 frames, 23000 queued and 2000 added leave an excess of 1000, which is
    // cut from the oldest end.
    const int excess = int(queue.size()) - capacity();
    if (excess > 0)
        queue.remove(0, excess);
}

void AudioIn::read_available()
{
    if (!device)
        return;
    // A read may end in the middle of a frame, so new bytes join the remainder of the last read
    // before conversion.
    pending += device->readAll();
    append(to_frames(pending, format));
}

AudioFrames AudioIn::to_frames(QByteArray &data, const QAudioFormat &format)
{
    const int bytes = format.bytesPerSample();
    const int channels = format.channelCount();
    // A format without a sample size or channels would make the division below one by zero; the
    // bytes are dropped so that they don't pile up.
    if (bytes <= 0 || channels <= 0) {
        data.clear();
        return {};
    }
    const qsizetype frame_bytes = qsizetype(bytes) * channels;
    // In 16-bit stereo a frame is 4 bytes, so 10 bytes give 2 frames and the last 2 bytes stay in
    // data.
    const qsizetype count = data.size() / frame_bytes;
    AudioFrames frames(count);
    const char *p = data.constData();
    for (qsizetype i = 0; i < count; ++i, p += frame_bytes) {
        const double left = sample_at(p, format.sampleFormat());
        frames[i].left = left;
        frames[i].right = channels > 1 ? sample_at(p + bytes, format.sampleFormat()) : left;
    }
    data.remove(0, count * frame_bytes);
    return frames;
}
