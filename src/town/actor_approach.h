#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class TownV2;

// Walks the player up to a street walker or another player: picks a meeting spot beside the
// target, re-plans while the target moves, turns both toward each other on arrival and keeps
// them so while they stand together; lets go when the player walks away.
//
// Owned by the town (one per town). It moves the player only by writing the town's `route`,
// which the town's own movement walks, and reports through the town's `actor_arrived` and
// `actor_unreachable` signals. `begin` reports failure by its result; after a successful
// `begin` every failure ends in `actor_unreachable`.
class ActorApproach {
public:
    static constexpr double REPLAN_DISTANCE = 35;   // the target moved this far since planning
    static constexpr double ARRIVAL_DISTANCE = 175; // the route used up and this close
    static constexpr double RELEASE_DISTANCE = 210; // a meeting ends beyond this
    static constexpr double RESERVE_DISTANCE = 50;  // the target's body is kept out from here on
    static constexpr double BODY_RADIUS = 38;       // cells of the target's body
    static constexpr double GIVE_UP_SECONDS = 30;
    static constexpr double VERTICAL_COST = 0.4; // spots beside the target beat spots above it
    static constexpr double RESUME_WAIT = 0.4;   // a released walker waits this long
    static const QList<QPointF> &OFFSETS;        // meeting spots, in the order they are tried

    TownV2 *town = nullptr;
    QString kind;         // "" idle, "bot" a street walker, "peer" another player
    qint64 target = 0;    // the walker's index (4 or 5) or the other player's uid
    bool pending = false; // walking toward the target
    double elapsed = 0;
    QPointF previous_direction{1, 0};
    QPointF planned{0, 0};

    bool busy() const { return !kind.isEmpty(); }
    bool busy_with_walker(int index) const { return kind == u"bot" && target == index; }

    // Starts approaching a walker ("bot", 4 or 5) or another player ("peer", uid). False, and
    // idle again, when the target is gone or no meeting spot can be reached.
    bool begin(const QString &type, qint64 id);
    // Ends any approach at once, without an event.
    void cancel();
    // One step; the town calls it every frame, also while locked.
    void update(double delta);
    // Chooses the cheapest reachable meeting spot and lays the route to it.
    bool plan();
    void face_pair();
    // The target's current position, or an infinite point when it is gone.
    QPointF position() const;
    static bool gone(QPointF p);
};
