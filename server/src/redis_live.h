#pragma once

#include "live.h"

#include <QByteArray>
#include <QList>

struct redisContext;
struct redisReply;

// The live state in Redis, shared by every service process behind the proxy. Keys carry a hash
// tag: a room's keys "{r:<chapter>:<cohort>:<number>}", a player's keys "{u:<id>}", so that a
// Redis cluster keeps each room (and each player's requests, notices and channels) on one node.
//
//   kv:{r:…}:members   sorted set: player id → last presence time
//   kv:{r:…}:players   hash: player id → the player's record (JSON)
//   kv:{u:N}:room      the player's room tag and record
//   kv:{u:N}:requests  hash: request id → request (JSON), for the target N
//   kv:{u:N}:notices   hash: notice id → notice (JSON)
//   kv:{u:N}:channels  set of channel ids; kv:{c:ID} hash of the channel
//   kv:{u:N}:circle    when the player's friends or blocks last changed
//   kv:{c:ID}:voice    hash: the voice relay's turn, next frame id and each side's last seq
//   kv:{c:ID}:frames:a|b  list: a side's last frames ("<id>:<pcm>"), newest last
//   kv:{l:KEY}         sorted set of the hits of a rate limit
//   kv:{s:HASH}:revoked  end time of a signed-out session's mark
//
// Presence and request lifetimes are judged by the service's clock (the scores and expiry
// times stored), so every process agrees; Redis expiry only clears what nobody reads any more.
// A voice exchange is one script, so the two sides of a channel may be served by different
// processes.
// Calls are made synchronously on a connection to a Redis on loopback (tens of microseconds);
// a lost connection is reopened on the next call, and a call that fails acts as if nothing was
// stored, except that the rate limits go on counting in this process meanwhile.
class RedisLive : public Live {
public:
    RedisLive(std::function<qint64()> clock_ms, int capacity, QString host, int port);
    ~RedisLive() override;

    // "redis://host:port"; false when the URL is not one.
    static bool parse_url(const QString &url, QString *host, int *port);
    bool connected();
    // Removes every key of the service (tests).
    void clear_all();

    KOLVEY_LIVE_OPERATIONS(KOLVEY_LIVE_OVERRIDE)
    // In two exchanges with Redis (three with channels open) instead of one per question.
    View presence_view(qint64 uid, double x, double y, double fx, double fy,
                       const QList<qint64> &friends, const QString &session = {}) override;

private:
    struct Reply {
        long long integer = 0;
        QByteArray text;
        QList<QByteArray> items;
        bool ok = false;
        bool nil = true;
    };
    // A command, sent again once on a fresh connection when the connection breaks.
    Reply command(const QList<QByteArray> &args);
    // Several commands sent at once, their replies in order (empty replies when the
    // connection fails); like `command`, sent again once on a broken connection.
    QList<Reply> pipeline(const QList<QList<QByteArray>> &commands);
    bool open_connection();
    void append(const QList<QByteArray> &args);
    static Reply read_reply(redisReply *reply);
    // Whether the reply to a GET of a session's mark says it was signed out (or cannot tell).
    bool revoked(const Reply &mark) const;
    // The time in the reply to a GET of a player's circle mark.
    qint64 circle_time(const Reply &mark) const;
    QString next_id();
    QList<Request> live_requests(qint64 uid);
    // The player of a room record, parsed again only when the record changed.
    const Player *cached_player(qint64 uid, const QByteArray &record);

    QString host;
    int port;
    redisContext *context = nullptr;
    struct Parsed {
        QByteArray record;
        Player player;
    };
    QHash<qint64, Parsed> parsed;
    // The rate limits' counts while Redis cannot be reached, for this process alone.
    MemoryLive local_limits;
};
