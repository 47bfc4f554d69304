/*
 * Runs the course checker and the answer rule against the shipped course, and against copies of it
 * broken in one known way. For a broken row the course and chapter files are copied to a temporary
 * folder, one fault is written into a file there, and the checker's messages are searched for the
 * expected text. Packs are tested likewise: a complete one must give no message, and one with a
 * gap or with damaged bytes exactly one. The source folder is only read; the faults go into copies
 * or into objects in memory.
 */
#include "content/content.h"
#include "content/speech_lines.h"
#include "course_check.h"
#include "test_packs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// The bracketed markers stand in the value column beside ordinary JSON text. No JSON text begins
// with <, so a marker cannot be mistaken for a value, provided apply_fault tests for the markers
// before it parses.
const QString REMOVE = QStringLiteral("<remove>");
const QString GARBAGE = QStringLiteral("<garbage>");
// Used as a prefix, unlike the other markers: "<correct at>2" asks for index 2.
const QString CORRECT_AT =
    QStringLiteral("<correct at>"); // followed by the index; the path lists steps
// Rewrites every step so that the right choice is the one a guesser picks: the longest, the one
// repeating the keeper's line, or the one the goal quotes.
const QString RIGHT_LONGEST = QStringLiteral("<right longest>");
const QString RIGHT_ECHOES_KEEPER = QStringLiteral("<right echoes keeper>");
const QString GOAL_QUOTES_RIGHT = QStringLiteral("<goal quotes right>");

// Our own course and chapter files, copied into `dir` in the folder layout the checker reads.
bool copy_course(const QString &dir)
{
    // KOLVEY_SOURCE_DIR is a string macro set by the build, so the test finds the course whatever
    // its working directory is.
    const QDir source(QStringLiteral(KOLVEY_SOURCE_DIR));
    QDir target(dir);
    if (!target.mkpath(QStringLiteral("course")) || !target.mkpath(QStringLiteral("data")))
        return false;
    // QFile::copy refuses to overwrite, so the target has to be a fresh folder; a second copy into
    // the same one returns false.
    bool ok = QFile::copy(source.filePath(QStringLiteral("course/course.json")),
                          target.filePath(QStringLiteral("course/course.json")));
    // The numbers start at 2 because chapter one has no file of its own here. After the first
    // failure ok stays false and the && skips the remaining copies.
    for (int n = 2; n <= 8; ++n) {
        const QString name = QStringLiteral("data/chapter%1.json").arg(n);
        ok = ok && QFile::copy(source.filePath(name), target.filePath(name));
    }
    return ok;
}

// Sets (or with REMOVE deletes) the value at a path such as "lessons.market[1].correct".
QJsonValue edit(const QJsonValue &node, QStringList steps, const QJsonValue &value, bool remove)
{
    // Walks one step down, changes the child and returns a rebuilt parent. JSON containers are
    // values, so a change made deep inside is lost unless each level puts its new child back. For
    // "lessons.market[1].correct" the calls take lessons, market, [1] and correct in turn, and the
    // last one sets the value. steps is passed by value, so taking its first entry leaves the
    // caller's list alone. It must not be empty.
    const QString step = steps.takeFirst();
    if (step.startsWith(u'[')) {
        QJsonArray array = node.toArray();
        // Drops the brackets: "[1]" has size 3, so mid(1, 1) gives "1". The index has to exist in
        // the array, since neither the assignment nor the removal here extends it.
        const int index = step.mid(1, step.size() - 2).toInt();
        if (steps.isEmpty()) {
            if (remove)
                array.removeAt(index);
            else
                array[index] = value;
        } else {
            array[index] = edit(array.at(index), steps, value, remove);
        }
        return array;
    }
    QJsonObject object = node.toObject();
    if (steps.isEmpty()) {
        if (remove)
            object.remove(step);
        else
            object.insert(step, value);
    } else {
        // A key that is absent yields an undefined value, which the next call turns into an empty
        // object or array. Missing objects on the way are thus created.
        object.insert(step, edit(object.value(step), steps, value, remove));
    }
    return object;
}

// Splits a path into object keys and bracketed indexes: "words[1][0]" becomes words, [1] and [0].
// The brackets stay on, as edit tells an index from a key by them.
QStringList path_steps(const QString &path)
{
    QStringList steps;
    // The index form is tried first; a key is any run without a dot or an opening bracket, so keys
    // such as Şehir work, but a key containing either character cannot be addressed. An empty path
    // gives no steps, which edit cannot take; the one row with an empty path uses GARBAGE and does
    // not get there.
    static const QRegularExpression piece(QStringLiteral("\\[\\d+\\]|[^.\\[]+"));
    for (auto it = piece.globalMatch(path); it.hasNext();)
        steps << it.next().captured();
    return steps;
}

// Moves the correct choice of each listed step ("market[0],cafe[1]", "*[1]" for step 1 of every
// venue, or "*" for every step) to `index`, keeping the texts of the step.
QJsonObject move_correct(QJsonObject course, const QString &steps, int index)
{
    // lessons, lesson and record below are copies, so each has to be inserted into its parent
    // again after the change. keys() returns a separate list, which makes it fine to insert into
    // lessons while looping.
    QJsonObject lessons = course.value(u"lessons").toObject();
    for (const QString &venue : lessons.keys()) {
        QJsonArray lesson = lessons.value(venue).toArray();
        for (qsizetype i = 0; i < lesson.size(); ++i) {
            const QString step = QStringLiteral("[%1]").arg(i);
            // A step is kept if one of three forms matches. For step 1 of cafe these are "*",
            // "*[1]", and a comma-separated list that contains "cafe[1]". The list entries are
            // compared whole, without trimming, so a space after a comma would stop a match.
            if (steps != u"*" && steps != u'*' + step && !steps.split(u',').contains(venue + step))
                continue;
            QJsonObject record = lesson.at(i).toObject();
            const int right = record.value(u"correct").toInt();
            // The texts and their Spanish meanings are swapped alike, so each meaning stays at the
            // index of its choice. Otherwise the row would also break the meanings, a fault it is
            // not about.
            for (const QString &key : {u"choices"_qs, u"choices_es"_qs}) {
                QJsonArray texts = record.value(key).toArray();
                // The right text is held in a copy because its slot is overwritten next. With
                // right 1 and index 0, A B C becomes B A C. If the choice is already at index, the
                // swap changes nothing.
                const QJsonValue text = texts.at(right);
                texts[right] = texts.at(index);
                texts[index] = text;
                record.insert(key, texts);
            }
            record.insert(u"correct"_qs, index);
            lesson[i] = record;
        }
        lessons.insert(venue, lesson);
    }
    course.insert(u"lessons"_qs, lessons);
    return course;
}

// Works on each step of each venue, so a row that uses it leaves the path column unread. how must
// be one of the three markers, since whatever is not the first or second is treated as
// GOAL_QUOTES_RIGHT.
QJsonObject make_guessable(QJsonObject course, const QString &how)
{
    QJsonObject lessons = course.value(u"lessons").toObject();
    for (const QString &venue : lessons.keys()) {
        QJsonArray lesson = lessons.value(venue).toArray();
        for (qsizetype i = 0; i < lesson.size(); ++i) {
            QJsonObject record = lesson.at(i).toObject();
            QJsonArray choices = record.value(u"choices").toArray();
            const int right = record.value(u"correct").toInt();
            const QString text = choices.at(right).toString();
            // The first marker appends a long sentence to the right choice. The second puts the
            // whole keeper's line in front of it, so it shares each word of that line. The third
            // leaves the choices alone and makes the goal equal to the right text.
            if (how == RIGHT_LONGEST)
                choices[right] = QString(text + u" Çok teşekkür ederim, iyi günler!"_qs);
            else if (how == RIGHT_ECHOES_KEEPER)
                choices[right] = QString(record.value(u"say").toString() + u' ' + text);
            else
                record.insert(u"goal"_qs, text);
            record.insert(u"choices"_qs, choices);
            lesson[i] = record;
        }
        lessons.insert(venue, lesson);
    }
    course.insert(u"lessons"_qs, lessons);
    return course;
}

// Reads one file of the copy, changes it as value asks and writes it back. False means that the
// file could not be opened or was not written in full, so the calling test stops before it judges
// an unbroken course.
bool apply_fault(const QString &dir, const QString &file, const QString &path, const QString &value)
{
    QFile f(QDir(dir).filePath(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The whole text is taken and the file closed first, because the same QFile is opened again
    // for writing below.
    QByteArray text = f.readAll();
    f.close();
    // Stops in the middle of an object, so the parser has to fail. The rest of the file and the
    // path play no part.
    if (value == GARBAGE) {
        text = "{\"lessons\": ";
    } else if (value == RIGHT_LONGEST || value == RIGHT_ECHOES_KEEPER ||
               value == GOAL_QUOTES_RIGHT) {
        text =
            QJsonDocument(make_guessable(QJsonDocument::fromJson(text).object(), value)).toJson();
    } else if (value.startsWith(CORRECT_AT)) {
        const int index = value.mid(CORRECT_AT.size()).toInt();
        text = QJsonDocument(move_correct(QJsonDocument::fromJson(text).object(), path, index))
                   .toJson();
    } else {
        const bool remove = value == REMOVE;
        // fromJson parses a document, which holds an object or an array, so a bare value such as 3
        // is wrapped as [3] and taken out again. The column must hold valid JSON text, with quotes
        // around strings: otherwise the result is undefined, and inserting an undefined value
        // removes the key instead of setting it.
        const QJsonValue parsed =
            remove ? QJsonValue()
                   : QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0);
        text = QJsonDocument(
                   edit(QJsonDocument::fromJson(text).object(), path_steps(path), parsed, remove)
                       .toObject())
                   .toJson();
    }
    // Truncate drops the old content, so a shorter text leaves no tail behind. Comparing the byte
    // count turns a partial write into a failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Keys are chapter numbers. A file that cannot be opened has no entry, while one that does not
// parse gives an empty object.
QMap<int, QJsonObject> read_chapters(const QString &dir)
{
    QMap<int, QJsonObject> chapters;
    for (int n = 2; n <= 8; ++n) {
        QFile f(QDir(dir).filePath(QStringLiteral("data/chapter%1.json").arg(n)));
        if (f.open(QIODevice::ReadOnly))
            chapters.insert(n, QJsonDocument::fromJson(f.readAll()).object());
    }
    return chapters;
}

// An unreadable or malformed course gives an empty object rather than an error, so tests that
// depend on its content check for emptiness themselves.
QJsonObject read_course(const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("course/course.json")));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// A real pack (rcc -binary) holding empty stand-ins for every recording but `left_out`.
QString build_pack(const QString &dir, const QJsonObject &course,
                   const QMap<int, QJsonObject> &chapters, const QString &left_out)
{
    // dir need not exist, as mkpath creates the missing parents too. The stage, the .qrc and the
    // pack all go below it, so two packs need two folders.
    QDir root(dir);
    root.mkpath(QStringLiteral("stage/modules/es-tr/speech"));
    QString qrc = QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\"><qresource prefix=\"/\">\n");
    for (const SpeechLine &line : SpeechLines::all(course, chapters)) {
        if (line.file == left_out)
            continue;
        const QString path =
            root.filePath(QStringLiteral("stage/modules/es-tr/speech/") + line.file);
        // Opening for writing is enough to create the empty file, and it is closed when f goes out
        // of scope at the end of the pass.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // The alias sets the path inside the pack. Without it rcc would derive that path from the
        // place of the staged file in the temporary folder.
        qrc += QStringLiteral("<file alias=\"modules/es-tr/speech/%1\">%2</file>\n")
                   .arg(line.file, path);
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    QFile q(root.filePath(QStringLiteral("pack.qrc")));
    if (!q.open(QIODevice::WriteOnly) || q.write(qrc.toUtf8()) < 0)
        return {};
    // Flushes the buffered text to disk. rcc is another process and would otherwise read an
    // incomplete list.
    q.close();
    const QString pack = root.filePath(QStringLiteral("pack.rcc"));
    // Blocks until rcc ends. A negative result means that it crashed or could not be started, a
    // positive one that it reported an error; either way the caller gets an empty path.
    const int rc = QProcess::execute(QStringLiteral(KOLVEY_RCC),
                                     {QStringLiteral("-binary"), QStringLiteral("--no-compress"),
                                      q.fileName(), QStringLiteral("-o"), pack});
    return rc == 0 ? pack : QString();
}

} // namespace

// The slots share no members: each reads the shipped course or fills a temporary folder of its
// own, so one can run alone or in a different order.
class TestCourseCheck : public QObject {
    Q_OBJECT

private slots:
    void shipped_course_passes();
    void shipped_course_judges_as_a_teacher_data();
    void shipped_course_judges_as_a_teacher();
    void broken_course_is_reported_data();
    void broken_course_is_reported();
    void correct_choice_typed_on_a_spanish_keyboard_is_accepted_data();
    void correct_choice_typed_on_a_spanish_keyboard_is_accepted();
    void pack_without_a_recording_is_reported();
    void unreadable_pack_is_reported_data();
    void unreadable_pack_is_reported();
    void many_lesson_keys_are_each_reported_whole();
};

// Catches a checker rule that our own course breaks (or a course change that breaks a rule).
void TestCourseCheck::shipped_course_passes()
{
    // An empty list is the checker's way of saying that the course passes. On failure the joined
    // messages are printed, so the broken rule can be read from the test log.
    const QStringList messages = CourseCheck::check_folder(QStringLiteral(KOLVEY_SOURCE_DIR));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
}

// The sentences are judged against the shipped lessons, so changing an accept list or the order of
// steps in course.json can turn a row here red.
void TestCourseCheck::shipped_course_judges_as_a_teacher_data()
{
    QTest::addColumn<QString>("venue");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Natural paraphrases, typed in any case and without Turkish letters.
    QTest::newRow("wish") << u"cafe"_qs << 0 << u"Bir çay istiyorum."_qs << true;
    QTest::newRow("wish in capitals without ç")
        << u"cafe"_qs << 0 << u"BIR CAY ISTIYORUM"_qs << true;
    // Neither the capital nor the question mark is needed: both sides of the comparison are
    // folded.
    QTest::newRow("may I have") << u"bakery"_qs << 0 << u"bir ekmek alabilir miyim"_qs << true;
    QTest::newRow("capitals") << u"cafe"_qs << 1 << u"HAYIR, ŞEKERSİZ, LÜTFEN"_qs << true;
    QTest::newRow("plain no thanks") << u"cafe"_qs << 1 << u"Hayır, teşekkürler."_qs << true;
    QTest::newRow("yes please") << u"bus"_qs << 1 << u"Evet, lütfen."_qs << true;
    QTest::newRow("no thank you") << u"bookshop"_qs << 2 << u"Hayır, teşekkür ederim."_qs << true;
    QTest::newRow("without yes") << u"market"_qs << 1 << u"bir kilo portakal istiyorum"_qs << true;
    QTest::newRow("size then the request")
        << u"clothes"_qs << 1 << u"Orta beden giyiyorum, deneyebilir miyim?"_qs << true;
    // An answer that does not answer the keeper's line.
    QTest::newRow("asks to try on, no size")
        << u"clothes"_qs << 1 << u"deneyebilir miyim"_qs << false;
    QTest::newRow("thanks without the ticket") << u"bus"_qs << 1 << u"Teşekkürler."_qs << false;
    QTest::newRow("wrong drink") << u"cafe"_qs << 0 << u"Bir su, lütfen."_qs << false;
    QTest::newRow("opposite answer") << u"cafe"_qs << 1 << u"EVET, IKI TANE, LUTFEN"_qs << false;
}

// Our course with the answer rule, on answers a teacher would accept or refuse.
void TestCourseCheck::shipped_course_judges_as_a_teacher()
{
    QFETCH(QString, venue);
    QFETCH(int, step);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // A wrong venue name or a step past the end runs through this chain without an error and ends
    // as an empty object.
    const QJsonObject lesson = read_course(QStringLiteral(KOLVEY_SOURCE_DIR))
                                   .value(u"lessons")
                                   .toObject()
                                   .value(venue)
                                   .toArray()
                                   .at(step)
                                   .toObject();
    // Without this check a misspelt venue would go unnoticed in the rows that expect a refusal.
    QVERIFY(!lesson.isEmpty());
    QCOMPARE(Content::accepts(lesson, typed), accepted);
}

void TestCourseCheck::broken_course_is_reported_data()
{
    // file is relative to the copied folder, path is in the form path_steps reads, and expected is
    // a piece of the message. Some rows give the path alone, others the wording too.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value"); // JSON text, REMOVE or GARBAGE
    QTest::addColumn<QString>("expected");

    const QString course = QStringLiteral("course/course.json");
    // Three choices have the indexes 0 to 2, so 3 is the first value out of range.
    QTest::newRow("correct out of range")
        << course << u"lessons.market[1].correct"_qs << u"3"_qs
        << u"course.json: lessons.market[1].correct: 3 is not an index"_qs;
    QTest::newRow("correct not a number") << course << u"lessons.market[1].correct"_qs
                                          << u"\"1\""_qs << u"lessons.market[1].correct"_qs;
    // Case is all that differs: "bir ÇAY lütfen" becomes "bir çay lütfen", as choice 0 does once
    // its marks are gone.
    QTest::newRow("choices equal once normalised")
        << course << u"lessons.cafe[0].choices[2]"_qs << u"\"bir ÇAY lütfen\""_qs
        << u"lessons.cafe[0].choices[2]: same as choice 0"_qs;
    // Removing the last element leaves two choices and does not shift the others, so the remaining
    // indexes keep their meaning.
    QTest::newRow("two choices only") << course << u"lessons.cafe[1].choices[2]"_qs << REMOVE
                                      << u"lessons.cafe[1].choices: needs three choices"_qs;
    QTest::newRow("accept form is a wrong choice")
        << course << u"lessons.bakery[0].accept[0]"_qs << u"\"Bir simit, lütfen.\""_qs
        << u"lessons.bakery[0].accept[0]: accepts the wrong choice 1"_qs;
    // Typed without Turkish letters, the wrong choice would still be accepted.
    QTest::newRow("accept form is a wrong choice without Turkish letters")
        << course << u"lessons.bakery[0].accept[0]"_qs << u"\"BIR SIMIT LUTFEN\""_qs
        << u"lessons.bakery[0].accept[0]: accepts the wrong choice 1"_qs;
    // Pressing 1 (or any one number) must not pass the course.
    QTest::newRow("right answers all under one button")
        << course << u"*"_qs << CORRECT_AT + u"0"_qs
        << u"course.json: lessons: the correct choice is at index 0 in 96 of 96 steps"_qs;
    // The five steps follow each other across a venue border, from market[0] to cafe[1], so the
    // run has to be counted over the whole course. The message names the first step of the run.
    QTest::newRow("right answers under one button five times in a row")
        << course << u"market[0],market[1],market[2],cafe[0],cafe[1]"_qs << CORRECT_AT + u"2"_qs
        << u"lessons.market[0]: this and the next 4 steps all have the correct choice at index 2 (5 in a row; at most 4)"_qs;
    // The answer rule folds both sides: a wrong choice that folds to an accepted sentence would
    // be accepted when typed.
    QTest::newRow("wrong choice folds to an accept form")
        << course << u"lessons.cafe[2].choices[0]"_qs << u"\"ÇOK TESEKKURLER!\""_qs
        << u"lessons.cafe[2].accept[3]: accepts the wrong choice 0"_qs;
    // The replacement lacks ş but keeps ü. Folding gives "tesekkur ederim" for it and for the
    // correct choice, so the entry would add nothing.
    QTest::newRow("accept form folds like the correct choice")
        << course << u"lessons.cafe[2].accept[0]"_qs << u"\"TESEKKÜR EDERIM\""_qs
        << u"lessons.cafe[2].accept[0]: folds to \"tesekkur ederim\" like the correct choice"_qs;
    QTest::newRow("accept form folds like another")
        << course << u"lessons.cafe[2].accept[3]"_qs << u"\"Sag olun!\""_qs
        << u"lessons.cafe[2].accept[3]: folds to \"sag olun\" like accept[1]"_qs;
    // kısa and kisa stay different under normalize and become equal under fold, so this collision
    // is found by comparing folded texts.
    QTest::newRow("wrong choice typed like the right one")
        << course << u"lessons.salon[2].choices[0]"_qs << u"\"Biraz kisa, lütfen.\""_qs
        << u"lessons.salon[2].choices[2]: same as choice 0 once folded"_qs;
    // Choices that can be told apart without Turkish.
    QTest::newRow("right choice the longest")
        << course << u"*"_qs << RIGHT_LONGEST
        << u"course.json: lessons: the correct choice is strictly the longest in 96 of 96 steps"_qs;
    // With the keeper's words in front, the right choice shares more words with the line than its
    // rivals, so a learner could pick it by matching words without knowing Turkish.
    QTest::newRow("right choice repeats the keeper's line")
        << course << u"*"_qs << RIGHT_ECHOES_KEEPER
        << u"lessons: picking the choice sharing most words with the keeper's line wins"_qs;
    QTest::newRow("goal quotes the right choice")
        << course << u"*"_qs << GOAL_QUOTES_RIGHT
        << u"lessons: picking the choice sharing most words with the goal wins"_qs;
    // The text repeats a wrong choice of market in capitals, so the comparison across venues has
    // to ignore case and marks.
    QTest::newRow("wrong choice met in an earlier venue")
        << course << u"lessons.cafe[0].choices[1]"_qs << u"\"İKİ ARMUT LÜTFEN\""_qs
        << u"lessons.cafe[0].choices[1]: wrong choice already offered at market"_qs;
    // "*[1]" moves the right choice in the middle step of each venue. That is 32 steps, one per
    // venue, where the row for a single button changes 96.
    QTest::newRow("one button right at a step in most venues")
        << course << u"*[1]"_qs << CORRECT_AT + u"2"_qs
        << u"lessons: at step 1 the correct choice is at index 2 in 32 of 32 venues"_qs;
    // What a wrong answer is explained with.
    QTest::newRow("choice meanings missing")
        << course << u"lessons.market[0].choices_es"_qs << REMOVE
        << u"lessons.market[0].choices_es: missing"_qs;
    // The text is one space, so a check for a string of length zero would not be enough.
    QTest::newRow("choice meaning empty")
        << course << u"lessons.market[2].choices_es[2]"_qs << u"\" \""_qs
        << u"lessons.market[2].choices_es[2]: missing or empty text"_qs;
    // Taking out the middle meaning leaves two for three choices, and the later one slips to index
    // 1, beside the wrong choice.
    QTest::newRow("choice meaning short of the choices")
        << course << u"lessons.bus[1].choices_es[1]"_qs << REMOVE
        << u"lessons.bus[1].choices_es: has 2 meanings for 3 choices"_qs;
    // An accepted sentence contains çay, which also passes when typed as cay. The lesson has to
    // explain that spelling, so dropping its folds is an error.
    QTest::newRow("meaning-changing fold without its line")
        << course << u"lessons.cafe[0].folds"_qs << REMOVE
        << u"lessons.cafe[0].folds: an accepted sentence has \"çay\", which is accepted typed as \"cay\""_qs;
    // The opposite case: a note for a word that none of the step's accepted sentences contains
    // could not be shown.
    QTest::newRow("fold line for a word no answer has")
        << course << u"lessons.cafe[1].folds.kahve"_qs << u"\"Se escribe «kahve».\""_qs
        << u"lessons.cafe[1].folds.kahve: no accepted sentence has a word"_qs;
    // Typed text is lower-cased before it is looked up, so a key with a capital İ would not be
    // found.
    QTest::newRow("fold line with capitals in its key")
        << course << u"lessons.museum[2].folds.İste"_qs << u"\"Se escribe «işte».\""_qs
        << u"lessons.museum[2].folds.İste: key must be one word in lower case"_qs;
    QTest::newRow("accept not an array")
        << course << u"lessons.bakery[1].accept"_qs << u"\"iki poğaça\""_qs
        << u"lessons.bakery[1].accept: must be an array"_qs;
    // Şehir would have to be written şehir: words of a line are normalised before the glossary
    // lookup.
    QTest::newRow("glossary key not normalised")
        << course << u"lessons.museum[0].words.Şehir"_qs << u"\"ciudad\""_qs
        << u"lessons.museum[0].words.Şehir: key is not in normalised form"_qs;
    // The words are nonsense, so none is in the step's glossary and the line would offer nothing
    // to tap.
    QTest::newRow("say line without a link")
        << course << u"lessons.station[1].say"_qs << u"\"Qqq zzz xxw?\""_qs
        << u"lessons.station[1].say: no word of the line"_qs;
    QTest::newRow("venue without lesson")
        << course << u"lessons.florist"_qs << REMOVE << u"lessons.florist: missing"_qs;
    QTest::newRow("lesson with two steps") << course << u"lessons.cycle[2]"_qs << REMOVE
                                           << u"lessons.cycle: needs three steps, has 2"_qs;
    QTest::newRow("lesson field missing") << course << u"lessons.salon[0].reply_tr"_qs << REMOVE
                                          << u"lessons.salon[0].reply_tr: missing"_qs;
    // The key does not exist yet, so edit adds it. Its empty array matters little, as the name
    // itself is reported.
    QTest::newRow("unknown venue") << course << u"lessons.harbour_market"_qs << u"[]"_qs
                                   << u"lessons.harbour_market: not a venue"_qs;
    // market belongs to chapter 1 and the quest to chapter 2, so the source exists in the town but
    // not where the quest is played.
    QTest::newRow("quest source in another chapter")
        << course << u"quests.rolls.source"_qs << u"\"market\""_qs
        << u"quests.rolls.source: \"market\" is not a venue of chapter 2"_qs;
    QTest::newRow("object not at the target")
        << course << u"quests.helmet.object"_qs << u"\"red_novel\""_qs
        << u"quests.helmet.object: \"red_novel\" is not among the choices at \"cycle\""_qs;
    QTest::newRow("board object not an entry")
        << course << u"quests.sb_finish.object"_qs << u"\"finish_2200\""_qs
        << u"quests.sb_finish.object"_qs;
    QTest::newRow("board entry without text")
        << course << u"quests.sb_budget.board.budget_7_5"_qs << REMOVE
        << u"quests.sb_budget.board.budget_7_5: missing"_qs;
    QTest::newRow("quest field missing") << course << u"quests.garden_ducks.answer"_qs << REMOVE
                                         << u"quests.garden_ducks.answer: missing"_qs;
    // The limits are 15 and 30, so 50 is too high.
    QTest::newRow("points out of range")
        << course << u"quests.yk_key.points"_qs << u"50"_qs
        << u"quests.yk_key.points: must be a whole number from 15 to 30"_qs;
    QTest::newRow("chapter-one quest changed")
        << course << u"quests.park.object"_qs << u"\"route_8\""_qs
        << u"quests.park.object: must be \"route_12\""_qs;
    // One removal takes the count from 27 to 26, which is reported for the quests as a whole,
    // beside any message on the single quest.
    QTest::newRow("quest count") << course << u"quests.yk_owner"_qs << REMOVE
                                 << u"course.json: quests: holds 26 quests, the game expects 27"_qs;
    QTest::newRow("acceptance line missing") << course << u"discovery_accept.answer"_qs << REMOVE
                                             << u"discovery_accept.answer: missing"_qs;
    // The fault is in a chapter file, but the message names the quest by its course path, because
    // the entry is what is missing.
    QTest::newRow("quest in no chapter file")
        << u"data/chapter3.json"_qs << u"quests.compass"_qs << REMOVE
        << u"quests.compass: listed in no chapter file"_qs;
    // chapter3.json lists the quest already. The later file gets the message, and the earlier one
    // is named in it.
    QTest::newRow("quest in two chapter files")
        << u"data/chapter5.json"_qs << u"quests.compass"_qs << u"{\"kind\": \"find\"}"_qs
        << u"data/chapter5.json: quests.compass: also listed in data/chapter3.json"_qs;
    QTest::newRow("chapter-one quest in a chapter file")
        << u"data/chapter2.json"_qs << u"quests.apples"_qs << u"{\"kind\": \"deliver\"}"_qs
        << u"data/chapter2.json: quests.apples: a chapter-one quest"_qs;
    QTest::newRow("quest without kind")
        << u"data/chapter6.json"_qs << u"quests.hillcrest_guide.kind"_qs << u"\"\""_qs
        << u"data/chapter6.json: quests.hillcrest_guide.kind: missing kind"_qs;
    QTest::newRow("unknown quest in a chapter file")
        << u"data/chapter4.json"_qs << u"quests.garden_bees"_qs << u"{\"kind\": \"find\"}"_qs
        << u"data/chapter4.json: quests.garden_bees: not a quest of the course"_qs;
    // Replaces the word of record 1 by one that the list holds already; the meaning and the level
    // stay as they were.
    QTest::newRow("word twice") << course << u"words[1][0]"_qs << u"\"merhaba\""_qs
                                << u"course.json: words[1]: \"merhaba\" is listed twice"_qs;
    // Index 155 is the last of 156 words. Moving it alone to level 26 makes a level with a single
    // word.
    QTest::newRow("level with one word") << course << u"words[155][2]"_qs << u"26"_qs
                                         << u"course.json: words: level 26 has 1 words"_qs;
    QTest::newRow("word count") << course << u"words[0]"_qs << REMOVE
                                << u"course.json: words: holds 155 words, the game expects 156"_qs;
    QTest::newRow("word record broken")
        << course << u"words[3]"_qs << u"[\"lütfen\", \"por favor\"]"_qs
        << u"course.json: words[3]: must be [word, meaning, level"_qs;
    // The course gives kask level 10, which does not belong to chapter 4, so a word's level ties
    // it to the chapter file that may list it.
    QTest::newRow("chapter file word of another chapter")
        << u"data/chapter4.json"_qs << u"words[0][0]"_qs << u"\"kask\""_qs
        << u"data/chapter4.json: words[0]: \"kask\" has level 10"_qs;
    QTest::newRow("chapter file lessons keys")
        << u"data/chapter7.json"_qs << u"lessons.southbank_stop"_qs << REMOVE
        << u"data/chapter7.json: lessons: keys must be the chapter's venues"_qs;
    QTest::newRow("street text empty")
        << u"data/chapter2.json"_qs << u"street.maple[1][0].reply"_qs << u"\"\""_qs
        << u"data/chapter2.json: street.maple[1][0].reply: missing"_qs;
    // Each street has two walkers, so removing index 1 leaves one.
    QTest::newRow("street walker missing")
        << u"data/chapter8.json"_qs << u"street.shambles[1]"_qs << REMOVE
        << u"data/chapter8.json: street.shambles: needs two walkers, has 1"_qs;
    // The path is empty because GARBAGE replaces the whole file. The message gives the offset at
    // which parsing stopped instead of a path in the JSON.
    QTest::newRow("chapter file not JSON")
        << u"data/chapter7.json"_qs << QString() << GARBAGE << u"data/chapter7.json: (offset"_qs;
    QTest::newRow("wrong pair") << course << u"pair"_qs << u"\"en-tr\""_qs
                                << u"course.json: pair: must be \"es-tr\""_qs;
}

// Each row breaks one rule in a copy of our course; the checker must name the file and path.
void TestCourseCheck::broken_course_is_reported()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    // Removed with its content at the end of the row, so one row's fault cannot reach the next.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copy_course(dir.path()));
    // Must follow the copy, and its result is checked: a fault that was not written would leave a
    // valid course and a misleading failure below.
    QVERIFY(apply_fault(dir.path(), file, path, value));

    const QStringList messages = CourseCheck::check_folder(dir.path());
    // filter keeps the messages that contain the expected text, with case. Further messages are
    // allowed, since one fault can break several rules. On failure the full list is printed.
    QVERIFY2(!messages.filter(expected).isEmpty(),
             qPrintable(u"expected \""_qs + expected + u"\" among:\n"_qs + messages.join(u'\n')));
}

void TestCourseCheck::correct_choice_typed_on_a_spanish_keyboard_is_accepted_data()
{
    QTest::addColumn<QJsonObject>("lesson");
    QTest::addColumn<QString>("typed");
    const QJsonObject lessons =
        read_course(QStringLiteral(KOLVEY_SOURCE_DIR)).value(u"lessons").toObject();
    // An unreadable course would give no lessons to loop over, and so no rows.
    QVERIFY(!lessons.isEmpty());
    // As typed on a Spanish keyboard: ç, ö and ü are there, ş, ğ and the dotless ı are not.
    const QList<QPair<QChar, QChar>> keyboard = {{u'ş', u's'}, {u'Ş', u'S'}, {u'ğ', u'g'},
                                                 {u'Ğ', u'G'}, {u'ı', u'i'}, {u'İ', u'I'}};
    // Applied on top of the first table, so these pairs need not repeat ş, ğ or ı. The circumflex
    // â is dropped here too.
    const QList<QPair<QChar, QChar>> latin_american = {{u'ç', u'c'}, {u'Ç', u'C'}, {u'ö', u'o'},
                                                       {u'Ö', u'O'}, {u'ü', u'u'}, {u'Ü', u'U'},
                                                       {u'â', u'a'}};
    for (auto it = lessons.begin(); it != lessons.end(); ++it) {
        const QJsonArray steps = it.value().toArray();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QJsonObject lesson = steps.at(i).toObject();
            // The right choice is typed with its marks and case intact; the letters alone change.
            // "Hayır, şekersiz, lütfen." gives "Hayir, sekersiz, lütfen.".
            QString typed =
                lesson.value(u"choices").toArray().at(lesson.value(u"correct").toInt()).toString();
            for (const auto &[from, to] : keyboard)
                typed.replace(from, to);
            // The name carries venue, step and typed text, so a failed row can be found in the
            // course at once. Two rows per step make 192 for 96 steps.
            QTest::addRow("%s[%d] %s", qPrintable(it.key()), int(i), qPrintable(typed))
                << lesson << typed;
            // In capitals on a Latin American keyboard, which has no ç either.
            QString latin = typed;
            for (const auto &[from, to] : latin_american)
                latin.replace(from, to);
            latin = latin.toUpper();
            QTest::addRow("%s[%d] %s", qPrintable(it.key()), int(i), qPrintable(latin))
                << lesson << latin;
        }
    }
}

// Catches a step whose learner, typing the right sentence without ş, ğ or ı, is told it is wrong
// (and loses the first-try points).
void TestCourseCheck::correct_choice_typed_on_a_spanish_keyboard_is_accepted()
{
    QFETCH(QJsonObject, lesson);
    QFETCH(QString, typed);
    QVERIFY(Content::accepts(lesson, typed));
}

// Catches a pack check that looks only at some kinds of recordings, or not at all.
void TestCourseCheck::pack_without_a_recording_is_reported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(copy_course(dir.path()));
    const QJsonObject course = read_course(dir.path());
    const QMap<int, QJsonObject> chapters = read_chapters(dir.path());

    // The control case: a pack that holds each recording has to pass without a message. Only then
    // does a message about the second pack prove that the gap was found.
    const QString complete = build_pack(dir.filePath(u"complete"_qs), course, chapters, {});
    QVERIFY(!complete.isEmpty());
    QCOMPARE(CourseCheck::check_pack(course, chapters, complete), QStringList());

    // Built in a folder of its own, because files staged for the complete pack must not mix with
    // this one.
    const QString gap = build_pack(dir.filePath(u"gap"_qs), course, chapters,
                                   u"street_shambles_1_1_answer_male.mp3"_qs);
    QVERIFY(!gap.isEmpty());
    const QStringList messages = CourseCheck::check_pack(course, chapters, gap);
    // One recording is absent, so a second message would mean that the checker blames a file that
    // is present.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(
                 u"speech/street_shambles_1_1_answer_male.mp3: recording missing"_qs),
             qPrintable(messages.first()));
    // Besides the file name the message leads back to the line that needs the recording:
    // street_shambles_1_1_answer is street.shambles[1][1].answer in chapter 8.
    QVERIFY2(messages.first().contains(u"data/chapter8.json: street.shambles[1][1].answer"_qs),
             qPrintable(messages.first()));
}

void TestCourseCheck::unreadable_pack_is_reported_data()
{
    // A damage: a byte offset into the pack ("tree+N" counts from the tree) and the 32-bit value
    // written there, or a special file in the pack's place.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("at");
    QTest::addColumn<quint32>("value");
    // The rows that replace, cut or swap the whole file leave the offset and the value at 0, as
    // neither is read for them.
    QTest::newRow("not a pack") << u"text"_qs << 0 << 0u;
    QTest::newRow("unknown version") << u"header"_qs << 4 << 9u;
    // 0x40000000 is 1 GiB, far past the end of this small pack, so using the offset unchecked
    // would read outside the file.
    QTest::newRow("tree offset beyond the end") << u"header"_qs << 8 << 0x40000000u;
    QTest::newRow("data offset beyond the end") << u"header"_qs << 12 << 0x40000000u;
    QTest::newRow("names offset beyond the end") << u"header"_qs << 16 << 0x40000000u;
    // 0x7fffffff is the largest signed 32-bit number, 2147483647. A child count like this has to
    // be compared with the size of the file before the children are walked.
    QTest::newRow("root with countless children") << u"tree"_qs << 6 << 0x7fffffffu;
    QTest::newRow("first child far away") << u"tree"_qs << 10 << 0x00ffffffu;
    QTest::newRow("name of an entry beyond the end") << u"tree"_qs << 22 << 0x7fffffffu;
    QTest::newRow("cut in half") << u"cut"_qs << 0 << 0u;
    QTest::newRow("FIFO") << u"fifo"_qs << 0 << 0u;
    QTest::newRow("link to /dev/zero") << u"zero"_qs << 0 << 0u;
}

// Catches a pack check that mounts whatever it is given: the resource system trusts a mounted
// file, so a damaged header or tree crashed the checker instead of being reported.
void TestCourseCheck::unreadable_pack_is_reported()
{
    QFETCH(QString, damage);
    QFETCH(int, at);
    QFETCH(quint32, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Starting from a valid pack means that the one damaged field is the only reason to refuse it.
    // It is built in a subfolder, so the damaged copy can take the name es-tr.rcc without
    // replacing it.
    const QString good = TestPacks::build(dir.filePath(u"good"_qs), u"es-tr.rcc"_qs, u"es-tr"_qs,
                                          "{\"pair\": \"es-tr\"}");
    QVERIFY(!good.isEmpty());
    QFile in(good);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const QString pack = dir.filePath(u"es-tr.rcc"_qs);
    // Pack numbers are big-endian, hence the conversions. A header offset counts from the start of
    // the file. For the tree, its own position is first read from byte 8 and at is added to it, so
    // the rows still hold if the tree moves.
    if (damage == u"text")
        bytes = "not a pack";
    else if (damage == u"header")
        qToBigEndian<quint32>(value, bytes.data() + at);
    else if (damage == u"tree")
        qToBigEndian<quint32>(value,
                              bytes.data() + qFromBigEndian<quint32>(bytes.constData() + 8) + at);
    else if (damage == u"cut")
        bytes.truncate(bytes.size() / 2);
    // Neither special file can be read like a pack: opening a FIFO waits for a writer, and
    // /dev/zero has no end. The checker must refuse them without reading to the end, or the test
    // would hang.
    if (damage == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(pack).constData(), 0600), 0);
    } else if (damage == u"zero") {
        QVERIFY(QFile::link(u"/dev/zero"_qs, pack));
    } else {
        QFile f(pack);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // With an empty course and no chapters no recording is expected, so the one message can come
    // from the pack alone.
    const QStringList messages = CourseCheck::check_pack(QJsonObject(), {}, pack);
    QCOMPARE(messages.size(), 1);
    // The message starts from the path of the pack and says "(file)" where others name a place in
    // the JSON, because the damage concerns the file as a whole.
    QVERIFY2(messages.first().contains(pack + u": (file): damaged resource pack: "_qs),
             qPrintable(messages.first()));
}

// Catches a checker that slows down with the square of the lesson keys (a list searched for
// every key) and messages cut at a NUL or split by a line break inside a key. The time of many
// keys is measured by the course-check benchmark; here every key must get its message, whole.
void TestCourseCheck::many_lesson_keys_are_each_reported_whole()
{
    QTemporaryDir dir;
    QVERIFY(copy_course(dir.path()));
    QJsonObject course = read_course(dir.path());
    QJsonObject lessons = course.value(u"lessons").toObject();
    // The values are empty arrays, but the names are what counts: extra0 to extra19999 are all
    // unknown venues.
    for (int i = 0; i < 20000; ++i)
        lessons.insert(u"extra%1"_qs.arg(i), QJsonArray());
    // Built from parts so that the NUL ends up inside the key: a C string would end after "bad".
    lessons.insert(QStringLiteral("bad") + QChar(0) + QStringLiteral("key"), QJsonArray());
    lessons.insert(u"two\nlines"_qs, QJsonArray());
    course.insert(u"lessons"_qs, lessons);
    // Called with the objects in memory, so the changed course need not be written to a file and
    // parsed again.
    const QStringList messages = CourseCheck::check(course, read_chapters(dir.path()));
    // 20000 numbered keys and the two odd ones make 20002, one message each, none merged or
    // dropped.
    QCOMPARE(messages.filter(u": not a venue of the town"_qs).size(), 20002);
    QVERIFY(messages.contains(u"course.json: lessons.bad\\u0000key: not a venue of the town"_qs));
    QVERIFY(messages.contains(u"course.json: lessons.two\\u000alines: not a venue of the town"_qs));
    // qstrlen stops at the first NUL while the byte array knows its full size, so the two differ
    // if a message holds a raw NUL.
    for (const QString &message : messages)
        QVERIFY2(qstrlen(qPrintable(message)) == size_t(message.toLocal8Bit().size()),
                 qPrintable(message));
}

QTEST_GUILESS_MAIN(TestCourseCheck)
#include "tst_course_check.moc"
