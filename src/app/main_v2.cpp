#include "main_v2.h"

#include "content/content.h"
#include "distribution/modules.h"
#include "platform/features.h"
#include "platform/gui/stage.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "theme.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bubble.h"
#include "widgets/town_item.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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

    if (!Modules::mount(QStringLiteral("es-tr"))) {
        module_missing = true;
        show_missing_module();
        return;
    }

    save_base = save_directory(args);
    qa_mode = qa_requested(args) || Features::has(QStringLiteral("kolvey_qa"));

    profile = std::make_unique<Profile>(QDir(save_base).filePath(QStringLiteral("profile.json")));
    profile->restore();
    Content::chapter = profile->chapter;

    // The account client is created and configured here (endpoints, qa mode, the online
    // setting, its storage folder) once it exists; until then the game runs offline.

    // The theme: the style sheet, and the interface font at 20 px as the default.
    qApp->setStyleSheet(Theme::make_theme());
    qApp->setFont(UiFont::font(20));

    voice = new Speech(nullptr, this);
    voice->learning_language = profile->learning_language;
    voice->set_enabled(profile->speech_enabled);
    voice->set_level(profile->speech_level);
    connect(voice, &Speech::line_finished, this, [this] {
        if (next_button)
            next_button->setEnabled(true);
    });
    connect(voice, &Speech::line_started, this, &MainV2::refresh_listen_buttons);

    create_town();

    // The social client and the request notification centre join here once they exist.

    build_ui();
    choose_first_screen();

    if (!(Features::has(QStringLiteral("web")) || Features::has(QStringLiteral("android"))) && !qa_mode)
        view->window()->showFullScreen();

    notify(t(QStringLiteral("Çınar Meydanı'a hoş geldin. Yere tıkla, bir dükkânı keşfet."),
             QStringLiteral("Te damos la bienvenida a Çınar Meydanı. Haz clic en el suelo y explora una tienda.")));
}

void MainV2::create_town()
{
    town = new TownV2(this);
    town->set_avatar(profile->avatar);
    town->language = profile->language;
    town->completed = &profile->completed;
    town->start();
    connect(frames, &Loop::frame, town, &TownV2::process);
    connect(town, &TownV2::arrived, this, &MainV2::_open_venue);
    connect(town, &TownV2::trip_finished, this, &MainV2::_trip_finished);
    connect(town, &TownV2::actor_unreachable, this, [this] {
        notify(t(QStringLiteral("Şu anda yanına ulaşılamıyor. Tekrar deneyebilirsin."),
                 QStringLiteral("No puedes acercarte ahora mismo. Puedes intentarlo de nuevo.")));
    });
    auto *item = new TownItem(town);
    world = item;
    view->set_world(item);
    view->game_keys = [this](QKeyEvent *event, bool pressed) {
        if (pressed && town && !input_blocked())
            town->key_press(Input::physical(event), event->isAutoRepeat());
    };
}

void MainV2::show_missing_module()
{
    std::fputs("MODULE_REQUIRED: es-tr\n", stdout);
    std::fflush(stdout);

    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(24);
    missing_message = label(QStringLiteral(
        "No se ha encontrado el módulo Español → Turco o no se ha podido verificar.\n"
        "Mantén la carpeta modules junto al juego.\nPuedes descargar el módulo abajo."), 24);
    missing_message->setWordWrap(true);
    missing_message->setAlignment(Qt::AlignCenter);
    missing_message->setStyleSheet(QStringLiteral("color: #f4ede4;"));
    missing_button = button(QStringLiteral("Descargar módulo Español → Turco"), [this] { download_module(); });
    missing_button->setFont(UiFont::font(22));
    missing_button->setMinimumHeight(56);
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
    if (!profile)
        return false;
    if (profile->store())
        return true;
    notify(t(QStringLiteral("Kayıt yazılamadı. İlerlemen bu oturumda korunuyor."),
             QStringLiteral("No se ha podido guardar. Tu progreso se conserva durante esta sesión.")));
    return false;
}

bool MainV2::input_blocked() const
{
    return module_missing || login_required || age_required || choosing_avatar || chapter_travelling || (town && town->trip_running());
}

bool MainV2::tab_refused(const QString &tab) const
{
    if ((town && town->trip_running()) || choosing_avatar || age_required || chapter_travelling)
        return true;
    return login_required && tab != u"account";
}

bool MainV2::root_key(QKeyEvent *event)
{
    // While something holds the screen the root's keys do nothing. A focused control (the
    // gate's lists) still gets its key; without one the key is swallowed, so that no held key
    // walks the player behind the cover.
    if (input_blocked())
        return view->stage_scene()->focusItem() == nullptr;
    if (event->isAutoRepeat())
        return false;
    switch (Input::physical(event)) {
    case Key::Escape:
        if (active_tab != u"quests")
            show_tab(QStringLiteral("quests"));
        return true;
    case Key::F11:
        toggle_full_screen();
        return true;
    case Key::Digit1:
        return answer_key(0);
    case Key::Digit2:
        return answer_key(1);
    case Key::Digit3:
        return answer_key(2);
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

void MainV2::render_tab(const QString &tab)
{
    if (tab == u"account")
        render_account();
    else if (tab == u"tasks")
        render_quests();
    else if (tab == u"destinations")
        render_destinations();
    else if (tab == u"words")
        render_words();
    else if (tab == u"word_game")
        render_word_game();
    else if (tab == u"mastered")
        render_mastered();
    else if (tab == u"notebook")
        render_notebook();
    else
        Main::render_tab(tab);
}

void MainV2::qa_set_chapter(int chapter)
{
    if (!qa_mode || !profile || !town || chapter < 1 || chapter > Content::CHAPTERS)
        return;
    Content::chapter = chapter;
    current_venue.clear();
    town->configure_chapter();
    town->player = Content::spawn_for(chapter);
    town->route.clear();
    active_tab = QStringLiteral("quests");
    build_ui();
}

QJsonObject MainV2::qa_state() const
{
    QJsonObject state = Main::qa_state();
    if (profile) {
        state.insert(QStringLiteral("points"), double(profile->points()));
        state.insert(QStringLiteral("completed"), QJsonArray::fromStringList(profile->completed));
        state.insert(QStringLiteral("language"), profile->language);
        state.insert(QStringLiteral("avatar"), profile->avatar);
        state.insert(QStringLiteral("declared_age"), profile->declared_age);
        state.insert(QStringLiteral("unlocked"), [this] {
            QJsonArray chapters;
            for (int n : profile->unlocked_chapters())
                chapters.append(n);
            return chapters;
        }());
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
    state.insert(QStringLiteral("age_required"), age_required);
    if (view) {
        const Stage::FrameCost cost = view->frame_cost();
        state.insert(QStringLiteral("frame_ms_mean"), std::round(cost.mean_ms * 100) / 100);
        state.insert(QStringLiteral("frame_ms_worst"), std::round(cost.worst_ms * 100) / 100);
    }
    state.insert(QStringLiteral("choosing_avatar"), choosing_avatar);
    state.insert(QStringLiteral("chapter_travelling"), chapter_travelling);
    state.insert(QStringLiteral("venue"), current_venue);
    state.insert(QStringLiteral("stage"), stage);
    state.insert(QStringLiteral("answered"), answered);
    state.insert(QStringLiteral("events"), events_sent.size());
    state.insert(QStringLiteral("typing"), typed_mode);
    state.insert(QStringLiteral("answer_focus"), answer_field && answer_field->hasFocus());
    state.insert(QStringLiteral("answer_text"), answer_field ? answer_field->text() : QString());
    if (npc_bubble && player_bubble) {
        const auto box = [](QWidget *w) {
            const QRect r = w->graphicsProxyWidget() ? w->graphicsProxyWidget()->geometry().toRect() : w->geometry();
            return QJsonArray{r.x(), r.y(), r.width(), r.height()};
        };
        state.insert(QStringLiteral("bubbles"), QJsonArray{box(npc_bubble), box(player_bubble)});
    }
    return state;
}
