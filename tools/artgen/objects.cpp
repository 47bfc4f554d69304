/*
 * Paints a catalogue of small props with QPainter, each picked by a string id, and measures how
 * much room a painted prop takes up. `paint` compares the id with a fixed chain and calls a
 * helper, which lays the prop out inside the given rectangle from fractions of its size plus some
 * fixed offsets. Helpers work back to front, so a later shape hides the ends of earlier ones, and
 * the order of calls is part of the drawing. Containers such as `plate`, `tray`, `bucket` and
 * `picture_card` take a callback and hand it the area to fill. `paint_measured` runs `paint` on a
 * separate layer, scans the layer for solid pixels, copies it to the real painter and passes the
 * bounds to `Kit::note`.
 */
#include "objects.h"

#include "paint_kit.h"

#include <QPolygonF>
#include <QtMath>

#include <cmath>
#include <functional>

namespace Objects {

namespace {

using Kit::INK;

// Material colours kept in one place. PAPER is shared by book pages, picture mounts, cards and
// labels, so changing it recolours all of those together, and BRASS ties the compass to the key.
const QColor WOOD(0xc0, 0x8a, 0x56);
const QColor PAPER(0xf6, 0xef, 0xe0);
const QColor BRASS(0xd6, 0xa8, 0x4a);
const QColor SILVER(0xc9, 0xd0, 0xd6);

// With a radius of half the width the ends become full semicircles, which is how `bread_basket`
// gets its loaves: 0.16 of the width across with a radius of 0.08.
QPainterPath rounded(const QRectF &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A wooden crate in the lower part of `r` with round fruit heaped above it.
void crate_of(QPainter &p, const QRectF &r, const QColor &fruit)
{
    // The box starts at half height, which leaves the upper half of `r` for the heap.
    const QRectF box(r.left() + r.width() * 0.04, r.top() + r.height() * 0.5, r.width() * 0.92,
                     r.height() * 0.46);
    // The radius is held down by both dimensions so that two layers fit above the box. For a 140
    // by 100 rectangle it is min(20, 24) = 20.
    const double rad = std::min(r.width() / 7.0, r.height() * 0.24);
    // Fruit in two layers.
    for (int row = 0; row < 2; ++row) {
        // How many fruits fit when neighbours may overlap a little. With a box 128.8 wide and a
        // radius of 20 this is 108.8 / 34, cut down to 3.
        const int n = int((box.width() - rad) / (rad * 1.7));
        for (int i = 0; i < n; ++i) {
            // Centres are spread evenly from 1.1 radii inside the left edge to 1.1 radii inside
            // the right edge. The `max` keeps the division valid when just one fruit fits. The
            // upper row moves half a radius right so that it sits in the gaps of the lower one.
            const double x = box.left() + rad * 1.1 +
                             i * (box.width() - 2.2 * rad) / std::max(1, n - 1) +
                             (row ? rad * 0.5 : 0);
            // The lower row is centred just above the rim, so the box painted later hides almost
            // half of each fruit. The upper row is about one radius higher and is painted second,
            // in front of the lower row.
            const double y = box.top() - (row ? rad * 1.05 : rad * 0.15);
            // The half-radius shift would put the last upper fruit's centre 0.6 radii from the box
            // edge, leaving 0.4 radii hanging over the side, so that one is left out.
            if (row && i == n - 1)
                continue;
            // Cycles through three tints, 0, 1/3 and 2/3 of the way to the darker colour, so that
            // neighbours differ without any randomness.
            const QColor c = Kit::mix(fruit, Kit::darker(fruit, 0.2), (i % 3) / 3.0);
            Kit::ellipse(p, QRectF(x - rad, y - rad, rad * 2, rad * 1.9), c, 2);
            // The highlight needs a painter without a pen. The save and restore pair keeps that
            // setting away from the calls that follow.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 110));
            p.drawEllipse(QPointF(x - rad * 0.35, y - rad * 0.4), rad * 0.28, rad * 0.2);
            p.restore();
            // The clamp keeps the stalk inside `r`. When height limits the radius to 0.24 of it,
            // an upper fruit is centred at 0.248 of the height and its stalk would end at -0.052,
            // above the top edge.
            Kit::line(p, QPointF(x, y - rad * 0.9),
                      QPointF(x + 2, std::max(r.top() + 1.5, y - rad * 1.25)),
                      QColor(0x6e, 0x4a, 0x32), 2);
        }
    }
    // Painted after the fruit so that the front of the crate covers the bottoms of the lower row.
    // The two dividing lines then go on top of it.
    Kit::shape(p, box, WOOD, 2.5, 3);
    for (int i = 1; i < 3; ++i)
        Kit::line(p, QPointF(box.left(), box.top() + box.height() * i / 3),
                  QPointF(box.right(), box.top() + box.height() * i / 3), Kit::darker(WOOD, 0.3),
                  1.5);
}

// Works from back to front: three upright loaves, a round loaf before them, then the basket, which
// hides the lower ends of all four.
void bread_basket(QPainter &p, const QRectF &r)
{
    // The rim lies at 0.52 of the height. The loaves and the round loaf must reach below that
    // line, or a gap would show between bread and basket.
    const QRectF basket(r.left() + r.width() * 0.05, r.top() + r.height() * 0.52, r.width() * 0.9,
                        r.height() * 0.44);
    // Loaves and baguettes standing up.
    const QColor crust(0xd9, 0x9a, 0x4e);
    for (int i = 0; i < 3; ++i) {
        // Each loaf is drawn in its own coordinates, with the origin as pivot, so the three can
        // share one rectangle. The restore at the end of the pass is needed because translations
        // and rotations would otherwise add up from loaf to loaf.
        p.save();
        p.translate(r.left() + r.width() * (0.28 + i * 0.22), r.top() + r.height() * 0.48);
        // Gives -18, 0 and 18 degrees, so the outer loaves lean outwards from the middle one.
        p.rotate(-18 + i * 18);
        // Placed unevenly about the pivot: 0.42 of the height above it and 0.18 below. The pivot
        // is at 0.48, so the upright loaf ends at 0.66, well below the rim at 0.52.
        const QRectF b(-r.width() * 0.08, -r.height() * 0.42, r.width() * 0.16, r.height() * 0.6);
        Kit::shape(p, rounded(b, r.width() * 0.08),
                   Kit::mix(crust, QColor(0xc0, 0x7a, 0x38), i / 2.0), 2.2);
        // Three slanted cuts, each dropping 8% of the loaf's height from left to right and
        // starting 22% below the one before. They are drawn in the rotated system, so they tilt
        // with the loaf.
        for (int k = 0; k < 3; ++k)
            Kit::line(p, QPointF(b.left() + 4, b.top() + b.height() * (0.2 + k * 0.22)),
                      QPointF(b.right() - 4, b.top() + b.height() * (0.28 + k * 0.22)),
                      Kit::lighter(crust, 0.4), 2);
        p.restore();
    }
    // Spans 0.42 to 0.64 of the height and so straddles the rim. What shows is the part above
    // 0.52.
    Kit::ellipse(p,
                 QRectF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.42, r.width() * 0.36,
                        r.height() * 0.22),
                 QColor(0xe0, 0xa8, 0x5c), 2);
    // The basket narrows by 8% of its width on both sides towards the bottom.
    QPainterPath b;
    b.moveTo(basket.topLeft());
    b.lineTo(basket.topRight());
    b.lineTo(basket.right() - basket.width() * 0.08, basket.bottom());
    b.lineTo(basket.left() + basket.width() * 0.08, basket.bottom());
    b.closeSubpath();
    Kit::shape(p, b, QColor(0xc9, 0x9a, 0x5e), 2.5);
    // The weave lines run the full width of the rim, so without this clip they would stick out
    // past the slanted sides.
    p.save();
    p.setClipPath(b);
    for (double y = basket.top() + 8; y < basket.bottom(); y += 10)
        Kit::line(p, QPointF(basket.left(), y), QPointF(basket.right(), y),
                  Kit::darker(QColor(0xc9, 0x9a, 0x5e), 0.25), 1.5);
    p.restore();
}

// A small cake stand or plate with one pastry on it.
void plate(QPainter &p, const QRectF &r, const std::function<void(const QRectF &)> &food)
{
    // The dish goes first because the food stands on it. At a height of 100 the dish covers 72 to
    // 98 and the food area 2 to 80, so the food overlaps the back of the dish by 8.
    Kit::ellipse(
        p, QRectF(r.left() + 2, r.bottom() - r.height() * 0.28, r.width() - 4, r.height() * 0.26),
        QColor(0xfb, 0xf8, 0xf2), 2);
    food(QRectF(r.left() + r.width() * 0.1, r.top() + 2, r.width() * 0.8, r.height() * 0.78));
}

// Two quadratic curves between the same two tips form the crescent. The upper control point lies
// above `r`, but such a curve gets only halfway to its control point: with ends at 0.85 of the
// height and control at -0.35, the top is at 0.25.
void croissant_shape(QPainter &p, const QRectF &r)
{
    QPainterPath c;
    c.moveTo(r.left(), r.bottom() - r.height() * 0.15);
    c.quadTo(r.center().x(), r.top() - r.height() * 0.35, r.right(),
             r.bottom() - r.height() * 0.15);
    c.quadTo(r.center().x(), r.bottom() - r.height() * 0.05, r.left(),
             r.bottom() - r.height() * 0.15);
    c.closeSubpath();
    const QColor crust(0xe0, 0x9c, 0x48);
    Kit::shape(p, c, crust, 2);
    // The ridges stand at 1/4, 1/2 and 3/4 of the width and lean 4 units to the right from top to
    // bottom.
    for (int i = 1; i < 4; ++i) {
        const double x = r.left() + r.width() * i / 4.0;
        Kit::line(p, QPointF(x - 2, r.top() + r.height() * 0.15),
                  QPointF(x + 2, r.bottom() - r.height() * 0.2), Kit::darker(crust, 0.25), 1.8);
    }
}

// Draws a slice whose top edge rises to the right. The layers are plain rectangles cut to that
// outline, so their edges need no geometry of their own.
void cake_slice(QPainter &p, const QRectF &r, const QColor &sponge, const QColor &cream,
                const QColor &top)
{
    QPainterPath c;
    c.moveTo(r.left(), r.top() + r.height() * 0.3);
    c.lineTo(r.right(), r.top() + r.height() * 0.15);
    c.lineTo(r.right(), r.bottom());
    c.lineTo(r.left(), r.bottom());
    c.closeSubpath();
    Kit::shape(p, c, sponge, 2);
    p.save();
    // This clip gives the topping its slanted upper edge. Its rectangle runs down to 0.34 of the
    // height while the slice begins at 0.30 on the left and 0.15 on the right, so the topping is
    // 0.04 thick on one side and 0.19 on the other.
    p.setClipPath(c);
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.55, r.width(), r.height() * 0.12), cream);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.34), top);
    p.restore();
    // The bands were filled over the inner half of the outline, so the outline is stroked once
    // more after the clip is gone.
    p.save();
    p.setPen(QPen(INK, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(c);
    p.restore();
}

// Lays out a grid of equal cells and calls `item` once per cell. The tray itself is painted first,
// so items always lie in front of it. Both `cols` and `rows` must be above zero because they are
// used as divisors.
void tray(QPainter &p, const QRectF &r, const std::function<void(const QRectF &)> &item, int cols,
          int rows)
{
    const QRectF t(r.left() + 4, r.bottom() - r.height() * 0.2, r.width() - 8, r.height() * 0.16);
    Kit::shape(p, t, QColor(0xb9, 0xbd, 0xc2), 2.5, 5);
    // Keeps 8 units free at either side. Three columns in a width of 160 give cells of 48, and
    // since an item gets 4 less than its cell, it is 44 wide.
    const double cw = (r.width() - 16) / cols;
    const double ch = (r.height() * 0.82) / rows;
    // Rows run from top to bottom and follow each other at 0.78 of a cell's height, so a lower row
    // overlaps the one above and has to be painted after it.
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const double shift = (rows - 1 - row) * cw * 0.15;
            item(QRectF(r.left() + 8 + col * cw + shift * (row % 2 ? 1 : 0),
                        r.top() + row * ch * 0.78 + 4, cw - 4, ch));
        }
}

void roll(QPainter &p, const QRectF &r)
{
    // The ellipse keeps clear of the top fifth of the cell, and the pale streak is placed relative
    // to the ellipse, so it follows when the roll is resized.
    const QRectF b(r.left() + 3, r.top() + r.height() * 0.2, r.width() - 6, r.height() * 0.75);
    Kit::ellipse(p, b, QColor(0xe2, 0xa8, 0x5a), 2.2);
    Kit::line(p, QPointF(b.left() + b.width() * 0.3, b.top() + b.height() * 0.35),
              QPointF(b.right() - b.width() * 0.3, b.top() + b.height() * 0.3),
              QColor(0xf6, 0xd7, 0xa0), 3);
}

// The paper cup comes first and the dome is painted over its upper edge: the cup starts at half
// height while the dome reaches down to 0.63.
void muffin(QPainter &p, const QRectF &r)
{
    QPainterPath cup;
    cup.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.5);
    cup.lineTo(r.right() - r.width() * 0.12, r.top() + r.height() * 0.5);
    cup.lineTo(r.right() - r.width() * 0.22, r.bottom());
    cup.lineTo(r.left() + r.width() * 0.22, r.bottom());
    cup.closeSubpath();
    Kit::shape(p, cup, QColor(0x7d, 0xa9, 0xd4), 2);
    p.save();
    // Keeps the pleats inside the slanted sides of the cup.
    p.setClipPath(cup);
    // The pleats are spaced 0.12 of the width apart at the top but 0.10 at the bottom, so they
    // draw together in step with the narrowing cup.
    for (int i = 0; i < 6; ++i)
        Kit::line(p, QPointF(r.left() + r.width() * (0.2 + i * 0.12), r.top() + r.height() * 0.5),
                  QPointF(r.left() + r.width() * (0.25 + i * 0.1), r.bottom()),
                  Kit::darker(QColor(0x7d, 0xa9, 0xd4), 0.2), 1.5);
    p.restore();
    QPainterPath top;
    top.addEllipse(QRectF(r.left() + r.width() * 0.04, r.top() + r.height() * 0.08,
                          r.width() * 0.92, r.height() * 0.55));
    Kit::shape(p, top, QColor(0xd9, 0xa0, 0x5c), 2);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x3c, 0x8c));
    // The remainders scatter the berries while giving the same picture on every run. For x, `i *
    // 37 % 60` yields 0, 37, 14, 51 and 28, so the berries sit at 0.22, 0.59, 0.36, 0.73 and 0.50
    // of the width. Both radii come from the width, which keeps the dots round in a cell of any
    // shape.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(r.left() + r.width() * (0.22 + (i * 37 % 60) / 100.0),
                              r.top() + r.height() * (0.22 + (i * 23 % 30) / 100.0)),
                      r.width() * 0.06, r.width() * 0.06);
    p.restore();
}

// A book standing up, seen from the front, with a picture on its cover.
void book(QPainter &p, const QRectF &r, const QColor &cover,
          const std::function<void(const QRectF &)> &picture = {})
{
    // All parts of the cover are measured from this rectangle rather than from `r`. The margin at
    // the right leaves room for the pages, which stick out by 6 units.
    const QRectF b(r.left() + r.width() * 0.1, r.top() + r.height() * 0.04, r.width() * 0.8,
                   r.height() * 0.92);
    Kit::soft_shadow(p, QRectF(b.left() - 6, b.bottom() - 10, b.width() + 20, 18), 0.3);
    // The pages are the same rectangle moved right and down and painted before the cover, so only
    // a thin edge of paper stays visible.
    Kit::shape(p, QRectF(b.left() + 6, b.top() + 4, b.width(), b.height()), PAPER, 2.5, 4);
    Kit::shape(p, b, cover, 2.5, 4);
    // The darker spine strip starts 2 units inside the cover so that it doesn't paint over the
    // outline.
    p.fillRect(QRectF(b.left() + 2, b.top() + 2, b.width() * 0.1, b.height() - 4),
               Kit::darker(cover, 0.2));
    Kit::shape(p,
               QRectF(b.left() + b.width() * 0.22, b.top() + b.height() * 0.1, b.width() * 0.66,
                      b.height() * 0.12),
               Kit::lighter(cover, 0.6), 1.5, 3);
    const QRectF pic(b.left() + b.width() * 0.22, b.top() + b.height() * 0.32, b.width() * 0.66,
                     b.height() * 0.48);
    // The default argument is an empty function, and calling one throws `std::bad_function_call`,
    // so a book without a picture also skips the picture panel.
    if (picture) {
        Kit::shape(p, pic, Kit::lighter(cover, 0.75), 1.8, 4);
        p.save();
        // Callbacks may draw past the panel, as the hill in `little_landscape` does with its
        // outline. The clip cuts that off, and the restore removes it again for the caller.
        p.setClipRect(pic);
        picture(pic);
        p.restore();
    }
}

// Fills `r` with sky and lays one hill across the bottom. The curve starts at 0.65 and ends at
// 0.70 of the height with its control point at 0.40, which puts the crest near 0.54. The hill's
// sides run along the edges of `r`, so the caller's clip trims their outline.
void little_landscape(QPainter &p, const QRectF &r, const QColor &sky, const QColor &ground)
{
    Kit::gradient(p, r, sky, Kit::lighter(sky, 0.5));
    QPainterPath hill;
    hill.moveTo(r.left(), r.bottom());
    hill.lineTo(r.left(), r.top() + r.height() * 0.65);
    hill.quadTo(r.center().x(), r.top() + r.height() * 0.4, r.right(), r.top() + r.height() * 0.7);
    hill.lineTo(r.right(), r.bottom());
    hill.closeSubpath();
    Kit::shape(p, hill, ground, 1.5);
}

// Draws three panels side by side, each with its own shade, while the roads are laid out across
// the whole map and repeated for every panel under that panel's clip. In this way a road passes
// over a fold without a break.
void folded_map(QPainter &p, const QRectF &r, const QColor &base, const QColor &roads)
{
    const int panels = 3;
    const double w = r.width() / panels;
    for (int i = 0; i < panels; ++i) {
        QPolygonF poly;
        const double skew = (i % 2 ? 1 : -1) * r.height() * 0.04;
        // The top corners alternate between 0 and 0.04 of the height, and neighbours agree on the
        // corner they share: panel 0 ends at 0 where panel 1 begins, and panel 1 ends at 0.04
        // where panel 2 begins. Changing one branch means changing its partner.
        poly << QPointF(r.left() + i * w, r.top() + (i % 2 ? 0 : r.height() * 0.04))
             << QPointF(r.left() + (i + 1) * w, r.top() + (i % 2 ? r.height() * 0.04 : 0))
             << QPointF(r.left() + (i + 1) * w, r.bottom() + skew * 0)
             << QPointF(r.left() + i * w, r.bottom() - r.height() * 0.04);
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        const QColor c = i % 2 ? Kit::darker(base, 0.08) : base;
        Kit::shape(p, path, c, 2.2);
        p.save();
        // Without the clip, the roads drawn for one panel would run over its neighbours, and the
        // next panel would then cover part of them again.
        p.setClipPath(path);
        // Roads get thicker with the map but never fall below 2 units. The floor takes effect at
        // heights under about 57, and a map 100 high gets 3.5.
        p.setPen(QPen(roads, std::max(2.0, r.height() * 0.035)));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.35),
                   QPointF(r.right(), r.top() + r.height() * 0.55));
        p.drawLine(QPointF(r.left() + r.width() * 0.3, r.top()),
                   QPointF(r.left() + r.width() * 0.45, r.bottom()));
        p.drawLine(QPointF(r.left() + r.width() * 0.7, r.top()),
                   QPointF(r.left() + r.width() * 0.62, r.bottom()));
        p.setPen(QPen(Kit::lighter(base, 0.5), std::max(1.5, r.height() * 0.02)));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.8),
                   QPointF(r.right(), r.top() + r.height() * 0.2));
        p.restore();
    }
    // The marker is painted after the loop so that no panel covers it. Width and height both come
    // from the map's height, which keeps it a circle.
    Kit::ellipse(p,
                 QRectF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.3, r.height() * 0.12,
                        r.height() * 0.12),
                 QColor(0xd9, 0x4c, 0x3d), 1.5);
}

// A bucket of cut flowers; `head` paints one bloom centred at a point with a size.
void bucket(QPainter &p, const QRectF &r, int stems,
            const std::function<void(QPointF, double)> &head)
{
    const QRectF pail(r.left() + r.width() * 0.18, r.top() + r.height() * 0.62, r.width() * 0.64,
                      r.height() * 0.36);
    // The bloom size shrinks as stems are added, and it is capped by height. Five stems in a 100
    // by 160 rectangle give min(100 / 4.1, 25.6), about 24.4.
    const double bloom = std::min(r.width() / (stems * 0.62 + 1), r.height() * 0.16);
    const QColor stem(0x4f, 0x8a, 0x45);
    for (int i = 0; i < stems; ++i) {
        // Position of the stem from 0 at the left to 1 at the right. A single stem is placed in
        // the middle by hand, because the formula would divide zero by zero.
        const double t = stems == 1 ? 0.5 : double(i) / (stems - 1);
        // The feet crowd into the middle 40% of the pail and start 6 units below its rim, where
        // the pail painted later hides them.
        const QPointF base(pail.left() + pail.width() * (0.3 + 0.4 * t), pail.top() + 6);
        // The heads fan out over the full width, held 0.9 of a bloom from the sides and the top so
        // that they fit in `r`. Every second stem is 0.12 of the height lower, and the outermost
        // ones drop by up to another 0.05, which rounds off the bunch.
        const QPointF top(r.left() + bloom * 0.9 + (r.width() - bloom * 1.8) * t,
                          r.top() + bloom * 0.9 + (i % 2) * r.height() * 0.12 +
                              std::abs(t - 0.5) * r.height() * 0.1);
        Kit::line(p, base, top, INK, 5);
        Kit::line(p, base, top, stem, 3);
        QPainterPath leaf;
        const QPointF mid = (base + top) / 2;
        leaf.moveTo(mid);
        // The sign turns the leaf outwards, to the left in the left half and to the right
        // otherwise. A stem exactly in the middle counts as right.
        leaf.quadTo(mid + QPointF((t < 0.5 ? -1 : 1) * bloom * 0.8, -bloom * 0.1),
                    mid + QPointF((t < 0.5 ? -1 : 1) * bloom * 0.9, -bloom * 0.7));
        leaf.quadTo(mid + QPointF((t < 0.5 ? -1 : 1) * bloom * 0.2, -bloom * 0.4), mid);
        Kit::shape(p, leaf, Kit::lighter(stem, 0.1), 1.8);
        // Comes last for this stem so that the bloom covers the stem's tip. Later stems may still
        // pass in front of earlier blooms.
        head(top, bloom);
    }
    QPainterPath b;
    b.moveTo(pail.topLeft());
    b.lineTo(pail.topRight());
    b.lineTo(pail.right() - pail.width() * 0.1, pail.bottom());
    b.lineTo(pail.left() + pail.width() * 0.1, pail.bottom());
    b.closeSubpath();
    Kit::shape(p, b, QColor(0x9a, 0xa7, 0xb0), 2.5);
    Kit::shade_right(p, b, pail.center().x() + pail.width() * 0.15, QColor(0x9a, 0xa7, 0xb0), 0.15);
    // The rim is 3 units wider than the pail on both sides and hides the line where the stems
    // disappear.
    Kit::shape(p, QRectF(pail.left() - 3, pail.top() - 4, pail.width() + 6, 9),
               QColor(0xb8, 0xc2, 0xc9), 2, 4);
}

// Draws a cup with three points around `c`. Every point and control point lies within 0.5 of `s`
// from the centre, so the bloom stays inside a square of side `s`, which `bucket` counts on when
// it holds heads 0.9 of a bloom away from the edges.
void tulip(QPainter &p, QPointF c, double s)
{
    QPainterPath t;
    t.moveTo(c.x() - s * 0.42, c.y() - s * 0.35);
    t.lineTo(c.x() - s * 0.18, c.y() - s * 0.05);
    t.lineTo(c.x(), c.y() - s * 0.42);
    t.lineTo(c.x() + s * 0.18, c.y() - s * 0.05);
    t.lineTo(c.x() + s * 0.42, c.y() - s * 0.35);
    t.quadTo(c.x() + s * 0.5, c.y() + s * 0.45, c.x(), c.y() + s * 0.45);
    t.quadTo(c.x() - s * 0.5, c.y() + s * 0.45, c.x() - s * 0.42, c.y() - s * 0.35);
    t.closeSubpath();
    Kit::shape(p, t, QColor(0xf3, 0xc6, 0x3a), 2);
    Kit::shade_right(p, t, c.x() + s * 0.1, QColor(0xf3, 0xc6, 0x3a), 0.12);
}

// A filled disc with two open arcs that suggest folded petals. `rose_bush` uses it as well as
// `bucket`, so it has to work at any size and may not assume a stem.
void rose(QPainter &p, QPointF c, double s)
{
    const QColor red(0xcf, 0x3b, 0x3f);
    Kit::ellipse(p, QRectF(c.x() - s * 0.45, c.y() - s * 0.4, s * 0.9, s * 0.82), red, 2);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Kit::darker(red, 0.35), 1.8));
    // Qt measures arcs in sixteenths of a degree, hence the factor 16. Both arcs sweep 250 degrees
    // but start at 30 and 200, so their gaps face different ways and the pair reads as a spiral.
    p.drawArc(QRectF(c.x() - s * 0.28, c.y() - s * 0.25, s * 0.56, s * 0.5), 30 * 16, 250 * 16);
    p.drawArc(QRectF(c.x() - s * 0.14, c.y() - s * 0.12, s * 0.28, s * 0.25), 200 * 16, 250 * 16);
    p.restore();
}

// Ten petals at 36 degrees make the full circle. They start 0.14 of `s` from the centre, and the
// yellow disc with a radius of 0.17 is painted afterwards to cover their inner ends.
void daisy(QPainter &p, QPointF c, double s)
{
    for (int i = 0; i < 10; ++i) {
        p.save();
        // The origin moves to the flower's centre before the rotation, so the petals turn about
        // the flower and not about the canvas corner.
        p.translate(c);
        p.rotate(36.0 * i);
        Kit::ellipse(p, QRectF(-s * 0.1, -s * 0.52, s * 0.2, s * 0.38), QColor(0xfb, 0xfa, 0xf4),
                     1.4);
        p.restore();
    }
    Kit::ellipse(p, QRectF(c.x() - s * 0.17, c.y() - s * 0.17, s * 0.34, s * 0.34),
                 QColor(0xf2, 0xb8, 0x2f), 1.5);
}

// Paints the stand and its top board, then the exhibit, then a translucent pane, so that the
// exhibit is seen through the glass.
void glass_case(QPainter &p, const QRectF &r, const std::function<void(const QRectF &)> &inside)
{
    const QRectF stand(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55, r.width() * 0.6,
                       r.height() * 0.43);
    Kit::shape(p, stand, QColor(0x6e, 0x4a, 0x32), 2.5, 3);
    Kit::shape(p, QRectF(stand.left() - 8, stand.top() - 8, stand.width() + 16, 12),
               Kit::darker(QColor(0x6e, 0x4a, 0x32), 0.1), 2.5, 3);
    const QRectF glass(r.left() + r.width() * 0.08, r.top() + r.height() * 0.04, r.width() * 0.84,
                       r.height() * 0.5);
    // The exhibit gets 12% of free space at the sides and the top but 5% below, so that it appears
    // to rest near the bottom of the case.
    inside(glass.adjusted(glass.width() * 0.12, glass.height() * 0.12, -glass.width() * 0.12,
                          -glass.height() * 0.05));
    p.save();
    // An alpha of 60 tints the exhibit without hiding it. This has to follow the call to `inside`.
    p.setBrush(QColor(200, 230, 240, 60));
    p.setPen(QPen(INK, 2.5));
    p.drawRoundedRect(glass, 4, 4);
    // The glint uses fixed offsets from the corner and doesn't grow with the case.
    p.setPen(QPen(QColor(255, 255, 255, 150), 5));
    p.drawLine(glass.topLeft() + QPointF(14, 30), glass.topLeft() + QPointF(40, 8));
    p.restore();
}

// Works in a square cut from the middle of `r`, sized by its shorter side, so the dial is round in
// any rectangle. The loop on top rises 0.12 of that side above the square. In `glass_case` it
// still fits, because the exhibit area leaves 12% of the pane's height free above it.
void compass(QPainter &p, const QRectF &r)
{
    const double s = std::min(r.width(), r.height());
    const QRectF c(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    Kit::ellipse(p, c, BRASS, 3);
    Kit::ellipse(p, c.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), QColor(0xfb, 0xf3, 0xdc), 2);
    // The two needle halves are triangles that share the same base through the centre, red upwards
    // and blue downwards. The small hub painted later covers the joint.
    QPainterPath n;
    n.moveTo(c.center() + QPointF(0, -s * 0.36));
    n.lineTo(c.center() + QPointF(s * 0.08, 0));
    n.lineTo(c.center() + QPointF(-s * 0.08, 0));
    n.closeSubpath();
    Kit::shape(p, n, QColor(0xcf, 0x3b, 0x3f), 1.5);
    QPainterPath sth;
    sth.moveTo(c.center() + QPointF(0, s * 0.36));
    sth.lineTo(c.center() + QPointF(s * 0.08, 0));
    sth.lineTo(c.center() + QPointF(-s * 0.08, 0));
    sth.closeSubpath();
    Kit::shape(p, sth, QColor(0x4f, 0x6f, 0x96), 1.5);
    Kit::ellipse(p, QRectF(c.center().x() - 4, c.center().y() - 4, 8, 8), BRASS, 1.5);
    Kit::ellipse(p, QRectF(c.center().x() - s * 0.08, c.top() - s * 0.12, s * 0.16, s * 0.16),
                 BRASS, 2);
}

void picture_frame(QPainter &p, const QRectF &r, const QColor &frame,
                   const std::function<void(const QRectF &)> &art)
{
    // The shadow is the frame's own rectangle moved right and down. It must come before the frame,
    // which covers all but the part that sticks out.
    Kit::soft_shadow(p, r.translated(6, 8), 0.25, false);
    Kit::shape(p, r, frame, 3, 3);
    // All four margins come from the width, which makes the moulding equally thick on every side
    // even in a tall frame. The height must be more than a fifth of the width for any opening to
    // remain.
    const QRectF inner =
        r.adjusted(r.width() * 0.1, r.width() * 0.1, -r.width() * 0.1, -r.width() * 0.1);
    Kit::shape(p, inner, PAPER, 2, 0);
    p.save();
    // Keeps the drawing off the moulding, whatever the callback paints.
    p.setClipRect(inner);
    art(inner);
    p.restore();
}

// Builds a lobed leaf from two mirrored halves that both start and end on the centre line. The
// midrib is drawn along that line afterwards and covers the place where they meet.
void oak_leaf_drawing(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    const double h = r.height() * 0.8, w = r.width() * 0.55;
    QPainterPath leaf;
    leaf.moveTo(c.x(), c.y() + h / 2);
    // The factor 1 or -1 mirrors the x offsets, so both halves come from the same numbers and
    // cannot drift apart.
    for (int side : {1, -1}) {
        leaf.moveTo(c.x(), c.y() + h * 0.42);
        for (int k = 0; k < 4; ++k) {
            // Steps from the base to the tip at 0.30, 0.08, -0.14 and -0.36 of `h` around the
            // centre. Each curve swings out to a control point at 0.55 or 0.65 of `w` and returns
            // to 0.25, which makes one lobe.
            const double y = c.y() + h * 0.3 - k * h * 0.22;
            leaf.quadTo(c.x() + side * w * (0.55 + 0.1 * (k % 2)), y + h * 0.05,
                        c.x() + side * w * 0.25, y - h * 0.06);
        }
        leaf.quadTo(c.x() + side * w * 0.2, c.y() - h * 0.5, c.x(), c.y() - h * 0.48);
    }
    Kit::shape(p, leaf, QColor(0x8d, 0xa8, 0x5a), 2);
    Kit::line(p, QPointF(c.x(), c.y() + h * 0.5), QPointF(c.x(), c.y() - h * 0.42),
              QColor(0x6e, 0x5a, 0x32), 2);
    // Three pairs of side veins that rise outwards. They use the same spacing of 0.22 of `h` as
    // the lobes, so changing one spacing calls for changing the other.
    for (int k = 0; k < 3; ++k)
        for (int side : {1, -1})
            Kit::line(p, QPointF(c.x(), c.y() + h * 0.2 - k * h * 0.22),
                      QPointF(c.x() + side * w * 0.35, c.y() + h * 0.1 - k * h * 0.22),
                      QColor(0x6e, 0x5a, 0x32), 1.4);
}

// The outline runs down the right side and up the left with mirrored offsets about `cx`: 0.18 of
// the width at the neck, 0.40 at the shoulder and 0.22 at the foot. An offset changed on one side
// has to be changed on the other too.
void vase(QPainter &p, const QRectF &r)
{
    const double cx = r.center().x();
    QPainterPath v;
    v.moveTo(cx - r.width() * 0.18, r.top() + 6);
    v.lineTo(cx + r.width() * 0.18, r.top() + 6);
    v.quadTo(cx + r.width() * 0.12, r.top() + r.height() * 0.25, cx + r.width() * 0.4,
             r.top() + r.height() * 0.55);
    v.quadTo(cx + r.width() * 0.48, r.bottom() - r.height() * 0.1, cx + r.width() * 0.22,
             r.bottom() - 4);
    v.lineTo(cx - r.width() * 0.22, r.bottom() - 4);
    v.quadTo(cx - r.width() * 0.48, r.bottom() - r.height() * 0.1, cx - r.width() * 0.4,
             r.top() + r.height() * 0.55);
    v.quadTo(cx - r.width() * 0.12, r.top() + r.height() * 0.25, cx - r.width() * 0.18,
             r.top() + 6);
    v.closeSubpath();
    const QColor glaze(0x5e, 0x9a, 0xb8);
    Kit::shape(p, v, glaze, 2.5);
    Kit::shade_right(p, v, cx + r.width() * 0.12, glaze, 0.16);
    p.save();
    // The band and the arches are drawn wider than the body, and the clip trims them to its curve.
    p.setClipPath(v);
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.55, r.width(), r.height() * 0.08),
               QColor(0xf4, 0xe6, 0xc8));
    p.setPen(QPen(QColor(0x2f, 0x55, 0x7a), 3));
    // Five upper half circles, 0.2 of the width across and 0.22 apart. Angles are in sixteenths of
    // a degree, so `180 * 16` is half a turn.
    for (int i = 0; i < 5; ++i)
        p.drawArc(QRectF(r.left() + i * r.width() * 0.22 - 4, r.top() + r.height() * 0.66,
                         r.width() * 0.2, r.height() * 0.14),
                  0, 180 * 16);
    p.restore();
    // The mouth is painted last. It is 0.40 of the width across against 0.36 for the neck, so it
    // covers the straight top edge of the outline.
    Kit::ellipse(p, QRectF(cx - r.width() * 0.2, r.top() + 2, r.width() * 0.4, 10),
                 Kit::darker(glaze, 0.25), 2);
}

void garden_postcard(QPainter &p, const QRectF &r)
{
    const QRectF card = r.adjusted(6, 6, -6, -6);
    Kit::soft_shadow(p, card.translated(6, 8), 0.25, false);
    Kit::shape(p, card, PAPER, 2.5, 4);
    // The margin of 34 at the bottom leaves a strip for the written line and the red block in the
    // corner.
    const QRectF pic = card.adjusted(12, 12, -12, -34);
    Kit::gradient(p, pic, QColor(0x9c, 0xcf, 0xe3), QColor(0xd9, 0xee, 0xf0));
    p.save();
    p.setClipRect(pic);
    // The lawn is wider than the picture and reaches far below it, so the clip removes its side
    // and bottom outlines and just the horizon stays.
    Kit::shape(
        p, QRectF(pic.left() - 10, pic.top() + pic.height() * 0.6, pic.width() + 20, pic.height()),
        QColor(0x84, 0xb8, 0x5e), 1.5);
    // Nine flowers from 0.08 to 0.92 of the width. The same `i % 3` chooses both height and
    // colour, so the flowers at one height share one colour.
    for (int i = 0; i < 9; ++i) {
        const QPointF c(pic.left() + pic.width() * (0.08 + i * 0.105),
                        pic.top() + pic.height() * (0.75 + (i % 3) * 0.06));
        const QColor colors[] = {QColor(0xe0, 0x5a, 0x6a), QColor(0xf3, 0xc6, 0x3a),
                                 QColor(0xfb, 0xfa, 0xf4)};
        Kit::ellipse(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), colors[i % 3], 1.5);
    }
    Kit::ellipse(p,
                 QRectF(pic.left() + pic.width() * 0.62, pic.top() + pic.height() * 0.12,
                        pic.width() * 0.28, pic.height() * 0.45),
                 QColor(0x5b, 0x8c, 0x5a), 1.5);
    // Painted after the crown, so the trunk shows in front of the leaves from half the picture's
    // height down to 0.7.
    Kit::shape(p,
               QRectF(pic.left() + pic.width() * 0.74, pic.top() + pic.height() * 0.5, 8,
                      pic.height() * 0.2),
               QColor(0x7a, 0x5a, 0x40), 1.5);
    Kit::ellipse(p, QRectF(pic.left() + 14, pic.top() + 10, 26, 26), QColor(0xf6, 0xd2, 0x6a), 1.5);
    p.restore();
    Kit::line(p, QPointF(card.left() + 20, card.bottom() - 18),
              QPointF(card.left() + card.width() * 0.55, card.bottom() - 18),
              QColor(0x9a, 0x8a, 0x70), 3);
    // 22 units high and ending 8 above the card's edge, which fits in the strip of 34 left free
    // below the picture.
    Kit::shape(p, QRectF(card.right() - 40, card.bottom() - 30, 26, 22), QColor(0xd9, 0x4c, 0x3d),
               1.5, 2);
}

void envelope(QPainter &p, const QRectF &r, const QColor &c)
{
    const QRectF e(r.left() + 4, r.top() + r.height() * 0.15, r.width() - 8, r.height() * 0.7);
    Kit::soft_shadow(p, e.translated(5, 7), 0.25, false);
    Kit::shape(p, e, c, 2.5, 3);
    p.save();
    p.setPen(QPen(Kit::darker(c, 0.3), 2));
    // The two flap lines meet in the middle at 0.55 of the height. The seal is centred on that
    // same point and painted last, so it hides the tip.
    p.drawLine(e.topLeft(), QPointF(e.center().x(), e.top() + e.height() * 0.55));
    p.drawLine(e.topRight(), QPointF(e.center().x(), e.top() + e.height() * 0.55));
    // The lower seams end where they almost touch the flap: at 0.4 of the width the flap line is
    // at 0.44 of the height, and the seam stops at 0.45.
    p.drawLine(e.bottomLeft(), QPointF(e.left() + e.width() * 0.4, e.top() + e.height() * 0.45));
    p.drawLine(e.bottomRight(), QPointF(e.right() - e.width() * 0.4, e.top() + e.height() * 0.45));
    p.restore();
    Kit::ellipse(p, QRectF(e.center().x() - 9, e.top() + e.height() * 0.55 - 9, 18, 18),
                 QColor(0xe6, 0xb4, 0x22), 1.5);
}

void parcel(QPainter &p, const QRectF &r)
{
    const QColor kraft(0xc8, 0x9e, 0x6c);
    const QRectF top(r.left() + 6, r.top() + r.height() * 0.08, r.width() - 12, r.height() * 0.3);
    // The front begins at the bottom of the lid area, so both faces share one edge and the box
    // shows no gap at any height.
    const QRectF front(r.left() + 6, top.bottom(), r.width() - 12, r.height() * 0.55);
    Kit::soft_shadow(p, front.translated(6, 10), 0.25, false);
    QPainterPath lid;
    // Both slanted edges move 16 units sideways, which turns the lid into a parallelogram and
    // gives the box its depth.
    lid.moveTo(top.left() + 16, top.top());
    lid.lineTo(top.right(), top.top());
    lid.lineTo(top.right() - 16, top.bottom());
    lid.lineTo(top.left(), top.bottom());
    lid.closeSubpath();
    Kit::shape(p, lid, Kit::lighter(kraft, 0.15), 2.5);
    Kit::shape(p, front, kraft, 2.5);
    // The ribbon runs on the front face alone. The label is painted later and may cover part of
    // it.
    Kit::line(p, QPointF(front.center().x(), front.top()),
              QPointF(front.center().x(), front.bottom()), QColor(0xd9, 0x4c, 0x3d), 5);
    Kit::line(p, QPointF(front.left(), front.center().y()),
              QPointF(front.right(), front.center().y()), QColor(0xd9, 0x4c, 0x3d), 5);
    // The padding shows as little bubbles on a label.
    Kit::shape(
        p, QRectF(front.left() + 10, front.top() + 8, front.width() * 0.32, front.height() * 0.32),
        PAPER, 1.8, 2);
    // Bubbles 9 wide at steps of 12 leave gaps of 3, and the last one ends 11 units before the
    // right edge.
    for (int i = 0; i < 3; ++i)
        Kit::ellipse(p, QRectF(front.right() - 44 + i * 12, front.bottom() - 16, 9, 9),
                     Kit::lighter(kraft, 0.4), 1);
}

void helmet(QPainter &p, const QRectF &r, const QColor &c)
{
    // This is the full ellipse the dome is cut from, and its lower half is never drawn. It is 1.2
    // times as high as `r` and starts at 0.1, so its centre line, the helmet's rim, is at 0.7 of
    // the height.
    const QRectF d(r.left() + r.width() * 0.06, r.top() + r.height() * 0.1, r.width() * 0.88,
                   r.height() * 1.2);
    QPainterPath dome;
    dome.moveTo(d.left(), d.center().y());
    // Starts at the left end of the ellipse, the point already set by `moveTo`, and sweeps 180
    // degrees clockwise over the top to the right end. Qt counts positive angles
    // counter-clockwise, hence the minus sign.
    dome.arcTo(d, 180, -180);
    dome.quadTo(d.right() - d.width() * 0.1, d.center().y() + r.height() * 0.18, d.center().x(),
                d.center().y() + r.height() * 0.12);
    dome.quadTo(d.left() + d.width() * 0.05, d.center().y() + r.height() * 0.12, d.left(),
                d.center().y());
    dome.closeSubpath();
    Kit::shape(p, dome, c, 2.5);
    Kit::shade_right(p, dome, d.center().x() + d.width() * 0.2, c, 0.15);
    for (int i = 0; i < 3; ++i) {
        const QRectF v(d.left() + d.width() * (0.25 + i * 0.18), d.top() + d.height() * 0.14,
                       d.width() * 0.1, d.height() * 0.2);
        Kit::shape(p, v, Kit::darker(c, 0.4), 1.5, 4);
    }
    Kit::line(p, QPointF(d.left() + 10, d.center().y() - 2),
              QPointF(d.right() - 10, d.center().y() - 2), Kit::lighter(c, 0.5), 3);
    // The strap hangs from just under the rim and stops 4 units above the bottom of `r`.
    Kit::line(p, QPointF(d.left() + d.width() * 0.3, d.center().y() + r.height() * 0.08),
              QPointF(d.left() + d.width() * 0.45, r.bottom() - 4), Kit::INK, 3);
}

// A scarf hanging from a hook: the folded loop and two ends with a fringe.
void scarf(QPainter &p, const QRectF &r, const QColor &c, int pattern, const QColor &second = {})
{
    // `pattern` chooses the surface: 1 gives horizontal stripes, 2 gives a check, and other values
    // leave the scarf plain. `second` is read for 1 and 2 alone, so a plain scarf can omit it.
    const double cx = r.center().x();
    Kit::ellipse(p, QRectF(cx - 5, r.top() + 1, 10, 10), QColor(0xb9, 0xbd, 0xc2), 1.8);
    QPainterPath s;
    // Half the spread of the hanging ends. The sides bulge towards control points at 1.1 times
    // this value, or 0.46 of the width from the centre, so the cloth stays inside `r`.
    const double w = r.width() * 0.42;
    // One closed outline covers both ends: down the left side, up the inner edge to the fork below
    // the hook, down again and back up the right side. The right end hangs 6 units lower than the
    // left.
    s.moveTo(cx - w * 0.3, r.top() + 8);
    s.quadTo(cx - w * 1.1, r.top() + r.height() * 0.3, cx - w, r.bottom() - 10);
    s.lineTo(cx - w * 0.05, r.bottom() - 14);
    s.quadTo(cx - w * 0.2, r.top() + r.height() * 0.4, cx, r.top() + 14);
    s.quadTo(cx + w * 0.2, r.top() + r.height() * 0.4, cx + w * 0.15, r.bottom() - 4);
    s.lineTo(cx + w, r.bottom() - 8);
    s.quadTo(cx + w * 1.1, r.top() + r.height() * 0.3, cx + w * 0.3, r.top() + 8);
    s.closeSubpath();
    Kit::shape(p, s, c, 2.5);
    p.save();
    p.setClipPath(s);
    if (pattern == 1) {
        // Stripes repeat at a seventh of the height and are a sixteenth thick. A scarf 140 high
        // has one every 20 units, 8.75 thick.
        for (double y = r.top() + 18; y < r.bottom(); y += r.height() / 7)
            p.fillRect(QRectF(r.left(), y, r.width(), r.height() / 16), second);
    } else if (pattern == 2) {
        // Bands and gaps have equal width, at least 10 units. The bands are translucent, so where
        // the vertical and horizontal ones cross the colour is stronger, which makes the check.
        const double step = std::max(10.0, r.width() / 7);
        for (double x = r.left(); x < r.right(); x += step * 2)
            p.fillRect(QRectF(x, r.top(), step, r.height()), Kit::with_alpha(second, 0.55));
        for (double y = r.top(); y < r.bottom(); y += step * 2)
            p.fillRect(QRectF(r.left(), y, r.width(), step), Kit::with_alpha(second, 0.55));
    }
    Kit::shade_right(p, s, cx + w * 0.1, c, 0.1);
    p.restore();
    // The pattern and the shading were painted over the inner half of the outline, so it is
    // stroked again once the clip is removed.
    p.save();
    p.setPen(QPen(Kit::INK, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    p.restore();
    for (int end : {-1, 1}) {
        // These ends repeat the lower corners of the outline above, so the fringe has to be moved
        // whenever the outline changes.
        const double x0 = end < 0 ? cx - w : cx + w * 0.15;
        const double x1 = end < 0 ? cx - w * 0.05 : cx + w;
        // The lower edges slope, and the fringe starts at their mean height: 10 and 14 units above
        // the bottom give 12 on the left, 4 and 8 give 6 on the right.
        const double y = r.bottom() - (end < 0 ? 12 : 6);
        // Five strands with one at either corner. A strand is 8 long unless it would leave `r`: on
        // the right it starts 6 above the bottom and is cut off 1 above it, which leaves 5.
        for (int k = 0; k <= 4; ++k) {
            const double x = x0 + (x1 - x0) * k / 4;
            Kit::line(p, QPointF(x, y), QPointF(x, std::min(r.bottom() - 1, y + 8)),
                      Kit::darker(c, 0.2), 2);
        }
    }
}

void leaflet(QPainter &p, const QRectF &r)
{
    const double w = r.width() / 3;
    const QColor colors[] = {QColor(0xf6, 0xef, 0xe0), QColor(0xe9, 0xdf, 0xcb),
                             QColor(0xf6, 0xef, 0xe0)};
    for (int i = 0; i < 3; ++i) {
        QPolygonF poly;
        // The corners switch between 2 and 6 units so that neighbouring panels agree at each fold.
        // Panel 0 ends at 6 where panel 1 starts at 6, and panel 1 ends at 2 where panel 2 starts
        // at 2, at the top and bottom alike.
        poly << QPointF(r.left() + i * w, r.top() + (i == 1 ? 6 : 2))
             << QPointF(r.left() + (i + 1) * w, r.top() + (i == 1 ? 2 : 6))
             << QPointF(r.left() + (i + 1) * w, r.bottom() - (i == 1 ? 2 : 6))
             << QPointF(r.left() + i * w, r.bottom() - (i == 1 ? 6 : 2));
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        Kit::shape(p, path, colors[i], 2);
    }
    Kit::shape(p, QRectF(r.left() + w + 5, r.top() + 12, w - 10, r.height() * 0.3),
               QColor(0x67, 0x4e, 0xa7), 1.2);
    // Lines of text on the two outer panels, at fixed offsets of 16, 26, 36 and 46 from the top.
    // They don't scale, so a taller leaflet gets more blank paper rather than more lines.
    for (int k = 0; k < 4; ++k) {
        Kit::line(p, QPointF(r.left() + 5, r.top() + 16 + k * 10),
                  QPointF(r.left() + w - 5, r.top() + 16 + k * 10), QColor(0x9a, 0x8a, 0x70), 2);
        Kit::line(p, QPointF(r.left() + 2 * w + 5, r.top() + 16 + k * 10),
                  QPointF(r.right() - 5, r.top() + 16 + k * 10), QColor(0x9a, 0x8a, 0x70), 2);
    }
}

void wall_clock(QPainter &p, const QRectF &r)
{
    const QRectF c = r.adjusted(6, 6, -6, -6);
    Kit::soft_shadow(p, c.translated(5, 7), 0.25);
    Kit::ellipse(p, c, QColor(0x6e, 0x4a, 0x32), 3);
    const QRectF face = c.adjusted(10, 10, -10, -10);
    Kit::ellipse(p, face, QColor(0xfb, 0xf6, 0xe8), 2);
    for (int i = 0; i < 12; ++i) {
        // Sine for x and negative cosine for y put mark 0 at the top and go clockwise, because y
        // grows downwards. Mark 3 gets the direction (1, 0), which points right.
        const double a = qDegreesToRadians(30.0 * i);
        const QPointF d(std::sin(a), -std::cos(a));
        // All marks start at 0.40 of the face's width. Ordinary ones go outwards to 0.44, while
        // those at the quarters go inwards to 0.36 and are thicker. Lengths use the width in both
        // directions, so `r` should be close to square.
        Kit::line(p, face.center() + d * face.width() * 0.4,
                  face.center() + d * face.width() * (i % 3 ? 0.44 : 0.36), Kit::INK,
                  i % 3 ? 2 : 3.5);
    }
    // The hands are fixed offsets, so the clock shows the same picture on every run. The red hub
    // painted after them covers the point where they start.
    Kit::line(p, face.center(), face.center() + QPointF(face.width() * 0.22, -face.width() * 0.1),
              Kit::INK, 4);
    Kit::line(p, face.center(), face.center() + QPointF(-face.width() * 0.05, -face.width() * 0.36),
              Kit::INK, 3);
    Kit::ellipse(p, QRectF(face.center().x() - 4, face.center().y() - 4, 8, 8),
                 QColor(0xcf, 0x3b, 0x3f), 1.5);
}

void picture_card(QPainter &p, const QRectF &r, const std::function<void(const QRectF &)> &art)
{
    const QRectF card = r.adjusted(6, 6, -6, -6);
    Kit::soft_shadow(p, card.translated(5, 8), 0.25, false);
    Kit::shape(p, card, PAPER, 2.5, 3);
    // The larger margin at the bottom, 28 units, holds the caption line, which runs halfway down
    // it.
    const QRectF pic = card.adjusted(10, 10, -10, -28);
    p.save();
    // The scenes rely on this clip: `bridge_art`, `bus_art` and `park_art` all fill rectangles
    // that reach below the area they are given.
    p.setClipRect(pic);
    art(pic);
    p.restore();
    // The frame is drawn after the art, which would cover it, and after the clip is lifted, which
    // would cut off the outer half of its line.
    p.save();
    p.setPen(QPen(INK, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(pic);
    p.restore();
    Kit::line(p, QPointF(card.left() + 14, card.bottom() - 14),
              QPointF(card.left() + card.width() * 0.6, card.bottom() - 14),
              QColor(0x9a, 0x8a, 0x70), 3);
}

void bridge_art(QPainter &p, const QRectF &r)
{
    Kit::gradient(p, r, QColor(0xa9, 0xd3, 0xe6), QColor(0xe3, 0xf0, 0xf0));
    // Starts at 0.68 of the height yet is a full height tall, so it runs past the bottom and
    // leaves the trimming to the caller's clip.
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.68, r.width(), r.height()),
               QColor(0x4f, 0x8f, 0xb8));
    QPainterPath b;
    // The deck extends 4 units past both sides so that its end outlines fall outside the clip and
    // the bridge seems to continue.
    b.moveTo(r.left() - 4, r.top() + r.height() * 0.48);
    b.lineTo(r.right() + 4, r.top() + r.height() * 0.48);
    b.lineTo(r.right() + 4, r.top() + r.height() * 0.72);
    // The outline comes back from right to left, so the arches are visited from the last to the
    // first. Each begins and ends 6 units inside its third of the width, which leaves piers 12
    // wide between them. The control point at 0.50 lifts the arch from 0.72 to 0.61 of the height,
    // below the deck's top edge at 0.48.
    for (int i = 2; i >= 0; --i) {
        const double x0 = r.left() + r.width() * i / 3.0, x1 = r.left() + r.width() * (i + 1) / 3.0;
        b.lineTo(x1 - 6, r.top() + r.height() * 0.72);
        b.quadTo((x0 + x1) / 2, r.top() + r.height() * 0.5, x0 + 6, r.top() + r.height() * 0.72);
    }
    b.lineTo(r.left() - 4, r.top() + r.height() * 0.72);
    b.closeSubpath();
    Kit::shape(p, b, QColor(0x3d, 0x6f, 0xb0), 2);
}

void bus_art(QPainter &p, const QRectF &r)
{
    Kit::gradient(p, r, QColor(0xf3, 0xe3, 0xc3), QColor(0xe8, 0xd2, 0xa8));
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.8, r.width(), r.height()),
               QColor(0x8a, 0x8d, 0x91));
    const QRectF bus(r.left() + r.width() * 0.1, r.top() + r.height() * 0.2, r.width() * 0.8,
                     r.height() * 0.58);
    Kit::shape(p, bus, QColor(0xc9, 0x4f, 0x3f), 2, 6);
    // Four windows at a pitch of 0.24 of the bus and 0.19 wide. The second loop repeats them at
    // half the height for the lower deck, using the same x positions so that the windows line up.
    for (int i = 0; i < 4; ++i)
        Kit::shape(p,
                   QRectF(bus.left() + 6 + i * bus.width() * 0.24, bus.top() + 6,
                          bus.width() * 0.19, bus.height() * 0.32),
                   QColor(0xbf, 0xdd, 0xe6), 1.5, 2);
    for (int i = 0; i < 4; ++i)
        Kit::shape(p,
                   QRectF(bus.left() + 6 + i * bus.width() * 0.24, bus.top() + bus.height() * 0.5,
                          bus.width() * 0.19, bus.height() * 0.22),
                   QColor(0xbf, 0xdd, 0xe6), 1.5, 2);
    // Wheels are centred on the lower edge of the bus, so they are painted after the body. The two
    // positions are equally far from the ends.
    for (double x : {bus.left() + bus.width() * 0.22, bus.right() - bus.width() * 0.22})
        Kit::ellipse(p, QRectF(x - 9, bus.bottom() - 9, 18, 18), QColor(0x2f, 0x33, 0x3a), 1.5);
}

void park_art(QPainter &p, const QRectF &r)
{
    Kit::gradient(p, r, QColor(0xb8, 0xdd, 0xe8), QColor(0xe8, 0xf2, 0xe8));
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.62, r.width(), r.height()),
               QColor(0x78, 0xb0, 0x58));
    // Three trees, each with the trunk first so that the crown hides its top. Trunks end at 0.70
    // of the height, below the start of the grass at 0.62, and the middle crown is a little lower
    // than the others.
    for (int i = 0; i < 3; ++i) {
        const double x = r.left() + r.width() * (0.2 + i * 0.3);
        Kit::shape(p, QRectF(x - 4, r.top() + r.height() * 0.45, 8, r.height() * 0.25),
                   QColor(0x7a, 0x5a, 0x40), 1.2);
        Kit::ellipse(p,
                     QRectF(x - r.width() * 0.14, r.top() + r.height() * (0.15 + (i % 2) * 0.08),
                            r.width() * 0.28, r.height() * 0.38),
                     QColor(0x3f, 0x8a, 0x45), 1.5);
    }
}

// A cream chocolate box with a ribbon and a label, seen slightly from above.
void choc_box(QPainter &p, const QRectF &r, const QColor &ribbon, bool star)
{
    const QColor cream(0xf4, 0xe6, 0xc8);
    const QRectF lid(r.left() + 6, r.top() + r.height() * 0.1, r.width() - 12, r.height() * 0.5);
    // Starts exactly where the lid ends, so the two faces meet. The shadow is taken from this
    // face, not from the lid, so that it falls at the foot of the box.
    const QRectF side(lid.left(), lid.bottom(), lid.width(), r.height() * 0.32);
    Kit::soft_shadow(p, side.translated(6, 12), 0.25, false);
    Kit::shape(p, side, Kit::darker(cream, 0.12), 2.5);
    Kit::shape(p, lid, cream, 2.5, 3);
    Kit::line(p, QPointF(lid.center().x(), lid.top()), QPointF(lid.center().x(), side.bottom()),
              Kit::INK, 11);
    Kit::line(p, QPointF(lid.center().x(), lid.top() + 1),
              QPointF(lid.center().x(), side.bottom() - 1), ribbon, 7);
    Kit::line(p, QPointF(lid.left(), lid.center().y()), QPointF(lid.right(), lid.center().y()),
              Kit::INK, 11);
    Kit::line(p, QPointF(lid.left() + 1, lid.center().y()),
              QPointF(lid.right() - 1, lid.center().y()), ribbon, 7);
    // Mirrors one loop to the left and right of the knot. Its size is fixed at up to 34 units and
    // does not follow the box.
    for (int s : {-1, 1}) {
        QPainterPath bow;
        bow.moveTo(lid.center());
        bow.quadTo(lid.center() + QPointF(s * 30, -24), lid.center() + QPointF(s * 34, 0));
        bow.quadTo(lid.center() + QPointF(s * 30, 18), lid.center());
        Kit::shape(p, bow, ribbon, 2);
    }
    // The label sits in the upper right quarter of the lid, away from the ribbon's crossing.
    const QPointF lc(lid.left() + lid.width() * 0.78, lid.top() + lid.height() * 0.3);
    // The label grows with the lid up to a radius of 18. A lid 60 high gives 13.2, and the limit
    // is reached at about 82.
    const double lr = std::min(lid.height() * 0.22, 18.0);
    if (star) {
        QPolygonF st;
        // Ten corners 36 degrees apart, switching between the full radius and 0.45 of it, make a
        // star with five points. Starting at -90 degrees puts the first point at the top, since y
        // grows downwards.
        for (int i = 0; i < 10; ++i) {
            const double a = qDegreesToRadians(-90 + 36.0 * i);
            const double rr = i % 2 ? lr * 0.45 : lr;
            st << lc + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        }
        QPainterPath sp;
        sp.addPolygon(st);
        sp.closeSubpath();
        Kit::shape(p, sp, QColor(0xe6, 0xb4, 0x22), 2);
    } else {
        Kit::ellipse(p, QRectF(lc.x() - lr, lc.y() - lr, lr * 2, lr * 2), QColor(0xe6, 0xb4, 0x22),
                     2);
    }
}

void brass_key(QPainter &p, const QRectF &r)
{
    const double cx = r.center().x();
    const double ring = std::min(r.width() * 0.7, r.height() * 0.32);
    const QRectF bow(cx - ring / 2, r.top() + 6, ring, ring);
    // The ring, the shaft and two teeth are gathered in one path so that the key is painted as a
    // single piece with one outline.
    QPainterPath k;
    k.addEllipse(bow);
    // Begins 4 units inside the ring so that the two overlap and merge. The length is worked out
    // so that the shaft ends 12 units above the bottom of `r`.
    k.addRect(QRectF(cx - 6, bow.bottom() - 4, 12, r.height() - ring - 14));
    // Both teeth start at the centre line of the shaft, which makes them overlap it and stick out
    // to the right alone.
    k.addRect(QRectF(cx, r.bottom() - 36, r.width() * 0.3, 10));
    k.addRect(QRectF(cx, r.bottom() - 20, r.width() * 0.22, 10));
    // Under Qt's default odd-even rule the places where the parts overlap would become holes. The
    // winding rule keeps them filled, and `simplified` then drops the inner edges, so it has to be
    // set before that call.
    k.setFillRule(Qt::WindingFill);
    Kit::shape(p, k.simplified(), BRASS, 2.5);
    // The opening of the ring is painted in a fixed dark red and not cut out, so the background
    // doesn't show through it.
    Kit::ellipse(p, bow.adjusted(ring * 0.28, ring * 0.28, -ring * 0.28, -ring * 0.28),
                 QColor(0x7a, 0x2e, 0x3a), 2);
}

void spoon(QPainter &p, const QRectF &r)
{
    const double cx = r.center().x();
    QPainterPath s;
    // The bowl has to reach below the start of the handle for the two to join. At a height of 200
    // it ends at 74 and the handle begins at 72.
    s.addEllipse(QRectF(cx - r.width() * 0.3, r.top() + 6, r.width() * 0.6, r.height() * 0.34));
    QPainterPath handle;
    handle.moveTo(cx - 5, r.top() + r.height() * 0.36);
    handle.lineTo(cx + 5, r.top() + r.height() * 0.36);
    handle.quadTo(cx + 12, r.bottom() - 20, cx + 9, r.bottom() - 6);
    handle.quadTo(cx, r.bottom(), cx - 9, r.bottom() - 6);
    handle.quadTo(cx - 12, r.bottom() - 20, cx - 5, r.top() + r.height() * 0.36);
    // Merging the two paths removes the line between bowl and handle, so the outline runs round
    // the whole spoon.
    s = s.united(handle);
    Kit::shape(p, s, SILVER, 2.5);
    Kit::shade_right(p, s, cx + 3, SILVER, 0.15);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(cx - r.width() * 0.1, r.top() + r.height() * 0.15), r.width() * 0.08,
                  r.height() * 0.06);
    p.restore();
}

void notebook(QPainter &p, const QRectF &r)
{
    // The margins of 10 and 8 leave space inside `r` for the pages, which are moved by 6 and 4,
    // and for the ribbon marker below.
    const QRectF b = r.adjusted(10, 8, -10, -8);
    Kit::soft_shadow(p, b.translated(6, 8), 0.25, false);
    // The same rectangle in paper colour, moved and painted before the cover, so that an edge of
    // pages shows at the right and the bottom.
    Kit::shape(p, b.translated(6, 4), PAPER, 2, 3);
    const QColor red(0xb8, 0x3a, 0x36);
    Kit::shape(p, b, red, 2.5, 5);
    Kit::line(p, QPointF(b.right() - 18, b.top()), QPointF(b.right() - 18, b.bottom()),
              Kit::darker(red, 0.3), 6);
    Kit::shape(
        p, QRectF(b.left() + 18, b.top() + b.height() * 0.18, b.width() * 0.5, b.height() * 0.14),
        PAPER, 1.5, 2);
    // The ribbon marker hangs out of the pages, still inside the object's frame.
    Kit::line(p, QPointF(b.center().x() + 10, b.bottom() - 2),
              QPointF(b.center().x() + 10, r.bottom() - 3), QColor(0xe6, 0xb4, 0x22), 4);
}

void palm_leaves(QPainter &p, const QRectF &r)
{
    const QPointF base(r.center().x(), r.bottom() - 4);
    const QColor g(0x4f, 0x9a, 0x4a);
    for (int i = 0; i < 5; ++i) {
        // Five leaves at -150, -120, -90, -60 and -30 degrees. Negative angles point upwards
        // because y grows downwards, so the fan opens above the base.
        const double a = qDegreesToRadians(-150 + i * 30.0);
        // Width and height are scaled separately, so the fan fills a rectangle of any shape. In
        // 100 by 100 the first tip lies about 41.6 to the left of the base and 45 above it.
        const QPointF tip =
            base + QPointF(std::cos(a) * r.width() * 0.48, std::sin(a) * r.height() * 0.9);
        QPainterPath leaf;
        leaf.moveTo(base);
        const QPointF mid = (base + tip) / 2;
        // At right angles to the leaf and just as long as it, so the bulge grows with the leaf.
        // The curve gets halfway to a control point at 0.16, which makes the leaf 0.16 of its
        // length wide at the middle.
        const QPointF n(-(tip - base).y(), (tip - base).x());
        leaf.quadTo(mid + n * 0.16, tip);
        leaf.quadTo(mid - n * 0.16, base);
        Kit::shape(p, leaf, i % 2 ? g : Kit::lighter(g, 0.15), 2);
        Kit::line(p, base, tip, Kit::darker(g, 0.3), 1.5);
    }
}

void rose_bush(QPainter &p, const QRectF &r)
{
    Kit::ellipse(p,
                 QRectF(r.left() + 4, r.top() + r.height() * 0.25, r.width() - 8, r.height() * 0.7),
                 QColor(0x4f, 0x8a, 0x45), 2);
    // Six blooms from 0.16 to 0.835 of the width, switching between two heights. The bush is
    // painted first so that they lie on top of it.
    for (int i = 0; i < 6; ++i) {
        const QPointF c(r.left() + r.width() * (0.16 + i * 0.135),
                        r.top() + r.height() * (0.36 + (i % 2) * 0.28));
        // Limited by both height and width, so the blooms neither outgrow a flat bush nor crowd a
        // narrow one.
        rose(p, c, std::min(r.height() * 0.42, r.width() * 0.2));
    }
}

void ducks(QPainter &p, const QRectF &r)
{
    for (int i = 0; i < 2; ++i) {
        const double w = r.width() * 0.42;
        // The lower left corner of the duck. Body, head and beak are all measured from it, so
        // moving this point moves the whole bird.
        const QPointF at(r.left() + 8 + i * r.width() * 0.48, r.bottom() - 8);
        // The patch of water is translucent and comes before the body, which then covers its
        // middle.
        Kit::ellipse(p, QRectF(at.x() - 4, at.y() - 4, w + 8, 10), QColor(0x6f, 0xa8, 0xc0, 160),
                     0);
        QPainterPath body;
        body.moveTo(at.x(), at.y() - r.height() * 0.32);
        body.quadTo(at.x() + w * 0.1, at.y(), at.x() + w * 0.5, at.y());
        body.quadTo(at.x() + w, at.y(), at.x() + w * 0.9, at.y() - r.height() * 0.34);
        body.closeSubpath();
        // The first duck has a brown body and a green head, and the second is cream all over. The
        // same index decides the head colour below.
        const QColor c = i ? QColor(0xf4, 0xe6, 0xc8) : QColor(0xa8, 0x7a, 0x4f);
        Kit::shape(p, body, c, 2);
        Kit::ellipse(
            p, QRectF(at.x() + w * 0.62, at.y() - r.height() * 0.72, w * 0.32, r.height() * 0.38),
            i ? c : QColor(0x3f, 0x7a, 0x4a), 2);
        QPainterPath beak;
        // Starts at 0.92 of the width while the head reaches 0.94, so the beak overlaps the head
        // and no gap appears.
        beak.moveTo(at.x() + w * 0.92, at.y() - r.height() * 0.56);
        beak.lineTo(at.x() + w * 1.08, at.y() - r.height() * 0.5);
        beak.lineTo(at.x() + w * 0.92, at.y() - r.height() * 0.46);
        Kit::shape(p, beak, QColor(0xf2, 0xa0, 0x2f), 1.5);
    }
}

void lilies(QPainter &p, const QRectF &r)
{
    for (int i = 0; i < 3; ++i) {
        const QRectF pad(r.left() + i * r.width() * 0.3,
                         r.top() + r.height() * (0.3 + (i % 2) * 0.2), r.width() * 0.42,
                         r.height() * 0.5);
        // The pad is an ellipse with a wedge cut out of the path itself, so the outline follows
        // the notch and whatever lies behind shows through. The wedge runs 2 units past the rim to
        // be sure that it opens the edge.
        QPainterPath path;
        path.addEllipse(pad);
        QPainterPath notch;
        notch.moveTo(pad.center());
        notch.lineTo(pad.right() + 2, pad.center().y() - 4);
        notch.lineTo(pad.right() + 2, pad.center().y() + 6);
        notch.closeSubpath();
        Kit::shape(p, path.subtracted(notch), QColor(0x5e, 0xa0, 0x4e), 1.8);
    }
    const QPointF f(r.left() + r.width() * 0.5, r.top() + r.height() * 0.42);
    // Six petals from -75 to 75 degrees form a fan that opens upwards. They are drawn along the
    // local vertical axis, and the yellow centre is painted last to cover the point where they
    // meet.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(f);
        p.rotate(-75 + i * 30);
        Kit::ellipse(p, QRectF(-5, -r.height() * 0.4, 10, r.height() * 0.38),
                     QColor(0xf4, 0xb8, 0xc8), 1.5);
        p.restore();
    }
    Kit::ellipse(p, QRectF(f.x() - 5, f.y() - 5, 10, 10), QColor(0xf2, 0xc8, 0x3a), 1.2);
}

} // namespace

// Paints the prop named by `id` into `r` and returns whether the id was found. The comparison is
// exact, and an unknown id paints nothing. Callbacks capture by reference, which works because the
// helpers call them before they return and do not keep them. A new prop needs one more branch
// before the final `else`.
bool paint(QPainter &p, const QString &id, const QRectF &r)
{
    const QColor blue(0x3d, 0x6f, 0xb0), green(0x4f, 0x9a, 0x5a), red(0xc8, 0x3e, 0x3a);
    // Paired with the restore at the end. All branches run through to that point, and an early
    // return in one of them would leave the caller's painter with an unmatched save.
    p.save();
    // Assumed true so that the branches need not set it. Only the last `else` clears it.
    bool known = true;
    if (id == u"red_apples")
        crate_of(p, r, QColor(0xd2, 0x3c, 0x36));
    else if (id == u"green_apples")
        crate_of(p, r, QColor(0x8c, 0xc0, 0x4a));
    else if (id == u"bread")
        bread_basket(p, r);
    else if (id == u"croissant")
        plate(p, r, [&](const QRectF &f) { croissant_shape(p, f); });
    else if (id == u"cream_cake")
        plate(p, r, [&](const QRectF &f) {
            cake_slice(p, f, QColor(0xf1, 0xd9, 0xa8), QColor(0xfb, 0xf6, 0xee),
                       QColor(0xfb, 0xf6, 0xee));
            // The red ball on top uses the outer `r` for its limit. `plate` passes an area that
            // starts 2 units below the top of `r`, so 6 units above that would be 4 outside it,
            // and the clamp puts the ball at 1.5 inside instead.
            Kit::ellipse(p,
                         QRectF(f.center().x() - 5, std::max(r.top() + 1.5, f.top() - 6), 10, 10),
                         QColor(0xd2, 0x3c, 0x36), 1.5);
        });
    else if (id == u"chocolate_cake")
        plate(p, r, [&](const QRectF &f) {
            cake_slice(p, f, QColor(0x7a, 0x4a, 0x2e), QColor(0xe9, 0xc9, 0x9a),
                       QColor(0x4e, 0x2c, 0x1c));
        });
    else if (id == u"six_rolls")
        tray(
            p, r, [&](const QRectF &c) { roll(p, c); }, 3, 2);
    else if (id == u"two_croissants")
        tray(
            p, r,
            [&](const QRectF &c) {
                // Pushes the croissant down by a fifth of its cell so that it sits nearer to the
                // tray, which has a single tall row here.
                croissant_shape(p, c.adjusted(4, c.height() * 0.2, -4, -c.height() * 0.05));
            },
            2, 1);
    else if (id == u"muffins")
        tray(
            p, r, [&](const QRectF &c) { muffin(p, c); }, 3, 2);
    else if (id == u"blue_map")
        folded_map(p, r.adjusted(6, 10, -6, -10), QColor(0x6c, 0x9f, 0xd4),
                   QColor(0xfb, 0xf6, 0xee));
    else if (id == u"green_guide")
        book(p, r, green, [&](const QRectF &pic) {
            little_landscape(p, pic, QColor(0xbf, 0xe0, 0xe8), QColor(0x78, 0xb0, 0x58));
        });
    else if (id == u"red_novel")
        book(p, r, red, [&](const QRectF &pic) {
            // All sizes come from the picture's width, so the disc stays round although the panel
            // isn't square.
            Kit::ellipse(p,
                         QRectF(pic.center().x() - pic.width() * 0.25,
                                pic.center().y() - pic.width() * 0.25, pic.width() * 0.5,
                                pic.width() * 0.5),
                         QColor(0xf6, 0xd2, 0x6a), 1.5);
        });
    else if (id == u"five_tulips")
        bucket(p, r, 5, [&](QPointF c, double s) { tulip(p, c, s); });
    else if (id == u"red_roses")
        bucket(p, r, 4, [&](QPointF c, double s) { rose(p, c, s); });
    else if (id == u"white_daisies")
        bucket(p, r, 4, [&](QPointF c, double s) { daisy(p, c, s); });
    else if (id == u"brass_compass")
        glass_case(p, r, [&](const QRectF &in) { compass(p, in); });
    else if (id == u"oak_leaf")
        picture_frame(p, r.adjusted(8, 6, -8, -6), QColor(0x8a, 0x5a, 0x3c),
                      [&](const QRectF &in) { oak_leaf_drawing(p, in); });
    else if (id == u"ceramic_vase")
        vase(p, r.adjusted(8, 4, -8, -2));
    else if (id == u"garden_postcard")
        garden_postcard(p, r);
    else if (id == u"red_envelope")
        envelope(p, r, QColor(0xd2, 0x44, 0x3e));
    else if (id == u"padded_parcel")
        parcel(p, r);
    else if (id == u"blue_helmet")
        helmet(p, r, QColor(0x3d, 0x78, 0xc8));
    else if (id == u"red_helmet")
        helmet(p, r, QColor(0xd2, 0x44, 0x3e));
    else if (id == u"green_cycle_map")
        folded_map(p, r.adjusted(4, 6, -4, -6), QColor(0x7c, 0xbf, 0x6a), QColor(0xfb, 0xf6, 0xee));
    else if (id == u"blue_scarf")
        scarf(p, r, QColor(0x3d, 0x78, 0xc8), 0);
    else if (id == u"red_scarf")
        scarf(p, r, QColor(0xd2, 0x44, 0x3e), 0);
    else if (id == u"striped_scarf")
        scarf(p, r, QColor(0xf4, 0xe6, 0xc8), 1, QColor(0x3d, 0x6f, 0xb0));
    else if (id == u"local_history_guide")
        book(p, r, QColor(0x8a, 0x5a, 0x3c), [&](const QRectF &pic) {
            little_landscape(p, pic, QColor(0xe8, 0xd8, 0xb8), QColor(0xa8, 0x8a, 0x5a));
            // The tower is painted after the landscape so that it stands in front of the hill.
            Kit::shape(p,
                       QRectF(pic.center().x() - 8, pic.top() + pic.height() * 0.3, 16,
                              pic.height() * 0.4),
                       QColor(0xf4, 0xe6, 0xc8), 1.5);
        });
    else if (id == u"library_leaflet")
        leaflet(p, r.adjusted(4, 4, -4, -4));
    else if (id == u"library_clock")
        wall_clock(p, r);
    else if (id == u"sb_blue_bridge")
        picture_card(p, r, [&](const QRectF &pic) { bridge_art(p, pic); });
    else if (id == u"sb_red_bus")
        picture_card(p, r, [&](const QRectF &pic) { bus_art(p, pic); });
    else if (id == u"sb_green_park")
        picture_card(p, r, [&](const QRectF &pic) { park_art(p, pic); });
    else if (id == u"yk_blue_star")
        choc_box(p, r, blue, true);
    else if (id == u"yk_red_star")
        choc_box(p, r, red, true);
    else if (id == u"yk_blue_round")
        choc_box(p, r, blue, false);
    else if (id == u"yk_checked")
        scarf(p, r, QColor(0x5b, 0x9a, 0x5a), 2, QColor(0x2f, 0x5a, 0x35));
    else if (id == u"yk_striped")
        scarf(p, r, QColor(0x9c, 0xc0, 0xe4), 1, QColor(0x2f, 0x55, 0x9a));
    else if (id == u"yk_plain")
        scarf(p, r, QColor(0x5b, 0x9a, 0x5a), 0);
    else if (id == u"yk_brass")
        brass_key(p, r.adjusted(6, 6, -6, -6));
    else if (id == u"yk_spoon")
        spoon(p, r.adjusted(10, 6, -10, -6));
    else if (id == u"yk_notebook")
        notebook(p, r);
    else if (id == u"palm_leaf")
        palm_leaves(p, r);
    else if (id == u"garden_rose")
        rose_bush(p, r);
    else if (id == u"swimming_ducks")
        ducks(p, r);
    else if (id == u"water_lilies")
        lilies(p, r);
    else
        known = false;
    p.restore();
    return known;
}

// Paints like `paint`, but through a layer of its own, so that the measurement sees this prop
// alone and not what `p` already holds. The recorded box covers the pixels really painted, which
// may be smaller than `r` or reach beyond it.
bool paint_measured(QPainter &p, const QString &id, const QRectF &r)
{
    // A margin round the rectangle catches anything that would spill over it.
    const QRect area = r.toAlignedRect().adjusted(-32, -32, 32, 32);
    // The scan below looks at alpha alone, so it depends on the layer being transparent wherever
    // nothing was painted.
    QImage layer = Kit::canvas(area.width(), area.height());
    QPainter lp(&layer);
    Kit::begin(lp);
    // Shifts the scene so that the corner of the enlarged area falls on pixel (0, 0). If `r`
    // starts at (100, 50), the area starts at (68, 18), and the prop's corner lands on (32, 32).
    lp.translate(-area.topLeft());
    const bool known = paint(lp, id, r);
    // The painter has to finish with the image before its pixels are read and the image is drawn
    // elsewhere.
    lp.end();
    // The bounds start inside out, so the first solid pixel sets all four. If none is found, `x1`
    // stays at -1, which the test further down uses as the sign for an empty layer.
    int x0 = area.width(), y0 = area.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < layer.height(); ++y) {
        // Reading a row as `QRgb` needs an image with 32 bits per pixel and alpha in the top byte.
        // The const version of the call avoids a copy of the image data.
        const QRgb *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        // The comparison is strict, so a fill with an alpha of exactly 160, such as the water
        // under the ducks, doesn't count on its own. The light glass pane doesn't either, though
        // its outline does.
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(line[x]) > 160) { // paint, not the faint shadow it casts
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    // Drawn at the corner that was subtracted above, so each pixel returns to the place it would
    // have had if painted directly. This also happens for an unknown id, where the layer holds no
    // prop.
    p.drawImage(area.topLeft(), layer);
    // Nothing is recorded for an empty layer. Both bounds are included in the box, hence the added
    // 1: columns 40 to 99 are 60 wide. Adding the area's corner turns layer positions back into
    // the coordinates of `r`.
    if (x1 >= 0)
        Kit::note(QStringLiteral("object"), id,
                  QRectF(area.left() + x0, area.top() + y0, x1 - x0 + 1, y1 - y0 + 1));
    return known;
}

} // namespace Objects
