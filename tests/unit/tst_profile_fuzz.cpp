/*
 * Generates damaged save files and cloud answers from fixed seeds, feeds them to Profile and
 * checks the outcome against one list of rules, broken_rule. File input is a corpus seed changed
 * either byte by byte or as a JSON tree, written to a temporary folder and restored; cloud input
 * is built in memory and merged through apply_cloud. The corpus and the folder are shared by the
 * tests and filled in initTestCase, which Qt Test runs first. A restored file is also stored and
 * read again, so a repair has to hold across save cycles.
 */
#include "json_mutator.h"
#include "profile_fixtures.h"

#include "content/content.h"
#include "profile/profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfileFixtures;

namespace {

// Whatever was read, the profile must be one the game can run on; the first broken rule, or "".
// The service may hold a quest as finished without points; a file never does.
enum class Source { File, Cloud };
// Source changes a single check: a quest at state 3 without a reward is broken for File and
// accepted for Cloud. Every other rule is the same for both. The checks return at once, so a
// profile with several faults reports just the earliest in this order.
QString broken_rule(const Profile &p, Source source = Source::File)
{
    const QStringList venues = Content::all_ids();
    const auto is_key = [&](const QString &key) {
        // A key is a venue id, a colon and exactly "0", "1" or "2". Requiring colon > 0 turns away
        // both a missing colon (-1) and an empty id (0). The tail is compared as text, so
        // "market:00" or "market:1:2" fails where a number conversion might let something through.
        const qsizetype colon = key.indexOf(u':');
        return colon > 0 && venues.contains(key.left(colon)) &&
               QStringList{u"0"_qs, u"1"_qs, u"2"_qs}.contains(key.mid(colon + 1));
    };
    const auto unique = [](const QStringList &list) {
        // A set drops repeats, so a list holding the same id twice gives a set of size 1 against a
        // list of size 2.
        return QSet<QString>(list.begin(), list.end()).size() == list.size();
    };
    if (p.chapter < 1 || p.chapter > 8 || !p.unlocked(p.chapter))
        return u"chapter"_qs;
    if (p.language != u"es" && p.language != u"tr")
        return u"language"_qs;
    // The pair id has to be "es-tr" whichever of the two languages is set; it does not turn round
    // with the language.
    if (p.pair_id() != u"es-tr")
        return u"pair"_qs;
    if (p.avatar < 0 || p.avatar > 39)
        return u"avatar"_qs;
    // Written as a negated range so that NaN is caught too: both comparisons are false for NaN,
    // while the form "below 0 or above 1" would let it pass.
    if (!(p.speech_level >= 0 && p.speech_level <= 1))
        return u"speech_level"_qs;
    if (p.declared_age < 0 || p.declared_age > 120)
        return u"declared_age"_qs;
    if (!unique(p.completed) || std::any_of(p.completed.begin(), p.completed.end(),
                                            [&](const QString &v) { return !venues.contains(v); }))
        return u"completed"_qs;
    if (!unique(p.learned) ||
        std::any_of(p.learned.begin(), p.learned.end(),
                    [&](const QString &w) { return !p.course().glossary.contains(w); }))
        return u"learned"_qs;
    for (auto it = p.steps.begin(); it != p.steps.end(); ++it)
        if (!venues.contains(it.key()) || it.value() < 0 || it.value() > 3)
            return u"steps"_qs;
    // An entry means at least one attempt was made, so a stored 0 is as wrong as a count over the
    // cap.
    for (auto it = p.attempts.begin(); it != p.attempts.end(); ++it)
        if (!is_key(it.key()) || it.value() < 1 || it.value() > Profile::MAX_ATTEMPTS)
            return u"attempts"_qs;
    if (!unique(p.rewarded))
        return u"rewarded"_qs;
    // A reward has to be backed by an attempt on the same key. value() gives 0 for a key that is
    // absent, so a reward with no attempts entry fails here as well.
    for (const QString &key : p.rewarded)
        if (!is_key(key) || p.attempts.value(key) < 1)
            return u"rewarded"_qs;
    if (p.legacy_points < 0 || p.legacy_points > Profile::MAX_LEGACY_POINTS ||
        p.previous_round_points < 0 || p.previous_round_points > Profile::MAX_COUNT ||
        p.round_number < 1 || p.round_number > Profile::MAX_ROUND)
        return u"points or round"_qs;
    for (auto it = p.discovery.begin(); it != p.discovery.end(); ++it) {
        if (!p.course().has_quest(it.key()) || it.value() < 0 || it.value() > 3)
            return u"discovery"_qs;
        const bool rewarded = p.discovery_rewards.contains(it.key());
        // The conditional splits the rule in two. A rewarded quest must be at 3, so a reward at
        // state 2 is broken. An unrewarded quest may be at 0 to 2, and at 3 only when the source
        // is Cloud.
        if (rewarded ? it.value() != 3 : it.value() == 3 && source == Source::File)
            return u"discovery state against rewards"_qs;
        // State 2 exists only for quests with two stages; a one-stage quest goes from below 2
        // straight to 3.
        if (it.value() == 2 && !p.two_stage(it.key()))
            return u"one-stage quest picked up"_qs;
    }
    if (!unique(p.discovery_rewards) || !unique(p.word_rewards))
        return u"reward repeats"_qs;
    for (auto it = p.word_progress.begin(); it != p.word_progress.end(); ++it)
        if (!p.course().word_set.contains(it.key()) || it.value().correct < 0 ||
            it.value().correct > 3 || it.value().due < 0)
            return u"word_progress"_qs;
    for (const QString &w : p.word_rewards)
        if (!p.course().word_set.contains(w))
            return u"word_rewards"_qs;
    if (p.word_tick < 0 || p.points() < 0)
        return u"counters"_qs;
    return {};
}

// Values that matter to the save reader: known ids, edge numbers, wrong types.
const JsonMutator &mutator()
{
    // Built once, on first use, and shared by both mutation helpers. Many atoms sit on either side
    // of a limit checked in broken_rule, such as 120 and 121 for declared_age, or 3 and 4 for
    // steps. Others are well formed but wrong: "bus:9" has a digit outside 0 to 2, and 2010-02-29
    // is a day that year did not have. 2^53 is where doubles stop holding every whole number.
    static const JsonMutator m{
        .atoms =
            {
                0,
                1,
                -1,
                2,
                3,
                4,
                7.5,
                120,
                121,
                9999,
                10000,
                1e300,
                -1e300,
                0.5,
                double(qint64(1) << 53),
                1e15,
                true,
                false,
                QJsonValue(),
                u""_qs,
                u"market"_qs,
                u"market:0"_qs,
                u"cafe:2"_qs,
                u"bus:9"_qs,
                u"apples"_qs,
                u"park"_qs,
                u"scarf_fetch"_qs,
                u"elma"_qs,
                u"çarşı"_qs,
                u"tr"_qs,
                u"es"_qs,
                u"es-tr"_qs,
                u"2010-02-29"_qs,
                QString(300, u'x'),
            },
        .keys =
            {
                u"market"_qs,
                u"cafe:1"_qs,
                u"apples"_qs,
                u"elma"_qs,
                u"correct"_qs,
                u"due"_qs,
                u"es-tr"_qs,
                u"tr"_qs,
                u"completed"_qs,
                u"rewarded"_qs,
                u"steps"_qs,
                u"question"_qs,
                u"points"_qs,
                u"solved"_qs,
                u"state"_qs,
            },
        .added_key = u"course_progress"_qs,
        .add_to_object_odds = 6,
        .max_depth = 4,
    };
    return m;
}

QJsonValue random_value(QRandomGenerator &r)
{
    return mutator().random_value(r);
}

QJsonValue mutate_tree(const QJsonValue &value, QRandomGenerator &r)
{
    return mutator().mutate_tree(value, r);
}

// Applies one to four random edits to its own copy, so the corpus entry passed in stays unchanged.
// The corpus must not be empty, since the last case picks an entry from it.
QByteArray mutate_bytes(QByteArray bytes, const QList<QByteArray> &corpus, QRandomGenerator &r)
{
    for (int n = 1 + int(r.bounded(4)); n > 0; --n) {
        // Size and position are taken afresh for each edit because the one before may have grown,
        // cut or emptied the array. An empty array gets position 0 without asking the generator
        // for a range of zero.
        const int size = int(bytes.size());
        const int at = size ? int(r.bounded(size)) : 0;
        switch (r.bounded(6)) {
        case 0:
            if (size)
                bytes[at] = char(bytes[at] ^ (1 << r.bounded(8)));
            break;
        case 1:
            bytes.insert(at, char(r.bounded(256)));
            break;
        case 2:
            // Removes 0 to 64 bytes and never more than are left: with size 100 and position 90
            // the bound is 1 + 10, so 0 to 10 bytes go.
            bytes.remove(at, int(r.bounded(1 + std::min(size - at, 64))));
            break;
        case 3:
            // Repeats up to 32 bytes from elsewhere in the same file. The offset may equal the
            // size, in which case nothing is inserted; this also keeps the bound above zero for an
            // empty array.
            bytes.insert(at, bytes.mid(int(r.bounded(size + 1)), 32));
            break;
        case 4:
            bytes.truncate(at);
            break;
        default: {
            const QByteArray &other = corpus.at(int(r.bounded(corpus.size())));
            // Joins the head of this file to the tail of a corpus entry, which can be the same
            // one. Both cuts fall anywhere, so the seam may split a token or a UTF-8 character.
            bytes = bytes.left(at) + other.mid(int(r.bounded(other.size() + 1)));
        }
        }
    }
    return bytes;
}

} // namespace

// Damaged and random save files and cloud answers, generated from a small corpus with a fixed
// seed for a bounded time: no crash, no hang, and every result a profile the game can run on.
class TestProfileFuzz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void corpus_files_restore_to_valid_profiles();
    void damaged_files_restore_to_valid_profiles();
    void random_cloud_answers_merge_into_valid_profiles();

private:
    QList<QByteArray> corpus;
    // Held by pointer because the folder's template is chosen at run time in initTestCase.
    // Destroying it removes the folder and the files in it.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestProfileFuzz::initTestCase()
{
    const QDir folder(QStringLiteral(KOLVEY_TEST_DATA "/profiles/corpus"));
    // Sorted by name, since the tests pick seeds by index: in directory order the same random
    // numbers could select different files on another machine.
    for (const QString &name : folder.entryList({u"*.json"_qs}, QDir::Files, QDir::Name))
        corpus << read(folder.filePath(name));
    QVERIFY(corpus.size() >= 3);
    // Stores are synced to disk; a memory file system keeps thousands of them quick.
    const QString base =
        QDir(u"/dev/shm"_qs).exists() ? u"/dev/shm/kolvey-fuzz-XXXXXX"_qs : QString();
    dir =
        base.isEmpty() ? std::make_unique<QTemporaryDir>() : std::make_unique<QTemporaryDir>(base);
    QVERIFY(dir->isValid());
}

void TestProfileFuzz::corpus_files_restore_to_valid_profiles()
{
    const QString path = dir->filePath(u"corpus.json"_qs);
    for (const QByteArray &bytes : std::as_const(corpus)) {
        // The test restores a copy in the temporary folder, so nothing done to the profile can
        // reach the corpus file itself.
        QVERIFY(write(path, bytes));
        Profile p(path, course());
        QVERIFY(p.restore());
        QCOMPARE(broken_rule(p), QString());
    }
}

void TestProfileFuzz::damaged_files_restore_to_valid_profiles()
{
    QRandomGenerator r(5);
    const QString path = dir->filePath(u"profile.json"_qs);
    QElapsedTimer clock;
    clock.start();
    int restored = 0, runs = 0;
    // Ends at 6000 files or after 8 seconds, whichever comes first. The seed fixes the order of
    // the random draws, so a slow machine covers a shorter stretch of the sequence.
    for (; runs < 6000 && clock.elapsed() < 8000; ++runs) {
        const QByteArray &seed = corpus.at(int(r.bounded(corpus.size())));
        QByteArray bytes;
        // About one run in three damages raw bytes, which often breaks the JSON syntax. The rest
        // change the parsed tree, so the file still parses and the damage reaches the checks on
        // values.
        if (r.bounded(3) == 0) {
            bytes = mutate_bytes(seed, corpus, r);
        } else {
            QJsonValue tree = QJsonDocument::fromJson(seed).object();
            for (int n = 1 + int(r.bounded(6)); n > 0; --n)
                tree = mutate_tree(tree, r);
            // If the mutations replaced the root with something other than an object, toObject()
            // yields an empty one and the file written is "{}".
            bytes = QJsonDocument(tree.toObject()).toJson(QJsonDocument::Compact);
        }
        QVERIFY(write(path, bytes));

        Profile p(path, course());
        if (!p.restore()) {
            // A refused file must leave nothing behind: the profile has to serialise exactly like
            // one newly constructed, not like one half loaded.
            QCOMPARE(p.to_json(), Profile(path, course()).to_json());
            continue;
        }
        ++restored;
        const QString rule = broken_rule(p);
        QVERIFY2(rule.isEmpty(),
                 qPrintable(rule + u" after "_qs + QString::fromUtf8(bytes.left(400))));

        // What was repaired once stays repaired: the stored result restores cleanly, to the
        // same score, and a second cycle changes nothing.
        QVERIFY(p.store());
        // A new object on the same path, so what it holds came from the stored file and not from
        // memory. Against p only score and chapters are compared; the full JSON comparison comes
        // with the third profile, once one clean load and store has been made.
        Profile again(path, course());
        QVERIFY(again.restore());
        QVERIFY2(again.repaired.isEmpty(), qPrintable(again.repaired.join(u"; "_qs)));
        QCOMPARE(again.points(), p.points());
        QCOMPARE(again.chapter, p.chapter);
        QCOMPARE(again.unlocked_chapters(), p.unlocked_chapters());
        QVERIFY(again.store());
        Profile third(path, course());
        QVERIFY(third.restore());
        QCOMPARE(third.to_json(), again.to_json());
    }
    qInfo("%d damaged files, %d restored", runs, restored);
    // Guards against an empty success: if nearly all files were refused, the rules above would
    // hardly be tested. With 6000 runs, at least 1501 must restore.
    QVERIFY(restored > runs / 4);
}

void TestProfileFuzz::random_cloud_answers_merge_into_valid_profiles()
{
    QRandomGenerator r(11);
    static const QStringList keys = {u"content_revision"_qs,
                                     u"round_number"_qs,
                                     u"answers"_qs,
                                     u"quests"_qs,
                                     u"words"_qs,
                                     u"score"_qs,
                                     u"unlocked_chapters"_qs,
                                     u"profile"_qs};
    for (int run = 0; run < 3000; ++run) {
        QJsonObject data;
        for (const QString &key : keys)
            if (r.bounded(3))
                data.insert(key, random_value(r));
        // Well-formed entries with random values reach the deeper rules.
        QJsonArray answers;
        for (int i = int(r.bounded(6)); i > 0; --i)
            answers << QJsonObject{{u"question"_qs, random_value(r)},
                                   {u"attempts"_qs, random_value(r)},
                                   {u"points"_qs, random_value(r)},
                                   {u"solved"_qs, r.bounded(2)}};
        // insert() replaces a value already stored under the key, so about half the runs swap
        // whatever was drawn for "answers" for this list of zero to five entries.
        if (r.bounded(2))
            data.insert(u"answers"_qs, answers);
        const QStringList &quests = course()->quest_ids, &words = course()->words;
        QJsonArray quest_entries, word_entries;
        // Ids are real but drawn with replacement, so one answer can name the same quest or word
        // twice. Quest states run from 0 to 4 and correct counts from -1 to 4, stepping just
        // outside the 0 to 3 that broken_rule accepts.
        for (int i = int(r.bounded(8)); i > 0; --i) {
            quest_entries << QJsonObject{{u"quest"_qs, quests.at(int(r.bounded(quests.size())))},
                                         {u"state"_qs, int(r.bounded(5))},
                                         {u"points"_qs, int(r.bounded(2)) * 15}};
            word_entries << QJsonObject{{u"word"_qs, words.at(int(r.bounded(words.size())))},
                                        {u"correct"_qs, int(r.bounded(6)) - 1},
                                        {u"points"_qs, int(r.bounded(2)) * 5}};
        }
        if (r.bounded(2)) {
            data.insert(u"quests"_qs, quest_entries);
            data.insert(u"words"_qs, word_entries);
        }

        Profile p(QString(), course());
        // Half the runs merge into a profile that went through fill() first, the others into one
        // just constructed.
        if (r.bounded(2))
            fill(p);
        p.apply_cloud(data);
        // The cloud may name any chapter; the remaining rules hold whatever it sends.
        p.chapter = 1;
        // Cloud is passed because a merged quest may stand at 3 without a reward, which the File
        // rule would report.
        const QString rule = broken_rule(p, Source::Cloud);
        QVERIFY2(rule.isEmpty(), qPrintable(rule + u" after "_qs +
                                            QString::fromUtf8(QJsonDocument(data).toJson())));
    }
}

QTEST_GUILESS_MAIN(TestProfileFuzz)
#include "tst_profile_fuzz.moc"
