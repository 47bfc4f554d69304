/*
 * Steers the player to a meeting spot beside a moving target by searching the town's walk grid and
 * handing the town a route to follow. `begin` records the target and lays the first route;
 * `update` then re-plans when the target has drifted too far, and on arrival switches from walking
 * to standing together. An empty `kind` means idle, and `cancel` is the one way back to it. A
 * walker's direction is borrowed and given back, and grid cells marked solid for a search are
 * restored before `plan` returns.
 */
#include "actor_approach.h"

#include "town/town_v2.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

const QList<QPointF> MEETING_SPOTS = {
    {-110, 5}, {110, 5}, {-90, 40}, {90, 40},  {-90, -40},
    {90, -40}, {0, 110}, {0, -110}, {-140, 0}, {140, 0},
};

// `from` turned toward `to`; unchanged when the two points coincide.
QPointF toward(QPointF from, QPointF to, QPointF unchanged)
{
    const double d = length(to - from);
    return d > 0 ? (to - from) / d : unchanged;
}

} // namespace

const QList<QPointF> &ActorApproach::OFFSETS = MEETING_SPOTS;

bool ActorApproach::gone(QPointF p)
{
    return !std::isfinite(p.x()) || !std::isfinite(p.y());
}

// Looks the target up afresh on each call, so a peer that has left the online list turns up as
// gone at the next step.
QPointF ActorApproach::position() const
{
    constexpr double none = std::numeric_limits<double>::infinity();
    if (!town)
        return {none, none};
    if (kind == u"bot" && (target == 4 || target == 5))
        return town->npc_positions[target];
    if (kind == u"peer") {
        for (const QJsonValue &v : town->online_players()) {
            const QJsonObject record = v.toObject();
            if (TownV2::peer_uid(record) == target)
                return town->peer_position(record);
        }
    }
    return {none, none};
}

bool ActorApproach::begin(const QString &type, qint64 id)
{
    // Must run before `kind` and `target` are overwritten: it needs the old values to give the
    // previous walker its direction back.
    cancel();
    kind = type;
    target = id;
    if (gone(position())) {
        cancel();
        return false;
    }
    if (kind == u"bot") {
        previous_direction = town->npc_directions[target];
        town->npc_phases[target] = 0;
    }
    pending = true;
    if (!plan()) {
        cancel();
        return false;
    }
    return true;
}

void ActorApproach::cancel()
{
    if (!busy())
        return;
    if (kind == u"bot" && (target == 4 || target == 5)) {
        town->npc_directions[target] = previous_direction;
        town->npc_wait[target] = RESUME_WAIT;
    }
    town->route.clear();
    town->destination.clear();
    kind.clear();
    target = 0;
    pending = false;
    elapsed = 0;
}

bool ActorApproach::plan()
{
    const QPointF at = position();
    if (gone(at))
        return false;
    WalkGrid &grid = town->grid;

    // Keep the target's body out of the search while the player is not already beside it.
    QList<std::pair<QPoint, bool>> reserved;
    if (length(town->player - at) >= RESERVE_DISTANCE) {
        const QPoint middle = WalkGrid::cell(at);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint c(middle.x() + dx, middle.y() + dy);
                if (WalkGrid::inside(c) && length(WalkGrid::centre(c) - at) < BODY_RADIUS) {
                    // The earlier state is kept with each cell, so a cell that was solid before
                    // the search stays solid after it.
                    reserved.append({c, grid.solid(c)});
                    grid.set_solid(c, true);
                }
            }
    }

    const QPoint from = WalkGrid::cell(town->player);
    QList<QPointF> best;
    double best_cost = std::numeric_limits<double>::infinity();
    for (QPointF offset : OFFSETS) {
        const QPoint end = WalkGrid::cell(at + offset);
        if (grid.solid(end))
            continue;
        // A path is never shorter than the straight line between the centres, so a spot whose
        // bound is no cheaper than the kept one cannot replace it and needs no search.
        const double vertical = VERTICAL_COST * std::abs(offset.y());
        if (vertical + length(WalkGrid::centre(end) - WalkGrid::centre(from)) - 1e-6 >= best_cost)
            continue;
        const QList<QPointF> path = grid.find_route(from, end);
        if (path.isEmpty())
            continue;
        // The offset (0, 110) starts at 44 and (110, 5) at 2, so a spot above the target wins only
        // if its path is more than 42 shorter.
        double cost = vertical;
        for (qsizetype i = 1; i < path.size(); ++i)
            cost += length(path[i] - path[i - 1]);
        // Strictly cheaper, so on a tie the spot listed earlier stays.
        if (cost < best_cost) {
            best_cost = cost;
            best = path;
        }
    }

    for (auto it = reserved.crbegin(); it != reserved.crend(); ++it)
        grid.set_solid(it->first, it->second);
    if (best.isEmpty())
        return false;

    town->route = best;
    town->destination.clear();
    // Dropping a first point this near can leave the route empty, which `update` takes as the walk
    // being over.
    if (length(town->route.first() - town->player) < 20)
        town->route.removeFirst();
    planned = at;
    return true;
}

void ActorApproach::face_pair()
{
    const QPointF at = position();
    if (gone(at))
        return;
    town->facing = toward(town->player, at, town->facing);
    town->walk_phase = 0;
    if (kind == u"bot") {
        town->npc_directions[target] = toward(at, town->player, town->npc_directions[target]);
        town->npc_phases[target] = 0;
    } else if (kind == u"peer") {
        auto it = town->peer_motion.find(target);
        if (it != town->peer_motion.end() && it->phase == 0)
            it->facing = toward(it->position, town->player, it->facing);
    }
}

void ActorApproach::update(double delta)
{
    if (!busy())
        return;
    // Idle before the signal goes out, so a receiver may begin another approach at once.
    const auto fail = [this] {
        cancel();
        emit town->actor_unreachable();
    };
    QPointF at = position();
    if (gone(at))
        return fail();
    if (pending) {
        // Only `cancel` resets this, so re-planning does not extend the time allowed.
        elapsed += delta;
        if (elapsed > GIVE_UP_SECONDS)
            return fail();
        if (length(at - planned) > REPLAN_DISTANCE && !plan())
            return fail();
        if (town->route.isEmpty()) {
            // The farthest offset, 140, plus the 35 the target may drift without a new plan gives
            // 175; beyond that the player walks on by a new route.
            if (length(town->player - at) > ARRIVAL_DISTANCE) {
                if (!plan())
                    fail();
                return;
            }
            // Cleared before the signal, so the arrival is announced once per approach.
            pending = false;
            face_pair();
            const QString reached_kind = kind; // a receiver may cancel while the signal runs
            emit town->actor_arrived(reached_kind, target);
        }
        return;
    }
    // The 35 between arriving (175) and releasing (210) keeps a fresh meeting from ending at the
    // next small step. It ends without a signal.
    if (length(town->player - at) > RELEASE_DISTANCE) {
        cancel();
        return;
    }
    face_pair();
}
