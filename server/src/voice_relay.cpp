/*
 * Turns one member's JSON request into a checked voice chunk, passes it to the live store and
 * writes the store's reply as JSON. The fields are tested before Live::voice_exchange is called,
 * so a malformed request never gets that far. Loudness is measured here from the samples, not
 * taken from the client, and travels with the chunk. Nothing is kept here between calls.
 */
#include "voice_relay.h"

#include "live.h"

#include <QJsonArray>

#include <cmath>

namespace {

QJsonObject refusal(const QString &code, int status, int *out)
{
    *out = status;
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// A non-negative whole number of at most 2^53, or -1.
qint64 count_of(const QJsonValue &value)
{
    if (!value.isDouble())
        return -1;
    const double d = value.toDouble();
    // The range test guards the cast, since converting an out-of-range double to qint64 is
    // undefined. 3.0 gives 3, while 2.5 and -4 give -1.
    return std::isfinite(d) && std::floor(d) == d && d >= 0 && d <= 9007199254740992.0 ? qint64(d)
                                                                                       : -1;
}

} // namespace

bool VoiceRelay::speech(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    // An empty chunk or a single byte (1 / 2 = 0) counts as quiet and must leave before the
    // division by `samples`.
    if (samples == 0)
        return false;
    double sum = 0.0;
    for (qsizetype i = 0; i < samples; ++i) {
        const auto lo = quint8(pcm[2 * i]);
        const auto hi = quint8(pcm[2 * i + 1]);
        // quint8 keeps a low byte of 0x80 or more from being sign-extended over the high one.
        // Bytes 00 80 make 0x8000, so -32768 and then -1.0.
        const double v = double(qint16(quint16(lo | (hi << 8)))) / 32768.0;
        sum += v * v;
    }
    // A steady level of 161 gives 161 / 32768 = 0.00491 and passes; 160 gives 0.00488 and does
    // not.
    return std::sqrt(sum / double(samples)) >= SPEECH_RMS;
}

QJsonObject VoiceRelay::exchange(Live &live, qint64 uid, const QJsonObject &body, int *status)
{
    *status = 200;
    const QJsonValue id_value = body.value(u"channel");
    const QString id =
        id_value.isString() && id_value.toString().size() <= 64 ? id_value.toString() : QString();
    // A refusal of the input is given only to a member of the channel; anyone else learns only
    // that the channel is not theirs.
    const auto refuse = [&](const QString &code, int code_status) {
        const auto channel = id.isEmpty() ? std::nullopt : live.channel(id);
        if (!channel || channel->kind != u"voice" || (channel->a != uid && channel->b != uid))
            return refusal(QStringLiteral("invalid_channel"), 404, status);
        return refusal(code, code_status, status);
    };
    if (id.isEmpty())
        return refusal(QStringLiteral("invalid_channel"), 404, status);

    Live::VoiceChunk chunk;
    const QJsonValue audio_value = body.value(u"audio");
    if (!(audio_value.isUndefined() || audio_value.isString()))
        return refuse(QStringLiteral("invalid_audio"), 400);
    const QString audio_text = audio_value.toString();
    if (!audio_text.isEmpty()) {
        // Bounds the text before any decoding: (4800 + 2) / 3 * 4 + 4 = 6404 characters pass, 6405
        // get 413.
        if (audio_text.size() > (MAX_CHUNK_BYTES + 2) / 3 * 4 + 4)
            return refuse(QStringLiteral("invalid_audio"), 413);
        auto decoded = QByteArray::fromBase64Encoding(audio_text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // 6404 characters can still decode to 4803 bytes, so the exact limit is tested too. An odd
        // length would end in half a sample.
        if (!decoded || decoded.decoded.size() % 2 != 0 || decoded.decoded.size() > MAX_CHUNK_BYTES)
            return refuse(QStringLiteral("invalid_audio"), 400);
        chunk.pcm = std::move(decoded.decoded);
    }
    const QJsonValue seq_value = body.value(u"seq");
    chunk.seq = seq_value.isUndefined() ? 0 : count_of(seq_value);
    const QJsonValue after_value = body.value(u"after");
    chunk.after = after_value.isUndefined() ? 0 : count_of(after_value);
    const QJsonValue turn_value = body.value(u"turn_taking");
    const QJsonValue request_value = body.value(u"turn_request");
    const QJsonValue mode_value = body.value(u"mode");
    // An absent mode and a malformed one both become -1, so the check below also asks
    // isUndefined(); only the absent one goes on as -1.
    const qint64 mode = mode_value.isUndefined() ? -1 : count_of(mode_value);
    if (chunk.seq < 0 || chunk.after < 0 || !(turn_value.isUndefined() || turn_value.isBool()) ||
        !(request_value.isUndefined() || request_value.isBool()) ||
        !(mode_value.isUndefined() || (mode >= 0 && mode <= 2)))
        return refuse(QStringLiteral("invalid_exchange"), 400);
    chunk.turn_taking = turn_value.toBool(true);
    chunk.turn_request = request_value.toBool(false);
    chunk.mode = int(mode);
    // Only speech takes or keeps the turn: a talker's pause (the gate's near silence still goes
    // out) frees it for the other side.
    chunk.speech = speech(chunk.pcm);

    const auto answer = live.voice_exchange(id, uid, chunk);
    if (!answer)
        return refusal(QStringLiteral("invalid_channel"), 404, status);
    QJsonArray frames;
    for (const Live::VoiceFrame &f : answer->frames)
        frames.append(QJsonObject{{QStringLiteral("id"), double(f.id)},
                                  {QStringLiteral("data"), QString::fromLatin1(f.pcm.toBase64())}});
    // Owner 0 means a free turn, reported with 0.0 left; a held one with 1500 ms to go reports 1.5
    // seconds.
    const bool held = answer->turn_owner != 0;
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("turn_owner"), double(answer->turn_owner)},
            {QStringLiteral("turn_remaining"),
             held ? double(answer->turn_until_ms - live.now()) / 1000.0 : 0.0},
            {QStringLiteral("partner_mode"), answer->partner_mode},
            {QStringLiteral("frames"), frames}};
}
