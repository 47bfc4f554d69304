/*
 * Keeps the service's lasting data (accounts, sessions, friendships, blocks, messages, reports,
 * audit) in SQLite or PostgreSQL through one Qt SQL connection per Store. open() and then
 * migrate() come first; after that the SQL goes through run(), which reuses prepared statements,
 * hands the result back as Rows and throws StoreFailure on an error. Changes that belong together
 * sit in a Transaction, which rolls back unless commit() is reached and nests by savepoints. New
 * ids come from next_id() inside such a transaction, so the same code serves both engines.
 */
#include "store.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Gives each Store a connection name of its own, since Qt replaces a connection when its name is
// added again. Atomic, because stores are created on more than one thread.
QAtomicInt connection_counter;

// The schema, one migration per version. Only types and statements that SQLite and PostgreSQL
// both accept: BIGINT, INTEGER for flags, TEXT, DOUBLE PRECISION, composite primary keys, and
// ids handed out from the counters table instead of engine-specific sequences.
struct Migration {
    int version;
    QStringList statements;
};

// Versions must ascend: migrate() compares each with the highest one recorded, and
// latest_version() takes the last entry. A change to the schema is a new entry, since a database
// that has recorded a version does not run its statements again.
const QList<Migration> &migrations()
{
    // Code below leans on these rows and keys: next_id() only updates a counter, so each counter
    // needs its row inserted here, and the ON CONFLICT clauses need the primary keys of
    // friendships and blocks.
    static const QList<Migration> list = {
        {1,
         {
             QStringLiteral("CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)"),
             QStringLiteral("INSERT INTO counters (name, value) VALUES ('users', 0)"),
             QStringLiteral("INSERT INTO counters (name, value) VALUES ('reports', 0)"),
             QStringLiteral("INSERT INTO counters (name, value) VALUES ('messages', 0)"),
             QStringLiteral(
                 "CREATE TABLE users (id BIGINT PRIMARY KEY, username TEXT NOT NULL,"
                 " name_key TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
                 " teacher INTEGER NOT NULL DEFAULT 0, birth_date TEXT,"
                 " avatar INTEGER NOT NULL DEFAULT 0, has_avatar INTEGER NOT NULL DEFAULT 0,"
                 " pos_x DOUBLE PRECISION, pos_y DOUBLE PRECISION,"
                 " disabled INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL,"
                 " created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)"),
             QStringLiteral("CREATE INDEX sessions_user ON sessions (user_id)"),
             QStringLiteral(
                 "CREATE TABLE progress (user_id BIGINT NOT NULL, pair TEXT NOT NULL,"
                 " score BIGINT NOT NULL DEFAULT 0, banked BIGINT NOT NULL DEFAULT 0,"
                 " round_id TEXT NOT NULL, round_number INTEGER NOT NULL DEFAULT 1,"
                 " word_tick BIGINT NOT NULL DEFAULT 0, last_word TEXT NOT NULL DEFAULT '',"
                 " unlocked INTEGER NOT NULL DEFAULT 0, chapter INTEGER NOT NULL DEFAULT 1,"
                 " version BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (user_id, pair))"),
             QStringLiteral("CREATE INDEX progress_score ON progress (pair, score)"),
             QStringLiteral(
                 "CREATE TABLE rounds (id TEXT PRIMARY KEY, user_id BIGINT NOT NULL,"
                 " pair TEXT NOT NULL, number INTEGER NOT NULL, created_at BIGINT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE answers (round_id TEXT NOT NULL, question TEXT NOT NULL,"
                 " user_id BIGINT NOT NULL, attempts INTEGER NOT NULL, points INTEGER NOT NULL,"
                 " solved INTEGER NOT NULL, PRIMARY KEY (round_id, question))"),
             QStringLiteral("CREATE TABLE quests (user_id BIGINT NOT NULL, pair TEXT NOT NULL,"
                            " quest TEXT NOT NULL, state INTEGER NOT NULL, points INTEGER NOT NULL,"
                            " PRIMARY KEY (user_id, pair, quest))"),
             QStringLiteral("CREATE TABLE words (user_id BIGINT NOT NULL, pair TEXT NOT NULL,"
                            " word TEXT NOT NULL, correct INTEGER NOT NULL, due BIGINT NOT NULL,"
                            " points INTEGER NOT NULL, PRIMARY KEY (user_id, pair, word))"),
             QStringLiteral(
                 "CREATE TABLE events (user_id BIGINT NOT NULL, event_id TEXT NOT NULL,"
                 " action TEXT NOT NULL, answer TEXT NOT NULL, created_at BIGINT NOT NULL,"
                 " PRIMARY KEY (user_id, event_id))"),
             QStringLiteral(
                 "CREATE TABLE friendships (user_id BIGINT NOT NULL, friend_id BIGINT NOT NULL,"
                 " created_at BIGINT NOT NULL, PRIMARY KEY (user_id, friend_id))"),
             QStringLiteral(
                 "CREATE TABLE blocks (user_id BIGINT NOT NULL, target_id BIGINT NOT NULL,"
                 " reason TEXT NOT NULL, created_at BIGINT NOT NULL,"
                 " PRIMARY KEY (user_id, target_id))"),
             QStringLiteral(
                 "CREATE TABLE reports (id BIGINT PRIMARY KEY, reporter_id BIGINT NOT NULL,"
                 " target_id BIGINT NOT NULL, reason TEXT NOT NULL, created_at BIGINT NOT NULL,"
                 " resolved_at BIGINT NOT NULL DEFAULT 0, resolution TEXT NOT NULL DEFAULT '')"),
             QStringLiteral(
                 "CREATE TABLE messages (id BIGINT PRIMARY KEY, channel TEXT NOT NULL,"
                 " sender_id BIGINT NOT NULL, recipient_id BIGINT NOT NULL, text TEXT NOT NULL,"
                 " held INTEGER NOT NULL, nonce TEXT NOT NULL, created_at BIGINT NOT NULL)"),
             QStringLiteral("CREATE INDEX messages_channel ON messages (channel, id)"),
             QStringLiteral("CREATE UNIQUE INDEX messages_nonce ON messages (sender_id, nonce)"),
         }},
        {2,
         {
             QStringLiteral("CREATE INDEX sessions_expiry ON sessions (expires_at)"),
             QStringLiteral("CREATE INDEX messages_age ON messages (created_at)"),
         }},
        {3,
         {
             QStringLiteral("CREATE INDEX messages_pair ON messages (sender_id, recipient_id, id)"),
             QStringLiteral(
                 "CREATE TABLE report_messages (report_id BIGINT NOT NULL,"
                 " message_id BIGINT NOT NULL, sender_id BIGINT NOT NULL, text TEXT NOT NULL,"
                 " held INTEGER NOT NULL, created_at BIGINT NOT NULL,"
                 " PRIMARY KEY (report_id, message_id))"),
         }},
        {4,
         {
             QStringLiteral("ALTER TABLE users ADD COLUMN moderator INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral(
                 "ALTER TABLE users ADD COLUMN rejected_messages INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("ALTER TABLE messages ADD COLUMN room TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("CREATE INDEX messages_held ON messages (held, id)"),
             QStringLiteral("INSERT INTO counters (name, value) VALUES ('audit', 0)"),
             QStringLiteral("INSERT INTO counters (name, value) VALUES ('session_ends', 0)"),
             QStringLiteral(
                 "CREATE TABLE audit (id BIGINT PRIMARY KEY, at BIGINT NOT NULL,"
                 " actor_id BIGINT NOT NULL, actor TEXT NOT NULL, action TEXT NOT NULL,"
                 " target_id BIGINT NOT NULL, detail TEXT NOT NULL, address TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX audit_at ON audit (at)"),
         }},
    };
    return list;
}

// The rows of a query selecting a message's id, sender and text, in that order.
QList<MessageRow> message_rows(Store::Rows &q)
{
    QList<MessageRow> out;
    while (q.next())
        out << MessageRow{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()};
    return out;
}

// The form in which names are compared, used for storing and for looking up alike: " Ana" and
// "ANA" both become "ana" and so mean one account.
QString name_key(const QString &username)
{
    return username.trimmed().toCaseFolded();
}

} // namespace

Store::Store()
    : connection(QStringLiteral("kolvey-store-%1").arg(connection_counter.fetchAndAddRelaxed(1)))
{
}

// The order is Qt's rule: the statements and the handle must be gone before removeDatabase(),
// which otherwise finds the connection still in use.
Store::~Store()
{
    prepared.clear();
    if (database.isValid())
        database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

bool Store::open(const QString &url, QString *error)
{
    QSqlDatabase db;
    if (url.startsWith(u"sqlite:")) {
        // A new database file is readable by its owner only (SQLite gives its log and index
        // files the same mode): it holds password hashes, sessions and children's chats.
        const QByteArray path = QFile::encodeName(url.mid(7));
        // O_EXCL creates the file only when there is none; for an existing database the call
        // fails, its mode stays as it is and the open below goes on as usual.
        if (const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            fd >= 0)
            ::close(fd);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(url.mid(7));
        // A statement that meets another connection's lock waits up to 5 seconds before it fails.
        // Writers queueing at BEGIN IMMEDIATE depend on this.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else if (url.startsWith(u"postgresql://") || url.startsWith(u"postgres://")) {
        const QUrl parsed(url);
        postgres = true;
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(parsed.host());
        db.setPort(parsed.port(5432));
        db.setUserName(parsed.userName());
        db.setPassword(parsed.password());
        // The URL's path without its leading slash: "/kolvey" names the database "kolvey".
        db.setDatabaseName(parsed.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    } else {
        if (error)
            *error = QStringLiteral("unknown database URL (use sqlite:PATH or postgresql://…)");
        return false;
    }
    // Both handles share one connection, so opening the local one opens the member too.
    database = db;
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    try {
        // WAL mode is remembered in the database file, but the other three settings hold for a
        // single connection, so each Store sets them for itself.
        if (!postgres) {
            // WAL keeps readers off the writer's way; NORMAL syncing loses nothing when the
            // process is killed, only on a power cut.
            run(QStringLiteral("PRAGMA journal_mode=WAL"));
            run(QStringLiteral("PRAGMA synchronous=NORMAL"));
            // A log restarted after a checkpoint is cut back to this size instead of keeping
            // the largest size it ever had.
            run(QStringLiteral("PRAGMA journal_size_limit=%1").arg(WAL_LIMIT));
            run(QStringLiteral("PRAGMA foreign_keys=ON"));
        }
    } catch (const StoreFailure &failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

// Stops this connection from copying the log during its own commits. The log then grows until some
// other connection calls checkpoint(), so the two must be used together.
void Store::checkpoint_elsewhere()
{
    if (!postgres)
        run(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

// Copies the SQLite log into the database file in up to two steps: PASSIVE takes what it can
// without waiting for anyone, and TRUNCATE follows only when the log is still over its bound. It
// must run outside a transaction, where SQLite would refuse it.
void Store::checkpoint()
{
    if (postgres)
        return;
    run(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    // Under steady load some reader always holds a snapshot in the log, so it is never restarted
    // and grows without end; past the bound the checkpoint waits for the readers (at most the
    // busy timeout) and empties the file.
    if (QFileInfo(database.databaseName() + QStringLiteral("-wal")).size() > WAL_LIMIT)
        run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Brings back a connection that run() closed after losing it; false when open() never set one up
// or the server still cannot be reached. Rows still alive share ownership of their statement, so
// clearing the kept ones does not free it under them.
bool Store::ensure_open()
{
    QSqlDatabase &db = database;
    if (!db.isValid())
        return false;
    if (db.isOpen())
        return true;
    // Statements prepared on the lost connection are unknown to the new one.
    prepared.clear();
    return db.open();
}

// Rows over a kept statement. The busy mark stops run() from executing the same statement again
// while these rows are being read, which would throw away their position.
Store::Rows::Rows(std::shared_ptr<Prepared> statement)
    : kept(std::move(statement))
    , query(&kept->query)
{
    kept->busy = true;
}

// Rows over a statement of their own, which dies with them; nothing is marked, as nobody else can
// reach it.
Store::Rows::Rows(std::unique_ptr<QSqlQuery> statement)
    : own(std::move(statement))
    , query(own.get())
{
}

// The raw pointer stays valid because the statement itself does not move. Nulling it in the source
// keeps that object's destructor from finishing a statement that now belongs to this one.
Store::Rows::Rows(Rows &&other) noexcept
    : kept(std::move(other.kept))
    , own(std::move(other.own))
    , query(std::exchange(other.query, nullptr))
{
}

Store::Rows::~Rows()
{
    if (!query)
        return;
    // Ends the read even when not every row was fetched; a SELECT left open would hold its
    // snapshot in the SQLite log and get in the way of checkpoints. Only then is the kept
    // statement free for the next run.
    query->finish();
    if (kept)
        kept->busy = false;
}

// Runs one statement with `args` bound to its ? marks in order, and returns the rows placed before
// the first, so next() comes before value(). The Rows must not outlive the Store. Texts are kept
// as keys in `prepared`, so values belong in `args`: a text built with values in it would add a
// new kept statement for each value.
Store::Rows Store::run(const QString &sql, std::initializer_list<QVariant> args)
{
    QSqlDatabase &db = database;
    // Statements without arguments (the schema's among them, which PostgreSQL cannot prepare)
    // run directly.
    if (args.size() == 0) {
        auto q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->exec(sql))
            throw StoreFailure(q->lastError().text().toStdString());
        return Rows(std::move(q));
    }
    // The kept statement, unless its rows are still being read (the same text run again
    // meanwhile gets one of its own, prepared for this run only).
    std::shared_ptr<Prepared> &slot = prepared[sql];
    std::shared_ptr<Prepared> statement = slot && !slot->busy ? slot : nullptr;
    if (!statement) {
        statement = std::make_shared<Prepared>(Prepared{QSqlQuery(db)});
        statement->query.setForwardOnly(true);
        if (!statement->query.prepare(sql))
            throw StoreFailure(statement->query.lastError().text().toStdString());
        // Stored only after it was prepared, so a text that failed is prepared afresh next time. A
        // busy statement keeps its slot and is reused once its rows are gone.
        if (!slot)
            slot = statement;
    }
    // Made before the statement is executed, so that when the run throws, the destructor clears
    // the busy mark.
    Rows rows(std::move(statement));
    QSqlQuery &q = *rows.query;
    int i = 0;
    // A null text is bound as an empty one: every text column here is NOT NULL, and the
    // drivers bind a null QString as SQL NULL.
    for (const QVariant &arg : args)
        q.bindValue(i++, arg.typeId() == QMetaType::QString && arg.toString().isNull()
                             ? QVariant(QStringLiteral(""))
                             : arg);
    // Throws on failure in place of returning empty rows, so a caller that sees no row knows that
    // there was none.
    if (!q.exec()) {
        const QString text = q.lastError().text();
        // A lost PostgreSQL connection stays closed until reopened.
        if (postgres && !db.isOpen())
            db.close();
        throw StoreFailure(text.toStdString());
    }
    return rows;
}

// Raises a counter and returns the new value: 41 becomes 42, and 42 is the id. It must be called
// inside a Transaction. The UPDATE comes first because it takes the lock that makes another
// process wait until this transaction ends, and that process then gets 43; without a transaction
// both could read the same value. A rollback gives the number back.
qint64 Store::next_id(const QString &counter)
{
    run(QStringLiteral("UPDATE counters SET value = value + 1 WHERE name = ?"), {counter});
    Rows q = run(QStringLiteral("SELECT value FROM counters WHERE name = ?"), {counter});
    if (!q.next())
        throw StoreFailure("missing counter");
    return q.value(0).toLongLong();
}

// SQLite transactions take the write lock at once (IMMEDIATE): a transaction that read first and
// wrote later could otherwise fail at once when another connection wrote in between, instead of
// waiting its turn.
Store::Transaction::Transaction(Store &s)
    : store(s)
    , depth(s.open_transactions)
{
    // Only the outermost level is a real transaction. When a caller already holds one, add_user()
    // for example finds depth 1 and sets the savepoint nested_1, which can be undone without
    // losing the caller's work.
    if (depth == 0)
        store.run(store.postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    else
        store.run(QStringLiteral("SAVEPOINT nested_%1").arg(depth));
    // Raised only after the statement succeeded: a constructor that throws gets no destructor
    // call, so nothing would lower it again.
    store.open_transactions = depth + 1;
}

// Undoes the work of this level unless commit() was called, which lets methods simply return early
// or throw. Failures are swallowed, as a destructor must not throw and may be running during
// another exception.
Store::Transaction::~Transaction()
{
    if (done)
        return;
    store.open_transactions = depth;
    try {
        if (depth == 0) {
            store.run(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE then
            // removes it, so the name is free for the next transaction at this depth.
            store.run(QStringLiteral("ROLLBACK TO SAVEPOINT nested_%1").arg(depth));
            store.run(QStringLiteral("RELEASE SAVEPOINT nested_%1").arg(depth));
        }
    } catch (const StoreFailure &) {
    }
}

// Ends this level and keeps its changes. A nested commit only merges them into the level above:
// they last once the outermost COMMIT succeeds, and a rollback out there undoes them too.
void Store::Transaction::commit()
{
    // Set before the statement, because a failed commit is undone right here and the destructor
    // must not roll back a second time.
    done = true;
    store.open_transactions = depth;
    if (depth > 0) {
        try {
            store.run(QStringLiteral("RELEASE SAVEPOINT nested_%1").arg(depth));
        } catch (const StoreFailure &) {
            try {
                store.run(QStringLiteral("ROLLBACK TO SAVEPOINT nested_%1").arg(depth));
                store.run(QStringLiteral("RELEASE SAVEPOINT nested_%1").arg(depth));
            } catch (const StoreFailure &) {
            }
            throw;
        }
        return;
    }
    try {
        store.run(QStringLiteral("COMMIT"));
    } catch (const StoreFailure &) {
        // A COMMIT that fails, on a busy SQLite database for instance, can leave the transaction
        // open, and the next BEGIN would then be refused. The first error is the one passed on.
        try {
            store.run(QStringLiteral("ROLLBACK"));
        } catch (const StoreFailure &) {
        }
        throw;
    }
}

int Store::latest_version()
{
    return migrations().last().version;
}

// The highest version recorded, or 0 for a database without the table. An empty table gives 0 as
// well, since MAX over no rows is a single NULL and converts to 0.
int Store::schema_version()
{
    if (!database.tables().contains(QStringLiteral("schema_migrations")))
        return 0;
    Rows q = run(QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
    return q.next() ? q.value(0).toInt() : 0;
}

// Brings the schema up to the newest version and may run in several processes at once. Each
// migration has its own transaction, so a failure keeps the ones before it: a database at version
// 2 that fails in 4 is left at 3, and the next call goes on from there.
bool Store::migrate(QString *error)
{
    try {
        if (!database.tables().contains(QStringLiteral("schema_migrations"))) {
            try {
                run(QStringLiteral("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY,"
                                   " applied_at BIGINT NOT NULL)"));
            } catch (const StoreFailure &) {
                // Another process created it at the same moment.
                if (!database.tables().contains(QStringLiteral("schema_migrations")))
                    throw;
            }
        }
        for (const Migration &m : migrations()) {
            // Asked again for each migration, so that versions another process applied in the
            // meantime are skipped.
            if (schema_version() >= m.version)
                continue;
            try {
                Transaction t(*this);
                // The version row first: a second process migrating at the same time fails on
                // its primary key and rolls back instead of running the statements twice.
                run(QStringLiteral(
                        "INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
                    {m.version, QDateTime::currentSecsSinceEpoch()});
                for (const QString &statement : m.statements)
                    run(statement);
                t.commit();
            } catch (const StoreFailure &) {
                // When the version is there after all, another process won the race and the loop
                // goes on; any other failure is passed on and ends the migration.
                if (schema_version() < m.version)
                    throw;
            }
        }
        return true;
    } catch (const StoreFailure &failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
}

// Takes the next row of a query over USER_COLUMNS, or nothing at the end, so it serves single
// lookups and the loop in users() alike. The numbers are positions in that list.
std::optional<UserRow> Store::read_user(Rows &q)
{
    if (!q.next())
        return std::nullopt;
    UserRow u;
    u.id = q.value(0).toLongLong();
    u.username = q.value(1).toString();
    u.password_hash = q.value(2).toString();
    u.teacher = q.value(3).toInt() != 0;
    // NULL, meaning that no date was ever given, comes out as a null QString.
    u.birth_date = q.value(4).isNull() ? QString() : q.value(4).toString();
    u.avatar = q.value(5).toInt();
    u.has_avatar = q.value(6).toInt() != 0;
    // A position counts only when both halves are present; otherwise x and y keep the defaults of
    // UserRow.
    if (!q.value(7).isNull() && !q.value(8).isNull()) {
        u.x = q.value(7).toDouble();
        u.y = q.value(8).toDouble();
    }
    u.disabled = q.value(9).toInt() != 0;
    u.moderator = q.value(10).toInt() != 0;
    u.rejected_messages = q.value(11).toInt();
    return u;
}

// read_user() reads these twelve columns by position, 0 to 11, so a new one goes at the end and
// gets its line there. A macro, because the text is joined to its neighbours at compile time
// inside QStringLiteral.
#define USER_COLUMNS                                                                               \
    "id, username, password_hash, teacher, birth_date, avatar, has_avatar, pos_x, pos_y, "         \
    "disabled,"                                                                                    \
    " moderator, rejected_messages"

// Disabled accounts are returned too, with their flag set; session_user() is the place that leaves
// them out.
std::optional<UserRow> Store::user(qint64 id)
{
    Rows q = run(QStringLiteral("SELECT " USER_COLUMNS " FROM users WHERE id = ?"), {id});
    return read_user(q);
}

std::optional<UserRow> Store::user_by_name(const QString &username)
{
    Rows q = run(QStringLiteral("SELECT " USER_COLUMNS " FROM users WHERE name_key = ?"),
                 {name_key(username)});
    return read_user(q);
}

QList<UserRow> Store::users()
{
    Rows q = run(QStringLiteral("SELECT " USER_COLUMNS " FROM users ORDER BY id"));
    QList<UserRow> out;
    while (auto u = read_user(q))
        out << *u;
    return out;
}

// Returns the new id, or 0 when the name is taken in any spelling that name_key() folds together.
// Check and insert share one transaction, and the UNIQUE name_key column stands behind them: a
// clash found there ends in StoreFailure.
qint64 Store::add_user(const QString &username, const QString &password_hash, bool teacher)
{
    Transaction t(*this);
    // Declared after the transaction and so destroyed before it: on the early return the statement
    // is finished first and the rollback comes second.
    Rows taken =
        run(QStringLiteral("SELECT id FROM users WHERE name_key = ?"), {name_key(username)});
    if (taken.next())
        return 0;
    const qint64 id = next_id(QStringLiteral("users"));
    run(QStringLiteral(
            "INSERT INTO users (id, username, name_key, password_hash, teacher, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?)"),
        {id, username.trimmed(), name_key(username), password_hash, teacher ? 1 : 0,
         QDateTime::currentSecsSinceEpoch()});
    t.commit();
    return id;
}

// Like the other setters on users, this changes nothing and reports nothing when the id is
// unknown.
void Store::set_password(qint64 id, const QString &password_hash)
{
    run(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {password_hash, id});
}

void Store::set_teacher(qint64 id, bool teacher)
{
    run(QStringLiteral("UPDATE users SET teacher = ? WHERE id = ?"), {teacher ? 1 : 0, id});
}

// run() binds a null date as empty text, so this call cannot put the column back to NULL.
void Store::set_birth_date(qint64 id, const QString &date)
{
    run(QStringLiteral("UPDATE users SET birth_date = ? WHERE id = ?"), {date, id});
}

// has_avatar is set along with the number because 0 is both the column's default and a value that
// can be chosen.
void Store::set_avatar(qint64 id, int avatar)
{
    run(QStringLiteral("UPDATE users SET avatar = ?, has_avatar = 1 WHERE id = ?"), {avatar, id});
}

void Store::set_position(qint64 id, double x, double y)
{
    run(QStringLiteral("UPDATE users SET pos_x = ?, pos_y = ? WHERE id = ?"), {x, y, id});
}

void Store::add_session(const QString &token_hash, qint64 user, qint64 now, qint64 expires)
{
    run(QStringLiteral("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES "
                       "(?, ?, ?, ?)"),
        {token_hash, user, now, expires});
}

// Returns the user behind a session, or 0 when it is unknown, has expired or belongs to a disabled
// account; `expires` is written only on success. A session ending at 1000 still holds at 999 and
// no longer at 1000.
qint64 Store::session_user(const QString &token_hash, qint64 now, qint64 *expires)
{
    Rows q = run(QStringLiteral("SELECT s.user_id, s.expires_at FROM sessions s"
                                " JOIN users u ON u.id = s.user_id"
                                " WHERE s.token_hash = ? AND s.expires_at > ? AND u.disabled = 0"),
                 {token_hash, now});
    if (!q.next())
        return 0;
    if (expires)
        *expires = q.value(1).toLongLong();
    return q.value(0).toLongLong();
}

void Store::remove_session(const QString &token_hash)
{
    run(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {token_hash});
}

// The exact counterpart of the test in session_user(): only sessions that are already refused
// there are deleted.
void Store::remove_expired_sessions(qint64 now)
{
    run(QStringLiteral("DELETE FROM sessions WHERE expires_at <= ?"), {now});
}

// Files the report and its copied messages in one transaction, so neither is stored without the
// other. The pair is matched in both directions: for reporter 5 and target 9, messages from 5 to 9
// and from 9 to 5.
qint64 Store::add_report(qint64 reporter, qint64 target, const QString &reason, qint64 now)
{
    Transaction t(*this);
    const qint64 id = next_id(QStringLiteral("reports"));
    run(QStringLiteral("INSERT INTO reports (id, reporter_id, target_id, reason, created_at) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {id, reporter, target, reason, now});
    // The pair's last messages are copied, held ones included, so that the report keeps its
    // context after the messages themselves expire.
    run(QStringLiteral("INSERT INTO report_messages"
                       " (report_id, message_id, sender_id, text, held, created_at)"
                       " SELECT ?, id, sender_id, text, held, created_at FROM messages"
                       " WHERE (sender_id = ? AND recipient_id = ?)"
                       " OR (sender_id = ? AND recipient_id = ?) ORDER BY id DESC LIMIT ?"),
        {id, reporter, target, target, reporter, REPORT_MESSAGES});
    t.commit();
    return id;
}

// Reads the copies, oldest first. A message_id is the id at the time of the report;
// release_message() may have given the message itself another one since.
QList<MessageRow> Store::report_messages(qint64 report)
{
    Rows q = run(QStringLiteral("SELECT message_id, sender_id, text, held FROM report_messages"
                                " WHERE report_id = ? ORDER BY message_id"),
                 {report});
    QList<MessageRow> out;
    while (q.next())
        out << MessageRow{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                          q.value(3).toInt() != 0};
    return out;
}

// An open report is one whose resolved_at is 0. Both queries must select the same columns in the
// same order, since one loop reads either.
QList<ReportRow> Store::reports(bool open_only)
{
    Rows q = run(
        open_only ? QStringLiteral(
                        "SELECT id, reporter_id, target_id, reason, created_at,"
                        " resolved_at, resolution FROM reports WHERE resolved_at = 0 ORDER BY id")
                  : QStringLiteral("SELECT id, reporter_id, target_id, reason, created_at,"
                                   " resolved_at, resolution FROM reports ORDER BY id"));
    QList<ReportRow> out;
    while (q.next())
        out << ReportRow{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                         q.value(3).toString(),   q.value(4).toLongLong(), q.value(5).toLongLong(),
                         q.value(6).toString()};
    return out;
}

// The first resolution wins: the test for resolved_at = 0 makes a second call match no row, return
// false and leave the earlier text and time alone. `now` must not be 0, or the report would stay
// open.
bool Store::resolve_report(qint64 id, const QString &resolution, qint64 now)
{
    Rows q = run(
        QStringLiteral(
            "UPDATE reports SET resolved_at = ?, resolution = ? WHERE id = ? AND resolved_at = 0"),
        {now, resolution, id});
    return q.numRowsAffected() > 0;
}

// Gathers friends and blocks in one query, with the first column telling them apart. If user 7 has
// friends 3 and 9, and 7 and 4 block each other, the rows are (0,3), (0,9), (1,4), (1,4); the set
// merges the double entry.
Store::Circle Store::circle(qint64 user)
{
    // Friends (0) in the order of their ids, then everyone blocked either way (1).
    Rows q = run(QStringLiteral("SELECT 0, friend_id FROM friendships WHERE user_id = ?"
                                " UNION ALL SELECT 1, target_id FROM blocks WHERE user_id = ?"
                                " UNION ALL SELECT 1, user_id FROM blocks WHERE target_id = ?"
                                " ORDER BY 1, 2"),
                 {user, user, user});
    Circle out;
    while (q.next()) {
        if (q.value(0).toInt() == 0)
            out.friends << q.value(1).toLongLong();
        else
            out.blocked.insert(q.value(1).toLongLong());
    }
    return out;
}

// One entry for each friend with an account. A friend without a birth date is present with a null
// text, which differs from having no entry at all.
QHash<qint64, QString> Store::friends_birth_dates(qint64 user)
{
    Rows q = run(QStringLiteral("SELECT f.friend_id, u.birth_date FROM friendships f"
                                " JOIN users u ON u.id = f.friend_id WHERE f.user_id = ?"),
                 {user});
    QHash<qint64, QString> out;
    while (q.next())
        out.insert(q.value(0).toLongLong(),
                   q.value(1).isNull() ? QString() : q.value(1).toString());
    return out;
}

// Looking one way is enough, because add_friendship() writes a row for each direction and
// remove_friendship() deletes both.
bool Store::are_friends(qint64 a, qint64 b)
{
    Rows q = run(QStringLiteral("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?"),
                 {a, b});
    return q.next();
}

// Adding a friendship that exists already changes nothing, and the first created_at stays.
void Store::add_friendship(qint64 a, qint64 b, qint64 now)
{
    Transaction t(*this);
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}})
        run(QStringLiteral(
                "INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)"
                " ON CONFLICT (user_id, friend_id) DO NOTHING"),
            {x, y, now});
    t.commit();
}

void Store::remove_friendship(qint64 a, qint64 b)
{
    run(QStringLiteral("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id "
                       "= ? AND friend_id = ?)"),
        {a, b, b, a});
}

// Blocks and ends the friendship in one step, so that no reader sees a new block next to a
// friendship. A repeated block keeps its first reason and time. The row is one-sided;
// blocked_either() and circle() do the looking both ways.
void Store::add_block(qint64 user, qint64 target, const QString &reason, qint64 now)
{
    Transaction t(*this);
    run(QStringLiteral(
            "INSERT INTO blocks (user_id, target_id, reason, created_at) VALUES (?, ?, ?, ?)"
            " ON CONFLICT (user_id, target_id) DO NOTHING"),
        {user, target, reason, now});
    // Runs on the same connection and therefore inside the transaction above.
    remove_friendship(user, target);
    t.commit();
}

bool Store::blocked_either(qint64 a, qint64 b)
{
    Rows q = run(QStringLiteral("SELECT 1 FROM blocks WHERE (user_id = ? AND target_id = ?) "
                                "OR (user_id = ? AND target_id = ?)"),
                 {a, b, b, a});
    return q.next();
}

// Stores a message once per sender and nonce, so a client may repeat a send whose answer it lost:
// if nonce "n1" was stored as 42, sending it again returns 42 and writes nothing, whatever text
// comes with it.
qint64 Store::add_message(const QString &channel, qint64 sender, qint64 recipient,
                          const QString &text, bool held, const QString &nonce, qint64 now,
                          const QString &room)
{
    Transaction t(*this);
    Rows seen = run(QStringLiteral("SELECT id FROM messages WHERE sender_id = ? AND nonce = ?"),
                    {sender, nonce});
    // Leaving without commit() rolls back a transaction that has written nothing yet.
    if (seen.next())
        return seen.value(0).toLongLong();
    const qint64 id = next_id(QStringLiteral("messages"));
    run(QStringLiteral("INSERT INTO messages (id, channel, sender_id, recipient_id, text, held, "
                       "nonce, created_at, room)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, channel, sender, recipient, text, held ? 1 : 0, nonce, now, room});
    t.commit();
    return id;
}

QList<MessageRow> Store::messages_between(qint64 a, qint64 b, qint64 after, int limit)
{
    // The newest `limit` of the pair, whichever chat of theirs carried them, oldest first.
    Rows q = run(QStringLiteral("SELECT id, sender_id, text FROM messages"
                                " WHERE ((sender_id = ? AND recipient_id = ?)"
                                " OR (sender_id = ? AND recipient_id = ?))"
                                " AND id > ? AND held = 0 ORDER BY id DESC LIMIT ?"),
                 {a, b, b, a, after, limit});
    // The query runs newest first so that LIMIT drops the oldest. With ids 11 to 15, after = 10
    // and limit = 3 it yields 15, 14, 13, and the reversal gives 13, 14, 15.
    QList<MessageRow> out = message_rows(q);
    std::reverse(out.begin(), out.end());
    return out;
}

// Held messages go as well; the copies in report_messages stay.
void Store::remove_messages_before(qint64 time)
{
    run(QStringLiteral("DELETE FROM messages WHERE created_at < ?"), {time});
}

void Store::set_moderator(qint64 id, bool moderator)
{
    run(QStringLiteral("UPDATE users SET moderator = ? WHERE id = ?"), {moderator ? 1 : 0, id});
}

void Store::set_disabled(qint64 id, bool disabled)
{
    run(QStringLiteral("UPDATE users SET disabled = ? WHERE id = ?"), {disabled ? 1 : 0, id});
}

// Deletes the user's sessions and returns their hashes, which could not be looked up afterwards.
// The session_ends counter rises in the same transaction, even when there was no session, so
// whoever sees the new count also finds the rows gone.
QStringList Store::end_sessions(qint64 user)
{
    Transaction t(*this);
    QStringList hashes;
    {
        // The inner block finishes this statement before the DELETE works on the same table.
        Rows q = run(QStringLiteral("SELECT token_hash FROM sessions WHERE user_id = ?"), {user});
        while (q.next())
            hashes << q.value(0).toString();
    }
    run(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {user});
    run(QStringLiteral("UPDATE counters SET value = value + 1 WHERE name = ?"),
        {QStringLiteral("session_ends")});
    t.commit();
    return hashes;
}

// A count to compare with an earlier reading: a different value means that end_sessions() has
// committed in between, in whichever process.
qint64 Store::session_ends()
{
    Rows q = run(QStringLiteral("SELECT value FROM counters WHERE name = ?"),
                 {QStringLiteral("session_ends")});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// held_row() reads these columns by position, 0 to 9, so the two must change together.
#define HELD_COLUMNS                                                                               \
    "m.id, m.channel, m.sender_id, s.username, s.rejected_messages, m.recipient_id, r.username,"   \
    " m.room, m.text, m.created_at"
// LEFT JOIN keeps a message whose sender or recipient has no account row; the name is then empty
// and the rejection count 0. The text ends inside the WHERE clause, so a query can go on with AND
// or ORDER BY.
#define HELD_FROM                                                                                  \
    " FROM messages m LEFT JOIN users s ON s.id = m.sender_id"                                     \
    " LEFT JOIN users r ON r.id = m.recipient_id WHERE m.held = 1"

namespace {

// Reads the row the query stands on without moving it, so the caller must have had true from
// next().
HeldRow held_row(const Store::Rows &q)
{
    HeldRow row;
    row.id = q.value(0).toLongLong();
    row.channel = q.value(1).toString();
    row.sender = q.value(2).toLongLong();
    row.sender_name = q.value(3).toString();
    row.sender_rejected = q.value(4).toInt();
    row.recipient = q.value(5).toLongLong();
    row.recipient_name = q.value(6).toString();
    row.room = q.value(7).toString();
    row.text = q.value(8).toString();
    row.created_at = q.value(9).toLongLong();
    return row;
}

} // namespace

QList<HeldRow> Store::held_messages(int limit)
{
    Rows q =
        run(QStringLiteral("SELECT " HELD_COLUMNS HELD_FROM " ORDER BY m.id LIMIT ?"), {limit});
    QList<HeldRow> out;
    while (q.next())
        out << held_row(q);
    return out;
}

// Finds a message only while it is held; one that was released, rejected or removed by age gives
// nothing, and the two methods below take that as their answer.
std::optional<HeldRow> Store::held_message(qint64 id)
{
    Rows q = run(QStringLiteral("SELECT " HELD_COLUMNS HELD_FROM " AND m.id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return held_row(q);
}

// Delivers a held message by clearing its flag and renumbering it. The returned row carries the
// new id, and its other fields are as they were read before the change.
std::optional<HeldRow> Store::release_message(qint64 id)
{
    Transaction t(*this);
    std::optional<HeldRow> row = held_message(id);
    if (!row)
        return std::nullopt;
    // A new id, above every message the recipient has read, so that a client asking for the
    // messages after the last one it holds gets the released one too.
    const qint64 fresh = next_id(QStringLiteral("messages"));
    run(QStringLiteral("UPDATE messages SET id = ?, held = 0 WHERE id = ? AND held = 1"),
        {fresh, id});
    t.commit();
    row->id = fresh;
    return row;
}

// Deletes a held message and counts the rejection on its sender, both or neither. The row was read
// before the deletion, so the caller still gets the text and the names; its sender_rejected is the
// count before this one.
std::optional<HeldRow> Store::reject_message(qint64 id)
{
    Transaction t(*this);
    std::optional<HeldRow> row = held_message(id);
    if (!row)
        return std::nullopt;
    run(QStringLiteral("DELETE FROM messages WHERE id = ? AND held = 1"), {id});
    run(QStringLiteral("UPDATE users SET rejected_messages = rejected_messages + 1 WHERE id = ?"),
        {row->sender});
    t.commit();
    return row;
}

// Appends one entry under a fresh id. Called within a caller's transaction it nests, so the entry
// disappears when that one is rolled back.
void Store::add_audit(const AuditRow &row)
{
    // Text that a caller typed (a sign-in name) may hold anything; PostgreSQL refuses NUL.
    const auto clean = [](QString text) { return text.replace(QChar(0), QChar(0xFFFD)); };
    Transaction t(*this);
    const qint64 id = next_id(QStringLiteral("audit"));
    run(QStringLiteral("INSERT INTO audit (id, at, actor_id, actor, action, target_id, detail,"
                       " address) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, row.at, row.actor_id, clean(row.actor), row.action, row.target_id, clean(row.detail),
         clean(row.address)});
    t.commit();
}

// The newest `limit` entries, oldest first: with ids 1 to 10 and a limit of 3 the query yields 10,
// 9, 8, and prepending turns them into 8, 9, 10.
QList<AuditRow> Store::audit(int limit)
{
    Rows q = run(QStringLiteral("SELECT id, at, actor_id, actor, action, target_id, detail, address"
                                " FROM audit ORDER BY id DESC LIMIT ?"),
                 {limit});
    QList<AuditRow> out;
    while (q.next())
        out.prepend(AuditRow{q.value(0).toLongLong(), q.value(1).toLongLong(),
                             q.value(2).toLongLong(), q.value(3).toString(), q.value(4).toString(),
                             q.value(5).toLongLong(), q.value(6).toString(),
                             q.value(7).toString()});
    return out;
}

// Limited to one action, so that each kind of entry can have its own keeping time and the rest
// stays. An entry made exactly at `time` is kept.
void Store::remove_audit_before(qint64 time, const QString &action)
{
    run(QStringLiteral("DELETE FROM audit WHERE at < ? AND action = ?"), {time, action});
}
