/*
 * Checks received voice frames and feeds PCM to an audio stream. `receive` is static and touches
 * no device: it decodes the frames of one answer and moves the caller's `after` forward. `push`
 * applies its own size rules to whatever PCM it is given before writing to `out`, and the queue
 * figures are worked out from the stream's free space.
 */
#include "voice_playback.h"

#include "platform/audio_stream.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// The largest id a JSON number carries exactly.
constexpr double MAX_ID = 9007199254740992.0;

// Base64 text of one chunk at most: 4800 bytes encode to 6400 characters.
constexpr qsizetype MAX_TEXT = (VoicePlayback::MAX_CHUNK_BYTES + 2) / 3 * 4;

} // namespace

VoicePlayback::VoicePlayback(AudioStream *output, QObject *parent)
    : QObject(parent)
    , out(output ? output : AudioStream::create(RATE, 1, BUFFER_SECONDS, this))
{
}

QList<VoicePlayback::Frame> VoicePlayback::receive(const QJsonValue &frames, qint64 &after)
{
    QList<Frame> good;
    const QJsonArray list = frames.toArray();
    for (const QJsonValue &entry : list) {
        const QJsonObject frame = entry.toObject();
        const QJsonValue id_value = frame.value(QLatin1String("id"));
        if (!id_value.isDouble())
            continue;
        const double id = id_value.toDouble();
        // `after` moves while the loop runs, so ids must also rise within the list: with `after`
        // at 5, the ids 7, 6, 8 let 7 and 8 through and skip the 6.
        if (!std::isfinite(id) || id != std::floor(id) || id <= double(after) || id > MAX_ID)
            continue;
        after = qint64(id);

        const QJsonValue data = frame.value(QLatin1String("data"));
        // The text length is tested before decoding, so an oversized string is not decoded at all.
        if (!data.isString() || data.toString().size() > MAX_TEXT)
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(
            data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 2 != 0 ||
            decoded.decoded.size() > MAX_CHUNK_BYTES)
            continue;
        good.append({after, decoded.decoded});
    }
    // The oldest go first: of six good frames the first two are removed.
    if (good.size() > MAX_FRAMES_PER_ANSWER)
        good.remove(0, good.size() - MAX_FRAMES_PER_ANSWER);
    return good;
}

double VoicePlayback::rms(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return 0.0;
    double sum = 0.0;
    for (qsizetype i = 0; i < samples; ++i) {
        // Dividing by 32768 maps the lowest sample to exactly -1, which keeps the result within
        // 0..1.
        const double x = qFromLittleEndian<qint16>(pcm.constData() + i * 2) / 32768.0;
        sum += x * x;
    }
    return std::sqrt(sum / double(samples));
}

double VoicePlayback::queued_seconds() const
{
    return out->seconds_of(out->buffer_bytes() - out->free_bytes());
}

double VoicePlayback::free_seconds() const
{
    return out->seconds_of(out->free_bytes());
}

bool VoicePlayback::push(const QByteArray &pcm)
{
    if (pcm.isEmpty() || pcm.size() % 2 != 0 || pcm.size() > MAX_CHUNK_BYTES)
        return false;
    return out->write(pcm);
}

void VoicePlayback::clear()
{
    out->clear();
}

void VoicePlayback::set_volume_db(double db)
{
    out->set_volume_db(db);
}
