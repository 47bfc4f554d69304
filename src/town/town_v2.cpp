/*
 * Moves the town's player, street walkers, other players and bus trip frame by frame, and turns
 * presses and keys into walks. Between frames, press and key_press mostly set route and
 * destination through walk_to; process then advances the state in a fixed order, with move_player
 * consuming the route until arrived is emitted, and ends with a redraw request. Content::chapter
 * selects the district, and configure_chapter has to follow each change of it so that the figures'
 * places and the grid match. Alongside the movement, pictures likely to be needed soon are
 * requested from art ahead of time. Until start has run, configure_chapter stops short of the
 * pictures.
 */
#include "town_v2.h"

#include "content/avatars.h"
#include "content/chapters.h"
#include "content/content.h"
#include "platform/heap.h"
#include "platform/loop.h"
#include "town/bus_journey.h"

#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// The player's and the walkers' press box around feet `p`: 80 wide, from 170 above the feet to
// 15 below.
bool in_person_box(QPointF p, QPointF feet)
{
    return TownMap::inside(QRectF(feet.x() - 40, feet.y() - 170, 80, 185), p);
}

} // namespace

// The figures start at chapter 1's places whatever the chapter is, while the grid already follows
// it; configure_chapter brings both in line. The last two directions, left for entry 5 and right
// for entry 4, are the ones patrol uses.
TownV2::TownV2(QObject *parent)
    : QObject(parent)
    , npc_positions(TownMap::npc_positions(1))
    , npc_directions{{{0, 1}, {0, 1}, {0, 1}, {-1, 0}, {1, 0}, {-1, 0}}}
{
    approach.town = this;
    grid = TownMap::grid_for(chapter());
}

TownV2::~TownV2() = default;

// Read live from Content, so it changes the moment Content::chapter does, while npc_positions and
// grid keep the old district's values until configure_chapter runs.
int TownV2::chapter() const
{
    return Content::chapter;
}

// Walkers are re-picked because their candidates come from the avatar's own band and leave the
// avatar itself out. Before start the id is just stored, and start does the picking.
void TownV2::set_avatar(int id)
{
    avatar_id = Avatars::clamp(id);
    if (started)
        refresh_walkers();
}

QList<int> TownV2::avatar_ids(const QJsonArray &players)
{
    QList<int> ids;
    for (const QJsonValue &v : players)
        ids << v.toObject().value(u"avatar").toInt();
    return ids;
}

void TownV2::set_online_players(const QJsonArray &players)
{
    // Compared before peers is replaced. Reports that change just a position leave the id list
    // equal, so the walkers are not re-picked on every update; a different order of the same ids
    // does count as a change.
    const bool changed = avatar_ids(players) != avatar_ids(peers);
    peers = players;
    if (started && changed) {
        refresh_walkers();
        // Newcomers' figures are made on the worker; each is drawn once its sheet is there.
        for (int id : avatar_ids(peers))
            art.prefetch_figure(Avatars::clamp(id));
    }
}

void TownV2::start(const QString &art_root)
{
    approach.town = this;
    art.load(art_root);
    art.on_ready = [this] { emit redraw_requested(); };
    // Set before configure_chapter, which otherwise returns before it requests any picture. The
    // walkers are picked on the next line and again in configure_chapter, and both picks draw from
    // random, so dropping one shifts the sequence of a seeded town.
    started = true;
    refresh_walkers();
    configure_chapter();
}

void TownV2::configure_chapter()
{
    approach.cancel();
    npc_positions = TownMap::npc_positions(chapter());
    grid = TownMap::grid_for(chapter());
    refresh_walkers();
    // The player keeps their place if that cell is free in the new grid, and goes to the chapter's
    // spawn point otherwise. This needs the new grid, so it comes after grid_for.
    if (grid.solid(cell(player)))
        player = QPointF(Content::spawn_for(chapter()));
    if (!started)
        return;
    // The district left behind is not drawn again: its pictures go, and the memory they held
    // goes back to the system once the frame is shown.
    art.keep_only(pictures_in_use());
    Loop::after_paint(this, [] { Heap::give_back(); });
    prefetch();
}

// Collects the paths that art.keep_only spares. It reads walker_avatars, so refresh_walkers has to
// run first, or the pictures of the new walkers would be missing from the set.
QSet<QString> TownV2::pictures_in_use() const
{
    const int n = chapter();
    QSet<QString> paths = {art.scene_path(Content::background_for(n)), art.avatar_path(avatar_id)};
    for (const QString &bus : art.bus_paths())
        paths << bus;
    // Chapters 3 and 4 keep each other's background: in 3 the picture of 4 stays, and in 4 that of
    // 3. prefetch requests the same pair.
    if (n == 3 || n == 4)
        paths << art.scene_path(Content::background_for(n == 3 ? 4 : 3));
    // The keepers stand still in their own pictures.
    const QList<const Venue *> venues = TownMap::venues_of(TownMap::normalized(n));
    for (int i = 0; i < KEEPERS && i < venues.size(); ++i)
        paths << art.keeper_path(venues[i]->id, keeper_avatar(n, i));
    for (int id : walker_avatars)
        paths << art.avatar_path(id);
    for (int id : avatar_ids(peers))
        paths << art.avatar_path(Avatars::clamp(id));
    // A lookup that gave an empty path must not count as a picture to keep.
    paths.remove(QString());
    return paths;
}

void TownV2::prefetch()
{
    // Decoding a picture takes milliseconds: the worker does it for what the district shows
    // at once, while the frames go on.
    const QString background = art.scene_path(Content::background_for(chapter()));
    // Without a known device size there is nothing to scale to, so the background is requested at
    // its own size.
    if (art.device_size().isEmpty())
        art.prefetch(background, TownArt::NOW);
    else
        art.prefetch_scaled(background, art.device_size(), TownArt::NOW);
    art.prefetch(art.avatar_path(avatar_id), TownArt::NOW);
    prefetch_keepers(chapter(), TownArt::NOW);
    for (int id : walker_avatars)
        art.prefetch(art.avatar_path(id), TownArt::NOW);
    if (chapter() == 3 || chapter() == 4)
        art.prefetch(art.scene_path(Content::background_for(chapter() == 3 ? 4 : 3)),
                     TownArt::AHEAD);
}

void TownV2::prefetch_keepers(int n, TownArt::Urgency urgency)
{
    // A keeper stands still in the trade's clothes, in a picture of their own.
    const QList<const Venue *> venues = TownMap::venues_of(TownMap::normalized(n));
    for (int i = 0; i < KEEPERS && i < venues.size(); ++i)
        art.prefetch(art.keeper_path(venues[i]->id, keeper_avatar(n, i)), urgency);
}

void TownV2::prefetch_travel()
{
    // The bus journey shows the cabin and the destination through its window from its first
    // frame; any district may be chosen at a stop.
    // Of the districts only the part the window shows is kept; the one chosen is decoded whole
    // during the ride.
    const QString cabin = art.scene_path(QStringLiteral("bus-interior"));
    if (!art.device_size().isEmpty())
        art.prefetch_scaled(cabin, art.device_size(), TownArt::AHEAD);
    else
        art.prefetch(cabin, TownArt::AHEAD);
    // Requests a window-sized part of each district's background except the current one and
    // chapter 4. From chapter 2, for example, that is 1, 3 and 5 onwards, as far as CHAPTERS
    // reaches.
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        if (n != chapter() && n != 4)
            art.prefetch_part(art.scene_path(Content::background_for(n)),
                              BusJourney::scenery_share(), TownArt::AHEAD);
    // The journey's lettering, drawn once here while the conversation stands still, so that
    // its first frame does not wait for the glyphs.
    if (!art.device_size().isEmpty())
        Loop::after_paint(this, [scale = art.device_size().width() / double(SIZE.width())] {
            BusJourney::prepare_lettering(scale);
        });
}

// Pairs with refresh_walkers: the two walkers drawn here are stored with their chapter number, and
// are taken over when that chapter is configured, so the pictures requested now are the ones
// shown. A number outside 1 to CHAPTERS, or a call before start, does nothing.
void TownV2::prefetch_chapter(int n)
{
    if (!started || n < 1 || n > Content::CHAPTERS)
        return;
    const QString background = art.scene_path(Content::background_for(n));
    if (art.device_size().isEmpty())
        art.prefetch(background);
    else
        art.prefetch_scaled(background, art.device_size());
    art.prefetch(art.avatar_path(avatar_id));
    if (TownMap::normalized(n) != 1)
        prefetch_keepers(n, TownArt::NEXT);
    QList<int> candidates = walker_candidates(n);
    for (qsizetype i = candidates.size() - 1; i > 0; --i)
        std::swap(candidates[i], candidates[random.bounded(int(i + 1))]);
    planned_chapter = n;
    planned_walkers = candidates.mid(0, 2);
    for (int id : std::as_const(planned_walkers))
        art.prefetch(art.avatar_path(id));
}

void TownV2::prefetch_near_door()
{
    // A door the player stands near (its label shows) is likely to be entered: its interior, at
    // the device's size, is made ahead so that entering draws it at once.
    if (!started || !interior.isEmpty() || art.device_size().isEmpty())
        return;
    // Ends as the last venue in list order whose door is in range, which need not be the closest
    // one. It stays empty when no indoor venue's door is within LABEL_RADIUS.
    QString near;
    for (const Venue *v : TownMap::venues_of(chapter())) {
        const QPointF door(v->door);
        if (!Content::outdoor(v->id) &&
            std::hypot(door.x() - player.x(), door.y() - player.y()) < LABEL_RADIUS)
            near = v->id;
    }
    // This runs every frame, so the remembered venue keeps the request to one per approach.
    // Walking out of range stores an empty id, and coming back asks again.
    if (near == near_door)
        return;
    near_door = near;
    if (!near.isEmpty())
        art.prefetch_scaled(art.scene_path(near), art.device_size(), TownArt::NEXT);
}

QPointF TownV2::interaction_point(const QString &id) const
{
    return TownMap::interaction_point(chapter(), id, player);
}

int TownV2::npc_index(const QString &id) const
{
    return TownMap::npc_index(chapter(), id);
}

// Any approach in progress ends even when the walk is refused. A running trip or a solid target
// leaves the old route and destination as they were, whereas a free target without a path clears
// both. For an outdoor venue `p` is ignored in favour of its interaction point.
bool TownV2::walk_to(QPointF p, const QString &venue)
{
    approach.cancel();
    if (trip_running())
        return false;
    const QPoint target = cell(Content::outdoor(venue) ? interaction_point(venue) : p);
    if (grid.solid(target))
        return false;
    route.clear();
    const QPoint from = cell(player);
    const QList<QPointF> path = grid.find_route(from, target);
    // An empty path has two meanings: no way through, or already in the target cell. Only the
    // first is a refusal.
    if (path.isEmpty() && from != target) {
        destination.clear();
        return false;
    }
    route = path;
    // A first waypoint less than 20 px away is skipped, which spares the player a tiny detour to
    // it before the real walk.
    if (!route.isEmpty() && length(route.first() - player) < 20)
        route.removeFirst();
    destination = venue;
    // A venue walked to is most likely entered: its interior, at the device's size, is made
    // while the player walks.
    if (!venue.isEmpty() && !Content::outdoor(venue) && venue != GATE_ID &&
        !art.device_size().isEmpty())
        art.prefetch_scaled(art.scene_path(venue), art.device_size(), TownArt::NEXT);
    // Already there: arrived is emitted before walk_to returns, so callers must expect its
    // handlers to have run. The destination is cleared first, so that a handler can start a new
    // walk without having it wiped.
    if (route.isEmpty() && !venue.isEmpty()) {
        destination.clear();
        emit arrived(venue);
    }
    return true;
}

// Keeps the closest venue so far by shrinking best_distance, which starts at NEAREST_RADIUS. Both
// limits are strict: a venue exactly at the radius does not count, and of two equally near ones
// the earlier in the list wins.
QString TownV2::nearest() const
{
    QString best;
    double best_distance = NEAREST_RADIUS;
    for (const Venue *v : venues_of(chapter())) {
        const double d = length(interaction_point(v->id) - player);
        if (d < best_distance) {
            best_distance = d;
            best = v->id;
        }
    }
    return best;
}

// Tests each venue's rectangle, then its keeper's figure, then a circle round its door, before
// going on to the next venue; where areas overlap, the earlier venue wins.
QString TownV2::venue_at(QPointF p) const
{
    const QList<const Venue *> venues = venues_of(chapter());
    for (int i = 0; i < venues.size(); ++i) {
        const Venue *v = venues[i];
        if (inside(QRectF(v->rect), p))
            return v->id;
        // Relies on npc_positions holding venue i's keeper at index i, so the order of venues_of
        // and the order of the figures must stay matched.
        const QPointF keeper = npc_positions[i];
        const double h = world_height(keeper);
        if (inside(QRectF(keeper.x() - 42, keeper.y() - h, 84, h + 15), p))
            return v->id;
        const double radius = Content::outdoor(v->id) ? 80 : 45;
        if (length(p - QPointF(v->door)) < radius)
            return v->id;
    }
    return {};
}

// Zero is enough to make trip_running true, since −1 stands for no trip. The route is dropped so
// that the player does not resume an old walk from TRIP_END once the trip is over.
void TownV2::start_trip()
{
    approach.cancel();
    route.clear();
    destination.clear();
    trip_time = 0;
}

QPointF TownV2::peer_position(const QJsonObject &record) const
{
    const auto it = peer_motion.constFind(peer_uid(record));
    if (it != peer_motion.constEnd())
        return it->position;
    return {record.value(u"x").toDouble(), record.value(u"y").toDouble()};
}

qint64 TownV2::peer_uid(const QJsonObject &record)
{
    // User ids run past 2^31; a 32-bit read would fold them all into 0.
    return record.value(u"uid").toInteger();
}

// The order of the tests is the priority where figures overlap: other players, keepers, walkers,
// the gate, venues, and last the bare ground. The first hit ends the press.
void TownV2::press(QPointF p)
{
    if (locked || trip_running())
        return;
    // Whatever the press starts is shown by the next frame, not the next tick's.
    const auto shown = qScopeGuard([this] { emit redraw_requested(); });
    for (const QJsonValue &v : std::as_const(peers)) {
        const QJsonObject record = v.toObject();
        if (in_person_box(p, peer_position(record))) {
            emit peer_selected(peer_uid(record));
            return;
        }
    }
    // A keeper's own figure comes before a walker passing in front of it: the keeper is who
    // stands there for a reason.
    const QList<const Venue *> venues = venues_of(chapter());
    for (int i = 0; i < KEEPERS && i < venues.size(); ++i)
        if (in_person_box(p, npc_positions[i])) {
            walk_to(QPointF(venues[i]->door), venues[i]->id);
            return;
        }
    for (int i = KEEPERS; i < PEOPLE; ++i)
        if (in_person_box(p, npc_positions[i])) {
            emit walker_selected(i);
            return;
        }
    if (has_gate(chapter()) && inside(gate_rect(), p)) {
        walk_to(gate_point(), GATE_ID);
        return;
    }
    const QString venue = venue_at(p);
    if (!venue.isEmpty()) {
        walk_to(QPointF(Content::venue(venue) ? Content::venue(venue)->door : QPoint()), venue);
        return;
    }
    // Reached for bare ground alone, so press_refused is not emitted when a walk to a venue, a
    // keeper or the gate fails.
    if (!walk_to(p))
        emit press_refused(p);
}

// Opposite keys cancel out. The result has length 1, so diagonals are no faster: D and S together
// give about (0.71, 0.71), which at SPEED 125 is still 125 px/s instead of about 177. The zero
// case returns early because it would divide by zero.
QPointF TownV2::held_direction()
{
    const int dx = int(Input::held(Key::D) || Input::held(Key::Right)) -
                   int(Input::held(Key::A) || Input::held(Key::Left));
    const int dy = int(Input::held(Key::S) || Input::held(Key::Down)) -
                   int(Input::held(Key::W) || Input::held(Key::Up));
    if (dx == 0 && dy == 0)
        return {};
    return QPointF(dx, dy) / length(QPointF(dx, dy));
}

void TownV2::key_press(Key key, bool auto_repeat)
{
    if (auto_repeat || locked || trip_running())
        return;
    if (key != Key::E) {
        // A direction key takes over at once: the walk of a press or an approach ends, the
        // player turns, and the frame shown next says so; the steps follow with the frames.
        const QPointF direction = held_direction();
        if (direction.isNull())
            return;
        approach.cancel();
        route.clear();
        destination.clear();
        facing = direction;
        emit redraw_requested();
        return;
    }
    // E walks to the target rather than opening it directly; a player already in its cell gets
    // arrived at once through walk_to.
    const QString target = talk_target();
    if (target == GATE_ID)
        walk_to(gate_point(), GATE_ID);
    else if (!target.isEmpty())
        walk_to(interaction_point(target), target);
    else
        emit nobody_to_talk_to();
}

QString TownV2::talk_target() const
{
    // The gate wins whenever it is within NEAREST_RADIUS, even if a venue is closer.
    if (has_gate(chapter()) && length(player - gate_point()) < NEAREST_RADIUS)
        return GATE_ID;
    return nearest();
}

// Held keys override a route and discard it. Otherwise the player follows the route one waypoint
// at a time, and both ways feed walk_phase, which gait_pose turns into a frame.
void TownV2::move_player(double delta)
{
    const QPointF direction = held_direction();
    if (!direction.isNull()) {
        approach.cancel();
        route.clear();
        destination.clear();
        const QPointF step = direction * SPEED * delta;
        const QPointF before = player;
        // Each axis on its own, so the player slides along a wall on the free one.
        if (grid.free(cell(player + QPointF(step.x(), 0))))
            player.rx() += step.x();
        // Tested from the x just updated, so the two steps together cannot end in a solid cell
        // across a corner.
        if (grid.free(cell(player + QPointF(0, step.y()))))
            player.ry() += step.y();
        facing = direction;
        const double moved = length(player - before);
        // Uses the distance really covered, so a player pushing against a wall stands idle instead
        // of walking on the spot. A free 0.02 s frame covers 2.5 px and adds about 0.05 to the
        // phase.
        walk_phase = moved > 0 ? walk_phase + moved / GAIT_UNIT : 0;
        return;
    }
    if (route.isEmpty()) {
        walk_phase = 0;
        return;
    }
    const QPointF waypoint = route.first();
    const double d = length(waypoint - player);
    if (d > 0)
        facing = (waypoint - player) / d;
    // Capped at the remaining distance so that a long frame does not overshoot the waypoint.
    const double move = std::min(SPEED * delta, d);
    if (d > 0)
        player += (waypoint - player) / d * move;
    walk_phase += move / GAIT_UNIT;
    // `d` was measured before the step. With 2.5 px left and a 2.5 px step the player lands on the
    // waypoint now, but it is removed on the next frame, when `d` is 0; hence the guards against
    // dividing by zero above.
    if (d < 2) {
        route.removeFirst();
        if (route.isEmpty() && !destination.isEmpty()) {
            // Copied and cleared before the signal, because a handler of arrived may call walk_to
            // and set a new destination.
            const QString reached = destination;
            destination.clear();
            emit arrived(reached);
        }
    }
}

void TownV2::process(double delta)
{
    clock += delta;
    if (trip_running()) {
        trip_time += delta;
        if (trip_time >= TRIP_SECONDS) {
            // Ends the trip before trip_finished is emitted, so handlers already see trip_running
            // as false; unless the town is locked, the player can move in this same frame.
            trip_time = -1;
            player = TRIP_END;
            facing = QPointF(-1, 0);
            emit trip_finished();
        }
    }
    if (!locked && !trip_running())
        move_player(delta);
    if (locked || trip_running())
        walk_phase = 0;
    update_peers(delta);
    approach.update(delta);
    patrol(delta);
    // Hovering is worked out after patrol, against the places the figures are drawn at next, so it
    // follows a walker passing under a still pointer. A hovered venue rules out a hovered walker.
    hover_venue = venue_at(pointer);
    hover_walker = -1;
    for (int i = KEEPERS; i < PEOPLE && hover_venue.isEmpty(); ++i)
        if (in_person_box(pointer, npc_positions[i]))
            hover_walker = i;
    prefetch_near_door();
    // Acts once per change of conversation_venue; remembering the value keeps a long conversation
    // from repeating the requests every frame.
    if (started && conversation_venue != travel_prefetched_for) {
        travel_prefetched_for = conversation_venue;
        if (Content::outdoor(conversation_venue))
            prefetch_travel();
    }
    emit redraw_requested();
}

// Starts from one band of avatars, the player's own, and removes whoever is already visible: the
// player, the other players present and, outside chapter 1, the keepers of chapter `n`. With few
// left, fewer than two walkers may be picked.
QList<int> TownV2::walker_candidates(int n) const
{
    const int start = avatar_id >= Avatars::BAND ? Avatars::BAND : 0;
    QList<int> candidates;
    for (int id = start; id < start + Avatars::BAND; ++id)
        candidates << id;
    candidates.removeAll(avatar_id);
    for (int id : avatar_ids(peers))
        candidates.removeAll(id);
    if (n != 1)
        for (int i = 0; i < KEEPERS; ++i)
            candidates.removeAll(keeper_avatar(n, i));
    return candidates;
}

void TownV2::refresh_walkers()
{
    QList<int> candidates = walker_candidates(chapter());
    // Walkers chosen when the journey here began, their pictures ready, if still allowed.
    if (planned_chapter == chapter() && !planned_walkers.isEmpty()) {
        // Takes the plan out so that it serves once. If either walker has since become
        // unavailable, say because a player with that avatar came online, the whole plan is
        // dropped and a fresh pair is drawn below.
        const QList<int> planned = std::exchange(planned_walkers, {});
        planned_chapter = 0;
        if (std::all_of(planned.begin(), planned.end(),
                        [&](int id) { return candidates.contains(id); })) {
            walker_avatars = planned;
            emit redraw_requested();
            return;
        }
    }
    // Fisher–Yates with the town's own generator, so a seeded town is repeatable.
    for (qsizetype i = candidates.size() - 1; i > 0; --i)
        std::swap(candidates[i], candidates[random.bounded(int(i + 1))]);
    walker_avatars = candidates.mid(0, 2);
    emit redraw_requested();
}

// Walks each street walker back and forth between its bounds along x. A walker stands idle while
// the town is locked, while the approach involves it, or while its pause runs down.
void TownV2::patrol(double delta)
{
    for (int i = 4; i < PEOPLE; ++i) {
        if (locked || approach.busy_with_walker(i)) {
            npc_phases[i] = 0;
            continue;
        }
        if (npc_wait[i] > 0) {
            npc_wait[i] -= delta;
            npc_phases[i] = 0;
            continue;
        }
        const auto [low, high] = walker_bounds(chapter(), i);
        const double sign = npc_directions[i].x() < 0 ? -1 : 1;
        const QPointF before = npc_positions[i];
        // The new place is stored before the checks because walker_blocked reads it from
        // npc_positions as the step taken; `before` is what undoes it. At 72 px/s a 0.02 s frame
        // moves 1.44 px.
        npc_positions[i].setX(std::clamp(before.x() + sign * WALKER_SPEED * delta, low, high));
        if (grid.solid(cell(npc_positions[i])) || walker_blocked(i, before)) {
            npc_positions[i] = before;
            npc_directions[i] = QPointF(-sign, 0);
            npc_wait[i] = WALKER_PAUSE;
        }
        npc_phases[i] += std::abs(npc_positions[i].x() - before.x()) / GAIT_UNIT;
        // Comes after the obstacle check so that at a bound the direction points inwards whatever
        // was chosen above; otherwise a walker could keep pressing against the end of its beat.
        if (npc_positions[i].x() <= low || npc_positions[i].x() >= high) {
            npc_directions[i] = QPointF(npc_positions[i].x() <= low ? 1 : -1, 0);
            npc_wait[i] = WALKER_PAUSE;
            npc_phases[i] = 0;
        }
    }
}

// Both distances must be under their limits: feet 50 across and 20 in depth overlap, while 58
// across or 30 in depth do not.
bool TownV2::bodies_meet(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < BODY_WIDTH && std::abs(a.y() - b.y()) < BODY_DEPTH;
}

bool TownV2::walker_blocked(int walker, QPointF before) const
{
    // A step that brings the walker into another figure, or into the street before a venue
    // (its door, or the spot where the player talks to its keeper), is not taken; one that
    // takes it away from either is.
    const QPointF next = npc_positions[walker];
    // Blocks overlap only if the step shortens the distance, so figures that already overlap can
    // part. With another figure level with it at x 100, a walker stepping from 150 to 148.56 is
    // stopped, and one stepping to 151.44 is not.
    const auto closing = [&](QPointF other) {
        return bodies_meet(next, other) && length(next - other) < length(before - other);
    };
    for (int j = 0; j < PEOPLE; ++j)
        if (j != walker && closing(npc_positions[j]))
            return true;
    // The player is an obstacle only while standing in the street, not inside a room or on the
    // bus.
    if (interior.isEmpty() && !trip_running() && closing(player))
        return true;
    for (const Venue *v : venues_of(chapter())) {
        const QPointF spot = TownMap::interaction_point(chapter(), v->id, player);
        // Only the x distance is compared with the earlier one, since patrol moves walkers along x
        // alone.
        if (std::abs(next.x() - spot.x()) < DOORWAY_HALF_WIDTH &&
            std::abs(next.y() - spot.y()) < DOORWAY_DEPTH &&
            std::abs(next.x() - spot.x()) < std::abs(before.x() - spot.x()))
            return true;
    }
    return false;
}

// Eases each drawn figure towards its reported position at SPEED. A newcomer starts right at the
// report, and one more than PEER_JUMP away is placed there without walking.
void TownV2::update_peers(double delta)
{
    QSet<qint64> present;
    for (const QJsonValue &v : std::as_const(peers)) {
        const QJsonObject record = v.toObject();
        const qint64 uid = peer_uid(record);
        const QPointF reported(record.value(u"x").toDouble(), record.value(u"y").toDouble());
        present.insert(uid);
        auto it = peer_motion.find(uid);
        if (it == peer_motion.end())
            it = peer_motion.insert(uid, PeerMotion{reported});
        PeerMotion &m = *it;
        const double d = length(reported - m.position);
        if (d > PEER_JUMP) {
            m.position = reported;
            m.phase = 0;
            continue;
        }
        const double move = std::min(SPEED * delta, d);
        // Below a hundredth of a pixel the figure counts as standing: it goes idle and takes the
        // reported facing. While it walks, the direction of travel decides the facing instead.
        if (move > 0.01) {
            const QPointF direction = (reported - m.position) / d;
            m.position += direction * move;
            m.facing = direction;
            m.phase += move / GAIT_UNIT;
        } else {
            m.position += d > 0 ? (reported - m.position) / d * move : QPointF();
            m.phase = 0;
            const QPointF reported_facing(record.value(u"fx").toDouble(),
                                          record.value(u"fy").toDouble());
            // Missing or near-zero facing values keep the last facing, as a zero vector has no
            // direction.
            if (record.contains(u"fx") && record.contains(u"fy") && length(reported_facing) > 0.1)
                m.facing = reported_facing;
        }
    }
    // Forgets players absent from the latest list, so one who returns starts at the new report.
    // erase hands back the next valid iterator, which is why the loop header does not advance.
    for (auto it = peer_motion.begin(); it != peer_motion.end();)
        it = present.contains(it.key()) ? std::next(it) : peer_motion.erase(it);
}

int TownV2::shop_avatar(int index) const
{
    return keeper_avatar(chapter(), index);
}

// The first of three choices that differs from the player's avatar, so a keeper does not look like
// the player. The result therefore depends on avatar_id and has to be asked for again after it
// changes.
int TownV2::keeper_avatar(int n, int index) const
{
    const std::array<int, 3> choices = keeper_avatars(n, index);
    for (int id : choices)
        if (id != avatar_id)
            return id;
    return choices[0];
}

// One cycle is 2 phase units, 96 px of walking, split into four frames of 24 px. Phase 1.25 gives
// frame 2: "2" for identities from BAND up, and "1" for the others, who alternate two steps with
// the idle pose.
QString TownV2::gait_pose(int identity, double phase)
{
    if (phase <= 0)
        return QStringLiteral("idle");
    const int f = int(std::floor(2 * std::fmod(phase, 2.0)));
    if (identity >= Avatars::BAND)
        return QString::number(std::clamp(f, 0, 3));
    static const char *const ADULT[4] = {"0", "idle", "1", "idle"};
    return QLatin1String(ADULT[std::clamp(f, 0, 3)]);
}

// Gives 0 for down, 1 for up, 2 for left and 3 for right, with y growing downwards. An exact
// diagonal counts as vertical, so (0.71, 0.71) is 0.
int TownV2::direction_number(QPointF facing)
{
    if (std::abs(facing.x()) > std::abs(facing.y()))
        return facing.x() < 0 ? 2 : 3;
    return facing.y() < 0 ? 1 : 0;
}

QPointF TownV2::npc_head(const QString &id) const
{
    if (!Content::outdoor(id))
        return INDOOR_NPC + QPointF(45, -290);
    // An outdoor id must belong to the current chapter, because the index is used without a check.
    const QPointF keeper = npc_positions[npc_index(id)];
    return keeper + QPointF(30, -world_height(keeper) + 24);
}

QPointF TownV2::player_head() const
{
    const QPointF feet = interior.isEmpty() ? player : indoor_player();
    // The height is that of an adult, scaled for the younger band afterwards. Indoors that gives
    // 340 × 0.84 = 285.6, so the point lies 261.6 above the feet, against 316 for an adult.
    double h = interior.isEmpty() ? world_height(feet) : INDOOR_PLAYER_HEIGHT;
    if (avatar_id >= Avatars::BAND)
        h *= YOUTH_FACTOR;
    return feet + QPointF(-30, -h + 24);
}

QString TownV2::venue_tag(const QString &venue_id, bool done, bool talk) const
{
    const QString name = (done ? QStringLiteral("✓ ") : QString()) + Content::venue_name(venue_id);
    if (!talk)
        return name;
    return name + QStringLiteral(" · ") +
           (language == u"es" ? QStringLiteral("Hablar") : QStringLiteral("Konuş"));
}

QString TownV2::gate_tag() const
{
    // From the garden the gate leads back to the woods; from the woods into the garden.
    const Chapter *other = nullptr;
    // Looks for a gated chapter that is either the current one or follows from it, and takes the
    // other end of that link. If none is found the name stays empty and just the arrow is left.
    for (const Chapter &c : Chapters::all())
        if (c.gate && (c.number == chapter() || c.prerequisite == chapter()))
            other = c.number == chapter() ? Chapters::find(c.prerequisite) : &c;
    const QString name = other && other->gate
                             ? (language == u"es" ? QStringLiteral("Puerta del jardín")
                                                  : QStringLiteral("Bahçe kapısı"))
                         : other ? other->name
                                 : QString();
    // The arrow stands on the side the gate is on: before the name in the left half of the town,
    // after it in the right half.
    return gate_point().x() < TownMap::SIZE.width() / 2.0 ? QStringLiteral("← ") + name
                                                          : name + QStringLiteral(" →");
}

QString TownV2::trip_tag() const
{
    // Only the lead-in follows the language; the stop's name is the same in both.
    return (language == u"es" ? QStringLiteral("Próxima parada: ")
                              : QStringLiteral("Sonraki durak: ")) +
           QStringLiteral("Çınar Parkı");
}
