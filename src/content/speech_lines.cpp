/*
 * Lists the recordings a course calls for, each with its text, its voice and the place of the text
 * in the data. all() goes through the venue lessons, the quests, the accept line, the words and
 * the street lines, and takes the file names from Languages. A missing text doesn't drop its
 * entry: the JSON lookups give empty values all the way down, so the line is listed with an empty
 * text. Keeper lines get their voice through venue_voice() and keeper_voice().
 */
#include "speech_lines.h"

#include "content.h"
#include "languages.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Keepers wear avatars of one sex per chapter and index (even avatar ids are female); these are
// the sexes of the keepers' avatar triples, chapter by chapter, keeper 0 to 3.
const char *const KEEPER_SEXES[8] = {"mffm", "mffm", "ffmm", "fmfm",
                                     "fmfm", "ffmm", "ffmm", "ffmm"};

// The order counts: keeper_voice() takes the first for female and the last for male.
const QStringList SEXES = {QStringLiteral("female"), QStringLiteral("male")};

// Cuts the folders off the module path, since a SpeechLine carries the bare file name.
QString file_name(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString text_at(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

} // namespace

QString SpeechLines::keeper_voice(int chapter, int index)
{
    // Must come before the table is read, as it keeps both indexes inside it.
    if (chapter < 1 || chapter > 8 || index < 0 || index > 3)
        return SEXES.first();
    // Chapters count from 1 and keepers from 0: chapter 3, keeper 2 reads the third letter of
    // "ffmm" and is male.
    return KEEPER_SEXES[chapter - 1][index] == 'm' ? SEXES.last() : SEXES.first();
}

QString SpeechLines::venue_voice(const QString &venue)
{
    const Venue *v = Content::find_venue(venue);
    return v ? keeper_voice(v->chapter, v->index) : SEXES.first();
}

QList<SpeechLine> SpeechLines::all(const QJsonObject &course,
                                   const QMap<int, QJsonObject> &chapters)
{
    QList<SpeechLine> out;
    const QString tr = QStringLiteral("tr");
    const QString course_file = QStringLiteral("course.json");

    const QJsonObject lessons = course.value(u"lessons").toObject();
    // Goes by the venue table and not by the lessons present, so a venue without lessons still
    // gets its 12 entries: three steps with say, reply and two answers each.
    for (const QString &venue : Content::all_ids()) {
        const QJsonArray steps = lessons.value(venue).toArray();
        const QString keeper = venue_voice(venue);
        for (int step = 0; step < 3; ++step) {
            const QJsonObject lesson = steps.at(step).toObject();
            const QString path =
                course_file + QStringLiteral(": lessons.%1[%2]").arg(venue).arg(step);
            out.append({file_name(Languages::recording(tr, venue, step, QStringLiteral("say"))),
                        text_at(lesson, QStringLiteral("say")), keeper,
                        path + QStringLiteral(".say")});
            out.append({file_name(Languages::recording(tr, venue, step, QStringLiteral("reply"))),
                        text_at(lesson, QStringLiteral("reply")), keeper,
                        path + QStringLiteral(".reply")});
            const QJsonArray choices = lesson.value(u"choices").toArray();
            // Without a "correct" number the index is -1, which is out of range and gives an empty
            // text; a default of 0 would pass off the first choice as the answer.
            const QString answer = choices.at(lesson.value(u"correct").toInt(-1)).toString();
            for (const QString &sex : SEXES)
                out.append({file_name(Languages::recording(tr, venue, step,
                                                           QStringLiteral("answer_") + sex)),
                            answer, sex, path + QStringLiteral(".choices[correct]")});
        }
    }

    const QJsonObject quests = course.value(u"quests").toObject();
    // QJsonObject iterates by sorted key, so the quests come out by id and not in the order the
    // course writes them.
    for (auto it = quests.begin(); it != quests.end(); ++it) {
        const QJsonObject quest = it.value().toObject();
        const QString path = course_file + QStringLiteral(": quests.") + it.key();
        out.append({file_name(Languages::discovery_recording(it.key(), QStringLiteral("offer"))),
                    text_at(quest, QStringLiteral("offer")),
                    venue_voice(text_at(quest, QStringLiteral("source"))),
                    path + QStringLiteral(".offer")});
        // The reply can come from a different keeper than the offer, so its voice follows
        // reply_speaker and not the source.
        out.append({file_name(Languages::discovery_recording(it.key(), QStringLiteral("reply"))),
                    text_at(quest, QStringLiteral("reply")),
                    venue_voice(text_at(quest, QStringLiteral("reply_speaker"))),
                    path + QStringLiteral(".reply")});
        for (const QString &sex : SEXES)
            out.append({file_name(Languages::discovery_recording(it.key(),
                                                                 QStringLiteral("answer_") + sex)),
                        text_at(quest, QStringLiteral("answer")), sex,
                        path + QStringLiteral(".answer")});
    }
    const QJsonObject accept = course.value(u"discovery_accept").toObject();
    for (const QString &sex : SEXES)
        out.append({file_name(Languages::discovery_recording(QStringLiteral("accept"),
                                                             QStringLiteral("answer_") + sex)),
                    text_at(accept, QStringLiteral("answer")), sex,
                    course_file + QStringLiteral(": discovery_accept.answer")});

    const QJsonArray words = course.value(u"words").toArray();
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Reads the raw records without the checks of WordGame::parse(), so `i` stays the record's
        // true place in the course data. Words are listed in the female voice only.
        const QString word = words.at(i).toArray().at(0).toString();
        out.append({file_name(Languages::word_recording(word)), word, SEXES.first(),
                    course_file + QStringLiteral(": words[%1][0]").arg(i)});
    }

    // Chapters 1 and 2 share the street lines of chapter 2's file.
    for (int n = 1; n <= 8; ++n) {
        // Only the file is shared: for chapter 1 the key is still that of chapter 1, looked up in
        // chapter 2's data.
        const int file = n < 2 ? 2 : n;
        const QString key = Content::street_key(n);
        const QJsonArray walkers =
            chapters.value(file).value(u"street").toObject().value(key).toArray();
        // Two walkers with two exchanges of three kinds in two voices make 24 entries per chapter.
        for (int w = 0; w < 2; ++w) {
            for (int t = 0; t < 2; ++t) {
                const QJsonObject exchange = walkers.at(w).toArray().at(t).toObject();
                const QString path = QStringLiteral("data/chapter%1.json: street.%2[%3][%4].")
                                         .arg(file)
                                         .arg(key)
                                         .arg(w)
                                         .arg(t);
                // Each kind serves as JSON key, as part of the file name and as the end of `path`,
                // which is why `path` stops at a dot.
                for (const QString &kind :
                     {QStringLiteral("say"), QStringLiteral("reply"), QStringLiteral("answer")})
                    for (const QString &sex : SEXES)
                        out.append({file_name(Languages::street_recording(key, w, t, kind, sex)),
                                    text_at(exchange, kind), sex, path + kind});
            }
        }
    }
    return out;
}
