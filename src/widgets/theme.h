#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The game's colours and style sheets: flat rounded boxes in light warm tones, coral for the
// primary action, ink for text.
namespace Theme {

inline const QColor INK{0x28, 0x39, 0x4a};
inline const QColor MUTED{0x7b, 0x81, 0x7e};
inline const QColor CORAL{0xc9, 0x70, 0x59};
inline const QColor ANSWER_ERROR{0xb4, 0x23, 0x18};
inline const QColor ANSWER_ERROR_ON_DARK{0xff, 0x6b, 0x6b};
inline const QColor ON_DARK{0xf9, 0xef, 0xd8};

// The application's default font size in px, which buttons follow too.
inline constexpr int FONT_PX = 20;

QString css(const QColor &color); // "rgba(r, g, b, a)"
QColor mix(const QColor &a, const QColor &b, double amount);

// A flat box: fill, rounded corners, 12 px inner margin, a 1 px outline unless transparent.
QString make_style(const QColor &color, int radius = 12, const QColor &border = Qt::transparent);
// The application style sheet (the default font is set on the application beside it).
QString make_theme();
// Gives `widget` the style sheet `sheet` of its own when it is first polished (before it is
// first shown), not now. A widget with a sheet of its own is polished again on every move to a
// new parent, and a control is moved several times (into a row, a panel, the stage) before it
// is shown; this way it is polished once. A sheet set on the widget meanwhile is kept, as it
// would have replaced this one.
void style_when_polished(QWidget *widget, const QString &sheet);

} // namespace Theme
