/*
 * Keeps one signed-in player present in a shared room and carries the friend requests, notices,
 * text chat and voice that go with it. process() is the clock: it starts poll(), exchange_voice()
 * and, during an outage, reconnect(). The answer to poll() replaces the lists held here and opens
 * or closes the voice and text channels to match. The network methods are coroutines, so the state
 * can change while they wait: after a wait they check a copy of `alive` before touching members,
 * and compare presence_epoch or the channel id to drop answers that came too late. The busy flags
 * keep exchanges of one kind from overlapping.
 */
#include "social_client.h"

#include "account_client.h"
#include "content/avatars.h"
#include "outside_text.h"
#include "platform/android_runtime.h"
#include "platform/audio_frame.h"
#include "platform/whole_number.h"
#include "town/town_v2.h"
#include "voice/android_voice.h"
#include "voice/voice_audio.h"
#include "voice/voice_playback.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// An absent or non-boolean "ok" counts as a failure.
bool is_ok(const QJsonObject &answer)
{
    return answer.value(u"ok").toBool(false);
}

using OutsideText::plain;

// Failures that say nothing about the room: the service could not be reached, or answered that
// it is busy. Anything else the service answers is its word on the request.
bool transient(const QJsonObject &answer)
{
    // An answer without an error text gives an empty string here, which matches none of these and
    // so counts as the service's word.
    const QString error = answer.value(u"error").toString();
    return error == u"connection" || error == u"invalid_response" || error == u"rate_limited" ||
           error == u"unavailable";
}

// A value that is not a finite number, such as the text "5", gives the fallback. A finite one
// outside the range moves to the nearer bound: 2000 in 0..1600 becomes 1600.
double clamp_number(const QJsonValue &value, double low, double high, double fallback)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return fallback;
    return std::clamp(value.toDouble(), low, high);
}

// A record id ("id" of requests, notices) as text: a whole number or a short token.
QString id_text(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound is 2 to the power 53, up to which a double holds whole numbers exactly. So
        // 42.0 becomes "42", while 1.5 gives an empty id, which the callers treat as invalid.
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) <= 9007199254740992.0)
            return QString::number(qint64(d));
        return {};
    }
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 64)
        return {};
    // isLetterOrNumber() also accepts letters of other alphabets, so the test below 128 is what
    // narrows the token to ASCII.
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return {};
    return text;
}

} // namespace

SocialClient::SocialClient(AccountClient *account_client, TownV2 *town_view, QObject *parent)
    : QObject(parent)
    , account(account_client)
    , town(town_view)
{
}

// Suspended coroutines hold a copy of `alive` that shares its flag. Clearing it makes them return
// when their answer arrives, before they touch members that no longer exist.
SocialClient::~SocialClient()
{
    *alive = false;
    close_voice_audio();
}

// Gives 0 without an account, the same value uid_of() uses for an unreadable id.
qint64 SocialClient::self() const
{
    return account ? account->user_id() : 0;
}

// Accepts a uid as a number or as text; 0 stands for one that cannot be read, so callers that need
// a real player test for a value above 0.
qint64 SocialClient::uid_of(const QJsonValue &value)
{
    return WholeNumber::of_number_or_text(value).value_or(0);
}

namespace {

// The records of one list of an answer, each cleaned by `clean` (an empty result drops it), at
// most `limit` of them.
template<typename Clean>
QJsonArray clean_records(const QJsonValue &value, int limit, Clean clean)
{
    // The limit counts the records kept, not those read, so dropped entries use up no room.
    QJsonArray out;
    for (const QJsonValue &v : value.toArray()) {
        if (out.size() >= limit)
            break;
        // An entry that is not an object arrives as an empty one, and the cleaners drop it because
        // it has no usable id.
        const QJsonObject record = clean(v.toObject());
        if (!record.isEmpty())
            out.append(record);
    }
    return out;
}

} // namespace

// Drops the player's own entry and repeated uids; of two entries with the same uid the first is
// kept.
QJsonArray SocialClient::clean_peers(const QJsonValue &value, qint64 me)
{
    QSet<qint64> seen;
    return clean_records(value, MAX_PEERS, [&](const QJsonObject &r) -> QJsonObject {
        const qint64 uid = uid_of(r.value(u"uid"));
        if (uid <= 0 || uid == me || seen.contains(uid))
            return {};
        seen.insert(uid);
        // Uids are stored as doubles, the number type of JSON. A position outside the 1600 by 900
        // area is moved to its edge, and an unreadable one becomes (800, 700), the point poll()
        // reports when there is no town.
        QJsonObject peer{
            {QStringLiteral("uid"), double(uid)},
            {QStringLiteral("username"), plain(r.value(u"username"), NAME_LIMIT)},
            {QStringLiteral("x"), clamp_number(r.value(u"x"), 0, 1600, 800)},
            {QStringLiteral("y"), clamp_number(r.value(u"y"), 0, 900, 700)},
            {QStringLiteral("avatar"),
             Avatars::clamp(int(clamp_number(r.value(u"avatar"), 0, 39, 0)))},
        };
        // One half of the direction is enough to insert both, so a reader finds either the pair or
        // neither. With only fx = -0.5 the result is (-0.5, 1).
        if (r.contains(u"fx") || r.contains(u"fy")) {
            peer.insert(QStringLiteral("fx"), clamp_number(r.value(u"fx"), -1, 1, 0));
            peer.insert(QStringLiteral("fy"), clamp_number(r.value(u"fy"), -1, 1, 1));
        }
        return peer;
    });
}

QJsonArray SocialClient::clean_requests(const QJsonValue &value)
{
    return clean_records(value, MAX_RECORDS, [](const QJsonObject &r) -> QJsonObject {
        // A kind this client does not know is still listed (by its name), so that it can be
        // answered; only one without any name is dropped.
        const QString id = id_text(r.value(u"id"));
        const QString kind = plain(r.value(u"kind"), 32);
        if (id.isEmpty() || kind.trimmed().isEmpty())
            return {};
        // The uid may be 0 here, since reply() answers a request by its id alone.
        return {{QStringLiteral("id"), id},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("username"), plain(r.value(u"username"), NAME_LIMIT)},
                {QStringLiteral("uid"), double(uid_of(r.value(u"uid")))}};
    });
}

QJsonArray SocialClient::clean_notices(const QJsonValue &value)
{
    return clean_records(value, MAX_RECORDS, [](const QJsonObject &r) -> QJsonObject {
        const QString id = id_text(r.value(u"id"));
        if (id.isEmpty())
            return {};
        return {{QStringLiteral("id"), id},
                {QStringLiteral("kind"), plain(r.value(u"kind"), 32)},
                {QStringLiteral("username"), plain(r.value(u"username"), NAME_LIMIT)}};
    });
}

QJsonArray SocialClient::clean_channels(const QJsonValue &value)
{
    return clean_records(value, MAX_RECORDS, [](const QJsonObject &r) -> QJsonObject {
        const QString id = id_text(r.value(u"id"));
        // Only these two kinds pass. poll() relies on this when it takes a channel that is not
        // voice to be text.
        const QString kind = r.value(u"kind").toString();
        if (id.isEmpty() || !(kind == u"voice" || kind == u"text"))
            return {};
        return {{QStringLiteral("id"), id},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("peer"), double(uid_of(r.value(u"peer")))}};
    });
}

QJsonArray SocialClient::clean_friends(const QJsonValue &value)
{
    return clean_records(value, MAX_RECORDS, [](const QJsonObject &r) -> QJsonObject {
        const qint64 uid = uid_of(r.value(u"uid"));
        if (uid <= 0)
            return {};
        // Reduces the flag to 0 or 1 whatever its JSON type: true and "1" give 1, while 2 or an
        // absent value gives 0.
        return {{QStringLiteral("uid"), double(uid)},
                {QStringLiteral("username"), plain(r.value(u"username"), NAME_LIMIT)},
                {QStringLiteral("online"), r.value(u"online").toVariant().toInt() == 1 ? 1 : 0}};
    });
}

// Returns an empty object for an id below 1. exchange_text() then reads its id as 0 and skips it,
// because text_after is not below 0.
QJsonObject SocialClient::clean_message(const QJsonValue &value)
{
    const QJsonObject r = value.toObject();
    const qint64 id = WholeNumber::of(r.value(u"id")).value_or(0);
    if (id < 1)
        return {};
    return {{QStringLiteral("id"), double(id)},
            {QStringLiteral("sender"), double(uid_of(r.value(u"sender")))},
            {QStringLiteral("text"), plain(r.value(u"text"), TEXT_LIMIT)}};
}

// Asks for a room and, once admitted, replaces the state of the old one and polls so that the
// lists are filled. The answer handed back is that of the join, not of the poll.
QCoro::Task<QJsonObject> SocialClient::join(int number, bool youth, int chapter)
{
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("connection")}};
    QJsonObject body;
    // Without a number the service picks the lowest room with space.
    if (number > 0)
        body.insert(QStringLiteral("room"), std::min(number, MAX_ROOM));
    body.insert(QStringLiteral("youth"), youth);
    body.insert(QStringLiteral("chapter"), std::clamp(chapter, 1, 8));
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("room_join"), body);
    // A refused join stops here, which leaves a room the player is already in as it was.
    if (!*token || !is_ok(answer))
        co_return answer;
    stop_voice();
    text_channel.clear();
    text_peer = 0;
    text_after = 0;
    messages = {};
    // A poll still waiting for the previous room sees the changed epoch and throws its answer
    // away, so old peers do not show up in the new room.
    ++presence_epoch;
    requests = {};
    notices = {};
    joined = true;
    reconnecting = false;
    // Kept for reconnect(), which sends the same values when it has to enter the room again.
    joined_youth = youth;
    joined_chapter = std::clamp(chapter, 1, 8);
    const qint64 given = WholeNumber::of(answer.value(u"room")).value_or(0);
    // The service's number counts if it is within 1..MAX_ROOM; otherwise the requested one is
    // used, clamped, so a request of 0 ends as room 1.
    room = given >= 1 && given <= MAX_ROOM ? int(given) : std::clamp(number, 1, MAX_ROOM);
    cohort = plain(answer.value(u"cohort"), 16);
    co_await poll();
    co_return answer;
}

// Clears what depends on being in the room. The text chat is left alone, so give_up(), leave() and
// forget_player() clear its four fields themselves.
void SocialClient::drop_room()
{
    stop_voice();
    if (town)
        town->set_online_players({});
    peers = {};
    joined = false;
    reconnecting = false;
    // Invalidates the polls and the rejoining that are still waiting for an answer.
    ++presence_epoch;
    requests = {};
    notices = {};
    channels = {};
    sent.clear(); // the service drops them with the room
}

// Handles a failure reported by poll() or exchange_voice(). A lost login ends the room at once;
// anything else starts or prolongs an outage, which process() then works through.
void SocialClient::presence_failed(const QJsonObject &answer)
{
    if (answer.value(u"error").toString() == u"login_required") {
        give_up();
        return;
    }
    // Only the first failure of an outage resets its clock and the delay. Doing so at later ones
    // would keep outage_seconds from reaching GIVE_UP_SECONDS.
    if (!reconnecting) {
        reconnecting = true;
        outage_seconds = 0;
        retry_delay = RETRY_FIRST_SECONDS;
    }
    // The present delay is used first and doubled for the next failure: a first delay of 2 would
    // give waits of 2, 4 and 8 seconds, up to RETRY_MAX_SECONDS.
    retry_in = retry_delay;
    retry_delay = std::min(retry_delay * 2, RETRY_MAX_SECONDS);
    emit changed(); // the panel and the online row tell of the outage
}

// Ends the outage by leaving the room locally; the service is not told. With `joined` false,
// process() starts no further polls or retries.
void SocialClient::give_up()
{
    drop_room();
    text_channel.clear();
    text_peer = 0;
    text_after = 0;
    messages = {};
    emit changed();
    emit failed(QStringLiteral("Bağlantı kesildi. Mahalleye yeniden bağlanabilirsin."),
                QStringLiteral("Se ha perdido la conexión. Puedes volver a conectar al barrio."));
}

// Makes one try, started by process() when retry_in has run out. A successful poll() ends the
// outage by itself; only the error "not_in_room" leads on to joining again.
QCoro::Task<> SocialClient::reconnect()
{
    if (retrying || busy || !account)
        co_return;
    retrying = true;
    const auto token = alive;
    // Taken before the first wait. If the player leaves or joins another room meanwhile, the epoch
    // differs and the old room is not entered again.
    const int epoch = presence_epoch;
    co_await poll();
    if (!*token)
        co_return;
    if (reconnecting && epoch == presence_epoch && presence_error == u"not_in_room") {
        // The service lost the player (it restarted, or the reports lapsed): the same room again,
        // keeping what the client holds of it; the next report brings the channels still open.
        QJsonObject body;
        body.insert(QStringLiteral("room"), room);
        body.insert(QStringLiteral("youth"), joined_youth);
        body.insert(QStringLiteral("chapter"), joined_chapter);
        const QJsonObject answer = co_await account->request(QStringLiteral("room_join"), body);
        if (!*token)
            co_return;
        // Checked again because a second wait lies in between, during which the player may have
        // left.
        if (reconnecting && epoch == presence_epoch) {
            if (is_ok(answer)) {
                cohort = plain(answer.value(u"cohort"), 16);
                co_await poll();
                if (!*token)
                    co_return;
            } else if (!transient(answer)) {
                // The service refused the room, so further tries are pointless. After a transient
                // failure `reconnecting` stays set, and the delay scheduled by the failed poll
                // above leads to the next try.
                give_up();
            }
        }
    }
    retrying = false;
}

// Reports position and facing, then brings the local state in line with the answer. It returns at
// once when another poll is running or nobody is signed in, so a caller cannot take its return as
// proof of fresh lists.
QCoro::Task<> SocialClient::poll()
{
    if (busy || !account || !account->signed_in())
        co_return;
    busy = true;
    const int epoch = presence_epoch;
    const qint64 player = self();
    QElapsedTimer clock;
    clock.start();

    QJsonObject body;
    const QPointF at = town ? town->player : QPointF(800, 700);
    const QPointF face = town ? town->facing : QPointF(0, 1);
    body.insert(QStringLiteral("x"), at.x());
    body.insert(QStringLiteral("y"), at.y());
    body.insert(QStringLiteral("fx"), face.x());
    body.insert(QStringLiteral("fy"), face.y());
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("presence"), body);
    if (!*token)
        co_return;
    // The room or the player changed during the wait, so the answer belongs to someone or
    // somewhere else. Only the busy flag is released; otherwise no later poll could start.
    if (epoch != presence_epoch || player != self() || !joined) {
        busy = false;
        co_return;
    }
    last_ping_ms = clock.elapsed();

    // reconnect() reads this to tell a lost place in the room from other failures.
    presence_error = answer.value(u"error").toString();
    if (is_ok(answer)) {
        errors = 0;
        reconnecting = false;
        peers = clean_peers(answer.value(u"peers"), player);
        requests = clean_requests(answer.value(u"requests"));
        notices = clean_notices(answer.value(u"notices"));
        channels = clean_channels(answer.value(u"channels"));
        friends = clean_friends(answer.value(u"friends"));
        // Needs the new notices, friends and channels, so it comes after the lists are replaced.
        follow_sent();
        if (town)
            town->set_online_players(peers);
        QString voice_id, text_id;
        qint64 voice_with = 0, text_with = 0;
        // If several channels of one kind are listed, the last one is taken.
        for (const QJsonValue &v : std::as_const(channels)) {
            const QJsonObject c = v.toObject();
            if (c.value(u"kind").toString() == u"voice") {
                voice_id = c.value(u"id").toString();
                voice_with = uid_of(c.value(u"peer"));
            } else {
                text_id = c.value(u"id").toString();
                text_with = uid_of(c.value(u"peer"));
            }
        }
        // Covers opening, closing and switching: an empty voice_id only stops the call.
        // start_voice() looks the id up in `channels`, which therefore has to be assigned before
        // this point.
        if (voice_id != voice_channel) {
            stop_voice();
            if (!voice_id.isEmpty())
                start_voice(voice_id, testing, substitute_input);
        }
        // start_voice() may have declined, for instance without microphone permission.
        // voice_channel is then empty and there is no partner to name.
        voice_peer = voice_channel.isEmpty() ? 0 : voice_with;
        // The read position and the messages belong to one channel, so they are reset together; an
        // unchanged channel keeps both.
        if (text_id != text_channel) {
            text_channel = text_id;
            text_after = 0;
            messages = {};
        }
        text_peer = text_channel.isEmpty() ? 0 : text_with;
        // The chat's own exchange runs beside presence, never in front of it: a slow chat
        // answer must not keep the player's position from the service.
        if (!text_channel.isEmpty() && !text_busy)
            poll_text();
        emit changed();
    } else {
        ++errors;
        // Released before the signals of presence_failed(), since a slot that calls poll() in
        // response would otherwise be turned away.
        busy = false;
        presence_failed(answer);
        co_return;
    }
    busy = false;
}

bool SocialClient::is_friend(qint64 uid) const
{
    for (const QJsonValue &v : friends)
        if (uid_of(v.toObject().value(u"uid")) == uid)
            return true;
    return false;
}

// Sends a request to another player and, if it is now pending, adds it to `sent`. From there
// follow_sent() removes it when answered, or age_sent() when it expires.
QCoro::Task<QJsonObject> SocialClient::invite(qint64 uid, QString kind)
{
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("connection")}};
    QJsonObject body;
    body.insert(QStringLiteral("target"), double(uid));
    body.insert(QStringLiteral("kind"), kind);
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("social_request"), body);
    const QString id = id_text(answer.value(u"id"));
    // Without an id, or between players who are already friends, there is no pending request to
    // follow.
    if (!*token || !is_ok(answer) || id.isEmpty() || answer.value(u"already_friends").toBool())
        co_return answer;
    // The service gives back a pending request of the same kind: it is followed once.
    const double lifetime = answer.value(u"expires_in").toDouble(REQUEST_SECONDS);
    sent.removeIf([&](const SentRequest &r) { return r.id == id; });
    QString name;
    // Looks among the peers first, then the friends, and keeps the first name that is not empty.
    // The name is stored because the other player may have left both lists by the time the request
    // closes.
    for (const QJsonArray *list : {&peers, &friends})
        for (const QJsonValue &v : *list)
            if (name.isEmpty() && uid_of(v.toObject().value(u"uid")) == uid)
                name = v.toObject().value(u"username").toString();
    // The lifetime is held within 1 to 3600 seconds, so an expires_in of 0 counts as 1. When the
    // list is full the request has still been sent, but it is not followed.
    if (sent.size() < MAX_RECORDS)
        sent.append({id, uid, name, kind, std::clamp(lifetime, 1.0, 3600.0)});
    co_return answer;
}

// Compares the requests sent with the lists of the latest poll. Declined ones are announced;
// accepted ones leave the list without a request_closed signal.
void SocialClient::follow_sent()
{
    static const QString declined = QStringLiteral("declined_");
    for (const QJsonValue &v : std::as_const(notices)) {
        const QJsonObject notice = v.toObject();
        const QString id = notice.value(u"id").toString();
        const QString kind = notice.value(u"kind").toString();
        // A notice can be listed again by later polls, so the ids already announced are remembered
        // and skipped.
        if (!kind.startsWith(declined) || declines_told.contains(id))
            continue;
        declines_told.insert(id);
        // The notice's id is the letter d followed by the id of the request: "d42" closes request
        // "42".
        sent.removeIf([&](const SentRequest &r) { return u'd' + r.id == id; });
        emit request_closed(notice.value(u"username").toString(), kind.mid(declined.size()), true);
    }
    // A friend request counts as accepted once the target is a friend, other kinds once a channel
    // of that kind with that player is open.
    sent.removeIf([this](const SentRequest &r) {
        if (r.kind == u"friend")
            return is_friend(r.uid);
        for (const QJsonValue &v : std::as_const(channels)) {
            const QJsonObject c = v.toObject();
            if (c.value(u"kind").toString() == r.kind && uid_of(c.value(u"peer")) == r.uid)
                return true;
        }
        return false;
    });
}

void SocialClient::age_sent(double delta)
{
    // Runs backwards so that taking one out does not shift the entries still to be visited.
    for (qsizetype i = sent.size() - 1; i >= 0; --i) {
        sent[i].left -= delta;
        // Expiry is told only EXPIRY_GRACE seconds after the time is up. With 30 seconds left and
        // a grace of 5, the request closes after 35, which gives a late answer time to arrive
        // through poll().
        if (sent[i].left > -EXPIRY_GRACE)
            continue;
        // Taken out before the signal, so a slot that looks at `sent` no longer finds it. The
        // final false marks an expiry, where follow_sent() passes true for a refusal.
        const SentRequest gone = sent.takeAt(i);
        emit request_closed(gone.username, gone.kind, false);
    }
}

QCoro::Task<QJsonObject> SocialClient::reply(QString id, bool accept)
{
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("connection")}};
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("accept"), accept);
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("social_reply"), body);
    if (!*token)
        co_return answer;
    // Polls even after a refused reply, so that the request list shows what the service now holds.
    co_await poll();
    co_return answer;
}

QCoro::Task<QJsonObject> SocialClient::read_notices()
{
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("connection")}};
    // Gathers the ids before the wait, so a notice that arrives during the request is not
    // acknowledged unseen.
    QJsonArray ids;
    for (const QJsonValue &v : std::as_const(notices))
        ids.append(v.toObject().value(u"id").toString());
    QJsonObject body;
    body.insert(QStringLiteral("ids"), ids);
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("notices_ack"), body);
    if (!*token)
        co_return answer;
    if (is_ok(answer))
        co_await poll();
    co_return answer;
}

// Runs the regular fetch with its own flag, apart from `busy`. The flag is released even if the
// channel changed meanwhile, so the next chat can be fetched.
QCoro::Task<> SocialClient::poll_text()
{
    text_busy = true;
    const auto token = alive;
    co_await exchange_text();
    if (*token)
        text_busy = false;
}

// Sends the text, if there is any, and collects the messages after text_after in the same request.
QCoro::Task<QJsonObject> SocialClient::exchange_text(QString text)
{
    if (!account || text_channel.isEmpty())
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("no_channel")}};
    const QString channel = text_channel;
    QJsonObject body;
    body.insert(QStringLiteral("channel"), channel);
    body.insert(QStringLiteral("text"), text.left(TEXT_LIMIT));
    body.insert(QStringLiteral("after"), double(text_after));
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("text_exchange"), body);
    // The chat was closed or replaced during the wait, and these messages must not land in another
    // conversation.
    if (!*token || channel != text_channel)
        co_return answer;
    if (is_ok(answer)) {
        bool grew = false;
        for (const QJsonValue &v : answer.value(u"messages").toArray()) {
            const QJsonObject m = clean_message(v);
            const qint64 id = qint64(m.value(u"id").toDouble());
            // Ids have to rise. A sent message and the regular fetch can overlap and bring the
            // same records, and the second copy is skipped here: after id 7, another 7 is dropped
            // and 9 is kept.
            if (id <= text_after)
                continue;
            text_after = id;
            messages.append(m);
            grew = true;
        }
        // Drops the oldest messages. text_after stays at the newest id, so they are not added
        // again.
        while (messages.size() > MAX_MESSAGES)
            messages.removeFirst();
        if (grew || !text.isEmpty())
            emit changed();
    }
    co_return answer;
}

// Closes the channel locally first, so voice or chat stops without waiting for the network, and
// then tells the service. A kind other than "voice" means the text chat.
QCoro::Task<> SocialClient::end_channel(QString kind)
{
    QString id;
    if (kind == u"voice") {
        // Copied before stop_voice() clears it, because the request below still needs the id.
        id = voice_channel;
        stop_voice();
    } else {
        id = text_channel;
        text_channel.clear();
        text_peer = 0;
        text_after = 0;
        messages = {};
    }
    const auto token = alive;
    if (!id.isEmpty() && account) {
        QJsonObject body;
        body.insert(QStringLiteral("channel"), id);
        co_await account->request(QStringLiteral("channel_end"), body);
        if (!*token)
            co_return;
    }
    co_await poll();
}

// The room vanishes locally before the service is told. No member is used after the wait, so no
// check of `alive` is needed.
QCoro::Task<> SocialClient::leave()
{
    drop_room();
    text_channel.clear();
    text_peer = 0;
    messages = {};
    text_after = 0;
    emit changed();
    if (account && account->signed_in()) {
        QJsonObject body;
        body.insert(QStringLiteral("leave"), true);
        co_await account->request(QStringLiteral("room_leave"), body);
    }
}

// Goes further than leave(): friends, cohort, room number and announced refusals belong to the
// player and are dropped too. The service is not contacted.
void SocialClient::forget_player()
{
    drop_room();
    room = 1;
    cohort.clear();
    friends = {};
    declines_told.clear();
    text_channel.clear();
    text_peer = 0;
    text_after = 0;
    messages = {};
    voice_peer = 0;
    errors = 0;
    last_ping_ms = 0;
    time = 0;
    emit changed();
}

QCoro::Task<QJsonObject> SocialClient::act(QString action, qint64 target, QString reason)
{
    // The action is also the name of the request sent below, so this list limits which requests
    // can be made through here.
    if (!account || !(action == u"block" || action == u"friend_remove" || action == u"report"))
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("invalid_action")}};
    QJsonObject body;
    body.insert(QStringLiteral("target"), double(target));
    body.insert(QStringLiteral("reason"), reason.left(200));
    const auto token = alive;
    const QJsonObject answer = co_await account->request(action, body);
    if (!*token)
        co_return answer;
    // Only a block changes local state at once. After a friend_remove the friend list stays as it
    // is until a poll brings the new one.
    if (is_ok(answer) && action == u"block") {
        // Nothing more reaches the player from the blocked side, not even the open chat.
        if (text_peer == target) {
            text_channel.clear();
            text_peer = 0;
            messages = {};
            text_after = 0;
        }
        if (voice_peer == target)
            stop_voice();
        emit changed();
    }
    co_return answer;
}

// Tells whether the latest channel list holds this voice channel with someone other than the
// player. start_voice() uses it as its gate.
bool SocialClient::voice_listed(const QString &id) const
{
    if (id.isEmpty())
        return false;
    for (const QJsonValue &v : channels) {
        const QJsonObject c = v.toObject();
        if (c.value(u"kind").toString() == u"voice" && c.value(u"id").toString() == id &&
            uid_of(c.value(u"peer")) != self())
            return true;
    }
    return false;
}

// A substitute source takes precedence over the device. The result may be null, so callers have to
// check it.
CaptureSource *SocialClient::capture_source() const
{
    if (input_override)
        return input_override;
    return audio ? audio->capture() : nullptr;
}

void SocialClient::clear_capture()
{
    if (CaptureSource *source = capture_source())
        source->clear_buffer();
}

// Muting outranks the rest. Next comes the partner's turn, which blocks in push-to-talk and
// guarded mode while remote_hold_time lasts; open mode ignores it. What remains depends on the
// talk control in push-to-talk and is allowed otherwise.
bool SocialClient::can_transmit() const
{
    if (muted)
        return false;
    if ((push_to_talk || automatic_guard) && remote_hold_time > 0)
        return false;
    return !push_to_talk || talk_held();
}

bool SocialClient::talk_held() const
{
    if (!push_to_talk || muted)
        return false;
    const bool holding = touch_transmit || hold_anywhere || Input::held(Key::V);
    // Typing in a text field overrides all three controls, so a V in a message does not open the
    // microphone.
    return holding && !(text_field_focused && text_field_focused());
}

// Recomputes who may talk. process() passes the elapsed time; event handlers pass 0 to apply a
// change at once without ageing the timers.
void SocialClient::update_push_to_talk(double delta)
{
    remote_hold_time = std::max(0.0, remote_hold_time - delta);
    hold_anywhere = false;
    if (!push_to_talk || voice_channel.isEmpty())
        held_touches.clear();
    for (auto it = held_touches.begin(); it != held_touches.end(); ++it) {
        // A touch counts as holding only after HOLD_TOUCH_SECONDS, so short taps do not transmit.
        // hold_anywhere was set to false above and is rebuilt from the touches still down.
        it.value() += delta;
        if (it.value() >= HOLD_TOUCH_SECONDS)
            hold_anywhere = true;
    }
    if (audio && audio->speaker())
        audio->set_output_muted(push_to_talk && can_transmit());
    const bool active = !voice_channel.isEmpty() && can_transmit();
    // Signals only when the state flips, since this runs on each tick of process().
    if (active != transmit_active) {
        transmit_active = active;
        emit changed();
    }
}

// Mode 0 is push-to-talk, 1 is open without filter or guard, 2 is open with both; push-to-talk
// also has the filter and guard. Timers, held controls and captured sound of the old mode are
// discarded.
void SocialClient::set_voice_mode(int mode)
{
    mode = std::clamp(mode, 0, 2);
    push_to_talk = mode == 0;
    automatic_guard = mode != 1;
    voice_filter.enabled = mode != 1;
    voice_filter.strength = 1;
    remote_hold_time = 0;
    touch_transmit = false;
    hold_anywhere = false;
    held_touches.clear();
    voice_filter.reset();
    voice_activity.reset();
    transmit_was_open = false;
    clear_capture();
    // open_voice_audio() picks the native input according to the mode, so open audio has to be
    // opened anew. The substitute source is saved first because closing clears input_override.
    if (audio_open) {
        CaptureSource *substitute = input_override;
        close_voice_audio();
        open_voice_audio(substitute);
    }
    update_push_to_talk(0);
}

// Discards the buffer and the filter state in both directions, so sound captured while muted is
// not sent after unmuting.
void SocialClient::set_mic_muted(bool value)
{
    muted = value;
    voice_filter.reset();
    transmit_was_open = false;
    clear_capture();
    update_push_to_talk(0);
}

void SocialClient::set_touch_transmit(bool held)
{
    // A press counts only in push-to-talk with an open channel; a release gets through in either
    // case.
    touch_transmit = held && push_to_talk && !voice_channel.isEmpty();
    update_push_to_talk(0);
}

void SocialClient::start_voice(const QString &id, bool synthetic, CaptureSource *input_stream)
{
    // Only a channel the service has opened for this player may open the microphone.
    if (!voice_listed(id))
        return;
    // A call on another channel is closed completely first, so its audio and turn state do not
    // leak into the new one.
    if (!voice_channel.isEmpty() && voice_channel != id)
        stop_voice();
    voice_filter.reset();
    transmit_was_open = false;
    voice_channel = id;
    partner_voice_mode = -1;
    listening_turn = false;
    // Sequence numbers and the read position belong to one channel and start again at 0.
    voice_after = 0;
    voice_seq = 0;
    voice_errors = 0;
    voice_time = 0;
    voice_bytes_sent = 0;
    muted = false;
    if (synthetic) {
        input_override = input_stream; // no device: only the given source, if any
        return;
    }
    // Without permission the call cannot start now, so the system is asked and the channel is
    // closed on both sides. The player has to send a new request afterwards.
    if (android && !android->has_permission(AndroidRuntime::RECORD_AUDIO)) {
        android->request_permission(AndroidRuntime::RECORD_AUDIO);
        if (account) {
            QJsonObject body;
            body.insert(QStringLiteral("channel"), id);
            account->request(QStringLiteral("channel_end"), body); // not waited for
        }
        stop_voice();
        emit failed(
            QStringLiteral("Mikrofon iznini verdikten sonra yeniden sesli sohbet isteği gönder."),
            QStringLiteral("Cuando hayas dado permiso al micrófono, vuelve a solicitar el chat de "
                           "voz."));
        return;
    }
    open_voice_audio(input_stream);
}

void SocialClient::open_voice_audio(CaptureSource *input_stream)
{
    audio_open = true;
    input_override = input_stream;
    if (!audio)
        audio = std::make_unique<VoiceAudio>(android);
    // Native input needs Android, mode 2 and no substitute source; otherwise the ordinary capture
    // is used.
    const bool native = android && voice_mode() == 2 && !input_stream;
    audio->open(native, microphone_device);
    if (CaptureSource *source = capture_source())
        source->clear_buffer();
}

void SocialClient::close_voice_audio()
{
    // Comes before the audio is destroyed, because the source may belong to it. A substitute
    // source is only forgotten, not deleted.
    if (CaptureSource *source = capture_source())
        source->clear_buffer();
    if (audio)
        audio->close();
    audio.reset();
    input_override = nullptr;
    audio_open = false;
}

// Returns the voice state to "no call". voice_busy is left alone: an exchange still under way
// releases it when its answer arrives, then sees that the channel has changed.
void SocialClient::stop_voice()
{
    voice_activity.reset();
    voice_filter.reset();
    remote_hold_time = 0;
    const bool was_active = transmit_active;
    transmit_active = false;
    held_touches.clear();
    hold_anywhere = false;
    touch_transmit = false;
    transmit_was_open = false;
    voice_channel.clear();
    voice_peer = 0;
    partner_voice_mode = -1;
    listening_turn = false;
    close_voice_audio();
    if (was_active)
        emit changed();
}

// One round of the call: sends the sound captured since the last one, learns whose turn it is and
// plays the partner's audio. It is sent even without sound, since the partner's audio comes back
// in the same answer.
QCoro::Task<> SocialClient::exchange_voice()
{
    if (voice_busy || voice_channel.isEmpty() || !account)
        co_return;
    voice_busy = true;
    const QString channel = voice_channel;
    const bool native = audio && audio->native_in_use() && !input_override;
    CaptureSource *source = capture_source();
    const double rate = native ? AndroidVoice::SAMPLE_RATE : source ? source->source_rate() : 0.0;

    QByteArray pcm;
    if (source && source->get_frames_available() > 0) {
        // At a rate of 48000 a chunk of 0.1 seconds would be at most 4800 frames; what is left
        // stays buffered for the next round.
        const int most = int(rate * CHUNK_SECONDS);
        const AudioFrames frames =
            source->get_buffer(std::min(most, source->get_frames_available()));
        // The frames are already out of the buffer at this point, so sound captured while not
        // allowed to talk is thrown away rather than sent late.
        const bool allowed = can_transmit();
        if (allowed) {
            // A new stretch of talking starts with a fresh filter, without the state of the
            // previous one.
            if (!transmit_was_open)
                voice_filter.reset();
            pcm = voice_filter.encode(frames, rate);
        } else {
            voice_filter.reset();
        }
        transmit_was_open = allowed;
    }
    const bool turn_taking = push_to_talk || automatic_guard;
    ++voice_seq;
    QJsonObject body;
    body.insert(QStringLiteral("channel"), channel);
    body.insert(QStringLiteral("audio"),
                pcm.isEmpty() ? QString() : QString::fromLatin1(pcm.toBase64()));
    body.insert(QStringLiteral("seq"), double(voice_seq));
    body.insert(QStringLiteral("after"), double(voice_after));
    body.insert(QStringLiteral("turn_taking"), turn_taking);
    // A held talk control asks for the turn: the service hands it over soon even while the
    // other side talks on.
    body.insert(QStringLiteral("turn_request"), talk_held());
    body.insert(QStringLiteral("mode"), voice_mode());
    voice_bytes_sent += pcm.size();
    const auto token = alive;
    const QJsonObject answer = co_await account->request(QStringLiteral("voice_exchange"), body);
    if (!*token)
        co_return;
    // Released before the channel is compared, or a call started during the wait could not begin
    // its own exchanges.
    voice_busy = false;
    if (channel != voice_channel)
        co_return;

    if (is_ok(answer)) {
        voice_errors = 0;
        const qint64 me = self();
        const qint64 owner = uid_of(answer.value(u"turn_owner"));
        const int partner_mode = int(clamp_number(answer.value(u"partner_mode"), -1, 2, -1));
        // An owner of 0 means nobody has the turn, which does not count as listening.
        const bool listening = owner > 0 && owner != me;
        if (partner_mode != partner_voice_mode || listening != listening_turn) {
            partner_voice_mode = partner_mode;
            listening_turn = listening;
            emit changed();
        }
        // A turn the service gave to the held talk control outweighs what is heard: the
        // speaker is muted while talking, so the other side's audio cannot echo back.
        const bool granted = push_to_talk && owner == me && talk_held();
        if (granted)
            remote_hold_time = 0;
        if (turn_taking) {
            if (listening) {
                const double remaining =
                    clamp_number(answer.value(u"turn_remaining"), 0.0, MAX_TURN_SECONDS, 0.0);
                // The longer hold wins. With 1.5 seconds remaining and a margin of 0.3 the
                // microphone stays closed for 1.8, unless a longer hold is already running.
                remote_hold_time = std::max(remote_hold_time, remaining + HOLD_MARGIN);
                clear_capture();
            }
        }
        const QList<VoicePlayback::Frame> frames =
            VoicePlayback::receive(answer.value(u"frames"), voice_after);
        VoicePlayback *speaker = audio ? audio->speaker() : nullptr;
        // Adds up how long the partner will still be heard: 0.4 seconds queued plus a loud frame
        // of 0.2 gives a hold of 0.6 plus the margin. Quiet frames lengthen the sum but set no
        // hold themselves.
        double queued = speaker && !native ? speaker->queued_seconds() : 0.0;
        for (const VoicePlayback::Frame &frame : frames) {
            queued += VoicePlayback::seconds(frame.pcm);
            if (turn_taking && !granted && VoicePlayback::rms(frame.pcm) >= SPEECH_RMS) {
                remote_hold_time = std::max(remote_hold_time, queued + HOLD_MARGIN);
                clear_capture();
            }
            if (audio)
                audio->play(frame.pcm);
        }
        // Applies the new hold at once instead of waiting for the next tick.
        update_push_to_talk(0);
    } else if (transient(answer)) {
        // The service is away: the room's reconnection decides; the channel is kept meanwhile.
        if (!reconnecting && !busy)
            presence_failed(answer);
    } else {
        // Counts refusals since the last success; the second one ends the call. Transient failures
        // do not count, and do not reset the count either.
        ++voice_errors;
        if (voice_errors >= 2) {
            stop_voice();
            emit failed(QStringLiteral("Ses bağlantısı durdu. Yeniden istek gönderebilirsin."),
                        QStringLiteral("Se ha cortado la voz. Puedes enviar otra solicitud."));
        }
    }
}

// Acts on both press and release of V. The buffer is emptied so that sound from before the press
// is not sent; whether the key is down is read in talk_held(), not from `pressed`.
void SocialClient::key_event(Key key, bool pressed, bool repeat)
{
    Q_UNUSED(pressed);
    if (key != Key::V || repeat || !push_to_talk)
        return;
    if (CaptureSource *source = capture_source()) {
        source->clear_buffer();
        voice_filter.reset();
    }
    update_push_to_talk(0);
}

void SocialClient::touch_event(int finger, bool down)
{
    if (down) {
        // A repeated down event for the same finger must not restart its hold time.
        if (push_to_talk && !voice_channel.isEmpty() && !held_touches.contains(finger))
            held_touches.insert(finger, 0.0);
        return;
    }
    held_touches.remove(finger);
    if (held_touches.isEmpty())
        hold_anywhere = false;
    update_push_to_talk(0);
}

// Losing focus lets go of the touch controls, because their release may not be delivered while the
// window is inactive.
void SocialClient::focus_changed(bool active)
{
    if (active)
        return;
    held_touches.clear();
    hold_anywhere = false;
    touch_transmit = false;
    if (audio && audio->speaker())
        audio->set_output_muted(false);
    clear_capture();
    update_push_to_talk(0);
}

void SocialClient::process(double delta)
{
    // Runs before the check of `joined`, so hold times and the transmit state keep up to date
    // outside a room too.
    update_push_to_talk(delta);
    if (!joined)
        return;
    const bool allowed = can_transmit() && !reconnecting;
    if (audio && audio->native_in_use() && !input_override)
        audio->poll_input(allowed);
    // Emptied on each tick while talking is not allowed, so no old sound piles up to be sent
    // later.
    if (!allowed)
        clear_capture();
    if (reconnecting) {
        // Neither presence nor voice while the service is away: one try at a time, spaced out.
        outage_seconds += delta;
        retry_in -= delta;
        // The length of the whole outage decides, not the number of tries.
        if (outage_seconds >= GIVE_UP_SECONDS)
            give_up();
        else if (retry_in <= 0 && !retrying && !busy)
            reconnect();
        return;
    }
    time += delta;
    voice_time += delta;
    // Not reached during an outage, so sent requests do not expire while their answers cannot
    // arrive.
    age_sent(delta);
    // While a poll is running the time is not reset, so the next one starts on the first tick
    // after it ends.
    if (time >= POLL_SECONDS && !busy) {
        time = 0;
        poll();
    }
    if (!voice_channel.isEmpty() && voice_time >= VOICE_SECONDS && !voice_busy) {
        voice_time = 0;
        // Not awaited: a QCoro task starts at once and carries on by itself, so the tick is not
        // held up by the network.
        exchange_voice();
    }
}
