/*
 * Resolves the program's folders, keeping overrides and the project lookup in one shared state.
 * project_dir reads a marker file beside the executable on its first call and answers from the
 * state afterwards; calling set_project_dir earlier skips that read.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct PathState {
    QString user_data;
    QString project;
    bool project_known = false;
};

PathState &state()
{
    // Built on the first call, so it is ready even during static initialisation.
    static PathState s;
    return s;
}

} // namespace

QString Paths::user_data_dir()
{
    if (!state().user_data.isEmpty())
        return state().user_data;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void Paths::set_user_data_dir(const QString &dir)
{
    state().user_data = dir;
}

QString Paths::executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    // Before the application object exists (start-up reads the save folder early), the
    // system knows where the program is.
    if (const QFileInfo program(QStringLiteral("/proc/self/exe")); program.exists())
        return program.canonicalFilePath().section(u'/', 0, -2);
#endif
    return QDir::currentPath();
}

QString Paths::project_dir()
{
    PathState &s = state();
    if (!s.project_known) {
        // Set before the file is tried, so a missing marker is remembered as an empty project and
        // not looked for again.
        s.project_known = true;
        QFile marker(executable_dir() + QStringLiteral("/kolvey-dev-run"));
        if (marker.open(QIODevice::ReadOnly))
            s.project = QString::fromUtf8(marker.readLine()).trimmed();
    }
    return s.project;
}

void Paths::set_project_dir(const QString &dir)
{
    state().project = dir;
    state().project_known = true;
}

QString Paths::project_parent()
{
    const QString project = project_dir();
    // For a project at /work/game this cleans /work/game/.. to /work.
    return project.isEmpty() ? QString() : QDir::cleanPath(project + QStringLiteral("/.."));
}
