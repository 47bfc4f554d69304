#include "pronunciation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

bool word_char(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isLetter() || c.isMark())
        return true;
    // An apostrophe between letters joins a name and its suffix ("İspanya'ya").
    const bool apostrophe = c == u'\'' || c == QChar(0x2019);
    return apostrophe && i > 0 && i + 1 < text.size() && text.at(i - 1).isLetter() &&
           text.at(i + 1).isLetter();
}

// Alternating pieces: non-word, word, non-word, … (the first and last may be empty). Phonemes
// already given in [[…]] are not words.
QStringList tokens_of(const QString &text)
{
    QStringList tokens{QString()};
    bool in_word = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.mid(i, 2) == u"[[") {
            const qsizetype end = text.indexOf(u"]]", i);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            if (in_word) {
                tokens.append(QString());
                in_word = false;
            }
            tokens.last().append(text.mid(i, stop - i));
            i = stop - 1;
            continue;
        }
        const bool w = word_char(text, i);
        if (w != in_word) {
            tokens.append(QString());
            in_word = w;
        }
        tokens.last().append(text.at(i));
    }
    if (in_word)
        tokens.append(QString());
    return tokens;
}

} // namespace

Pronunciation Pronunciation::from_map(const QHash<QString, QString> &map)
{
    Pronunciation p;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = lower(it.key().simplified());
        p.entries.insert(key, it.value());
        p.longest = std::max(p.longest, int(key.count(u' ')) + 1);
    }
    return p;
}

Pronunciation Pronunciation::from_file(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be read");
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject()) {
        *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                         : QStringLiteral("not a JSON object");
        return {};
    }
    QHash<QString, QString> map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString() || it.value().toString().trimmed().isEmpty() ||
            it.key().trimmed().isEmpty()) {
            *error =
                QStringLiteral("\"%1\": the replacement must be a non-empty text").arg(it.key());
            return {};
        }
        map.insert(it.key(), it.value().toString());
    }
    return from_map(map);
}

QString Pronunciation::lower(const QString &word)
{
    QString out;
    out.reserve(word.size());
    for (const char32_t cp : word.toUcs4()) {
        const char32_t mapped = cp == U'I' ? U'ı' : cp == 0x130 ? U'i' : QChar::toLower(cp);
        out.append(QString::fromUcs4(&mapped, 1));
    }
    return out;
}

template<typename F>
void Pronunciation::scan(const QStringList &tokens, F found) const
{
    // Words sit at the odd positions; a phrase of n words spans 2n - 1 tokens whose separators
    // are single spaces. The longest phrase that matches wins.
    for (qsizetype i = 1; i < tokens.size(); i += 2) {
        for (int n = longest; n >= 1; --n) {
            const qsizetype last = i + 2 * (n - 1);
            if (last >= tokens.size())
                continue;
            QString key = lower(tokens.at(i));
            bool spaced = true;
            for (qsizetype j = i + 2; j <= last && spaced; j += 2) {
                spaced = tokens.at(j - 1) == u" ";
                key += u' ' + lower(tokens.at(j));
            }
            // A key matches a word as written ("ispanya'ya") or without its apostrophe
            // ("hanıma" for "Hanım'a"), which is how the synthesiser gets it.
            const QString plain = QString(key).remove(u'\'').remove(QChar(0x2019));
            const QString match = entries.contains(key) ? key : plain;
            if (spaced && entries.contains(match)) {
                found(i, 2 * n - 1, match);
                i = last;
                break;
            }
        }
    }
}

QString Pronunciation::spoken(const QString &text) const
{
    QStringList tokens = tokens_of(text);
    QList<std::pair<qsizetype, qsizetype>> spans;
    QStringList keys;
    scan(tokens, [&](qsizetype first, qsizetype count, const QString &key) {
        spans.append({first, count});
        keys.append(key);
    });
    // An apostrophe inside a word ("Kerem'in") is read as a pause; the synthesiser gets the word
    // without it. Words that the lexicon replaces are left to the next loop.
    qsizetype next_span = 0;
    for (qsizetype i = 1; i < tokens.size(); i += 2) {
        while (next_span < spans.size() &&
               spans.at(next_span).first + spans.at(next_span).second <= i)
            ++next_span;
        if (next_span < spans.size() && spans.at(next_span).first <= i)
            continue;
        tokens[i].remove(u'\'').remove(QChar(0x2019));
    }
    for (qsizetype k = spans.size() - 1; k >= 0; --k) {
        const auto [first, count] = spans.at(k);
        tokens[first] = entries.value(keys.at(k));
        tokens.remove(first + 1, count - 1);
    }
    return tokens.join(QString());
}

QStringList Pronunciation::used_in(const QString &text) const
{
    QStringList keys;
    scan(tokens_of(text), [&](qsizetype, qsizetype, const QString &key) { keys.append(key); });
    return keys;
}
