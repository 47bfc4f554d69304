/*
 * Answers questions about discovery quests by joining the course's quest records with a player's
 * progress. It stores nothing itself: records are fetched anew through tasks() at each call, and
 * states come from the profile. An unknown quest reads as an empty record, with empty texts and
 * zero points, so has() is the way to tell it apart.
 */
#include "discovery.h"

#include "chapter_content.h"
#include "content.h"
#include "distribution/modules.h"
#include "json_order.h"
#include "languages.h"
#include "player_progress.h"

QJsonObject Discovery::tasks()
{
    return Modules::data().value(u"quests").toObject();
}

QStringList Discovery::ids()
{
    return JsonOrder::ordered_keys(tasks(), Content::course_order(QStringLiteral("quests")));
}

int Discovery::state(const PlayerProgress &profile, const QString &id)
{
    return profile.discovery_state(id);
}

bool Discovery::delivery(const PlayerProgress &profile, const QString &id)
{
    // "park" also finishes from state 2, but at the end of its bus trip, not at the source.
    return profile.two_stage(id) && id != DiscoveryTables::route_quest();
}

// A delivery moves from the source (state 0) to the target (1), back to the source (2) and ends at
// the target (3). Other quests leave the source once accepted.
QString Discovery::location(const PlayerProgress &profile, const QString &id)
{
    const QJsonObject record = task(id);
    const int s = state(profile, id);
    if (s == OFFERED || (s == CARRIED && delivery(profile, id)))
        return record.value(u"source").toString();
    return record.value(u"target").toString();
}

QString Discovery::clip(const QString &id, const QString &kind)
{
    return Languages::discovery_recording(id, kind);
}

QString Discovery::answer(const QString &id, int avatar)
{
    return clip(id, QStringLiteral("answer_") + Languages::sex(avatar));
}

QString Discovery::title(const QString &id, const QString &language)
{
    const QJsonObject record = task(id);
    const QString own = record.value(QStringLiteral("title_") + language).toString();
    return own.isEmpty() ? record.value(u"title_tr").toString() : own;
}

int Discovery::points(const QString &id)
{
    return task(id).value(u"points").toInt();
}

QString Discovery::quest_kind(const QString &id)
{
    return ChapterContent::quest_kind(id);
}

int Discovery::quest_chapter(const QString &id)
{
    return ChapterContent::quest_chapter(id);
}

// The isEmpty() test keeps an empty choice from matching a quest without an "object" value.
bool Discovery::right_choice(const QString &id, const QString &choice)
{
    const QString right = task(id).value(u"object").toString();
    return !right.isEmpty() && choice == right;
}
