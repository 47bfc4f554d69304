/*
 * Lets moderators read the queue of held messages and reports, decide on them and disable
 * accounts, and keeps an audit row for each decision and each login. A request passes the
 * moderator check first; a change must then also pass the checks of its name, method and origin
 * before the body is used. The change is made in the store first and the audit row is added after
 * it. Sessions live in three places, the store, the cache in sessions and the live town, and
 * end_sessions_of() clears them in that order, while forget_ended_sessions() catches up with
 * sessions ended elsewhere.
 */
#include "api.h"

#include "live.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// The moderation page's side of the API, and the records of sign-ins and moderators' actions.
// Every "moderation_…" action answers "forbidden" to anyone without the moderator flag (read
// from the database on each call, so that a flag taken away counts at once); those that change
// something take POST only, so that a link followed from another site (which carries the
// SameSite=Lax cookie) changes nothing, and refuse a POST sent from a page of another origin
// whichever way the caller signed in.

namespace {

ApiReply refusal(const QString &code, int status)
{
    return {QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}},
            status,
            {},
            {}};
}

// The flag is inserted last, so it overwrites an "ok" already in the object.
ApiReply done(QJsonObject json = {})
{
    json.insert(QStringLiteral("ok"), true);
    return {json, 200, {}, {}};
}

// A positive whole number given as a number or as its digits.
qint64 id_value(const QJsonValue &value)
{
    // At most 15 characters keep the number below 10^15, which a JSON double still holds exactly.
    // "42" gives 42; "0", "-3" and "4x" give 0, which callers take as no id.
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().toLongLong(&ok);
        return ok && id > 0 && value.toString().size() <= 15 ? id : 0;
    }
    // 9e15 lies just under 2^53, so each whole number that passes is exact. 2.5, -1 and values of
    // another type give 0.
    const double d = value.toDouble(0);
    return std::isfinite(d) && d == std::floor(d) && d > 0 && d < 9e15 ? qint64(d) : 0;
}

QJsonObject person(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("username"), name}};
}

} // namespace

QString Api::room_name(const Live::RoomKey &room)
{
    return QStringLiteral("%1:%2:%3").arg(room.chapter).arg(room.cohort).arg(room.number);
}

// Compares the store's count of ended sessions with the one last seen. The count does not say
// which session ended, so a difference empties the whole cache.
void Api::forget_ended_sessions()
{
    const qint64 now = live.now();
    // A clock that has been set back counts as due; without the second test the check would rest
    // until the clock had caught up.
    if (now - ends_checked_ms < 1000 && now >= ends_checked_ms)
        return;
    // Set before the query, so that a failing database is also asked no more than once a second.
    ends_checked_ms = now;
    try {
        const qint64 ends = store.session_ends();
        if (ends != ends_seen)
            sessions.clear();
        // Not reached when the read throws: the old count stays, and the change is still noticed
        // at a later check.
        ends_seen = ends;
    } catch (const StoreFailure &) {
        // Requests that need no database (presence) go on meanwhile; the count is read again
        // in a second.
    }
}

// The store goes first, because its list of hashes drives the other steps; if it throws, neither
// the cache nor the town has been touched.
void Api::end_sessions_of(qint64 uid)
{
    for (const QString &hash : store.end_sessions(uid)) {
        sessions.remove(hash);
        live.revoke_session(hash, 2 * SESSION_CHECK_MS);
    }
    // Out of the town at once: the room, and every chat and voice channel.
    for (const Live::Channel &c : live.channels_of(uid))
        live.end_channel(c.id);
    live.leave(uid);
}

// Hands the reply back unchanged and records a login on the way, as a success or a failure by the
// reply's own "ok".
ApiReply Api::note_sign_in(const ApiRequest &request, ApiReply reply)
{
    if (!request.account || request.action != u"login")
        return reply;
    const bool ok = reply.json.value(u"ok").toBool();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    AuditRow row;
    row.at = settings.now_s();
    // The name as typed, not as stored, so an attempt on an unknown account is recorded too. A
    // body that is no JSON object leaves it empty.
    row.actor = body.value(u"username").toString().trimmed().left(64);
    row.action = ok ? QStringLiteral("sign_in") : QStringLiteral("sign_in_failed");
    row.target_id =
        ok ? qint64(reply.json.value(u"user").toObject().value(u"id").toDouble()) : qint64(0);
    row.detail = ok ? QString() : reply.json.value(u"error").toString();
    row.address = request.peer;
    try {
        store.add_audit(row);
    } catch (const StoreFailure &) {
        // The sign-in's own answer stands; a database that failed here has answered it too.
    }
    return reply;
}

// Checks run from the caller to the action name, the method and the origin, and the first that
// fails decides the answer.
ApiReply Api::moderation_action(const ApiRequest &request, const Caller &caller,
                                const QJsonObject &body)
{
    const QString &action = request.action;
    const auto self = store.user(caller.uid);
    if (!self || !self->moderator || self->disabled)
        return refusal(QStringLiteral("forbidden"), 403);

    // Reading the queue changes nothing, so it is answered before the POST and origin checks.
    if (action == u"moderation_queue") {
        QJsonArray held;
        // The oldest first, as many as a moderator works through at one sitting.
        for (const HeldRow &m : store.held_messages(200)) {
            QJsonObject sender = person(m.sender, m.sender_name);
            sender.insert(QStringLiteral("rejected"), m.sender_rejected);
            held.append(
                QJsonObject{{QStringLiteral("id"), m.id},
                            {QStringLiteral("sender"), sender},
                            {QStringLiteral("recipient"), person(m.recipient, m.recipient_name)},
                            {QStringLiteral("room"), m.room},
                            {QStringLiteral("text"), m.text},
                            {QStringLiteral("created_at"), m.created_at}});
        }
        QJsonArray reports;
        for (const ReportRow &r : store.reports(true)) {
            QJsonArray messages;
            for (const MessageRow &m : store.report_messages(r.id))
                messages.append(QJsonObject{{QStringLiteral("id"), m.id},
                                            {QStringLiteral("sender"), m.sender},
                                            {QStringLiteral("text"), m.text},
                                            {QStringLiteral("held"), m.held}});
            // Looked up for each report. If the account is gone, the report is still listed, with
            // an empty name and "disabled" false.
            const auto target = store.user(r.target);
            QJsonObject target_json = person(r.target, target ? target->username : QString());
            target_json.insert(QStringLiteral("disabled"), target && target->disabled);
            reports.append(
                QJsonObject{{QStringLiteral("id"), r.id},
                            {QStringLiteral("reporter"), person(r.reporter, name_of(r.reporter))},
                            {QStringLiteral("target"), target_json},
                            {QStringLiteral("reason"), r.reason},
                            {QStringLiteral("created_at"), r.created_at},
                            {QStringLiteral("messages"), messages}});
        }
        return done({{QStringLiteral("moderator"), person(self->id, self->username)},
                     {QStringLiteral("held"), held},
                     {QStringLiteral("reports"), reports}});
    }

    // What follows the last branch below is the disable action, so a name added here without a
    // branch of its own would disable an account.
    static const QStringList CHANGES = {
        QStringLiteral("moderation_release"), QStringLiteral("moderation_reject"),
        QStringLiteral("moderation_resolve"), QStringLiteral("moderation_disable")};
    if (!CHANGES.contains(action))
        return refusal(QStringLiteral("unknown_action"), 404);
    if (!request.post)
        return refusal(QStringLiteral("post_required"), 405);
    const QByteArray origin = request.headers.value("origin");
    // A request without the header passes; one that carries it, even empty, must match a
    // configured origin.
    if (request.headers.contains("origin") &&
        !settings.origins.contains(QString::fromLatin1(origin)))
        return refusal(QStringLiteral("forbidden_origin"), 403);

    // The part common to all changes; each branch adds its action and its own target or detail
    // before storing the record.
    AuditRow record;
    record.at = settings.now_s();
    record.actor_id = self->id;
    record.actor = self->username;
    record.address = request.peer;
    const qint64 id = id_value(body.value(u"id"));

    if (action == u"moderation_release" || action == u"moderation_reject") {
        const bool release = action == u"moderation_release";
        // An id of 0 never reaches the store. A bad id and a message the store does not return are
        // both answered "not_held".
        const auto row = id == 0   ? std::nullopt
                         : release ? store.release_message(id)
                                   : store.reject_message(id);
        if (!row)
            return refusal(QStringLiteral("not_held"), 404);
        record.action =
            release ? QStringLiteral("release_message") : QStringLiteral("reject_message");
        record.target_id = row->sender;
        // The player's text is filled in last: with chained arg() calls, a "%3" inside an earlier
        // value would be taken for a placeholder.
        record.detail =
            QStringLiteral("message %1 to %2: %3").arg(id).arg(row->recipient).arg(row->text);
        store.add_audit(record);
        return done();
    }

    if (action == u"moderation_resolve") {
        const QJsonValue text = body.value(u"resolution");
        // The length is measured before trimming: 499 letters and two spaces make 501 and are
        // refused.
        if (!text.isString() || text.toString().trimmed().isEmpty() ||
            text.toString().size() > 500 || text.toString().contains(QChar(0)))
            return refusal(QStringLiteral("invalid_resolution"), 400);
        if (id == 0 || !store.resolve_report(id, text.toString().trimmed(), record.at))
            return refusal(QStringLiteral("not_open"), 404);
        record.action = QStringLiteral("resolve_report");
        record.detail = QStringLiteral("report %1: %2").arg(id).arg(text.toString().trimmed());
        store.add_audit(record);
        return done();
    }

    // moderation_disable
    const qint64 target = id_value(body.value(u"target"));
    const auto user = target ? store.user(target) : std::nullopt;
    // A moderator cannot disable their own account here; that gets the same answer as a malformed
    // or unknown id.
    if (!user || target == self->id)
        return refusal(QStringLiteral("invalid_target"), 400);
    // Nothing asks whether the account is disabled already, so a repeated call ends its sessions
    // again and adds another audit row.
    store.set_disabled(target, true);
    end_sessions_of(target);
    record.action = QStringLiteral("disable");
    record.target_id = target;
    store.add_audit(record);
    return done();
}
