#include "main_v2.h"

#include "account_screen.h"
#include "age_gate.h"
#include "avatar_choice.h"
#include "content/content.h"
#include "conversation_screen.h"
#include "discovery_screen.h"
#include "distribution/modules.h"
#include "lobby_screen.h"
#include "online/account_client.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "platform/android_runtime.h"
#include "platform/audio_out.h"
#include "platform/features.h"
#include "platform/gui/stage.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/ui_font.h"
#include "platform/web_host.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "settings_screen.h"
#include "social_screen.h"
#include "street_chat_screen.h"
#include "town/town_v2.h"
#include "town/walk_grid.h"
#include "travel_screen.h"
#include "updater_host.h"
#include "voice/speech.h"
#include "widgets/avatar_picker.h"
#include "widgets/notification_bell.h"
#include "widgets/town_item.h"
#include "word_screen.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

MainV2::MainV2(Stage *stage, Loop *loop, QObject *parent)
    : Main(stage, loop, parent)
{
}

MainV2::~MainV2()
{
    // Leaving the running scene stops sound.
    if (voice)
        voice->stop();
    clear_controls();
    if (world) {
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
    if (Features::has(QStringLiteral("editor"))) {
        dir = Paths::project_parent() + QStringLiteral("/Kayitlar");
    } else {
        dir = Paths::executable_dir() + QStringLiteral("/Kayitlar-es-tr");
    }
    if (Features::has(QStringLiteral("android")) || Features::has(QStringLiteral("web")))
        dir = Paths::user_data_dir() + QStringLiteral("/Kayitlar-es-tr");
    for (const QString &arg : args)
        if (arg.startsWith(u"--qa-dir="))
            dir = arg.mid(9);
    return dir;
}

void MainV2::start()
{
    const QStringList args = Features::user_args();
    view->root_keys = [this](QKeyEvent *event) { return root_key(event); };
    // The theme, for every screen including the missing-module one: the style sheet, and the
    // interface font at 20 px as the default.
    qApp->setStyleSheet(Theme::make_theme());
    qApp->setFont(UiFont::font(Theme::FONT_PX));

    if (!Modules::mount(QStringLiteral("es-tr"))) {
        module_missing = true;
        show_missing_module();
        return;
    }

    save_base = save_directory(args);
    qa_mode = qa_requested(args) || Features::has(QStringLiteral("kolvey_qa"));

    auto profile =
        std::make_unique<Profile>(QDir(save_base).filePath(QStringLiteral("profile.json")));
    profile->restore();
    session = std::make_unique<GameSession>(std::move(profile));

    create_account_client();

    const Profile &player = session->profile();
    voice = new Speech(nullptr, this);
    voice->learning_language = player.learning_language;
    voice->set_enabled(player.speech_enabled);
    voice->set_level(player.speech_level);
    connect(voice, &Speech::line_started, this, &MainV2::refresh_listen_buttons);

    create_town();
    create_screens();
    follow_session();
    town->taken_objects = discovery->taken_objects();

    social = new SocialClient(account, town, this);
    connect(frames, &Loop::frame, social, &SocialClient::process);
    connect(social, &SocialClient::failed, this,
            [this](const QString &message) { notify(message); });
    // Holding V while typing in a field never talks; losing the window lets go of every talk
    // control.
    social->text_field_focused = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus));
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, social,
            [this](Qt::ApplicationState state) {
                if (social)
                    social->focus_changed(state == Qt::ApplicationActive);
            });
    if (Features::has(QStringLiteral("android")))
        social->android = AndroidRuntime::platform();
    // The chime needs an output of its own only where requests can arrive at all.
    const bool chime = account->enabled && !qa_mode;
    notifications =
        new RequestNotifications(chime ? AudioOut::create(this) : nullptr, !qa_mode, this);
    connect(social, &SocialClient::changed, this, &MainV2::social_changed);

    follow_account();
    build_ui();
    choose_first_screen();

    if (!(Features::has(QStringLiteral("web")) || Features::has(QStringLiteral("android"))) &&
        !qa_mode)
        view->window()->showFullScreen();

    if (Features::has(QStringLiteral("android")) && !qa_mode && account->enabled) {
        updater = attach_updater(*this, AndroidRuntime::platform());
        updater->check_later();
    }

    // The welcome waits until the town is first seen (after the gate and the picker).
    welcome_pending = true;
}

QString MainV2::welcome_text() const
{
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
        welcome_pending = false;
        if (toast_time <= 0.0)
            notify(welcome_text());
    }
}

void MainV2::create_account_client()
{
    account = new AccountClient(this);
    if (WebHost *host = WebHost::instance())
        account->configure_web(*host, false);
    account->qa_mode = qa_mode;
    account->enabled = Features::online_enabled() && !qa_mode;
    account->storage = save_base;
    if (Features::has(QStringLiteral("web")) &&
        Features::has(QStringLiteral("kolvey_session_qa"))) {
        if (WebHost *host = WebHost::instance())
            account->configure_web(*host, true);
    }
    point_at_local_service(Features::user_args());
    connect(frames, &Loop::frame, account, &AccountClient::process);
    // Every scoring action of the session goes to the queue (dropped there while signed out).
    connect(session.get(), &GameSession::event_queued, account, [this](const QJsonObject &e) {
        if (account)
            account->event(e.value(u"event").toString(), e.value(u"body").toObject());
    });
}

void MainV2::point_at_local_service(const QStringList &args)
{
    // A QA run goes online only when it is given a local service; it keeps QA mode (and its
    // diagnostics) on.
    if (Features::has(QStringLiteral("kolvey_qa"))) {
        for (const QString &arg : args) {
            if (!arg.startsWith(u"--qa-service="))
                continue;
            const QString origin = arg.mid(13);
            if (!AccountClient::loopback_origin(origin)) {
                std::fprintf(stderr, "kolvey: --qa-service takes http://127.0.0.1:PORT, not %s\n",
                             qPrintable(origin));
                continue;
            }
            qa_mode = true;
            account->qa_mode = true;
            account->enabled = true;
            account->set_origin(origin);
        }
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

void MainV2::follow_account()
{
    connect(session.get(), &GameSession::event_queued, this, [this] { refresh_online_row(); });
    connect(account, &AccountClient::connection_error, this, [this](const QString &) {
        if (service_waiting || !account || account->queue.isEmpty())
            return;
        service_waiting = true;
        notify(t(QStringLiteral("Sunucuya şu an ulaşılamıyor. Cevapların kaydedildi; bağlantı "
                                "gelince gönderilecek."),
                 QStringLiteral("Ahora no se puede contactar con el servidor. Tus respuestas están "
                                "guardadas y se enviarán cuando vuelva la conexión.")));
    });
    connect(account, &AccountClient::event_refused, this, [this](const QString &, const QString &) {
        notify(
            t(QStringLiteral("Sunucu bir kaydını kabul etmedi; o kayıt gönderilmeyecek."),
              QStringLiteral("El servidor no ha aceptado uno de tus registros; no se enviará.")));
    });
    connect(account, &AccountClient::updated, this, [this] {
        if (!account)
            return;
        if (service_waiting && account->queue.isEmpty()) {
            service_waiting = false;
            notify(t(QStringLiteral("Bekleyen cevapların sunucuya gönderildi."),
                     QStringLiteral("Tus respuestas pendientes se han enviado al servidor.")));
        }
        // The service ended the session (an expired sign-in): back to the form.
        if (profile_save && !account->signed_in()) {
            signed_out();
            notify(t(QStringLiteral("Oturumun sona erdi. Lütfen yeniden giriş yap."),
                     QStringLiteral("Tu sesión ha terminado. Vuelve a iniciar sesión.")));
            return;
        }
        refresh_online_row();
    });
}

QCoro::Task<> MainV2::restore_site_session()
{
    if (!account || !account->enabled || account->signed_in() || restoring_site_session)
        co_return;
    restoring_site_session = true;
    login_required = true;
    active_tab = Tab::ACCOUNT;
    render_side();
    QPointer<MainV2> self(this);
    const QJsonObject answer = co_await account->resume_browser_session();
    if (!self)
        co_return;
    restoring_site_session = false;
    if (answer.value(u"ok").toBool() && account->signed_in()) {
        load_account_profile();
        co_return;
    }
    render_side();
    const QString error = answer.value(u"error").toString();
    if (!error.isEmpty() && error != u"login_required")
        notify(t(
            QStringLiteral(
                "Sitedeki oturum kontrol edilemedi. Yeniden deneyebilir veya giriş yapabilirsin."),
            QStringLiteral(
                "No se ha podido comprobar tu sesión de la web. Reintenta o inicia sesión.")));
}

QCoro::Task<QJsonObject> MainV2::authenticate(QString username, QString password)
{
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("service_not_enabled")}};
    QPointer<MainV2> self(this);
    const QJsonObject result = co_await account->login(username, password);
    if (!self)
        co_return result;
    if (!result.value(u"ok").toBool() || !account->signed_in())
        co_return result.value(u"ok").toBool()
            ? QJsonObject{{QStringLiteral("ok"), false},
                          {QStringLiteral("error"), QStringLiteral("progress_unavailable")}}
            : result;
    load_account_profile();
    co_return result;
}

void MainV2::load_account_profile()
{
    if (!account || !account->signed_in() || !session)
        return;
    const QString path = QDir(save_base).filePath(
        QStringLiteral("accounts/%1/profile.json").arg(account->user_id()));
    auto next = std::make_unique<Profile>(path);
    next->restore();
    next->apply_cloud(account->cloud);
    account_profile = account->cloud.value(u"profile").toObject();
    profile_save = [this](QJsonObject body) { return save_account_profile(std::move(body)); };
    login_required = false;
    service_waiting = false;
    // The session announces the new profile and its chapter: the town is rebuilt for it.
    session->replace_profile(std::move(next));

    if (town) {
        const QPoint spawn = Content::spawn_for(Content::chapter);
        const QPointF at(account_profile.value(u"x").toDouble(spawn.x()),
                         account_profile.value(u"y").toDouble(spawn.y()));
        const bool inside = std::isfinite(at.x()) && std::isfinite(at.y());
        town->player = inside && town->grid.free(WalkGrid::cell(at)) ? at : QPointF(spawn);
    }
    persist();
    active_tab = Tab::TOWN;
    build_ui();

    if (session->profile().birth_date.isEmpty())
        age_gate->show_age_gate();
    else if (account_profile.value(u"has_avatar").toBool())
        open_lobby();
    else
        avatar_choice->show_avatar_picker(false);
}

QCoro::Task<QJsonObject> MainV2::save_account_profile(QJsonObject body)
{
    if (!account || !account->signed_in())
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("login_required")}};
    QPointer<MainV2> self(this);
    const qint64 who = account->user_id();
    const QJsonObject answer = co_await account->request(QStringLiteral("profile_save"), body);
    if (!self || !account || account->user_id() != who)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("account_changed")}};
    if (answer.value(u"ok").toBool() && answer.value(u"profile").isObject()) {
        account->cloud.insert(QStringLiteral("profile"), answer.value(u"profile"));
        account_profile = answer.value(u"profile").toObject();
    }
    co_return answer;
}

void MainV2::signed_out()
{
    if (account && account->signed_in())
        account->clear_session();
    profile_save = nullptr;
    account_profile = {};
    service_waiting = false;
    login_required = true;
    active_tab = Tab::ACCOUNT;
    build_ui();
}

void MainV2::open_lobby()
{
    // The plain town while the build has no lobby screen.
    if (!screen_for(Tab::LOBBY) || !show_tab(Tab::LOBBY))
        show_tab(Tab::TOWN);
}

void MainV2::create_town()
{
    const Profile &player = session->profile();
    town = new TownV2(this);
    town->set_avatar(player.avatar);
    town->language = player.language;
    town->finished_venues = player.completed;
    town->start();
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
    auto *item = new TownItem(town);
    world = item;
    view->set_world(item);
    view->game_keys = [this](QKeyEvent *event, bool pressed) {
        // The talk key of a voice chat, pressed and released: only keys no control took.
        if (social)
            social->key_event(Input::physical(event), pressed, event->isAutoRepeat());
        if (pressed && town && !input_blocked())
            town->key_press(Input::physical(event), event->isAutoRepeat());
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
    for (Screen *screen : std::initializer_list<Screen *>{
             conversation, discovery, travel, words, age_gate, avatar_choice, street,
             new SettingsScreen(*this), account_screen, lobby, new SocialScreen(*this)})
        add_screen(screen);
    connect(voice, &Speech::line_finished, conversation, [this] {
        if (conversation->next_button)
            conversation->next_button->setEnabled(true);
    });
}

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
        displayed_points = -1.0;
    });
    connect(session.get(), &GameSession::chapter_changed, this, &MainV2::enter_chapter);
}

void MainV2::enter_chapter()
{
    if (town) {
        town->configure_chapter();
        town->route.clear();
        town->destination.clear();
        town->trip_time = -1; // an in-town trip belongs to the district it ran in
        town->player = Content::spawn_for(Content::chapter);
    }
    // Everything of the last visit is dropped with the district.
    current_venue.clear();
    for (Screen *screen : screens())
        screen->leave_chapter();
    active_tab = Tab::TOWN;
    build_ui();
}

void MainV2::show_missing_module()
{
    std::fputs("MODULE_REQUIRED: es-tr\n", stdout);
    std::fflush(stdout);

    // A dark panel of the game's own, the message over the download button. The message keeps
    // the height of its longest text, so the button stays where it is when the text changes.
    QFrame *box = dark_panel();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(24);
    QLabel *title = label(QStringLiteral("Kolvey"), 30, Theme::ON_DARK);
    title->setAlignment(Qt::AlignCenter);
    missing_message =
        label(QStringLiteral(
                  "No se ha encontrado el módulo Español → Turco o no se ha podido verificar.\n"
                  "Mantén la carpeta modules junto al juego.\nPuedes descargar el módulo abajo."),
              24, Theme::ON_DARK);
    missing_message->setWordWrap(true);
    missing_message->setAlignment(Qt::AlignCenter);
    missing_message->setMinimumHeight(missing_message->heightForWidth(900 - 80));
    missing_button = button(
        QStringLiteral("Descargar módulo Español → Turco"), [this] { download_module(); }, true);
    missing_button->setFont(UiFont::font(22));
    missing_button->setMinimumHeight(56);
    // The caption with the theme's padding (14 px a side) and as much air again.
    missing_button->setMinimumWidth(
        QFontMetrics(missing_button->font()).horizontalAdvance(missing_button->text()) + 2 * 14 +
        56);
    layout->addWidget(title);
    layout->addWidget(missing_message);
    layout->addWidget(missing_button, 0, Qt::AlignHCenter);
    layout->addStretch();
    fixed(box, {350, 250}, {900, 400});
}

QCoro::Task<> MainV2::download_module()
{
    if (!missing_button || !missing_button->isEnabled())
        co_return;
    missing_button->setEnabled(false);
    missing_message->setText(QStringLiteral("Descargando módulo de idioma…"));
    QPointer<MainV2> self(this);
    const bool ok = co_await Modules::install(this);
    if (!self)
        co_return;
    if (ok) {
        emit reload_requested();
        co_return;
    }
    if (missing_message)
        missing_message->setText(QStringLiteral(
            "No se ha podido descargar el módulo. Comprueba la conexión y vuelve a intentarlo."));
    if (missing_button)
        missing_button->setEnabled(true);
}

void MainV2::exit_game()
{
    if (voice)
        voice->stop();
    emit exit_requested(0);
}

bool MainV2::persist()
{
    return session && session->save();
}

bool MainV2::input_blocked() const
{
    if (module_missing || login_required || (town && town->trip_running()))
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
    return login_required && tab != Tab::ACCOUNT;
}

void MainV2::before_tab_change(const QString &tab)
{
    if (!town || !town->approach.busy())
        return;
    const ActorApproach &approach = town->approach;
    const bool met = !approach.pending;
    if (met && ((tab == Tab::STREET_CHAT && approach.kind == u"bot") ||
                (tab == Tab::SOCIAL && approach.kind == u"peer")))
        return;
    town->approach.cancel();
}

bool MainV2::root_key(QKeyEvent *event)
{
    // While something holds the screen the root's keys do nothing. A focused control (the
    // gate's lists) still gets its key; without one the key is swallowed, so that no held key
    // walks the player behind the cover.
    if (input_blocked())
        return view->stage_scene()->focusItem() == nullptr;
    const Key key = Input::physical(event);
    // A field that edits or lists (the answer field, a chat line, the gate's lists, the volume)
    // keeps its own keys; a focused button does not take the arrows or the digits from the game.
    QWidget *focus = QApplication::focusWidget();
    const bool editing =
        focus &&
        (qobject_cast<QLineEdit *>(focus) || qobject_cast<QComboBox *>(focus) ||
         qobject_cast<QAbstractSpinBox *>(focus) || qobject_cast<QAbstractItemView *>(focus) ||
         qobject_cast<QAbstractSlider *>(focus));
    const bool arrow = key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right;
    if (arrow && active_tab == Tab::TOWN && !editing) {
        // The view would scroll on them; in the town they walk like WASD (the stage releases
        // them with every other key).
        if (!event->isAutoRepeat())
            Input::press(key);
        return true;
    }
    if (event->isAutoRepeat())
        return false;
    switch (key) {
    case Key::Escape:
        if (active_tab != Tab::TOWN)
            show_tab(Tab::TOWN);
        return true;
    case Key::F11:
        toggle_full_screen();
        return true;
    case Key::Digit1:
    case Key::Keypad1:
        if (key == Key::Digit1 && street->key(true, false))
            return true;
        return !editing && words->answer_key(0) ? true
                                                : key == Key::Digit1 && conversation->answer_key(0);
    case Key::Digit2:
    case Key::Keypad2:
        return !editing && words->answer_key(1) ? true
                                                : key == Key::Digit2 && conversation->answer_key(1);
    case Key::Digit3:
    case Key::Keypad3:
        return !editing && words->answer_key(2) ? true
                                                : key == Key::Digit3 && conversation->answer_key(2);
    case Key::Return:
    case Key::KeypadEnter:
        // The street chat, the conversation and the word practice each take Enter only when
        // they are the screen shown.
        return street->key(false, true) || conversation->enter_key() ||
               (!editing && words->next_key());
    default:
        return false;
    }
}

void MainV2::toggle_full_screen()
{
    QWidget *window = view->window();
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

QJsonObject MainV2::qa_state() const
{
    QJsonObject state = Main::qa_state();
    if (session) {
        const Profile &player = session->profile();
        state.insert(QStringLiteral("points"), double(player.points()));
        state.insert(QStringLiteral("completed"), QJsonArray::fromStringList(player.completed));
        state.insert(QStringLiteral("language"), player.language);
        state.insert(QStringLiteral("avatar"), player.avatar);
        state.insert(QStringLiteral("declared_age"), player.declared_age);
        QJsonArray unlocked;
        for (int n : player.unlocked_chapters())
            unlocked.append(n);
        state.insert(QStringLiteral("unlocked"), unlocked);
        state.insert(QStringLiteral("events"), session->events().size());
    }
    if (town) {
        state.insert(QStringLiteral("player"), QJsonArray{town->player.x(), town->player.y()});
        state.insert(QStringLiteral("locked"), town->locked);
        state.insert(QStringLiteral("interior"), town->interior);
    }
    state.insert(QStringLiteral("qa_mode"), qa_mode);
    state.insert(QStringLiteral("module_missing"), module_missing);
    state.insert(QStringLiteral("save_base"), save_base);
    state.insert(QStringLiteral("chapter"), Content::chapter);
    if (view) {
        const Stage::FrameCost cost = view->frame_cost();
        state.insert(QStringLiteral("frame_ms_mean"), std::round(cost.mean_ms * 100) / 100);
        state.insert(QStringLiteral("frame_ms_worst"), std::round(cost.worst_ms * 100) / 100);
    }
    return state;
}

void MainV2::choose_first_screen()
{
    if (account && account->enabled) {
        login_required = true;
        restoring_site_session = Features::has(QStringLiteral("web")) && !qa_mode;
        active_tab = Tab::ACCOUNT;
        render_side();
        if (restoring_site_session) {
            // After this frame's work, not within start-up; the resumption sets the flag itself.
            restoring_site_session = false;
            QTimer::singleShot(0, this, [self = QPointer<MainV2>(this)] {
                if (self)
                    self->restore_site_session();
            });
        }
        return;
    }
    if (session->profile().birth_date.isEmpty())
        age_gate->show_age_gate();
    else
        avatar_choice->show_avatar_picker(false);
}

void MainV2::_open_venue(const QString &id)
{
    if (session)
        conversation->open_venue(id);
}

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
void MainV2::send_event(const QString &name, const QJsonObject &body)
{
    session->send_event(name, body);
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
void MainV2::choose_birth(int day, int month, int year)
{
    age_gate->choose_birth(day, month, year);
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
    if (qa_mode && session && town)
        session->change_chapter(chapter);
}

void MainV2::qa_unlock_chapters(int last)
{
    if (!qa_mode || !session)
        return;
    session->unlock_through(last);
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
    const int day = age_gate->birth_day ? age_gate->birth_day->currentData().toInt() : 0;
    const int month = age_gate->birth_month ? age_gate->birth_month->currentData().toInt() : 0;
    const int year = age_gate->birth_year ? age_gate->birth_year->currentData().toInt() : 0;
    const bool picker = avatar_choice->choosing_avatar;
    AvatarPicker *overlay = avatar_choice->avatar_overlay;
    const int candidate = overlay ? overlay->candidate : session->profile().avatar;
    const bool can_cancel = overlay && overlay->can_cancel;

    session->set_language(code);
    build_ui();
    if (gate) {
        age_gate->show_age_gate();
        age_gate->choose_birth(day, month, year);
    }
    if (picker) {
        avatar_choice->show_avatar_picker(can_cancel);
        avatar_choice->avatar_overlay->candidate = candidate;
        avatar_choice->avatar_overlay->render();
    }
}

void MainV2::build_online_row()
{
    bell = nullptr;
    online_status = nullptr;
    Main::build_online_row();
    if (!online_row)
        return;
    // Between the community and the account buttons: the bell of requests and notices.
    auto *ring = new NotificationBell;
    ring->set_pending(notifications ? notifications->pending_count : 0, language());
    connect(ring, &QPushButton::clicked, this, [this] { show_tab(Tab::SOCIAL); });
    online_row->insertWidget(1, ring);
    bell = ring;
    // After the account state, before the stretch: the room state.
    QFrame *badge = dark_panel();
    auto *badge_box = new QHBoxLayout(badge);
    badge_box->setContentsMargins(14, 0, 14, 0);
    online_status = label(online_status_text(), 15, Theme::ON_DARK);
    online_status->setTextFormat(Qt::PlainText);
    badge_box->addWidget(online_status);
    online_row->insertWidget(online_row->count() - 1, badge);
}

QString MainV2::online_status_text() const
{
    if (!social || !social->joined)
        return t(QStringLiteral("Mahalleye bağlı değilsin"),
                 QStringLiteral("Sin conexión a ningún barrio"));
    // The voice states follow the open voice channel; until audio runs it is listening.
    const QString voice_state =
        social->voice_channel.isEmpty()
            ? t(QStringLiteral("Bağlı"), QStringLiteral("Conectado"))
            : t(QStringLiteral("Dinliyorsun"), QStringLiteral("Escuchando"));
    return t(QStringLiteral("Mahalle %1 · %2 oyuncu · %3"),
             QStringLiteral("Barrio %1 · %2 jugadores · %3"))
        .arg(social->room)
        .arg(social->peers.size() + 1)
        .arg(voice_state);
}

QString MainV2::peer_name(qint64 uid) const
{
    if (social) {
        for (const QJsonArray *list : {&social->peers, &social->friends})
            for (const QJsonValue &v : *list) {
                const QJsonObject record = v.toObject();
                if (SocialClient::uid_of(record.value(u"uid")) == uid)
                    return record.value(u"username").toString();
            }
    }
    return t(QStringLiteral("Oyuncu"), QStringLiteral("Persona"));
}

void MainV2::select_peer(qint64 uid)
{
    selected_peer = uid;
    peer_more = false;
    show_tab(Tab::SOCIAL);
}

QString MainV2::social_state_text() const
{
    if (!social)
        return {};
    QJsonArray peers;
    for (const QJsonValue &v : std::as_const(social->peers)) {
        const QJsonObject record = v.toObject();
        peers.append(QJsonObject{{QStringLiteral("uid"), record.value(u"uid")},
                                 {QStringLiteral("username"), record.value(u"username")}});
    }
    // The open channels as the panel shows them, including the client's own text and voice ids.
    const QJsonObject state{{QStringLiteral("requests"), social->requests},
                            {QStringLiteral("channels"), social->channels},
                            {QStringLiteral("text"), social->text_channel},
                            {QStringLiteral("voice"), social->voice_channel},
                            {QStringLiteral("joined"), social->joined},
                            {QStringLiteral("peers"), peers},
                            {QStringLiteral("friends"), social->friends},
                            {QStringLiteral("notices"), social->notices}};
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void MainV2::redraw_social()
{
    if (active_tab == Tab::SOCIAL)
        render_side();
}

void MainV2::social_changed()
{
    if (!social)
        return;
    // A partner standing close by is turned to once per channel; one far away is not.
    QSet<QString> open;
    for (const QJsonValue &v : std::as_const(social->channels)) {
        const QJsonObject channel = v.toObject();
        const QString id = channel.value(u"id").toString();
        open.insert(id);
        if (faced_channels.contains(id))
            continue;
        faced_channels.insert(id);
        if (!town)
            continue;
        const qint64 partner = SocialClient::uid_of(channel.value(u"peer"));
        for (const QJsonValue &p : town->online_players()) {
            const QJsonObject record = p.toObject();
            if (TownV2::peer_uid(record) != partner)
                continue;
            const QPointF to = town->peer_position(record) - town->player;
            const double distance = std::hypot(to.x(), to.y());
            if (distance < FACE_DISTANCE && distance > 0.0)
                town->facing = to / distance;
            break;
        }
    }
    faced_channels.intersect(open);

    const qint64 uid = account ? account->user_id() : 0;
    bool fresh = false;
    QJsonArray accepted;
    if (notifications) {
        fresh = notifications->sync(social->requests, uid, social->joined, social->notices);
        accepted = notifications->accepted_fresh;
        if (bell)
            bell->set_pending(notifications->pending_count, language());
    }
    if (online_status)
        online_status->setText(online_status_text());

    if (active_tab == Tab::SOCIAL) {
        if (social_state_text() != social_fingerprint) {
            render_side(); // stores the new fingerprint
        } else if (chat_history) {
            const QString text = SocialUI::history_text(*this);
            if (chat_history->toPlainText() != text) {
                chat_history->setPlainText(text);
                chat_history->verticalScrollBar()->setValue(
                    chat_history->verticalScrollBar()->maximum());
            }
        }
    }

    if (!accepted.isEmpty())
        notify(t(QStringLiteral("%1 arkadaşlık isteğini kabul etti."),
                 QStringLiteral("%1 ha aceptado tu solicitud de amistad."))
                   .arg(accepted.at(0).toObject().value(u"username").toString()));
    else if (fresh && active_tab != Tab::SOCIAL)
        notify(t(QStringLiteral("Yeni isteğin var. Üstteki çan simgesinden açabilirsin."),
                 QStringLiteral(
                     "Tienes una nueva solicitud. Abre la campana de arriba para responder.")));
}

void MainV2::qa_sign_in(const QString &username, const QString &password)
{
    if (qa_mode && account && account->enabled)
        sign_in_for_qa(username, password);
}

QCoro::Task<> MainV2::sign_in_for_qa(QString username, QString password)
{
    // The real sign-in: the account's own profile, then the age gate, the picker or the lobby.
    co_await authenticate(username, password);
}

void MainV2::qa_join(int room)
{
    if (!qa_mode || active_tab != Tab::LOBBY || !lobby->room_field)
        return;
    lobby->room_field->setValue(room);
    lobby->join();
}

void MainV2::qa_select(const QString &username)
{
    if (!qa_mode || !social)
        return;
    for (const QJsonValue &v : std::as_const(social->peers))
        if (v.toObject().value(u"username").toString() == username)
            select_peer(SocialClient::uid_of(v.toObject().value(u"uid")));
}

void MainV2::qa_press_bell()
{
    if (qa_mode && bell)
        bell->click();
}
