#include "root_fixture.h"

#include "content/word_game.h"
#include "voice/speech.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QKeyEvent>

namespace {

QString asked(RootFixture &f)
{
    return f.root->words->current_word.at(0).toString();
}

// A choice button of the game tab other than the asked word's.
QPushButton *wrong_button(RootFixture &f)
{
    for (auto it = f.root->words->word_buttons.begin(); it != f.root->words->word_buttons.end();
         ++it)
        if (it.key() != asked(f))
            return it.value();
    return nullptr;
}

QJsonArray events_named(RootFixture &f, const QString &name)
{
    QJsonArray out;
    for (const QJsonValue &e : std::as_const(f.root->session->events()))
        if (e.toObject().value(u"event").toString() == name)
            out.append(e);
    return out;
}

void learn_all(Profile &p)
{
    for (const WordRecord &r : WordGame::words())
        p.word_progress.insert(r.word, WordEntry{3, 0});
}

} // namespace

class TestWords : public QObject {
    Q_OBJECT

private slots:
    void hub_counts_and_first_word_is_played();
    void first_right_answer_earns_saves_and_moves_on();
    void hint_before_answering_counts_for_nothing();
    void wrong_answer_shows_the_meaning_in_the_error_colour();
    void presses_after_answering_or_elsewhere_do_nothing();
    void no_word_left_data();
    void no_word_left();
    void long_word_is_set_smaller();
    void reset_keeps_points_and_asks_again();
    void learned_words_and_notebook_lists();
    void practice_round_starts_offline();
    void third_right_answer_learns_the_word_and_the_score_line_follows();
    void practice_round_is_ignored_while_something_holds_data();
    void practice_round_is_ignored_while_something_holds();
    void keys_alone_play_the_word_game();
    void a_failed_save_on_reset_stays_in_view();
};

// Would catch the hub counting only open words as the total, the score line using the base
// count (entries with three answers, even for closed levels), or the first recording not played.
void TestWords::hub_counts_and_first_word_is_played()
{
    RootFixture f;
    learn_all(f.profile()); // every word learned, but only levels 1 to 7 are open
    f.root->refresh_stats();
    const int open = int(WordGame::mastered(f.profile()).size());
    QVERIFY(open > 0 && open < WordGame::words().size());
    QVERIFY(f.root->stats->text().contains(QStringLiteral("%1 palabras aprendidas").arg(open)));
    f.root->show_tab(u"words"_qs);
    QVERIFY(f.shows(
        QStringLiteral("Palabras aprendidas · %1 / %2").arg(open).arg(WordGame::words().size())));

    f.profile().word_progress.clear();
    QAbstractButton *start = button_with(f.stage, u"Empezar a practicar palabras"_qs);
    QVERIFY(start);
    start->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"word_game"_qs);
    QCOMPARE(asked(f), WordGame::words().first().word);
    QVERIFY(f.root->voice->last_path().endsWith(u"speech/word_merhaba.mp3"_qs));
    QCOMPARE(f.root->words->word_buttons.size(), 3);
    QVERIFY(f.root->words->word_buttons.contains(asked(f)));
    QVERIFY(!f.root->words->word_meaning->isVisible());

    // Beside the word's recording, the same recording slower.
    QAbstractButton *slower = button_with(f.stage, u"🐢"_qs, true);
    QVERIFY(slower);
    const int heard = f.root->voice->play_counts().value(f.root->voice->last_path());
    slower->click();
    QVERIFY(f.root->voice->last_path().endsWith(u"speech/word_merhaba.mp3"_qs));
    QCOMPARE(f.root->voice->play_counts().value(f.root->voice->last_path()), heard + 1);
}

// Would catch the +5 not paid, the answer not saved, the event missing or sent with the
// shown meaning instead of the word, or the choices left in place after answering.
void TestWords::first_right_answer_earns_saves_and_moves_on()
{
    RootFixture f;
    f.root->start_word_game();
    const QString word = asked(f);
    f.root->words->word_buttons.value(word)->click();
    f.settle();
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);
    QCOMPARE(f.root->words->word_feedback->text(), u"¡Correcto! +5 puntos."_qs);
    QVERIFY(f.shows(u"Progreso: 1 / 3"_qs));
    QCOMPARE(f.root->words->word_buttons.keys(), QStringList{u"next"_qs});
    QVERIFY(f.root->words->word_meaning->isVisibleTo(f.root->panel));
    const QJsonArray sent = events_named(f, u"word_answer"_qs);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).toObject().value(u"body").toObject(),
             (QJsonObject{{"word", word}, {"choice", word}, {"hint", false}}));

    f.root->words->word_buttons.value(u"next"_qs)->click();
    f.settle();
    QVERIFY(asked(f) != word);
    QVERIFY(!f.root->words->word_answered);

    f.restart();
    QCOMPARE(f.profile().word_progress.value(word).correct, 1);
    QCOMPARE(f.profile().word_rewards, QStringList{word});
}

// Would catch the hint flag lost between the hint press and the answer.
void TestWords::hint_before_answering_counts_for_nothing()
{
    RootFixture f;
    f.root->start_word_game();
    const QString word = asked(f);
    button_with(f.stage, u"Mostrar significado en español · Pista"_qs)->click();
    QVERIFY(f.root->words->word_hint);
    QVERIFY(f.root->words->word_meaning->isVisibleTo(f.root->panel));
    f.root->words->word_buttons.value(word)->click();
    f.settle();
    QCOMPARE(f.profile().points(), 0);
    QCOMPARE(f.profile().word_progress.value(word).correct, 0);
    QCOMPARE(
        f.root->words->word_feedback->text(),
        u"¡Correcto! Has usado la pista del significado; no ganas puntos ni avanzas en el aprendizaje."_qs);
    QCOMPARE(events_named(f, u"word_answer"_qs)
                 .at(0)
                 .toObject()
                 .value(u"body")
                 .toObject()
                 .value(u"hint"),
             true);
}

// Would catch the meaning of the wrong choice shown instead of the right one, or the ink colour.
void TestWords::wrong_answer_shows_the_meaning_in_the_error_colour()
{
    RootFixture f;
    f.root->start_word_game();
    const QString meaning = f.root->words->current_word.at(1).toString();
    wrong_button(f)->click();
    f.settle();
    QCOMPARE(f.root->words->word_feedback->text(),
             QStringLiteral(
                 "Significado correcto: %1. Esta palabra volverá a aparecer para que practiques.")
                 .arg(meaning));
    QVERIFY(f.root->words->word_feedback->styleSheet().contains(Theme::css(Theme::ANSWER_ERROR)));
    QVERIFY(f.root->words->word_meaning->isVisibleTo(f.root->panel));
    QCOMPARE(f.profile().points(), 0);
}

// Would catch a second answer to the same word, or an answer taken while another tab shows.
void TestWords::presses_after_answering_or_elsewhere_do_nothing()
{
    RootFixture f;
    f.root->start_word_game();
    const QString word = asked(f);
    f.root->answer_word(word);
    const qint64 tick = f.profile().word_tick;
    const int sent = int(f.root->session->events().size());
    f.root->answer_word(word);
    QCOMPARE(f.profile().word_tick, tick);

    f.root->start_word_game();
    f.root->show_tab(u"words"_qs);
    f.root->answer_word(asked(f));
    QCOMPARE(f.profile().word_tick, tick);
    QCOMPARE(f.root->session->events().size(), sent);
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);
}

void TestWords::no_word_left_data()
{
    QTest::addColumn<QList<int>>("chapters");
    QTest::addColumn<QString>("heading");
    QTest::newRow("chapter 3 locked")
        << QList<int>{2} << u"¡Has completado el conjunto de palabras disponible!"_qs;
    QTest::newRow("chapter 4 locked")
        << QList<int>{2, 3} << u"¡Te esperan nuevas palabras de la naturaleza!"_qs;
    QTest::newRow("all open")
        << QList<int>{2, 3, 4, 5, 6, 7, 8}
        << u"¡Muy bien! Has aprendido todas las palabras de este conjunto."_qs;
}

// Would catch the wrong closing screen for the player's chapters, or a crash with no word.
void TestWords::no_word_left()
{
    QFETCH(QList<int>, chapters);
    QFETCH(QString, heading);
    RootFixture f;
    for (int n : chapters)
        f.profile().set_unlocked(n);
    learn_all(f.profile());
    f.root->start_word_game();
    QVERIFY(f.root->words->current_word.isEmpty());
    QVERIFY(f.shows(heading));
    QVERIFY(f.root->words->word_buttons.isEmpty());
    QVERIFY(button_with(f.stage, u"Reiniciar práctica"_qs));
    button_with(f.stage, u"Palabras aprendidas"_qs)->click();
    QCOMPARE(f.root->active_tab, u"mastered"_qs);
}

// Would catch a long word set at the full size, where it would overflow the panel.
void TestWords::long_word_is_set_smaller()
{
    RootFixture f;
    for (const QString &word : {u"merhaba"_qs, u"çok güzel bir akşam yemeği"_qs}) {
        f.root->words->current_word = QJsonArray{word, u"x"_qs, 1};
        f.root->show_tab(u"word_game"_qs);
        auto *shown = f.root->panel->findChild<QLabel *>(u"practice_word"_qs);
        QVERIFY(shown);
        QCOMPARE(shown->text(), word);
        QCOMPARE(shown->font().pixelSize(), word.size() > 20 ? 34 : 38);
    }
}

// Would catch a reset that loses points or lets a word pay twice, or one not saved.
void TestWords::reset_keeps_points_and_asks_again()
{
    RootFixture f;
    f.root->start_word_game();
    const QString first = asked(f);
    f.root->answer_word(first);
    f.root->start_word_game();
    QVERIFY(asked(f) != first);
    f.root->show_tab(u"words"_qs);
    button_with(f.stage, u"?"_qs)->click();
    QVERIFY(f.root->toast_text().startsWith(
        u"Al reiniciar la práctica, las palabras aprendidas vuelven al juego."_qs));
    // The reset asks first, with what it erases; "Cancelar" keeps everything.
    button_with(f.stage, u"Reiniciar práctica"_qs)->click();
    f.settle();
    QVERIFY(f.shows(u"Se borrará el avance de 1 palabra. Tus puntos se conservan. ¿Reiniciar la "
                    "práctica?"_qs));
    button_with(f.stage, u"Cancelar"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().word_progress.value(first).correct, 1);
    QVERIFY(button_with(f.stage, u"Reiniciar práctica"_qs));
    button_with(f.stage, u"Reiniciar práctica"_qs)->click();
    f.settle();
    button_with(f.stage, u"Sí, reiniciar"_qs)->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"word_game"_qs);
    QCOMPARE(asked(f), first);
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);
    QCOMPARE(
        f.root->toast_text(),
        u"Práctica reiniciada. Las palabras aprendidas volverán a aparecer; conservas tus puntos."_qs);
    QCOMPARE(events_named(f, u"word_reset"_qs).size(), 1);
    f.root->answer_word(first);
    QCOMPARE(f.root->words->word_feedback->text(),
             u"¡Correcto! Correcto de nuevo · sin puntos extra."_qs);
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);

    f.restart();
    QCOMPARE(f.profile().word_progress.value(first).correct, 1);
    QCOMPARE(f.profile().word_tick, 1);
}

// Would catch learned words out of course order, listen buttons pointing elsewhere, or the
// notebook showing the wrong meaning.
void TestWords::learned_words_and_notebook_lists()
{
    RootFixture f;
    f.root->show_tab(u"mastered"_qs);
    QVERIFY(f.shows(u"Las palabras que aciertes tres veces aparecerán aquí."_qs));
    f.profile().word_progress.insert(u"evet"_qs, WordEntry{3, 0});
    f.profile().word_progress.insert(u"merhaba"_qs, WordEntry{3, 0});
    f.profile().word_progress.insert(u"hayır"_qs, WordEntry{2, 0});
    f.root->show_tab(u"mastered"_qs);
    QVERIFY(f.shows(u"Palabras aprendidas · 2"_qs));
    const QStringList texts = f.texts();
    QVERIFY(texts.indexOf(u"merhaba · hola"_qs) >= 0);
    QVERIFY(texts.indexOf(u"merhaba · hola"_qs) < texts.indexOf(u"evet · sí"_qs));
    QVERIFY(!f.shows(u"hayır · no"_qs));
    button_with(f.stage, u"Escuchar"_qs)->click();
    QVERIFY(f.root->voice->last_path().endsWith(u"speech/word_merhaba.mp3"_qs));

    f.root->show_tab(u"notebook"_qs);
    QVERIFY(f.shows(u"Tu cuaderno está vacío. Visita una tienda y descubre una palabra."_qs));
    f.root->learn(u"taze"_qs);
    f.root->show_tab(u"notebook"_qs);
    QAbstractButton *taze = button_with(f.stage, u"taze"_qs);
    QVERIFY(taze);
    QCOMPARE(taze->toolTip(), u"fresco"_qs);
    taze->click();
    QCOMPARE(f.root->toast_text(), u"taze  →  fresco"_qs);
}

// Would catch the round not begun, not announced to the account, or the old points lost.
void TestWords::practice_round_starts_offline()
{
    RootFixture f;
    f.root->start_word_game();
    f.root->answer_word(asked(f));
    const int round = f.profile().round_number;
    f.root->start_practice_round();
    QCOMPARE(f.profile().round_number, round + 1);
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QCOMPARE(events_named(f, u"begin_round"_qs).size(), 1);
    QVERIFY(f.root->toast_text().startsWith(u"Nueva ronda de práctica iniciada."_qs));
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);
}

// Would catch a third right answer that does not say the word is learned, or a score line that
// keeps counting learned words after a reset has put them back into the game.
void TestWords::third_right_answer_learns_the_word_and_the_score_line_follows()
{
    RootFixture f;
    f.root->start_word_game();
    const QString word = asked(f);
    f.profile().word_progress.insert(word, WordEntry{2, 0});
    f.root->answer_word(word);
    QCOMPARE(f.root->words->word_feedback->text(),
             u"¡Correcto! 3 / 3 · Añadida a las palabras aprendidas."_qs);
    QVERIFY2(f.root->stats->text().endsWith(u" · 1 palabra aprendida"_qs),
             qPrintable(f.root->stats->text()));
    const int points = f.profile().points();
    f.root->reset_word_practice();
    f.step(1.0); // past the score line's count
    QVERIFY2(f.root->stats->text().endsWith(u" · 0 palabras aprendidas"_qs),
             qPrintable(f.root->stats->text()));
    QVERIFY(f.root->stats->text().contains(u" · %1 puntos · "_qs.arg(points)));
    QCOMPARE(f.profile().points(), points);
}

// Each row: something that holds the screen. Would catch a round begun behind it (a round
// moves the tab to the town under the cover and resets first-try rewards unseen).
void TestWords::practice_round_is_ignored_while_something_holds_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("in-town trip") << u"trip"_qs;
    QTest::newRow("avatar picker") << u"picker"_qs;
}

void TestWords::practice_round_is_ignored_while_something_holds()
{
    QFETCH(QString, holder);
    RootFixture f;
    if (holder == u"trip")
        f.root->town->start_trip();
    else
        f.root->show_avatar_picker(true);
    f.settle();
    const QString tab = f.root->active_tab;
    f.root->start_practice_round();
    QCOMPARE(f.profile().round_number, 1);
    QCOMPARE(events_named(f, u"begin_round"_qs).size(), 0);
    QCOMPARE(f.root->active_tab, tab);
}

// Would catch a practice game that needs the mouse: the digit keys (main row and keypad) pick
// the choice of that number, Enter (main or keypad) moves on once answered and only then.
void TestWords::keys_alone_play_the_word_game()
{
    RootFixture f;
    const auto press = [&f](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&f.stage, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&f.stage, &up);
        f.settle();
    };
    f.root->words->word_seed = 7;
    f.root->start_word_game();
    const QString first = asked(f);
    press(Qt::Key_Return); // not answered yet: nothing
    QCOMPARE(asked(f), first);
    QVERIFY(!f.root->words->word_answered);
    const int right = int(f.root->words->word_order.indexOf(first));
    QVERIFY(right >= 0);
    QVERIFY(f.root->words->word_buttons.value(first)->text().startsWith(QString::number(right + 1) +
                                                                        u" · "_qs));
    press(Qt::Key(Qt::Key_1 + right));
    QVERIFY(f.root->words->word_answered);
    QCOMPARE(f.profile().points(), Profile::WORD_POINTS);
    press(Qt::Key_1); // answered: digits do nothing more
    QCOMPARE(events_named(f, u"word_answer"_qs).size(), 1);
    press(Qt::Key_Return);
    QVERIFY(!f.root->words->word_answered);
    const QString second = asked(f);
    QVERIFY(second != first);
    const QString third = f.root->words->word_order.value(2);
    press(Qt::Key_3, Qt::KeypadModifier);
    QVERIFY(f.root->words->word_answered);
    QCOMPARE(events_named(f, u"word_answer"_qs).last()[u"body"][u"choice"].toString(), third);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!f.root->words->word_answered);
    QVERIFY(asked(f) != second);
}

// Would catch the reset's notice hiding that the reset could not be saved.
void TestWords::a_failed_save_on_reset_stays_in_view()
{
    RootFixture f;
    f.saves_landed();
    const QString path = f.profile().path;
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path + u"/held"_qs));
    f.root->reset_word_practice();
    QTRY_VERIFY(f.root->toast_text().contains(u"No se ha podido guardar."_qs));
    QVERIFY(f.root->toast_text().startsWith(u"Práctica reiniciada."_qs));
}

QTEST_MAIN(TestWords)
#include "tst_words.moc"
