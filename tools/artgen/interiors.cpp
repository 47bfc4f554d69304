// The rooms of the 21 indoor venues: wall, floor, counter and the venue's furniture, with every
// examinable object painted inside its rectangle.

#include "jobs.h"
#include "objects.h"
#include "paint_kit.h"

#include "content/content.h"
#include "content/discovery_tables.h"
#include "town/town_map.h"

#include <QPolygonF>

#include <cmath>
#include <functional>

namespace Jobs {

namespace {

using Kit::INK;

// Wall papers, wainscot, skirting and floor perspective are all built around this y: the wall
// fills 0 to 580 and the floor the 320 rows below. The furniture further down is mostly placed
// with plain numbers, so changing this value moves the shell but leaves the furniture where it
// was.
constexpr double HORIZON = 580; // where the back wall meets the floor
// Floor lines that run away from the viewer aim at this point. It lies 320 above the back edge of
// the floor, so the lines hit the wall while still apart: at y 580 the scale in at_depth is (580 -
// 260) / (900 - 260) = 0.5, half the spacing they have at the bottom edge.
const QPointF VANISH(800, 260);

// Tiles lays the same grid as Checker, but in one colour with darker joints, while Checker
// alternates two colours without joints. paint_shell tests for the first three by name and treats
// whatever is left as carpet, so a new kind of floor needs its own branch there.
enum class Floor { Planks, Checker, Tiles, Carpet };
// The switch in paint_shell lists these values without a default, so a new paper needs a case of
// its own; without one the wall stays a bare gradient, just as with Plain.
enum class Wallpaper { Plain, Stripes, Diamonds, Bricks, Panels };

// The look of one venue, filled in by room_for. The two members with initialisers mean that an id
// without an entry there still gets a usable room: plain walls over a plank floor.
struct Room {
    // wall2 is the ink of the wallpaper pattern, laid over wall with partial alpha. It is not
    // chosen per venue: room_for works it out from the wainscot once that is known.
    QColor wall, wall2;
    Wallpaper paper = Wallpaper::Plain;
    QColor wainscot;
    // floor_b is the second square of a checker, one of the plank shades or the stripe of a
    // carpet. A tiled floor is painted from floor_a alone, so changing floor_b in a room with
    // Floor::Tiles has no visible effect.
    QColor floor_a, floor_b;
    Floor floor = Floor::Planks;
    QColor wood;   // counter and shelves
    QColor accent; // the venue's own colour
};

QColor hex(const QString &six)
{
    // Takes six hex digits without the leading sign, because QColor reads the "#rrggbb" form. Text
    // that Qt cannot parse gives an invalid colour rather than an error.
    return QColor(u'#' + six);
}

// Back wall and floor in one-point perspective.
void paint_shell(QPainter &p, const Room &r)
{
    // The layers go on from back to front: wall, paper, cornice and wainscot, floor, skirting,
    // light. That order lets the papers run down as far as the horizon, since the wainscot covers
    // them from y 430.
    Kit::gradient(p, QRectF(0, 0, 1600, HORIZON), Kit::lighter(r.wall, 0.12), r.wall);
    p.save();
    switch (r.paper) {
    case Wallpaper::Stripes:
        // A band of 26 every 64 leaves 38 of bare wall between bands, and 1600 / 64 gives exactly
        // 25 periods across the picture.
        for (int x = 0; x < 1600; x += 64)
            p.fillRect(QRectF(x, 0, 26, HORIZON), Kit::with_alpha(r.wall2, 0.45));
        break;
    case Wallpaper::Diamonds:
        p.setPen(QPen(Kit::with_alpha(r.wall2, 0.55), 2));
        // Each line is as wide as it is high, 580 by 580, so the two sets cross at right angles.
        // The first set has to begin far left of the picture or the lower left would stay bare:
        // the line from x -550 enters at y 550 and ends at x 30. Adding 900 to the start of the
        // second set does the same for the right side.
        for (int x = -900; x < 1600; x += 70) {
            p.drawLine(QPointF(x, 0), QPointF(x + HORIZON, HORIZON));
            p.drawLine(QPointF(x + 900, 0), QPointF(x + 900 - HORIZON, HORIZON));
        }
        break;
    case Wallpaper::Bricks:
        p.setPen(QPen(Kit::with_alpha(r.wall2, 0.6), 2));
        // Counting by rows keeps the parity for the joints below. The last course has row 17,
        // since 17 * 34 = 578 is still under 580.
        for (int row = 0; row * 34 < HORIZON; ++row) {
            const double y = row * 34;
            p.drawLine(QPointF(0, y), QPointF(1600, y));
            // Odd courses begin half a brick to the right, 45 of 90, so that upright joints do not
            // line up from one course to the next.
            for (double x = (row % 2) * 45; x < 1600; x += 90)
                p.drawLine(QPointF(x, y), QPointF(x, y + 34));
        }
        break;
    case Wallpaper::Panels:
        // Eight panels of 160 with gaps of 40 begin at x 20, so the last one ends at 1580 and both
        // margins are 20. They stop at y 380, clear of the wainscot rail at 430.
        for (int x = 20; x < 1600; x += 200) {
            p.setPen(QPen(Kit::with_alpha(r.wall2, 0.7), 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(x, 60, 160, 320), 8, 8);
        }
        break;
    case Wallpaper::Plain:
        break;
    }
    p.restore();
    // Cornice and wainscot.
    p.fillRect(QRectF(0, 0, 1600, 26), Kit::darker(r.wall, 0.12));
    Kit::line(p, QPointF(0, 26), QPointF(1600, 26), INK, 2.5);
    // Hides the lower part of the wallpaper. The ink line, the light rail and the raised panels
    // that follow lie on this fill, so it has to be painted before them.
    p.fillRect(QRectF(0, 430, 1600, HORIZON - 430), r.wainscot);
    Kit::line(p, QPointF(0, 430), QPointF(1600, 430), INK, 2.5);
    p.fillRect(QRectF(0, 430, 1600, 10), Kit::lighter(r.wainscot, 0.2));
    for (int x = 40; x < 1600; x += 160)
        Kit::shape(p, QRectF(x, 458, 120, 100), Kit::darker(r.wainscot, 0.06), 1.5, 4);
    // Floor.
    Kit::gradient(p, QRectF(0, HORIZON, 1600, 900 - HORIZON), r.floor_a,
                  Kit::darker(r.floor_a, 0.08));
    p.save();
    // The polygons below overshoot the picture at the sides and the bottom, and their outlines
    // straddle the horizon. The clip trims them to the floor so that no joint spills onto the
    // wainscot.
    p.setClipRect(QRectF(0, HORIZON, 1600, 900 - HORIZON));
    // Takes the x that a point would have at the bottom edge and pulls it towards VANISH.x as t
    // falls. With x_bottom 0, t 1 gives k = 1 and x stays 0, while t 0 gives y 580, k = 0.5 and x
    // = 800 - 800 * 0.5 = 400. Since k is linear in y, a constant x_bottom traces a straight line.
    auto at_depth = [](double x_bottom, double t) { // t 0 at the horizon … 1 at the bottom
        const double y = HORIZON + (900 - HORIZON) * t;
        const double k = (y - VANISH.y()) / (900 - VANISH.y());
        return QPointF(VANISH.x() + (x_bottom - VANISH.x()) * k, y);
    };
    const int columns = 26;
    // Floor lines run from -1000 to 2600, measured at the bottom edge. The extra width is needed
    // at the back: halved towards x 800 it becomes -100 to 1700, a little more than the 1600 of
    // the wall. With a much narrower span the pattern would be missing in the rear corners.
    const double span = 3600;
    // Edges of the rows by depth. The steps grow from 0.08 at the wall to 0.24 at the front, which
    // makes near rows look taller. The last value lies past 1, at y 925.6, so the front row is cut
    // off by the picture instead of ending inside it. The loop takes its count from the array.
    const double rows_t[] = {0, 0.08, 0.18, 0.3, 0.45, 0.63, 0.84, 1.08};
    if (r.floor == Floor::Checker || r.floor == Floor::Tiles) {
        for (int i = 0; i < columns; ++i) {
            const double x0 = -1000 + span * i / columns, x1 = -1000 + span * (i + 1) / columns;
            for (int j = 0; j + 1 < int(std::size(rows_t)); ++j) {
                QPolygonF q({at_depth(x0, rows_t[j]), at_depth(x1, rows_t[j]),
                             at_depth(x1, rows_t[j + 1]), at_depth(x0, rows_t[j + 1])});
                // One step in either direction changes i + j by one and flips the parity, so two
                // squares that share an edge get different colours on a checker floor.
                const bool odd = (i + j) % 2;
                p.setPen(r.floor == Floor::Tiles ? QPen(Kit::darker(r.floor_a, 0.18), 2)
                                                 : Qt::NoPen);
                p.setBrush(r.floor == Floor::Checker && odd ? r.floor_b : r.floor_a);
                p.drawPolygon(q);
            }
        }
    } else if (r.floor == Floor::Planks) {
        // Boards are 3600 / 40 = 90 wide at the bottom edge and 45 at the wall. They end at t
        // 1.05, y 916, so their front edges stay out of sight.
        for (int i = 0; i < 40; ++i) {
            const double x0 = -1000 + span * i / 40.0, x1 = -1000 + span * (i + 1) / 40.0;
            QPolygonF q({at_depth(x0, 0), at_depth(x1, 0), at_depth(x1, 1.05), at_depth(x0, 1.05)});
            p.setPen(QPen(Kit::darker(r.floor_a, 0.22), 1.6));
            // Three shades take turns: floor_b, floor_a and the mix of both. Neighbouring boards
            // therefore never share a shade.
            p.setBrush(i % 3 == 0 ? r.floor_b
                                  : (i % 3 == 1 ? r.floor_a : Kit::mix(r.floor_a, r.floor_b, 0.5)));
            p.drawPolygon(q);
        }
    } else {
        // A flat fill in place of the floor gradient. The height 320 is 900 - HORIZON written out,
        // so it has to be changed together with HORIZON.
        p.fillRect(QRectF(0, HORIZON, 1600, 320), r.floor_a);
        p.setPen(QPen(Kit::with_alpha(r.floor_b, 0.5), 3));
        // Stripes are 120 apart at the front and 60 at the wall. The thirtieth starts from
        // x_bottom 2480 and meets the wall at 1640, so the stripes reach past the right-hand rear
        // corner.
        for (int i = 0; i < 30; ++i)
            p.drawLine(at_depth(-1000 + i * 120, 0), at_depth(-1000 + i * 120, 1.05));
    }
    // The skirting board covers y 566 to 580, above the floor's clip rectangle. If the clip were
    // still active the board would not show at all.
    p.restore();
    // Skirting board and a soft light pool in the middle of the room.
    p.fillRect(QRectF(0, HORIZON - 14, 1600, 14), Kit::darker(r.wainscot, 0.2));
    Kit::line(p, QPointF(0, HORIZON), QPointF(1600, HORIZON), INK, 3);
    p.save();
    // Past its radius a gradient goes on with its last stop, here alpha 0, so filling the whole
    // picture tints just the circle of 620 around the centre. Being part of the shell, this light
    // lies under the furniture and objects painted later.
    QRadialGradient glow(QPointF(820, 720), 620);
    glow.setColorAt(0, QColor(255, 244, 214, 70));
    glow.setColorAt(1, QColor(255, 244, 214, 0));
    p.fillRect(QRectF(0, 0, 1600, 900), glow);
    // Darkens the left and right fifths, 320 each, from alpha 40 at the edge to nothing. The two
    // middle stops share alpha 0, which leaves the picture between x 320 and 1280 untouched.
    QLinearGradient corners(QPointF(0, 0), QPointF(1600, 0));
    corners.setColorAt(0, QColor(30, 26, 16, 40));
    corners.setColorAt(0.2, QColor(30, 26, 16, 0));
    corners.setColorAt(0.8, QColor(30, 26, 16, 0));
    corners.setColorAt(1, QColor(30, 26, 16, 40));
    p.fillRect(QRectF(0, 0, 1600, 900), corners);
    p.restore();
}

void window(QPainter &p, const QRectF &r, const QColor &curtain)
{
    // r is the glass alone, and the rest hangs outside it. The frame adds 10 on each side, the
    // curtains go down to 12 below, and the rod reaches 40 past both sides and 24 above. A window
    // at (640, 110, 300, 230) thus needs x 600 to 980 and y 86 to 352.
    Kit::shape(p, r.adjusted(-10, -10, 10, 10), QColor(0xf4, 0xee, 0xe2), 3, 4);
    Kit::gradient(p, r, QColor(0xa8, 0xd4, 0xe6), QColor(0xe4, 0xf1, 0xec));
    p.save();
    // The green hill and the house outside are larger than their share of the pane and run past
    // its edge. The clip cuts them at the glass, and it has to be lifted before the frame and
    // curtains, which lie partly outside r.
    p.setClipRect(r);
    Kit::ellipse(p,
                 QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.45, r.width() * 0.6,
                        r.height() * 0.6),
                 QColor(0x7c, 0xb0, 0x6a), 2);
    Kit::shape(p, QRectF(r.left() - 10, r.top() + r.height() * 0.72, r.width() * 0.6, r.height()),
               QColor(0xd9, 0xc4, 0xa0), 2);
    p.restore();
    p.save();
    p.setPen(QPen(INK, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setPen(QPen(QColor(0xf4, 0xee, 0xe2), 8));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.restore();
    for (int s : {-1, 1}) {
        QPainterPath c;
        // s is -1 for the left curtain and 1 for the right. Multiplying the offsets by s mirrors
        // one outline: s * -52 leads inwards over the glass on both sides, and s * 10 leads
        // outwards at the hem.
        const double x = s < 0 ? r.left() - 18 : r.right() + 18;
        c.moveTo(x, r.top() - 16);
        c.lineTo(x + s * -52, r.top() - 16);
        c.quadTo(x + s * -20, r.center().y(), x + s * -36, r.bottom() + 12);
        c.lineTo(x + s * 10, r.bottom() + 12);
        c.closeSubpath();
        Kit::shape(p, c, curtain, 2.5);
    }
    Kit::shape(p, QRectF(r.left() - 40, r.top() - 24, r.width() + 80, 10),
               Kit::darker(curtain, 0.3), 2, 5);
}

// The counter the keeper stands beside, on the right of the room.
// How a counter's front is made: drawers, a glass case of goods, plain panels, a marble top on
// tiles, or tongue-and-groove boards.
enum class Front { Drawers, Glass, Panels, Marble, Boards };

// Picks the counter front by venue id. An id that is not listed gets drawers, which is how the
// bookshop, the clothes shop, the library, the tailor and the antiques shop come by theirs. A
// misspelt id ends up there too, without any warning.
Front front_for(const QString &id)
{
    if (id == u"bakery" || id == u"shambles_chocolate" || id == u"cafe")
        return Front::Glass;
    if (id == u"hillcrest_hotel" || id == u"museum" || id == u"southbank_info" ||
        id == u"harbour_office" || id == u"postoffice")
        return Front::Panels;
    if (id == u"salon" || id == u"harbour_diner" || id == u"florist")
        return Front::Marble;
    if (id == u"cycle" || id == u"hillcrest_repair" || id == u"market" || id == u"southbank_books")
        return Front::Boards;
    return Front::Drawers;
}

// r covers slab and front together: the slab takes the top 26 and the front starts 24 below
// r.top(), so they overlap by 2 and no gap shows. The usual rectangle (1110, 545, 470, 150) gives
// a front from y 569 to 695. The slab sticks out 12 on both sides.
void counter(QPainter &p, const QRectF &r, const QColor &wood, const QColor &accent,
             Front kind = Front::Drawers)
{
    Kit::note(QStringLiteral("prop"), QStringLiteral("counter"), r);
    Kit::soft_shadow(p, QRectF(r.left() - 10, r.bottom() - 16, r.width() + 30, 34), 0.3);
    const QRectF front(r.left(), r.top() + 24, r.width(), r.height() - 24);
    // A marble front ignores the venue's wood. The shading further down uses body as well, so it
    // darkens the material actually shown.
    const QColor body = kind == Front::Marble ? QColor(0xe9, 0xe4, 0xda) : wood;
    Kit::shape(p, front, body, 3);
    switch (kind) {
    case Front::Drawers:
        for (int i = 0; i < 3; ++i) {
            // The 40 taken off is two margins of 14 and two gaps of 6. On a front 470 wide each
            // drawer is 143.3 wide, and the third ends at 456, 14 short of the right edge.
            const double w = (front.width() - 40) / 3;
            Kit::shape(
                p,
                QRectF(front.left() + 14 + i * (w + 6), front.top() + 18, w, front.height() - 36),
                Kit::lighter(wood, 0.08), 2, 6);
        }
        break;
    case Front::Glass: {
        // The case starts 14 below the top of the front, exactly where the accent strip painted
        // later ends (2 + 12), so the strip does not cut into the glass. The 40 left at the bottom
        // shows as a wooden base.
        const QRectF glass = front.adjusted(16, 14, -16, -40);
        Kit::shape(p, glass, QColor(0xe8, 0xf3, 0xf4), 2.5, 4);
        // Pieces stand 34 apart and are 26 wide. Stopping 20 short of the right edge lets the last
        // one end at most 6 past that limit, still inside the glass. A case 438 wide holds 12.
        for (double x = glass.left() + 16; x < glass.right() - 20; x += 34)
            Kit::ellipse(p, QRectF(x, glass.bottom() - 30, 26, 22),
                         Kit::mix(accent, QColor(0xc8, 0x86, 0x40), 0.6), 1.6);
        p.save();
        p.setPen(QPen(QColor(255, 255, 255, 160), 6));
        p.drawLine(glass.topLeft() + QPointF(20, 30), glass.topLeft() + QPointF(60, 4));
        p.restore();
        break;
    }
    case Front::Panels:
        for (double x = front.left() + 18; x < front.right() - 60; x += 118)
            Kit::shape(p, QRectF(x, front.top() + 20, 100, front.height() - 40),
                       Kit::darker(wood, 0.06), 2, 2);
        break;
    case Front::Marble:
        p.save();
        // The veins lean 40 to the right over the full height, so the last one leaves the front,
        // as a tile at the foot may on other widths. The clip holds both inside the outline.
        p.setClipRect(front);
        p.setPen(QPen(QColor(0xc9, 0xc4, 0xba), 2));
        for (double x = front.left(); x < front.right(); x += 60)
            p.drawLine(QPointF(x, front.bottom()), QPointF(x + 40, front.top()));
        for (double x = front.left(); x < front.right(); x += 40)
            p.fillRect(QRectF(x, front.bottom() - 26, 20, 26), Kit::with_alpha(accent, 0.6));
        p.restore();
        break;
    case Front::Boards:
        for (double x = front.left() + 24; x < front.right(); x += 24)
            Kit::line(p, QPointF(x, front.top() + 14), QPointF(x, front.bottom() - 2),
                      Kit::darker(wood, 0.2), 2);
        break;
    }
    Kit::shade_right(p, QPainterPath([&] {
                         QPainterPath a;
                         a.addRect(front);
                         return a;
                     }()),
                     front.right() - front.width() * 0.2, body, 0.12);
    p.fillRect(QRectF(front.left() + 2, front.top() + 2, front.width() - 4, 12), accent);
    // The slab goes on last so that it covers the upper edge of the front and its outline. The
    // accent strip begins right below it and reads as a trim under the slab.
    Kit::shape(p, QRectF(r.left() - 12, r.top(), r.width() + 24, 26),
               kind == Front::Marble ? QColor(0xf4, 0xf0, 0xe8) : Kit::lighter(wood, 0.25), 3, 4);
}

// base is the middle of the foot. The register takes 50 to either side and 80 upwards, so at
// (1500, 550) it fills x 1450 to 1550 and y 470 to 550, its foot just inside the counter's slab.
void cash_register(QPainter &p, QPointF base)
{
    Kit::shape(p, QRectF(base.x() - 50, base.y() - 46, 100, 46), QColor(0x5a, 0x63, 0x6c), 2.5, 6);
    Kit::shape(p, QRectF(base.x() - 34, base.y() - 80, 68, 36), QColor(0x3a, 0x40, 0x47), 2.5, 5);
    Kit::shape(p, QRectF(base.x() - 26, base.y() - 74, 52, 18), QColor(0x9f, 0xd8, 0xb4), 1.5, 3);
    // Six keys in two rows of three: i % 3 is the column and i / 3 the row.
    for (int i = 0; i < 6; ++i)
        Kit::ellipse(p, QRectF(base.x() - 36 + (i % 3) * 26, base.y() - 40 + (i / 3) * 16, 18, 10),
                     QColor(0xe9, 0xe4, 0xda), 1.2);
}

// Shelves on the wall behind the counter, stocked with boxes and jars in the venue's colours.
void back_shelves(QPainter &p, const QRectF &r, const QColor &wood, const QColor &accent,
                  QRandomGenerator &rng, int kind)
{
    // The sizes and colours below come from the room's shared generator. A wider panel takes more
    // draws, and so changes whatever is painted from the generator afterwards.
    Kit::shape(p, r, Kit::darker(wood, 0.25), 3, 4);
    const int rows = 3;
    const double rh = r.height() / rows;
    for (int row = 0; row < rows; ++row) {
        // base is the top of the board that this row stands on. With r.height() 270 each row is 90
        // high, so the boards lie at 82, 172 and 262 below the top. Goods reach at most 0.78 of a
        // row and stay clear of the board above.
        const double base = r.top() + (row + 1) * rh - 8;
        double x = r.left() + 14;
        // A box may start just short of 40 before the right edge and be up to 46 wide, so it can
        // stick out by nearly 6. The boards reach 6 past the panel on both sides and still carry
        // it.
        while (x < r.right() - 40) {
            const double w = Kit::uniform(rng, 26, 46);
            const double h = Kit::uniform(rng, rh * 0.45, rh * 0.78);
            const QColor c =
                Kit::mix(accent, QColor::fromHsv(int(Kit::uniform(rng, 0, 359)), 90, 220),
                         Kit::uniform(rng, 0.2, 0.6));
            // Kind 0 stocks boxes with a pale label. Kind 1 stocks jars: pale glass first, then
            // the lid over its top edge, then the contents in the item's colour over the lower
            // half.
            if (kind == 0) {
                Kit::shape(p, QRectF(x, base - h, w, h), c, 2, 3);
                Kit::shape(p, QRectF(x + 4, base - h * 0.7, w - 8, h * 0.3), Kit::lighter(c, 0.5),
                           1.2, 2);
            } else if (kind == 1) {
                Kit::shape(p, QRectF(x, base - h * 0.8, w, h * 0.8), QColor(0xdd, 0xec, 0xf0, 230),
                           2, 8);
                Kit::shape(p, QRectF(x + 2, base - h * 0.8 - 10, w - 4, 12), c, 2, 3);
                Kit::shape(p, QRectF(x + 4, base - h * 0.45, w - 8, h * 0.4), c, 1.2, 5);
            } else {
                for (double bx = 0; bx < w; bx += 11)
                    Kit::shape(
                        p, QRectF(x + bx, base - h, 10, h),
                        Kit::mix(c, QColor::fromHsv(int(Kit::uniform(rng, 0, 359)), 110, 190), 0.5),
                        1.5, 1);
            }
            x += w + Kit::uniform(rng, 6, 14);
        }
        // Painted after the goods so that the front edge of the board closes off their feet.
        Kit::shape(p, QRectF(r.left() - 6, base, r.width() + 12, 12), Kit::lighter(wood, 0.15), 2.5,
                   2);
    }
}

// A plank under an object (and a little stand when the object sits above it).
void plank(QPainter &p, double x0, double x1, double y, const QColor &wood)
{
    // y is the surface, so an object whose rectangle ends at y stands on it. The board is 14
    // thick, and two brackets hang below it, each 16 in from its end.
    Kit::soft_shadow(p, QRectF(x0, y + 6, x1 - x0, 16), 0.22, false);
    Kit::shape(p, QRectF(x0, y, x1 - x0, 14), Kit::lighter(wood, 0.12), 2.5, 2);
    for (double x : {x0 + 16, x1 - 26})
        Kit::shape(p, QRectF(x, y + 14, 10, 22), Kit::darker(wood, 0.15), 2, 1);
}

void stand(QPainter &p, const QRectF &object, double down_to, const QColor &c)
{
    // Nothing is drawn when the surface lies above the object's foot, or no more than 2 below it.
    // With a surface at 296, an object ending at 295 gets no stand and one ending at 250 gets a
    // post.
    if (down_to <= object.bottom() + 2)
        return;
    const double cx = object.center().x();
    // The post starts 2 above the object's lower edge, so no slit shows once the object is painted
    // over it. For an object ending at 250 over a surface at 296, it runs from 248 to 296, and the
    // foot fills the last 8 of that.
    Kit::shape(p, QRectF(cx - 8, object.bottom() - 2, 16, down_to - object.bottom() + 2), c, 2.2,
               2);
    Kit::shape(p, QRectF(cx - object.width() * 0.3, down_to - 8, object.width() * 0.6, 8), c, 2.2,
               3);
}

// top is the table top and legs_to the floor level, so the legs are as long as the gap between
// them. A default-constructed QColor is invalid, and that is how a call without a cloth is told
// from one with a cloth.
void table(QPainter &p, const QRectF &top, double legs_to, const QColor &wood,
           const QColor &cloth = {})
{
    Kit::note(QStringLiteral("prop"), QStringLiteral("table"),
              QRectF(top.left(), top.top(), top.width(), legs_to - top.top()));
    Kit::soft_shadow(p, QRectF(top.left(), legs_to - 10, top.width(), 26), 0.25);
    for (double x : {top.left() + 16, top.right() - 30})
        Kit::shape(p, QRectF(x, top.bottom(), 14, legs_to - top.bottom()), Kit::darker(wood, 0.15),
                   2.5, 2);
    Kit::shape(p, top, wood, 2.5, 3);
    if (cloth.isValid()) {
        // The cloth hangs 40 below the table top at the sides. The curve's control point lies at
        // 52, which takes the middle of the hem to 46, because a quadratic curve goes only halfway
        // towards its control point.
        QPainterPath c;
        c.moveTo(top.left() - 6, top.top());
        c.lineTo(top.right() + 6, top.top());
        c.lineTo(top.right() + 10, top.bottom() + 40);
        c.quadTo(top.center().x(), top.bottom() + 52, top.left() - 10, top.bottom() + 40);
        c.closeSubpath();
        Kit::shape(p, c, cloth, 2.5);
    }
}

// base is the middle of the pot's foot and the other measures scale with size. The tallest leaf,
// the fourth, ends 1.1 times size above base, so a plant of 120 needs about 132 of free height.
void plant(QPainter &p, QPointF base, double size)
{
    Kit::note(QStringLiteral("prop"), QStringLiteral("plant"),
              QRectF(base.x() - size * 0.5, base.y() - size * 0.9, size, size * 0.9));
    Kit::soft_shadow(p, QRectF(base.x() - size * 0.5, base.y() - 8, size, 18), 0.25);
    const QColor g(0x5b, 0x9a, 0x5a);
    for (int i = 0; i < 7; ++i) {
        // The angles run from -2.6 to -0.5 radians. Their sines are negative and y grows
        // downwards, so the leaves fan from the left over the top to the right.
        const double a = -2.6 + i * 0.35;
        const QPointF tip =
            base + QPointF(std::cos(a) * size * 0.7, -size * 0.5 + std::sin(a) * size * 0.6);
        QPainterPath leaf;
        const QPointF root = base + QPointF(0, -size * 0.35);
        leaf.moveTo(root);
        // A leaf is made of two curves between root and tip. Their control points sit at right
        // angles to the line joining the two, a quarter of its length to either side, so a longer
        // leaf is also a wider one.
        leaf.quadTo((root + tip) / 2 + QPointF(-(tip - root).y() * 0.25, (tip - root).x() * 0.25),
                    tip);
        leaf.quadTo((root + tip) / 2 + QPointF((tip - root).y() * 0.25, -(tip - root).x() * 0.25),
                    root);
        Kit::shape(p, leaf, i % 2 ? g : Kit::lighter(g, 0.15), 2);
    }
    // The pot comes after the leaves because they spring from 0.35 of size above the foot, while
    // its rim is at 0.4. Painted earlier, it would show the leaf roots on its front.
    QPainterPath pot;
    pot.moveTo(base.x() - size * 0.32, base.y() - size * 0.4);
    pot.lineTo(base.x() + size * 0.32, base.y() - size * 0.4);
    pot.lineTo(base.x() + size * 0.24, base.y());
    pot.lineTo(base.x() - size * 0.24, base.y());
    pot.closeSubpath();
    Kit::shape(p, pot, QColor(0xc8, 0x6e, 0x4a), 2.5);
}

// y is the top of the shade. The cord always starts at y 26, the lower edge of the cornice, so a
// lamp hangs correctly at whatever height is passed.
void pendant_lamp(QPainter &p, double x, double y, const QColor &shade)
{
    Kit::line(p, QPointF(x, 26), QPointF(x, y), INK, 2.5);
    QPainterPath s;
    s.moveTo(x - 16, y);
    s.lineTo(x + 16, y);
    s.lineTo(x + 40, y + 34);
    s.lineTo(x - 40, y + 34);
    s.closeSubpath();
    Kit::shape(p, s, shade, 2.5);
    Kit::ellipse(p, QRectF(x - 12, y + 28, 24, 16), QColor(0xfb, 0xf1, 0xc8), 2);
    p.save();
    QRadialGradient g(QPointF(x, y + 60), 160);
    g.setColorAt(0, QColor(255, 240, 200, 60));
    g.setColorAt(1, QColor(255, 240, 200, 0));
    // The glow is centred 60 below the top of the shade with radius 160, so its circle would reach
    // above the lamp. The rectangle starts at y and cuts that part off, leaving the light to fall
    // downwards.
    p.fillRect(QRectF(x - 160, y, 320, 260), g);
    p.restore();
}

// The coloured picture leaves the lower 35 percent of the sheet pale, and the title goes there. On
// a sheet 250 high the picture stops 87.5 above the bottom, and the title fills the band from 80
// to 15 above it. Without a text the band stays empty.
void poster(QPainter &p, const QRectF &r, const QColor &c, const QString &text = {})
{
    Kit::soft_shadow(p, r.translated(5, 7), 0.2, false);
    Kit::shape(p, r, Kit::lighter(c, 0.75), 2.5, 3);
    Kit::shape(p, r.adjusted(10, 10, -10, -r.height() * 0.35), c, 2, 3);
    Kit::ellipse(p,
                 QRectF(r.center().x() - r.width() * 0.18, r.top() + r.height() * 0.18,
                        r.width() * 0.36, r.width() * 0.36),
                 Kit::lighter(c, 0.45), 1.8);
    if (!text.isEmpty())
        Kit::fitted_text(
            p,
            QRectF(r.left() + 6, r.bottom() - r.height() * 0.32, r.width() - 12, r.height() * 0.26),
            text, INK, 22, true);
}

void tall_bookcase(QPainter &p, const QRectF &r, const QColor &wood, QRandomGenerator &rng)
{
    Kit::shape(p, r, Kit::darker(wood, 0.3), 3, 3);
    // One row for about 95 of height, but at least two. A case of 480 gets 5 rows of 92.8 and one
    // of 250 gets 2 rows of 117. The 16 taken off leaves 8 at the top and 8 at the bottom.
    const int rows = std::max(2, int(r.height() / 95));
    const double rh = (r.height() - 16) / rows;
    for (int row = 0; row < rows; ++row) {
        const double base = r.top() + 8 + (row + 1) * rh;
        double x = r.left() + 10;
        // A standing book is at most 20 wide, so starting short of 22 before the edge keeps it
        // inside the case.
        while (x < r.right() - 22) {
            const double w = Kit::uniform(rng, 10, 20);
            const double h = Kit::uniform(rng, rh * 0.55, rh * 0.85);
            const QColor c =
                QColor::fromHsv(int(Kit::uniform(rng, 0, 359)), int(Kit::uniform(rng, 60, 140)),
                                int(Kit::uniform(rng, 130, 210)));
            // About one book in nine lies flat, provided its length still fits. The draw comes
            // first in the test, so it is made for every book, including those with no room to lie
            // down. Lying down swaps the two measures: h becomes the length and w the thickness.
            if (rng.bounded(9) == 0 && x + h < r.right() - 10) {
                Kit::shape(p, QRectF(x, base - w - 2, h, w), c, 1.5, 1); // a book lying down
                x += h + 4;
                continue;
            }
            Kit::shape(p, QRectF(x, base - h, w, h), c, 1.5, 1);
            x += w + 1;
        }
        Kit::shape(p, QRectF(r.left() + 4, base, r.width() - 8, 9), wood, 2, 1);
    }
}

void rug(QPainter &p, const QRectF &r, const QColor &c)
{
    Kit::ellipse(p, r, c, 2.5);
    Kit::ellipse(
        p, r.adjusted(r.width() * 0.08, r.height() * 0.14, -r.width() * 0.08, -r.height() * 0.14),
        Kit::lighter(c, 0.25), 1.5);
}

// base is the floor point in the middle of the chair. It rises 150 and is 72 wide, and since the
// legs are painted last they overlap the lower edge of the seat.
void chair(QPainter &p, QPointF base, const QColor &c)
{
    Kit::note(QStringLiteral("prop"), QStringLiteral("chair"),
              QRectF(base.x() - 36, base.y() - 150, 72, 150));
    Kit::soft_shadow(p, QRectF(base.x() - 40, base.y() - 8, 90, 18), 0.25);
    Kit::shape(p, QRectF(base.x() - 30, base.y() - 150, 60, 90), c, 2.5, 12);
    Kit::shape(p, QRectF(base.x() - 36, base.y() - 70, 72, 18), Kit::lighter(c, 0.15), 2.5, 6);
    for (double dx : {-28.0, 20.0})
        Kit::shape(p, QRectF(base.x() + dx, base.y() - 52, 8, 52), QColor(0x5a, 0x63, 0x6c), 2, 2);
}

// ------------------------------------------------------------------ the rooms

struct Scene {
    QString id;
    Room room;
    // Painter and generator are borrowed from paint_interior, which keeps both as locals, so a
    // Scene must not outlive that call. The id and the room are copies.
    QPainter *p;
    // Whatever paints at random in a room takes its numbers from this one sequence. Adding or
    // removing a shelf therefore also changes the books, jars or flowers painted after it.
    QRandomGenerator *rng;
};

// ------------------------------------------------------------------ the trade behind the counter

QPainterPath pointed_mouth(const QRectF &r)
{
    QPainterPath a;
    a.moveTo(r.left(), r.bottom());
    a.lineTo(r.left(), r.top() + r.height() * 0.4);
    // The control points are the upper corners, so both curves arrive level at the middle of the
    // top and join in a rounded arch. The sides are straight up to 40 percent below the top.
    a.quadTo(r.left(), r.top(), r.center().x(), r.top());
    a.quadTo(r.right(), r.top(), r.right(), r.top() + r.height() * 0.4);
    a.lineTo(r.right(), r.bottom());
    a.closeSubpath();
    return a;
}

void loaf(QPainter &p, const QRectF &r, const QColor &crust)
{
    Kit::ellipse(p, r, crust, 2.2);
    for (int k = 1; k < 4; ++k)
        Kit::line(p, QPointF(r.left() + r.width() * k / 4 - 4, r.top() + r.height() * 0.3),
                  QPointF(r.left() + r.width() * k / 4 + 4, r.top() + r.height() * 0.6),
                  Kit::lighter(crust, 0.35), 2.5);
}

// base is the middle of the bucket's foot. Blooms open 90 to 130 above it and up to 34 to either
// side, so buckets placed 100 apart keep their flowers to themselves.
void bucket_of_flowers(QPainter &p, QPointF base, const QColor &bloom, QRandomGenerator &rng)
{
    for (int i = 0; i < 7; ++i) {
        const QPointF tip(base.x() + Kit::uniform(rng, -34, 34),
                          base.y() - Kit::uniform(rng, 90, 130));
        Kit::line(p, base + QPointF(0, -50), tip, QColor(0x4f, 0x8a, 0x45), 3);
        Kit::ellipse(p, QRectF(tip.x() - 11, tip.y() - 11, 22, 22),
                     Kit::mix(bloom, Kit::lighter(bloom, 0.5), Kit::uniform(rng, 0, 0.6)), 2);
    }
    // Stems start 50 above the foot and the rim is at 60, so the bucket has to be painted after
    // them to hide their lower ends.
    QPainterPath b;
    b.moveTo(base.x() - 32, base.y() - 60);
    b.lineTo(base.x() + 32, base.y() - 60);
    b.lineTo(base.x() + 24, base.y());
    b.lineTo(base.x() - 24, base.y());
    b.closeSubpath();
    Kit::shape(p, b, QColor(0x9a, 0xa7, 0xb0), 2.5);
    Kit::line(p, QPointF(base.x() - 30, base.y() - 46), QPointF(base.x() + 30, base.y() - 46),
              QColor(0x7a, 0x87, 0x90), 2);
}

void wheel(QPainter &p, QPointF c, double r)
{
    // The fill is fully transparent and only the rim is stroked. Whatever hangs or stands behind
    // the wheel stays visible between the spokes.
    Kit::ellipse(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), QColor(0, 0, 0, 0), 7);
    // Eight lines through the hub, an eighth of a half turn apart, look like sixteen spokes. They
    // stop 4 short of the radius so that they end under the rim.
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 8;
        Kit::line(p, c - QPointF(std::cos(a), std::sin(a)) * (r - 4),
                  c + QPointF(std::cos(a), std::sin(a)) * (r - 4), QColor(0x8a, 0x8d, 0x91), 1.5);
    }
}

// A small card with a word on it (a price tag, a brochure's title, a picture's label), in the
// interface font, large enough to read in the room at the window's smallest size.
void word_card(QPainter &p, const QRectF &r, const QString &word, const QColor &card,
               const QColor &ink, double max_size = 16)
{
    Kit::shape(p, r, card, 1.6, 3);
    Kit::fitted_text(p, r.adjusted(3, 1, -3, -1), word, ink, max_size, true);
}

void hung_bike(QPainter &p, QPointF at, const QColor &frame)
{
    // at is a point on the saddle side of the frame's top bar. The hubs lie 40 below it, 50 to the
    // left and 60 to the right, so with a radius of 38 the wheels take up x -88 to +98 and reach
    // 78 below at.
    wheel(p, at + QPointF(-50, 40), 38);
    wheel(p, at + QPointF(60, 40), 38);
    QPainterPath f;
    f.moveTo(at + QPointF(-50, 40));
    f.lineTo(at + QPointF(-10, 0));
    f.lineTo(at + QPointF(40, 0));
    f.lineTo(at + QPointF(60, 40));
    f.moveTo(at + QPointF(-10, 0));
    f.lineTo(at + QPointF(5, 40));
    f.lineTo(at + QPointF(-50, 40));
    f.moveTo(at + QPointF(5, 40));
    f.lineTo(at + QPointF(40, 0));
    // The frame is one path with several starting points, so its tubes are drawn in one go and in
    // one width.
    Kit::limb(p, f, frame, 6);
    Kit::shape(p, QRectF(at.x() - 24, at.y() - 14, 30, 9), QColor(0x3a, 0x40, 0x47), 2, 4);
    Kit::line(p, at + QPointF(-60, -40), at + QPointF(-50, 30), INK, 2);
}

// The wall behind the counter, dressed for the venue's trade (shelves of jars where none fits).
void trade_wall(Scene &s)
{
    // Fills the wall from x 1110 to about 1580. It has to run before counter(): several dressings
    // reach below y 545, such as the post office screen, which ends at 550, and the counter's slab
    // then covers their lower edges.
    QPainter &p = *s.p;
    const Room &r = s.room;
    QRandomGenerator &rng = *s.rng;
    const QString &id = s.id;
    if (id == u"market") {
        // Crates of vegetables stacked on the wall shelves.
        Kit::shape(p, QRectF(1150, 240, 400, 270), Kit::darker(r.wood, 0.25), 3, 4);
        const QColor veg[] = {QColor(0x5b, 0x9a, 0x5a), QColor(0xe0, 0x4a, 0x36),
                              QColor(0xf0, 0x94, 0x2c), QColor(0x7a, 0x3c, 0x7a),
                              QColor(0xf2, 0xd0, 0x3a), QColor(0x8a, 0xb8, 0x4a)};
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 4; ++i) {
                // Four crates of 86 stand 96 apart in three rows 84 apart, which fits the 400 by
                // 270 panel. Their colours follow row * 4 + i, so the twelve crates go through the
                // six colours twice.
                const QRectF box(1164 + i * 96, 262 + row * 84, 86, 62);
                for (int k = 0; k < 4; ++k)
                    Kit::ellipse(p, QRectF(box.left() + 4 + k * 20, box.top() - 10, 22, 20),
                                 veg[(row * 4 + i) % 6], 1.6);
                Kit::shape(p, box.adjusted(0, 14, 0, 0), QColor(0xc0, 0x8a, 0x56), 2.2, 2);
                // The crates of the lesson's fruit carry their names.
                const int kind = (row * 4 + i) % 6;
                // Colours 0 and 1 are the green and the red apples, which share one name, and 2 is
                // the orange. The index is the position in veg, so reordering that array would put
                // names on the wrong crates. For example row 1, i 2 gives 6 % 6 = 0, apples again.
                if (kind == 0 || kind == 1 || kind == 2)
                    word_card(p, QRectF(box.left() + 6, box.top() + 28, box.width() - 12, 24),
                              kind == 2 ? QStringLiteral("Portakal") : QStringLiteral("Elma"),
                              QColor(0xfb, 0xf6, 0xea), INK);
            }
    } else if (id == u"salon") {
        // A styling place: mirror, a hood dryer and the towels.
        Kit::shape(p, QRectF(1170, 210, 180, 250), QColor(0xe9, 0xd4, 0x9a), 3.5, 90);
        Kit::gradient(p, QRectF(1186, 226, 148, 218), QColor(0xd6, 0xe9, 0xef),
                      QColor(0xb8, 0xd4, 0xdc));
        Kit::shape(p, QRectF(1390, 240, 160, 220), Kit::darker(r.wood, 0.15), 3, 4);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                Kit::shape(p, QRectF(1400 + k * 50, 256 + i * 70, 44, 50),
                           i % 2 ? QColor(0xfb, 0xf6, 0xee) : Kit::lighter(r.accent, 0.4), 2, 10);
        Kit::ellipse(p, QRectF(1180, 470, 120, 70), QColor(0xd9, 0xdc, 0xe0), 2.5);
        Kit::line(p, QPointF(1240, 540), QPointF(1240, 560), INK, 6);
    } else if (id == u"bakery") {
        // The brick oven with its fire, and racks of fresh loaves.
        QPainterPath oven;
        oven.moveTo(1150, 520);
        oven.lineTo(1150, 330);
        oven.quadTo(1150, 200, 1300, 200);
        oven.quadTo(1450, 200, 1450, 330);
        oven.lineTo(1450, 520);
        oven.closeSubpath();
        Kit::shape(p, oven, QColor(0xc0, 0x6a, 0x4a), 3);
        p.save();
        // Courses and joints are ruled over the whole bounding box, and the clip keeps those
        // inside the arch. It is lifted again before the mouth, the ledge and the peel, and the
        // peel reaches outside the oven.
        p.setClipPath(oven);
        p.setPen(QPen(Kit::darker(QColor(0xc0, 0x6a, 0x4a), 0.25), 2));
        for (double y = 214; y < 520; y += 22) {
            p.drawLine(QPointF(1150, y), QPointF(1450, y));
            // y grows by 22 each time, so int(y / 22) goes up by one per course: 214 gives 9 and a
            // shift of 22, 236 gives 10 and no shift. Joints are 44 apart, which makes the shift
            // half a brick.
            for (double x = 1150 + (int(y / 22) % 2) * 22; x < 1450; x += 44)
                p.drawLine(QPointF(x, y), QPointF(x, y + 22));
        }
        p.restore();
        const QRectF mouth(1220, 340, 160, 120);
        Kit::shape(p, pointed_mouth(mouth), QColor(0x3a, 0x2a, 0x24), 3);
        for (int k = 0; k < 5; ++k)
            Kit::ellipse(p, QRectF(1236 + k * 26, 420 - (k % 2) * 14, 22, 34),
                         k % 2 ? QColor(0xf3, 0xc6, 0x3a) : QColor(0xe0, 0x5a, 0x2a), 1.5);
        Kit::shape(p, QRectF(1200, 460, 200, 16), QColor(0x8a, 0x8d, 0x91), 2.5, 3);
        Kit::line(p, QPointF(1390, 470), QPointF(1540, 300), QColor(0x9a, 0x6a, 0x40),
                  7); // the peel
        Kit::shape(p, QRectF(1470, 240, 100, 300), Kit::darker(r.wood, 0.2), 2.5, 3);
        for (int i = 0; i < 4; ++i) {
            Kit::shape(p, QRectF(1466, 300 + i * 66, 108, 8), r.wood, 2, 2);
            // The two loaves differ in height, but 274 + 26 and 276 + 24 both come to 300, the top
            // of the board. Keep top plus height constant when changing a loaf, or it will float.
            loaf(p, QRectF(1478, 274 + i * 66, 40, 26), QColor(0xc8, 0x86, 0x40));
            loaf(p, QRectF(1522, 276 + i * 66, 40, 24), QColor(0xd4, 0x9a, 0x50));
        }
        word_card(p, QRectF(1474, 508, 92, 24), QStringLiteral("Ekmek"), QColor(0xfb, 0xf6, 0xea),
                  INK);
    } else if (id == u"florist") {
        // Bouquets in paper on the wall rack.
        Kit::shape(p, QRectF(1150, 250, 400, 16), r.wood, 2.5, 3);
        for (int i = 0; i < 5; ++i) {
            const double x = 1180 + i * 76;
            QPainterPath cone;
            cone.moveTo(x, 400);
            cone.lineTo(x - 30, 290);
            cone.lineTo(x + 30, 290);
            cone.closeSubpath();
            // Blooms come before the paper cone, so that the wrap laps over the lower ones.
            for (int k = 0; k < 5; ++k)
                Kit::ellipse(p, QRectF(x - 28 + k * 11, 268 + (k % 2) * 10, 20, 20),
                             QColor::fromHsv((i * 70 + k * 15) % 360, 120, 235), 1.6);
            Kit::shape(p, cone, i % 2 ? QColor(0xfb, 0xf6, 0xee) : QColor(0xe8, 0xd4, 0xb0), 2.2);
            Kit::line(p, QPointF(x - 14, 340), QPointF(x + 14, 340), r.accent, 3);
        }
        bucket_of_flowers(p, QPointF(1200, 540), QColor(0xe0, 0x5a, 0x6a), rng);
        bucket_of_flowers(p, QPointF(1300, 540), QColor(0xf3, 0xc6, 0x3a), rng);
        bucket_of_flowers(p, QPointF(1400, 540), QColor(0xb8, 0x7a, 0xd0), rng);
        bucket_of_flowers(p, QPointF(1500, 540), QColor(0xfb, 0xfa, 0xf4), rng);
    } else if (id == u"postoffice") {
        // The counter window: a glass screen with its opening and the sign above it.
        Kit::shape(p, QRectF(1130, 230, 440, 320), Kit::darker(r.wood, 0.15), 3, 4);
        for (int i = 0; i < 2; ++i) {
            const QRectF glass(1150 + i * 210, 280, 190, 200);
            Kit::gradient(p, glass, QColor(0xd6, 0xe9, 0xef), QColor(0xb8, 0xd4, 0xdc));
            p.save();
            p.setPen(QPen(INK, 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(glass);
            p.restore();
            Kit::shape(p, QRectF(glass.center().x() - 40, glass.bottom() - 40, 80, 40),
                       Kit::darker(r.wood, 0.3), 2, 20);
            // Windows are numbered from 1, so the loop index is raised by one. The sign ends at y
            // 272, which leaves 8 between it and the glass at 280.
            Kit::sign(p, QRectF(glass.left() + 20, 240, glass.width() - 40, 32),
                      QStringLiteral("GİŞE %1").arg(i + 1), r.accent, INK, 20);
        }
    } else if (id == u"cycle") {
        hung_bike(p, QPointF(1250, 270), QColor(0xd2, 0x44, 0x3e));
        hung_bike(p, QPointF(1450, 290), QColor(0x3d, 0x78, 0xc8));
        Kit::shape(p, QRectF(1160, 400, 390, 120), QColor(0xd9, 0xc4, 0xa0), 3, 4);
        for (int i = 0; i < 7; ++i) {
            const double x = 1190 + i * 52;
            Kit::limb(
                p,
                [x] {
                    QPainterPath a;
                    a.moveTo(x, 420);
                    a.lineTo(x, 480);
                    return a;
                }(),
                QColor(0x8a, 0x8d, 0x91), 6);
            Kit::shape(p, QRectF(x - 9, 474, 18, 30),
                       i % 2 ? QColor(0xd2, 0x44, 0x3e) : QColor(0x3a, 0x40, 0x47), 2, 4);
        }
        // Three rings with a transparent fill, each 8 further left and 20 lower than the one
        // before, so they overlap like tyres on one hook and the board shows through them.
        for (int k = 0; k < 3; ++k)
            Kit::ellipse(p, QRectF(1500 - k * 8, 430 + k * 20, 60, 60), QColor(0, 0, 0, 0),
                         6); // spare tyres
    } else if (id == u"clothes") {
        // A fitting room with its curtain and a rail of shirts.
        Kit::shape(p, QRectF(1150, 200, 400, 10), QColor(0xb9, 0xbd, 0xc2), 2.5, 5);
        for (int i = 0; i < 7; ++i) {
            const double x = 1170 + i * 54;
            Kit::line(p, QPointF(x + 20, 205), QPointF(x + 20, 222), INK, 2);
            QPainterPath shirt;
            shirt.moveTo(x, 226);
            shirt.lineTo(x + 40, 226);
            shirt.lineTo(x + 46, 330);
            shirt.lineTo(x - 6, 330);
            shirt.closeSubpath();
            Kit::shape(p, shirt, QColor::fromHsv((i * 50 + 200) % 360, 90, 210), 2.2);
        }
        // The fitting room's curtain hangs below the shirts' hems, its label between the two.
        Kit::shape(p, QRectF(1330, 374, 220, 166), Kit::darker(r.accent, 0.1), 3, 2);
        for (int k = 1; k < 6; ++k)
            Kit::line(p, QPointF(1330 + k * 36, 380), QPointF(1326 + k * 36, 536),
                      Kit::darker(r.accent, 0.3), 2.5);
        Kit::sign(p, QRectF(1350, 340, 180, 28), QStringLiteral("KABİN"), QColor(0xfb, 0xf6, 0xee),
                  INK, 18);
    } else if (id == u"hillcrest_hotel") {
        // The key board behind the reception, the room numbers over the hooks.
        Kit::shape(p, QRectF(1160, 230, 390, 260), r.wood, 3, 4);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j) {
                const QPointF hook(1192 + i * 62, 262 + j * 78);
                // The row gives the floor and the column the room: 101 + j * 100 + i counts 101 to
                // 106, 201 to 206 and 301 to 306 from top to bottom.
                Kit::fitted_text(p, QRectF(hook.x() - 20, hook.y() - 6, 40, 18),
                                 QString::number(101 + j * 100 + i), QColor(0xfb, 0xf1, 0xc8), 14,
                                 true);
                Kit::ellipse(p, QRectF(hook.x() - 4, hook.y() + 14, 8, 8), QColor(0xd6, 0xa8, 0x4a),
                             1.2);
                // Where i + j is divisible by 3 the hook stays empty. That is 6 of the 18, spread
                // in diagonals, so some guests seem to be out with their keys.
                if ((i + j) % 3)
                    Kit::shape(p, QRectF(hook.x() - 7, hook.y() + 22, 14, 30),
                               QColor(0xd6, 0xa8, 0x4a), 1.5, 3);
            }
    } else if (id == u"hillcrest_repair") {
        // Parts drawers and a wall of phones waiting for their owners.
        Kit::shape(p, QRectF(1150, 240, 190, 280), Kit::darker(r.wood, 0.15), 3, 3);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 6; ++j) {
                Kit::shape(p, QRectF(1160 + i * 44, 252 + j * 44, 38, 36), QColor(0xc9, 0xcd, 0xd2),
                           1.8, 2);
                Kit::line(p, QPointF(1170 + i * 44, 272 + j * 44),
                          QPointF(1188 + i * 44, 272 + j * 44), INK, 2);
            }
        Kit::shape(p, QRectF(1360, 240, 190, 280), QColor(0xd9, 0xc4, 0xa0), 3, 4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                Kit::shape(p, QRectF(1376 + i * 60, 256 + j * 86, 40, 70), QColor(0x3a, 0x40, 0x47),
                           2, 6);
                Kit::shape(p, QRectF(1380 + i * 60, 262 + j * 86, 32, 52), QColor(0x6c, 0xa6, 0xcc),
                           1.2, 3);
                Kit::shape(p, QRectF(1372 + i * 60, 318 + j * 86, 48, 12), QColor(0xfb, 0xf6, 0xee),
                           1.2, 2);
            }
    } else if (id == u"southbank_info") {
        // A corner radius of 80 on a square of 160 turns the square into a disc, which carries the
        // letter.
        Kit::shape(p, QRectF(1160, 230, 160, 160), QColor(0x0b, 0x53, 0x94), 3, 80);
        Kit::fitted_text(p, QRectF(1160, 240, 160, 140), QStringLiteral("i"),
                         QColor(0xfb, 0xf6, 0xee), 110, true);
        // The leaflet rack behind the counter: the city tour, the old bridge, the tour times.
        Kit::shape(p, QRectF(1350, 230, 200, 300), r.wood, 3, 4);
        const char16_t *const leaflets[] = {u"Tur", u"Köprü", u"Şehir", u"Saat"};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                const QRectF leaflet(1362 + j * 62, 244 + i * 70, 52, 60);
                // The number of the leaflet times 40 gives its hue. The remainder keeps it below
                // 360, the end of the range fromHsv accepts: the last leaflet has 11 * 40 = 440,
                // which becomes 80.
                Kit::shape(p, leaflet, QColor::fromHsv((i * 3 + j) * 40 % 360, 80, 230), 2, 2);
                // Adding row and column before taking the remainder shifts the titles by one per
                // row, so leaflets next to or below each other carry different words.
                word_card(p, QRectF(leaflet.left() + 2, leaflet.top() + 6, 48, 22),
                          QString::fromUtf16(leaflets[(i + j) % 4]), QColor(0xfb, 0xf6, 0xee), INK,
                          15);
            }
    } else if (id == u"shambles_chocolate") {
        // Gift boxes tied with ribbons, stacked into a tower, and a copper pot.
        for (int i = 0; i < 4; ++i) {
            // Moving 30 to the right while losing 60 of width keeps each box centred on x 1330.
            // The ribbons therefore line up, and the bow, which spans 1300 to 1360, sits over
            // them.
            const QRectF box(1180 + i * 30, 470 - i * 70, 300 - i * 60, 66);
            const QColor c = i % 2 ? QColor(0x78, 0x3f, 0x04) : QColor(0xe9, 0xc9, 0x9a);
            Kit::shape(p, box, c, 2.5, 4);
            Kit::line(p, QPointF(box.center().x(), box.top()),
                      QPointF(box.center().x(), box.bottom()), QColor(0xd2, 0x44, 0x3e), 6);
        }
        Kit::ellipse(p, QRectF(1300, 238, 60, 30), QColor(0xd2, 0x44, 0x3e), 2); // the bow on top
        Kit::shape(p, QRectF(1490, 420, 80, 90), QColor(0xc8, 0x7a, 0x4a), 3, 30);
    } else if (id == u"shambles_tailor") {
        // Spools of thread and a measuring tape over the sewing corner.
        Kit::shape(p, QRectF(1150, 230, 400, 140), Kit::darker(r.wood, 0.2), 3, 4);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 2; ++j) {
                const QRectF spool(1166 + i * 31, 246 + j * 62, 24, 44);
                Kit::shape(p, spool, QColor::fromHsv((i * 30 + j * 90) % 360, 140, 220), 1.8, 4);
                Kit::shape(p, QRectF(spool.left() - 2, spool.top() - 4, spool.width() + 4, 8),
                           QColor(0xe9, 0xd4, 0x9a), 1.4, 2);
            }
        QPainterPath tape;
        tape.moveTo(1160, 400);
        tape.cubicTo(1300, 470, 1400, 380, 1540, 430);
        p.save();
        p.setBrush(Qt::NoBrush);
        // The same path is stroked twice, 12 wide in ink and then 8 wide in yellow, which leaves
        // an outline of 2 on both sides. In the other order the ink would cover the tape.
        p.setPen(QPen(INK, 12, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(tape);
        p.setPen(QPen(QColor(0xf3, 0xc6, 0x3a), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(tape);
        p.restore();
    } else if (id == u"shambles_antiques") {
        // Clutter: framed paintings, a globe, a brass lamp and a birdcage.
        for (int i = 0; i < 3; ++i) {
            const QRectF f(1160 + i * 130, 220 + (i % 2) * 40, 110, 140 - (i % 2) * 30);
            Kit::shape(p, f, QColor(0xd6, 0xa8, 0x4a), 3, 2);
            Kit::gradient(p, f.adjusted(12, 12, -12, -12), QColor::fromHsv(40 + i * 70, 60, 200),
                          QColor::fromHsv(80 + i * 50, 80, 150));
        }
        Kit::ellipse(p, QRectF(1180, 410, 100, 100), QColor(0x6c, 0xa6, 0xcc), 2.5);
        Kit::shape(p, QRectF(1215, 430, 40, 50), QColor(0x8a, 0xb8, 0x4a), 1.5, 14);
        Kit::line(p, QPointF(1230, 510), QPointF(1230, 540), QColor(0x6e, 0x4a, 0x32), 6);
        // The gramophone on its shelf beside the counter, in view behind the keeper's shoulder.
        Kit::shape(p, QRectF(1310, 530, 140, 12), Kit::darker(r.wood, 0.15), 2, 2);
        Kit::shape(p, QRectF(1320, 486, 120, 46), QColor(0x6e, 0x4a, 0x32), 2.5, 4);
        QPainterPath horn;
        horn.moveTo(1370, 486);
        horn.quadTo(1378, 412, 1430, 388);
        horn.lineTo(1456, 436);
        horn.quadTo(1404, 440, 1388, 486);
        horn.closeSubpath();
        Kit::shape(p, horn, QColor(0xd6, 0xa8, 0x4a), 2.5);
        Kit::shape(p, QRectF(1470, 380, 70, 12), QColor(0xd6, 0xa8, 0x4a), 2, 3);
        Kit::line(p, QPointF(1505, 392), QPointF(1505, 530), QColor(0xd6, 0xa8, 0x4a), 5);
        Kit::shape(p, QRectF(1460, 340, 90, 44), QColor(0x5b, 0x8c, 0x5a), 2.5, 10);
    } else if (id == u"harbour_diner") {
        // The open kitchen: a stove with pots under the hood, plates on the rail.
        Kit::shape(p, QRectF(1180, 200, 360, 60), QColor(0xc9, 0xcd, 0xd2), 3, 6);
        Kit::shape(p, QRectF(1160, 400, 400, 130), QColor(0x5a, 0x63, 0x6c), 3, 4);
        for (int i = 0; i < 3; ++i) {
            const double x = 1200 + i * 120;
            Kit::shape(p, QRectF(x, 340, 80, 60),
                       i == 1 ? QColor(0xcc, 0x41, 0x25) : QColor(0x9a, 0xa7, 0xb0), 2.5, 6);
            Kit::shape(p, QRectF(x - 8, 334, 96, 10), Kit::darker(QColor(0x9a, 0xa7, 0xb0), 0.2), 2,
                       4);
            p.save();
            p.setPen(QPen(QColor(255, 255, 255, 170), 4, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree, hence the factors of 16. Starting at the
            // top and turning 180 degrees anticlockwise draws the left half of the oval, a wisp of
            // steam over the pot.
            p.drawArc(QRectF(x + 20, 290, 20, 40), 90 * 16, 180 * 16);
            p.restore();
        }
        Kit::shape(p, QRectF(1160, 276, 400, 10), r.wood, 2, 3);
        for (int i = 0; i < 7; ++i)
            Kit::ellipse(p, QRectF(1174 + i * 54, 240, 40, 40), QColor(0xfb, 0xf6, 0xee), 2);
    } else {
        // Of the rooms that call trade_wall, the cafe is the one without a branch above, and it
        // gets jars. A venue added without a dressing of its own would get shelves of boxes here.
        back_shelves(p, QRectF(1150, 240, 400, 270), r.wood, r.accent, rng,
                     id == u"cafe" || id == u"salon" ? 1 : 0);
    }
}

// What stands on the counter for the venue's trade.
void on_counter(Scene &s)
{
    QPainter &p = *s.p;
    const QString &id = s.id;
    // This is the top of the counter rectangle used by the callers, written out a second time. If
    // counters move, this has to move too, or the goods will hover. Venues without a branch below
    // have nothing put on the counter here.
    const double top = 545;
    if (id == u"shambles_tailor") {
        // The sewing machine with its wheel, needle and a spool on top.
        const QPointF b(1330, top);
        Kit::shape(p, QRectF(b.x() - 110, b.y() - 22, 220, 22), QColor(0x3a, 0x40, 0x47), 2.5, 4);
        QPainterPath arm;
        // One outline makes post and arm: the post is 40 wide on the left, the arm covers 130 to
        // 70 above the counter, and the space below it stays open for the cloth. The bed was
        // painted first, so the post stands on it.
        arm.moveTo(b.x() - 90, b.y() - 22);
        arm.lineTo(b.x() - 90, b.y() - 110);
        arm.quadTo(b.x() - 90, b.y() - 130, b.x() - 60, b.y() - 130);
        arm.lineTo(b.x() + 80, b.y() - 130);
        arm.lineTo(b.x() + 80, b.y() - 70);
        arm.lineTo(b.x() - 50, b.y() - 70);
        arm.lineTo(b.x() - 50, b.y() - 22);
        arm.closeSubpath();
        Kit::shape(p, arm, QColor(0x2f, 0x3a, 0x36), 2.5);
        Kit::line(p, QPointF(b.x() - 70, b.y() - 120), QPointF(b.x() + 60, b.y() - 120),
                  QColor(0xd6, 0xa8, 0x4a), 3);
        Kit::shape(p, QRectF(b.x() + 64, b.y() - 70, 12, 40), QColor(0xb9, 0xbd, 0xc2), 2, 2);
        Kit::ellipse(p, QRectF(b.x() - 118, b.y() - 112, 36, 36), QColor(0xb9, 0xbd, 0xc2), 2.5);
        Kit::shape(p, QRectF(b.x() - 20, b.y() - 152, 18, 22), QColor(0xd2, 0x44, 0x3e), 2, 3);
    } else if (id == u"hillcrest_hotel") {
        Kit::shape(p, QRectF(1440, top - 10, 44, 10), QColor(0xd6, 0xa8, 0x4a), 2, 3);
        QPainterPath bell;
        bell.moveTo(1444, top - 10);
        bell.quadTo(1444, top - 40, 1462, top - 40);
        bell.quadTo(1480, top - 40, 1480, top - 10);
        bell.closeSubpath();
        Kit::shape(p, bell, QColor(0xe9, 0xc9, 0x6a), 2.2);
        Kit::shape(p, QRectF(1220, top - 14, 120, 14), QColor(0x7a, 0x2e, 0x3a), 2,
                   2); // the guest book
        Kit::line(p, QPointF(1280, top - 14), QPointF(1280, top), QColor(0xf4, 0xee, 0xe2), 2);
    } else if (id == u"postoffice") {
        for (int i = 0; i < 3; ++i)
            Kit::shape(p, QRectF(1200 + i * 14, top - 40 - i * 34, 110 - i * 24, 36),
                       QColor(0xc8, 0x9a, 0x62), 2.2, 2);
        Kit::line(p, QPointF(1255, top - 40), QPointF(1255, top), QColor(0xe9, 0xdc, 0xc4), 3);
        Kit::shape(p, QRectF(1420, top - 20, 60, 20), QColor(0x3a, 0x40, 0x47), 2,
                   3); // the stamp pad
    } else if (id == u"florist") {
        Kit::shape(p, QRectF(1200, top - 8, 160, 8), QColor(0xf4, 0xe6, 0xc8), 1.8,
                   2); // wrapping paper
    } else if (id == u"hillcrest_repair") {
        Kit::shape(p, QRectF(1200, top - 16, 90, 16), QColor(0x3a, 0x40, 0x47), 2,
                   3); // an open phone
        Kit::shape(p, QRectF(1210, top - 12, 70, 9), QColor(0x6c, 0xa6, 0xcc), 1.2, 2);
        Kit::line(p, QPointF(1330, top - 4), QPointF(1400, top - 60), QColor(0x8a, 0x8d, 0x91),
                  5); // the lamp arm
        Kit::shape(p, QRectF(1384, top - 84, 50, 28), QColor(0xe6, 0xb4, 0x22), 2.2, 8);
    } else if (id == u"cycle") {
        Kit::ellipse(p, QRectF(1230, top - 70, 70, 70), QColor(0, 0, 0, 0),
                     7); // a wheel being trued
        Kit::shape(p, QRectF(1420, top - 18, 80, 18), QColor(0xd2, 0x44, 0x3e), 2,
                   3); // the tool box
    }
}

// Generic furniture that keeps the keeper's place (around x 1000) and the objects clear.
void standard_right_side(Scene &s, int shelf_kind, bool register_on_counter = true)
{
    QPainter &p = *s.p;
    (void)shelf_kind;
    // The order matters: the wall lies behind the counter, and the goods and the register stand in
    // front of both. Calling counter() after on_counter() would paint its slab over the feet of
    // the goods.
    trade_wall(s);
    counter(p, QRectF(1110, 545, 470, 150), s.room.wood, s.room.accent, front_for(s.id));
    on_counter(s);
    // The market passes false, because it puts a register of its own at x 1240. With true it would
    // end up with two.
    if (register_on_counter)
        cash_register(p, QPointF(1500, 550));
}

// The venue's name in the room, mounted the way the trade would: hung on cords, screwed to the
// wall as a plaque, on a projecting bracket, or lettered in gold on a dark board.
void name_sign(Scene &s, const QRectF &r)
{
    // If the id is not in the content, the sign shows the id itself, so the room can still be
    // painted and the gap is easy to spot.
    const Venue *v = Content::find_venue(s.id);
    const QString name = v ? v->name : s.id;
    QPainter &p = *s.p;
    const QString &id = s.id;
    if (id == u"museum" || id == u"hillcrest_library" || id == u"hillcrest_hotel" ||
        id == u"harbour_office" || id == u"southbank_info") {
        // A plaque with a frame and four screws.
        Kit::shape(p, r.adjusted(-8, -8, 8, 8), Kit::darker(s.room.wood, 0.1), 3, 6);
        Kit::sign(p, r, name, s.room.accent, QColor(0xfb, 0xf6, 0xea), 36);
        // Each screw is pushed 2 outwards from its corner of the sign, to the side given by
        // comparing it with the middle. That puts it on the wooden frame, which is 8 wide, rather
        // than on the lettering.
        for (const QPointF c :
             {r.topLeft() + QPointF(0, 0), r.topRight(), r.bottomLeft(), r.bottomRight()})
            Kit::ellipse(p,
                         QRectF(c.x() - 4 + (c.x() < r.center().x() ? -2 : 2),
                                c.y() - 4 + (c.y() < r.center().y() ? -2 : 2), 8, 8),
                         QColor(0xd6, 0xa8, 0x4a), 1.2);
    } else if (id == u"shambles_antiques" || id == u"shambles_tailor" || id == u"southbank_books" ||
               id == u"shambles_chocolate") {
        // Gold letters on a dark board.
        Kit::note(QStringLiteral("sign"), name, r);
        Kit::soft_shadow(p, r.translated(3, 5), 0.25, false);
        Kit::shape(p, r, QColor(0x2f, 0x2a, 0x26), 3, 4);
        Kit::shape(p, r.adjusted(6, 6, -6, -6), QColor(0, 0, 0, 0), 1.5, 3);
        Kit::fitted_text(p, r.adjusted(14, 4, -14, -4), name, QColor(0xe9, 0xc9, 0x6a), 36, true);
    } else if (id == u"cycle" || id == u"hillcrest_repair" || id == u"harbour_diner" ||
               id == u"postoffice") {
        // On a bracket from the wall, the board hanging from two rings.
        const double y = r.top() - 34;
        Kit::shape(p, QRectF(r.right() - 6, y - 10, 16, 30), QColor(0x3a, 0x40, 0x47), 2, 2);
        Kit::line(p, QPointF(r.left() + 10, y), QPointF(r.right() + 4, y), QColor(0x3a, 0x40, 0x47),
                  6);
        for (double x : {r.left() + 40, r.right() - 40}) {
            Kit::ellipse(p, QRectF(x - 6, y - 4, 12, 12), QColor(0, 0, 0, 0), 2.5);
            Kit::line(p, QPointF(x, y + 6), QPointF(x, r.top()), INK, 2.5);
        }
        Kit::sign(p, r, name, s.room.accent, QColor(0xfb, 0xf6, 0xea), 40);
    } else {
        // The cords start at y 26, the lower edge of the cornice, and are as long as r.top()
        // requires.
        Kit::line(p, QPointF(r.left() + 30, 26), QPointF(r.left() + 30, r.top()), INK, 2.5);
        Kit::line(p, QPointF(r.right() - 30, 26), QPointF(r.right() - 30, r.top()), INK, 2.5);
        Kit::sign(p, r, name, s.room.accent, QColor(0xfb, 0xf6, 0xea), 40);
    }
}

// One branch per venue; an id without one leaves the room empty. The left side is the venue's own,
// while the right mostly repeats one order: sign, wall, counter, goods. Objects are painted over
// this later from their own rectangles, so many of the y values here are the feet of those objects
// and should not be moved alone.
void paint_room_furniture(Scene &s)
{
    QPainter &p = *s.p;
    const Room &r = s.room;
    QRandomGenerator &rng = *s.rng;
    const QString &id = s.id;
    if (id == u"market") {
        window(p, QRectF(640, 110, 300, 230), QColor(0xe0, 0x7a, 0x5f));
        // A stepped produce stand on the left: the back step at y 426, the front step at y 485.
        Kit::shape(p, QRectF(8, 426, 560, 200), Kit::darker(r.wood, 0.2), 3, 3);
        // The back step starts at x 96 and the front one at x 8. Both are planks, and the front
        // panel that follows begins at 485 + 14 = 499, right under the front plank, and covers its
        // brackets.
        plank(p, 96, 568, 426, r.wood);
        plank(p, 8, 568, 485, r.wood);
        Kit::shape(p, QRectF(8, 499, 560, 130), r.wood, 3, 3);
        for (int i = 0; i < 4; ++i)
            Kit::line(p, QPointF(8, 520 + i * 26), QPointF(568, 520 + i * 26),
                      Kit::darker(r.wood, 0.25), 2);
        name_sign(s, QRectF(1150, 130, 380, 70));
        standard_right_side(s, 0, false);
        cash_register(p, QPointF(1240, 550));
        plant(p, QPointF(760, 610), 90);
    } else if (id == u"cafe") {
        window(p, QRectF(90, 100, 240, 220), QColor(0xb5, 0x83, 0x5a));
        // The cake cabinet: glass on a counter, with one shelf at y 296.
        Kit::shape(p, QRectF(390, 300, 350, 280), r.wood, 3, 4);
        for (int i = 0; i < 3; ++i)
            Kit::shape(p, QRectF(405 + i * 112, 330, 100, 230), Kit::lighter(r.wood, 0.08), 2, 6);
        // The glass case covers y 200 to 300 and its shelf lies at 296, the same level that
        // object_supports uses for the cafe. Change both together, or the stands will end above or
        // below the shelf.
        Kit::shape(p, QRectF(400, 200, 330, 100), QColor(0xe8, 0xf3, 0xf4), 3, 6);
        plank(p, 404, 726, 296, QColor(0xe9, 0xe4, 0xda));
        name_sign(s, QRectF(1150, 110, 380, 66));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        // An espresso machine on the counter.
        Kit::shape(p, QRectF(1360, 440, 160, 110), QColor(0xc9, 0xcd, 0xd2), 3, 10);
        Kit::shape(p, QRectF(1376, 456, 128, 30), QColor(0x3a, 0x40, 0x47), 2, 5);
        for (double x : {1400.0, 1470.0}) {
            Kit::shape(p, QRectF(x - 6, 486, 12, 26), QColor(0x3a, 0x40, 0x47), 2, 2);
            Kit::shape(p, QRectF(x - 14, 520, 28, 24), QColor(0xfb, 0xf6, 0xee), 2, 4);
        }
        // The lamp hangs over the middle of the table painted next, 120 + 200 / 2 = 220. The chair
        // comes last, so it stands in front of the table.
        pendant_lamp(p, 220, 380, r.accent);
        table(p, QRectF(120, 560, 200, 26), 700, r.wood);
        chair(p, QPointF(110, 720), r.accent);
    } else if (id == u"salon") {
        for (int i = 0; i < 2; ++i) {
            const double x = 120 + i * 330;
            Kit::shape(p, QRectF(x, 110, 220, 300), QColor(0xe9, 0xd4, 0x9a), 4, 110);
            // The glass follows the frame's rounded ends, inset by the frame's width.
            QPainterPath glass;
            // The radius 92 is the frame's 110 less the inset of 18, so frame and glass share
            // their centres and the gold rim is equally wide all the way round.
            glass.addRoundedRect(QRectF(x + 18, 128, 184, 264), 92, 92);
            p.save();
            // The gradient fills a plain rectangle and the bright streak is 12 wide. The clip
            // gives both the rounded shape of the glass.
            p.setClipPath(glass);
            Kit::gradient(p, QRectF(x + 18, 128, 184, 264), QColor(0xd6, 0xe9, 0xef),
                          QColor(0xb8, 0xd4, 0xdc));
            p.setPen(QPen(QColor(255, 255, 255, 150), 12));
            p.drawLine(QPointF(x + 50, 360), QPointF(x + 150, 160));
            p.restore();
            Kit::shape(p, QRectF(x - 10, 420, 240, 30), r.wood, 2.5, 4);
            Kit::shape(p, QRectF(x + 30, 400, 40, 24), QColor(0xc8, 0x6b, 0x98), 2, 6);
            Kit::shape(p, QRectF(x + 150, 388, 20, 36), QColor(0x5e, 0x9a, 0xb8), 2, 6);
            chair(p, QPointF(x + 110, 680), QColor(0x6b, 0x4a, 0x6a));
        }
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        plant(p, QPointF(830, 620), 110);
    } else if (id == u"bakery") {
        back_shelves(p, QRectF(60, 120, 700, 280), r.wood, r.accent, rng, 0);
        // A long display counter; the goods sit on it at y 695.
        Kit::shape(p, QRectF(0, 695, 800, 150), r.wood, 3, 3);
        for (int i = 0; i < 4; ++i)
            Kit::shape(p, QRectF(14 + i * 196, 715, 180, 110), Kit::lighter(r.wood, 0.08), 2, 6);
        // The slab covers y 686 to 702. object_supports ends the bakery's stands at 688, just
        // inside it, so the two numbers belong together.
        Kit::shape(p, QRectF(-10, 686, 820, 16), Kit::lighter(r.wood, 0.25), 2.5, 3);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        cash_register(p, QPointF(1480, 550));
        pendant_lamp(p, 400, 80, r.accent);
    } else if (id == u"bookshop") {
        // Both cases draw from the same generator. Changing the size of this one changes how many
        // books it takes, and with that the books in the second case.
        tall_bookcase(p, QRectF(20, 60, 560, 300), r.wood, rng);
        tall_bookcase(p, QRectF(1170, 200, 380, 330), r.wood, rng);
        // The cloth hides the table top and the upper part of the legs. Two short posts follow,
        // from y 590 down to 652, so they stand on the cloth, which starts at 650.
        table(p, QRectF(0, 650, 596, 28), 800, r.wood, r.accent);
        Kit::shape(p, QRectF(40, 590, 14, 62), Kit::darker(r.wood, 0.2), 2, 2);
        Kit::shape(p, QRectF(206, 590, 14, 62), Kit::darker(r.wood, 0.2), 2, 2);
        name_sign(s, QRectF(1170, 118, 380, 66));
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        cash_register(p, QPointF(1480, 550));
        plant(p, QPointF(760, 640), 100);
    } else if (id == u"florist") {
        window(p, QRectF(660, 100, 260, 220), QColor(0xd9, 0x6c, 0x8a));
        // A low bench for the buckets at y 675, with pots on the wall shelf above.
        Kit::shape(p, QRectF(0, 675, 560, 60), r.wood, 3, 3);
        Kit::shape(p, QRectF(-6, 668, 572, 14), Kit::lighter(r.wood, 0.2), 2.5, 2);
        plank(p, 20, 520, 330, r.wood);
        // The pots use the plank's y of 330 as their foot and stand 100 apart. Their size of 70
        // keeps neighbouring pots well separated.
        for (int i = 0; i < 5; ++i)
            plant(p, QPointF(70 + i * 100, 330), 70);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        plant(p, QPointF(780, 640), 120);
    } else if (id == u"museum") {
        // Two paintings with their brass labels: an evening over the sea, and a student.
        for (int i = 0; i < 2; ++i) {
            // The second picture hangs 190 to the right of the first, which leaves 40 between the
            // frames of 150. The canvas is the frame less 14 on every side.
            const QRectF frame(620 + i * 190, 120, 150, 190);
            const QRectF canvas = frame.adjusted(14, 14, -14, -14);
            Kit::shape(p, frame, QColor(0xb8, 0x8a, 0x3c), 4, 2);
            p.save();
            // The student's shoulders reach 186 below the top of a canvas only 162 high. The clip
            // cuts them off at the frame, as in a real portrait.
            p.setClipRect(canvas);
            if (i == 0) {
                Kit::gradient(p, canvas, QColor(0xf0, 0x9a, 0x5a), QColor(0xf6, 0xd8, 0x8a));
                Kit::ellipse(p, QRectF(canvas.center().x() - 22, canvas.top() + 70, 44, 44),
                             QColor(0xf6, 0xe0, 0x6a), 1.5);
                // The sea starts 100 below the top and the sun spans 70 to 114, so painting the
                // sea second dips the sun 14 below the skyline.
                p.fillRect(QRectF(canvas.left(), canvas.top() + 100, canvas.width(), 62),
                           QColor(0x3c, 0x78, 0xa8));
                Kit::line(p, QPointF(canvas.left() + 20, canvas.top() + 120),
                          QPointF(canvas.right() - 20, canvas.top() + 120),
                          QColor(0xf6, 0xd8, 0x8a), 3);
            } else {
                Kit::gradient(p, canvas, QColor(0x9c, 0xc4, 0xcf), QColor(0xc8, 0xd8, 0xc4));
                Kit::ellipse(p, QRectF(canvas.center().x() - 44, canvas.top() + 96, 88, 90),
                             QColor(0x8e, 0x7c, 0xc3), 2);
                Kit::ellipse(p, QRectF(canvas.center().x() - 24, canvas.top() + 40, 48, 56),
                             QColor(0xe2, 0xb4, 0x8e), 2);
                Kit::shape(p, QRectF(canvas.center().x() - 26, canvas.top() + 32, 52, 18),
                           QColor(0x4a, 0x31, 0x28), 1.5, 8);
            }
            p.restore();
            word_card(p, QRectF(frame.left() + 20, frame.bottom() + 8, frame.width() - 40, 26),
                      i == 0 ? QStringLiteral("Akşam") : QStringLiteral("Öğrenci"),
                      QColor(0xd6, 0xa8, 0x4a), INK);
        }
        // Stanchions and a rope before the exhibits.
        for (double x : {20.0, 620.0}) {
            Kit::shape(p, QRectF(x, 640, 12, 130), QColor(0xd6, 0xa8, 0x4a), 2, 3);
            Kit::ellipse(p, QRectF(x - 6, 628, 24, 20), QColor(0xd6, 0xa8, 0x4a), 2);
        }
        QPainterPath rope;
        rope.moveTo(32, 650);
        // The rope hangs between the inner sides of the two posts, x 32 and 620. Its control point
        // is at y 740, so the lowest point of the curve is halfway there, at 695.
        rope.quadTo(320, 740, 620, 650);
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(INK, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(rope);
        p.setPen(QPen(QColor(0xa8, 0x3a, 0x3a), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(rope);
        p.restore();
        name_sign(s, QRectF(1150, 120, 380, 72));
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        // A marble bust on its plinth beside the framed map.
        {
            const QColor marble(0xe9, 0xe4, 0xda);
            Kit::shape(p, QRectF(1180, 420, 120, 125), marble, 3, 2);
            Kit::shape(p, QRectF(1170, 410, 140, 16), Kit::darker(marble, 0.08), 2.5, 2);
            QPainterPath bust;
            bust.moveTo(1190, 410);
            bust.quadTo(1195, 360, 1240, 356);
            bust.quadTo(1285, 360, 1290, 410);
            bust.closeSubpath();
            Kit::shape(p, bust, marble, 2.5);
            Kit::shape(p, QRectF(1228, 336, 24, 26), marble, 2.2, 4);
            Kit::ellipse(p, QRectF(1214, 290, 52, 58), marble, 2.5);
            Kit::shade_right(p, bust, 1255, marble, 0.1);
            Kit::shape(p, QRectF(1205, 470, 70, 24), QColor(0xd6, 0xa8, 0x4a), 1.8, 2);
        }
        // The old town in a gilt frame, its label below, and the opening hours by the door.
        Kit::shape(p, QRectF(1360, 300, 180, 200), QColor(0xb8, 0x8a, 0x3c), 4, 2);
        {
            const QRectF canvas(1374, 314, 152, 172);
            Kit::gradient(p, canvas, QColor(0xe4, 0xd4, 0xb0), QColor(0xc9, 0xa8, 0x7a));
            p.save();
            p.setClipRect(canvas);
            // Left edge, width and height of each house, standing on the lower edge of the canvas
            // at y 486. The second rises 96, to y 390. The 4 added to the height pushes the lower
            // outline past the canvas, where the clip removes it.
            const double roofs[][3] = {
                {1380, 40, 70}, {1418, 30, 96}, {1450, 34, 60}, {1486, 36, 84}};
            for (const auto &b : roofs)
                Kit::shape(p, QRectF(b[0], canvas.bottom() - b[2], b[1], b[2] + 4),
                           QColor(0xb5, 0x7c, 0x55), 1.8, 1);
            Kit::ellipse(p, QRectF(1426, 370, 36, 30), QColor(0x8a, 0x9a, 0xa8), 1.8);
            p.restore();
        }
        word_card(p, QRectF(1390, 506, 120, 26), QStringLiteral("Şehir"), QColor(0xd6, 0xa8, 0x4a),
                  INK);
        Kit::shape(p, QRectF(1160, 208, 370, 62), QColor(0xfb, 0xf6, 0xea), 2, 4);
        Kit::fitted_text(p, QRectF(1168, 210, 354, 30), QStringLiteral("09.00 – 18.00"), INK, 22,
                         true);
        Kit::fitted_text(p, QRectF(1168, 238, 354, 28), QStringLiteral("Pazartesi kapalı"),
                         QColor(0xa8, 0x3a, 0x3a), 20, true);
    } else if (id == u"postoffice") {
        window(p, QRectF(720, 100, 220, 200), QColor(0xe6, 0xb4, 0x22));
        Kit::shape(p, QRectF(0, 630, 700, 150), r.wood, 3, 3);
        Kit::shape(p, QRectF(-8, 622, 716, 16), Kit::lighter(r.wood, 0.25), 2.5, 3);
        // A postcard easel, a letter tray and the parcel scale.
        for (double x : {60.0, 280.0})
            Kit::line(p, QPointF(x, 630), QPointF(x + (x < 100 ? 30 : -30), 440),
                      Kit::darker(r.wood, 0.3), 8);
        Kit::shape(p, QRectF(350, 585, 135, 14), QColor(0x9a, 0xa7, 0xb0), 2, 3);
        // No object is involved here: the rectangle stands for the weighing plate, so that stand()
        // draws the column. The plate's foot at 568 and the counter at 630 give a post from 566 to
        // 630. The plate itself is painted next, over the top of the post.
        stand(p, QRectF(520, 560, 150, 8), 630, QColor(0x9a, 0xa7, 0xb0));
        Kit::shape(p, QRectF(500, 556, 190, 12), QColor(0xc9, 0xcd, 0xd2), 2.5, 4);
        Kit::shape(p, QRectF(560, 580, 70, 26), QColor(0x3a, 0x40, 0x47), 2, 4);
        Kit::fitted_text(p, QRectF(560, 580, 70, 26), QStringLiteral("1,2 kg"),
                         QColor(0x9f, 0xd8, 0xb4), 16, true);
        // Pigeon-holes on the back wall.
        Kit::shape(p, QRectF(60, 90, 560, 260), Kit::darker(r.wood, 0.2), 3, 3);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 3; ++j) {
                Kit::shape(p, QRectF(72 + i * 78, 102 + j * 82, 70, 74), Kit::darker(r.wood, 0.45),
                           2, 2);
                if ((i * 3 + j) % 3 != 1)
                    Kit::shape(p, QRectF(80 + i * 78, 130 + j * 82, 54, 40),
                               j % 2 ? QColor(0xf4, 0xe6, 0xc8) : QColor(0xe9, 0xd6, 0xb8), 1.5, 2);
            }
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        Kit::shape(p, QRectF(1440, 470, 100, 80), QColor(0xd2, 0x44, 0x3e), 2.5, 8); // a post box
        Kit::shape(p, QRectF(1460, 490, 60, 10), INK, 0, 4);
    } else if (id == u"cycle") {
        window(p, QRectF(700, 100, 240, 200), QColor(0x4f, 0x9d, 0x8e));
        // Pegboard with three short shelves at the objects' feet.
        Kit::shape(p, QRectF(60, 330, 560, 220), QColor(0xd9, 0xc4, 0xa0), 3, 4);
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 9; ++j)
                Kit::ellipse(p, QRectF(72 + i * 23, 342 + j * 23, 4, 4), QColor(0xa8, 0x8a, 0x5a),
                             0);
        // The three shelves sit at different heights because the y passed to plank() is the level
        // at which the objects stand. Their ends overlap slightly, and the later plank lies in
        // front.
        plank(p, 84, 262, 520, r.wood);
        plank(p, 254, 392, 495, r.wood);
        plank(p, 384, 576, 465, r.wood);
        // A bicycle on the floor.
        const QColor frame(0x4f, 0x9d, 0x8e);
        for (double x : {120.0, 400.0}) {
            // Transparent fill again, so floor and wall show through the wheels. The hubs are at y
            // 690, and the frame below meets them at (120, 690) and (400, 690).
            Kit::ellipse(p, QRectF(x - 90, 600, 180, 180), QColor(0, 0, 0, 0), 8);
            Kit::ellipse(p, QRectF(x - 12, 678, 24, 24), QColor(0xb9, 0xbd, 0xc2), 2);
        }
        QPainterPath f;
        f.moveTo(120, 690);
        f.lineTo(230, 610);
        f.lineTo(370, 610);
        f.lineTo(400, 690);
        f.moveTo(230, 610);
        f.lineTo(260, 690);
        f.lineTo(120, 690);
        f.moveTo(260, 690);
        f.lineTo(370, 610);
        Kit::limb(p, f, frame, 9);
        Kit::limb(
            p,
            [] {
                QPainterPath a;
                a.moveTo(220, 600);
                a.lineTo(230, 575);
                return a;
            }(),
            QColor(0x3a, 0x40, 0x47), 8);
        Kit::shape(p, QRectF(200, 562, 56, 16), QColor(0x3a, 0x40, 0x47), 2, 8);
        Kit::limb(
            p,
            [] {
                QPainterPath a;
                a.moveTo(370, 610);
                a.lineTo(360, 570);
                a.lineTo(390, 560);
                return a;
            }(),
            QColor(0x3a, 0x40, 0x47), 7);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
    } else if (id == u"harbour_office") {
        window(p, QRectF(120, 100, 360, 240), QColor(0x3c, 0x78, 0xd8));
        // A ferry map and a timetable board.
        Kit::shape(p, QRectF(560, 110, 360, 230), QColor(0xf4, 0xee, 0xe2), 3, 4);
        Kit::gradient(p, QRectF(574, 124, 332, 202), QColor(0x8f, 0xc0, 0xdc),
                      QColor(0x6c, 0xa6, 0xcc));
        Kit::shape(p, QRectF(590, 150, 120, 80), QColor(0xd9, 0xc4, 0x8a), 2, 20);
        Kit::shape(p, QRectF(760, 230, 130, 80), QColor(0xd9, 0xc4, 0x8a), 2, 20);
        p.save();
        p.setPen(QPen(QColor(0xd2, 0x44, 0x3e), 3, Qt::DashLine));
        p.drawLine(QPointF(690, 210), QPointF(780, 260));
        p.restore();
        // The two shores, the sea between them and the ferry's crossing time.
        Kit::fitted_text(p, QRectF(596, 172, 108, 30), QStringLiteral("Liman"), INK, 20, true);
        Kit::fitted_text(p, QRectF(764, 252, 122, 30), QStringLiteral("Karşı kıyı"), INK, 18, true);
        Kit::fitted_text(p, QRectF(740, 130, 150, 28), QStringLiteral("Deniz"),
                         QColor(0xfb, 0xf6, 0xee), 20, true);
        // The crossing time is written here and once more at the foot of the departures board, so
        // change both texts together.
        word_card(p, QRectF(600, 262, 120, 28), QStringLiteral("Vapur · 20 dk"),
                  QColor(0xfb, 0xf6, 0xea), QColor(0xd2, 0x44, 0x3e), 16);
        // A life ring.
        Kit::ellipse(p, QRectF(60, 390, 120, 120), QColor(0xf4, 0xee, 0xe2), 3);
        p.save();
        // The stroke is 22 wide and centred on a radius of 49, so it covers 38 to 60 and ends at
        // the rim of the ring. Flat caps keep the four bands at 40 degrees each; round ones would
        // add 11 at either end.
        p.setPen(QPen(QColor(0xd2, 0x44, 0x3e), 22, Qt::SolidLine, Qt::FlatCap));
        for (int k = 0; k < 4; ++k)
            p.drawArc(QRectF(71, 401, 98, 98), (k * 90 + 20) * 16, 40 * 16);
        p.restore();
        Kit::ellipse(p, QRectF(92, 422, 56, 56), r.wall, 3);
        name_sign(s, QRectF(1150, 120, 380, 72));
        // The departures board: today's ferries to the far shore and their times.
        Kit::shape(p, QRectF(1150, 240, 400, 270), QColor(0x24, 0x2a, 0x30), 3, 6);
        Kit::fitted_text(p, QRectF(1166, 250, 368, 34), QStringLiteral("Bugün · Vapur"),
                         QColor(0xf3, 0xe8, 0xcf), 24, true);
        Kit::line(p, QPointF(1166, 288), QPointF(1534, 288), QColor(0x5a, 0x64, 0x6e), 2);
        const char16_t *const times[] = {u"09.00", u"09.20", u"09.40", u"10.00"};
        // Place and time go into separate boxes, one aligned left and one right, so the columns
        // stay straight whatever the text width. Four rows of 42 from y 296 end at 460, just above
        // the line of text at 466.
        for (int i = 0; i < 4; ++i) {
            const double y = 296 + i * 42;
            p.save();
            p.setFont(Kit::font(22, true));
            p.setPen(QColor(0xf6, 0xc8, 0x5a));
            p.drawText(QRectF(1170, y, 230, 38), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Karşı kıyı"));
            p.setPen(QColor(0x9f, 0xd8, 0xb4));
            p.drawText(QRectF(1420, y, 110, 38), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromUtf16(times[i]));
            p.restore();
        }
        Kit::fitted_text(p, QRectF(1166, 466, 368, 32), QStringLiteral("Yolculuk: 20 dakika"),
                         QColor(0xd5, 0xe5, 0xdf), 20);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        plant(p, QPointF(700, 640), 100);
    } else if (id == u"harbour_diner") {
        window(p, QRectF(110, 100, 300, 220), QColor(0xcc, 0x41, 0x25));
        Kit::shape(p, QRectF(520, 100, 380, 260), QColor(0x2f, 0x3a, 0x36), 4, 6);
        // The menu board: today's fish and the lunch dishes at the prices the lunch board uses.
        Kit::fitted_text(p, QRectF(540, 108, 340, 34),
                         QStringLiteral("Bugün taze: levrek · çipura"), QColor(0xf6, 0xc8, 0x5a),
                         24, true);
        Kit::line(p, QPointF(545, 146), QPointF(875, 146), QColor(0xf3, 0xe8, 0xcf), 2);
        const struct {
            const char16_t *dish;
            const char16_t *price;
        } menu[] = {{u"Izgara levrek", u"240 ₺"},   {u"Çorba", u"60 ₺"}, {u"Sandviç", u"80 ₺"},
                    {u"Salata · patates", u"40 ₺"}, {u"Su", u"20 ₺"},    {u"Meyve suyu", u"30 ₺"}};
        for (int i = 0; i < 6; ++i) {
            // Dish and price share one rectangle and are aligned to opposite sides, so a long dish
            // name could run into its price. Six rows of 33 from y 152 end at 349, inside the
            // board that ends at 360; a seventh would not fit.
            const QRectF row(540, 152 + i * 33, 340, 32);
            p.save();
            p.setFont(Kit::font(21));
            p.setPen(QColor(0xf3, 0xe8, 0xcf));
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(menu[i].dish));
            p.setPen(QColor(0xf6, 0xc8, 0x5a));
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf16(menu[i].price));
            p.restore();
        }
        for (int i = 0; i < 2; ++i) {
            table(p, QRectF(60 + i * 300, 600, 220, 26), 740, r.wood, QColor(0xf4, 0xee, 0xe2));
            chair(p, QPointF(40 + i * 300, 770), r.accent);
        }
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        pendant_lamp(p, 300, 360, r.accent);
    } else if (id == u"clothes") {
        // The scarf rail at y 285 on the left, a rack of coats beside it.
        Kit::shape(p, QRectF(0, 270, 400, 12), QColor(0xb9, 0xbd, 0xc2), 2.5, 5);
        for (double x : {4.0, 390.0})
            Kit::shape(p, QRectF(x - 4, 262, 10, 28), QColor(0x8a, 0x8d, 0x91), 2, 3);
        Kit::shape(p, QRectF(420, 160, 300, 10), QColor(0xb9, 0xbd, 0xc2), 2.5, 5);
        const QColor coats[] = {QColor(0x8a, 0x5a, 0x3c), QColor(0x34, 0x50, 0x7a),
                                QColor(0xa6, 0x4d, 0x79), QColor(0x5b, 0x8c, 0x5a),
                                QColor(0xd8, 0xa2, 0x35)};
        // The count matches the five entries of coats. A longer loop would read past the array, so
        // the two have to grow together.
        for (int i = 0; i < 5; ++i) {
            const double x = 440 + i * 56;
            Kit::line(p, QPointF(x + 25, 165), QPointF(x + 25, 186), INK, 2.5);
            QPainterPath coat;
            coat.moveTo(x, 196);
            coat.lineTo(x + 50, 196);
            coat.lineTo(x + 58, 420);
            coat.lineTo(x - 8, 420);
            coat.closeSubpath();
            Kit::shape(p, coat, coats[i], 2.5);
            Kit::line(p, QPointF(x + 25, 200), QPointF(x + 25, 420), Kit::darker(coats[i], 0.25),
                      2);
        }
        Kit::shape(p, QRectF(430, 420, 280, 16), QColor(0x8a, 0x8d, 0x91), 2, 4);
        // A tall mirror.
        Kit::shape(p, QRectF(760, 110, 130, 400), r.wood, 3, 60);
        Kit::gradient(p, QRectF(772, 124, 106, 372), QColor(0xd6, 0xe9, 0xef),
                      QColor(0xb8, 0xd4, 0xdc));
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        rug(p, QRectF(80, 700, 520, 120), r.accent);
    } else if (id == u"hillcrest_hotel") {
        window(p, QRectF(520, 100, 230, 230), QColor(0xc2, 0x7b, 0xa0));
        // The staircase climbs along the left wall to the landing and the door to the rooms.
        Kit::shape(p, QRectF(26, 150, 100, 150), Kit::darker(r.wood, 0.1), 3, 3);
        Kit::shape(p, QRectF(38, 162, 76, 138), r.accent, 2.5, 2);
        Kit::ellipse(p, QRectF(100, 226, 8, 8), QColor(0xd6, 0xa8, 0x4a), 1.2);
        Kit::shape(p, QRectF(0, 296, 150, 14), Kit::lighter(r.wood, 0.2), 2.5, 2);
        // Step i lies at y 300 + 34 * i and is 150 + 34 * (i + 1) wide: the top one is at 300 and
        // 184 wide, the lowest at 538 and 422 wide. Each step is as deep as it is high, which
        // gives a slope of 45 degrees.
        for (int i = 7; i >= 0; --i) {
            const double top = 300 + (i + 1) * 34;
            Kit::shape(p, QRectF(0, top - 34, 150 + (i + 1) * 34, 34),
                       Kit::lighter(r.wood, 0.06 + i * 0.02), 2.5, 1);
            Kit::shape(p, QRectF(0, top - 34, 150 + (i + 1) * 34, 7), Kit::lighter(r.wood, 0.3),
                       1.5, 1);
        }
        Kit::shape(p, QRectF(0, 572, 430, 10), Kit::darker(r.wood, 0.2), 2, 1);
        // Nine posts for eight steps: the last foot, at i 8, is (436, 572), on the strip at the
        // bottom of the stairs. The posts are 70 high and descend 34 for every 34 sideways, so the
        // straight handrail below can follow their tops.
        for (int i = 0; i <= 8; ++i) {
            const QPointF foot(150 + i * 34 + 14, 300 + i * 34);
            Kit::line(p, foot, foot + QPointF(0, -70), QColor(0xf4, 0xee, 0xe2), 4);
        }
        Kit::line(p, QPointF(150, 222), QPointF(448, 524), Kit::darker(r.wood, 0.3), 9);
        Kit::shape(p, QRectF(438, 500, 20, 76), Kit::darker(r.wood, 0.3), 2.5, 3);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        Kit::ellipse(p, QRectF(1450, 520, 50, 30), QColor(0xd6, 0xa8, 0x4a), 2);
        plant(p, QPointF(780, 620), 120);
        rug(p, QRectF(300, 700, 560, 130), r.accent);
    } else if (id == u"hillcrest_library") {
        // Tall cases on the back wall; the guide stands out on its own shelf at y 450.
        tall_bookcase(p, QRectF(190, 70, 480, 480), r.wood, rng);
        Kit::shape(p, QRectF(0, 200, 180, 380), Kit::darker(r.wood, 0.3), 3, 3);
        plank(p, 6, 174, 450, r.wood);
        // A leaflet holder on a stand at y 372.
        Kit::shape(p, QRectF(700, 372, 115, 14), Kit::lighter(r.wood, 0.2), 2.5, 3);
        Kit::shape(p, QRectF(750, 386, 14, 194), Kit::darker(r.wood, 0.2), 2.5, 3);
        Kit::shape(p, QRectF(716, 570, 82, 14), Kit::darker(r.wood, 0.2), 2.5, 3);
        name_sign(s, QRectF(1150, 170, 380, 72));
        tall_bookcase(p, QRectF(1160, 270, 390, 250), r.wood, rng);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        table(p, QRectF(240, 640, 360, 26), 780, r.wood);
        pendant_lamp(p, 420, 420, QColor(0x5b, 0x8c, 0x5a));
    } else if (id == u"hillcrest_repair") {
        window(p, QRectF(700, 100, 220, 200), QColor(0x99, 0x99, 0x99));
        // A pegboard of tools over a workbench.
        Kit::shape(p, QRectF(60, 120, 560, 300), QColor(0xd9, 0xc4, 0xa0), 3, 4);
        for (int i = 0; i < 6; ++i) {
            const double x = 100 + i * 88;
            Kit::limb(
                p,
                [x] {
                    QPainterPath a;
                    a.moveTo(x, 160);
                    a.lineTo(x, 300);
                    return a;
                }(),
                QColor(0x8a, 0x8d, 0x91), 8);
            Kit::shape(p, QRectF(x - 14, 290, 28, 60),
                       i % 2 ? QColor(0xd2, 0x44, 0x3e) : QColor(0x3d, 0x78, 0xc8), 2, 6);
        }
        table(p, QRectF(40, 560, 520, 30), 760, r.wood);
        for (int i = 0; i < 3; ++i) {
            Kit::shape(p, QRectF(90 + i * 170, 486, 48, 80), QColor(0x3a, 0x40, 0x47), 2.5, 8);
            Kit::shape(p, QRectF(96 + i * 170, 494, 36, 60), QColor(0x6c, 0xa6, 0xcc), 1.5, 4);
        }
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        pendant_lamp(p, 340, 380, QColor(0xe6, 0xb4, 0x22));
    } else if (id == u"southbank_books") {
        // A tall postcard rack on the left with three pockets, old books everywhere else.
        Kit::shape(p, QRectF(22, 120, 236, 650), Kit::darker(r.wood, 0.25), 3, 4);
        for (double y : {345.0, 545.0, 750.0})
            Kit::shape(p, QRectF(28, y - 10, 224, 16), r.wood, 2.5, 2);
        tall_bookcase(p, QRectF(290, 70, 420, 480), r.wood, rng);
        name_sign(s, QRectF(1150, 120, 380, 72));
        tall_bookcase(p, QRectF(1160, 220, 390, 300), r.wood, rng);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        // Each book lies one thickness, 22, above the last, is 10 shorter and starts 8 further
        // right, so the pile narrows towards the top.
        for (int i = 0; i < 4; ++i)
            Kit::shape(p, QRectF(320 + i * 8, 680 - i * 22, 200 - i * 10, 22),
                       QColor::fromHsv(20 + i * 50, 90, 180), 2, 2);
        plant(p, QPointF(800, 630), 100);
    } else if (id == u"southbank_info") {
        window(p, QRectF(110, 100, 300, 240), QColor(0x0b, 0x53, 0x94));
        // A city map and a leaflet rack.
        Kit::shape(p, QRectF(480, 100, 420, 270), QColor(0xf4, 0xee, 0xe2), 3, 4);
        Kit::gradient(p, QRectF(494, 114, 392, 242), QColor(0xd9, 0xe8, 0xc8),
                      QColor(0xc8, 0xdc, 0xb8));
        p.save();
        p.setPen(QPen(QColor(0x6c, 0xa6, 0xcc), 18));
        p.drawLine(QPointF(494, 300), QPointF(886, 200));
        p.setPen(QPen(QColor(0xfb, 0xf6, 0xee), 6));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(540 + i * 100, 114), QPointF(520 + i * 100, 356));
        p.restore();
        Kit::ellipse(p, QRectF(680, 220, 22, 22), QColor(0xd2, 0x44, 0x3e), 2);
        word_card(p, QRectF(560, 300, 150, 28), QStringLiteral("Eski köprü"),
                  QColor(0xfb, 0xf6, 0xee), QColor(0x0b, 0x53, 0x94));
        word_card(p, QRectF(640, 180, 100, 28), QStringLiteral("Şehir turu"),
                  QColor(0xfb, 0xf6, 0xee), QColor(0xd2, 0x44, 0x3e));
        Kit::shape(p, QRectF(80, 420, 300, 300), r.wood, 3, 4);
        const char16_t *const titles[] = {u"Tur", u"Köprü", u"Saat", u"Kayıt"};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                const QRectF leaflet(96 + j * 70, 440 + i * 92, 56, 76);
                // Multiplication and remainder are worked out from left to right, so this is the
                // leaflet's number times 30, modulo 360. Twelve leaflets reach 330 and each gets a
                // hue of its own.
                Kit::shape(p, leaflet, QColor::fromHsv((i * 4 + j) * 30 % 360, 80, 225), 2, 2);
                word_card(p, QRectF(leaflet.left() + 2, leaflet.top() + 8, 52, 22),
                          QString::fromUtf16(titles[(i + j) % 4]), QColor(0xfb, 0xf6, 0xee), INK,
                          15);
            }
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        plant(p, QPointF(760, 640), 110);
    } else if (id == u"southbank_theatre") {
        // Red curtains, posters and the box-office window.
        for (int s2 : {0, 1}) {
            QPainterPath c;
            // x is the outer edge of a curtain and dir points into the room, so one outline serves
            // both sides. The loop variable is called s2 because s is the Scene. The folds stand
            // 45 apart at the top and 36 at the hem, which gathers the cloth.
            const double x = s2 ? 1600 : 0;
            const double dir = s2 ? -1 : 1;
            c.moveTo(x, 26);
            c.lineTo(x + dir * 260, 26);
            c.quadTo(x + dir * 140, 300, x + dir * 200, 580);
            c.lineTo(x, 580);
            c.closeSubpath();
            Kit::shape(p, c, QColor(0xa8, 0x24, 0x2a), 3);
            for (int k = 1; k < 5; ++k)
                Kit::line(p, QPointF(x + dir * k * 45, 30), QPointF(x + dir * k * 36, 570),
                          QColor(0x7a, 0x18, 0x1e), 3);
        }
        poster(p, QRectF(330, 120, 170, 250), QColor(0x99, 0x00, 0x00), QStringLiteral("HAMLET"));
        poster(p, QRectF(560, 120, 170, 250), QColor(0x0b, 0x53, 0x94), QStringLiteral("KARAGÖZ"));
        // Painted after the curtains, and further left than in the other rooms. It still reaches x
        // 1440, over the right curtain, whose upper edge starts at 1340.
        name_sign(s, QRectF(1060, 110, 380, 72));
        // The box office: a wooden booth with a pediment, its glass with the speaking hole and
        // the ticket slot, a curtain half drawn behind it.
        {
            // The booth ends at y 550 and the ledge painted afterwards starts at 545, so the ledge
            // hides the booth's lower edge. Pediment, glass and sign are placed relative to this
            // rectangle and move along with it.
            const QRectF booth(1110, 250, 330, 300);
            Kit::shape(p, booth, QColor(0x7a, 0x4a, 0x32), 3, 4);
            QPainterPath ped;
            ped.moveTo(booth.left() - 16, booth.top());
            ped.lineTo(booth.right() + 16, booth.top());
            ped.lineTo(booth.center().x(), booth.top() - 50);
            ped.closeSubpath();
            Kit::shape(p, ped, QColor(0xd6, 0xa8, 0x4a), 3);
            const QRectF glass(booth.left() + 40, booth.top() + 70, booth.width() - 80, 180);
            QPainterPath g;
            g.moveTo(glass.left(), glass.bottom());
            g.lineTo(glass.left(), glass.top() + 60);
            // The line before ends at glass.top() + 60, the left end of an oval 120 high, so the
            // arc joins without a jog. In Qt positive angles turn anticlockwise: starting at 180
            // degrees and sweeping -180 goes over the top to the right side.
            g.arcTo(QRectF(glass.left(), glass.top(), glass.width(), 120), 180, -180);
            g.lineTo(glass.right(), glass.bottom());
            g.closeSubpath();
            Kit::shape(p, g, QColor(0xd6, 0xe9, 0xef), 3);
            p.save();
            // Without the clip the square-cornered curtain would stick out beside the arch. It has
            // to be lifted before the metal plate, the slot and the sign.
            p.setClipPath(g);
            p.fillRect(QRectF(glass.left(), glass.top(), glass.width() * 0.35, glass.height()),
                       QColor(0xa8, 0x24, 0x2a));
            p.setPen(QPen(QColor(255, 255, 255, 150), 10));
            p.drawLine(QPointF(glass.center().x(), glass.bottom() - 20),
                       QPointF(glass.right() - 20, glass.top() + 40));
            p.restore();
            Kit::ellipse(p, QRectF(glass.center().x() - 22, glass.top() + 80, 44, 44),
                         QColor(0xd6, 0xa8, 0x4a), 2);
            for (int k = -1; k <= 1; ++k)
                Kit::line(p, QPointF(glass.center().x() - 12, glass.top() + 102 + k * 9),
                          QPointF(glass.center().x() + 12, glass.top() + 102 + k * 9), INK, 2);
            Kit::shape(p, QRectF(glass.center().x() - 50, glass.bottom() - 16, 100, 16),
                       QColor(0x3a, 0x2a, 0x24), 2, 6);
            Kit::sign(p, QRectF(booth.left() + 60, booth.top() + 14, booth.width() - 120, 44),
                      QStringLiteral("GİŞE"), QColor(0x99, 0x00, 0x00), QColor(0xfb, 0xf1, 0xc8),
                      28);
        }
        // Narrower than the other counters, to match the booth's 330, and in the theatre's own red
        // and gold. Since no kind is passed it gets the drawer front.
        counter(p, QRectF(1110, 545, 330, 150), QColor(0x7a, 0x18, 0x1e), QColor(0xd6, 0xa8, 0x4a));
        // A roll of tickets on the ledge.
        Kit::ellipse(p, QRectF(1330, 516, 40, 40), QColor(0xf3, 0xe8, 0xcf), 2.5);
        Kit::shape(p, QRectF(1350, 540, 60, 18), QColor(0xf3, 0xe8, 0xcf), 2, 2);
        rug(p, QRectF(240, 690, 700, 150), QColor(0xa8, 0x24, 0x2a));
    } else if (id == u"shambles_chocolate") {
        // Shelves on the left at the boxes' feet: y 235, 415 and 580.
        Kit::shape(p, QRectF(20, 70, 250, 560), Kit::darker(r.wood, 0.3), 3, 4);
        // The boxes stand on these levels, so they have to stay in step with the object rectangles
        // of this venue.
        for (double y : {235.0, 415.0, 580.0})
            Kit::shape(p, QRectF(24, y, 242, 14), r.wood, 2.5, 2);
        window(p, QRectF(360, 110, 260, 220), QColor(0x78, 0x3f, 0x04));
        // A glass counter of chocolates.
        Kit::shape(p, QRectF(330, 470, 420, 180), r.wood, 3, 4);
        Kit::shape(p, QRectF(340, 400, 400, 80), QColor(0xe8, 0xf3, 0xf4), 3, 6);
        for (int i = 0; i < 10; ++i)
            Kit::ellipse(p, QRectF(356 + i * 38, 444, 26, 22),
                         i % 3 ? QColor(0x5a, 0x32, 0x20) : QColor(0xe9, 0xc9, 0x9a), 1.5);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
    } else if (id == u"shambles_tailor") {
        // A hook stand on the left with one peg above each scarf.
        Kit::shape(p, QRectF(24, 80, 200, 16), r.wood, 2.5, 3);
        Kit::shape(p, QRectF(112, 96, 20, 600), Kit::darker(r.wood, 0.15), 2.5, 3);
        Kit::shape(p, QRectF(50, 690, 150, 20), Kit::darker(r.wood, 0.15), 2.5, 4);
        // Each y is where a scarf begins. The peg is painted 14 above it and is 10 high, so 4
        // remain between peg and scarf.
        for (double y : {108.0, 222.0, 423.0})
            Kit::shape(p, QRectF(70, y - 14, 110, 10), QColor(0xb9, 0xbd, 0xc2), 2, 4);
        // Fabric rolls and a dressmaker's dummy.
        for (int i = 0; i < 6; ++i)
            Kit::shape(p, QRectF(300 + i * 52, 170, 44, 260),
                       QColor::fromHsv(i * 55 % 360, 90, 200), 2.5, 18);
        Kit::shape(p, QRectF(280, 430, 350, 16), r.wood, 2.5, 3);
        QPainterPath dummy;
        dummy.moveTo(720, 300);
        dummy.quadTo(660, 320, 690, 420);
        dummy.quadTo(700, 470, 680, 520);
        dummy.lineTo(840, 520);
        dummy.quadTo(820, 470, 830, 420);
        dummy.quadTo(860, 320, 800, 300);
        dummy.closeSubpath();
        Kit::shape(p, dummy, QColor(0xe9, 0xdc, 0xc4), 2.5);
        Kit::shape(p, QRectF(754, 520, 12, 140), QColor(0x6e, 0x4a, 0x32), 2, 2);
        Kit::shape(p, QRectF(720, 650, 80, 14), QColor(0x6e, 0x4a, 0x32), 2, 4);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
    } else if (id == u"shambles_antiques") {
        // A glass-fronted cabinet on the left: shelves at y 255, 490 and 760.
        Kit::shape(p, QRectF(30, 60, 200, 740), Kit::darker(r.wood, 0.3), 3, 4);
        // Each y is the upper side of a shelf. The two cushions that follow start 15 higher and
        // overlap their shelf a little; the lowest shelf gets its cushion from object_supports.
        for (double y : {255.0, 490.0, 760.0})
            Kit::shape(p, QRectF(36, y, 188, 14), r.wood, 2.5, 2);
        for (double y : {240.0, 475.0})
            Kit::ellipse(p, QRectF(70, y, 120, 22), QColor(0x7a, 0x2e, 0x3a), 2);
        // A grandfather clock (the gramophone stands by the counter).
        Kit::shape(p, QRectF(320, 120, 130, 460), r.wood, 3, 10);
        Kit::ellipse(p, QRectF(340, 140, 90, 90), QColor(0xfb, 0xf6, 0xe8), 2.5);
        // Both hands start from the middle of the dial, (340 + 45, 140 + 45). The long one points
        // straight up and the short one to the right and slightly down, so the clock shows about
        // four.
        Kit::line(p, QPointF(385, 185), QPointF(385, 155), INK, 3);
        Kit::line(p, QPointF(385, 185), QPointF(405, 195), INK, 3);
        Kit::ellipse(p, QRectF(368, 380, 34, 34), QColor(0xd6, 0xa8, 0x4a), 2);
        name_sign(s, QRectF(1150, 120, 380, 72));
        trade_wall(s);
        counter(p, QRectF(1110, 545, 470, 150), r.wood, r.accent, front_for(id));
        on_counter(s);
        rug(p, QRectF(300, 700, 520, 130), QColor(0x7a, 0x2e, 0x3a));
    }
}

// Supports under objects that float above the furniture drawn for them: a stand down to the
// surface the object is shown on.
void object_supports(Scene &s, const DiscoveryObject &o)
{
    // Called for each object before the objects themselves are painted, so they cover the tops of
    // their supports. The levels repeat numbers from paint_room_furniture: 296 is the cake shelf,
    // 688 lies in the bakery's slab, 650 is the bookshop table and 670 the florist's bench.
    // Objects not matched here are expected to rest on the furniture already.
    QPainter &p = *s.p;
    const QRectF r = o.rect;
    const QColor metal(0xb9, 0xbd, 0xc2);
    if (s.id == u"cafe")
        stand(p, r, 296, metal);
    else if (s.id == u"bakery")
        stand(p, r, 688, metal);
    else if (s.id == u"bookshop" && o.id == u"red_novel")
        stand(p, r, 650, s.room.wood);
    else if (s.id == u"florist")
        stand(p, r, 670, s.room.wood);
    else if (s.id == u"museum" && o.id == u"ceramic_vase") {
        // 640 + 80 puts the foot of the plinth at y 720, whatever the height of the vase. A vase
        // ending at 560 would get a plinth of 160. The rectangle only makes sense while the vase
        // ends above 720.
        Kit::shape(p, QRectF(r.left() + 8, r.bottom(), r.width() - 16, 640 + 80 - r.bottom()),
                   QColor(0xf4, 0xee, 0xe2), 2.5, 2);
    } else if (s.id == u"museum" && o.id == u"oak_leaf") {
        // Two legs spread 40 to either side from a point 20 below the object's upper edge, so they
        // meet behind it and come out underneath like an easel.
        for (double dx : {-40.0, 40.0})
            Kit::line(p, QPointF(r.center().x(), r.top() + 20), QPointF(r.center().x() + dx, 700),
                      Kit::darker(s.room.wood, 0.3), 7);
    } else if (s.id == u"hillcrest_library" && o.id == u"library_leaflet") {
        // The holder starts 20 below the top of the leaflet and ends 6 below its foot, since 20 -
        // 14 = 6. It goes behind the leaflet, which is painted over it later.
        Kit::shape(p, QRectF(r.left() - 8, r.top() + 20, r.width() + 16, r.height() - 14),
                   Kit::with_alpha(QColor(0xdd, 0xec, 0xf0), 0.6), 2, 3);
    } else if (s.id == u"shambles_antiques" && o.id == u"yk_notebook") {
        Kit::ellipse(p, QRectF(r.left() - 6, 740, r.width() + 12, 24), QColor(0x7a, 0x2e, 0x3a), 2);
    }
}

// The fruit beside the apples in the greengrocer's, so the two crates stand among others.
void market_produce(QPainter &p)
{
    const struct {
        QString id;
        QRectF r;
    } extra[] = {
        {QStringLiteral("oranges"), QRectF(232, 420, 100, 65)},
        {QStringLiteral("lemons"), QRectF(342, 420, 100, 65)},
        {QStringLiteral("tomatoes"), QRectF(452, 420, 100, 65)},
        {QStringLiteral("pears"), QRectF(222, 384, 100, 42)},
        {QStringLiteral("plums"), QRectF(332, 384, 100, 42)},
        {QStringLiteral("peaches"), QRectF(442, 384, 110, 42)},
    };
    // Matched to extra by position, so the two arrays must keep the same order and length.
    const QColor colors[] = {QColor(0xf0, 0x94, 0x2c), QColor(0xf2, 0xd0, 0x3a),
                             QColor(0xe0, 0x4a, 0x36), QColor(0xc8, 0xc8, 0x4a),
                             QColor(0x7a, 0x3c, 0x7a), QColor(0xf2, 0xa8, 0x78)};
    // Back row first, so the front crates overlap it.
    for (int i : {3, 4, 5, 0, 1, 2}) {
        const QRectF r = extra[i].r;
        // The crate takes the lower half of the rectangle, and the fruit shows above its edge. For
        // a front rectangle 100 by 65 at y 420, the crate runs from 452.5 to 482.4, just above the
        // step at 485.
        const QRectF box(r.left() + r.width() * 0.04, r.top() + r.height() * 0.5, r.width() * 0.92,
                         r.height() * 0.46);
        // The smaller of the two limits wins. In the front row the width decides, 100 / 7 = 14.3
        // against 65 * 0.24 = 15.6. In the back row the height does, 42 * 0.24 = 10.1, so the
        // fruit there stays small enough for the lower rectangle.
        const double rad = std::min(r.width() / 7.0, r.height() * 0.24);
        for (int k = 0; k < 5; ++k) {
            // The first and last fruit keep 1.1 radii from the crate's sides, and the other three
            // divide the rest evenly. In a front crate 92 wide that makes a step of (92 - 31.4) /
            // 4 = 15.1, about one radius, so neighbours overlap.
            const double x = box.left() + rad * 1.1 + k * (box.width() - 2.2 * rad) / 4;
            Kit::ellipse(p, QRectF(x - rad, box.top() - rad * 1.1, rad * 2, rad * 1.9),
                         Kit::mix(colors[i], Kit::darker(colors[i], 0.2), (k % 3) / 3.0), 2);
        }
        // Painted after the fruit, so it hides the lower 0.8 radius of each and they appear to lie
        // inside.
        Kit::shape(p, box, QColor(0xc0, 0x8a, 0x56), 2.5, 3);
    }
}

// First fills in a warm default room, then replaces the colours if the id is known. The accent
// comes from the caller and is not touched by the table, so a venue's own colour is changed in the
// content and not here.
Room room_for(const QString &id, const QColor &accent)
{
    Room r;
    r.accent = accent;
    r.wall = QColor(0xf1, 0xe4, 0xcc);
    r.wall2 = Kit::lighter(accent, 0.55);
    r.wainscot = QColor(0xc9, 0x9a, 0x6a);
    r.floor_a = QColor(0xc8, 0x98, 0x66);
    r.floor_b = QColor(0xb8, 0x86, 0x56);
    r.wood = QColor(0xb0, 0x7a, 0x4c);
    const QString k = id;
    // The arguments run wall, paper, wainscot, floor kind, floor_a, floor_b, wood. Five of the
    // seven are plain colours, so swapping two of them compiles without complaint and just paints
    // the room wrongly.
    auto set = [&](QColor wall, Wallpaper paper, QColor wainscot, Floor floor, QColor fa, QColor fb,
                   QColor wood) {
        r.wall = wall;
        r.paper = paper;
        r.wainscot = wainscot;
        r.floor = floor;
        r.floor_a = fa;
        r.floor_b = fb;
        r.wood = wood;
    };
    if (k == u"market")
        set(QColor(0xf3, 0xe6, 0xc6), Wallpaper::Bricks, QColor(0x9c, 0xb8, 0x7a), Floor::Checker,
            QColor(0xe9, 0xdc, 0xc4), QColor(0xb9, 0x8a, 0x66), QColor(0xb0, 0x7a, 0x4c));
    else if (k == u"cafe")
        set(QColor(0xf0, 0xdc, 0xc0), Wallpaper::Stripes, QColor(0x8a, 0x5a, 0x3c), Floor::Checker,
            QColor(0xf0, 0xe6, 0xd4), QColor(0x5a, 0x4a, 0x44), QColor(0x8a, 0x5a, 0x3c));
    else if (k == u"salon")
        set(QColor(0xf6, 0xe4, 0xe8), Wallpaper::Diamonds, QColor(0xd9, 0xb0, 0xc4), Floor::Tiles,
            QColor(0xf0, 0xea, 0xe4), QColor(0xe0, 0xd8, 0xd0), QColor(0xe9, 0xd4, 0x9a));
    else if (k == u"bakery")
        set(QColor(0xf6, 0xe8, 0xc8), Wallpaper::Bricks, QColor(0xd4, 0xa2, 0x4c), Floor::Planks,
            QColor(0xc8, 0x98, 0x66), QColor(0xb8, 0x86, 0x56), QColor(0xa8, 0x70, 0x40));
    else if (k == u"bookshop")
        set(QColor(0xe6, 0xe0, 0xcc), Wallpaper::Panels, QColor(0x6a, 0x8c, 0xaf), Floor::Planks,
            QColor(0xb8, 0x86, 0x56), QColor(0xa4, 0x74, 0x48), QColor(0x8a, 0x5a, 0x3c));
    else if (k == u"florist")
        set(QColor(0xee, 0xf2, 0xe0), Wallpaper::Stripes, QColor(0x9c, 0xb8, 0x7a), Floor::Tiles,
            QColor(0xe4, 0xdc, 0xcc), QColor(0xd4, 0xcc, 0xbc), QColor(0xb0, 0x7a, 0x4c));
    else if (k == u"museum")
        set(QColor(0xe8, 0xe2, 0xd6), Wallpaper::Panels, QColor(0x8e, 0x7c, 0xc3), Floor::Checker,
            QColor(0xe8, 0xe2, 0xd6), QColor(0x9a, 0x94, 0x8c), QColor(0x7a, 0x5a, 0x40));
    else if (k == u"postoffice")
        set(QColor(0xf4, 0xe8, 0xc4), Wallpaper::Stripes, QColor(0xe6, 0xb4, 0x22), Floor::Tiles,
            QColor(0xe0, 0xd4, 0xbc), QColor(0xd0, 0xc4, 0xac), QColor(0xb0, 0x7a, 0x4c));
    else if (k == u"cycle")
        set(QColor(0xe4, 0xee, 0xe8), Wallpaper::Bricks, QColor(0x4f, 0x9d, 0x8e), Floor::Tiles,
            QColor(0xc9, 0xcd, 0xd2), QColor(0xb9, 0xbd, 0xc2), QColor(0x8a, 0x6a, 0x4a));
    else if (k == u"harbour_office")
        set(QColor(0xe4, 0xec, 0xf2), Wallpaper::Panels, QColor(0x3c, 0x78, 0xd8), Floor::Planks,
            QColor(0xd9, 0xc4, 0xa0), QColor(0xc9, 0xb4, 0x90), QColor(0x8a, 0x6a, 0x4a));
    else if (k == u"harbour_diner")
        set(QColor(0xf2, 0xea, 0xe0), Wallpaper::Stripes, QColor(0x3c, 0x78, 0xa8), Floor::Checker,
            QColor(0xf0, 0xea, 0xe0), QColor(0x3c, 0x60, 0x88), QColor(0x8a, 0x5a, 0x3c));
    else if (k == u"clothes")
        set(QColor(0xf2, 0xe4, 0xea), Wallpaper::Diamonds, QColor(0xa6, 0x4d, 0x79), Floor::Planks,
            QColor(0xd9, 0xb8, 0x94), QColor(0xc9, 0xa8, 0x84), QColor(0xb0, 0x7a, 0x4c));
    else if (k == u"hillcrest_hotel")
        set(QColor(0xf4, 0xe6, 0xdc), Wallpaper::Diamonds, QColor(0x8a, 0x4a, 0x5a), Floor::Carpet,
            QColor(0x9a, 0x4a, 0x5a), QColor(0xd6, 0xa8, 0x4a), QColor(0x7a, 0x4a, 0x32));
    else if (k == u"hillcrest_library")
        set(QColor(0xe8, 0xe4, 0xd4), Wallpaper::Panels, QColor(0x5b, 0x6c, 0x5a), Floor::Planks,
            QColor(0xb8, 0x86, 0x56), QColor(0xa4, 0x74, 0x48), QColor(0x7a, 0x5a, 0x40));
    else if (k == u"hillcrest_repair")
        set(QColor(0xe4, 0xe6, 0xe8), Wallpaper::Bricks, QColor(0x7d, 0x85, 0x91), Floor::Tiles,
            QColor(0xc9, 0xcd, 0xd2), QColor(0xb9, 0xbd, 0xc2), QColor(0x9a, 0x7a, 0x5a));
    else if (k == u"southbank_books")
        set(QColor(0xee, 0xe2, 0xc8), Wallpaper::Stripes, QColor(0xb4, 0x5f, 0x06), Floor::Planks,
            QColor(0xa8, 0x78, 0x4c), QColor(0x98, 0x68, 0x40), QColor(0x7a, 0x4a, 0x2a));
    else if (k == u"southbank_info")
        set(QColor(0xe6, 0xee, 0xf2), Wallpaper::Plain, QColor(0x0b, 0x53, 0x94), Floor::Tiles,
            QColor(0xe4, 0xe0, 0xd8), QColor(0xd4, 0xd0, 0xc8), QColor(0x9a, 0x7a, 0x5a));
    else if (k == u"southbank_theatre")
        set(QColor(0xf0, 0xdc, 0xc0), Wallpaper::Diamonds, QColor(0x7a, 0x18, 0x1e), Floor::Carpet,
            QColor(0x8a, 0x20, 0x26), QColor(0xd6, 0xa8, 0x4a), QColor(0x7a, 0x4a, 0x32));
    else if (k == u"shambles_chocolate")
        set(QColor(0xf2, 0xe4, 0xd0), Wallpaper::Stripes, QColor(0x78, 0x3f, 0x04), Floor::Checker,
            QColor(0xf0, 0xe6, 0xd4), QColor(0x7a, 0x4a, 0x2e), QColor(0x7a, 0x4a, 0x2e));
    else if (k == u"shambles_tailor")
        set(QColor(0xe8, 0xe6, 0xee), Wallpaper::Stripes, QColor(0x3a, 0x30, 0x5a), Floor::Planks,
            QColor(0xb8, 0x86, 0x56), QColor(0xa4, 0x74, 0x48), QColor(0x8a, 0x5a, 0x3c));
    else if (k == u"shambles_antiques")
        set(QColor(0xec, 0xe0, 0xc8), Wallpaper::Diamonds, QColor(0x6e, 0x4a, 0x32), Floor::Planks,
            QColor(0x9a, 0x6a, 0x40), QColor(0x8a, 0x5a, 0x34), QColor(0x6e, 0x4a, 0x32));
    // Has to come after the table, because it depends on the wainscot that the venue's entry has
    // just set. Both the known venues and the default room get their pattern colour here.
    r.wall2 = Kit::lighter(r.wainscot, 0.45);
    return r;
}

QImage paint_interior(const QString &id)
{
    // Paints one room from back to front: shell, furniture, supports, objects. find_venue may
    // return null, and then a brown accent stands in for the venue's colour so that the room is
    // still painted.
    const Venue *v = Content::find_venue(id);
    const QColor accent = v ? hex(v->color) : QColor(0xb0, 0x7a, 0x4c);
    QImage img = Kit::canvas(1600, 900, Qt::white);
    QPainter p(&img);
    Kit::begin(p);
    // The seed is made from the venue's id and the generator is local, so what one room draws does
    // not depend on which rooms were painted before it.
    QRandomGenerator rng = Kit::seeded(u"interior " + id);
    Scene s{id, room_for(id, accent), &p, &rng};
    paint_shell(p, s.room);
    paint_room_furniture(s);
    // These crates rest on the steps painted just before and must not cover the examinable
    // objects, so they go between the furniture and the objects.
    if (id == u"market")
        market_produce(p);
    // The rectangles come from the discovery tables, and the same list drives both loops below, so
    // supports and objects agree on where things are.
    const QList<DiscoveryObject> objects = DiscoveryTables::objects_for(id);
    // A separate pass for the supports: with both in a single loop, the stand of a later object
    // could be painted across an earlier one.
    for (const DiscoveryObject &o : objects)
        object_supports(s, o);
    for (const DiscoveryObject &o : objects)
        Objects::paint_measured(p, o.id, o.rect);
    // The keeper's and the player's spots get a soft floor shadow so they never float.
    Kit::soft_shadow(p, QRectF(TownMap::INDOOR_NPC.x() - 90, TownMap::INDOOR_NPC.y() - 14, 180, 30),
                     0.12);
    return img;
}

} // namespace

// Every indoor venue of every chapter, in chapter order.
QStringList indoor_venues()
{
    QStringList ids;
    // Keeps the order of all_ids and leaves out the outdoor places. The list is made afresh on
    // each call, so a new indoor venue in the content gets a job without any change here.
    for (const QString &id : Content::all_ids())
        if (!Content::outdoor(id))
            ids << id;
    return ids;
}

void add_interior_jobs(std::vector<Job> &jobs)
{
    // Painting does not happen here, only the queueing of one job per venue. The inner function
    // keeps its own copy of the id, because the list this loop walks is gone by the time the job
    // runs.
    for (const QString &id : indoor_venues())
        jobs.push_back({u"interior " + id, [id](const QString &out) {
                            // Recording has to begin before the room is painted and be taken right
                            // after, so that the notes made while painting belong to this venue.
                            // keep_layout then files them under its id.
                            Kit::start_record();
                            const QImage img = paint_interior(id);
                            keep_layout(id, Kit::take_record());
                            // The result of save is the result of the job. Files are named after
                            // the venue id, so renaming an id also renames its picture.
                            return save(img, out, u"environments/" + id + u".png");
                        }});
}

} // namespace Jobs
