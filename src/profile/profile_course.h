#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// What a profile needs to know of the course to validate and score progress: the glossary words
// a notebook may hold, the quest table with each quest's points and number of stages, the word
// list in course order, and which quests and words belong to each of chapters 2 to 8. Built once
// from the course data and the chapter data files and shared by every profile; the venue ids
// come from `Content`, which has them built in.
class ProfileCourse {
public:
    struct Quest {
        int points = 0;
        bool two_stage = false; // finished from state 2 ("apples", "park" and kind "deliver")
    };

    // The course of the mounted module and the application's chapter data files. The result is
    // kept for the process once a course is mounted; before that an empty course is returned.
    static std::shared_ptr<const ProfileCourse> current();
    // A course from parsed data: the course file's object, the chapter files by number and the
    // order in which the course file lists its quests (a parsed object has lost it; quests it
    // leaves out follow sorted).
    static std::shared_ptr<const ProfileCourse> from_json(const QJsonObject &course,
                                                          const QHash<int, QJsonObject> &chapters,
                                                          const QStringList &quest_order = {});
    // A course read from a course file and a folder holding "chapter2.json" … "chapter8.json";
    // nullptr when the course file cannot be read as a JSON object. Missing chapter files read
    // as empty.
    static std::shared_ptr<const ProfileCourse> from_files(const QString &course_file,
                                                           const QString &data_dir);
    static void forget_current(); // for tests and a re-mounted module

    QString learning;       // the course's learning language
    QSet<QString> glossary; // keys of the learning language's glossary
    QStringList quest_ids;  // the quest table in the course file's order
    QHash<QString, Quest> quests;
    QStringList words; // the word list in course order, without repeats
    QSet<QString> word_set;

    bool has_quest(const QString &id) const { return quests.contains(id); }
    bool two_stage(const QString &id) const { return quests.value(id).two_stage; }
    int quest_points(const QString &id) const { return quests.value(id).points; }
    // The quests and words that the data file of chapter `n` (2 to 8) lists.
    QSet<QString> chapter_quests(int n) const { return per_chapter_quests.value(n); }
    QSet<QString> chapter_words(int n) const { return per_chapter_words.value(n); }

private:
    QHash<int, QSet<QString>> per_chapter_quests;
    QHash<int, QSet<QString>> per_chapter_words;
};
