#include "profile.h"

#include "content/avatars.h"
#include "content/birth_date.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/languages.h"
#include "platform/files.h"
#include "platform/save_writer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A save file is a few kilobytes; anything far larger is not one of ours and is not parsed.
constexpr qint64 MAX_FILE_BYTES = Files::SAVE_LIMIT;

const char *const MISSING = "missing";
const char *const WRONG_TYPE = "wrong type";
const char *const OUT_OF_RANGE = "out of range";
const char *const UNKNOWN_DROPPED = "unknown or repeated entries dropped";

// The 96 question keys of the course, venue by venue in course order.
const QStringList &question_keys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const QString &venue : Content::all_ids())
            for (int step = 0; step < 3; ++step)
                out << Profile::question_key(venue, step);
        return out;
    }();
    return keys;
}

const QSet<QString> &question_key_set()
{
    static const QSet<QString> keys(question_keys().begin(), question_keys().end());
    return keys;
}

const QSet<QString> &venue_set()
{
    static const QSet<QString> ids = [] {
        const QStringList all = Content::all_ids();
        return QSet<QString>(all.begin(), all.end());
    }();
    return ids;
}

QString venue_of(const QString &question)
{
    const qsizetype colon = question.indexOf(u':');
    return colon < 0 ? question : question.left(colon);
}

// The whole part of a JSON number clamped into lo … hi.
qint64 whole_in(const QJsonValue &v, qint64 lo, qint64 hi)
{
    const double d = std::trunc(v.toDouble());
    if (!(d >= double(lo)))
        return lo;
    if (d >= double(hi))
        return hi;
    return qint64(d);
}

bool in_range(const QJsonValue &v, double lo, double hi)
{
    const double d = v.toDouble();
    return d >= lo && d <= hi && d == std::trunc(d);
}

QJsonObject word_object(const WordEntry &e)
{
    return QJsonObject{{QStringLiteral("correct"), e.correct},
                       {QStringLiteral("due"), double(e.due)}};
}

// A word entry from stored JSON: "correct" 0 to 3 and "due" at least 0, each 0 when unusable.
// Sets `exact` to whether the stored entry held exactly these two values.
WordEntry word_entry(const QJsonObject &o, bool *exact = nullptr)
{
    WordEntry e;
    const QJsonValue correct = o.value(QLatin1String("correct")),
                     due = o.value(QLatin1String("due"));
    e.correct = correct.isDouble() ? int(whole_in(correct, 0, 3)) : 0;
    e.due = due.isDouble() ? whole_in(due, 0, Profile::MAX_COUNT) : 0;
    if (exact)
        *exact =
            o.size() == 2 && correct.toDouble() == e.correct && due.toDouble() == double(e.due);
    return e;
}

// The texts of a stored array, for membership tests.
QSet<QString> text_set(const QJsonValue &list)
{
    QSet<QString> out;
    for (const QJsonValue &v : list.toArray())
        if (v.isString())
            out.insert(v.toString());
    return out;
}

void append_new(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list << value;
}

} // namespace

Profile::Profile(QString path, std::shared_ptr<const ProfileCourse> course)
    : path(std::move(path))
    , facts(course ? std::move(course) : ProfileCourse::from_json({}, {}))
{
}

QString Profile::pair_id() const
{
    return meaning_language + u'-' + learning_language;
}

QString Profile::question_key(const QString &venue, int step)
{
    return venue + u':' + QString::number(step);
}

bool Profile::is_question_key(const QString &key) const
{
    return question_key_set().contains(key);
}

// --- scoring and rounds -----------------------------------------------------------------------

qint64 Profile::points() const
{
    qint64 total = legacy_points + previous_round_points +
                   qint64(QUESTION_POINTS) * rewarded.size() +
                   qint64(WORD_POINTS) * word_rewards.size();
    for (const QString &id : discovery_rewards)
        total += facts->quest_points(id);
    return total;
}

QString Profile::scoring_status(const QString &venue, int step) const
{
    const QString key = question_key(venue, step);
    if (completed.contains(venue) || rewarded.contains(key))
        return QStringLiteral("practice");
    if (attempts.contains(key))
        return QStringLiteral("retry");
    return QStringLiteral("first");
}

bool Profile::answer_attempt(const QString &venue, int step, bool correct)
{
    const QString key = question_key(venue, step);
    const bool first = !attempts.contains(key);
    attempts[key] = std::min(attempts.value(key, 0) + 1, MAX_ATTEMPTS);
    if (correct && first && !rewarded.contains(key) && !completed.contains(venue)) {
        rewarded << key;
        return true;
    }
    return false;
}

bool Profile::finish(const QString &venue)
{
    if (completed.contains(venue))
        return false;
    completed << venue;
    unlock_chapter_two();
    return true;
}

void Profile::remember(const QString &word)
{
    append_new(learned, word);
}

void Profile::start_round()
{
    previous_round_points =
        std::min(previous_round_points + qint64(QUESTION_POINTS) * rewarded.size(), MAX_COUNT);
    rewarded.clear();
    attempts.clear();
    steps.clear();
    completed.clear();
    round_number = std::min(round_number + 1, MAX_ROUND);
}

int Profile::completed_count() const
{
    return Content::completed_count(completed);
}

void Profile::log_day(const QDate &day, qint64 points, int first_tries, int first_right)
{
    if (!day.isValid() || (points <= 0 && first_tries <= 0))
        return;
    if (!daily_log.isEmpty() && daily_log.constLast().day > day)
        return;
    if (daily_log.isEmpty() || daily_log.constLast().day != day)
        daily_log.append(DayRecord{day});
    DayRecord &today = daily_log.last();
    today.points = std::min(today.points + std::max<qint64>(points, 0), MAX_COUNT);
    today.first_tries = std::min(today.first_tries + std::max(first_tries, 0), MAX_ATTEMPTS);
    today.first_right = std::min(today.first_right + std::max(first_right, 0), today.first_tries);
    while (daily_log.size() > MAX_LOG_DAYS)
        daily_log.removeFirst();
}

// --- discovery quests -------------------------------------------------------------------------

int Profile::discovery_state(const QString &id) const
{
    return discovery.value(id, 0);
}

bool Profile::two_stage(const QString &id) const
{
    return facts->two_stage(id);
}

bool Profile::accept_discovery(const QString &id)
{
    if (!facts->has_quest(id) || discovery_state(id) != 0)
        return false;
    discovery[id] = 1;
    return true;
}

bool Profile::finish_discovery(const QString &id)
{
    if (!facts->has_quest(id) || discovery_rewards.contains(id))
        return false;
    if (discovery_state(id) != (two_stage(id) ? 2 : 1))
        return false;
    discovery[id] = 3;
    discovery_rewards << id;
    return true;
}

// --- chapters ---------------------------------------------------------------------------------

namespace {
constexpr bool Profile::*UNLOCK_FLAGS[] = {
    &Profile::chapter2_unlocked, &Profile::chapter3_unlocked, &Profile::chapter4_unlocked,
    &Profile::chapter5_unlocked, &Profile::chapter6_unlocked, &Profile::chapter7_unlocked,
    &Profile::chapter8_unlocked,
};
} // namespace

bool Profile::unlocked(int n) const
{
    if (n == 1)
        return true;
    return n >= 2 && n <= 8 && this->*UNLOCK_FLAGS[n - 2];
}

void Profile::set_unlocked(int n)
{
    if (n >= 2 && n <= 8)
        this->*UNLOCK_FLAGS[n - 2] = true;
}

QList<int> Profile::unlocked_chapters() const
{
    QList<int> out;
    for (int n = 1; n <= 8; ++n)
        if (unlocked(n))
            out << n;
    return out;
}

void Profile::unlock_chapter_two()
{
    // A chapter opens when its prerequisite is open and all its venues are finished. The table
    // lists prerequisites before the chapters they open, so one pass settles the whole chain.
    for (const Chapter &c : Chapters::all())
        if (c.prerequisite != 0 && unlocked(c.prerequisite) &&
            Content::chapter_completed(completed, c.prerequisite))
            set_unlocked(c.number);
}

void Profile::fall_back_chapter()
{
    // From the highest chapter down, a chapter that is not open falls back to its prerequisite,
    // which the next steps check in turn (a closed harbour falls back past the garden).
    const QList<Chapter> &rows = Chapters::all();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (chapter == it->number && !unlocked(chapter) && it->prerequisite != 0)
            chapter = it->prerequisite;
}

// --- the save file ----------------------------------------------------------------------------

namespace {

// A compact JSON writer for the save file. The file is written after every answer, and building
// a QJsonObject tree only to serialise it costs several times more than the writing itself, so
// this writes straight into one buffer.
class JsonText {
public:
    explicit JsonText(qsizetype expected) { buffer.resize(expected); }

    JsonText &key(const char *name)
    {
        comma();
        put('"');
        put(name, qsizetype(std::strlen(name)));
        put("\":", 2);
        fresh = false;
        return *this;
    }
    JsonText &key(const QString &name)
    {
        comma();
        text(name);
        put(':');
        fresh = false;
        return *this;
    }
    void open(char bracket)
    {
        put(bracket);
        fresh = true;
    }
    // Opens an object or list as the next element of the list being written.
    void open_in_list(char bracket)
    {
        comma();
        open(bracket);
    }
    void close(char bracket)
    {
        put(bracket);
        fresh = false;
    }
    void value(qint64 n)
    {
        char *at = room(24);
        used = std::to_chars(at, at + 24, n).ptr - buffer.data();
    }
    void value(int n) { value(qint64(n)); }
    void value(bool b) { b ? put("true", 4) : put("false", 5); }
    void value(double d)
    {
        char *at = room(32);
        used = std::to_chars(at, at + 32, d).ptr - buffer.data();
    }
    void value(const QString &s) { text(s); }
    void value(const QStringList &list)
    {
        open('[');
        for (const QString &s : list) {
            comma();
            text(s);
            fresh = false;
        }
        close(']');
    }
    void value(const QMap<QString, int> &map)
    {
        open('{');
        for (auto it = map.begin(); it != map.end(); ++it)
            key(it.key()).value(it.value());
        close('}');
    }
    void value(const QMap<QString, WordEntry> &map)
    {
        open('{');
        for (auto it = map.begin(); it != map.end(); ++it) {
            key(it.key()).open('{');
            key("correct").value(it.value().correct);
            key("due").value(it.value().due);
            close('}');
        }
        close('}');
    }
    // Anything else (the progress of other pairs) goes through Qt's own writer.
    void value(const QJsonObject &o)
    {
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        put(text.constData(), text.size());
    }

    QByteArray take()
    {
        buffer.truncate(used);
        return std::move(buffer);
    }

private:
    // Room for `n` more bytes at the end of what is written; returns where they go.
    char *room(qsizetype n)
    {
        if (used + n > buffer.size())
            buffer.resize(std::max(buffer.size() * 2, used + n));
        return buffer.data() + used;
    }
    void put(char c)
    {
        *room(1) = c;
        ++used;
    }
    void put(const char *data, qsizetype n)
    {
        std::memcpy(room(n), data, size_t(n));
        used += n;
    }
    void comma()
    {
        if (!fresh)
            put(',');
    }
    // A JSON string: UTF-8, with quotes, backslashes and control characters escaped and a lone
    // surrogate written as U+FFFD.
    void text(const QString &s)
    {
        char *at = room(2 + 6 * s.size());
        *at++ = '"';
        const char16_t *p = reinterpret_cast<const char16_t *>(s.constData()), *end = p + s.size();
        while (p < end) {
            char32_t c = *p++;
            if (c < 0x80) {
                if (c == '"' || c == '\\') {
                    *at++ = '\\';
                    *at++ = char(c);
                } else if (c < 0x20) {
                    static const char HEX[] = "0123456789abcdef";
                    std::memcpy(at, "\\u00", 4);
                    at[4] = HEX[c >> 4];
                    at[5] = HEX[c & 15];
                    at += 6;
                } else {
                    *at++ = char(c);
                }
                continue;
            }
            if (c >= 0xd800 && c <= 0xdfff) {
                if (c <= 0xdbff && p < end && *p >= 0xdc00 && *p <= 0xdfff)
                    c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
                else
                    c = 0xfffd;
            }
            if (c < 0x800) {
                *at++ = char(0xc0 | (c >> 6));
            } else if (c < 0x10000) {
                *at++ = char(0xe0 | (c >> 12));
                *at++ = char(0x80 | ((c >> 6) & 0x3f));
            } else {
                *at++ = char(0xf0 | (c >> 18));
                *at++ = char(0x80 | ((c >> 12) & 0x3f));
                *at++ = char(0x80 | ((c >> 6) & 0x3f));
            }
            *at++ = char(0x80 | (c & 0x3f));
        }
        *at++ = '"';
        used = at - buffer.data();
    }

    QByteArray buffer;
    qsizetype used = 0;
    bool fresh = true;
};

} // namespace

QByteArray Profile::file_bytes() const
{
    JsonText json(4096 + 48 * (learned.size() + word_progress.size() + attempts.size()));
    json.open('{');
    json.key("schema").value(SCHEMA);
    json.key("chapter").value(chapter);
    for (int n = 2; n <= 8; ++n)
        json.key(QStringLiteral("chapter%1_unlocked").arg(n)).value(unlocked(n));
    json.key("language").value(language);
    json.key("declared_age").value(declared_age);
    if (!birth_date.isEmpty())
        json.key("birth_date").value(birth_date);
    json.key("learning_language").value(learning_language);
    json.key("meaning_language").value(meaning_language);
    json.key("avatar").value(avatar);
    json.key("speech_enabled").value(speech_enabled);
    json.key("speech_level").value(speech_level);
    json.key("listening_mode").value(listening_mode);
    if (!daily_log.isEmpty()) {
        json.key("daily_log").open('[');
        for (const DayRecord &record : daily_log) {
            json.open_in_list('{');
            json.key("day").value(record.day.toString(Qt::ISODate));
            json.key("points").value(record.points);
            json.key("first_tries").value(record.first_tries);
            json.key("first_right").value(record.first_right);
            json.close('}');
        }
        json.close(']');
    }

    // The round's lists at the top level as well, for a reader that knows no "course_progress".
    const auto round_lists = [&] {
        json.key("completed").value(completed);
        json.key("learned").value(learned);
        json.key("steps").value(steps);
        json.key("attempts").value(attempts);
        json.key("rewarded").value(rewarded);
        json.key("legacy_points").value(legacy_points);
    };
    round_lists();

    json.key("course_progress").open('{');
    const QString pair = pair_id();
    for (auto it = course_progress.begin(); it != course_progress.end(); ++it)
        if (it.key() != pair && it.value().isObject())
            json.key(it.key()).value(it.value().toObject());
    json.key(pair).open('{');
    round_lists();
    json.key("round_number").value(round_number);
    json.key("previous_round_points").value(previous_round_points);
    json.key("discovery").value(discovery);
    json.key("discovery_rewards").value(discovery_rewards);
    json.key("word_progress").value(word_progress);
    json.key("word_rewards").value(word_rewards);
    json.key("word_tick").value(word_tick);
    json.key("last_word").value(last_word);
    json.close('}');
    json.close('}');
    json.close('}');
    return json.take();
}

QJsonObject Profile::to_json() const
{
    return QJsonDocument::fromJson(file_bytes()).object();
}

QJsonObject Profile::progress_object() const
{
    return to_json().value(u"course_progress").toObject().value(pair_id()).toObject();
}

namespace {

// How many unusable save files are kept beside the save; past that the oldest one goes.
constexpr int MAX_KEPT_UNUSABLE = 8;

// Keeps the bytes of the unusable file at `path` beside it under a name of their own
// ("profile.json.unreadable", then ".unreadable.2" …), so that a second damaged or newer file
// does not replace the one kept before. True when the bytes are kept (or were already).
bool keep_unusable(const QString &path)
{
    QByteArray bytes;
    if (Files::read_regular(path, MAX_FILE_BYTES, &bytes) != Files::Read::ok)
        return false;
    QString target;
    QDateTime oldest;
    for (int n = 1; n <= MAX_KEPT_UNUSABLE; ++n) {
        const QString name =
            path + QStringLiteral(".unreadable") + (n > 1 ? u'.' + QString::number(n) : QString());
        const QFileInfo info(name);
        if (!info.exists()) {
            target = name;
            break;
        }
        QByteArray kept;
        if (Files::read_regular(name, MAX_FILE_BYTES, &kept) == Files::Read::ok && kept == bytes)
            return true;
        if (oldest.isNull() || info.lastModified() < oldest) {
            oldest = info.lastModified();
            target = name;
        }
    }
    return Files::write_atomically(target, bytes);
}

} // namespace

QByteArray Profile::bytes_to_store()
{
    // Without a course, restore has dropped every quest, word and notebook entry as unknown;
    // writing that over the file would lose them for good.
    if (facts->learning.isEmpty()) {
        save_error = true;
        return {};
    }
    // A file that could not be used is about to be replaced; keep its bytes beside it once, so a
    // damaged or newer file is not lost without a trace.
    if (load_warning && !unusable_file_kept && keep_unusable(path))
        unusable_file_kept = true;
    return file_bytes();
}

bool Profile::store()
{
    const QByteArray bytes = bytes_to_store();
    if (bytes.isEmpty())
        return false;
    // Written here and now: whatever the save writer still holds goes first, so that this copy
    // lands last and the two never share the temporary file.
    Files::SaveWriter::finish_shared();
    const bool ok = Files::write_atomically(path, bytes);
    save_error = !ok;
    return ok;
}

void Profile::note(const QString &field, const char *reason)
{
    repaired << field + QStringLiteral(": ") + QString::fromUtf8(reason);
}

void Profile::note_one_stage_repair(const QString &quest)
{
    repaired << QStringLiteral("discovery: \"%1\" has one stage; state 2 set back to 1").arg(quest);
}

bool Profile::restore()
{
    repaired.clear();
    // Only a regular file is read, and never more than the limit: a FIFO or a link to a device
    // in its place must not hang or exhaust the start.
    QByteArray bytes;
    const Files::Read read = Files::read_regular(path, MAX_FILE_BYTES, &bytes);
    if (read == Files::Read::missing)
        return false;
    if (read != Files::Read::ok) {
        load_warning = true;
        note(QStringLiteral("file"), "unreadable");
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        load_warning = true;
        note(QStringLiteral("file"),
             error.error != QJsonParseError::NoError ? "not JSON" : "not an object");
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue schema = root.value(u"schema");
    if (!schema.isDouble() || schema.toDouble() != SCHEMA) {
        load_warning = true;
        note(QStringLiteral("schema"), "not 1");
        return false;
    }

    // Every field comes from the file or its default, also when this profile was used before;
    // only what the file never holds stays.
    const QString born = birth_date;
    const bool store_failed = save_error;
    const QStringList notes = repaired;
    *this = Profile(path, facts);
    birth_date = born;
    save_error = store_failed;
    repaired = notes;

    // Settings, each on its own.
    const QJsonValue stored_chapter = root.value(u"chapter");
    if (stored_chapter.isDouble()) {
        chapter = int(whole_in(stored_chapter, 1, 8));
        if (!in_range(stored_chapter, 1, 8))
            note(QStringLiteral("chapter"), OUT_OF_RANGE);
    } else {
        note(QStringLiteral("chapter"), stored_chapter.isUndefined() ? MISSING : WRONG_TYPE);
    }
    for (int n = 2; n <= 8; ++n) {
        const QString key = QStringLiteral("chapter%1_unlocked").arg(n);
        const QJsonValue flag = root.value(key);
        if (flag.isBool() ? flag.toBool() : false)
            set_unlocked(n);
        if (!flag.isBool())
            note(key, flag.isUndefined() ? MISSING : WRONG_TYPE);
    }

    const QJsonValue stored_language = root.value(u"language");
    const QString language_text = stored_language.toString();
    language = (stored_language.isUndefined() || language_text == u"es") ? QStringLiteral("es")
                                                                         : QStringLiteral("tr");
    if (stored_language.isUndefined())
        note(QStringLiteral("language"), MISSING);
    else if (language_text != u"es" && language_text != u"tr")
        note(QStringLiteral("language"), WRONG_TYPE);

    // The birth date is optional (older files have none); a damaged one is dropped, so that the
    // age gate asks again rather than trusting it.
    const QJsonValue stored_birth = root.value(u"birth_date");
    if (stored_birth.isString() && BirthDate::valid(stored_birth.toString()))
        birth_date = stored_birth.toString();
    else if (!stored_birth.isUndefined())
        note(QStringLiteral("birth_date"), WRONG_TYPE);

    const QJsonValue age = root.value(u"declared_age");
    declared_age = (age.isDouble() && in_range(age, 1, 120)) ? int(age.toDouble()) : 0;
    if (!age.isDouble() || (declared_age == 0 && age.toDouble() != 0))
        note(QStringLiteral("declared_age"), age.isUndefined() ? MISSING
                                             : age.isDouble()  ? OUT_OF_RANGE
                                                               : WRONG_TYPE);

    const QJsonValue learning = root.value(u"learning_language"),
                     meaning = root.value(u"meaning_language");
    if (learning.isString() && meaning.isString() &&
        Languages::supports(learning.toString(), meaning.toString())) {
        learning_language = learning.toString();
        meaning_language = meaning.toString();
    } else {
        note(QStringLiteral("learning_language"), "unsupported pair");
    }

    const QJsonValue stored_avatar = root.value(u"avatar");
    avatar = stored_avatar.isDouble() ? int(whole_in(stored_avatar, 0, Avatars::COUNT - 1)) : 0;
    if (!stored_avatar.isDouble())
        note(QStringLiteral("avatar"), stored_avatar.isUndefined() ? MISSING : WRONG_TYPE);
    else if (!in_range(stored_avatar, 0, Avatars::COUNT - 1))
        note(QStringLiteral("avatar"), OUT_OF_RANGE);

    const QJsonValue speech = root.value(u"speech_enabled");
    speech_enabled = !(speech.isBool() && !speech.toBool());
    if (!speech.isBool())
        note(QStringLiteral("speech_enabled"), speech.isUndefined() ? MISSING : WRONG_TYPE);

    const QJsonValue level = root.value(u"speech_level");
    speech_level = level.isDouble() ? std::clamp(level.toDouble(), 0.0, 1.0) : 0.85;
    if (!level.isDouble())
        note(QStringLiteral("speech_level"), level.isUndefined() ? MISSING : WRONG_TYPE);
    else if (level.toDouble() != speech_level)
        note(QStringLiteral("speech_level"), OUT_OF_RANGE);

    // Absent in every save from before the setting: off, and nothing to repair.
    const QJsonValue listening = root.value(u"listening_mode");
    listening_mode = listening.isBool() && listening.toBool();
    if (!listening.isBool() && !listening.isUndefined())
        note(QStringLiteral("listening_mode"), WRONG_TYPE);
    read_daily_log(root.value(u"daily_log"));

    // The progress object: this pair's entry, else the one kept under the learning language
    // alone by older versions, else (the first format) the top level itself.
    QJsonObject progress;
    bool found = false;
    const QJsonValue stored_progress = root.value(u"course_progress");
    if (stored_progress.isObject()) {
        const QJsonObject all = stored_progress.toObject();
        // The learning language's entry stands in only for a missing one of this pair; an
        // entry of this pair that is not an object leaves the file to be read as first format.
        const QJsonValue own = all.value(pair_id());
        const QString used = own.isUndefined() ? learning_language : pair_id();
        if (all.value(used).isObject()) {
            progress = all.value(used).toObject();
            found = true;
        } else if (!own.isUndefined()) {
            note(QStringLiteral("course_progress"), WRONG_TYPE);
        }
        // Progress of other pairs rides along unchanged; the entry that was used becomes this
        // pair's, which is always written from the fields.
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.value().isObject() && !(found && it.key() == used) && it.key() != pair_id())
                course_progress.insert(it.key(), it.value());
        if (found && used != pair_id())
            note(QStringLiteral("course_progress"), "entry found under the learning language");
    } else if (!stored_progress.isUndefined()) {
        note(QStringLiteral("course_progress"), WRONG_TYPE);
    }
    if (!found) {
        if (learning_language == u"tr") {
            progress = root;
            note(QStringLiteral("course_progress"),
                 "first format: progress read from the top level");
        } else {
            note(QStringLiteral("course_progress"), MISSING);
        }
    }
    read_progress(progress);

    unlock_chapter_two();
    const int before = chapter;
    fall_back_chapter();
    if (chapter != before)
        note(QStringLiteral("chapter"), "not open: fell back to an open chapter");
    return true;
}

void Profile::read_daily_log(const QJsonValue &stored)
{
    if (stored.isUndefined())
        return;
    if (!stored.isArray()) {
        note(QStringLiteral("daily_log"), WRONG_TYPE);
        return;
    }
    // Every record stands on its own: a damaged one is dropped, a day given twice keeps its
    // first record, and the log is kept in day order whatever order the file has.
    QMap<QDate, DayRecord> days;
    int dropped = 0;
    for (const QJsonValue &value : stored.toArray()) {
        const QJsonObject o = value.toObject();
        const QDate day = QDate::fromString(o.value(u"day").toString(), Qt::ISODate);
        const QJsonValue points = o.value(u"points"), tries = o.value(u"first_tries"),
                         right = o.value(u"first_right");
        const bool numbers = points.isDouble() && tries.isDouble() && right.isDouble();
        if (!numbers || !day.isValid() || !in_range(points, 0, double(MAX_COUNT)) ||
            !in_range(tries, 0, MAX_ATTEMPTS) || !in_range(right, 0, tries.toDouble()) ||
            days.contains(day)) {
            ++dropped;
            continue;
        }
        days.insert(day, DayRecord{day, qint64(points.toDouble()), int(tries.toDouble()),
                                   int(right.toDouble())});
    }
    daily_log = days.values();
    if (daily_log.size() > MAX_LOG_DAYS) {
        dropped += int(daily_log.size()) - MAX_LOG_DAYS;
        daily_log.remove(0, daily_log.size() - MAX_LOG_DAYS);
    }
    if (dropped > 0)
        repaired << QStringLiteral("daily_log: %1 records dropped").arg(dropped);
}

qint64 Profile::whole_field(const QJsonObject &object, const QString &key, qint64 lo, qint64 hi,
                            qint64 fallback)
{
    const QJsonValue v = object.value(key);
    const qint64 value = v.isDouble() ? whole_in(v, lo, hi) : fallback;
    if (!v.isDouble() || !in_range(v, double(lo), double(hi)))
        note(key, v.isUndefined() ? MISSING : v.isDouble() ? OUT_OF_RANGE : WRONG_TYPE);
    return value;
}

void Profile::read_progress(const QJsonObject &progress)
{
    const auto list_note = [this](const QString &field, const QJsonValue &v, qsizetype kept) {
        if (v.isUndefined())
            note(field, MISSING);
        else if (!v.isArray())
            note(field, WRONG_TYPE);
        else if (kept != v.toArray().size())
            note(field, UNKNOWN_DROPPED);
    };

    // Finished venues and the notebook: known ids only, in file order, each once.
    const auto read_list = [](QStringList &into, const QJsonValue &stored,
                              const QSet<QString> &known) {
        QSet<QString> seen;
        const QJsonArray list = stored.toArray();
        seen.reserve(list.size());
        for (const QJsonValue &v : list) {
            const QString text = v.toString();
            if (v.isString() && known.contains(text) && !seen.contains(text)) {
                seen.insert(text);
                into << text;
            }
        }
    };
    const QJsonValue stored_completed = progress.value(u"completed");
    read_list(completed, stored_completed, venue_set());
    list_note(QStringLiteral("completed"), stored_completed, completed.size());

    const QJsonValue stored_learned = progress.value(u"learned");
    read_list(learned, stored_learned,
              facts->learning == learning_language ? facts->glossary : QSet<QString>());
    list_note(QStringLiteral("learned"), stored_learned, learned.size());

    // Resume steps: every venue gets an entry when the map exists, a stored non-number none.
    const QJsonValue stored_steps = progress.value(u"steps");
    if (stored_steps.isObject()) {
        const QJsonObject map = stored_steps.toObject();
        bool bad = false;
        for (const QString &venue : Content::all_ids()) {
            const QJsonValue v = map.value(venue);
            if (v.isUndefined()) {
                steps.insert(venue, 0);
            } else if (v.isDouble()) {
                steps.insert(venue, int(whole_in(v, 0, 3)));
                bad = bad || !in_range(v, 0, 3);
            } else {
                bad = true;
            }
        }
        for (auto it = map.begin(); it != map.end() && !bad; ++it)
            bad = !venue_set().contains(it.key());
        if (bad)
            note(QStringLiteral("steps"), UNKNOWN_DROPPED);
    } else {
        note(QStringLiteral("steps"), stored_steps.isUndefined() ? MISSING : WRONG_TYPE);
    }

    // Points of the first format: 30 per finished venue when the file predates rewards.
    const QJsonValue legacy = progress.value(u"legacy_points");
    if (legacy.isUndefined()) {
        legacy_points = progress.contains(u"rewarded")
                            ? 0
                            : int(std::min<qsizetype>(LEGACY_POINTS_PER_VENUE * completed.size(),
                                                      MAX_LEGACY_POINTS));
        if (!progress.contains(u"rewarded"))
            note(QStringLiteral("legacy_points"), "computed from the finished venues");
    } else if (legacy.isDouble()) {
        legacy_points = int(whole_in(legacy, 0, MAX_LEGACY_POINTS));
        if (!in_range(legacy, 0, MAX_LEGACY_POINTS))
            note(QStringLiteral("legacy_points"), OUT_OF_RANGE);
    } else {
        legacy_points = 0;
        note(QStringLiteral("legacy_points"), WRONG_TYPE);
    }

    // Answers, question by question in course order, so `rewarded` comes back in that order.
    const QJsonValue stored_attempts = progress.value(u"attempts");
    const QJsonValue stored_rewarded = progress.value(u"rewarded");
    const QJsonObject attempt_map = stored_attempts.toObject();
    const QSet<QString> rewarded_list = text_set(stored_rewarded);
    const bool no_attempts = !progress.contains(u"attempts");
    bool attempts_repaired = !stored_attempts.isUndefined() && !stored_attempts.isObject();
    for (auto it = attempt_map.begin(); it != attempt_map.end(); ++it) {
        const QJsonValue count = it.value();
        if (is_question_key(it.key()) && count.isDouble() && count.toDouble() > 0) {
            attempts.insert(attempts.cend(), it.key(), int(whole_in(count, 1, MAX_ATTEMPTS)));
            attempts_repaired = attempts_repaired || !in_range(count, 1, MAX_ATTEMPTS);
        } else {
            attempts_repaired = true;
        }
    }
    for (const QString &key : question_keys()) {
        if (rewarded_list.contains(key)) {
            rewarded << key;
            attempts.insert(key, std::max(attempts.value(key, 0), 1));
        }
        if (no_attempts) {
            const qsizetype colon = key.indexOf(u':');
            const int step = key.mid(colon + 1).toInt();
            if (step < steps.value(key.left(colon), 0))
                attempts.insert(key, std::max(attempts.value(key, 0), 1));
        }
    }
    if (attempts_repaired)
        note(QStringLiteral("attempts"), stored_attempts.isObject() ? UNKNOWN_DROPPED : WRONG_TYPE);
    list_note(QStringLiteral("rewarded"), stored_rewarded, rewarded.size());

    round_number = int(whole_field(progress, QStringLiteral("round_number"), 1, MAX_ROUND, 1));
    previous_round_points =
        whole_field(progress, QStringLiteral("previous_round_points"), 0, MAX_COUNT, 0);

    // Quests in table order. A rewarded quest is finished; a finished one without its reward is
    // reopened at the state from which it can be finished again, and a one-stage quest stored
    // as picked up (a state it never has) goes back to accepted, from where it can be finished.
    const QJsonValue stored_discovery = progress.value(u"discovery");
    const QJsonObject states = stored_discovery.toObject();
    const QSet<QString> quest_rewards = text_set(progress.value(u"discovery_rewards"));
    bool quest_repaired = !stored_discovery.isUndefined() && !stored_discovery.isObject();
    for (const QString &id : facts->quest_ids) {
        const QJsonValue v = states.value(id);
        const bool usable = v.isUndefined() || v.isDouble();
        int state = v.isDouble() ? int(whole_in(v, 0, 3)) : 0;
        quest_repaired = quest_repaired || !usable || (v.isDouble() && !in_range(v, 0, 3));
        // A reward is kept even when the state beside it is damaged.
        if (!usable && !quest_rewards.contains(id))
            continue;
        if (quest_rewards.contains(id)) {
            discovery_rewards << id;
            quest_repaired = quest_repaired || state != 3;
            state = 3;
        } else if (state == 3) {
            state = two_stage(id) ? 2 : 1;
            quest_repaired = true;
        } else if (state == 2 && !two_stage(id)) {
            state = 1;
            note_one_stage_repair(id);
        }
        discovery.insert(id, state);
    }
    for (auto it = states.begin(); it != states.end() && !quest_repaired; ++it)
        quest_repaired = !facts->has_quest(it.key());
    if (quest_repaired)
        note(QStringLiteral("discovery"), "states outside the quest table or its rules repaired");
    list_note(QStringLiteral("discovery_rewards"), progress.value(u"discovery_rewards"),
              discovery_rewards.size());

    // Word practice, for the words of the list in list order.
    word_tick = whole_field(progress, QStringLiteral("word_tick"), 0, MAX_COUNT, 0);
    const QJsonValue last = progress.value(u"last_word");
    last_word = last.isString() ? last.toString() : last.toVariant().toString();
    if (!last.isString())
        note(QStringLiteral("last_word"), last.isUndefined() ? MISSING : WRONG_TYPE);

    const QJsonValue stored_words = progress.value(u"word_progress");
    const QJsonObject entries = stored_words.toObject();
    const QSet<QString> stored_word_rewards = text_set(progress.value(u"word_rewards"));
    bool words_repaired = !stored_words.isUndefined() && !stored_words.isObject();
    // Stored entries first (walking the object is cheaper than looking each word up in it), then
    // an empty entry for every listed word the file holds nothing for.
    QSet<QString> unusable;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString word = it.key();
        if (!facts->word_set.contains(word)) {
            words_repaired = true;
        } else if (const QJsonValue v = it.value(); v.isObject()) {
            const QJsonObject stored = v.toObject();
            bool exact = true;
            word_progress.insert(word_progress.cend(), word, word_entry(stored, &exact));
            words_repaired = words_repaired || (!stored.isEmpty() && !exact);
        } else {
            unusable.insert(word);
            words_repaired = true;
        }
    }
    for (const QString &word : facts->words) {
        if (!unusable.contains(word) && !word_progress.contains(word))
            word_progress.insert(word, WordEntry{});
        if (stored_word_rewards.contains(word))
            word_rewards << word;
    }
    if (words_repaired)
        note(QStringLiteral("word_progress"), UNKNOWN_DROPPED);
    list_note(QStringLiteral("word_rewards"), progress.value(u"word_rewards"), word_rewards.size());
}

// --- chapters newer than the service's content -------------------------------------------------

QJsonObject Profile::snapshot_chapters(int first) const
{
    QStringList venues;
    QSet<QString> quests, words;
    for (int n = std::max(2, first); n <= 8; ++n) {
        venues << Content::chapter_ids(n);
        quests.unite(facts->chapter_quests(n));
        words.unite(facts->chapter_words(n));
    }
    const QSet<QString> venue_ids(venues.begin(), venues.end());

    QJsonArray finished, reward_keys, quest_rewards, word_reward_list;
    QJsonObject step_map, attempt_map, quest_states, word_entries;
    for (const QString &venue : venues) {
        if (completed.contains(venue))
            finished << venue;
        if (steps.contains(venue))
            step_map.insert(venue, steps.value(venue));
    }
    for (auto it = attempts.begin(); it != attempts.end(); ++it)
        if (venue_ids.contains(venue_of(it.key())))
            attempt_map.insert(it.key(), it.value());
    for (const QString &key : rewarded)
        if (venue_ids.contains(venue_of(key)))
            reward_keys << key;
    for (auto it = discovery.begin(); it != discovery.end(); ++it)
        if (quests.contains(it.key()))
            quest_states.insert(it.key(), it.value());
    for (const QString &id : discovery_rewards)
        if (quests.contains(id))
            quest_rewards << id;
    for (auto it = word_progress.begin(); it != word_progress.end(); ++it)
        if (words.contains(it.key()))
            word_entries.insert(it.key(), word_object(it.value()));
    for (const QString &word : word_rewards)
        if (words.contains(word))
            word_reward_list << word;

    return QJsonObject{
        {QStringLiteral("completed"), finished},
        {QStringLiteral("steps"), step_map},
        {QStringLiteral("attempts"), attempt_map},
        {QStringLiteral("rewarded"), reward_keys},
        {QStringLiteral("discovery"), quest_states},
        {QStringLiteral("discovery_rewards"), quest_rewards},
        {QStringLiteral("words"), word_entries},
        {QStringLiteral("word_rewards"), word_reward_list},
    };
}

void Profile::restore_chapter_two(const QJsonObject &saved)
{
    const auto append_texts = [](QStringList &into, const QJsonValue &list) {
        for (const QJsonValue &v : list.toArray())
            if (v.isString())
                append_new(into, v.toString());
    };
    append_texts(completed, saved.value(u"completed"));
    append_texts(rewarded, saved.value(u"rewarded"));
    append_texts(discovery_rewards, saved.value(u"discovery_rewards"));
    append_texts(word_rewards, saved.value(u"word_rewards"));

    const QJsonObject saved_steps = saved.value(u"steps").toObject();
    for (auto it = saved_steps.begin(); it != saved_steps.end(); ++it)
        if (it.value().isDouble())
            steps.insert(it.key(), int(whole_in(it.value(), 0, 3)));
    const QJsonObject saved_attempts = saved.value(u"attempts").toObject();
    for (auto it = saved_attempts.begin(); it != saved_attempts.end(); ++it)
        if (it.value().isDouble())
            attempts.insert(it.key(), int(whole_in(it.value(), 1, MAX_ATTEMPTS)));
    const QJsonObject saved_states = saved.value(u"discovery").toObject();
    for (auto it = saved_states.begin(); it != saved_states.end(); ++it)
        if (it.value().isDouble())
            discovery.insert(it.key(), int(whole_in(it.value(), 0, 3)));
    const QJsonObject saved_words = saved.value(u"words").toObject();
    for (auto it = saved_words.begin(); it != saved_words.end(); ++it)
        if (it.value().isObject())
            word_progress.insert(it.key(), word_entry(it.value().toObject()));
}

// --- cloud progress -----------------------------------------------------------------------------

void Profile::apply_cloud(const QJsonObject &data)
{
    const QJsonValue revision_value = data.value(u"content_revision");
    const int revision = revision_value.isDouble() ? int(whole_in(revision_value, 0, 8)) : 1;
    // Chapters the service does not publish yet keep their local progress and chapter.
    QJsonObject unpublished;
    const int local_chapter = chapter;
    const bool keep_unpublished = revision < 8;
    if (keep_unpublished)
        unpublished = snapshot_chapters(revision + 1);

    completed.clear();
    steps.clear();
    attempts.clear();
    rewarded.clear();
    discovery.clear();
    discovery_rewards.clear();
    word_rewards.clear();
    legacy_points = 0;

    const QJsonValue round = data.value(u"round_number");
    round_number = round.isDouble() ? int(whole_in(round, 1, MAX_ROUND)) : 1;

    // Answers of the current round. Entries for questions the course does not have are ignored.
    QSet<QString> solved;
    for (const QJsonValue &item : data.value(u"answers").toArray()) {
        const QJsonObject answer = item.toObject();
        const QString key = answer.value(u"question").toString();
        if (!is_question_key(key))
            continue;
        const QJsonValue count = answer.value(u"attempts");
        attempts.insert(key, count.isDouble() ? int(whole_in(count, 1, MAX_ATTEMPTS)) : 1);
        if (answer.value(u"points").toDouble() > 0)
            append_new(rewarded, key);
        if (answer.value(u"solved").toDouble() == 1)
            solved.insert(key);
    }
    for (const QString &venue : Content::all_ids()) {
        int step = 0;
        while (step < 3 && solved.contains(question_key(venue, step)))
            ++step;
        steps.insert(venue, step);
        if (step == 3)
            completed << venue;
    }

    // Quest states as the service holds them. A quest it holds as finished stays finished even
    // without points: reopening it would let the player earn here what the service never gave.
    // Only a state the quest cannot have is mended: a one-stage quest is never picked up.
    for (const QJsonValue &item : data.value(u"quests").toArray()) {
        const QJsonObject quest = item.toObject();
        const QString id = quest.value(u"quest").toString();
        if (!facts->has_quest(id))
            continue;
        int state = int(whole_in(quest.value(u"state"), 0, 3));
        if (quest.value(u"points").toDouble() > 0)
            append_new(discovery_rewards, id);
        if (discovery_rewards.contains(id)) {
            state = 3;
        } else if (state == 2 && !two_stage(id)) {
            state = 1;
            note_one_stage_repair(id);
        }
        discovery.insert(id, state);
    }

    for (WordEntry &entry : word_progress)
        entry.correct = 0;
    for (const QJsonValue &item : data.value(u"words").toArray()) {
        const QJsonObject word = item.toObject();
        const QString id = word.value(u"word").toString();
        if (!facts->word_set.contains(id))
            continue;
        WordEntry entry;
        entry.correct = int(whole_in(word.value(u"correct"), 0, 3));
        entry.due = word_progress.value(id).due;
        word_progress.insert(id, entry);
        if (word.value(u"points").toDouble() > 0)
            append_new(word_rewards, id);
    }

    // The service's score wins unless the merged progress itself is worth more.
    previous_round_points = 0;
    const QJsonValue score = data.value(u"score");
    const qint64 service_score = score.isDouble() ? whole_in(score, 0, MAX_COUNT) : 0;
    previous_round_points = std::max<qint64>(0, service_score - points());

    const QJsonObject cloud_profile = data.value(u"profile").toObject();
    const QJsonValue cloud_chapter = cloud_profile.value(u"chapter");
    if (cloud_chapter.isDouble())
        chapter = int(whole_in(cloud_chapter, 1, 8));
    for (const QJsonValue &n : data.value(u"unlocked_chapters").toArray())
        if (n.isDouble() && in_range(n, 2, 8))
            set_unlocked(int(n.toDouble()));

    // A valid birth date gives the age; the service's age stands in when there is none.
    const QJsonValue age = cloud_profile.value(u"age");
    const QString born = cloud_profile.value(u"birth_date").toString();
    birth_date = BirthDate::valid(born) ? born : QString();
    const int age_from_date = birth_date.isEmpty() ? -1 : BirthDate::age(birth_date);
    if (age_from_date >= 1 && age_from_date <= 120)
        declared_age = age_from_date;
    else
        declared_age = (age.isDouble() && in_range(age, 1, 120)) ? int(age.toDouble()) : 0;
    const QJsonValue cloud_avatar = cloud_profile.value(u"avatar");
    if (cloud_avatar.isDouble())
        avatar = int(whole_in(cloud_avatar, 0, Avatars::COUNT - 1));

    if (keep_unpublished) {
        restore_chapter_two(unpublished);
        if (local_chapter > revision)
            chapter = local_chapter;
    }
    for (const QString &id : std::as_const(discovery_rewards))
        discovery.insert(id, 3);
    unlock_chapter_two();
}
