#pragma once

#include <QJsonObject>
#include <QString>

// The per-chapter data files "data/chapter2.json" … "chapter8.json" of the application's own
// resources, each read once and kept for the process. A missing or damaged file reads as {}.
class ChapterContent {
public:
    static QJsonObject data(int n = 2);
    // The "kind" of a quest and the first chapter (2 to 8) whose "quests" lists it; "" and 1
    // when no chapter file lists it.
    static QString quest_kind(const QString &id);
    static int quest_chapter(const QString &id);
    static void clear_cache(); // for tests
};
