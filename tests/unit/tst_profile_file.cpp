#include "profile_fixtures.h"

#include "content/content.h"
#include "profile/profile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ProfileFixtures;

namespace {

// A JSON value written as text; "absent" removes the key.
QJsonValue json_value(const QByteArray &text)
{
    if (text == "absent")
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// Sets `path` ("a/b/c", keys of nested objects) in `root` to `value`, or removes it.
void set_path(QJsonObject &root, const QStringList &path, const QJsonValue &value)
{
    if (path.size() == 1) {
        if (value.isUndefined())
            root.remove(path.first());
        else
            root.insert(path.first(), value);
        return;
    }
    QJsonObject inner = root.value(path.first()).toObject();
    set_path(inner, path.mid(1), value);
    root.insert(path.first(), inner);
}

QVariant scalar(const Profile &p, const QString &name)
{
    if (name == u"chapter")
        return p.chapter;
    if (name == u"language")
        return p.language;
    if (name == u"declared_age")
        return p.declared_age;
    if (name == u"birth_date")
        return p.birth_date;
    if (name == u"pair")
        return p.pair_id();
    if (name == u"avatar")
        return p.avatar;
    if (name == u"speech_enabled")
        return p.speech_enabled;
    if (name == u"speech_level")
        return p.speech_level;
    if (name == u"listening_mode")
        return p.listening_mode;
    if (name == u"chapter5_unlocked")
        return p.chapter5_unlocked;
    if (name == u"legacy_points")
        return p.legacy_points;
    if (name == u"round_number")
        return p.round_number;
    if (name == u"previous_round_points")
        return p.previous_round_points;
    if (name == u"word_tick")
        return p.word_tick;
    if (name == u"last_word")
        return p.last_word;
    return {};
}

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void full_profile_survives_store_and_restore();
    void file_is_compact_with_every_key();
    void clean_file_restores_without_repairs();
    void save_without_listening_mode_reads_as_before();
    void daily_log_is_optional_and_bounded();
    void daily_log_records_are_checked_data();
    void daily_log_records_are_checked();
    void missing_file_changes_nothing();
    void unusable_file_data();
    void unusable_file();
    void special_file_in_place_of_the_save_data();
    void special_file_in_place_of_the_save();
    void each_unusable_file_is_kept_under_its_own_name();
    void scalar_fields_data();
    void scalar_fields();
    void lists_keep_known_entries_in_order();
    void steps_and_answers_are_validated_per_question();
    void answers_of_a_file_without_attempts_follow_the_steps();
    void quest_states_are_repaired_data();
    void quest_states_are_repaired();
    void word_progress_keeps_listed_words();
    void first_format_file_data();
    void first_format_file();
    void progress_kept_under_the_learning_language_data();
    void progress_kept_under_the_learning_language();
    void other_pairs_ride_along();
    void without_a_course_the_file_is_never_overwritten();
    void chapter_falls_back_to_an_open_one_data();
    void chapter_falls_back_to_an_open_one();
    void failed_store_leaves_the_previous_file_data();
    void failed_store_leaves_the_previous_file();

private:
    QString save_path() const { return dir->filePath(u"save/profile.json"_qs); }
    Profile fresh() const { return Profile(save_path(), course()); }
    // The file that a modest profile stores: chapters 2 and 3 open, some answers and quests.
    QJsonObject base_file();
    Profile restore_from(const QJsonObject &root);
    std::unique_ptr<QTemporaryDir> dir;
};

void TestProfileFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
}

QJsonObject TestProfileFile::base_file()
{
    Profile p = fresh();
    p.chapter2_unlocked = p.chapter3_unlocked = true;
    p.chapter = 3;
    p.answer_attempt(u"museum"_qs, 0, true);
    p.discovery.insert(u"cake"_qs, 1);
    p.word_progress.insert(u"elma"_qs, WordEntry{2, 9});
    p.word_tick = 9;
    p.last_word = u"elma"_qs;
    return p.to_json();
}

Profile TestProfileFile::restore_from(const QJsonObject &root)
{
    write(save_path(), QJsonDocument(root).toJson(QJsonDocument::Compact));
    Profile p = fresh();
    p.restore();
    return p;
}

// Catches a field that store writes and restore forgets, or reads back differently.
void TestProfileFile::full_profile_survives_store_and_restore()
{
    Profile p = fresh();
    fill(p);
    p.birth_date = u"1990-05-05"_qs;
    // Texts that the writer must escape or encode.
    p.last_word = u"\"q\" \\ \n\t\x01 çı 😀 </"_qs;
    QVERIFY(p.store());
    QVERIFY(!p.save_error);

    Profile back = fresh();
    QVERIFY(back.restore());
    QVERIFY(!back.load_warning);
    QCOMPARE(back.to_json(), p.to_json());
    QCOMPARE(back.word_progress, p.word_progress);
    QCOMPARE(back.points(), p.points());
    QCOMPARE(back.chapter, 8);
    QCOMPARE(back.last_word, p.last_word);
    QCOMPARE(back.birth_date, u"1990-05-05"_qs);

    // Restoring into a profile that is already in use starts from the file, not on top of it.
    p.start_round();
    p.remember(u"extra"_qs);
    QVERIFY(p.restore());
    QCOMPARE(p.to_json(), back.to_json());
    QCOMPARE(p.birth_date, u"1990-05-05"_qs);
}

void TestProfileFile::file_is_compact_with_every_key()
{
    Profile p = fresh();
    fill(p);
    p.birth_date = u"1990-05-05"_qs;
    QVERIFY(p.store());
    const QByteArray bytes = read(save_path());
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(!QFile::exists(save_path() + u".tmp"_qs));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    for (const char *key :
         {"schema",           "chapter",   "language",       "declared_age",    "learning_language",
          "meaning_language", "avatar",    "speech_enabled", "speech_level",    "listening_mode",
          "daily_log",        "completed", "learned",        "steps",           "attempts",
          "birth_date",       "rewarded",  "legacy_points",  "course_progress", "chapter2_unlocked",
          "chapter8_unlocked"})
        QVERIFY2(root.contains(QLatin1String(key)), key);
    QCOMPARE(root.value(u"schema").toDouble(), 1.0);
    const QJsonObject progress =
        root.value(u"course_progress").toObject().value(u"es-tr").toObject();
    QCOMPARE(progress.value(u"word_progress").toObject().size(), course()->words.size());
    QCOMPARE(progress.value(u"rewarded"), root.value(u"rewarded"));
    QCOMPARE(progress.value(u"round_number").toDouble(), 3.0);
}

// The repair report must stay empty for what the game itself writes, or support staff would
// chase false alarms.
void TestProfileFile::clean_file_restores_without_repairs()
{
    for (bool full : {false, true}) {
        Profile p = fresh();
        if (full)
            fill(p);
        QVERIFY(p.store());
        Profile back = fresh();
        QVERIFY(back.restore());
        QVERIFY2(back.repaired.isEmpty(), qPrintable(back.repaired.join(u"; "_qs)));
    }
}

// A save written before the listening setting existed: it reads exactly as the same save with
// the setting off, with nothing to repair, and the setting on changes that one field only.
void TestProfileFile::save_without_listening_mode_reads_as_before()
{
    const QByteArray old =
        read(QStringLiteral(KOLVEY_TEST_DATA "/profiles/corpus/learning_language_entry.json"));
    QJsonObject root = QJsonDocument::fromJson(old).object();
    QVERIFY(!root.isEmpty() && !root.contains(u"listening_mode"_qs));
    const Profile before = restore_from(root);
    QVERIFY(!before.load_warning);
    QVERIFY(!before.listening_mode);
    QVERIFY2(!before.repaired.join(u'\n').contains(u"listening_mode"_qs),
             qPrintable(before.repaired.join(u"; "_qs)));
    QVERIFY(!before.completed.isEmpty());

    for (bool on : {false, true}) {
        root.insert(u"listening_mode"_qs, on);
        const Profile with = restore_from(root);
        QCOMPARE(with.listening_mode, on);
        QCOMPARE(with.repaired, before.repaired);
        QJsonObject written = with.to_json();
        QCOMPARE(written.take(u"listening_mode"_qs).toBool(), on);
        QJsonObject expected = before.to_json();
        expected.remove(u"listening_mode"_qs);
        QCOMPARE(written, expected);
    }
}

// An old save has no log: it reads with an empty one and nothing to repair, and writes none back.
// A log longer than the bound keeps its newest days, in the file and as days are added.
void TestProfileFile::daily_log_is_optional_and_bounded()
{
    const QByteArray old =
        read(QStringLiteral(KOLVEY_TEST_DATA "/profiles/corpus/learning_language_entry.json"));
    QJsonObject root = QJsonDocument::fromJson(old).object();
    QVERIFY(!root.isEmpty() && !root.contains(u"daily_log"_qs));
    const Profile before = restore_from(root);
    QVERIFY(!before.load_warning);
    QVERIFY(before.daily_log.isEmpty());
    QVERIFY2(!before.repaired.join(u'\n').contains(u"daily_log"_qs),
             qPrintable(before.repaired.join(u"; "_qs)));
    QVERIFY(!before.to_json().contains(u"daily_log"_qs));

    const QDate first(2025, 1, 1);
    QJsonArray days;
    for (int i = 0; i < 400; ++i)
        days.append(QJsonObject{{u"day"_qs, first.addDays(i).toString(Qt::ISODate)},
                                {u"points"_qs, i},
                                {u"first_tries"_qs, 2},
                                {u"first_right"_qs, 1}});
    root.insert(u"daily_log"_qs, days);
    Profile long_log = restore_from(root);
    QCOMPARE(long_log.daily_log.size(), Profile::MAX_LOG_DAYS);
    QCOMPARE(long_log.daily_log.constFirst().day, first.addDays(400 - Profile::MAX_LOG_DAYS));
    QCOMPARE(long_log.daily_log.constLast().points, 399);

    // A new day pushes out the oldest; the same day adds up; an earlier day is left alone.
    const QDate next = first.addDays(400);
    long_log.log_day(next, 10, 1, 1);
    long_log.log_day(next, 5, 1, 0);
    long_log.log_day(first.addDays(398), 50, 1, 1);
    QCOMPARE(long_log.daily_log.size(), Profile::MAX_LOG_DAYS);
    QCOMPARE(long_log.daily_log.constFirst().day, first.addDays(401 - Profile::MAX_LOG_DAYS));
    QCOMPARE(long_log.daily_log.constLast(), (DayRecord{next, 15, 2, 1}));
    QCOMPARE(long_log.daily_log.at(long_log.daily_log.size() - 3).points, 398);

    QVERIFY(long_log.store());
    Profile back = fresh();
    QVERIFY(back.restore());
    QCOMPARE(back.daily_log, long_log.daily_log);
    QVERIFY2(back.repaired.isEmpty(), qPrintable(back.repaired.join(u"; "_qs)));
}

void TestProfileFile::daily_log_records_are_checked_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("noted");
    const QByteArray good = R"({"day":"2026-03-01","points":20,"first_tries":3,"first_right":2})";
    QTest::newRow("good") << "[" + good + "]" << 1 << false;
    QTest::newRow("not a list") << QByteArray(R"({"day":"2026-03-01"})") << 0 << true;
    QTest::newRow("impossible day")
        << QByteArray(R"([{"day":"2026-02-30","points":1,"first_tries":0,"first_right":0}])") << 0
        << true;
    QTest::newRow("more right than tried")
        << "[" + good + R"(,{"day":"2026-03-02","points":1,"first_tries":1,"first_right":2}])" << 1
        << true;
    QTest::newRow("negative points")
        << QByteArray(R"([{"day":"2026-03-02","points":-5,"first_tries":0,"first_right":0}])") << 0
        << true;
    QTest::newRow("missing count")
        << QByteArray(R"([{"day":"2026-03-02","points":5,"first_tries":1}])") << 0 << true;
    QTest::newRow("text for a number")
        << QByteArray(R"([{"day":"2026-03-02","points":"5","first_tries":0,"first_right":0}])") << 0
        << true;
    QTest::newRow("day twice") << "[" + good + "," + good + "]" << 1 << true;
}

void TestProfileFile::daily_log_records_are_checked()
{
    QFETCH(QByteArray, log);
    QFETCH(int, kept);
    QFETCH(bool, noted);
    QJsonObject root = base_file();
    root.insert(u"daily_log"_qs,
                QJsonDocument::fromJson("{\"v\":" + log + "}").object().value(u"v"));
    const Profile p = restore_from(root);
    QVERIFY(!p.load_warning);
    QCOMPARE(p.daily_log.size(), kept);
    QCOMPARE(p.repaired.join(u'\n').contains(u"daily_log"_qs), noted);
    // The rest of the file reads as it would without a log.
    QCOMPARE(p.points(), restore_from(base_file()).points());
}

void TestProfileFile::missing_file_changes_nothing()
{
    Profile p = fresh();
    QVERIFY(!p.restore());
    QVERIFY(!p.load_warning);
    QCOMPARE(p.to_json(), fresh().to_json());
}

void TestProfileFile::unusable_file_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("{\"schema\":1,\"chapter\":");
    QTest::newRow("array") << QByteArray("[1,2,3]");
    QTest::newRow("schema 2") << QByteArray("{\"schema\":2,\"chapter\":5}");
    QTest::newRow("schema as text") << QByteArray("{\"schema\":\"1\"}");
    QTest::newRow("no schema") << QByteArray("{\"chapter\":5}");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
}

// An unusable file leaves the defaults and raises the warning; the next store replaces it but
// keeps its bytes beside it, so a damaged or newer file is not lost without a trace.
void TestProfileFile::unusable_file()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(write(save_path(), bytes));
    Profile p = fresh();
    QVERIFY(!p.restore());
    QVERIFY(p.load_warning);
    QCOMPARE(p.to_json(), fresh().to_json());

    p.answer_attempt(u"market"_qs, 0, true);
    QVERIFY(p.store());
    QCOMPARE(read(save_path() + u".unreadable"_qs), bytes);
    Profile back = fresh();
    QVERIFY(back.restore());
    QCOMPARE(back.points(), 10);
}

void TestProfileFile::special_file_in_place_of_the_save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO without a writer") << u"fifo"_qs;
    QTest::newRow("link to /dev/zero") << u"zero"_qs;
    QTest::newRow("folder") << u"folder"_qs;
    QTest::newRow("larger than any save") << u"large"_qs;
}

// Catches a restore that opens a FIFO (waiting for ever for a writer), reads /dev/zero until
// memory runs out (its size reads as 0), or reads a huge file whole. Each is an unusable file:
// warning, defaults, and the next store puts a real save file in its place.
void TestProfileFile::special_file_in_place_of_the_save()
{
    QFETCH(QString, kind);
    QDir().mkpath(QFileInfo(save_path()).absolutePath());
    const QByteArray name = QFile::encodeName(save_path());
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind == u"zero")
        QVERIFY(QFile::link(u"/dev/zero"_qs, save_path()));
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(save_path()));
    else
        QVERIFY(write(save_path(), QByteArray(17 << 20, ' ') + "{\"schema\":1}"));

    Profile p = fresh();
    QVERIFY(!p.restore());
    QVERIFY(p.load_warning);
    QCOMPARE(p.to_json(), fresh().to_json());
    if (kind == u"folder")
        return; // a folder is not replaced by a file; the store fails and says so
    p.answer_attempt(u"market"_qs, 0, true);
    QVERIFY(p.store());
    QVERIFY(!QFileInfo::exists(save_path() + u".unreadable"_qs)); // nothing readable to keep
    Profile back = fresh();
    QVERIFY(back.restore());
    QCOMPARE(back.points(), 10);
}

// Catches a second unusable file (say from a newer version, after a first damaged one) being
// written over the copy kept before, and a kept set that grows without end.
void TestProfileFile::each_unusable_file_is_kept_under_its_own_name()
{
    const QString kept = save_path() + u".unreadable"_qs;
    QList<QByteArray> files;
    for (int n = 0; n < 11; ++n) {
        files << QByteArray("{\"schema\":") + QByteArray::number(2 + n) + "}";
        QVERIFY(write(save_path(), files.last()));
        Profile p = fresh();
        QVERIFY(!p.restore());
        QVERIFY(p.store());
        QVERIFY(p.store()); // a second store of the same profile keeps nothing more
        // Each kept file ages by the order it came in, so that "the oldest goes" can be seen.
        const QDir folder(QFileInfo(kept).absolutePath());
        for (const QString &name : folder.entryList({u"profile.json.unreadable*"_qs})) {
            QFile f(folder.filePath(name));
            const int order = int(files.indexOf(read(f.fileName())));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-100 + order),
                                  QFileDevice::FileModificationTime));
        }
    }
    QStringList names =
        QDir(QFileInfo(kept).absolutePath()).entryList({u"profile.json.unreadable*"_qs});
    QCOMPARE(names.size(), 8);
    QSet<QByteArray> contents;
    for (const QString &name : std::as_const(names))
        contents << read(QFileInfo(kept).absolutePath() + u'/' + name);
    // The eight newest are kept; the three oldest made room.
    for (int n = 0; n < 11; ++n)
        QCOMPARE(contents.contains(files.at(n)), n >= 3);
    QCOMPARE(read(kept + u".2"_qs), files.at(9));

    // The same unusable bytes met again are not stored a second time.
    QVERIFY(write(save_path(), files.last()));
    Profile again = fresh();
    QVERIFY(!again.restore());
    QVERIFY(again.store());
    QCOMPARE(
        QDir(QFileInfo(kept).absolutePath()).entryList({u"profile.json.unreadable*"_qs}).size(), 8);
}

void TestProfileFile::scalar_fields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("repair"); // whether the repair report must name the key
    const auto row = [](const char *name, const char *key, const char *value, const char *field,
                        QVariant expected, bool repair = true) {
        QTest::newRow(name) << QString::fromUtf8(key) << QByteArray(value)
                            << QString::fromUtf8(field) << expected << repair;
    };
    row("speech level above 1", "speech_level", "1.7", "speech_level", 1.0);
    row("speech level below 0", "speech_level", "-0.2", "speech_level", 0.0);
    row("speech level text", "speech_level", "\"loud\"", "speech_level", 0.85);
    row("speech level absent", "speech_level", "absent", "speech_level", 0.85);
    row("speech off", "speech_enabled", "false", "speech_enabled", false, false);
    row("speech 0 is not false", "speech_enabled", "0", "speech_enabled", true);
    row("speech null", "speech_enabled", "null", "speech_enabled", true);
    // A save from before the listening setting has no such key: off, and no repair to report.
    row("listening absent", "listening_mode", "absent", "listening_mode", false, false);
    row("listening on", "listening_mode", "true", "listening_mode", true, false);
    row("listening as 1", "listening_mode", "1", "listening_mode", false);
    row("listening null", "listening_mode", "null", "listening_mode", false);
    row("age fractional", "declared_age", "17.5", "declared_age", 0);
    row("age kept", "declared_age", "17", "declared_age", 17, false);
    row("age 120", "declared_age", "120", "declared_age", 120, false);
    row("age 121", "declared_age", "121", "declared_age", 0);
    row("age text", "declared_age", "\"17\"", "declared_age", 0);
    row("birth date kept", "birth_date", "\"2010-03-05\"", "birth_date", u"2010-03-05"_qs, false);
    row("birth date absent", "birth_date", "absent", "birth_date", QString(), false);
    row("birth date impossible", "birth_date", "\"2010-02-30\"", "birth_date", QString());
    row("birth date number", "birth_date", "20100305", "birth_date", QString());
    row("avatar above", "avatar", "55", "avatar", 39);
    row("avatar below", "avatar", "-3", "avatar", 0);
    row("avatar whole part", "avatar", "12.7", "avatar", 12);
    row("avatar text", "avatar", "\"7\"", "avatar", 0);
    row("avatar huge", "avatar", "1e300", "avatar", 39);
    row("language tr", "language", "\"tr\"", "language", u"tr"_qs, false);
    row("language other", "language", "\"de\"", "language", u"tr"_qs);
    row("language number", "language", "5", "language", u"tr"_qs);
    row("language absent", "language", "absent", "language", u"es"_qs);
    row("learning unsupported", "learning_language", "\"en\"", "pair", u"es-tr"_qs);
    row("meaning not text", "meaning_language", "5", "pair", u"es-tr"_qs);
    row("flag as text", "chapter5_unlocked", "\"true\"", "chapter5_unlocked", false);
    row("flag as 1", "chapter5_unlocked", "1", "chapter5_unlocked", false);
    row("flag true", "chapter5_unlocked", "true", "chapter5_unlocked", true, false);
    row("chapter whole part", "chapter", "2.9", "chapter", 2);
    row("chapter 0", "chapter", "0", "chapter", 1);
    row("chapter text", "chapter", "\"3\"", "chapter", 1);
    row("round 0", "course_progress/es-tr/round_number", "0", "round_number", 1);
    row("round huge", "course_progress/es-tr/round_number", "2e9", "round_number", 1000000);
    row("round text", "course_progress/es-tr/round_number", "\"4\"", "round_number", 1);
    row("banked negative", "course_progress/es-tr/previous_round_points", "-5",
        "previous_round_points", qint64(0));
    row("banked huge", "course_progress/es-tr/previous_round_points", "1e300",
        "previous_round_points", Profile::MAX_COUNT);
    row("legacy above", "course_progress/es-tr/legacy_points", "500", "legacy_points", 120);
    row("legacy text", "course_progress/es-tr/legacy_points", "\"90\"", "legacy_points", 0);
    row("tick negative", "course_progress/es-tr/word_tick", "-1", "word_tick", qint64(0));
    row("last word number", "course_progress/es-tr/last_word", "7", "last_word", u"7"_qs);
    row("last word absent", "course_progress/es-tr/last_word", "absent", "last_word", QString());
}

// Every field falls back or is clamped on its own; the rest of the file is still read.
void TestProfileFile::scalar_fields()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QJsonObject root = base_file();
    set_path(root, key.split(u'/'), json_value(value));
    if (key == u"chapter")
        root.insert(u"chapter3_unlocked"_qs, true);
    const Profile p = restore_from(root);
    QVERIFY(!p.load_warning);
    QCOMPARE(scalar(p, field), expected);
    // The rest of the file came through.
    QCOMPARE(p.rewarded, QStringList{u"museum:0"_qs});
    QCOMPARE(p.discovery_state(u"cake"_qs), 1);
    QFETCH(bool, repair);
    const QString named = key.split(u'/').last() == u"meaning_language" ? u"learning_language"_qs
                                                                        : key.split(u'/').last();
    QCOMPARE(p.repaired.join(u'\n').contains(named + u": "_qs), repair);
}

void TestProfileFile::lists_keep_known_entries_in_order()
{
    QJsonObject root = base_file();
    QJsonObject progress = root.value(u"course_progress").toObject().value(u"es-tr").toObject();
    progress.insert(u"completed"_qs,
                    QJsonArray{u"bus"_qs, u"nowhere"_qs, 3, u"market"_qs, u"bus"_qs});
    progress.insert(u"learned"_qs, QJsonArray{u"vapur"_qs, u"uçak"_qs, u"merhaba"_qs, u"vapur"_qs,
                                              u"iyi günler"_qs});
    progress.insert(u"word_rewards"_qs, QJsonArray{u"çarşı"_qs, u"bogus"_qs, u"elma"_qs});
    progress.insert(u"discovery_rewards"_qs, u"cake"_qs);
    root.insert(u"course_progress"_qs, QJsonObject{{u"es-tr"_qs, progress}});
    const Profile p = restore_from(root);
    QCOMPARE(p.completed, (QStringList{u"bus"_qs, u"market"_qs}));
    // A glossary key with a space still counts as a glossary word.
    QCOMPARE(p.learned, (QStringList{u"vapur"_qs, u"merhaba"_qs, u"iyi günler"_qs}));
    // Word rewards come back in the word list's order.
    QCOMPARE(p.word_rewards, (QStringList{u"elma"_qs, u"çarşı"_qs}));
    QVERIFY(p.discovery_rewards.isEmpty());
    QCOMPARE(p.points(), 10 + 2 * 5);
}

void TestProfileFile::steps_and_answers_are_validated_per_question()
{
    QJsonObject root = base_file();
    QJsonObject progress = root.value(u"course_progress").toObject().value(u"es-tr").toObject();
    progress.insert(u"steps"_qs, QJsonObject{{u"market"_qs, 7},
                                             {u"cafe"_qs, u"x"_qs},
                                             {u"salon"_qs, 1.5},
                                             {u"bogus"_qs, 2},
                                             {u"bus"_qs, -1}});
    progress.insert(u"attempts"_qs, QJsonObject{{u"market:0"_qs, 0},
                                                {u"market:1"_qs, 12000},
                                                {u"market:2"_qs, 2.5},
                                                {u"nope:0"_qs, 3},
                                                {u"cafe:3"_qs, 1},
                                                {u"cafe:0"_qs, u"2"_qs}});
    // Rewards in any order come back in course order, each with at least one attempt.
    progress.insert(u"rewarded"_qs,
                    QJsonArray{u"museum:0"_qs, u"cafe:1"_qs, u"nope:1"_qs, u"market:0"_qs});
    root.insert(u"course_progress"_qs, QJsonObject{{u"es-tr"_qs, progress}});
    const Profile p = restore_from(root);

    QCOMPARE(p.steps.value(u"market"_qs), 3);
    QVERIFY(!p.steps.contains(u"cafe"_qs));
    QCOMPARE(p.steps.value(u"salon"_qs), 1);
    QCOMPARE(p.steps.value(u"bus"_qs), 0);
    QCOMPARE(p.steps.value(u"shambles_stop"_qs, -1), 0);
    QVERIFY(!p.steps.contains(u"bogus"_qs));
    QCOMPARE(p.steps.size(), 31);

    QCOMPARE(p.attempts.value(u"market:0"_qs), 1); // rewarded, so at least 1
    QCOMPARE(p.attempts.value(u"market:1"_qs), 9999);
    QCOMPARE(p.attempts.value(u"market:2"_qs), 2);
    QCOMPARE(p.attempts.value(u"cafe:1"_qs), 1);
    QVERIFY(!p.attempts.contains(u"cafe:0"_qs));
    QVERIFY(!p.attempts.contains(u"nope:0"_qs));
    QVERIFY(!p.attempts.contains(u"cafe:3"_qs));
    QCOMPARE(p.rewarded, (QStringList{u"market:0"_qs, u"cafe:1"_qs, u"museum:0"_qs}));
    QVERIFY(p.repaired.join(u' ').contains(u"steps"_qs));
    QVERIFY(p.repaired.join(u' ').contains(u"attempts"_qs));
}

void TestProfileFile::answers_of_a_file_without_attempts_follow_the_steps()
{
    QJsonObject root = base_file();
    QJsonObject progress = root.value(u"course_progress").toObject().value(u"es-tr").toObject();
    progress.remove(u"attempts"_qs);
    progress.insert(u"steps"_qs, QJsonObject{{u"cafe"_qs, 2}, {u"market"_qs, 0}});
    root.insert(u"course_progress"_qs, QJsonObject{{u"es-tr"_qs, progress}});
    const Profile p = restore_from(root);
    QCOMPARE(p.attempts.value(u"cafe:0"_qs), 1);
    QCOMPARE(p.attempts.value(u"cafe:1"_qs), 1);
    QVERIFY(!p.attempts.contains(u"cafe:2"_qs));
    QCOMPARE(p.attempts.value(u"museum:0"_qs), 1); // from "rewarded"
    QCOMPARE(p.attempts.size(), 3);
}

void TestProfileFile::quest_states_are_repaired_data()
{
    QTest::addColumn<QString>("quest");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("rewarded");
    QTest::addColumn<int>("expected"); // −1: no entry
    // A finished quest without its reward is reopened where it can be finished again.
    QTest::newRow("apples 3") << u"apples"_qs << QByteArray("3") << false << 2;
    QTest::newRow("park 3") << u"park"_qs << QByteArray("3") << false << 2;
    QTest::newRow("deliver 3") << u"scarf_fetch"_qs << QByteArray("3") << false << 2;
    QTest::newRow("one stage 3") << u"cake"_qs << QByteArray("3") << false << 1;
    QTest::newRow("board 3") << u"harbour_lunch"_qs << QByteArray("3") << false << 1;
    QTest::newRow("rewarded is finished") << u"cake"_qs << QByteArray("1") << true << 3;
    QTest::newRow("state above") << u"bread_run"_qs << QByteArray("9") << false << 2;
    QTest::newRow("state below") << u"cake"_qs << QByteArray("-2") << false << 0;
    QTest::newRow("state text") << u"cake"_qs << QByteArray("\"1\"") << false << -1;
    // The points must survive a damaged state beside them.
    QTest::newRow("state text, rewarded") << u"cake"_qs << QByteArray("\"1\"") << true << 3;
    QTest::newRow("absent") << u"cake"_qs << QByteArray("absent") << false << 0;
    // A one-stage quest is never picked up: stored at 2 it could neither be accepted nor
    // finished again, so it goes back to accepted. Two-stage quests keep their 2.
    QTest::newRow("one stage 2") << u"cake"_qs << QByteArray("2") << false << 1;
    QTest::newRow("board 2") << u"harbour_lunch"_qs << QByteArray("2") << false << 1;
    QTest::newRow("deliver 2") << u"scarf_fetch"_qs << QByteArray("2") << false << 2;
    QTest::newRow("park 2") << u"park"_qs << QByteArray("2") << false << 2;
}

void TestProfileFile::quest_states_are_repaired()
{
    QFETCH(QString, quest);
    QFETCH(QByteArray, stored);
    QFETCH(bool, rewarded);
    QFETCH(int, expected);
    QJsonObject root = base_file();
    QJsonObject states{{u"unknown_quest"_qs, 2}};
    if (stored != "absent")
        states.insert(quest, json_value(stored));
    set_path(root, {u"course_progress"_qs, u"es-tr"_qs, u"discovery"_qs}, states);
    set_path(root, {u"course_progress"_qs, u"es-tr"_qs, u"discovery_rewards"_qs},
             rewarded ? QJsonArray{quest} : QJsonArray{});
    const Profile p = restore_from(root);
    QCOMPARE(p.discovery.contains(quest) ? p.discovery.value(quest) : -1, expected);
    QVERIFY(!p.discovery.contains(u"unknown_quest"_qs));
    QCOMPARE(p.discovery.size(), course()->quest_ids.size() - (expected < 0 ? 1 : 0));
    QCOMPARE(p.discovery_rewards.contains(quest), rewarded);
    // The repair of a one-stage quest names the quest.
    const bool one_stage_repair = stored == "2" && expected == 1;
    QCOMPARE(p.repaired.filter(u'"' + quest + u'"').size(), one_stage_repair ? 1 : 0);
    if (one_stage_repair) {
        Profile again = p;
        QVERIFY(again.finish_discovery(quest));
    }
}

void TestProfileFile::word_progress_keeps_listed_words()
{
    QJsonObject root = base_file();
    set_path(root, {u"course_progress"_qs, u"es-tr"_qs, u"word_progress"_qs},
             QJsonObject{{u"elma"_qs, QJsonObject{{u"correct"_qs, 9}, {u"due"_qs, -4}}},
                         {u"merhaba"_qs, 5},
                         {u"çay"_qs, QJsonObject{{u"correct"_qs, u"2"_qs}, {u"due"_qs, 12.8}}},
                         {u"bogus"_qs, QJsonObject{{u"correct"_qs, 1}, {u"due"_qs, 1}}}});
    const Profile p = restore_from(root);
    QCOMPARE(p.word_progress.value(u"elma"_qs), (WordEntry{3, 0}));
    QVERIFY(!p.word_progress.contains(u"merhaba"_qs));
    QCOMPARE(p.word_progress.value(u"çay"_qs), (WordEntry{0, 12}));
    QCOMPARE(p.word_progress.value(u"ekmek"_qs), (WordEntry{0, 0}));
    QVERIFY(!p.word_progress.contains(u"bogus"_qs));
    QCOMPARE(p.word_progress.size(), course()->words.size() - 1);
}

void TestProfileFile::first_format_file_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("legacy");
    QTest::newRow("plain") << QByteArray() << 120;
    // With "rewarded" present the file already counts its points per question.
    QTest::newRow("with rewarded") << QByteArray(",\"rewarded\":[\"market:0\"]") << 0;
    QTest::newRow("with legacy points") << QByteArray(",\"legacy_points\":45") << 45;
}

// A file of the first generation: no "course_progress", the progress at the top level.
void TestProfileFile::first_format_file()
{
    QFETCH(QByteArray, extra);
    QFETCH(int, legacy);
    QVERIFY(write(save_path(), "{\"schema\":1,\"chapter\":2,\"language\":\"tr\","
                               "\"completed\":[\"market\",\"cafe\",\"salon\",\"bus\"],"
                               "\"steps\":{\"market\":3,\"cafe\":3,\"salon\":3,\"bus\":3},"
                               "\"learned\":[\"elma\"]" +
                                   extra + "}"));
    Profile p = fresh();
    QVERIFY(p.restore());
    QCOMPARE(p.legacy_points, legacy);
    QCOMPARE(p.completed, Content::chapter_ids(1));
    QCOMPARE(p.round_number, 1);
    QCOMPARE(p.learned, QStringList{u"elma"_qs});
    for (const QString &venue : Content::chapter_ids(1))
        for (int step = 0; step < 3; ++step)
            QCOMPARE(p.attempts.value(Profile::question_key(venue, step)), 1);
    QCOMPARE(p.chapter, 2);
    QVERIFY(p.chapter2_unlocked);
    const qint64 points = p.points();

    QVERIFY(p.store());
    const QJsonObject stored = QJsonDocument::fromJson(read(save_path())).object();
    QVERIFY(stored.value(u"course_progress").toObject().value(u"es-tr").isObject());
    Profile again = fresh();
    QVERIFY(again.restore());
    QCOMPARE(again.points(), points);
    QCOMPARE(again.legacy_points, legacy);
}

void TestProfileFile::progress_kept_under_the_learning_language_data()
{
    QTest::addColumn<QJsonValue>("own");     // the "es-tr" entry; undefined: absent
    QTest::addColumn<bool>("from_learning"); // the "tr" entry is used
    QTest::newRow("pair entry missing") << QJsonValue(QJsonValue::Undefined) << true;
    // Only a missing entry is stood in for: a damaged one makes the file first format.
    QTest::newRow("pair entry not an object") << QJsonValue(5) << false;
    QTest::newRow("pair entry an array") << QJsonValue(QJsonArray{1}) << false;
}

void TestProfileFile::progress_kept_under_the_learning_language()
{
    QFETCH(QJsonValue, own);
    QFETCH(bool, from_learning);
    QJsonObject root = base_file();
    const QJsonValue progress = root.value(u"course_progress").toObject().value(u"es-tr");
    QJsonObject all{{u"tr"_qs, progress}};
    if (!own.isUndefined())
        all.insert(u"es-tr"_qs, own);
    root.insert(u"course_progress"_qs, all);
    // The top-level copy differs, to tell which one was read.
    root.insert(u"rewarded"_qs, QJsonArray{u"market:1"_qs});
    Profile p = restore_from(root);
    if (!from_learning) {
        QCOMPARE(p.rewarded, QStringList{u"market:1"_qs});
        QVERIFY(!p.repaired.filter(u"first format"_qs).isEmpty());
        return;
    }
    QCOMPARE(p.rewarded, QStringList{u"museum:0"_qs});
    // Written back under the pair's id only.
    QVERIFY(p.store());
    const QJsonObject stored =
        QJsonDocument::fromJson(read(save_path())).object().value(u"course_progress").toObject();
    QCOMPARE(stored.keys(), QStringList{u"es-tr"_qs});
    QCOMPARE(stored.value(u"es-tr").toObject().value(u"rewarded").toArray(),
             QJsonArray{u"museum:0"_qs});
}

void TestProfileFile::other_pairs_ride_along()
{
    QJsonObject root = base_file();
    QJsonObject all = root.value(u"course_progress").toObject();
    const QJsonObject other{{u"completed"_qs, QJsonArray{u"x"_qs}}};
    all.insert(u"en-de"_qs, other);
    all.insert(u"junk"_qs, 5);
    root.insert(u"course_progress"_qs, all);
    Profile p = restore_from(root);
    QVERIFY(p.store());
    const QJsonObject stored =
        QJsonDocument::fromJson(read(save_path())).object().value(u"course_progress").toObject();
    QCOMPARE(stored.value(u"en-de"), QJsonValue(other));
    QVERIFY(!stored.contains(u"junk"_qs));
}

// A profile created before the course is loaded would restore without its quests, words and
// notebook; storing that must not overwrite the file.
void TestProfileFile::without_a_course_the_file_is_never_overwritten()
{
    Profile full = fresh();
    fill(full);
    QVERIFY(full.store());
    const QByteArray before = read(save_path());
    Profile early(save_path(), ProfileCourse::from_json({}, {}));
    QVERIFY(early.restore());
    QVERIFY(!early.store());
    QVERIFY(early.save_error);
    QCOMPARE(read(save_path()), before);
}

void TestProfileFile::chapter_falls_back_to_an_open_one_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QList<int>>("open");
    QTest::addColumn<int>("expected");
    // A closed harbour falls back past the garden to chapter 3, never into the garden.
    QTest::newRow("5 closed, 3 open") << 5 << QList<int>{2, 3} << 3;
    QTest::newRow("5 closed, garden open") << 5 << QList<int>{2, 3, 4} << 3;
    QTest::newRow("7 with 2 and 3") << 7 << QList<int>{2, 3} << 3;
    QTest::newRow("8 with 2 to 5") << 8 << QList<int>{2, 3, 4, 5} << 5;
    QTest::newRow("garden closed") << 4 << QList<int>{2, 3} << 3;
    QTest::newRow("garden open") << 4 << QList<int>{2, 3, 4} << 4;
    QTest::newRow("6 open") << 6 << QList<int>{6} << 6;
    QTest::newRow("3 closed") << 3 << QList<int>{2} << 2;
    QTest::newRow("nothing open") << 8 << QList<int>{} << 1;
    QTest::newRow("above 8") << 12 << QList<int>{2, 3, 4, 5, 6, 7, 8} << 8;
}

void TestProfileFile::chapter_falls_back_to_an_open_one()
{
    QFETCH(int, chapter);
    QFETCH(QList<int>, open);
    QFETCH(int, expected);
    QJsonObject root = base_file();
    root.insert(u"chapter"_qs, chapter);
    for (int n = 2; n <= 8; ++n)
        root.insert(u"chapter%1_unlocked"_qs.arg(n), open.contains(n));
    const Profile p = restore_from(root);
    QCOMPARE(p.chapter, expected);
}

void TestProfileFile::failed_store_leaves_the_previous_file_data()
{
    QTest::addColumn<QString>("blocker");
    // A file where the folder should be: the folder cannot be created.
    QTest::newRow("folder") << u"folder"_qs;
    // A folder where the temporary file should be: it cannot be opened.
    QTest::newRow("temporary") << u"temporary"_qs;
    // A non-empty folder where the save file is: the rename fails.
    QTest::newRow("rename") << u"rename"_qs;
}

void TestProfileFile::failed_store_leaves_the_previous_file()
{
    QFETCH(QString, blocker);
    QString path = save_path();
    QString previous; // a file whose bytes must survive
    if (blocker == u"folder") {
        QVERIFY(write(dir->filePath(u"save"_qs), "not a folder"));
        previous = dir->filePath(u"save"_qs);
    } else if (blocker == u"temporary") {
        QVERIFY(write(path, "{\"schema\":1,\"chapter\":1}"));
        QVERIFY(QDir().mkpath(path + u".tmp"_qs));
        previous = path;
    } else {
        QVERIFY(write(path + u"/inside"_qs, "kept"));
        previous = path + u"/inside"_qs;
    }
    const QByteArray before = read(previous);

    Profile p(path, course());
    p.answer_attempt(u"market"_qs, 0, true);
    QVERIFY(!p.store());
    QVERIFY(p.save_error);
    QCOMPARE(read(previous), before);
    // The profile in memory is unchanged.
    QCOMPARE(p.points(), 10);

    // Once the obstacle is gone the next store succeeds and clears the flag.
    if (blocker == u"folder")
        QFile::remove(previous);
    else if (blocker == u"temporary")
        QDir(path + u".tmp"_qs).removeRecursively();
    else
        QDir(path).removeRecursively();
    QVERIFY(p.store());
    QVERIFY(!p.save_error);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profile_file.moc"
