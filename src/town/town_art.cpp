#include "town_art.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTownArt, "kolvey.town.art")

namespace {

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// [x, y, width, height] with a positive size, else a null rectangle.
QRect region(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    for (const QJsonValue &v : a)
        if (!v.isDouble())
            return {};
    const QRect r(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    return r.width() > 0 && r.height() > 0 ? r : QRect();
}

} // namespace

TownArt::TownArt() { images.setMaxCost(CACHE_BYTES); }

void TownArt::load(const QString &root)
{
    if (loaded())
        return;
    root_path = root;
    characters = parse_character_regions(read_file(root + QStringLiteral("/characters/regions.json")));
    avatars = parse_avatar_regions(read_file(root + QStringLiteral("/avatars/regions.json")));
    if (avatars.isEmpty())
        qCInfo(lcTownArt) << "no avatar region table under" << root;
}

QHash<QString, QRect> TownArt::parse_character_regions(const QByteArray &json)
{
    QHash<QString, QRect> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonObject table = doc.object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QRect r = region(it.value());
        if (!r.isNull())
            out.insert(it.key(), r);
    }
    return out;
}

QHash<int, QHash<QString, QRect>> TownArt::parse_avatar_regions(const QByteArray &json)
{
    QHash<int, QHash<QString, QRect>> out;
    const QJsonObject table = QJsonDocument::fromJson(json).object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        if (!ok || id < 0 || id >= 40 || !it.value().isObject())
            continue;
        const QJsonObject frames = it.value().toObject();
        QHash<QString, QRect> poses;
        for (auto f = frames.begin(); f != frames.end(); ++f) {
            const QRect r = region(f.value());
            if (!r.isNull())
                poses.insert(f.key(), r);
        }
        out.insert(id, poses);
    }
    return out;
}

QString TownArt::avatar_file(int id)
{
    const bool v3 = id == 22 || id == 26 || id == 29;
    return QStringLiteral("avatar-%1%2.png").arg(id, 2, 10, QLatin1Char('0')).arg(v3 ? QStringLiteral("-v3") : QString());
}

QString TownArt::keeper_file(const QString &venue, int id)
{
    const bool transit = venue == u"station" || venue.endsWith(u"_stop");
    return QStringLiteral("keeper-%1-%2.png").arg(transit ? QStringLiteral("transit") : venue).arg(id, 2, 10, QLatin1Char('0'));
}

QImage TownArt::image(const QString &path) const
{
    if (!loaded() || failed.contains(path))
        return {};
    if (const QImage *cached = images.object(path))
        return *cached;
    QImage decoded(path);
    if (decoded.isNull()) {
        qCWarning(lcTownArt) << "cannot load" << path;
        failed.insert(path);
        return {};
    }
    // Premultiplied ARGB is what the raster engine blends fastest.
    if (decoded.hasAlphaChannel())
        decoded = std::move(decoded).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    else
        decoded = std::move(decoded).convertToFormat(QImage::Format_RGB32);
    const QImage result = decoded;
    images.insert(path, new QImage(std::move(decoded)), qMax<qint64>(1, result.sizeInBytes()));
    return result;
}

QImage TownArt::scene(const QString &id) const
{
    return image(root_path + QStringLiteral("/environments/") + id + QStringLiteral(".png"));
}

QImage TownArt::avatar_image(int id) const
{
    if (id < 0 || id >= 40)
        return {};
    return image(root_path + QStringLiteral("/avatars/") + avatar_file(id));
}

QImage TownArt::keeper_image(const QString &venue, int id) const
{
    if (venue.isEmpty() || id < 0 || id >= 40)
        return {};
    return image(root_path + QStringLiteral("/characters/") + keeper_file(venue, id));
}

QImage TownArt::sheet(const QString &name) const
{
    return image(root_path + QStringLiteral("/characters/") + name + QStringLiteral(".png"));
}

QImage TownArt::bus() const
{
    const QImage vehicle = image(root_path + QStringLiteral("/vehicles/bus-uk.png"));
    return vehicle.isNull() ? image(root_path + QStringLiteral("/environments/bus-uk.png")) : vehicle;
}

QRect TownArt::avatar_region(int id, const QString &key) const
{
    return avatars.value(id).value(key);
}

QImage TownArt::avatar_frame(int id, const QString &key) const
{
    const QImage source = avatar_image(id);
    const QRect r = avatar_region(id, key).intersected(source.rect());
    if (source.isNull() || r.isEmpty())
        return {};
    return source.copy(r);
}
