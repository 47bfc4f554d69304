#pragma once

#include "main_screen.h"

#include <QCoroTask>

#include <QSet>

#include <functional>

class AccountScreen;
class AgeGate;
class AppUpdater;
class AvatarChoice;
class ConversationScreen;
class DiscoveryScreen;
class LobbyScreen;
class NotificationBell;
class QLineEdit;
class QPlainTextEdit;
class QaProbe;
class QGraphicsItem;
class QKeyEvent;
class StreetChatScreen;
class TravelScreen;
class WordScreen;

// The root screen: start-up, the screens and their wiring to the game session, the root keys,
// leaving. It owns every long-lived object of the game for its whole life; a reload (after a
// module download) replaces it whole. The operations the screens carry are forwarded here under
// the names the game's design gives them.
class MainV2 : public Main {
    Q_OBJECT
public:
    MainV2(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~MainV2() override;

    // Start-up, in the documented order; call once after construction.
    void start();
    // The save directory for the given user arguments and feature tags.
    static QString save_directory(const QStringList &args);
    static bool qa_requested(const QStringList &args);

    bool qa_mode = false;
    bool module_missing = false;
    QString save_base;
    bool login_required = false;
    bool restoring_site_session = false;
    // The signed-in player's "me" profile ("date_today", "has_avatar", "age"); empty offline.
    QJsonObject account_profile;
    // The account service's "profile_save": sends the fields, gives the service result
    // ({"ok": true, "profile": {…}} or {"ok": false, "error": …}). Unset while nobody is signed in.
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> profile_save;

    // The screens, made by `start` and owned by this root screen.
    ConversationScreen *conversation = nullptr;
    DiscoveryScreen *discovery = nullptr;
    TravelScreen *travel = nullptr;
    WordScreen *words = nullptr;
    AgeGate *age_gate = nullptr;
    AvatarChoice *avatar_choice = nullptr;
    StreetChatScreen *street = nullptr;
    // The Android self-updater; made only on Android online builds outside test runs.
    QPointer<AppUpdater> updater;
    AccountScreen *account_screen = nullptr;
    LobbyScreen *lobby = nullptr;

    // --- the room as the player sees it --------------------------------------------------------
    qint64 selected_peer = 0; // the player selected in the social panel; 0 for none
    bool peer_more = false;   // the selected player's further actions are unfolded
    QPointer<QPlainTextEdit> chat_history;
    QPointer<QLineEdit> chat_field;
    QString social_fingerprint; // the social state last drawn in the social panel
    QSet<QString> faced_channels;
    QPointer<QLabel> online_status;
    QPointer<NotificationBell> bell;

    // The social client's every change: facing a new partner, the bell, the status line, the
    // panel (redrawn only when what it shows changed) and the toasts.
    void social_changed();
    // The name of a player present, else of a friend, else a generic one.
    QString peer_name(qint64 uid) const;
    // Selects a player, folds the further actions and opens the social panel.
    Q_INVOKABLE void select_peer(qint64 uid);
    // The JSON text of what the social panel shows, without the peers' positions.
    QString social_state_text() const;
    QString online_status_text() const;
    // Redraws the social panel when it is the tab shown.
    void redraw_social();
    static constexpr double FACE_DISTANCE = 210.0;

    void show_missing_module();
    void exit_game() override;
    // Stores the profile; a failure is shown as a notice and play goes on.
    bool persist();
    // The root screen's keys; true when the key is consumed.
    bool root_key(QKeyEvent *event);
    bool input_blocked() const;
    QJsonObject qa_state() const override;
    void add_qa_actions(QaProbe *probe);
    void process(double delta) override;
    // The greeting shown when the town is first seen; it names the current district.
    QString welcome_text() const;
    bool welcome_pending = false;

    // --- the screens' operations ---------------------------------------------------------------
    Q_INVOKABLE void _open_venue(const QString &id);
    Q_INVOKABLE void _submit(const QString &answer);
    Q_INVOKABLE void _next();
    void finish_venue(const QString &id);
    Q_INVOKABLE void learn(const QString &word);
    void send_event(const QString &name, const QJsonObject &body);
    Q_INVOKABLE void walk_discovery(const QString &id);
    Q_INVOKABLE void open_discovery(const QString &id, const QString &venue);
    Q_INVOKABLE void start_chapter_trip(int target);
    void enter_garden_gate();
    Q_INVOKABLE void start_word_game();
    Q_INVOKABLE void answer_word(const QString &choice);
    Q_INVOKABLE void reset_word_practice();
    Q_INVOKABLE void start_practice_round();
    void choose_first_screen();
    void show_age_gate();
    void submit_birth_date(const QString &value);
    Q_INVOKABLE void submit_age(int value);
    Q_INVOKABLE void submit_age_text(const QString &value);
    Q_INVOKABLE void choose_birth(int day, int month, int year);
    void show_avatar_picker(bool can_cancel = false);

    // --- the account -------------------------------------------------------------------------
    // Resumes the hosting page's sign-in (web builds); the account tab shows the check meanwhile.
    QCoro::Task<> restore_site_session();
    // Signs in and, on success, switches to the player's own profile. Gives the client's result.
    QCoro::Task<QJsonObject> authenticate(QString username, QString password);
    // The signed-in player's own save (accounts/<id>/profile.json) with the service's progress
    // merged in, the chapter and place of the "me" answer, then the gate, lobby or picker.
    void load_account_profile();
    // After a sign-out (or a session the service ended): back to the sign-in form.
    void signed_out();
    // The lobby tab; the town while the build has no lobby screen.
    void open_lobby();
    Q_INVOKABLE void choose_avatar(int index);

    // Test runs only: another district as if travelled to, the interface language with the
    // gate and picker kept, chapters 2 to `last` opened as if their prerequisites were finished.
    Q_INVOKABLE void qa_set_chapter(int chapter);
    Q_INVOKABLE void qa_set_language(const QString &code);
    Q_INVOKABLE void qa_unlock_chapters(int last);
    // Test runs against a local service only: signs in (and tells the service the birth date
    // the gate took), joins the given room through the lobby, selects a player present by
    // name, presses the bell.
    Q_INVOKABLE void qa_sign_in(const QString &username, const QString &password);
    Q_INVOKABLE void qa_join(int room);
    Q_INVOKABLE void qa_select(const QString &username);
    Q_INVOKABLE void qa_press_bell();

signals:
    // Asks the host to discard this screen and run start-up on a new one.
    void reload_requested();
    void exit_requested(int code);

protected:
    bool tab_refused(const QString &tab) const override;
    // A tab change lets go of the town's approach, unless the new tab holds the meeting it reached.
    void before_tab_change(const QString &tab) override;
    void build_online_row() override;

private:
    QCoro::Task<> download_module();
    void toggle_full_screen();
    void create_screens();
    void create_account_client();
    // A local service for an online build or a QA run (`--qa-service=`, KOLVEY_SERVICE_ORIGIN).
    void point_at_local_service(const QStringList &args);
    void follow_account();
    QCoro::Task<QJsonObject> save_account_profile(QJsonObject body);
    void create_town();
    QCoro::Task<> sign_in_for_qa(QString username, QString password);
    void follow_session();
    // The one chapter change of the screens: the town of the new chapter, nothing of the last.
    void enter_chapter();

    QPointer<QLabel> missing_message;
    QPointer<QPushButton> missing_button;
    QGraphicsItem *world = nullptr;
    // The "answers wait" notice is shown once per outage, not at every retry.
    bool service_waiting = false;
};
