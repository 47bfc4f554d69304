#pragma once

#include "game.h"
#include "live.h"
#include "safety.h"
#include "store.h"
#include "voice_relay.h"

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Live;
class TokenDigest;

// One API call as the HTTP front hands it over: which endpoint, the action and pair of the
// query, the method, the body and the headers (names in lower case).
struct ApiRequest {
    bool account = false; // "/api/index.php" rather than "/kolvey/api/index.php"
    QString action;
    QString pair;
    bool post = false;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;
    QString peer; // the client's address, for the sign-in limits
};

struct ApiReply {
    QJsonObject json;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The answer already written as JSON text (the presence answer, the most frequent one);
    // when set it is sent instead of `json`.
    QByteArray text;
};

// The JSON API: every account, game and social action. Each answer is an object with "ok" and,
// on failure, "error" (and sometimes a "message" for the player); bad input of any shape gives
// an error answer, a storage failure "unavailable". Signing in hashes on a worker thread; all
// other actions answer at once.
class Api {
public:
    struct Settings {
        QStringList origins;   // pages allowed to use the session cookie for changes
        quint32 hash_time = 2; // argon2id cost
        quint32 hash_memory_kib = 19456;
        int events_per_10s = 60; // scoring events per player
        // Sign-ins per name within the window at any pace; each one after that waits twice as
        // long as the one before, from login_delay_ms up to login_delay_max_ms.
        int login_free_per_name = 5;
        qint64 login_delay_ms = 1000;
        qint64 login_delay_max_ms = 60000;
        // Sign-ins per address per window, failed or under way: a classroom behind one address
        // signs in at once.
        int login_limit_per_address = 100;
        qint64 login_window_ms = 15 * 60 * 1000;
        std::function<QDate()> today = [] { return QDate::currentDate(); };
        std::function<qint64()> now_s;
        // Scoring events are judged on a worker thread with a connection of its own, so that
        // a slow commit never holds up the other requests; empty runs them in place.
        QString database;
        int content_revision = 8;
    };

    Api(Store &store, Live &live, Game &game, Settings settings);
    ~Api();

    QCoro::Task<ApiReply> handle(ApiRequest request);

    static constexpr int MAX_TEXT = 300;
    static const QStringList PAIRS;

private:
    struct Caller {
        qint64 uid = 0;
        QString token_hash;
        QString bearer;
        bool mark_unasked = false; // a remembered session whose sign-out mark is still to be asked
    };

    // A request up to the point where a sign-in needs its password hash checked.
    struct LoginPlan {
        ApiReply reply; // the answer, unless `verify`
        bool verify = false;
        QString encoded;
        QByteArray password;
        QString name_key, address_key;
        std::optional<UserRow> user;
        std::function<ApiReply()> deferred; // work for the database worker instead
    };
    LoginPlan route(const ApiRequest &request);
    LoginPlan plan_login(const ApiRequest &request, const QJsonObject &body);
    ApiReply finish_login(const LoginPlan &plan, bool match);
    static QFuture<bool> verify_later(const QString &encoded, const QByteArray &password);
    QFuture<ApiReply> run_later(const std::function<ApiReply()> &work);
    // A scoring event waiting for the worker. The worker judges every event waiting when it
    // comes to the first one in one transaction, and each answer is given after that commit.
    struct QueuedEvent {
        qint64 uid = 0;
        QString pair, action;
        QJsonObject body;
        std::optional<ApiReply> reply; // set on the worker
    };
    ApiReply answer_on_worker(const std::shared_ptr<QueuedEvent> &event);
    void events_on_worker(std::vector<std::shared_ptr<QueuedEvent>> batch);
    ApiReply grant_session(const UserRow &user);
    ApiReply logout(const ApiRequest &request);
    Caller authenticate(const ApiRequest &request);
    ApiReply game_action(const ApiRequest &request, const Caller &caller, const QJsonObject &body);
    ApiReply social_action(const ApiRequest &request, const Caller &caller,
                           const QJsonObject &body);
    // The moderation page's actions ("moderation_…"): moderators only, changes by POST only.
    ApiReply moderation_action(const ApiRequest &request, const Caller &caller,
                               const QJsonObject &body);
    // Ends every session of a player on every process, as a sign-out does.
    void end_sessions_of(qint64 uid);
    // Sessions ended by kolvey-admin are seen through the database's count of endings, read at
    // most once a second: when it moves, every remembered session is checked again.
    void forget_ended_sessions();
    // Records the outcome of a sign-in (name, address, time) and gives the reply back.
    ApiReply note_sign_in(const ApiRequest &request, ApiReply reply);
    static QString room_name(const Live::RoomKey &room);

    // As remembered unless the live state's `circle_mark` (asked when `mark` is -1) is newer.
    QList<qint64> friends_of(qint64 uid, qint64 mark = -1);
    QSet<qint64> blocked_of(qint64 uid, qint64 mark = -1);
    // Forgets both players' friends and blocks here and marks them changed for every process.
    void circle_changed(qint64 a, qint64 b);
    QString name_of(qint64 uid);
    // The player's record for the safety rule, as the database and the live state hold it now;
    // `present` is the player's live record when the caller has it already. Nullopt when there
    // is no such account.
    std::optional<Safety::Record> record_of(qint64 uid);
    std::optional<Safety::Record> record_of(qint64 uid, const std::optional<Live::Player> &present);
    bool may_contact(qint64 a, qint64 b);
    // Whether an open channel still stands: both sides seen lately (Live::CHANNEL_KEEP_MS), and
    // allowed to reach each other as they stand, a side whose reports lapsed where it last stood.
    // A change of room or band ends it at once; a lapse alone only after that time.
    bool channel_stands(const Live::Channel &channel);
    // A side of a channel as channel_stands judges it; none when away too long.
    std::optional<Safety::Record> channel_side(qint64 uid);
    QDate date_now(); // settings.today(), asked at most once a second
    // After the player's band or room changed: their channels and the requests waiting for them
    // that the rule no longer allows are ended, and a player left in a room that no longer
    // takes them leaves it.
    void part_unsafe(qint64 uid);
    // Asks the rule about everything across the bands in a presence view, taking out of it (and
    // ending) what it no longer allows; players to leave out of the peers join `hidden`. False
    // when the viewer had to leave the room.
    bool judge_view(qint64 uid, Live::View &view, QSet<qint64> &hidden);
    // After the player's birth date was saved: the friend lists on both sides are read again.
    void band_changed(qint64 uid);
    const QByteArray &peer_text(const Live::Player &player);
    void forget_social(qint64 uid);
    // Players who shared a room or a channel: marked when they met (a join beside the other, a
    // channel opened, a leave while the other was there); a report needs such a meeting within
    // the last hour, or the two together now. Kept by this process, pruned by age.
    void mark_met(qint64 a, qint64 b);
    void mark_met_room(qint64 uid);
    bool met_lately(qint64 a, qint64 b);
    static constexpr qint64 MET_SECONDS = 3600;

    Store &store;
    Live &live;
    Game &game;
    Settings settings;

    struct Cached {
        qint64 at = 0;
        QList<qint64> friends;
        QSet<qint64> blocked;
    };
    QHash<qint64, Cached> social_cache;
    QHash<QPair<qint64, qint64>, qint64> met; // the pair, smaller id first → seconds
    QHash<qint64, QString> names;
    QDate date;
    qint64 date_at = 0;
    // Each player's part of the presence answer as last written, with what it was written from:
    // in a room of 40 every part is read 39 times for each time it changes.
    struct PeerText {
        QString username;
        int avatar = 0;
        double x = 0, y = 0, fx = 0, fy = 0;
        QByteArray text;
    };
    QHash<qint64, PeerText> peer_texts;
    // A room's peer list as written for a presence answer, by the live store's version of it:
    // the players' parts joined by commas, each player's part found by its start. A viewer
    // without blocks gets it with their own part cut out.
    struct RoomText {
        QByteArray text;
        QList<qint64> uids;
        QList<qsizetype> starts; // of each part, and one past the end
    };
    QHash<qint64, RoomText> room_texts;
    void append_peers(QByteArray &out, const Live::View &view, qint64 self,
                      const QSet<qint64> &blocked);
    std::unique_ptr<TokenDigest> token_digest; // hashes each request's token, on this thread
    std::mutex queue_mutex;
    std::deque<std::shared_ptr<QueuedEvent>> queued_events; // oldest first
    // Sessions looked up in the last seconds: token hash → user, when it was checked and when
    // it expires.
    static constexpr qint64 SESSION_CHECK_MS = 30000;
    static constexpr qint64 SOCIAL_CHECK_MS = 30000;
    struct Session {
        qint64 uid = 0;
        qint64 checked_ms = 0;
        qint64 expires_s = 0;
    };
    QHash<QString, Session> sessions;
    qint64 ends_checked_ms = 0;
    qint64 ends_seen = -1;
    QThreadPool worker;
    // Used on the worker thread only.
    std::unique_ptr<Store> worker_store;
    std::unique_ptr<Game> worker_game;
    std::function<ApiReply()> deferred_work; // handed from game_action to route
};
