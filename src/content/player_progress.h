#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One word's practice progress: correct answers without the hint (0 to 3) and its place in the
// asking order (smaller is sooner).
struct WordEntry {
    int correct = 0;
    qint64 due = 0;
    bool operator==(const WordEntry &) const = default;
};

// The part of a player's progress that the course rules read: which chapters are open, where a
// quest stands, and the word practice, which the word game's rules also advance. The profile
// is the one that holds and saves it; the rules see only this, so the course catalogs do not
// depend on the profile.
class PlayerProgress {
public:
    virtual ~PlayerProgress() = default;

    virtual bool unlocked(int chapter) const = 0;
    // The state of quest `id`, 0 when it has none; whether it is handed in at its source.
    virtual int discovery_state(const QString &id) const = 0;
    virtual bool two_stage(const QString &id) const = 0;

    QMap<QString, WordEntry> word_progress;
    QStringList word_rewards;
    qint64 word_tick = 0;
    QString last_word;
};
