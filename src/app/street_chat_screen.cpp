/*
 * Stages a short spoken exchange between the player and a street walker, drawn as two bubbles over
 * the town. A press starts a walk through the town's approach planner; the arrival picks the
 * walker and topic, checks that the exchange exists and opens the tab, and rendering then builds
 * both bubbles from that state. Answering flips one flag and redraws, so the same code shows
 * either the offered answer or the reply. Bubble positions are set afterwards, in a deferred
 * layout step that runs again whenever a bubble changes size.
 */
#include "street_chat_screen.h"

#include "content/avatars.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/languages.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "qa_probe.h"
#include "session/game_session.h"
#include "social_host.h"
#include "street_bubbles.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bubble.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The keys `street_line` copies out of an exchange. Only say, answer and reply are required there;
// a missing translation becomes an empty string.
const QStringList SIX_TEXTS = {QStringLiteral("say"),    QStringLiteral("tr"),
                               QStringLiteral("answer"), QStringLiteral("answer_tr"),
                               QStringLiteral("reply"),  QStringLiteral("reply_tr")};

// A push button whose caption wraps at word boundaries instead of being cut: the button is as
// tall as its caption needs at the width it is given. The caption stays the button's text.
class WrappingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        // The style is asked for the contents of a button 1000 high, so that the height lost to
        // frame and padding can be measured: with contents 980 high, 20 is added to the height of
        // the wrapped lines.
        QStyleOptionButton option;
        initStyleOption(&option);
        constexpr int tall = 1000;
        option.rect = QRect(0, 0, width, tall);
        const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // The 8 taken off the width are the 4 that `paintEvent` leaves free on each side. Both
        // must change together, or the caption wraps differently when drawn than when measured.
        const int lines = fontMetrics()
                              .boundingRect(QRect(0, 0, std::max(1, inner.width() - 8), 100000),
                                            Qt::TextWordWrap | Qt::AlignCenter, text())
                              .height();
        return std::max(minimumHeight(), lines + (tall - inner.height()) + 8);
    }

    QSize sizeHint() const override
    {
        // A caption whose single line would need 600 asks for 420 and the height of its wrapped
        // lines instead; a short caption keeps its natural width.
        const int width = std::min(QPushButton::sizeHint().width(), 420);
        return {width, heightForWidth(width)};
    }

    // Lets a layout make the button narrower than its caption, which the plain push button's hint
    // would prevent; the caption then wraps onto more lines.
    QSize minimumSizeHint() const override { return {120, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws the button with an empty caption first, since it would put the text on
        // one line; the wrapped caption is then drawn over it.
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect inner = style()
                                ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                                .adjusted(4, 0, -4, 0);
        style()->drawItemText(&painter, inner, Qt::TextWordWrap | Qt::AlignCenter, option.palette,
                              isEnabled(), caption, QPalette::ButtonText);
    }
};

// A text field holds the keyboard: the chat's keys are then typed, not played.
bool text_field_focused(Stage *stage)
{
    // A field embedded in the stage has its focus inside a proxy widget, so the scene's focus item
    // is asked first. The application's focus widget is the fallback for fields outside the scene.
    QWidget *focus = nullptr;
    if (stage && stage->stage_scene()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(stage->stage_scene()->focusItem());
        if (proxy && proxy->widget())
            focus = proxy->widget()->focusWidget();
    }
    if (!focus)
        focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
           qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus);
}

QJsonArray box_of(const QWidget *w)
{
    // A widget embedded in the scene is placed by its proxy, so the proxy's geometry is the one
    // reported; a widget without a proxy gives its own.
    const QRect r =
        w->graphicsProxyWidget() ? w->graphicsProxyWidget()->geometry().toRect() : w->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

StreetChatScreen::StreetChatScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList StreetChatScreen::tabs() const
{
    return {Tab::STREET_CHAT};
}

bool StreetChatScreen::may_approach() const
{
    return root.town && !root.input_blocked();
}

void StreetChatScreen::open_street_chat(int index)
{
    // Indexes other than the two walkers are dropped without a notice, and so is a press while
    // input is blocked.
    if ((index != 4 && index != 5) || !may_approach())
        return;
    // Back to the plain town; whatever was being approached is let go.
    root.show_tab(Tab::TOWN);
    root.current_venue.clear();
    // Begins after the switch to the town tab, because `actor_arrived` cancels an approach that
    // ends while another tab is active. A refusal by the planner leaves the player in the plain
    // town with a notice.
    if (!root.town->approach.begin(QStringLiteral("bot"), index))
        root.notify(root.t(QStringLiteral("Şu anda o kişinin yanına gidemezsin."),
                           QStringLiteral("No puedes acercarte a esa persona ahora mismo.")));
}

void StreetChatScreen::approach_peer(qint64 uid)
{
    if (!may_approach())
        return;
    root.show_tab(Tab::TOWN);
    root.current_venue.clear();
    if (!root.town->approach.begin(QStringLiteral("peer"), uid))
        root.notify(
            root.t(QStringLiteral("Oyuncu uzaklaşmış olabilir. Tekrar deneyebilirsin."),
                   QStringLiteral("El jugador puede haberse alejado. Vuelve a intentarlo.")));
}

void StreetChatScreen::actor_unreachable()
{
    root.notify(
        root.t(QStringLiteral("Şu anda yanına ulaşılamıyor. Tekrar deneyebilirsin."),
               QStringLiteral("No puedes acercarte ahora mismo. Puedes intentarlo de nuevo.")));
}

void StreetChatScreen::actor_arrived(const QString &kind, qint64 id)
{
    // Ends both kinds of approach: a reached player is handed to the social host, a reached walker
    // opens the chat. The kinds match the ones passed to `begin`.
    TownV2 *town = root.town;
    if (!town)
        return;
    // Another activity took over during the walk: it keeps the screen.
    if (root.active_tab != Tab::TOWN) {
        town->approach.cancel();
        return;
    }
    if (kind == u"peer") {
        root.social_host->select_peer(id);
        return;
    }
    if (kind != u"bot" || (id != 4 && id != 5))
        return;

    // `street_line` and `street_clip` read the walker and topic from the members, so the new pair
    // is set first and put back if it turns out to have no exchange.
    const int previous_walker = street_walker;
    const int previous_topic = street_topic;
    const QString visit = QStringLiteral("%1:%2").arg(Content::chapter).arg(id);
    street_walker = int(id);
    // The topic follows the parity of the earlier visits: the first chat with walker 4 in chapter
    // 3, key "3:4", has count 0 and topic 0, the second topic 1, the third topic 0 again.
    street_topic = street_visits.value(visit, 0) % 2;
    if (street_line().isEmpty()) {
        // The district's data lacks this exchange: no chat, the walker walks on.
        street_walker = previous_walker;
        street_topic = previous_topic;
        town->approach.cancel();
        root.notify(root.t(QStringLiteral("Bu komşuyla şu anda sohbet edilemiyor."),
                           QStringLiteral("Ahora mismo no se puede charlar con esta persona.")));
        return;
    }
    // Counted only once the exchange is known to exist, so a failed opening does not move the
    // topic on.
    street_visits[visit] += 1;
    // Reset before the tab is shown, because the rendering reads it to choose between the offered
    // answer and the reply.
    street_replied = false;
    town->route.clear();
    town->destination.clear();
    root.current_venue.clear();
    root.show_tab(Tab::STREET_CHAT);
    // The tab is checked again after the switch, so the walker's line is not spoken unless the
    // chat is really the active tab.
    if (root.voice && root.active_tab == Tab::STREET_CHAT)
        root.voice->play_lines({street_clip(QStringLiteral("say"))});
}

QJsonObject StreetChatScreen::street_line() const
{
    // An empty object means that no chat can be held. Callers test for it before they draw, answer
    // or open.
    if (street_walker != 4 && street_walker != 5)
        return {};
    const int chapter = Content::chapter;
    // Chapters 1 and 2 share the street lines of chapter 2's file.
    const QJsonObject data = ChapterContent::data(std::max(2, chapter));
    const QJsonArray walkers =
        data.value(u"street").toObject().value(Content::street_key(chapter)).toArray();
    // Walker 4 is entry 0 and walker 5 entry 1. Absent data yields empty arrays at each step, so a
    // district without street lines ends at the topic's range check below.
    const QJsonArray exchanges = walkers.at(street_walker - 4).toArray();
    if (street_topic < 0 || street_topic >= exchanges.size())
        return {};
    const QJsonObject exchange = exchanges.at(street_topic).toObject();
    QJsonObject line;
    for (const QString &key : SIX_TEXTS)
        line.insert(key, exchange.value(key).toString());
    // Without its three lines there is no exchange to hold.
    for (const char16_t *needed : {u"say", u"answer", u"reply"})
        if (line.value(QStringView(needed)).toString().trimmed().isEmpty())
            return {};
    return line;
}

QString StreetChatScreen::street_clip(const QString &kind) const
{
    if (street_walker != 4 && street_walker != 5)
        return {};
    // Recordings and avatars count the walkers from 0, unlike the town's positions, which take 4
    // and 5 directly.
    const int walker = street_walker - 4;
    // The answer is spoken by the player's avatar, the other lines by the walker's. Without a town
    // or a stored avatar the voice falls back to avatar 0.
    const int voice_of = kind == u"answer" ? profile().avatar
                         : root.town       ? root.town->walker_avatars.value(walker, 0)
                                           : 0;
    return Languages::street_recording(Content::street_key(Content::chapter), walker, street_topic,
                                       kind, Languages::sex(voice_of));
}

QPointF StreetChatScreen::walker_head() const
{
    TownV2 *town = root.town;
    if (!town || (street_walker != 4 && street_walker != 5))
        return {};
    // Starts from the feet and goes up by the drawn height less 24, and 30 to the right: a walker
    // 200 high gets a point 176 above the feet.
    const QPointF w = town->npc_positions[street_walker];
    double h = TownMap::world_height(w);
    // A walker of the youth band is drawn shorter, as the player is.
    if (town->walker_avatars.value(street_walker - 4, 0) >= Avatars::BAND)
        h *= TownV2::YOUTH_FACTOR;
    return w + QPointF(30, -h + 24);
}

void StreetChatScreen::render(const QString &)
{
    render_street_chat();
}

void StreetChatScreen::render_street_chat()
{
    TownV2 *town = root.town;
    QPushButton *leave =
        root.button(root.t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                    [this] { root.show_tab(Tab::TOWN); });
    // Placed before the exchange is looked up, so the way back to the town exists even when the
    // chat cannot be drawn.
    back = root.fixed(leave, {24, 115}, {230, 45}, 30);

    const QJsonObject line = street_line();
    if (!town || line.isEmpty()) {
        root.notify(root.t(QStringLiteral("Bu komşuyla şu anda sohbet edilemiyor."),
                           QStringLiteral("Ahora mismo no se puede charlar con esta persona.")));
        return;
    }
    QGraphicsScene *scene = root.stage_view()->stage_scene();
    // One flag chooses both texts, so the meaning shown belongs to the line above it. `said` also
    // names the recording for the listen button.
    const QString said = street_replied ? QStringLiteral("reply") : QStringLiteral("say");
    const QString meaning = street_replied ? QStringLiteral("reply_tr") : QStringLiteral("tr");

    // The walker's bubble, above the walker.
    const QPointF walker_at = StreetBubbles::walker_start(town->npc_positions[street_walker]);
    BubbleParts npc = make_bubble(scene, walker_at, 500, walker_head());
    root.adopt(npc.proxy);
    walker_bubble = npc.bubble;
    npc.box->addWidget(
        root.label(root.t(QStringLiteral("Mahalle sakini · BOT"), QStringLiteral("Vecino · BOT")),
                   20, QColor(0x5d, 0x6b, 0x58)));
    npc.box->addWidget(root.paragraph(line.value(said).toString(), 23));
    walker_meaning = root.paragraph(line.value(meaning).toString(), 18, Theme::MUTED);
    // Hidden at each rendering, so a meaning opened for the first line is closed again when the
    // reply is drawn.
    walker_meaning->setVisible(false);
    npc.box->addWidget(walker_meaning);
    QPushButton *show_meaning = root.button(
        root.t(QStringLiteral("İspanyolcası"), QStringLiteral("Significado en español")), [this] {
            // The label is held by a guarded pointer that `clear` resets, so a press without a
            // label does nothing.
            if (walker_meaning)
                walker_meaning->setVisible(!walker_meaning->isVisible());
        });
    // The buttons stay in view below the lines however long they are.
    npc.bubble->footer()->addWidget(
        root.row({show_meaning, root.listen_button(street_clip(said))}));
    npc.bubble->limit_height(220);

    // The player's bubble, beside the player.
    const QPointF player_at = StreetBubbles::player_start(town->player);
    BubbleParts me = make_bubble(scene, player_at, 530, town->player_head(), true);
    root.adopt(me.proxy);
    player_bubble = me.bubble;
    me.box->setSpacing(8);
    me.box->addWidget(root.label(root.t(QStringLiteral("Gündelik sohbet · Puansız pratik"),
                                        QStringLiteral("Charla cotidiana · Práctica sin puntos")),
                                 18, Theme::MUTED));
    if (!street_replied) {
        // The answer can be a whole sentence, so it uses the wrapping button; the minimum height
        // of 50 keeps a one-line answer easy to press.
        auto *offered = new WrappingButton(line.value(u"answer").toString());
        offered->setFont(UiFont::font(19));
        offered->setCursor(Qt::PointingHandCursor);
        offered->setMinimumHeight(50);
        offered->setProperty("primary", true);
        connect(offered, &QPushButton::clicked, this, &StreetChatScreen::answer);
        // After a full rendering exactly one of `answer_button` and `farewell_button` is set,
        // matching `street_replied`; the other is null.
        answer_button = offered;
        me.box->addWidget(offered);
        farewell_button = nullptr;
    } else {
        me.box->addWidget(root.paragraph(line.value(u"answer").toString(), 21));
        me.box->addWidget(root.row({root.listen_button(
            street_clip(QStringLiteral("answer")),
            root.t(QStringLiteral("Cevabımı dinle"), QStringLiteral("Escuchar mi respuesta")))}));
        farewell_button = root.button(
            root.t(QStringLiteral("Görüşürüz · Mahalleye dön"),
                   QStringLiteral("Hasta luego · Volver al barrio")),
            [this] { root.show_tab(Tab::TOWN); }, true);
        me.box->addWidget(farewell_button);
        answer_button = nullptr;
    }
    QPushButton *show_answer_meaning =
        root.button(root.t(QStringLiteral("Cevabın İspanyolcası"),
                           QStringLiteral("Significado de la respuesta")),
                    [this] {
                        if (answer_meaning)
                            answer_meaning->setVisible(!answer_meaning->isVisible());
                    });
    answer_meaning = root.paragraph(line.value(u"answer_tr").toString(), 18, Theme::MUTED);
    answer_meaning->setVisible(false);
    me.bubble->footer()->addWidget(root.row({show_answer_meaning}));
    me.bubble->footer()->addWidget(answer_meaning);
    // Room for a two-line answer with its meaning open, all buttons in view.
    me.bubble->limit_height(PLAYER_HEIGHT_CAP);

    // Opening a meaning or wrapping a line changes a bubble's height, and with it where both
    // bubbles belong, so either one's resize places the pair anew.
    for (Bubble *bubble : {npc.bubble, me.bubble})
        connect(bubble, &Bubble::resized, this, &StreetChatScreen::schedule_layout);
    schedule_layout();
    root.refresh_listen_buttons();
}

void StreetChatScreen::schedule_layout()
{
    // Several resizes in one round of events lead to a single layout.
    if (layout_pending)
        return;
    layout_pending = true;
    // After this round of events, when the bubbles have taken the size of their content.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the layout runs, so a resize caused by the layout itself can still ask
        // for another one.
        layout_pending = false;
        layout_street_bubbles();
    });
}

void StreetChatScreen::layout_street_bubbles()
{
    TownV2 *town = root.town;
    // The timer may fire after the chat was closed, when the bubbles are gone or another tab is
    // active.
    if (root.active_tab != Tab::STREET_CHAT || !walker_bubble || !player_bubble || !town)
        return;
    StreetBubbles::place(*walker_bubble, *player_bubble, town->npc_positions[street_walker],
                         walker_head(), town->player, town->player_head());
}

void StreetChatScreen::answer()
{
    if (root.active_tab != Tab::STREET_CHAT || street_replied || street_line().isEmpty())
        return;
    // Set before the redraw, which shows the reply because of it. It also makes a second press or
    // key return at the check above, so the two recordings start once.
    street_replied = true;
    root.render_side();
    if (root.voice)
        root.voice->play_lines(
            {street_clip(QStringLiteral("answer")), street_clip(QStringLiteral("reply"))});
}

bool StreetChatScreen::key(bool digit_one, bool enter)
{
    // Keys go to a focused text field first: a typed 1 or Enter must not answer or close the chat.
    if (root.active_tab != Tab::STREET_CHAT || text_field_focused(root.stage_view()))
        return false;
    if (!street_replied && (digit_one || enter)) {
        answer();
        return true;
    }
    // Digit 1 has no use after the reply, so it falls through and is reported as unused; Enter
    // alone leaves.
    if (street_replied && enter) {
        root.show_tab(Tab::TOWN);
        return true;
    }
    return false;
}

void StreetChatScreen::clear()
{
    // Removes what is drawn and leaves the walker, topic and reply flag as they are, so the same
    // exchange can be drawn again. Labels and buttons inside the bubbles need no removal of their
    // own, just their pointers reset.
    for (QPointer<Bubble> *b : {&walker_bubble, &player_bubble}) {
        if (*b)
            root.remove((*b)->graphicsProxyWidget());
        *b = nullptr;
    }
    // The back button sits in a holder of its own: its proxy is the one to remove.
    root.remove(back);
    back = nullptr;
    walker_meaning = answer_meaning = nullptr;
    answer_button = farewell_button = nullptr;
}

void StreetChatScreen::leave_chapter()
{
    // With −1 `street_line` finds no exchange, so the old district's chat cannot be drawn or
    // answered in the next one. The visit counts stay, as their keys carry the chapter.
    street_walker = -1;
    street_replied = false;
}

void StreetChatScreen::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("street_walker"), street_walker);
    state.insert(QStringLiteral("street_topic"), street_topic);
    state.insert(QStringLiteral("street_replied"), street_replied);
    if (root.town) {
        const ActorApproach &approach = root.town->approach;
        // Reads for example "bot:walking" while the walk is pending and "peer:met" afterwards; an
        // idle planner gives an empty string.
        state.insert(QStringLiteral("approach"),
                     approach.busy()
                         ? approach.kind + (approach.pending ? QStringLiteral(":walking")
                                                             : QStringLiteral(":met"))
                         : QString());
    }
    if (walker_bubble && player_bubble) {
        state.insert(QStringLiteral("street_bubbles"),
                     QJsonArray{box_of(walker_bubble), box_of(player_bubble)});
        // A tip is stored relative to its bubble, so the bubble's position is added: a bubble at
        // (400, 150) with its tip at (120, 260) reports (520, 410).
        const auto tip = [](const Bubble *b) {
            const QPointF at =
                b->graphicsProxyWidget() ? b->graphicsProxyWidget()->pos() : QPointF(b->pos());
            return QJsonArray{qRound(at.x() + b->tip().x()), qRound(at.y() + b->tip().y())};
        };
        state.insert(QStringLiteral("street_tips"),
                     QJsonArray{tip(walker_bubble), tip(player_bubble)});
    }
}

void StreetChatScreen::add_qa_actions(QaProbe *probe)
{
    // The action stays with the probe and may be run after the screen is gone, so the screen is
    // held by a guarded pointer and tested on each run.
    QPointer<StreetChatScreen> self(this);
    probe->add_action(
        QStringLiteral("press_walker"), [self, probe](const QJsonObject &step) -> QString {
            if (!self || !self->root.town)
                return QStringLiteral("no town");
            const int index = step.value(u"index").toInt(4);
            if (index != 4 && index != 5)
                return QStringLiteral("walkers are 4 and 5");
            // The middle of the walker's body where it stands in this frame.
            const QPointF body = self->root.town->npc_positions[index] + QPointF(0, -80);
            // Runs an ordinary click step at that point, so the press takes the same path as a
            // player's.
            return probe->run_step({{QStringLiteral("do"), QStringLiteral("click")},
                                    {QStringLiteral("x"), body.x()},
                                    {QStringLiteral("y"), body.y()}});
        });
}
