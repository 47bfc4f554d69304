/*
 * Paints a checkable button as a sliding switch; QAbstractButton does the toggling, and painting
 * only reads its checked, enabled and focus state.
 */
#include "switch_button.h"

#include <QPainter>

namespace {
constexpr int TRACK_W = 50;
constexpr int TRACK_H = 28;
constexpr int GAP = 12;
} // namespace

SwitchButton::SwitchButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const
{
    // The minimum height of 32 leaves 2 px above and below the 28 px track, which is the room the
    // focus ring takes.
    return {TRACK_W + GAP + fontMetrics().horizontalAdvance(text()) + 4,
            std::max(TRACK_H + 4, fontMetrics().height() + 6)};
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - TRACK_H) / 2.0, TRACK_W, TRACK_H);
    const QColor on(0xc9, 0x70, 0x59), off(0xe4, 0xd8, 0xc8);
    p.setPen(QPen(isChecked() ? on.darker(110) : QColor(0xd3, 0xc2, 0xab), 1));
    p.setBrush(isEnabled() ? (isChecked() ? on : off) : off.lighter(105));
    p.drawRoundedRect(track, TRACK_H / 2.0, TRACK_H / 2.0);
    const double d = TRACK_H - 6;
    // The knob is 22 px wide and keeps 3 px from the track's edge. The track runs from 1 to 51, so
    // the knob starts at x = 4 when off and at 51 - 3 - 22 = 26 when on.
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(QColor(0xff, 0xfa, 0xf3));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        p.setPen(QPen(QColor(0xb0, 0x7a, 0x56), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), TRACK_H / 2.0 + 2, TRACK_H / 2.0 + 2);
    }
    p.setPen(isEnabled() ? QColor(0x28, 0x39, 0x4a) : QColor(0xa8, 0xa2, 0x9a));
    p.drawText(QRectF(TRACK_W + GAP, 0, width() - TRACK_W - GAP, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}
