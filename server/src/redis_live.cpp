/*
 * Keeps the live state of rooms, requests, notices, channels and voice turns in Redis, so that
 * several processes can share it. Methods build commands and pass them through command or
 * pipeline, the one path to the connection, which is opened on first use and again after a break.
 * Where a decision and its write must not be split, the work is a Lua script. A failed command
 * comes back as a reply that is not ok, and readers choose their fallback: in-process limits,
 * revoked, or nothing found. The context and the parsed cache have no lock here, so calls must not
 * overlap across threads.
 */
#include "redis_live.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <hiredis/hiredis.h>

#include <vector>

namespace {

QByteArray num(qint64 n)
{
    return QByteArray::number(n);
}

// Redis Cluster picks the node from the text inside the braces, so the keys of one room land
// together. Chapter 3, cohort "a", room 2 gives "{r:3:a:2}", used in "kv:{r:3:a:2}:members" and
// "kv:{r:3:a:2}:players".
QByteArray room_tag(const Live::RoomKey &room)
{
    return "{r:" + num(room.chapter) + ':' + room.cohort.toUtf8() + ':' + num(room.number) + '}';
}

// The rooms above Live::ROOMS of a chapter and cohort that are open, each with when it was last in
// use.
QByteArray open_key(const Live::RoomKey &room)
{
    // The room number is left out: the rooms of a chapter and cohort share one sorted set with
    // their numbers as members, so callers may pass number 0.
    return "kv:{o:" + num(room.chapter) + ':' + room.cohort.toUtf8() + "}:open";
}

// User 7's room record is "kv:{u:7}:room"; the shared tag keeps one user's keys on one node.
QByteArray user_key(qint64 uid, const char *what)
{
    return "kv:{u:" + num(uid) + "}:" + what;
}
QByteArray session_key(const QString &token_hash)
{
    return "kv:{s:" + token_hash.toLatin1() + "}:revoked";
}
QByteArray channel_key(const QString &id)
{
    return "kv:{c:" + id.toUtf8() + '}';
}

// The same text goes to the room's players hash and to the user's own room key, and its names must
// match those parse_player reads. The time is stored as a double, exact for whole numbers up to
// 2^53.
QByteArray player_json(const Live::Player &p)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("uid"), p.uid},
                                     {QStringLiteral("username"), p.username},
                                     {QStringLiteral("avatar"), p.avatar},
                                     {QStringLiteral("chapter"), p.room.chapter},
                                     {QStringLiteral("cohort"), p.room.cohort},
                                     {QStringLiteral("number"), p.room.number},
                                     {QStringLiteral("x"), p.x},
                                     {QStringLiteral("y"), p.y},
                                     {QStringLiteral("fx"), p.fx},
                                     {QStringLiteral("fy"), p.fy},
                                     {QStringLiteral("seen"), double(p.seen_ms)},
                                     {QStringLiteral("teacher"), p.teacher}})
        .toJson(QJsonDocument::Compact);
}

// Text that is empty or not a JSON object gives nullopt, so callers handle a missing key and an
// unreadable record alike. A field absent from a filled object reads as zero, false or an empty
// string.
std::optional<Live::Player> parse_player(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    if (o.isEmpty())
        return std::nullopt;
    Live::Player p;
    p.uid = o.value(u"uid").toInteger();
    p.username = o.value(u"username").toString();
    p.avatar = o.value(u"avatar").toInt();
    p.room = {o.value(u"chapter").toInt(), o.value(u"cohort").toString(),
              o.value(u"number").toInt()};
    p.x = o.value(u"x").toDouble();
    p.y = o.value(u"y").toDouble();
    p.fx = o.value(u"fx").toDouble();
    p.fy = o.value(u"fy").toDouble();
    p.seen_ms = qint64(o.value(u"seen").toDouble());
    p.teacher = o.value(u"teacher").toBool();
    return p;
}

QByteArray request_json(const Live::Request &r)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), r.id},
                                     {QStringLiteral("from"), r.from},
                                     {QStringLiteral("name"), r.from_name},
                                     {QStringLiteral("to"), r.to},
                                     {QStringLiteral("kind"), r.kind},
                                     {QStringLiteral("expires"), double(r.expires_ms)}})
        .toJson(QJsonDocument::Compact);
}

// Has no failure value: unreadable text gives a request with an expiry of 0, which callers then
// treat as expired.
Live::Request parse_request(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    return {o.value(u"id").toString(),   o.value(u"from").toInteger(),
            o.value(u"name").toString(), o.value(u"to").toInteger(),
            o.value(u"kind").toString(), qint64(o.value(u"expires").toDouble())};
}

constexpr qint64 KEEP_MS = 10 * 60 * 1000; // Redis expiry of keys nobody touches any more

} // namespace

// Connects to nothing yet: the first command does. The in-process limiter is given this object's
// now(), so both counters run on the same clock when one stands in for the other.
RedisLive::RedisLive(std::function<qint64()> clock_ms, int capacity, QString h, int p)
    : Live(std::move(clock_ms), capacity)
    , host(std::move(h))
    , port(p)
    , local_limits([this] { return now(); }, capacity)
{
}

RedisLive::~RedisLive()
{
    if (context)
        redisFree(context);
}

bool RedisLive::parse_url(const QString &url, QString *h, int *p)
{
    const QUrl parsed(url);
    if (parsed.scheme() != u"redis" || parsed.host().isEmpty())
        return false;
    *h = parsed.host();
    *p = parsed.port(6379);
    return true;
}

// The PING goes through pipeline, so asking also opens or reopens the connection.
bool RedisLive::connected()
{
    return command({"PING"}).ok;
}

bool RedisLive::open_connection()
{
    if (context)
        return true;
    // One second, used for connecting and then for reads and writes, so a stalled server ends in a
    // failed reply and not in a hang.
    const timeval timeout{1, 0};
    context = redisConnectWithTimeout(host.toUtf8().constData(), port, timeout);
    if (!context || context->err) {
        // hiredis reports a failed connect in a context that still has to be freed; the null
        // pointer then makes the next attempt start afresh.
        if (context)
            redisFree(context);
        context = nullptr;
        return false;
    }
    redisSetTimeout(context, timeout);
    // The reader keeps its buffer between replies: a room's records pass its default limit
    // (16 KiB) and it would be freed and grown again for every presence report.
    context->reader->maxbuf = 0;
    return true;
}

// Only formats the command into the context's output buffer, copying the arguments; nothing is
// sent until redisGetReply is called. Lengths go along with the pointers so that values holding
// zero bytes, such as voice pcm, pass whole.
void RedisLive::append(const QList<QByteArray> &args)
{
    std::vector<const char *> argv;
    std::vector<size_t> lengths;
    for (const QByteArray &a : args) {
        argv.push_back(a.constData());
        lengths.push_back(size_t(a.size()));
    }
    redisAppendCommandArgv(context, int(argv.size()), argv.data(), lengths.data());
}

RedisLive::Reply RedisLive::command(const QList<QByteArray> &args)
{
    return pipeline({args}).value(0);
}

// Copies what it keeps, since pipeline frees the hiredis reply right afterwards.
RedisLive::Reply RedisLive::read_reply(redisReply *reply)
{
    Reply out;
    out.ok = reply->type != REDIS_REPLY_ERROR;
    out.nil = reply->type == REDIS_REPLY_NIL;
    if (reply->type == REDIS_REPLY_INTEGER)
        out.integer = reply->integer;
    if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS)
        out.text = QByteArray(reply->str, qsizetype(reply->len));
    if (reply->type == REDIS_REPLY_ARRAY)
        for (size_t i = 0; i < reply->elements; ++i) {
            const redisReply *e = reply->element[i];
            // A nil element becomes an empty array and is not skipped, so that items keep the
            // positions of the fields asked for, which channel and presence_view rely on.
            out.items << (e->type == REDIS_REPLY_STRING    ? QByteArray(e->str, qsizetype(e->len))
                          : e->type == REDIS_REPLY_INTEGER ? QByteArray::number(e->integer)
                                                           : QByteArray());
        }
    return out;
}

// Sends the commands together and returns one reply per command in the same order, even after a
// failure, so callers may index the result by command. An empty list returns at once without a
// connection.
QList<RedisLive::Reply> RedisLive::pipeline(const QList<QList<QByteArray>> &commands)
{
    QList<Reply> out(commands.size());
    // A connection found broken is opened again and everything sent once more.
    for (int attempt = 0; attempt < 2 && !commands.isEmpty(); ++attempt) {
        if (!open_connection())
            return out;
        for (const QList<QByteArray> &args : commands)
            append(args);
        qsizetype i = 0;
        for (; i < commands.size(); ++i) {
            void *raw = nullptr;
            // The first call flushes the buffered commands, the later ones read on. An error
            // answered by Redis still counts as a reply; the loop breaks only when the connection
            // fails or times out.
            if (redisGetReply(context, &raw) != REDIS_OK || !raw)
                break;
            out[i] = read_reply(static_cast<redisReply *>(raw));
            freeReplyObject(raw);
        }
        if (i == commands.size())
            return out;
        // Replies still unread could be taken for those of later commands, so the connection is
        // dropped. Those already gathered are cleared, because the whole list is sent again.
        redisFree(context);
        context = nullptr;
        out = QList<Reply>(commands.size());
    }
    return out;
}

// Parses a record only when its bytes differ from those last seen for the user, so a change
// written by another process is picked up without any signal. The pointer leads into the cache and
// holds only until the next call, which may replace or clear entries; unreadable text gives null.
const Live::Player *RedisLive::cached_player(qint64 uid, const QByteArray &record)
{
    // In a room of 40 each record is read 39 times for each time it is written.
    if (parsed.size() > 100000)
        parsed.clear();
    auto it = parsed.find(uid);
    if (it == parsed.end() || it->record != record) {
        const auto p = parse_player(record);
        if (!p)
            return nullptr;
        it = parsed.insert(uid, {record, *p});
    }
    return &it->player;
}

// Empties the whole selected database, not only the "kv:" keys, so it must hold nothing else worth
// keeping. The parsed cache can stay, since it is matched on a record's bytes.
void RedisLive::clear_all()
{
    command({"FLUSHDB"});
}

// The shared counter keeps ids distinct across processes, and 48 random bits follow the dash:
// counter 12 gives "12-" and up to ten base-36 digits.
QString RedisLive::next_id()
{
    const Reply r = command({"INCR", "kv:ids"});
    return QString::number(r.integer) + u'-' +
           QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 36);
}

// A hit is counted in one script: the count and the new hit cannot be split by another
// process's hit (and it costs one exchange with Redis instead of five, on every scoring event).
const char *const ALLOW_SCRIPT = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1])
if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[2]) then
    return 0
end
redis.call('ZADD', KEYS[1], ARGV[3], ARGV[4])
redis.call('PEXPIRE', KEYS[1], ARGV[5])
return 1
)lua";

// Counts the hit and returns true when fewer than limit are left in the window. A refused hit is
// not stored, so it does not prolong the refusal: with limit 3 the fourth hit is refused until the
// oldest is window_ms old.
bool RedisLive::allow(const QString &key, int limit, qint64 window_ms)
{
    const QByteArray k = "kv:{l:" + key.toUtf8() + '}';
    const qint64 t = now();
    // Hits of one moment stay apart by a random tail.
    const QByteArray hit =
        num(t) + ':' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // The set expires a second after its window has passed, so keys nobody hits any more need no
    // cleaning.
    const Reply r = command({"EVAL", ALLOW_SCRIPT, "1", k, num(t - window_ms), num(limit), num(t),
                             hit, num(window_ms + 1000)});
    // Without Redis the hits are counted in this process alone.
    return r.ok ? r.integer == 1 : local_limits.allow(key, limit, window_ms);
}

// Counts without adding or removing. The "(" leaves out a hit exactly window_ms old, the same edge
// at which the script in allow drops it.
int RedisLive::hits(const QString &key, qint64 window_ms)
{
    const QByteArray k = "kv:{l:" + key.toUtf8() + '}';
    const Reply r = command({"ZCOUNT", k, "(" + num(now() - window_ms), "+inf"});
    return r.ok ? int(r.integer) : local_limits.hits(key, window_ms);
}

// As ALLOW_SCRIPT, with the wait after the last hit growing past the free ones.
const char *const THROTTLE_SCRIPT = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1])
local past = redis.call('ZCARD', KEYS[1]) - tonumber(ARGV[2])
if past >= 0 then
    local last = redis.call('ZRANGE', KEYS[1], -1, -1, 'WITHSCORES')
    local wait = math.min(tonumber(ARGV[4]), tonumber(ARGV[3]) * 2 ^ math.min(past, 40))
    local left = tonumber(last[2]) + wait - tonumber(ARGV[5])
    if left > 0 then
        return left
    end
end
redis.call('ZADD', KEYS[1], ARGV[5], ARGV[6])
redis.call('PEXPIRE', KEYS[1], ARGV[7])
return 0
)lua";

// Returns 0 when the hit is counted, otherwise the milliseconds still to wait; a refused hit is
// not stored, so the wait does not restart. The wait doubles with each stored hit past the free
// ones, up to max_delay_ms: with free 3 and delay_ms 1000, the fourth hit must come 1000 ms after
// the third, the fifth 2000 ms after the fourth, the sixth 4000 ms after the fifth.
qint64 RedisLive::throttle(const QString &key, int free, qint64 delay_ms, qint64 max_delay_ms,
                           qint64 window_ms)
{
    const QByteArray k = "kv:{l:" + key.toUtf8() + '}';
    const qint64 t = now();
    const QByteArray hit =
        num(t) + ':' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const Reply r = command({"EVAL", THROTTLE_SCRIPT, "1", k, num(t - window_ms), num(free),
                             num(delay_ms), num(max_delay_ms), num(t), hit, num(window_ms + 1000)});
    return r.ok ? qint64(r.integer)
                : local_limits.throttle(key, free, delay_ms, max_delay_ms, window_ms);
}

// Takes back the newest hit, as ZPOPMAX removes the highest score. The local limiter is touched
// only when Redis fails, which is also when hits are counted there.
void RedisLive::release(const QString &key)
{
    if (!command({"ZPOPMAX", "kv:{l:" + key.toUtf8() + '}'}).ok)
        local_limits.release(key);
}

// Clears both counters whatever Redis answers: hits counted locally during an outage could
// otherwise come back into force at the next one.
void RedisLive::forget(const QString &key)
{
    command({"DEL", "kv:{l:" + key.toUtf8() + '}'});
    local_limits.forget(key);
}

// The value is the time the revocation ends by the clock of now(), which revoked compares; Redis's
// own expiry comes KEEP_MS later and only clears up. Returns false when the mark could not be
// stored.
bool RedisLive::revoke_session(const QString &token_hash, qint64 keep_ms)
{
    return command(
               {"SET", session_key(token_hash), num(now() + keep_ms), "PX", num(keep_ms + KEEP_MS)})
        .ok;
}

bool RedisLive::session_revoked(const QString &token_hash)
{
    return revoked(command({"GET", session_key(token_hash)}));
}

// Without an answer from Redis the session counts as revoked. A missing mark means not revoked,
// and a mark whose time has passed no longer counts even while its key is still there.
bool RedisLive::revoked(const Reply &mark) const
{
    return !mark.ok || (!mark.nil && mark.text.toLongLong() > now());
}

void RedisLive::mark_circle(qint64 uid)
{
    command({"SET", user_key(uid, "circle"), num(now()), "PX", num(KEEP_MS)});
}

qint64 RedisLive::circle_mark(qint64 uid)
{
    return circle_time(command({"GET", user_key(uid, "circle")}));
}

// No mark reads as 0, which is also the answer once a mark has expired, KEEP_MS after it was set.
// When Redis fails the result is the present moment, which reads as a mark just made.
qint64 RedisLive::circle_time(const Reply &mark) const
{
    return !mark.ok ? now() : mark.nil ? 0 : mark.text.toLongLong();
}

// Rooms 1 to ROOMS are listed even when empty, higher ones only while they are in the open set.
// One exchange fetches that set and a second counts the members of the listed rooms together.
QList<Live::Occupancy> RedisLive::occupancy(int chapter, const QString &cohort)
{
    // Rooms last in use before the cut have stood empty long enough: a room with a player
    // present was in use within TTL_MS, so no open room is dropped.
    const QByteArray open = open_key({chapter, cohort, 0});
    const qint64 t = now();
    const QList<Reply> listed =
        pipeline({{"ZREMRANGEBYSCORE", open, "-inf", "(" + num(t - TTL_MS - EMPTY_ROOM_MS)},
                  {"ZRANGE", open, "0", "-1"}});
    QList<int> numbers;
    for (int n = 1; n <= ROOMS; ++n)
        numbers << n;
    // Numbers up to ROOMS are passed over, as they are already in the list and would appear twice.
    for (const QByteArray &n : listed.value(1).items)
        if (const int number = n.toInt(); number > ROOMS && number <= MAX_ROOMS)
            numbers << number;
    std::sort(numbers.begin(), numbers.end());
    QList<QList<QByteArray>> counts;
    // Counts by time and not by the size of the set, because players who stopped reporting stay in
    // it until a later join clears them out.
    for (int n : numbers)
        counts.append({"ZCOUNT", "kv:" + room_tag({chapter, cohort, n}) + ":members",
                       "(" + num(t - TTL_MS), "+inf"});
    const QList<Reply> got = pipeline(counts);
    QList<Occupancy> out;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        out << Occupancy{numbers.at(i), int(got.value(i).integer), capacity()};
    return out;
}

// Taking a place is one script, run by Redis as a whole: between counting the room and adding
// the player no other process can take the same last place. Both keys carry the room's tag, so
// a cluster runs it on the room's node.
const char *const JOIN_SCRIPT = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[2])
if not redis.call('ZSCORE', KEYS[1], ARGV[4]) and redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[3]) then
    return 0
end
redis.call('ZADD', KEYS[1], ARGV[1], ARGV[4])
redis.call('HSET', KEYS[2], ARGV[4], ARGV[5])
redis.call('PEXPIRE', KEYS[1], ARGV[6])
redis.call('PEXPIRE', KEYS[2], ARGV[6])
return 1
)lua";

// The old room is left first, so after a refusal, for a full room or a failed command, the player
// is in no room. The user's own room key is written only once the place is taken, and it is what
// player, leave and presence go by.
bool RedisLive::join(const Player &player)
{
    leave(player.uid);
    const QByteArray tag = room_tag(player.room);
    Player p = player;
    p.seen_ms = now();
    const QByteArray json = player_json(p);
    const Reply taken = command({"EVAL", JOIN_SCRIPT, "2", "kv:" + tag + ":members",
                                 "kv:" + tag + ":players", num(p.seen_ms), num(p.seen_ms - TTL_MS),
                                 num(capacity()), num(p.uid), json, num(KEEP_MS)});
    if (!taken.ok || taken.integer != 1)
        return false;
    QList<QList<QByteArray>> after{{"SET", user_key(p.uid, "room"), json, "PX", num(KEEP_MS)}};
    // GT lets the time move only forward, so a late write from another process cannot make the
    // room look longer idle; a room not yet in the set is added.
    if (p.room.number > ROOMS)
        after.append({"ZADD", open_key(p.room), "GT", num(p.seen_ms), num(p.room.number)});
    pipeline(after);
    return true;
}

// Finds the room from the user's own record; without one there is no place to give up and only the
// last DEL runs.
void RedisLive::leave(qint64 uid)
{
    const Reply r = command({"GET", user_key(uid, "room")});
    if (const auto p = parse_player(r.text)) {
        const QByteArray tag = room_tag(p->room);
        const QByteArray members = "kv:" + tag + ":members";
        // The count comes after the removal in the same pipeline, so it no longer includes this
        // user. Backdating an empty room by TTL_MS puts its closing EMPTY_ROOM_MS from now, and XX
        // keeps a room already closed from being listed again.
        const QList<Reply> left =
            pipeline({{"ZREM", members, num(uid)},
                      {"HDEL", "kv:" + tag + ":players", num(uid)},
                      {"ZCOUNT", members, "(" + num(now() - TTL_MS), "+inf"}});
        // A room left empty closes a minute from now; the time kept is that of a last report.
        if (p->room.number > ROOMS && left.value(2).ok && left.value(2).integer == 0)
            command({"ZADD", open_key(p->room), "XX", num(now() - TTL_MS), num(p->room.number)});
        // Stays behind when the room record is deleted below, so that last_seen can still tell
        // when the user went.
        command({"SET", user_key(uid, "left"), num(now()), "PX", num(CHANNEL_KEEP_MS)});
    }
    command({"DEL", user_key(uid, "room")});
}

// A record older than TTL_MS counts as absent although its key stays in Redis for KEEP_MS after
// the last report.
std::optional<Live::Player> RedisLive::player(qint64 uid)
{
    const auto p = parse_player(command({"GET", user_key(uid, "room")}).text);
    if (!p || p->seen_ms + TTL_MS < now())
        return std::nullopt;
    return p;
}

// Accepts a room record or a leaving time up to CHANNEL_KEEP_MS old. After leave the result
// carries only the uid, the time and room number 0, so its position and name mean nothing.
std::optional<Live::Player> RedisLive::last_seen(qint64 uid)
{
    auto p = parse_player(command({"GET", user_key(uid, "room")}).text);
    if (!p) {
        const Reply left = command({"GET", user_key(uid, "left")});
        if (!left.ok || left.nil)
            return std::nullopt;
        p = Player{};
        p->uid = uid;
        p->room.number = 0;
        p->seen_ms = left.text.toLongLong();
    }
    if (p->seen_ms + CHANNEL_KEEP_MS < now())
        return std::nullopt;
    return p;
}

// Refuses a user without a current record: someone who lapsed has to join again, since the check
// for a free place is made there.
bool RedisLive::presence(qint64 uid, double x, double y, double fx, double fy)
{
    auto p = player(uid);
    if (!p)
        return false;
    p->x = x;
    p->y = y;
    p->fx = fx;
    p->fy = fy;
    p->seen_ms = now();
    const QByteArray tag = room_tag(p->room);
    const QByteArray json = player_json(*p);
    // Three copies go out together: the score decides who is counted, the hash entry is what peers
    // read, and the user's own key is what the next report starts from.
    QList<QList<QByteArray>> report{{"ZADD", "kv:" + tag + ":members", num(p->seen_ms), num(uid)},
                                    {"HSET", "kv:" + tag + ":players", num(uid), json},
                                    {"SET", user_key(uid, "room"), json, "PX", num(KEEP_MS)}};
    if (p->room.number > ROOMS)
        report.append({"ZADD", open_key(p->room), "GT", num(p->seen_ms), num(p->room.number)});
    pipeline(report);
    return true;
}

// Writes nothing, and returns an empty list when the user has lapsed. The sorted set gives the ids
// still in time and one HMGET their records; a record gone in between comes back empty and is
// skipped.
QList<Live::Player> RedisLive::peers(qint64 uid)
{
    QList<Player> out;
    const auto self = player(uid);
    if (!self)
        return out;
    const QByteArray tag = room_tag(self->room);
    const Reply ids =
        command({"ZRANGEBYSCORE", "kv:" + tag + ":members", "(" + num(now() - TTL_MS), "+inf"});
    QList<QByteArray> args{"HMGET", "kv:" + tag + ":players"};
    for (const QByteArray &id : ids.items)
        if (id.toLongLong() != uid)
            args << id;
    // Two entries are the command and key alone, and Redis answers HMGET without a field with an
    // error.
    if (args.size() == 2)
        return out;
    for (const QByteArray &json : command(args).items)
        if (const auto p = parse_player(json))
            out << *p;
    std::sort(out.begin(), out.end(),
              [](const Player &a, const Player &b) { return a.uid < b.uid; });
    return out;
}

// Reading also tidies: expired entries are deleted one by one, because the expiry set on the hash
// removes it only as a whole. The rest are sorted with the soonest to expire first.
QList<Live::Request> RedisLive::live_requests(qint64 uid)
{
    QList<Request> out;
    const Reply all = command({"HVALS", user_key(uid, "requests")});
    for (const QByteArray &json : all.items) {
        const Request r = parse_request(json);
        if (r.expires_ms > now())
            out << r;
        else
            command({"HDEL", user_key(uid, "requests"), r.id.toUtf8()});
    }
    std::sort(out.begin(), out.end(),
              [](const Request &a, const Request &b) { return a.expires_ms < b.expires_ms; });
    return out;
}

// Asking again returns the waiting request with its old id and expiry, so repeats neither pile up
// nor prolong it.
Live::Request RedisLive::add_request(qint64 from, const QString &from_name, qint64 to,
                                     const QString &kind)
{
    for (const Request &r : live_requests(to))
        if (r.from == from && r.kind == kind)
            return r;
    Request r{next_id(), from, from_name, to, kind, now() + REQUEST_MS};
    command({"HSET", user_key(to, "requests"), r.id.toUtf8(), request_json(r)});
    // Restarted with each new request, so the hash outlasts its newest entry by KEEP_MS.
    command({"PEXPIRE", user_key(to, "requests"), num(REQUEST_MS + KEEP_MS)});
    return r;
}

QList<Live::Request> RedisLive::requests_for(qint64 uid)
{
    return live_requests(uid);
}

// The text is fetched first because HDEL does not return it. An expired request is removed too but
// not given, and an id addressed to somebody else is not found, as only the hash of "to" is
// searched.
std::optional<Live::Request> RedisLive::take_request(const QString &id, qint64 to)
{
    const Reply r = command({"HGET", user_key(to, "requests"), id.toUtf8()});
    if (r.nil)
        return std::nullopt;
    // Whoever deletes the entry takes the request: a second process answering at the same
    // moment finds nothing to delete.
    if (command({"HDEL", user_key(to, "requests"), id.toUtf8()}).integer != 1)
        return std::nullopt;
    const Request request = parse_request(r.text);
    if (request.expires_ms <= now())
        return std::nullopt;
    return request;
}

// A request lies in the hash of the user it is addressed to, so a's hash is searched for b's
// requests and b's for a's.
void RedisLive::drop_requests_between(qint64 a, qint64 b)
{
    for (auto [to, from] : {std::pair{a, b}, std::pair{b, a}})
        for (const Request &r : live_requests(to))
            if (r.from == from)
                command({"HDEL", user_key(to, "requests"), r.id.toUtf8()});
}

// The id is the hash field, so adding the same id again replaces the notice.
void RedisLive::add_notice(qint64 uid, const Notice &notice)
{
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("id"), notice.id},
                                  {QStringLiteral("kind"), notice.kind},
                                  {QStringLiteral("username"), notice.username}})
            .toJson(QJsonDocument::Compact);
    command({"HSET", user_key(uid, "notices"), notice.id.toUtf8(), json});
    // 24 * 3600 * 1000 is 86,400,000 ms, one day; each new notice restarts it for the user's older
    // ones too.
    command({"PEXPIRE", user_key(uid, "notices"), num(24 * 3600 * 1000)});
}

// Reading removes nothing: a notice is given again until ack_notices names it or the hash expires.
// The order is whatever HVALS gives.
QList<Live::Notice> RedisLive::notices(qint64 uid)
{
    QList<Notice> out;
    for (const QByteArray &json : command({"HVALS", user_key(uid, "notices")}).items) {
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        out << Notice{o.value(u"id").toString(), o.value(u"kind").toString(),
                      o.value(u"username").toString()};
    }
    return out;
}

void RedisLive::ack_notices(qint64 uid, const QStringList &ids)
{
    for (const QString &id : ids)
        command({"HDEL", user_key(uid, "notices"), id.toUtf8()});
}

// First ends the channels of this kind that either side still has, while other kinds are left
// alone. The loop runs over a list of its own, so end_channel can change the sets meanwhile.
Live::Channel RedisLive::open_channel(const QString &kind, qint64 a, qint64 b)
{
    for (qint64 uid : {a, b})
        for (const Channel &c : channels_of(uid))
            if (c.kind == kind)
                end_channel(c.id);
    Channel c{kind + u'-' + next_id(), kind, a, b};
    // Written before the users' sets name the id, because channels_of removes an id whose hash it
    // cannot find.
    command({"HSET", channel_key(c.id), "kind", kind.toUtf8(), "a", num(a), "b", num(b)});
    for (qint64 uid : {a, b})
        command({"SADD", user_key(uid, "channels"), c.id.toUtf8()});
    return c;
}

// HMGET answers with three items even for a missing key, so an empty kind is the sign that the
// channel is gone.
std::optional<Live::Channel> RedisLive::channel(const QString &id)
{
    const Reply r = command({"HMGET", channel_key(id), "kind", "a", "b"});
    if (r.items.size() != 3 || r.items.at(0).isEmpty())
        return std::nullopt;
    return Channel{id, QString::fromUtf8(r.items.at(0)), r.items.at(1).toLongLong(),
                   r.items.at(2).toLongLong()};
}

// An id whose channel no longer exists is dropped from the user's set on the way.
QList<Live::Channel> RedisLive::channels_of(qint64 uid)
{
    QList<Channel> out;
    for (const QByteArray &id : command({"SMEMBERS", user_key(uid, "channels")}).items) {
        if (const auto c = channel(QString::fromUtf8(id)))
            out << *c;
        else
            command({"SREM", user_key(uid, "channels"), id});
    }
    std::sort(out.begin(), out.end(),
              [](const Channel &x, const Channel &y) { return x.id < y.id; });
    return out;
}

// The members are read before the DEL, which removes the record of who they are. The voice keys go
// with the channel, so their names must match those in voice_exchange.
void RedisLive::end_channel(const QString &id)
{
    if (const auto c = channel(id))
        for (qint64 uid : {c->a, c->b})
            command({"SREM", user_key(uid, "channels"), id.toUtf8()});
    const QByteArray key = channel_key(id);
    command({"DEL", key, key + ":voice", key + ":frames:a", key + ":frames:b"});
}

// Searching a's channels is enough, as open_channel enters a channel in the sets of both sides.
void RedisLive::end_channels_between(qint64 a, qint64 b)
{
    for (const Channel &c : channels_of(a))
        if (c.other(a) == b)
            end_channel(c.id);
}

// Reports a position and gathers what the client needs in at most three exchanges. The first
// decides whether the user may report, the second writes the report and reads the rest, the third
// acts on what that returned. A revoked, absent or lapsed user gets the view back after the first,
// with nothing written.
Live::View RedisLive::presence_view(qint64 uid, double x, double y, double fx, double fy,
                                    const QList<qint64> &friends, const QString &session)
{
    View v;
    QList<QList<QByteArray>> ask{{"GET", user_key(uid, "room")}, {"GET", user_key(uid, "circle")}};
    // Asked last, so its reply is at index 2, which is looked at only when a session was given.
    if (!session.isEmpty())
        ask.append({"GET", session_key(session)});
    const QList<Reply> asked = pipeline(ask);
    v.circle_ms = circle_time(asked.at(1));
    v.revoked = !session.isEmpty() && revoked(asked.at(2));
    auto p = parse_player(asked.at(0).text);
    if (v.revoked || !p || p->seen_ms + TTL_MS < now())
        return v;
    v.present = true;
    p->x = x;
    p->y = y;
    p->fx = fx;
    p->fy = fy;
    p->seen_ms = now();
    const QByteArray tag = room_tag(p->room);
    const QByteArray json = player_json(*p);
    // The room's records are read whole and judged by their own presence time: one exchange
    // less than asking the sorted set first, and records of lapsed players are swept here.
    QList<QList<QByteArray>> first{{"ZADD", "kv:" + tag + ":members", num(p->seen_ms), num(uid)},
                                   {"HSET", "kv:" + tag + ":players", num(uid), json},
                                   {"SET", user_key(uid, "room"), json, "PX", num(KEEP_MS)},
                                   {"HGETALL", "kv:" + tag + ":players"},
                                   {"HVALS", user_key(uid, "requests")},
                                   {"HVALS", user_key(uid, "notices")},
                                   {"SMEMBERS", user_key(uid, "channels")}};
    for (qint64 f : friends)
        first.append({"GET", user_key(f, "room")});
    // Last, so that the replies above keep their places.
    if (p->room.number > ROOMS)
        first.append({"ZADD", open_key(p->room), "GT", num(p->seen_ms), num(p->room.number)});
    // Replies 0 to 2 belong to the writes, 3 to the room's records, 4 to requests, 5 to notices
    // and 6 to channel ids; friends start at 7. A command put in between shifts the indices used
    // below.
    const QList<Reply> got = pipeline(first);
    // One moment for the checks below, so that friends, requests and peers are judged alike.
    const qint64 t = now();

    for (qsizetype i = 0; i < friends.size(); ++i) {
        const auto record = parse_player(got.value(7 + i).text);
        v.online.insert(friends.at(i), record && record->seen_ms + TTL_MS >= t);
    }
    // Expired requests are only passed over here; live_requests is what deletes them.
    for (const QByteArray &r : got.at(4).items) {
        const Request request = parse_request(r);
        if (request.expires_ms > t)
            v.requests << request;
    }
    std::sort(v.requests.begin(), v.requests.end(),
              [](const Request &a, const Request &b) { return a.expires_ms < b.expires_ms; });
    for (const QByteArray &n : got.at(5).items) {
        const QJsonObject o = QJsonDocument::fromJson(n).object();
        v.notices << Notice{o.value(u"id").toString(), o.value(u"kind").toString(),
                            o.value(u"username").toString()};
    }

    QList<QList<QByteArray>> second;
    QList<QByteArray> lapsed{"HDEL", "kv:" + tag + ":players"};
    const QList<QByteArray> &records = got.at(3).items;
    // HGETALL gives field and value in turn: the id at i and its JSON at i + 1.
    for (qsizetype i = 0; i + 1 < records.size(); i += 2) {
        const qint64 id = records.at(i).toLongLong();
        if (id == uid)
            continue;
        // A record falls into one of three ages: within TTL_MS the peer is shown, up to KEEP_MS it
        // is left out but kept, and beyond that its field is listed for deletion. The peer is
        // copied into the view before the next lookup can change the cache.
        const Player *peer = cached_player(id, records.at(i + 1));
        if (peer && peer->seen_ms + TTL_MS > t)
            v.peers << *peer;
        else if (peer && peer->seen_ms + KEEP_MS < t)
            lapsed << records.at(i);
    }
    std::sort(v.peers.begin(), v.peers.end(),
              [](const Player &a, const Player &b) { return a.uid < b.uid; });
    // Two entries are the bare command and key, with nobody to delete.
    if (lapsed.size() > 2)
        second << lapsed;
    const QList<QByteArray> channel_ids = got.at(6).items;
    for (const QByteArray &id : channel_ids)
        second.append({"HMGET", channel_key(QString::fromUtf8(id)), "kind", "a", "b"});
    const QList<Reply> more = pipeline(second);
    // When the deletion was sent it has reply 0, so the channels start at 1.
    qsizetype at = lapsed.size() > 2 ? 1 : 0;
    for (const QByteArray &id : channel_ids) {
        const Reply c = more.value(at++);
        if (c.items.size() == 3 && !c.items.at(0).isEmpty())
            v.channels << Channel{QString::fromUtf8(id), QString::fromUtf8(c.items.at(0)),
                                  c.items.at(1).toLongLong(), c.items.at(2).toLongLong()};
    }
    std::sort(v.channels.begin(), v.channels.end(),
              [](const Channel &a, const Channel &b) { return a.id < b.id; });
    return v;
}

// A voice exchange as one script: the channel's members and kind, the turn, the sender's last
// seq and both sides' frames are read and changed with no other exchange in between; whether the
// seq counts is `Live::voice_seq_counts`, written again in Lua. Every key
// carries the channel's tag, so a cluster runs it on the channel's node. Frames are stored as
// "<id>:<pcm>", newest last, trimmed to the buffer's length. The answer: the turn's owner and end,
// the other side's voice mode (-1 unknown), then id and pcm of each frame given; nothing when the
// channel is not a voice channel of the sender.
const char *const VOICE_SCRIPT = R"lua(
local c = redis.call('HMGET', KEYS[1], 'kind', 'a', 'b')
if c[1] ~= 'voice' or (c[2] ~= ARGV[1] and c[3] ~= ARGV[1]) then
    return false
end
local uid, now, seq = tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3])
local side = c[2] == ARGV[1] and 'a' or 'b'
local mine = side == 'a' and KEYS[3] or KEYS[4]
local theirs = side == 'a' and KEYS[4] or KEYS[3]
local other = side == 'a' and 'b' or 'a'
local s = redis.call('HMGET', KEYS[2], 'owner', 'until', 'seq_' .. side, 'ask', 'mode_' .. other)
local owner, till, last = tonumber(s[1]) or 0, tonumber(s[2]) or 0, tonumber(s[3]) or -1
local ask, their_mode = tonumber(s[4]) or 0, tonumber(s[5]) or -1
if owner ~= 0 and now >= till then
    owner, till = 0, 0
end
if owner == 0 and ask ~= 0 then
    owner, till, ask = ask, now + tonumber(ARGV[8]), 0
end
local asking = ARGV[13] == '1' and ARGV[6] == '1'
if asking and (owner == 0 or owner == uid) then
    owner, till = uid, math.max(till, now + tonumber(ARGV[8]))
elseif asking then
    ask = uid
elseif ask == uid then
    ask = 0
end
if seq > last or (seq < last and (seq == 1 or last - seq >= tonumber(ARGV[12]))) then
    redis.call('HSET', KEYS[2], 'seq_' .. side, ARGV[3])
    if tonumber(ARGV[14]) >= 0 then
        redis.call('HSET', KEYS[2], 'mode_' .. side, ARGV[14])
    end
    if ARGV[4] ~= '' then
        local held = owner ~= 0 and owner ~= uid
        local turns = ARGV[6] == '1'
        if turns and not held and ARGV[5] == '1' and ask == 0 then
            owner, till = uid, now + tonumber(ARGV[8])
        end
        if not turns or not held then
            local id = redis.call('HINCRBY', KEYS[2], 'next', 1)
            redis.call('RPUSH', mine, id .. ':' .. ARGV[4])
            redis.call('LTRIM', mine, -tonumber(ARGV[9]), -1)
        end
    end
end
redis.call('HSET', KEYS[2], 'owner', owner, 'until', till, 'ask', ask)
for _, key in ipairs({KEYS[2], KEYS[3], KEYS[4]}) do
    redis.call('PEXPIRE', key, ARGV[11])
end
local out, after, given = {owner, till, their_mode}, tonumber(ARGV[7]), 0
for _, f in ipairs(redis.call('LRANGE', theirs, 0, -1)) do
    local colon = string.find(f, ':', 1, true)
    local id = tonumber(string.sub(f, 1, colon - 1))
    if id > after and given < tonumber(ARGV[10]) then
        out[#out + 1] = id
        out[#out + 1] = string.sub(f, colon + 1)
        given = given + 1
    end
end
return out
)lua";

// Stores the sender's chunk and returns the other side's frames with ids above chunk.after. Frames
// are not removed when read, so a lost answer can be fetched again with the same after while they
// are still buffered. A chunk that repeats the last seq is not stored twice but still gets an
// answer.
std::optional<Live::VoiceAnswer> RedisLive::voice_exchange(const QString &id, qint64 uid,
                                                           const VoiceChunk &chunk)
{
    // With turn taking on, a chunk sent while the other side holds the turn is not stored. A turn
    // past its end goes first to whoever asked: if 7 holds it until 5000 and 9 asks at 4000, 9 is
    // noted, 7's speech alone no longer extends the turn, and the first exchange from 5000 on
    // hands it to 9 for VOICE_TURN_MS.
    const QByteArray key = channel_key(id);
    // The order must match the script: the four keys are KEYS[1] to KEYS[4], and from uid on come
    // ARGV[1] to ARGV[14], with the constants at 8 to 12. An argument added in the middle shifts
    // the rest.
    const Reply r = command({"EVAL",
                             VOICE_SCRIPT,
                             "4",
                             key,
                             key + ":voice",
                             key + ":frames:a",
                             key + ":frames:b",
                             num(uid),
                             num(now()),
                             num(chunk.seq),
                             chunk.pcm,
                             chunk.speech ? "1" : "0",
                             chunk.turn_taking ? "1" : "0",
                             num(chunk.after),
                             num(VOICE_TURN_MS),
                             num(VOICE_BUFFER_FRAMES),
                             num(VOICE_FRAMES_PER_ANSWER),
                             num(VOICE_IDLE_MS),
                             num(VOICE_SEQ_RESTART),
                             chunk.turn_request ? "1" : "0",
                             num(chunk.mode)});
    // The script's false arrives as nil without items, so a channel that is missing, not for voice
    // or not the sender's looks the same here as a failed call.
    if (!r.ok || r.items.size() < 3)
        return std::nullopt;
    VoiceAnswer answer{r.items.at(0).toLongLong(),
                       r.items.at(1).toLongLong(),
                       int(r.items.at(2).toLongLong()),
                       {}};
    // Items 0 to 2 are the owner, the end and the mode; the frames follow as id and pcm in turn.
    for (qsizetype i = 3; i + 1 < r.items.size(); i += 2)
        answer.frames << VoiceFrame{r.items.at(i).toLongLong(), r.items.at(i + 1)};
    return answer;
}

// Counts the ":voice" keys, which expire VOICE_IDLE_MS after a channel's last exchange, so idle
// channels drop out by themselves. KEYS goes through the whole database, and its cost grows with
// everything stored there.
int RedisLive::voice_channels_held()
{
    return int(command({"KEYS", "kv:{c:*}:voice"}).items.size());
}
