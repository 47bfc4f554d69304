/*
 * Draws the four word tabs in the side panel and runs the word game. A round starts in
 * `start_word_game`, which picks a word and opens the game tab; `render_word_game` builds the
 * panel from `current_word`, `word_answered` and `word_hint`, and `answer_word` hands the choice
 * to the session and redraws. Rendering makes new widgets, so state that must outlast a redraw is
 * kept in those fields, and text for a label is set after the redraw. Buttons and keys share the
 * same answering and next-word methods.
 */
#include "word_screen.h"

#include "age_gate.h"
#include "avatar_choice.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/word_game.h"
#include "main_v2.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "voice/speech.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

// The array holds word, meaning and level in that order, as `array_of` writes it: "ev", "casa", 1
// comes back as the same record. An empty array stands for no word and gives an empty record,
// which the game reads as nothing left to ask.
WordRecord record_of(const QJsonArray &word)
{
    return word.isEmpty()
               ? WordRecord{}
               : WordRecord{word.at(0).toString(), word.at(1).toString(), word.at(2).toInt()};
}

// The counterpart of `record_of`; a change to the order or number of entries has to be made in
// both. An empty record becomes an empty array, not one with blank fields, because the other
// methods test `current_word` with `isEmpty`.
QJsonArray array_of(const WordRecord &record)
{
    return record.empty() ? QJsonArray{} : QJsonArray{record.word, record.meaning, record.level};
}

} // namespace

WordScreen::WordScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList WordScreen::tabs() const
{
    return {Tab::WORDS, Tab::WORD_GAME, Tab::MASTERED, Tab::NOTEBOOK};
}

// The notebook is the fallback, so a tab added to `tabs` without a branch here would show the
// notebook.
void WordScreen::render(const QString &tab)
{
    if (tab == Tab::WORDS)
        render_words();
    else if (tab == Tab::WORD_GAME)
        render_word_game();
    else if (tab == Tab::MASTERED)
        render_mastered();
    else
        render_notebook();
}

void WordScreen::render_words()
{
    root.heading(root.t(QStringLiteral("Kelime oyunları ve defterin"),
                        QStringLiteral("Práctica de palabras y tu cuaderno")));
    root.side->addWidget(root.paragraph(root.t(
        QStringLiteral("Yazılışı gör, Türkçe telaffuzunu dinle ve İspanyolca karşılığını bul. Üç "
                       "doğru cevapla kelime öğrenilenlere geçer."),
        QStringLiteral("Lee la palabra, escucha su pronunciación en turco y encuentra su "
                       "significado en español. Tres respuestas correctas permiten aprenderla."))));
    root.side->addWidget(root.button(
        root.t(QStringLiteral("▶ Kelime oyununa başla"),
               QStringLiteral("▶ Empezar a practicar palabras")),
        [this] { start_word_game(); }, true));
    // The counts are worked out while drawing and are right until the next change of the profile;
    // returning to the tab draws them again.
    root.side->addWidget(root.button(root.t(QStringLiteral("Öğrendiğim kelimeler · %1 / %2"),
                                            QStringLiteral("Palabras aprendidas · %1 / %2"))
                                         .arg(WordGame::mastered(profile()).size())
                                         .arg(WordGame::words().size()),
                                     [this] { root.show_tab(Tab::MASTERED); }));
    root.side->addWidget(root.button(
        root.t(QStringLiteral("Kelime defterim · %1"), QStringLiteral("Mi cuaderno · %1"))
            .arg(profile().learned.size()),
        [this] { root.show_tab(Tab::NOTEBOOK); }));
    root.side->addWidget(root.button(root.t(QStringLiteral("İlerleme"), QStringLiteral("Progreso")),
                                     [this] { root.open_progress(); }));
    // The points are written into this text, while the feedback in `answer_word` takes them from
    // `Profile::WORD_POINTS`: a change to the constant has to be carried over here by hand.
    root.side->addWidget(root.paragraph(
        root.t(QStringLiteral(
                   "Her kelimenin ilk yardımsız doğru cevabı +5 puan. Tekrar doğrular öğrenmene "
                   "sayılır, ek puan vermez. Anlamını açtığın soru ölçüme sayılmaz."),
               QStringLiteral("La primera respuesta correcta sin pista da +5 puntos por palabra. "
                              "Las siguientes respuestas correctas avanzan el aprendizaje sin dar "
                              "más puntos. Si muestras el significado, esa pregunta no puntúa.")),
        15, Theme::MUTED));
    add_word_reset();
}

// Shows either the reset button with its explanation or the question that follows it.
// `reset_asked_on` holds the tab on which the question was asked, so asking on the words tab
// leaves the plain button on the mastered tab.
void WordScreen::add_word_reset()
{
    if (!root.side)
        return;
    if (reset_asked_on == root.active_tab) {
        // What a reset erases, counted, before it is done.
        int practised = 0;
        // Words that have been tried but not yet answered correctly are left out of the count, as
        // they have no advance to lose.
        for (const WordEntry &entry : profile().word_progress)
            practised += entry.correct > 0 ? 1 : 0;
        const int mastered = int(WordGame::mastered(profile()).size());
        // Spanish needs its own singular forms, hence the separate cases for 1. With 5 practised
        // and 2 mastered words it reads "Se borrará el avance de 5 palabras, 2 de ellas ya
        // aprendidas", followed by the note on points; with none mastered the middle part falls
        // away.
        const QString spanish =
            (practised == 1
                 ? QStringLiteral("Se borrará el avance de 1 palabra")
                 : QStringLiteral("Se borrará el avance de %1 palabras").arg(practised)) +
            (mastered == 0   ? QString()
             : mastered == 1 ? QStringLiteral(", 1 de ellas ya aprendida")
                             : QStringLiteral(", %1 de ellas ya aprendidas").arg(mastered)) +
            QStringLiteral(". Tus puntos se conservan. ¿Reiniciar la práctica?");
        // Turkish keeps the noun in the singular after a number, so one form serves for 1 as well
        // as for 5.
        const QString turkish =
            QStringLiteral("%1 kelimedeki ilerlemen silinecek").arg(practised) +
            (mastered == 0 ? QString()
                           : QStringLiteral(" (%1 öğrenilmiş kelime dahil)").arg(mastered)) +
            QStringLiteral(". Puanların korunur. Pratiği sıfırlamak istiyor musun?");
        root.side->addWidget(root.paragraph(root.t(turkish, spanish), 16));
        QPushButton *confirm = root.button(
            root.t(QStringLiteral("Evet, sıfırla"), QStringLiteral("Sí, reiniciar")), [this] {
                // The question is closed before the reset, because the reset redraws the panel and
                // a tab left marked would greet the player with the question again.
                reset_asked_on.clear();
                reset_word_practice();
            });
        QPushButton *keep =
            root.button(root.t(QStringLiteral("Vazgeç"), QStringLiteral("Cancelar")),
                        [this] { ask_word_reset(false); });
        root.side->addWidget(root.row({keep, confirm}, 0));
        return;
    }
    // This press erases nothing; it redraws the panel with the question, and just the confirming
    // button there leads to the reset.
    QPushButton *reset =
        root.button(root.t(QStringLiteral("Pratiği Sıfırla"), QStringLiteral("Reiniciar práctica")),
                    [this] { ask_word_reset(true); });
    // The same explanation is given twice: a press shows it as a notice, which also works where
    // there is no pointer to hover for the tooltip.
    QPushButton *why = root.button(QStringLiteral("?"), [this] {
        root.notify(root.t(
            QStringLiteral("Pratiği sıfırlarsan, daha önce öğrendiğin kelimeler kelime "
                           "oyununda yeniden karşına çıkar. Kazanılan puanlar korunur; aynı "
                           "kelimeler yeniden puan vermez."),
            QStringLiteral("Al reiniciar la práctica, las palabras aprendidas vuelven al juego. "
                           "Conservas los puntos; las mismas palabras no vuelven a dar puntos.")));
    });
    why->setToolTip(root.t(
        QStringLiteral(
            "Pratiği sıfırlarsan, daha önce öğrendiğin kelimeler kelime oyununda yeniden "
            "karşına çıkar. Puanlar korunur, aynı kelime yeniden puan kazandırmaz."),
        QStringLiteral("Al reiniciar la práctica, las palabras ya aprendidas vuelven al juego. "
                       "Conservas los puntos; una palabra no puede volver a dar puntos.")));
    why->setFixedWidth(52);
    root.side->addWidget(root.row({reset, why}, 0));
}

// Both answers go through a redraw, since the question and the plain button are different widgets
// in the same place. The active tab is stored, not a plain yes, and an empty string means that no
// question is open.
void WordScreen::ask_word_reset(bool asked)
{
    reset_asked_on = asked ? root.active_tab : QString();
    root.render_side();
}

void WordScreen::render_mastered()
{
    // Fetched once, so that the number in the heading and the rows below come from the same list.
    const QList<WordRecord> learned = WordGame::mastered(profile());
    root.heading(root.t(QStringLiteral("Öğrendiğim kelimeler · %1"),
                        QStringLiteral("Palabras aprendidas · %1"))
                     .arg(learned.size()));
    root.side->addWidget(
        root.paragraph(root.t(QStringLiteral("Her biri en az üç kez yardımsız doğru cevaplandı."),
                              QStringLiteral("Has respondido correctamente al menos tres veces a "
                                             "cada palabra sin usar pistas.")),
                       15, Theme::MUTED));
    if (learned.isEmpty())
        root.side->addWidget(root.paragraph(
            root.t(QStringLiteral("Üç kez doğru bildiğin kelimeler burada görünecek."),
                   QStringLiteral("Las palabras que aciertes tres veces aparecerán aquí."))));
    // One row for each mastered word, with a button for its recording; an empty list leaves just
    // the hint above.
    for (const WordRecord &record : learned) {
        QLabel *line = root.paragraph(record.word + QStringLiteral(" · ") + record.meaning, 17);
        root.side->addWidget(root.row({line, root.listen_button(WordGame::clip(record.word))}, 0));
    }
    root.side->addWidget(root.button(root.t(QStringLiteral("Kelime oyununa dön →"),
                                            QStringLiteral("Volver a practicar palabras →")),
                                     [this] { start_word_game(); }));
    add_word_reset();
}

void WordScreen::render_notebook()
{
    root.heading(
        root.t(QStringLiteral("Kelime defterin"), QStringLiteral("Tu cuaderno de palabras")),
        root.t(QStringLiteral("Konuşmalardaki altı çizili kelimelere dokunarak buraya ekle."),
               QStringLiteral(
                   "Toca palabras subrayadas en las conversaciones para guardarlas aquí.")));
    if (profile().learned.isEmpty())
        root.side->addWidget(root.paragraph(root.t(
            QStringLiteral("Defterin henüz boş. Bir dükkâna uğrayıp ilk kelimeni keşfet."),
            QStringLiteral("Tu cuaderno está vacío. Visita una tienda y descubre una palabra."))));
    // The meanings are those for the language being learned now; a saved word absent from that
    // glossary gets an empty meaning but keeps its button.
    const QMap<QString, QString> glossary = Content::vocabulary(profile().learning_language);
    for (const QString &word : std::as_const(profile().learned)) {
        const QString meaning = glossary.value(word);
        // Word and meaning are captured by value, as the press comes long after this pass of the
        // loop has ended.
        QPushButton *b = root.button(
            word, [this, word, meaning] { root.notify(word + QStringLiteral("  →  ") + meaning); });
        ScreenKit::plain_tooltip(b, meaning);
        root.side->addWidget(b);
    }
    root.side->addWidget(root.button(
        root.t(QStringLiteral("Mahalleye dön"), QStringLiteral("Volver al barrio")),
        [this] { root.show_tab(Tab::TOWN); }, true));
}

// The three fields are set before the tab is shown, because showing it renders the panel from
// them. It serves the first word, the next one and the restart after a reset alike. When no word
// is left, `current_word` is empty and the game tab shows its closing message.
void WordScreen::start_word_game()
{
    current_word = array_of(WordGame::next_word(profile()));
    word_answered = false;
    word_hint = false;
    // If the tab cannot be opened, the word is not spoken either; it would sound without its
    // question on the screen.
    if (!root.show_tab(Tab::WORD_GAME))
        return;
    // Both checks are needed: no word means no recording to name, and the voice can be absent.
    if (!current_word.isEmpty() && root.voice)
        root.voice->play_lines({WordGame::clip(current_word.at(0).toString())});
}

void WordScreen::render_word_game()
{
    // The widgets of the previous drawing are not used again, so the pointers and lists to them
    // are emptied before the new ones are built. Paths that return early then leave no stale
    // button or number key behind.
    word_buttons.clear();
    word_order.clear();
    word_meaning = word_feedback = nullptr;
    const WordRecord word = record_of(current_word);
    if (word.empty()) {
        // No word is left to ask, and the message depends on what would bring new ones. The word
        // gate is tested first, then chapter 4; with both open the set is finished. The order
        // matters, as a player short of the gate should be told about the nearer step.
        if (!profile().unlocked(Chapters::word_gate())) {
            root.heading(
                root.t(QStringLiteral("Açık olan kelime setini tamamladın!"),
                       QStringLiteral("¡Has completado el conjunto de palabras disponible!")));
            root.side->addWidget(root.paragraph(root.t(
                QStringLiteral(
                    "18 yeni kelime için Dere Mahallesi’ndeki dört normal görevi bitir. Çamlık "
                    "Bahçesi açıldığında kelime oyununda yeni seviyeler de açılır."),
                QStringLiteral(
                    "Completa las cuatro misiones normales de Dere Mahallesi para desbloquear 18 "
                    "palabras nuevas. Se abrirán más niveles de palabras en Çamlık Bahçesi."))));
        } else if (!profile().unlocked(4)) {
            root.heading(root.t(QStringLiteral("Yeni doğa kelimeleri seni bekliyor!"),
                                QStringLiteral("¡Te esperan nuevas palabras de la naturaleza!")));
            root.side->addWidget(root.paragraph(root.t(
                QStringLiteral("Çamlık’taki dört normal görevi bitir ve soldaki bahçe kapısından "
                               "parka gir. Kelime ve keşifler kapıyı açmak için zorunlu değil."),
                QStringLiteral(
                    "Completa las cuatro misiones normales de Çamlık y entra por la puerta del "
                    "jardín a la izquierda. Las palabras y los descubrimientos son opcionales."))));
        } else {
            root.heading(root.t(
                QStringLiteral("Harika! Bu setteki tüm kelimeleri öğrendin."),
                QStringLiteral("¡Muy bien! Has aprendido todas las palabras de este conjunto.")));
        }
        // The game offers a reset just here, where no question is open; during a question the
        // panel has no such button.
        add_word_reset();
        root.side->addWidget(root.button(
            root.t(QStringLiteral("Öğrendiğim kelimeler"), QStringLiteral("Palabras aprendidas")),
            [this] { root.show_tab(Tab::MASTERED); }));
        return;
    }

    root.heading(root.t(QStringLiteral("Kelime oyunu · Seviye %1"),
                        QStringLiteral("Práctica de palabras · Nivel %1"))
                     .arg(word.level));
    // Longer words get the smaller type to fit the panel: 20 characters are still set at 38, 21 at
    // 34.
    QLabel *shown = root.label(word.word, word.word.size() > 20 ? 34 : 38);
    shown->setObjectName(QStringLiteral("practice_word"));
    shown->setAlignment(Qt::AlignCenter);
    root.side->addWidget(shown);
    // The word's recording, and the same a little slower with its pitch kept.
    const QString clip = WordGame::clip(word.word);
    QPushButton *slower = root.button(QStringLiteral("🐢"), [this, clip] {
        if (root.voice)
            root.voice->replay_slower(clip);
    });
    slower->setObjectName(QStringLiteral("slower_listen"));
    slower->setToolTip(
        root.t(QStringLiteral("Daha yavaş dinle"), QStringLiteral("Escuchar más despacio")));
    slower->setAccessibleName(slower->toolTip());
    root.side->addWidget(
        root.row({root.listen_button(clip, root.t(QStringLiteral("Telaffuzu dinle"),
                                                  QStringLiteral("Escuchar pronunciación"))),
                  slower}));
    // The meaning is built with the question and merely hidden, so the hint can reveal it without
    // a redraw. Visibility comes from `word_hint`, which keeps an opened meaning open if the panel
    // is redrawn before the answer.
    word_meaning = root.label(word.meaning, 22, Theme::CORAL);
    word_meaning->setAlignment(Qt::AlignCenter);
    word_meaning->setWordWrap(true);
    word_meaning->setVisible(word_hint);
    root.side->addWidget(word_meaning);
    root.side->addWidget(
        root.button(root.t(QStringLiteral("İspanyolca anlamını göster · Yardım"),
                           QStringLiteral("Mostrar significado en español · Pista")),
                    [this] {
                        // `word_hint` is handed to the session with the answer, so it may be set
                        // just while the question is open on this tab.
                        if (root.active_tab != Tab::WORD_GAME || current_word.isEmpty())
                            return;
                        // Once answered the meaning is shown anyway; the hint then changes nothing.
                        if (!word_answered)
                            word_hint = true;
                        if (word_meaning)
                            word_meaning->setVisible(true);
                    }));
    // Read from the profile at each drawing: the redraw after an answer shows the count as the
    // session left it.
    root.side->addWidget(root.label(
        root.t(QStringLiteral("Öğrenme ilerlemesi: %1 / 3"), QStringLiteral("Progreso: %1 / 3"))
            .arg(WordGame::correct_count(profile(), word.word)),
        16, Theme::MUTED));
    if (!word_answered) {
        root.side->addWidget(root.paragraph(
            root.t(QStringLiteral("Bu kelimenin İspanyolca karşılığı hangisi?"),
                   QStringLiteral("¿Cuál es el significado de esta palabra en español?"))));
        // A `word_seed` other than 0 makes the choices repeatable. With 0 each drawing takes a
        // fresh seed, so a redraw before the answer may give another order; buttons and
        // `word_order` are refilled together and stay in step.
        QRandomGenerator random(word_seed ? word_seed : QRandomGenerator::global()->generate());
        for (const WordRecord &choice : WordGame::choices(word, random)) {
            // A choice is known by its word, although the button shows its meaning; `answer_word`
            // passes that word to the session.
            const QString id = choice.word;
            QPushButton *b = root.button(choice.meaning, [this, id] { answer_word(id); });
            word_buttons.insert(id, b);
            // Appended before the label is set, so the size is already this button's number: the
            // first choice reads "1 · …" and is index 0 for `answer_key`.
            word_order << id;
            b->setText(QStringLiteral("%1 · %2").arg(word_order.size()).arg(choice.meaning));
            root.side->addWidget(b);
        }
    } else {
        QPushButton *next = root.button(
            root.t(QStringLiteral("Sonraki kelime →"), QStringLiteral("Siguiente palabra →")),
            [this] { start_word_game(); }, true);
        // The next button shares the map with the choices under the key "next". `word_order` stays
        // empty in this branch, so a number key finds no choice once the word has been answered.
        word_buttons.insert(QStringLiteral("next"), next);
        root.side->addWidget(next);
    }
    // Left blank here; `answer_word` fills it after its redraw. Any later redraw of the same word
    // starts with a blank line again.
    word_feedback = root.paragraph({}, 17);
    root.side->addWidget(word_feedback);
}

// Takes the answer from a button or from `answer_key`. The session judges it first, then the panel
// is redrawn with the next button, and last the feedback is written into the new labels. Written
// before `render_side`, it would go to a label that the redraw replaces.
void WordScreen::answer_word(const QString &choice)
{
    // A second answer to the same word stops here, so one question reaches the session with at
    // most one valid answer.
    if (root.active_tab != Tab::WORD_GAME || word_answered || current_word.isEmpty())
        return;
    const QJsonObject result =
        session().answer_word(current_word.at(0).toString(), choice, word_hint);
    // An answer the session does not accept leaves the question open: nothing is redrawn and
    // another choice can still be made.
    if (!result.value(u"valid").toBool())
        return;
    word_answered = true;
    root.render_side();
    // `render_side` has made this label anew, hidden unless the hint was used, so it is revealed
    // after the redraw.
    if (word_meaning)
        word_meaning->setVisible(true);
    if (!word_feedback)
        return;

    // A wrong answer opens with the right meaning, a right one with praise; the reason for the
    // points or their absence is added below.
    const bool correct = result.value(u"correct").toBool();
    QString text = correct ? root.t(QStringLiteral("Doğru! "), QStringLiteral("¡Correcto! "))
                           : root.t(QStringLiteral("Doğru karşılık: "),
                                    QStringLiteral("Significado correcto: ")) +
                                 current_word.at(1).toString() + QStringLiteral(". ");
    // One of these notes at most is added, the first that fits: reaching 3 / 3 outranks the hint,
    // the points and the repeat. A first correct answer with points reads "¡Correcto!", the
    // points, and nothing about repetition.
    if (result.value(u"mastered").toBool())
        text += root.t(QStringLiteral("3 / 3 · Öğrendiğim kelimelere eklendi."),
                       QStringLiteral("3 / 3 · Añadida a las palabras aprendidas."));
    else if (result.value(u"hint").toBool())
        text += root.t(QStringLiteral("Anlam yardımı kullanıldı; puan ve öğrenme sayacı artmadı."),
                       QStringLiteral("Has usado la pista del significado; no ganas puntos ni "
                                      "avanzas en el aprendizaje."));
    else if (result.value(u"earned").toBool())
        text += QStringLiteral("+%1 ").arg(Profile::WORD_POINTS) +
                root.t(QStringLiteral("puan. "), QStringLiteral("puntos. "));
    else if (correct)
        text += root.t(QStringLiteral("Tekrar doğru · ek puan yok."),
                       QStringLiteral("Correcto de nuevo · sin puntos extra."));
    // Kept apart from the chain above, so a wrong answer given after the hint gets both the note
    // on the hint and this one.
    if (!correct)
        text += root.t(QStringLiteral("Bu kelime tekrar karşına çıkacak."),
                       QStringLiteral("Esta palabra volverá a aparecer para que practiques."));
    word_feedback->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(Theme::css(correct ? Theme::INK : Theme::ANSWER_ERROR)));
    // The pieces end in a space so that they can be joined; the last one's is cut off here.
    word_feedback->setText(text.trimmed());
}

// `index` counts from 0 in the order drawn, so the button numbered 1 is index 0. False tells the
// caller that the key was not for the game; true means that the choice was handed to
// `answer_word`.
bool WordScreen::answer_key(int index)
{
    if (root.active_tab != Tab::WORD_GAME || word_answered || index < 0 ||
        index >= word_order.size())
        return false;
    answer_word(word_order.at(index));
    return true;
}

// Works just after an answer, the counterpart of `answer_key`, which works just before one; a word
// cannot be skipped by key.
bool WordScreen::next_key()
{
    if (root.active_tab != Tab::WORD_GAME || !word_answered || current_word.isEmpty())
        return false;
    start_word_game();
    return true;
}

// The session is reset first, because `start_word_game` picks its word from the profile and should
// see the progress already cleared. The notice comes last, after the game tab has been drawn.
void WordScreen::reset_word_practice()
{
    session().reset_words();
    start_word_game();
    root.notify(
        root.t(QStringLiteral(
                   "Kelime pratiği sıfırlandı. Öğrenilenler tekrar sorulacak; puanlar korundu."),
               QStringLiteral("Práctica reiniciada. Las palabras aprendidas volverán a aparecer; "
                              "conservas tus puntos.")));
}

void WordScreen::start_practice_round()
{
    // No new round starts while the avatar choice or the age gate holds the screen or a trip is
    // running, since the round moves the player to the town tab. The town may be absent and is
    // checked; the other two are expected to exist.
    if (root.avatar_choice->holds() || root.age_gate->holds() ||
        (root.town && root.town->trip_running()))
        return;
    // The round is started before the tab changes, so the town is shown with the new round already
    // in place.
    session().start_round();
    root.show_tab(Tab::TOWN);
    root.notify(
        root.t(QStringLiteral("Yeni çalışma turu başladı. Puanların ve kelimelerin korundu; ilk "
                              "doğru cevaplar yeniden +10."),
               QStringLiteral("Nueva ronda de práctica iniciada. Conservas tus puntos y palabras; "
                              "las primeras respuestas correctas vuelven a dar +10 puntos.")));
}
