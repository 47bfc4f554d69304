#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Something a player can examine in a venue's interior: an id and the rectangle of the 1600 × 900
// interior view where the quest screen puts its clickable frame.
struct DiscoveryObject {
    QString venue;
    QString id;
    QRect rect;
    QString shows; // what the picture shows, in plain words (for the art generator and authors)
};

// A bus route offered at the chapter-1 bus stop; its button shows the name, a line break, the clue,
// in the interface language.
struct BusRoute {
    QString id;
    QString name_es, clue_es;
    QString name_tr, clue_tr;

    QString name(const QString &language) const { return language == u"es" ? name_es : name_tr; }
    QString clue(const QString &language) const { return language == u"es" ? clue_es : clue_tr; }
};

// The fixed facts of a chapter-1 quest; the course data carries the texts.
struct FixedQuest {
    QString id;
    QString source;
    QString target;
    QString object;
    QString reply_speaker;
    int points = 0;
};

// The built-in constant tables of the discovery quests: examinable objects by venue, the bus
// routes, the entry ids of the choice boards and the three chapter-1 quests. Class-level lookups
// over constant data; an unknown venue or quest simply has no entries.
class DiscoveryTables {
public:
    // Every examinable object, venue by venue in chapter order.
    static const QList<DiscoveryObject> &objects();
    // The objects of one venue in table order; empty for a venue without any.
    static QList<DiscoveryObject> objects_for(const QString &venue);
    // The object with that id in that venue, or nullptr.
    static const DiscoveryObject *object(const QString &venue, const QString &id);
    // Venues that have examinable objects, in table order.
    static QStringList object_venues();

    static const QList<BusRoute> &routes();
    static const BusRoute *route(const QString &id);
    static QString route_quest(); // "park", the one quest decided by a route
    static QString route_venue(); // "bus", where the routes are offered

    // Quests that show a board of three entries at their target, in table order.
    static QStringList board_quests();
    static bool has_board(const QString &quest);
    // The board's three entry ids in button order; empty for a quest without a board.
    static QStringList board_entries(const QString &quest);

    static const QList<FixedQuest> &chapter_one_quests();
    static const FixedQuest *chapter_one_quest(const QString &id);

    // Every id that can be chosen for `quest` at `target`: the board entries for a board quest,
    // the routes for the route quest at its stop, else the target's objects.
    static QStringList choice_ids(const QString &quest, const QString &target);
};
