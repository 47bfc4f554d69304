/*
 * Draws one standing or walking person into a frame of a QPainter, layer by layer from back to
 * front. paint sets the clip and scale, has dressed put work clothes over the look, takes the
 * measures from body_for and hands both to the front-or-back painter or to the profile painter.
 * Those two shift a copy of the Body to suit the pose and then call the small painters for hair,
 * limbs, trunk, garments and head in a fixed order, since whatever comes later covers what came
 * before. In the small painters view 0 is the front, 1 the back and 2 the right-facing profile; y
 * grows downwards, and the parts meet only because they read the same Body values.
 */
#include "figure.h"

#include "paint_kit.h"

#include <QtMath>

#include <cmath>

namespace Figure {

namespace {

using H = AvatarLook::Hair;
using T = AvatarLook::Top;
using B = AvatarLook::Bottom;

// Body measures in frame units (180 × 360, feet at the bottom). The young have a larger head,
// narrower shoulders and a shorter trunk, so they read as children even at the same height.
struct Body {
    // Only cx, ground and knee_frac have defaults. The other members hold indeterminate values
    // until body_for fills them, so a new measure needs a value in both of its branches or after
    // them.
    double cx = 90;
    double ground = 358;
    // The head is an ellipse given by its centre height and two radii. Hair and headwear are
    // placed mainly in fractions of head_rx and head_ry, which lets one set of shapes fit both the
    // larger young head and the grown one.
    double head_cy, head_rx, head_ry;
    // Heights grow downwards, so shoulder_y < waist_y < hip_y must hold. The half widths are
    // measured from cx to one side, and the trunk is twice as wide.
    double neck_top, shoulder_y, shoulder_half, waist_y, hip_y, hip_half;
    double leg_len, leg_w, arm_upper, arm_lower, arm_w;
    // Share of the leg above the knee. At 0.5 a grown leg of 161 units gives a thigh and a shin of
    // 80.5 each.
    double knee_frac = 0.5;
};

// Chooses one of two fixed sets of measures by youth. Female changes widths and the waist height
// only in the grown set; the young share one set. The result is for a standing figure, and the
// painters later move their own copies for the pose.
Body body_for(const AvatarLook &l)
{
    Body b;
    if (l.youth) {
        b.head_cy = 58;
        b.head_rx = 31;
        b.head_ry = 36;
        b.neck_top = 86;
        b.shoulder_y = 104;
        b.shoulder_half = 27;
        b.waist_y = 176;
        b.hip_y = 200;
        b.hip_half = 22;
        b.leg_w = 19;
        b.arm_upper = 46;
        b.arm_lower = 44;
        b.arm_w = 13;
    } else {
        b.head_cy = 48;
        b.head_rx = 25;
        b.head_ry = 30;
        b.neck_top = 72;
        b.shoulder_y = 90;
        b.shoulder_half = l.female ? 30 : 35;
        b.waist_y = l.female ? 164 : 170;
        b.hip_y = 196;
        b.hip_half = l.female ? 27 : 26;
        b.leg_w = l.female ? 20 : 22;
        b.arm_upper = 56;
        b.arm_lower = 54;
        b.arm_w = l.female ? 13 : 15;
    }
    // Must come after hip_y is set. It gives 358 - 1 - 196 = 161 for the grown and 358 - 1 - 200 =
    // 157 for the young.
    b.leg_len = b.ground - 1 - b.hip_y; // the soles end on the frame's last rows
    return b;
}

// Turns a colour stored in the look into a QColor. fromRgb ignores the alpha byte, so the result
// is opaque whether or not the stored value carries one.
QColor c(QRgb v)
{
    return QColor::fromRgb(v);
}

// Decides in paint_arm how far the sleeve runs. A top missing from this list gets a short sleeve,
// which is what the T-shirt, blouse, dress and dungarees rely on.
bool long_sleeves(T t)
{
    return t == T::Sweater || t == T::Hoodie || t == T::Jacket || t == T::Coat ||
           t == T::Cardigan || t == T::Shirt;
}

// The colour seen on the trunk: the shirt under dungarees is the under colour.
QColor sleeve_color(const AvatarLook &l)
{
    return l.top == T::Dungarees ? c(l.under_color) : c(l.top_color);
}

// The single source for the trunk's lower edge. torso_path, garment_details, work_clothes and
// paint_profile all ask here, so seams and buttons end where the cloth ends. For a grown body with
// hip_y 196 a coat ends at 258, a jacket at 202 and a shirt at 194.
double hem_y(const AvatarLook &l, const Body &b)
{
    if (l.top == T::Coat)
        return b.hip_y + 62;
    if (l.top == T::Jacket || l.top == T::Hoodie || l.top == T::Cardigan)
        return b.hip_y + 6;
    return b.hip_y - 2;
}

// ---------------------------------------------------------------- hair
QPainterPath ellipse_path(QPointF centre, double rx, double ry)
{
    QPainterPath p;
    p.addEllipse(centre, rx, ry);
    return p;
}

QPainterPath rect_path(const QRectF &r, double radius = 0)
{
    QPainterPath p;
    if (radius > 0)
        p.addRoundedRect(r, radius, radius);
    else
        p.addRect(r);
    return p;
}

// Bumps along the top of the head for curly hair and an afro.
QPainterPath curls(QPointF centre, double rx, double ry, double bump, double from_deg,
                   double to_deg, int n)
{
    // Sets small circles along an elliptical arc and melts them into one outline. Angles are in
    // degrees, counted anticlockwise from the right because the sine is subtracted: 0 to 180 runs
    // over the top of the head, 190 to 350 along a lower edge.
    QPainterPath p;
    // The end is included, so n steps give n + 1 circles, with one exactly at each end of the arc.
    // n must be above zero, as the step divides by it.
    for (int i = 0; i <= n; ++i) {
        const double a = qDegreesToRadians(from_deg + (to_deg - from_deg) * i / n);
        p.addEllipse(QPointF(centre.x() + std::cos(a) * rx, centre.y() - std::sin(a) * ry), bump,
                     bump);
    }
    // Neighbouring circles overlap. With the default odd-even rule the overlaps would become
    // holes; winding fill keeps them solid, and simplified then drops the inner edges so that no
    // outlines cross the hair.
    p.setFillRule(Qt::WindingFill);
    return p.simplified();
}

// A round cloud of hair around the head centred at `h`.
QPainterPath afro(QPointF h, double rx, double ry)
{
    // The cloud's centre is raised by 0.12 of the head's half height so that more hair stands
    // above the skull than below it. The bumps run from -30 to 210 degrees, and the ellipse united
    // with them fills the middle they leave open.
    const QPointF c(h.x(), h.y() - ry * 0.12);
    return curls(c, rx * 1.1, ry * 0.92, rx * 0.34, -30, 210, 13)
        .united(ellipse_path(c, rx * 1.25, ry * 1.02));
}

void braid(QPainter &p, QPointF top, double length, double w, const QColor &col, double sway = 0)
{
    // Five overlapping beads make the plait. sway is the sideways drift over the full length, so a
    // positive value leads the end to the right.
    const int n = 5;
    // Drawn from the lowest bead up, so that each bead's outline lies over the one beneath it, as
    // strands overlap in a plait.
    for (int i = n - 1; i >= 0; --i) {
        // t runs from 0 to 0.8, not to 1: the last bead starts at four fifths of the length, and
        // the darker tie below closes off the end.
        const double t = double(i) / n;
        const QPointF at(top.x() + sway * t, top.y() + length * t + w * 0.5);
        Kit::ellipse(p, QRectF(at.x() - w * 0.55, at.y() - w * 0.5, w * 1.1, w * 1.05), col, 2);
    }
    Kit::ellipse(p,
                 QRectF(top.x() + sway - w * 0.35, top.y() + length + w * 0.2, w * 0.7, w * 0.45),
                 Kit::darker(col, 0.25), 1.5);
}

// Hair behind the head and body, drawn first.
void hair_back_layer(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    // Only styles with hair that shows beyond or below the head have a case here. It runs before
    // limbs, trunk and head, which then cover its middle and leave the edges visible. The matching
    // cap comes later from hair_cap.
    const QColor hc = c(l.hair_color);
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    if (view == 1)
        return; // from behind, the long hair is drawn over the back instead
    switch (l.hair) {
    case H::Long:
    case H::Wavy: {
        // From the front the block is centred and wider than the head. In profile it runs from
        // 1.25 rx behind the centre to only 0.2 rx in front of it, since the face looks right and
        // must stay free.
        QRectF r = view == 0 ? QRectF(h.x() - rx * 1.22, h.y() - ry * 0.7, rx * 2.44, ry * 2.55)
                             : QRectF(h.x() - rx * 1.25, h.y() - ry * 0.8, rx * 1.45, ry * 2.6);
        QPainterPath path = rect_path(r, rx * 0.7);
        // The waves are bumps along the block's lower edge: 190 to 350 degrees is the underside of
        // the arc. They are joined to the path before painting so that one outline goes round
        // both.
        if (l.hair == H::Wavy)
            path = path.united(curls(QPointF(r.center().x(), r.bottom() - ry * 0.2),
                                     r.width() * 0.42, ry * 0.1, rx * 0.3, 190, 350, 4));
        Kit::shape(p, path, Kit::darker(hc, 0.12));
        break;
    }
    case H::Bob: {
        // Same build as the long hair but shorter. In profile the block ends 0.38 rx in front of
        // the centre, so the hair still reaches past the ear while the face stays clear.
        QRectF r = view == 0 ? QRectF(h.x() - rx * 1.2, h.y() - ry * 0.8, rx * 2.4, ry * 1.8)
                             : QRectF(h.x() - rx * 1.22, h.y() - ry * 0.85, rx * 1.6, ry * 1.85);
        Kit::shape(p, rect_path(r, rx * 0.55), Kit::darker(hc, 0.12));
        break;
    }
    case H::Afro:
        // The whole cloud is painted here, behind the head. For front and profile hair_cap later
        // adds only a slightly lighter cap over the skull. The shift to the left in profile puts
        // more of the hair at the back of the head.
        Kit::shape(p, afro(QPointF(h.x() - (view == 0 ? 0 : rx * 0.2), h.y()), rx, ry), hc);
        break;
    case H::Pigtails:
        if (view == 0) {
            for (int s : {-1, 1}) {
                // These boxes equal the ones hair_cap uses from behind: centred 1.22 rx to each
                // side, with the top at 0.25 ry above the head's centre. Change both together, or
                // the tails jump when the figure turns.
                const QPointF at(h.x() + s * rx * 1.22, h.y() - ry * 0.05);
                Kit::ellipse(p, QRectF(at.x() - rx * 0.38, at.y() - ry * 0.2, rx * 0.76, ry * 1.15),
                             hc);
            }
        } else {
            const QPointF at(h.x() - rx * 0.95, h.y() - ry * 0.05);
            Kit::ellipse(p, QRectF(at.x() - rx * 0.4, at.y() - ry * 0.2, rx * 0.8, ry * 1.15), hc);
        }
        break;
    case H::Ponytail:
        // In profile the tail is a closed curve swinging out behind the head. From the front only
        // a piece of it peeks out past the right side, as the head painted later covers the rest.
        if (view == 2) {
            QPainterPath tail;
            tail.moveTo(h.x() - rx * 0.8, h.y() - ry * 0.55);
            tail.cubicTo(h.x() - rx * 1.9, h.y() - ry * 0.3, h.x() - rx * 1.6, h.y() + ry * 1.0,
                         h.x() - rx * 1.25, h.y() + ry * 1.35);
            tail.cubicTo(h.x() - rx * 1.1, h.y() + ry * 0.9, h.x() - rx * 1.2, h.y() + ry * 0.1,
                         h.x() - rx * 0.7, h.y() - ry * 0.1);
            tail.closeSubpath();
            Kit::shape(p, tail, hc);
        } else {
            Kit::ellipse(p, QRectF(h.x() + rx * 0.55, h.y() - ry * 0.15, rx * 0.5, ry * 0.9),
                         Kit::darker(hc, 0.1));
        }
        break;
    case H::Braids:
        // Only the profile braid hangs behind the body. From the front and from behind the braids
        // lie over the clothes, so hair_cap draws them after the trunk.
        if (view == 2)
            braid(p, QPointF(h.x() - rx * 0.85, h.y() + ry * 0.1), ry * 1.9, rx * 0.42, hc,
                  -rx * 0.1);
        break;
    // The remaining styles keep close to the skull and are complete with what hair_cap draws.
    default:
        break;
    }
}

// Hair on the head: the cap over the skull, drawn after the face.
void hair_cap(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    // Works by cutting: it starts from an ellipse a little larger than the head and removes the
    // face, or from behind everything below the nape. It must run after head, because the cap lies
    // over the forehead and the sides of the face.
    const QColor hc = c(l.hair_color);
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    // Larger than the head drawn in head (1.08 and 1.04 of its radii) and set slightly higher, so
    // a rim of hair stands out all round and no skin shows beyond it at the crown.
    QPainterPath skull = ellipse_path(QPointF(h.x(), h.y() - ry * 0.06), rx * 1.08, ry * 1.04);

    if (view == 1) {
        // From behind the hair covers the head down to the nape.
        double nape = h.y() + ry * 0.55;
        if (l.hair == H::Cropped)
            nape = h.y() + ry * 0.35;
        // The rectangle starts well above the head and ends at the nape, so the intersection keeps
        // only the part of the ellipse above that line. Cropped hair stops higher, at 0.35 ry
        // instead of 0.55 ry below the centre, and leaves more neck bare.
        QPainterPath cap = skull.intersected(
            rect_path(QRectF(h.x() - rx * 2, h.y() - ry * 2, rx * 4, nape - (h.y() - ry * 2))));
        if (l.hair == H::Curly)
            cap = cap.united(curls(QPointF(h.x(), h.y() - ry * 0.05), rx * 0.98, ry * 0.95,
                                   rx * 0.3, 0, 180, 9));
        // The afro skips the cap because its cloud, drawn further down, covers the whole back of
        // the head.
        if (l.hair != H::Afro)
            Kit::shape(p, cap, l.hair == H::Cropped ? Kit::lighter(hc, 0.08) : hc);
        // Zero means that the style has no loose hair down the back. The block begins 0.75 ry
        // above the centre, so long hair ends at -0.75 + 2.55 = 1.8 ry below it and a bob at 1.05
        // ry.
        const double hair_len = l.hair == H::Long || l.hair == H::Wavy ? ry * 2.55
                                : l.hair == H::Bob                     ? ry * 1.8
                                                                       : 0;
        if (hair_len > 0) {
            // hair_back_layer returns early for this view, so this is the only place where long
            // hair is drawn from behind. Coming after garments, backpack and scarf, it falls over
            // them.
            QPainterPath back = rect_path(
                QRectF(h.x() - rx * 1.2, h.y() - ry * 0.75, rx * 2.4, hair_len), rx * 0.6);
            if (l.hair == H::Wavy)
                back = back.united(curls(QPointF(h.x(), h.y() - ry * 0.75 + hair_len - ry * 0.15),
                                         rx * 1.0, ry * 0.1, rx * 0.3, 190, 350, 4));
            Kit::shape(p, back, hc);
            Kit::line(p, QPointF(h.x(), h.y() - ry * 0.6), QPointF(h.x(), h.y() + hair_len * 0.6),
                      Kit::darker(hc, 0.2), 2);
        }
        // The tail goes first and the band second, so that the band crosses the top of the tail.
        // The band borrows the colour of the top.
        if (l.hair == H::Ponytail) {
            Kit::shape(p,
                       rect_path(QRectF(h.x() - rx * 0.28, h.y() + ry * 0.05, rx * 0.56, ry * 1.45),
                                 rx * 0.28),
                       hc);
            Kit::shape(
                p, rect_path(QRectF(h.x() - rx * 0.3, h.y() - ry * 0.05, rx * 0.6, ry * 0.16), 3),
                c(l.top_color), 1.5);
        }
        if (l.hair == H::Bun)
            Kit::ellipse(p, QRectF(h.x() - rx * 0.45, h.y() - ry * 1.26, rx * 0.9, ry * 0.7), hc);
        if (l.hair == H::Braids)
            for (int s : {-1, 1})
                braid(p, QPointF(h.x() + s * rx * 0.45, h.y() + ry * 0.3), ry * 1.9, rx * 0.42, hc,
                      s * rx * 0.05);
        if (l.hair == H::Pigtails)
            for (int s : {-1, 1})
                Kit::ellipse(p,
                             QRectF(h.x() + s * rx * 1.22 - rx * 0.38, h.y() - ry * 0.25, rx * 0.76,
                                    ry * 1.15),
                             hc);
        // hair_back_layer draws nothing from behind, so the full cloud is painted here instead,
        // after the head, and hides it.
        if (l.hair == H::Afro)
            Kit::shape(p, afro(h, rx, ry), hc);
        return;
    }

    // Front (0) and right profile (2): subtract the face from the skull.
    QPainterPath face;
    // The hairline is the upper edge of this ellipse. With top 0.3 the centre lies 0.62 ry below
    // the head's centre, so the hair ends 0.38 ry above it; cropped hair with 0.15 ends at 0.53 ry
    // and shows a higher forehead.
    if (view == 0) {
        double top = 0.3;
        if (l.hair == H::Cropped)
            top = 0.15;
        face = ellipse_path(QPointF(h.x(), h.y() + ry * (0.32 + top)), rx * 0.98, ry * 1.0);
        // The rectangle extends the opening downwards. Without it the ellipse would narrow again
        // towards its lower end and leave hair along the jaw.
        face = face.united(
            rect_path(QRectF(h.x() - rx * 0.98, h.y() + ry * (0.3 + top), rx * 1.96, ry * 2)));
        // Taking an ellipse away from the face opening gives that area back to the hair, which
        // makes a lock falling over the forehead on the viewer's left.
        if (l.hair == H::SidePart) {
            face = face.subtracted(
                ellipse_path(QPointF(h.x() - rx * 0.55, h.y() - ry * 0.35), rx * 0.75, ry * 0.42));
        } else if (l.hair == H::Long || l.hair == H::Wavy || l.hair == H::Bob ||
                   l.hair == H::Braids) {
            // A centre parting: the face opens like an arch.
            face = ellipse_path(QPointF(h.x(), h.y() + ry * 0.45), rx * 0.82, ry * 1.0);
        }
    } else {
        // In profile the opening is moved towards the right, the side the face looks to, so that
        // the hair stays on the crown and the back of the head.
        face = ellipse_path(QPointF(h.x() + rx * 0.55, h.y() + ry * 0.48), rx * 0.98, ry * 1.05);
        if (l.hair == H::Cropped)
            face = ellipse_path(QPointF(h.x() + rx * 0.5, h.y() + ry * 0.3), rx * 1.0, ry * 1.02);
    }
    QPainterPath cap = skull.subtracted(face);
    // The hole has the same centre as the ear in head, 0.15 rx behind and 0.15 ry below the head's
    // centre, and is slightly larger (0.17 and 0.19 against 0.15 and 0.17). If the ear moves, this
    // has to move with it.
    if (view == 2) // the ear stays uncovered
        cap = cap.subtracted(
            ellipse_path(QPointF(h.x() - rx * 0.15, h.y() + ry * 0.15), rx * 0.17, ry * 0.19));
    // The bumps go on after the cutting, so they also soften the hairline's ends. In profile the
    // arc is turned from 10 to 170 over to 40 to 200 degrees, which keeps the forehead free and
    // carries the curls down the back.
    if (l.hair == H::Curly)
        cap = cap.united(curls(QPointF(h.x(), h.y() - ry * 0.06), rx * 0.98, ry * 0.95, rx * 0.3,
                               view == 0 ? 10 : 40, view == 0 ? 170 : 200, 8));
    // The cloud is already behind the head, so a lighter cap is enough to cover the skull.
    // Returning here also leaves out the highlight.
    if (l.hair == H::Afro) {
        Kit::shape(p, cap, Kit::lighter(hc, 0.05), 1.5);
        return;
    }
    Kit::shape(p, cap, hc);
    // A soft highlight on the crown.
    p.save();
    p.setClipPath(cap);
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::with_alpha(Kit::lighter(hc, 0.5), 0.35));
    p.drawEllipse(QPointF(h.x() - rx * 0.35, h.y() - ry * 0.7), rx * 0.45, ry * 0.16);
    p.restore();
    // Painted after the highlight, since it sits on top of the hair. From the front the bun is
    // centred; in profile its box runs from 0.9 rx behind the centre up to the centre.
    if (l.hair == H::Bun)
        Kit::ellipse(
            p, QRectF(h.x() - rx * (view == 0 ? 0.45 : 0.9), h.y() - ry * 1.26, rx * 0.9, ry * 0.7),
            hc);
    // The front braids are drawn at this late point so that they hang over the shoulders and the
    // clothes.
    if (l.hair == H::Braids && view == 0)
        for (int s : {-1, 1})
            braid(p, QPointF(h.x() + s * rx * 0.92, h.y() + ry * 0.45), ry * 1.65, rx * 0.4, hc);
}

// ---------------------------------------------------------------- face
void face_front(QPainter &p, const AvatarLook &l, const Body &b)
{
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    // The eye line. The same expression stands in face_side and head_extras, which sets the
    // glasses by it, so the three must change together. A grown face has it at 48 + 30 × 0.08 =
    // 50.4, a young one lower in the head at 58 + 36 × 0.16 = 63.76.
    const double ey = h.y() + ry * (l.youth ? 0.16 : 0.08);
    const double gap = rx * (l.youth ? 0.4 : 0.38);
    const double er = l.youth ? 3.6 : 3.0;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::INK);
    for (int s : {-1, 1}) {
        p.drawEllipse(QPointF(h.x() + s * gap, ey), er * 0.9, er * 1.15);
        // The white glint uses the same brush as the eye, so the brush goes back to ink at the end
        // of each turn; otherwise the second eye would come out white.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(h.x() + s * gap - er * 0.3, ey - er * 0.4), er * 0.32, er * 0.32);
        p.setBrush(Kit::INK);
    }
    // Brows in the hair colour.
    p.setPen(QPen(Kit::darker(c(l.hair_color), 0.25), 2.4, Qt::SolidLine, Qt::RoundCap));
    // Multiplying the offsets by s mirrors the brow. Its outer end is one unit higher than the
    // inner one on both sides, which gives a friendly look.
    for (int s : {-1, 1})
        p.drawLine(QPointF(h.x() + s * (gap - 4), ey - er - 5),
                   QPointF(h.x() + s * (gap + 4), ey - er - 6));
    // Cheeks.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 120, 110, 60));
    for (int s : {-1, 1})
        p.drawEllipse(QPointF(h.x() + s * (gap + 3), ey + ry * 0.3), rx * 0.18, ry * 0.09);
    // Nose and smile.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Kit::darker(c(l.skin), 0.35), 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, anticlockwise from the right. Starting at 200 and
    // spanning 140 degrees covers 200 to 340, the lower part of the ellipse, so both nose and
    // mouth curve like a bowl.
    p.drawArc(QRectF(h.x() - 3, ey + ry * 0.12, 6, ry * 0.22), 200 * 16, 140 * 16);
    p.setPen(QPen(Kit::mix(Kit::INK, QColor(170, 60, 60), 0.5), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(h.x() - rx * 0.28, ey + ry * 0.28, rx * 0.56, ry * 0.3), 200 * 16, 140 * 16);
    p.restore();
}

void face_side(QPainter &p, const AvatarLook &l, const Body &b)
{
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    const double ey = h.y() + ry * (l.youth ? 0.16 : 0.08);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::INK);
    // Only the eye on the near side is visible, placed towards the right because the profile looks
    // that way. Left-facing figures need no version of their own, as paint mirrors the whole
    // drawing.
    p.drawEllipse(QPointF(h.x() + rx * 0.58, ey), 2.6, 3.4);
    p.setPen(QPen(Kit::darker(c(l.hair_color), 0.25), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(h.x() + rx * 0.45, ey - 9), QPointF(h.x() + rx * 0.75, ey - 10));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 120, 110, 60));
    p.drawEllipse(QPointF(h.x() + rx * 0.45, ey + ry * 0.32), rx * 0.17, ry * 0.09);
    p.setPen(QPen(Kit::mix(Kit::INK, QColor(170, 60, 60), 0.5), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(h.x() + rx * 0.7, ey + ry * 0.5),
               QPointF(h.x() + rx * 0.88, ey + ry * 0.47));
    p.restore();
}

void head(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    // Layers the neck, the skull, the face and the beard in that order. It comes after the trunk,
    // so the neck lies over the collar: its lower end is 0.15 ry below shoulder_y, which closes
    // the gap between head and clothes in any pose.
    const QColor skin = c(l.skin);
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    // Neck.
    Kit::shape(p,
               rect_path(QRectF(b.cx - rx * 0.36 + (view == 2 ? -rx * 0.1 : 0), h.y() + ry * 0.6,
                                rx * 0.72, b.shoulder_y - h.y() - ry * 0.45)),
               Kit::darker(skin, 0.1), 2.2);
    // Ears, or nose and chin, are united with the skull before painting, so that one outline runs
    // round the whole head and no line separates them from it.
    QPainterPath skull = ellipse_path(h, rx, ry);
    if (view == 2) {
        // Profile: a nose and a chin on the right side.
        QPainterPath nose;
        nose.moveTo(h.x() + rx * 0.9, h.y() - ry * 0.05);
        nose.quadTo(h.x() + rx * 1.22, h.y() + ry * 0.3, h.x() + rx * 0.88, h.y() + ry * 0.36);
        nose.closeSubpath();
        skull = skull.united(nose).united(
            ellipse_path(QPointF(h.x() + rx * 0.45, h.y() + ry * 0.62), rx * 0.42, ry * 0.3));
    } else {
        // The ears belong to the front and the back view. They sit at 0.98 rx, half inside the
        // head, and show as small bulges at its sides.
        for (int s : {-1, 1})
            skull = skull.united(ellipse_path(QPointF(h.x() + s * rx * 0.98, h.y() + ry * 0.12),
                                              rx * 0.18, ry * 0.2));
    }
    Kit::shape(p, skull, skin);
    if (view != 1)
        Kit::shade_right(p, skull, h.x() + rx * (view == 2 ? 2 : 0.72), skin, 0.08);
    if (view == 2) {
        // The ear in profile. hair_cap cuts a hole with the same centre into the hair so that it
        // stays visible.
        Kit::ellipse(p, QRectF(h.x() - rx * 0.3, h.y() - ry * 0.02, rx * 0.3, ry * 0.34),
                     Kit::darker(skin, 0.06), 2);
        face_side(p, l, b);
    } else if (view == 0) {
        face_front(p, l, b);
    }
    // Drawn over the face. The beard is the part of an ellipse below 0.32 ry, with an opening left
    // for the mouth, and is finally cut to the skull outline so that it follows the chin and never
    // sticks out beside the head.
    if (l.has(AvatarLook::Beard) && view != 1) {
        QPainterPath beard =
            ellipse_path(QPointF(h.x() + (view == 2 ? rx * 0.35 : 0), h.y() + ry * 0.45),
                         rx * (view == 2 ? 0.75 : 1.0), ry * 0.62)
                .intersected(rect_path(QRectF(h.x() - rx * 2, h.y() + ry * 0.32, rx * 4, ry * 2)));
        QPainterPath mouth = ellipse_path(
            QPointF(h.x() + (view == 2 ? rx * 0.75 : 0), h.y() + ry * 0.55), rx * 0.3, ry * 0.1);
        Kit::shape(p, beard.subtracted(mouth).intersected(skull), c(l.hair_color), 2);
    }
}

void head_extras(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    const double ey = h.y() + ry * (l.youth ? 0.16 : 0.08);
    // The lenses follow the eye line, but their size is fixed in frame units and does not grow
    // with the head.
    if (l.has(AvatarLook::Glasses) && view != 1) {
        p.save();
        p.setBrush(QColor(255, 255, 255, 50));
        p.setPen(QPen(Kit::INK, 2.4));
        if (view == 0) {
            const double gap = rx * 0.38;
            for (int s : {-1, 1})
                p.drawRoundedRect(QRectF(h.x() + s * gap - 8, ey - 7, 16, 13), 5, 5);
            // The bridge joins the inner edges of the lenses, each of which reaches 8 units from
            // its centre. A grown head has gap 25 × 0.38 = 9.5, which leaves a bridge 3 units
            // long; a gap below 8 would make the lenses overlap.
            p.drawLine(QPointF(h.x() - gap + 8, ey - 2), QPointF(h.x() + gap - 8, ey - 2));
        } else {
            // One lens and the arm running back from it to the ear.
            p.drawRoundedRect(QRectF(h.x() + rx * 0.5 - 6, ey - 7, 14, 13), 5, 5);
            p.drawLine(QPointF(h.x() + rx * 0.5 - 6, ey - 2), QPointF(h.x() - rx * 0.2, ey - 4));
        }
        p.restore();
    }
    // Subtracting a slightly wider ellipse that is set lower leaves a crescent over the top of the
    // head. In profile the cutting ellipse is moved forward, so the band becomes thicker towards
    // the back.
    if (l.has(AvatarLook::Headband)) {
        QPainterPath band;
        band.addEllipse(QPointF(h.x(), h.y() - ry * 0.08), rx * 1.06, ry * 1.0);
        QPainterPath strip = band.subtracted(ellipse_path(
            QPointF(h.x() + (view == 2 ? rx * 0.15 : 0), h.y() + ry * 0.12), rx * 1.1, ry * 1.0));
        Kit::shape(p, strip, c(l.extra_color), 2);
    }
    // The crown is an ellipse cut off flat at 0.18 ry above the head's centre. It is painted over
    // the finished hair, and the view then decides between visor, side brim and rear strap. Cap,
    // headband, scarf and backpack all take extra_color.
    if (l.has(AvatarLook::Cap)) {
        const QColor cc = c(l.extra_color);
        QPainterPath crown =
            ellipse_path(QPointF(h.x(), h.y() - ry * 0.3), rx * 1.08, ry * 0.82)
                .intersected(rect_path(QRectF(h.x() - rx * 2, h.y() - ry * 2, rx * 4, ry * 1.82)));
        Kit::shape(p, crown, cc);
        if (view == 0) // the peak seen from the front: a flat visor over the brow
            Kit::ellipse(p, QRectF(h.x() - rx * 0.95, h.y() - ry * 0.36, rx * 1.9, ry * 0.26),
                         Kit::darker(cc, 0.15));
        Kit::line(p, QPointF(h.x() + (view == 2 ? -rx * 0.2 : 0), h.y() - ry * 1.08),
                  QPointF(h.x() + (view == 2 ? -rx * 0.2 : 0), h.y() - ry * 0.2),
                  Kit::darker(cc, 0.2), 2);
        if (view == 2) {
            QPainterPath brim;
            brim.moveTo(h.x() + rx * 0.6, h.y() - ry * 0.3);
            brim.quadTo(h.x() + rx * 1.7, h.y() - ry * 0.32, h.x() + rx * 1.75, h.y() - ry * 0.12);
            brim.lineTo(h.x() + rx * 0.7, h.y() - ry * 0.12);
            brim.closeSubpath();
            Kit::shape(p, brim, Kit::darker(cc, 0.15));
        }
        if (view == 1)
            Kit::shape(
                p, rect_path(QRectF(h.x() - rx * 0.35, h.y() - ry * 0.2, rx * 0.7, ry * 0.14), 3),
                Kit::darker(cc, 0.2), 1.5);
    }
}

// ---------------------------------------------------------------- body
QPainterPath torso_path(const AvatarLook &l, const Body &b, double width_scale, double shift = 0)
{
    // Traces the trunk clockwise from the left shoulder and returns a closed path, which callers
    // use both as a shape and as a clip for details. width_scale narrows it for the profile, and
    // shift moves it sideways without touching the Body.
    const double sh = b.shoulder_half * width_scale, hh = b.hip_half * width_scale;
    // The waist derives from the narrower of shoulders and hips, so it stays slimmer than both. A
    // grown man has min(35, 26) × 0.92 = 23.9, a grown woman min(30, 27) × 0.82 = 22.1.
    const double wh = std::min(sh, hh) * (l.female && !l.youth ? 0.82 : 0.92);
    const double bottom = hem_y(l, b);
    const double cx = b.cx + shift;
    QPainterPath t;
    t.moveTo(cx - sh + 6, b.shoulder_y);
    t.lineTo(cx + sh - 6, b.shoulder_y);
    t.quadTo(cx + sh + 2, b.shoulder_y + 2, cx + sh, b.shoulder_y + 16);
    t.quadTo(cx + wh + 2, b.waist_y - 20, cx + wh, b.waist_y);
    // The flare widens only the hem, so a coat falls outwards below the hips while other tops end
    // nearly straight.
    const double flare = l.top == T::Coat ? 1.22 : 1.04;
    t.lineTo(cx + hh * flare, bottom);
    t.quadTo(cx, bottom + 4, cx - hh * flare, bottom);
    t.lineTo(cx - wh, b.waist_y);
    t.quadTo(cx - wh - 2, b.waist_y - 20, cx - sh, b.shoulder_y + 16);
    t.quadTo(cx - sh - 2, b.shoulder_y + 2, cx - sh + 6, b.shoulder_y);
    t.closeSubpath();
    return t;
}

// The garment's front details (view 0) or back details (view 1).
void garment_details(QPainter &p, const AvatarLook &l, const Body &b, const QPainterPath &torso,
                     int view)
{
    const QColor top = c(l.top_color), under = c(l.under_color);
    const double cx = b.cx;
    const double bottom = hem_y(l, b);
    p.save();
    // Everything below is cut to the trunk, so pieces may be drawn past its edges on purpose and
    // still end cleanly at the outline. The restore at the end lifts this clip for the next
    // layers.
    p.setClipPath(torso);
    if (view == 0) {
        switch (l.top) {
        case T::Jacket:
        case T::Coat:
        case T::Cardigan: {
            // An open front is painted as a wedge in the under colour, 22 units wide at the neck
            // and narrowing to 8 at the hem, or 12 for a cardigan. It starts above the shoulder
            // and ends below the hem so that its outline there falls outside the clip.
            QPainterPath opening;
            opening.moveTo(cx - 11, b.shoulder_y - 2);
            opening.lineTo(cx + 11, b.shoulder_y - 2);
            opening.lineTo(cx + (l.top == T::Cardigan ? 6 : 4), bottom + 6);
            opening.lineTo(cx - (l.top == T::Cardigan ? 6 : 4), bottom + 6);
            opening.closeSubpath();
            Kit::shape(p, opening, under, 2);
            if (l.top != T::Cardigan) {
                for (int s : {-1, 1}) {
                    QPainterPath lapel;
                    lapel.moveTo(cx + s * 11, b.shoulder_y - 2);
                    lapel.lineTo(cx + s * 20, b.shoulder_y + 4);
                    lapel.lineTo(cx + s * 6, b.shoulder_y + 44);
                    lapel.closeSubpath();
                    Kit::shape(p, lapel, Kit::darker(top, 0.12), 2);
                }
                // Pocket slits. Each covers 17 to 35 units from the middle, beyond the edge of an
                // ordinary trunk, and the clip trims the outer end to the outline.
                for (int s : {-1, 1})
                    Kit::shape(p, rect_path(QRectF(cx + s * 26 - 9, b.waist_y + 12, 18, 3)),
                               Kit::darker(top, 0.25), 0);
            } else {
                for (int i = 0; i < 4; ++i)
                    Kit::ellipse(p, QRectF(cx + 8, b.shoulder_y + 26 + i * 22, 5, 5),
                                 Kit::lighter(top, 0.4), 1.2);
            }
            break;
        }
        case T::Shirt:
            for (int i = 0; i < 4; ++i)
                Kit::ellipse(p, QRectF(cx - 2.5, b.shoulder_y + 16 + i * 22, 5, 5),
                             Kit::lighter(top, 0.5), 1.2);
            Kit::line(p, QPointF(cx, b.shoulder_y + 6), QPointF(cx, bottom), Kit::darker(top, 0.2),
                      1.5);
            break;
        case T::Hoodie: {
            // The pouch scales with the hips, whereas the two cords are set in fixed units from
            // the neckline.
            QPainterPath pocket =
                rect_path(QRectF(cx - b.hip_half * 0.75, b.waist_y - 4, b.hip_half * 1.5, 28), 8);
            Kit::shape(p, pocket, Kit::darker(top, 0.08), 2);
            for (int s : {-1, 1})
                Kit::line(p, QPointF(cx + s * 7, b.shoulder_y + 4),
                          QPointF(cx + s * 8, b.shoulder_y + 36), Kit::lighter(top, 0.55), 2.5);
            break;
        }
        case T::Sweater:
            // Six ribs spread evenly across the hem: the step is hip_half / 2.5, so i = 0 lies at
            // -hip_half and i = 5 at +hip_half. The line across closes the ribbing 12 units above
            // the hem.
            for (int i = 0; i < 6; ++i)
                Kit::line(p, QPointF(cx - b.hip_half + i * b.hip_half / 2.5, bottom - 12),
                          QPointF(cx - b.hip_half + i * b.hip_half / 2.5, bottom),
                          Kit::darker(top, 0.2), 1.5);
            Kit::line(p, QPointF(cx - b.hip_half * 1.2, bottom - 12),
                      QPointF(cx + b.hip_half * 1.2, bottom - 12), Kit::darker(top, 0.2), 1.5);
            break;
        case T::Dungarees: {
            // The trunk beneath is already filled with the under colour. Bib and lower part are
            // united first so that no line shows between them, and both reach below the hem, where
            // the clip cuts them.
            QPainterPath bib = rect_path(QRectF(cx - b.hip_half * 0.7, b.shoulder_y + 34,
                                                b.hip_half * 1.4, bottom - b.shoulder_y - 30),
                                         4);
            bib = bib.united(rect_path(
                QRectF(cx - b.hip_half * 1.2, b.waist_y + 8, b.hip_half * 2.4, bottom - b.waist_y),
                0));
            Kit::shape(p, bib, top, 2);
            for (int s : {-1, 1}) {
                // Each strap is drawn twice, 9 units wide in ink and then 5.5 wide in cloth, which
                // leaves an outline of 1.75 on either side.
                Kit::line(p, QPointF(cx + s * b.shoulder_half * 0.6, b.shoulder_y - 2),
                          QPointF(cx + s * b.hip_half * 0.55, b.shoulder_y + 38), Kit::INK, 9);
                Kit::line(p, QPointF(cx + s * b.shoulder_half * 0.6, b.shoulder_y - 2),
                          QPointF(cx + s * b.hip_half * 0.55, b.shoulder_y + 38), top, 5.5);
                Kit::ellipse(p, QRectF(cx + s * b.hip_half * 0.55 - 3.5, b.shoulder_y + 35, 7, 7),
                             Kit::lighter(top, 0.6), 1.2);
            }
            Kit::shape(p, rect_path(QRectF(cx - 9, b.shoulder_y + 50, 18, 14), 3),
                       Kit::darker(top, 0.1), 1.5);
            break;
        }
        default:
            break;
        }
        // Collars.
        if (l.top == T::Shirt || l.top == T::Blouse) {
            for (int s : {-1, 1}) {
                QPainterPath collar;
                collar.moveTo(cx, b.shoulder_y + 8);
                collar.lineTo(cx + s * 15, b.shoulder_y - 3);
                collar.lineTo(cx + s * 16, b.shoulder_y + 10);
                collar.closeSubpath();
                Kit::shape(p, collar,
                           l.top == T::Blouse ? Kit::lighter(top, 0.55) : Kit::lighter(top, 0.2),
                           2);
            }
        } else if (l.top == T::TShirt || l.top == T::Sweater || l.top == T::Dress ||
                   l.top == T::Dungarees) {
            p.setPen(QPen(Kit::darker(l.top == T::Dungarees ? under : top, 0.25), 2.4));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(cx - 12, b.shoulder_y - 10, 24, 18), 200 * 16, 140 * 16);
        }
    } else if (view == 1) {
        if (l.top == T::Hoodie) {
            QPainterPath hood = rect_path(
                QRectF(cx - b.shoulder_half * 0.65, b.shoulder_y - 8, b.shoulder_half * 1.3, 34),
                14);
            Kit::shape(p, hood, Kit::darker(top, 0.1), 2);
        }
        if (l.top == T::Dungarees) {
            // Each strap starts on one shoulder and ends 4 units past the middle on the other
            // side, so the two cross on the back. The trousers' upper part follows and reaches
            // below the hem, where the clip cuts it.
            for (int s : {-1, 1})
                Kit::line(p, QPointF(cx + s * b.shoulder_half * 0.6, b.shoulder_y - 2),
                          QPointF(cx - s * 4, b.shoulder_y + 50), top, 7);
            Kit::shape(p,
                       rect_path(QRectF(cx - b.hip_half * 1.2, b.waist_y + 8, b.hip_half * 2.4,
                                        bottom - b.waist_y),
                                 0),
                       top, 2);
        }
        if (l.top == T::Jacket || l.top == T::Coat)
            Kit::line(p, QPointF(cx, b.waist_y), QPointF(cx, bottom), Kit::darker(top, 0.2), 2);
    }
    p.restore();
}

struct Leg {
    QPointF hip, knee, ankle;
    bool near = true;
};

// Legs as two segments; in profile they swing, from the front one foot lifts.
Leg leg(const Body &b, double hip_x, double hip_y, double angle, double lift, bool profile)
{
    Leg g;
    g.hip = QPointF(hip_x, hip_y);
    const double upper = b.leg_len * b.knee_frac, lower = b.leg_len * (1 - b.knee_frac);
    // Angles are in radians from straight down, and positive swings to the right, which is forward
    // in profile. That is why x takes the sine and y the cosine.
    if (profile) {
        // A lifted leg sends the thigh forward and folds the shin back: with angle 0 and lift 1
        // the thigh is at 0.35 and the shin at 0.35 - 0.55 × 1.6 = -0.53. An unlifted leg bends
        // only when it trails, and a forward or standing leg stays straight.
        const double bend = lift > 0 ? 0.55 * lift : (angle < 0 ? 0.18 * -angle / 0.4 : 0.0);
        const double a1 = angle + (lift > 0 ? 0.35 * lift : 0);
        g.knee = g.hip + QPointF(std::sin(a1) * upper, std::cos(a1) * upper);
        const double a2 = a1 - bend * 1.6;
        g.ankle = g.knee + QPointF(std::sin(a2) * lower, std::cos(a2) * lower);
    } else {
        // Seen from the front a lift cannot show as an angle, so the ankle simply rises, by up to
        // 16 units at lift 1, and the knee by 0.3 of that. Negative lifts are clamped and leave
        // the foot on the ground.
        const double raise = 16 * std::max(0.0, lift);
        g.knee = QPointF(hip_x, hip_y + upper - raise * 0.3);
        g.ankle = QPointF(hip_x, hip_y + b.leg_len - raise);
    }
    return g;
}

void paint_leg(QPainter &p, const AvatarLook &l, const Body &b, const Leg &g, bool far,
               bool profile, double front_drop)
{
    // The far leg is darkened in skin, cloth and shoe alike, which keeps the two legs apart where
    // they cross.
    const double shade = far ? 0.16 : 0.0;
    const QColor skin = Kit::darker(c(l.skin), shade);
    QColor cloth = Kit::darker(c(l.bottom_color), shade);
    // Trousers and bib of dungarees are one garment, so the legs follow top_color and bottom_color
    // is ignored.
    if (l.top == T::Dungarees)
        cloth = Kit::darker(c(l.top_color), shade);
    const double w = b.leg_w;
    QPainterPath whole;
    whole.moveTo(g.hip);
    whole.lineTo(g.knee);
    whole.lineTo(g.ankle);
    // Under a skirt, a dress or shorts the leg itself is skin and is drawn thinner, at 0.78 of the
    // width. Shorts are then laid over it as a wider, shorter limb that ends at 0.72 of the way to
    // the knee.
    const bool bare = l.bottom == B::Skirt || l.bottom == B::Shorts || l.top == T::Dress;
    Kit::limb(p, whole, bare ? skin : cloth, w * (bare ? 0.78 : 1.0));
    if (l.bottom == B::Shorts) {
        QPainterPath shorts;
        shorts.moveTo(g.hip);
        shorts.lineTo(g.hip + (g.knee - g.hip) * 0.72);
        Kit::limb(p, shorts, cloth, w * 1.18);
    } else if (!bare && l.bottom == B::Jeans) {
        p.save();
        p.setPen(QPen(Kit::lighter(cloth, 0.25), 1.4, Qt::DashLine));
        p.drawLine(g.hip + QPointF(w * 0.28, 10), g.knee + QPointF(w * 0.28, 0));
        p.restore();
    }
    // Shoe.
    const QColor shoe = Kit::darker(c(l.shoe_color), shade);
    QRectF foot;
    // In profile the shoe reaches 0.45 w behind the ankle and 1.0 w before it, so the toe points
    // right; from the front it is centred. Its lower edge is 6 units below the ankle in profile
    // and 9 plus front_drop from the front, and the leg positions in the painters count on this.
    if (profile)
        foot = QRectF(g.ankle.x() - w * 0.45, g.ankle.y() - 7, w * 1.45, 13);
    else
        foot = QRectF(g.ankle.x() - w * 0.62, g.ankle.y() - 5 + front_drop, w * 1.24, 14);
    QPainterPath sp;
    sp.addRoundedRect(foot, 6.5, 6.5);
    Kit::shape(p, sp, shoe, 2.2);
    Kit::shape(p, rect_path(QRectF(foot.left() + 2, foot.bottom() - 4, foot.width() - 4, 3)),
               Kit::lighter(shoe, 0.35), 0);
}

void paint_arm(QPainter &p, const AvatarLook &l, const Body &b, QPointF shoulder, double angle,
               bool far, double spread)
{
    const double shade = far ? 0.16 : 0.0;
    const QColor skin = Kit::darker(c(l.skin), shade);
    const QColor sleeve = Kit::darker(sleeve_color(l), shade);
    // The forearm turns further in the direction of the upper arm. The extra grows with the angle
    // and is complete at 0.3, so the elbow bends gradually and does not jump when the swing passes
    // through zero. For 0.15 it is 0.2 × 0.5 = 0.1, giving 0.25.
    const double a2 = angle + (angle < 0 ? -0.25 : 0.2) * std::min(1.0, std::abs(angle) / 0.3);
    const QPointF elbow =
        shoulder + QPointF(std::sin(angle) * b.arm_upper + spread, std::cos(angle) * b.arm_upper);
    const QPointF hand =
        elbow + QPointF(std::sin(a2) * b.arm_lower + spread * 0.4, std::cos(a2) * b.arm_lower);
    QPainterPath arm;
    arm.moveTo(shoulder);
    arm.lineTo(elbow);
    arm.lineTo(hand);
    // The whole arm is painted in skin first, then the wider sleeve over it, then the hand. A
    // sleeve may therefore stop anywhere and bare skin appears below it.
    Kit::limb(p, arm, skin, b.arm_w * 0.85);
    QPainterPath sl;
    sl.moveTo(shoulder);
    // A long sleeve ends at 0.78 of the forearm and leaves the wrist free; a short one ends at
    // 0.45 of the upper arm.
    if (long_sleeves(l.top)) {
        sl.lineTo(elbow);
        sl.lineTo(elbow + (hand - elbow) * 0.78);
    } else {
        sl.lineTo(shoulder + (elbow - shoulder) * 0.45);
    }
    Kit::limb(p, sl, sleeve, b.arm_w * 1.12);
    Kit::ellipse(
        p,
        QRectF(hand.x() - b.arm_w * 0.55, hand.y() - b.arm_w * 0.45, b.arm_w * 1.1, b.arm_w * 1.05),
        skin, 2);
}

void skirt(QPainter &p, const AvatarLook &l, const Body &b, double width_scale, double shift,
           double swing)
{
    // Serves both the lower half of a dress and a separate skirt. A dress takes the top's colour
    // and starts at the waist; a skirt starts 12 units above the hip line, so that it overlaps the
    // trunk's hem.
    const QColor col = c(l.top == T::Dress ? l.top_color : l.bottom_color);
    const double top_y = l.top == T::Dress ? b.waist_y : b.hip_y - 12;
    // The hem falls at a share of the leg's length: 196 + 161 × 0.5 = 276.5 for a standing grown
    // figure, 200 + 157 × 0.42 = 265.9 for a young one.
    const double bottom = b.hip_y + b.leg_len * (l.youth ? 0.42 : 0.5);
    const double hw = b.hip_half * width_scale;
    const double cx = b.cx + shift;
    QPainterPath s;
    s.moveTo(cx - hw * 0.92, top_y);
    s.lineTo(cx + hw * 0.92, top_y);
    // swing moves the right corner of the hem fully and the left one by 0.3, so the cloth would
    // widen as it moves. The painters pass 0, which keeps the skirt even on both sides.
    s.lineTo(cx + hw * 1.5 + swing, bottom);
    s.quadTo(cx + swing * 0.5, bottom + 6, cx - hw * 1.5 + swing * 0.3, bottom);
    s.closeSubpath();
    Kit::shape(p, s, col);
    Kit::shade_right(p, s, cx + hw * 0.5, col, 0.1);
    p.save();
    // The three folds spread towards the hem. The clip ends them at the curved edge, and the
    // restore must come before the belt, which is slightly wider than the skirt's top.
    p.setClipPath(s);
    for (int i = -1; i <= 1; ++i)
        Kit::line(p, QPointF(cx + i * hw * 0.45, top_y + 10),
                  QPointF(cx + i * hw * 0.75 + swing * 0.4, bottom), Kit::darker(col, 0.18), 1.6);
    p.restore();
    if (l.top == T::Dress)
        Kit::shape(p, rect_path(QRectF(cx - hw * 0.95, top_y - 3, hw * 1.9, 7), 3),
                   Kit::darker(col, 0.22), 1.5);
}

void scarf(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    if (!l.has(AvatarLook::Scarf))
        return;
    const QColor sc = c(l.extra_color);
    const double cx = b.cx + (view == 2 ? -2 : 0);
    const double w = view == 2 ? b.shoulder_half * 0.9 : b.shoulder_half * 1.05;
    // The wrap round the neck is common to all views; only the loose end differs in place and
    // length. Work tops never reach this point with a scarf, because dressed has removed it from
    // the extras.
    Kit::shape(p, rect_path(QRectF(cx - w * 0.7, b.shoulder_y - 10, w * 1.4, 18), 9), sc, 2);
    if (view == 0)
        Kit::shape(p, rect_path(QRectF(cx + 4, b.shoulder_y + 2, 14, 54), 4), Kit::darker(sc, 0.08),
                   2);
    else if (view == 2)
        Kit::shape(p, rect_path(QRectF(cx + w * 0.1, b.shoulder_y + 2, 13, 46), 4),
                   Kit::darker(sc, 0.08), 2);
    else
        Kit::shape(p, rect_path(QRectF(cx - 16, b.shoulder_y + 2, 13, 40), 4),
                   Kit::darker(sc, 0.08), 2);
}

void apron(QPainter &p, const Body &b, const Dress &d, int view)
{
    if (!d.apron)
        return;
    if (view == 1) {
        // From behind: the neck strap and the ties knotted at the back of the waist.
        const QColor tie = Kit::darker(d.apron_color, 0.25);
        Kit::line(p, QPointF(b.cx - b.hip_half * 1.1, b.waist_y),
                  QPointF(b.cx + b.hip_half * 1.1, b.waist_y), tie, 7);
        // One loop to each side of the knot: the boxes run from -20 to -2 and from 2 to 20, so
        // they mirror each other round the middle.
        for (int s : {-1, 1}) {
            QPainterPath loop;
            loop.addEllipse(QRectF(b.cx + (s < 0 ? -20 : 2), b.waist_y - 8, 18, 14));
            Kit::shape(p, loop, tie, 1.8);
            Kit::line(p, QPointF(b.cx + s * 4, b.waist_y + 4),
                      QPointF(b.cx + s * 12, b.waist_y + 34), tie, 5);
        }
        Kit::line(p, QPointF(b.cx - 14, b.shoulder_y - 6), QPointF(b.cx + 14, b.shoulder_y - 6),
                  tie, 5);
        return;
    }
    // In profile the apron is narrower and moved forward, so it covers only the front of the body.
    // Its hem stays at hip_y + 62, level with a coat's.
    const double cx = b.cx + (view == 2 ? b.shoulder_half * 0.25 : 0);
    const double w = view == 2 ? b.hip_half * 0.7 : b.hip_half * 1.2;
    QPainterPath a;
    a.moveTo(cx - w * 0.6, b.shoulder_y + 22);
    a.lineTo(cx + w * 0.6, b.shoulder_y + 22);
    a.lineTo(cx + w * 0.7, b.waist_y);
    a.lineTo(cx + w * 1.05, b.hip_y + 62);
    a.quadTo(cx, b.hip_y + 68, cx - w * 1.05, b.hip_y + 62);
    a.lineTo(cx - w * 0.7, b.waist_y);
    a.closeSubpath();
    Kit::shape(p, a, d.apron_color);
    Kit::shape(p, rect_path(QRectF(cx - w * 0.45, b.waist_y + 14, w * 0.9, 26), 4),
               Kit::darker(d.apron_color, 0.1), 1.8);
    Kit::line(p, QPointF(cx - w * 1.0, b.waist_y), QPointF(cx + w * 1.0, b.waist_y),
              Kit::darker(d.apron_color, 0.3), 3);
}

// The pieces of work clothes worn over the trunk: waistcoat or vest, badge, lanyard, bow tie,
// the tape measure, and the uniform's buttons and piping.
void work_clothes(QPainter &p, const AvatarLook &l, const Body &b, const Dress &d, int view)
{
    // The profile offset of -2 and the factor 0.8 repeat the arguments paint_profile gives to
    // torso_path. If they differed, buttons and vest would no longer sit on the trunk.
    const double cx = b.cx + (view == 2 ? -2 : 0);
    const double sh = b.shoulder_half * (view == 2 ? 0.8 : 1.0);
    const double hem = hem_y(l, b);
    if (d.top == Dress::Top::Uniform || d.top == Dress::Top::Chef) {
        // An unset trim colour falls back to a darker shade of the garment, so buttons and piping
        // stay visible against it.
        const QColor trim = d.trim_color.isValid() ? d.trim_color : Kit::darker(d.top_color, 0.3);
        if (view == 0) {
            const bool double_breasted = d.top == Dress::Top::Chef;
            // The step of 2 gives two columns for a chef, at side -1 and 1, and one for a uniform,
            // where side starts at 0 and the next value 2 ends the loop.
            for (int side = double_breasted ? -1 : 0; side <= (double_breasted ? 1 : 0); side += 2)
                for (int k = 0; k < 3; ++k)
                    Kit::ellipse(
                        p, QRectF(cx + side * sh * 0.32 - 3.5, b.shoulder_y + 28 + k * 24, 7, 7),
                        trim, 1.2);
            if (d.top == Dress::Top::Uniform) {
                // Lapels and the shirt's collar.
                QPainterPath v;
                // The shirt front ends 26 units below the shoulder, just above the first button at
                // 28.
                v.moveTo(cx - 13, b.shoulder_y - 2);
                v.lineTo(cx, b.shoulder_y + 26);
                v.lineTo(cx + 13, b.shoulder_y - 2);
                v.closeSubpath();
                Kit::shape(p, v, QColor(0xf4, 0xf0, 0xe8), 2);
                Kit::line(p, QPointF(cx - sh + 8, b.shoulder_y + 6), QPointF(cx - sh + 8, hem - 4),
                          trim, 2.5);
                Kit::line(p, QPointF(cx + sh - 8, b.shoulder_y + 6), QPointF(cx + sh - 8, hem - 4),
                          trim, 2.5);
            } else {
                Kit::shape(p, rect_path(QRectF(cx - 16, b.shoulder_y - 6, 32, 12), 5),
                           QColor(0xf4, 0xf0, 0xe8), 2);
            }
        } else if (view == 2) {
            for (int k = 0; k < 3; ++k)
                Kit::ellipse(p, QRectF(cx + sh * 0.55 - 3, b.shoulder_y + 28 + k * 24, 6, 6), trim,
                             1.2);
        } else {
            Kit::line(p, QPointF(cx, b.shoulder_y + 4), QPointF(cx, hem - 4),
                      Kit::darker(d.top_color, 0.18), 2);
        }
    }
    // Worn over the uniform or own top, so it is painted after their buttons. Its lower edge stays
    // a little above the garment's hem in all views and lets a strip of it show.
    if (d.over != Dress::Over::None) {
        const QColor oc = d.over_color;
        QPainterPath vest;
        if (view == 1) {
            vest.addRoundedRect(
                QRectF(cx - sh + 4, b.shoulder_y + 4, sh * 2 - 8, hem - b.shoulder_y - 6), 6, 6);
        } else if (view == 0) {
            // The front has a V-neck whose point lies 40 units below the shoulder; the waistcoat
            // buttons start at 48, just beneath it.
            vest.moveTo(cx - sh + 4, b.shoulder_y + 4);
            vest.lineTo(cx - 12, b.shoulder_y + 4);
            vest.lineTo(cx, b.shoulder_y + 40);
            vest.lineTo(cx + 12, b.shoulder_y + 4);
            vest.lineTo(cx + sh - 4, b.shoulder_y + 4);
            vest.lineTo(cx + sh * 0.9, hem - 2);
            vest.lineTo(cx - sh * 0.9, hem - 2);
            vest.closeSubpath();
        } else {
            vest.addRect(
                QRectF(cx - sh * 0.55, b.shoulder_y + 6, sh * 1.45, hem - b.shoulder_y - 8));
        }
        Kit::shape(p, vest, oc, 2.2);
        Kit::shade_right(p, vest, cx + sh * 0.4, oc, 0.1);
        if (d.over == Dress::Over::Vest) {
            // The guide's vest: a light band across it.
            p.save();
            p.setClipPath(vest);
            // The band is drawn twice as wide as the trunk and cut by the clip, so it meets the
            // vest's edges whatever their slope.
            p.fillRect(QRectF(cx - sh * 2, b.waist_y - 18, sh * 4, 10), QColor(0xf4, 0xf0, 0xd0));
            p.restore();
        } else if (view == 0) {
            for (int k = 0; k < 3; ++k)
                Kit::ellipse(p, QRectF(cx - 3, b.shoulder_y + 48 + k * 18, 6, 6),
                             QColor(0xd6, 0xa8, 0x4a), 1.2);
        }
    }
    // What follows is worn on the chest or round the neck, and none of it is painted from behind.
    if (view == 1)
        return;
    if (d.lanyard && view == 0) {
        // Both cords meet 50 units below the shoulder, exactly where the card begins. An unset
        // tie_color gives a fixed blue here, while the bow tie falls back to ink.
        Kit::line(p, QPointF(cx - 12, b.shoulder_y - 2), QPointF(cx, b.shoulder_y + 50),
                  d.tie_color.isValid() ? d.tie_color : QColor(0x3d, 0x78, 0xc8), 3);
        Kit::line(p, QPointF(cx + 12, b.shoulder_y - 2), QPointF(cx, b.shoulder_y + 50),
                  d.tie_color.isValid() ? d.tie_color : QColor(0x3d, 0x78, 0xc8), 3);
        Kit::shape(p, rect_path(QRectF(cx - 11, b.shoulder_y + 50, 22, 28), 3),
                   QColor(0xfb, 0xf6, 0xee), 1.8);
    }
    if (d.badge) {
        const double bx = view == 0 ? cx + sh * 0.42 : cx + sh * 0.25;
        Kit::shape(p, rect_path(QRectF(bx - 10, b.shoulder_y + 26, 20, 9), 2),
                   QColor(0xfb, 0xf6, 0xee), 1.5);
    }
    if (d.bow_tie) {
        const QColor t = d.tie_color.isValid() ? d.tie_color : Kit::INK;
        const QPointF k(view == 0 ? cx : cx + sh * 0.7, b.shoulder_y + 2);
        QPainterPath bow;
        // From the side only the knot is seen, as a small disc moved towards the throat. From the
        // front two triangles meet at the knot's centre.
        if (view == 2) {
            bow.addEllipse(QRectF(k.x() - 5, k.y() - 5, 10, 10));
        } else {
            for (int s : {-1, 1}) {
                bow.moveTo(k);
                bow.lineTo(k + QPointF(s * 12, -6));
                bow.lineTo(k + QPointF(s * 12, 6));
                bow.closeSubpath();
            }
        }
        Kit::shape(p, bow, t, 1.8);
    }
    if (d.tape) {
        const QColor y(0xf3, 0xc6, 0x3a);
        if (view == 0) {
            // The tape hangs round the neck, so from the front two ends show and in profile a
            // single one. Each path is built by a lambda called on the spot, which makes capturing
            // s and the measures by reference harmless.
            for (int s : {-1, 1})
                Kit::limb(
                    p,
                    [&] {
                        QPainterPath a;
                        a.moveTo(cx + s * 12, b.shoulder_y - 6);
                        a.lineTo(cx + s * 16, b.shoulder_y + 70);
                        return a;
                    }(),
                    y, 5, 1.5);
        } else {
            Kit::limb(
                p,
                [&] {
                    QPainterPath a;
                    a.moveTo(cx + sh * 0.2, b.shoulder_y - 6);
                    a.lineTo(cx + sh * 0.5, b.shoulder_y + 64);
                    return a;
                }(),
                y, 5, 1.5);
        }
    }
}

// A hat of the trade, over the hair.
void work_hat(QPainter &p, const Body &b, const Dress &d, int view)
{
    if (d.hat == Dress::Hat::None)
        return;
    const QPointF h(b.cx, b.head_cy);
    const double rx = b.head_rx, ry = b.head_ry;
    const QColor hc = d.hat_color;
    switch (d.hat) {
    case Dress::Hat::Toque: {
        // A low, puffed cap: it must stay inside the frame above the head.
        const double top = std::max(4.0, h.y() - ry * 1.48);
        QPainterPath puff;
        for (double dx : {-0.55, 0.0, 0.55})
            puff.addEllipse(QPointF(h.x() + rx * dx, top + ry * 0.28), rx * 0.6, ry * 0.28);
        // The three puffs overlap, so they need winding fill and simplified for the same reason as
        // the curls: one solid shape without inner lines.
        puff.setFillRule(Qt::WindingFill);
        Kit::shape(p, puff.simplified(), hc, 2.2);
        // The height is worked out from the clamped top so that the band always ends 0.55 ry above
        // the head's centre. The puff may be pushed down, but the hat does not slide over the
        // eyes.
        Kit::shape(p,
                   rect_path(QRectF(h.x() - rx * 1.02, top + ry * 0.42, rx * 2.04,
                                    h.y() - ry * 0.55 - top - ry * 0.42),
                             4),
                   Kit::darker(hc, 0.06), 2.2);
        break;
    }
    case Dress::Hat::PeakCap: {
        // Band, visor, badge and peak are placed from this rectangle, so moving or resizing the
        // crown carries them along.
        const QRectF crown(h.x() - rx * 1.12, h.y() - ry * 1.3, rx * 2.24, ry * 0.62);
        Kit::shape(p, rect_path(crown, 6), hc, 2.2);
        Kit::shape(p,
                   rect_path(QRectF(crown.left() + 2, crown.bottom() - 8, crown.width() - 4, 9), 2),
                   Kit::darker(hc, 0.3), 1.8);
        if (view == 0) {
            Kit::ellipse(p, QRectF(h.x() - rx * 0.9, crown.bottom() - 6, rx * 1.8, ry * 0.24),
                         QColor(0x2a, 0x2e, 0x34), 2);
            Kit::ellipse(p, QRectF(h.x() - 5, crown.top() + 6, 10, 10), QColor(0xd6, 0xa8, 0x4a),
                         1.5);
        } else if (view == 2) {
            QPainterPath peak;
            peak.moveTo(crown.right() - 6, crown.bottom() - 6);
            peak.lineTo(crown.right() + rx * 0.5, crown.bottom() + 2);
            peak.lineTo(crown.right() - 6, crown.bottom() + 4);
            peak.closeSubpath();
            Kit::shape(p, peak, QColor(0x2a, 0x2e, 0x34), 1.8);
        }
        break;
    }
    case Dress::Hat::SunHat: {
        // The brim is painted first and the crown over it, which hides the brim's middle; the
        // ribbon then covers the line where the two meet.
        Kit::ellipse(p, QRectF(h.x() - rx * 1.7, h.y() - ry * 0.85, rx * 3.4, ry * 0.45), hc, 2.2);
        Kit::shape(p,
                   rect_path(QRectF(h.x() - rx * 0.95, h.y() - ry * 1.35, rx * 1.9, ry * 0.7), 12),
                   hc, 2.2);
        Kit::shape(p,
                   rect_path(QRectF(h.x() - rx * 0.95, h.y() - ry * 0.85, rx * 1.9, ry * 0.14), 2),
                   QColor(0x6a, 0xa8, 0x4f), 1.5);
        break;
    }
    case Dress::Hat::None:
        break;
    }
}

// The look as the dress changes it: a uniform, chef's jacket or coat replaces the top (and hides
// a scarf or cap that would not go with it).
AvatarLook dressed(const AvatarLook &look, const Dress &d)
{
    // Works on a copy, so the caller's look stays as it was and can be dressed again in another
    // way.
    AvatarLook l = look;
    switch (d.top) {
    case Dress::Top::Own:
        // Leaves at once, so a figure in its own top keeps shorts, scarf, backpack and any cap.
        // The adjustments after the switch apply to work tops only.
        return l;
    case Dress::Top::Uniform:
        l.top = T::Jacket;
        l.top_color = d.top_color.rgb();
        l.under_color = 0xfff4f0e8;
        break;
    case Dress::Top::Chef:
        l.top = T::Shirt;
        l.top_color = d.top_color.rgb();
        l.under_color = l.top_color;
        break;
    case Dress::Top::WorkCoat:
        l.top = T::Coat;
        l.top_color = d.top_color.rgb();
        l.under_color = 0xfff4f0e8;
        // Trousers of exactly the coat's colour would merge with it, so they become dark grey. The
        // comparison includes the alpha byte, and rgb() returns 0xff there, so bottom_color must
        // be stored with full alpha to match.
        if (l.top_color == l.bottom_color)
            l.bottom_color = 0xff4a4f57;
        break;
    case Dress::Top::Shirt:
        l.top = T::Shirt;
        l.top_color = d.top_color.rgb();
        l.under_color = l.top_color;
        break;
    }
    if (l.bottom == B::Shorts)
        l.bottom = B::Trousers;
    // Tests the original look, since l.top has already been replaced. Someone whose dress gives
    // way to a work top has no lower garment of their own to show, so a plain skirt is put in. The
    // comma keeps both assignments under the one condition.
    if (l.top != T::Dress && look.top == T::Dress)
        l.bottom = B::Skirt, l.bottom_color = 0xff3a4a5a;
    // Clears single bits and leaves the others, so glasses and beard survive any work clothes. Cap
    // and headband go only when a hat takes their place.
    l.extras &= ~unsigned(AvatarLook::Scarf | AvatarLook::Backpack);
    if (d.hat != Dress::Hat::None)
        l.extras &= ~unsigned(AvatarLook::Cap | AvatarLook::Headband);
    return l;
}

void backpack(QPainter &p, const AvatarLook &l, const Body &b, int view)
{
    if (!l.has(AvatarLook::Backpack))
        return;
    const QColor bc = c(l.extra_color);
    // From behind the whole pack lies over the garment; from the front only the two straps are
    // seen. In profile it hangs behind the back, and paint_profile calls this before the trunk so
    // that the trunk overlaps it.
    if (view == 1) {
        QRectF r(b.cx - b.shoulder_half * 0.85, b.shoulder_y + 8, b.shoulder_half * 1.7, 72);
        Kit::shape(p, rect_path(r, 14), bc);
        Kit::shape(p, rect_path(QRectF(r.left() + 8, r.top() + 36, r.width() - 16, 28), 8),
                   Kit::darker(bc, 0.12), 2);
    } else if (view == 0) {
        for (int s : {-1, 1})
            Kit::line(p, QPointF(b.cx + s * b.shoulder_half * 0.62, b.shoulder_y - 1),
                      QPointF(b.cx + s * b.shoulder_half * 0.7, b.shoulder_y + 50), bc, 6);
    } else {
        QRectF r(b.cx - b.shoulder_half * 1.35, b.shoulder_y + 6, 34, 70);
        Kit::shape(p, rect_path(r, 12), bc);
        Kit::line(p, QPointF(b.cx - 4, b.shoulder_y + 2), QPointF(b.cx - 2, b.shoulder_y + 48),
                  Kit::darker(bc, 0.2), 6);
    }
}

// ---------------------------------------------------------------- whole figure
void paint_front_or_back(QPainter &p, const AvatarLook &l, const Body &b0, int view, Pose pose,
                         const Dress &d)
{
    // Moves a copy, so the caller's measures keep the standing position. The upper body must shift
    // as one: a height left out of the list below would tear away from its neighbours as the
    // figure walks.
    Body b = b0;
    const double s = pose.stride;
    const double bob = std::abs(s) * 4 - std::abs(pose.lift) * 2;
    // Upper body drops a little at the stride and rises at the passing moment.
    b.head_cy += bob;
    b.neck_top += bob;
    b.shoulder_y += bob;
    b.waist_y += bob;
    b.hip_y += bob;
    // Shortening the legs by what the hips drop keeps the feet where they are: hip_y + leg_len is
    // 357 before and after.
    b.leg_len -= bob;

    // Feet: in a stride the forward foot sits lower on the picture, the back foot higher.
    const int near_side =
        view == 0 ? -1 : 1; // the figure's left leg (viewer's right) is the "near" one
    const double drop_near = view == 0 ? 9 * s : -9 * s;
    hair_back_layer(p, l, b, view);
    for (int side : {-1, 1}) {
        const bool is_near = side == near_side;
        // One signed lift serves both legs: positive values raise the near one, negative values
        // the other, so the two are never raised together.
        const double lift = is_near ? std::max(0.0, pose.lift) : std::max(0.0, -pose.lift);
        // The legs start 6 units above the hip line, while the shortest hem ends 2 above it. The
        // trunk painted later therefore covers their upper ends.
        const Leg g = leg(b, b.cx + side * b.hip_half * 0.48, b.hip_y - 6, 0, lift, false);
        const double drop = is_near ? drop_near : -drop_near;
        Leg gg = g;
        // Standing, the ankle is at 196 - 6 + 161 = 351, minus 3 is 348, and the shoe reaches 9
        // below that, to 357. The drop is split, 0.6 here for the ankle and 0.4 as front_drop for
        // the shoe alone.
        gg.ankle.ry() += drop * 0.6 - 3;
        paint_leg(p, l, b, gg, false, false, drop * 0.4);
    }
    QPainterPath torso = torso_path(l, b, 1.0);
    // Arms hang beside the trunk and swing against the legs.
    for (int side : {-1, 1}) {
        const bool is_near = side == near_side;
        const double swing = (is_near ? -s : s) * (view == 0 ? 1 : -1);
        // The arms start 5 units inside the shoulder line and are painted before the trunk, which
        // hides the joints. At rest they hang 0.12 outwards with a spread of 2 on each side.
        const QPointF sh(b.cx + side * (b.shoulder_half - 5), b.shoulder_y + 10);
        paint_arm(p, l, b, sh, side * (0.12 + 0.2 * swing), false, side * 2 - swing * 14 * side);
    }
    Kit::shape(p, torso, c(l.top == T::Dungarees ? l.under_color : l.top_color));
    Kit::shade_right(p, torso, b.cx + b.shoulder_half * 0.45,
                     c(l.top == T::Dungarees ? l.under_color : l.top_color), 0.12);
    garment_details(p, l, b, torso, view);
    if (l.top == T::Dress || l.bottom == B::Skirt)
        skirt(p, l, b, 1.0, 0, 0);
    if (l.top == T::Coat || l.top == T::Jacket) {
        p.save();
        p.setClipPath(torso);
        Kit::line(p, QPointF(b.cx - b.hip_half * 1.3, b.waist_y + 4),
                  QPointF(b.cx + b.hip_half * 1.3, b.waist_y + 4),
                  Kit::darker(c(l.top_color), 0.22), 0);
        p.restore();
    }
    // From here on the order is that of wearing: work clothes over the garment, then apron,
    // backpack and scarf, then the head with its hair, and headwear last. Swapping calls would put
    // cloth under the layer it should cover.
    work_clothes(p, l, b, d, view);
    apron(p, b, d, view);
    backpack(p, l, b, view);
    scarf(p, l, b, view);
    head(p, l, b, view);
    hair_cap(p, l, b, view);
    head_extras(p, l, b, view);
    work_hat(p, b, d, view);
}

void paint_profile(QPainter &p, const AvatarLook &l, const Body &b0, Pose pose, const Dress &d)
{
    Body b = b0;
    const double s = pose.stride;
    const double angle = 0.27 * s;
    // At full stride the hip sits lower so both feet reach the ground.
    const double bob = b.leg_len * (1 - std::cos(angle)) - std::abs(pose.lift) * 3;
    b.head_cy += bob;
    b.neck_top += bob;
    b.shoulder_y += bob;
    b.waist_y += bob;
    b.hip_y += bob;

    hair_back_layer(p, l, b, 2);
    // Far limbs first, darker.
    const double hip_x = b.cx - 2;
    // The far leg starts 2 units higher and 2 further back than the near one. Its foot then stands
    // slightly above the other on the picture, which reads as depth.
    const Leg far_leg = leg(b, hip_x, b.hip_y - 8, -angle, std::max(0.0, -pose.lift), true);
    const Leg near_leg = leg(b, hip_x + 2, b.hip_y - 6, angle, std::max(0.0, pose.lift), true);
    const QPointF shoulder(b.cx - 2, b.shoulder_y + 10);
    // Seen from the side the arms are a little thicker (they are seen across their width) and swing
    // well forward and back against the legs.
    Body arms = b;
    // Copied after the shift, so the arms follow the body; only their width differs.
    arms.arm_w *= 1.2;
    // Both arms share one shoulder, with the far one moved 6 units forward. The far arm swings
    // with the sign opposite to the far leg, as the near arm does to the near leg, and the small
    // 0.04 keeps them from hanging dead straight.
    paint_arm(p, l, arms, shoulder + QPointF(6, 0), 0.7 * s + 0.04, true, 0);
    paint_leg(p, l, b, far_leg, true, true, 0);
    // With a skirt or dress the near leg has to wait until the skirt has been painted, further
    // down.
    if (l.top != T::Dress && l.bottom != B::Skirt)
        paint_leg(p, l, b, near_leg, false, true, 0);
    backpack(p, l, b, 2);
    QPainterPath torso = torso_path(l, b, 0.8, -2);
    const QColor tc = c(l.top == T::Dungarees ? l.under_color : l.top_color);
    Kit::shape(p, torso, tc);
    Kit::shade_right(p, torso, b.cx - b.shoulder_half * 0.3, tc, -0.0);
    Kit::shade_below(p, torso, hem_y(l, b) - 10, tc, 0.1);
    if (l.top == T::Dungarees) {
        p.save();
        p.setClipPath(torso);
        // The lower part reaches past the hem and the clip cuts it. The bib ends 14 units below
        // the waist and the lower part begins at 8, so they overlap by 6 and leave no gap.
        Kit::shape(p,
                   rect_path(QRectF(b.cx - b.hip_half, b.waist_y + 8, b.hip_half * 2,
                                    hem_y(l, b) - b.waist_y),
                             0),
                   c(l.top_color), 2);
        Kit::shape(p,
                   rect_path(QRectF(b.cx + 2, b.shoulder_y + 34, b.hip_half * 0.6,
                                    b.waist_y - b.shoulder_y - 20),
                             3),
                   c(l.top_color), 2);
        Kit::line(p, QPointF(b.cx - 4, b.shoulder_y), QPointF(b.cx + 6, b.shoulder_y + 38),
                  c(l.top_color), 6);
        p.restore();
    }
    if (l.top == T::Hoodie)
        Kit::shape(p,
                   rect_path(QRectF(b.cx - b.shoulder_half * 0.75, b.shoulder_y - 6,
                                    b.shoulder_half * 0.7, 30),
                             12),
                   Kit::darker(c(l.top_color), 0.1), 2);
    if (l.top == T::Jacket || l.top == T::Coat || l.top == T::Cardigan) {
        p.save();
        p.setClipPath(torso);
        // An open garment shows its inner colour as a strip along the front edge, which lies on
        // the right in this view. The clip fits it to the trunk's curve.
        Kit::shape(p,
                   rect_path(QRectF(b.cx + b.shoulder_half * 0.45, b.shoulder_y, 12,
                                    hem_y(l, b) - b.shoulder_y + 4)),
                   c(l.under_color), 2);
        p.restore();
    }
    if (l.top == T::Dress || l.bottom == B::Skirt) {
        skirt(p, l, b, 0.85, -1, 0);
        paint_leg(p, l, b, near_leg, false, true, 0);
        // The skirt again over the near leg's top, so the leg comes out from under it.
        skirt(p, l, b, 0.85, -1, 0);
    }
    work_clothes(p, l, b, d, 2);
    apron(p, b, d, 2);
    scarf(p, l, b, 2);
    head(p, l, b, 2);
    hair_cap(p, l, b, 2);
    head_extras(p, l, b, 2);
    work_hat(p, b, d, 2);
    // The near arm comes last because it hangs in front of everything else, apron and vest
    // included.
    paint_arm(p, l, arms, shoulder, -0.7 * s + 0.04, false, 0);
}

} // namespace

// Turns a step's name into a pose. The young have a cycle of four, with a passing moment between
// the strides on which one foot and then the other lifts; the grown have two opposite strides. Any
// other name, such as "2" for a grown figure, gives the standing pose.
Pose pose_for(const QString &name, bool youth)
{
    if (name == u"0")
        return {1, 0};
    if (youth) {
        if (name == u"1")
            return {0, -1};
        if (name == u"2")
            return {-1, 0};
        if (name == u"3")
            return {0, 1};
    } else if (name == u"1") {
        return {-1, 0};
    }
    return {0, 0};
}

// The thing a keeper holds, drawn over the hand at `hand` (frame units, the figure facing the
// viewer or to the right).
void held_thing(QPainter &p, Dress::Held what, QPointF hand)
{
    using H = Dress::Held;
    const double x = hand.x(), y = hand.y();
    const QColor paper(0xfb, 0xf6, 0xea), wood(0x9a, 0x6a, 0x40), steel(0x9a, 0xa4, 0xae);
    // The drawings are built round the hand's point, with the larger part mostly above it. There
    // is no default, so a new kind of thing is silently left out until it gets a case of its own.
    switch (what) {
    case H::None:
        return;
    case H::Loaf:
        Kit::ellipse(p, QRectF(x - 20, y - 10, 40, 20), QColor(0xc8, 0x86, 0x40), 2);
        for (int k = -1; k <= 1; ++k)
            Kit::line(p, QPointF(x + k * 10 - 3, y - 6), QPointF(x + k * 10 + 3, y + 4),
                      QColor(0xe9, 0xc4, 0x8a), 2);
        return;
    case H::Bouquet: {
        QPainterPath cone;
        cone.moveTo(x - 12, y - 16);
        cone.lineTo(x + 12, y - 16);
        cone.lineTo(x, y + 14);
        cone.closeSubpath();
        Kit::shape(p, cone, paper, 2);
        const QColor blooms[] = {QColor(0xe0, 0x5a, 0x6a), QColor(0xf3, 0xc6, 0x3a),
                                 QColor(0xb8, 0x7a, 0xd0)};
        // The cone is already there, so the flowers cover its rim. They start at -16, -6 and 4 and
        // are 12 wide, which spans -16 to 16, and k % 2 raises only the middle one, by 5.
        for (int k = 0; k < 3; ++k)
            Kit::ellipse(p, QRectF(x - 16 + k * 10, y - 28 - (k % 2) * 5, 12, 12), blooms[k], 1.6);
        return;
    }
    case H::Book:
        Kit::shape(p, QRectF(x - 12, y - 18, 24, 32), QColor(0x3c, 0x60, 0x88), 2, 2);
        Kit::line(p, QPointF(x - 8, y - 18), QPointF(x - 8, y + 14), QColor(0xe9, 0xc9, 0x6a), 2);
        return;
    case H::Cup:
        Kit::shape(p, QRectF(x - 9, y - 12, 18, 16), paper, 2, 3);
        Kit::shape(p, QRectF(x - 14, y + 3, 28, 5), paper, 1.6, 2);
        return;
    case H::Letter:
        Kit::shape(p, QRectF(x - 16, y - 10, 32, 20), paper, 2, 1);
        Kit::line(p, QPointF(x - 15, y - 9), QPointF(x, y + 2), Kit::INK, 1.5);
        Kit::line(p, QPointF(x + 15, y - 9), QPointF(x, y + 2), Kit::INK, 1.5);
        Kit::shape(p, QRectF(x + 7, y - 8, 7, 7), QColor(0xd2, 0x44, 0x3e), 1, 1);
        return;
    case H::Apple:
        Kit::ellipse(p, QRectF(x - 10, y - 10, 20, 19), QColor(0xd2, 0x44, 0x3e), 2);
        Kit::ellipse(p, QRectF(x + 1, y - 16, 9, 6), QColor(0x5b, 0x9a, 0x5a), 1.4);
        return;
    case H::Ticket:
        Kit::shape(p, QRectF(x - 14, y - 8, 28, 16), QColor(0xf6, 0xc8, 0x5a), 2, 2);
        Kit::line(p, QPointF(x - 6, y - 8), QPointF(x - 6, y + 8), Kit::INK, 1.2);
        return;
    case H::Wrench:
        Kit::line(p, QPointF(x, y + 14), QPointF(x, y - 14), steel, 6);
        Kit::ellipse(p, QRectF(x - 7, y - 24, 14, 14), steel, 2);
        return;
    case H::Key:
        Kit::ellipse(p, QRectF(x - 7, y - 16, 14, 14), QColor(0xd6, 0xa8, 0x4a), 2);
        Kit::line(p, QPointF(x, y - 2), QPointF(x, y + 14), QColor(0xd6, 0xa8, 0x4a), 4);
        return;
    case H::Leaflet:
        Kit::shape(p, QRectF(x - 11, y - 16, 22, 30), QColor(0x6c, 0xa6, 0xcc), 2, 1);
        Kit::shape(p, QRectF(x - 7, y - 12, 14, 8), paper, 1, 1);
        return;
    case H::Clipboard:
        // Board, sheet and clip are stacked in this order, each overlapping the one before.
        Kit::shape(p, QRectF(x - 14, y - 20, 28, 36), wood, 2, 2);
        Kit::shape(p, QRectF(x - 10, y - 14, 20, 26), paper, 1.2, 1);
        Kit::shape(p, QRectF(x - 6, y - 23, 12, 6), steel, 1.2, 2);
        return;
    case H::Scissors:
        for (int side : {-1, 1})
            Kit::ellipse(p, QRectF(x + side * 6 - 5, y + 2, 10, 10), QColor(0xc8, 0x6b, 0x98), 1.8);
        // The blades start on one side and end on the other, at -3 to 4 and 3 to -4, so they cross
        // above the handles.
        Kit::line(p, QPointF(x - 3, y + 2), QPointF(x + 4, y - 20), steel, 3);
        Kit::line(p, QPointF(x + 3, y + 2), QPointF(x - 4, y - 20), steel, 3);
        return;
    case H::WateringCan:
        Kit::shape(p, QRectF(x - 14, y - 6, 24, 22), QColor(0x5b, 0x9a, 0x5a), 2, 3);
        Kit::line(p, QPointF(x + 10, y + 2), QPointF(x + 24, y - 12), QColor(0x5b, 0x9a, 0x5a), 4);
        return;
    case H::Magnifier:
        Kit::line(p, QPointF(x, y + 14), QPointF(x, y - 2), wood, 5);
        Kit::ellipse(p, QRectF(x - 11, y - 24, 22, 22), QColor(0xd6, 0xec, 0xf0), 2.5);
        return;
    case H::Chocolates:
        Kit::shape(p, QRectF(x - 16, y - 10, 32, 20), QColor(0x78, 0x3f, 0x04), 2, 2);
        Kit::line(p, QPointF(x, y - 10), QPointF(x, y + 10), QColor(0xd2, 0x44, 0x3e), 3);
        return;
    case H::Spoon:
        Kit::line(p, QPointF(x, y + 14), QPointF(x, y - 10), wood, 4);
        Kit::ellipse(p, QRectF(x - 6, y - 22, 12, 14), wood, 1.8);
        return;
    }
}

void paint(QPainter &p, const QRectF &frame, const AvatarLook &look, int direction, Pose pose,
           const Dress &dress, double build)
{
    // Pairs with the restore at the end: the caller gets the painter back without this clip, scale
    // or mirroring, and can go straight on to the next frame.
    p.save();
    // Nothing of a figure may spill into the neighbouring frames of its sheet.
    p.setClipRect(frame);
    p.translate(frame.topLeft());
    // From here on all drawing is in frame units, with the origin at the frame's corner. The
    // translation must come first, or the corner itself would be scaled. Width and height scale
    // separately, so a frame of other proportions stretches the figure.
    p.scale(frame.width() / FRAME_W, frame.height() / FRAME_H);
    const AvatarLook worn = dressed(look, dress);
    Body b = body_for(worn);
    if (build != 1.0) {
        // Build changes widths only; heights and the head stay. Limbs take the square root so that
        // they grow less than the trunk: 1.21 makes shoulders of 35 into 42.35 but legs of 22 only
        // into 24.2. It must not be negative.
        const double limbs = std::sqrt(build);
        b.shoulder_half *= build;
        b.hip_half *= build;
        b.leg_w *= limbs;
        b.arm_w *= limbs;
    }
    if (direction == 2) {
        // Left is the right-facing profile seen in a mirror.
        p.translate(FRAME_W, 0);
        p.scale(-1, 1);
    }
    // Direction and view are different numberings: 0 and 1 agree, but direction 2 is left while
    // view 2 is the right-facing profile. Any other direction also ends in paint_profile,
    // unmirrored.
    if (direction == 0 || direction == 1)
        paint_front_or_back(p, worn, b, direction, pose, dress);
    else
        paint_profile(p, worn, b, pose, dress);
    // The held thing is at the hand of the arm hanging on the viewer's right, or at the near
    // hand in profile; from behind it is hidden.
    if (direction == 0)
        held_thing(p, dress.held, QPointF(b.cx + b.shoulder_half + 17, b.shoulder_y + 118));
    else if (direction != 1)
        held_thing(p, dress.held, QPointF(b.cx + 4, b.shoulder_y + 120));
    p.restore();
}

} // namespace Figure
