/*
 * Connects the root screen to the account service, and swaps the session's profile as players sign
 * in, sign out or play offline. The client is created first and its origin chosen, then its
 * signals are turned into notices and into the return to the form. Both sign-in routes, the typed
 * one and the resumed one, end in the same profile load, which replaces the session's profile,
 * places the player and picks the next screen. A set save function marks a signed-in player, and
 * the signal handlers rely on that. The coroutines check after waiting that this object still
 * exists before they touch its state.
 */
#include "account_host.h"

#include "age_gate.h"
#include "avatar_choice.h"
#include "content/content.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "platform/features.h"
#include "platform/web_host.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "social_host.h"
#include "town/town_v2.h"
#include "town/walk_grid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <cstdio>

// The root is also the QObject parent, so Qt deletes this object along with it.
AccountHost::AccountHost(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

void AccountHost::create_client()
{
    auto *account = new AccountClient(&root);
    root.account = account;
    if (WebHost *host = WebHost::instance())
        account->configure_web(*host, false);
    // These defaults must be set before the origin is chosen: that step reads `enabled`, and in a
    // QA run it may turn both flags on.
    account->qa_mode = root.qa_mode;
    account->enabled = Features::online_enabled() && !root.qa_mode;
    account->storage = root.save_base;
    if (Features::has(QStringLiteral("web")) &&
        Features::has(QStringLiteral("kolvey_session_qa"))) {
        if (WebHost *host = WebHost::instance())
            account->configure_web(*host, true);
    }
    point_at_local_service(Features::user_args());
    connect(root.loop(), &Loop::frame, account, &AccountClient::process);
    // Every scoring action of the session goes to the queue (dropped there while signed out).
    connect(root.session.get(), &GameSession::event_queued, account, [this](const QJsonObject &e) {
        // The account is looked up again for each event instead of captured, so a null account
        // drops the event.
        if (root.account)
            root.account->event(e.value(u"event").toString(), e.value(u"body").toObject());
    });
}

void AccountHost::point_at_local_service(const QStringList &args)
{
    AccountClient *account = root.account;
    // A QA run goes online only when it is given a local service; it keeps QA mode (and its
    // diagnostics) on.
    if (Features::has(QStringLiteral("kolvey_qa"))) {
        for (const QString &arg : args) {
            if (!arg.startsWith(u"--qa-service="))
                continue;
            // 13 is the length of "--qa-service=", so what remains is the bare origin. A rejected
            // value leaves the client as it was, and with several accepted values the last one
            // stays in force.
            const QString origin = arg.mid(13);
            if (!AccountClient::loopback_origin(origin)) {
                std::fprintf(stderr, "kolvey: --qa-service takes http://127.0.0.1:PORT, not %s\n",
                             qPrintable(origin));
                continue;
            }
            root.qa_mode = true;
            account->qa_mode = true;
            account->enabled = true;
            account->set_origin(origin);
        }
        // A build with the QA feature stops here, so the environment variable has no effect on it.
        return;
    }
    // An online build may be pointed at another service by KOLVEY_SERVICE_ORIGIN: an HTTPS
    // origin, or a local service on 127.0.0.1, the one plain-HTTP host allowed.
    if (!account->enabled)
        return;
    const QString origin = qEnvironmentVariable("KOLVEY_SERVICE_ORIGIN").trimmed();
    if (origin.isEmpty())
        return;
    const QUrl url(origin, QUrl::StrictMode);
    if (AccountClient::loopback_origin(origin)) {
        account->loopback_allowed = true;
        account->set_origin(origin);
    } else if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() &&
               url.path().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
               !url.hasFragment()) {
        Features::set_service_origin(origin);
        account->set_origin(origin);
    } else {
        std::fprintf(
            stderr,
            "kolvey: KOLVEY_SERVICE_ORIGIN takes https://HOST or http://127.0.0.1:PORT, not %s\n",
            qPrintable(origin));
    }
}

void AccountHost::follow_account()
{
    AccountClient *account = root.account;
    connect(root.session.get(), &GameSession::event_queued, this,
            [this] { root.refresh_online_row(); });
    connect(account, &AccountClient::connection_error, this, [this](const QString &) {
        // With an empty queue there are no answers to reassure the player about, so the failure
        // passes silently.
        if (service_waiting || !root.account || root.account->queue.isEmpty())
            return;
        service_waiting = true;
        root.notify(
            root.t(QStringLiteral("Sunucuya şu an ulaşılamıyor. Cevapların kaydedildi; bağlantı "
                                  "gelince gönderilecek."),
                   QStringLiteral("Ahora no se puede contactar con el servidor. Tus respuestas "
                                  "están guardadas y se enviarán cuando vuelva la conexión.")));
    });
    connect(account, &AccountClient::event_refused, this, [this](const QString &, const QString &) {
        root.notify(root.t(
            QStringLiteral("Sunucu bir kaydını kabul etmedi; o kayıt gönderilmeyecek."),
            QStringLiteral("El servidor no ha aceptado uno de tus registros; no se enviará.")));
    });
    connect(account, &AccountClient::updated, this, [this] {
        if (!root.account)
            return;
        // The flag is cleared only once the queue is empty. A partly sent queue keeps it set, so
        // another failure in between does not repeat the first notice.
        if (service_waiting && root.account->queue.isEmpty()) {
            service_waiting = false;
            root.notify(
                root.t(QStringLiteral("Bekleyen cevapların sunucuya gönderildi."),
                       QStringLiteral("Tus respuestas pendientes se han enviado al servidor.")));
        }
        // The service ended the session (an expired sign-in): back to the form.
        if (profile_save && !root.account->signed_in()) {
            // In offline play the save function is unset, so being signed out there does not lead
            // here. The call also unsets it, so the next update does not announce the ended
            // session again.
            signed_out();
            root.notify(root.t(QStringLiteral("Oturumun sona erdi. Lütfen yeniden giriş yap."),
                               QStringLiteral("Tu sesión ha terminado. Vuelve a iniciar sesión.")));
            return;
        }
        root.refresh_online_row();
    });
}

// Does nothing when the client is disabled, somebody is signed in or a check is already running.
QCoro::Task<> AccountHost::restore_site_session()
{
    AccountClient *account = root.account;
    if (!account || !account->enabled || account->signed_in() || restoring_site_session)
        co_return;
    // The flags and the tab are set before the side is drawn and before the wait, so the form
    // shows the check in progress and a second call returns early.
    restoring_site_session = true;
    login_required = true;
    root.active_tab = Tab::ACCOUNT;
    root.render_side();
    QPointer<AccountHost> self(this);
    const QJsonObject answer = co_await account->resume_browser_session();
    if (!self)
        co_return;
    restoring_site_session = false;
    if (answer.value(u"ok").toBool() && root.account && root.account->signed_in()) {
        load_account_profile();
        co_return;
    }
    root.render_side();
    const QString error = answer.value(u"error").toString();
    // "login_required" is the ordinary answer when there is no sign-in to resume, so it brings up
    // the form without a notice.
    if (!error.isEmpty() && error != u"login_required")
        root.notify(root.t(
            QStringLiteral(
                "Sitedeki oturum kontrol edilemedi. Yeniden deneyebilir veya giriş yapabilirsin."),
            QStringLiteral(
                "No se ha podido comprobar tu sesión de la web. Reintenta o inicia sesión.")));
}

QCoro::Task<QJsonObject> AccountHost::authenticate(QString username, QString password)
{
    if (!root.account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("service_not_enabled")}};
    QPointer<AccountHost> self(this);
    const QJsonObject result = co_await root.account->login(username, password);
    if (!self)
        co_return result;
    // Any other outcome, a refusal included, empties the name and so withdraws an earlier offer to
    // play offline.
    unreachable_name = unreachable(result) ? username.trimmed() : QString();
    // The form tells an unreachable service apart from a refused sign-in, and offers to play.
    if (!unreachable_name.isEmpty() && root.active_tab == Tab::ACCOUNT)
        root.render_side();
    // An "ok" that left nobody signed in is returned as "progress_unavailable", so the caller does
    // not take it for success; a plain failure is passed on unchanged.
    if (!result.value(u"ok").toBool() || !root.account || !root.account->signed_in())
        co_return result.value(u"ok").toBool()
            ? QJsonObject{{QStringLiteral("ok"), false},
                          {QStringLiteral("error"), QStringLiteral("progress_unavailable")}}
            : result;
    load_account_profile();
    co_return result;
}

void AccountHost::load_account_profile()
{
    AccountClient *account = root.account;
    if (!account || !account->signed_in() || !root.session)
        return;
    const QString path =
        QDir(root.save_base)
            .filePath(QStringLiteral("accounts/%1/profile.json").arg(account->user_id()));
    // A first sign-in here after offline play under this name starts from what was played.
    const QString offline =
        QDir(account->offline_folder(account->user.value(u"username").toString()))
            .filePath(QStringLiteral("profile.json"));
    // Offline progress is copied only while the account has no save here; an existing account save
    // is not overwritten. The folder is made first because QFile::copy does not create it.
    if (!QFileInfo::exists(path) && QFileInfo::exists(offline)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(offline, path);
    }
    auto next = std::make_unique<Profile>(path);
    // The local save is read first, so the service's progress is merged into it before the session
    // sees the profile.
    next->restore();
    next->apply_cloud(account->cloud);
    account_profile = account->cloud.value(u"profile").toObject();
    profile_save = [this](QJsonObject body) { return save_account_profile(std::move(body)); };
    login_required = false;
    service_waiting = false;
    // The session announces the new profile and its chapter: the town is rebuilt for it.
    root.session->replace_profile(std::move(next));

    if (TownV2 *town = root.town) {
        const QPoint spawn = Content::spawn_for(Content::chapter);
        // Each missing coordinate falls back to the spawn's own. With only y present, the point is
        // the spawn's x with that y, so the result still has to be tested.
        const QPointF at(account_profile.value(u"x").toDouble(spawn.x()),
                         account_profile.value(u"y").toDouble(spawn.y()));
        // The finiteness test comes before the cell lookup, because NaN or infinity cannot be
        // turned into a grid cell. A blocked cell also sends the player to the spawn.
        const bool inside = std::isfinite(at.x()) && std::isfinite(at.y());
        town->player = inside && town->grid.free(WalkGrid::cell(at)) ? at : QPointF(spawn);
    }
    root.persist();
    root.active_tab = Tab::TOWN;
    root.build_ui();

    // The birth date is asked for first, even when an avatar exists. A missing "has_avatar" reads
    // as false and opens the picker.
    if (root.session->profile().birth_date.isEmpty())
        root.age_gate->show_age_gate();
    else if (account_profile.value(u"has_avatar").toBool())
        open_lobby();
    else
        root.avatar_choice->show_avatar_picker(false);
}

QCoro::Task<QJsonObject> AccountHost::save_account_profile(QJsonObject body)
{
    if (!root.account || !root.account->signed_in())
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("login_required")}};
    QPointer<AccountHost> self(this);
    // The user may change during the wait. Comparing ids keeps one player's answer from being
    // written into another's profile; the caller gets "account_changed" instead.
    const qint64 who = root.account->user_id();
    const QJsonObject answer = co_await root.account->request(QStringLiteral("profile_save"), body);
    if (!self || !root.account || root.account->user_id() != who)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("account_changed")}};
    // The client's cloud copy and the local one are updated together, and only from a successful
    // answer that carries a profile object. Otherwise both keep their old values.
    if (answer.value(u"ok").toBool() && answer.value(u"profile").isObject()) {
        root.account->cloud.insert(QStringLiteral("profile"), answer.value(u"profile"));
        account_profile = answer.value(u"profile").toObject();
    }
    co_return answer;
}

void AccountHost::signed_out()
{
    // Skipped when the service has already ended the session; a sign-out by the player still has
    // to clear it.
    if (root.account && root.account->signed_in())
        root.account->clear_session();
    profile_save = nullptr;
    account_profile = {};
    service_waiting = false;
    login_required = true;
    root.social_host->forget_player();
    root.active_tab = Tab::ACCOUNT;
    root.build_ui();
}

bool AccountHost::unreachable(const QJsonObject &result)
{
    // A missing error reads as an empty string and counts as a refusal. For example, {"ok": false,
    // "error": "unavailable"} gives true, while the same error with "ok": true gives false.
    const QString error = result.value(u"error").toString();
    return !result.value(u"ok").toBool() &&
           (error == u"connection" || error == u"invalid_response" || error == u"unavailable");
}

// Follows the same order as the signed-in load, but without cloud progress, a saved position or
// the avatar step. A blank name or a missing session changes nothing.
void AccountHost::play_offline(const QString &name)
{
    AccountClient *account = root.account;
    if (!account || !root.session || name.trimmed().isEmpty())
        return;
    account->start_offline(name);
    unreachable_name.clear();
    auto next = std::make_unique<Profile>(
        QDir(account->offline_folder(name)).filePath(QStringLiteral("profile.json")));
    next->restore();
    account_profile = {};
    // Unsetting this keeps the update handler from treating offline play as an ended session and
    // returning to the form.
    profile_save = nullptr;
    login_required = false;
    service_waiting = false;
    root.session->replace_profile(std::move(next));
    // The spawn is read after the profile swap, so that it belongs to the new profile's chapter.
    if (TownV2 *town = root.town)
        town->player = QPointF(Content::spawn_for(Content::chapter));
    root.persist();
    root.active_tab = Tab::TOWN;
    root.build_ui();
    if (root.session->profile().birth_date.isEmpty())
        root.age_gate->show_age_gate();
}

// A lobby screen that exists but that `show_tab` declines to open also leads to the town.
void AccountHost::open_lobby()
{
    // The plain town while the build has no lobby screen.
    if (!root.screen_for(Tab::LOBBY) || !root.show_tab(Tab::LOBBY))
        root.show_tab(Tab::TOWN);
}
