#include "conversation_layout.h"

#include "content/chapters.h"
#include "content/content.h"
#include "main_v2.h"
#include "platform/gui/stage.h"
#include "town/town_map.h"
#include "town/town_v2.h"
#include "widgets/bubble.h"

#include <QTimer>

#include <algorithm>

ConversationLayout::ConversationLayout(MainV2 &root, QObject *parent)
    : QObject(parent)
    , root(root)
{
}

ConversationLayout::Plan ConversationLayout::plan(const QString &venue)
{
    const Chapter &chapter = Chapters::row(Content::chapter);
    Plan plan;
    if (chapter.gate) {
        const QList<QPointF> at = garden_positions(venue);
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
        // Indoors each bubble fills its stretch of the room, scrolling past its height.
        const TownMap::Room room = TownMap::room(chapter.number, venue);
        plan.npc_at = room.keeper_zone.topLeft();
        plan.npc_width = room.keeper_zone.width();
        plan.npc_cap = room.keeper_zone.height();
        plan.player_at = room.player_zone.topLeft();
        plan.player_width = room.player_zone.width();
        plan.player_cap = room.player_zone.height();
        return plan;
    }
    if (chapter.compact) {
        plan.npc_cap = 330;
        plan.player_cap = 440;
    }
    return plan;
}

QList<QPointF> ConversationLayout::garden_positions(const QString &id)
{
    if (id == u"glasshouse")
        return {{270, 170}, {900, 360}};
    if (id == u"lily_pond")
        return {{1050, 170}, {240, 420}};
    if (id == u"picnic_lawn")
        return {{1040, 215}, {500, 430}};
    return {{360, 150}, {460, 440}};
}

bool ConversationLayout::beside_speakers(const QString &venue)
{
    return Content::outdoor(venue) && !Chapters::row(Content::chapter).gate &&
           !Chapters::compact_stop(venue);
}

void ConversationLayout::follow(Bubble *npc, Bubble *player, QPointF npc_head)
{
    npc_bubble = npc;
    player_bubble = player;
    const QString &venue = root.current_venue;
    const Plan caps = plan(venue);
    if (beside_speakers(venue) && root.town) {
        // The keeper's bubble ends above the heads, so its cap is the room up there.
        const double heads = std::min(npc_head.y(), root.town->player_head().y());
        npc->limit_height(std::max(240.0, heads - HEAD_CLEARANCE - KEEPER_TOP));
        connect(npc, &Bubble::resized, this, &ConversationLayout::place_beside_speakers);
        connect(player, &Bubble::resized, this, &ConversationLayout::place_beside_speakers);
        QTimer::singleShot(0, this, &ConversationLayout::place_beside_speakers);
    } else if (caps.npc_cap > 0)
        npc->limit_height(caps.npc_cap);
    if (caps.player_cap > 0)
        player->limit_height(caps.player_cap);
    if (!Content::outdoor(venue)) {
        connect(npc, &Bubble::resized, this, &ConversationLayout::place_in_room);
        QTimer::singleShot(0, this, &ConversationLayout::place_in_room);
    }
    if (Chapters::row(Content::chapter).gate) {
        connect(npc, &Bubble::resized, this, &ConversationLayout::place_in_garden);
        connect(player, &Bubble::resized, this, &ConversationLayout::place_in_garden);
        QTimer::singleShot(0, this, &ConversationLayout::place_in_garden);
    }
}

void ConversationLayout::release()
{
    npc_bubble = nullptr;
    player_bubble = nullptr;
}

void ConversationLayout::place_in_room()
{
    if (root.active_tab != Tab::CONVERSATION || !npc_bubble || Content::outdoor(root.current_venue))
        return;
    // The keeper's bubble keeps its right edge at its zone's, clear of the keeper's face, and
    // its tail at the keeper's head.
    const QRectF zone = TownMap::room(Content::chapter, root.current_venue).keeper_zone;
    const QPoint at(int(zone.right()) - npc_bubble->width(), int(zone.top()));
    npc_bubble->move(at);
    if (root.town)
        npc_bubble->set_tip(root.town->npc_head(root.current_venue) - QPointF(at));
}

void ConversationLayout::place_in_garden()
{
    TownV2 *town = root.town;
    if (root.active_tab != Tab::CONVERSATION || !Chapters::row(Content::chapter).gate ||
        !npc_bubble || !player_bubble || !town)
        return;
    const QString &venue = root.current_venue;
    const QList<QPointF> at = garden_positions(venue);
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

void ConversationLayout::place_beside_speakers()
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
