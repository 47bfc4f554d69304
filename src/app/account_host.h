#pragma once

#include <QCoroTask>

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>

class MainV2;

// The root screen's side of the account: it creates the account client and points it at the
// right service, turns the client's announcements into notices, signs in and out, and swaps the
// session's profile for the signed-in player's own. Owned by the root screen, which it changes
// only through the session and the frame's operations (tabs, rebuilds, notices).
class AccountHost : public QObject {
    Q_OBJECT
public:
    explicit AccountHost(MainV2 &root);

    // Creates the root screen's account client; call once the session exists.
    void create_client();
    // The client's notices and the end of a session the service closed.
    void follow_account();

    // Resumes the hosting page's sign-in (web builds); the account tab shows the check meanwhile.
    QCoro::Task<> restore_site_session();
    // Signs in and, on success, switches to the player's own profile. Gives the client's result.
    QCoro::Task<QJsonObject> authenticate(QString username, QString password);
    // The signed-in player's own save (accounts/<id>/profile.json) with the service's progress
    // merged in, the chapter and place of the "me" answer, then the gate, lobby or picker.
    void load_account_profile();
    // After a sign-out (or a session the service ended): back to the sign-in form.
    void signed_out();
    // Plays on this device under `name` while the service cannot be reached: the name's own
    // local profile, its events queued for the account's next sign-in here.
    void play_offline(const QString &name);
    // Whether a sign-in failed because the service could not be reached (not a refusal).
    static bool unreachable(const QJsonObject &result);
    // The name of the last sign-in that could not reach the service; empty after any other.
    QString unreachable_name;
    // The lobby tab; the town while the build has no lobby screen.
    void open_lobby();

    // Nothing but the sign-in form until somebody signs in (online builds).
    bool login_required = false;
    bool restoring_site_session = false;
    // The signed-in player's "me" profile ("date_today", "has_avatar", "age"); empty offline.
    QJsonObject account_profile;
    // The account service's "profile_save": sends the fields, gives the service result
    // ({"ok": true, "profile": {…}} or {"ok": false, "error": …}). Unset while nobody is signed in.
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> profile_save;

private:
    // A local service for an online build or a QA run (`--qa-service=`, KOLVEY_SERVICE_ORIGIN).
    void point_at_local_service(const QStringList &args);
    QCoro::Task<QJsonObject> save_account_profile(QJsonObject body);

    MainV2 &root;
    // The "answers wait" notice is shown once per outage, not at every retry.
    bool service_waiting = false;
};
