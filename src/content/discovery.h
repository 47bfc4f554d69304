#pragma once

#include "discovery_tables.h"

#include <QJsonObject>
#include <QString>

class PlayerProgress;

// The catalog of discovery quests: the quest table of the mounted course, where a quest currently
// takes place for a player, its recordings, kind and chapter. The per-player states (0 offered,
// 1 accepted, 2 picked up or under way, 3 finished) live in the profile, which also guards the
// transitions; the examinable objects, routes and boards are `DiscoveryTables`.
class Discovery {
public:
    static constexpr int OFFERED = 0;
    static constexpr int ACCEPTED = 1;
    static constexpr int CARRIED = 2;
    static constexpr int FINISHED = 3;

    // The course's "quests" section (id → record); {} when the course has none.
    static QJsonObject tasks();
    static QJsonObject task(const QString &id) { return tasks().value(id).toObject(); }
    static bool has(const QString &id) { return tasks().contains(id); }
    // The quest ids in table order: the order in which the course file lists them.
    static QStringList ids();

    static int state(const PlayerProgress &profile, const QString &id);
    // A quest handed in at its source once its object is picked up at the target.
    static bool delivery(const PlayerProgress &profile, const QString &id);
    // The source while offered and while a delivery is carried; the target otherwise.
    static QString location(const PlayerProgress &profile, const QString &id);

    // The recording "speech/discovery_<id>_<kind>.mp3" of the module.
    static QString clip(const QString &id, const QString &kind);
    // The player's own line for `id` (a quest or "accept") in the voice of the avatar's sex.
    static QString answer(const QString &id, int avatar);

    // The record's "title_<language>" (or "title_tr" when that one is missing) and "points".
    static QString title(const QString &id, const QString &language);
    static int points(const QString &id);

    static QString quest_kind(const QString &id);
    static int quest_chapter(const QString &id);

    // Whether `choice` is the quest's right object, route or board entry.
    static bool right_choice(const QString &id, const QString &choice);
};
