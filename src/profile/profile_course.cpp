/*
 * Turns parsed course and chapter JSON into the lookup tables that profiles check progress
 * against. The mounted module and plain files on disk are two sources for the same three inputs
 * (course object, chapter objects by number, quest order), and both end in `from_json`, which does
 * the deriving. The course of the mounted module is kept in one process-wide pointer that
 * `current` fills and `forget_current` empties; courses read from files never enter it.
 */
#include "profile_course.h"

#include "content/chapter_content.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/json_order.h"
#include "distribution/modules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

std::shared_ptr<const ProfileCourse> &cached()
{
    static std::shared_ptr<const ProfileCourse> course;
    return course;
}

// An unreadable file, broken JSON and a top-level array all give an empty object; `ok` is what
// tells them from a real `{}`. The raw text is handed out because key order can only be recovered
// from it.
QJsonObject read_object(const QString &file, bool *ok = nullptr, QByteArray *text = nullptr)
{
    QFile in(file);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (ok)
        *ok = doc.isObject();
    if (text)
        *text = bytes;
    return doc.object();
}

// The first element of each word record, as the word list and the chapter files hold them.
QStringList words_of(const QJsonValue &section)
{
    QStringList out;
    // A section that is not an array gives no words. `at(0)` of an empty record is undefined and
    // fails the string test, so [["ev"], [], [3]] gives just "ev".
    for (const QJsonValue &record : section.toArray()) {
        const QJsonValue word = record.toArray().at(0);
        if (word.isString())
            out << word.toString();
    }
    return out;
}

} // namespace

std::shared_ptr<const ProfileCourse> ProfileCourse::current()
{
    if (cached())
        return cached();
    const QJsonObject course = Modules::data();
    QHash<int, QJsonObject> chapters;
    for (int n : Chapters::data_files())
        chapters.insert(n, ChapterContent::data(n));
    auto built = from_json(course, chapters, Content::course_order(QStringLiteral("quests")));
    // An empty course is returned but not kept, so a call made before mounting does not fix the
    // empty result for later calls.
    if (!course.isEmpty())
        cached() = built;
    return built;
}

void ProfileCourse::forget_current()
{
    // Profiles hold their own shared pointer and keep the course they were built with; the next
    // `current` call builds a new one.
    cached().reset();
}

std::shared_ptr<const ProfileCourse>
ProfileCourse::from_json(const QJsonObject &course, const QHash<int, QJsonObject> &chapters,
                         const QStringList &quest_order)
{
    auto out = std::make_shared<ProfileCourse>();
    out->learning = course.value(u"learning").toString();

    // The glossary's keys are every "words" key of every lesson; which lesson defines a word
    // first only matters for its meaning, not for whether a notebook may keep it.
    const QJsonObject lessons = course.value(u"lessons").toObject();
    for (auto venue = lessons.begin(); venue != lessons.end(); ++venue)
        for (const QJsonValue &step : venue.value().toArray()) {
            const QJsonObject words = step.toObject().value(u"words").toObject();
            for (auto w = words.begin(); w != words.end(); ++w)
                out->glossary.insert(w.key());
        }

    for (int n : Chapters::data_files()) {
        const QJsonObject data = chapters.value(n);
        const QStringList quest_keys = data.value(u"quests").toObject().keys();
        out->per_chapter_quests.insert(n, QSet<QString>(quest_keys.begin(), quest_keys.end()));
        const QStringList words = words_of(data.value(u"words"));
        out->per_chapter_words.insert(n, QSet<QString>(words.begin(), words.end()));
    }

    const QJsonObject quests = course.value(u"quests").toObject();
    for (const QString &id : JsonOrder::ordered_keys(quests, quest_order)) {
        Quest quest;
        const QJsonValue points = quests.value(id).toObject().value(u"points");
        // Clamped while still a double, because converting an out-of-range double to int is
        // undefined: 5e9 gives 1000000, -5 gives 0, 7.9 gives 7.
        quest.points = points.isDouble() ? int(qBound(0.0, points.toDouble(), 1e6)) : 0;
        // The kind comes from the first chapter data file that lists the quest.
        QString kind;
        for (int n : Chapters::data_files()) {
            const QJsonObject listed = chapters.value(n).value(u"quests").toObject();
            if (listed.contains(id)) {
                kind = listed.value(id).toObject().value(u"kind").toString();
                // Stops at the first listing even when it has no kind; later chapters are not
                // consulted.
                break;
            }
        }
        quest.two_stage = id == u"apples" || id == u"park" || kind == u"deliver";
        out->quest_ids << id;
        out->quests.insert(id, quest);
    }

    for (const QString &word : words_of(course.value(u"words")))
        if (!out->word_set.contains(word)) {
            // The first occurrence keeps its place: a, b, a becomes a, b.
            out->word_set.insert(word);
            out->words << word;
        }
    return out;
}

std::shared_ptr<const ProfileCourse> ProfileCourse::from_files(const QString &course_file,
                                                               const QString &data_dir)
{
    bool ok = false;
    QByteArray text;
    const QJsonObject course = read_object(course_file, &ok, &text);
    if (!ok)
        return nullptr;
    QHash<int, QJsonObject> chapters;
    for (int n : Chapters::data_files())
        chapters.insert(n, read_object(data_dir + QStringLiteral("/chapter%1.json").arg(n)));
    return from_json(course, chapters, JsonOrder::keys(text, {QStringLiteral("quests")}));
}
