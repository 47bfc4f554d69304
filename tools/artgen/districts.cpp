// The eight district backgrounds: sky, buildings with their signs and doors, the walkable floor
// taken from the town's own floor rules, and what is solid drawn as what it is.

#include "jobs.h"
#include "objects.h"
#include "paint_kit.h"

#include "content/content.h"
#include "content/discovery_tables.h"
#include "town/town_map.h"

#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Jobs {

namespace {

using Kit::INK;

// The picture's size in pixels. The floor rule is sampled in this same space, and the painters
// below place much of their scenery with literal coordinates in it, such as a tree at x 1545 or a
// terrace wall at y 806. Those literals do not follow a change of size, so altering these two
// numbers alone would leave the scenery out of place.
constexpr int W = 1600, H = 900;

// Expects the digits without a leading '#', as the venues keep their colours. Text that QColor
// cannot parse gives an invalid colour instead of an error.
QColor hex(const QString &six)
{
    return QColor(u'#' + six);
}

// ------------------------------------------------------------------ floor masks

// The chapter's walkable floor as an antialiased alpha mask, sampled at twice the resolution
// from the same rule the walk grid uses.
QImage floor_mask(int chapter)
{
    // Four samples go into one finished pixel, so this working image is 3200 by 1800. The format
    // is premultiplied, where opaque white is all ones and clear is all zeros; those are the two
    // values written below.
    QImage big(W * 2, H * 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H * 2; ++y) {
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        // Adding a half before halving takes the sample at the centre of the small pixel. Columns
        // 0 and 1 ask the rule about x 0.25 and 0.75, both inside finished column 0, so the two
        // halves of a pixel are tested evenly and the edge is not shifted to one side.
        for (int x = 0; x < W * 2; ++x)
            line[x] =
                TownMap::floor(chapter, QPointF((x + 0.5) / 2.0, (y + 0.5) / 2.0)) ? 0xffffffff : 0;
    }
    // Halving with the smooth filter averages each block of two by two samples. A pixel with two
    // of its four samples on the floor ends up about half covered, and that is where the soft edge
    // comes from.
    return big.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Grows the covered area by stamping the mask sixteen times round a circle and once in the middle,
// so the result is the union of shifted copies. It suits shapes wider than the gap between stamps,
// about 6 px at a radius of 16; a thinner line would leave separate copies with holes between
// them. The result has the picture's size whatever the size of the mask.
QImage dilate(const QImage &mask, double radius)
{
    QImage out = Kit::canvas(W, H);
    QPainter p(&out);
    const int steps = 16;
    for (int i = 0; i < steps; ++i) {
        // Sixteen directions lie 22.5 degrees apart, so the grown edge can fall short of a true
        // circle by about 2 percent of the radius. At 16 px that is 0.3 px, which the soft edge
        // hides.
        const double a = 2 * M_PI * i / steps;
        p.drawImage(QPointF(std::cos(a) * radius, std::sin(a) * radius), mask);
    }
    p.drawImage(0, 0, mask);
    return out;
}

// The mask's complement: covered where it is clear and clear where it is covered.
QImage complement(const QImage &mask)
{
    // Works on its own copy. QImage shares its pixels until one side writes, and scanLine()
    // detaches the copy first, so the caller's mask stays as it was.
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = 255 - qAlpha(line[x]);
            // Colour and alpha get the same number because the format is premultiplied, and a
            // colour channel above its alpha would be an invalid pixel. An alpha of 200 becomes 55
            // in all four channels, which is white at 55.
            line[x] = qRgba(a, a, a, a);
        }
    }
    return out;
}

// The mask with its inner corners filled round to `radius`: a floor made of rectangles, whose
// joins step like the walk grid's cells, is painted as one smooth path.
QImage rounded_joins(const QImage &mask, double radius)
{
    // Growing the floor fills its inner corners, and growing the complement by the same radius
    // then takes the floor back. Straight edges return to where they were, while a corner too
    // tight for a circle of that radius stays filled. A gap in the floor narrower than twice the
    // radius closes completely, 32 px for a radius of 16. The two steps cannot be swapped:
    // shrinking first would wear away narrow paths instead of filling corners.
    return complement(dilate(complement(dilate(mask, radius)), radius));
}

// Paints `layer` through the alpha of `mask`, moved by `offset`. The moved mask is laid on a
// clear canvas first: drawn straight onto the layer, it would leave the strip it moved away from
// untouched, and that strip of the layer would be painted whole.
void through(QPainter &p, QImage layer, const QImage &mask, QPointF offset = {})
{
    // The layer is taken by value, so cutting it to shape leaves the caller's image alone. Without
    // an offset the mask is used as it is and no second canvas is needed.
    QImage moved = mask;
    if (!offset.isNull()) {
        moved = Kit::canvas(mask.width(), mask.height());
        QPainter mp(&moved);
        mp.drawImage(offset, mask);
    }
    QPainter lp(&layer);
    // This mode keeps the layer's own colours and multiplies its alpha by that of the image drawn
    // on top. It only touches pixels which that image covers, so the mask must be as large as the
    // layer; a smaller one would leave the rest of the layer uncut.
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    lp.drawImage(0, 0, moved);
    // The painter is closed before the layer is used as a source, so the cut is finished when the
    // layer goes onto the picture.
    lp.end();
    p.drawImage(0, 0, layer);
}

QImage flat(const QColor &c)
{
    return Kit::canvas(W, H, c);
}

// The pattern that paving() draws. Slabs, cobbles and boards are laid in rows, while gravel and
// earth are loose specks that share one branch and differ only in the size of the largest speck.
enum class Paving { Slabs, Cobbles, Gravel, Boards, Earth };

// Fills a whole canvas with the pattern, without regard to the floor's shape; paint_floor() cuts
// it out afterwards. The rows start at y 380 and get deeper down the picture, which gives the
// ground its perspective. Above 380 only the base colour shows for the patterns laid in rows. The
// generator belongs to the whole district, so a change in the number of draws here also moves the
// random scenery painted later.
QImage paving(Paving kind, const QColor &a, const QColor &b, QRandomGenerator &rng)
{
    QImage img = flat(a);
    QPainter p(&img);
    Kit::begin(p);
    const QColor joint = Kit::darker(a, 0.16);
    switch (kind) {
    case Paving::Slabs: {
        double y = 380;
        int row = 0;
        while (y < H) {
            // The row depth depends on the distance from the first row: 26 px at y 380 and 51 px
            // at y 880. Because y advances by this depth, neighbouring rows never overlap, and the
            // depth is never below 26, so the loop ends.
            const double h = 26 + (y - 380) * 0.05;
            p.setPen(QPen(joint, 2));
            p.drawLine(QPointF(0, y), QPointF(W, y));
            const double w = h * 2.1;
            // Odd rows start half a slab in, so the upright joints are staggered as in brickwork.
            // With a row 26 px deep a slab is 54.6 px wide, and the first joint of an odd row
            // stands at 27.3.
            for (double x = (row % 2) * w / 2; x < W; x += w) {
                p.drawLine(QPointF(x, y), QPointF(x, y + h));
                // About one slab in seven takes the second colour. The fill stays 2 px inside the
                // slab, so it does not cover the joints that have just been drawn.
                if (rng.bounded(7) == 0)
                    p.fillRect(QRectF(x + 2, y + 2, w - 4, h - 4), Kit::mix(a, b, 0.6));
            }
            y += h;
            ++row;
        }
        break;
    }
    case Paving::Cobbles: {
        double y = 380;
        int row = 0;
        while (y < H) {
            const double h = 16 + (y - 380) * 0.03;
            // The row begins 20 px outside the picture, so the left edge cuts through stones
            // instead of showing a bare strip. A stone is 1.35 times the row depth wide and the
            // step is 1.45 times, which leaves a joint of a tenth: at a depth of 16 px, stones of
            // 21.6 px every 23.2 px.
            for (double x = (row % 2) * h * 0.7 - 20; x < W; x += h * 1.45) {
                const QColor c = Kit::mix(a, b, Kit::uniform(rng, 0, 0.8));
                p.setPen(QPen(joint, 1.6));
                p.setBrush(c);
                p.drawRoundedRect(QRectF(x + 1, y + 1, h * 1.35, h - 2), h * 0.4, h * 0.4);
            }
            y += h;
            ++row;
        }
        break;
    }
    case Paving::Gravel:
    case Paving::Earth:
        p.setPen(Qt::NoPen);
        // The specks are scattered from y 300 down, a little above the rows of the other patterns,
        // and may overlap. They are flattened to three quarters of their width, so they look as if
        // they lie on the ground.
        for (int i = 0; i < 9000; ++i) {
            const QColor c =
                Kit::mix(a, rng.bounded(2) ? b : Kit::lighter(a, 0.3), Kit::uniform(rng, 0.3, 0.9));
            p.setBrush(Kit::with_alpha(c, 0.8));
            const double r = Kit::uniform(rng, 1.2, kind == Paving::Gravel ? 3.4 : 2.2);
            p.drawEllipse(QPointF(Kit::uniform(rng, 0, W), Kit::uniform(rng, 300, H)), r, r * 0.75);
        }
        break;
    case Paving::Boards: {
        double y = 380;
        while (y < H) {
            // Boards lie in rows like the slabs, but their ends are random: the first joint falls
            // within the first 200 px and each next one 180 to 320 px further on, so the joints of
            // neighbouring rows seldom line up.
            const double h = 22 + (y - 380) * 0.04;
            p.setPen(QPen(joint, 2));
            p.drawLine(QPointF(0, y), QPointF(W, y));
            for (double x = Kit::uniform(rng, 0, 200); x < W; x += Kit::uniform(rng, 180, 320))
                p.drawLine(QPointF(x, y), QPointF(x, y + h));
            y += h;
        }
        break;
    }
    }
    // Soft light from the upper left.
    QLinearGradient g(QPointF(0, 380), QPointF(W, H));
    g.setColorAt(0, QColor(255, 248, 230, 50));
    g.setColorAt(1, QColor(40, 30, 10, 30));
    p.fillRect(QRectF(0, 0, W, H), g);
    return img;
}

// The floor: an ink rim, a kerb, then the paving, all shaped by the floor mask.
void paint_floor(QPainter &p, int chapter, Paving kind, const QColor &a, const QColor &b,
                 const QColor &kerb, QRandomGenerator &rng)
{
    // The garden's paths join at right angles; their joins are rounded, as gravel lies.
    const QImage mask = chapter == 4 ? rounded_joins(floor_mask(chapter), 16) : floor_mask(chapter);
    // Both outer shapes are grown from the same floor mask, the rim by 5 px and the kerb by 3.5.
    // What stays visible is a kerb 3.5 px wide round the paving and a line of ink 1.5 px wide
    // round the kerb.
    const QImage rim = dilate(mask, 5);
    const QImage kerb_mask = dilate(mask, 3.5);
    through(p, flat(QColor(30, 26, 16, 60)), rim,
            QPointF(4, 8)); // a soft drop shadow below the kerb
    // The largest shape goes first and each later layer covers the middle of the one before. In
    // another order the ink or the kerb would hide the paving.
    through(p, flat(INK), rim);
    through(p, flat(kerb), kerb_mask);
    // The paving goes through the mask that was not grown, so what looks like paving is the floor
    // itself, except where chapter 4 has its corners rounded. This call also takes the random
    // draws for the pattern.
    through(p, paving(kind, a, b, rng), mask);
}

// ------------------------------------------------------------------ scenery

void sky(QPainter &p, const QColor &top, const QColor &bottom, double to_y, QRandomGenerator &rng)
{
    // The sky only reaches down to `to_y`, and the caller has to cover the rest. The districts
    // start their ground fill at or above that line, or lay hills over it, so no white strip is
    // left between them.
    Kit::gradient(p, QRectF(0, 0, W, to_y), top, bottom);
    for (int i = 0; i < 5; ++i) {
        // Clouds keep to the upper 45 percent of the sky, which is y 20 to 90 for a sky 200 px
        // high. The lower limit of 40 keeps the range the right way round when the sky is very
        // shallow.
        const double x = Kit::uniform(rng, 0, W),
                     y = Kit::uniform(rng, 20, std::max(40.0, to_y * 0.45));
        const double s = Kit::uniform(rng, 40, 80);
        QPainterPath c;
        c.addEllipse(QPointF(x, y), s * 1.3, s * 0.42);
        c.addEllipse(QPointF(x - s * 0.6, y + s * 0.08), s * 0.6, s * 0.34);
        c.addEllipse(QPointF(x + s * 0.3, y - s * 0.22), s * 0.62, s * 0.42);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 252, 244, 190));
        // The three ellipses overlap. The winding rule, set before the path is simplified, joins
        // them into one outline; under the default odd-even rule the overlaps would become holes
        // in the cloud.
        c.setFillRule(Qt::WindingFill);
        p.drawPath(c.simplified());
        p.restore();
    }
}

// Draws one closed shape down to the bottom of the picture, so whatever comes after must cover its
// lower part. Humps 220 to 420 px wide are added until they pass the right edge, which takes four
// to eight of them. The last one may end outside the picture, where its overhang is not seen.
void hills(QPainter &p, double base, double height, const QColor &c, QRandomGenerator &rng)
{
    QPainterPath h;
    h.moveTo(0, H);
    h.lineTo(0, base);
    double x = 0;
    while (x < W) {
        const double w = Kit::uniform(rng, 220, 420);
        // The height is given to the curve's control point, and such a curve only rises half as
        // far as that. With a height of 60 the control point lies 24 to 60 px above the base line
        // and the hump rises about 12 to 30. Each hump ends within 10 px of the base line, where
        // the next one starts.
        h.quadTo(x + w / 2, base - Kit::uniform(rng, height * 0.4, height), x + w,
                 base + Kit::uniform(rng, -10, 10));
        x += w;
    }
    h.lineTo(W, H);
    h.closeSubpath();
    Kit::shape(p, h, c, 0);
}

void round_tree(QPainter &p, QPointF base, double size, const QColor &leaf)
{
    Kit::soft_shadow(
        p, QRectF(base.x() - size * 0.6, base.y() - size * 0.12, size * 1.3, size * 0.3), 0.25);
    Kit::shape(p, QRectF(base.x() - size * 0.08, base.y() - size * 0.7, size * 0.16, size * 0.72),
               QColor(0x7a, 0x5a, 0x40), 2.5, 3);
    QPainterPath crown;
    crown.addEllipse(QPointF(base.x(), base.y() - size * 1.0), size * 0.55, size * 0.45);
    crown.addEllipse(QPointF(base.x() - size * 0.35, base.y() - size * 0.8), size * 0.38,
                     size * 0.32);
    crown.addEllipse(QPointF(base.x() + size * 0.36, base.y() - size * 0.82), size * 0.4,
                     size * 0.33);
    // Joins the three overlapping ellipses before they are painted, so the outline runs round the
    // whole crown and not through it. The crown also covers the top of the trunk, which reaches
    // higher than the crown's lower edge.
    crown.setFillRule(Qt::WindingFill);
    crown = crown.simplified();
    Kit::shape(p, crown, leaf, 2.5);
    Kit::shade_below(p, crown, base.y() - size * 0.85, leaf, 0.12);
    p.save();
    // The clip keeps the highlight inside the crown, so the highlight cannot spill over the
    // outline.
    p.setClipPath(crown);
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::with_alpha(Kit::lighter(leaf, 0.4), 0.5));
    p.drawEllipse(QPointF(base.x() - size * 0.2, base.y() - size * 1.18), size * 0.25, size * 0.12);
    p.restore();
}

// Draws the trunk and then three tiers from the top down, each lower one wider, darker and laid
// over the tier above. The tip is 1.25 times `size` above the foot and the widest tier reaches
// 0.36 to each side. The landmark rectangle of the wood's old pine repeats these two factors.
void pine(QPainter &p, QPointF base, double size, const QColor &leaf)
{
    Kit::soft_shadow(
        p, QRectF(base.x() - size * 0.35, base.y() - size * 0.08, size * 0.8, size * 0.18), 0.25);
    Kit::shape(p, QRectF(base.x() - size * 0.05, base.y() - size * 0.3, size * 0.1, size * 0.32),
               QColor(0x6e, 0x4a, 0x32), 2, 2);
    for (int k = 0; k < 3; ++k) {
        // Each tier starts above the lower edge of the one before, so the trunk does not show
        // between them. For a size of 100 the tiers span 125 to 62, 97 to 42 and 69 to 22 px above
        // the foot, with half widths of 20, 28 and 36.
        const double top = base.y() - size * (1.25 - k * 0.28);
        const double bottom = base.y() - size * (0.62 - k * 0.2);
        const double half = size * (0.2 + k * 0.08);
        QPainterPath t;
        t.moveTo(base.x(), top);
        t.lineTo(base.x() + half, bottom);
        t.quadTo(base.x(), bottom + size * 0.06, base.x() - half, bottom);
        t.closeSubpath();
        const QColor c = Kit::mix(leaf, Kit::darker(leaf, 0.2), k / 3.0);
        Kit::shape(p, t, c, 2.2);
        Kit::shade_right(p, t, base.x() + half * 0.2, c, 0.12);
    }
}

void hedge(QPainter &p, const QRectF &r, const QColor &c)
{
    QPainterPath h;
    h.addRoundedRect(r, std::min(18.0, r.height() / 2), std::min(18.0, r.height() / 2));
    for (double x = r.left() + 14; x < r.right() - 8; x += 26)
        h.addEllipse(QPointF(x, r.top() + 4), 16, 12);
    h.setFillRule(Qt::WindingFill);
    h = h.simplified();
    Kit::shape(p, h, c, 2.5);
    Kit::shade_below(p, h, r.top() + r.height() * 0.55, c, 0.14);
}

// A street lamp: 0 a lantern on a post, 1 two lanterns on a crossbar, 2 a tall post with a
// curved arm, as on an embankment.
void lamp_post(QPainter &p, QPointF base, const QColor &c, int style = 0)
{
    // `base` is the point on the ground under the post. The styles differ in height, from about
    // 166 px for the single lantern to about 190 for the curved arm, so a lamp that changes style
    // may start to touch what hangs above it.
    Kit::soft_shadow(p, QRectF(base.x() - 16, base.y() - 5, 36, 12), 0.3);
    const QColor glass(0xfb, 0xf1, 0xc8);
    if (style == 1) {
        Kit::shape(p, QRectF(base.x() - 4, base.y() - 140, 8, 140), c, 2, 2);
        Kit::shape(p, QRectF(base.x() - 9, base.y() - 12, 18, 12), c, 2, 2);
        Kit::shape(p, QRectF(base.x() - 34, base.y() - 146, 68, 7), c, 2, 3);
        for (int s : {-1, 1}) {
            const double x = base.x() + s * 30;
            Kit::line(p, QPointF(x, base.y() - 146), QPointF(x, base.y() - 154), c, 3);
            Kit::shape(p, QRectF(x - 10, base.y() - 180, 20, 26), glass, 2.2, 5);
            Kit::shape(p, QRectF(x - 13, base.y() - 186, 26, 8), c, 2, 3);
        }
        // Each special style returns when it is done. The code after the two branches draws the
        // single lantern and therefore serves style 0 and any other number.
        return;
    }
    if (style == 2) {
        Kit::shape(p, QRectF(base.x() - 4, base.y() - 170, 8, 170), c, 2, 2);
        Kit::shape(p, QRectF(base.x() - 9, base.y() - 12, 18, 12), c, 2, 2);
        QPainterPath arm;
        arm.moveTo(base.x(), base.y() - 166);
        arm.quadTo(base.x(), base.y() - 190, base.x() + 30, base.y() - 188);
        Kit::limb(p, arm, c, 5, 2);
        QPainterPath shade;
        shade.moveTo(base.x() + 18, base.y() - 186);
        shade.lineTo(base.x() + 46, base.y() - 186);
        shade.lineTo(base.x() + 40, base.y() - 172);
        shade.lineTo(base.x() + 24, base.y() - 172);
        shade.closeSubpath();
        Kit::shape(p, shade, c, 2);
        Kit::ellipse(p, QRectF(base.x() + 26, base.y() - 176, 12, 10), glass, 1.5);
        return;
    }
    Kit::shape(p, QRectF(base.x() - 4, base.y() - 130, 8, 130), c, 2, 2);
    Kit::shape(p, QRectF(base.x() - 9, base.y() - 12, 18, 12), c, 2, 2);
    Kit::shape(p, QRectF(base.x() - 13, base.y() - 160, 26, 32), glass, 2.5, 6);
    Kit::shape(p, QRectF(base.x() - 16, base.y() - 166, 32, 9), c, 2, 3);
}

// `base` is the middle of the bench at ground level; the seat and back reach about 50 px to each
// side.
void bench(QPainter &p, QPointF base, const QColor &wood)
{
    Kit::soft_shadow(p, QRectF(base.x() - 55, base.y() - 6, 115, 14), 0.3);
    Kit::shape(p, QRectF(base.x() - 50, base.y() - 44, 100, 12), wood, 2, 3);
    Kit::shape(p, QRectF(base.x() - 52, base.y() - 26, 104, 10), Kit::lighter(wood, 0.1), 2, 3);
    for (double dx : {-44.0, 38.0})
        Kit::shape(p, QRectF(base.x() + dx, base.y() - 18, 6, 18), QColor(0x3a, 0x40, 0x47), 1.5,
                   1);
}

// Paints the soil first and then scatters plants over it. The clip lies 3 px inside the soil, so a
// plant near the edge is cut off there and a rim of earth stays visible all round.
void flower_bed(QPainter &p, const QRectF &r, QRandomGenerator &rng)
{
    Kit::shape(p, r, QColor(0x8a, 0x5a, 0x3c), 2.5, r.height() / 2);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r.adjusted(3, 3, -3, -3), r.height() / 2, r.height() / 2);
    p.setClipPath(clip);
    const QColor colors[] = {QColor(0xe0, 0x5a, 0x6a), QColor(0xf3, 0xc6, 0x3a),
                             QColor(0xfb, 0xfa, 0xf4), QColor(0xb8, 0x7a, 0xd0)};
    // The number of plants follows the area, so beds of different sizes look equally full: 110 by
    // 40 px gives 31 plants and 300 by 56 gives 120. Every third plant is a flower in one of the
    // four colours and the others are leaves. Only the flowers draw a colour at random.
    for (int i = 0; i < int(r.width() * r.height() / 140); ++i) {
        const QPointF c(Kit::uniform(rng, r.left(), r.right()),
                        Kit::uniform(rng, r.top(), r.bottom()));
        Kit::ellipse(p, QRectF(c.x() - 6, c.y() - 6, 12, 12),
                     i % 3 ? QColor(0x5b, 0x9a, 0x5a) : colors[rng.bounded(4)], 1.2);
    }
    p.restore();
}

// Fills any closed shape with water that is light at the top and deep at the bottom, with short
// glints scattered over it. The glints are spread over the bounding box and clipped to the shape,
// so a slanting stream or a round pond shows only part of them. A strip of 1600 by 230 px draws
// 141.
void water(QPainter &p, const QPainterPath &area, const QColor &deep, const QColor &light,
           QRandomGenerator &rng)
{
    p.save();
    p.setClipPath(area);
    const QRectF b = area.boundingRect();
    Kit::gradient(p, b, light, deep);
    p.setPen(QPen(QColor(255, 255, 255, 120), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < int(b.width() * b.height() / 2600); ++i) {
        const QPointF c(Kit::uniform(rng, b.left(), b.right()),
                        Kit::uniform(rng, b.top(), b.bottom()));
        const double w = Kit::uniform(rng, 14, 40);
        p.drawLine(c, c + QPointF(w, 0));
    }
    p.restore();
    // The outline is drawn after the clip has been lifted. Inside the clip, only the inner half of
    // the 3 px line would be seen.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(INK, 3));
    p.drawPath(area);
    p.restore();
}

// Builds the fountain from the bottom up: the basin, the pool on its upper rim, the column, then
// the bowl. The pool also draws its glints from the generator, so a fountain shifts the random
// scenery that comes after it.
void fountain(QPainter &p, QPointF base, const QColor &stone, QRandomGenerator &rng)
{
    Kit::soft_shadow(p, QRectF(base.x() - 80, base.y() - 14, 170, 30), 0.3);
    QPainterPath basin;
    basin.addRoundedRect(QRectF(base.x() - 72, base.y() - 56, 144, 56), 20, 20);
    Kit::shape(p, basin, stone, 3);
    QPainterPath pool;
    pool.addEllipse(QRectF(base.x() - 62, base.y() - 64, 124, 24));
    water(p, pool, QColor(0x4f, 0x8f, 0xb8), QColor(0x9c, 0xcf, 0xe3), rng);
    Kit::shape(p, QRectF(base.x() - 10, base.y() - 130, 20, 76), stone, 2.5, 4);
    Kit::ellipse(p, QRectF(base.x() - 36, base.y() - 140, 72, 20), stone, 2.5);
    p.save();
    p.setPen(QPen(QColor(0x9c, 0xcf, 0xe3), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, hence the factor 16. The two quarter arcs
    // start from one point, 110 px above the foot on the centre line, and bend out to 30 px on
    // either side at 160 px above it.
    for (int s : {-1, 1})
        p.drawArc(QRectF(base.x() + (s < 0 ? -60 : 0), base.y() - 160, 60, 100),
                  s < 0 ? 0 : 90 * 16, 90 * 16);
    p.restore();
}

void crates(QPainter &p, QPointF base, const QColor &wood)
{
    Kit::soft_shadow(p, QRectF(base.x() - 70, base.y() - 10, 150, 24), 0.3);
    // Two boxes stand on the ground and the third rests on them: its bottom edge, at 110 less 54,
    // is the 56 px height of the lower pair.
    const QRectF boxes[] = {{base.x() - 64, base.y() - 56, 62, 56},
                            {base.x() + 2, base.y() - 56, 62, 56},
                            {base.x() - 30, base.y() - 110, 62, 54}};
    for (const QRectF &b : boxes) {
        Kit::shape(p, b, wood, 2.5, 2);
        Kit::line(p, b.topLeft() + QPointF(4, 4), b.bottomRight() - QPointF(4, 4),
                  Kit::darker(wood, 0.25), 3);
        Kit::line(p, b.topRight() + QPointF(-4, 4), b.bottomLeft() + QPointF(4, -4),
                  Kit::darker(wood, 0.25), 3);
    }
}

// The measures are shares of `h`. The tapering shaft takes the lower 0.8, the lantern room goes up
// to 0.95 and its cap to 1.02, so the light stands slightly taller than the height passed in.
void lighthouse(QPainter &p, QPointF base, double h)
{
    QPainterPath t;
    t.moveTo(base.x() - h * 0.12, base.y());
    t.lineTo(base.x() + h * 0.12, base.y());
    t.lineTo(base.x() + h * 0.07, base.y() - h * 0.8);
    t.lineTo(base.x() - h * 0.07, base.y() - h * 0.8);
    t.closeSubpath();
    Kit::shape(p, t, QColor(0xf4, 0xee, 0xe2), 2);
    p.save();
    // The red bands are plain rectangles far wider than the shaft, and the clip trims them to its
    // slanting sides. They start at 0.2, 0.45 and 0.7 of the height and are 0.1 high.
    p.setClipPath(t);
    for (int k = 0; k < 3; ++k)
        p.fillRect(QRectF(base.x() - h, base.y() - h * (0.2 + k * 0.25), 2 * h, h * 0.1),
                   QColor(0xcc, 0x41, 0x25));
    p.restore();
    Kit::shape(p, QRectF(base.x() - h * 0.08, base.y() - h * 0.95, h * 0.16, h * 0.15),
               QColor(0xfb, 0xe7, 0xa1), 2, 2);
    Kit::shape(p, QRectF(base.x() - h * 0.1, base.y() - h * 1.02, h * 0.2, h * 0.08),
               QColor(0x3a, 0x40, 0x47), 2, 2);
}

// ------------------------------------------------------------------ buildings

enum class Roof { Gable, Flat, Mansard, Timber, Classic, Bazaar };
// How the cloth over a shop front looks. Striped and Scalloped end in a row of half-round flaps
// and Plain has a straight edge. Plain and Scalloped show a darker lower band in place of the
// stripes.
enum class Awning { None, Striped, Plain, Scalloped };

// How a house looks, apart from its sign and accent colour, which come from the venue. The
// district tables fill this struct by position, so the order of the fields matters: a new field
// belongs at the end, with a default, or the values in those tables would land in the wrong
// fields.
struct Facade {
    QColor wall;
    QColor roof;
    QColor trim;
    Roof roof_kind = Roof::Gable;
    bool awning = true;
    // Only read when `awning` is true. A covered-market front has an open arch and ignores both
    // settings.
    Awning awning_kind = Awning::Striped;
    // Only has an effect on gable, mansard and timber roofs; the other kinds never get a chimney.
    bool chimney = true;
    bool bay = false; // an upper floor that juts out on brackets over the street
};

// The frame's cards over the town: the brand, score and menu cards at the top, the hint line and
// the version at the bottom. Signs, labels and landmarks keep clear of them.
const QRectF FRAME_CARDS[] = {{24, 20, 265, 79},
                              {315, 20, 650, 48},
                              {1135, 20, 440, 48},
                              {24, 838, 1000, 42},
                              {1210, 853, 370, 25}};

// `r` is the glass alone. The frame reaches 4 px beyond it, the sill 8 px to each side and 10 px
// below, and shutters take a further 0.42 of the width to each side, so callers have to leave room
// for these.
void window_pane(QPainter &p, const QRectF &r, const QColor &trim, bool shutters = false,
                 const QColor &shutter = {})
{
    if (shutters)
        for (int s : {-1, 1})
            Kit::shape(p,
                       QRectF(s < 0 ? r.left() - r.width() * 0.42 : r.right() + 2, r.top(),
                              r.width() * 0.4, r.height()),
                       shutter, 2, 2);
    // The frame is laid down as a solid plate and the glass painted over its middle, so the frame
    // has to come first.
    Kit::shape(p, r.adjusted(-4, -4, 4, 4), trim, 2.2, 3);
    Kit::gradient(p, r, QColor(0xb8, 0xd8, 0xe0), QColor(0x8f, 0xb6, 0xc2));
    p.save();
    p.setPen(QPen(INK, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setPen(QPen(trim, 4));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.setPen(QPen(QColor(255, 255, 255, 120), 5));
    p.drawLine(r.bottomLeft() + QPointF(6, -8), r.topLeft() + QPointF(r.width() * 0.4, 8));
    p.restore();
    Kit::shape(p, QRectF(r.left() - 8, r.bottom() + 3, r.width() + 16, 7), trim, 2, 2);
}

// `r` gives the upper edge and the depth. The lower edge sticks out 10 px on each side, and the
// flaps hang another 11 px below, so the awning covers more than its rectangle.
void awning(QPainter &p, const QRectF &r, const QColor &c, Awning kind = Awning::Striped)
{
    if (kind == Awning::None)
        return;
    QPainterPath a;
    a.moveTo(r.left(), r.top());
    a.lineTo(r.right(), r.top());
    a.lineTo(r.right() + 10, r.bottom());
    a.lineTo(r.left() - 10, r.bottom());
    a.closeSubpath();
    Kit::shape(p, a, c, 2.5);
    p.save();
    p.setClipPath(a);
    // Pale stripes 22 px wide are laid every 44 px over the coloured cloth, and the clip cuts them
    // to the slanting sides. The clipping also eats into the ink line, so the outline is drawn
    // again afterwards.
    if (kind == Awning::Striped)
        for (double x = r.left() - 10; x < r.right() + 10; x += 44)
            p.fillRect(QRectF(x, r.top(), 22, r.height()), QColor(0xfb, 0xf6, 0xea));
    else
        p.fillRect(QRectF(r.left() - 10, r.top() + r.height() * 0.55, r.width() + 20, r.height()),
                   Kit::darker(c, 0.12));
    p.restore();
    p.save();
    p.setPen(QPen(INK, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(a);
    p.restore();
    if (kind == Awning::Plain)
        return;
    // Each flap is the lower half of a 22 px circle centred on the cloth's edge. Their colours
    // alternate out of step with the stripes: the first flap, below a pale stripe, has index 0 and
    // is coloured, and the next has index 1 and is pale.
    for (double x = r.left() - 10; x < r.right() + 10; x += 22) {
        QPainterPath s;
        s.moveTo(x, r.bottom());
        s.arcTo(QRectF(x, r.bottom() - 11, 22, 22), 180, 180);
        const bool light = kind == Awning::Striped && int((x - r.left() + 10) / 22) % 2;
        Kit::shape(p, s, light ? QColor(0xfb, 0xf6, 0xea) : Kit::darker(c, 0.08), 2);
    }
}

// A pointed arch over `r` (its springing line at r.top() + r.height() * spring), as a path.
QPainterPath pointed_arch(const QRectF &r, double spring = 0.45)
{
    QPainterPath a;
    // `spring` is the share of the height, measured from the top, at which the upright sides begin
    // to curve. A smaller value gives taller sides and a flatter head. With a height of 100 and
    // the default, the sides end 45 px below the top.
    const double sy = r.top() + r.height() * spring;
    a.moveTo(r.left(), r.bottom());
    a.lineTo(r.left(), sy);
    // The two curves mirror each other and meet at the middle of the top edge while still rising,
    // and that makes the point. A control point straight above each side lets the curve leave the
    // upright without a kink.
    a.quadTo(r.left(), r.top() + (sy - r.top()) * 0.25, r.center().x(), r.top());
    a.quadTo(r.right(), r.top() + (sy - r.top()) * 0.25, r.right(), sy);
    a.lineTo(r.right(), r.bottom());
    a.closeSubpath();
    return a;
}

// The stripes of red and pale stone round an arch, as on old market halls.
void striped_arch(QPainter &p, const QRectF &r, const QColor &stone, const QColor &band)
{
    const QPainterPath outer = pointed_arch(r.adjusted(-12, -14, 12, 0));
    const QPainterPath inner = pointed_arch(r);
    // Only the band between the two arches is painted, so whatever was drawn inside the opening
    // stays visible. The band is 12 px wide at the sides and 14 px deep at the top, outside the
    // rectangle passed in.
    const QPainterPath ring = outer.subtracted(inner);
    Kit::shape(p, ring, stone, 2.5);
    p.save();
    p.setClipPath(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    const QPointF c(r.center().x(), r.top() + r.height() * 0.45);
    // Nine wedges of 10 degrees, with gaps of the same size between them, fan out from the point
    // where the arch starts to curve. They run from the left over the top, and the bare stone
    // shows in the gaps. The wedges reach far beyond the ring and are clipped to it.
    for (int k = 0; k < 18; k += 2) {
        QPainterPath wedge;
        wedge.moveTo(c);
        wedge.arcTo(QRectF(c.x() - 400, c.y() - 400, 800, 800), 180 - k * 10, -10);
        wedge.closeSubpath();
        p.drawPath(wedge);
    }
    p.restore();
}

// `base` is the middle of the flat lower edge and `radius` is half the width. The curve's control
// points lie 1.2 radii up, but its middle only comes to three quarters of that, 0.9 of the radius,
// and the spike on top starts at just that height.
void dome(QPainter &p, QPointF base, double radius, const QColor &lead)
{
    QPainterPath d;
    d.moveTo(base.x() - radius, base.y());
    d.cubicTo(base.x() - radius, base.y() - radius * 1.2, base.x() + radius,
              base.y() - radius * 1.2, base.x() + radius, base.y());
    d.closeSubpath();
    Kit::shape(p, d, lead, 2.5);
    Kit::shade_right(p, d, base.x() + radius * 0.3, lead, 0.12);
    Kit::shape(p, QRectF(base.x() - radius - 4, base.y() - 2, radius * 2 + 8, 8),
               Kit::darker(lead, 0.1), 2, 2);
    Kit::line(p, QPointF(base.x(), base.y() - radius * 0.9),
              QPointF(base.x(), base.y() - radius * 0.9 - 16), INK, 3);
    Kit::ellipse(p, QRectF(base.x() - 4, base.y() - radius * 0.9 - 12, 8, 8),
                 QColor(0xd6, 0xa8, 0x4a), 1.5);
}

// Where the label over a keeper's head lies: the town draws "BOT" centred 12 px above the head.
QRectF keeper_tag(QPointF feet)
{
    // People are drawn at a height that depends on where they stand, so the height is asked for at
    // the keeper's own feet. The box is 64 by 27 px and ends 10 px above the head: with feet at y
    // 520 and a height of 100, it covers y 383 to 410.
    const double h = TownMap::world_height(feet);
    return QRectF(feet.x() - 32, feet.y() - h - 37, 64, 27);
}

// One venue's building inside its rectangle, with the sign and the door at the door's x.
void building(QPainter &p, const Venue &v, const Facade &f, QRandomGenerator &rng)
{
    // The parts are painted from back to front: wall, roof, upper windows, shop front, awning,
    // shade, and at the end the sign and the plant pot. Most positions hang on `wall`, `shop_top`
    // and the door, which are worked out on the way, so a part that moves earlier may come before
    // the value it needs or be painted over.
    const QRectF r = v.rect;
    const QColor accent = hex(v.color);
    Kit::soft_shadow(p, QRectF(r.left() + 10, r.bottom() - 14, r.width(), 30), 0.35, false);
    // Roof band.
    const double roof_h = std::min(r.height() * 0.26, 110.0);
    // The wall starts at three quarters of the roof's depth, so the roof's lower edge overlaps it
    // and no gap can show. For a building 300 px high the roof is 78 deep and the wall begins 58.5
    // px below the top. It stands 8 px in from each side.
    const QRectF wall(r.left() + 8, r.top() + roof_h * 0.75, r.width() - 16,
                      r.height() - roof_h * 0.75);
    QPainterPath wall_path;
    wall_path.addRect(wall);
    Kit::shape(p, wall_path, f.wall, 3);
    if (f.roof_kind == Roof::Timber) {
        p.save();
        p.setClipPath(wall_path);
        const QColor beam(0x5a, 0x3a, 0x2a);
        // The upright beams stop 42 percent above the foot of the wall, and so leave the shop
        // front free. The cross beam is drawn last and covers the lower ends of the slanting
        // braces.
        for (double x = wall.left() + 30; x < wall.right(); x += 70) {
            Kit::line(p, QPointF(x, wall.top()), QPointF(x, wall.bottom() - wall.height() * 0.42),
                      beam, 9);
            Kit::line(p, QPointF(x, wall.top() + 20),
                      QPointF(x + 35, wall.top() + wall.height() * 0.3), beam, 6);
        }
        Kit::line(p, QPointF(wall.left(), wall.top() + wall.height() * 0.3),
                  QPointF(wall.right(), wall.top() + wall.height() * 0.3), beam, 8);
        p.restore();
    } else if (f.roof_kind == Roof::Bazaar) {
        // Courses of cut stone.
        p.save();
        p.setClipPath(wall_path);
        p.setPen(QPen(Kit::darker(f.wall, 0.14), 1.6));
        // Each course is 22 px high. The upright joints stand 48 px apart and shift by 24 in odd
        // rows, so that no joint runs straight up through two courses.
        for (double y = wall.top() + 22; y < wall.bottom(); y += 22) {
            p.drawLine(QPointF(wall.left(), y), QPointF(wall.right(), y));
            const int row = int((y - wall.top()) / 22);
            for (double x = wall.left() + (row % 2) * 24; x < wall.right(); x += 48)
                p.drawLine(QPointF(x, y), QPointF(x, y + 22));
        }
        p.restore();
    }
    QPainterPath roof;
    switch (f.roof_kind) {
    case Roof::Gable:
    case Roof::Timber:
        roof.moveTo(r.left() - 6, r.top() + roof_h);
        roof.lineTo(r.left() + r.width() * 0.16, r.top());
        roof.lineTo(r.right() - r.width() * 0.16, r.top());
        roof.lineTo(r.right() + 6, r.top() + roof_h);
        roof.closeSubpath();
        break;
    case Roof::Mansard:
        roof.moveTo(r.left() - 4, r.top() + roof_h);
        roof.lineTo(r.left() + 14, r.top() + 6);
        roof.lineTo(r.right() - 14, r.top() + 6);
        roof.lineTo(r.right() + 4, r.top() + roof_h);
        roof.closeSubpath();
        break;
    case Roof::Flat:
        // A flat roof is only a band, from 0.45 to 0.81 of the roof's depth. Its lower edge passes
        // the top of the wall, at 0.75, and so covers the joint.
        roof.addRect(QRectF(r.left(), r.top() + roof_h * 0.45, r.width(), roof_h * 0.36));
        break;
    case Roof::Classic:
        roof.moveTo(r.left(), r.top() + roof_h);
        roof.lineTo(r.center().x(), r.top());
        roof.lineTo(r.right(), r.top() + roof_h);
        roof.closeSubpath();
        break;
    // The path stays empty here, because the domes and the parapet are drawn in the branch that
    // follows.
    case Roof::Bazaar:
        break;
    }
    if (f.roof_kind == Roof::Bazaar) {
        // A parapet with a row of small lead domes, as on a covered market.
        const int n = std::max(2, int(wall.width() / 120));
        for (int i = 0; i < n; ++i)
            dome(p, QPointF(wall.left() + wall.width() * (i + 0.5) / n, wall.top() + 2),
                 std::min(44.0, wall.width() / n * 0.38), f.roof);
        Kit::shape(p, QRectF(r.left() - 2, wall.top() - 4, r.width() + 4, 16),
                   Kit::darker(f.wall, 0.1), 2.5, 2);
    } else {
        Kit::shape(p, roof, f.roof, 3);
        p.save();
        p.setClipPath(roof);
        p.setPen(QPen(Kit::darker(f.roof, 0.2), 2));
        for (double y = r.top() + 14; y < r.top() + roof_h; y += 14)
            p.drawLine(QPointF(r.left() - 10, y), QPointF(r.right() + 10, y));
        p.restore();
    }
    if (f.chimney && (f.roof_kind == Roof::Gable || f.roof_kind == Roof::Mansard ||
                      f.roof_kind == Roof::Timber)) {
        // The chimney's left edge falls between 20 and 80 percent of the width, away from the
        // slopes at the ends. The random draw is only made for a house that has a chimney, so
        // switching one on or off changes the random details painted after it.
        const double cx = r.left() + r.width() * (0.2 + 0.6 * rng.generateDouble());
        Kit::shape(p, QRectF(cx, r.top() - 28, 30, 40), Kit::darker(f.wall, 0.25), 2.5, 2);
        Kit::shape(p, QRectF(cx - 4, r.top() - 34, 38, 9), Kit::darker(f.wall, 0.4), 2, 2);
    }
    if (f.roof_kind == Roof::Classic) {
        // The step is a fifth of the space between the first and the last column, which makes six.
        // The last one starts 24 px before the wall's right end, and the limit of 20 leaves a
        // margin for rounding so that it is not lost.
        for (double x = wall.left() + 24; x < wall.right() - 20; x += (wall.width() - 48) / 5)
            Kit::shape(p, QRectF(x, wall.top() + 10, 22, wall.height() - 60),
                       QColor(0xf4, 0xee, 0xe2), 2.5, 2);
        Kit::shape(p, QRectF(wall.left() - 10, wall.bottom() - 50, wall.width() + 20, 50),
                   Kit::darker(f.wall, 0.08), 2.5, 0);
        // Three steps, each 6 px lower and 12 px wider than the one before. They are painted from
        // the top down, so each covers part of the step above it.
        for (int k = 0; k < 3; ++k)
            Kit::shape(p,
                       QRectF(wall.left() - 16 - k * 6, wall.bottom() - 16 + k * 6 - 18,
                              wall.width() + 32 + k * 12, 12),
                       QColor(0xe4, 0xdc, 0xcc), 2, 1);
    }
    // Upper windows (behind a jutting bay on its brackets when the house has one).
    const double shop_top = wall.bottom() - std::min(wall.height() * 0.5, 150.0);
    // What is left for windows above the shop front once 70 px are set aside for the sign. A wall
    // of 340 px gives 150 to the shop and 120 to the windows, enough for one row. The second row
    // appears when the wall is higher than 370 px.
    const double upper_h = shop_top - wall.top() - 70;
    if (upper_h > 40 && f.roof_kind != Roof::Classic) {
        const int n = std::max(2, int(wall.width() / 110));
        // A window takes half of its share of the wall, up to 60 px, which leaves room for the
        // frame and the shutters. A wall of 400 px has three shares of 133 px and so reaches the
        // limit.
        const double ww = std::min(60.0, wall.width() / n * 0.5);
        const int rows = upper_h > 150 ? 2 : 1;
        if (f.bay) {
            // The bay takes the place of the normal rows of windows and has three panes whatever
            // the width of the wall. It ends 26 px below the space counted for windows, and its
            // two brackets hang another 26 px below that.
            const QRectF bay(wall.left() + wall.width() * 0.18, wall.top() + 8, wall.width() * 0.64,
                             upper_h + 18);
            Kit::soft_shadow(p, QRectF(bay.left(), bay.bottom() - 4, bay.width(), 16), 0.3, false);
            Kit::shape(p, bay, Kit::lighter(f.wall, 0.12), 3, 2);
            for (double x : {bay.left() + 10, bay.right() - 22})
                Kit::shape(p, QRectF(x, bay.bottom(), 12, 26), Kit::darker(accent, 0.3), 2, 2);
            for (int i = 0; i < 3; ++i)
                window_pane(p,
                            QRectF(bay.left() + bay.width() * (i + 0.5) / 3 - ww / 2,
                                   bay.top() + 14, ww, bay.height() - 40),
                            QColor(0xf4, 0xee, 0xe2));
        } else {
            for (int row = 0; row < rows; ++row)
                for (int i = 0; i < n; ++i) {
                    const double x = wall.left() + wall.width() * (i + 0.5) / n - ww / 2;
                    // With two rows the second starts half the window space plus 10 px below the
                    // first. For 160 px of space the rows begin 20 and 110 px below the top of the
                    // wall, and the windows are 60 px high.
                    const double y = wall.top() + 20 + row * (upper_h / rows + 10);
                    if (f.roof_kind == Roof::Bazaar) {
                        QPainterPath w =
                            pointed_arch(QRectF(x, y, ww, std::min(upper_h / rows - 20, 80.0)));
                        Kit::shape(p, w, QColor(0x3a, 0x4a, 0x5a), 2.5);
                        p.save();
                        // The lattice bars are drawn longer than any window and cut to the pointed
                        // opening by the clip.
                        p.setClipPath(w);
                        p.setPen(QPen(QColor(0xe9, 0xd4, 0x9a), 2));
                        for (double gx = x; gx < x + ww; gx += 9)
                            p.drawLine(QPointF(gx, y), QPointF(gx, y + 90));
                        p.restore();
                    } else {
                        window_pane(p, QRectF(x, y, ww, std::min(upper_h / rows - 20, 80.0)),
                                    QColor(0xf4, 0xee, 0xe2), f.roof_kind == Roof::Gable, accent);
                    }
                }
        }
    }
    // The shop front: display windows, the door at the door's x and the sign above.
    const double door_w = 62;
    // Keeps the door, with 12 px of wall on each side, inside the wall even when the venue's door
    // point lies further out. std::clamp needs its lower limit not to exceed the upper, so the
    // wall must be at least 86 px wide: 62 for the door and 24 for the margins.
    const double door_x = std::clamp(double(v.door.x()), wall.left() + door_w / 2 + 12,
                                     wall.right() - door_w / 2 - 12);
    const QRectF door(door_x - door_w / 2, wall.bottom() - 112, door_w, 112);
    // The sign sits above the heads (and name tags) of the people who stand at the shop front,
    // so that a keeper never hides it; on a low building it climbs onto the roof.
    const QPointF keeper = TownMap::npc_positions(v.chapter)[std::clamp(v.index, 0, 3)];
    // The upper limit for the sign. It takes whichever stands higher in the picture, the door
    // point or the keeper, subtracts a person's height at the keeper's depth, and leaves 34 px
    // more for the name tag.
    const double heads = std::min(double(v.door.y()), keeper.y()) -
                         TownMap::world_height(QPointF(v.door.x(), keeper.y())) - 34;
    // The sign ends 6 px above the shop front, or higher if the heads need it, but never less than
    // 58 px below the top of the wall at this step. With the wall at 200, the shop front at 390
    // and the heads at 350, it spans 300 to 350; with the heads at 230 it stops at 258.
    double sign_bottom = std::max(wall.top() + 58, std::min(shop_top - 6, heads));
    QRectF sign_r(wall.left() + wall.width() * 0.08, sign_bottom - 50, wall.width() * 0.84, 50);
    const QRectF tag = keeper_tag(keeper);
    // The limit above works with heights only; this is the exact check against the keeper's tag,
    // grown by 4 px. On contact the sign moves up as a whole and ends 6 px above the tag, which
    // may take it past the top of the wall and onto the roof.
    if (sign_r.intersects(tag.adjusted(-4, -4, 4, 4)))
        sign_r.moveBottom(tag.top() - 6);
    if (f.roof_kind == Roof::Bazaar) {
        const QRectF arch(wall.left() + 16, shop_top + 10, wall.width() - 32,
                          wall.bottom() - shop_top - 10);
        Kit::shape(p, pointed_arch(arch, 0.3), QColor(0x4a, 0x3a, 0x34), 2.5);
        // Goods hung inside the open arch: lanterns and rugs.
        p.save();
        p.setClipPath(pointed_arch(arch, 0.3));
        for (double x = arch.left() + 26; x < arch.right() - 20; x += 46) {
            // Leaves out the goods within about 50 px of the door's middle, so the door stays
            // free.
            if (std::abs(x - door_x) < door_w * 0.8)
                continue;
            // The colour comes from the position and not from the generator, so these goods take
            // no random draws. At x 126, seven times that is 882, which leaves a hue of 162.
            const QColor c = QColor::fromHsv(int(x * 7) % 360, 150, 220);
            Kit::line(p, QPointF(x, arch.top()), QPointF(x, arch.top() + 40), INK, 1.5);
            Kit::ellipse(p, QRectF(x - 11, arch.top() + 40, 22, 28), c, 2);
            Kit::shape(p, QRectF(x - 14, arch.bottom() - 70, 28, 62),
                       Kit::mix(c, QColor(0x8a, 0x2a, 0x2a), 0.5), 2, 2);
            Kit::line(p, QPointF(x - 8, arch.bottom() - 50), QPointF(x + 8, arch.bottom() - 50),
                      QColor(0xf3, 0xc6, 0x3a), 2);
        }
        p.restore();
        striped_arch(p, arch, f.wall, QColor(0xb0, 0x4a, 0x3a));
    } else {
        for (int side : {-1, 1}) {
            const double x0 = side < 0 ? wall.left() + 18 : door.right() + 16;
            const double x1 = side < 0 ? door.left() - 16 : wall.right() - 18;
            // A side with 50 px or less beside the door gets no display window. With a wall from
            // 100 to 400 and the door pushed to the far left, at 112 to 174, the left side has no
            // room at all and the right one gets a window from 190 to 382.
            if (x1 - x0 > 50)
                window_pane(p, QRectF(x0, shop_top + 34, x1 - x0, wall.bottom() - shop_top - 66),
                            Kit::darker(accent, 0.2));
        }
    }
    // The frame, the leaf and the glass are stacked from large to small. The frame has no margin
    // at the bottom, so it ends level with the leaf on the ground, and the glass stops at 55
    // percent of the door's height, above the knob.
    Kit::shape(p, door.adjusted(-6, -6, 6, 0), Kit::darker(accent, 0.25), 2.5, 3);
    Kit::shape(p, door, Kit::darker(accent, 0.05), 2.5, 2);
    Kit::shape(p, door.adjusted(10, 10, -10, -door.height() * 0.45), QColor(0xb8, 0xd8, 0xe0), 2,
               2);
    Kit::ellipse(p, QRectF(door.right() - 16, door.center().y() + 6, 8, 8),
                 QColor(0xd6, 0xa8, 0x4a), 1.5);
    Kit::shape(p, QRectF(door.left() - 10, wall.bottom() - 4, door.width() + 20, 8),
               QColor(0xb9, 0xb0, 0xa0), 2, 2);
    // The cloth spans 4 to 34 px below the top of the shop front, and the display windows begin at
    // 34. It therefore has to come after them, since its flaps hang down over the glass.
    if (f.awning && f.roof_kind != Roof::Bazaar)
        awning(p, QRectF(wall.left() + 14, shop_top + 4, wall.width() - 28, 30), accent,
               f.awning_kind);
    // Light falls from the left: the façade's right end darkens softly (no hard edge).
    p.save();
    p.setClipPath(wall_path);
    // Only the last 30 percent of the width darkens; before that the gradient keeps its first
    // colour, which is fully clear. It is laid over the windows and the awning too, as far as the
    // wall reaches, but the sign comes later and keeps its full colours.
    QLinearGradient fall(QPointF(wall.right() - wall.width() * 0.3, 0), QPointF(wall.right(), 0));
    fall.setColorAt(0, QColor(20, 24, 32, 0));
    fall.setColorAt(1, QColor(20, 24, 32, 34));
    p.fillRect(wall, fall);
    p.restore();
    Kit::sign(p, sign_r, v.name, accent, QColor(0xfb, 0xf6, 0xea), 32);
    // A plant pot beside the door.
    if (door.left() - wall.left() > 70 && f.roof_kind != Roof::Bazaar) {
        // The pot stands 26 px to the left of the door, in front of the display window, and is
        // only drawn when there are more than 70 px of wall on that side.
        const QPointF base(door.left() - 26, wall.bottom());
        Kit::shape(p, QRectF(base.x() - 14, base.y() - 26, 28, 26), QColor(0xc8, 0x6e, 0x4a), 2, 3);
        Kit::ellipse(p, QRectF(base.x() - 20, base.y() - 58, 40, 38), QColor(0x5b, 0x9a, 0x5a), 2);
    }
}

// A bus stop: shelter, bench, the stop's pole and its name board.
void bus_stop(QPainter &p, const Venue &v, const QColor &roof)
{
    const QRectF r = v.rect;
    const QColor accent = hex(v.color);
    const double ground = r.bottom() - 10;
    if (v.id == u"southbank_stop") {
        // Beside the theatre's side door there is room only for the pole, a bench and the
        // timetable, with the stop's name on a board up on the embankment wall.
        const QRectF board(r.left() + 8, 300, r.width() - 16, 44);
        // The left post reaches the ground and the right one ends 100 px above it. The stop's own
        // pole stands almost in the same place, starts higher up and carries on down to the
        // ground, so the two read as one.
        Kit::shape(p, QRectF(board.left() + 14, board.bottom(), 8, ground - board.bottom()),
                   QColor(0x5a, 0x63, 0x6c), 2, 2);
        Kit::shape(p, QRectF(board.right() - 22, board.bottom(), 8, ground - board.bottom() - 100),
                   QColor(0x5a, 0x63, 0x6c), 2, 2);
        Kit::sign(p, board, v.name, accent, QColor(0xfb, 0xf6, 0xea), 26);
        const double px = r.right() - 28;
        Kit::soft_shadow(p, QRectF(px - 60, ground - 8, 90, 18), 0.3);
        Kit::shape(p, QRectF(px - 4, ground - 150, 8, 150), QColor(0x5a, 0x63, 0x6c), 2, 2);
        Kit::ellipse(p, QRectF(px - 20, ground - 190, 40, 40), accent, 3);
        Kit::fitted_text(p, QRectF(px - 18, ground - 188, 36, 36), QStringLiteral("D"),
                         QColor(0xfb, 0xf6, 0xea), 24, true);
        Kit::shape(p, QRectF(px - 22, ground - 130, 18, 44), QColor(0xfb, 0xf6, 0xea), 2, 2);
        Kit::shape(p, QRectF(px - 70, ground - 36, 56, 10), QColor(0xb0, 0x7a, 0x4c), 2, 3);
        for (double x : {px - 64, px - 26})
            Kit::shape(p, QRectF(x, ground - 26, 5, 26), QColor(0x3a, 0x40, 0x47), 1.5, 1);
        // Leaves before the shelter is drawn; this stop has no shelter, and its name board is
        // already up.
        return;
    }
    const double w = std::min(r.width() - 20, 300.0);
    // The shelter sits against the right side of the rectangle and is at most 300 by 170 px, which
    // leaves space on the left for the pole. A rectangle of 400 by 200 gets the full size, with 90
    // px free at the left.
    const QRectF shelter(r.right() - w - 10, ground - std::min(r.height() - 30, 170.0), w,
                         std::min(r.height() - 30, 170.0));
    Kit::soft_shadow(p, QRectF(shelter.left() - 10, ground - 12, shelter.width() + 30, 26), 0.35);
    Kit::shape(
        p,
        QRectF(shelter.left() + 8, shelter.top() + 20, shelter.width() - 16, shelter.height() - 20),
        QColor(0xc8, 0xe4, 0xec, 150), 2.5, 2);
    // The posts and the roof come after the glass wall and cover its edges. The bench and the
    // timetable follow, so they stand in front of the glass.
    for (double x : {shelter.left() + 8, shelter.right() - 16})
        Kit::shape(p, QRectF(x, shelter.top() + 12, 8, shelter.height() - 12),
                   QColor(0x5a, 0x63, 0x6c), 2, 1);
    Kit::shape(p, QRectF(shelter.left() - 8, shelter.top(), shelter.width() + 16, 22), roof, 3, 5);
    Kit::shape(p, QRectF(shelter.left() + 30, ground - 52, shelter.width() - 60, 12),
               QColor(0xb0, 0x7a, 0x4c), 2, 3);
    for (double x : {shelter.left() + 40, shelter.right() - 48})
        Kit::shape(p, QRectF(x, ground - 40, 6, 40), QColor(0x3a, 0x40, 0x47), 1.5, 1);
    // A timetable inside the shelter.
    Kit::shape(p, QRectF(shelter.center().x() - 30, shelter.top() + 40, 60, 50),
               QColor(0xfb, 0xf6, 0xea), 2, 2);
    for (int k = 0; k < 4; ++k)
        Kit::line(p, QPointF(shelter.center().x() - 22, shelter.top() + 52 + k * 10),
                  QPointF(shelter.center().x() + 22, shelter.top() + 52 + k * 10),
                  QColor(0x9a, 0x8a, 0x70), 2);
    // The stop's name across the roof, large enough to read from anywhere in the street; it rises
    // on two posts when the label over its keeper's head would cover it.
    QRectF board(r.left() + 6, shelter.top() - 52, r.width() - 12, 44);
    const QRectF tag = keeper_tag(TownMap::npc_positions(v.chapter)[std::clamp(v.index, 0, 3)]);
    if (board.intersects(tag.adjusted(-4, -4, 4, 4))) {
        // The board normally ends 8 px above the shelter. With the shelter's top at 400 it spans
        // 348 to 392; if a tag starts at 370 and lies in its way, the board moves up to 320 to
        // 364, and the two posts drawn next bridge the 36 px down to the roof.
        board.moveBottom(tag.top() - 6);
        for (double x : {board.left() + 16, board.right() - 22})
            Kit::shape(p, QRectF(x, board.bottom(), 6, shelter.top() - board.bottom()),
                       QColor(0x5a, 0x63, 0x6c), 2, 1);
    }
    Kit::sign(p, board, v.name, accent, QColor(0xfb, 0xf6, 0xea), 28);
    // The pole with the round stop sign, below the name board.
    const double px = std::max(r.left() + 22, shelter.left() - 26);
    // The disc keeps 8 px below the name board. Beside a full shelter both limits give 170 px
    // above the ground. A lower shelter brings the board down and the disc with it, and when the
    // board has been raised the second limit holds the disc at 170.
    const double sign_top = std::max(board.bottom() + 8, ground - 170);
    Kit::shape(p, QRectF(px - 4, sign_top + 30, 8, ground - sign_top - 30),
               QColor(0x5a, 0x63, 0x6c), 2, 2);
    Kit::ellipse(p, QRectF(px - 20, sign_top, 40, 40), accent, 3);
    Kit::fitted_text(p, QRectF(px - 18, sign_top + 2, 36, 36), QStringLiteral("D"),
                     QColor(0xfb, 0xf6, 0xea), 24, true);
}

// ------------------------------------------------------------------ districts

struct District {
    int chapter;
    // The look for a house that has no entry of its own in the list passed to paint_buildings().
    Facade facade;
    Paving paving;
    // Paving and kerb colours that a district can fall back on. Several districts pass their own
    // colours to paint_floor() and leave these aside.
    QColor pave_a, pave_b, kerb;
    QColor ground; // what lies around the floor
    QColor sky_top, sky_bottom;
};

void paint_buildings(QPainter &p, const District &d, QRandomGenerator &rng,
                     const QList<Facade> &facades = {})
{
    // The painting order is the order of this list, so where two buildings overlap, the later
    // venue lies in front.
    const QList<const Venue *> venues = TownMap::venues_of(d.chapter);
    for (int i = 0; i < venues.size(); ++i) {
        const Venue *v = venues[i];
        // An outdoor venue is skipped but still uses up its place, because the index runs over the
        // whole list. With a shop, a stop and a second shop, the second shop takes the third
        // facade. The facade tables must therefore follow the order of the venues, outdoor ones
        // included, and a table that is too short falls back on the district's default.
        if (Content::outdoor(v->id))
            continue;
        building(p, *v, i < facades.size() ? facades[i] : d.facade, rng);
    }
}

// The riverside's railway halt: a platform under a canopy with its clock, the rails in front.
void station(QPainter &p, const Venue &v)
{
    const QRectF r = v.rect;
    const QColor accent = hex(v.color);
    // The platform's foot lies 12 px above the bottom of the rectangle, which leaves space for the
    // rails in front. Everything else in the station is measured up from this line.
    const double ground = r.bottom() - 12;
    Kit::soft_shadow(p, QRectF(r.left(), ground - 14, r.width(), 30), 0.35);
    Kit::shape(p, QRectF(r.left() + 4, ground - 26, r.width() - 8, 26), QColor(0xd9, 0xcf, 0xbc),
               2.5, 2);
    p.fillRect(QRectF(r.left() + 6, ground - 24, r.width() - 12, 5), QColor(0xf3, 0xc6, 0x3a));
    // The sleepers are drawn before the rail, so the rail runs over them.
    for (double x = r.left() + 10; x < r.right() - 4; x += 18)
        Kit::shape(p, QRectF(x, ground + 2, 10, 6), QColor(0x8a, 0x6a, 0x4a), 1.2, 1);
    Kit::line(p, QPointF(r.left() + 4, ground + 2), QPointF(r.right() - 4, ground + 2),
              QColor(0x8a, 0x8d, 0x91), 3);
    for (double x : {r.left() + 26, r.right() - 34})
        Kit::shape(p, QRectF(x, ground - 160, 9, 136), QColor(0x3a, 0x5a, 0x3a), 2, 2);
    // The canopy is wider at its lower edge than at the top and covers the heads of the two posts,
    // which were drawn first and reach 10 px higher than that lower edge.
    QPainterPath canopy;
    canopy.moveTo(r.left() + 4, ground - 150);
    canopy.lineTo(r.right() - 4, ground - 150);
    canopy.lineTo(r.right() - 20, ground - 178);
    canopy.lineTo(r.left() + 20, ground - 178);
    canopy.closeSubpath();
    Kit::shape(p, canopy, accent, 3);
    const QPointF clock(r.center().x(), ground - 124);
    Kit::ellipse(p, QRectF(clock.x() - 18, clock.y() - 18, 36, 36), QColor(0xfb, 0xf6, 0xe8), 2.5);
    Kit::line(p, clock, clock + QPointF(0, -12), INK, 2.5);
    Kit::line(p, clock, clock + QPointF(9, 3), INK, 2.5);
    for (double dx : {-42.0, 36.0})
        Kit::shape(p, QRectF(r.center().x() + dx, ground - 60, 6, 34), QColor(0x3a, 0x40, 0x47),
                   1.5, 1);
    Kit::shape(p, QRectF(r.center().x() - 50, ground - 70, 100, 12), QColor(0xb0, 0x7a, 0x4c), 2,
               3);
    // The board stands clear above the canopy: it ends 186 px above the platform's foot and the
    // canopy's top is at 178.
    Kit::sign(p, QRectF(r.left() + 16, ground - 230, r.width() - 40, 44), v.name, accent,
              QColor(0xfb, 0xf6, 0xea), 26);
}

void paint_stops(QPainter &p, const District &d)
{
    for (const Venue *v : TownMap::venues_of(d.chapter)) {
        // The station is known by its id, and a bus stop by the ending of its id or by the plain
        // id `bus`. Other outdoor venues match neither test and are passed over without a word, so
        // a new kind of outdoor place needs its own painter.
        if (v->id == u"station")
            station(p, *v);
        else if (v->id.endsWith(u"_stop") || v->id == u"bus")
            bus_stop(p, *v, Kit::darker(hex(v->color), 0.2));
    }
}

// The garden gate at its press rectangle: stone piers and an iron gate in a hedge.
void garden_gate(QPainter &p, int chapter, const QColor &hedge_color)
{
    const QRectF g = TownMap::gate_rect(chapter);
    const QColor stone(0xd9, 0xcf, 0xbc);
    hedge(p, QRectF(g.left() - 60, g.top() + g.height() * 0.35, 60, g.height() * 0.6), hedge_color);
    hedge(p, QRectF(g.right(), g.top() + g.height() * 0.35, 50, g.height() * 0.6), hedge_color);
    for (double x : {g.left(), g.right() - 24}) {
        Kit::shape(p, QRectF(x, g.top() + 20, 24, g.height() - 24), stone, 2.5, 2);
        Kit::ellipse(p, QRectF(x - 2, g.top() + 6, 28, 22), stone, 2.5);
    }
    p.save();
    p.setPen(QPen(INK, 4));
    // The ironwork keeps 26 px clear of each side, 2 px more than the width of a pier, so the bars
    // fill the opening without running into the stone.
    const QRectF bars(g.left() + 26, g.top() + 50, g.width() - 52, g.height() - 58);
    for (double x = bars.left() + 6; x < bars.right(); x += 14)
        p.drawLine(QPointF(x, bars.top() + 6), QPointF(x, bars.bottom()));
    p.drawLine(QPointF(bars.left(), bars.top() + 10), QPointF(bars.right(), bars.top() + 10));
    p.drawLine(QPointF(bars.left(), bars.bottom() - 16), QPointF(bars.right(), bars.bottom() - 16));
    p.setBrush(Qt::NoBrush);
    // Half a circle's worth of angle gives the upper half of the ellipse, which starts at the
    // sides of the bars 3 px below their top and rises 20 px above it.
    p.drawArc(QRectF(bars.left(), bars.top() - 20, bars.width(), 46), 0, 180 * 16);
    p.restore();
}

void street_furniture(QPainter &p, const QList<QPointF> &lamps, const QColor &c, int style = 0)
{
    for (QPointF l : lamps)
        lamp_post(p, l, c, style);
}

// ------------------------------------------------------------------ landmarks and street furniture

void landmark(const QString &name, const QRectF &r)
{
    // Paints nothing. It notes the name and the rectangle in Kit's record, which the district job
    // collects after painting and passes on with the layout. The rectangle is given by hand, so it
    // has to be changed whenever the thing it describes is moved or resized.
    Kit::note(QStringLiteral("landmark"), name, r);
}

// A ring-bread cart with its glass case and a red parasol.
void simit_cart(QPainter &p, QPointF base)
{
    Kit::soft_shadow(p, QRectF(base.x() - 50, base.y() - 8, 110, 18), 0.3);
    for (double dx : {-30.0, 26.0})
        Kit::ellipse(p, QRectF(base.x() + dx - 12, base.y() - 24, 24, 24), QColor(0x3a, 0x40, 0x47),
                     2.5);
    Kit::shape(p, QRectF(base.x() - 44, base.y() - 74, 88, 54), QColor(0xcc, 0x41, 0x25), 2.5, 4);
    Kit::shape(p, QRectF(base.x() - 38, base.y() - 120, 76, 48), QColor(0xe8, 0xf3, 0xf4, 220), 2.5,
               4);
    // Three rings, 20 px wide and 21 px apart. The hole is not cut out but painted over in the
    // colour of the glass case, so both colours must change together.
    for (int i = 0; i < 3; ++i) {
        const QRectF ring(base.x() - 30 + i * 21, base.y() - 108, 20, 20);
        Kit::ellipse(p, ring, QColor(0xc8, 0x86, 0x40), 2);
        Kit::ellipse(p, ring.adjusted(6, 6, -6, -6), QColor(0xe8, 0xf3, 0xf4), 1.5);
    }
    Kit::line(p, QPointF(base.x(), base.y() - 120), QPointF(base.x(), base.y() - 170), INK, 3);
    QPainterPath parasol;
    parasol.moveTo(base.x() - 56, base.y() - 160);
    parasol.quadTo(base.x(), base.y() - 205, base.x() + 56, base.y() - 160);
    parasol.closeSubpath();
    Kit::shape(p, parasol, QColor(0xe0, 0x5a, 0x4a), 2.5);
    Kit::fitted_text(p, QRectF(base.x() - 40, base.y() - 70, 80, 24), QStringLiteral("SİMİT"),
                     QColor(0xfb, 0xf6, 0xea), 18, true);
}

// A public fountain with a tap, a basin and a little roof, as on old squares.
void cesme(QPainter &p, QPointF base, const QColor &stone)
{
    Kit::soft_shadow(p, QRectF(base.x() - 44, base.y() - 8, 96, 20), 0.3);
    Kit::shape(p, QRectF(base.x() - 34, base.y() - 140, 68, 140), stone, 3, 3);
    // The niche, the tap, the stream of water and the trough are laid over one another in that
    // order, so the water runs down in front of the niche and ends behind the rim of the trough.
    Kit::shape(p, pointed_arch(QRectF(base.x() - 22, base.y() - 122, 44, 74), 0.45),
               Kit::darker(stone, 0.12), 2.5);
    Kit::shape(p, QRectF(base.x() - 6, base.y() - 72, 12, 10), QColor(0xd6, 0xa8, 0x4a), 2, 2);
    Kit::line(p, QPointF(base.x(), base.y() - 62), QPointF(base.x(), base.y() - 34),
              QColor(0x9c, 0xcf, 0xe3), 4);
    Kit::shape(p, QRectF(base.x() - 30, base.y() - 36, 60, 28), Kit::darker(stone, 0.06), 2.5, 6);
    QPainterPath roof;
    roof.moveTo(base.x() - 44, base.y() - 140);
    roof.lineTo(base.x() + 44, base.y() - 140);
    roof.lineTo(base.x(), base.y() - 176);
    roof.closeSubpath();
    Kit::shape(p, roof, QColor(0x8a, 0x5a, 0x3c), 2.5);
    landmark(QStringLiteral("çeşme"), QRectF(base.x() - 46, base.y() - 178, 92, 180));
}

// Whether `house`, far behind the street, lies behind or beside one of the venues' buildings (or
// `also`, a tower) closer than 30 px, where only a piece of it would show.
bool hidden_by_buildings(const QRectF &house, const QList<const Venue *> &venues,
                         const QRectF &also)
{
    // A venue is only widened sideways, by 30 px on each side; above and below it must really
    // overlap. A house from x 850 to 892 next to a building that starts at 915 counts as hidden,
    // because the widened building starts at 885.
    const auto near = [&house](const QRectF &r) {
        return r.adjusted(-30, 0, 30, 0).intersects(house);
    };
    return near(also) || std::any_of(venues.begin(), venues.end(),
                                     [&near](const Venue *v) { return near(QRectF(v->rect)); });
}

// A water mill on the stream bank: the house and its paddle wheel in the water.
void water_mill(QPainter &p, QPointF wheel, double radius, QRandomGenerator &rng)
{
    // The house is placed from the wheel. For a wheel at 118, 645 with a radius of 50 it covers x
    // 22 to 132 and y 445 to 635, so it reaches behind the wheel, which is painted later and
    // stands in front.
    const QRectF house(wheel.x() - radius - 46, wheel.y() - radius - 150, 110, 190);
    Kit::shape(p, house, QColor(0xe9, 0xdc, 0xc4), 3, 2);
    p.save();
    p.setClipRect(house);
    p.setPen(QPen(QColor(0xc0, 0xb0, 0x94), 1.5));
    for (double y = house.top() + 18; y < house.bottom(); y += 18)
        p.drawLine(QPointF(house.left(), y), QPointF(house.right(), y));
    p.restore();
    QPainterPath roof;
    roof.moveTo(house.left() - 14, house.top() + 4);
    roof.lineTo(house.center().x(), house.top() - 56);
    roof.lineTo(house.right() + 14, house.top() + 4);
    roof.closeSubpath();
    Kit::shape(p, roof, QColor(0x8a, 0x5a, 0x3c), 3);
    window_pane(p, QRectF(house.left() + 18, house.top() + 40, 40, 46), QColor(0xf4, 0xee, 0xe2));
    Kit::shape(p, QRectF(house.left() + 66, house.bottom() - 90, 34, 72), QColor(0x8a, 0x5a, 0x3c),
               2.5, 2);
    Kit::ellipse(p, QRectF(wheel.x() - radius, wheel.y() - radius, radius * 2, radius * 2),
                 QColor(0x9a, 0x6a, 0x40), 4);
    Kit::ellipse(
        p, QRectF(wheel.x() - radius * 0.7, wheel.y() - radius * 0.7, radius * 1.4, radius * 1.4),
        QColor(0xb0, 0x7a, 0x4c), 3);
    // Twelve spokes, 30 degrees apart, each ending 8 percent beyond the rim, where the tips stand
    // out as paddles. The hub is drawn afterwards and covers the place where they meet.
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        const QPointF tip = wheel + QPointF(std::cos(a), std::sin(a)) * radius * 1.08;
        Kit::line(p, wheel, tip, QColor(0x6e, 0x4a, 0x32), 6);
    }
    Kit::ellipse(p, QRectF(wheel.x() - 12, wheel.y() - 12, 24, 24), QColor(0x5a, 0x63, 0x6c), 2.5);
    // The stream runs over the wheel's lowest paddles: the water covers them up to a bright
    // waterline, and the paddles show through it faintly.
    {
        // The water stands at 0.55 of the radius below the hub, 27.5 px for a wheel of 50. The
        // splashes further down repeat this factor and must stay in step with it.
        const double line_y = wheel.y() + radius * 0.55;
        const double reach = radius * 1.12; // the paddles' tips
        QPainterPath below;
        below.addEllipse(wheel, reach + 2, reach + 2);
        QPainterPath band;
        band.addRect(QRectF(wheel.x() - reach - 4, line_y, 2 * reach + 8, reach));
        // Cutting the circle round the paddles with a band below the waterline leaves just the
        // sunken part of the wheel. The tint is partly clear, so the paddles still show through.
        below = below.intersected(band);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5a, 0x9a, 0xc4, 190));
        p.drawPath(below);
        p.restore();
        // Half the width of that circle at the waterline, by Pythagoras; 0.3025 is 0.55 squared.
        // For a radius of 50 it comes to about 49 px, and the bright line runs 10 px further on
        // each side.
        const double half = std::sqrt(std::max(0.0, reach * reach - radius * radius * 0.3025));
        Kit::line(p, QPointF(wheel.x() - half - 10, line_y), QPointF(wheel.x() + half + 10, line_y),
                  QColor(0xdc, 0xee, 0xf4), 3);
    }
    // Splashes where the paddles meet the water.
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        const double x = wheel.x() + Kit::uniform(rng, -radius, radius);
        p.drawArc(QRectF(x - 10, wheel.y() + radius * 0.55, 20, 12), 0, 180 * 16);
    }
    p.restore();
    landmark(QStringLiteral("değirmen"),
             QRectF(house.left() - 14, house.top() - 56, house.width() + 28 + radius * 1.2,
                    house.height() + 56 + radius * 1.2));
}

void duck(QPainter &p, QPointF at, bool left)
{
    p.save();
    p.translate(at);
    // The duck is drawn facing right round its own origin. After the move to its place, a negative
    // horizontal scale turns it round on the spot; scaling before the move would throw it to the
    // other side of the picture.
    if (left)
        p.scale(-1, 1);
    Kit::ellipse(p, QRectF(-16, -10, 32, 16), QColor(0x8a, 0x6a, 0x4a), 2);
    Kit::ellipse(p, QRectF(8, -22, 14, 14), QColor(0x3f, 0x7a, 0x4a), 2);
    Kit::shape(p, QRectF(19, -17, 8, 4), QColor(0xf3, 0xc6, 0x3a), 1.2, 2);
    p.restore();
}

// A wooden signpost with arrows to the places of the wood.
void signpost(QPainter &p, QPointF base, const QStringList &arrows)
{
    Kit::soft_shadow(p, QRectF(base.x() - 24, base.y() - 6, 54, 14), 0.3);
    // The post grows by 30 px for each arrow, on top of 30 px of bare foot. Two arrows give 90 px.
    Kit::shape(
        p, QRectF(base.x() - 5, base.y() - 30 - arrows.size() * 30, 10, 30 + arrows.size() * 30),
        QColor(0x8a, 0x5a, 0x3c), 2.5, 2);
    for (int i = 0; i < arrows.size(); ++i) {
        // The arrows alternate, the first to the left and the next to the right. Each board
        // reaches 10 px past the middle of the post and so covers it.
        const bool left = i % 2 == 0;
        // The first arrow sits at the top. With two arrows the boards start 90 and 60 px above the
        // foot, each 24 px high, which leaves 6 px between them.
        const double y = base.y() - 40 - (arrows.size() - i) * 30 + 10;
        QPainterPath a;
        const double x0 = left ? base.x() - 70 : base.x() - 10,
                     x1 = left ? base.x() + 10 : base.x() + 70;
        a.moveTo(left ? x0 : x0, y);
        a.lineTo(left ? x1 : x1 - 12, y);
        a.lineTo(left ? x1 : x1, y + (left ? 0 : 12));
        if (left) {
            a.lineTo(x1, y + 24);
            a.lineTo(x0 + 12, y + 24);
            a.lineTo(x0, y + 12);
        } else {
            a.lineTo(x1 - 12, y + 24);
            a.lineTo(x0, y + 24);
        }
        a.closeSubpath();
        Kit::shape(p, a, QColor(0xd9, 0xb0, 0x7a), 2.2);
        Kit::fitted_text(p, QRectF(x0 + 12, y + 2, 50, 20), arrows[i], INK, 13, true);
        // The whole board is recorded, not only the 50 px that the lettering has to fit into.
        Kit::note(QStringLiteral("label"), arrows[i], QRectF(x0, y, x1 - x0, 24));
    }
}

// The old-town clock tower: a stone shaft, the clock under a balcony and a pointed cap.
void clock_tower(QPainter &p, const QRectF &r, const QColor &stone)
{
    Kit::soft_shadow(p, QRectF(r.left() - 10, r.bottom() - 12, r.width() + 30, 26), 0.35);
    // The tower scales with its rectangle. The shaft begins at 0.22 of the height while the clock
    // room ends at 0.23, so the room and its balcony, painted later, hide the shaft's upper edge.
    const QRectF shaft(r.left() + r.width() * 0.15, r.top() + r.height() * 0.22, r.width() * 0.7,
                       r.height() * 0.78);
    Kit::shape(p, shaft, stone, 3, 2);
    p.save();
    p.setClipRect(shaft);
    p.setPen(QPen(Kit::darker(stone, 0.14), 1.6));
    for (double y = shaft.top() + 20; y < shaft.bottom(); y += 20)
        p.drawLine(QPointF(shaft.left(), y), QPointF(shaft.right(), y));
    p.restore();
    // The shading needs a path and the shaft is a rectangle, so a small lambda builds the path and
    // is called on the spot.
    Kit::shade_right(
        p,
        [&] {
            QPainterPath a;
            a.addRect(shaft);
            return a;
        }(),
        shaft.right() - shaft.width() * 0.3, stone, 0.1);
    Kit::shape(p, pointed_arch(QRectF(shaft.center().x() - 14, shaft.bottom() - 70, 28, 70)),
               QColor(0x6e, 0x4a, 0x32), 2.5);
    for (double y : {shaft.top() + shaft.height() * 0.45, shaft.top() + shaft.height() * 0.25})
        Kit::shape(p, pointed_arch(QRectF(shaft.center().x() - 9, y, 18, 34)),
                   QColor(0x3a, 0x4a, 0x5a), 2);
    // Balcony and the clock room.
    const QRectF room(r.left() + r.width() * 0.1, r.top() + r.height() * 0.1, r.width() * 0.8,
                      r.height() * 0.13);
    Kit::shape(p, QRectF(r.left(), room.bottom() - 4, r.width(), 12), Kit::darker(stone, 0.1), 2.5,
               2);
    Kit::shape(p, room, Kit::lighter(stone, 0.1), 2.5, 2);
    // The clock face follows the smaller side of the room, so it fits inside whatever the tower's
    // proportions. A tower of 128 by 372 has a room 48 px high and a face with a radius of 19.
    const double cr = std::min(room.height(), room.width()) * 0.4;
    Kit::ellipse(p, QRectF(room.center().x() - cr, room.center().y() - cr, 2 * cr, 2 * cr),
                 QColor(0xfb, 0xf6, 0xe8), 2.5);
    Kit::line(p, room.center(), room.center() + QPointF(0, -cr * 0.7), INK, 2.5);
    Kit::line(p, room.center(), room.center() + QPointF(cr * 0.5, cr * 0.2), INK, 2.5);
    QPainterPath cap;
    cap.moveTo(r.left() + 2, room.top());
    cap.lineTo(r.right() - 2, room.top());
    cap.lineTo(r.center().x(), r.top());
    cap.closeSubpath();
    Kit::shape(p, cap, QColor(0x5a, 0x6c, 0x7a), 3);
    Kit::shade_right(p, cap, r.center().x(), QColor(0x5a, 0x6c, 0x7a), 0.12);
    landmark(QStringLiteral("saat kulesi"), r);
}

void telescope(QPainter &p, QPointF base)
{
    Kit::soft_shadow(p, QRectF(base.x() - 22, base.y() - 6, 50, 14), 0.3);
    Kit::shape(p, QRectF(base.x() - 4, base.y() - 70, 8, 70), QColor(0x3a, 0x40, 0x47), 2, 2);
    Kit::shape(p, QRectF(base.x() - 18, base.y() - 6, 36, 6), QColor(0x3a, 0x40, 0x47), 2, 2);
    QPainterPath tube;
    tube.moveTo(base.x() - 30, base.y() - 68);
    tube.lineTo(base.x() + 26, base.y() - 92);
    tube.lineTo(base.x() + 30, base.y() - 80);
    tube.lineTo(base.x() - 26, base.y() - 58);
    tube.closeSubpath();
    Kit::shape(p, tube, QColor(0x3c, 0x78, 0xa8), 2.5);
}

// Iron railings between posts, from a to b.
void railing(QPainter &p, QPointF a, QPointF b, double height, const QColor &c)
{
    Kit::line(p, a + QPointF(0, -height), b + QPointF(0, -height), c, 5);
    Kit::line(p, a + QPointF(0, -height * 0.45), b + QPointF(0, -height * 0.45), c, 3);
    const double len = QLineF(a, b).length();
    // `t` runs along the line from 0 to 1 in steps worth 28 px, and the small excess over 1 lets
    // the last post through in spite of rounding. There is only a post at the very end when the
    // length divides by 28: over 1600 px the last of 58 posts stands at 1596.
    for (double t = 0; t <= 1.0001; t += 28 / len)
        Kit::line(p, a + (b - a) * t, a + (b - a) * t + QPointF(0, -height), c, 3);
}

// A passenger ferry moored at a pier: hull, two decks, the funnel, its name.
void ferry(QPainter &p, const QRectF &r)
{
    // The ship is built upwards from the hull in shares of its rectangle. Each part reaches
    // slightly into the one below, such as the deck ending at 0.56 where the hull starts at 0.55,
    // so no background shows between them.
    QPainterPath hull;
    hull.moveTo(r.left(), r.top() + r.height() * 0.55);
    hull.lineTo(r.right(), r.top() + r.height() * 0.55);
    hull.lineTo(r.right() - r.width() * 0.08, r.bottom());
    hull.lineTo(r.left() + r.width() * 0.05, r.bottom());
    hull.closeSubpath();
    Kit::shape(p, hull, QColor(0xf4, 0xee, 0xe2), 3);
    p.save();
    p.setClipPath(hull);
    // The band of colour is a plain rectangle that reaches below the ship, and the clip gives it
    // the shape of the hull.
    p.fillRect(QRectF(r.left(), r.bottom() - r.height() * 0.16, r.width(), r.height()),
               QColor(0x2f, 0x4a, 0x6a));
    p.restore();
    const QRectF deck(r.left() + r.width() * 0.1, r.top() + r.height() * 0.3, r.width() * 0.78,
                      r.height() * 0.26);
    Kit::shape(p, deck, QColor(0xfb, 0xf6, 0xee), 2.5, 3);
    for (double x = deck.left() + 10; x < deck.right() - 14; x += 22)
        Kit::shape(p, QRectF(x, deck.top() + 6, 14, deck.height() - 14), QColor(0x8f, 0xb6, 0xc2),
                   1.5, 2);
    const QRectF bridge(r.left() + r.width() * 0.3, r.top() + r.height() * 0.12, r.width() * 0.4,
                        r.height() * 0.19);
    Kit::shape(p, bridge, QColor(0xfb, 0xf6, 0xee), 2.5, 3);
    Kit::shape(p, QRectF(r.left() + r.width() * 0.48, r.top(), r.width() * 0.1, r.height() * 0.14),
               QColor(0xcc, 0x41, 0x25), 2.5, 2);
    Kit::fitted_text(p,
                     QRectF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.6,
                            r.width() * 0.5, r.height() * 0.2),
                     QStringLiteral("VAPUR"), QColor(0x2f, 0x4a, 0x6a), 20, true);
    landmark(QStringLiteral("vapur"), r);
}

// A stone bridge of round arches across the river in the distance.
void arch_bridge(QPainter &p, double x0, double x1, double deck_y, double water_y,
                 const QColor &stone)
{
    QPainterPath b;
    b.addRect(QRectF(x0, deck_y, x1 - x0, water_y - deck_y));
    // One arch for about each 110 px, with the spare length shared out among them: 1200 px gives
    // ten arches of 120. A bridge shorter than 110 px would have no arch.
    const int n = int((x1 - x0) / 110);
    const double span = (x1 - x0) / n;
    for (int i = 0; i < n; ++i) {
        QPainterPath hole;
        // The ellipse starts at 0.35 of the height and is 1.3 times the height tall, which puts
        // its centre exactly on the water line. Only its upper half cuts into the stone, and so
        // the openings are round at the top and widest at the water.
        const QRectF arch(x0 + i * span + span * 0.14, deck_y + (water_y - deck_y) * 0.35,
                          span * 0.72, (water_y - deck_y) * 1.3);
        hole.addEllipse(arch);
        b = b.subtracted(hole);
    }
    Kit::shape(p, b, stone, 2.5);
    Kit::shape(p, QRectF(x0 - 8, deck_y - 14, x1 - x0 + 16, 16), Kit::darker(stone, 0.1), 2.5, 2);
    for (double x = x0; x < x1; x += 36)
        Kit::line(p, QPointF(x, deck_y - 14), QPointF(x, deck_y - 30), QColor(0x3a, 0x40, 0x47),
                  2.5);
    Kit::line(p, QPointF(x0 - 8, deck_y - 30), QPointF(x1 + 8, deck_y - 30),
              QColor(0x3a, 0x40, 0x47), 3);
    landmark(QStringLiteral("köprü"),
             QRectF(x0 - 8, deck_y - 32, x1 - x0 + 16, water_y - deck_y + 32));
}

// A string of mosaic lanterns.
void lanterns(QPainter &p, QPointF a, QPointF b, double sag, int count)
{
    QPainterPath wire;
    wire.moveTo(a);
    // A curve of this kind only sinks half as far as its control point, so doubling the sag there
    // makes the wire hang by `sag` px in the middle.
    wire.quadTo((a + b) / 2 + QPointF(0, sag * 2), b);
    p.save();
    p.setPen(QPen(INK, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    p.restore();
    const QColor glass[] = {QColor(0xe0, 0x5a, 0x4a), QColor(0xf3, 0xc6, 0x3a),
                            QColor(0x4f, 0x8f, 0xb8), QColor(0x6a, 0xa8, 0x4f),
                            QColor(0xb8, 0x7a, 0xd0)};
    // Starts at 1 and stops before `count`, so the ends of the wire stay bare and one lantern
    // fewer than `count` is hung. A count of 5 gives four, at 20, 40, 60 and 80 percent of the
    // wire's length.
    for (int i = 1; i < count; ++i) {
        const QPointF at = wire.pointAtPercent(double(i) / count);
        Kit::line(p, at, at + QPointF(0, 14), INK, 1.5);
        QPainterPath l;
        l.moveTo(at.x(), at.y() + 14);
        l.cubicTo(at.x() + 18, at.y() + 22, at.x() + 16, at.y() + 44, at.x(), at.y() + 52);
        l.cubicTo(at.x() - 16, at.y() + 44, at.x() - 18, at.y() + 22, at.x(), at.y() + 14);
        Kit::shape(p, l, glass[i % 5], 2);
        p.save();
        // The slanting mosaic lines are wider than the glass and are cut to its shape.
        p.setClipPath(l);
        p.setPen(QPen(QColor(255, 244, 200, 170), 2));
        for (int k = 0; k < 4; ++k)
            p.drawLine(QPointF(at.x() - 20, at.y() + 20 + k * 9),
                       QPointF(at.x() + 20, at.y() + 26 + k * 9));
        p.restore();
        Kit::shape(p, QRectF(at.x() - 5, at.y() + 50, 10, 6), QColor(0xd6, 0xa8, 0x4a), 1.5, 2);
    }
}

void life_ring(QPainter &p, QPointF c, double r)
{
    Kit::ellipse(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), QColor(0xf4, 0xee, 0xe2), 2.5);
    p.save();
    p.setPen(QPen(QColor(0xd2, 0x44, 0x3e), r * 0.55, Qt::SolidLine, Qt::FlatCap));
    // Four red bands of 40 degrees, a quarter turn apart. The pen is 0.55 of the radius thick and
    // runs at 0.72 of it, so a band covers the ring from about 0.45 to the outer edge. The last
    // ellipse, with a clear fill, draws the inner edge at the same 0.45.
    for (int k = 0; k < 4; ++k)
        p.drawArc(QRectF(c.x() - r * 0.72, c.y() - r * 0.72, r * 1.44, r * 1.44),
                  (k * 90 + 20) * 16, 40 * 16);
    p.restore();
    Kit::ellipse(p, QRectF(c.x() - r * 0.45, c.y() - r * 0.45, r * 0.9, r * 0.9),
                 QColor(0, 0, 0, 0), 2.5);
}

// `c` is the point where the wings meet and `s` the reach of one wing, so the bird is twice `s`
// wide.
void gull(QPainter &p, QPointF c, double s)
{
    QPainterPath g;
    g.moveTo(c + QPointF(-s, 0));
    g.quadTo(c + QPointF(-s * 0.5, -s * 0.6), c);
    g.quadTo(c + QPointF(s * 0.5, -s * 0.6), c + QPointF(s, 0));
    p.save();
    p.setPen(QPen(INK, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(g);
    p.restore();
}

// Paints one district from back to front: sky and distance, the ground, the floor, then buildings,
// stops and what stands before them. The order inside a case matters, because each painter simply
// covers what is already there. A chapter without a case of its own returns the white canvas
// unpainted.
QImage paint_district(int chapter)
{
    QImage img = Kit::canvas(W, H, Qt::white);
    QPainter p(&img);
    Kit::begin(p);
    // One generator serves the whole picture, seeded with the chapter's number. A draw added,
    // removed or moved changes the random scenery that follows it in the same district, while the
    // other districts keep theirs.
    QRandomGenerator rng = Kit::seeded(QStringLiteral("district %1").arg(chapter));
    const QColor grass(0x9c, 0xc4, 0x78), dark_grass(0x7c, 0xac, 0x5e), hedge_c(0x5b, 0x8c, 0x5a);
    // Defaults that start out the same for each chapter. A case uses what suits it and passes its
    // own colours for the rest.
    District d{chapter,
               {QColor(0xf1, 0xdc, 0xb8), QColor(0xc8, 0x6e, 0x4a), QColor(0xf4, 0xee, 0xe2)},
               Paving::Slabs,
               QColor(0xe6, 0xd8, 0xbe),
               QColor(0xd6, 0xc4, 0xa4),
               QColor(0xc9, 0xbd, 0xa8),
               grass,
               QColor(0xa8, 0xd4, 0xe6),
               QColor(0xf4, 0xe6, 0xcc)};

    switch (chapter) {
    case 1: { // Çınar Meydanı: a warm square round a plane tree.
        sky(p, d.sky_top, d.sky_bottom, 200, rng);
        hills(p, 190, 60, QColor(0xb8, 0xd0, 0xa8), rng);
        // The ground starts at 180, above the lower end of the sky and the foot of the hills, so
        // it covers both their edges. Its part further down is later hidden by the road and the
        // floor.
        p.fillRect(QRectF(0, 180, W, H), QColor(0xd9, 0xc8, 0xa8));
        // Trees in the gardens behind the square, seen past the ends of the row of shops.
        for (double x : {60.0, 1545.0})
            round_tree(p, QPointF(x, 400), 150, QColor(0x6f, 0xa8, 0x4e));
        p.fillRect(TownMap::ROAD, QColor(0x8a, 0x8d, 0x91)); // the road below the square
        for (int x = 40; x < W; x += 160)
            p.fillRect(QRectF(x, 842, 80, 8), QColor(0xf4, 0xee, 0xe2));
        paint_floor(p, 1, Paving::Slabs, d.pave_a, d.pave_b, d.kerb, rng);
        // The square garden with its plane tree, hedges and beds.
        const QRectF g = TownMap::GARDEN;
        // The garden lies in the middle of the square, so it is painted over the finished floor.
        // Drawn before it, any part of the garden that lies on the floor would vanish under the
        // paving.
        Kit::shape(p, g.adjusted(6, 6, -6, -6), grass, 3, 24);
        hedge(p, QRectF(g.left() + 10, g.bottom() - 40, g.width() - 20, 32), hedge_c);
        flower_bed(p, QRectF(g.left() + 30, g.top() + 30, 110, 40), rng);
        flower_bed(p, QRectF(g.right() - 140, g.top() + 30, 110, 40), rng);
        // The square's old plane tree, the district's namesake, with a round seat at its foot.
        Kit::shape(p, QRectF(g.center().x() - 70, g.bottom() - 64, 140, 26),
                   QColor(0xd9, 0xcf, 0xbc), 2.5, 12);
        // The seat comes first and the tree second, so the trunk stands in front of the seat's
        // back edge. The landmark rectangle below uses the same foot and the same size of 150, and
        // the 1.45 is the height of the crown in round_tree().
        round_tree(p, QPointF(g.center().x(), g.bottom() - 44), 150, QColor(0x6f, 0xa8, 0x4e));
        landmark(QStringLiteral("çınar"),
                 QRectF(g.center().x() - 150 * 0.95, g.bottom() - 44 - 150 * 1.45, 150 * 1.9,
                        150 * 1.5));
        bench(p, QPointF(g.left() + 80, g.bottom() - 46), QColor(0xb0, 0x7a, 0x4c));
        bench(p, QPointF(g.right() - 80, g.bottom() - 46), QColor(0xb0, 0x7a, 0x4c));
        paint_buildings(
            p, d, rng,
            {{QColor(0xf6, 0xe2, 0xc0), QColor(0xc8, 0x6e, 0x4a), QColor(0xf4, 0xee, 0xe2)},
             {QColor(0xf0, 0xd8, 0xc8), QColor(0x8a, 0x5a, 0x3c), QColor(0xf4, 0xee, 0xe2),
              Roof::Mansard},
             {QColor(0xf6, 0xe4, 0xe8), QColor(0xb8, 0x5a, 0x6a), QColor(0xf4, 0xee, 0xe2)}});
        paint_stops(p, d);
        street_furniture(
            p, {QPointF(100, 436), QPointF(582, 436), QPointF(1030, 436), QPointF(1540, 436)},
            QColor(0x3a, 0x40, 0x47));
        simit_cart(p, QPointF(60, 770));
        cesme(p, QPointF(1552, 700), QColor(0xe4, 0xdc, 0xcc));
        hedge(p, QRectF(0, 440, 110, 40), hedge_c);
        hedge(p, QRectF(1530, 440, 70, 40), hedge_c);
        break;
    }
    case 2: { // Dere Mahallesi: houses above a stream that runs down to the right.
        sky(p, QColor(0xb0, 0xd8, 0xe8), d.sky_bottom, 200, rng);
        hills(p, 190, 70, QColor(0xa8, 0xc8, 0x9c), rng);
        p.fillRect(QRectF(0, 180, W, H), grass);
        // The stream below the sloped line, with a grassy bank between it and the path.
        QPainterPath stream;
        stream.moveTo(0, 560);
        // The upper bank falls by 0.145 px for each px to the right, with a slight wave on top:
        // about y 585 at the left edge and 810 at the right. The loop includes the right edge
        // itself, because 1600 divides by 80, so the water reaches the border.
        for (double x = 0; x <= W; x += 80)
            stream.lineTo(x, 545 + 0.145 * x + 40 + 8 * std::sin(x / 90.0));
        stream.lineTo(W, H);
        stream.lineTo(0, H);
        stream.closeSubpath();
        water(p, stream, QColor(0x4f, 0x8f, 0xb8), QColor(0x9c, 0xcf, 0xe3), rng);
        // Fourteen tufts of reeds, each with four blades, follow the same slope as the stream.
        // They are rooted 4 px above its middle line, at the edge of the water, so the formula
        // here has to change together with the one for the bank.
        for (int i = 0; i < 14; ++i) {
            const double x = 40 + i * 115 + Kit::uniform(rng, -20, 20);
            const double y = 545 + 0.145 * x + 36;
            for (int k = 0; k < 4; ++k)
                Kit::line(
                    p, QPointF(x + k * 6, y),
                    QPointF(x + k * 6 + Kit::uniform(rng, -6, 6), y - Kit::uniform(rng, 22, 40)),
                    QColor(0x4f, 0x8a, 0x45), 3);
        }
        paint_floor(p, 2, Paving::Cobbles, QColor(0xe0, 0xd0, 0xb4), QColor(0xc8, 0xb4, 0x94),
                    d.kerb, rng);
        // Houses by the water with their upper floors jutting out over the street.
        paint_buildings(
            p, d, rng,
            {{QColor(0xf6, 0xe8, 0xc8), QColor(0xd4, 0xa2, 0x4c), QColor(0xf4, 0xee, 0xe2),
              Roof::Gable, true, Awning::Plain, false, true},
             {QColor(0xe4, 0xec, 0xf2), QColor(0x5a, 0x6c, 0x8a), QColor(0xf4, 0xee, 0xe2),
              Roof::Mansard, true, Awning::Scalloped, false},
             {QColor(0xf6, 0xe4, 0xea), QColor(0xb8, 0x5a, 0x6a), QColor(0xf4, 0xee, 0xe2),
              Roof::Gable, true, Awning::Striped, false, true}});
        // The wheel hangs in the stream: at x 118 the bank lies at about y 610, and the wheel's
        // own waterline is at 672.5. Moving the stream means moving the mill.
        water_mill(p, QPointF(118, 645), 50, rng);
        // The first duck faces right and the other two face left towards it. The last one swims 30
        // px lower, because the bank has fallen further by there.
        for (double x : {640.0, 700.0, 1010.0})
            duck(p, QPointF(x, 760 + (x > 900 ? 30 : 0)), x > 660);
        round_tree(p, QPointF(200, 440), 120, QColor(0x6f, 0xa8, 0x4e));
        round_tree(p, QPointF(1400, 440), 130, QColor(0x7c, 0xb0, 0x58));
        paint_stops(p, d);
        street_furniture(p, {QPointF(240, 436), QPointF(620, 436), QPointF(993, 436)},
                         QColor(0x2f, 0x5a, 0x3a));
        bench(p, QPointF(1400, 750), QColor(0xb0, 0x7a, 0x4c));
        break;
    }
    case 3: { // Çamlık Bahçesi: a path through a pine wood, the garden gate on the left.
        sky(p, QColor(0xa8, 0xd0, 0xdc), QColor(0xe8, 0xe8, 0xd4), 160, rng);
        p.fillRect(QRectF(0, 120, W, H), QColor(0x6f, 0x9a, 0x5a));
        for (int i = 0; i < 40; ++i)
            pine(p, QPointF(Kit::uniform(rng, -40, W + 40), Kit::uniform(rng, 150, 300)),
                 Kit::uniform(rng, 120, 190), QColor(0x3f, 0x7a, 0x4a));
        // The floor comes after the forty pines of the wood, so the path cuts cleanly through any
        // tree that stands in its way. The later row of pines is painted over the floor's lower
        // side on purpose of its position, with feet near y 880.
        paint_floor(p, 3, Paving::Earth, QColor(0xd9, 0xc0, 0x94), QColor(0xb8, 0x9a, 0x70),
                    QColor(0xb0, 0x94, 0x6c), rng);
        paint_buildings(
            p, d, rng,
            {{QColor(0xec, 0xe4, 0xd4), QColor(0xb8, 0xae, 0x9c), QColor(0xf4, 0xee, 0xe2),
              Roof::Classic, false},
             {QColor(0xf6, 0xe6, 0xb8), QColor(0xc8, 0x6e, 0x4a), QColor(0xf4, 0xee, 0xe2)},
             {QColor(0xe4, 0xf0, 0xe8), QColor(0x4f, 0x7d, 0x6e), QColor(0xf4, 0xee, 0xe2),
              Roof::Flat}});
        garden_gate(p, 3, hedge_c);
        // Pines along the bottom and the left, in the wood beside the path.
        for (int i = 0; i < 18; ++i)
            pine(p,
                 QPointF(20 + i * 92 + Kit::uniform(rng, -14, 14), 880 + Kit::uniform(rng, -8, 10)),
                 Kit::uniform(rng, 90, 120), QColor(0x3f, 0x7a, 0x4a));
        // The wood's old pine, its trunk ringed by a low stone wall and a plaque.
        pine(p, QPointF(100, 800), 270, QColor(0x3a, 0x72, 0x44));
        // The ring wall is painted over the foot of the trunk, so the tree seems to stand inside
        // it.
        Kit::shape(p, QRectF(40, 790, 120, 22), QColor(0xd9, 0xcf, 0xbc), 2.5, 8);
        Kit::shape(p, QRectF(120, 740, 50, 34), QColor(0xd6, 0xa8, 0x4a), 2, 3);
        // The factors 0.36 and 1.25 are the half width and height that pine() gives a tree, with
        // 12 px added below for the stone wall.
        landmark(QStringLiteral("anıt çam"),
                 QRectF(100 - 270 * 0.36, 800 - 270 * 1.25, 270 * 0.72, 270 * 1.25 + 12));
        signpost(p, QPointF(232, 484), {QStringLiteral("Bahçe"), QStringLiteral("Müze")});
        paint_stops(p, d);
        break;
    }
    case 4: { // Botanik Bahçesi: lawns, gravel paths, the rose bed, the glasshouse and the lily
              // pond.
        sky(p, QColor(0xb0, 0xd8, 0xe8), QColor(0xf0, 0xf0, 0xd8), 120, rng);
        p.fillRect(QRectF(0, 100, W, H), grass);
        for (int i = 0; i < 600; ++i) {
            const QPointF c(Kit::uniform(rng, 0, W), Kit::uniform(rng, 110, H));
            Kit::line(p, c, c + QPointF(Kit::uniform(rng, -3, 3), -8), dark_grass, 2);
        }
        for (int i = 0; i < 12; ++i)
            round_tree(p, QPointF(Kit::uniform(rng, 0, W), Kit::uniform(rng, 160, 200)),
                       Kit::uniform(rng, 80, 120), QColor(0x6f, 0xa8, 0x4e));
        paint_floor(p, 4, Paving::Gravel, QColor(0xec, 0xdf, 0xc4), QColor(0xc9, 0xb8, 0x98),
                    QColor(0xd9, 0xcc, 0xb0), rng);
        // The rose bed (the floor's ellipse) and the barrier hedge.
        QPainterPath bed;
        // The bushes below are scattered over this ellipse's bounding box, x 338 to 762 and y 352
        // to 488, and clipped to it. If the bed moves, those ranges must move too.
        bed.addEllipse(QPointF(550, 420), 212, 68);
        Kit::shape(p, bed, QColor(0x8a, 0x5a, 0x3c), 3);
        p.save();
        p.setClipPath(bed);
        for (int i = 0; i < 70; ++i) {
            const QPointF c(Kit::uniform(rng, 340, 760), Kit::uniform(rng, 352, 488));
            Kit::ellipse(p, QRectF(c.x() - 12, c.y() - 10, 24, 20), QColor(0x4f, 0x8a, 0x45), 1.5);
        }
        p.restore();
        QPainterPath barrier;
        barrier.addPolygon(QPolygonF(
            {{262, 585}, {297, 535}, {362, 572}, {458, 640}, {582, 776}, {706, 900}, {246, 900}}));
        barrier.closeSubpath();
        // The bank between the paths: a rock garden of shrubs and flowers behind a stone edge.
        Kit::shape(p, barrier, QColor(0x8c, 0xb8, 0x6a), 3);
        p.save();
        p.setClipPath(barrier);
        for (int i = 0; i < 46; ++i) {
            const QPointF c(Kit::uniform(rng, 250, 700), Kit::uniform(rng, 540, 900));
            const double sz = Kit::uniform(rng, 22, 40);
            // Every fourth item is a stone, twelve of the 46, and skips the drawing of shrub and
            // blossoms together with its random draws.
            if (i % 4 == 0) {
                Kit::ellipse(p, QRectF(c.x() - sz * 0.6, c.y() - sz * 0.3, sz * 1.2, sz * 0.6),
                             QColor(0xc9, 0xbf, 0xae), 1.8);
                continue;
            }
            const QColor shrub =
                Kit::mix(hedge_c, QColor(0x7c, 0xb0, 0x58), Kit::uniform(rng, 0, 1));
            Kit::ellipse(p, QRectF(c.x() - sz / 2, c.y() - sz / 2, sz, sz * 0.8), shrub, 2);
            const QColor bloom[] = {QColor(0xe0, 0x5a, 0x6a), QColor(0xf3, 0xc6, 0x3a),
                                    QColor(0xfb, 0xfa, 0xf4), QColor(0xb8, 0x7a, 0xd0)};
            for (int k = 0; k < 3; ++k)
                Kit::ellipse(p,
                             QRectF(c.x() + Kit::uniform(rng, -sz * 0.3, sz * 0.3) - 3,
                                    c.y() + Kit::uniform(rng, -sz * 0.3, sz * 0.1) - 3, 7, 7),
                             bloom[(i + k) % 4], 1);
        }
        p.restore();
        // The clip is lifted first, so that the edge is seen at its full width: a stone line of 7
        // px with a thin line of ink along its middle.
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xb9, 0xae, 0x98), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(barrier);
        p.setPen(QPen(INK, 2));
        p.drawPath(barrier);
        p.restore();
        // A planter fills the corner where the upper lawn's path meets the lower ones.
        Kit::shape(p, QRectF(1014, 580, 64, 62), QColor(0xc8, 0x6e, 0x4a), 2.5, 4);
        Kit::ellipse(p, QRectF(1008, 548, 76, 56), QColor(0x5b, 0x9a, 0x5a), 2.5);
        // Beds beside the lower paths, clear of the frame's cards along the bottom.
        for (const QRectF &r : {QRectF(720, 772, 300, 56), QRectF(1080, 786, 320, 46)}) {
            // The beds end at y 828 and 832, just above the hint line's card, which starts at 838.
            Kit::note(QStringLiteral("landmark"), QStringLiteral("flower bed"), r);
            flower_bed(p, r, rng);
        }
        const QList<const Venue *> venues = TownMap::venues_of(4);
        // The garden does not use paint_buildings() or paint_stops(): each of its venues is picked
        // out by id and has its own drawing. A venue with an id that is not listed here is left
        // undrawn.
        for (const Venue *v : venues) {
            const QRectF r = v->rect;
            const QColor accent = hex(v->color);
            if (v->id == u"garden_guide") {
                Facade hut{QColor(0xd9, 0xb0, 0x7a), QColor(0x6a, 0xa8, 0x4f),
                           QColor(0xf4, 0xee, 0xe2), Roof::Gable, false};
                Venue copy = *v;
                building(p, copy, hut, rng);
            } else if (v->id == u"glasshouse") {
                Kit::soft_shadow(p, QRectF(r.left(), r.bottom() - 16, r.width(), 30), 0.3);
                QPainterPath gh;
                gh.moveTo(r.left() + 10, r.bottom());
                gh.lineTo(r.left() + 10, r.top() + r.height() * 0.45);
                gh.quadTo(r.left() + 30, r.top() + 20, r.center().x(), r.top() + 6);
                gh.quadTo(r.right() - 30, r.top() + 20, r.right() - 10,
                          r.top() + r.height() * 0.45);
                gh.lineTo(r.right() - 10, r.bottom());
                gh.closeSubpath();
                Kit::shape(p, gh, QColor(0xd4, 0xec, 0xe8), 3.5);
                p.save();
                p.setClipPath(gh);
                for (int i = 0; i < 9; ++i)
                    round_tree(p, QPointF(r.left() + 40 + i * 50, r.bottom() - 10),
                               70 + (i % 3) * 18, QColor(0x5b, 0x9a, 0x5a));
                // A pale, half-clear sheet over the trees puts them behind glass. The white bars
                // come after it and stay bright, and the outline waits until the clip is gone.
                p.fillRect(r, QColor(220, 240, 240, 90));
                p.setPen(QPen(QColor(0xf4, 0xee, 0xe2), 5));
                for (double x = r.left() + 10; x < r.right(); x += 46)
                    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
                for (double y = r.top() + r.height() * 0.45; y < r.bottom(); y += 48)
                    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
                p.restore();
                p.save();
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(INK, 3.5));
                p.drawPath(gh);
                p.restore();
                Kit::shape(p, QRectF(r.center().x() - 40, r.bottom() - 100, 80, 100),
                           QColor(0xe8, 0xf4, 0xf2), 3, 2);
                // The name stands on the glass front beside the door, clear of the frame's score
                // card above, the palm leaves inside and the gardener at the door.
                Kit::sign(p, QRectF(r.right() - 196, r.bottom() - 62, 180, 42), v->name, accent,
                          QColor(0xfb, 0xf6, 0xea), 26);
            } else if (v->id == u"lily_pond") {
                // The pond lies whole inside the picture, its stone rim too.
                QPainterPath pond;
                pond.addEllipse(r.adjusted(20, 18, -24, -8));
                // The rim is a larger ellipse painted whole under the water. It sticks out 12 px
                // at the sides and the bottom and 10 px at the top, and that is the stone that
                // remains visible.
                Kit::shape(p, QPainterPath([&] {
                               QPainterPath a;
                               a.addEllipse(r.adjusted(8, 8, -12, 4));
                               return a;
                           }()),
                           QColor(0xd9, 0xcf, 0xbc), 3);
                water(p, pond, QColor(0x3f, 0x80, 0x8e), QColor(0x8f, 0xc8, 0xcc), rng);
                for (int i = 0; i < 6; ++i)
                    Objects::paint(
                        p, QStringLiteral("water_lilies"),
                        QRectF(r.left() + 60 + i * 70, r.top() + 40 + (i % 2) * 90, 60, 30));
                Kit::sign(p, QRectF(r.left() + 110, r.top() - 26, 260, 44), v->name, accent,
                          QColor(0xfb, 0xf6, 0xea), 28);
            } else if (v->id == u"picnic_lawn") {
                // A lawn of its own beside the path, with a picnic laid out on it and a second
                // blanket: a place, not a sign.
                const QRectF lawn(1380, 650, 212, 176);
                // The lawn and everything on it have fixed coordinates; only the sign's text and
                // colour come from the venue. Moving the venue's rectangle does not move the
                // picnic.
                Kit::shape(p, lawn, QColor(0xb4, 0xd8, 0x8c), 3, 40);
                Kit::note(QStringLiteral("landmark"), QStringLiteral("piknik çayırı"), lawn);
                const QRectF other(1420, 760, 70, 44);
                Kit::shape(p, other, QColor(0x6c, 0xa6, 0xcc), 2.5, 4);
                Kit::line(p, QPointF(other.left() + 8, other.center().y()),
                          QPointF(other.right() - 8, other.center().y()), QColor(0xfb, 0xf6, 0xea),
                          5);
                const QRectF blanket(1506, 706, 80, 64);
                Kit::shape(p, blanket, QColor(0xe0, 0x7a, 0x5f), 2.5, 4);
                p.save();
                p.setClipRect(blanket);
                p.setPen(QPen(QColor(0xfb, 0xf6, 0xea), 6));
                // Three lines each way, 20 and 16 px apart, divide the blanket of 80 by 64 into
                // four by four squares.
                for (int k = 1; k < 4; ++k) {
                    p.drawLine(QPointF(blanket.left() + k * 20, blanket.top()),
                               QPointF(blanket.left() + k * 20, blanket.bottom()));
                    p.drawLine(QPointF(blanket.left(), blanket.top() + k * 16),
                               QPointF(blanket.right(), blanket.top() + k * 16));
                }
                p.restore();
                Kit::shape(p, QRectF(1522, 676, 44, 30), QColor(0xb0, 0x7a, 0x4c), 2.5, 6);
                Kit::line(p, QPointF(1530, 678), QPointF(1544, 664), INK, 2.5);
                Kit::line(p, QPointF(1544, 664), QPointF(1558, 678), INK, 2.5);
                Kit::sign(p, QRectF(1386, 604, 200, 40), v->name, accent, QColor(0xfb, 0xf6, 0xea),
                          24);
            }
        }
        // The objects to be found in the glasshouse and the pond come after both have been
        // painted, or the glass and the water would cover them. Each is fitted into the part of
        // its rectangle that lies inside the picture.
        for (const DiscoveryObject &o : DiscoveryTables::objects())
            if (o.venue == u"glasshouse" || o.venue == u"lily_pond")
                Objects::paint_measured(
                    p, o.id, o.rect.intersected(QRect(0, 0, W, H))); // whole ducks, not cut ones
        landmark(QStringLiteral("büyük sera"), QRectF(660, 76, 460, 264));
        garden_gate(p, 4, hedge_c);
        break;
    }
    case 5: { // Liman Mahallesi: a quay along the harbour water.
        sky(p, QColor(0x9c, 0xd0, 0xe8), QColor(0xf4, 0xe8, 0xd0), 200, rng);
        QPainterPath sea;
        sea.addRect(QRectF(0, 130, W, 230));
        water(p, sea, QColor(0x4f, 0x8f, 0xb8), QColor(0x8f, 0xc4, 0xdc), rng);
        // The quay starts 2 px above the lower end of the sea and covers that edge; the line of
        // ink drawn next marks the water's edge in its place.
        p.fillRect(QRectF(0, 358, W, H), QColor(0xd9, 0xcc, 0xb4));
        Kit::line(p, QPointF(0, 358), QPointF(W, 358), INK, 3);
        // The ferry pier on the left, with the ferry alongside.
        Kit::shape(p, QRectF(-6, 330, 240, 20), QColor(0xb0, 0x7a, 0x4c), 2.5, 2);
        for (double x = 10; x < 230; x += 44)
            Kit::shape(p, QRectF(x, 348, 10, 14), QColor(0x6e, 0x4a, 0x32), 2, 1);
        // The ferry comes after the pier, and its hull ends at y 334, 4 px below the pier's upper
        // edge, so the two touch without a strip of water between them.
        ferry(p, QRectF(12, 206, 214, 128));
        lighthouse(p, QPointF(1496, 356), 160);
        for (const QPointF g : {QPointF(330, 70), QPointF(380, 95), QPointF(1100, 110)})
            gull(p, g + QPointF(0, 30), 14);
        QPainterPath harbour;
        harbour.addRect(QRectF(-4, 800, W + 8, 104));
        water(p, harbour, QColor(0x2f, 0x6f, 0x9a), QColor(0x6c, 0xac, 0xcc), rng);
        paint_floor(p, 5, Paving::Slabs, QColor(0xe4, 0xd8, 0xc0), QColor(0xcc, 0xbc, 0xa0),
                    QColor(0xb9, 0xb0, 0xa0), rng);
        // The quay wall is laid over the floor and over the upper edge of the harbour water, so
        // both end in a clean straight line. The bollards follow and stand on it.
        p.fillRect(QRectF(0, 780, W, 22), QColor(0x9a, 0x8c, 0x78));
        Kit::line(p, QPointF(0, 802), QPointF(W, 802), INK, 3);
        for (double x = 180; x < 1500; x += 240) {
            Kit::shape(p, QRectF(x, 770, 26, 30), QColor(0x3a, 0x40, 0x47), 2.5, 8);
        }
        // One fishing boat moored in the gap between the hint line and the version line.
        {
            // The boat covers x 1040 to 1190. The hint line's card ends at 1024 and the version's
            // starts at 1210, so the hull fits between them.
            const double x = 1040;
            QPainterPath hull;
            hull.moveTo(x, 812);
            hull.lineTo(x + 150, 812);
            hull.lineTo(x + 128, 846);
            hull.lineTo(x + 18, 846);
            hull.closeSubpath();
            Kit::shape(p, hull, QColor(0xcc, 0x41, 0x25), 3);
            Kit::shape(p, QRectF(x + 50, 790, 54, 24), QColor(0xf4, 0xee, 0xe2), 2.5, 4);
            Kit::line(p, QPointF(x + 120, 812), QPointF(x + 120, 760), INK, 3);
        }
        crates(p, QPointF(70, 760), QColor(0xb0, 0x7a, 0x4c));
        Kit::shape(p, QRectF(1553, 640, 8, 130), QColor(0x5a, 0x63, 0x6c), 2, 2);
        life_ring(p, QPointF(1557, 660), 24);
        paint_buildings(
            p, d, rng,
            {{QColor(0xe4, 0xee, 0xf6), QColor(0x3c, 0x5a, 0x8a), QColor(0xf4, 0xee, 0xe2),
              Roof::Flat, true, Awning::Plain},
             {QColor(0xf6, 0xe6, 0xd8), QColor(0xcc, 0x41, 0x25), QColor(0xf4, 0xee, 0xe2),
              Roof::Gable, true, Awning::Striped, false},
             {QColor(0xf2, 0xe4, 0xee), QColor(0x7a, 0x3a, 0x5a), QColor(0xf4, 0xee, 0xe2),
              Roof::Mansard, true, Awning::Scalloped, false}});
        paint_stops(p, d);
        street_furniture(p, {QPointF(630, 506), QPointF(1040, 506)}, QColor(0x2f, 0x4a, 0x6a), 2);
        break;
    }
    case 6: { // Tepe Meydanı: a stone square on the hill.
        sky(p, QColor(0xa8, 0xd0, 0xe4), QColor(0xf4, 0xe4, 0xcc), 480, rng);
        // The view from the hill: the sea far below, and the town's roofs down the slope.
        {
            QPainterPath sea_far;
            sea_far.addRect(QRectF(0, 236, W, 60));
            water(p, sea_far, QColor(0x6c, 0xa6, 0xcc), QColor(0xa8, 0xd0, 0xe4), rng);
            QPainterPath slope;
            // The slope falls from y 250 at the left to 410 at the right and covers the lower part
            // of the distant sea. The houses on it follow that fall with a simple parabola: at x
            // 1200 it gives 340, and each house is set a further 8 to 60 px down.
            slope.moveTo(0, 250);
            slope.cubicTo(500, 262, 1000, 330, W, 410);
            slope.lineTo(W, H);
            slope.lineTo(0, H);
            slope.closeSubpath();
            Kit::shape(p, slope, QColor(0x9c, 0xbc, 0x84), 2.5);
            for (int i = 0; i < 26; ++i) {
                const double x = Kit::uniform(rng, 820, 1600);
                const double t = x / W;
                const double y = 250 + (410 - 250) * t * t + Kit::uniform(rng, 8, 60);
                // The wall colour is drawn before the test that may drop the house. Each house
                // thus takes the same number of random draws whether it is painted or not, and
                // moving a building does not reshuffle the houses that remain.
                const QColor wall = Kit::mix(QColor(0xf4, 0xee, 0xe2), QColor(0xe9, 0xd4, 0x9a),
                                             rng.generateDouble());
                // A house that only a building's edge would cut is left out: no roof pieces in
                // the narrow gaps between the square's buildings.
                if (hidden_by_buildings(QRectF(x - 4, y - 12, 42, 34), TownMap::venues_of(6),
                                        QRectF(26, 150, 128, 372)))
                    continue;
                Kit::shape(p, QRectF(x, y, 34, 22), wall, 1.8, 1);
                QPainterPath rf;
                rf.moveTo(x - 4, y);
                rf.lineTo(x + 17, y - 12);
                rf.lineTo(x + 38, y);
                rf.closeSubpath();
                Kit::shape(p, rf, QColor(0xc8, 0x5a, 0x3a), 1.8);
            }
        }
        // Covers the lower part of the slope and the end of the sky, both at 480, before the
        // square's floor is laid on top.
        p.fillRect(QRectF(0, 480, W, H), QColor(0xc9, 0xbc, 0xa4));
        paint_floor(p, 6, Paving::Cobbles, QColor(0xd9, 0xcf, 0xbc), QColor(0xb9, 0xae, 0x98),
                    QColor(0xb0, 0xa4, 0x90), rng);
        paint_buildings(
            p, d, rng,
            {{QColor(0xf4, 0xe4, 0xdc), QColor(0x8a, 0x4a, 0x5a), QColor(0xf4, 0xee, 0xe2),
              Roof::Mansard, true, Awning::Scalloped, false, true},
             {QColor(0xe8, 0xe2, 0xd4), QColor(0x67, 0x4e, 0xa7), QColor(0xf4, 0xee, 0xe2),
              Roof::Classic, false},
             {QColor(0xe4, 0xe6, 0xe8), QColor(0x7d, 0x85, 0x91), QColor(0xf4, 0xee, 0xe2),
              Roof::Flat, true, Awning::Plain}});
        // The same rectangle is passed to hidden_by_buildings() above, where it keeps the distant
        // houses away from the tower. The two have to be changed together.
        clock_tower(p, QRectF(26, 150, 128, 372), QColor(0xe4, 0xd4, 0xb4));
        // The square ends in a terrace wall over the slope: railings and a telescope at the edge.
        Kit::shape(p, QRectF(-4, 806, W + 8, 100), QColor(0xc0, 0xb0, 0x94), 3, 0);
        p.save();
        p.setPen(QPen(Kit::darker(QColor(0xc0, 0xb0, 0x94), 0.15), 1.6));
        for (double y = 826; y < H; y += 20)
            p.drawLine(QPointF(0, y), QPointF(W, y));
        p.restore();
        // The railing stands just above the terrace wall, 34 px high from y 804, and is painted
        // after the wall so that its posts stay whole.
        railing(p, QPointF(0, 804), QPointF(W, 804), 34, QColor(0x3a, 0x40, 0x47));
        telescope(p, QPointF(90, 760));
        bench(p, QPointF(90, 650), QColor(0xb0, 0x7a, 0x4c));
        paint_stops(p, d);
        street_furniture(p, {QPointF(522, 516), QPointF(1010, 516), QPointF(1378, 516)},
                         QColor(0x3a, 0x40, 0x47), 1);
        break;
    }
    case 7: { // Porsuk Kıyısı: the river bank with the theatre.
        sky(p, QColor(0xa8, 0xd4, 0xe8), QColor(0xf4, 0xe6, 0xd0), 230, rng);
        hills(p, 200, 70, QColor(0xb8, 0xcc, 0xa8), rng);
        // The far bank's houses, the river and its old bridge above the embankment.
        for (int i = 0; i < 22; ++i) {
            const double x = i * 76 + Kit::uniform(rng, -10, 10);
            const double h = Kit::uniform(rng, 30, 52);
            // The houses stand on y 222, exactly where the river begins, so they line the far
            // bank. The water is painted after them and its outline covers their lower edge.
            Kit::shape(
                p, QRectF(x, 222 - h, 56, h),
                Kit::mix(QColor(0xf4, 0xee, 0xe2), QColor(0xe9, 0xd4, 0x9a), rng.generateDouble()),
                1.8, 1);
            Kit::shape(p, QRectF(x - 3, 222 - h - 8, 62, 10), QColor(0xc8, 0x5a, 0x3a), 1.8, 2);
        }
        QPainterPath river_far;
        river_far.addRect(QRectF(-4, 222, W + 8, 78));
        water(p, river_far, QColor(0x3f, 0x7f, 0xa8), QColor(0x8f, 0xc4, 0xdc), rng);
        // The bridge's water line, 290, lies inside the river's strip from 222 to 300, and so
        // water shows through the arches. The embankment is laid down afterwards and starts at
        // 298.
        arch_bridge(p, 300, 1500, 196, 290, QColor(0xd9, 0xc8, 0xa8));
        p.fillRect(QRectF(0, 298, W, H), QColor(0xd9, 0xcc, 0xb4));
        Kit::line(p, QPointF(0, 298), QPointF(W, 298), INK, 3);
        railing(p, QPointF(0, 300), QPointF(W, 300), 22, QColor(0x3a, 0x40, 0x47));
        QPainterPath river;
        river.addRect(QRectF(-4, 822, W + 8, 82));
        water(p, river, QColor(0x3f, 0x7f, 0xa8), QColor(0x8f, 0xc4, 0xdc), rng);
        paint_floor(p, 7, Paving::Slabs, QColor(0xe6, 0xd8, 0xbe), QColor(0xd0, 0xbe, 0xa0), d.kerb,
                    rng);
        // The embankment railing.
        p.fillRect(QRectF(0, 800, W, 22), QColor(0xb0, 0xa4, 0x90));
        Kit::line(p, QPointF(0, 822), QPointF(W, 822), INK, 3);
        Kit::line(p, QPointF(0, 806), QPointF(W, 806), QColor(0x3a, 0x40, 0x47), 5);
        for (double x = 10; x < W; x += 40)
            Kit::line(p, QPointF(x, 806), QPointF(x, 822), QColor(0x3a, 0x40, 0x47), 3);
        // The bench stands beside the tree, not behind its trunk.
        round_tree(p, QPointF(85, 760), 150, QColor(0x7c, 0xb0, 0x58));
        bench(p, QPointF(220, 800), QColor(0xb0, 0x7a, 0x4c));
        paint_buildings(p, d, rng,
                        {{QColor(0xee, 0xe2, 0xc8), QColor(0xb4, 0x5f, 0x06),
                          QColor(0xf4, 0xee, 0xe2), Roof::Gable, true, Awning::Scalloped},
                         {QColor(0xe6, 0xee, 0xf2), QColor(0x0b, 0x53, 0x94),
                          QColor(0xf4, 0xee, 0xe2), Roof::Flat, true, Awning::Plain},
                         {QColor(0xf0, 0xdc, 0xc0), QColor(0x99, 0x22, 0x22),
                          QColor(0xf4, 0xee, 0xe2), Roof::Classic, false}});
        paint_stops(p, d);
        // The theatre's side entrance: a red carpet out to its door.
        {
            const Venue *t = Content::find_venue(QStringLiteral("southbank_theatre"));
            // The side entrance is only drawn when the venue is found. It comes after the
            // buildings and stops, so its left edge covers the theatre's wall.
            if (t) {
                // The side wing with its stage door under a canopy; the keeper stands at the door.
                const QRectF wing(t->rect.right() - 6, 360, t->door.x() - t->rect.right() + 46,
                                  t->door.y() - 360 - 8);
                // The wing begins 6 px inside the theatre, ends 40 px to the right of the door
                // point and stops 8 px above it. This only works while the door lies to the right
                // of the theatre's rectangle, as the width is measured from one to the other.
                Kit::shape(p, wing, QColor(0xf0, 0xdc, 0xc0), 3, 0);
                Kit::shape(p, QRectF(t->door.x() - 34, wing.bottom() - 120, 68, 120),
                           QColor(0x99, 0x22, 0x22), 2.5, 2);
                Kit::shape(p, QRectF(t->door.x() - 24, wing.bottom() - 108, 48, 40),
                           QColor(0xb8, 0xd8, 0xe0), 2, 2);
                Kit::shape(p, QRectF(wing.left() + 10, wing.top() + 6, 64, 30),
                           QColor(0xfb, 0xf6, 0xea), 2, 2);
                Kit::fitted_text(p, QRectF(wing.left() + 12, wing.top() + 8, 60, 26),
                                 QStringLiteral("GİŞE"), QColor(0x99, 0x22, 0x22), 18, true);
                QPainterPath canopy;
                canopy.moveTo(wing.left(), wing.bottom() - 150);
                canopy.lineTo(wing.right() + 14, wing.bottom() - 150);
                canopy.lineTo(wing.right() + 4, wing.bottom() - 126);
                canopy.lineTo(wing.left(), wing.bottom() - 126);
                canopy.closeSubpath();
                Kit::shape(p, canopy, QColor(0xa8, 0x24, 0x2a), 2.5);
                Kit::line(p, QPointF(wing.left(), wing.bottom() - 128),
                          QPointF(wing.right() + 6, wing.bottom() - 128), QColor(0xd6, 0xa8, 0x4a),
                          4);
                // The carpet runs from 40 px inside the theatre's right side to 20 px beyond the
                // door point, and lies across the height at which people stand at that door.
                const QRectF carpet(t->rect.right() - 40, t->door.y() - 16,
                                    t->door.x() - t->rect.right() + 60, 30);
                Kit::shape(p, carpet, QColor(0xa8, 0x24, 0x2a), 2.5, 4);
            }
        }
        street_furniture(p, {QPointF(560, 546), QPointF(1048, 546)}, QColor(0x2f, 0x4a, 0x6a), 2);
        break;
    }
    case 8: { // Tarihî Çarşı: a covered market street under domes, arches and lanterns.
        const QColor stone(0xe4, 0xd2, 0xb0);
        Kit::gradient(p, QRectF(0, 0, W, 560), QColor(0xd9, 0xc4, 0x9c), QColor(0xc9, 0xb0, 0x88));
        // The vault: a row of domes with round skylights, carried on pointed arches.
        for (int i = 0; i < 6; ++i) {
            const double cx = 140 + i * 265;
            Kit::ellipse(p, QRectF(cx - 40, 104, 80, 40), QColor(0xfb, 0xf1, 0xc8), 2.5);
            // The arches are 244 px wide and stand 265 px apart. The stone ring adds 12 px on each
            // side, so neighbouring rings overlap by 3 px and the row has no gaps.
            striped_arch(p, QRectF(cx - 122, 150, 244, 420), stone, QColor(0xb0, 0x4a, 0x3a));
        }
        landmark(QStringLiteral("kubbeler"), QRectF(18, 100, 1564, 60));
        // Between the arches the far end of the market: more shop arches in the shade.
        for (int i = 0; i < 12; ++i) {
            const QRectF a(20 + i * 134, 330, 90, 190);
            Kit::shape(p, pointed_arch(a, 0.3), QColor(0x8a, 0x6a, 0x4a), 2);
            Kit::shape(p, QRectF(a.left() + 14, a.bottom() - 60, a.width() - 28, 50),
                       QColor::fromHsv((i * 47) % 360, 110, 200), 1.8, 2);
        }
        p.fillRect(QRectF(0, 520, W, H), QColor(0xb9, 0xa4, 0x84));
        // The market's gate at the far right, where the buses stop, with daylight beyond.
        {
            const QRectF gate(1190, 170, 400, 440);
            Kit::shape(
                p, QRectF(gate.left() - 20, gate.top() - 20, gate.width() + 30, gate.height() + 20),
                stone, 3, 0);
            const QRectF open(gate.left() + 30, gate.top() + 40, gate.width() - 60,
                              gate.height() - 40);
            // The opening is filled, then clipped for the sky and the tree, and the striped ring
            // goes on last to cover the cut edge. The same rectangle and spring are used for the
            // fill and the clip, so the daylight fits the opening.
            Kit::shape(p, pointed_arch(open, 0.4), QColor(0xc8, 0xe4, 0xec), 3);
            p.save();
            p.setClipPath(pointed_arch(open, 0.4));
            Kit::gradient(p, open, QColor(0xb0, 0xd4, 0xe4), QColor(0xf4, 0xe4, 0xc8));
            round_tree(p, QPointF(open.left() + 60, open.bottom() - 40), 140,
                       QColor(0x7c, 0xb0, 0x58));
            p.restore();
            striped_arch(p, open, stone, QColor(0xb0, 0x4a, 0x3a));
            landmark(QStringLiteral("çarşı kapısı"), gate.adjusted(-20, -20, 10, 0));
        }
        fountain(p, QPointF(88, 760), QColor(0xd9, 0xcf, 0xbc), rng);
        paint_floor(p, 8, Paving::Cobbles, QColor(0xd4, 0xc4, 0xa8), QColor(0xa8, 0x98, 0x80),
                    QColor(0xa8, 0x9c, 0x88), rng);
        paint_buildings(p, d, rng,
                        {{QColor(0xf0, 0xe0, 0xc4), QColor(0x6a, 0x7a, 0x86),
                          QColor(0xf4, 0xee, 0xe2), Roof::Bazaar, false},
                         {QColor(0xec, 0xdc, 0xc0), QColor(0x6a, 0x7a, 0x86),
                          QColor(0xf4, 0xee, 0xe2), Roof::Bazaar, false},
                         {QColor(0xe8, 0xd8, 0xb8), QColor(0x6a, 0x7a, 0x86),
                          QColor(0xf4, 0xee, 0xe2), Roof::Bazaar, false}});
        paint_stops(p, d);
        // Lanterns strung from arch to arch over the lane.
        for (int i = 0; i < 5; ++i)
            lanterns(p, QPointF(140 + i * 265, 176), QPointF(405 + i * 265, 176), 26, 5);
        // Rugs for sale over a rail along the lane's lower edge, clear of the notice line and the
        // version card that the frame shows along the bottom.
        const QRectF stall(1040, 786, W - 1040, 66);
        // The stall spans x 1040 to the right edge and y 786 to 852. That keeps it to the right of
        // the hint line's card, which ends at 1024, and just above the version's card, which
        // starts at 853.
        Kit::note(QStringLiteral("landmark"), QStringLiteral("rugs"), stall);
        Kit::shape(p, stall, QColor(0x9a, 0x84, 0x66), 3, 0);
        for (int i = 0; i < 4; ++i) {
            const QRectF rug(1052 + i * 136, 792, 120, 56);
            const QColor c = QColor::fromHsv((i * 67) % 360, 130, 170);
            Kit::shape(p, rug, c, 2.5, 2);
            Kit::shape(p, rug.adjusted(12, 10, -12, -10), Kit::lighter(c, 0.3), 1.8, 2);
            Kit::ellipse(p, QRectF(rug.center().x() - 14, rug.center().y() - 12, 28, 24),
                         Kit::darker(c, 0.25), 1.5);
        }
        // The rail is drawn after the rugs and covers their upper edges, so they seem to hang from
        // it.
        Kit::line(p, QPointF(stall.left(), 792), QPointF(W, 792), QColor(0x6e, 0x4a, 0x32), 6);
        break;
    }
    default:
        break;
    }
    return img;
}

} // namespace

// Adds one job for each chapter to the list it is given and paints nothing itself; a picture is
// made when its job is run with an output folder.
void add_district_jobs(std::vector<Job> &jobs)
{
    // The job's name, the layout and the picture file are all named after the chapter's
    // background, so they stay matched. Raising the number of chapters also calls for a new case
    // in paint_district(), or the new picture would stay white.
    for (int chapter = 1; chapter <= Content::CHAPTERS; ++chapter)
        jobs.push_back({QStringLiteral("district ") + Content::background_for(chapter),
                        [chapter](const QString &out) {
                            // The record has to be open before painting starts, because the
                            // painters note their landmarks and labels as they go. It is taken
                            // straight after the picture is finished, so that one district's notes
                            // do not mix with the next.
                            Kit::start_record();
                            const QImage img = paint_district(chapter);
                            keep_layout(Content::background_for(chapter), Kit::take_record());
                            // The result of saving is the result of the job. The layout has been
                            // kept by then, whether or not the file can be written.
                            return save(img, out,
                                        u"environments/" + Content::background_for(chapter) +
                                            u".png");
                        }});
}

} // namespace Jobs
