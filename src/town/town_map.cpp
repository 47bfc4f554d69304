#include "town_map.h"

#include "content/content.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

const QString TownMap::GATE_ID = QStringLiteral("garden_gate");

namespace {

// Polygons count a point exactly on an edge as whatever the odd-even rule says; nothing in the
// districts depends on it.
bool in_polygon(const QPolygonF &polygon, QPointF p)
{
    return polygon.containsPoint(p, Qt::OddEvenFill);
}

const QPolygonF &oakwood_path()
{
    static const QPolygonF shape(
        {{105, 410}, {165, 410}, {190, 475}, {285, 520}, {285, 585}, {170, 555}, {105, 490}});
    return shape;
}

const QPolygonF &barrier_shape()
{
    static const QPolygonF shape(
        {{255, 575}, {295, 520}, {365, 560}, {465, 630}, {590, 770}, {720, 900}, {240, 900}});
    return shape;
}

using Row = std::array<QPointF, TownMap::PEOPLE>;

const std::array<Row, 8> START_POSITIONS = {{
    {{{318, 478}, {580, 485}, {1193, 478}, {1000, 735}, {480, 520}, {440, 740}}},
    {{{360, 478}, {800, 478}, {1170, 478}, {1230, 625}, {480, 500}, {750, 570}}},
    {{{535, 535}, {960, 555}, {1290, 565}, {1260, 730}, {540, 650}, {820, 740}}},
    {{{280, 450}, {850, 395}, {975, 565}, {1280, 730}, {600, 560}, {860, 720}}},
    {{{430, 530}, {810, 530}, {1210, 530}, {1380, 665}, {490, 565}, {800, 680}}},
    {{{310, 530}, {785, 530}, {1160, 530}, {1360, 680}, {580, 630}, {900, 740}}},
    {{{310, 570}, {795, 575}, {1500, 560}, {1360, 690}, {520, 640}, {900, 750}}},
    {{{240, 610}, {660, 590}, {1010, 600}, {1360, 690}, {520, 690}, {900, 750}}},
}};

using Bounds = std::array<std::pair<double, double>, 2>;
const std::array<Bounds, 8> WALKER_BOUNDS = {{
    {{{280, 530}, {230, 775}}},
    {{{280, 530}, {600, 1050}}},
    {{{300, 680}, {700, 1140}}},
    {{{360, 740}, {720, 1000}}},
    {{{280, 740}, {650, 1100}}},
    {{{280, 740}, {650, 1100}}},
    {{{280, 740}, {650, 1100}}},
    {{{280, 740}, {650, 1100}}},
}};

using Triple = std::array<int, 3>;
using Keepers = std::array<Triple, TownMap::KEEPERS>;
constexpr Keepers KEEPERS_A = {{{17, 19, 13}, {0, 4, 16}, {12, 10, 6}, {9, 5, 7}}};
constexpr Keepers KEEPERS_B = {{{0, 4, 16}, {12, 10, 6}, {3, 11, 7}, {19, 13, 9}}};
constexpr Keepers KEEPERS_C = {{{0, 4, 16}, {17, 19, 13}, {12, 10, 6}, {9, 5, 7}}};
constexpr Keepers KEEPERS_D = {{{12, 10, 6}, {0, 4, 16}, {17, 19, 13}, {9, 5, 7}}};
constexpr Keepers KEEPERS_E = {{{0, 4, 16}, {12, 10, 6}, {17, 19, 13}, {9, 5, 7}}};

const Keepers &keepers_of(int chapter)
{
    switch (chapter) {
    case 3:
        return KEEPERS_B;
    case 4:
    case 5:
        return KEEPERS_C;
    case 6:
        return KEEPERS_D;
    case 7:
    case 8:
        return KEEPERS_E;
    default:
        return KEEPERS_A;
    }
}

QRectF grown(const QRect &r, double margin)
{
    return QRectF(r).adjusted(-margin, -margin, margin, margin);
}

} // namespace

QList<const Venue *> TownMap::venues_of(int chapter)
{
    const int n = (chapter == 1 || (chapter >= 3 && chapter <= 8)) ? chapter : 2;
    QList<const Venue *> out;
    for (const QString &id : Content::chapter_ids(n))
        if (const Venue *v = Content::find_venue(id))
            out << v;
    return out;
}

int TownMap::npc_index(int chapter, const QString &id)
{
    const QList<const Venue *> venues = venues_of(chapter);
    for (int i = 0; i < venues.size(); ++i)
        if (venues[i]->id == id)
            return i;
    return 3;
}

bool TownMap::oakwood_floor(QPointF p)
{
    return inside(QRectF(200, 520, 1125, 270), p) || in_polygon(oakwood_path(), p);
}

bool TownMap::rose_bed(QPointF p)
{
    const double dx = (p.x() - 550) / 220;
    const double dy = (p.y() - 420) / 75;
    return dx * dx + dy * dy < 1;
}

bool TownMap::park_barrier(QPointF p)
{
    return in_polygon(barrier_shape(), p);
}

bool TownMap::park_floor(QPointF p)
{
    const bool ground = inside(QRectF(180, 365, 880, 420), p) ||
                        inside(QRectF(700, 650, 400, 240), p) ||
                        inside(QRectF(1020, 650, 470, 170), p);
    return ground && !rose_bed(p) && !park_barrier(p) && !inside(QRectF(1010, 365, 590, 275), p);
}

bool TownMap::floor(int chapter, QPointF p)
{
    switch (normalized(chapter)) {
    case 2:
        return inside(WALKABLE, p) && p.y() <= 510 + 0.145 * p.x();
    case 3:
        return oakwood_floor(p);
    case 4:
        return park_floor(p) && park_floor(p + QPointF(PARK_MARGIN_X, 0)) &&
               park_floor(p - QPointF(PARK_MARGIN_X, 0)) &&
               park_floor(p + QPointF(0, PARK_MARGIN_Y)) &&
               park_floor(p - QPointF(0, PARK_MARGIN_Y));
    case 5:
        return inside(QRectF(120, 510, 1400, 270), p);
    case 6:
        return inside(QRectF(170, 520, 1500, 280), p);
    case 7:
    case 8:
        return inside(QRectF(170, 550, 1500, 250), p);
    default:
        return inside(WALKABLE, p) && !inside(GARDEN, p);
    }
}

bool TownMap::solid_point(int chapter, QPointF p)
{
    const int n = normalized(chapter);
    if (!floor(n, p))
        return true;
    const QList<const Venue *> venues = venues_of(n);
    const std::array<QPointF, PEOPLE> keepers = npc_positions(n);
    // Buildings are solid with a margin, except the cell of an indoor venue's own door: a door
    // that lies against a neighbour's margin must still be reachable.
    bool door_cell = false;
    for (const Venue *v : venues)
        door_cell = door_cell || (!Content::outdoor(v->id) && cell(QPointF(v->door)) == cell(p));
    for (int i = 0; i < venues.size(); ++i) {
        const Venue *v = venues[i];
        if (n != 4 && !door_cell && inside(grown(v->rect, BUILDING_MARGIN), p))
            return true;
        if (Content::outdoor(v->id) &&
            std::hypot(p.x() - keepers[i].x(), p.y() - keepers[i].y()) < KEEPER_RADIUS)
            return true;
    }
    return false;
}

WalkGrid TownMap::grid_for(int chapter)
{
    WalkGrid grid;
    for (int cy = 0; cy < ROWS; ++cy)
        for (int cx = 0; cx < COLUMNS; ++cx)
            grid.set_solid({cx, cy}, solid_point(chapter, centre({cx, cy})));
    return grid;
}

std::array<QPointF, TownMap::PEOPLE> TownMap::npc_positions(int chapter)
{
    return START_POSITIONS[normalized(chapter) - 1];
}

std::pair<double, double> TownMap::walker_bounds(int chapter, int walker)
{
    return WALKER_BOUNDS[normalized(chapter) - 1][walker == 5 ? 1 : 0];
}

std::array<int, 3> TownMap::keeper_avatars(int chapter, int keeper)
{
    return keepers_of(chapter)[std::clamp(keeper, 0, KEEPERS - 1)];
}

QRectF TownMap::gate_rect(int chapter)
{
    return chapter == 3 ? QRectF(65, 285, 145, 190) : QRectF(160, 555, 85, 160);
}

QPointF TownMap::gate_point(int chapter)
{
    return chapter == 3 ? QPointF(130, 430) : QPointF(210, 670);
}

QPointF TownMap::interaction_point(int chapter, const QString &id, QPointF player)
{
    if (id == GATE_ID)
        return gate_point(chapter);
    const QList<const Venue *> venues = venues_of(chapter);
    int index = -1;
    for (int i = 0; i < venues.size(); ++i)
        if (venues[i]->id == id)
            index = i;
    if (index < 0)
        return player;
    if (normalized(chapter) == 4) {
        static const std::array<QPointF, 4> GARDEN_POINTS = {
            {{430, 560}, {930, 450}, {870, 600}, {1150, 730}}};
        return GARDEN_POINTS[index];
    }
    if (Content::outdoor(id))
        return npc_positions(chapter)[index] + QPointF(OUTDOOR_OFFSET_X, OUTDOOR_OFFSET_Y);
    return QPointF(venues[index]->door);
}

double TownMap::world_height(QPointF at)
{
    return 140 + 32 * std::clamp((at.y() - 390) / 410, 0.0, 1.0);
}

QPointF TownMap::indoor_player(int chapter, const QString &interior)
{
    return room(chapter, interior).player;
}

TownMap::Room TownMap::room(int chapter, const QString &interior)
{
    (void)chapter;
    // Every room keeps its trade on the right: the name sign from y 110, the wall of goods and
    // the counter down to y 695, from x 1060 (the theatre's sign) to the right edge. The keeper
    // stands at the counter's left end; the player in front, left of the middle. The keeper's
    // bubble takes the wall between the two heads, above the player's, its right edge at the
    // zone's (it grows leftward when its buttons need more width); the player's the left
    // third, below the back button. The bakery's display counter fills the left of the floor,
    // so its customer stands farther right.
    Room r;
    r.hero = QRectF(1060, 110, 530, 585);
    r.keeper = INDOOR_NPC;
    r.player = interior == u"bakery" ? QPointF(860, 800) : INDOOR_PLAYER;
    r.keeper_zone = QRectF(505, 100, 495, 345);
    r.player_zone = QRectF(20, 290, 475, 546);
    return r;
}

QRectF TownMap::face(QPointF feet, double height)
{
    // A figure's head is about a quarter of its height and 0.26 of it wide, at the top.
    const double w = 0.26 * height, h = 0.26 * height;
    return QRectF(feet.x() - w / 2, feet.y() - height, w, h);
}
