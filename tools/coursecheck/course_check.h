#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// The rules a course must keep before it ships: complete lessons for every venue with the right
// answers spread over the buttons and every accepted sentence also accepted as typed without
// Turkish letters, quests that fit the discovery tables and the chapter files, the word list, the
// street lines and, when a pack is given, every recording. Each broken rule gives one message
// that names the file and the JSON path, e.g.
// "course.json: lessons.market[1].correct: 3 is not an index of choices".
class CourseCheck {
public:
    // Numbers the shipped course must meet (the start-up self-check relies on them).
    static constexpr int VENUES = 32;
    static constexpr int QUESTS = 27;
    static constexpr int WORDS = 156;
    // How evenly the correct answers must be spread over the buttons: no index may be the right
    // one in more than this share of the steps, nor in more than this many steps in a row.
    static constexpr int MAX_CORRECT_SHARE_PERCENT = 45;
    static constexpr int MAX_CORRECT_RUN = 4;
    // For each step number, no index may be the right one in more than this share of the venues.
    static constexpr int MAX_STEP_BUTTON_PERCENT = 45;
    // How far the right choice may be found without reading Turkish: strictly the longest in at
    // most this share of the steps, and the choice sharing most words with the keeper's line (or
    // with the Turkish goal) winning at most the other share, a tie counting as a draw.
    static constexpr int MAX_LONGEST_RIGHT_PERCENT = 40;
    static constexpr int MAX_OVERLAP_RIGHT_PERCENT = 45;

    // Reads "<folder>/course/course.json" (or "<folder>/course.json") and
    // "<folder>/data/chapter2.json" … "chapter8.json" and checks them. With `pack` set, also
    // checks that the pack file holds every recording. An empty list means the course passes.
    static QStringList check_folder(const QString &folder, const QString &pack = {});

    // The same rules over parsed data; `chapters` maps 2 to 8 to the chapter data files.
    static QStringList check(const QJsonObject &course, const QMap<int, QJsonObject> &chapters);
    // The recordings that the pack file lacks, one message each (or why the pack is unreadable).
    static QStringList check_pack(const QJsonObject &course, const QMap<int, QJsonObject> &chapters,
                                  const QString &pack);
};
