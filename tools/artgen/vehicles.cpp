// The bus that crosses chapter one and the inside of the bus of the chapter journey.

#include "jobs.h"
#include "paint_kit.h"

#include "town/bus_journey.h"
#include "town/town_map.h"

#include <QPolygonF>

namespace Jobs {

namespace {

const QColor BUS_RED(0xc9, 0x4f, 0x3f);
const QColor BUS_CREAM(0xf4, 0xe6, 0xc8);
const QColor GLASS(0x9c, 0xc4, 0xcf);

void wheel(QPainter &p, QPointF c, double r)
{
    Kit::ellipse(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), QColor(0x2f, 0x33, 0x3a), 3);
    Kit::ellipse(p, QRectF(c.x() - r * 0.55, c.y() - r * 0.55, r * 1.1, r * 1.1),
                 QColor(0xb9, 0xbd, 0xc2), 2.5);
    Kit::ellipse(p, QRectF(c.x() - r * 0.18, c.y() - r * 0.18, r * 0.36, r * 0.36),
                 QColor(0x6d, 0x72, 0x7a), 1.5);
}

// A passenger seen through a side window: head and shoulders.
void passenger(QPainter &p, QPointF at, const QColor &shirt, const QColor &hair, const QColor &skin)
{
    Kit::shape(p, QRectF(at.x() - 16, at.y() + 4, 32, 30), shirt, 2, 10);
    Kit::ellipse(p, QRectF(at.x() - 10, at.y() - 18, 20, 23), skin, 2);
    QPainterPath h;
    h.addEllipse(QRectF(at.x() - 11, at.y() - 20, 22, 14));
    Kit::shape(p, h, hair, 2);
}

// "bus-uk": a single-deck town bus 500 × 245, its front on the left (it drives right to left).
QImage paint_bus()
{
    // Drawn on a 500 × 245 plan, scaled to the town's bus size: the wheels' bottoms are the
    // picture's last rows, where the town puts the road.
    const QSizeF size = TownMap::BUS_SIZE;
    QImage img = Kit::canvas(int(size.width()), int(size.height()));
    QPainter p(&img);
    Kit::begin(p);
    p.scale(size.width() / 500, size.height() / 245);
    Kit::soft_shadow(p, QRectF(20, 214, 470, 30), 0.35);
    QPainterPath body;
    body.moveTo(34, 40);
    body.quadTo(36, 14, 70, 12);
    body.lineTo(470, 12);
    body.quadTo(490, 12, 490, 34);
    body.lineTo(490, 208);
    body.quadTo(490, 222, 476, 222);
    body.lineTo(22, 222);
    body.quadTo(10, 222, 10, 208);
    body.lineTo(12, 120);
    body.quadTo(14, 70, 34, 40);
    body.closeSubpath();
    Kit::shape(p, body, BUS_RED, 3.5);
    Kit::shade_below(p, body, 170, BUS_RED, 0.16);
    // Roof and cream band.
    p.save();
    p.setClipPath(body);
    p.fillRect(QRectF(0, 12, 500, 16), Kit::lighter(BUS_RED, 0.2));
    p.fillRect(QRectF(0, 142, 500, 18), BUS_CREAM);
    Kit::line(p, QPointF(0, 142), QPointF(500, 142), Kit::INK, 2);
    Kit::line(p, QPointF(0, 160), QPointF(500, 160), Kit::INK, 2);
    p.restore();
    // Windscreen.
    QPainterPath screen;
    screen.moveTo(40, 46);
    screen.quadTo(44, 30, 66, 30);
    screen.lineTo(92, 30);
    screen.lineTo(92, 128);
    screen.lineTo(24, 128);
    screen.quadTo(26, 80, 40, 46);
    screen.closeSubpath();
    Kit::shape(p, screen, GLASS, 3);
    p.save();
    p.setClipPath(screen);
    p.setPen(QPen(QColor(255, 255, 255, 110), 8));
    p.drawLine(QPointF(40, 120), QPointF(80, 34));
    p.restore();
    // Destination blind.
    Kit::shape(p, QRectF(100, 20, 150, 22), QColor(0x24, 0x2a, 0x30), 2, 4);
    Kit::fitted_text(p, QRectF(104, 20, 142, 22), QStringLiteral("12  Çınar Parkı"),
                     QColor(0xf6, 0xc8, 0x5a), 16, true);
    // Door.
    Kit::shape(p, QRectF(100, 50, 58, 160), QColor(0x7d, 0xa9, 0xb5), 3, 3);
    Kit::line(p, QPointF(129, 52), QPointF(129, 208), Kit::INK, 2.5);
    for (double x : {104.0, 133.0})
        Kit::shape(p, QRectF(x, 56, 21, 80), GLASS, 2, 2);
    // Side windows with passengers.
    const QColor shirts[] = {QColor(0x3f, 0x8f, 0x8b), QColor(0xd8, 0xa2, 0x35),
                             QColor(0x6c, 0x8f, 0xb3), QColor(0x8e, 0x4f, 0x7a),
                             QColor(0x5b, 0x8c, 0x5a)};
    const QColor hair[] = {QColor(0x4a, 0x31, 0x28), QColor(0x2b, 0x25, 0x24),
                           QColor(0xd9, 0xb0, 0x62), QColor(0x9c, 0x4a, 0x2a),
                           QColor(0xaa, 0xa4, 0x9c)};
    const QColor skin[] = {QColor(0xee, 0xc4, 0xa0), QColor(0xb5, 0x7c, 0x55),
                           QColor(0xf6, 0xd9, 0xc3), QColor(0xd9, 0xa7, 0x7e),
                           QColor(0x8d, 0x5b, 0x3d)};
    for (int i = 0; i < 5; ++i) {
        const QRectF w(170 + i * 62, 50, 54, 78);
        Kit::shape(p, w, GLASS, 3, 5);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(w, 5, 5);
        p.setClipPath(clip);
        if (i != 2)
            passenger(p, QPointF(w.center().x() + (i % 2 ? 4 : -4), w.bottom() - 30), shirts[i],
                      hair[i], skin[i]);
        p.setPen(QPen(QColor(255, 255, 255, 90), 6));
        p.drawLine(w.bottomLeft() + QPointF(8, -6), w.topLeft() + QPointF(30, 6));
        p.restore();
    }
    // Rear window.
    Kit::shape(p, QRectF(484 - 6, 50, 8, 78), Kit::darker(BUS_RED, 0.2), 2, 3);
    // Headlights, bumper, number.
    Kit::ellipse(p, QRectF(14, 176, 20, 16), QColor(0xfb, 0xe7, 0xa1), 2.5);
    Kit::shape(p, QRectF(8, 200, 40, 14), QColor(0x3a, 0x3f, 0x47), 2.5, 5);
    Kit::shape(p, QRectF(180, 172, 64, 26), BUS_CREAM, 2, 4);
    Kit::fitted_text(p, QRectF(180, 172, 64, 26), QStringLiteral("12"), Kit::INK, 20, true);
    // Wheel arches and wheels.
    for (double x : {88.0, 396.0}) {
        QPainterPath arch;
        arch.addEllipse(QPointF(x, 222), 44, 40);
        p.save();
        p.setClipPath(body);
        Kit::shape(p, arch, QColor(0x3a, 0x2e, 0x2c), 0);
        p.restore();
        wheel(p, QPointF(x, 214), 30);
    }
    return img;
}

// A seat seen from behind: the back with its headrest, in the bus's moquette.
void seat(QPainter &p, const QRectF &r, const QColor &cloth, const QPainterPath &shape = {})
{
    QPainterPath back = shape;
    if (back.isEmpty())
        back.addRoundedRect(r, 34, 34);
    // A crisp shadow of the seat's own shape on the wall behind it, not a blurred box.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 26, 16, 60));
    p.drawPath(back.translated(16, 10));
    p.restore();
    Kit::shape(p, back, cloth, 3.5);
    Kit::shade_right(p, back, r.center().x() + r.width() * 0.25, cloth, 0.14);
    p.save();
    p.setClipPath(back);
    // The moquette's pattern: a band of small diamonds.
    p.setPen(QPen(Kit::lighter(cloth, 0.3), 3));
    for (double x = r.left() - 20; x < r.right() + 20; x += 28) {
        p.drawLine(QPointF(x, r.top() + 70), QPointF(x + 14, r.top() + 56));
        p.drawLine(QPointF(x + 14, r.top() + 56), QPointF(x + 28, r.top() + 70));
    }
    p.restore();
    p.save();
    p.setClipPath(back);
    const double top =
        back.boundingRect().top() == r.top() ? r.top() : back.pointAtPercent(0.25).y();
    Kit::shape(p, QRectF(r.left() + 18, top + 12, r.width() - 36, 40), Kit::lighter(cloth, 0.55),
               2.5, 16);
    p.restore();
    p.save();
    p.setPen(QPen(Kit::INK, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    p.restore();
}

// "bus-interior": the cabin with the window left transparent, so the district shows through.
QImage paint_cabin()
{
    const QPolygonF window(
        {{570, 145}, {1320, 145}, {1260, 355}, {1060, 405}, {1000, 455}, {600, 455}});
    QImage img = Kit::canvas(1600, 900);
    QPainter p(&img);
    Kit::begin(p);
    // Ceiling, wall and floor.
    Kit::gradient(p, QRectF(0, 0, 1600, 120), QColor(0xe9, 0xdf, 0xcc), QColor(0xd9, 0xcd, 0xb6));
    Kit::gradient(p, QRectF(0, 120, 1600, 480), QColor(0xe6, 0xd8, 0xbd), QColor(0xd4, 0xc2, 0xa0));
    Kit::gradient(p, QRectF(0, 600, 1600, 300), QColor(0x4d, 0x56, 0x5c), QColor(0x2e, 0x35, 0x3b));
    // Ceiling lights.
    for (int i = 0; i < 4; ++i)
        Kit::shape(p, QRectF(120 + i * 400, 28, 220, 26), QColor(0xfb, 0xf1, 0xd2), 2.5, 12);
    Kit::line(p, QPointF(0, 120), QPointF(1600, 120), Kit::INK, 3);
    // The window's frame and the wall panels around it.
    QPolygonF frame = window;
    QPainterPath outer;
    outer.addPolygon(
        QPolygonF({{548, 126}, {1346, 126}, {1280, 372}, {1072, 424}, {1012, 476}, {578, 476}}));
    outer.closeSubpath();
    Kit::shape(p, outer, QColor(0x9e, 0xa4, 0xab), 3);
    // A second, smaller window on the left wall.
    QPainterPath side;
    side.addRoundedRect(QRectF(90, 160, 380, 280), 26, 26);
    Kit::shape(p, side, QColor(0x9e, 0xa4, 0xab), 3);
    // Handrail and grab straps.
    Kit::line(p, QPointF(0, 96), QPointF(1600, 96), Kit::INK, 9);
    Kit::line(p, QPointF(0, 96), QPointF(1600, 96), QColor(0xd9, 0xdd, 0xe1), 5);
    for (int i = 0; i < 7; ++i) {
        const double x = 160 + i * 215;
        Kit::line(p, QPointF(x, 96), QPointF(x, 128), Kit::INK, 5);
        QPainterPath loop;
        loop.addEllipse(QRectF(x - 14, 126, 28, 30));
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Kit::INK, 7));
        p.drawPath(loop);
        p.setPen(QPen(QColor(0xe5, 0xc1, 0x83), 4));
        p.drawPath(loop);
        p.restore();
    }
    // The ticket machine and a poster on the wall.
    Kit::shape(p, QRectF(1400, 200, 130, 200), QColor(0x3d, 0x85, 0xc6), 3, 14);
    Kit::shape(p, QRectF(1420, 222, 90, 60), QColor(0x22, 0x2b, 0x33), 2.5, 6);
    Kit::fitted_text(p, QRectF(1420, 222, 90, 60), QStringLiteral("BİLET"),
                     QColor(0xf6, 0xc8, 0x5a), 20, true);
    Kit::shape(p, QRectF(1440, 300, 50, 12), QColor(0x22, 0x2b, 0x33), 2, 5);
    Kit::shape(p, QRectF(1420, 330, 90, 46), QColor(0xe5, 0xc1, 0x83), 2.5, 8);
    // Pole on the right.
    Kit::limb(
        p,
        [] {
            QPainterPath a;
            a.moveTo(1370, 100);
            a.lineTo(1370, 900);
            return a;
        }(),
        QColor(0xe5, 0xc1, 0x83), 18, 3);
    // Seat backs in the foreground; the right one covers the cut corner of the window.
    seat(p, QRectF(160, 520, 400, 420), QColor(0x2f, 0x6f, 0x7a));
    QPainterPath near_seat;
    near_seat.moveTo(992, 920);
    near_seat.lineTo(992, 478);
    near_seat.quadTo(994, 440, 1040, 418);
    near_seat.lineTo(1240, 366);
    near_seat.quadTo(1330, 340, 1380, 400);
    near_seat.quadTo(1460, 480, 1468, 560);
    near_seat.lineTo(1474, 920);
    near_seat.closeSubpath();
    seat(p, QRectF(1000, 400, 470, 520), QColor(0x2f, 0x6f, 0x7a), near_seat);
    // The window stays clear: the journey paints the passing district into it.
    QPainterPath hole;
    hole.addPolygon(window);
    hole.closeSubpath();
    // So does the side window: the same street slides past it.
    const QRectF side_glass = BusJourney::SIDE_WINDOW;
    QPainterPath side_hole;
    side_hole.addRoundedRect(side_glass, BusJourney::SIDE_RADIUS, BusJourney::SIDE_RADIUS);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(hole, Qt::transparent);
    p.fillPath(side_hole, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Kit::INK, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(frame);
    p.setPen(QPen(Kit::INK, 2.5));
    p.drawPath(side_hole);
    return img;
}

} // namespace

void add_vehicle_jobs(std::vector<Job> &jobs)
{
    jobs.push_back({QStringLiteral("bus"), [](const QString &out) {
                        return save(paint_bus(), out, QStringLiteral("vehicles/bus-uk.png"));
                    }});
    jobs.push_back({QStringLiteral("bus-interior"), [](const QString &out) {
                        return save(paint_cabin(), out,
                                    QStringLiteral("environments/bus-interior.png"));
                    }});
}

} // namespace Jobs
