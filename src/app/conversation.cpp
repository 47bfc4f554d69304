// The venue conversation: arriving at a venue, the two speech bubbles of the "conversation" tab,
// answering by button, key or typing, moving on, finishing a venue and learning words.
#include "main_v2.h"

#include "content/content.h"
#include "content/discovery.h"
#include "content/languages.h"
#include "platform/ui_font.h"
#include "qa_probe.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bubble.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QStringList FAR_STOPS = {QStringLiteral("harbour_stop"), QStringLiteral("hillcrest_stop"),
                               QStringLiteral("southbank_stop"), QStringLiteral("shambles_stop")};
// Contains all of FAR_STOPS: this list gives a venue the button to the destinations tab, the one
// above gives it its own bubble places. A new far stop has to be entered in both.
const QStringList BUS_STOPS = {QStringLiteral("bus"), QStringLiteral("station"), QStringLiteral("garden_stop"),
                               QStringLiteral("harbour_stop"), QStringLiteral("hillcrest_stop"),
                               QStringLiteral("southbank_stop"), QStringLiteral("shambles_stop")};

// A link inside a bubble reports the key it points at (the link's href).
QLabel *rich(const QString &html, int size, const QColor &color)
{
    auto *l = new QLabel(html);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setFont(UiFont::font(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    l->setCursor(Qt::ArrowCursor);
    return l;
}


} // namespace

// Appends the event to `events_sent` as an object with its name and body; this method itself
// passes it on to nobody.
void MainV2::send_event(const QString &name, const QJsonObject &body)
{
    events_sent.append(QJsonObject{{QStringLiteral("event"), name}, {QStringLiteral("body"), body}});
}

// Goes through a chain of refusals and hand-overs, then sets the conversation state and redraws.
// The method changes nothing itself before the venue has been found, so an unknown id leaves the
// current conversation as it was. `current_venue`, `active_tab`, `stage`, `answered` and
// `typed_mode` must all be set before `render_side`, because `render_conversation` reads them.
void MainV2::_open_venue(const QString &id)
{
    if (!profile || chapter_travelling || (town && town->trip_running()))
        return;
    if (id == u"garden_gate")
        return enter_garden_gate(); // the garden gate belongs to chapter travel
    if (choosing_avatar || age_required)
        return;
    if (consume_pending_discovery(id))
        return;
    const Venue *venue = Content::venue(id);
    if (!venue)
        return;

    if (town && Content::outdoor(id)) {
        const int i = town->npc_index(id);
        if (i >= 0) {
            // The two turn toward each other: with the player at (100, 200) and the keeper at
            // (160, 200), the player faces (60, 0) and the keeper (-60, 0). When both stand on one
            // point there is no direction, so the player's facing is left alone.
            const QPointF keeper = town->npc_positions[i];
            const QPointF to_keeper = keeper - town->player;
            if (!to_keeper.isNull())
                town->facing = to_keeper;
            town->npc_directions[i] = -to_keeper;
        }
    }

    current_venue = id;
    active_tab = QStringLiteral("conversation");
    // A completed venue starts over at its first question, whatever its saved steps say.
    if (profile->completed.contains(id)) {
        stage = 0;
        answered = false;
    } else {
        // Saved steps count the answered questions. With 1 the visit resumes at stage 1,
        // unanswered; with 3 the clamp gives stage 2 and `answered` is true, so the last exchange
        // is shown again and only the finishing button is left to press.
        const int s = profile->steps.value(id, 0);
        stage = std::clamp(s, 0, 2);
        answered = s >= 3;
    }
    typed_mode = false;
    render_side();
    if (!voice)
        return;
    if (answered)
        voice->play_lines({Languages::recording(profile->learning_language, id, stage, QStringLiteral("reply"))});
    else
        voice->prompt_line(id, stage);
}

// The town is locked on every tab but quests. The venue is handed over for the conversation and
// discovery tabs and emptied for the rest; `interior` is set only when that venue is not outdoors.
void MainV2::set_town_for_tab()
{
    if (!town)
        return;
    town->locked = active_tab != u"quests";
    const bool venue_tab = active_tab == u"conversation" || active_tab == u"discovery";
    town->conversation_venue = venue_tab ? current_venue : QString();
    town->interior = venue_tab && !Content::outdoor(current_venue) ? current_venue : QString();
}

// Takes down what `render_conversation` put up and empties the members that pointed into it. Other
// methods test these pointers to learn whether a widget is there, so a new member for a bubble
// widget has to be emptied here as well.
void MainV2::clear_screen_layers()
{
    listen_buttons.clear();
    clear_discovery_layer();
    for (QPointer<Bubble> *b : {&npc_bubble, &player_bubble}) {
        if (*b)
            remove(qobject_cast<QGraphicsProxyWidget *>((*b)->graphicsProxyWidget()));
        *b = nullptr;
    }
    if (conversation_back)
        remove(conversation_back->parentWidget() ? conversation_back->parentWidget()->graphicsProxyWidget() : nullptr);
    conversation_back = nullptr;
    speech_label = translation = glossary_hint = feedback = nullptr;
    next_button = nullptr;
    answer_field = nullptr;
}

void MainV2::render_bubble_tab(const QString &tab)
{
    if (tab == u"conversation")
        render_conversation();
    else if (tab == u"discovery")
        render_discovery();
}

// Gives two top-left corners, first the keeper's bubble and then the player's; callers index them
// as 0 and 1. A venue without its own entry gets the last pair.
QList<QPointF> MainV2::garden_bubble_positions(const QString &id)
{
    if (id == u"glasshouse")
        return {{270, 170}, {900, 360}};
    if (id == u"lily_pond")
        return {{1050, 170}, {240, 420}};
    if (id == u"picnic_lawn")
        return {{1040, 215}, {500, 430}};
    return {{360, 150}, {460, 480}};
}

// Runs again whenever a garden bubble changes size, because the tails depend on the bubble's
// actual width. The queued call can arrive after the tab has changed, so the method first makes
// sure that the bubbles and the town are still there.
void MainV2::layout_garden_bubbles()
{
    if (active_tab != u"conversation" || Content::chapter != 4 || !npc_bubble || !player_bubble || !town)
        return;
    const QList<QPointF> at = garden_bubble_positions(current_venue);
    npc_bubble->move(at[0].toPoint());
    player_bubble->move(at[1].toPoint());
    // Each tail points at head height, 30 px beside the feet on the bubble's side.
    const auto aim = [](Bubble *bubble, QPointF pos, QPointF head, double feet_x) {
        // The tail ends on the side where the bubble's centre lies. A bubble 520 wide at x 1050
        // has its centre at 1310; with feet at 1000 the target is x 1030, and `set_tip` gets -20
        // because the tip is relative to the bubble's corner.
        const double centre = pos.x() + bubble->width() / 2.0;
        const QPointF target(centre < feet_x ? feet_x - 30 : feet_x + 30, head.y());
        bubble->set_tip(target - pos);
    };
    const int i = town->npc_index(current_venue);
    const double keeper_x = i >= 0 ? town->npc_positions[i].x() : town->npc_head(current_venue).x();
    aim(npc_bubble, at[0], town->npc_head(current_venue), keeper_x);
    aim(player_bubble, at[1], town->player_head(), town->player.x());
}

// Builds both bubbles and the back button from `current_venue`, `stage`, `answered` and
// `typed_mode`, and stores the widgets that `_submit`, `learn` and `layout_garden_bubbles` use
// later. A new stage, a right answer or a switch of typing mode is shown by building anew, so the
// earlier layer has to be taken down with `clear_screen_layers` before this runs.
void MainV2::render_conversation()
{
    const Venue *v = Content::venue(current_venue);
    if (!v || !profile)
        return;
    const QJsonObject L = Content::lesson(current_venue, stage, profile->learning_language);
    const int chapter = Content::chapter;
    const bool outdoor = Content::outdoor(current_venue);
    const bool garden = chapter == 4;
    const bool far_stop = FAR_STOPS.contains(current_venue);
    const QString speech_lang = profile->learning_language;

    // The keeper's bubble.
    QPointF npc_at;
    qreal npc_width = 500;
    // The first match wins: garden, then far stop, then outdoor, then indoor. A stop in chapter 4
    // therefore takes the garden's place and width even when it is listed in FAR_STOPS.
    if (garden) {
        npc_at = garden_bubble_positions(current_venue)[0];
        npc_width = 520;
    } else if (far_stop) {
        npc_at = {1040, 150};
        npc_width = 480;
    } else if (outdoor) {
        npc_at = {20, 170};
        npc_width = 480;
    } else {
        npc_at = {1050, 155};
    }
    const QPointF npc_head = town ? town->npc_head(current_venue) : QPointF(800, 300);
    BubbleParts npc = make_bubble(view->stage_scene(), npc_at, npc_width, npc_head);
    placed << npc.proxy;
    npc_bubble = npc.bubble;
    if (garden)
        npc.box->setSpacing(6);

    npc.box->addWidget(label(v->person + QStringLiteral(" · BOT"), 20, QColor(0x5d, 0x6b, 0x58)));
    npc.box->addWidget(label(v->role(language()) + QStringLiteral(" · %1/3").arg(stage + 1), 14, Theme::MUTED));

    // Before the answer the bubble shows the question, afterwards the keeper's reply; the
    // translation and the recording below follow the same flag, so that the three belong together.
    const QString line = answered ? L.value(u"reply").toString() : L.value(u"say").toString();
    const QMap<QString, QString> glossary = Content::vocabulary(speech_lang);
    speech_label = rich(Content::linked_line(line, glossary, QStringLiteral("color: #9a4f37; text-decoration: underline;")),
                        garden ? 23 : 25, Theme::INK);
    connect(speech_label, &QLabel::linkActivated, this, [this](const QString &key) { learn(key); });
    npc.box->addWidget(speech_label);

    translation = paragraph(answered ? L.value(u"reply_tr").toString() : L.value(u"tr").toString(), 18, QColor(0x6e, 0x77, 0x5f));
    translation->setVisible(false);
    npc.box->addWidget(translation);

    const QString line_kind = answered ? QStringLiteral("reply") : QStringLiteral("say");
    QPushButton *show_translation = button(t(QStringLiteral("İspanyolcası"), QStringLiteral("Significado en español")), [this] {
        if (translation)
            translation->setVisible(!translation->isVisible());
    });
    npc.box->addWidget(row({show_translation, listen_button(Languages::recording(speech_lang, current_venue, stage, line_kind))}));

    if (answered) {
        npc.box->addWidget(paragraph(L.value(u"say").toString(), 18, Theme::MUTED));
        npc.box->addWidget(row({listen_button(Languages::recording(speech_lang, current_venue, stage, QStringLiteral("say")),
                                                 t(QStringLiteral("Soruyu dinle"), QStringLiteral("Escuchar pregunta")))}));
    }
    glossary_hint = paragraph(t(QStringLiteral("Altı çizili kelimeye dokun: anlamını öğren."),
                                QStringLiteral("Toca una palabra subrayada para descubrir su significado.")), 14, Theme::MUTED);
    // Hidden in the garden, where a word's meaning then appears only as a notice (see `learn`).
    glossary_hint->setVisible(!garden);
    npc.box->addWidget(glossary_hint);
    for (const QString &quest : open_discoveries_at(current_venue)) {
        // The lambda keeps its own copy of the venue, so the button opens the quest at the place
        // it was drawn for even if `current_venue` changes.
        const QString at = current_venue;
        npc.box->addWidget(button(t(QStringLiteral("★ Keşif görevi · +%1 puan"), QStringLiteral("★ Misión de descubrimiento · +%1 puntos"))
                                      .arg(Discovery::points(quest)),
                                  [this, quest, at] { open_discovery(quest, at); }));
    }
    if (BUS_STOPS.contains(current_venue))
        npc.box->addWidget(button(t(QStringLiteral("Otobüsle mahalle değiştir →"), QStringLiteral("Viajar a otro barrio →")),
                                  [this] { show_tab(QStringLiteral("destinations")); }));

    // The player's bubble.
    QPointF player_at;
    // Here too the first match wins. An indoor bubble stands at x 350 in the bakery, in chapter 3
    // and from chapter 5 on, and at 125 otherwise; an outdoor venue in chapter 5 that is no far
    // stop still gets (550, 345).
    if (garden)
        player_at = garden_bubble_positions(current_venue)[1];
    else if (far_stop)
        player_at = {650, 500};
    else if (outdoor)
        player_at = {550, 345};
    else if (current_venue == u"bakery" || chapter == 3 || chapter >= 5)
        player_at = {350, 350};
    else
        player_at = {125, 350};
    const qreal player_width = garden ? 540 : 460;
    const QPointF player_head = town ? town->player_head() : QPointF(300, 500);
    BubbleParts me = make_bubble(view->stage_scene(), player_at, player_width, player_head, true);
    placed << me.proxy;
    player_bubble = me.bubble;
    if (garden)
        me.box->setSpacing(6);

    me.box->addWidget(label(t(QStringLiteral("SEN"), QStringLiteral("TÚ")), 15, QColor(0x56, 0x73, 0x5a)));
    QString status;
    if (answered) {
        status = t(QStringLiteral("✓ Doğru cevabın kaydedildi"), QStringLiteral("✓ Tu respuesta correcta se ha guardado"));
    } else {
        // Asked before the attempt, so it tells what a right answer would earn now; a value other
        // than the two tested reads as a retry without points.
        const QString scoring = profile->scoring_status(current_venue, stage);
        if (scoring == u"first")
            status = t(QStringLiteral("İlk denemede doğru: +10 puan"), QStringLiteral("Correcto al primer intento: +10 puntos"));
        else if (scoring == u"practice")
            status = t(QStringLiteral("Bu soru tamamlanmış: puansız tekrar"), QStringLiteral("Ya completada: práctica sin puntos"));
        else
            status = t(QStringLiteral("Tekrar deneme: bu soruda puan yok"), QStringLiteral("Nuevo intento: esta pregunta no da puntos"));
    }
    me.box->addWidget(paragraph(status, 15, Theme::MUTED));

    const QJsonArray choices = L.value(u"choices").toArray();
    if (answered) {
        // Shows the lesson's own sentence, not the player's text, so a typed variant that was
        // accepted appears here in the suggested wording.
        const int correct = L.value(u"correct").toInt();
        me.box->addWidget(paragraph(choices.at(correct).toString(), 25));
        const QString answer_kind = QStringLiteral("answer_") + Languages::sex(profile->avatar);
        me.box->addWidget(row({listen_button(Languages::recording(speech_lang, current_venue, stage, answer_kind),
                                                t(QStringLiteral("Cevabımı dinle"), QStringLiteral("Escuchar mi respuesta")))}));
        // The caption has to agree with the branches of `_next`: stages 0 and 1 lead to the next
        // question, and stage 2 boards the bus or finishes the venue.
        QString caption;
        if (stage < 2)
            caption = t(QStringLiteral("Devam et →"), QStringLiteral("Continuar →"));
        else if (current_venue == u"bus")
            caption = t(QStringLiteral("Otobüse bin →"), QStringLiteral("Subir al autobús →"));
        else
            caption = t(QStringLiteral("Görevi tamamla →"), QStringLiteral("Completar misión →"));
        next_button = button(caption, [this] { _next(); }, true);
        me.box->addWidget(next_button);
    } else {
        const QString goal = language() == u"tr" ? L.value(u"goal").toString() : L.value(u"goal_en").toString();
        me.box->addWidget(paragraph(goal, 19));
        if (!typed_mode) {
            // The captions number from 1 while the array counts from 0: the second choice reads
            // "2" and is index 1 in `answer_key`.
            for (int i = 0; i < choices.size(); ++i) {
                const QString sentence = choices.at(i).toString();
                QPushButton *choice = button(QStringLiteral("%1   %2").arg(i + 1).arg(sentence), [this, sentence] { _submit(sentence); });
                choice->setFont(UiFont::font(19));
                choice->setMinimumHeight(garden ? 47 : 53);
                choice->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
                me.box->addWidget(choice);
            }
            me.box->addWidget(button(t(QStringLiteral("Kendim yazacağım…"), QStringLiteral("Escribir mi respuesta…")), [this] {
                // The flag must change before the redraw, since `render_conversation` reads it to
                // choose between the buttons and the field.
                typed_mode = true;
                render_side();
                // The new field is shown by a queued call of its layout; focus it after that.
                if (answer_field)
                    QMetaObject::invokeMethod(answer_field, [field = answer_field] {
                        if (field) {
                            field->setFocus(Qt::OtherFocusReason);
                        }
                    }, Qt::QueuedConnection);
            }));
        } else {
            answer_field = new QLineEdit;
            answer_field->setMinimumHeight(50);
            answer_field->setMaxLength(180);
            answer_field->setFont(UiFont::font(19));
            answer_field->setPlaceholderText(t(QStringLiteral("Türkçe cevabın…"), QStringLiteral("Tu respuesta en turco…")));
            connect(answer_field, &QLineEdit::returnPressed, this, [this] {
                if (answer_field)
                    _submit(answer_field->text());
            });
            me.box->addWidget(answer_field);
            QPushButton *send = button(t(QStringLiteral("Cevabı gönder"), QStringLiteral("Enviar respuesta")), [this] {
                if (answer_field)
                    _submit(answer_field->text());
            }, true);
            QPushButton *back_to_choices = button(t(QStringLiteral("Seçeneklere dön"), QStringLiteral("Respuestas sugeridas")), [this] {
                typed_mode = false;
                render_side();
            });
            me.box->addWidget(row({send, back_to_choices}));
        }
        // Empty until `_submit` has something to say. It is built only while the question is open,
        // so `_submit` tests it before writing.
        feedback = paragraph({}, 17, QColor(0x8f, 0x62, 0x42));
        me.box->addWidget(feedback);
    }

    // The limits go with the places above: a far stop's player bubble starts at y 500 and may
    // reach 500 + 340 = 840, while the others start at 345 or 350 and may reach 785 or 790.
    if (chapter >= 5) {
        npc_bubble->limit_height(330);
        player_bubble->limit_height(far_stop ? 340 : 440);
    } else if (garden) {
        npc_bubble->limit_height(current_venue == u"garden_guide" ? 250 : 300);
        player_bubble->limit_height(350);
        connect(npc_bubble, &Bubble::resized, this, &MainV2::layout_garden_bubbles);
        connect(player_bubble, &Bubble::resized, this, &MainV2::layout_garden_bubbles);
        // The first pass is queued so that it runs after the current event, with both bubbles
        // complete; the signals above cover later changes of size.
        QTimer::singleShot(0, this, &MainV2::layout_garden_bubbles);
    }

    QPushButton *back = button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                               [this] { show_tab(QStringLiteral("quests")); });
    fixed(back, {24, 115}, {230, 45}, 30);
    conversation_back = back;
    refresh_listen_buttons();
}

// Works in two halves. The first records a real attempt: it logs the event, judges, scores, saves
// and gives a notice. The second shows the outcome in the bubble, either a message under the
// controls or the answered state. The choice buttons, the number keys, Enter and the send button
// all end up here.
void MainV2::_submit(const QString &answer)
{
    const bool was_answered = answered;
    const bool in_conversation = active_tab == u"conversation";
    const QJsonObject L = Content::lesson(current_venue, stage, profile ? profile->learning_language : QStringLiteral("tr"));
    // Text of spaces alone counts as blank: it never reaches `answer_attempt`, so it does not use
    // up the chance to score.
    const bool blank = answer.trimmed().isEmpty();
    bool right = false;

    if (!answered && in_conversation && !blank && profile) {
        send_event(QStringLiteral("answer"), {{QStringLiteral("question"), Profile::question_key(current_venue, stage)},
                                              {QStringLiteral("answer"), answer}});
        right = Content::accepts(L, answer);
        // Called for wrong answers too, so that the profile has been told of them when it decides
        // what a later right one earns. A right answer that earns nothing gets the second notice.
        const bool earned = profile->answer_attempt(current_venue, stage, right);
        persist();
        refresh_stats();
        if (earned)
            notify(t(QStringLiteral("İlk denemede doğru! +10 puan"), QStringLiteral("¡Correcto al primer intento! +10 puntos")));
        else if (right)
            notify(t(QStringLiteral("Doğru! Bu soru için puan hakkı kullanılmış. Yeni tur için Görevler'i aç."),
                     QStringLiteral("¡Correcto! Ya has usado la oportunidad de puntuar en esta pregunta. Abre Misiones para una nueva ronda.")));
    }
    if (was_answered || !in_conversation || !profile)
        return;

    const QString error_style = QStringLiteral("color: %1; background: transparent;").arg(Theme::css(Theme::ANSWER_ERROR));
    if (blank) {
        if (feedback) {
            feedback->setStyleSheet(error_style);
            feedback->setText(t(QStringLiteral("Bir seçenek seç veya kısa bir cevap yaz."),
                                QStringLiteral("Elige una respuesta o escribe una frase corta.")));
        }
        return;
    }
    // A wrong answer changes neither `stage` nor `answered` and does not call `render_side`, so
    // the controls and the typed text stay for another try.
    if (!right) {
        if (feedback) {
            const QString goal = language() == u"tr" ? L.value(u"goal").toString() : L.value(u"goal_en").toString();
            feedback->setStyleSheet(error_style);
            feedback->setText(t(QStringLiteral("Bir daha deneyelim. "), QStringLiteral("Vamos a intentarlo de nuevo. ")) + goal
                              + t(QStringLiteral(" Yazdığın farklı bir doğru ifade de olabilir; bu bot sınırlı kalıpları tanır. Seçeneklerden yardım alabilirsin."),
                                  QStringLiteral(" También puede haber otras formas correctas; este bot entiende un conjunto limitado de frases. Prueba una respuesta sugerida.")));
        }
        return;
    }
    answered = true;
    // Stored at once, not when the player presses on, so leaving the venue now does not lose the
    // question: a right answer at stage 0 stores 1, and the next visit starts at stage 1.
    profile->steps.insert(current_venue, stage + 1);
    persist();
    render_side();
    if (voice)
        voice->correct_exchange(current_venue, stage, profile->avatar);
    if (next_button)
        next_button->setEnabled(true);
}

void MainV2::_next()
{
    if (!answered)
        return;
    if (voice)
        voice->stop();
    if (stage < 2) {
        // `typed_mode` is left as it is, so a player who was typing gets the field again for the
        // next question.
        ++stage;
        answered = false;
        render_side();
        if (voice)
            voice->prompt_line(current_venue, stage);
        return;
    }
    // The bus venue is not finished here: the ride comes first, and `_trip_finished` completes the
    // venue when it ends.
    if (current_venue == u"bus") {
        show_tab(QStringLiteral("quests"));
        if (town)
            town->start_trip();
        notify(t(QStringLiteral("Parka gidiyoruz! Otobüs yolculuğunun tadını çıkar."), QStringLiteral("¡Al parque! Disfruta del viaje en autobús.")));
        return;
    }
    // Finished before the tab changes, so that the quests tab is drawn from a profile that already
    // counts this venue.
    finish_venue(current_venue);
    show_tab(QStringLiteral("quests"));
}

void MainV2::finish_venue(const QString &id)
{
    if (!profile)
        return;
    profile->finish(id);
    persist();
    refresh_stats();
    notify(t(QStringLiteral("Görev tamamlandı! Yeni bir dükkânı keşfet."), QStringLiteral("¡Misión completada! Explora otra tienda.")));
}

void MainV2::_trip_finished()
{
    // Both kinds of ride end in this method, and `discovery_trip` tells them apart; a discovery
    // ride must not complete the bus lesson.
    if (discovery_trip)
        return finish_discovery_trip(); // the "park" quest's ride, not the bus stop's lesson
    finish_venue(QStringLiteral("bus"));
    show_tab(QStringLiteral("quests"));
}

void MainV2::learn(const QString &word)
{
    if (!profile)
        return;
    const QMap<QString, QString> glossary = Content::vocabulary(profile->learning_language);
    // A word that is not a key of this language's glossary is ignored, so it is neither remembered
    // nor announced.
    if (!glossary.contains(word))
        return;
    profile->remember(word);
    persist();
    refresh_stats();
    const QString text = word + QStringLiteral("  →  ") + glossary.value(word);
    if (glossary_hint && glossary_hint->isVisible())
        glossary_hint->setText(text);
    notify(text);
}

// Registers the button with its bare caption, so that `refresh_listen_buttons` can put the mark in
// front anew each time; an empty title takes the default caption.
QPushButton *MainV2::listen_button(const QString &path, const QString &title)
{
    const QString caption = title.isEmpty() ? t(QStringLiteral("Dinle"), QStringLiteral("Escuchar")) : title;
    QPushButton *b = button(caption, [this, path] {
        if (voice)
            voice->replay(path);
    });
    listen_buttons.append({b, path, caption});
    refresh_listen_buttons();
    return b;
}

void MainV2::refresh_listen_buttons()
{
    for (const ListenButton &entry : std::as_const(listen_buttons)) {
        if (!entry.button)
            continue;
        const bool heard = voice && voice->play_count(entry.path) > 0;
        // Built from the stored title, never from the button's current text, so marks do not pile
        // up: "▶ Dinle" becomes "↻ Dinle" after a play.
        entry.button->setText((heard ? QStringLiteral("↻ ") : QStringLiteral("▶ ")) + entry.title);
    }
}

bool MainV2::answer_key(int index)
{
    // Number keys act only while the numbered buttons are shown; in typing mode the digits belong
    // to the text.
    if (active_tab != u"conversation" || typed_mode || answered || !profile)
        return false;
    if (answer_field && answer_field->hasFocus())
        return false;
    const QJsonArray choices = Content::lesson(current_venue, stage, profile->learning_language).value(u"choices").toArray();
    if (index < choices.size())
        _submit(choices.at(index).toString());
    return false;
}

// Registers the probe's "answer" action. It acts through the probe's own key, click and type
// steps, so a test goes the player's way through the controls instead of calling `_submit`. An
// empty string means that the step worked; any other string is the reason it did not.
void MainV2::add_conversation_qa_actions(QaProbe *probe)
{
    // The probe outlives the screen, which a reload replaces; the action then gives a reason
    // instead of touching a destroyed object.
    QPointer<MainV2> self(this);
    probe->add_action(QStringLiteral("answer"), [self, probe](const QJsonObject &step) -> QString {
        if (!self || self->active_tab != u"conversation" || !self->profile)
            return QStringLiteral("no conversation is shown");
        const QJsonObject L = Content::lesson(self->current_venue, self->stage, self->profile->learning_language);
        const QJsonArray choices = L.value(u"choices").toArray();
        const int correct = L.value(u"correct").toInt();
        const QString how = step.value(u"how").toString(QStringLiteral("click"));
        const auto run = [probe](const QJsonObject &s) { return probe->run_step(s); };
        if (how == u"key")
            return run({{QStringLiteral("do"), QStringLiteral("key")}, {QStringLiteral("key"), QString::number(correct + 1)}});
        if (how == u"wrong") {
            // A correct index of 0 clicks choice 1, and one of 2 clicks choice 0, so the lesson
            // needs at least two choices.
            const int wrong = correct == 0 ? 1 : 0;
            return run({{QStringLiteral("do"), QStringLiteral("click_text")}, {QStringLiteral("text"), choices.at(wrong).toString()}});
        }
        if (how == u"type") {
            QString why;
            // A repeated step finds typing mode already on and must not look for a button that is
            // gone.
            if (!self->typed_mode) {
                why = run({{QStringLiteral("do"), QStringLiteral("click_text")},
                           {QStringLiteral("text"), self->t(QStringLiteral("Kendim yazacağım"), QStringLiteral("Escribir mi respuesta"))}});
                if (!why.isEmpty())
                    return why;
            }
            // Let the new answer field show itself and take the focus, as it would between keys;
            // if it has not yet, the step is tried again next frame.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            // Tested again because the events processed above can destroy the screen or the field.
            if (!self || !self->answer_field || !self->answer_field->isVisible())
                return QStringLiteral("the answer field is not shown");
            if (!self->answer_field->hasFocus())
                self->answer_field->setFocus(Qt::MouseFocusReason); // as a click into the field
            // Typed in lower case without the final mark: the answer rule must still accept it.
            QString typed = choices.at(correct).toString().toLower();
            while (!typed.isEmpty() && QStringLiteral(".!?").contains(typed.back()))
                typed.chop(1);
            why = run({{QStringLiteral("do"), QStringLiteral("type")}, {QStringLiteral("text"), typed}});
            if (!why.isEmpty())
                return why;
            return run({{QStringLiteral("do"), QStringLiteral("key")}, {QStringLiteral("key"), QStringLiteral("Return")}});
        }
        // Reached for "click", the default, and for a value not handled above.
        return run({{QStringLiteral("do"), QStringLiteral("click_text")}, {QStringLiteral("text"), choices.at(correct).toString()}});
    });
}
