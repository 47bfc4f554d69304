/*
 * Builds the side column of the progress tab from top to bottom, in the order of the addWidget
 * calls: heading, map, plot, due words, practice button. The figures are computed from the profile
 * on every render and handed to the two drawing widgets as finished lists, so these show the state
 * at that moment. When no word is due, the column ends with a message in place of the list and the
 * button.
 */
#include "progress_screen.h"

#include "main_v2.h"
#include "progress_view.h"
#include "tabs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The most due words listed; render asks for one more than this to learn whether others remain.
constexpr int DUE_SHOWN = 8;

} // namespace

ProgressScreen::ProgressScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList ProgressScreen::tabs() const
{
    return {Tab::PROGRESS};
}

void ProgressScreen::render(const QString &)
{
    const QString language = root.language();
    root.heading(root.t(QStringLiteral("İlerleme"), QStringLiteral("Progreso")),
                 root.t(QStringLiteral("Bu turda mahalle mahalle yaptıkların"),
                        QStringLiteral("Lo que has hecho en cada barrio en esta ronda")));
    root.side->addWidget(new DistrictMap(ProgressFigures::districts(profile()), language));

    root.side->addWidget(root.label(
        root.t(QStringLiteral("Son 30 gün"), QStringLiteral("Los últimos 30 días")), 18));
    root.side->addWidget(new DailyPlot(
        ProgressFigures::recent_days(profile().daily_log, QDate::currentDate()), language));

    // The extra word is never listed: with 8 shown, a result of 9 only proves that the closing
    // "and more" line is needed, without counting all due words.
    const QList<WordRecord> due = ProgressFigures::due_words(profile(), DUE_SHOWN + 1);
    root.side->addWidget(root.label(root.t(QStringLiteral("Pratik sırası gelen kelimeler"),
                                           QStringLiteral("Palabras que toca practicar")),
                                    18));
    if (due.isEmpty()) {
        root.side->addWidget(
            root.paragraph(root.t(QStringLiteral("Açık kelimelerin hepsini öğrendin."),
                                  QStringLiteral("Has aprendido todas las palabras abiertas.")),
                           16, Theme::MUTED));
        // Leaving here also skips the button, so practice can't be started from this tab while
        // nothing is due.
        return;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(due.size(), DUE_SHOWN); ++i) {
        const WordRecord &word = due[i];
        const int correct = WordGame::correct_count(profile(), word.word);
        QLabel *name = root.label(word.word, 17);
        // due_words returns only words below LEARNED right answers, so the count of hollow dots is
        // at least one here.
        QLabel *meaning = root.label(word.meaning, 16, Theme::MUTED);
        // One filled dot per right answer towards learning the word.
        QLabel *dots = root.label(QString(correct, QChar(0x25CF)) +
                                      QString(WordGame::LEARNED - correct, QChar(0x25CB)),
                                  15, Theme::CORAL);
        root.side->addWidget(root.row({name, meaning, dots}, 1));
    }
    if (due.size() > DUE_SHOWN)
        root.side->addWidget(
            root.paragraph(root.t(QStringLiteral("…ve daha fazlası."), QStringLiteral("…y más.")),
                           15, Theme::MUTED));
    root.side->addWidget(root.button(
        root.t(QStringLiteral("▶ Kelime oyununa başla"),
               QStringLiteral("▶ Empezar a practicar palabras")),
        [this] { root.start_word_game(); }, true));
}
