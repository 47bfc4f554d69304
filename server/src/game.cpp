/*
 * Applies the game's rules on the server and stores the outcome per user and pair. In event(), one
 * transaction takes the player's progress row, loads the stored rows into a State, builds a
 * Profile from them, lets judge() apply a single action and writes back the rows that differ. The
 * answer is stored under the event's id in that same transaction, so a repeated request gets the
 * first answer and no second reward. The remaining methods serve the player's own view, saved
 * settings and the leaderboard from the same tables. A progress row must exist before load() runs,
 * which is why its caller goes through ensure_progress() first.
 */
#include "game.h"

#include "store.h"

#include "content/avatars.h"
#include "content/birth_date.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/discovery.h"
#include "content/word_game.h"
#include "profile/profile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>

#include <bit>
#include <cmath>

namespace {

// One question's standing within one round. event() compares these rows to decide what to write,
// so a stored column that is missing here would change unnoticed.
struct AnswerRow {
    int attempts = 0;
    int points = 0;
    bool solved = false;
    bool operator==(const AnswerRow &) const = default;
};

// Kept per user and pair without a round, so a new round does not touch it.
struct QuestRow {
    int state = 0;
    int points = 0;
    bool operator==(const QuestRow &) const = default;
};

struct WordRow {
    int correct = 0;
    qint64 due = 0;
    int points = 0;
    bool operator==(const WordRow &) const = default;
};

// Four 32-bit words from the system's generator make 16 bytes, written as 32 lower-case hex
// digits.
QString random_id()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool whole_number(const QJsonValue &value, double lo, double hi, qint64 *out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi)
        return false;
    *out = qint64(d);
    return true;
}

// A refusal shows in error->code; the object returned is empty and says nothing by itself.
QJsonObject fail(ApiError *error, const QString &code, const QString &message = {})
{
    if (error)
        *error = ApiError{code, 400, message};
    return {};
}

// Bit n stands for chapter n: chapters 2 and 3 open give 4 + 8 = 12. Chapter 1 has no bit, since
// chapter_open() takes it as open for everyone.
int unlock_mask(const Profile &p)
{
    int mask = 0;
    for (int n = 2; n <= 8; ++n)
        if (p.unlocked(n))
            mask |= 1 << n;
    return mask;
}

// The inverse of unlock_mask(): 12 becomes [2, 3].
QJsonArray unlocked_list(int mask)
{
    QJsonArray out;
    for (int n = 2; n <= 8; ++n)
        if (mask & (1 << n))
            out.append(n);
    return out;
}

// The chapter (2 to 8) whose data file first lists the word, checked from the newest chapter
// down as the client files its events; 1 when none does.
int word_chapter(const ProfileCourse &course, const QString &word)
{
    // The search stops at the highest match, so a word listed for chapters 3 and 5 gives 5.
    for (int n = 8; n >= 2; --n)
        if (course.chapter_words(n).contains(word))
            return n;
    return 1;
}

// The same search for quests. judge() uses the result twice: as the revision that must be
// published and as the chapter the player must have opened.
int quest_revision(const ProfileCourse &course, const QString &quest)
{
    for (int n = 8; n >= 2; --n)
        if (course.chapter_quests(n).contains(quest))
            return n;
    return 1;
}

} // namespace

// What the database holds for one user and pair. The answers belong to the current round alone,
// while quests and words carry on from round to round. judge() updates the round id, the answers
// and the solved set in place; the other changes are made in the Profile.
struct Game::State {
    qint64 user = 0;
    QString pair;
    qint64 score = 0;
    // Points of earlier rounds; fill_profile() hands them on as previous_round_points.
    qint64 banked = 0;
    QString round_id;
    int round_number = 1;
    qint64 word_tick = 0;
    QString last_word;
    // Bit mask in the form unlock_mask() writes.
    int unlocked = 0;
    // Set by profile_save(); event() reads it but does not write it back.
    int chapter = 1;
    QMap<QString, AnswerRow> answers;
    QMap<QString, QuestRow> quests;
    QMap<QString, WordRow> words;
    QSet<QString> solved; // after judging: every question answered right in this round
};

// content_revision is the highest published chapter: with 5, questions, quests and words of
// chapter 6 are refused as "not_published".
Game::Game(Store &s, int content_revision)
    : store(s)
    , revision(content_revision)
{
}

// An unknown birth date gives 0, and a negative result is raised to 0, so callers need not handle
// ages below that.
int Game::age_of(const QString &birth_date, const QDate &today)
{
    if (birth_date.isEmpty())
        return 0;
    return std::max(0, BirthDate::age(birth_date, today.toString(Qt::ISODate)));
}

// A player without a birth date counts as young. On the day a player reaches ADULT_AGE the answer
// turns false; leaderboard() draws the same line in SQL, and the two must be changed together.
bool Game::youth(const QString &birth_date, const QDate &today)
{
    return birth_date.isEmpty() || age_of(birth_date, today) < Avatars::ADULT_AGE;
}

// Exactly 32 lower-case hex digits. Upper case is refused, so one id cannot arrive in two
// spellings and be counted twice.
bool Game::valid_event_id(const QJsonValue &id)
{
    if (!id.isString())
        return false;
    const QString text = id.toString();
    if (text.size() != 32)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Creates the progress row and its first round when the player has none for this pair. The plain
// SELECT comes first, so the usual call writes nothing.
void Game::ensure_progress(qint64 user, const QString &pair)
{
    Store::Rows have = store.run(
        QStringLiteral("SELECT 1 FROM progress WHERE user_id = ? AND pair = ?"), {user, pair});
    if (have.next())
        return;
    // Both rows go in together, so a progress row never names a round that is missing from rounds.
    // event() calls this with its own transaction open, so this one must be able to nest.
    Store::Transaction t(store);
    const QString round = random_id();
    Store::Rows q =
        store.run(QStringLiteral("INSERT INTO progress (user_id, pair, round_id) VALUES (?, ?, ?)"
                                 " ON CONFLICT (user_id, pair) DO NOTHING"),
                  {user, pair, round});
    // If another request inserted the row after the SELECT, this INSERT affects nothing and the
    // random round id is dropped; a rounds row for it would belong to no progress row.
    if (q.numRowsAffected() > 0)
        store.run(QStringLiteral("INSERT INTO rounds (id, user_id, pair, number, created_at) "
                                 "VALUES (?, ?, ?, 1, ?)"),
                  {round, user, pair, QDateTime::currentSecsSinceEpoch()});
    t.commit();
}

// A macro, because it is joined to string literals at compile time. The order is the one
// read_progress() reads by position, so both must change together.
#define PROGRESS_COLUMNS                                                                           \
    "score, banked, round_id, round_number, word_tick, last_word, unlocked, chapter"

// Serves the SELECT in load() as well as the RETURNING clause in event().
void Game::read_progress(State &s, Store::Rows &row)
{
    s.score = row.value(0).toLongLong();
    s.banked = row.value(1).toLongLong();
    s.round_id = row.value(2).toString();
    s.round_number = row.value(3).toInt();
    s.word_tick = row.value(4).toLongLong();
    s.last_word = row.value(5).toString();
    s.unlocked = row.value(6).toInt();
    s.chapter = row.value(7).toInt();
}

// Returns whether the event is already stored, and fills the maps of s. The user, the pair and
// round_id must be set in s beforehand, since the statement binds them.
bool Game::load_rows(State &s, const QString &event_id, QString *seen_answer)
{
    // One statement for the stored answer of the event (0), the round's answers (1), the quests
    // (2) and the words (3).
    Store::Rows r = store.run(
        QStringLiteral("SELECT 0, answer, 0, 0, 0 FROM events WHERE user_id = ? AND event_id = ?"
                       " UNION ALL SELECT 1, question, attempts, points, solved FROM answers WHERE "
                       "round_id = ?"
                       " UNION ALL SELECT 2, quest, state, points, 0 FROM quests WHERE user_id = ? "
                       "AND pair = ?"
                       " UNION ALL SELECT 3, word, correct, due, points FROM words"
                       " WHERE user_id = ? AND pair = ?"),
        {s.user, event_id, s.round_id, s.user, s.pair, s.user, s.pair});
    bool seen = false;
    while (r.next()) {
        // The second column differs by branch: the stored JSON answer for tag 0, and the question,
        // quest or word for the others. The branches pad themselves with zeros to five columns, as
        // UNION ALL needs equal widths.
        const QString key = r.value(1).toString();
        switch (r.value(0).toInt()) {
        case 0:
            seen = true;
            if (seen_answer)
                *seen_answer = key;
            break;
        case 1: {
            const AnswerRow row{r.value(2).toInt(), r.value(3).toInt(), r.value(4).toInt() != 0};
            s.answers.insert(key, row);
            if (row.solved)
                s.solved.insert(key);
            break;
        }
        case 2:
            s.quests.insert(key, {r.value(2).toInt(), r.value(3).toInt()});
            break;
        default:
            s.words.insert(key, {r.value(2).toInt(), r.value(3).toLongLong(), r.value(4).toInt()});
        }
    }
    return seen;
}

// Reads without taking the row for update, so it suits views; event() does its own reading. It
// throws when the progress row does not exist.
Game::State Game::load(qint64 user, const QString &pair)
{
    State s;
    s.user = user;
    s.pair = pair;
    Store::Rows p = store.run(QStringLiteral("SELECT " PROGRESS_COLUMNS " FROM progress"
                                             " WHERE user_id = ? AND pair = ?"),
                              {user, pair});
    if (!p.next())
        throw StoreFailure("progress row missing");
    read_progress(s, p);
    load_rows(s, QString(), nullptr);
    return s;
}

// Turns stored rows into the form the rules work on. Amounts are not copied: points above 0 only
// put a key on a reward list, and event() derives the amount from that list again when it writes.
void Game::fill_profile(const State &s, Profile &p)
{
    p.previous_round_points = s.banked;
    p.round_number = s.round_number;
    for (auto it = s.answers.begin(); it != s.answers.end(); ++it) {
        p.attempts.insert(it.key(), it->attempts);
        if (it->points > 0)
            p.rewarded.append(it.key());
    }
    for (const QString &venue : Content::all_ids()) {
        int step = 0;
        // Counts solved steps from the first without a gap: with steps 0 and 2 solved the result
        // is 1, and the venue is not complete.
        while (step < 3 && s.solved.contains(Profile::question_key(venue, step)))
            ++step;
        if (step > 0)
            p.steps.insert(venue, step);
        if (step == 3)
            p.completed.append(venue);
    }
    for (auto it = s.quests.begin(); it != s.quests.end(); ++it) {
        p.discovery.insert(it.key(), it->state);
        if (it->points > 0)
            p.discovery_rewards.append(it.key());
    }
    for (auto it = s.words.begin(); it != s.words.end(); ++it) {
        // A row that holds nothing but points stays out of word_progress and is known through
        // word_rewards alone.
        if (it->correct > 0 || it->due > 0)
            p.word_progress.insert(it.key(), WordEntry{it->correct, it->due});
        if (it->points > 0)
            p.word_rewards.append(it.key());
    }
    p.word_tick = s.word_tick;
    p.last_word = s.last_word;
    for (int n = 2; n <= 8; ++n)
        if (s.unlocked & (1 << n))
            p.set_unlocked(n);
}

// Applies one action to p and s. Apart from a new round's row it writes nothing; event() stores
// the rest. There are two kinds of "no": fail() sets the error and the event is not remembered,
// while an answer with "counted" false is an accepted event that is stored and repeated like the
// others.
QJsonObject Game::judge(State &s, Profile &p, const QString &action, const QJsonObject &body,
                        ApiError *error)
{
    if (action == u"begin_round") {
        // Comes first, because the new row below takes its number from p.
        p.start_round();
        const QString round = random_id();
        store.run(QStringLiteral("INSERT INTO rounds (id, user_id, pair, number, created_at) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {round, s.user, s.pair, p.round_number, QDateTime::currentSecsSinceEpoch()});
        s.round_id = round;
        // Only the memory is emptied; the old round's rows stay in the table under their own round
        // id. event() compares against this emptied map.
        s.answers.clear();
        s.solved.clear();
        return {{QStringLiteral("round_id"), round},
                {QStringLiteral("round_number"), p.round_number},
                {QStringLiteral("counted"), true}};
    }

    if (action == u"answer") {
        const QString question = body.value(u"question").toString();
        // A question is a venue, a colon and one digit. For "abc:1" the colon is at 3 and the size
        // is 5, so the step is 1; "abc:10" has size 6 and is refused. Without a colon the index is
        // -1 and the step stays invalid.
        const qsizetype colon = question.indexOf(u':');
        const QString venue = question.left(colon);
        qint64 step = -1;
        bool step_ok = false;
        if (colon > 0 && question.size() == colon + 2) {
            step = question.mid(colon + 1).toInt(&step_ok);
        }
        if (!body.value(u"question").isString() || !step_ok || step < 0 || step > 2 ||
            !Content::all_ids().contains(venue))
            return fail(error, QStringLiteral("invalid_question"));
        if (!body.value(u"answer").isString() || body.value(u"answer").toString().size() > 500)
            return fail(error, QStringLiteral("invalid_answer"));
        // An error, unlike the locked chapter below: the event id is not used up, so the same
        // event can be sent again once the chapter is published.
        if (Content::chapter_of(venue) > revision)
            return fail(error, QStringLiteral("not_published"));
        // The rules open a chapter when the one before it is finished; an answer in a chapter
        // the player has not reached is taken and earns nothing.
        if (!p.unlocked(Content::chapter_of(venue)))
            return {{QStringLiteral("counted"), false}, {QStringLiteral("chapter_locked"), true}};
        // Optional: a missing or null round id means the current round.
        const QJsonValue round = body.value(u"round_id");
        if (!round.isUndefined() && !round.isNull()) {
            if (!round.isString() || round.toString().size() > 64)
                return fail(error, QStringLiteral("invalid_round"));
            if (round.toString() != s.round_id) {
                // Tells the player's own earlier round from an unknown or foreign one, which is
                // refused.
                Store::Rows own =
                    store.run(QStringLiteral(
                                  "SELECT 1 FROM rounds WHERE id = ? AND user_id = ? AND pair = ?"),
                              {round.toString(), s.user, s.pair});
                if (!own.next())
                    return fail(error, QStringLiteral("invalid_round"));
                // An answer of one of the player's earlier rounds: accepted, but that round
                // is closed and scores nothing any more.
                return {{QStringLiteral("counted"), false}, {QStringLiteral("stale_round"), true}};
            }
        }
        const QJsonObject lesson = Content::lesson(venue, int(step));
        if (lesson.isEmpty())
            return fail(error, QStringLiteral("unknown_question"));
        const bool correct = Content::accepts(lesson, body.value(u"answer").toString());
        // The profile decides whether the attempt earns points. A right answer that earns nothing
        // is still entered as solved below.
        const bool earned = p.answer_attempt(venue, int(step), correct);
        if (correct) {
            s.solved.insert(question);
            // The three steps may be solved in any order. finish() runs when the last missing one
            // is solved, and again on later right answers for that venue in the same round.
            bool all = true;
            for (int i = 0; i < 3; ++i)
                all = all && s.solved.contains(Profile::question_key(venue, i));
            if (all)
                p.finish(venue);
        }
        return {{QStringLiteral("counted"), true},
                {QStringLiteral("correct"), correct},
                {QStringLiteral("earned"), earned ? Profile::QUESTION_POINTS : 0}};
    }

    if (action == u"quest_event") {
        const QString quest = body.value(u"quest").toString();
        const QString kind = body.value(u"event").toString();
        if (!body.value(u"quest").isString() || !p.course().has_quest(quest))
            return fail(error, QStringLiteral("unknown_quest"));
        static const QStringList KINDS = {QStringLiteral("accept"), QStringLiteral("inspect"),
                                          QStringLiteral("deliver"), QStringLiteral("arrive")};
        if (!body.value(u"event").isString() || !KINDS.contains(kind))
            return fail(error, QStringLiteral("invalid_event"));
        // Publication is checked before the player's own progress, as for answers: the first is an
        // error, the second an uncounted event.
        if (quest_revision(p.course(), quest) > revision)
            return fail(error, QStringLiteral("not_published"));
        if (!p.unlocked(quest_revision(p.course(), quest)))
            return {{QStringLiteral("counted"), false},
                    {QStringLiteral("state"), p.discovery_state(quest)},
                    {QStringLiteral("chapter_locked"), true}};
        // An event that does not fit the quest's state is no error: it is answered with "counted"
        // false and the state as it stands.
        bool changed = false;
        if (kind == u"accept") {
            changed = p.accept_discovery(quest);
        } else if (kind == u"inspect") {
            if (!body.value(u"object").isString())
                return fail(error, QStringLiteral("invalid_object"));
            // The quest must be accepted and the object the right one; otherwise nothing moves,
            // and the player may try another object.
            if (p.discovery_state(quest) == Discovery::ACCEPTED &&
                Discovery::right_choice(quest, body.value(u"object").toString())) {
                // A two-stage quest goes on to CARRIED and waits for "deliver"; a quest of one
                // stage is finished here.
                if (p.two_stage(quest)) {
                    p.discovery.insert(quest, Discovery::CARRIED);
                    changed = true;
                } else {
                    changed = p.finish_discovery(quest);
                }
            }
        } else if (kind == u"deliver") {
            // "deliver" does nothing for the quest "park", and "arrive" below does nothing for
            // other quests.
            changed = quest != u"park" && p.two_stage(quest) && p.finish_discovery(quest);
        } else {
            changed = quest == u"park" && p.finish_discovery(quest);
        }
        return {{QStringLiteral("counted"), changed},
                {QStringLiteral("state"), p.discovery_state(quest)}};
    }

    if (action == u"word_answer") {
        // The hint may be left out and then reads as false. A null is neither a bool nor
        // undefined, so it is refused.
        const QJsonValue hint = body.value(u"hint");
        if (!body.value(u"word").isString() || !body.value(u"choice").isString() ||
            !(hint.isBool() || hint.isUndefined()))
            return fail(error, QStringLiteral("invalid_word"));
        const QString word = body.value(u"word").toString();
        const QString choice = body.value(u"choice").toString();
        if (WordGame::find(word).empty() || WordGame::find(choice).empty())
            return fail(error, QStringLiteral("unknown_word"));
        // Goes by the word asked; the chapter of the choice is not looked at.
        if (word_chapter(p.course(), word) > revision)
            return fail(error, QStringLiteral("not_published"));
        // Changes p as well as judging. A result that is not valid gives "counted" false and no
        // error, so the event is still stored.
        const QJsonObject result = WordGame::answer(p, word, choice, hint.toBool(false));
        const bool valid = result.value(u"valid").toBool();
        return {{QStringLiteral("counted"), valid},
                {QStringLiteral("correct"), result.value(u"correct").toBool(false)},
                {QStringLiteral("earned"),
                 result.value(u"earned").toBool(false) ? Profile::WORD_POINTS : 0}};
    }

    if (action == u"word_reset") {
        // Works on the profile alone; event() then writes the stored words anew, including those
        // no longer in it.
        WordGame::reset(p);
        return {{QStringLiteral("counted"), true}};
    }
    return fail(error, QStringLiteral("unknown_action"));
}

// Handles one event so that its effect is counted once per id. The caller must pass an error whose
// code is empty, because a code left from before would turn a good result into an empty answer. A
// refusal returns before t.commit(), so nothing done up to then is kept.
QJsonObject Game::event(qint64 user, const QString &pair, const QString &action,
                        const QJsonObject &body, ApiError *error)
{
    if (!valid_event_id(body.value(u"event_id")))
        return fail(error, QStringLiteral("invalid_event_id"));
    const QString event_id = body.value(u"event_id").toString();

    // State and profile are built inside the loop, so the second attempt judges freshly read rows
    // and not what the first left behind.
    for (int attempt = 0;; ++attempt) {
        try {
            Store::Transaction t(store);
            // Taking the player's progress row first serialises the player's events, also
            // between service processes sharing one database; the same statement reads it.
            State s;
            s.user = user;
            s.pair = pair;
            // For a new player the UPDATE finds no row: the first pass creates it and the second
            // takes it. A second miss is a real failure.
            for (int pass = 0;; ++pass) {
                Store::Rows row = store.run(
                    QStringLiteral("UPDATE progress SET version = version + 1"
                                   " WHERE user_id = ? AND pair = ? RETURNING " PROGRESS_COLUMNS),
                    {user, pair});
                if (row.next()) {
                    read_progress(s, row);
                    break;
                }
                if (pass > 0)
                    throw StoreFailure("progress row missing");
                ensure_progress(user, pair);
            }
            QString seen;
            // Asked after the progress row is taken: of two requests with one id, the later waits
            // for the earlier and then finds its answer.
            if (load_rows(s, event_id, &seen)) {
                QJsonObject first = QJsonDocument::fromJson(seen.toUtf8()).object();
                // The stored score may be out of date if other events have scored since, so the
                // current one replaces it.
                first.insert(QStringLiteral("score"), s.score);
                first.insert(QStringLiteral("repeated"), true);
                return first;
            }

            Profile p(QString{});
            fill_profile(s, p);
            // Copied before judge() changes s; the quests and words below are compared with this
            // copy.
            const State before = s;
            QJsonObject answer = judge(s, p, action, body, error);
            if (error && !error->code.isEmpty())
                return {};

            // Write back every row the rules changed.
            for (auto it = p.attempts.begin(); it != p.attempts.end(); ++it) {
                // Attempts and rewards come from the profile, "solved" from the state, which
                // judge() keeps up to date.
                const AnswerRow row{it.value(),
                                    p.rewarded.contains(it.key()) ? Profile::QUESTION_POINTS : 0,
                                    s.solved.contains(it.key())};
                // Compared with s and not with before, because begin_round empties s.answers and
                // the rows belong to the current round id. The fallback of -1 attempts equals no
                // real row, so a question not stored yet is written.
                if (s.answers.value(it.key(), AnswerRow{-1, 0, false}) == row)
                    continue;
                store.run(
                    QStringLiteral(
                        "INSERT INTO answers (round_id, question, user_id, attempts, points, "
                        "solved)"
                        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (round_id, question) DO UPDATE SET"
                        " attempts = excluded.attempts, points = excluded.points, solved = "
                        "excluded.solved"),
                    {s.round_id, it.key(), user, row.attempts, row.points, row.solved ? 1 : 0});
            }
            for (auto it = p.discovery.begin(); it != p.discovery.end(); ++it) {
                // A rewarded quest is stored with at least 1 point. fill_profile() knows a reward
                // by points above 0, so a stored 0 would lose it on the next load.
                const QuestRow row{it.value(), p.discovery_rewards.contains(it.key())
                                                   ? std::max(1, p.course().quest_points(it.key()))
                                                   : 0};
                if (before.quests.value(it.key(), QuestRow{-1, 0}) == row)
                    continue;
                store.run(
                    QStringLiteral(
                        "INSERT INTO quests (user_id, pair, quest, state, points) VALUES (?, ?, ?, "
                        "?, ?)"
                        " ON CONFLICT (user_id, pair, quest) DO UPDATE SET state = excluded.state,"
                        " points = excluded.points"),
                    {user, pair, it.key(), row.state, row.points});
            }
            // Joins the stored words with those in progress and those rewarded. The stored ones
            // are needed for a word that has left word_progress: its old row must be overwritten,
            // or the next load would bring the old values back.
            QSet<QString> words(before.words.keyBegin(), before.words.keyEnd());
            for (auto it = p.word_progress.begin(); it != p.word_progress.end(); ++it)
                words.insert(it.key());
            for (const QString &w : std::as_const(p.word_rewards))
                words.insert(w);
            for (const QString &w : std::as_const(words)) {
                const WordEntry entry = p.word_progress.value(w);
                const WordRow row{entry.correct, entry.due,
                                  p.word_rewards.contains(w) ? Profile::WORD_POINTS : 0};
                // contains() is asked as well, because value() gives an all-zero row for a word
                // that is not stored.
                if (before.words.contains(w) && before.words.value(w) == row)
                    continue;
                store.run(QStringLiteral("INSERT INTO words (user_id, pair, word, correct, due, "
                                         "points) VALUES (?, ?, ?, ?, ?, ?)"
                                         " ON CONFLICT (user_id, pair, word) DO UPDATE SET correct "
                                         "= excluded.correct,"
                                         " due = excluded.due, points = excluded.points"),
                          {user, pair, w, row.correct, row.due, row.points});
            }
            // Taken whole from the profile rather than added to the old score, so the total
            // follows from the rows just written.
            const qint64 score = p.points();
            store.run(
                QStringLiteral(
                    "UPDATE progress SET score = ?, banked = ?, round_id = ?, round_number = ?,"
                    " word_tick = ?, last_word = ?, unlocked = ? WHERE user_id = ? AND pair = ?"),
                {score, p.previous_round_points, s.round_id, p.round_number, p.word_tick,
                 p.last_word, unlock_mask(p), user, pair});

            // Added before the answer is stored, so that a repeated request gets these fields too.
            answer.insert(QStringLiteral("ok"), true);
            answer.insert(QStringLiteral("score"), score);
            // In the same transaction as the points: an event is both scored and remembered, or
            // neither.
            store.run(QStringLiteral("INSERT INTO events (user_id, event_id, action, answer, "
                                     "created_at) VALUES (?, ?, ?, ?, ?)"),
                      {user, event_id, action,
                       QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)),
                       QDateTime::currentSecsSinceEpoch()});
            t.commit();
            return answer;
        } catch (const StoreFailure &) {
            // A second process may have stored the same event a moment earlier: the next
            // pass finds it. Anything else fails again and is reported.
            if (attempt >= 1)
                throw;
        }
    }
}

// Builds the part of a player's data that profile_save() can change, together with figures derived
// from it. It throws for an unknown user and creates missing progress by itself.
QJsonObject Game::profile_of(qint64 user, const QString &pair, const QDate &today)
{
    const auto row = store.user(user);
    if (!row)
        throw StoreFailure("user missing");
    ensure_progress(user, pair);
    Store::Rows p =
        store.run(QStringLiteral("SELECT chapter FROM progress WHERE user_id = ? AND pair = ?"),
                  {user, pair});
    const int chapter = p.next() ? p.value(0).toInt() : 1;
    const int age = age_of(row->birth_date, today);
    // The stored figure is always shown in the band of the player's age.
    const int avatar =
        Avatars::allowed(row->avatar, age) ? row->avatar : Avatars::first_for_age(row->avatar, age);
    QJsonObject out{{QStringLiteral("chapter"), chapter},
                    {QStringLiteral("age"), age},
                    {QStringLiteral("birth_date"), row->birth_date},
                    {QStringLiteral("avatar"), avatar},
                    {QStringLiteral("has_avatar"), row->has_avatar},
                    {QStringLiteral("teacher"), row->teacher},
                    {QStringLiteral("date_today"), today.toString(Qt::ISODate)}};
    // A position is sent only when both coordinates are stored; otherwise the two keys are absent
    // rather than 0.
    if (row->x && row->y) {
        out.insert(QStringLiteral("x"), *row->x);
        out.insert(QStringLiteral("y"), *row->y);
    }
    return out;
}

// The full picture a client starts from: the rows behind the score, the current round, the open
// chapters and the profile.
QJsonObject Game::me(qint64 user, const QString &pair, const QDate &today)
{
    const auto row = store.user(user);
    if (!row)
        throw StoreFailure("user missing");
    // Must come before load(), which throws when the row is missing.
    ensure_progress(user, pair);
    const State s = load(user, pair);
    QJsonArray answers, quests, words;
    for (auto it = s.answers.begin(); it != s.answers.end(); ++it)
        answers.append(QJsonObject{{QStringLiteral("question"), it.key()},
                                   {QStringLiteral("attempts"), it->attempts},
                                   {QStringLiteral("points"), it->points},
                                   {QStringLiteral("solved"), it->solved ? 1 : 0}});
    for (auto it = s.quests.begin(); it != s.quests.end(); ++it)
        quests.append(QJsonObject{{QStringLiteral("quest"), it.key()},
                                  {QStringLiteral("state"), it->state},
                                  {QStringLiteral("points"), it->points}});
    // The due value stays on the server and is not part of this answer.
    for (auto it = s.words.begin(); it != s.words.end(); ++it)
        words.append(QJsonObject{{QStringLiteral("word"), it.key()},
                                 {QStringLiteral("correct"), it->correct},
                                 {QStringLiteral("points"), it->points}});
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), row->id},
                                                 {QStringLiteral("username"), row->username}}},
            {QStringLiteral("score"), s.score},
            {QStringLiteral("round"), QJsonObject{{QStringLiteral("id"), s.round_id},
                                                  {QStringLiteral("number"), s.round_number}}},
            {QStringLiteral("round_number"), s.round_number},
            {QStringLiteral("content_revision"), revision},
            {QStringLiteral("answers"), answers},
            {QStringLiteral("quests"), quests},
            {QStringLiteral("words"), words},
            {QStringLiteral("unlocked_chapters"), unlocked_list(s.unlocked)},
            {QStringLiteral("profile"), profile_of(user, pair, today)}};
}

// Saves only the fields present in the body and returns the profile as it stands afterwards. At
// least one known field must be there.
QJsonObject Game::profile_save(qint64 user, const QString &pair, const QJsonObject &body,
                               const QDate &today, ApiError *error)
{
    const auto row = store.user(user);
    if (!row)
        throw StoreFailure("user missing");
    ensure_progress(user, pair);
    bool any = false;
    // The date that will hold after this save. The avatar below is checked against it, so a first
    // birth date and an avatar for that age can come in one request.
    QString birth = row->birth_date;

    // Every field is checked before anything is written, so a refused request changes nothing.
    const QJsonValue birth_value = body.value(u"birth_date");
    if (!birth_value.isUndefined()) {
        const QString text = birth_value.toString();
        const QString now = today.toString(Qt::ISODate);
        // valid() is asked first. ISO dates sort as text in calendar order, so a plain string
        // comparison finds a date in the future. An age of 120 passes, 121 does not.
        if (!birth_value.isString() || !BirthDate::valid(text) || text > now ||
            BirthDate::age(text, now) > 120)
            return fail(error, QStringLiteral("invalid_birth_date"));
        // A date once stored stays, but sending the same one again is accepted, so a client may
        // return the whole profile.
        if (!row->birth_date.isEmpty() && row->birth_date != text)
            return fail(error, QStringLiteral("birth_date_locked"),
                        QStringLiteral("Doğum tarihi yalnızca yönetim tarafından düzeltilebilir."));
        birth = text;
        any = true;
    }
    // -1 marks an avatar that was not sent, since 0 is a valid one. For the chapter below 0 can
    // serve, as chapters begin at 1.
    qint64 avatar = -1;
    if (body.contains(u"avatar")) {
        if (!whole_number(body.value(u"avatar"), 0, Avatars::COUNT - 1, &avatar))
            return fail(error, QStringLiteral("invalid_avatar"));
        if (!Avatars::allowed(int(avatar), age_of(birth, today)))
            return fail(error, QStringLiteral("avatar_not_allowed"));
        any = true;
    }
    qint64 chapter = 0;
    if (body.contains(u"chapter")) {
        if (!whole_number(body.value(u"chapter"), 1, 8, &chapter))
            return fail(error, QStringLiteral("invalid_chapter"));
        // Relies on ensure_progress() above: without a progress row, chapters past the first would
        // read as closed.
        if (!chapter_open(user, pair, int(chapter)))
            return fail(error, QStringLiteral("chapter_locked"));
        any = true;
    }
    const bool has_position = body.contains(u"x") || body.contains(u"y");
    // Either coordinate alone brings us here, and then both must be finite numbers. Values outside
    // the map are not refused but pulled to its edge when written: x = 2000 is stored as 1600.
    if (has_position) {
        const QJsonValue x = body.value(u"x"), y = body.value(u"y");
        if (!x.isDouble() || !y.isDouble() || !std::isfinite(x.toDouble()) ||
            !std::isfinite(y.toDouble()))
            return fail(error, QStringLiteral("invalid_position"));
        any = true;
    }
    if (!any)
        return fail(error, QStringLiteral("nothing_to_save"));

    // One transaction for all fields, so a failing write does not leave a half-saved profile.
    Store::Transaction t(store);
    if (birth != row->birth_date)
        store.set_birth_date(user, birth);
    if (avatar >= 0)
        store.set_avatar(user, int(avatar));
    if (chapter > 0)
        store.run(QStringLiteral("UPDATE progress SET chapter = ? WHERE user_id = ? AND pair = ?"),
                  {chapter, user, pair});
    if (has_position)
        store.set_position(user, std::clamp(body.value(u"x").toDouble(), 0.0, 1600.0),
                           std::clamp(body.value(u"y").toDouble(), 0.0, 900.0));
    t.commit();
    // Read after the commit, so the answer shows what was stored, with the position already
    // limited.
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("profile"), profile_of(user, pair, today)}};
}

// Chapter 1 needs no query. For the others the bit in the stored mask decides: with 12, chapter 3
// (bit value 8) is open and chapter 4 (16) is not. The range is tested before the shift, and a
// missing row means closed.
bool Game::chapter_open(qint64 user, const QString &pair, int chapter)
{
    if (chapter == 1)
        return true;
    Store::Rows p =
        store.run(QStringLiteral("SELECT unlocked FROM progress WHERE user_id = ? AND pair = ?"),
                  {user, pair});
    return chapter >= 2 && chapter <= 8 && p.next() && (p.value(0).toInt() & (1 << chapter));
}

// The best 20 among players of the viewer's own age group, for one pair or summed over all pairs.
// Disabled accounts are left out.
QJsonObject Game::leaderboard(qint64 viewer, const QString &pair, bool all_pairs,
                              const QDate &today)
{
    const auto row = store.user(viewer);
    if (!row)
        throw StoreFailure("user missing");
    // Someone born exactly on this day reaches ADULT_AGE today, hence "<=" for adults and ">" for
    // the young. Missing dates go with the young, as in youth().
    const QString cutoff = today.addYears(-Avatars::ADULT_AGE).toString(Qt::ISODate);
    // Both variants are fixed text with a single placeholder, so the bound values are the same for
    // either. The condition stands last in the WHERE clause, which is why cutoff is bound last.
    const QString cohort = youth(row->birth_date, today)
                               ? QStringLiteral("(u.birth_date IS NULL OR u.birth_date > ?)")
                               : QStringLiteral("(u.birth_date IS NOT NULL AND u.birth_date <= ?)");
    Store::Rows q =
        all_pairs
            ? store.run(
                  QStringLiteral(
                      "SELECT u.username, SUM(p.score) AS total, MAX(p.unlocked) FROM progress p"
                      " JOIN users u ON u.id = p.user_id WHERE u.disabled = 0 AND ") +
                      cohort +
                      QStringLiteral(
                          " GROUP BY u.id, u.username ORDER BY total DESC, u.id LIMIT 20"),
                  {cutoff})
            : store.run(QStringLiteral("SELECT u.username, p.score, p.unlocked FROM progress p"
                                       " JOIN users u ON u.id = p.user_id WHERE p.pair = ? AND "
                                       "u.disabled = 0 AND ") +
                            cohort + QStringLiteral(" ORDER BY p.score DESC, u.id LIMIT 20"),
                        {pair, cutoff});
    QJsonArray rows;
    // No score of 0 or more equals -1, so the first row starts at rank 1.
    qint64 previous = -1;
    int rank = 0, position = 0;
    while (q.next()) {
        ++position;
        const qint64 score = q.value(1).toLongLong();
        // Equal scores share a rank and the next one skips ahead: 50, 50, 40 are ranked 1, 1, 3.
        if (score != previous)
            rank = position;
        previous = score;
        // Each set bit is an opened chapter, and the 1 added is chapter 1, which has no bit: a
        // mask of 12 gives 3.
        rows.append(QJsonObject{{QStringLiteral("rank"), rank},
                                {QStringLiteral("username"), q.value(0).toString()},
                                {QStringLiteral("score"), score},
                                {QStringLiteral("neighbourhoods_visited"),
                                 1 + std::popcount(unsigned(q.value(2).toInt()))}});
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("rows"), rows}};
}
