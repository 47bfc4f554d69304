#pragma once

#include "content/content.h"
#include "content/discovery_tables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QStringList>

// Where the generated pictures are and how they are named, shared by the picture tests.
namespace ArtFiles {

inline QString root()
{
    return QStringLiteral(KOLVEY_ASSET_DIR);
}
inline QString path(const QString &relative)
{
    return root() + u'/' + relative;
}
inline QImage image(const QString &relative)
{
    return QImage(path(relative));
}

inline QJsonObject json(const QString &relative)
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

inline QStringList indoor_venues()
{
    QStringList ids;
    for (const QString &id : Content::all_ids())
        if (!Content::outdoor(id))
            ids << id;
    return ids;
}

// The picture an examinable object is shown on: its interior, or for an outdoor venue the
// district background behind the street conversation.
inline QString scene_for(const QString &venue)
{
    if (!Content::outdoor(venue))
        return venue;
    return Content::background_for(Content::chapter_of(venue));
}

// The layout table the generator writes beside the pictures: for each picture, the signs,
// labels, landmarks, props and examinable objects it painted, each with its rectangle.
struct Placed {
    QString kind;
    QString name;
    QRectF rect;
};

inline QHash<QString, QList<Placed>> layout()
{
    QHash<QString, QList<Placed>> out;
    QFile f(QStringLiteral(KOLVEY_ART_LAYOUT));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = table.begin(); it != table.end(); ++it)
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            const QJsonArray r = o.value(u"rect").toArray();
            out[it.key()].append({o.value(u"kind").toString(), o.value(u"name").toString(),
                                  QRectF(r.at(0).toDouble(), r.at(1).toDouble(), r.at(2).toDouble(),
                                         r.at(3).toDouble())});
        }
    return out;
}

// The frame's cards that lie over the town: brand, score and menu at the top, the hint line
// and the version line at the bottom.
inline QList<QRectF> frame_cards()
{
    return {{24, 20, 265, 79},
            {315, 20, 650, 48},
            {1135, 20, 440, 48},
            {24, 838, 1000, 42},
            {1210, 853, 370, 25}};
}

inline QStringList poses_for(int id)
{
    QStringList poses = {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1")};
    if (id >= 20)
        poses << QStringLiteral("2") << QStringLiteral("3");
    return poses;
}

} // namespace ArtFiles
