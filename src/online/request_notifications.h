#pragma once

#include "platform/mp3_decoder.h"

#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>

class AudioOut;

// The notification centre: after every change of the social state it is handed the incoming
// requests and notices, counts the distinct pending items, remembers which it has already
// announced (per player), plays a short two-note chime when something new arrives, and lists
// the friend acceptances that are new. Malformed entries are skipped without notice; without an
// audio output nothing plays and the rest works.
class RequestNotifications : public QObject {
    Q_OBJECT
public:
    // `audio` is the output the chime plays on (not owned; may be null).
    explicit RequestNotifications(AudioOut *audio = nullptr, bool sound = true,
                                  QObject *parent = nullptr);

    qint64 owner_uid = 0;
    int pending_count = 0;
    QSet<QString> seen;
    bool sound_enabled = true;
    int chime_count = 0;
    QJsonArray accepted_fresh;

    // True when at least one item was not announced before.
    bool sync(const QJsonArray &incoming, qint64 uid, bool connected,
              const QJsonArray &accepted = {});
    static Pcm make_chime();

signals:
    void changed(int count);

private:
    void stop_chime();

    AudioOut *player;
    Pcm chime;
};
