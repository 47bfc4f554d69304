#pragma once

#include "content/content.h"
#include "content/discovery_tables.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Where the generated pictures are and how they are named, shared by the picture tests.
namespace ArtFiles {

inline QString root() { return QStringLiteral(KOLVEY_ASSET_DIR); }
inline QString path(const QString &relative) { return root() + u'/' + relative; }
inline QImage image(const QString &relative) { return QImage(path(relative)); }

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

inline QStringList poses_for(int id)
{
    QStringList poses = {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1")};
    if (id >= 20)
        poses << QStringLiteral("2") << QStringLiteral("3");
    return poses;
}

} // namespace ArtFiles
