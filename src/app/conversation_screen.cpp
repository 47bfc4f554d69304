#include "conversation_screen.h"

#include "age_gate.h"
#include "avatar_choice.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/discovery.h"
#include "content/languages.h"
#include "discovery_screen.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "travel_screen.h"
#include "voice/speech.h"
#include "widgets/answer_field.h"
#include "widgets/bubble.h"
#include "widgets/letter_row.h"
#include "widgets/wrap_button.h"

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

ConversationScreen::ConversationScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList ConversationScreen::tabs() const
{
    return {Tab::CONVERSATION};
}

void ConversationScreen::open_venue(const QString &id)
{
    TownV2 *town = root.town;
    if (root.travel->chapter_travelling || (town && town->trip_running()))
        return;
    if (id == u"garden_gate")
        return root.travel->enter_garden_gate(); // the garden gate belongs to chapter travel
    if (root.avatar_choice->holds() || root.age_gate->holds())
        return;
    if (root.discovery->consume_pending_discovery(id))
        return;
    const Venue *venue = Content::venue(id);
    if (!venue)
        return;

    if (town && Content::outdoor(id)) {
        const int i = town->npc_index(id);
        if (i >= 0) {
            const QPointF keeper = town->npc_positions[i];
            const QPointF to_keeper = keeper - town->player;
            if (!to_keeper.isNull())
                town->facing = to_keeper;
            town->npc_directions[i] = -to_keeper;
        }
    }

    root.current_venue = id;
    root.active_tab = Tab::CONVERSATION;
    if (profile().completed.contains(id)) {
        stage = 0;
        answered = false;
    } else {
        const int s = profile().steps.value(id, 0);
        stage = std::clamp(s, 0, 2);
        answered = s >= 3;
    }
    typed_mode = false;
    root.render_side();
    if (!root.voice)
        return;
    if (answered)
        root.voice->play_lines({Languages::recording(profile().learning_language, id, stage,
                                                     QStringLiteral("reply"))});
    else
        root.voice->prompt_line(id, stage);
}

void ConversationScreen::clear()
{
    for (QPointer<Bubble> *b : {&npc_bubble, &player_bubble}) {
        if (*b)
            root.remove(qobject_cast<QGraphicsProxyWidget *>((*b)->graphicsProxyWidget()));
        *b = nullptr;
    }
    if (back)
        root.remove(back->parentWidget() ? back->parentWidget()->graphicsProxyWidget() : nullptr);
    back = nullptr;
    speech_label = translation = glossary_hint = feedback = nullptr;
    next_button = nullptr;
    answer_field = nullptr;
}

QList<QPointF> ConversationScreen::garden_bubble_positions(const QString &id)
{
    if (id == u"glasshouse")
        return {{270, 170}, {900, 360}};
    if (id == u"lily_pond")
        return {{1050, 170}, {240, 420}};
    if (id == u"picnic_lawn")
        return {{1040, 215}, {500, 430}};
    return {{360, 150}, {460, 440}};
}

void ConversationScreen::layout_garden_bubbles()
{
    TownV2 *town = root.town;
    if (root.active_tab != Tab::CONVERSATION || !Chapters::row(Content::chapter).gate ||
        !npc_bubble || !player_bubble || !town)
        return;
    const QString &venue = root.current_venue;
    const QList<QPointF> at = garden_bubble_positions(venue);
    npc_bubble->move(at[0].toPoint());
    player_bubble->move(at[1].toPoint());
    // Each tail points at head height, 30 px beside the feet on the bubble's side.
    // A speaker standing well below the bubble (picnic_lawn's keeper) would be out of the
    // tail's reach: the bubble comes down until its bottom is 80 px above the target.
    const auto aim = [](Bubble *bubble, QPointF pos, QPointF head, double feet_x) {
        const double centre = pos.x() + bubble->width() / 2.0;
        const QPointF target(centre < feet_x ? feet_x - 30 : feet_x + 30, head.y());
        if (target.y() - (pos.y() + bubble->height()) > Bubble::TAIL_REACH - 40) {
            pos.setY(target.y() - 80 - bubble->height());
            bubble->move(pos.toPoint());
        }
        bubble->set_tip(target - pos);
    };
    const int i = town->npc_index(venue);
    const double keeper_x = i >= 0 ? town->npc_positions[i].x() : town->npc_head(venue).x();
    aim(npc_bubble, at[0], town->npc_head(venue), keeper_x);
    aim(player_bubble, at[1], town->player_head(), town->player.x());
}

bool ConversationScreen::beside_speakers(const QString &venue)
{
    return Content::outdoor(venue) && !Chapters::row(Content::chapter).gate &&
           !Chapters::compact_stop(venue);
}

void ConversationScreen::layout_stop_bubbles()
{
    TownV2 *town = root.town;
    if (root.active_tab != Tab::CONVERSATION || !npc_bubble || !player_bubble || !town ||
        !beside_speakers(root.current_venue))
        return;
    // At a stop in the open the two stand side by side: the keeper's bubble above the keeper's
    // head, reaching away from the player, and the player's beside the player on the side away
    // from the keeper, each tail at its speaker's head and neither over a face.
    const QPointF keeper = town->npc_head(root.current_venue);
    const QPointF me = town->player_head();
    const bool keeper_right = keeper.x() >= me.x();
    const int right_limit = Stage::WIDTH - 20;
    const auto clamp_x = [right_limit](double x, int width) {
        return std::clamp(int(x), 20, right_limit - width);
    };

    const int kw = npc_bubble->width();
    const int kx = clamp_x(keeper_right ? keeper.x() - 100 : keeper.x() - kw + 100, kw);
    const int ky = std::max(KEEPER_TOP, int(std::min(keeper.y(), me.y())) - HEAD_CLEARANCE -
                                            npc_bubble->height());
    const QPoint npc_at(kx, ky);

    const int pw = player_bubble->width();
    int px = clamp_x(keeper_right ? me.x() - 50 - pw : me.x() + 50, pw);
    // Never under the keeper's bubble: the player's gives way sideways.
    const bool level = ky + npc_bubble->height() > me.y() - 200;
    if (keeper_right && level && px + pw > kx - 10)
        px = std::max(20, kx - 10 - pw);
    else if (!keeper_right && level && px < kx + kw + 10)
        px = std::min(right_limit - pw, kx + kw + 10);
    const int py = std::clamp(int(me.y()) - 200, KEEPER_TOP, NOTICE_TOP - player_bubble->height());
    const QPoint player_at(px, py);

    npc_bubble->move(npc_at);
    player_bubble->move(player_at);
    npc_bubble->set_tip(keeper - QPointF(npc_at));
    player_bubble->set_tip(me - QPointF(player_at));
}

ConversationScreen::BubblePlan ConversationScreen::bubble_plan(const QString &venue)
{
    const Chapter &chapter = Chapters::row(Content::chapter);
    BubblePlan plan;
    if (chapter.gate) {
        const QList<QPointF> at = garden_bubble_positions(venue);
        plan.npc_at = at[0];
        plan.player_at = at[1];
        plan.npc_width = 520;
        plan.player_width = 540;
        plan.npc_cap = venue == u"garden_guide" ? 250 : 300;
        plan.player_cap = venue == u"garden_guide" ? 390 : 350;
        return plan;
    }
    if (Chapters::compact_stop(venue)) {
        // Three choices, the typing button and the feedback need about 440 px, and the
        // keeper's footer (listen row, quest, travel) about 200: both bubbles start higher so
        // that all of it stays clear of the menu row and the notice line.
        plan.npc_at = {1040, 84};
        plan.npc_width = 480;
        plan.player_at = {560, 395};
        plan.npc_cap = 396;
        plan.player_cap = 440;
        return plan;
    }
    if (Content::outdoor(venue)) {
        plan.npc_at = {20, 170};
        plan.npc_width = 480;
        plan.player_at = {550, 345};
    } else {
        plan.npc_at = {1050, 190}; // below the shop signs hung over the counter
        plan.player_at = venue == u"bakery" || chapter.number == 3 || chapter.compact
                             ? QPointF(350, 350)
                             : QPointF(125, 350);
    }
    if (chapter.compact) {
        plan.npc_cap = 330;
        plan.player_cap = 440;
    }
    return plan;
}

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

QWidget *ConversationScreen::listen_row(const QString &path, const QString &title,
                                        QPushButton *before)
{
    QList<QWidget *> parts;
    if (before)
        parts << before;
    parts << root.listen_button(path, title);
    QPushButton *slower = root.button(QStringLiteral("🐢"), [this, path] {
        if (root.voice)
            root.voice->replay_slower(path);
    });
    slower->setObjectName(QStringLiteral("slower_listen"));
    slower->setToolTip(
        root.t(QStringLiteral("Daha yavaş dinle"), QStringLiteral("Escuchar más despacio")));
    slower->setAccessibleName(slower->toolTip());
    parts << slower;
    return root.row(parts);
}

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
    const BubblePlan plan = bubble_plan(venue);

    // The keeper's bubble: what the keeper says scrolls when it must; the buttons below it
    // (the question's replay, the quests, the way out of the district) stay in the footer.
    const QPointF npc_head = root.town ? root.town->npc_head(venue) : QPointF(800, 300);
    BubbleParts npc =
        make_bubble(root.stage_view()->stage_scene(), plan.npc_at, plan.npc_width, npc_head);
    root.adopt(npc.proxy);
    npc_bubble = npc.bubble;
    if (garden)
        npc.box->setSpacing(6);

    npc.box->addWidget(
        root.label(v->person + QStringLiteral(" · BOT"), 20, QColor(0x5d, 0x6b, 0x58)));
    npc.box->addWidget(root.label(
        v->role(root.language()) + QStringLiteral(" · %1/3").arg(stage + 1), 14, Theme::MUTED));

    const QString line = answered ? L.value(u"reply").toString() : L.value(u"say").toString();
    const QMap<QString, QString> glossary = Content::vocabulary(speech_lang);
    speech_label =
        rich(Content::linked_line(line, glossary,
                                  QStringLiteral("color: #9a4f37; text-decoration: underline;")),
             garden ? 23 : 25, Theme::INK);
    connect(speech_label, &QLabel::linkActivated, this, [this](const QString &key) { learn(key); });
    npc.box->addWidget(speech_label);

    translation =
        root.paragraph(answered ? L.value(u"reply_tr").toString() : L.value(u"tr").toString(), 18,
                       QColor(0x6e, 0x77, 0x5f));
    translation->setVisible(false);
    npc.box->addWidget(translation);

    const QString line_kind = answered ? QStringLiteral("reply") : QStringLiteral("say");
    QPushButton *show_translation = root.button(
        root.t(QStringLiteral("İspanyolcası"), QStringLiteral("Significado en español")), [this] {
            if (translation)
                translation->setVisible(!translation->isVisible());
        });

    if (answered)
        npc.box->addWidget(root.paragraph(L.value(u"say").toString(), 18, Theme::MUTED));
    glossary_hint = root.paragraph(
        root.t(QStringLiteral("Altı çizili kelimeye dokun: anlamını öğren."),
               QStringLiteral("Toca una palabra subrayada para descubrir su significado.")),
        14, Theme::MUTED);
    glossary_hint->setVisible(!garden);
    npc.box->addWidget(glossary_hint);

    QVBoxLayout *npc_footer = npc_bubble->footer();
    if (garden)
        npc_footer->setSpacing(6);
    npc_footer->addWidget(listen_row(Languages::recording(speech_lang, venue, stage, line_kind), {},
                                     show_translation));
    if (answered)
        npc_footer->addWidget(listen_row(
            Languages::recording(speech_lang, venue, stage, QStringLiteral("say")),
            root.t(QStringLiteral("Soruyu dinle"), QStringLiteral("Escuchar pregunta"))));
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
    status_label = root.paragraph(status_text(), 15, Theme::MUTED);
    me.box->addWidget(status_label);

    const QJsonArray choices = L.value(u"choices").toArray();
    if (answered) {
        const int correct = L.value(u"correct").toInt();
        me.box->addWidget(root.paragraph(choices.at(correct).toString(), 25));
        const QString answer_kind = QStringLiteral("answer_") + Languages::sex(player.avatar);
        my_footer->addWidget(root.row({root.listen_button(
            Languages::recording(speech_lang, venue, stage, answer_kind),
            root.t(QStringLiteral("Cevabımı dinle"), QStringLiteral("Escuchar mi respuesta")))}));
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
        const QString goal =
            root.language() == u"tr" ? L.value(u"goal").toString() : L.value(u"goal_en").toString();
        me.box->addWidget(root.paragraph(goal, 19));
        if (!typed_mode) {
            for (int i = 0; i < choices.size(); ++i) {
                const QString sentence = choices.at(i).toString();
                auto *choice = new WrapButton(QStringLiteral("%1   %2").arg(i + 1).arg(sentence));
                choice->set_caption_font(UiFont::font(19));
                choice->setCursor(Qt::PointingHandCursor);
                choice->setMinimumHeight(garden ? 47 : 53);
                choice->setObjectName(QStringLiteral("choice"));
                connect(choice, &QPushButton::clicked, this,
                        [this, sentence] { submit(sentence); });
                my_footer->addWidget(choice);
            }
            my_footer->addWidget(root.button(root.t(QStringLiteral("Kendim yazacağım…"),
                                                    QStringLiteral("Escribir mi respuesta…")),
                                             [this] {
                                                 typed_mode = true;
                                                 root.render_side();
                                             }));
        } else {
            answer_field = new AnswerField;
            answer_field->setMinimumHeight(50);
            answer_field->setMaxLength(180);
            answer_field->setFont(UiFont::font(19));
            answer_field->setPlaceholderText(root.t(QStringLiteral("Türkçe cevabın…"),
                                                    QStringLiteral("Tu respuesta en turco…")));
            connect(answer_field, &QLineEdit::returnPressed, this, [this] {
                if (answer_field)
                    submit(answer_field->text());
            });
            my_footer->addWidget(answer_field);
            my_footer->addWidget(new LetterRow(answer_field));
            QPushButton *send = root.button(
                root.t(QStringLiteral("Cevabı gönder"), QStringLiteral("Enviar respuesta")),
                [this] {
                    if (answer_field)
                        submit(answer_field->text());
                },
                true);
            QPushButton *back_to_choices = root.button(
                root.t(QStringLiteral("Seçeneklere dön"), QStringLiteral("Respuestas sugeridas")),
                [this] {
                    typed_mode = false;
                    root.render_side();
                });
            my_footer->addWidget(root.row({send, back_to_choices}));
            // Every redraw in typing mode gives the field the keys. The field is shown by a
            // queued call of its layout, and a hidden field cannot take the focus: it takes it
            // when it is shown (see eventFilter).
            answer_field->installEventFilter(this);
        }
        feedback = root.paragraph({}, 17, QColor(0x8f, 0x62, 0x42));
        feedback->setVisible(false); // shown with its first text
        my_footer->addWidget(feedback);
    }

    if (beside_speakers(venue) && root.town) {
        // The keeper's bubble ends above the heads, so its cap is the room up there.
        const double heads = std::min(npc_head.y(), root.town->player_head().y());
        npc_bubble->limit_height(std::max(240.0, heads - HEAD_CLEARANCE - KEEPER_TOP));
        connect(npc_bubble, &Bubble::resized, this, &ConversationScreen::layout_stop_bubbles);
        connect(player_bubble, &Bubble::resized, this, &ConversationScreen::layout_stop_bubbles);
        QTimer::singleShot(0, this, &ConversationScreen::layout_stop_bubbles);
    } else if (plan.npc_cap > 0)
        npc_bubble->limit_height(plan.npc_cap);
    if (plan.player_cap > 0)
        player_bubble->limit_height(plan.player_cap);
    if (garden) {
        connect(npc_bubble, &Bubble::resized, this, &ConversationScreen::layout_garden_bubbles);
        connect(player_bubble, &Bubble::resized, this, &ConversationScreen::layout_garden_bubbles);
        QTimer::singleShot(0, this, &ConversationScreen::layout_garden_bubbles);
    }

    QPushButton *leave =
        root.button(root.t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                    [this] { root.show_tab(Tab::TOWN); });
    root.fixed(leave, {24, 115}, {230, 45}, 30);
    back = leave;
    root.refresh_listen_buttons();
}

void ConversationScreen::submit(const QString &answer)
{
    if (answered || root.active_tab != Tab::CONVERSATION)
        return;
    const QString venue = root.current_venue;
    const GameSession::Answer result = session().answer(venue, stage, answer);
    // A notice that the answer could not be saved stays in view rather than the praise.
    if (!profile().save_error) {
        if (result.earned)
            root.notify(root.t(QStringLiteral("İlk denemede doğru! +10 puan"),
                               QStringLiteral("¡Correcto al primer intento! +10 puntos")));
        else if (result.right)
            root.notify(root.t(
                QStringLiteral(
                    "Doğru! Bu soru için puan hakkı kullanılmış. Yeni tur için Görevler'i aç."),
                QStringLiteral("¡Correcto! Ya has usado la oportunidad de puntuar en esta "
                               "pregunta. Abre Misiones para una nueva ronda.")));
    }

    const QString error_style =
        QStringLiteral("color: %1; background: transparent;").arg(Theme::css(Theme::ANSWER_ERROR));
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
        if (feedback) {
            const QJsonObject L = Content::lesson(venue, stage, profile().learning_language);
            const QString goal = root.language() == u"tr" ? L.value(u"goal").toString()
                                                          : L.value(u"goal_en").toString();
            feedback->setStyleSheet(error_style);
            feedback->setText(
                root.t(QStringLiteral("Bir daha deneyelim. "),
                       QStringLiteral("Vamos a intentarlo de nuevo. ")) +
                goal +
                root.t(QStringLiteral(" Yazdığın farklı bir doğru ifade de olabilir; bu bot "
                                      "sınırlı kalıpları tanır. Seçeneklerden yardım alabilirsin."),
                       QStringLiteral(
                           " También puede haber otras formas correctas; este bot entiende un "
                           "conjunto limitado de frases. Prueba una respuesta sugerida.")));
            feedback->setVisible(true);
        }
        return;
    }
    answered = true;
    root.render_side();
    if (root.voice)
        root.voice->correct_exchange(venue, stage, profile().avatar);
    if (next_button)
        next_button->setEnabled(true);
}

void ConversationScreen::next()
{
    if (!answered)
        return;
    if (root.voice)
        root.voice->stop();
    if (stage < 2) {
        ++stage;
        answered = false;
        root.render_side();
        if (root.voice)
            root.voice->prompt_line(root.current_venue, stage);
        return;
    }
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
    const QList<int> open_before = profile().unlocked_chapters();
    session().finish_venue(id);
    root.notify(root.travel->venue_finished_notice(open_before));
}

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
    if (!session().learn(word))
        return;
    const QString text = word + QStringLiteral("  →  ") +
                         Content::vocabulary(profile().learning_language).value(word);
    if (glossary_hint && glossary_hint->isVisible())
        glossary_hint->setText(text);
    root.notify(text);
}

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
    if (index < choices.size())
        submit(choices.at(index).toString());
    return false;
}

bool ConversationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == answer_field && answer_field)
        answer_field->setFocus(Qt::OtherFocusReason);
    return Screen::eventFilter(watched, event);
}

bool ConversationScreen::enter_key()
{
    if (root.active_tab != Tab::CONVERSATION)
        return false;
    // The step's own field sends what is typed.
    if (!answered && typed_mode && answer_field &&
        answer_field->window()->focusWidget() == answer_field) {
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
    for (QWidget *focus : focused)
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
            qobject_cast<QPlainTextEdit *>(focus))
            return false;
    next();
    return true;
}

void ConversationScreen::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("venue"), root.current_venue);
    state.insert(QStringLiteral("stage"), stage);
    state.insert(QStringLiteral("answered"), answered);
    state.insert(QStringLiteral("typing"), typed_mode);
    state.insert(QStringLiteral("answer_focus"), answer_field && answer_field->hasFocus());
    state.insert(QStringLiteral("answer_text"), answer_field ? answer_field->text() : QString());
    if (npc_bubble && player_bubble) {
        const auto box = [](QWidget *w) {
            const QRect r = w->graphicsProxyWidget() ? w->graphicsProxyWidget()->geometry().toRect()
                                                     : w->geometry();
            return QJsonArray{r.x(), r.y(), r.width(), r.height()};
        };
        state.insert(QStringLiteral("bubbles"), QJsonArray{box(npc_bubble), box(player_bubble)});
    }
}
