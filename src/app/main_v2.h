#pragma once

#include "main_screen.h"

#include <QCoroTask>
#include <QJsonArray>

class Bubble;
class QKeyEvent;
class QLineEdit;
class QGraphicsItem;
class QPushButton;
class QLabel;

// The root screen: start-up, the root keys, saving, leaving. It owns every long-lived object
// of the game for its whole life; a reload (after a module download) replaces it whole.
class MainV2 : public Main {
    Q_OBJECT
public:
    MainV2(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~MainV2() override;

    // Start-up, in the documented order; call once after construction.
    void start();

    bool qa_mode = false;
    bool module_missing = false;
    QString save_base;
    bool login_required = false;
    bool restoring_site_session = false;

    // The save directory for the given user arguments and feature tags.
    static QString save_directory(const QStringList &args);
    static bool qa_requested(const QStringList &args);

    void show_missing_module();
    void exit_game() override;
    // Stores the profile; a failure is shown as a notice and play goes on.
    bool persist();

    // The root screen's keys; true when the key is consumed.
    bool root_key(QKeyEvent *event);
    // Seams for the later screens: whether input is blocked and whether digits answer.
    virtual bool input_blocked() const;
    virtual bool answer_key(int index);

    QJsonObject qa_state() const override;
    // Test runs only: shows another district as if the player had travelled there.
    Q_INVOKABLE void qa_set_chapter(int chapter);

    // --- age gate and avatar choice (age_gate.cpp, avatar_choice.cpp) ----------------------
    bool age_required = false; // the age gate holds: tabs and input are blocked
    bool choosing_avatar = false;  // the avatar picker is open: tabs and input are blocked
    // Start-up's first screen for builds without the account service: the age gate when no
    // birth date is known, else the avatar picker without a cancel option.
    void choose_first_screen();
    void open_avatar_picker(bool can_cancel) override;

    // The age gate: a dark cover over everything with a card that asks for the birth date. It
    // has no cancel; only a birth date that is saved closes it.
    QPointer<QGraphicsProxyWidget> age_overlay;
    // The day, month and year lists; an item's data is its number, 0 for the placeholder.
    QPointer<class QComboBox> birth_day;
    QPointer<QComboBox> birth_month;
    QPointer<QComboBox> birth_year;
    QPointer<QLabel> age_feedback; // the gate's message line
    bool birth_saving = false;     // a birth date is being saved; another submission is ignored
    // The device's date as "YYYY-MM-DD"; empty means the real one. Tests pass another day.
    QString device_today;
    // The signed-in player's "me" profile ("date_today", "has_avatar", "age"); empty offline.
    QJsonObject account_profile;
    // The account service's "profile_save": sends the fields, gives the service result
    // ({"ok": true, "profile": {…}} or {"ok": false, "error": …}). Unset while nobody is signed
    // in, which is always the case in builds without the service.
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> profile_save;

    void show_age_gate();
    // Disables the days the chosen month lacks (the year 2000 stands in for no year); a chosen
    // day beyond them falls back to the placeholder.
    void update_birth_days();
    // Saves a birth date "YYYY-MM-DD" and moves on, or shows why it was refused.
    void submit_birth_date(const QString &value);
    // Test-run entry points that take an age in years instead of a date; nothing otherwise.
    Q_INVOKABLE void submit_age_text(const QString &value);
    Q_INVOKABLE void submit_age(int value);
    // Test runs: selects the gate's three lists by number (0 the placeholder) as a player would.
    Q_INVOKABLE void choose_birth(int day, int month, int year);
    // The date the gate judges by: the service's "date_today", else the device's.
    QString today() const;

    // The avatar picker, over everything while `choosing_avatar`.
    QPointer<class AvatarPicker> avatar_overlay;
    QPointer<QGraphicsProxyWidget> avatar_proxy;
    void show_avatar_picker(bool can_cancel = false);
    void close_avatar_picker();
    // Applies a chosen avatar: ignored while the gate holds or when the declared age does not
    // allow it (the picker then stays open).
    Q_INVOKABLE void choose_avatar(int index);
    // Test runs: switches the interface language and redraws everything, gate and picker included.
    Q_INVOKABLE void qa_set_language(const QString &code);

    // The "account" tab; builds without the service show the offline notice only.
    void render_account();
    void render_tab(const QString &tab) override;

    // The waiting parts of `submit_birth_date` and `choose_avatar` (the service's answer).
    QCoro::Task<> save_birth_date(QString value);
    QCoro::Task<> apply_avatar(int index);
    // --- end of age gate and avatar choice --------------------------------------------------

    // --- venue conversation (conversation.cpp) ---------------------------------------------
    QString current_venue;
    int stage = 0;          // the step shown, 0 to 2
    bool answered = false;  // the step shown has been answered correctly
    bool typed_mode = false;
    QPointer<Bubble> npc_bubble;
    QPointer<Bubble> player_bubble;
    QPointer<QLabel> speech_label;
    QPointer<QLabel> translation;
    QPointer<QLabel> glossary_hint;
    QPointer<QLabel> feedback;
    QPointer<QPushButton> next_button;
    QPointer<QPushButton> conversation_back;
    QPointer<QLineEdit> answer_field;
    struct ListenButton {
        QPointer<QPushButton> button;
        QString path;
        QString title;
    };
    QList<ListenButton> listen_buttons;
    // Events for the account service; recorded here until the account client exists.
    QJsonArray events_sent;

    Q_INVOKABLE void _open_venue(const QString &id);
    void render_conversation();
    Q_INVOKABLE void _submit(const QString &answer);
    Q_INVOKABLE void _next();
    void finish_venue(const QString &id);
    Q_INVOKABLE void learn(const QString &word);
    QPushButton *listen_button(const QString &path, const QString &title = {});
    void refresh_listen_buttons();
    void _trip_finished();
    static QList<QPointF> garden_bubble_positions(const QString &id);
    void layout_garden_bubbles();
    // Queues an event for the account service (a seam until the client exists).
    void send_event(const QString &name, const QJsonObject &body);
    // --- discovery quests (discovery_screen.cpp) --------------------------------------------
    QString discovery_id;      // the quest the quest screen shows
    QString pending_discovery; // a quest whose venue the player is walking to, or ""
    bool discovery_trip = false; // the in-town bus trip under way belongs to the "park" quest

    // The "tasks" tab: this chapter's quests, the practice round and the district's venues.
    void render_quests();
    void render_discovery();
    // Walks to where quest `id` takes place now; ignored during a bus trip, in the avatar
    // picker, or when that venue is not in the current chapter.
    Q_INVOKABLE void walk_discovery(const QString &id);
    // Shows the quest screen of `id` at `venue`; ignored for an unknown quest, in the avatar
    // picker and during a bus trip.
    Q_INVOKABLE void open_discovery(const QString &id, const QString &venue);
    // The arrival half of a quest walk: true when the arrival at `venue` opened a quest screen.
    bool consume_pending_discovery(const QString &venue);
    // The quests whose current place is `venue` and that are not finished, in table order.
    QStringList open_discoveries_at(const QString &venue) const;
    // The quest screen's status line and its action buttons and object frames by key.
    QPointer<QLabel> discovery_feedback;
    QMap<QString, QPointer<QPushButton>> discovery_buttons;
    // The quest actions on `discovery_id`; each does nothing when its guards refuse.
    Q_INVOKABLE void accept_discovery();
    Q_INVOKABLE void inspect_discovery(const QString &object_id);
    Q_INVOKABLE void finish_discovery(const QString &id);
    // The end of the in-town bus trip of the "park" quest.
    void finish_discovery_trip();
    // The quest screen's controls on the stage (back button, status panel, object frames), and
    // their removal at every side rebuild.
    QList<QPointer<QGraphicsProxyWidget>> discovery_layer;
    void clear_discovery_layer();
    // --- end of discovery quests -------------------------------------------------------------

    // --- chapter travel and the bus journey (travel.cpp) -----------------------------------
    // True from the start of a bus journey or a gate crossing until the new chapter is set up:
    // tabs, input, trips and venue arrivals are refused meanwhile.
    bool chapter_travelling = false;
    QPointer<class BusJourney> journey; // the journey on screen, while one runs
    QPointer<class QGraphicsObject> journey_picture; // its item in the scene
    // The gate crossing's dark cover above the whole interface, while it fades.
    QPointer<class QGraphicsObject> gate_cover;

    // The districts the bus serves, in the listed order, and the chapter each one's four venues
    // need first (0 for none).
    static QList<int> bus_districts();
    static int prerequisite(int chapter);
    // The district's places and language topics, in the interface language.
    QString district_description(int chapter) const;

    // The "destinations" tab: the districts with their lock state and a trip button each.
    void render_destinations();
    // A press on a district's button: ignored unless the player stands at an outdoor venue with
    // the destinations tab open and the district is open and not the current one.
    Q_INVOKABLE void start_chapter_trip(int target);
    // The journey's `arrived`: sets up the new chapter and shows the plain town.
    void finish_chapter_trip(int target);
    // Arrival at the garden gate point: crosses between chapters 3 and 4 behind a fade, or says
    // why the gate is closed.
    void enter_garden_gate();
    // Test runs only: opens chapters 2 to `last` as if their prerequisites were finished.
    Q_INVOKABLE void qa_unlock_chapters(int last);

    // The gate crossing after the checks: the service's confirmation, then the fades.
    QCoro::Task<> cross_garden_gate(int target);
    // One frame of the gate cover's fade in, the chapter change, then its fade out.
    void gate_frame(double delta);
    int gate_target = 0;
    double gate_fade = 0.0; // seconds into the current fade
    bool gate_fading_out = false;
    // --- end of chapter travel ---------------------------------------------------------------

    // --- word notebook and practice (words.cpp) ---------------------------------------------
    // The word asked in the game tab as [word, meaning, level], empty when none is left.
    QJsonArray current_word;
    bool word_answered = false; // the current word has been answered
    bool word_hint = false;     // its meaning was shown before answering
    QPointer<QLabel> word_meaning;
    QPointer<QLabel> word_feedback;
    // The choice buttons by their word, or the next button under "next"; rebuilt with the tab.
    QMap<QString, QPointer<QPushButton>> word_buttons;
    // Seed of the choices' shuffle; 0 draws a fresh one for every offer (tests fix it).
    quint32 word_seed = 0;

    void render_words();
    void add_word_reset();
    void render_mastered();
    void render_notebook();
    Q_INVOKABLE void start_word_game();
    void render_word_game();
    Q_INVOKABLE void answer_word(const QString &choice);
    Q_INVOKABLE void reset_word_practice();
    // A new practice round; its button stands in the quest list.
    Q_INVOKABLE void start_practice_round();
    int mastered_count() const override;
    // --- end of word notebook and practice ---------------------------------------------------

    // QA: {"do": "answer", "how": "key" | "click" | "type" | "wrong"} answers the step shown.
    void add_conversation_qa_actions(class QaProbe *probe);
    // --- end of venue conversation ---------------------------------------------------------

signals:
    // Asks the host to discard this screen and run start-up on a new one.
    void reload_requested();
    void exit_requested(int code);

protected:
    void settings_changed() override { persist(); }
    bool tab_refused(const QString &tab) const override;
    void clear_screen_layers() override;
    void render_bubble_tab(const QString &tab) override;
    void set_town_for_tab() override;

private:
    QCoro::Task<> download_module();
    void toggle_full_screen();
    void create_town();

    QPointer<QLabel> missing_message;
    QPointer<QPushButton> missing_button;
    QGraphicsItem *world = nullptr;
};
