/*
 * Builds each picture element from a few QPainter calls. Rectangles and ellipses are turned into
 * paths and end in one path-drawing routine, while signs combine a shadow, a board, a trim line
 * and fitted text. Helpers that change the pen, brush, font or clip save the painter first and
 * restore it after, so calls can follow one another without leaking state. The layout record
 * belongs to the painting thread, but the font families are shared by the whole process.
 */
#include "paint_kit.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Kit {

namespace {
// Plain globals without a lock: set them before painting threads start, since font() reads them on
// whichever thread is painting.
QString g_family = QStringLiteral("DejaVu Sans");
QString g_bold_family = QStringLiteral("DejaVu Sans");
// One list per thread, so starting a record, painting and taking it must all happen on the same
// thread.
thread_local QList<Placed> g_record;
thread_local bool g_recording = false;
} // namespace

void start_record()
{
    g_record.clear();
    g_recording = true;
}

QList<Placed> take_record()
{
    g_recording = false;
    // The exchange leaves an empty list behind, so a second take without a new start returns
    // nothing.
    return std::exchange(g_record, {});
}

void note(const QString &kind, const QString &name, const QRectF &rect)
{
    // Outside a record this does nothing, so sign() also works for callers that want no layout.
    if (g_recording)
        g_record.append({kind, name, rect});
}

QColor darker(const QColor &c, double amount)
{
    // The target is a dark blue-grey rather than pure black, and it borrows the alpha of `c` so
    // that mixing leaves transparency alone. At 0.5, (200, 100, 50) becomes (110, 62, 41).
    return mix(c, QColor(20, 24, 32, c.alpha()), amount);
}

QColor lighter(const QColor &c, double amount)
{
    return mix(c, QColor(255, 250, 240, c.alpha()), amount);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor with_alpha(const QColor &c, double alpha)
{
    QColor out = c;
    out.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return out;
}

QImage canvas(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // canvas.
    img.fill(fill);
    return img;
}

void begin(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QRandomGenerator seeded(const QString &name)
{
    // A cryptographic hash gives the same bytes in every run, unlike qHash, whose seed can change
    // per process. The first four bytes become the seed.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    quint32 seed = 0;
    std::memcpy(&seed, digest.constData(), sizeof seed);
    return QRandomGenerator(seed);
}

double uniform(QRandomGenerator &rng, double lo, double hi)
{
    // Each call advances the caller's generator, so adding or reordering calls changes every later
    // value drawn from it.
    return lo + (hi - lo) * rng.generateDouble();
}

void shape(QPainter &p, const QPainterPath &path, const QColor &fill, double width)
{
    p.save();
    p.setBrush(fill);
    // Zero needs its own branch because a QPen of width 0 still draws a one-pixel hairline.
    if (width > 0)
        p.setPen(QPen(INK, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
    p.restore();
}

void shape(QPainter &p, const QRectF &r, const QColor &fill, double width, double radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    shape(p, path, fill, width);
}

void ellipse(QPainter &p, const QRectF &r, const QColor &fill, double width)
{
    QPainterPath path;
    path.addEllipse(r);
    shape(p, path, fill, width);
}

void limb(QPainter &p, const QPainterPath &path, const QColor &fill, double thickness,
          double outline)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    if (outline > 0) {
        // The ink stroke is wider by the outline on both sides: thickness 18 with outline 3 gives
        // 24, leaving 3 visible along each edge once the colour covers the middle.
        p.setPen(QPen(INK, thickness + 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.setPen(QPen(fill, thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

void line(QPainter &p, QPointF a, QPointF b, const QColor &c, double width)
{
    p.save();
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(a, b);
    p.restore();
}

namespace {
// Over `base` this gives exactly darker(base, amount); over anything else it darkens that alike.
QColor veil(const QColor &base, double amount)
{
    // The base's own alpha scales the veil, so translucent shapes get a weaker one. For an opaque
    // base, 0.14 gives 35.7, rounded to alpha 36.
    return QColor(20, 24, 32, int(std::clamp(amount, 0.0, 1.0) * 255 * base.alphaF() + 0.5));
}
} // namespace

void shade_right(QPainter &p, const QPainterPath &path, double from_x, const QColor &base,
                 double amount)
{
    p.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the shade spill
    // outside.
    p.setClipPath(path, Qt::IntersectClip);
    const QRectF b = path.boundingRect();
    // A veil of the shadow colour rather than a darker copy of the base: patterns and outlines
    // under it stay visible (stripes, checks, the ink edge).
    p.fillRect(QRectF(from_x, b.top() - 1, b.right() - from_x + 2, b.height() + 2),
               veil(base, amount));
    p.restore();
}

void shade_below(QPainter &p, const QPainterPath &path, double from_y, const QColor &base,
                 double amount)
{
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    const QRectF b = path.boundingRect();
    p.fillRect(QRectF(b.left() - 1, from_y, b.width() + 2, b.bottom() - from_y + 2),
               veil(base, amount));
    p.restore();
}

void soft_shadow(QPainter &p, const QRectF &r, double opacity, bool round)
{
    p.save();
    p.setPen(Qt::NoPen);
    if (round) {
        QRadialGradient g(r.center(), 0.5);
        // Object mode measures the gradient in fractions of the ellipse's box, so it stretches
        // with wide shadows. Centre and focal point must both be reset, as the constructor placed
        // them at r.center().
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setCenter(0.5, 0.5);
        g.setFocalPoint(0.5, 0.5);
        g.setRadius(0.5);
        g.setColorAt(0, QColor(30, 26, 16, int(255 * opacity)));
        g.setColorAt(0.6, QColor(30, 26, 16, int(255 * opacity * 0.7)));
        g.setColorAt(1, QColor(30, 26, 16, 0));
        p.setBrush(g);
        p.drawEllipse(r);
    } else {
        const int steps = 6;
        const double spread = std::min(r.width(), r.height()) * 0.12 + 4;
        // Stacks six faint rectangles from largest to smallest; their overlap is darkest in the
        // middle and fades outwards. A 200 × 40 board has a spread of 8.8, shrinking to about 1.5.
        for (int i = 0; i < steps; ++i) {
            const double grow = spread * (steps - i) / steps;
            p.setBrush(QColor(30, 26, 16, int(255 * opacity / steps)));
            p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), grow, grow);
        }
    }
    p.restore();
}

void gradient(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void set_font_family(const QString &family, const QString &bold_family)
{
    g_family = family;
    g_bold_family = bold_family.isEmpty() ? family : bold_family;
}

QFont font(double pixel_size, bool bold)
{
    QFont f;
    f.setFamilies({bold ? g_bold_family : g_family, QStringLiteral("DejaVu Sans")});
    // Fractions are cut off, and the floor of 1 is there because Qt rejects pixel sizes of zero or
    // less.
    f.setPixelSize(std::max(1, int(pixel_size)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void fitted_text(QPainter &p, const QRectF &r, const QString &text, const QColor &c,
                 double max_size, bool bold)
{
    double size = max_size;
    QFont f = font(size, bold);
    // Tries one pixel less each time until width and height both fit. From 20 the last size tried
    // is 9, and the text is drawn at that size even if it is still too wide. A max_size of 8 or
    // less skips the loop and uses the font made above.
    while (size > 8) {
        f = font(size, bold);
        const QFontMetricsF m(f);
        if (m.horizontalAdvance(text) <= r.width() && m.height() <= r.height() + 2)
            break;
        size -= 1;
    }
    p.save();
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

QRectF sign(QPainter &p, const QRectF &board, const QString &text, const QColor &board_color,
            const QColor &text_color, double max_size)
{
    // Records the board as passed in, without its shadow and before any transform set on the
    // painter.
    note(QStringLiteral("sign"), text, board);
    soft_shadow(p, board.translated(3, 5), 0.25, false);
    shape(p, board, board_color, 3, std::min(10.0, board.height() * 0.25));
    const QRectF inner = board.adjusted(6, 5, -6, -5);
    QPainterPath trim;
    trim.addRoundedRect(inner, 6, 6);
    p.save();
    p.setPen(QPen(lighter(board_color, 0.35), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trim);
    p.restore();
    // A 200 × 40 board leaves 188 × 30 inside the trim and 172 × 30 for the text.
    fitted_text(p, inner.adjusted(8, 0, -8, 0), text, text_color, max_size, true);
    return board;
}

} // namespace Kit
