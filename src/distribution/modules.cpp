#include "modules.h"

#include "platform/features.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/resource_packs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <utility>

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

QString pack_name(const QString &pair)
{
    return pair + QLatin1String(Modules::PACK_SUFFIX);
}
QString installed_dir()
{
    return Paths::user_data_dir() + QStringLiteral("/modules");
}

// An entry is usable only with a digest, a URL and a size that is a whole number of bytes a pack
// can have: a negative, fractional or huge value would switch off or overflow the download
// limit, so such an entry counts as missing.
QJsonObject entry_for(const QString &pair)
{
    const QJsonObject entry = Modules::catalog().value(pair).toObject();
    if (!entry.value(u"sha256").isString() || !entry.value(u"url").isString() ||
        !entry.value(u"bytes").isDouble())
        return {};
    const double bytes = entry.value(u"bytes").toDouble();
    if (!(bytes >= 1 && bytes <= double(Modules::MAX_PACK_BYTES)) || bytes != double(qint64(bytes)))
        return {};
    return entry;
}

qint64 size_of(const QJsonObject &entry)
{
    return qint64(entry.value(u"bytes").toDouble());
}

// Only a regular file of the catalog's size is hashed: a FIFO, a device or a file of another
// size is refused at once.
bool digest_matches(const QString &file, const QJsonObject &entry)
{
    const QString digest = entry.value(u"sha256").toString();
    return !digest.isEmpty() && Files::sha256_file(file, size_of(entry)) == digest;
}

// The same test for a pack that is mounted from where it lies: its digest is remembered in the
// modules folder for as long as the file stays unchanged, so an unchanged pack is not read whole
// at every start.
bool pack_digest_matches(const QString &file, const QJsonObject &entry, const QString &record_name)
{
    const QString digest = entry.value(u"sha256").toString();
    return !digest.isEmpty() &&
           Files::sha256_file_remembered(file, size_of(entry),
                                         installed_dir() + u'/' + record_name) == digest;
}

QString download_name(const QString &pair)
{
    return installed_dir() + u'/' + pair + QStringLiteral(".download");
}

// What an earlier run left in the modules folder when it ended in the middle of a download or a
// copy. Writers hold a lock on those files, so a file that another running copy of the game is
// still writing stays.
void remove_leftovers(const QString &pair)
{
    static QSet<QString> done;
    if (done.contains(pair))
        return;
    done.insert(pair);
    const QDir dir(installed_dir());
    QStringList names =
        dir.entryList({pack_name(pair) + QStringLiteral(".*.tmp")}, QDir::Files | QDir::System);
    names << pair + QStringLiteral(".download");
    for (const QString &name : std::as_const(names))
        Files::remove_unless_locked(dir.filePath(name));
}

int deadline_ms = Modules::DOWNLOAD_DEADLINE_MS;

} // namespace

QString Modules::asset(const QString &name)
{
    return QStringLiteral("modules/") + selected_pair + u'/' + name;
}
QString Modules::resource(const QString &name)
{
    return QStringLiteral(":/") + asset(name);
}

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

QString Modules::installed_path(const QString &pair)
{
    return installed_dir() + u'/' + pack_name(pair);
}

QString Modules::shipped_path(const QString &pair)
{
    const QString dir =
        state().shipped_dir.isEmpty() ? QStringLiteral(":/bundled") : state().shipped_dir;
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

    remove_leftovers(pair);
    const QString installed = installed_path(pair);
    const QString shipped = shipped_path(pair);
    const QString installed_record = pack_name(pair) + QStringLiteral(".digest");
    if (QFile::exists(shipped) && !pack_digest_matches(installed, entry, installed_record)) {
        // Another running copy of the game may have the installed file mounted (mapped): it is
        // replaced by a rename, never rewritten in place, so that copy keeps reading its own.
        QFile in(shipped);
        if (in.open(QIODevice::ReadOnly) && in.size() == size_of(entry)) {
            const QByteArray bytes = in.read(size_of(entry));
            if (bytes.size() == size_of(entry))
                Files::replace_file(installed, bytes);
        }
    }

    const std::pair<QString, QString> candidates[] = {
        {native_path(pair), pack_name(pair) + QStringLiteral(".native.digest")},
        {installed, installed_record}};
    for (const auto &[candidate, record] : candidates) {
        if (pack_digest_matches(candidate, entry, record) && ResourcePacks::mount(candidate) &&
            ResourcePacks::exists(asset(QStringLiteral("course.json")))) {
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

QString Modules::mounted_file(const QString &pair)
{
    return state().mounted.value(pair);
}

void Modules::set_catalog_file(const QString &path)
{
    state().catalog_file = path;
}
void Modules::set_shipped_dir(const QString &dir)
{
    state().shipped_dir = dir;
}
void Modules::set_native_dir(const QString &dir)
{
    state().native_dir = dir;
}
void Modules::forget_courses()
{
    state().courses.clear();
}
int Modules::download_deadline_ms()
{
    return deadline_ms;
}
QJsonObject Modules::usable_entry(const QString &pair)
{
    return entry_for(pair);
}
qint64 Modules::entry_size(const QJsonObject &entry)
{
    return size_of(entry);
}
bool Modules::entry_digest_matches(const QString &file, const QJsonObject &entry)
{
    return digest_matches(file, entry);
}
QString Modules::download_path(const QString &pair)
{
    return download_name(pair);
}
QString Modules::installed_folder()
{
    return installed_dir();
}
void Modules::set_download_deadline_ms(int ms)
{
    deadline_ms = ms > 0 ? ms : DOWNLOAD_DEADLINE_MS;
}
