/*
 * Turns successive snapshots of a player's requests into a pending count and a chime for new ones.
 * Each sync gathers the snapshot's keys, compares them with those already seen for that player,
 * then emits the count and perhaps plays a synthesized sound. Seen keys outlast a lost connection,
 * so reconnecting does not announce the same requests again.
 */
#include "request_notifications.h"

#include "platform/audio_out.h"

#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>

RequestNotifications::RequestNotifications(AudioOut *audio, bool sound, QObject *parent)
    : QObject(parent)
    , sound_enabled(sound)
    , player(audio)
{
    if (player)
        player->set_volume_db(-9.0);
}

Pcm RequestNotifications::make_chime()
{
    constexpr int RATE = 22050;
    const int count = int(RATE * 0.7); // 15434: the product is just below 15435
    const struct {
        double start, frequency;
    } notes[] = {{0.0, 880.0}, {0.18, 1174.66}};
    Pcm pcm;
    pcm.rate = RATE;
    pcm.channels = 1;
    pcm.samples.resize(qsizetype(count) * 2);
    auto *out = reinterpret_cast<uchar *>(pcm.samples.data());
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / RATE;
        double sum = 0;
        for (const auto &note : notes) {
            const double age = t - note.start;
            if (age < 0)
                continue;
            // The 8 ms ramp avoids a click at the note's start; the decay leaves about 24% of the
            // first note when the second enters at 0.18 s.
            const double envelope = std::min(age / 0.008, 1.0) * std::exp(-8.0 * age);
            sum += envelope *
                   (std::sin(2 * M_PI * note.frequency * age) +
                    0.24 * std::sin(2 * M_PI * 2.76 * note.frequency * age)) *
                   0.22;
        }
        // Overlapping notes stay within 16 bits: 0.7 * 32767 truncates to 22936.
        sum = std::clamp(sum, -0.7, 0.7);
        qToLittleEndian<qint16>(qint16(std::trunc(sum * 32767)), out + 2 * i);
    }
    return pcm;
}

void RequestNotifications::stop_chime()
{
    if (player && player->playing())
        player->stop();
}

bool RequestNotifications::sync(const QJsonArray &incoming, qint64 uid, bool connected,
                                const QJsonArray &accepted)
{
    accepted_fresh = {};
    // Another player's seen keys must not silence this one's requests.
    if (uid != owner_uid) {
        owner_uid = uid;
        seen.clear();
        stop_chime();
    }
    QSet<QString> current;
    if (connected && uid > 0) {
        for (const QJsonValue &v : incoming) {
            if (!v.isObject())
                continue;
            const QJsonObject r = v.toObject();
            // Going through QVariant gives a numeric id 12 and the text "12" the same key.
            const QString id = r.value(u"id").toVariant().toString();
            const QString kind = r.value(u"kind").toString();
            if (!id.isEmpty() && (kind == u"friend" || kind == u"text" || kind == u"voice"))
                current.insert(id);
        }
        for (const QJsonValue &v : accepted) {
            if (!v.isObject())
                continue;
            const QJsonObject r = v.toObject();
            const QString id = r.value(u"id").toVariant().toString();
            if (r.value(u"kind").toString() != u"friend_accepted" || id.isEmpty())
                continue;
            // The prefix keeps an acceptance apart from an incoming request with the same id;
            // checking `current` too drops repeats within one list.
            const QString key = QStringLiteral("accepted:") + id;
            if (!seen.contains(key) && !current.contains(key))
                accepted_fresh.append(r);
            current.insert(key);
        }
    }
    bool fresh = false;
    // Must follow the acceptance loop, which needs `seen` as the previous sync left it.
    for (const QString &key : std::as_const(current)) {
        if (!seen.contains(key)) {
            fresh = true;
            seen.insert(key);
        }
    }
    pending_count = int(current.size());
    emit changed(pending_count);
    if (!connected)
        stop_chime();
    // Keys are already marked seen here, so requests arriving during a chime or with sound off get
    // no later one.
    if (fresh && sound_enabled && player && !player->playing()) {
        // Made on the first chime: most sessions never hear one, and start-up is not the time.
        if (!chime.valid())
            chime = make_chime();
        player->play(chime);
        ++chime_count;
    }
    return fresh;
}
