/*
 * Runs a venue's conversation as three steps, each a keeper's line and the player's answer, held
 * in `stage` (0 to 2) and `answered`. Opening a venue restores both from the profile; later
 * changes are made in the fields first and then drawn, since render builds the two bubbles from
 * them. Pressed choices, typed sentences and keys all end in submit, which has the session judge
 * the answer: a wrong one updates the status and feedback in place, a right one redraws the step
 * with the way on. next then moves to the following step or finishes the venue, except at the bus,
 * where a ride comes first and trip_finished completes the lesson.
 */
#include "conversation_screen.h"

#include "age_gate.h"
#include "answer_controls.h"
#include "avatar_choice.h"
#include "content/answers.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/discovery.h"
#include "content/languages.h"
#include "conversation_layout.h"
#include "discovery_screen.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "platform/input.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "travel_screen.h"
#include "voice/speech.h"
#include "voice_compare.h"
#include "widgets/bubble.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Past this many characters of sentence and meaning together, a pressed choice's feedback
// names it by its number.
constexpr qsizetype LONG_CHOICE = 80;

// What the keeper asked, in one line: the last question of the line's meaning ("¿Qué desea?" of
// "¡Hola! Tenemos manzanas frescas. ¿Qué desea?"), else the whole meaning when it is short, else
// its last sentence. `question` tells whether it is a question.
QString keeper_point(const QString &meaning, bool &question)
{
    const QString text = meaning.trimmed();
    // The search for the closing mark starts at the last opening one, so earlier questions are
    // ignored. Without an opening mark both positions are -1, and with an unclosed one `close` is
    // -1, so `close > open` is false in both cases.
    const qsizetype open = text.lastIndexOf(u'¿');
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'?', open);
    question = close > open;
    if (question)
        return text.mid(open, close - open + 1);
    // Up to 60 characters the whole meaning fits the feedback line; only a longer one is cut to
    // its last sentence.
    if (text.size() <= 60)
        return text;
    // The last sentence: after the last full stop, exclamation mark or ellipsis that ends one.
    qsizetype start = 0;
    // The loop stops one short of the end, so the mark closing the text does not count as a
    // sentence break. In "Hola. Tengo pan." the stop at 4 is followed by a space and sets the
    // start to 6, while the one at 15 is not looked at, which leaves "Tengo pan."
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if ((text.at(i) == u'.' || text.at(i) == u'!' || text.at(i) == u'…') &&
            text.at(i + 1).isSpace())
            start = i + 2;
    const QString last = text.mid(start).trimmed();
    return last.isEmpty() ? text : last;
}

} // namespace

// The layout is a QObject child of this screen and is deleted with it; it outlives the bubbles,
// which are handed to it anew at each render.
ConversationScreen::ConversationScreen(MainV2 &root)
    : Screen(root)
    , layout(new ConversationLayout(root, this))
    , voice_compare(new VoiceCompare(root))
{
}

QStringList ConversationScreen::tabs() const
{
    return {Tab::CONVERSATION};
}

// Opens the conversation at a venue. The guards come first and return before the venue, the tab or
// the step is changed, so a refused opening leaves the conversation fields as they were.
void ConversationScreen::open_venue(const QString &id)
{
    TownV2 *town = root.town;
    if (root.travel->chapter_travelling || (town && town->trip_running()))
        return;
    if (id == u"garden_gate")
        return root.travel->enter_garden_gate(); // the garden gate belongs to chapter travel
    if (root.avatar_choice->holds() || root.age_gate->holds())
        return;
    // A discovery waiting for this venue takes the visit for itself, and the lesson is not opened.
    if (root.discovery->consume_pending_discovery(id))
        return;
    const Venue *venue = Content::venue(id);
    if (!venue)
        return;

    // In the open the two turn to face each other, along opposite vectors: with the keeper at
    // (500, 300) and the player at (440, 300), the player faces (60, 0) and the keeper (-60, 0).
    if (town && Content::outdoor(id)) {
        const int i = town->npc_index(id);
        if (i >= 0) {
            const QPointF keeper = town->npc_positions[i];
            const QPointF to_keeper = keeper - town->player;
            // On the very same spot the vector is null and holds no direction, so the player keeps
            // the old one.
            if (!to_keeper.isNull())
                town->facing = to_keeper;
            town->npc_directions[i] = -to_keeper;
        }
    }

    // Set before render_side below: the drawing, the status text and the bubble placement all read
    // the venue and the tab from root.
    root.current_venue = id;
    root.active_tab = Tab::CONVERSATION;
    // A completed venue is played again from its first question, whatever step was saved.
    if (profile().completed.contains(id)) {
        stage = 0;
        answered = false;
    } else {
        // The saved count runs one past the last stage. A 1 opens stage 1 unanswered; a 3 is
        // clamped to stage 2 and counts as answered, so the player comes back to the last reply
        // and its closing button.
        const int s = profile().steps.value(id, 0);
        stage = std::clamp(s, 0, 2);
        answered = s >= 3;
    }
    typed_mode = false;
    // Needed before the drawing: an answered step shows spelling_notes, and those of the previous
    // conversation would appear here.
    reset_step();
    root.render_side();
    if (!root.voice)
        return;
    // A step restored as answered shows the keeper's reply, so the reply is what is played;
    // otherwise the question is.
    if (answered)
        root.voice->play_lines({Languages::recording(profile().learning_language, id, stage,
                                                     QStringLiteral("reply"))});
    else
        root.voice->prompt_line(id, stage);
}

// Takes both bubbles and the way-back button off the stage and forgets the widgets inside them,
// ready for the next render or another screen.
void ConversationScreen::clear()
{
    // Released first, so that a placement still queued by the layout's timers finds null bubbles
    // and returns.
    layout->release();
    // The tab tells a redraw of this conversation from a move to another one, and the voice
    // comparison is treated differently in the two cases.
    if (root.active_tab == Tab::CONVERSATION)
        voice_compare->remove();
    else
        voice_compare->drop();
    // The bubbles are embedded in the scene through proxies, and it is the proxy that root
    // removes. A null entry means nothing has been drawn yet.
    for (QPointer<Bubble> *b : {&npc_bubble, &player_bubble}) {
        if (*b)
            root.remove(qobject_cast<QGraphicsProxyWidget *>((*b)->graphicsProxyWidget()));
        *b = nullptr;
    }
    // The button's proxy is looked up on its parent widget, because that is the widget embedded in
    // the scene, not the button itself.
    if (back)
        root.remove(back->parentWidget() ? back->parentWidget()->graphicsProxyWidget() : nullptr);
    // These widgets go with the bubbles. Other methods test the pointers before use, so null
    // stands for a control the present step does not show.
    back = nullptr;
    speech_label = translation = glossary_hint = feedback = nullptr;
    next_button = nullptr;
    answer_field = nullptr;
}

// The line above the goal. `answered` is tested first, since a step already solved needs no word
// on what it could still earn; a scoring status other than "first" or "practice" is told as a
// retry without points.
QString ConversationScreen::status_text() const
{
    if (answered)
        return root.t(QStringLiteral("✓ Doğru cevabın kaydedildi"),
                      QStringLiteral("✓ Tu respuesta correcta se ha guardado"));
    const QString scoring = profile().scoring_status(root.current_venue, stage);
    if (scoring == u"first")
        return root.t(QStringLiteral("İlk denemede doğru: +10 puan"),
                      QStringLiteral("Correcto al primer intento: +10 puntos"));
    if (scoring == u"practice")
        return root.t(QStringLiteral("Bu soru tamamlanmış: puansız tekrar"),
                      QStringLiteral("Ya completada: práctica sin puntos"));
    return root.t(QStringLiteral("Tekrar deneme: bu soruda puan yok"),
                  QStringLiteral("Nuevo intento: esta pregunta no da puntos"));
}

// A row with an optional leading button, the listen button for `path`, and the slower replay. A
// null `before` is simply left out, which is how the listening mode drops the translation button.
QWidget *ConversationScreen::listen_row(const QString &path, const QString &title,
                                        QPushButton *before)
{
    QList<QWidget *> parts;
    if (before)
        parts << before;
    parts << root.listen_button(path, title);
    // The path is captured by value because the button is pressed long after this call has
    // returned. The voice is tested at the press, as root may have none.
    QPushButton *slower = root.button(QStringLiteral("🐢"), [this, path] {
        if (root.voice)
            root.voice->replay_slower(path);
    });
    slower->setObjectName(QStringLiteral("slower_listen"));
    slower->setToolTip(
        root.t(QStringLiteral("Daha yavaş dinle"), QStringLiteral("Escuchar más despacio")));
    // The face of the button is only an emoji, so the tooltip's words also serve as its name for
    // screen readers.
    slower->setAccessibleName(slower->toolTip());
    parts << slower;
    return root.row(parts);
}

// Builds the whole step from the venue, `stage`, `answered`, `typed_mode` and the lesson. It
// changes none of the step's progress, so drawing again is harmless; an unknown venue returns
// before anything is built.
void ConversationScreen::render(const QString &)
{
    const QString venue = root.current_venue;
    const Venue *v = Content::venue(venue);
    if (!v)
        return;
    const Profile &player = profile();
    const QJsonObject L = Content::lesson(venue, stage, player.learning_language);
    const Chapter &chapter = Chapters::row(Content::chapter);
    const bool garden = chapter.gate;
    const QString speech_lang = player.learning_language;
    const ConversationLayout::Plan plan = ConversationLayout::plan(venue);

    // The keeper's bubble: what the keeper says scrolls when it must; the buttons below it
    // (the question's replay, the quests, the way out of the district) stay in the footer.
    const QPointF npc_head = root.town ? root.town->npc_head(venue) : QPointF(800, 300);
    // The planned position is only a start: follow, called at the end, may move the bubble once
    // its size is known.
    BubbleParts npc =
        make_bubble(root.stage_view()->stage_scene(), plan.npc_at, plan.npc_width, npc_head);
    root.adopt(npc.proxy);
    npc_bubble = npc.bubble;
    if (garden)
        npc.box->setSpacing(6);

    npc.box->addWidget(
        root.label(v->person + QStringLiteral(" · BOT"), 20, QColor(0x5d, 0x6b, 0x58)));
    // Stages count from 0, so stage 1 reads as 2/3.
    npc.box->addWidget(root.label(
        v->role(root.language()) + QStringLiteral(" · %1/3").arg(stage + 1), 14, Theme::MUTED));

    // In listening mode the keeper's line is only heard until the step is answered: neither its
    // text nor its translation is put on the screen before then.
    const bool listening = hears_only() && !answered;
    if (listening) {
        speech_label = root.paragraph(
            root.t(QStringLiteral("🎧 Dinle ve cevap ver. Yazısını cevap verince göreceksin."),
                   QStringLiteral("🎧 Escucha y responde. Verás el texto al contestar.")),
            garden ? 19 : 20, Theme::INK);
        speech_label->setObjectName(QStringLiteral("listening_prompt"));
        npc.box->addWidget(speech_label);
    } else {
        // Once answered, the keeper's reply takes the place of the question, which moves to a
        // smaller paragraph further down.
        const QString line = answered ? L.value(u"reply").toString() : L.value(u"say").toString();
        const QMap<QString, QString> glossary = Content::vocabulary(speech_lang);
        speech_label = root.rich_paragraph(
            Content::linked_line(line, glossary,
                                 QStringLiteral("color: #9a4f37; text-decoration: underline;")),
            garden ? 23 : 25, Theme::INK);
        // Each underlined word is a link whose key is the glossary word, and learn looks the
        // meaning up by that key.
        connect(speech_label, &QLabel::linkActivated, this,
                [this](const QString &key) { learn(key); });
        npc.box->addWidget(speech_label);

        // Built hidden; the button below shows and hides it. In listening mode it is not built, so
        // the pointer stays null and the button is left out too.
        translation =
            root.paragraph(answered ? L.value(u"reply_tr").toString() : L.value(u"tr").toString(),
                           18, QColor(0x6e, 0x77, 0x5f));
        translation->setVisible(false);
        npc.box->addWidget(translation);
    }

    const QString line_kind = answered ? QStringLiteral("reply") : QStringLiteral("say");
    QPushButton *show_translation =
        listening ? nullptr
                  : root.button(root.t(QStringLiteral("İspanyolcası"),
                                       QStringLiteral("Significado en español")),
                                [this] {
                                    if (translation)
                                        translation->setVisible(!translation->isVisible());
                                });

    if (answered)
        npc.box->addWidget(root.paragraph(L.value(u"say").toString(), 18, Theme::MUTED));
    glossary_hint = root.paragraph(
        root.t(QStringLiteral("Altı çizili kelimeye dokun: anlamını öğren."),
               QStringLiteral("Toca una palabra subrayada para descubrir su significado.")),
        14, Theme::MUTED);
    // Hidden in the garden and in listening mode; a word learned while it is hidden is still told
    // by learn's notice.
    glossary_hint->setVisible(!garden && !listening);
    npc.box->addWidget(glossary_hint);

    QVBoxLayout *npc_footer = npc_bubble->footer();
    if (garden)
        npc_footer->setSpacing(6);
    // Kept in a field for the R key, which replays it: the question before the answer, the reply
    // after it.
    keeper_line = Languages::recording(speech_lang, venue, stage, line_kind);
    npc_footer->addWidget(listen_row(keeper_line, {}, show_translation));
    // After the answer the first row plays the reply, so the question needs a row of its own to
    // stay within reach.
    if (answered)
        npc_footer->addWidget(listen_row(
            Languages::recording(speech_lang, venue, stage, QStringLiteral("say")),
            root.t(QStringLiteral("Soruyu dinle"), QStringLiteral("Escuchar pregunta"))));
    // Each button captures its own quest and the venue by value, so it opens the right discovery
    // after this loop is over.
    for (const QString &quest : root.discovery->open_discoveries_at(venue)) {
        npc_footer->addWidget(
            root.button(root.t(QStringLiteral("★ Keşif görevi · +%1 puan"),
                               QStringLiteral("★ Misión de descubrimiento · +%1 puntos"))
                            .arg(Discovery::points(quest)),
                        [this, quest, venue] { root.discovery->open_discovery(quest, venue); }));
    }
    if (Chapters::bus_stops().contains(venue))
        npc_footer->addWidget(root.button(root.t(QStringLiteral("Otobüsle mahalle değiştir →"),
                                                 QStringLiteral("Viajar a otro barrio →")),
                                          [this] { root.show_tab(Tab::DESTINATIONS); }));

    // The player's bubble: the status and the goal above, everything to press in the footer.
    const QPointF player_head = root.town ? root.town->player_head() : QPointF(300, 500);
    BubbleParts me = make_bubble(root.stage_view()->stage_scene(), plan.player_at,
                                 plan.player_width, player_head, true);
    root.adopt(me.proxy);
    player_bubble = me.bubble;
    if (garden)
        me.box->setSpacing(6);
    QVBoxLayout *my_footer = player_bubble->footer();
    if (garden)
        my_footer->setSpacing(6);

    me.box->addWidget(root.label(root.t(QStringLiteral("SEN"), QStringLiteral("TÚ")), 15,
                                 QColor(0x56, 0x73, 0x5a)));
    // Kept in a field so that a wrong answer can rewrite this line without redrawing the step.
    status_label = root.paragraph(status_text(), 15, Theme::MUTED);
    me.box->addWidget(status_label);

    const QJsonArray choices = L.value(u"choices").toArray();
    if (answered) {
        const int correct = L.value(u"correct").toInt();
        me.box->addWidget(root.paragraph(choices.at(correct).toString(), 25));
        if (!spelling_notes.isEmpty()) {
            QLabel *notes =
                root.paragraph(spelling_notes.join(u'\n'), 16, QColor(0x8f, 0x62, 0x42));
            // The notes are made from a typed answer. As plain text a typed "<b>" shows as
            // characters, where QLabel's automatic detection could read it as markup.
            notes->setTextFormat(Qt::PlainText);
            notes->setObjectName(QStringLiteral("spelling_notes"));
            me.box->addWidget(notes);
        }
        // The model answer is chosen by the sex of the avatar, so the same recording serves both
        // for listening and for comparing the player's own voice with it.
        const QString answer_kind = QStringLiteral("answer_") + Languages::sex(player.avatar);
        const QString model = Languages::recording(speech_lang, venue, stage, answer_kind);
        my_footer->addWidget(
            root.row({root.listen_button(model, root.t(QStringLiteral("Cevabımı dinle"),
                                                       QStringLiteral("Escuchar mi respuesta"))),
                      voice_compare->button(venue, stage, model)},
                     1));
        // The captions follow the branches of next: stages 0 and 1 go on, the last stage of the
        // bus starts the ride, and the last stage elsewhere finishes the venue. A change there
        // needs one here.
        QString caption;
        if (stage < 2)
            caption = root.t(QStringLiteral("Devam et →"), QStringLiteral("Continuar →"));
        else if (venue == u"bus")
            caption = root.t(QStringLiteral("Otobüse bin →"), QStringLiteral("Subir al autobús →"));
        else
            caption =
                root.t(QStringLiteral("Görevi tamamla →"), QStringLiteral("Completar misión →"));
        next_button = root.button(
            caption, [this] { next(); }, true);
        my_footer->addWidget(next_button);
    } else {
        // An open step has no compare button, so a comparison left from an answered step is
        // dropped.
        voice_compare->drop();
        const QString goal =
            root.language() == u"tr" ? L.value(u"goal").toString() : L.value(u"goal_en").toString();
        me.box->addWidget(root.paragraph(goal, 19));
        const AnswerControls::Send send = [this](const QString &answer) { submit(answer); };
        // Builds the handler for a switch between choices and typing: typing(true) goes with the
        // choices and typing(false) with the field, and each redraws so that one set of controls
        // replaces the other.
        const auto typing = [this](bool on) {
            return [this, on] {
                typed_mode = on;
                root.render_side();
            };
        };
        // Only one of the two is built. In choice mode answer_field stays null, which enter_key
        // and add_state rely on.
        if (!typed_mode)
            AnswerControls::add_choices(root, my_footer, choices, garden, send, typing(true));
        else
            answer_field = AnswerControls::add_field(root, my_footer, send, typing(false));
        feedback = root.paragraph({}, 17, QColor(0x8f, 0x62, 0x42));
        feedback->setTextFormat(Qt::PlainText);
        feedback->setVisible(false); // shown with its first text
        my_footer->addWidget(feedback);
    }

    // Comes after both bubbles are filled, because the height caps and the placement depend on
    // their content.
    layout->follow(npc_bubble, player_bubble, npc_head);

    QPushButton *leave =
        root.button(root.t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                    [this] { root.show_tab(Tab::TOWN); });
    root.fixed(leave, {24, 115}, {230, 45}, 30);
    // Remembered for clear: the button stands on the stage by itself and would not go with the
    // bubbles.
    back = leave;
    voice_compare->place({npc_bubble, player_bubble});
    root.refresh_listen_buttons();
}

// Judges one answer, whether pressed, typed or given by key. An uncounted or wrong answer leaves
// the step open and its widgets in place; a right one closes the step and redraws it.
void ConversationScreen::submit(const QString &answer)
{
    // Stops a second press on a solved step, and a late one after the player has moved to another
    // tab.
    if (answered || root.active_tab != Tab::CONVERSATION)
        return;
    const QString venue = root.current_venue;
    const GameSession::Answer result = session().answer(venue, stage, answer);
    // A notice that the answer could not be saved stays in view rather than the praise.
    if (!profile().save_error) {
        // Points earned and a right answer without points get different notices; a wrong answer
        // gets none here, since the bubble's feedback explains it.
        if (result.earned)
            root.notify(root.t(QStringLiteral("İlk denemede doğru! +10 puan"),
                               QStringLiteral("¡Correcto al primer intento! +10 puntos")));
        else if (result.right)
            root.notify(retry_notice());
    }

    const QString error_style =
        QStringLiteral("color: %1; background: transparent;").arg(Theme::css(Theme::ANSWER_ERROR));
    // An answer that does not count only asks for a proper one: the status line stays, and
    // typed_misses does not grow, so it brings no closer the model answer.
    if (!result.counted) {
        if (feedback) {
            feedback->setStyleSheet(error_style);
            feedback->setText(
                root.t(QStringLiteral("Bir seçenek seç veya kısa bir cevap yaz."),
                       QStringLiteral("Elige una respuesta o escribe una frase corta.")));
            feedback->setVisible(true);
        }
        return;
    }
    if (!result.right) {
        // The first-try promise is gone with this answer: the status line says so at once.
        if (status_label)
            status_label->setText(status_text());
        // Raised before refusal_text reads it. For sentences that match no choice, the first miss
        // makes it 1 and gives the goal as a hint, the second makes it 2 and gives the model
        // answer.
        if (typed_mode)
            ++typed_misses;
        if (feedback) {
            feedback->setStyleSheet(error_style);
            feedback->setText(
                refusal_text(Content::lesson(venue, stage, profile().learning_language), answer));
            feedback->setVisible(true);
        }
        return;
    }
    // Both this and the spelling notes must be set before render_side, which draws the solved step
    // from them. A pressed choice has no spelling to remark on.
    answered = true;
    if (typed_mode)
        spelling_notes =
            Answers::fold_notes(Content::lesson(venue, stage, profile().learning_language), answer);
    root.render_side();
    if (root.voice)
        root.voice->correct_exchange(venue, stage, profile().avatar);
    if (next_button)
        next_button->setEnabled(true);
}

bool ConversationScreen::hears_only() const
{
    // With the voices off or silent the line could be neither heard nor read: it is shown.
    const Profile &player = profile();
    return player.listening_mode && player.speech_enabled && player.speech_level > 0.0;
}

// Clears what belongs to one step. `typed_mode` is left out on purpose of its callers: next keeps
// the player typing from step to step, while open_venue turns it off itself.
void ConversationScreen::reset_step()
{
    typed_misses = 0;
    spelling_notes.clear();
}

// Explains a refused answer in one of three ways: a known choice is quoted with its meaning and
// the keeper's point, an unknown sentence gets the goal, and from the second typed miss the
// correct sentence is given.
QString ConversationScreen::refusal_text(const QJsonObject &L, const QString &answer) const
{
    const QJsonArray choices = L.value(u"choices").toArray();
    const QString folded = Answers::fold(answer);
    int chosen = -1;
    // Both sides are folded before comparing, so a typed sentence can match a choice without being
    // identical to it. The first match wins and ends the loop.
    for (int i = 0; i < choices.size() && chosen < 0; ++i)
        if (Answers::fold(choices.at(i).toString()) == folded)
            chosen = i;
    const auto quoted = [](const QString &turkish, const QString &meaning) {
        // Both texts go in through a single arg call, which fills the two marks in one pass, so a
        // "%2" inside a sentence is not taken for a mark.
        return meaning.isEmpty() ? QStringLiteral("«%1»").arg(turkish)
                                 : QStringLiteral("«%1» — «%2»").arg(turkish, meaning);
    };
    QStringList lines;
    if (chosen >= 0) {
        // What the player said, then what the keeper asked (only heard in listening mode). A
        // long pressed choice is named by its number, the sentence being on its button: both
        // in full would push the bubble over the frame's controls.
        const QString sentence = choices.at(chosen).toString();
        const QString meaning = Answers::choice_meaning(L, chosen);
        // A pressed sentence of 50 characters with a meaning of 45 makes 95, over 80, so index 1
        // is named as option 2 with its meaning alone. A typed sentence is quoted in full at any
        // length, as no button shows it.
        if (!typed_mode && !meaning.isEmpty() && sentence.size() + meaning.size() > LONG_CHOICE)
            lines << root.t(QStringLiteral("Seçtiğin: %1. seçenek — «%2»"),
                            QStringLiteral("Elegiste la opción %1 — «%2»"))
                         .arg(QString::number(chosen + 1), meaning);
        else
            lines << (typed_mode
                          ? root.t(QStringLiteral("Yazdığın: %1"), QStringLiteral("Escribiste %1"))
                          : root.t(QStringLiteral("Seçtiğin: %1"), QStringLiteral("Elegiste %1")))
                         .arg(quoted(sentence, meaning));
        const Venue *v = Content::venue(root.current_venue);
        const QString person = v ? v->person : QString();
        bool question = false;
        const QString point = keeper_point(L.value(u"tr").toString(), question);
        // While the line is only to be heard, quoting its meaning would give it away, so the
        // player is sent back to listen.
        if (hears_only())
            lines << root.t(QStringLiteral("%1 ne diyor? Bir daha dinle ve tekrar dene."),
                            QStringLiteral(
                                "¿Qué te dice %1? Escúchalo otra vez y vuelve a probar."))
                         .arg(person);
        else if (!point.isEmpty())
            lines << (question ? root.t(QStringLiteral("%1 sordu: «%2»"),
                                        QStringLiteral("%1 te preguntó: «%2»"))
                               : root.t(QStringLiteral("%1 dedi ki: «%2»"),
                                        QStringLiteral("%1 te dijo: «%2»")))
                         .arg(person, point);
    } else if (typed_misses < 2) {
        // A first refused sentence keeps the right one back: the goal is the hint.
        const QString goal =
            root.language() == u"tr" ? L.value(u"goal").toString() : L.value(u"goal_en").toString();
        lines << root.t(QStringLiteral("Bir daha deneyelim. "),
                        QStringLiteral("Vamos a intentarlo de nuevo. ")) +
                     goal +
                     root.t(QStringLiteral(" Başka doğru söyleyişler de olabilir; oyun hepsini "
                                           "tanımıyor. Seçeneklerden yardım alabilirsin."),
                            QStringLiteral(" Puede haber otras formas correctas que el juego aún "
                                           "no reconoce. Prueba una respuesta sugerida."));
    } else {
        // Reached only when the sentence matched no choice and at least two typed answers have
        // missed.
        lines << root.t(QStringLiteral("Şöyle diyebilirsin: %1"),
                        QStringLiteral("Puedes decir: %1"))
                     .arg(quoted(Answers::correct_text(L), Answers::correct_meaning(L)));
    }
    // Spelling remarks apply to typed text only and come last, after the explanation of the
    // refusal.
    if (typed_mode)
        lines << Answers::fold_notes(L, answer);
    return lines.join(u'\n');
}

// One source for this text, because submit shows it and next passes the same words to end_notice
// to take it away.
QString ConversationScreen::retry_notice() const
{
    return root.t(QStringLiteral("Doğru! Bu soruda puan yalnız ilk denemede verilir."),
                  QStringLiteral("¡Correcto! Ya has usado la oportunidad de puntuar en esta "
                                 "pregunta: solo el primer intento da puntos."));
}

// Leaves a solved step: on to the next question, onto the bus, or out of the finished venue.
void ConversationScreen::next()
{
    if (!answered)
        return;
    // The retry's notice is about the step left behind.
    root.end_notice(retry_notice());
    // Stops the recordings of the step being left before the next prompt begins.
    if (root.voice)
        root.voice->stop();
    if (stage < 2) {
        // The new step must be unanswered and free of old misses and notes before it is drawn.
        ++stage;
        answered = false;
        reset_step();
        root.render_side();
        if (root.voice)
            root.voice->prompt_line(root.current_venue, stage);
        return;
    }
    // The bus lesson is not finished here. The ride starts on the town tab, and trip_finished
    // completes the venue when it ends.
    if (root.current_venue == u"bus") {
        root.show_tab(Tab::TOWN);
        if (root.town)
            root.town->start_trip();
        root.notify(root.t(QStringLiteral("Parka gidiyoruz! Otobüs yolculuğunun tadını çıkar."),
                           QStringLiteral("¡Al parque! Disfruta del viaje en autobús.")));
        return;
    }
    finish_venue(root.current_venue);
    root.show_tab(Tab::TOWN);
}

void ConversationScreen::finish_venue(const QString &id)
{
    // Read before the session finishes the venue, which may unlock a chapter: the notice needs the
    // earlier list to tell what is new.
    const QList<int> open_before = profile().unlocked_chapters();
    session().finish_venue(id);
    root.notify(root.travel->venue_finished_notice(open_before));
}

// Rides of a quest and of the bus lesson both end here; a quest's ride must not complete the
// lesson, so it is handled first and returns.
void ConversationScreen::trip_finished()
{
    if (root.discovery->discovery_trip)
        return root.discovery
            ->finish_discovery_trip(); // the "park" quest's ride, not the bus stop's lesson
    finish_venue(QStringLiteral("bus"));
    root.show_tab(Tab::TOWN);
}

void ConversationScreen::learn(const QString &word)
{
    // When the session does not accept the word, nothing is shown.
    if (!session().learn(word))
        return;
    const QString text = word + QStringLiteral("  →  ") +
                         Content::vocabulary(profile().learning_language).value(word);
    // The hint line is replaced by the word and its meaning where it is visible; the notice
    // follows in either case.
    if (glossary_hint && glossary_hint->isVisible())
        glossary_hint->setText(text);
    root.notify(text);
}

// Answers by position: the choices are read from the lesson again, so index 0 is the first in the
// lesson's order. In typing mode and on a solved step the key has no choice to press.
bool ConversationScreen::answer_key(int index)
{
    if (root.active_tab != Tab::CONVERSATION || typed_mode || answered)
        return false;
    if (answer_field && answer_field->hasFocus())
        return false;
    const QJsonArray choices =
        Content::lesson(root.current_venue, stage, profile().learning_language)
            .value(u"choices")
            .toArray();
    // An index past the last choice submits nothing: with three choices, 3 is ignored.
    if (index < choices.size())
        submit(choices.at(index).toString());
    return false;
}

bool ConversationScreen::letter_key(Key key, bool shift)
{
    if (root.active_tab != Tab::CONVERSATION)
        return false;
    // Switching between choices and typing makes sense only while the question is open; the redraw
    // brings in the other controls.
    if (key == Key::T && !answered) {
        typed_mode = !typed_mode;
        root.render_side();
        return true;
    }
    // Needs a line set by render; with shift the same recording is played slower.
    if (key == Key::R && root.voice && !keeper_line.isEmpty()) {
        if (shift)
            root.voice->replay_slower(keeper_line);
        else
            root.voice->replay(keeper_line);
        return true;
    }
    return false;
}

// Enter has two roles: it sends the typed answer while the question is open, and goes on once it
// is solved. The result tells whether the key was used.
bool ConversationScreen::enter_key()
{
    if (root.active_tab != Tab::CONVERSATION)
        return false;
    // The step's own field sends what is typed.
    if (!answered && typed_mode && answer_field &&
        answer_field->window()->focusWidget() == answer_field) {
        // text() hands over a string of its own, so the answer stays valid while submit's redraw
        // removes the field it came from.
        submit(answer_field->text());
        return true;
    }
    if (!answered || !next_button || !next_button->isEnabled())
        return false;
    // Enter in a text field (a chat line, a form) belongs to that field. A field on the stage
    // has the focus inside its proxy; one in a window of its own, the application's.
    QList<QWidget *> focused{QApplication::focusWidget()};
    if (QGraphicsItem *item = root.stage_view()->stage_scene()->focusItem())
        if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
            proxy && proxy->widget())
            focused << proxy->widget()->focusWidget();
    // One text field among the candidates is enough to leave the key alone. Null entries do no
    // harm, as qobject_cast gives null for them.
    for (QWidget *focus : focused)
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
            qobject_cast<QPlainTextEdit *>(focus))
            return false;
    next();
    return true;
}

// Adds a snapshot of the conversation to `state`. The field's text and focus fall back to an empty
// string and false when the step shows no field.
void ConversationScreen::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("venue"), root.current_venue);
    state.insert(QStringLiteral("stage"), stage);
    state.insert(QStringLiteral("answered"), answered);
    state.insert(QStringLiteral("typing"), typed_mode);
    state.insert(QStringLiteral("listening"), profile().listening_mode);
    state.insert(QStringLiteral("answer_focus"), answer_field && answer_field->hasFocus());
    state.insert(QStringLiteral("answer_text"), answer_field ? answer_field->text() : QString());
    voice_compare->add_state(state);
    if (npc_bubble && player_bubble) {
        // Boxes are given as x, y, width, height. For a bubble on the stage the proxy's geometry
        // is used, which is in scene coordinates; the widget's own is the fallback.
        const auto box = [](QWidget *w) {
            const QRect r = w->graphicsProxyWidget() ? w->graphicsProxyWidget()->geometry().toRect()
                                                     : w->geometry();
            return QJsonArray{r.x(), r.y(), r.width(), r.height()};
        };
        state.insert(QStringLiteral("bubbles"), QJsonArray{box(npc_bubble), box(player_bubble)});
    }
}
