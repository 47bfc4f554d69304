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
    return std::isfinite(d) && std::floor(d) == d && d >= 0 && d <= 9007199254740992.0 ? qint64(d)
                                                                                       : -1;
}

} // namespace

bool VoiceRelay::speech(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return false;
    double sum = 0.0;
    for (qsizetype i = 0; i < samples; ++i) {
        const auto lo = quint8(pcm[2 * i]);
        const auto hi = quint8(pcm[2 * i + 1]);
        const double v = double(qint16(quint16(lo | (hi << 8)))) / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(samples)) >= SPEECH_RMS;
}

QJsonObject VoiceRelay::exchange(Live &live, qint64 uid, const QJsonObject &body, int *status)
{
    *status = 200;
    const qint64 now = live.now();
    prune(now);

    const QJsonValue id_value = body.value(u"channel");
    const QString id =
        id_value.isString() && id_value.toString().size() <= 64 ? id_value.toString() : QString();
    const auto channel = id.isEmpty() ? std::nullopt : live.channel(id);
    if (!channel || channel->kind != u"voice" || (channel->a != uid && channel->b != uid)) {
        if (!id.isEmpty() && !channel)
            state.remove(id);
        return refusal(QStringLiteral("invalid_channel"), 404, status);
    }

    const QJsonValue audio_value = body.value(u"audio");
    if (!(audio_value.isUndefined() || audio_value.isString()))
        return refusal(QStringLiteral("invalid_audio"), 400, status);
    QByteArray pcm;
    const QString audio_text = audio_value.toString();
    if (!audio_text.isEmpty()) {
        if (audio_text.size() > (MAX_CHUNK_BYTES + 2) / 3 * 4 + 4)
            return refusal(QStringLiteral("invalid_audio"), 413, status);
        auto decoded = QByteArray::fromBase64Encoding(audio_text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() % 2 != 0 || decoded.decoded.size() > MAX_CHUNK_BYTES)
            return refusal(QStringLiteral("invalid_audio"), 400, status);
        pcm = std::move(decoded.decoded);
    }
    const QJsonValue seq_value = body.value(u"seq");
    const qint64 seq = seq_value.isUndefined() ? 0 : count_of(seq_value);
    const QJsonValue after_value = body.value(u"after");
    const qint64 after = after_value.isUndefined() ? 0 : count_of(after_value);
    const QJsonValue turn_value = body.value(u"turn_taking");
    if (seq < 0 || after < 0 || !(turn_value.isUndefined() || turn_value.isBool()))
        return refusal(QStringLiteral("invalid_exchange"), 400, status);
    const bool turn_taking = turn_value.toBool(true);

    ChannelState &s = state[channel->id];
    if (s.a.uid == 0) {
        s.a.uid = channel->a;
        s.b.uid = channel->b;
    }
    s.active_ms = now;
    Side &mine = uid == s.a.uid ? s.a : s.b;
    Side &theirs = uid == s.a.uid ? s.b : s.a;

    if (s.turn_owner != 0 && now >= s.turn_until_ms)
        s.turn_owner = 0;
    const bool fresh = seq > mine.last_seq;
    if (fresh)
        mine.last_seq = seq;
    if (fresh && !pcm.isEmpty()) {
        bool relay = true;
        if (turn_taking) {
            if (s.turn_owner == 0 || s.turn_owner == uid) {
                // Only speech takes or keeps the turn: a talker's pause (the gate's near
                // silence still goes out) frees it for the other side.
                if (speech(pcm)) {
                    s.turn_owner = uid;
                    s.turn_until_ms = now + TURN_MS;
                }
            } else {
                relay = false; // the other side holds the turn
            }
        }
        if (relay) {
            mine.frames.push_back({s.next_id++, std::move(pcm)});
            while (mine.frames.size() > size_t(BUFFER_FRAMES))
                mine.frames.pop_front();
        }
    }

    QJsonArray frames;
    for (const Frame &f : theirs.frames) {
        if (f.id <= after)
            continue;
        if (frames.size() >= FRAMES_PER_ANSWER)
            break;
        frames.append(QJsonObject{{QStringLiteral("id"), double(f.id)},
                                  {QStringLiteral("data"), QString::fromLatin1(f.pcm.toBase64())}});
    }
    const bool held = s.turn_owner != 0;
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("turn_owner"), double(held ? s.turn_owner : 0)},
            {QStringLiteral("turn_remaining"), held ? double(s.turn_until_ms - now) / 1000.0 : 0.0},
            {QStringLiteral("frames"), frames}};
}

void VoiceRelay::prune(qint64 now)
{
    if (now - pruned_at < 5000 && now >= pruned_at)
        return;
    pruned_at = now;
    for (auto it = state.begin(); it != state.end();) {
        if (now - it->active_ms > IDLE_MS)
            it = state.erase(it);
        else
            ++it;
    }
}
