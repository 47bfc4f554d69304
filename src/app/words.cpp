// The word hub, the learned words, the notebook and the word-practice game of the side panel.
#include "main_v2.h"

#include "content/content.h"
#include "content/word_game.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "platform/features.h"
#include "voice/speech.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

// Turns the array form [word, meaning, level] back into a record. An empty array gives a default
// record, which render_word_game then recognises through empty(), so the "no word left" state
// survives the conversion in both directions.
WordRecord record_of(const QJsonArray &word)
{
    return word.isEmpty() ? WordRecord{} : WordRecord{word.at(0).toString(), word.at(1).toString(), word.at(2).toInt()};
}

// The inverse of record_of: the order word, meaning, level must match the indexes read there, and
// answer_word also reads index 0 and 1 directly. An empty record becomes an empty array, not an
// array of three blank values, because the callers test isEmpty().
QJsonArray array_of(const WordRecord &record)
{
    return record.empty() ? QJsonArray{} : QJsonArray{record.word, record.meaning, record.level};
}

} // namespace

// Counts by building the list of mastered words from the profile each time, so there is no stored
// counter to keep in step. Without a profile the count is 0.
int MainV2::mastered_count() const
{
    return profile ? int(WordGame::mastered(*profile).size()) : 0;
}

void MainV2::render_words()
{
    if (!profile)
        return;
    heading(t(QStringLiteral("Kelime oyunları ve defterin"), QStringLiteral("Práctica de palabras y tu cuaderno")));
    side->addWidget(paragraph(t(QStringLiteral("Yazılışı gör, Türkçe telaffuzunu dinle ve İspanyolca karşılığını bul. Üç doğru cevapla kelime öğrenilenlere geçer."),
                                QStringLiteral("Lee la palabra, escucha su pronunciación en turco y encuentra su significado en español. Tres respuestas correctas permiten aprenderla."))));
    side->addWidget(button(t(QStringLiteral("▶ Kelime oyununa başla"), QStringLiteral("▶ Empezar a practicar palabras")),
                           [this] { start_word_game(); }, true));
    // The two arg() calls fill %1 first and %2 second, so 4 mastered words out of 40 read "4 /
    // 40". The total covers every word WordGame knows, not just those the player has unlocked so
    // far.
    side->addWidget(button(t(QStringLiteral("Öğrendiğim kelimeler · %1 / %2"), QStringLiteral("Palabras aprendidas · %1 / %2"))
                               .arg(mastered_count())
                               .arg(WordGame::words().size()),
                           [this] { show_tab(QStringLiteral("mastered")); }));
    // profile->learned is the notebook, the list render_notebook walks. It is separate from the
    // words mastered in the game, which come from WordGame::mastered, so the two counts on this
    // tab can differ.
    side->addWidget(button(t(QStringLiteral("Kelime defterim · %1"), QStringLiteral("Mi cuaderno · %1")).arg(profile->learned.size()),
                           [this] { show_tab(QStringLiteral("notebook")); }));
    // The +5 is written into the text here, while answer_word prints Profile::WORD_POINTS. A
    // change to the points has to touch both.
    side->addWidget(paragraph(t(QStringLiteral("Her kelimenin ilk yardımsız doğru cevabı +5 puan. Tekrar doğrular öğrenmene sayılır, ek puan vermez. Anlamını açtığın soru ölçüme sayılmaz."),
                                QStringLiteral("La primera respuesta correcta sin pista da +5 puntos por palabra. Las siguientes respuestas correctas avanzan el aprendizaje sin dar más puntos. Si muestras el significado, esa pregunta no puntúa.")),
                              15, Theme::MUTED));
    add_word_reset();
}

void MainV2::add_word_reset()
{
    if (!side)
        return;
    QPushButton *reset = button(t(QStringLiteral("Pratiği Sıfırla"), QStringLiteral("Reiniciar práctica")), [this] { reset_word_practice(); });
    // The explanation is offered twice, as a notice on click and as a tooltip on hover, in
    // slightly different wording. Both texts, in both languages, have to follow any change in what
    // a reset keeps or erases.
    QPushButton *why = button(QStringLiteral("?"), [this] {
        notify(t(QStringLiteral("Pratiği sıfırlarsanız, daha önce öğrendiğiniz kelimeler kelime oyununda yeniden karşınıza çıkacaktır. Kazanılan puanlar korunur; aynı kelimeler yeniden puan vermez."),
                 QStringLiteral("Al reiniciar la práctica, las palabras aprendidas vuelven al juego. Conservas los puntos; las mismas palabras no vuelven a dar puntos.")));
    });
    why->setToolTip(t(QStringLiteral("Pratiği sıfırlarsanız, daha önce öğrendiğiniz kelimeler kelime oyununda yeniden karşınıza çıkacaktır. Puanlar korunur, aynı kelime yeniden puan kazandırmaz."),
                      QStringLiteral("Al reiniciar la práctica, las palabras ya aprendidas vuelven al juego. Conservas los puntos; una palabra no puede volver a dar puntos.")));
    // The fixed width keeps this one-character button from being stretched when the row shares out
    // its space.
    why->setFixedWidth(52);
    side->addWidget(row({reset, why}, 0));
}

void MainV2::render_mastered()
{
    if (!profile)
        return;
    // The list is fetched once, so the number in the heading and the rows below it always agree.
    const QList<WordRecord> learned = WordGame::mastered(*profile);
    heading(t(QStringLiteral("Öğrendiğim kelimeler · %1"), QStringLiteral("Palabras aprendidas · %1")).arg(learned.size()));
    side->addWidget(paragraph(t(QStringLiteral("Her biri en az üç kez yardımsız doğru cevaplandı."),
                                QStringLiteral("Has respondido correctamente al menos tres veces a cada palabra sin usar pistas.")),
                              15, Theme::MUTED));
    if (learned.isEmpty())
        side->addWidget(paragraph(t(QStringLiteral("Üç kez doğru bildiğin kelimeler burada görünecek."),
                                    QStringLiteral("Las palabras que aciertes tres veces aparecerán aquí."))));
    for (const WordRecord &record : learned) {
        QLabel *line = paragraph(record.word + QStringLiteral(" · ") + record.meaning, 17);
        side->addWidget(row({line, listen_button(WordGame::clip(record.word))}, 0));
    }
    side->addWidget(button(t(QStringLiteral("Kelime oyununa dön →"), QStringLiteral("Volver a practicar palabras →")),
                           [this] { start_word_game(); }));
    add_word_reset();
}

void MainV2::render_notebook()
{
    if (!profile)
        return;
    heading(t(QStringLiteral("Kelime defterin"), QStringLiteral("Tu cuaderno de palabras")),
            t(QStringLiteral("Konuşmalardaki altı çizili kelimelere dokunarak buraya ekle."),
              QStringLiteral("Toca palabras subrayadas en las conversaciones para guardarlas aquí.")));
    if (profile->learned.isEmpty())
        side->addWidget(paragraph(t(QStringLiteral("Defterin henüz boş. Bir dükkâna uğrayıp ilk kelimeni keşfet."),
                                    QStringLiteral("Tu cuaderno está vacío. Visita una tienda y descubre una palabra."))));
    // The meanings are looked up in the glossary of the language being learned, since the
    // profile's list holds only the words themselves. A word the glossary lacks yields an empty
    // meaning: its button still appears, with nothing after the arrow.
    const QMap<QString, QString> glossary = Content::vocabulary(profile->learning_language);
    // as_const keeps the loop from detaching, and so copying, the shared list just to read it.
    for (const QString &word : std::as_const(profile->learned)) {
        const QString meaning = glossary.value(word);
        // Word and meaning are captured by value because the click comes long after this loop,
        // when the loop's own variables are gone.
        QPushButton *b = button(word, [this, word, meaning] { notify(word + QStringLiteral("  →  ") + meaning); });
        b->setToolTip(meaning);
        side->addWidget(b);
    }
    side->addWidget(button(t(QStringLiteral("Mahalleye dön"), QStringLiteral("Volver al barrio")),
                           [this] { show_tab(QStringLiteral("quests")); }, true));
}

// Serves as start, "next word" and restart alike: it is called from the hub, from the mastered
// tab, from the next button after an answer and from reset_word_practice. Each call picks a word
// from the profile's present state and clears the answer and hint flags of the previous question.
void MainV2::start_word_game()
{
    if (!profile)
        return;
    // The question state is set before the tab is shown because render_word_game draws from these
    // three members. Switching first would draw the previous word, or its answered state.
    current_word = array_of(WordGame::next_word(*profile));
    word_answered = false;
    word_hint = false;
    // When the tab change is refused, the method stops before the sound, so no word is spoken over
    // another tab.
    if (!show_tab(QStringLiteral("word_game")))
        return;
    if (!current_word.isEmpty() && voice)
        voice->play_lines({WordGame::clip(current_word.at(0).toString())});
}

void MainV2::render_word_game()
{
    // The button map and both label pointers are emptied before any early return. A build without
    // a profile or without a word therefore leaves nothing that refers to the previous question's
    // widgets.
    word_buttons.clear();
    word_meaning = word_feedback = nullptr;
    if (!profile)
        return;
    const WordRecord word = record_of(current_word);
    // No word left to ask. The message depends on how far the player has come, testing chapter 3
    // before chapter 4: without chapter 3 it points to the missions that open it, with chapter 3
    // but not 4 to the next gate, and with both it congratulates.
    if (word.empty()) {
        if (!profile->chapter3_unlocked) {
            heading(t(QStringLiteral("Açık olan kelime setini tamamladın!"), QStringLiteral("¡Has completado el conjunto de palabras disponible!")));
            side->addWidget(paragraph(t(QStringLiteral("18 yeni kelime için Dere Mahallesi’ndeki dört normal görevi bitir. Çamlık Bahçesi açıldığında kelime oyununda yeni seviyeler de açılır."),
                                        QStringLiteral("Completa las cuatro misiones normales de Dere Mahallesi para desbloquear 18 palabras nuevas. Se abrirán más niveles de palabras en Çamlık Bahçesi."))));
        } else if (!profile->chapter4_unlocked) {
            heading(t(QStringLiteral("Yeni doğa kelimeleri seni bekliyor!"), QStringLiteral("¡Te esperan nuevas palabras de la naturaleza!")));
            side->addWidget(paragraph(t(QStringLiteral("Çamlık’taki dört normal görevi bitir ve soldaki bahçe kapısından parka gir. Kelime ve keşifler kapıyı açmak için zorunlu değil."),
                                        QStringLiteral("Completa las cuatro misiones normales de Çamlık y entra por la puerta del jardín a la izquierda. Las palabras y los descubrimientos son opcionales."))));
        } else {
            heading(t(QStringLiteral("Harika! Bu setteki tüm kelimeleri öğrendin."), QStringLiteral("¡Muy bien! Has aprendido todas las palabras de este conjunto.")));
        }
        add_word_reset();
        side->addWidget(button(t(QStringLiteral("Öğrendiğim kelimeler"), QStringLiteral("Palabras aprendidas")),
                               [this] { show_tab(QStringLiteral("mastered")); }));
        return;
    }

    heading(t(QStringLiteral("Kelime oyunu · Seviye %1"), QStringLiteral("Práctica de palabras · Nivel %1")).arg(word.level));
    // Long entries get a smaller size: up to 20 characters use 38, from 21 on 34.
    QLabel *shown = label(word.word, word.word.size() > 20 ? 34 : 38);
    shown->setObjectName(QStringLiteral("practice_word"));
    shown->setAlignment(Qt::AlignCenter);
    side->addWidget(shown);
    side->addWidget(listen_button(WordGame::clip(word.word), t(QStringLiteral("Telaffuzu dinle"), QStringLiteral("Escuchar pronunciación"))));
    word_meaning = label(word.meaning, 22, Theme::CORAL);
    word_meaning->setAlignment(Qt::AlignCenter);
    word_meaning->setWordWrap(true);
    // The label is built even while hidden, so that the hint button and answer_word can reveal it
    // without rebuilding the tab. Rebuilding an unanswered question keeps an opened hint visible.
    word_meaning->setVisible(word_hint);
    side->addWidget(word_meaning);
    side->addWidget(button(t(QStringLiteral("İspanyolca anlamını göster · Yardım"), QStringLiteral("Mostrar significado en español · Pista")), [this] {
        // Ignores a click that arrives once another tab is active or no word is being asked, so
        // the hint flag can't be set for a question that isn't on screen.
        if (active_tab != u"word_game" || current_word.isEmpty())
            return;
        // Once answered the meaning is shown anyway; the hint then changes nothing.
        if (!word_answered)
            word_hint = true;
        if (word_meaning)
            word_meaning->setVisible(true);
    }));
    // Progress is read from the profile at each build. The rebuild in answer_word comes after
    // WordGame::answer, so the line shows the count with that answer taken into account.
    side->addWidget(label(t(QStringLiteral("Öğrenme ilerlemesi: %1 / 3"), QStringLiteral("Progreso: %1 / 3"))
                              .arg(WordGame::correct_count(*profile, word.word)),
                          16, Theme::MUTED));
    if (!word_answered) {
        side->addWidget(paragraph(t(QStringLiteral("Bu kelimenin Türkçe karşılığı hangisi?"),
                                    QStringLiteral("¿Cuál es el significado de esta palabra en español?"))));
        // A non-zero word_seed gives the same sequence on every build. With 0 a new seed is drawn
        // each time, so an unanswered question may show its choices in another order after a
        // rebuild.
        QRandomGenerator random(word_seed ? word_seed : QRandomGenerator::global()->generate());
        for (const WordRecord &choice : WordGame::choices(word, random)) {
            // The button shows the meaning but reports the choice's word, which is what
            // WordGame::answer compares and what keys word_buttons. The copy is needed because the
            // choice list ends with the loop.
            const QString id = choice.word;
            QPushButton *b = button(choice.meaning, [this, id] { answer_word(id); });
            word_buttons.insert(id, b);
            side->addWidget(b);
        }
    } else {
        QPushButton *next = button(t(QStringLiteral("Sonraki kelime →"), QStringLiteral("Siguiente palabra →")),
                                   [this] { start_word_game(); }, true);
        // Choices and the next button share one map. They don't meet in it, since each build fills
        // only one of the two branches.
        word_buttons.insert(QStringLiteral("next"), next);
        side->addWidget(next);
    }
    // Starts empty on each build; answer_word fills in the new label after its rebuild.
    word_feedback = paragraph({}, 17);
    side->addWidget(word_feedback);
}

void MainV2::answer_word(const QString &choice)
{
    // The word_answered test makes each question count once: a second click or a repeated call
    // returns before the profile is touched.
    if (!profile || active_tab != u"word_game" || word_answered || current_word.isEmpty())
        return;
    const QString asked = current_word.at(0).toString();
    // Judged before anything else happens, because an invalid result must leave the question open:
    // nothing is sent or saved and the choices stay usable.
    const QJsonObject result = WordGame::answer(*profile, asked, choice, word_hint);
    if (!result.value(u"valid").toBool())
        return;
    // The last use of choice. It can refer to the string held by the clicked button's handler, and
    // the rebuild below replaces those buttons, so don't read it after render_side.
    send_event(QStringLiteral("word_answer"),
               {{QStringLiteral("word"), asked}, {QStringLiteral("choice"), choice}, {QStringLiteral("hint"), word_hint}});
    // Must be set before render_side, which otherwise would offer the choices again instead of the
    // next button.
    word_answered = true;
    persist();
    refresh_stats();
    render_side();
    if (word_meaning)
        word_meaning->setVisible(true);
    // The pointer is checked after the rebuild because the label written to is the new one, and it
    // is null if the game tab wasn't rebuilt with a question.
    if (!word_feedback)
        return;

    const bool correct = result.value(u"correct").toBool();
    // The + operators bind tighter than the ?:, so the meaning is added only to the wrong-answer
    // text. For a word meaning "pan", a wrong answer without a hint reads "Significado correcto:
    // pan. Esta palabra volverá a aparecer para que practiques."
    QString text = correct ? t(QStringLiteral("Doğru! "), QStringLiteral("¡Correcto! "))
                           : t(QStringLiteral("Doğru karşılık: "), QStringLiteral("Significado correcto: ")) + current_word.at(1).toString()
                                 + QStringLiteral(". ");
    // At most one of these sentences is added, and the order decides which: reaching mastery hides
    // the points line, and a used hint is named before a mere repeat. A wrong answer without a
    // hint normally falls through to the line after the chain.
    if (result.value(u"mastered").toBool())
        text += t(QStringLiteral("3 / 3 · Öğrendiğim kelimelere eklendi."), QStringLiteral("3 / 3 · Añadida a las palabras aprendidas."));
    else if (result.value(u"hint").toBool())
        text += t(QStringLiteral("Anlam yardımı kullanıldı; puan ve öğrenme sayacı artmadı."),
                  QStringLiteral("Has usado la pista del significado; no ganas puntos ni avanzas en el aprendizaje."));
    else if (result.value(u"earned").toBool())
        text += QStringLiteral("+%1 ").arg(Profile::WORD_POINTS) + t(QStringLiteral("puan. "), QStringLiteral("puntos. "));
    else if (correct)
        text += t(QStringLiteral("Tekrar doğru · ek puan yok."), QStringLiteral("Correcto de nuevo · sin puntos extra."));
    if (!correct)
        text += t(QStringLiteral("Bu kelime tekrar karşına çıkacak."), QStringLiteral("Esta palabra volverá a aparecer para que practiques."));
    word_feedback->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(correct ? Theme::INK : Theme::ANSWER_ERROR)));
    word_feedback->setText(text.trimmed());
}

void MainV2::reset_word_practice()
{
    if (!profile)
        return;
    // The reset comes before start_word_game so that the next word is picked from the erased
    // progress, and before persist so that the saved profile has it too.
    WordGame::reset(*profile);
    send_event(QStringLiteral("word_reset"), {});
    persist();
    start_word_game();
    refresh_stats();
    // Comes after the tab change, so the notice appears over the new question.
    notify(t(QStringLiteral("Kelime pratiği sıfırlandı. Öğrenilenler tekrar sorulacak; puanlar korundu."),
             QStringLiteral("Práctica reiniciada. Las palabras aprendidas volverán a aparecer; conservas tus puntos.")));
}

// Does nothing while the avatar or age step is open or a trip is running in the town. A missing
// town doesn't block it.
void MainV2::start_practice_round()
{
    if (!profile || choosing_avatar || age_required || (town && town->trip_running()))
        return;
    profile->start_round();
    // Android is tested first, then web; a build with neither feature reports itself as desktop.
    const QString platform = Features::has(QStringLiteral("android")) ? QStringLiteral("android")
                             : Features::has(QStringLiteral("web"))   ? QStringLiteral("web")
                                                                      : QStringLiteral("desktop");
    send_event(QStringLiteral("begin_round"), {{QStringLiteral("course"), profile->learning_language}, {QStringLiteral("platform"), platform}});
    persist();
    show_tab(QStringLiteral("quests"));
    refresh_stats();
    notify(t(QStringLiteral("Yeni çalışma turu başladı. Puanların ve kelimelerin korundu; ilk doğru cevaplar yeniden +10."),
             QStringLiteral("Nueva ronda de práctica iniciada. Conservas tus puntos y palabras; las primeras respuestas correctas vuelven a dar +10 puntos.")));
}
