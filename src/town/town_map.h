#pragma once

#include "town/walk_grid.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>

struct Venue;

// The fixed geometry of the eight districts, for any chapter number and without a running town:
// the walk floors and solid rules, the keepers' and walkers' places, the garden gate, where the
// player stands to talk, and the perspective height. The town walks on these tables and the art
// generator paints from them, so picture and walk grid always agree.
//
// A chapter number outside 1 to 8 takes chapter 1's geometry, except `venues_of`, which follows
// the course model (chapter 2's venues). Points are feet points in the 1600 × 900 design space;
// a point lies in a rectangle when x0 ≤ x < x0 + width and y0 ≤ y < y0 + height.
class TownMap {
public:
    static constexpr QSize SIZE{1600, 900};
    static constexpr int CELL = WalkGrid::CELL;
    static constexpr int COLUMNS = WalkGrid::COLUMNS;
    static constexpr int ROWS = WalkGrid::ROWS;

    static constexpr QRectF WALKABLE{120, 440, 1400, 340}; // the street floor of chapters 1 and 2
    static constexpr QRectF GARDEN{605, 440, 390, 231};    // chapter 1's square, solid
    static constexpr QRectF ROAD{0, 790, 1600, 110};       // chapter 1's road below the square
    // The in-town bus as drawn: its picture's size and where its wheels meet the road.
    static constexpr QSizeF BUS_SIZE{860, 421};
    static constexpr double BUS_WHEELS = 884;
    static constexpr QPointF INDOOR_NPC{1050, 625};   // the keeper's feet indoors
    static constexpr QPointF INDOOR_PLAYER{660, 800}; // the player's default feet indoors

    static constexpr double BUILDING_MARGIN = 8;     // venue rectangles grow by this to be solid
    static constexpr double KEEPER_RADIUS = 28;      // outdoor keepers block a disc this wide
    static constexpr double PARK_MARGIN_X = 14;      // chapter 4: the floor's sideways margin
    static constexpr double PARK_MARGIN_Y = 8;       // chapter 4: the floor's up/down margin
    static constexpr double NEAREST_RADIUS = 100;    // `nearest` and the talk key's reach
    static constexpr double OUTDOOR_OFFSET_X = -150; // outdoor venues are approached from the left
    static constexpr double OUTDOOR_OFFSET_Y = 5;

    static constexpr int KEEPERS = 4;
    static constexpr int PEOPLE = 6; // keepers 0–3 and walkers 4–5
    static const QString GATE_ID;    // "garden_gate"

    static int normalized(int chapter) { return chapter >= 1 && chapter <= 8 ? chapter : 1; }
    static bool inside(const QRectF &r, QPointF p)
    {
        return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() &&
               p.y() < r.y() + r.height();
    }

    // The chapter's four venues in table order (the keeper index); chapter 2's for an unknown
    // chapter, as the course model gives them.
    static QList<const Venue *> venues_of(int chapter);
    // The venue's index 0–3 in the chapter, or 3 for an id that is not in it.
    static int npc_index(int chapter, const QString &id);

    // Floors and solids. `floor` is the walkable ground before buildings and keepers;
    // `solid_point` applies every rule to one point (cells test their centres with it).
    static bool oakwood_floor(QPointF p);
    static bool park_floor(QPointF p);
    static bool park_barrier(QPointF p);
    static bool rose_bed(QPointF p);
    static bool floor(int chapter, QPointF p);
    static bool solid_point(int chapter, QPointF p);
    // The chapter's walk grid, every cell tested at its centre.
    static WalkGrid grid_for(int chapter);
    static QPoint cell(QPointF p) { return WalkGrid::cell(p); }
    static QPointF centre(QPoint c) { return WalkGrid::centre(c); }

    // Start positions: keepers 0–3, walkers 4–5.
    static std::array<QPointF, PEOPLE> npc_positions(int chapter);
    // The x range a walker (4 or 5) patrols; its y stays that of its start position.
    static std::pair<double, double> walker_bounds(int chapter, int walker);
    // The three avatar ids a keeper may wear, first choice first.
    static std::array<int, 3> keeper_avatars(int chapter, int keeper);

    // The garden gate (chapters 3 and 4): its press area and where the player walks to.
    static bool has_gate(int chapter) { return chapter == 3 || chapter == 4; }
    static QRectF gate_rect(int chapter);
    static QPointF gate_point(int chapter);

    // Where the player stands to talk to venue `id` (or the gate); `player` for an id that is
    // not a venue of the chapter.
    static QPointF interaction_point(int chapter, const QString &id, QPointF player);
    // The height of a standing person with feet at `at`: 140 px at y ≤ 390 up to 172 px at y ≥ 800.
    static double world_height(QPointF at);
    // The player's feet in the indoor scene of `interior`.
    static QPointF indoor_player(int chapter, const QString &interior);

    // How a conversation is set in a room: the prop that names the trade (the counter with the
    // wall of goods and the shop's name over it), where the two stand, and the two stretches of
    // empty wall and floor their bubbles may fill, each clear of the prop and of both faces.
    struct Room {
        QRectF hero;
        QPointF keeper; // feet
        QPointF player; // feet
        QRectF keeper_zone;
        QRectF player_zone;
    };
    static Room room(int chapter, const QString &interior);
    // The face of a standing figure with feet at `feet` and `height` px tall, hair to chin.
    static QRectF face(QPointF feet, double height);
};
