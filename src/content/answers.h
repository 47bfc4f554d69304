#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// How a step's answer is judged and explained. A lesson record (one step of a venue, as
// Content::lesson gives it) holds three `choices` with their Spanish in `choices_es`, the index of
// the `correct` one, the other sentences it `accept`s when typed, and `folds`: typed word -> a
// Spanish line for a word that the answer rule takes for another whose letters mean something
// else ("iste" for "işte").
class Answers {
public:
    // The form both sides of a comparison are brought to: lower case where I, ı, İ and i are all
    // "i" (a capital typed on any keyboard matches), every accent and Turkish letter taken back to
    // its plain letter (ç→c, ş→s, ğ→g, ö→o, ü→u, â→a), apostrophes dropped, any other punctuation
    // a space, and runs of white space one space, none at either end.
    // "HAYIR, ŞEKERSİZ, LÜTFEN!" -> "hayir sekersiz lutfen".
    static QString fold(const QString &text);

    // Whether the typed answer folds to the correct choice or one of the accepted sentences.
    static bool accepts(const QJsonObject &lesson, const QString &answer);

    // The Spanish meaning of choice `index` ("¿Qué hora es?" for "Saat kaç?"); empty when the
    // course gives none or the index is out of range.
    static QString choice_meaning(const QJsonObject &lesson, int index);

    // The correct choice as written, with its Spanish meaning; empty texts without a valid one.
    static QString correct_text(const QJsonObject &lesson);
    static QString correct_meaning(const QJsonObject &lesson);

    // The Spanish lines for the words of a typed answer that the answer rule read as other words:
    // "Se escribe «işte» (aquí tienes); «iste» significa «pide»" when "iste" was typed in a step
    // that lists it. A word matches as typed, only lower-cased (so "ISTE" finds "iste" but "işte"
    // finds nothing); each line comes once, in the order of the typed words.
    static QStringList fold_notes(const QJsonObject &lesson, const QString &answer);
};
