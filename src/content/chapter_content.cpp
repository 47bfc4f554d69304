/*
 * Loads chapter files on demand into a process-wide cache, which the quest lookups search in
 * chapter table order.
 */
#include "chapter_content.h"

#include "chapters.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>

namespace {

QHash<int, QJsonObject> &cache()
{
    static QHash<int, QJsonObject> files;
    return files;
}

} // namespace

QJsonObject ChapterContent::data(int n)
{
    auto it = cache().constFind(n);
    if (it != cache().constEnd())
        return *it;
    QJsonObject parsed;
    QFile file(QStringLiteral(":/data/chapter%1.json").arg(n));
    if (file.open(QIODevice::ReadOnly))
        parsed = QJsonDocument::fromJson(file.readAll()).object();
    // An empty object is stored too, so a file that failed to open or parse is not tried again
    // until clear_cache().
    cache().insert(n, parsed);
    return parsed;
}

QString ChapterContent::quest_kind(const QString &id)
{
    for (int n : Chapters::data_files()) {
        const QJsonObject quests = data(n).value(u"quests").toObject();
        if (quests.contains(id))
            return quests.value(id).toObject().value(u"kind").toString();
    }
    return {};
}

int ChapterContent::quest_chapter(const QString &id)
{
    // A quest id listed twice resolves to the earlier chapter, matching quest_kind().
    for (int n : Chapters::data_files())
        if (data(n).value(u"quests").toObject().contains(id))
            return n;
    return 1;
}

void ChapterContent::clear_cache()
{
    cache().clear();
}
