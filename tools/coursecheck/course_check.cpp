/*
 * Tests a language course and its chapter files for mistakes and returns one printable line per
 * finding, so an empty list means that none was found. check_folder reads the JSON files and stops
 * if one fails; otherwise it hands the parsed objects to check, and to check_pack when a resource
 * pack is named. Inside check, one Report goes by reference through the lesson, guessing, quest,
 * word and chapter checks, which append to it and leave the data unchanged. Folding, venues and
 * quest facts come from Answers, Content and DiscoveryTables. A finding seldom ends the run, so
 * one run can show many mistakes.
 */
#include "course_check.h"

#include "content/answers.h"
#include "content/content.h"
#include "content/discovery_tables.h"
#include "content/speech_lines.h"
#include "platform/resource_packs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QResource>
#include <QSet>

#include <algorithm>

namespace {

// Serves twice: as the file label in findings and as the file name that check_folder falls back
// to.
const QString COURSE = QStringLiteral("course.json");

// The result is both the path below the course folder and the label in findings: 3 gives
// "data/chapter3.json". The callers pass 2 to 8, since chapter 1 has no file of its own.
QString chapter_file(int n)
{
    return QStringLiteral("data/chapter%1.json").arg(n);
}

// Collects the messages of one run; `at` names the file and the JSON path.
class Report {
public:
    void add(const QString &file, const QString &path, const QString &message)
    {
        // The joined line is escaped as a whole, so a control character in the file name or the
        // JSON path is caught as well as one in the message.
        messages << visible(file + QStringLiteral(": ") + path + QStringLiteral(": ") + message);
    }
    // Keys and texts come from the course files and may hold control characters: a NUL would
    // cut the printed line short and a line break would split it, so each is written as \uXXXX.
    static QString visible(const QString &line)
    {
        QString out;
        out.reserve(line.size());
        for (const QChar c : line) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
        return out;
    }
    // Findings in the order they were added. check_folder also takes an empty list as the sign
    // that its files were read without error.
    QStringList messages;
};

bool is_text(const QJsonValue &v)
{
    // A missing key arrives as an undefined value and fails the isString test, so absent, wrongly
    // typed and blank fields are all refused here. Text made of spaces alone counts as blank.
    return v.isString() && !v.toString().trimmed().isEmpty();
}

// The words of a text as the answer rule compares them.
QSet<QString> folded_words(const QString &text)
{
    // Folding comes before splitting, so two spellings that fold alike become one word. As the
    // result is a set, a word repeated in the text counts once in the overlap scores of
    // check_guessing.
    const QStringList words = Answers::fold(text).split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

bool is_integer(const QJsonValue &v)
{
    // JSON has one number type, read here as a double, so whole numbers are told by a round trip:
    // 2.0 survives the cast to qint64 and passes, while 2.5 becomes 2 and fails. Callers run this
    // before toInt, which would quietly turn 2.5 or a missing value into 0.
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

// Fields that must be non-empty texts in an object.
void require_texts(Report &report, const QString &file, const QString &path,
                   const QJsonObject &object, const QStringList &keys)
{
    // Reports under the path of the field, such as "lessons.x[0].say", and goes on, so an object
    // that lacks three texts gives three findings.
    for (const QString &key : keys)
        if (!is_text(object.value(key)))
            report.add(file, path + u'.' + key, QStringLiteral("missing or empty text"));
}

// The answer rule folds what is typed and what is accepted alike, so each accepted sentence is
// listed once, and no wrong choice may fold to one of them.
void check_accepted_forms(Report &report, const QString &path, const QJsonObject &lesson, int right)
{
    const QJsonArray choices = lesson.value(u"choices").toArray();
    const QJsonArray accept = lesson.value(u"accept").toArray();
    // Seeded with the correct choice, which is accepted without being listed. When `right` is -1
    // nothing is seeded, and the loop below then exempts no choice from the comparison with wrong
    // ones.
    QMap<QString, QString> accepted; // folded form -> where it is first listed
    if (right >= 0)
        accepted.insert(Answers::fold(choices.at(right).toString()),
                        QStringLiteral("the correct choice"));
    for (qsizetype i = 0; i < accept.size(); ++i) {
        // check_lesson has already reported a blank or non-text entry; folding it here would add a
        // misleading second finding.
        if (!is_text(accept.at(i)))
            continue;
        const QString where = path + QStringLiteral(".accept[%1]").arg(i);
        const QString form = Answers::fold(accept.at(i).toString());
        for (qsizetype c = 0; c < choices.size(); ++c)
            if (c != right && form == Answers::fold(choices.at(c).toString()))
                report.add(COURSE, where, QStringLiteral("accepts the wrong choice %1").arg(c));
        // The first place a form is met stays in the map. If accept[0], accept[2] and accept[3]
        // fold alike, the last two are both reported as being like accept[0].
        if (accepted.contains(form))
            report.add(COURSE, where,
                       QStringLiteral("folds to \"%1\" like %2; the answer rule folds, so list it "
                                      "once")
                           .arg(form, accepted.value(form)));
        else
            accepted.insert(form, QStringLiteral("accept[%1]").arg(i));
    }
}

// Every choice says in Spanish what it means, so that a wrong one can be explained.
void check_meanings(Report &report, const QString &path, const QJsonObject &lesson)
{
    const QJsonArray choices = lesson.value(u"choices").toArray();
    const QJsonValue value = lesson.value(u"choices_es");
    if (!value.isArray()) {
        report.add(COURSE, path + QStringLiteral(".choices_es"),
                   QStringLiteral("missing: every choice needs its Spanish meaning"));
        // Going on would treat the missing array as an empty one and add a finding about its size
        // for the same mistake.
        return;
    }
    // Meanings and choices are paired by index. A wrong count gives one finding, and the meanings
    // that are present are still tested one by one.
    const QJsonArray meanings = value.toArray();
    if (meanings.size() != choices.size())
        report.add(COURSE, path + QStringLiteral(".choices_es"),
                   QStringLiteral("has %1 meanings for %2 choices")
                       .arg(meanings.size())
                       .arg(choices.size()));
    for (qsizetype i = 0; i < meanings.size(); ++i)
        if (!is_text(meanings.at(i)))
            report.add(COURSE, path + QStringLiteral(".choices_es[%1]").arg(i),
                       QStringLiteral("missing or empty text"));
}

// Words whose letters the answer rule folds away although they change the meaning: written as
// the first, typed as the second, the answer is accepted and the learner is told the difference.
const QList<QPair<QString, QString>> &meaning_folds()
{
    // Each pair has a direction. "şu" and "su" are both words, so that pair stands in both orders;
    // the others are listed one way. The list is built on the first call and lives until the
    // program ends, so the returned reference stays valid.
    static const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("işte"), QStringLiteral("iste")},
        {QStringLiteral("şu"), QStringLiteral("su")},
        {QStringLiteral("su"), QStringLiteral("şu")},
        {QStringLiteral("sarı"), QStringLiteral("sari")},
        {QStringLiteral("adı"), QStringLiteral("adi")},
        {QStringLiteral("çay"), QStringLiteral("cay")},
        {QStringLiteral("mı"), QStringLiteral("mi")}};
    return pairs;
}

// `folds` maps a word as typed to the Spanish line that tells it from the word accepted in its
// place; each key must stand for a word of an accepted sentence, and each accepted word of the
// table above needs its line.
void check_fold_notes(Report &report, const QString &path, const QJsonObject &lesson, int right)
{
    const QJsonValue value = lesson.value(u"folds");
    // A lesson may leave `folds` out. It then counts as an empty object, and the last loop of this
    // function still asks for a line where the table of pairs needs one.
    if (!value.isUndefined() && !value.isObject()) {
        report.add(COURSE, path + QStringLiteral(".folds"),
                   QStringLiteral("must be an object of typed word -> Spanish line"));
        return;
    }
    // The sentences a learner may type: the correct choice, if its index is known, and the
    // accepted forms. An entry that is not text gives an empty string and so adds no words.
    QStringList sentences;
    if (right >= 0)
        sentences << lesson.value(u"choices").toArray().at(right).toString();
    for (const QJsonValue &form : lesson.value(u"accept").toArray())
        sentences << form.toString();
    // Two views of the same words are needed. `written` is normalised but not folded, so it can
    // tell "işte" from "iste" when the table is consulted; `folded` is what a typed key has to
    // match.
    QSet<QString> written, folded;
    for (const QString &sentence : std::as_const(sentences)) {
        for (const QString &word : Content::normalize(sentence).split(u' ', Qt::SkipEmptyParts))
            written.insert(word);
        folded.unite(folded_words(sentence));
    }
    const QJsonObject folds = value.toObject();
    for (auto it = folds.begin(); it != folds.end(); ++it) {
        const QString where = path + QStringLiteral(".folds.") + it.key();
        // A key that is not one normalised word gets this finding alone; the search for a matching
        // accepted word makes sense only for a well-formed key.
        if (Content::normalize(it.key()) != it.key() || it.key().contains(u' '))
            report.add(COURSE, where, QStringLiteral("key must be one word in lower case"));
        else if (!folded.contains(Answers::fold(it.key())))
            report.add(COURSE, where,
                       QStringLiteral("no accepted sentence has a word that this one folds to"));
        if (!is_text(it.value()))
            report.add(COURSE, where, QStringLiteral("missing or empty text"));
    }
    // If an accepted sentence has "işte", `folds` must have the key "iste". A sentence with "su"
    // needs the key "şu", and one with "şu" needs "su".
    for (const auto &[word, typed] : meaning_folds())
        if (written.contains(word) && !folds.contains(typed))
            report.add(COURSE, path + QStringLiteral(".folds"),
                       QStringLiteral("an accepted sentence has \"%1\", which is accepted typed as "
                                      "\"%2\": add the line that tells them apart")
                           .arg(word, typed));
}

void check_lesson(Report &report, const QString &path, const QJsonValue &value,
                  const QMap<QString, QString> &glossary)
{
    if (!value.isObject()) {
        report.add(COURSE, path, QStringLiteral("not a lesson record"));
        // A value that is not an object would read as a lesson with no fields and fill the report
        // with findings that share this one cause.
        return;
    }
    const QJsonObject lesson = value.toObject();
    require_texts(report, COURSE, path, lesson,
                  {QStringLiteral("say"), QStringLiteral("tr"), QStringLiteral("reply"),
                   QStringLiteral("reply_tr"), QStringLiteral("goal"), QStringLiteral("goal_en")});

    // A missing or wrongly typed `choices` becomes an empty array. It is reported as having 0
    // choices, and no value of `correct` can then be a valid index.
    const QJsonArray choices = lesson.value(u"choices").toArray();
    QStringList keys;
    if (choices.size() != 3)
        report.add(COURSE, path + QStringLiteral(".choices"),
                   QStringLiteral("needs three choices, has %1").arg(choices.size()));
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (!is_text(choices.at(i)))
            report.add(COURSE, path + QStringLiteral(".choices[%1]").arg(i),
                       QStringLiteral("missing or empty text"));
        // Typed, a choice that folds like another is that other one.
        const QString key = Answers::fold(choices.at(i).toString());
        if (keys.contains(key))
            report.add(COURSE, path + QStringLiteral(".choices[%1]").arg(i),
                       QStringLiteral("same as choice %1 once folded").arg(keys.indexOf(key)));
        // Added even when it repeats an earlier key, so that a position in `keys` stays equal to
        // the index of the choice and the number in the finding is right.
        keys << key;
    }

    const QJsonValue correct = lesson.value(u"correct");
    // Stays -1 unless `correct` is a valid index. The accepted-form and fold checks below receive
    // it and must test for -1 before they use it to index `choices`.
    int right = -1;
    // The whole-number test has to come first: toInt gives 0 for 1.5 or for a missing value, and 0
    // would pass as the first choice.
    if (!is_integer(correct) || correct.toInt() < 0 || correct.toInt() >= choices.size())
        report.add(COURSE, path + QStringLiteral(".correct"),
                   QStringLiteral("%1 is not an index of choices")
                       .arg(correct.isDouble() ? QString::number(correct.toDouble())
                                               : QStringLiteral("a non-number")));
    else
        right = correct.toInt();

    const QJsonValue accept_value = lesson.value(u"accept");
    // The key must be present, but the array may be empty: `[]` means that no sentence is accepted
    // besides the correct choice.
    if (!accept_value.isArray())
        report.add(COURSE, path + QStringLiteral(".accept"),
                   QStringLiteral("must be an array of texts"));
    const QJsonArray accept = accept_value.toArray();
    for (qsizetype i = 0; i < accept.size(); ++i)
        if (!is_text(accept.at(i)))
            report.add(COURSE, path + QStringLiteral(".accept[%1]").arg(i),
                       QStringLiteral("missing or empty text"));

    // These run after `right` has been settled. They skip or tolerate malformed entries, so they
    // may be called even when the tests above have found mistakes.
    check_accepted_forms(report, path, lesson, right);
    check_meanings(report, path, lesson);
    check_fold_notes(report, path, lesson, right);

    const QJsonValue words_value = lesson.value(u"words");
    if (!words_value.isObject())
        report.add(COURSE, path + QStringLiteral(".words"),
                   QStringLiteral("must be an object of glossary entries"));
    const QJsonObject words = words_value.toObject();
    for (auto w = words.begin(); w != words.end(); ++w) {
        const QString where = path + QStringLiteral(".words.") + w.key();
        // The glossary is searched with normalised words, as in the loop below, so a key written
        // in another form would not match. The finding prints the form the key should have.
        if (Content::normalize(w.key()) != w.key())
            report.add(COURSE, where,
                       QStringLiteral("key is not in normalised form (\"%1\")")
                           .arg(Content::normalize(w.key())));
        if (!is_text(w.value()))
            report.add(COURSE, where, QStringLiteral("missing or empty meaning"));
    }

    bool linked = false;
    // One match is enough. The pieces are looked up in the glossary built for the whole `lessons`
    // object, not just in the `words` of this lesson.
    for (const QString &piece : lesson.value(u"say").toString().split(u' '))
        linked = linked || glossary.contains(Content::normalize(piece));
    if (!linked)
        report.add(COURSE, path + QStringLiteral(".say"),
                   QStringLiteral("no word of the line is in the glossary"));
}

void check_lessons(Report &report, const QJsonObject &course)
{
    const QJsonObject lessons = course.value(u"lessons").toObject();
    // Built once from all the lessons before the loop, because check_lesson needs the complete
    // glossary whichever venue it is looking at.
    const QMap<QString, QString> glossary = Content::glossary_of(lessons);
    const QStringList ids = Content::all_ids();
    for (const QString &venue : ids) {
        const QString path = QStringLiteral("lessons.") + venue;
        if (!lessons.contains(venue)) {
            report.add(COURSE, path, QStringLiteral("missing: every venue needs a lesson"));
            continue;
        }
        // A venue whose value is not an array reads as zero steps and is reported by the count.
        // Surplus steps are reported too, and still checked like the others.
        const QJsonArray steps = lessons.value(venue).toArray();
        if (steps.size() != 3)
            report.add(COURSE, path, QStringLiteral("needs three steps, has %1").arg(steps.size()));
        for (qsizetype i = 0; i < steps.size(); ++i)
            check_lesson(report, path + QStringLiteral("[%1]").arg(i), steps.at(i), glossary);
    }
    // The opposite direction: the loop above finds venues without a lesson, this one finds lessons
    // whose key is not a known venue.
    for (const QString &key : lessons.keys())
        if (!ids.contains(key))
            report.add(COURSE, QStringLiteral("lessons.") + key,
                       QStringLiteral("not a venue of the town"));
}

// What a guesser wins who takes the choice with the highest score, a tie drawn among the best.
double guess_share(const QList<int> &scores, int right)
{
    // Also covers an empty list, where there would be no largest score to read below.
    if (right < 0 || right >= scores.size())
        return 0;
    const int best = *std::max_element(scores.begin(), scores.end());
    if (scores.at(right) != best)
        return 0;
    // With scores 2, 1, 2 a guesser draws between two choices: the share is 0.5 if index 0 is
    // right and 0 if index 1 is. With 0, 0, 0 the share is one third wherever the right answer
    // sits.
    return 1.0 / double(std::count(scores.begin(), scores.end(), best));
}

// A course whose right answer is mostly the longest choice, or the one echoing the keeper's line
// or the goal, is passed by picking that one without reading; a wrong choice met before in
// another venue is known to be wrong; and the same button right in most venues at one step
// number is learnt as the answer of that step.
void check_guessing(Report &report, const QJsonObject &course)
{
    const QJsonObject lessons = course.value(u"lessons").toObject();
    int steps = 0, strictly_longest = 0;
    // Sums of guess_share over the steps, so they are expected wins and may be fractions: three
    // steps worth 1, 0.5 and 0 add up to 1.5 of 3.
    double keeper = 0, goal = 0;
    QMap<int, QMap<int, int>> per_step; // step number -> button -> venues
    QMap<int, int> venues_per_step;
    QHash<QString, QString> first_venue; // folded choice -> venue that has it first
    for (const QString &venue : Content::all_ids()) {
        const QJsonArray lesson = lessons.value(venue).toArray();
        for (qsizetype i = 0; i < lesson.size(); ++i) {
            const QJsonObject step = lesson.at(i).toObject();
            const QJsonArray choices = step.value(u"choices").toArray();
            const QJsonValue correct = step.value(u"correct");
            // check_lesson reports such a step. It is left out of all the tallies here, including
            // `steps`, so it does not distort the percentages, and its choices are not remembered
            // in `first_venue`.
            if (!is_integer(correct) || correct.toInt() < 0 || correct.toInt() >= choices.size())
                continue;
            const int right = correct.toInt();
            ++steps;
            ++per_step[int(i)][right];
            // The number of venues that have a usable step at this position. It is the base for
            // the button percentages, because venues may differ in their number of steps.
            ++venues_per_step[int(i)];
            const QSet<QString> say = folded_words(step.value(u"say").toString());
            const QSet<QString> goal_words = folded_words(step.value(u"goal").toString());
            QList<int> lengths, with_keeper, with_goal;
            for (qsizetype c = 0; c < choices.size(); ++c) {
                const QString text = choices.at(c).toString();
                const QSet<QString> words = folded_words(text);
                // Lengths are taken after folding, so the comparison is between the forms the
                // answer rule works with and not the raw spelling.
                lengths << int(Answers::fold(text).size());
                // intersect changes the set it is called on, so each count works on a copy;
                // otherwise the goal would be compared with what the keeper's line had left over.
                with_keeper << int(QSet<QString>(words).intersect(say).size());
                with_goal << int(QSet<QString>(words).intersect(goal_words).size());
                const QString key = Answers::fold(text);
                const auto seen = first_venue.constFind(key);
                if (seen == first_venue.constEnd())
                    first_venue.insert(key, venue);
                else if (c != right && *seen != venue)
                    report.add(
                        COURSE,
                        QStringLiteral("lessons.%1[%2].choices[%3]").arg(venue).arg(i).arg(c),
                        QStringLiteral("wrong choice already offered at %1; a learner "
                                       "who met it knows it without reading")
                            .arg(*seen));
            }
            // A tie for the longest does not count: lengths 12, 9, 7 with index 0 right add one,
            // lengths 12, 12, 7 do not. The valid index checked above guarantees that the list is
            // not empty.
            if (std::count(lengths.begin(), lengths.end(),
                           *std::max_element(lengths.begin(), lengths.end())) == 1 &&
                lengths.at(right) == *std::max_element(lengths.begin(), lengths.end()))
                ++strictly_longest;
            keeper += guess_share(with_keeper, right);
            goal += guess_share(with_goal, right);
        }
    }
    if (steps == 0)
        return;
    // Both sides are multiplied out to stay in whole numbers, so no rounding decides a borderline
    // case. With 7 of 20 steps, 700 is compared with 20 times the limit: a limit of 35 is just met
    // and passes, 34 is exceeded.
    if (100 * strictly_longest > CourseCheck::MAX_LONGEST_RIGHT_PERCENT * steps)
        report.add(COURSE, QStringLiteral("lessons"),
                   QStringLiteral("the correct choice is strictly the longest in %1 of %2 steps; "
                                  "at most %3 percent may be")
                       .arg(strictly_longest)
                       .arg(steps)
                       .arg(CourseCheck::MAX_LONGEST_RIGHT_PERCENT));
    const QList<QPair<QString, double>> overlaps = {{QStringLiteral("the keeper's line"), keeper},
                                                    {QStringLiteral("the goal"), goal}};
    // The sums are divided by `steps` for the message alone; the test multiplies instead. The
    // early return above ensures that the divisor is not zero.
    for (const auto &[what, share] : overlaps)
        if (100 * share > CourseCheck::MAX_OVERLAP_RIGHT_PERCENT * steps)
            report.add(COURSE, QStringLiteral("lessons"),
                       QStringLiteral("picking the choice sharing most words with %1 wins %2 "
                                      "percent of the steps; at most %3 percent may")
                           .arg(what)
                           .arg(100 * share / steps, 0, 'f', 1)
                           .arg(CourseCheck::MAX_OVERLAP_RIGHT_PERCENT));
    // Each step number is judged by itself. If index 1 is right in 12 of the 20 venues that have a
    // usable step 0, that is 60 percent, even when the answers look evenly spread over the whole
    // course. Step and index are counted from 0 in the message.
    for (auto step = per_step.begin(); step != per_step.end(); ++step)
        for (auto button = step->begin(); button != step->end(); ++button)
            if (100 * button.value() >
                CourseCheck::MAX_STEP_BUTTON_PERCENT * venues_per_step.value(step.key()))
                report.add(COURSE, QStringLiteral("lessons"),
                           QStringLiteral("at step %1 the correct choice is at index %2 in %3 of "
                                          "%4 venues; at most %5 percent may be")
                               .arg(step.key())
                               .arg(button.key())
                               .arg(button.value())
                               .arg(venues_per_step.value(step.key()))
                               .arg(CourseCheck::MAX_STEP_BUTTON_PERCENT));
}

// When the right answer sits mostly under one button, or under the same button many steps in a
// row, pressing that number passes the course without reading it.
void check_answer_order(Report &report, const QJsonObject &course)
{
    const QJsonObject lessons = course.value(u"lessons").toObject();
    QMap<int, int> per_index;
    int steps = 0;
    // No valid index is -1, so the first step with a valid index opens a new run.
    int run = 0, run_index = -1;
    QString run_start;
    // Captures by reference, so it reads the run as it stands when called. The first step is
    // counted in the run but named by the path: a run of 5 reads "this and the next 4 steps".
    const auto end_run = [&] {
        if (run > CourseCheck::MAX_CORRECT_RUN)
            report.add(
                COURSE, run_start,
                QStringLiteral("this and the next %1 steps all have the correct choice at index %2 "
                               "(%3 in a row; at most %4)")
                    .arg(run - 1)
                    .arg(run_index)
                    .arg(run)
                    .arg(CourseCheck::MAX_CORRECT_RUN));
    };
    // Follows the order of Content::all_ids rather than the key order of the JSON object, and a
    // run carries on from the last step of one venue to the first step of the next.
    for (const QString &venue : Content::all_ids()) {
        const QJsonArray lesson = lessons.value(venue).toArray();
        for (qsizetype i = 0; i < lesson.size(); ++i) {
            const QJsonValue correct = lesson.at(i).toObject().value(u"correct");
            // Skipped without closing the run, so the steps on either side of it count as
            // neighbours.
            if (!is_integer(correct))
                continue;
            const int index = correct.toInt();
            ++steps;
            ++per_index[index];
            if (index == run_index) {
                ++run;
                continue;
            }
            // Must come before the three assignments below, which overwrite the length, index and
            // start that the finding is made from.
            end_run();
            run = 1;
            run_index = index;
            run_start = QStringLiteral("lessons.%1[%2]").arg(venue).arg(i);
        }
    }
    // The last run has no change of index after it to close it, so it is judged here.
    end_run();
    // Exactly the limit passes. If `steps` is 0 the map is empty, and the loop does nothing.
    for (auto it = per_index.begin(); it != per_index.end(); ++it)
        if (100 * it.value() > CourseCheck::MAX_CORRECT_SHARE_PERCENT * steps)
            report.add(
                COURSE, QStringLiteral("lessons"),
                QStringLiteral(
                    "the correct choice is at index %1 in %2 of %3 steps; no index may hold more "
                    "than %4 percent of them")
                    .arg(it.key())
                    .arg(it.value())
                    .arg(steps)
                    .arg(CourseCheck::MAX_CORRECT_SHARE_PERCENT));
}

// Where each quest is listed among the chapter files, with the first listing's chapter.
QMap<QString, QList<int>> quest_listings(const QMap<int, QJsonObject> &chapters)
{
    QMap<QString, QList<int>> listed;
    // Chapters are visited in rising order, so first() in a list is the lowest chapter that has
    // the quest. A key gets its entry together with its first number, so no list in the result is
    // empty; check_quests relies on that when it calls first().
    for (int n = 2; n <= 8; ++n) {
        const QJsonObject quests = chapters.value(n).value(u"quests").toObject();
        for (auto it = quests.begin(); it != quests.end(); ++it)
            listed[it.key()] << n;
    }
    return listed;
}

void check_quest(Report &report, const QString &id, const QJsonObject &quest, int chapter)
{
    const QString path = QStringLiteral("quests.") + id;
    require_texts(report, COURSE, path, quest,
                  {QStringLiteral("source"), QStringLiteral("target"), QStringLiteral("object"),
                   QStringLiteral("reply_speaker"), QStringLiteral("title_tr"),
                   QStringLiteral("title_es"), QStringLiteral("offer"), QStringLiteral("tr"),
                   QStringLiteral("reply"), QStringLiteral("reply_tr"), QStringLiteral("answer"),
                   QStringLiteral("answer_tr")});
    const QJsonValue points = quest.value(u"points");
    // Both ends are allowed. The whole-number test comes first because toInt alone would hide a
    // fraction or a missing value behind 0.
    if (!is_integer(points) || points.toInt() < 15 || points.toInt() > 30)
        report.add(COURSE, path + QStringLiteral(".points"),
                   QStringLiteral("must be a whole number from 15 to 30"));

    const QStringList venues = Content::chapter_ids(chapter);
    for (const QString &key :
         {QStringLiteral("source"), QStringLiteral("target"), QStringLiteral("reply_speaker")}) {
        const QString venue = quest.value(key).toString();
        // An empty name has already been reported by require_texts, so it is not also called a
        // wrong venue.
        if (!venue.isEmpty() && !venues.contains(venue))
            report.add(
                COURSE, path + u'.' + key,
                QStringLiteral("\"%1\" is not a venue of chapter %2").arg(venue).arg(chapter));
    }

    const QString target = quest.value(u"target").toString();
    const QString object = quest.value(u"object").toString();
    // The choices depend on the quest and on its target together, so a wrong target can make a
    // correct object look wrong too. An empty list is printed as "none".
    const QStringList choices = DiscoveryTables::choice_ids(id, target);
    if (!object.isEmpty() && !choices.contains(object))
        report.add(COURSE, path + QStringLiteral(".object"),
                   QStringLiteral("\"%1\" is not among the choices at \"%2\" (%3)")
                       .arg(object, target,
                            choices.isEmpty() ? QStringLiteral("none")
                                              : choices.join(QStringLiteral(", "))));

    // Null for a quest outside chapter one, which skips the block. For a chapter-one quest the
    // course has to repeat the built-in facts exactly, in addition to passing the general rules
    // above.
    if (const FixedQuest *fixed = DiscoveryTables::chapter_one_quest(id)) {
        const QList<QPair<QString, QString>> facts = {
            {QStringLiteral("source"), fixed->source},
            {QStringLiteral("target"), fixed->target},
            {QStringLiteral("object"), fixed->object},
            {QStringLiteral("reply_speaker"), fixed->reply_speaker}};
        for (const auto &[key, expected] : facts)
            if (quest.value(key).toString() != expected)
                report.add(COURSE, path + u'.' + key,
                           QStringLiteral("must be \"%1\"").arg(expected));
        if (points.toInt() != fixed->points)
            report.add(COURSE, path + QStringLiteral(".points"),
                       QStringLiteral("must be %1").arg(fixed->points));
    }

    // A board quest names the text of each of its entries; any other quest has no board.
    const QStringList entries = DiscoveryTables::board_entries(id);
    // A missing board reads as an empty object, so a board quest without one gets a finding for
    // each of its entries.
    const QJsonObject board = quest.value(u"board").toObject();
    if (entries.isEmpty() && quest.contains(u"board"))
        report.add(COURSE, path + QStringLiteral(".board"),
                   QStringLiteral("this quest shows objects, not a board"));
    for (const QString &entry : entries)
        if (!is_text(board.value(entry)))
            report.add(COURSE, path + QStringLiteral(".board.") + entry,
                       QStringLiteral("missing or empty entry text"));
    // A quest that should have no board but has one with two keys gets three findings: one for the
    // board and one for each key.
    for (const QString &key : board.keys())
        if (!entries.contains(key))
            report.add(COURSE, path + QStringLiteral(".board.") + key,
                       QStringLiteral("not an entry of this board"));
}

void check_quests(Report &report, const QJsonObject &course, const QMap<int, QJsonObject> &chapters)
{
    const QJsonValue section = course.value(u"quests");
    if (!section.isObject()) {
        report.add(COURSE, QStringLiteral("quests"), QStringLiteral("missing quest table"));
        // Without a table, the comparisons below would report the listed quests one by one for
        // this single mistake.
        return;
    }
    const QJsonObject quests = section.toObject();
    if (quests.size() != CourseCheck::QUESTS)
        report.add(COURSE, QStringLiteral("quests"),
                   QStringLiteral("holds %1 quests, the game expects %2")
                       .arg(quests.size())
                       .arg(CourseCheck::QUESTS));
    for (const FixedQuest &fixed : DiscoveryTables::chapter_one_quests())
        if (!quests.contains(fixed.id))
            report.add(COURSE, QStringLiteral("quests.") + fixed.id,
                       QStringLiteral("missing chapter-one quest"));

    // Collected once from the chapter files, then used in both directions: course quests against
    // listings first, listings against the course afterwards.
    const QMap<QString, QList<int>> listed = quest_listings(chapters);
    for (auto it = quests.begin(); it != quests.end(); ++it) {
        // An empty list means that no chapter file names the quest. That is right for a
        // chapter-one quest and a mistake for another one.
        const QList<int> in = listed.value(it.key());
        const bool fixed = DiscoveryTables::chapter_one_quest(it.key()) != nullptr;
        if (fixed && !in.isEmpty())
            report.add(chapter_file(in.first()), QStringLiteral("quests.") + it.key(),
                       QStringLiteral("a chapter-one quest is listed in no chapter file"));
        if (!fixed && in.isEmpty())
            report.add(COURSE, QStringLiteral("quests.") + it.key(),
                       QStringLiteral("listed in no chapter file"));
        // The later listing is blamed and the first one named: a quest in chapters 3 and 5 is
        // reported against chapter 5 as also listed in chapter 3.
        if (in.size() > 1)
            report.add(chapter_file(in.at(1)), QStringLiteral("quests.") + it.key(),
                       QStringLiteral("also listed in %1").arg(chapter_file(in.first())));
        if (!it.value().isObject()) {
            report.add(COURSE, QStringLiteral("quests.") + it.key(),
                       QStringLiteral("not a quest record"));
            continue;
        }
        // The chapter decides which venues are allowed. With several listings the first counts,
        // and a quest found in no file is judged by the venues of chapter 1.
        check_quest(report, it.key(), it.value().toObject(), in.isEmpty() ? 1 : in.first());
    }
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        const int n = it.value().first();
        const QString path = QStringLiteral("quests.") + it.key();
        if (!quests.contains(it.key()))
            report.add(chapter_file(n), path, QStringLiteral("not a quest of the course"));
        // A value of the wrong type along this chain turns into an empty object, so it ends in the
        // same finding as a missing kind. The kind is read from the first listing.
        if (!is_text(chapters.value(n).value(u"quests").toObject().value(it.key()).toObject().value(
                u"kind")))
            report.add(chapter_file(n), path + QStringLiteral(".kind"),
                       QStringLiteral("missing kind: the quest could never be finished"));
    }

    // If the section is absent, this is an empty object and both texts are reported as missing.
    const QJsonObject accept = course.value(u"discovery_accept").toObject();
    require_texts(report, COURSE, QStringLiteral("discovery_accept"), accept,
                  {QStringLiteral("answer"), QStringLiteral("answer_tr")});
}

// The chapter whose file lists words of this level.
int chapter_of_level(int level)
{
    // The limits are inclusive: 7 belongs to chapter 2, 8 and 10 to chapter 3, 22 and above to
    // chapter 8. Levels 1 to 4 also come out as 2 although their words are in no chapter file;
    // check_words excludes them itself.
    if (level <= 7)
        return 2;
    if (level <= 10)
        return 3;
    if (level <= 12)
        return 4;
    if (level <= 14)
        return 5;
    if (level <= 17)
        return 6;
    if (level <= 21)
        return 7;
    return 8;
}

void check_words(Report &report, const QJsonObject &course, const QMap<int, QJsonObject> &chapters)
{
    const QJsonArray words = course.value(u"words").toArray();
    if (words.size() != CourseCheck::WORDS)
        report.add(COURSE, QStringLiteral("words"),
                   QStringLiteral("holds %1 words, the game expects %2")
                       .arg(words.size())
                       .arg(CourseCheck::WORDS));
    // Each well-formed course word with its level, which the chapter lists are compared with at
    // the end.
    QMap<QString, int> level_of;
    QMap<int, int> per_level;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString path = QStringLiteral("words[%1]").arg(i);
        const QJsonArray record = words.at(i).toArray();
        if (record.size() != 3 || !is_text(record.at(0)) || !is_text(record.at(1)) ||
            !is_integer(record.at(2)) || record.at(2).toInt() < 1) {
            report.add(COURSE, path, QStringLiteral("must be [word, meaning, level ≥ 1]"));
            // A malformed record enters neither map, so it does not count towards its level, and a
            // chapter file that lists the word will report it as unknown.
            continue;
        }
        const QString word = record.at(0).toString();
        if (level_of.contains(word))
            report.add(COURSE, path, QStringLiteral("\"%1\" is listed twice").arg(word));
        // For a word listed twice the later level replaces the earlier one, while `per_level`
        // counts both records.
        level_of.insert(word, record.at(2).toInt());
        ++per_level[record.at(2).toInt()];
    }
    // The map holds the levels that occur in the word list, so the minimum of three applies to
    // levels with at least one word.
    for (auto it = per_level.begin(); it != per_level.end(); ++it)
        if (it.value() < 3)
            report.add(COURSE, QStringLiteral("words"),
                       QStringLiteral("level %1 has %2 words; practice needs at least three")
                           .arg(it.key())
                           .arg(it.value()));
    int third = 0;
    // value gives 0 for a level without words, so a gap lowers the sum: 6, 6 and 6 make the 18
    // that are required, while 9, 0 and 8 give 17.
    for (int level = 8; level <= 10; ++level)
        third += per_level.value(level);
    // An empty list has already been reported by the count above and is not reported again here.
    if (!words.isEmpty() && third != 18)
        report.add(
            COURSE, QStringLiteral("words"),
            QStringLiteral("levels 8 to 10 hold %1 words; chapter 3 promises 18").arg(third));

    // Each chapter file lists the words of its own levels (chapter 1's words are in none).
    for (int n = 2; n <= 8; ++n) {
        const QJsonArray listed = chapters.value(n).value(u"words").toArray();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // An entry that is not an array, or is an empty one, yields an empty word. No course
            // word is empty, so it is reported as unknown.
            const QString word = listed.at(i).toArray().at(0).toString();
            const QString path = QStringLiteral("words[%1]").arg(i);
            if (!level_of.contains(word))
                report.add(chapter_file(n), path,
                           QStringLiteral("\"%1\" is not a word of the course").arg(word));
            else if (chapter_of_level(level_of.value(word)) != n ||
                     (n == 2 && level_of.value(word) < 5))
                report.add(chapter_file(n), path,
                           QStringLiteral("\"%1\" has level %2, which belongs to another chapter")
                               .arg(word)
                               .arg(level_of.value(word)));
        }
    }
}

void check_chapter_files(Report &report, const QMap<int, QJsonObject> &chapters)
{
    for (int n = 2; n <= 8; ++n) {
        const QJsonObject data = chapters.value(n);
        const QStringList keys = data.value(u"lessons").toObject().keys();
        QStringList expected = Content::chapter_ids(n);
        // QJsonObject::keys returns the keys sorted, so the venues are sorted too before the lists
        // are compared. Equality then rules out missing and surplus lessons in one test, whatever
        // order the venues came in.
        std::sort(expected.begin(), expected.end());
        if (keys != expected)
            report.add(chapter_file(n), QStringLiteral("lessons"),
                       QStringLiteral("keys must be the chapter's venues: %1")
                           .arg(expected.join(QStringLiteral(", "))));
    }
    for (int n = 1; n <= 8; ++n) {
        // Chapter 1 has no file, so its street is kept in that of chapter 2, which therefore holds
        // two street keys. Findings name the file that was really read.
        const int file = n < 2 ? 2 : n;
        const QString key = Content::street_key(n);
        const QJsonArray walkers =
            chapters.value(file).value(u"street").toObject().value(key).toArray();
        const QString path = QStringLiteral("street.") + key;
        if (walkers.size() != 2)
            report.add(chapter_file(file), path,
                       QStringLiteral("needs two walkers, has %1").arg(walkers.size()));
        // The nesting is walker, then exchange, then texts, so a path such as "[1][0].say" means
        // the second walker's first exchange. A walker that is not an array counts as having no
        // exchanges.
        for (qsizetype w = 0; w < walkers.size(); ++w) {
            const QJsonArray exchanges = walkers.at(w).toArray();
            if (exchanges.size() != 2)
                report.add(chapter_file(file), path + QStringLiteral("[%1]").arg(w),
                           QStringLiteral("needs two exchanges, has %1").arg(exchanges.size()));
            for (qsizetype t = 0; t < exchanges.size(); ++t)
                require_texts(report, chapter_file(file),
                              path + QStringLiteral("[%1][%2]").arg(w).arg(t),
                              exchanges.at(t).toObject(),
                              {QStringLiteral("say"), QStringLiteral("tr"),
                               QStringLiteral("answer"), QStringLiteral("answer_tr"),
                               QStringLiteral("reply"), QStringLiteral("reply_tr")});
        }
    }
}

QJsonObject read_object(Report &report, const QString &file, const QString &name)
{
    // `file` is the path that is opened and `name` the label used in findings, so messages do not
    // depend on where the folder lies.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        report.add(name, QStringLiteral("(file)"), QStringLiteral("cannot be read"));
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    // There is no JSON path for a text that cannot be parsed, so the offset takes its place in the
    // finding.
    if (error.error != QJsonParseError::NoError)
        report.add(name, QStringLiteral("(offset %1)").arg(error.offset), error.errorString());
    else if (!doc.isObject())
        report.add(name, QStringLiteral("(top level)"), QStringLiteral("must be a JSON object"));
    // An empty object after a failure. An empty result may also come from a valid file holding
    // `{}`, so callers have to look at the report to tell the two apart.
    return doc.object();
}

} // namespace

QStringList CourseCheck::check(const QJsonObject &course, const QMap<int, QJsonObject> &chapters)
{
    Report report;
    // A missing or non-text value reads as an empty string and fails like a wrong one.
    if (course.value(u"pair").toString() != u"es-tr")
        report.add(COURSE, QStringLiteral("pair"), QStringLiteral("must be \"es-tr\""));
    if (course.value(u"learning").toString() != u"tr")
        report.add(COURSE, QStringLiteral("learning"), QStringLiteral("must be \"tr\""));
    // The order of these calls sets the order of the findings and nothing else: no check uses the
    // result of another, and those that need a valid index test it again themselves.
    check_lessons(report, course);
    check_answer_order(report, course);
    check_guessing(report, course);
    check_quests(report, course, chapters);
    check_words(report, course, chapters);
    check_chapter_files(report, chapters);
    return report.messages;
}

QStringList CourseCheck::check_pack(const QJsonObject &course,
                                    const QMap<int, QJsonObject> &chapters, const QString &pack)
{
    Report report;
    // The resource system trusts whatever it mounts; a damaged pack is a finding, not a crash.
    const QString damage = ResourcePacks::structure_error(pack);
    // Has to be settled before registerResource below, and ends the call because the contents of a
    // damaged pack cannot be searched.
    if (!damage.isEmpty()) {
        report.add(pack, QStringLiteral("(file)"),
                   QStringLiteral("damaged resource pack: ") + damage);
        return report.messages;
    }
    // Mounted under a root of its own, so it never mixes with resources of the running program.
    static int mounts = 0;
    // The counter gives each call a root ending in a new number, 1, then 2, so a file found below
    // it comes from the pack given to this call.
    const QString root = QStringLiteral("/kolvey-coursecheck-%1").arg(++mounts);
    if (!QResource::registerResource(pack, root)) {
        report.add(pack, QStringLiteral("(file)"),
                   QStringLiteral("cannot be read as a resource pack"));
        // Nothing was mounted in this case, so there is nothing to unregister.
        return report.messages;
    }
    // The leading colon makes QFile look in the mounted resources instead of the file system.
    const QString speech = u':' + root + QStringLiteral("/modules/es-tr/speech/");
    // Tests that a recording exists under the expected name, not what it contains. The finding
    // also says where its text comes from.
    for (const SpeechLine &line : SpeechLines::all(course, chapters))
        if (!QFile::exists(speech + line.file))
            report.add(pack, QStringLiteral("speech/") + line.file,
                       QStringLiteral("recording missing (text from %1)").arg(line.where));
    // Needs the same pack and root as the registration. There is no return between the two calls,
    // so a pack that was mounted is released again whatever was found.
    QResource::unregisterResource(pack, root);
    return report.messages;
}

QStringList CourseCheck::check_folder(const QString &folder, const QString &pack)
{
    Report report;
    const QDir dir(folder);
    const QString course_path = dir.exists(QStringLiteral("course/course.json"))
                                    ? dir.filePath(QStringLiteral("course/course.json"))
                                    : dir.filePath(COURSE);
    const QJsonObject course = read_object(report, course_path, COURSE);
    QMap<int, QJsonObject> chapters;
    // The loop goes on after a failure, so a run with several unreadable files names them
    // together.
    for (int n = 2; n <= 8; ++n)
        chapters.insert(n, read_object(report, dir.filePath(chapter_file(n)), chapter_file(n)));
    // A file that failed is represented by an empty object, and checking that would bury the real
    // cause under findings about missing lessons, quests and words.
    if (!report.messages.isEmpty())
        return report.messages;
    QStringList messages = check(course, chapters);
    // Runs even when the course has findings, and its messages follow those. An empty pack name
    // skips it, so a course can be checked without recordings.
    if (!pack.isEmpty())
        messages += check_pack(course, chapters, pack);
    return messages;
}
