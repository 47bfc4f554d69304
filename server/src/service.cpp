/*
 * Puts the service together and takes it down again. start() mounts the course, opens and migrates
 * the store, picks the live state, builds the game and the API on top of them and only then
 * listens, stopping at the first step that fails. After that two timers on the service's thread do
 * the upkeep: one sweeps old rows, the other, for SQLite, hands log checkpoints to a single worker
 * thread with a database connection of its own. stop() ends that worker and the HTTP front before
 * the objects they use are destroyed.
 */
#include "service.h"

#include "api.h"
#include "game.h"
#include "http_front.h"
#include "live.h"
#include "passwords.h"
#include "redis_live.h"
#include "store.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/discovery.h"
#include "content/word_game.h"
#include "distribution/modules.h"
#include "platform/resource_packs.h"
#include "profile/profile_course.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#ifndef KOLVEY_BUILD_PACK
#define KOLVEY_BUILD_PACK ""
#endif
#ifndef KOLVEY_BUILD_CATALOG
#define KOLVEY_BUILD_CATALOG ""
#endif

Service::Service(QObject *parent)
    : QObject(parent)
{
}

Service::~Service()
{
    stop();
}

bool Service::load_course(const QString &pack_file, const QString &catalog_file, QString *error)
{
    // A course already mounted in this process, by an earlier service for instance, is kept and
    // both paths are ignored.
    if (!ResourcePacks::exists(Modules::asset(QStringLiteral("course.json")))) {
        QString pack = pack_file.isEmpty() ? QStringLiteral(KOLVEY_BUILD_PACK) : pack_file;
        QString catalog = catalog_file;
        if (catalog.isEmpty()) {
            // The build tree's catalog stands in only when no pack was named; a named pack must
            // have its catalog beside it or given explicitly.
            catalog = QFileInfo(pack).absolutePath() + QStringLiteral("/module_catalog.json");
            if (!QFileInfo::exists(catalog) && pack_file.isEmpty())
                catalog = QStringLiteral(KOLVEY_BUILD_CATALOG);
        }
        if (!QFileInfo::exists(pack) || QFileInfo(pack).fileName() != QStringLiteral("es-tr.rcc")) {
            if (error)
                *error = QStringLiteral("course pack not found: ") + pack;
            return false;
        }
        Modules::set_catalog_file(catalog);
        Modules::set_native_dir(QFileInfo(pack).absolutePath());
        if (!Modules::mount(QStringLiteral("es-tr"))) {
            if (error)
                *error = QStringLiteral("the course pack does not match its catalog: ") + pack;
            return false;
        }
    }
    ProfileCourse::forget_current();
    // Everything the rules read is loaded here, once, on this thread: the event worker then
    // only reads these caches.
    WordGame::words();
    Discovery::tasks();
    Content::lessons_for();
    for (int n = 2; n <= 8; ++n)
        ChapterContent::data(n);
    if (Modules::data().isEmpty() || ProfileCourse::current()->quest_ids.isEmpty()) {
        if (error)
            *error = QStringLiteral("the course cannot be read");
        return false;
    }
    return true;
}

bool Service::start(const ServiceOptions &given, QString *error)
{
    options = given;
    QString pack = options.course_pack;
    if (pack.isEmpty() && !options.files.isEmpty() &&
        QFileInfo::exists(options.files + QStringLiteral("/kolvey/modules/es-tr.rcc")))
        pack = options.files + QStringLiteral("/kolvey/modules/es-tr.rcc");
    if (!load_course(pack, options.catalog, error))
        return false;

    database = std::make_unique<Store>();
    if (!database->open(options.database, error) || !database->migrate(error))
        return false;
    // Wall time at the start plus the time elapsed since, so a later change of the system clock
    // does not move presence and request times: 250 ms after a base of 1000000 the clock reads
    // 1000250. The timer is shared because the lambda is copied.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const qint64 base = QDateTime::currentMSecsSinceEpoch();
    auto now = [clock, base] { return base + clock->elapsed(); };
    QString redis_host;
    int redis_port = 0;
    if (options.live == u"memory") {
        live_state = std::make_unique<MemoryLive>(now, options.room_capacity);
    } else if (RedisLive::parse_url(options.live, &redis_host, &redis_port)) {
        auto redis =
            std::make_unique<RedisLive>(now, options.room_capacity, redis_host, redis_port);
        if (!redis->connected()) {
            if (error)
                *error = QStringLiteral("cannot reach Redis at ") + options.live;
            return false;
        }
        live_state = std::move(redis);
    } else {
        if (error)
            *error = QStringLiteral("--live takes memory or redis://host:port");
        return false;
    }
    game = std::make_unique<Game>(*database, options.content_revision);
    Api::Settings settings;
    settings.origins = options.origins;
    settings.hash_time = options.hash_time;
    settings.events_per_10s = options.events_per_10s;
    settings.database = options.database;
    settings.content_revision = options.content_revision;
    settings.hash_memory_kib = options.hash_memory_kib;
    api = std::make_unique<Api>(*database, *live_state, *game, settings);

    HttpFront::Limits limits;
    limits.body = options.body_limit;
    limits.idle_ms = options.idle_ms;
    limits.request_ms = options.request_ms;
    limits.per_address = options.connections_per_address;
    limits.connections = options.max_connections;
    limits.trust_proxy = options.trust_proxy;
    front = new HttpFront(*api, options.files, limits, this);
    listening = front->start(options.address, options.port);
    if (listening == 0) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2")
                         .arg(options.address.toString())
                         .arg(options.port);
        return false;
    }

    // Old sessions and chat messages past their 30 days are swept at start and every hour.
    auto sweep = [this] {
        try {
            // Seconds of the system clock, unlike the live state's milliseconds, because the
            // store's rows are stamped in seconds. A failure leaves the remaining deletions to the
            // next hourly run.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            database->remove_expired_sessions(now);
            database->remove_messages_before(now - 30 * 86400);
            // Sign-in records are kept 90 days; moderators' actions stay.
            for (const char *action : {"sign_in", "sign_in_failed"})
                database->remove_audit_before(now - 90 * 86400, QString::fromLatin1(action));
        } catch (const StoreFailure &) {
        }
    };
    // SQLite: the log is copied into the database file once a second on a thread of its own, and
    // at once when it has passed its bound (a busy second can add several times the bound).
    if (!database->is_postgres()) {
        database->checkpoint_elsewhere();
        // One thread that never expires: a Qt database connection may be used only on the thread
        // that opened it, and checkpoint_store is opened, used and closed there.
        checkpointer.setMaxThreadCount(1);
        checkpointer.setExpiryTimeout(-1);
        auto *copy = new QTimer(this);
        auto ticks = std::make_shared<int>(0);
        // The timer ticks every 100 ms, so each tenth tick is the regular copy and the others only
        // look at the log's size; mid(7) cuts "sqlite:" off the URL, giving the path beside which
        // SQLite keeps its -wal file.
        connect(copy, &QTimer::timeout, this, [this, ticks, url = options.database] {
            const bool due =
                ++*ticks % 10 == 0 ||
                QFileInfo(url.mid(7) + QStringLiteral("-wal")).size() > Store::WAL_LIMIT;
            // A tick that finds a copy still running is dropped, so slow copies do not queue up.
            if (!due || checkpointer.activeThreadCount() > 0)
                return;
            checkpointer.start([this, url] {
                std::unique_ptr<Store> &own = checkpoint_store;
                QString ignored;
                try {
                    // Opened on the first run, on this worker thread; after a failed open the
                    // pointer stays empty and the next due tick tries again.
                    if (!own) {
                        auto s = std::make_unique<Store>();
                        if (!s->open(url, &ignored))
                            return;
                        own = std::move(s);
                    }
                    own->checkpoint();
                } catch (const StoreFailure &) {
                }
            });
        });
        copy->start(100);
    }
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, sweep);
    timer->start(3600 * 1000);
    QTimer::singleShot(0, this, sweep);
    return true;
}

void Service::stop()
{
    // The checkpoint connection is closed on its own thread, before that thread stops.
    checkpointer.start([this] { checkpoint_store.reset(); });
    checkpointer.waitForDone();
    if (front) {
        // Deleted by hand because it refers to the Api: left to its QObject parent it would go
        // only after the members, the Api among them.
        front->stop();
        delete front;
        front = nullptr;
    }
    listening = 0;
}

// Needs a started service, whose open store and hash options it uses. When the name is taken the
// id is 0 and the existing account's birth date stays untouched.
qint64 Service::add_user(const QString &username, const QString &password, bool teacher,
                         const QString &birth_date)
{
    const qint64 id = database->add_user(
        username, Passwords::hash(password.toUtf8(), {options.hash_time, options.hash_memory_kib}),
        teacher);
    if (id != 0 && !birth_date.isEmpty())
        database->set_birth_date(id, birth_date);
    return id;
}
