#include "account_client.h"
#include "outside_text.h"

#include "content/chapter_content.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/save_writer.h"
#include "platform/web_host.h"
#include "platform/whole_number.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

Q_LOGGING_CATEGORY(lcAccount, "kolvey.account")

namespace {

const QStringList REPEATABLE = {
    QStringLiteral("me"),
    QStringLiteral("login"),
    QStringLiteral("leaderboard"),
    QStringLiteral("global_leaderboard"),
    QStringLiteral("presence"),
    QStringLiteral("voice_exchange"),
    QStringLiteral("social_request"),
    QStringLiteral("social_reply"),
    QStringLiteral("notices_ack"),
    QStringLiteral("text_exchange"),
    QStringLiteral("profile_save"),
    QStringLiteral("room_join"),
    QStringLiteral("room_leave"),
    QStringLiteral("channel_end"),
    QStringLiteral("block"),
    QStringLiteral("friend_remove"),
    QStringLiteral("social_profile"),
};

// Answers that say "not now" rather than "never": the event stays first in line and is tried
// again. Any other refusal of an event is final, and the event leaves the queue so that it does
// not block every later one.
const QStringList TRANSIENT = {
    QStringLiteral("connection"),      QStringLiteral("invalid_response"),
    QStringLiteral("unavailable"),     QStringLiteral("rate_limited"),
    QStringLiteral("login_required"),  QStringLiteral("service_not_enabled"),
    QStringLiteral("invalid_service"), QStringLiteral("busy"),
    QStringLiteral("not_published"),   QStringLiteral("too_large"),
};

// The actions a queue entry may hold: the scoring events of a session. Anything else in a
// pending file did not come from this program and is dropped unsent.
const QStringList SCORING = {
    QStringLiteral("answer"),      QStringLiteral("word_answer"), QStringLiteral("word_reset"),
    QStringLiteral("quest_event"), QStringLiteral("begin_round"),
};

// How long one whole exchange of each action may take, from the request to the last byte of the
// answer. The idle timeout alone lets a server that sends a byte now and then hold an exchange
// open for ever.
int base_deadline_ms(const QString &action)
{
    if (action == u"presence")
        return 5000;
    if (action == u"text_exchange")
        return 10000;
    if (action == u"voice_exchange")
        return 2000;
    return 15000;
}

double deadline_scale = 1.0;

// A session token as the service makes it: 64 lower-case hex digits. It goes into headers, so
// anything else (a CR LF above all) is refused.
bool well_formed_token(const QString &token)
{
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QJsonObject failure(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

bool is_ok(const QJsonObject &answer)
{
    return answer.value(u"ok").toBool(false);
}

QString error_of(const QJsonObject &answer)
{
    const QString error = answer.value(u"error").toString();
    return error.isEmpty() ? QStringLiteral("connection") : error;
}

// A player id as the service gives it: a whole number from 1 to 2^53, else 0.
qint64 whole_id(const QJsonValue &value)
{
    return WholeNumber::of(value).value_or(0);
}

// A score as the service gives it: a whole number from 0 to MAX_SCORE; anything else (text,
// a fraction, 1e300) is no score at all.
std::optional<qint64> score_of(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!(d >= 0 && d <= double(AccountClient::MAX_SCORE)) || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}

void qa_print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

AccountClient::AccountClient(QObject *parent)
    : QObject(parent)
    , http(new HttpClient(this))
{
    set_origin(Features::service_origin());
}

AccountClient::~AccountClient()
{
    *alive = false;
}

void AccountClient::set_origin(const QString &origin)
{
    account_url = origin + QStringLiteral("/api/index.php");
    service_url = origin + QStringLiteral("/kolvey/api/index.php");
}

void AccountClient::configure_web(const WebHost &host, bool session_qa)
{
    const QUrl service(Features::service_origin());
    const QUrl page(host.origin());
    const QString service_host = service.host().toLower();
    const QString page_host = page.host().toLower();
    if (page.scheme() == u"https" && service.scheme() == u"https" &&
        page.port() == service.port() && !service_host.isEmpty() &&
        (page_host == service_host || page_host == QStringLiteral("www.") + service_host))
        set_origin(page.toString(QUrl::RemovePath | QUrl::StripTrailingSlash));
    if (!session_qa)
        return;
    qa_mode = true;
    const QString text = host.global_value(QStringLiteral("KOLVEY_SESSION_QA"));
    const QJsonObject fixture = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString origin = fixture.value(u"origin").toString();
    // Only a plain-HTTP loopback origin, and nothing after the port.
    const QUrl fixture_url(origin, QUrl::StrictMode);
    if (origin.startsWith(QStringLiteral("http://127.0.0.1:")) && fixture_url.isValid() &&
        fixture_url.host() == u"127.0.0.1" && fixture_url.port() > 0 &&
        fixture_url.path().isEmpty() && fixture_url.userInfo().isEmpty() &&
        !fixture_url.hasQuery() && !fixture_url.hasFragment())
        set_origin(origin);
}

bool AccountClient::loopback_origin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    return origin.startsWith(QStringLiteral("http://127.0.0.1:")) && url.isValid() &&
           url.host() == u"127.0.0.1" && url.port() > 0 && url.path().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString AccountClient::platform()
{
    if (Features::has(QStringLiteral("web")))
        return QStringLiteral("web");
    if (Features::has(QStringLiteral("android")))
        return QStringLiteral("android");
    return QStringLiteral("windows");
}

QString AccountClient::random_hex()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

qint64 AccountClient::user_id() const
{
    return whole_id(user.value(u"id"));
}

QString AccountClient::pending_file(qint64 id) const
{
    return QDir(storage).filePath(QStringLiteral("accounts/%1/pending-%2.json").arg(id).arg(pair));
}

int AccountClient::content_revision() const
{
    const QJsonValue v = cloud.value(u"content_revision");
    return v.isDouble() ? std::clamp(int(v.toDouble()), 1, 8) : 1;
}

QList<QPair<QByteArray, QByteArray>> AccountClient::headers(bool for_web, bool account) const
{
    QList<QPair<QByteArray, QByteArray>> list = {
        {"Content-Type", "application/json"},
        {"X-Kolvey-Avatars", "40"},
        {"X-Kolvey-Chapters", "8"},
        {"X-Vantoro-Client", account ? "orvik" : "kolvey"},
    };
    if (!token.isEmpty() && !for_web) {
        list.append({"Authorization", "Bearer " + token.toUtf8()});
        list.append({"X-Vantoro-Session", token.toUtf8()});
    }
    return list;
}

bool AccountClient::allowed_endpoint(const QString &text) const
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (url.scheme() == u"https") {
        const QString service = QUrl(Features::service_origin()).host().toLower();
        return !service.isEmpty() && (host == service || host == QStringLiteral("www.") + service);
    }
    if (url.scheme() == u"http" && (qa_mode || loopback_allowed)) {
        if (host == u"127.0.0.1")
            return true;
        if (host == u"10.0.2.2" && Features::has(QStringLiteral("kolvey_qa")))
            return true;
    }
    return false;
}

int AccountClient::deadline_ms(const QString &action)
{
    return std::max(1, int(base_deadline_ms(action) * deadline_scale));
}

void AccountClient::set_deadline_scale(double scale)
{
    deadline_scale = scale > 0 ? scale : 1.0;
}

QCoro::Task<QJsonObject> AccountClient::request_once(QString action, QJsonObject body, bool account)
{
    const int deadline = deadline_ms(action);
    co_return co_await exchange(std::move(action), std::move(body), account, token, deadline);
}

QCoro::Task<QJsonObject> AccountClient::exchange(QString action, QJsonObject body, bool account,
                                                 QString bearer, int deadline)
{
    if (!enabled)
        co_return failure(QStringLiteral("service_not_enabled"));
    const QString endpoint = account ? account_url : service_url;
    if (!allowed_endpoint(endpoint))
        co_return failure(QStringLiteral("invalid_service"));

    QUrl url(endpoint);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"),
                       QString::fromLatin1(QUrl::toPercentEncoding(action)));
    if (!account)
        query.addQueryItem(QStringLiteral("pair"),
                           QString::fromLatin1(QUrl::toPercentEncoding(pair)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);

    HttpRequest req;
    req.url = url;
    const bool post = !body.isEmpty() || action == u"logout";
    req.method = post ? "POST" : "GET";
    if (post)
        req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QString saved = token;
    token = bearer;
    req.headers = headers(Features::has(QStringLiteral("web")), account);
    token = saved;
    req.timeout_ms = std::min(timeout_ms, deadline);
    req.deadline_ms = deadline;
    req.body_limit = BODY_LIMIT;

    const auto token_alive = alive;
    const HttpResult result = co_await http->send(req);
    if (!*token_alive)
        co_return failure(QStringLiteral("connection"));
    if (!result.ok) {
        if (qa_mode)
            qa_print("QA HTTP transport retry: " + action.toUtf8() +
                     " result=" + result.error.toUtf8());
        QJsonObject lost = failure(QStringLiteral("connection"));
        lost.insert(QStringLiteral("transport"), result.error);
        co_return lost;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(result.body, &error);
    if (error.error != QJsonParseError::NoError &&
        QJsonDocument::fromJson('[' + result.body + ']').array().size() == 1) {
        // A bare number, string or literal is JSON, just not an object.
        co_return failure(QStringLiteral("connection"));
    }
    if (error.error != QJsonParseError::NoError) {
        if (qa_mode)
            qa_print(QStringLiteral("QA HTTP parse failure: status=%1 bytes=%2 prefix=%3")
                         .arg(result.status)
                         .arg(result.body.size())
                         .arg(QString::fromLatin1(result.body.left(8).toHex()))
                         .toUtf8());
        co_return failure(QStringLiteral("invalid_response"));
    }
    if (!doc.isObject())
        co_return failure(QStringLiteral("connection"));
    co_return doc.object();
}

QCoro::Task<QJsonObject> AccountClient::request(QString action, QJsonObject body, bool account)
{
    // QJsonObject is a value type: this copy is the deep copy the caller's object is kept from.
    QJsonObject payload = body;
    if (action == u"text_exchange" && !payload.value(u"text").toString().isEmpty())
        payload.insert(QStringLiteral("nonce"), random_hex());
    const bool safe = payload.contains(u"event_id") || REPEATABLE.contains(action);
    const int attempts = safe ? 2 : 1;
    const auto token_alive = alive;
    QJsonObject result;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        result = co_await request_once(action, payload, account);
        if (!*token_alive)
            co_return failure(QStringLiteral("connection"));
        // An exchange that ran into its deadline (or its silence time-out) is not tried again:
        // the whole request stays within that one deadline.
        if (result.value(u"error").toString() != u"connection" || attempt == attempts ||
            result.value(u"transport").toString() == u"timeout")
            break;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(150);
        co_await pause;
        if (!*token_alive)
            co_return failure(QStringLiteral("connection"));
    }
    co_return result;
}

QCoro::Task<QJsonObject> AccountClient::login(QString username, QString password)
{
    clear_session();
    const auto token_alive = alive;
    QJsonObject credentials;
    credentials.insert(QStringLiteral("username"), username);
    credentials.insert(QStringLiteral("password"), password);
    QJsonObject answer = co_await request(QStringLiteral("login"), credentials, true);
    if (!*token_alive)
        co_return answer;
    if (is_ok(answer) && answer.value(u"user").isObject())
        co_return co_await accept_session(answer);
    co_return answer;
}

QCoro::Task<> AccountClient::logout()
{
    const QString bearer = token;
    const bool was_signed_in = signed_in();
    clear_session();
    if (!was_signed_in || !enabled)
        co_return;
    // The local sign-out stands whatever the service says; a slow service only delays the
    // revocation of the old token, never the player.
    co_await exchange(QStringLiteral("logout"), QJsonObject(), true, bearer,
                      std::min(deadline_ms(QStringLiteral("logout")), 5000));
}

QCoro::Task<QJsonObject> AccountClient::resume_browser_session()
{
    clear_session();
    const auto token_alive = alive;
    const QJsonObject answer = co_await request(QStringLiteral("me"));
    if (!*token_alive)
        co_return answer;
    if (is_ok(answer) && answer.value(u"user").isObject() &&
        whole_id(answer.value(u"user").toObject().value(u"id")) > 0) {
        const QJsonObject accepted = co_await accept_session(answer);
        if (!*token_alive)
            co_return accepted;
        if (!is_ok(accepted))
            clear_session();
        co_return accepted;
    }
    co_return answer;
}

QCoro::Task<QJsonObject> AccountClient::accept_session(QJsonObject result)
{
    const QJsonObject who = result.value(u"user").toObject();
    // The id names a folder of the save directory: anything but a whole number from 1 up is a
    // broken answer, not a player.
    if (whole_id(who.value(u"id")) <= 0)
        co_return failure(QStringLiteral("invalid_response"));
    const bool web = Features::has(QStringLiteral("web"));
    if (!web && !well_formed_token(result.value(u"token").toString()))
        co_return failure(QStringLiteral("invalid_response"));
    user = {{QStringLiteral("id"), double(whole_id(who.value(u"id")))},
            {QStringLiteral("username"),
             OutsideText::plain(who.value(u"username"), OutsideText::NAME_LIMIT)}};
    token = web ? QString() : result.value(u"token").toString();

    if (!storage.isEmpty()) {
        pending_path = pending_file(user_id());
        queue = read_queue(pending_path);
        take_offline_events();
    }

    const auto token_alive = alive;
    const int gen = generation;
    QJsonObject fresh = co_await refresh();
    if (!*token_alive || gen != generation)
        co_return failure(QStringLiteral("account_changed"));
    if (!is_ok(fresh)) {
        // Half signed in helps nobody: the screen asks for a sign-in again, so sign out.
        clear_session();
        co_return failure(QStringLiteral("progress_unavailable"));
    }
    if (!queue.isEmpty()) {
        co_await drain();
        if (!*token_alive)
            co_return failure(QStringLiteral("connection"));
        if (gen != generation)
            co_return failure(QStringLiteral("account_changed"));
        fresh = co_await refresh();
        if (!*token_alive)
            co_return failure(QStringLiteral("connection"));
        if (!is_ok(fresh)) {
            clear_session();
            co_return failure(QStringLiteral("progress_unavailable"));
        }
    }
    co_return result;
}

QCoro::Task<QJsonObject> AccountClient::refresh()
{
    const qint64 before = user_id();
    const int gen = generation;
    const auto token_alive = alive;
    const QJsonObject answer = co_await request(QStringLiteral("me"));
    if (!*token_alive)
        co_return answer;
    if (user_id() != before || gen != generation)
        co_return failure(QStringLiteral("account_changed"));
    if (is_ok(answer) && answer.value(u"user").isObject()) {
        const qint64 id = whole_id(answer.value(u"user").toObject().value(u"id"));
        if (id <= 0)
            co_return failure(QStringLiteral("invalid_response"));
        if (before > 0 && id != before) {
            clear_session();
            co_return failure(QStringLiteral("account_changed"));
        }
        cloud = answer;
        user = {{QStringLiteral("id"), double(id)},
                {QStringLiteral("username"),
                 OutsideText::plain(answer.value(u"user").toObject().value(u"username"),
                                    OutsideText::NAME_LIMIT)}};
        // The profile merges the cloud's score as well: a value that is no score leaves both.
        const std::optional<qint64> s = score_of(answer.value(u"score"));
        if (!s)
            cloud.remove(QStringLiteral("score"));
        score = s.value_or(0);
        const QJsonValue round = answer.value(u"round");
        if (round.isObject()) {
            const QJsonValue id_value = round.toObject().value(u"id");
            round_id = id_value.isString()   ? id_value.toString()
                       : id_value.isDouble() ? QString::number(qint64(id_value.toDouble()))
                                             : QString();
        }
        emit updated();
    } else if (answer.value(u"error").toString() == u"login_required") {
        clear_session();
    }
    co_return answer;
}

QJsonArray AccountClient::read_queue(const QString &path)
{
    // Read through Files, which also sees a write of this queue still on its way to disk.
    QByteArray bytes;
    QJsonArray items;
    if (Files::read_regular(path, 64 * 1024 * 1024, &bytes) != Files::Read::ok)
        return items;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    for (const QJsonValue &v : doc.array())
        if (v.isObject() && SCORING.contains(v.toObject().value(u"action").toString()))
            items.append(v);
    return items;
}

QString AccountClient::offline_folder(const QString &name) const
{
    // A name may hold anything; the folder is named by its digest.
    const QByteArray key =
        QCryptographicHash::hash(name.trimmed().toCaseFolded().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(storage).filePath(QStringLiteral("accounts/offline-") + QString::fromLatin1(key));
}

void AccountClient::start_offline(const QString &name)
{
    clear_session();
    offline_name = name.trimmed();
    if (!storage.isEmpty() && !offline_name.isEmpty()) {
        pending_path = QDir(offline_folder(offline_name))
                           .filePath(QStringLiteral("pending-%1.json").arg(pair));
        queue = read_queue(pending_path);
    }
    emit updated();
}

void AccountClient::take_offline_events()
{
    const QString name = user.value(u"username").toString();
    if (name.trimmed().isEmpty())
        return;
    const QString path =
        QDir(offline_folder(name)).filePath(QStringLiteral("pending-%1.json").arg(pair));
    const QJsonArray taken = read_queue(path);
    if (taken.isEmpty())
        return;
    for (const QJsonValue &v : taken) {
        QJsonObject item = v.toObject();
        if (whole_id(item.value(u"owner")) > 0)
            continue; // made offline for no one else; anything else is not this file's
        item.insert(QStringLiteral("owner"), double(user_id()));
        queue.append(item);
    }
    // The offline file goes once the account's own holds its events: a crash in between leaves
    // them in both, and their event ids keep the service from counting them twice.
    save_queue([path] { QFile::remove(path); });
}

void AccountClient::clear_session()
{
    ++generation;
    token.clear();
    user = {};
    round_id.clear();
    queue = {};
    cloud = {};
    score = 0;
    pending_path.clear();
    offline_name.clear();
    emit updated();
}

int AccountClient::required_revision(const QString &action, const QJsonObject &body)
{
    for (int n = 8; n >= 2; --n) {
        const QJsonObject data = ChapterContent::data(n);
        if (action == u"answer") {
            const QString venue =
                body.value(u"question").toString().section(QLatin1Char(':'), 0, 0);
            if (!venue.isEmpty() && data.value(u"lessons").toObject().contains(venue))
                return n;
        } else if (action == u"quest_event") {
            const QString quest = body.value(u"quest").toString();
            if (!quest.isEmpty() && data.value(u"quests").toObject().contains(quest))
                return n;
        } else if (action == u"word_answer") {
            const QString word = body.value(u"word").toString();
            for (const QJsonValue &entry : data.value(u"words").toArray())
                if (!word.isEmpty() && entry.toArray().at(0).toString() == word)
                    return n;
        } else {
            return 1;
        }
    }
    return 1;
}

void AccountClient::event(const QString &action, const QJsonObject &body)
{
    if (!enabled || (!signed_in() && offline_name.isEmpty()) || !SCORING.contains(action))
        return;
    QJsonObject copy = body;
    copy.insert(QStringLiteral("event_id"), random_hex());
    // Offline, the owner stays 0 until the account takes the event over at its sign-in.
    queue.append(QJsonObject{{QStringLiteral("owner"), double(user_id())},
                             {QStringLiteral("action"), action},
                             {QStringLiteral("body"), copy},
                             {QStringLiteral("revision"), required_revision(action, body)}});
    // The drain sends nothing while an event is still on its way to disk: a crash after the
    // service has counted it, but before the file holds it, would lose it on this side.
    if (!pending_path.isEmpty()) {
        ++unwritten_events;
        save_queue([this] { --unwritten_events; });
    }
    if (!draining)
        start_drain();
}

void AccountClient::begin_round()
{
    event(QStringLiteral("begin_round"), {{QStringLiteral("course"), QStringLiteral("tr")},
                                          {QStringLiteral("platform"), platform()}});
}

void AccountClient::start_drain()
{
    QTimer::singleShot(0, this, [this] { drain(); });
}

bool AccountClient::save_queue(std::function<void()> written)
{
    if (pending_path.isEmpty())
        return true;
    // Written, and turned into text, on the save writer: a drain that sends many events never
    // waits for the disk, nor for a thousand events written out on every save. The writer
    // reads its own copy of the queue.
    const QString path = pending_path;
    Files::SaveWriter::shared().write_made(
        path, [events = queue] { return QJsonDocument(events).toJson(QJsonDocument::Compact); },
        this,
        [path, written = std::move(written)](bool ok) {
            if (!ok)
                qCWarning(lcAccount) << "could not write the pending events" << path;
            if (written)
                written();
        });
    return true;
}

namespace {

int item_revision(const QJsonObject &item)
{
    const QJsonValue v = item.value(u"revision");
    return v.isDouble() ? int(v.toDouble()) : 1;
}

} // namespace

bool AccountClient::has_preview_pending() const
{
    const int revision = content_revision();
    for (const QJsonValue &v : queue)
        if (item_revision(v.toObject()) > revision)
            return true;
    return false;
}

bool AccountClient::has_sendable_pending() const
{
    const int revision = content_revision();
    for (const QJsonValue &v : queue)
        if (item_revision(v.toObject()) <= revision)
            return true;
    return false;
}

QCoro::Task<> AccountClient::drain()
{
    if (draining || !signed_in())
        co_return;
    draining = true;
    const int gen = generation;
    const auto token_alive = alive;
    bool unsaved = false;
    QElapsedTimer since_save;

    while (!queue.isEmpty() && enabled && signed_in() && gen == generation) {
        int index = -1;
        const int revision = content_revision();
        for (int i = 0; i < queue.size(); ++i) {
            if (item_revision(queue.at(i).toObject()) <= revision) {
                index = i;
                break;
            }
        }
        if (index < 0)
            break;
        while (unwritten_events > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (!*token_alive)
                co_return;
        }
        if (gen != generation)
            break;
        QJsonObject item = queue.at(index).toObject();
        const qint64 owner = whole_id(item.value(u"owner"));
        if (owner != user_id()) {
            queue.removeAt(index);
            save_queue();
            continue;
        }
        const QString action = item.value(u"action").toString();
        QJsonObject body = item.value(u"body").toObject();

        if (action == u"answer" && !body.contains(u"round_id")) {
            if (round_id.isEmpty()) {
                QJsonObject round_body;
                round_body.insert(QStringLiteral("course"), QStringLiteral("tr"));
                round_body.insert(QStringLiteral("platform"), platform());
                round_body.insert(QStringLiteral("event_id"), random_hex());
                const QJsonObject begun =
                    co_await request(QStringLiteral("begin_round"), round_body);
                if (!*token_alive)
                    co_return;
                if (gen != generation)
                    break;
                if (!is_ok(begun)) {
                    emit connection_error(error_of(begun));
                    break;
                }
                round_id = begun.value(u"round_id").toVariant().toString();
            }
            // Every waiting answer up to the next new round joins this round at once: one write
            // of the file, not one per answer. Those made after a new round began wait for that
            // round's id.
            for (int i = index; i < queue.size(); ++i) {
                QJsonObject waiting = queue.at(i).toObject();
                QJsonObject waiting_body = waiting.value(u"body").toObject();
                const QString waiting_action = waiting.value(u"action").toString();
                if (waiting_action == u"begin_round")
                    break;
                if (waiting_action != u"answer" || waiting_body.contains(u"round_id"))
                    continue;
                waiting_body.insert(QStringLiteral("round_id"), round_id);
                waiting.insert(QStringLiteral("body"), waiting_body);
                queue.replace(i, waiting);
            }
            item = queue.at(index).toObject();
            body = item.value(u"body").toObject();
            save_queue();
        }

        const QJsonObject answer = co_await request(action, body);
        if (!*token_alive)
            co_return;
        if (gen != generation || !signed_in() || owner != user_id())
            break;
        if (!is_ok(answer)) {
            const QString error = error_of(answer);
            if (error == u"login_required") {
                clear_session();
                break;
            }
            if (error == u"invalid_round" && action == u"answer") {
                // The service no longer knows the round: begin a new one and send it again.
                const QString stale = body.value(u"round_id").toVariant().toString();
                round_id.clear();
                for (int i = 0; i < queue.size(); ++i) {
                    QJsonObject waiting = queue.at(i).toObject();
                    QJsonObject waiting_body = waiting.value(u"body").toObject();
                    if (waiting.value(u"action").toString() != u"answer" ||
                        waiting_body.value(u"round_id").toVariant().toString() != stale)
                        continue;
                    waiting_body.remove(QStringLiteral("round_id"));
                    waiting.insert(QStringLiteral("body"), waiting_body);
                    queue.replace(i, waiting);
                }
                save_queue();
                continue;
            }
            if (TRANSIENT.contains(error)) {
                emit connection_error(error);
                break;
            }
            queue.removeAt(index);
            save_queue();
            emit event_refused(action, error);
            continue;
        }
        if (action == u"begin_round")
            round_id = answer.value(u"round_id").toVariant().toString();
        if (const std::optional<qint64> s = score_of(answer.value(u"score")))
            score = std::max(score, *s);
        queue.removeAt(index);
        // An accepted item that is still on disk after a crash is only sent again, and the
        // service counts its event id once: the file follows at most every quarter second.
        unsaved = true;
        if (!since_save.isValid() || since_save.elapsed() >= 250) {
            save_queue();
            unsaved = false;
            since_save.start();
        }
        emit updated();
    }
    if (unsaved && gen == generation)
        save_queue();
    if (*token_alive)
        draining = false;
}

QCoro::Task<QJsonObject> AccountClient::leaderboard(bool all_pairs)
{
    co_return co_await request(all_pairs ? QStringLiteral("global_leaderboard")
                                         : QStringLiteral("leaderboard"));
}

void AccountClient::process(double delta)
{
    retry_time += delta;
    if (retry_time <= RETRY_SECONDS)
        return;
    retry_time = 0;
    if (!queue.isEmpty() && !draining && signed_in())
        drain();
}
