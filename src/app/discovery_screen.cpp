/*
 * Runs the neighbourhood quests: it walks the player to a quest, shows it at the venue and takes
 * the answers. A walk leaves its quest in pending_discovery, and consume_pending_discovery opens
 * it on arrival; open_discovery then sets discovery_id and the root's current venue, which the
 * drawing and the answer methods read. What render_discovery offers depends on the quest state
 * kept in the profile. The accept, inspect and finish methods change that state through the
 * session and then ask the root to draw again. The bus route quest leaves this tab for a ride and
 * is closed by finish_discovery_trip.
 */
#include "discovery_screen.h"

#include "avatar_choice.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/discovery.h"
#include "conversation_layout.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bubble.h"

#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Where the status panel sits so that it leaves the quest's objects or board in view.
QPointF status_position(const QString &id, int chapter)
{
    // Whole ids are tested before prefixes, and the chapter decides only for quests that none of
    // these tests caught.
    if (id == u"park" || id == u"museum_platform" || id == u"garden_meeting")
        return {24, 475};
    if (id.startsWith(u"hillcrest_"))
        return {24, 500};
    // Within a prefix one quest can differ: "sb_postcard" gets the right-hand place (820, 650),
    // while every other "sb_" quest gets (24, 500).
    if (id.startsWith(u"sb_"))
        return id == u"sb_postcard" ? QPointF(820, 650) : QPointF(24, 500);
    if (id.startsWith(u"yk_"))
        return id == u"yk_owner" ? QPointF(24, 530) : QPointF(820, 650);
    // The chapter here is the quest's own, as passed in by render_discovery. A quest of chapter 1
    // gets x 24, one of chapter 2 or later x 850.
    return chapter >= 2 ? QPointF(850, 650) : QPointF(24, 650);
}

// The instruction above the choices of a board quest. The first match wins, so "yk_owner" is
// compared as a whole id, and a board quest that matches no test gets the departures text of the
// last return.
QString board_line(const QString &id, bool spanish)
{
    if (id == u"yk_owner")
        return spanish
                   ? QStringLiteral("Comprueba los tres detalles: caja, cinta y etiqueta.")
                   : QStringLiteral("Üç ayrıntıyı birlikte kontrol et: kutu, kurdele ve etiket.");
    if (id.startsWith(u"sb_"))
        return spanish ? QStringLiteral("Combina las pistas y elige la opción adecuada.")
                       : QStringLiteral("Bilgileri birleştir ve uygun seçeneği bul.");
    if (id.startsWith(u"hillcrest_"))
        return spanish ? QStringLiteral("Compara los horarios del panel y elige una hora adecuada.")
                       : QStringLiteral("Panodaki saatleri karşılaştır ve uygun zamanı seç.");
    if (id.startsWith(u"harbour_"))
        return spanish ? QStringLiteral("Lee el panel y elige según la pista.")
                       : QStringLiteral("Panodaki seçenekleri oku ve ipucuna göre seç.");
    if (id == u"garden_meeting")
        return spanish ? QStringLiteral("Panel de encuentros · Relaciona el lugar y la hora.")
                       : QStringLiteral("Buluşma panosu · Yer ve saati eşleştir.");
    return spanish ? QStringLiteral("Panel de salidas · Lee la hora y el andén juntos.")
                   : QStringLiteral("Kalkış panosu · Saat ve peronu birlikte oku.");
}

// The fill is nearly transparent, alpha 13 of 255 or about 5 percent, so the object drawn on the
// stage shows through its frame. Hovering or pressing raises it to 59, about 23 percent.
const QString FRAME_STYLE = QStringLiteral(
    "QPushButton { background: rgba(255, 209, 89, 13); border: 2px solid #e8bc62; border-radius: "
    "4px; }"
    "QPushButton:hover, QPushButton:pressed { background: rgba(255, 209, 89, 59); }");

} // namespace

DiscoveryScreen::DiscoveryScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList DiscoveryScreen::tabs() const
{
    return {Tab::DISCOVERY};
}

void DiscoveryScreen::render(const QString &)
{
    render_discovery();
}

// Forgets a walk under way, so that an arrival after this opens no quest, and the ride flag, so
// that a carried route quest can take its ride again from inspect_discovery.
void DiscoveryScreen::leave_chapter()
{
    pending_discovery.clear();
    discovery_trip = false;
}

// Sends the player to where the quest goes on. Nothing happens during a bus trip, while the avatar
// choice holds the game, or for an unknown id.
void DiscoveryScreen::walk_discovery(const QString &id)
{
    TownV2 *town = root.town;
    if (!town || town->trip_running() || root.avatar_choice->holds() || !Discovery::has(id))
        return;
    // Both walk buttons of the status panel pass only the quest id, so the profile decides at the
    // moment of the click whether the way leads to the target or back to the giver.
    const QString destination = Discovery::location(profile(), id);
    const Venue *venue = Content::venue(destination);
    if (!venue)
        return; // not a venue of the current chapter
    // The tab switch can be refused; in that case no walk is left pending.
    if (!root.show_tab(Tab::TOWN))
        return;
    // Set before walk_to, so the id is already in place when the arrival is reported. If the walk
    // is refused it is cleared again, or a later visit to the same venue would open the quest
    // unasked.
    pending_discovery = id;
    if (!town->walk_to(QPointF(venue->door), destination)) {
        pending_discovery.clear();
        return;
    }
    // An accepted walk with an empty route has no steps to take, so the quest is opened here
    // instead of on arrival. The pending id is cleared first so that it cannot open a second time.
    if (town->route.isEmpty()) {
        pending_discovery.clear();
        open_discovery(id, destination);
    }
}

// Opens the quest the player was walking to, if `venue` is its place. True means that the arrival
// was used for the quest.
bool DiscoveryScreen::consume_pending_discovery(const QString &venue)
{
    if (pending_discovery.isEmpty())
        return false;
    // The id is taken out before the checks, so one arrival uses it up whatever the outcome. With
    // a quest pending for venue A, arriving at B returns false, and a later arrival at A opens
    // nothing.
    const QString id = std::exchange(pending_discovery, QString());
    if (!Discovery::has(id) || Discovery::location(profile(), id) != venue)
        return false;
    open_discovery(id, venue);
    return true;
}

// The unfinished quests whose present place is `venue`, in the order of Discovery::ids(). A quest
// has one location at a time, so it is not listed at its giver and its target at once.
QStringList DiscoveryScreen::open_discoveries_at(const QString &venue) const
{
    QStringList result;
    for (const QString &id : Discovery::ids())
        if (Discovery::state(profile(), id) != Discovery::FINISHED &&
            Discovery::location(profile(), id) == venue)
            result << id;
    return result;
}

void DiscoveryScreen::open_discovery(const QString &id, const QString &venue)
{
    if (!Discovery::has(id) || root.avatar_choice->holds() ||
        (root.town && root.town->trip_running()))
        return;
    // Silences the line still playing, even if the new quest's clip cannot follow it.
    if (root.voice)
        root.voice->stop();
    // These three are set before render_side, because render_discovery reads discovery_id and the
    // current venue to choose what to draw.
    discovery_id = id;
    root.current_venue = venue;
    root.active_tab = Tab::DISCOVERY;
    root.render_side();
    if (root.voice) {
        // The clip follows the same rule as the bubble's text: the reply once the quest is
        // finished, the offer in every earlier state.
        const bool finished = Discovery::state(profile(), id) == Discovery::FINISHED;
        root.voice->play_lines(
            {Discovery::clip(id, finished ? QStringLiteral("reply") : QStringLiteral("offer"))});
    }
}

// Builds the whole view from the saved quest state: the bubble, the way back, and a status panel
// with the actions possible at this venue. Nothing is carried over from the drawing before, so a
// state change needs only a new drawing.
void DiscoveryScreen::render_discovery()
{
    if (!Discovery::has(discovery_id))
        return;
    discovery_buttons.clear();
    const Profile &player = profile();
    // A copy, because the button lambdas below keep the id of the quest they were drawn for.
    // finish_discovery compares it with discovery_id and ignores a button of another quest.
    const QString id = discovery_id;
    const QString venue = root.current_venue;
    const QJsonObject quest = Discovery::task(id);
    const int state = Discovery::state(player, id);
    const bool finished = state == Discovery::FINISHED;
    const Chapter &chapter = Chapters::row(Content::chapter);
    const bool garden = chapter.gate;
    const bool outdoor = Content::outdoor(venue);

    // The keeper's bubble with the request or the closing line.
    QPointF at = garden    ? ConversationLayout::garden_positions(venue)[0]
                 : outdoor ? QPointF(1090, 150)
                           : QPointF(1050, 135);
    // Chosen by the same order of cases as the position above, so the two must be changed
    // together. Outdoors the bubble spans x 1090 to 1570, indoors 1050 to 1550.
    const qreal width = garden ? 520 : outdoor ? 480 : 500;
    const QString speaker = quest.value(finished ? u"reply_speaker" : u"source").toString();
    const QPointF head = root.town ? root.town->npc_head(venue) : QPointF(800, 300);
    BubbleParts npc = make_bubble(root.stage_view()->stage_scene(), at, width, head);
    root.adopt(npc.proxy);
    bubble = npc.bubble;
    // The tail points at the head of this venue's keeper, so it is shown only when the keeper is
    // the one speaking. At the target of a quest given elsewhere the offer is still shown, but
    // without a tail.
    npc.bubble->set_show_tail(speaker == venue);
    npc.box->addWidget(root.label(QStringLiteral("★ ") + Discovery::title(id, root.language()), 20,
                                  QColor(0x5d, 0x6b, 0x58)));
    npc.box->addWidget(
        root.paragraph(quest.value(finished ? u"reply" : u"offer").toString(), garden ? 21 : 23));
    QLabel *meaning = root.paragraph(quest.value(finished ? u"reply_tr" : u"tr").toString(), 18,
                                     QColor(0x6e, 0x77, 0x5f));
    // Hidden until asked for, so the Turkish line is read first; the button below toggles it.
    meaning->setVisible(false);
    npc.box->addWidget(meaning);
    QPushButton *show_meaning = root.button(
        root.t(QStringLiteral("İspanyolcası"), QStringLiteral("Significado en español")),
        [meaning] { meaning->setVisible(!meaning->isVisible()); });
    npc.box->addWidget(root.row(
        {show_meaning, root.listen_button(Discovery::clip(
                           id, finished ? QStringLiteral("reply") : QStringLiteral("offer")))}));
    npc.box->addWidget(
        root.label(root.t(QStringLiteral("Keşif ödülü: +%1 puan"),
                          QStringLiteral("Recompensa del descubrimiento: +%1 puntos"))
                       .arg(Discovery::points(id)),
                   15, Theme::MUTED));
    if (garden)
        npc.bubble->limit_height(340);

    // The back button goes where it covers no examinable object (the postcards of the old
    // bookshop reach up to it); the last district's board stands at its first place.
    QPushButton *back =
        root.button(root.t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                    [this] { root.show_tab(Tab::TOWN); });
    // The loop below compares the button's 230 by 45 area with each object grown by 6 on every
    // side. At (24, 115) the button ends at x 254, so an object level with it that starts at x 258
    // counts as touched, since it grows to 252.
    QPointF back_at = chapter.number == Chapters::last() ? QPointF(350, 115) : QPointF(24, 115);
    for (const DiscoveryObject &object : DiscoveryTables::objects_for(venue))
        if (QRectF(back_at, QSizeF(230, 45)).intersects(QRectF(object.rect).adjusted(-6, -6, 6, 6)))
            back_at = QPointF(315, 76); // under the score line, above every object
    layer << root.fixed(back, back_at, {230, 45}, 30);

    // The status panel: the line and the next action.
    QFrame *panel_frame = root.dark_panel();
    auto *column = new QVBoxLayout(panel_frame);
    column->setContentsMargins(15, 12, 15, 12);
    column->setSpacing(8);
    // Kept in a member because inspect_discovery replaces the text after a wrong choice without
    // drawing the view again.
    discovery_feedback = root.paragraph({}, 17, QColor(0xf3, 0xe9, 0xd2));
    discovery_feedback->setMinimumWidth(480);
    column->addWidget(discovery_feedback);
    // Adds an action button to the panel and files it in discovery_buttons under `key`: the
    // action's name, or the id of the route or board entry it chooses.
    const auto add_action = [this, column](const QString &key, const QString &text,
                                           std::function<void()> action) {
        QPushButton *b = root.button(text, std::move(action), true);
        // Buttons do not wrap: a caption too long for the panel is broken at its middle space.
        QString caption = text;
        if (!caption.contains(u'\n') && b->fontMetrics().horizontalAdvance(caption) > 440) {
            // Looks backwards from the middle for a space, and forwards only if there is none.
            // "Entrega los objetos solicitados" has 31 characters, so the search starts at 15 and
            // finds the space at 11, giving "Entrega los" and "objetos solicitados".
            qsizetype cut = caption.lastIndexOf(u' ', caption.size() / 2);
            if (cut < 0)
                cut = caption.indexOf(u' ', caption.size() / 2);
            // A caption without a space gives -1 and stays on one line.
            if (cut > 0)
                caption[cut] = u'\n';
            b->setText(caption);
        }
        // Captions that came with their own line break, such as the routes' name and clue, skip
        // the measuring above but get the two-line height too.
        b->setMinimumHeight(caption.contains(u'\n') ? 58 : 44);
        column->addWidget(b);
        discovery_buttons.insert(key, b);
        return b;
    };

    const QString source = quest.value(u"source").toString();
    const QString target = quest.value(u"target").toString();
    const bool spanish = root.language() == u"es";
    // The order of the branches matters: finished, offered, and carrying something to deliver are
    // settled before the venue is compared with the target. What remains at the target is a choice
    // to make, also for a carried quest that has no delivery.
    if (finished) {
        discovery_feedback->setText(
            root.t(QStringLiteral("✓ Keşif tamamlandı. Ödül bir kez kazanılır."),
                   QStringLiteral(
                       "✓ Descubrimiento completado. Cada recompensa se obtiene una sola vez.")));
        QPushButton *more = root.button(root.t(QStringLiteral("Diğer keşif görevleri →"),
                                               QStringLiteral("Más descubrimientos →")),
                                        [this] { root.show_tab(Tab::TASKS); });
        column->addWidget(more);
        discovery_buttons.insert(QStringLiteral("more"), more);
    } else if (state == Discovery::OFFERED) {
        discovery_feedback->setText(root.t(QStringLiteral("Yeni bir mahalle görevi!"),
                                           QStringLiteral("¡Una nueva misión en el barrio!")));
        add_action(QStringLiteral("accept"),
                   root.t(QStringLiteral("Evet, yardım edebilirim. · Görevi kabul et"),
                          QStringLiteral("Evet, yardım edebilirim. · Aceptar misión")),
                   [this] { accept_discovery(); });
    } else if (state == Discovery::CARRIED && Discovery::delivery(player, id)) {
        discovery_feedback->setText(root.t(
            QStringLiteral("İstenen nesne çantanda. Görevi verene geri götür."),
            QStringLiteral(
                "El objeto solicitado está en tu bolsa. Devuélveselo a quien te lo pidió.")));
        // The hand-over is offered only at the giver's venue, the same condition finish_discovery
        // checks again.
        if (venue == source)
            add_action(QStringLiteral("deliver"),
                       root.t(QStringLiteral("İstenenleri teslim et"),
                              QStringLiteral("Entrega los objetos solicitados")),
                       [this, id] { finish_discovery(id); });
        else
            add_action(QStringLiteral("walk"),
                       root.t(QStringLiteral("Görevi verene götür →"),
                              QStringLiteral("Volver con quien te dio la misión →")),
                       [this, id] { walk_discovery(id); });
    } else if (venue != target) {
        discovery_feedback->setText(
            root.t(QStringLiteral("Görev kabul edildi. Şimdi diğer durağa git."),
                   QStringLiteral("Misión aceptada. Visita ahora la siguiente parada.")));
        add_action(
            QStringLiteral("walk"),
            root.t(QStringLiteral("Hedefe yürü →"), QStringLiteral("Caminar hasta el destino →")),
            [this, id] { walk_discovery(id); });
    } else if (id == DiscoveryTables::route_quest()) {
        discovery_feedback->setText(
            root.t(QStringLiteral("Tavsiyeyi hatırla. Hangi hat parka gidiyor?"),
                   QStringLiteral("Recuerda la recomendación. ¿Qué ruta va al parque?")));
        // The id is copied into the lambda because `r` refers to the loop's element. It is the
        // value that inspect_discovery tests as the player's choice.
        for (const BusRoute &r : DiscoveryTables::routes())
            add_action(r.id, r.name(root.language()) + u'\n' + r.clue(root.language()),
                       [this, rid = r.id] { inspect_discovery(rid); });
    } else if (DiscoveryTables::has_board(id)) {
        discovery_feedback->setText(board_line(id, spanish));
        const QJsonObject board = quest.value(u"board").toObject();
        // The order of the buttons comes from board_entries; a QJsonObject would list its keys
        // sorted.
        for (const QString &entry : DiscoveryTables::board_entries(id))
            add_action(entry, board.value(entry).toString(),
                       [this, entry] { inspect_discovery(entry); });
    } else {
        discovery_feedback->setText(root.t(
            QStringLiteral("Vitrindeki / raftaki nesnelere tıkla. Altın çerçeveler incelenebilir "
                           "alanları gösterir."),
            QStringLiteral("Haz clic en los objetos del escaparate o de las estanterías. Los "
                           "contornos dorados señalan los objetos que puedes examinar.")));
        // Here the choices are frames laid over the objects of the stage, not buttons in the
        // panel. They go into `layer` one by one so that clear() can remove them.
        for (const DiscoveryObject &object : DiscoveryTables::objects_for(venue)) {
            auto *frame = new QPushButton;
            frame->setCursor(Qt::PointingHandCursor);
            frame->setToolTip(root.t(QStringLiteral("İncele"), QStringLiteral("Examinar")));
            frame->setStyleSheet(FRAME_STYLE);
            frame->setFixedSize(object.rect.size());
            frame->setAccessibleName(object.id);
            const QString oid = object.id;
            connect(frame, &QPushButton::clicked, this, [this, oid] { inspect_discovery(oid); });
            layer << root.fixed(frame, QPointF(object.rect.topLeft()), QSizeF(object.rect.size()),
                                20);
            discovery_buttons.insert(oid, frame);
        }
    }
    panel_frame->setFixedWidth(STATUS_WIDTH);
    status_frame = panel_frame;
    // The anchor is the wanted place, kept apart from the proxy's real position: fit_status_panel
    // starts from it each time, so a panel once pushed up can come down again.
    status_anchor = status_position(id, Discovery::quest_chapter(id));
    // Indoors the player stands in the room; the panel never covers the figure, and where it
    // can it leaves the objects to examine free as well.
    if (root.town && !outdoor) {
        const QPointF feet = root.town->indoor_player();
        // The area taken by the figure, 180 wide around the feet and reaching up from them. Feet
        // at x 500 cover x 410 to 590.
        const QRectF figure(feet.x() - 90, feet.y() - TownV2::INDOOR_PLAYER_HEIGHT, 180,
                            TownV2::INDOOR_PLAYER_HEIGHT);
        // The panel has not been measured yet, so 180 is assumed as its height for these checks;
        // fit_status_panel sets the real one.
        const QSizeF size(STATUS_WIDTH, 180);
        const auto covers_objects = [&venue](const QRectF &panel) {
            for (const DiscoveryObject &object : DiscoveryTables::objects_for(venue))
                if (panel.intersects(QRectF(object.rect)))
                    return true;
            return false;
        };
        if (QRectF(status_anchor, size).intersects(figure)) {
            // The panel changes sides but keeps its height on the stage: first the left edge, then
            // the right, each with a margin of 24.
            const QList<QPointF> places{{24, status_anchor.y()},
                                        {Stage::WIDTH - 24 - STATUS_WIDTH, status_anchor.y()}};
            const auto clear = [&](const QPointF &place, bool of_objects) {
                const QRectF panel(place, size);
                return !panel.intersects(figure) && !(of_objects && covers_objects(panel));
            };
            bool placed = false;
            // The first round wants a place clear of both the figure and the objects, the second
            // only of the figure. `placed` keeps the first hit, as the loops run on after it.
            for (bool of_objects : {true, false})
                for (const QPointF &place : places)
                    if (!placed && clear(place, of_objects)) {
                        status_anchor = place;
                        placed = true;
                    }
        }
    }
    // The height of 100 is provisional. The frame and its proxy must both be stored before
    // fit_status_panel runs, because it returns at once without either.
    status_proxy = root.fixed(panel_frame, status_anchor, {STATUS_WIDTH, 100}, 30);
    layer << status_proxy;
    fit_status_panel();
    root.refresh_listen_buttons();
}

// Sets the panel's height from its present content and places it from status_anchor. It must run
// after every change of the feedback text as well as after a drawing.
void DiscoveryScreen::fit_status_panel()
{
    if (!status_frame || !status_proxy)
        return;
    // The panel follows its content: a feedback line that wraps to more lines makes it taller,
    // never squeezes the buttons. It grows downwards while it stays above the notice line, and
    // upwards from there.
    // Measured with the style sheet applied: before that the buttons lack their padding.
    status_frame->ensurePolished();
    // Drops the sizes cached for the old text and lays out at once, so that the measurement below
    // sees the new text.
    status_frame->layout()->invalidate();
    status_frame->layout()->activate();
    // A wrapping label needs more height the narrower it is, so the height is asked for at the
    // panel's fixed width where the layout supports that.
    const int height = status_frame->hasHeightForWidth()
                           ? status_frame->heightForWidth(STATUS_WIDTH)
                           : status_frame->sizeHint().height();
    const QSize size(STATUS_WIDTH, std::max(height, status_frame->minimumSizeHint().height()));
    if (QWidget *holder = status_frame->parentWidget())
        holder->setFixedSize(size);
    // The proxy took the holder's old fixed size as its bounds; it follows only later by itself.
    status_proxy->setMinimumSize(size);
    status_proxy->setMaximumSize(size);
    status_proxy->resize(size);
    constexpr qreal LOWEST = 830; // the toast line starts below
    // With the anchor at y 650 a panel 150 high stays there, as 830 - 150 = 680 lies lower. One
    // 240 high would end at 890, so it moves up to 590.
    status_proxy->setPos(status_anchor.x(), std::min(status_anchor.y(), LOWEST - size.height()));
}

// Takes the drawing off the stage. discovery_id stays, so the same quest can be drawn again.
void DiscoveryScreen::clear()
{
    // The list is emptied before the removals start, so `layer` holds no proxy that is being taken
    // away.
    const auto all = std::exchange(layer, {});
    for (const QPointer<QGraphicsProxyWidget> &proxy : all)
        root.remove(proxy);
    // The bubble was handed to the root with adopt() and is not in `layer`, so it is removed by
    // its own proxy.
    if (bubble)
        root.remove(bubble->graphicsProxyWidget());
    bubble = nullptr;
    discovery_buttons.clear();
    discovery_feedback = nullptr;
    status_frame = nullptr;
    status_proxy = nullptr;
}

// The session decides whether the quest can be accepted; a refusal leaves the view as it is. After
// a success the new drawing shows the next step.
void DiscoveryScreen::accept_discovery()
{
    if (!session().accept_quest(discovery_id))
        return;
    root.render_side();
    if (root.voice)
        root.voice->play_lines({Discovery::answer(QStringLiteral("accept"), profile().avatar)});
}

// Handles a choice at the quest's target, be it an object, a bus route or a board entry. A right
// choice starts the ride, puts the object in the bag for delivery, or finishes the quest at once.
void DiscoveryScreen::inspect_discovery(const QString &object_id)
{
    const QString id = discovery_id;
    if (!Discovery::has(id) || root.active_tab != Tab::DISCOVERY)
        return;
    const int state = Discovery::state(profile(), id);
    if (root.current_venue != Discovery::task(id).value(u"target").toString() ||
        (state != 1 && state != 2))
        return;
    // A wrong choice changes no quest state and may be repeated without limit. Only the feedback
    // turns red, until the next drawing makes a new label.
    if (!Discovery::right_choice(id, object_id)) {
        if (discovery_feedback) {
            discovery_feedback->setStyleSheet(
                QStringLiteral("color: #ff6b6b; background: transparent;"));
            discovery_feedback->setText(
                root.t(QStringLiteral("Bu başka bir seçenek. Türkçe ipucundaki nesneyi / rotayı "
                                      "ara; tekrar deneyebilirsin."),
                       QStringLiteral("Esa es otra opción. Encuentra el objeto o la ruta de la "
                                      "pista en turco; puedes volver a intentarlo.")));
            // The new text may wrap to a different number of lines, so the panel is measured
            // again.
            fit_status_panel();
        }
        return;
    }
    // The park route stays at 2 from the choice until the ride ends. A ride cut short (the game
    // quit, or a save or merge brought the state back) is taken again by the same choice.
    const bool route = id == DiscoveryTables::route_quest() && Discovery::quest_kind(id).isEmpty();
    // An accepted quest goes on. A carried one does so only if it is the route quest with no ride
    // under way, so a second choice during the ride is ignored.
    if (state != Discovery::ACCEPTED && !(route && state == Discovery::CARRIED && !discovery_trip))
        return; // already picked up or on its trip
    session().quest_inspected(id, object_id);
    if (route) {
        // When a ride is repeated the quest is already carried, so it is not picked up again.
        if (state == Discovery::ACCEPTED)
            session().pick_up_quest(id);
        // Marks the ride as under way. The quest is not finished here: the reward waits for
        // finish_discovery_trip.
        discovery_trip = true;
        root.show_tab(Tab::TOWN);
        if (root.town)
            root.town->start_trip();
        if (root.voice)
            root.voice->play_lines({Discovery::answer(id, profile().avatar)});
        root.notify(root.t(
            QStringLiteral("12 numaralı park hattını buldun! Ödül yolculuk bitince verilecek."),
            QStringLiteral("¡Has encontrado la ruta 12 al parque! La recompensa se entrega después "
                           "del viaje.")));
        return;
    }
    // The quest is only half done: the new drawing offers the hand-over or the walk back to the
    // giver, and finish_discovery ends it there.
    if (Discovery::delivery(profile(), id)) {
        session().pick_up_quest(id);
        root.render_side();
        return;
    }
    finish_discovery(id);
}

// Ends a quest other than the ride, either straight from the right choice or from the deliver
// button. The id must be the quest now open on this tab.
void DiscoveryScreen::finish_discovery(const QString &id)
{
    if (root.active_tab != Tab::DISCOVERY || id != discovery_id || !Discovery::has(id))
        return;
    // A delivery ends only at the venue of its giver; other quests end where the choice was made.
    const bool delivery = Discovery::delivery(profile(), id);
    if (delivery && root.current_venue != Discovery::task(id).value(u"source").toString())
        return;
    // The session is told how the quest ended: "deliver" for a hand-over, an empty string
    // otherwise. If it refuses, no line is played and no points are announced.
    if (!session().finish_quest(id, delivery ? QStringLiteral("deliver") : QString()))
        return;
    root.render_side();
    if (root.voice)
        root.voice->play_lines({Discovery::answer(id, profile().avatar),
                                Discovery::clip(id, QStringLiteral("reply"))});
    root.notify(root.t(QStringLiteral("Keşif tamamlandı! +%1 puan"),
                       QStringLiteral("¡Descubrimiento completado! +%1 puntos"))
                    .arg(Discovery::points(id)));
}

// The areas of the objects already taken, by venue. A venue from which nothing was taken has no
// entry.
QMap<QString, QList<QRect>> DiscoveryScreen::taken_objects() const
{
    QMap<QString, QList<QRect>> out;
    for (const QString &id : Discovery::ids()) {
        // The comparison relies on the order of the state values: everything below CARRIED still
        // has its object in place. Quests that are not two-stage for this profile are left out.
        if (Discovery::state(profile(), id) < Discovery::CARRIED || !profile().two_stage(id))
            continue;
        const QString target = Discovery::task(id).value(u"target").toString();
        // The target's objects are tested with the same right_choice rule that accepted the click,
        // so the area listed is that of the object the player picked.
        for (const DiscoveryObject &object : DiscoveryTables::objects_for(target))
            if (Discovery::right_choice(id, object.id))
                out[target] << object.rect;
    }
    return out;
}

// Closes the route quest when the ride is over; "arrive" tells the session how it ended.
void DiscoveryScreen::finish_discovery_trip()
{
    // Cleared before the session is asked, so that even after a refusal inspect_discovery lets a
    // quest that is still carried start the ride again.
    discovery_trip = false;
    const QString park = DiscoveryTables::route_quest();
    if (!session().finish_quest(park, QStringLiteral("arrive")))
        return;
    root.show_tab(Tab::TOWN);
    if (root.voice)
        root.voice->play_lines({Discovery::clip(park, QStringLiteral("reply"))});
    root.notify(
        root.t(QStringLiteral("Park rotası tamamlandı! +20 keşif puanı."),
               QStringLiteral("¡Ruta al parque completada! +20 puntos de descubrimiento.")));
}
