/*
 * Draws a bell and its count badge by hand over a flat, transparent button. A new count or locale
 * is stored first, then the spoken and hover texts are rebuilt from it and a repaint is scheduled.
 * Painting reads the same stored count, so texts and badge agree as long as changes go through
 * set_pending.
 */
#include "notification_bell.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

NotificationBell::NotificationBell(QWidget *parent)
    : QPushButton(parent)
{
    setMinimumSize(62, 48);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    update_label();
}

void NotificationBell::set_pending(int count, const QString &locale)
{
    // A negative count is stored as 0, which the texts then show as 0 and the badge as nothing.
    pending_count = std::max(0, count);
    interface_locale = locale;
    update_label();
    update();
}

void NotificationBell::update_label()
{
    // Turkish is the only locale tested for; every other value gets the Spanish texts.
    if (interface_locale == u"tr") {
        setToolTip(QStringLiteral("Bildirimler · %1 okunmamış bildirim / istek. Açmak için tıkla.")
                       .arg(pending_count));
        setAccessibleName(
            QStringLiteral("Bildirimler, %1 okunmamış bildirim / istek").arg(pending_count));
    } else {
        // Only exactly 1 takes the Spanish singular, so 0 reads as a plural.
        const bool one = pending_count == 1;
        setToolTip((one ? QStringLiteral("Notificaciones · %1 notificación / solicitud sin leer. "
                                         "Haz clic para abrir.")
                        : QStringLiteral("Notificaciones · %1 notificaciones / solicitudes sin "
                                         "leer. Haz clic para abrir."))
                       .arg(pending_count));
        setAccessibleName(
            (one ? QStringLiteral("Notificaciones, %1 notificación / solicitud sin leer")
                 : QStringLiteral("Notificaciones, %1 notificaciones / solicitudes sin leer"))
                .arg(pending_count));
    }
}

QString NotificationBell::badge_text(int count)
{
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void NotificationBell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bell is drawn in fixed pixel offsets around this point, left of the middle and a little
    // below it, which leaves the top right corner to the badge. At the minimum size of 62 × 48 it
    // is (28.52, 26.88).
    const QPointF c(0.46 * width(), 0.56 * height());
    const QColor ink(0x23, 0x3b, 0x34);

    QPolygonF outline;
    outline << c + QPointF(-11, 7) << c + QPointF(-8, 2) << c + QPointF(-8, -5);
    for (int i = 0; i <= 16; ++i) {
        const double a = M_PI - M_PI * i / 16.0; // from the left point over the top to the right
        // Widget y grows downwards, so subtracting the sine lifts the arc: i = 0 gives (-8, -5), i
        // = 8 the top at (0, -13) and i = 16 gives (8, -5), relative to the centre.
        outline << c + QPointF(8 * std::cos(a), -5 - 8 * std::sin(a));
    }
    outline << c + QPointF(8, 2) << c + QPointF(11, 7) << c + QPointF(-11, 7);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c + QPointF(0, -15), 2.4, 2.4);

    QPolygonF clapper;
    for (int i = 0; i <= 12; ++i) {
        const double a = M_PI * i / 12.0; // the lower half, left to right
        clapper << c + QPointF(-3 * std::cos(a), 9 + 3 * std::sin(a));
    }
    p.setPen(QPen(ink, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(clapper);

    const QString text = badge_text(pending_count);
    if (text.isEmpty())
        return;
    const QPointF badge(width() - 12.0, 12.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0x3c, 0x43));
    p.drawEllipse(badge, 12, 12);
    QFont f = font();
    // The limit matches badge_text: from 100 on the text has three characters and needs the
    // smaller font to fit the 24 px disc.
    f.setPixelSize(pending_count >= 100 ? 10 : 12);
    p.setFont(f);
    p.setPen(Qt::white);
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    // drawText at a point starts at the left end of the baseline, so the text is moved left by
    // half its width and down by 4.2 px to look centred.
    p.drawText(QPointF(badge.x() - w / 2, badge.y() + 4.2), text);
}
