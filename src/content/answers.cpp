/*
 * Decides whether a typed sentence matches a lesson's answers and supplies the texts that explain
 * it. Matching compares folded forms: the typed answer and each candidate go through the same
 * function, so a change there affects both sides alike. One helper validates the index of the
 * correct choice, and its -1 means "no correct choice" to every caller. Notes instead look words
 * up with their Turkish letters kept, because folding would erase the difference they explain.
 */
#include "answers.h"

#include "content.h"

#include <QJsonArray>
#include <QSet>

namespace {

bool is_apostrophe(char32_t cp)
{
    return cp == U'\'' || cp == U'`' || cp == 0x00B4 || cp == 0x2018 || cp == 0x2019 ||
           cp == 0x02BC;
}

// The words of a text as typed, lower-cased one to one (I and İ give i): "Kerem'in" gives
// "kerem" and "in".
QStringList typed_words(const QString &text)
{
    QStringList words;
    QString word;
    for (const char32_t cp : Content::normalize(text).toUcs4()) {
        // Combining marks count as part of the word, so a letter followed by a separate accent
        // doesn't split it.
        if (QChar::isLetterOrNumber(cp) || QChar::category(cp) == QChar::Mark_NonSpacing) {
            word += QString::fromUcs4(&cp, 1);
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

int correct_index(const QJsonObject &lesson)
{
    const QJsonValue correct = lesson.value(u"correct");
    const int size = int(lesson.value(u"choices").toArray().size());
    if (!correct.isDouble())
        return -1;
    // With three choices 1 gives 1, while 1.5, 3 or -1 gives -1. The range is tested before the
    // cast, so int() never gets a value it can't hold.
    const double index = correct.toDouble();
    return index >= 0 && index < size && index == double(int(index)) ? int(index) : -1;
}

} // namespace

QString Answers::fold(const QString &text)
{
    // Decomposed, every accent and cedilla is a mark of its own (ç = c + U+0327, İ = I + U+0307)
    // and is dropped; only the dotless ı has no decomposition.
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const char32_t cp : text.normalized(QString::NormalizationForm_D).toUcs4()) {
        const QChar::Category category = QChar::category(cp);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Mark_SpacingCombining || is_apostrophe(cp))
            continue;
        if (!QChar::isLetterOrNumber(cp)) {
            // Only remembers that a space is due; it is written before the next letter. "Evet,
            // lütfen!" thus gives "evet lutfen", with no space at the end.
            space = !out.isEmpty();
            continue;
        }
        char32_t lower = cp == 0x131 ? U'i' : QChar::toLower(cp);
        if (space)
            out += u' ';
        space = false;
        out += QString::fromUcs4(&lower, 1);
    }
    return out;
}

bool Answers::accepts(const QJsonObject &lesson, const QString &answer)
{
    const QString key = fold(answer);
    // An answer of punctuation alone folds to nothing and is refused here, before it could equal
    // an empty candidate.
    if (key.isEmpty())
        return false;
    const int right = correct_index(lesson);
    if (right >= 0 && key == fold(lesson.value(u"choices").toArray().at(right).toString()))
        return true;
    for (const QJsonValue &form : lesson.value(u"accept").toArray())
        if (form.isString() && key == fold(form.toString()))
            return true;
    return false;
}

QString Answers::choice_meaning(const QJsonObject &lesson, int index)
{
    if (index < 0 || index >= lesson.value(u"choices").toArray().size())
        return {};
    // If choices_es is shorter than choices, at() yields an undefined value and the meaning is
    // empty.
    return lesson.value(u"choices_es").toArray().at(index).toString();
}

QString Answers::correct_text(const QJsonObject &lesson)
{
    const int right = correct_index(lesson);
    return right < 0 ? QString() : lesson.value(u"choices").toArray().at(right).toString();
}

QString Answers::correct_meaning(const QJsonObject &lesson)
{
    return choice_meaning(lesson, correct_index(lesson));
}

QStringList Answers::fold_notes(const QJsonObject &lesson, const QString &answer)
{
    const QJsonObject folds = lesson.value(u"folds").toObject();
    QStringList notes;
    if (folds.isEmpty())
        return notes;
    for (const QString &word : typed_words(answer)) {
        const QString note = folds.value(word).toString();
        if (!note.isEmpty() && !notes.contains(note))
            notes << note;
    }
    return notes;
}
