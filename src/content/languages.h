#pragma once

#include <QString>

// The supported language pair and the names of the recorded lines.
class Languages {
public:
    static bool supports(const QString &course, const QString &meaning);
    // Module path of a venue line: "<venue>_<step>_<kind>.mp3" in speech/; "" for an unknown
    // course.
    static QString recording(const QString &course, const QString &venue, int step,
                             const QString &kind);
    // "female" for an even avatar id, "male" for an odd one.
    static QString sex(int avatar);
    // speech/ paths of the other recordings (discovery lines, words, street lines).
    static QString discovery_recording(const QString &quest_or_accept, const QString &kind);
    static QString word_recording(const QString &word);
    static QString street_recording(const QString &street_key, int walker, int exchange,
                                    const QString &kind, const QString &sex);
};
