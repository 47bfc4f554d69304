#pragma once

#include "main_screen.h"

class AccountHost;
class AccountScreen;
class AgeGate;
class AppUpdater;
class AvatarChoice;
class ConversationScreen;
class DiscoveryScreen;
class LobbyScreen;
class QaProbe;
class QGraphicsItem;
class RootKeys;
class SocialHost;
class StreetChatScreen;
class TravelScreen;
class WordScreen;

// The root screen: start-up, the screens and their wiring to the game session, the root keys,
// leaving. It owns every long-lived object of the game (the account and the room through its two
// hosts); a reload after a module download replaces it whole.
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

    AccountHost *const account_host;
    SocialHost *const social_host;
    // The screens, made by `start` and owned by this root screen.
    ConversationScreen *conversation = nullptr;
    DiscoveryScreen *discovery = nullptr;
    TravelScreen *travel = nullptr;
    WordScreen *words = nullptr;
    AgeGate *age_gate = nullptr;
    AvatarChoice *avatar_choice = nullptr;
    StreetChatScreen *street = nullptr;
    AccountScreen *account_screen = nullptr;
    LobbyScreen *lobby = nullptr;
    // The Android self-updater; made only on Android online builds outside test runs.
    QPointer<AppUpdater> updater;

    void exit_game() override;
    // Stores the profile; a failure is shown as a notice and play goes on.
    bool persist();
    bool input_blocked() const;
    QJsonObject qa_state() const override;
    void add_qa_actions(QaProbe *probe);
    void process(double delta) override;
    // The greeting shown when the town is first seen; it names the current district.
    QString welcome_text() const;

    // The operations of the screens and hosts, forwarded under their names in the game's design.
    Q_INVOKABLE void _open_venue(const QString &id);
    Q_INVOKABLE void _submit(const QString &answer);
    Q_INVOKABLE void _next();
    void finish_venue(const QString &id);
    Q_INVOKABLE void learn(const QString &word);
    Q_INVOKABLE void walk_discovery(const QString &id);
    Q_INVOKABLE void open_discovery(const QString &id, const QString &venue);
    Q_INVOKABLE void start_chapter_trip(int target);
    void enter_garden_gate();
    // Shows the progress tab; false when a screen holds the frame.
    Q_INVOKABLE bool open_progress();
    Q_INVOKABLE void start_word_game();
    Q_INVOKABLE void answer_word(const QString &choice);
    Q_INVOKABLE void reset_word_practice();
    Q_INVOKABLE void start_practice_round();
    void show_age_gate();
    void submit_birth_date(const QString &value);
    Q_INVOKABLE void submit_age(int value);
    Q_INVOKABLE void submit_age_text(const QString &value);
    void show_avatar_picker(bool can_cancel = false);
    Q_INVOKABLE void choose_avatar(int index);
    void restore_site_session();
    void load_account_profile();
    void social_changed();

    // Test runs only: a district as if travelled to, the language (gate and picker kept), the
    // chapters 2 to `last` opened as if their prerequisites were finished.
    Q_INVOKABLE void qa_set_chapter(int chapter);
    Q_INVOKABLE void qa_set_language(const QString &code);
    Q_INVOKABLE void qa_unlock_chapters(int last);

signals:
    // Asks the host to discard this screen and run start-up on a new one.
    void reload_requested();
    void exit_requested(int code);

protected:
    bool tab_refused(const QString &tab) const override;
    // A tab change lets go of the town's approach, unless the new tab holds the meeting it reached.
    void before_tab_change(const QString &tab) override;
    void build_online_row() override;
    QString stats_text() const override;

private:
    void choose_first_screen();
    void create_screens();
    void create_town();
    void follow_session();
    // The one chapter change of the screens: the town of the new chapter, nothing of the last.
    void enter_chapter();

    RootKeys *const keys;
    QGraphicsItem *world = nullptr;
    bool welcome_pending = false;
};
