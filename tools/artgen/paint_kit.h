#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRectF>
#include <QString>

// The shared look of every generated picture: the ink outline, the warm light palette, soft
// shadows, shaded fills and sign boards. Everything here paints with a QPainter the caller owns,
// so pictures can be painted in parallel threads.
namespace Kit {

inline const QColor INK{0x28, 0x39, 0x4a};

// A colour `amount` (0–1) of the way toward black, or toward white for `lighter`.
QColor darker(const QColor &c, double amount);
QColor lighter(const QColor &c, double amount);
QColor mix(const QColor &a, const QColor &b, double t);
QColor with_alpha(const QColor &c, double alpha);

// A fresh image filled with transparency (or a colour) in the premultiplied format we paint in.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent);
void begin(QPainter &p); // antialiasing and smooth pixmaps

// The generator's random source, seeded from a picture's name so every run paints the same.
QRandomGenerator seeded(const QString &name);
double uniform(QRandomGenerator &rng, double lo, double hi);

// A filled shape with an ink outline of `width` px.
void shape(QPainter &p, const QPainterPath &path, const QColor &fill, double width = 2.5);
void shape(QPainter &p, const QRectF &r, const QColor &fill, double width = 2.5, double radius = 0);
void ellipse(QPainter &p, const QRectF &r, const QColor &fill, double width = 2.5);
// A round-capped line drawn as a cloth or skin limb: an ink stroke, then the colour inside it.
void limb(QPainter &p, const QPainterPath &path, const QColor &fill, double thickness,
          double outline = 2.5);
void line(QPainter &p, QPointF a, QPointF b, const QColor &c, double width);
// The shaded side of a shape: its part right of (or below) a line drawn darker, clipped to it.
void shade_right(QPainter &p, const QPainterPath &path, double from_x, const QColor &base,
                 double amount = 0.14);
void shade_below(QPainter &p, const QPainterPath &path, double from_y, const QColor &base,
                 double amount = 0.14);
// A soft shadow: a blurred dark ellipse or rectangle under things that stand on the ground.
void soft_shadow(QPainter &p, const QRectF &r, double opacity = 0.22, bool round = true);
// A vertical gradient fill without outline.
void gradient(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom);

// The interface font (loaded once by the generator's start-up), at a pixel size and weight.
void set_font_family(const QString &family, const QString &bold_family);
QFont font(double pixel_size, bool bold = false);
// A sign board with its name centred and shrunk until it fits; returns the board's rectangle.
QRectF sign(QPainter &p, const QRectF &board, const QString &text, const QColor &board_color,
            const QColor &text_color, double max_size = 30);
// Text centred in a rectangle, shrunk to fit its width.
void fitted_text(QPainter &p, const QRectF &r, const QString &text, const QColor &c,
                 double max_size, bool bold = false);

// The layout of the picture being painted on this thread: every sign, label, landmark and prop
// with its rectangle, so that the layout can be written next to the pictures and checked against
// the town's geometry. A job starts a record before painting and takes it when done.
struct Placed {
    QString
        kind; // "sign", "label", "landmark", "prop" (stands on the floor) or "decor" (on a wall)
    QString name;
    QRectF rect;
};
void start_record();
QList<Placed> take_record();
void note(const QString &kind, const QString &name, const QRectF &rect);

} // namespace Kit
