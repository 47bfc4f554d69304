#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// The live state of the town for one service process: who is in which room, where they stand,
// the requests between players (60 s lifetime), the notices waiting to be read, the open text
// and voice channels, and the counters behind the rate limits. Nothing here needs to survive a
// restart; durable things (friendships, blocks, messages) live in the `Store`.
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

    explicit Live(std::function<qint64()> clock_ms, int capacity = 20);

    qint64 now() const { return clock(); }
    int capacity() const { return room_capacity; }

    // Counts one hit of `key` and says whether it stays within `limit` hits per `window_ms`.
    bool allow(const QString &key, int limit, qint64 window_ms);
    // Hits of `key` within the window, without counting one.
    int hits(const QString &key, qint64 window_ms);
    void forget(const QString &key);

    // Puts the player into the room; false when it is full (the player is then in no room).
    bool join(const Player &player);
    void leave(qint64 uid);
    const Player *player(qint64 uid);
    bool online(qint64 uid);
    // Players present in each room of the chapter and cohort.
    QList<Occupancy> occupancy(int chapter, const QString &cohort);
    // Records a position report; false when the player is in no room (or dropped out of it).
    bool presence(qint64 uid, double x, double y, double fx, double fy);
    QList<Player> peers(qint64 uid);

    // A pending request of the same sender, target and kind is given back instead of a new one.
    Request add_request(qint64 from, const QString &from_name, qint64 to, const QString &kind);
    QList<Request> requests_for(qint64 uid);
    std::optional<Request> take_request(const QString &id, qint64 to);
    void drop_requests_between(qint64 a, qint64 b);

    void add_notice(qint64 uid, const Notice &notice);
    QList<Notice> notices(qint64 uid) const { return waiting.value(uid); }
    void ack_notices(qint64 uid, const QStringList &ids);

    // Opens a channel; an older channel of the same kind of either player closes.
    Channel open_channel(const QString &kind, qint64 a, qint64 b);
    QList<Channel> channels_of(qint64 uid) const;
    std::optional<Channel> channel(const QString &id) const;
    void end_channel(const QString &id);
    void end_channels_between(qint64 a, qint64 b);

private:
    void expire();
    QString next_id();

    std::function<qint64()> clock;
    int room_capacity;
    qint64 counter = 0;
    QHash<QString, std::deque<qint64>> rate;
    QHash<qint64, Player> players;
    QList<Request> pending;
    QHash<qint64, QList<Notice>> waiting;
    QMap<QString, Channel> open;
};
