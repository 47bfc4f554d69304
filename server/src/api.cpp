#include "api.h"

#include "contact_filter.h"
#include "live.h"
#include "passwords.h"
#include "store.h"

#include "content/avatars.h"
#include "content/content.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <openssl/evp.h>

const QStringList Api::PAIRS = {QStringLiteral("es-tr")};

namespace {

const QString COOKIE = QStringLiteral("kolvey_session");

ApiReply error_reply(const QString &code, int status = 400, const QString &message = {})
{
    QJsonObject json{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
    if (!message.isEmpty())
        json.insert(QStringLiteral("message"), message);
    return {json, status, {}, {}};
}

// A refusal with a message for the player in both languages of the pair: "message" in Turkish,
// "message_es" in Spanish.
ApiReply told_reply(const QString &code, int status, const QString &turkish, const QString &spanish)
{
    ApiReply reply = error_reply(code, status, turkish);
    reply.json.insert(QStringLiteral("message_es"), spanish);
    return reply;
}

ApiReply ok_reply(QJsonObject json = {})
{
    json.insert(QStringLiteral("ok"), true);
    return {json, 200, {}, {}};
}

QString sha256_hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool hex_token(const QByteArray &token)
{
    if (token.size() != 64)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A user id as the social records carry it: a positive whole number, or its digits as text.
qint64 uid_value(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        return (std::isfinite(d) && d == std::floor(d) && d > 0 && d < 9e15) ? qint64(d) : 0;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty() || text.size() > 15)
            return 0;
        for (const QChar c : text)
            if (!c.isDigit() || c.unicode() > 127)
                return 0;
        return text.toLongLong();
    }
    return 0;
}

bool finite_number(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

QString short_text(const QJsonValue &value, int limit)
{
    return value.isString() && value.toString().size() <= limit ? value.toString() : QString();
}

// The top-level field of a body that holds U+0000 in its value or its name, at any depth; none
// when no field does. PostgreSQL refuses the character in text, so such a body never reaches a
// statement.
std::optional<QString> field_with_nul(const QJsonObject &body)
{
    const std::function<bool(const QJsonValue &)> holds = [&holds](const QJsonValue &v) {
        if (v.isString())
            return v.toString().contains(QChar(0));
        if (v.isArray())
            return std::any_of(v.toArray().begin(), v.toArray().end(),
                               [&holds](const QJsonValue &item) { return holds(item); });
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                if (it.key().contains(QChar(0)) || holds(it.value()))
                    return true;
        }
        return false;
    };
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key().contains(QChar(0)) || holds(it.value()))
            return it.key();
    return std::nullopt;
}

// The error a field's bad value gets elsewhere, for a field refused for holding U+0000.
QString nul_error(const QString &field)
{
    static const QHash<QString, QString> CODES = {
        {QStringLiteral("reason"), QStringLiteral("invalid_reason")},
        {QStringLiteral("round_id"), QStringLiteral("invalid_round")},
        {QStringLiteral("text"), QStringLiteral("invalid_text")},
        {QStringLiteral("answer"), QStringLiteral("invalid_answer")},
        {QStringLiteral("question"), QStringLiteral("invalid_question")},
        {QStringLiteral("word"), QStringLiteral("invalid_word")},
        {QStringLiteral("choice"), QStringLiteral("invalid_word")},
        {QStringLiteral("quest"), QStringLiteral("unknown_quest")},
        {QStringLiteral("event"), QStringLiteral("invalid_event")},
        {QStringLiteral("object"), QStringLiteral("invalid_object")},
        {QStringLiteral("event_id"), QStringLiteral("invalid_event_id")},
        {QStringLiteral("target"), QStringLiteral("invalid_target")},
        {QStringLiteral("kind"), QStringLiteral("invalid_kind")},
        {QStringLiteral("channel"), QStringLiteral("invalid_channel")},
        {QStringLiteral("nonce"), QStringLiteral("invalid_nonce")},
        {QStringLiteral("ids"), QStringLiteral("invalid_ids")},
        {QStringLiteral("birth_date"), QStringLiteral("invalid_birth_date")},
    };
    return CODES.value(field, QStringLiteral("invalid_body"));
}

// JSON text written straight into a buffer, for the presence answer that every player asks for
// every 1.5 s; building it as a QJsonObject costs several times more.
struct JsonText {
    QByteArray bytes;
    explicit JsonText(qsizetype expected = 4096) { bytes.reserve(expected); }
    JsonText &raw(const char *text)
    {
        bytes.append(text);
        return *this;
    }
    JsonText &number(qint64 n)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        bytes.append(digits, end - digits);
        return *this;
    }
    JsonText &number(int n) { return number(qint64(n)); }
    JsonText &number(double d)
    {
        if (d == std::floor(d) && std::abs(d) < 1e15)
            number(qint64(d));
        else
            bytes.append(QByteArray::number(d, 'g', 17));
        return *this;
    }
    JsonText &string(const QString &text)
    {
        bytes.append('"');
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'"' || u == u'\\') {
                bytes.append('\\').append(char(u));
            } else if (u < 0x20) {
                bytes.append(QByteArray("\\u00") + QByteArray::number(u >> 4, 16) +
                             QByteArray::number(u & 15, 16));
            } else if (u < 0x80) {
                bytes.append(char(u));
            } else {
                bytes.append(QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0'));
            }
        }
        bytes.append('"');
        return *this;
    }
};

} // namespace

// The SHA-256 of every request's token, in hex, as sessions are stored: the algorithm is
// looked up once and its context reused, as the crypto library's one-call form looks it up
// again on every call.
class TokenDigest {
public:
    TokenDigest()
        : md(EVP_MD_fetch(nullptr, "SHA256", nullptr))
        , ctx(EVP_MD_CTX_new())
    {
    }
    ~TokenDigest()
    {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    TokenDigest(const TokenDigest &) = delete;
    TokenDigest &operator=(const TokenDigest &) = delete;

    QString hex(const QByteArray &data)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!md || !ctx || !EVP_DigestInit_ex2(ctx, md, nullptr) ||
            !EVP_DigestUpdate(ctx, data.constData(), std::size_t(data.size())) ||
            !EVP_DigestFinal_ex(ctx, digest, &size))
            return sha256_hex(data);
        static constexpr char DIGITS[] = "0123456789abcdef";
        QString out(2 * qsizetype(size), Qt::Uninitialized);
        char16_t *at = reinterpret_cast<char16_t *>(out.data());
        for (unsigned int i = 0; i < size; ++i) {
            *at++ = char16_t(DIGITS[digest[i] >> 4]);
            *at++ = char16_t(DIGITS[digest[i] & 15]);
        }
        return out;
    }

private:
    EVP_MD *md;
    EVP_MD_CTX *ctx;
};

const QByteArray &Api::peer_text(const Live::Player &p)
{
    if (peer_texts.size() > 100000)
        peer_texts.clear();
    PeerText &t = peer_texts[p.uid];
    if (t.text.isEmpty() || t.username != p.username || t.avatar != p.avatar || t.x != p.x ||
        t.y != p.y || t.fx != p.fx || t.fy != p.fy) {
        JsonText out(160);
        out.raw("{\"uid\":")
            .number(p.uid)
            .raw(",\"username\":")
            .string(p.username)
            .raw(",\"avatar\":")
            .number(p.avatar)
            .raw(",\"x\":")
            .number(p.x)
            .raw(",\"y\":")
            .number(p.y)
            .raw(",\"fx\":")
            .number(p.fx)
            .raw(",\"fy\":")
            .number(p.fy)
            .raw("}");
        t = {p.username, p.avatar, p.x, p.y, p.fx, p.fy, out.bytes};
    }
    return t.text;
}

namespace {

constexpr std::size_t MAX_EVENT_BATCH = 64; // scoring events judged in one transaction
// The position of a player who has joined a room but not yet reported where they stand.
constexpr double UNPLACED = -1;

bool placed(const Live::Player &p)
{
    return p.x >= 0 && p.y >= 0;
}

bool known_action(const QString &action)
{
    if (action.isEmpty() || action.size() > 32)
        return false;
    for (const QChar c : action)
        if (!((c >= u'a' && c <= u'z') || c == u'_'))
            return false;
    return true;
}

} // namespace

void Api::append_peers(QByteArray &out, const Live::View &view, qint64 self,
                       const QSet<qint64> &blocked)
{
    const auto shown = [&](const Live::Player &p) {
        return p.uid != self && !blocked.contains(p.uid) && placed(p);
    };
    // A list is written whole once a second viewer asks for the same version of it: while its
    // players move, every report brings a new version, seen only by the one who sent it.
    const bool shared = view.peers_version != 0 && blocked.isEmpty();
    auto it = shared ? room_texts.find(view.peers_version) : room_texts.end();
    if (shared && it == room_texts.end()) {
        // Versions only grow: the texts of rooms that changed since are dropped now and then.
        if (room_texts.size() > 4096)
            room_texts.clear();
        room_texts.insert(view.peers_version, {});
    }
    if (it == room_texts.end()) {
        bool first = true;
        for (const Live::Player &p : view.peers) {
            if (!shown(p))
                continue;
            if (!first)
                out.append(',');
            out.append(peer_text(p));
            first = false;
        }
        return;
    }
    if (it->starts.isEmpty()) {
        RoomText made;
        for (const Live::Player &p : view.peers) {
            if (!shown(p) && p.uid != self)
                continue;
            if (!made.text.isEmpty())
                made.text.append(',');
            made.uids.append(p.uid);
            made.starts.append(made.text.size());
            made.text.append(peer_text(p));
        }
        made.starts.append(made.text.size());
        *it = std::move(made);
    }
    const RoomText &room = *it;
    const qsizetype at = room.uids.indexOf(self);
    if (at < 0) {
        out.append(room.text);
        return;
    }
    // A part runs up to the next one's start, its comma included: the viewer's part goes with
    // its comma, or with the one before it when it is the last.
    const qsizetype begin = room.starts.at(at), end = room.starts.at(at + 1);
    const QByteArrayView text(room.text);
    if (at == 0)
        out.append(text.sliced(end));
    else if (at + 1 == room.uids.size())
        out.append(text.first(begin - 1));
    else
        out.append(text.first(begin)).append(text.sliced(end));
}

Api::~Api()
{
    // The worker's connection is closed on the worker itself, before its thread stops: a
    // connection left to the thread's exit would be torn down after this object (and, at the
    // end of the program, after the database registry) is gone.
    QtConcurrent::run(&worker, [this] {
        worker_game.reset();
        worker_store.reset();
    }).waitForFinished();
    worker.waitForDone();
}

Api::Api(Store &s, Live &l, Game &g, Settings config)
    : store(s)
    , live(l)
    , game(g)
    , settings(std::move(config))
{
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    if (!settings.now_s)
        settings.now_s = [] { return QDateTime::currentSecsSinceEpoch(); };
}

// The coroutines of this file keep their bodies to a few plain statements: GCC 12 mishandles
// temporaries and locals with destructors across suspension points in larger coroutine bodies
// (objects destroyed twice), so everything else lives in plain functions.
QCoro::Task<ApiReply> Api::handle(ApiRequest request)
{
    LoginPlan plan = route(request);
    if (plan.deferred)
        co_return co_await run_later(plan.deferred);
    if (!plan.verify)
        co_return note_sign_in(request, std::move(plan.reply));
    const bool match = co_await verify_later(plan.encoded, plan.password);
    co_return note_sign_in(request, finish_login(plan, match));
}

QFuture<ApiReply> Api::run_later(const std::function<ApiReply()> &work)
{
    return QtConcurrent::run(&worker, work);
}

ApiReply Api::answer_on_worker(const std::shared_ptr<QueuedEvent> &event)
{
    // The worker takes its tasks in order and each task takes the events from the front, so an
    // event not answered yet is the oldest one waiting.
    if (!event->reply) {
        std::vector<std::shared_ptr<QueuedEvent>> batch;
        {
            const std::lock_guard lock(queue_mutex);
            while (!queued_events.empty() && batch.size() < MAX_EVENT_BATCH) {
                batch.push_back(std::move(queued_events.front()));
                queued_events.pop_front();
            }
        }
        events_on_worker(std::move(batch));
    }
    return event->reply.value_or(error_reply(QStringLiteral("unavailable"), 503));
}

void Api::events_on_worker(std::vector<std::shared_ptr<QueuedEvent>> batch)
{
    // The worker's own connection and game rules, made on first use in the worker thread.
    std::unique_ptr<Store> &own_store = worker_store;
    std::unique_ptr<Game> &own_game = worker_game;
    const auto fail_all = [&batch] {
        for (const auto &e : batch)
            e->reply = error_reply(QStringLiteral("unavailable"), 503);
    };
    try {
        if (!own_store) {
            auto s = std::make_unique<Store>();
            QString error;
            if (!s->open(settings.database, &error))
                return fail_all();
            own_store = std::move(s);
            own_store->checkpoint_elsewhere();
            own_game = std::make_unique<Game>(*own_store, settings.content_revision);
        }
        if (!own_store->ensure_open())
            return fail_all();
        // Players' rows are taken in the order of their ids, so two processes committing batches
        // at once never wait for each other in a circle; one player's events keep their order.
        std::stable_sort(batch.begin(), batch.end(),
                         [](const auto &a, const auto &b) { return a->uid < b->uid; });
        // One commit for all of them: each event is a savepoint of its own, so one that fails
        // leaves the others, and no answer is given before the commit that makes it durable.
        // An event alone is its own transaction.
        std::optional<Store::Transaction> t;
        if (batch.size() > 1)
            t.emplace(*own_store);
        std::vector<ApiReply> replies;
        for (const auto &e : batch) {
            try {
                ApiError error;
                const QJsonObject answer =
                    own_game->event(e->uid, e->pair, e->action, e->body, &error);
                replies.push_back(error.code.isEmpty()
                                      ? ApiReply{answer, 200, {}, {}}
                                      : error_reply(error.code, error.status, error.message));
            } catch (const StoreFailure &) {
                replies.push_back(error_reply(QStringLiteral("unavailable"), 503));
            }
        }
        if (t)
            t->commit();
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i]->reply = std::move(replies[i]);
    } catch (const StoreFailure &) {
        fail_all();
    }
}

QFuture<bool> Api::verify_later(const QString &encoded, const QByteArray &password)
{
    return QtConcurrent::run([encoded, password] { return Passwords::verify(encoded, password); });
}

Api::LoginPlan Api::route(const ApiRequest &request)
{
    LoginPlan plan;
    if (!known_action(request.action)) {
        plan.reply = error_reply(QStringLiteral("unknown_action"), 404);
        return plan;
    }
    if (!request.account && !PAIRS.contains(request.pair)) {
        plan.reply = error_reply(QStringLiteral("unknown_pair"));
        return plan;
    }
    QJsonObject body;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parse);
        if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
            plan.reply = error_reply(QStringLiteral("invalid_body"));
            return plan;
        }
        body = doc.object();
        if (const auto field = field_with_nul(body)) {
            plan.reply =
                error_reply(request.account ? QStringLiteral("invalid_login") : nul_error(*field));
            return plan;
        }
    }
    try {
        if (!store.ensure_open()) {
            plan.reply = error_reply(QStringLiteral("unavailable"), 503);
        } else if (request.account) {
            if (request.action == u"login")
                return plan_login(request, body);
            // Signing out is a change: a GET (a link, an image on another page) never does it.
            plan.reply = request.action != u"logout"
                             ? error_reply(QStringLiteral("unknown_action"), 404)
                         : request.post ? logout(request)
                                        : error_reply(QStringLiteral("post_required"), 405);
        } else {
            const Caller caller = authenticate(request);
            plan.reply = caller.uid == 0 ? error_reply(QStringLiteral("login_required"), 401)
                                         : game_action(request, caller, body);
            if (plan.reply.status == -1)
                plan.deferred = std::exchange(deferred_work, nullptr);
        }
    } catch (const StoreFailure &) {
        plan.reply = error_reply(QStringLiteral("unavailable"), 503);
    }
    return plan;
}

Api::Caller Api::authenticate(const ApiRequest &request)
{
    Caller caller;
    QByteArray token;
    const QByteArray authorization = request.headers.value("authorization");
    if (authorization.startsWith("Bearer "))
        token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        token = request.headers.value("x-vantoro-session").trimmed();
    if (token.isEmpty()) {
        // The web page's own sign-in: a cookie, accepted for changes only from the game's own
        // pages, so that another site cannot act for a signed-in visitor.
        for (const QByteArray &part : request.headers.value("cookie").split(';')) {
            const QByteArray item = part.trimmed();
            if (item.startsWith(QByteArray(COOKIE.toLatin1() + "=")))
                token = item.mid(COOKIE.size() + 1);
        }
        if (!token.isEmpty() && request.post &&
            !settings.origins.contains(QString::fromLatin1(request.headers.value("origin"))))
            return caller;
    } else {
        caller.bearer = QString::fromLatin1(token);
    }
    if (!hex_token(token))
        return caller;
    if (!token_digest)
        token_digest = std::make_unique<TokenDigest>();
    caller.token_hash = token_digest->hex(token);
    // A session found in the database is trusted for SESSION_CHECK_MS, never past its expiry.
    // A sign-out through any process leaves a mark in the live state, asked on every request,
    // so that the session ends at once everywhere (a presence report asks for it in the same
    // exchange as the rest of its live state).
    const qint64 now = live.now();
    forget_ended_sessions();
    auto it = sessions.find(caller.token_hash);
    if (it != sessions.end() && now - it->checked_ms < SESSION_CHECK_MS && now >= it->checked_ms &&
        settings.now_s() < it->expires_s) {
        caller.mark_unasked = !request.account && request.action == u"presence";
        if (caller.mark_unasked || !live.session_revoked(caller.token_hash)) {
            caller.uid = it->uid;
            return caller;
        }
    }
    qint64 expires_s = 0;
    caller.uid = store.session_user(caller.token_hash, settings.now_s(), &expires_s);
    if (sessions.size() > 100000)
        sessions.clear();
    if (caller.uid != 0)
        sessions.insert(caller.token_hash, {caller.uid, now, expires_s});
    else
        sessions.remove(caller.token_hash);
    return caller;
}

Api::LoginPlan Api::plan_login(const ApiRequest &request, const QJsonObject &body)
{
    LoginPlan plan;
    const QJsonValue name_value = body.value(u"username");
    const QJsonValue password_value = body.value(u"password");
    const QString username = name_value.toString().trimmed();
    plan.password = password_value.toString().toUtf8();
    if (!name_value.isString() || !password_value.isString() || username.isEmpty() ||
        username.size() > 64 || plan.password.isEmpty() || plan.password.size() > 1024) {
        plan.reply = error_reply(QStringLiteral("invalid_login"));
        return plan;
    }

    // One answer for every refusal: a wrong name, a wrong password and a limit reached all read
    // the same, so the answer tells nothing about which accounts exist.
    plan.name_key = QStringLiteral("login-name:") + username.toCaseFolded();
    plan.address_key = QStringLiteral("login-address:") + request.peer;
    plan.reply = error_reply(QStringLiteral("invalid_login"), 401);
    // Each attempt is counted before its hash is checked, in one step with the test of the
    // limit, so that attempts sent at once cannot all pass a count that none of them has raised
    // yet; a sign-in that succeeds takes its count back. A name is slowed down, never shut: a
    // stranger's guesses make its owner wait at most login_delay_max_ms. An address is shut
    // while too many of its attempts in the window failed or are under way. A refused attempt
    // is told when to try again, which says nothing about the account, as names without one are
    // counted alike.
    const auto refused = [&](qint64 wait_ms) {
        plan.reply.json.insert(QStringLiteral("retry_after"), double(wait_ms) / 1000);
        return plan;
    };
    if (!live.allow(plan.address_key, settings.login_limit_per_address, settings.login_window_ms))
        return refused(settings.login_window_ms);
    if (const qint64 wait =
            live.throttle(plan.name_key, settings.login_free_per_name, settings.login_delay_ms,
                          settings.login_delay_max_ms, settings.login_window_ms)) {
        live.release(plan.address_key);
        return refused(wait);
    }

    plan.user = store.user_by_name(username);
    plan.encoded = plan.user && !plan.user->disabled
                       ? plan.user->password_hash
                       : Passwords::decoy({settings.hash_time, settings.hash_memory_kib});
    plan.verify = true;
    return plan;
}

ApiReply Api::finish_login(const LoginPlan &plan, bool match)
{
    if (!match || !plan.user || plan.user->disabled)
        return plan.reply; // the attempt stays counted
    live.release(plan.name_key);
    live.release(plan.address_key);
    return grant_session(*plan.user);
}

ApiReply Api::grant_session(const UserRow &user)
{
    quint32 random[8];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const qint64 now = settings.now_s();
    const qint64 expires = now + qint64(Game::SESSION_DAYS) * 86400;
    try {
        store.ensure_open();
        store.add_session(sha256_hex(token), user.id, now, expires);
    } catch (const StoreFailure &) {
        return error_reply(QStringLiteral("unavailable"), 503);
    }
    ApiReply reply = ok_reply(
        {{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), user.id},
                                              {QStringLiteral("username"), user.username}}},
         {QStringLiteral("token"), QString::fromLatin1(token)}});
    const QByteArray cookie = COOKIE.toLatin1() + '=' + token + "; Path=/; Max-Age=" +
                              QByteArray::number(qint64(Game::SESSION_DAYS) * 86400) +
                              "; HttpOnly; Secure; SameSite=Lax";
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie));
    return reply;
}

ApiReply Api::logout(const ApiRequest &request)
{
    const Caller caller = authenticate(request);
    if (!caller.token_hash.isEmpty()) {
        store.remove_session(caller.token_hash);
        sessions.remove(caller.token_hash);
        // The mark outlasts any other process's memory of the session.
        if (caller.uid != 0 && !live.revoke_session(caller.token_hash, 2 * SESSION_CHECK_MS))
            return error_reply(QStringLiteral("unavailable"), 503);
    }
    ApiReply reply = ok_reply();
    reply.headers << qMakePair(QByteArray("Set-Cookie"),
                               COOKIE.toLatin1() +
                                   "=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
    return reply;
}

ApiReply Api::game_action(const ApiRequest &request, const Caller &caller, const QJsonObject &body)
{
    const QString &action = request.action;
    const qint64 uid = caller.uid;
    ApiError error;

    if (action == u"me") {
        QJsonObject me = game.me(uid, request.pair, settings.today());
        if (!caller.bearer.isEmpty())
            me.insert(QStringLiteral("token"), caller.bearer);
        return {me, 200, {}, {}};
    }
    if (action == u"leaderboard" || action == u"global_leaderboard")
        return {
            game.leaderboard(uid, request.pair, action == u"global_leaderboard", settings.today()),
            200,
            {},
            {}};
    if (action == u"profile_save") {
        const bool dated = body.contains(u"birth_date");
        const QString before = dated ? store.user(uid).value_or(UserRow{}).birth_date : QString();
        const QJsonObject answer =
            game.profile_save(uid, request.pair, body, settings.today(), &error);
        if (!error.code.isEmpty())
            return error_reply(error.code, error.status, error.message);
        // A birth date given moves the player into a band: friends and contacts follow it.
        if (dated && before.isEmpty()) {
            band_changed(uid);
            part_unsafe(uid);
        }
        return ApiReply{answer, 200, {}, {}};
    }
    static const QStringList EVENTS = {QStringLiteral("answer"), QStringLiteral("word_answer"),
                                       QStringLiteral("word_reset"), QStringLiteral("quest_event"),
                                       QStringLiteral("begin_round")};
    if (EVENTS.contains(action)) {
        if (!live.allow(QStringLiteral("events:") + QString::number(uid), settings.events_per_10s,
                        10000))
            return error_reply(QStringLiteral("rate_limited"), 429);
        if (settings.database.isEmpty()) {
            const QJsonObject answer = game.event(uid, request.pair, action, body, &error);
            return error.code.isEmpty() ? ApiReply{answer, 200, {}, {}}
                                        : error_reply(error.code, error.status, error.message);
        }
        ApiReply reply;
        reply.status = -1; // marks the deferred work below
        auto event =
            std::make_shared<QueuedEvent>(QueuedEvent{uid, request.pair, action, body, {}});
        {
            const std::lock_guard lock(queue_mutex);
            queued_events.push_back(event);
        }
        deferred_work = [this, event] { return answer_on_worker(event); };
        return reply;
    }
    if (action.startsWith(u"moderation_"))
        return moderation_action(request, caller, body);
    return social_action(request, caller, body);
}

QString Api::name_of(qint64 uid)
{
    auto it = names.constFind(uid);
    if (it != names.constEnd())
        return *it;
    const auto row = store.user(uid);
    const QString name = row ? row->username : QString();
    if (row)
        names.insert(uid, name);
    return name;
}

// Friends and blocks are read from the database at most every SOCIAL_CHECK_MS per player, since
// every presence report needs them; a change through any process leaves a mark in the live state
// newer than the read, and they are read again.
QList<qint64> Api::friends_of(qint64 uid, qint64 mark)
{
    Cached &c = social_cache[uid];
    const qint64 now = live.now();
    if (c.at != 0 && mark < 0)
        mark = live.circle_mark(uid);
    if (c.at == 0 || now - c.at > SOCIAL_CHECK_MS || now < c.at || mark >= c.at) {
        Store::Circle circle = store.circle(uid);
        // A friendship across the age bands (made before a birth date was given) is kept but
        // never shown nor used.
        c.friends.clear();
        if (!circle.friends.isEmpty()) {
            const auto self = record_of(uid, std::nullopt);
            const QHash<qint64, QString> born = store.friends_birth_dates(uid);
            for (const qint64 f : std::as_const(circle.friends)) {
                Safety::Record other;
                other.uid = f;
                other.youth = Game::youth(born.value(f), date_now());
                if (self && born.contains(f) && Safety::may_befriend(*self, other))
                    c.friends << f;
            }
        }
        c.blocked = std::move(circle.blocked);
        c.at = now;
    }
    return c.friends;
}

QSet<qint64> Api::blocked_of(qint64 uid, qint64 mark)
{
    friends_of(uid, mark);
    return social_cache.value(uid).blocked;
}

void Api::mark_met(qint64 a, qint64 b)
{
    const qint64 now = settings.now_s();
    if (met.size() > 100000)
        met.removeIf([now](const auto &entry) { return now - entry.value() > MET_SECONDS; });
    met.insert({std::min(a, b), std::max(a, b)}, now);
}

void Api::mark_met_room(qint64 uid)
{
    for (const Live::Player &peer : live.peers(uid))
        mark_met(uid, peer.uid);
}

bool Api::met_lately(qint64 a, qint64 b)
{
    const auto self = live.player(a), other = live.player(b);
    if (self && other && self->room == other->room)
        return true;
    for (const Live::Channel &c : live.channels_of(a))
        if (c.other(a) == b)
            return true;
    const auto at = met.constFind({std::min(a, b), std::max(a, b)});
    return at != met.constEnd() && settings.now_s() - at.value() <= MET_SECONDS;
}

void Api::circle_changed(qint64 a, qint64 b)
{
    for (const qint64 uid : {a, b}) {
        forget_social(uid);
        live.mark_circle(uid);
    }
}

void Api::forget_social(qint64 uid)
{
    social_cache.remove(uid);
}

std::optional<Safety::Record> Api::record_of(qint64 uid)
{
    return record_of(uid, live.player(uid));
}

std::optional<Safety::Record> Api::record_of(qint64 uid, const std::optional<Live::Player> &present)
{
    const auto user = store.user(uid);
    if (!user)
        return std::nullopt;
    Safety::Record r;
    r.uid = uid;
    r.youth = Game::youth(user->birth_date, date_now());
    // A teacher counts as one where they entered as one: an adult who was young when they
    // joined a youth room is no teacher there.
    r.teacher = user->teacher && (!present || present->teacher);
    if (present)
        r.room = present->room;
    return r;
}

bool Api::may_contact(qint64 a, qint64 b)
{
    const auto ra = record_of(a), rb = record_of(b);
    return ra && rb && Safety::may_contact(*ra, *rb);
}

std::optional<Safety::Record> Api::channel_side(qint64 uid)
{
    const auto seen = live.last_seen(uid);
    if (!seen)
        return std::nullopt;
    return record_of(uid, seen->room.number > 0 ? seen : std::nullopt);
}

bool Api::channel_stands(const Live::Channel &channel)
{
    const auto a = channel_side(channel.a), b = channel_side(channel.b);
    return a && b && Safety::may_contact(*a, *b);
}

QDate Api::date_now()
{
    // The rule asks for the date on every exchange across the bands; the local date costs a
    // look at the time zone file.
    const qint64 t = live.now();
    if (!date.isValid() || t < date_at || t - date_at >= 1000) {
        date = settings.today();
        date_at = t;
    }
    return date;
}

void Api::part_unsafe(qint64 uid)
{
    auto self = record_of(uid);
    if (!self)
        return;
    if (!Safety::may_stay(*self)) {
        if (const auto p = live.player(uid); p && placed(*p))
            store.set_position(uid, p->x, p->y);
        mark_met_room(uid);
        live.leave(uid);
        self->room.reset();
    }
    const auto allowed = [&](qint64 other) {
        const auto r = record_of(other);
        return r && Safety::may_contact(*self, *r);
    };
    for (const Live::Channel &c : live.channels_of(uid))
        if (!channel_stands(c))
            live.end_channel(c.id);
    for (const Live::Request &r : live.requests_for(uid))
        if (!allowed(r.from))
            live.drop_requests_between(uid, r.from);
}

bool Api::judge_view(qint64 uid, Live::View &view, QSet<qint64> &hidden)
{
    std::optional<Live::Player> self;
    bool teachers = false;
    for (const Live::Player &p : view.peers) {
        if (p.uid == uid)
            self = p;
        teachers = teachers || p.teacher;
    }
    // Most views hold nothing across the bands: no teacher in the room, no channel, no request.
    if (!teachers && view.channels.isEmpty() && view.requests.isEmpty())
        return true;
    if (!self)
        self = live.player(uid);
    auto me = record_of(uid, self);
    if (!me)
        return true;
    if (!Safety::may_stay(*me)) {
        part_unsafe(uid);
        return false;
    }
    for (const Live::Player &p : std::as_const(view.peers)) {
        if (!p.teacher || p.uid == uid)
            continue;
        const auto r = record_of(p.uid, p);
        if (!r || !Safety::may_stay(*r)) {
            part_unsafe(p.uid);
            hidden.insert(p.uid);
        }
    }
    const auto allowed = [&](qint64 other) {
        const auto r = record_of(other);
        return r && Safety::may_contact(*me, *r);
    };
    view.channels.removeIf([&](const Live::Channel &c) {
        if (channel_stands(c))
            return false;
        live.end_channel(c.id);
        return true;
    });
    view.requests.removeIf([&](const Live::Request &r) {
        if (allowed(r.from))
            return false;
        live.drop_requests_between(uid, r.from);
        return true;
    });
    return true;
}

void Api::band_changed(qint64 uid)
{
    QList<qint64> touched = store.circle(uid).friends;
    touched << uid;
    for (const qint64 f : std::as_const(touched)) {
        forget_social(f);
        live.mark_circle(f);
    }
}

ApiReply Api::social_action(const ApiRequest &request, const Caller &caller,
                            const QJsonObject &body)
{
    const QString &action = request.action;
    const qint64 uid = caller.uid;
    // Read only by the actions that judge an age: the local date costs a look at the time zone
    // file, too much for every presence report.
    const auto today = [this] { return settings.today(); };

    if (action == u"room_join") {
        qint64 room = 0, chapter = 0;
        const QJsonValue r = body.value(u"room"), c = body.value(u"chapter"),
                         y = body.value(u"youth");
        // Without a number (or with null) the player goes to the lowest room with space.
        const bool any_room = r.isUndefined() || r.isNull();
        if (!any_room && (!r.isDouble() || r.toDouble() != std::floor(r.toDouble()) ||
                          r.toDouble() < 1 || r.toDouble() > Live::MAX_ROOMS))
            return error_reply(QStringLiteral("invalid_room"));
        if (!c.isDouble() || c.toDouble() != std::floor(c.toDouble()) || c.toDouble() < 1 ||
            c.toDouble() > 8)
            return error_reply(QStringLiteral("invalid_chapter"));
        if (!(y.isBool() || y.isUndefined()))
            return error_reply(QStringLiteral("invalid_youth"));
        room = any_room ? 0 : qint64(r.toDouble());
        chapter = qint64(c.toDouble());
        if (!game.chapter_open(uid, request.pair, int(chapter)))
            return error_reply(QStringLiteral("chapter_locked"));
        const auto user = store.user(uid);
        if (!user)
            return error_reply(QStringLiteral("login_required"), 401);
        // Which rooms a player may meet others in follows from their age: without one declared
        // there is none to judge by.
        if (user->birth_date.isEmpty())
            return told_reply(
                QStringLiteral("age_required"), 403,
                QStringLiteral("Mahalleye girmeden önce doğum tarihini girmelisin."),
                QStringLiteral("Antes de entrar en el barrio tienes que indicar tu fecha de "
                               "nacimiento."));
        const QDate date = today();
        const bool minor = Game::youth(user->birth_date, date);
        // Young players always meet in the youth rooms; an adult enters them only as a teacher.
        QString cohort = QStringLiteral("adult");
        if (minor) {
            cohort = QStringLiteral("youth");
        } else if (y.toBool(false)) {
            if (!user->teacher)
                return told_reply(
                    QStringLiteral("teacher_only"), 403,
                    QStringLiteral("Gençler mahallesine yalnız onaylı öğretmenler girebilir."),
                    QStringLiteral("En el barrio juvenil solo pueden entrar profesores "
                                   "aprobados."));
            cohort = QStringLiteral("youth");
        }
        Live::Player p;
        p.uid = uid;
        p.username = user->username;
        p.avatar = Avatars::allowed(user->avatar, Game::age_of(user->birth_date, date))
                       ? user->avatar
                       : Avatars::first_for_age(user->avatar, Game::age_of(user->birth_date, date));
        p.room = {int(chapter), cohort, int(room)};
        p.teacher = !minor && cohort == u"youth";
        // A player never seen in the town has no place yet: kept off the others' peer lists
        // (UNPLACED) until the first presence report, instead of being drawn in a corner.
        p.x = user->x.value_or(UNPLACED);
        p.y = user->y.value_or(UNPLACED);
        if (any_room)
            room = live.join_free(p);
        if (any_room ? room == 0 : !live.join(p)) {
            QJsonArray alternatives;
            const QList<Live::Occupancy> open = live.occupancy(int(chapter), cohort);
            const auto offer = [&](int number, int players) {
                alternatives.append(QJsonObject{{QStringLiteral("room"), number},
                                                {QStringLiteral("players"), players},
                                                {QStringLiteral("capacity"), live.capacity()}});
            };
            // The lowest few, one button each in the lobby, however many rooms are open.
            constexpr int OFFERED = 8;
            for (const Live::Occupancy &o : open)
                if (o.room != room && o.players < o.capacity && alternatives.size() < OFFERED)
                    offer(o.room, o.players);
            // Every open room full: the lowest number not open is offered as a new room.
            if (alternatives.isEmpty()) {
                int fresh = 1;
                while (fresh <= Live::MAX_ROOMS &&
                       std::any_of(open.begin(), open.end(), [fresh, room](const auto &o) {
                           return o.room == fresh || fresh == room;
                       }))
                    ++fresh;
                if (fresh <= Live::MAX_ROOMS)
                    offer(fresh, 0);
            }
            ApiReply reply =
                told_reply(QStringLiteral("room_full"), 409,
                           QStringLiteral("Bu mahalle dolu. Başka bir mahalle numarası seç."),
                           QStringLiteral("Este barrio está lleno. Elige otro número de barrio."));
            part_unsafe(uid); // a failed join leaves the player in no room
            reply.json.insert(QStringLiteral("alternatives"), alternatives);
            return reply;
        }
        forget_social(uid);
        part_unsafe(uid);
        mark_met_room(uid);
        return ok_reply({{QStringLiteral("room"), int(room)},
                         {QStringLiteral("cohort"), cohort},
                         {QStringLiteral("capacity"), live.capacity()}});
    }

    if (action == u"room_leave") {
        if (const auto p = live.player(uid); p && placed(*p))
            store.set_position(uid, p->x, p->y);
        mark_met_room(uid);
        live.leave(uid);
        part_unsafe(uid);
        return ok_reply();
    }

    if (action == u"presence") {
        // A session marked as signed out (or whose mark the live state cannot tell) stands only
        // if the database still has it.
        const auto signed_out = [&] {
            sessions.remove(caller.token_hash);
            return store.session_user(caller.token_hash, settings.now_s()) != uid;
        };
        // Each field looked up once: a presence report is the most frequent request.
        const QJsonValue xv = body.value(u"x"), yv = body.value(u"y"), fxv = body.value(u"fx"),
                         fyv = body.value(u"fy");
        const bool valid = finite_number(xv) && finite_number(yv) &&
                           (fxv.isUndefined() || finite_number(fxv)) &&
                           (fyv.isUndefined() || finite_number(fyv));
        if (!valid)
            return caller.mark_unasked && live.session_revoked(caller.token_hash) && signed_out()
                       ? error_reply(QStringLiteral("login_required"), 401)
                       : error_reply(QStringLiteral("invalid_position"));
        const double x = std::clamp(xv.toDouble(), 0.0, 1600.0);
        const double y = std::clamp(yv.toDouble(), 0.0, 900.0);
        const double fx = std::clamp(fxv.toDouble(0), -1.0, 1.0);
        const double fy = std::clamp(fyv.toDouble(1), -1.0, 1.0);
        // Friends and blocks as remembered, checked against the mark that the view brings.
        QList<qint64> friends = friends_of(uid, 0);
        QSet<qint64> blocked = blocked_of(uid, 0);
        Live::View view = live.presence_view(uid, x, y, fx, fy, friends,
                                             caller.mark_unasked ? caller.token_hash : QString());
        if (view.revoked && signed_out())
            return error_reply(QStringLiteral("login_required"), 401);
        if (view.revoked || view.circle_ms >= social_cache.value(uid).at) {
            if (!view.revoked) {
                forget_social(uid);
                friends = friends_of(uid, 0);
                blocked = blocked_of(uid, 0);
            }
            view = live.presence_view(uid, x, y, fx, fy, friends);
        }
        if (!view.present || !judge_view(uid, view, blocked))
            return error_reply(QStringLiteral("not_in_room"), 409);
        JsonText out;
        out.raw("{\"ok\":true,\"peers\":[");
        append_peers(out.bytes, view, uid, blocked);
        out.raw("],\"requests\":[");
        bool first = true;
        for (const Live::Request &r : view.requests) {
            if (blocked.contains(r.from))
                continue;
            out.raw(first ? "{\"id\":" : ",{\"id\":")
                .string(r.id)
                .raw(",\"kind\":")
                .string(r.kind)
                .raw(",\"uid\":")
                .number(r.from)
                .raw(",\"username\":")
                .string(r.from_name)
                .raw("}");
            first = false;
        }
        out.raw("],\"notices\":[");
        first = true;
        for (const Live::Notice &n : view.notices) {
            out.raw(first ? "{\"id\":" : ",{\"id\":")
                .string(n.id)
                .raw(",\"kind\":")
                .string(n.kind)
                .raw(",\"username\":")
                .string(n.username)
                .raw("}");
            first = false;
        }
        out.raw("],\"channels\":[");
        first = true;
        for (const Live::Channel &c : view.channels) {
            out.raw(first ? "{\"id\":" : ",{\"id\":")
                .string(c.id)
                .raw(",\"kind\":")
                .string(c.kind)
                .raw(",\"peer\":")
                .number(c.other(uid))
                .raw("}");
            first = false;
        }
        out.raw("],\"friends\":[");
        first = true;
        for (qint64 f : friends) {
            out.raw(first ? "{\"uid\":" : ",{\"uid\":")
                .number(f)
                .raw(",\"username\":")
                .string(name_of(f))
                .raw(",\"online\":")
                .number(view.online.value(f) ? 1 : 0)
                .raw("}");
            first = false;
        }
        out.raw("]}");
        ApiReply reply;
        reply.text = out.bytes;
        return reply;
    }

    if (action == u"social_request") {
        const qint64 target = uid_value(body.value(u"target"));
        const QString kind = body.value(u"kind").toString();
        if (target == 0 || target == uid)
            return error_reply(QStringLiteral("invalid_target"));
        if (kind != u"friend" && kind != u"text" && kind != u"voice")
            return error_reply(QStringLiteral("invalid_kind"));
        const auto self = live.player(uid);
        const auto other = live.player(target);
        if (!self)
            return error_reply(QStringLiteral("not_in_room"), 409);
        if (!other || !(other->room == self->room))
            return error_reply(QStringLiteral("not_here"), 409);
        if (blocked_of(uid).contains(target))
            return error_reply(QStringLiteral("blocked"), 403);
        const auto from = record_of(uid, self), to = record_of(target, other);
        if (!from || !to || !Safety::may_contact(*from, *to) ||
            (kind == u"friend" && !Safety::may_befriend(*from, *to)))
            return error_reply(QStringLiteral("not_allowed"), 403);
        if (kind == u"friend" && friends_of(uid).contains(target))
            return ok_reply({{QStringLiteral("already_friends"), true}});
        if (!live.allow(QStringLiteral("requests:") + QString::number(uid), 20, 60000))
            return error_reply(QStringLiteral("rate_limited"), 429);
        const Live::Request r = live.add_request(uid, self->username, target, kind);
        return ok_reply({{QStringLiteral("id"), r.id},
                         {QStringLiteral("already_friends"), false},
                         {QStringLiteral("expires_in"), double(Live::REQUEST_MS) / 1000}});
    }

    if (action == u"social_reply") {
        const QJsonValue id = body.value(u"id");
        const QString request_id = id.isString()   ? id.toString()
                                   : id.isDouble() ? QString::number(id.toDouble(), 'f', 0)
                                                   : QString();
        if (request_id.isEmpty() || request_id.size() > 64 || !body.value(u"accept").isBool())
            return error_reply(QStringLiteral("invalid_request"));
        const auto r = live.take_request(request_id, uid);
        if (!r)
            return error_reply(QStringLiteral("request_expired"), 410);
        if (!body.value(u"accept").toBool()) {
            // The sender hears of it with its next presence answer.
            live.add_notice(r->from, {QStringLiteral("d") + r->id,
                                      QStringLiteral("declined_") + r->kind, name_of(uid)});
            return ok_reply();
        }
        if (blocked_of(uid).contains(r->from))
            return error_reply(QStringLiteral("blocked"), 403);
        // Asked again as the pair stands now: either side may have moved since the request.
        const auto self = record_of(uid), from = record_of(r->from);
        if (!self || !from || !Safety::may_contact(*self, *from) ||
            (r->kind == u"friend" && !Safety::may_befriend(*self, *from)))
            return error_reply(QStringLiteral("request_expired"), 410);
        if (r->kind == u"friend") {
            store.add_friendship(uid, r->from, settings.now_s());
            circle_changed(uid, r->from);
            live.add_notice(r->from, {QStringLiteral("n") + r->id,
                                      QStringLiteral("friend_accepted"), name_of(uid)});
            return ok_reply();
        }
        const Live::Channel c = live.open_channel(r->kind, r->from, uid);
        mark_met(uid, r->from);
        return ok_reply({{QStringLiteral("channel"), c.id}});
    }

    if (action == u"notices_ack") {
        if (!body.value(u"ids").isArray())
            return error_reply(QStringLiteral("invalid_ids"));
        QStringList ids;
        for (const QJsonValue &v : body.value(u"ids").toArray()) {
            if (!v.isString() || v.toString().size() > 64)
                return error_reply(QStringLiteral("invalid_ids"));
            ids << v.toString();
        }
        live.ack_notices(uid, ids);
        return ok_reply();
    }

    if (action == u"text_exchange") {
        const QString channel_id = short_text(body.value(u"channel"), 64);
        const auto channel = live.channel(channel_id);
        if (!channel || channel->kind != u"text" || (channel->a != uid && channel->b != uid))
            return error_reply(QStringLiteral("invalid_channel"), 404);
        const auto self = channel_side(uid), other = channel_side(channel->other(uid));
        if (!self || !other || !Safety::may_contact(*self, *other)) {
            live.end_channel(channel->id);
            return error_reply(QStringLiteral("invalid_channel"), 404);
        }
        const QJsonValue after_value = body.value(u"after");
        if (!(after_value.isUndefined() ||
              (finite_number(after_value) && after_value.toDouble() >= 0)))
            return error_reply(QStringLiteral("invalid_after"));
        const QJsonValue text_value = body.value(u"text");
        if (!(text_value.isUndefined() || text_value.isString()))
            return error_reply(QStringLiteral("invalid_text"));
        const QString text = text_value.toString();
        QJsonObject extra;
        if (!text.trimmed().isEmpty()) {
            if (text.size() > MAX_TEXT)
                return error_reply(QStringLiteral("too_long"));
            const QJsonValue nonce = body.value(u"nonce");
            if (!Game::valid_event_id(nonce))
                return error_reply(QStringLiteral("invalid_nonce"));
            if (!live.allow(QStringLiteral("text:") + QString::number(uid), 8, 10000)) {
                // The window's length: the longest the sender may have to wait.
                ApiReply limited = error_reply(QStringLiteral("rate_limited"), 429);
                limited.json.insert(QStringLiteral("retry_after"), 10);
                return limited;
            }
            const bool held = Safety::filtered(*self, *other) && needs_review(text);
            store.add_message(channel->id, uid, channel->other(uid), text, held, nonce.toString(),
                              settings.now_s(), self->room ? room_name(*self->room) : QString());
            if (held)
                extra.insert(QStringLiteral("status"), QStringLiteral("review"));
        }
        QJsonArray messages;
        for (const MessageRow &m :
             store.messages_between(channel->a, channel->b, qint64(after_value.toDouble(0)), 60))
            messages.append(QJsonObject{{QStringLiteral("id"), m.id},
                                        {QStringLiteral("sender"), m.sender},
                                        {QStringLiteral("text"), m.text}});
        extra.insert(QStringLiteral("messages"), messages);
        ApiReply reply = ok_reply(extra);
        if (extra.value(u"status").toString() == u"review") {
            // Held back: the sender is told, and nothing reached the other side.
            reply.json.insert(QStringLiteral("ok"), false);
            reply.json.insert(QStringLiteral("error"), QStringLiteral("review"));
        }
        return reply;
    }

    if (action == u"channel_end") {
        const auto channel = live.channel(short_text(body.value(u"channel"), 64));
        if (channel && (channel->a == uid || channel->b == uid))
            live.end_channel(channel->id);
        return ok_reply();
    }

    if (action == u"block" || action == u"friend_remove" || action == u"report") {
        const qint64 target = uid_value(body.value(u"target"));
        const QJsonValue reason = body.value(u"reason");
        if (target == 0 || target == uid)
            return error_reply(QStringLiteral("invalid_target"));
        if (!(reason.isUndefined() || (reason.isString() && reason.toString().size() <= 500)))
            return error_reply(QStringLiteral("invalid_reason"));
        // An id without an account is answered as any other, with the same limits, so that these
        // actions cannot tell which ids exist; nothing is stored for it.
        const bool exists = store.user(target).has_value();
        if (action == u"report" &&
            !live.allow(QStringLiteral("reports:") + QString::number(uid), 10, 3600000))
            return error_reply(QStringLiteral("rate_limited"), 429);
        // Only someone met lately can be reported: a stranger's id cannot be flooded with
        // reports. Asked for ids without an account too, which no one has met.
        if (action == u"report" && !met_lately(uid, target))
            return error_reply(QStringLiteral("no_shared_contact"), 403);
        if (action == u"friend_remove") {
            if (exists)
                store.remove_friendship(uid, target);
        } else if (action == u"block") {
            if (!live.allow(QStringLiteral("blocks:") + QString::number(uid), 30, 3600000))
                return error_reply(QStringLiteral("rate_limited"), 429);
            if (exists)
                store.add_block(uid, target, reason.toString(), settings.now_s());
            live.end_channels_between(uid, target);
            live.drop_requests_between(uid, target);
        } else if (exists) {
            store.add_report(uid, target, reason.toString(), settings.now_s());
        }
        circle_changed(uid, target);
        return ok_reply();
    }

    if (action == u"social_profile") {
        const qint64 target = uid_value(body.value(u"target"));
        // A profile is shown to a player in the same room, or to a friend, and the rule is asked
        // as for any contact. Everyone else gets the answer an id without an account gets, after
        // the same limit and the same look-ups, so that no id can be told to exist.
        if (!live.allow(QStringLiteral("profiles:") + QString::number(uid), 30, 60000))
            return error_reply(QStringLiteral("rate_limited"), 429);
        const auto self = live.player(uid);
        const auto other = target ? live.player(target) : std::nullopt;
        const bool near = self && other && self->room == other->room;
        const bool shown = target != 0 && (near || friends_of(uid).contains(target)) &&
                           !blocked_of(uid).contains(target);
        const auto user = shown ? store.user(target) : std::nullopt;
        const auto from = shown ? record_of(uid, self) : std::nullopt;
        const auto to = shown ? record_of(target, other) : std::nullopt;
        if (!user || !from || !to || !Safety::may_contact(*from, *to))
            return error_reply(QStringLiteral("invalid_target"));
        const int age = Game::age_of(user->birth_date, today());
        return ok_reply({{QStringLiteral("profile"),
                          QJsonObject{{QStringLiteral("uid"), user->id},
                                      {QStringLiteral("username"), user->username},
                                      {QStringLiteral("avatar"),
                                       Avatars::allowed(user->avatar, age)
                                           ? user->avatar
                                           : Avatars::first_for_age(user->avatar, age)},
                                      {QStringLiteral("online"), other ? 1 : 0}}}});
    }

    if (action == u"voice_exchange") {
        const QJsonValue id = body.value(u"channel");
        if (const auto channel = id.isString() && id.toString().size() <= 64
                                     ? live.channel(id.toString())
                                     : std::nullopt;
            channel && (channel->a == uid || channel->b == uid) && !channel_stands(*channel))
            live.end_channel(channel->id); // then answered as a channel that is not open
        ApiReply reply;
        reply.json = VoiceRelay::exchange(live, uid, body, &reply.status);
        return reply;
    }

    return error_reply(QStringLiteral("unknown_action"), 404);
}
