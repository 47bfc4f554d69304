/*
 * Runs the word practice: which word comes next, which choices it is shown with and what an answer
 * changes. The word list is read from the course at first use and kept until use_words() or
 * forget() changes it; the player's side lives in PlayerProgress. A round goes next_word(),
 * choices(), answer(), and answer() sets the due places and the last word that next_word() reads.
 * The order rests on a count of answers, not on the clock.
 */
#include "word_game.h"

#include "chapters.h"
#include "distribution/modules.h"
#include "languages.h"
#include "player_progress.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The optional tells a list not yet read from one that was read and is empty.
std::optional<QList<WordRecord>> &kept()
{
    static std::optional<QList<WordRecord>> list;
    return list;
}

// Fisher–Yates with the caller's generator, so a seed gives the same order on every platform.
void shuffle(QList<WordRecord> &list, QRandomGenerator &random)
{
    // The bound is i + 1 so that an item may also stay where it is.
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
}

} // namespace

const QList<WordRecord> &WordGame::words()
{
    if (!kept()) {
        const QJsonObject course = Modules::data();
        if (course.isEmpty()) {
            static const QList<WordRecord> none;
            return none; // not kept: the course may still be mounted later
        }
        kept() = parse(course.value(u"words").toArray());
    }
    return *kept();
}

void WordGame::use_words(const QList<WordRecord> &list)
{
    kept() = list;
}

void WordGame::forget()
{
    // Destroys the kept list, so a reference from words() must not be held across this call.
    kept().reset();
}

QList<WordRecord> WordGame::parse(const QJsonArray &section)
{
    QList<WordRecord> out;
    for (const QJsonValue &value : section) {
        const QJsonArray record = value.toArray();
        const QJsonValue level = record.at(2);
        // Faulty records are skipped one by one and the rest stay usable. JSON numbers are
        // doubles, hence the floor test: level 2 passes, 2.5 and 0 don't.
        if (!record.at(0).isString() || record.at(0).toString().isEmpty() ||
            !record.at(1).isString() || !level.isDouble() || level.toDouble() < 1 ||
            level.toDouble() != std::floor(level.toDouble()))
            continue;
        out.append({record.at(0).toString(), record.at(1).toString(), level.toInt()});
    }
    return out;
}

WordRecord WordGame::find(const QString &id)
{
    for (const WordRecord &record : words())
        if (record.word == id)
            return record;
    return {};
}

bool WordGame::level_open(const PlayerProgress &profile, int level)
{
    const int band = Chapters::band_of(level);
    if (band == 0)
        return false;
    // The first band is open without asking the profile; later ones need both the word gate's
    // chapter and their own.
    if (band == Chapters::first())
        return true;
    return profile.unlocked(Chapters::word_gate()) && profile.unlocked(band);
}

int WordGame::correct_count(const PlayerProgress &profile, const QString &id)
{
    // A word without an entry gives a default one, so it counts as 0 and nothing is inserted.
    return profile.word_progress.value(id).correct;
}

QList<WordRecord> WordGame::mastered(const PlayerProgress &profile)
{
    QList<WordRecord> out;
    for (const WordRecord &record : words())
        if (level_open(profile, record.level) && correct_count(profile, record.word) >= LEARNED)
            out.append(record);
    return out;
}

WordRecord WordGame::next_word(const PlayerProgress &profile)
{
    QList<WordRecord> candidates;
    int lowest = 0;
    for (const WordRecord &record : words()) {
        if (!level_open(profile, record.level) || correct_count(profile, record.word) >= LEARNED)
            continue;
        // Keeps only the lowest level seen so far, so the course need not be sorted: levels 2, 1,
        // 1 first gather the 2, then drop it for the two words of level 1.
        if (candidates.isEmpty() || record.level < lowest) {
            candidates.clear();
            lowest = record.level;
        }
        if (record.level == lowest)
            candidates.append(record);
    }
    if (candidates.isEmpty())
        return {};
    // Avoids asking the same word twice running; when it is the only candidate it is asked again.
    if (candidates.size() > 1)
        candidates.removeIf([&](const WordRecord &r) { return r.word == profile.last_word; });
    // The first of the smallest "due" in course order: min_element keeps the earliest on ties.
    return *std::min_element(candidates.cbegin(), candidates.cend(),
                             [&](const WordRecord &a, const WordRecord &b) {
                                 // A word never answered has due 0 and so comes before those
                                 // already answered.
                                 return profile.word_progress.value(a.word).due <
                                        profile.word_progress.value(b.word).due;
                             });
}

QList<WordRecord> WordGame::choices(const WordRecord &word, QRandomGenerator &random)
{
    if (word.empty())
        return {};
    QList<WordRecord> others;
    for (const WordRecord &record : words())
        if (record.level == word.level && record.word != word.word)
            others.append(record);
    shuffle(others, random);
    QList<WordRecord> out{word};
    // At most two wrong choices, from the same level; a level with fewer other words gives a
    // shorter list. The second shuffle keeps the right word from always standing first.
    out.append(others.mid(0, 2));
    shuffle(out, random);
    return out;
}

QJsonObject WordGame::answer(PlayerProgress &profile, const QString &id, const QString &choice,
                             bool hint)
{
    const QJsonObject invalid{{QStringLiteral("valid"), false}};
    if (find(id).empty() || find(choice).empty())
        return invalid;
    WordEntry entry = profile.word_progress.value(id);
    // A learned word takes no more answers. Up to here the profile is untouched, so an invalid
    // answer changes nothing.
    if (entry.correct >= LEARNED)
        return invalid;
    const bool correct = choice == id;
    const bool counts = correct && !hint;
    // One reward per word for good: reset() leaves word_rewards alone, so learning the word again
    // earns nothing.
    const bool earned = counts && !profile.word_rewards.contains(id);
    if (counts)
        entry.correct = std::min(entry.correct + 1, LEARNED);
    if (earned)
        profile.word_rewards.append(id);
    profile.word_tick = std::min(profile.word_tick + 1, MAX_TICK);
    // If the tick has just become 5, a right answer without a hint makes the word due at 8, while
    // a wrong or hinted one makes it due at 6 and so brings it back sooner.
    entry.due = profile.word_tick + (counts ? 3 : 1);
    profile.last_word = id;
    profile.word_progress.insert(id, entry);
    return {{QStringLiteral("valid"), true},
            {QStringLiteral("correct"), correct},
            {QStringLiteral("earned"), earned},
            {QStringLiteral("mastered"), entry.correct >= LEARNED},
            {QStringLiteral("hint"), hint}};
}

void WordGame::reset(PlayerProgress &profile)
{
    profile.word_progress.clear();
    profile.word_tick = 0;
    profile.last_word.clear();
}

QString WordGame::clip(const QString &id)
{
    return Languages::word_recording(id);
}
