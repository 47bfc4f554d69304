#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// The live state of the town for one service process: who is in which room, where they stand,
// the requests between players (60 s lifetime), the notices waiting to be read, the open text
// and voice channels, and the counters behind the rate limits. Nothing here needs to survive a
// restart; durable things (friendships, blocks, messages) live in the `Store`. `MemoryLive` keeps
// it in this process; `RedisLive` keeps it in Redis, shared by several service processes.
//
// Rooms are numbered 1 to 4 per chapter and cohort ("adult" or "youth") and hold `capacity`
// players. A player counts as present while presence reports keep coming, at most `TTL_MS`
// apart. Time comes from the clock given at creation, so tests can step it.
class Live {
public:
    static constexpr qint64 TTL_MS = 10000;
    static constexpr qint64 REQUEST_MS = 60000;
    static constexpr int ROOMS = 4;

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

    Live(std::function<qint64()> clock_ms, int capacity)
        : clock(std::move(clock_ms))
        , room_capacity(capacity)
    {
    }
    virtual ~Live() = default;

    qint64 now() const { return clock(); }
    int capacity() const { return room_capacity; }

    // Counts one hit of `key` and says whether it stays within `limit` hits per `window_ms`.
    virtual bool allow(const QString &key, int limit, qint64 window_ms) = 0;
    // Hits of `key` within the window, without counting one.
    virtual int hits(const QString &key, qint64 window_ms) = 0;
    virtual void forget(const QString &key) = 0;

    // Puts the player into the room; false when it is full (the player is then in no room).
    virtual bool join(const Player &player) = 0;
    virtual void leave(qint64 uid) = 0;
    virtual std::optional<Player> player(qint64 uid) = 0;
    bool online(qint64 uid) { return player(uid).has_value(); }
    // Players present in each room of the chapter and cohort.
    virtual QList<Occupancy> occupancy(int chapter, const QString &cohort) = 0;
    // Records a position report; false when the player is in no room (or dropped out of it).
    virtual bool presence(qint64 uid, double x, double y, double fx, double fy) = 0;
    // The other players of the player's room, by id.
    virtual QList<Player> peers(qint64 uid) = 0;

    // A pending request of the same sender, target and kind is given back instead of a new one.
    virtual Request add_request(qint64 from, const QString &from_name, qint64 to,
                                const QString &kind) = 0;
    virtual QList<Request> requests_for(qint64 uid) = 0;
    virtual std::optional<Request> take_request(const QString &id, qint64 to) = 0;
    virtual void drop_requests_between(qint64 a, qint64 b) = 0;

    virtual void add_notice(qint64 uid, const Notice &notice) = 0;
    virtual QList<Notice> notices(qint64 uid) = 0;
    virtual void ack_notices(qint64 uid, const QStringList &ids) = 0;

    // Everything a presence report answers, after recording it: `present` false when the
    // player is in no room. `friends` are the ids whose online state is wanted.
    struct View {
        bool present = false;
        QList<Player> peers;
        QList<Request> requests;
        QList<Notice> notices;
        QList<Channel> channels;
        QHash<qint64, bool> online;
    };
    virtual View presence_view(qint64 uid, double x, double y, double fx, double fy,
                               const QList<qint64> &friends)
    {
        View v;
        v.present = presence(uid, x, y, fx, fy);
        if (!v.present)
            return v;
        v.peers = peers(uid);
        v.requests = requests_for(uid);
        v.notices = notices(uid);
        v.channels = channels_of(uid);
        for (qint64 f : friends)
            v.online.insert(f, online(f));
        return v;
    }

    // Opens a channel; an older channel of the same kind of either player closes.
    virtual Channel open_channel(const QString &kind, qint64 a, qint64 b) = 0;
    virtual QList<Channel> channels_of(qint64 uid) = 0;
    virtual std::optional<Channel> channel(const QString &id) = 0;
    virtual void end_channel(const QString &id) = 0;
    virtual void end_channels_between(qint64 a, qint64 b) = 0;

private:
    std::function<qint64()> clock;
    int room_capacity;
};

// The live state in this process's memory: one service process.
class MemoryLive : public Live {
public:
    explicit MemoryLive(std::function<qint64()> clock_ms, int capacity = 20);

    bool allow(const QString &key, int limit, qint64 window_ms) override;
    int hits(const QString &key, qint64 window_ms) override;
    void forget(const QString &key) override;
    bool join(const Player &player) override;
    void leave(qint64 uid) override;
    std::optional<Player> player(qint64 uid) override;
    QList<Occupancy> occupancy(int chapter, const QString &cohort) override;
    bool presence(qint64 uid, double x, double y, double fx, double fy) override;
    QList<Player> peers(qint64 uid) override;
    Request add_request(qint64 from, const QString &from_name, qint64 to,
                        const QString &kind) override;
    QList<Request> requests_for(qint64 uid) override;
    std::optional<Request> take_request(const QString &id, qint64 to) override;
    void drop_requests_between(qint64 a, qint64 b) override;
    void add_notice(qint64 uid, const Notice &notice) override;
    QList<Notice> notices(qint64 uid) override { return waiting.value(uid); }
    void ack_notices(qint64 uid, const QStringList &ids) override;
    Channel open_channel(const QString &kind, qint64 a, qint64 b) override;
    QList<Channel> channels_of(qint64 uid) override;
    std::optional<Channel> channel(const QString &id) override;
    void end_channel(const QString &id) override;
    void end_channels_between(qint64 a, qint64 b) override;

private:
    void expire();
    QString next_id();

    qint64 counter = 0;
    qint64 expired_at = 0;
    QHash<QString, std::deque<qint64>> rate;
    QHash<QString, QSet<qint64>> rooms; // room tag → players in it
    QHash<qint64, Player> players;
    QList<Request> pending;
    QHash<qint64, QList<Notice>> waiting;
    QMap<QString, Channel> open;
};
