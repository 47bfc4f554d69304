#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The course's pronunciation lexicon: words (or short phrases) that the synthesiser says wrong,
// each with the text it is given instead, a respelling or espeak-ng phonemes in [[…]]. Only the
// recordings use it; the texts shown in the game stay as written.
//
// Keys are lower-case as Turkish writes them ("ispanya'ya", "hoşça kalın"); a key matches a
// whole word of a line in any case, also without the word's apostrophe ("hanıma" matches
// "Hanım'a"), and a phrase matches words separated by single spaces.
class Pronunciation {
public:
    // Reads a JSON object key -> replacement. On failure returns an empty lexicon and sets `error`.
    static Pronunciation from_file(const QString &path, QString *error);
    static Pronunciation from_map(const QHash<QString, QString> &entries);

    // The line as the synthesiser is to read it; punctuation and spacing stay, apostrophes inside
    // words go ("Kerem'in" -> "Keremin").
    QString spoken(const QString &text) const;
    // The keys that `text` uses.
    QStringList used_in(const QString &text) const;
    QStringList keys() const { return entries.keys(); }
    bool isEmpty() const { return entries.isEmpty(); }

    // Turkish lower case: "I" -> "ı", "İ" -> "i", else the simple Unicode mapping.
    static QString lower(const QString &word);

private:
    // Calls `found(first token, token count, key)` for every match, left to right.
    template<typename F>
    void scan(const QStringList &tokens, F found) const;

    QHash<QString, QString> entries;
    int longest = 1; // words in the longest key
};
