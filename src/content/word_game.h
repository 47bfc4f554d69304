#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class PlayerProgress;
class QRandomGenerator;

// One word of the practice list: the Turkish word as written (its identity everywhere), its
// Spanish meaning and its level (1 or more).
struct WordRecord {
    QString word;
    QString meaning;
    int level = 0;

    bool empty() const { return word.isEmpty(); }
    bool operator==(const WordRecord &) const = default;
};

// The rules of the word-practice game over the course's word list and a player's profile:
// which words are open, which is asked next, the meanings offered, what an answer changes,
// when a word is learned, the one-time points and the reset. Class-level functions only; the
// word list is read once from the mounted course and kept for the process. All progress lives
// in the player's progress (the profile), and callers store it after a change.
class WordGame {
public:
    static constexpr int LEARNED = 3; // correct hint-free answers that make a word learned
    // The answer counter stays below 2^53 (exact in JSON), with room for a word's "due" above it.
    static constexpr qint64 MAX_TICK = (qint64(1) << 53) - 4;

    // The course's word list in course order; empty when the course has no "words" section.
    static const QList<WordRecord> &words();
    // Replaces the kept list (tests, a re-mounted course); `forget` reads the course again.
    static void use_words(const QList<WordRecord> &list);
    static void forget();
    // Word records from a "words" section; malformed records are skipped.
    static QList<WordRecord> parse(const QJsonArray &section);

    static WordRecord find(const QString &id);
    // Whether the words of `level` may be practised with the player's chapter unlocks: a band
    // opens with its chapter, and every band after the first also needs the word gate's chapter.
    static bool level_open(const PlayerProgress &profile, int level);
    static int correct_count(const PlayerProgress &profile, const QString &id);
    // The open words with at least three correct answers, in course order.
    static QList<WordRecord> mastered(const PlayerProgress &profile);
    // The word to ask next, or an empty record when every open word is learned.
    static WordRecord next_word(const PlayerProgress &profile);
    // The given word and up to two others of its level, shuffled with `random`.
    static QList<WordRecord> choices(const WordRecord &word, QRandomGenerator &random);
    // Judges an answer and records it in the profile: {"valid"} alone when it cannot count,
    // else {"valid", "correct", "earned", "mastered", "hint"}.
    static QJsonObject answer(PlayerProgress &profile, const QString &id, const QString &choice,
                              bool hint);
    // Forgets all practice progress; the rewards (and so the points) stay.
    static void reset(PlayerProgress &profile);
    // The module asset of the word's recording, the word kept exactly as written.
    static QString clip(const QString &id);
};
