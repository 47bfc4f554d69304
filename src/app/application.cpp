#include "application.h"

#include "export_probe.h"
#include "main_v2.h"
#include "platform/early_work.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/gui/app_resources.h"
#include "platform/gui/stage.h"
#include "platform/heap.h"
#include "platform/loop.h"
#include "platform/save_writer.h"
#include "platform/ui_font.h"
#include "qa_probe.h"
#include "town/picture_store.h"
#include "town/town_art.h"
#include "town/town_map.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>

Application::Application(bool qa, QObject *parent)
    : QObject(parent)
    , window(new Stage)
    , frames(new Loop(this))
    , qa_build(qa)
{
    window->setWindowTitle(QStringLiteral("Kolvey"));
}

Application::~Application()
{
    delete screen.data();
    delete window;
}

void Application::make_root()
{
    screen = new MainV2(window, frames, this);
    connect(screen, &MainV2::reload_requested, this, [this] {
        // Discard the screen after the current event, then run start-up on a fresh one.
        QTimer::singleShot(0, this, [this] {
            delete screen.data();
            make_root();
        });
    });
    connect(screen, &MainV2::exit_requested, this, [](int code) { QCoreApplication::exit(code); });
    screen->start();
    if (probe) {
        probe->set_host(screen);
        screen->add_qa_actions(probe);
    }
}

void Application::start()
{
    const QStringList args = Features::user_args();
    if (Features::has(QStringLiteral("kolvey_qa"))) {
        probe = new QaProbe(window, this);
        QString script, report, dir;
        for (const QString &arg : args) {
            if (arg.startsWith(u"--qa-script="))
                script = arg.mid(12);
            else if (arg.startsWith(u"--qa-report="))
                report = arg.mid(12);
            else if (arg.startsWith(u"--qa-dir="))
                dir = arg.mid(9);
        }
        if (report.isEmpty())
            report = QDir(dir.isEmpty() ? QDir::currentPath() : dir)
                         .filePath(QStringLiteral("qa-report.json"));
        if (!script.isEmpty() && !probe->load(script, report)) {
            std::fprintf(stderr, "qa: cannot read script %s\n", qPrintable(script));
            QTimer::singleShot(0, [] { QCoreApplication::exit(2); });
        }
    }
    window->show();
    make_root();
    frames->start();
}

namespace {

void identify_application()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kolvey"));
    QCoreApplication::setApplicationName(QStringLiteral("kolvey"));
    QCoreApplication::setApplicationVersion(Features::version_text());
}

void set_user_args(const QStringList &args, bool qa_build)
{
    Features::set_user_args(args);
    if (qa_build)
        Features::add_tag(QStringLiteral("kolvey_qa"));
    if (!AppResources::mount())
        std::fputs("kolvey: the application resources are damaged\n", stderr);
}

QStringList user_arguments(bool qa_build)
{
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    set_user_args(args, qa_build);
    return args;
}

// The first street's pictures that do not depend on chance (its background, the player's avatar,
// the first district's character sheets) decode on the picture worker while the window and the
// screens are built, mapped from the picture store when an earlier start kept them. The saved
// chapter and avatar are only a hint here: the profile is read properly later, and a picture
// decoded for nothing (a few megabytes) is never used.
void decode_first_street()
{
    const QString dir = MainV2::save_directory(Features::user_args());
    int chapter = 1, avatar = 0;
    QByteArray bytes;
    if (Files::read_regular(QDir(dir).filePath(QStringLiteral("profile.json")), 1 << 20, &bytes) ==
        Files::Read::ok) {
        const QJsonObject saved = QJsonDocument::fromJson(bytes).object();
        chapter = TownMap::normalized(saved.value(u"chapter").toInt(1));
        avatar = std::clamp(saved.value(u"avatar").toInt(0), 0, 39);
    }
    PictureStore::open(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                       QStringLiteral("/pictures"));
    TownArt::decode_early(TownArt::first_street(chapter, avatar));
}

} // namespace

int Application::run(int argc, char **argv, bool qa_build)
{
    Heap::tune();
    // The export probe never shows the game, so it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--qa-export-probe") == 0) {
            QCoreApplication app(argc, argv);
            identify_application();
            return ExportProbe::run(user_arguments(qa_build));
        }
    }

    // The font configuration is read and the first street's pictures decode while the
    // application object connects to the display and loads its plugins. The arguments are taken
    // from the command line as given for this; the application object may remove some of its own,
    // so they are taken again from it.
    identify_application();
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    set_user_args(given, qa_build);
    EarlyWork::start_beside(UiFont::read_system_config);
    decode_first_street();
    QApplication app(argc, argv);
    TownArt::keep_workers(&app);
    EarlyWork::keep(&app);
    user_arguments(qa_build);
    const int code = [&] {
        Application application(qa_build);
        application.start();
        return app.exec();
    }();
    // Saves handed over until the last moment are on disk before the program ends.
    Files::SaveWriter::shared().finish();
    return code;
}
