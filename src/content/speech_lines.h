#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One recording the game can ask for: its file name in the module's speech/ folder, the text
// spoken in it, the voice ("female" or "male") and where the text lives in the course data.
struct SpeechLine {
    QString file;  // e.g. "bakery_1_answer_female.mp3"
    QString text;  // "" when the course lacks the text
    QString voice; // "female" or "male"
    QString where; // file and JSON path of the text, for messages
};

// The full list of recordings of a course: every venue step, quest, word and street line, named
// as the speech player, the quest screen, the word practice and the street chat look them up.
// Keepers speak with the sex of their avatars, walkers and the player in both sexes.
class SpeechLines {
public:
    // `chapters` maps a chapter number 2 to 8 to its parsed data file.
    static QList<SpeechLine> all(const QJsonObject &course, const QMap<int, QJsonObject> &chapters);
    // "female" or "male": the sex of keeper `index` (0 to 3) in chapter `chapter`.
    static QString keeper_voice(int chapter, int index);
    // The keeper's sex for a venue id; "female" for an unknown venue.
    static QString venue_voice(const QString &venue);
};
