/*
 * Keeps the live state of the game in this process's own tables: players and their rooms,
 * requests, notices, channels with voice data, revoked sessions and rate counters. Times come from
 * now(), and expire() sweeps out what has lapsed. A player's entry in players, the tag in tags and
 * the id in the room's set change together in join(), leave() and expire(). These then call
 * changed(), which makes room_players() rebuild the room's cached list. No lock is taken, so calls
 * must not overlap.
 */
#include "live.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QRandomGenerator>

MemoryLive::MemoryLive(std::function<qint64()> clock_ms, int capacity)
    : Live(std::move(clock_ms), capacity)
{
}

QString MemoryLive::next_id()
{
    // Rising within the process, with a random tail so that ids of two processes never meet.
    return QString::number(++counter) + u'-' +
           QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 36);
}

// Sliding window over accepted calls; a refused call is not recorded and so does not prolong the
// wait. With a limit of 2 and a window of 10000, hits at 0 and 4000 refuse a call at 9999, but at
// 10000 the first has aged out.
bool MemoryLive::allow(const QString &key, int limit, qint64 window_ms)
{
    auto &hits = rate[key];
    const qint64 t = now();
    while (!hits.empty() && hits.front() <= t - window_ms)
        hits.pop_front();
    if (int(hits.size()) >= limit)
        return false;
    hits.push_back(t);
    return true;
}

int MemoryLive::hits(const QString &key, qint64 window_ms)
{
    auto it = rate.find(key);
    if (it == rate.end())
        return 0;
    const qint64 t = now();
    while (!it->empty() && it->front() <= t - window_ms)
        it->pop_front();
    return int(it->size());
}

// Once the window holds free hits, a growing gap after the newest one is required. Returns 0 and
// records the call, or returns the milliseconds left and records nothing. With free 3, a delay of
// 1000 and the newest hit at 5000, three hits make a call at 5400 return 600; a fourth hit doubles
// the gap to 2000.
qint64 MemoryLive::throttle(const QString &key, int free, qint64 delay_ms, qint64 max_delay_ms,
                            qint64 window_ms)
{
    auto &hits = rate[key];
    const qint64 t = now();
    while (!hits.empty() && hits.front() <= t - window_ms)
        hits.pop_front();
    const qint64 past = qint64(hits.size()) - free;
    if (past >= 0) {
        // The cap of 40 keeps the shift below the width of the type; a delay of 1000 then reaches
        // about 1.1e15, which still fits.
        const qint64 wait = std::min(max_delay_ms, delay_ms << std::min(past, qint64(40)));
        if (t < hits.back() + wait)
            return hits.back() + wait - t;
    }
    hits.push_back(t);
    return 0;
}

void MemoryLive::release(const QString &key)
{
    auto it = rate.find(key);
    if (it != rate.end() && !it->empty())
        it->pop_back();
}

void MemoryLive::forget(const QString &key)
{
    rate.remove(key);
}

bool MemoryLive::revoke_session(const QString &token_hash, qint64 keep_ms)
{
    expire();
    revoked.insert(token_hash, now() + keep_ms);
    return true;
}

bool MemoryLive::session_revoked(const QString &token_hash)
{
    return revoked.value(token_hash, 0) > now();
}

void MemoryLive::mark_circle(qint64 uid)
{
    circles.insert(uid, now());
}

qint64 MemoryLive::circle_mark(qint64 uid)
{
    return circles.value(uid, 0);
}

namespace {

QString tag_of(const Live::RoomKey &room)
{
    return QString::number(room.chapter) + u':' + room.cohort + u':' + QString::number(room.number);
}

} // namespace

void MemoryLive::changed(const QString &tag)
{
    auto it = rooms.find(tag);
    if (it != rooms.end())
        it->version = 0;
}

void MemoryLive::expire()
{
    // Lapsed players and requests are swept at most every 200 ms; readers also check the times.
    const qint64 t = now();
    // The second test lets the sweep run when the clock has stepped back; otherwise it would pause
    // until the old time was reached again.
    if (t - expired_at < 200 && t >= expired_at)
        return;
    expired_at = t;
    for (auto it = players.begin(); it != players.end();) {
        if (it->seen_ms + TTL_MS < t) {
            const QString tag = tags.take(it.key());
            rooms[tag].ids.erase(it.key());
            changed(tag);
            // This copy keeps its room number, while leave() sets it to 0; last_seen() can return
            // either.
            lapsed.insert(it.key(), *it);
            it = players.erase(it);
        } else {
            ++it;
        }
    }
    lapsed.removeIf([t](const auto &p) { return p->seen_ms + CHANNEL_KEEP_MS < t; });
    pending.removeIf([t](const Request &r) { return r.expires_ms <= t; });
    for (auto it = voice.begin(); it != voice.end();) {
        if (it->active_ms + VOICE_IDLE_MS < t)
            it = voice.erase(it);
        else
            ++it;
    }
    revoked.removeIf([t](const auto &mark) { return mark.value() <= t; });
    // Keys of idle rate counters are dropped now and then so that the table does not grow.
    if (rate.size() > 10000)
        for (auto it = rate.begin(); it != rate.end();) {
            // A key goes when it has no hits or its newest is over an hour old, so windows passed
            // to the rate methods should not be longer than that.
            if (it->empty() || it->back() < t - 3600000)
                it = rate.erase(it);
            else
                ++it;
        }
}

// Rooms 1 to ROOMS are listed even when empty. Higher ones are listed while opened holds them, and
// this method also closes them: an empty one is dropped once more than TTL_MS plus EMPTY_ROOM_MS
// have passed since its last report.
QList<Live::Occupancy> MemoryLive::occupancy(int chapter, const QString &cohort)
{
    expire();
    QList<Occupancy> out;
    const qint64 t = now();
    const auto count = [&](int n) {
        int present = 0;
        const auto room = rooms.constFind(tag_of({chapter, cohort, n}));
        if (room != rooms.constEnd())
            for (qint64 uid : room->ids)
                present += players.value(uid).seen_ms + TTL_MS >= t ? 1 : 0;
        return present;
    };
    for (int n = 1; n <= ROOMS; ++n)
        out << Occupancy{n, count(n), capacity()};
    const QString group = QString::number(chapter) + u':' + cohort;
    auto higher = opened.find(group);
    if (higher == opened.end())
        return out;
    for (auto it = higher->begin(); it != higher->end();) {
        const int present = count(it->first);
        if (present == 0 && it->second + TTL_MS + EMPTY_ROOM_MS < t) {
            rooms.remove(tag_of({chapter, cohort, it->first}));
            it = higher->erase(it);
            continue;
        }
        out << Occupancy{it->first, present, capacity()};
        ++it;
    }
    if (higher->empty())
        opened.erase(higher);
    return out;
}

void MemoryLive::touch(const RoomKey &room, qint64 at_ms)
{
    if (room.number <= ROOMS)
        return;
    qint64 &last = opened[QString::number(room.chapter) + u':' + room.cohort][room.number];
    last = std::max(last, at_ms);
}

bool MemoryLive::join(const Player &player)
{
    // Leaving first frees the player's own seat, so rejoining a full room works. It also means
    // that a refused join leaves the player in no room.
    leave(player.uid);
    const RoomKey &key = player.room;
    int present = 0;
    for (const Occupancy &o : occupancy(key.chapter, key.cohort))
        if (o.room == key.number)
            present = o.players;
    if (present >= capacity())
        return false;
    Player p = player;
    p.seen_ms = now();
    players.insert(p.uid, p);
    const QString tag = tag_of(p.room);
    tags.insert(p.uid, tag);
    rooms[tag].ids.insert(p.uid);
    changed(tag);
    touch(p.room, p.seen_ms);
    return true;
}

void MemoryLive::leave(qint64 uid)
{
    if (auto gone = lapsed.find(uid); gone != lapsed.end()) {
        gone->room.number = 0;
        gone->seen_ms = now();
    }
    auto it = players.find(uid);
    if (it == players.end())
        return;
    Player gone = *it;
    gone.room.number = 0;
    gone.seen_ms = now();
    lapsed.insert(uid, gone);
    const QString tag = tags.take(uid);
    Room &room = rooms[tag];
    room.ids.erase(uid);
    changed(tag);
    // A room left empty closes a minute from now; the time kept is that of a last report.
    if (room.ids.empty() && it->room.number > ROOMS)
        opened[QString::number(it->room.chapter) + u':' + it->room.cohort][it->room.number] =
            now() - TTL_MS;
    // Erased last because the lines above read the room number through this iterator; the copy in
    // gone already has 0. The stored now() - TTL_MS cancels the TTL_MS in the closing test of
    // occupancy().
    players.erase(it);
}

std::optional<Live::Player> MemoryLive::player(qint64 uid)
{
    expire();
    auto it = players.constFind(uid);
    if (it == players.constEnd() || it->seen_ms + TTL_MS < now())
        return std::nullopt;
    return *it;
}

std::optional<Live::Player> MemoryLive::last_seen(qint64 uid)
{
    expire();
    auto it = players.constFind(uid);
    if (it == players.constEnd() && (it = lapsed.constFind(uid)) == lapsed.constEnd())
        return std::nullopt;
    if (it->seen_ms + CHANNEL_KEEP_MS < now())
        return std::nullopt;
    return *it;
}

bool MemoryLive::presence(qint64 uid, double x, double y, double fx, double fy)
{
    expire();
    auto it = players.find(uid);
    if (it == players.end() || it->seen_ms + TTL_MS < now())
        return false;
    // Compared before the new values are stored. A report without movement leaves the room's
    // version alone, so the cached list serves until valid_until passes.
    if (it->x != x || it->y != y || it->fx != fx || it->fy != fy)
        changed(tags.value(uid));
    it->x = x;
    it->y = y;
    it->fx = fx;
    it->fy = fy;
    it->seen_ms = now();
    touch(it->room, it->seen_ms);
    return true;
}

QList<Live::Player> MemoryLive::peers(qint64 uid)
{
    // The room's list as kept for presence views, without the player.
    qint64 version = 0;
    QList<Player> out = room_players(uid, &version);
    out.removeIf([uid](const Player &p) { return p.uid == uid; });
    return out;
}

QList<Live::Player> MemoryLive::room_players(qint64 uid, qint64 *version)
{
    expire();
    *version = 0;
    const qint64 t = now();
    const auto self = players.constFind(uid);
    if (self == players.constEnd() || self->seen_ms + TTL_MS < t)
        return {};
    const auto room = rooms.find(tags.value(uid));
    if (room == rooms.end())
        return {};
    // One built list serves all players of the room, until a change or the earliest lapse time:
    // with players last seen at 5000 and 7000 it holds until 5000 + TTL_MS. Versions come from one
    // counter shared by all rooms.
    if (room->version == 0 || room->valid_until < t) {
        room->present.clear();
        room->present.reserve(qsizetype(room->ids.size()));
        room->valid_until = std::numeric_limits<qint64>::max();
        for (qint64 id : room->ids) {
            const auto it = players.constFind(id);
            if (it == players.constEnd() || it->seen_ms + TTL_MS < t)
                continue;
            room->present.append(*it);
            room->valid_until = std::min(room->valid_until, it->seen_ms + TTL_MS);
        }
        room->version = ++versions;
    }
    *version = room->version;
    return room->present;
}

Live::Request MemoryLive::add_request(qint64 from, const QString &from_name, qint64 to,
                                      const QString &kind)
{
    expire();
    // Repeating a request gives back the pending one with its old expiry, so asking again does not
    // prolong it.
    for (Request &r : pending)
        if (r.from == from && r.to == to && r.kind == kind && r.expires_ms > now())
            return r;
    Request r{next_id(), from, from_name, to, kind, now() + REQUEST_MS};
    pending << r;
    return r;
}

QList<Live::Request> MemoryLive::requests_for(qint64 uid)
{
    expire();
    QList<Request> out;
    const qint64 t = now();
    for (const Request &r : std::as_const(pending))
        if (r.to == uid && r.expires_ms > t)
            out << r;
    return out;
}

// Removes the request as it returns it, so it can be answered once. The addressee must match as
// well as the id, and an expired one is removed but not returned.
std::optional<Live::Request> MemoryLive::take_request(const QString &id, qint64 to)
{
    expire();
    for (qsizetype i = 0; i < pending.size(); ++i)
        if (pending[i].id == id && pending[i].to == to) {
            const Request r = pending.takeAt(i);
            if (r.expires_ms <= now())
                return std::nullopt;
            return r;
        }
    return std::nullopt;
}

void MemoryLive::drop_requests_between(qint64 a, qint64 b)
{
    pending.removeIf([a, b](const Request &r) {
        return (r.from == a && r.to == b) || (r.from == b && r.to == a);
    });
}

void MemoryLive::add_notice(qint64 uid, const Notice &notice)
{
    auto &list = waiting[uid];
    list << notice;
    while (list.size() > 50)
        list.removeFirst();
}

// Reading through notices() removes nothing, so a notice can be fetched again until it is
// acknowledged here or pushed out by the cap of 50.
void MemoryLive::ack_notices(qint64 uid, const QStringList &ids)
{
    auto it = waiting.find(uid);
    if (it == waiting.end())
        return;
    it->removeIf([&ids](const Notice &n) { return ids.contains(n.id); });
    if (it->isEmpty())
        waiting.erase(it);
}

QList<Live::Notice> MemoryLive::notices(qint64 uid)
{
    return waiting.value(uid);
}

// Each player may be in one channel of a kind, so older ones are closed first. If players 1 and 2
// share a voice channel, opening one for 1 and 3 ends it.
Live::Channel MemoryLive::open_channel(const QString &kind, qint64 a, qint64 b)
{
    for (auto it = open.begin(); it != open.end();) {
        const bool involved = it->a == a || it->b == a || it->a == b || it->b == b;
        if (involved && it->kind == kind) {
            voice.remove(it.key());
            it = open.erase(it);
        } else {
            ++it;
        }
    }
    Channel c{kind + u'-' + next_id(), kind, a, b};
    open.insert(c.id, c);
    return c;
}

QList<Live::Channel> MemoryLive::channels_of(qint64 uid)
{
    QList<Channel> out;
    for (const Channel &c : open)
        if (c.a == uid || c.b == uid)
            out << c;
    return out;
}

std::optional<Live::Channel> MemoryLive::channel(const QString &id)
{
    auto it = open.constFind(id);
    if (it == open.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryLive::end_channel(const QString &id)
{
    open.remove(id);
    voice.remove(id);
}

void MemoryLive::end_channels_between(qint64 a, qint64 b)
{
    for (auto it = open.begin(); it != open.end();) {
        if ((it->a == a && it->b == b) || (it->a == b && it->b == a)) {
            voice.remove(it.key());
            it = open.erase(it);
        } else {
            ++it;
        }
    }
}

// One exchange for one side: it settles the speaking turn, stores the sent audio and returns the
// other side's frames newer than chunk.after. The result is nullopt if the channel is not open, is
// not a voice channel or does not include uid.
std::optional<Live::VoiceAnswer> MemoryLive::voice_exchange(const QString &id, qint64 uid,
                                                            const VoiceChunk &chunk)
{
    const auto c = open.constFind(id);
    if (c == open.constEnd() || c->kind != u"voice" || (c->a != uid && c->b != uid))
        return std::nullopt;
    // Runs before the reference into voice is taken, because the sweep may erase entries there.
    expire();
    const qint64 t = now();
    VoiceState &s = voice[id];
    s.active_ms = t;
    VoiceSide &mine = uid == c->a ? s.a : s.b;
    const VoiceSide &theirs = uid == c->a ? s.b : s.a;

    if (s.turn_owner != 0 && t >= s.turn_until_ms)
        s.turn_owner = 0;
    if (s.turn_owner == 0 && s.turn_asker != 0) {
        s.turn_owner = std::exchange(s.turn_asker, 0);
        s.turn_until_ms = t + VOICE_TURN_MS;
    }
    const bool asking = chunk.turn_request && chunk.turn_taking;
    if (asking && (s.turn_owner == 0 || s.turn_owner == uid)) {
        s.turn_owner = uid;
        s.turn_until_ms = std::max(s.turn_until_ms, t + VOICE_TURN_MS);
    } else if (asking) {
        s.turn_asker = uid;
    } else if (s.turn_asker == uid) {
        s.turn_asker = 0;
    }
    const bool fresh = voice_seq_counts(chunk.seq, mine.last_seq);
    if (fresh) {
        mine.last_seq = chunk.seq;
        if (chunk.mode >= 0)
            mine.mode = chunk.mode;
    }
    if (fresh && !chunk.pcm.isEmpty()) {
        const bool held_by_other = s.turn_owner != 0 && s.turn_owner != uid;
        // Speech takes a free turn or extends the speaker's own, but not while someone waits. If a
        // turn ends at 5000 and the other side asks at 4000, speech at 4500 does not move the end,
        // and the next exchange from 5000 on hands the turn over.
        if (chunk.turn_taking && !held_by_other && chunk.speech && s.turn_asker == 0) {
            s.turn_owner = uid;
            s.turn_until_ms = t + VOICE_TURN_MS;
        }
        if (!chunk.turn_taking || !held_by_other) {
            mine.frames.push_back({s.next_id++, chunk.pcm});
            while (mine.frames.size() > size_t(VOICE_BUFFER_FRAMES))
                mine.frames.pop_front();
        }
    }

    VoiceAnswer answer{s.turn_owner, s.turn_owner ? s.turn_until_ms : 0, theirs.mode, {}};
    // Frames are not removed by reading, so a repeated after value can fetch them again. Both
    // sides draw ids from one counter, which leaves gaps: with frames 4, 6 and 7, an after of 4
    // selects 6 and 7.
    for (const VoiceFrame &f : theirs.frames)
        if (f.id > chunk.after && answer.frames.size() < VOICE_FRAMES_PER_ANSWER)
            answer.frames << f;
    return answer;
}

// Counts channels that hold voice state, not all open ones; idle ones are included until a sweep
// drops them.
int MemoryLive::voice_channels_held()
{
    return int(voice.size());
}
