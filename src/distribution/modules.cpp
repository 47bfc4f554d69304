#include "modules.h"

#include "platform/features.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/resource_packs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

namespace {

struct ModuleState {
    QMap<QString, QJsonObject> courses;
    QMap<QString, QString> mounted;
    QString catalog_file;
    QString shipped_dir;
    QString native_dir;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

QString pack_name(const QString &pair) { return pair + QLatin1String(Modules::PACK_SUFFIX); }
QString installed_dir() { return Paths::user_data_dir() + QStringLiteral("/modules"); }

// An entry is usable only with a digest, a URL and a numeric size.
QJsonObject entry_for(const QString &pair)
{
    const QJsonObject entry = Modules::catalog().value(pair).toObject();
    if (!entry.value(u"sha256").isString() || !entry.value(u"url").isString()
        || !entry.value(u"bytes").isDouble())
        return {};
    return entry;
}

bool digest_matches(const QString &file, const QString &digest)
{
    return QFile::exists(file) && Files::sha256_file(file) == digest;
}

} // namespace

QString Modules::asset(const QString &name) { return QStringLiteral("modules/") + selected_pair + u'/' + name; }
QString Modules::resource(const QString &name) { return QStringLiteral(":/") + asset(name); }

QJsonObject Modules::catalog()
{
    const QString path = state().catalog_file.isEmpty() ? QStringLiteral(":/module_catalog.json")
                                                        : state().catalog_file;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString Modules::native_path(const QString &pair)
{
    if (!state().native_dir.isEmpty())
        return state().native_dir + u'/' + pack_name(pair);
    if (Features::has(QStringLiteral("web")))
        return installed_path(pair);
    if (Features::has(QStringLiteral("editor"))) {
        return Paths::project_parent() + QStringLiteral("/modules/") + pack_name(pair);
    }
    return Paths::executable_dir() + QStringLiteral("/modules/") + pack_name(pair);
}

QString Modules::installed_path(const QString &pair) { return installed_dir() + u'/' + pack_name(pair); }

QString Modules::shipped_path(const QString &pair)
{
    const QString dir = state().shipped_dir.isEmpty() ? QStringLiteral(":/bundled") : state().shipped_dir;
    return dir + u'/' + pack_name(pair);
}

bool Modules::mount(const QString &pair)
{
    const QJsonObject entry = entry_for(pair);
    if (entry.isEmpty())
        return false;
    selected_pair = pair;
    if (ResourcePacks::exists(asset(QStringLiteral("course.json"))))
        return true;

    const QString digest = entry.value(u"sha256").toString();
    const QString installed = installed_path(pair);
    const QString shipped = shipped_path(pair);
    if (QFile::exists(shipped) && !digest_matches(installed, digest)) {
        // Another running game may have the old copy mounted (mapped): the new copy goes to a
        // temporary file that replaces it, never over the old bytes.
        QFile in(shipped);
        QDir().mkpath(installed_dir());
        QSaveFile out(installed);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.write(in.readAll()) == in.size())
            out.commit();
    }

    for (const QString &candidate : {native_path(pair), installed}) {
        if (digest_matches(candidate, digest) && ResourcePacks::mount(candidate)
            && ResourcePacks::exists(asset(QStringLiteral("course.json")))) {
            state().mounted.insert(pair, candidate);
            return true;
        }
    }
    return false;
}

QJsonObject Modules::data()
{
    const auto it = state().courses.constFind(selected_pair);
    if (it != state().courses.constEnd())
        return *it;
    if (!mount(selected_pair))
        return {};
    QFile file(resource(QStringLiteral("course.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject course = QJsonDocument::fromJson(file.readAll()).object();
    if (course.value(u"pair").toString() != selected_pair)
        return {};
    state().courses.insert(selected_pair, course);
    return course;
}

QString Modules::mounted_file(const QString &pair) { return state().mounted.value(pair); }

void Modules::set_catalog_file(const QString &path) { state().catalog_file = path; }
void Modules::set_shipped_dir(const QString &dir) { state().shipped_dir = dir; }
void Modules::set_native_dir(const QString &dir) { state().native_dir = dir; }
void Modules::forget_courses() { state().courses.clear(); }
