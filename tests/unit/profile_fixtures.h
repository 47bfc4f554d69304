#pragma once

// Shared by the profile tests, the crash-safety helper and the profile benchmark.

#include "content/content.h"
#include "profile/profile.h"
#include "profile/profile_course.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace ProfileFixtures {

inline QString course_dir()
{
    return QStringLiteral(KOLVEY_TEST_DATA "/profiles/course");
}

// A small course: a glossary from two venues, seven quests (the three of chapter 1, a delivery
// and a board quest of chapter 2 and 3, a board and a delivery quest of chapter 5) and seven
// words across chapters 1, 2, 5 and 8. Chapters 4, 6 and 7 have no data file.
inline std::shared_ptr<const ProfileCourse> course()
{
    static const auto loaded =
        ProfileCourse::from_files(course_dir() + QStringLiteral("/course.json"), course_dir());
    return loaded;
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A profile with every field in use: all venues finished with every question rewarded, every
// quest finished, every word learned and rewarded, the whole glossary in the notebook and every
// chapter open.
inline void fill(Profile &p)
{
    p.language = QStringLiteral("tr");
    p.avatar = 27;
    p.declared_age = 34;
    p.chapter = 8;
    p.speech_enabled = false;
    p.speech_level = 0.4;
    p.listening_mode = true;
    p.log_day(QDate(2026, 2, 27), 30, 4, 3);
    p.log_day(QDate(2026, 3, 2), 5, 0, 0);
    p.round_number = 3;
    p.previous_round_points = 1234;
    p.legacy_points = 60;
    for (const QString &venue : Content::all_ids()) {
        p.completed << venue;
        p.steps.insert(venue, 3);
        for (int step = 0; step < 3; ++step) {
            p.attempts.insert(Profile::question_key(venue, step), 1 + step);
            p.rewarded << Profile::question_key(venue, step);
        }
    }
    QStringList glossary = p.course().glossary.values();
    glossary.sort();
    p.learned = glossary;
    for (const QString &id : p.course().quest_ids) {
        p.discovery.insert(id, 3);
        p.discovery_rewards << id;
    }
    qint64 due = 4;
    for (const QString &word : p.course().words) {
        p.word_progress.insert(word, WordEntry{3, due += 3});
        p.word_rewards << word;
    }
    p.word_tick = due;
    p.last_word = p.course().words.isEmpty() ? QString() : p.course().words.last();
    for (int n = 2; n <= 8; ++n)
        p.set_unlocked(n);
}

} // namespace ProfileFixtures
