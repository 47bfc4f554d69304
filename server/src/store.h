#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

// A storage failure: the database could not be reached or refused a statement. Every handler
// lets it travel up to the API boundary, which answers "unavailable" (never "login_required",
// which would sign the player out).
class StoreFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserRow {
    qint64 id = 0;
    QString username;
    QString password_hash;
    bool teacher = false;
    QString birth_date; // "" when not given yet
    int avatar = 0;
    bool has_avatar = false;
    std::optional<double> x, y;
    bool disabled = false;
    bool moderator = false;
    int rejected_messages = 0; // held messages of theirs that a moderator rejected
};

// A message held for review, with both players' names and the room it was written in
// ("chapter:cohort:number", "" when the sender was in none).
struct HeldRow {
    qint64 id = 0;
    QString channel;
    qint64 sender = 0;
    QString sender_name;
    int sender_rejected = 0; // the sender's messages rejected before
    qint64 recipient = 0;
    QString recipient_name;
    QString room;
    QString text;
    qint64 created_at = 0;
};

// One line of the record of what moderators did and of every sign-in: who acted (a moderator's
// id and name, 0 and the tool's name for kolvey-admin, or the name a sign-in gave), what, on
// whom, and from which address. Never a password or a token.
struct AuditRow {
    qint64 id = 0;
    qint64 at = 0;
    qint64 actor_id = 0;
    QString actor;
    QString action;
    qint64 target_id = 0;
    QString detail;
    QString address;
};

struct ReportRow {
    qint64 id = 0;
    qint64 reporter = 0;
    qint64 target = 0;
    QString reason;
    qint64 created_at = 0;
    qint64 resolved_at = 0;
    QString resolution;
};

struct MessageRow {
    qint64 id = 0;
    qint64 sender = 0;
    QString text;
    bool held = false; // read by `report_messages` only
};

// The durable data of the service: users, sessions, rounds, accepted events with their ids,
// scores, answer, quest and word progress, profiles, friendships, blocks, reports and chat
// messages. One database: SQLite (one file, WAL) on one machine, PostgreSQL past it; every
// statement is SQL that both accept. The schema is created and upgraded by numbered migrations.
//
// Statements run on the caller's thread and throw `StoreFailure` when the database fails; a
// `Transaction` groups several and rolls back unless committed. A statement with arguments is
// prepared once per connection and kept: each later run of the same text is one exchange with
// the database, which plans it once instead of every time.
class Store {
    struct Prepared;

public:
    // The rows or the count of one statement, read while it lives; when it goes the statement is
    // finished (an unread rest is dropped, SQLite's read ends) and its prepared form is free
    // for the next run of the same text.
    class Rows {
    public:
        Rows(Rows &&other) noexcept;
        Rows(const Rows &) = delete;
        Rows &operator=(const Rows &) = delete;
        Rows &operator=(Rows &&) = delete;
        ~Rows();

        bool next() { return query->next(); }
        QVariant value(int column) const { return query->value(column); }
        int numRowsAffected() const { return query->numRowsAffected(); }

    private:
        friend class Store;
        explicit Rows(std::shared_ptr<Prepared> kept);
        explicit Rows(std::unique_ptr<QSqlQuery> own);

        std::shared_ptr<Prepared> kept;
        std::unique_ptr<QSqlQuery> own;
        QSqlQuery *query = nullptr;
    };

    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // "sqlite:/path/to/kolvey.db" or "postgresql://user[:password]@host[:port]/database".
    bool open(const QString &url, QString *error);
    // SQLite only: leave the write-ahead log's checkpoints to `checkpoint`, called from a
    // thread of its own, so that a commit never waits for the database file to reach the disk.
    // A checkpoint empties the log once it passes WAL_LIMIT bytes.
    void checkpoint_elsewhere();
    void checkpoint();
    static constexpr qint64 WAL_LIMIT = 2 * 1024 * 1024;
    bool migrate(QString *error);
    int schema_version();
    static int latest_version();
    bool is_postgres() const { return postgres; }
    // Reopens a connection that was lost; true when the database answers.
    bool ensure_open();

    // One statement with positional "?" arguments; throws on failure.
    Rows run(const QString &sql, std::initializer_list<QVariant> args = {});
    // The next value of a named counter (ids of users, reports, messages), inside the caller's
    // transaction so that concurrent processes never hand out the same id.
    qint64 next_id(const QString &counter);

    // Inside another transaction of the same store it is a savepoint: rolling it back undoes
    // only its own statements, and committing it leaves them to the outer one.
    class Transaction {
    public:
        explicit Transaction(Store &store);
        ~Transaction();
        void commit();

    private:
        Store &store;
        int depth = 0; // transactions of the store open around this one
        bool done = false;
    };

    // Users.
    std::optional<UserRow> user(qint64 id);
    std::optional<UserRow> user_by_name(const QString &username);
    // Adds a user (the name is unique without regard to case); 0 when the name is taken.
    qint64 add_user(const QString &username, const QString &password_hash, bool teacher);
    void set_password(qint64 id, const QString &password_hash);
    void set_teacher(qint64 id, bool teacher);
    void set_moderator(qint64 id, bool moderator);
    // A disabled account cannot sign in, and its sessions no longer count.
    void set_disabled(qint64 id, bool disabled);
    void set_birth_date(qint64 id, const QString &date);
    void set_avatar(qint64 id, int avatar);
    void set_position(qint64 id, double x, double y);
    QList<UserRow> users();

    // Sessions, by the SHA-256 of the token.
    void add_session(const QString &token_hash, qint64 user, qint64 now, qint64 expires);
    // 0 when unknown or expired; `expires` gets the session's end.
    qint64 session_user(const QString &token_hash, qint64 now, qint64 *expires = nullptr);
    void remove_session(const QString &token_hash);
    void remove_expired_sessions(qint64 now);
    // Ends every session of the user and counts one more ending in `session_ends`, which every
    // service process watches to forget the sessions it remembers; gives the ended tokens' hashes
    // (for the live state's sign-out marks).
    QStringList end_sessions(qint64 user);
    qint64 session_ends();

    // Moderation.
    // A report keeps a copy of the pair's last REPORT_MESSAGES messages.
    static constexpr int REPORT_MESSAGES = 50;
    qint64 add_report(qint64 reporter, qint64 target, const QString &reason, qint64 now);
    QList<MessageRow> report_messages(qint64 report);
    QList<ReportRow> reports(bool open_only);
    bool resolve_report(qint64 id, const QString &resolution, qint64 now);
    // The review queue: messages held back, oldest first. Releasing one delivers it under a new
    // id (after everything its recipient has read); rejecting one deletes it and counts it on its
    // sender. Both give nullopt when the id is not a held message.
    QList<HeldRow> held_messages(int limit = 100000);
    std::optional<HeldRow> held_message(qint64 id);
    std::optional<HeldRow> release_message(qint64 id);
    std::optional<HeldRow> reject_message(qint64 id);
    void add_audit(const AuditRow &row);
    // The newest `limit` lines, oldest first.
    QList<AuditRow> audit(int limit);
    void remove_audit_before(qint64 time, const QString &action);

    // Friends and blocks.
    // The user's friends, in the order of their ids, and everyone blocked by or blocking them.
    struct Circle {
        QList<qint64> friends;
        QSet<qint64> blocked;
    };
    Circle circle(qint64 user);
    bool are_friends(qint64 a, qint64 b);
    // The birth date of each of the user's friends ("" when not given), by id.
    QHash<qint64, QString> friends_birth_dates(qint64 user);
    void add_friendship(qint64 a, qint64 b, qint64 now);
    void remove_friendship(qint64 a, qint64 b);
    void add_block(qint64 user, qint64 target, const QString &reason, qint64 now);
    bool blocked_either(qint64 a, qint64 b);

    // Chat messages of a channel; a repeated nonce of the same sender stores nothing.
    qint64 add_message(const QString &channel, qint64 sender, qint64 recipient, const QString &text,
                       bool held, const QString &nonce, qint64 now, const QString &room = {});
    // The pair's newest messages above `after` (at most `limit`, oldest first), so a chat opened
    // again between the same two players, also after a restart, shows what they wrote before.
    QList<MessageRow> messages_between(qint64 a, qint64 b, qint64 after, int limit);
    void remove_messages_before(qint64 time);

private:
    struct Prepared {
        QSqlQuery query;
        bool busy = false; // handed out in a `Rows` that still lives
    };

    std::optional<UserRow> read_user(Rows &q);

    QString connection;
    // The connection's handle, kept: looking it up by name takes the driver registry's lock,
    // and every request asks whether the connection is open.
    QSqlDatabase database;
    // By statement text; dropped whenever the connection is opened again.
    QHash<QString, std::shared_ptr<Prepared>> prepared;
    bool postgres = false;
    int open_transactions = 0;
};
