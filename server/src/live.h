#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

// The operations every live store implements, listed once: `Live` declares them pure and each
// store overrides them all with KOLVEY_LIVE_OPERATIONS(KOLVEY_LIVE_OVERRIDE).
#define KOLVEY_LIVE_OPERATIONS(OP)                                                                 \
    /* Counts one hit of `key` and says whether it stays within `limit` hits per `window_ms`. */   \
    OP(bool, allow, (const QString &key, int limit, qint64 window_ms))                             \
    /* Hits of `key` within the window, without counting one. */                                   \
    OP(int, hits, (const QString &key, qint64 window_ms))                                          \
    /* Counts one hit of `key` unless it comes too soon: `free` hits within `window_ms` come at */ \
    /* any pace, each later one only `delay_ms` after the last, doubled for each hit past */       \
    /* `free`, at most `max_delay_ms`. 0 when counted, else the time left to wait. */              \
    OP(qint64, throttle,                                                                           \
       (const QString &key, int free, qint64 delay_ms, qint64 max_delay_ms, qint64 window_ms))     \
    /* Takes back the latest hit of `key`. */                                                      \
    OP(void, release, (const QString &key))                                                        \
    OP(void, forget, (const QString &key))                                                         \
    /* Marks a signed-out session, by its token's hash, for `keep_ms` for every process; false */  \
    /* when the mark could not be stored. */                                                       \
    OP(bool, revoke_session, (const QString &token_hash, qint64 keep_ms))                          \
    /* Whether such a mark stands; true also when the live store cannot tell. */                   \
    OP(bool, session_revoked, (const QString &token_hash))                                         \
    /* Notes, for every process, that the player's friends or blocks changed. */                   \
    OP(void, mark_circle, (qint64 uid))                                                            \
    /* When they last changed (0: not lately); the present time when the store cannot tell. */     \
    OP(qint64, circle_mark, (qint64 uid))                                                          \
    /* Puts the player into the room; false when it is full (the player is then in no room). */    \
    OP(bool, join, (const Player &player))                                                         \
    OP(void, leave, (qint64 uid))                                                                  \
    OP(std::optional<Player>, player, (qint64 uid))                                                \
    /* The player as last reported, also after lapsing or leaving, for CHANNEL_KEEP_MS after */    \
    /* that report; one who left stands in room number 0 (no room). */                             \
    OP(std::optional<Player>, last_seen, (qint64 uid))                                             \
    /* Players present in each open room of the chapter and cohort, by number. */                  \
    OP(QList<Occupancy>, occupancy, (int chapter, const QString &cohort))                          \
    /* Records a position report; false when the player is in no room (or dropped out of it). */   \
    OP(bool, presence, (qint64 uid, double x, double y, double fx, double fy))                     \
    /* The other players of the player's room, by id. */                                           \
    OP(QList<Player>, peers, (qint64 uid))                                                         \
    /* A pending request of the same sender, target and kind is given back, not a new one. */      \
    OP(Request, add_request,                                                                       \
       (qint64 from, const QString &from_name, qint64 to, const QString &kind))                    \
    OP(QList<Request>, requests_for, (qint64 uid))                                                 \
    OP(std::optional<Request>, take_request, (const QString &id, qint64 to))                       \
    OP(void, drop_requests_between, (qint64 a, qint64 b))                                          \
    OP(void, add_notice, (qint64 uid, const Notice &notice))                                       \
    OP(QList<Notice>, notices, (qint64 uid))                                                       \
    OP(void, ack_notices, (qint64 uid, const QStringList &ids))                                    \
    /* Opens a channel; an older channel of the same kind of either player closes. */              \
    OP(Channel, open_channel, (const QString &kind, qint64 a, qint64 b))                           \
    OP(QList<Channel>, channels_of, (qint64 uid))                                                  \
    OP(std::optional<Channel>, channel, (const QString &id))                                       \
    /* Ending a channel also drops its voice state. */                                             \
    OP(void, end_channel, (const QString &id))                                                     \
    OP(void, end_channels_between, (qint64 a, qint64 b))                                           \
    /* One voice exchange of `uid` on the channel `id`, as a whole (see VoiceChunk); nullopt */    \
    /* when `id` is not an open voice channel of `uid`. */                                         \
    OP(std::optional<VoiceAnswer>, voice_exchange,                                                 \
       (const QString &id, qint64 uid, const VoiceChunk &chunk))                                   \
    /* Channels whose voice state is held (tests). */                                              \
    OP(int, voice_channels_held, ())

#define KOLVEY_LIVE_PURE(type, name, params) virtual type name params = 0;
#define KOLVEY_LIVE_OVERRIDE(type, name, params) type name params override;

// The live state of the town for one service process: who is in which room, where they stand,
// the requests between players (60 s lifetime), the notices waiting to be read, the open text
// and voice channels with the voice relay's state, and the counters behind the rate limits. Nothing
// here needs to survive a restart; durable things (friendships, blocks, messages) live in the
// `Store`. `MemoryLive` keeps it in this process; `RedisLive` keeps it in Redis, shared by several
// service processes.
//
// Rooms are numbered from 1 per chapter and cohort ("adult" or "youth") and hold `capacity`
// players. Rooms 1 to `ROOMS` are always open; a higher room opens when a player joins it and
// closes once it has stood empty for `EMPTY_ROOM_MS`. A player counts as present while presence
// reports keep coming, at most `TTL_MS` apart. Time comes from the clock given at creation, so
// tests can step it.
class Live {
public:
    static constexpr qint64 TTL_MS = 10000;
    static constexpr qint64 REQUEST_MS = 60000;
    // An open channel outlives a short absence of either side (a lost connection, a restart of
    // the service): it stands while both were last seen at most this long ago.
    static constexpr qint64 CHANNEL_KEEP_MS = 30000;
    static constexpr int ROOMS = 4;
    static constexpr int MAX_ROOMS = 1000; // rooms per chapter and cohort, so listings stay short
    static constexpr qint64 EMPTY_ROOM_MS = 60000;

    struct RoomKey {
        int chapter = 1;
        QString cohort;
        int number = 1;
        bool operator==(const RoomKey &) const = default;
    };
    struct Player {
        qint64 uid = 0;
        QString username;
        int avatar = 0;
        RoomKey room;
        double x = 0, y = 0, fx = 0, fy = 1;
        qint64 seen_ms = 0;
        bool teacher = false; // an adult present in a youth room as its teacher
    };
    struct Request {
        QString id;
        qint64 from = 0;
        QString from_name;
        qint64 to = 0;
        QString kind;
        qint64 expires_ms = 0;
    };
    struct Notice {
        QString id;
        QString kind;
        QString username;
    };
    struct Channel {
        QString id;
        QString kind;
        qint64 a = 0, b = 0;
        qint64 other(qint64 uid) const { return uid == a ? b : a; }
    };
    struct Occupancy {
        int room = 0;
        int players = 0;
        int capacity = 0;
    };

    // The voice relay's state per voice channel: each side's last VOICE_BUFFER_FRAMES chunks
    // (numbered with ids rising per channel), the highest "seq" each side sent, and the turn.
    // An exchange is judged as a whole, so two processes serving the two sides never interleave:
    // the turn lapses at its time; a chunk whose seq counts (`voice_seq_counts`) is stored,
    // except under turn-taking while the other side holds the turn; speech under turn-taking
    // takes a free turn (or keeps its own) for VOICE_TURN_MS; then the other side's frames after
    // `after` are given, at most VOICE_FRAMES_PER_ANSWER, oldest first.
    static constexpr int VOICE_BUFFER_FRAMES = 8;
    static constexpr int VOICE_FRAMES_PER_ANSWER = 4;
    static constexpr qint64 VOICE_TURN_MS = 800;
    static constexpr qint64 VOICE_IDLE_MS = 60000; // a quiet channel's state is dropped after this
    // Whether a chunk with `seq` counts, after the sender's `last`. A sender has one exchange in
    // flight at a time, so the last seq again (or one just below it) is a repeated request. A seq
    // back at 1, or far below the last, is a new stream from the same player (the game started
    // again, another device) and starts the count over: holding it to the old count would drop
    // everything the player says until the new count passed the old one.
    static constexpr qint64 VOICE_SEQ_RESTART = 25;
    static bool voice_seq_counts(qint64 seq, qint64 last)
    {
        return seq > last || (seq < last && (seq == 1 || last - seq >= VOICE_SEQ_RESTART));
    }

    struct VoiceChunk {
        qint64 seq = 0;
        QByteArray pcm;      // empty when nothing is sent
        bool speech = false; // loud enough to take or keep the turn
        bool turn_taking = true;
        qint64 after = 0; // the highest frame id the sender holds
        // The sender's talk control is held: under turn-taking it asks for the next turn. While
        // it is pending the holder's speech no longer extends its turn, and when that turn
        // lapses it passes to the asker; a free turn is given at once. Let go, it is withdrawn.
        bool turn_request = false;
        int mode = -1; // the sender's voice mode, 0 to 2; -1 when not told
    };
    struct VoiceFrame {
        qint64 id = 0;
        QByteArray pcm;
    };
    struct VoiceAnswer {
        qint64 turn_owner = 0; // 0 when free
        qint64 turn_until_ms = 0;
        int partner_mode = -1; // the other side's last told voice mode; -1 when unknown
        QList<VoiceFrame> frames;
    };

    Live(std::function<qint64()> clock_ms, int capacity)
        : clock(std::move(clock_ms))
        , room_capacity(capacity)
    {
    }
    virtual ~Live() = default;

    qint64 now() const { return clock(); }
    int capacity() const { return room_capacity; }

    KOLVEY_LIVE_OPERATIONS(KOLVEY_LIVE_PURE)
    bool online(qint64 uid) { return player(uid).has_value(); }

    // Puts the player into the lowest room of their chapter and cohort with a free place (the
    // number in `player.room` is not read), opening a new room when every open one is full.
    // The room's number, or 0 when all `MAX_ROOMS` are full.
    int join_free(Player player)
    {
        const QList<Occupancy> open = occupancy(player.room.chapter, player.room.cohort);
        QHash<int, int> present;
        for (const Occupancy &o : open)
            present.insert(o.room, o.players);
        // Another process may take the last place of a room meanwhile: then the next room is
        // tried, a few times at most, as a store out of reach refuses every one.
        int misses = 0;
        for (int n = 1; n <= MAX_ROOMS && misses < 16; ++n) {
            if (present.value(n, 0) >= capacity())
                continue;
            player.room.number = n;
            if (join(player))
                return n;
            ++misses;
        }
        return 0;
    }

    // Everything a presence report answers, after recording it: `present` false when the
    // player is in no room. `friends` are the ids whose online state is wanted. With a
    // `session` (a token's hash) its sign-out mark is asked in the same exchange: `revoked`
    // when `session_revoked` would be true, and then nothing is recorded.
    struct View {
        bool revoked = false;
        qint64 circle_ms = 0; // the player's `circle_mark`
        bool present = false;
        // The room's players, by id; the viewer may be among them (the caller skips them).
        QList<Player> peers;
        // Nonzero when the store can tell: the same number means the same `peers`.
        qint64 peers_version = 0;
        QList<Request> requests;
        QList<Notice> notices;
        QList<Channel> channels;
        QHash<qint64, bool> online;
    };
    virtual View presence_view(qint64 uid, double x, double y, double fx, double fy,
                               const QList<qint64> &friends, const QString &session = {})
    {
        View v;
        v.circle_ms = circle_mark(uid);
        v.revoked = !session.isEmpty() && session_revoked(session);
        if (v.revoked)
            return v;
        v.present = presence(uid, x, y, fx, fy);
        if (!v.present)
            return v;
        v.peers = room_players(uid, &v.peers_version);
        v.requests = requests_for(uid);
        v.notices = notices(uid);
        v.channels = channels_of(uid);
        for (qint64 f : friends)
            v.online.insert(f, online(f));
        return v;
    }

protected:
    // The players of the player's room for a presence view, and their version (see `View`).
    virtual QList<Player> room_players(qint64 uid, qint64 *version)
    {
        *version = 0;
        return peers(uid);
    }

private:
    std::function<qint64()> clock;
    int room_capacity;
};

// The live state in this process's memory: one service process.
class MemoryLive : public Live {
public:
    explicit MemoryLive(std::function<qint64()> clock_ms, int capacity = 20);

    KOLVEY_LIVE_OPERATIONS(KOLVEY_LIVE_OVERRIDE)

protected:
    QList<Player> room_players(qint64 uid, qint64 *version) override;

private:
    // A room's players by id, and the list of those present as of its last change, shared by
    // every presence view until a player joins, leaves, lapses or moves.
    struct Room {
        std::set<qint64> ids;
        QList<Player> present;
        qint64 version = 0;     // 0: `present` to be made again
        qint64 valid_until = 0; // when the first of `present` lapses
    };
    void expire();
    // Notes that a room above ROOMS was in use at `at_ms`.
    void touch(const RoomKey &room, qint64 at_ms);
    QString next_id();
    void changed(const QString &tag);

    qint64 counter = 0;
    qint64 expired_at = 0;
    QHash<QString, std::deque<qint64>> rate;
    QHash<QString, qint64> revoked; // token hash → end of the mark
    QHash<qint64, qint64> circles;  // player → when their friends or blocks last changed
    QHash<QString, Room> rooms;     // room tag → its players
    QHash<qint64, Player> players;
    QHash<qint64, Player> lapsed; // players whose reports stopped, for CHANNEL_KEEP_MS
    QHash<qint64, QString> tags;  // player → their room's tag
    // Open rooms above ROOMS per "chapter:cohort", with when each was last in use.
    QHash<QString, std::map<int, qint64>> opened;
    qint64 versions = 0;
    QList<Request> pending;
    QHash<qint64, QList<Notice>> waiting;
    QMap<QString, Channel> open;
    struct VoiceSide {
        qint64 last_seq = -1;
        int mode = -1;
        std::deque<VoiceFrame> frames;
    };
    struct VoiceState {
        VoiceSide a, b;
        qint64 next_id = 1;
        qint64 turn_owner = 0;
        qint64 turn_until_ms = 0;
        qint64 turn_asker = 0; // the side waiting for the next turn; 0 for none
        qint64 active_ms = 0;
    };
    QHash<QString, VoiceState> voice; // channel id → relay state
};
