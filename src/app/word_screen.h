#pragma once

#include "screen.h"

#include <QJsonArray>
#include <QMap>
#include <QPointer>

class QLabel;
class QPushButton;

// The word notebook and the word practice, four tabs of the side panel: the hub ("words"), the
// learned words ("mastered"), the notebook of glossary words ("notebook") and the practice game
// ("word_game"). Answers, resets and new practice rounds go through the session.
class WordScreen : public Screen {
    Q_OBJECT
public:
    explicit WordScreen(MainV2 &root);

    // The word asked in the game tab as [word, meaning, level], empty when none is left.
    QJsonArray current_word;
    bool word_answered = false; // the current word has been answered
    bool word_hint = false;     // its meaning was shown before answering
    QPointer<QLabel> word_meaning;
    QPointer<QLabel> word_feedback;
    // The choice buttons by their word, or the next button under "next"; rebuilt with the tab.
    QMap<QString, QPointer<QPushButton>> word_buttons;
    // The choices' words in the order they are shown (1, 2, 3 on the keyboard).
    QStringList word_order;
    // Seed of the choices' shuffle; 0 draws a fresh one for every offer (tests fix it).
    quint32 word_seed = 0;

    void start_word_game();
    void answer_word(const QString &choice);
    // The practice game's keys: a digit picks the shown choice of that number, Enter (main or
    // keypad) on an answered word moves on. False when the key does nothing here.
    bool answer_key(int index);
    bool next_key();
    // The panel asks to confirm a reset of the word practice on this tab; a tab change drops it.
    QString reset_asked_on;
    // Erases the word practice at once; the panel's button asks first (`ask_word_reset`).
    void reset_word_practice();
    // A new practice round; its button stands in the quest list.
    void start_practice_round();

    QStringList tabs() const override;
    void render(const QString &tab) override;

private:
    void render_words();
    void add_word_reset();
    void ask_word_reset(bool asked);
    void render_mastered();
    void render_notebook();
    void render_word_game();
};
