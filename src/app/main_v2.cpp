/*
 * Assembles the running game on top of Main and wires its parts together. start() mounts the
 * course module, loads the profile into a session and then creates the voice, the town, the
 * screens and the online parts, in an order that matters because each step uses what the earlier
 * ones made. From then on signals carry the control: town events go to the screens, and session
 * events go back to the town, the voice and the score line. The short methods further down pass a
 * call on to the screen or host that does the work, and the qa_ setters act only in QA mode.
 */
#include "main_v2.h"

#include "account_host.h"
#include "account_screen.h"
#include "age_gate.h"
#include "avatar_choice.h"
#include "content/avatars.h"
#include "content/birth_date.h"
#include "content/content.h"
#include "conversation_screen.h"
#include "discovery_screen.h"
#include "distribution/modules.h"
#include "lobby_screen.h"
#include "missing_module.h"
#include "online/account_client.h"
#include "platform/android_runtime.h"
#include "platform/features.h"
#include "platform/gui/stage.h"
#include "platform/paths.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "progress_screen.h"
#include "qa_actions.h"
#include "quest_list_screen.h"
#include "root_keys.h"
#include "session/game_session.h"
#include "settings_screen.h"
#include "social_host.h"
#include "social_screen.h"
#include "street_chat_screen.h"
#include "town/town_v2.h"
#include "travel_screen.h"
#include "updater_host.h"
#include "voice/speech.h"
#include "widgets/avatar_picker.h"
#include "widgets/town_item.h"
#include "word_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTimer>

#include <cmath>

// Only the hosts and the key handler exist after construction. The session, the voice, the town
// and the screens come with start(), and not at all when the course module is missing.
MainV2::MainV2(Stage *stage, Loop *loop, QObject *parent)
    : Main(stage, loop, parent)
    , account_host(new AccountHost(*this))
    , social_host(new SocialHost(*this))
    , keys(new RootKeys(*this))
{
}

MainV2::~MainV2()
{
    // Leaving the running scene stops sound.
    if (voice)
        voice->stop();
    clear_controls();
    if (world) {
        // removeItem gives the ownership back to the caller, so the delete below is the only one.
        // The town behind the item is a child of this object and is destroyed later, by the
        // QObject base.
        if (world->scene())
            world->scene()->removeItem(world);
        delete world;
    }
}

bool MainV2::qa_requested(const QStringList &args)
{
    for (const QString &arg : args)
        if (arg.startsWith(u"--qa-dir="))
            return true;
    return false;
}

QString MainV2::save_directory(const QStringList &args)
{
    QString dir;
    // Later assignments win: the editor's or the executable's folder is the default, Android and
    // web replace it with the user data folder, and a --qa-dir= argument replaces either.
    if (Features::has(QStringLiteral("editor"))) {
        dir = Paths::project_parent() + QStringLiteral("/Kayitlar");
    } else {
        dir = Paths::executable_dir() + QStringLiteral("/Kayitlar-es-tr");
    }
    if (Features::has(QStringLiteral("android")) || Features::has(QStringLiteral("web")))
        dir = Paths::user_data_dir() + QStringLiteral("/Kayitlar-es-tr");
    // The prefix is 9 characters long, so --qa-dir=/tmp/run gives /tmp/run. If the argument is
    // repeated, the last one counts.
    for (const QString &arg : args)
        if (arg.startsWith(u"--qa-dir="))
            dir = arg.mid(9);
    return dir;
}

void MainV2::start()
{
    const QStringList args = Features::user_args();
    // Set before the module check, so that the root keys are also handled on the missing-module
    // screen.
    view->root_keys = [keys = this->keys](QKeyEvent *event) { return keys->root_key(event); };
    // The theme, for every screen including the missing-module one: the style sheet, and the
    // interface font at 20 px as the default.
    qApp->setStyleSheet(Theme::make_theme());
    qApp->setFont(UiFont::font(Theme::FONT_PX));

    if (!Modules::mount(QStringLiteral("es-tr"))) {
        // input_blocked answers true from here on. Nothing below runs, so code that can be reached
        // in this state has to do without a session, a town and screens.
        module_missing = true;
        (new MissingModule(*this))->show();
        return;
    }

    save_base = save_directory(args);
    qa_mode = qa_requested(args) || Features::has(QStringLiteral("kolvey_qa"));

    auto profile =
        std::make_unique<Profile>(QDir(save_base).filePath(QStringLiteral("profile.json")));
    // Restored before the session takes the profile over, because the voice, the town and the
    // choice of the first screen read their settings from it.
    profile->restore();
    session = std::make_unique<GameSession>(std::move(profile));

    // The account client has to be there before build_ui, which adds the online row only when the
    // client is enabled.
    account_host->create_client();

    const Profile &player = session->profile();
    voice = new Speech(nullptr, this);
    // The speech settings are handed over once here; follow_session repeats this whenever the
    // settings change or the profile is replaced.
    voice->learning_language = player.learning_language;
    voice->set_enabled(player.speech_enabled);
    voice->set_level(player.speech_level);
    connect(voice, &Speech::line_started, this, &MainV2::refresh_listen_buttons);

    create_town();
    create_screens();
    follow_session();
    // Cannot be done in create_town, because the answer comes from the discovery screen, which is
    // created after the town.
    town->taken_objects = discovery->taken_objects();

    social_host->create_client();
    account_host->follow_account();
    build_ui();
    choose_first_screen();

    // A desktop player gets the full screen, and a desktop QA run on a real display gets a fitted
    // window. Android, web and offscreen runs leave the window as it is.
    const bool desktop =
        !(Features::has(QStringLiteral("web")) || Features::has(QStringLiteral("android")));
    if (desktop && !qa_mode)
        view->window()->showFullScreen();
    else if (desktop && QGuiApplication::platformName() != u"offscreen")
        view->fit_window(true); // a test window on a small screen opens whole (offscreen has
                                // no screen of a real size)

    if (Features::has(QStringLiteral("android")) && !qa_mode && account->enabled) {
        updater = attach_updater(*this, AndroidRuntime::platform());
        updater->check_later();
    }

    // The welcome waits until the town is first seen (after the gate and the picker).
    welcome_pending = true;
}

QString MainV2::welcome_text() const
{
    // Each language takes the district's name from its own function, since the Turkish sentence
    // needs another form of it than the Spanish one.
    return t(
        QStringLiteral("%1 hoş geldin. Yere tıkla, bir dükkânı keşfet.")
            .arg(Content::name_to_tr(Content::chapter)),
        QStringLiteral("Te damos la bienvenida a %1. Haz clic en el suelo y explora una tienda.")
            .arg(Content::name_for(Content::chapter)));
}

void MainV2::process(double delta)
{
    Main::process(delta);
    // The first frame with the town in view and nothing over it greets the player, unless a
    // notice of what just happened (a finished round, a refused save) is already showing.
    if (welcome_pending && active_tab == Tab::TOWN && !input_blocked()) {
        // Cleared even when another notice is showing: the greeting is then dropped, not put off
        // until later.
        welcome_pending = false;
        if (toast_time <= 0.0)
            notify(welcome_text());
    }
}

void MainV2::create_town()
{
    const Profile &player = session->profile();
    town = new TownV2(this);
    // The avatar, the language and the finished venues are set before start(), so the town begins
    // with the player's state and not with defaults.
    town->set_avatar(player.avatar);
    town->language = player.language;
    town->finished_venues = player.completed;
    town->start();
    // Qt calls slots in the order of their connection. Main's constructor connected process first,
    // so on each frame the notices and the score are handled before the town moves.
    connect(frames, &Loop::frame, town, &TownV2::process);
    connect(town, &TownV2::arrived, this, &MainV2::_open_venue);
    connect(town, &TownV2::trip_finished, this, [this] { conversation->trip_finished(); });
    // The people of the street: the screens exist only after the town, hence the lambdas.
    connect(town, &TownV2::walker_selected, this,
            [this](int index) { street->open_street_chat(index); });
    connect(town, &TownV2::peer_selected, this, [this](qint64 uid) { street->approach_peer(uid); });
    connect(town, &TownV2::actor_arrived, this,
            [this](const QString &kind, qint64 id) { street->actor_arrived(kind, id); });
    connect(town, &TownV2::actor_unreachable, this, [this] { street->actor_unreachable(); });
    connect(town, &TownV2::press_refused, this, [this] {
        notify(t(QStringLiteral("Oraya yürünemez. Boş zemine tıkla."),
                 QStringLiteral("No se puede caminar hasta ahí. Haz clic en el suelo libre.")));
    });
    connect(town, &TownV2::nobody_to_talk_to, this, [this] {
        notify(t(QStringLiteral("Konuşmak için birine yaklaş."),
                 QStringLiteral("Acércate a alguien para hablar.")));
    });
    auto *item = new TownItem(town);
    world = item;
    view->set_world(item);
    // Set together with the town, so no game keys are handled while there is no town to walk in.
    view->game_keys = [keys = this->keys](QKeyEvent *event, bool pressed) {
        keys->game_key(event, pressed);
    };
}

void MainV2::create_screens()
{
    conversation = new ConversationScreen(*this);
    discovery = new DiscoveryScreen(*this);
    travel = new TravelScreen(*this);
    words = new WordScreen(*this);
    age_gate = new AgeGate(*this);
    avatar_choice = new AvatarChoice(*this);
    street = new StreetChatScreen(*this);
    account_screen = new AccountScreen(*this);
    lobby = new LobbyScreen(*this);
    // Registration makes the tabs reachable, as screen_for searches this list. The screens created
    // inside the braces have no member here and are reached through the list alone.
    for (Screen *screen : std::initializer_list<Screen *>{
             conversation, discovery, new QuestListScreen(*this), travel, words, age_gate,
             avatar_choice, street, new SettingsScreen(*this), account_screen, lobby,
             new SocialScreen(*this), new ProgressScreen(*this)})
        add_screen(screen);
    // Needs both the voice and the conversation screen, so it is connected here. With the screen
    // as context the connection ends when the screen does, and the button is tested because it
    // need not be drawn when a line finishes.
    connect(voice, &Speech::line_finished, conversation, [this] {
        if (conversation->next_button)
            conversation->next_button->setEnabled(true);
    });
}

// Repeating a running notice after a failed save also gives it the full 12 seconds again, since
// notify restarts the time.
void MainV2::follow_session()
{
    // Saving hangs off the session itself; here the frame, the town and the sound follow it.
    // A failed write is known a moment after the change: a notice still in view keeps its text
    // and gains the warning.
    connect(session.get(), &GameSession::save_failed, this,
            [this] { notify(toast_time > 0.0 ? toast_message : save_warning()); });
    connect(session.get(), &GameSession::progress_changed, this, [this] {
        if (town) {
            town->finished_venues = session->profile().completed;
            town->taken_objects = discovery->taken_objects();
        }
        refresh_stats();
    });
    // Shared by the settings and the profile signals. The avatar is compared first, so that a
    // change of language or sound level does not make the town set the same avatar again.
    const auto follow_settings = [this] {
        const Profile &player = session->profile();
        if (town) {
            town->language = player.language;
            if (town->avatar() != player.avatar)
                town->set_avatar(player.avatar);
        }
        if (voice) {
            voice->learning_language = player.learning_language;
            voice->set_enabled(player.speech_enabled);
            voice->set_level(player.speech_level);
        }
    };
    connect(session.get(), &GameSession::settings_changed, this, follow_settings);
    connect(session.get(), &GameSession::profile_replaced, this, [this, follow_settings] {
        follow_settings();
        if (town) {
            town->finished_venues = session->profile().completed;
            town->taken_objects = discovery->taken_objects();
        }
        // The next refresh_stats shows the new profile's total at once; without this, the score
        // would count up from the points of the profile before it.
        displayed_points = -1.0;
    });
    connect(session.get(), &GameSession::chapter_changed, this, &MainV2::enter_chapter);
}

void MainV2::enter_chapter()
{
    if (town) {
        town->configure_chapter();
        // A route, a destination or a position from the old district has no meaning on the new
        // map, so the walk is dropped and the player is put on the new spawn point.
        town->route.clear();
        town->destination.clear();
        town->trip_time = -1; // an in-town trip belongs to the district it ran in
        town->player = Content::spawn_for(Content::chapter);
    }
    // Everything of the last visit is dropped with the district.
    current_venue.clear();
    for (Screen *screen : screens())
        screen->leave_chapter();
    // Set directly, because show_tab could refuse the change. The screens have left the old
    // chapter by now, so show_chapter draws nothing of it.
    active_tab = Tab::TOWN;
    show_chapter();
}

void MainV2::exit_game()
{
    if (voice)
        voice->stop();
    // Only announces the wish to leave; nothing is torn down here.
    emit exit_requested(0);
}

bool MainV2::persist()
{
    // Also false when there is no session, so a caller cannot take a missing one for a successful
    // save.
    return session && session->save();
}

bool MainV2::input_blocked() const
{
    // Stricter than tab_refused about signing in: a required sign-in blocks the input altogether,
    // while the account tab can still be opened.
    if (module_missing || account_host->login_required || (town && town->trip_running()))
        return true;
    for (Screen *screen : screens())
        if (screen->holds())
            return true;
    return false;
}

bool MainV2::tab_refused(const QString &tab) const
{
    if ((town && town->trip_running()) || Main::tab_refused(tab))
        return true;
    // A running trip or a holding screen has refused each tab above. The required sign-in leaves
    // one tab open, so that the player can reach the form.
    return account_host->login_required && tab != Tab::ACCOUNT;
}

// The empty answer also makes refresh_stats hide the card around the line.
QString MainV2::stats_text() const
{
    // Signed out, the session still holds the last player's profile: its score is not shown.
    if (account_host && account_host->login_required)
        return {};
    return Main::stats_text();
}

void MainV2::before_tab_change(const QString &tab)
{
    // Cleared on every accepted change, so what the word screen noted there does not carry over to
    // the next tab.
    if (words)
        words->reset_asked_on.clear();
    if (!town || !town->approach.busy())
        return;
    const ActorApproach &approach = town->approach;
    // An approach outlives the change only when the two have met and the new tab belongs to that
    // kind: street chat for a bot, social for a peer. Opening the tasks while still walking
    // towards a bot cancels it, and so does opening the social tab after meeting one.
    const bool met = !approach.pending;
    if (met && ((tab == Tab::STREET_CHAT && approach.kind == u"bot") ||
                (tab == Tab::SOCIAL && approach.kind == u"peer")))
        return;
    town->approach.cancel();
}

QJsonObject MainV2::qa_state() const
{
    QJsonObject state = Main::qa_state();
    state.insert(QStringLiteral("qa_mode"), qa_mode);
    state.insert(QStringLiteral("module_missing"), module_missing);
    state.insert(QStringLiteral("save_base"), save_base);
    return state;
}

void MainV2::choose_first_screen()
{
    // With accounts in use, signing in comes first, and the age and avatar checks further down are
    // not made here. The tab is set directly and drawn by render_side, so no refusal can get in
    // the way.
    if (account && account->enabled) {
        AccountHost &host = *account_host;
        host.login_required = true;
        // Web only, and not in QA runs. The flag is already up when render_side draws the account
        // tab below.
        host.restoring_site_session = Features::has(QStringLiteral("web")) && !qa_mode;
        active_tab = Tab::ACCOUNT;
        render_side();
        if (host.restoring_site_session) {
            // After this frame's work, not within start-up; the resumption sets the flag itself.
            host.restoring_site_session = false;
            // The host is the context object, so the call is dropped if the host is destroyed
            // before the event loop gets to it.
            QTimer::singleShot(0, account_host,
                               [self = account_host] { self->restore_site_session(); });
        }
        return;
    }
    // The birth date is asked once: a stored one that still gives the band chosen with it goes
    // straight on (the age follows the calendar); an 18th birthday since, or no date, asks again.
    const Profile &player = session->profile();
    if (!BirthDate::same_band(player.birth_date, player.declared_age)) {
        age_gate->show_age_gate();
        return;
    }
    // With a declared age of 15 and a birth date that now gives 16, the band is the same: nothing
    // is asked and the stored age moves to 16. A declared 17 that has become 18 went to the gate
    // above.
    const int age = BirthDate::age(player.birth_date);
    if (age != player.declared_age)
        session->set_birth_date(player.birth_date, age);
    // Tested against the age just worked out, not the one stored before. The picker cannot be
    // cancelled here, because the present avatar is not allowed and must be replaced.
    if (!Avatars::allowed(player.avatar, age))
        avatar_choice->show_avatar_picker(false);
}

void MainV2::_open_venue(const QString &id)
{
    if (session)
        conversation->open_venue(id);
}

// Like the other forwards to the screens below, this relies on create_screens having run, so it
// must not be called before start() or when the course module is missing.
void MainV2::_submit(const QString &answer)
{
    conversation->submit(answer);
}
void MainV2::_next()
{
    conversation->next();
}
void MainV2::finish_venue(const QString &id)
{
    conversation->finish_venue(id);
}
void MainV2::learn(const QString &word)
{
    conversation->learn(word);
}
void MainV2::walk_discovery(const QString &id)
{
    discovery->walk_discovery(id);
}
void MainV2::open_discovery(const QString &id, const QString &venue)
{
    discovery->open_discovery(id, venue);
}
void MainV2::start_chapter_trip(int target)
{
    travel->start_chapter_trip(target);
}
void MainV2::enter_garden_gate()
{
    travel->enter_garden_gate();
}
bool MainV2::open_progress()
{
    // Goes through show_tab, so it can be refused, and the caller is told.
    return show_tab(Tab::PROGRESS);
}

void MainV2::start_word_game()
{
    words->start_word_game();
}
void MainV2::answer_word(const QString &choice)
{
    words->answer_word(choice);
}
void MainV2::reset_word_practice()
{
    words->reset_word_practice();
}
void MainV2::start_practice_round()
{
    words->start_practice_round();
}
void MainV2::show_age_gate()
{
    age_gate->show_age_gate();
}
void MainV2::submit_birth_date(const QString &value)
{
    age_gate->submit_birth_date(value);
}
void MainV2::submit_age(int value)
{
    age_gate->submit_age(value);
}
void MainV2::submit_age_text(const QString &value)
{
    age_gate->submit_age_text(value);
}
void MainV2::show_avatar_picker(bool can_cancel)
{
    avatar_choice->show_avatar_picker(can_cancel);
}
void MainV2::choose_avatar(int index)
{
    avatar_choice->choose_avatar(index);
}

void MainV2::qa_set_chapter(int chapter)
{
    // Ignored outside QA mode. Nothing is redrawn here, because the town and the frame follow the
    // session's chapter_changed signal.
    if (qa_mode && session && town)
        session->change_chapter(chapter);
}

void MainV2::qa_unlock_chapters(int last)
{
    if (!qa_mode || !session)
        return;
    session->unlock_through(last);
    // Only the destinations tab is redrawn at once; another tab stays as it is.
    if (active_tab == Tab::DESTINATIONS)
        render_side();
}

void MainV2::qa_set_language(const QString &code)
{
    if (!qa_mode || !session || !Content::LANGUAGES.contains(code))
        return;
    // The choices made in the gate and the picker survive the rebuild of the whole frame; a
    // message of the gate, written in the other language, does not.
    const bool gate = age_gate->required;
    // The choices are read before build_ui clears the old widgets. A box that is not there gives
    // 0.
    const int day = age_gate->birth_day ? age_gate->birth_day->currentData().toInt() : 0;
    const int month = age_gate->birth_month ? age_gate->birth_month->currentData().toInt() : 0;
    const int year = age_gate->birth_year ? age_gate->birth_year->currentData().toInt() : 0;
    const bool picker = avatar_choice->choosing_avatar;
    // This pointer is good only until build_ui; the new overlay is fetched from avatar_choice
    // again afterwards. Without an overlay the profile's avatar serves as the candidate.
    AvatarPicker *overlay = avatar_choice->avatar_overlay;
    const int candidate = overlay ? overlay->candidate : session->profile().avatar;
    const bool can_cancel = overlay && overlay->can_cancel;

    // The language has to change before the rebuild, because each text is chosen at the moment its
    // widget is built.
    session->set_language(code);
    build_ui();
    if (gate) {
        age_gate->show_age_gate();
        // Needs the gate to be shown first, since the day, month and year are put into the boxes
        // of the new form.
        age_gate->choose_birth(day, month, year);
    }
    if (picker) {
        avatar_choice->show_avatar_picker(can_cancel);
        // The new overlay starts with its own candidate, so the saved one is set afterwards and
        // the overlay drawn again to show it.
        avatar_choice->avatar_overlay->candidate = candidate;
        avatar_choice->avatar_overlay->render();
    }
}

void MainV2::build_online_row()
{
    // The base comes first because the host adds to the row it makes. With accounts disabled the
    // base makes no row, and the host is called all the same.
    Main::build_online_row();
    social_host->fill_online_row();
}

void MainV2::restore_site_session()
{
    account_host->restore_site_session();
}

void MainV2::load_account_profile()
{
    account_host->load_account_profile();
}

void MainV2::social_changed()
{
    social_host->social_changed();
}

// Works with or without a course module: the street adds its actions only if it was created, while
// QaActions is attached in both cases.
void MainV2::add_qa_actions(QaProbe *probe)
{
    // Without a course module only the missing-module screen exists: no street, no screens.
    if (street)
        street->add_qa_actions(probe);
    (new QaActions(*this))->attach(probe);
}
