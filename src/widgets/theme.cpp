/*
 * Turns colours into style sheet text and delays a widget's own sheet until it is needed. css is
 * the common step: the box style and the application sheet both write their colours through it,
 * and the hover and pressed shades of the primary colour come from mix first. The delayed sheet is
 * carried by a small helper object that waits on the widget as an event filter and deletes itself
 * after one use.
 */
#include "theme.h"

#include <QEvent>
#include <QWidget>

namespace Theme {

QString css(const QColor &c)
{
    // The channels are written as 0 to 255 but the alpha as a fraction with three decimals: CORAL
    // becomes "rgba(201, 112, 89, 1.000)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    // Blends each channel in a straight line, alpha included: t = 0 gives a and t = 1 gives b. The
    // amount is not clamped, so callers keep it between 0 and 1.
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

namespace {

// Waits for one polish event. It is a child of the widget, so it also goes away with a widget that
// is never polished.
class SheetOnPolish : public QObject {
public:
    SheetOnPolish(QWidget *widget, const QString &sheet)
        : QObject(widget)
        , sheet(sheet)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the widget handles it, so the sheet is already set when
        // the widget's own polishing runs.
        if (event->type() == QEvent::Polish) {
            auto *widget = static_cast<QWidget *>(watched);
            // Unhooked before the sheet is set, so that a polish event caused by setting it cannot
            // come back here.
            widget->removeEventFilter(this);
            if (widget->styleSheet().isEmpty())
                widget->setStyleSheet(sheet);
            // Deferred, because this object's own handler is still running.
            deleteLater();
        }
        // Returning false lets the event go on to the widget, which still has to polish itself.
        return false;
    }

private:
    QString sheet;
};

} // namespace

void style_when_polished(QWidget *widget, const QString &sheet)
{
    // The widget owns the helper, so the pointer is not kept. With two calls before the polish the
    // later sheet wins: Qt runs the newest filter first, and the older one then finds a sheet
    // already set.
    new SheetOnPolish(widget, sheet);
}

QString make_style(const QColor &color, int radius, const QColor &border)
{
    QString style = QStringLiteral("background-color: %1; border-radius: %2px; padding: 12px;")
                        .arg(css(color))
                        .arg(radius);
    // The border is always written out, so a box without an outline gets "border: none" instead of
    // one inherited from a wider rule.
    style += border.alpha() > 0 ? QStringLiteral(" border: 1px solid %1;").arg(css(border))
                                : QStringLiteral(" border: none;");
    return style;
}

QString make_theme()
{
    const QString ink = css(INK), muted = css(MUTED), coral = css(CORAL);
    const QString coral_hover = css(mix(CORAL, Qt::white, 0.10));
    const QString coral_pressed = css(mix(CORAL, Qt::black, 0.10));
    // The placeholders are filled in the order of the arg call at the end: %1 ink, %2 muted, %3
    // coral, %4 its hover shade and %5 its pressed shade. The selectors depend on names set in
    // code: the object name "dark_panel" and the "primary" property come from ScreenKit, and
    // renaming either there would silently drop its look. The QLabel rule under a primary button
    // is needed because a label inside a button takes the general label colour otherwise.
    return QStringLiteral(R"(
QWidget { color: %1; }
QLabel { background: transparent; color: %1; }
QLabel[muted="true"] { color: %2; }
QFrame#panel { background-color: #fbf6ee; border: 1px solid #e4d6c3; border-radius: 16px; }
QFrame#dark_panel { background-color: rgba(20, 28, 31, 0.90); border-radius: 12px; border: none; }
QFrame#dark_panel QLabel { color: #f9efd8; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }
QScrollBar::handle:vertical { background: #d9c6ad; border-radius: 3px; min-height: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPushButton, QComboBox {
    background-color: #f6ecdf; border: 1px solid #e2cfb6; border-radius: 9px;
    padding: 6px 14px; min-height: 26px; color: %1;
}
QPushButton:hover, QComboBox:hover { background-color: #fbf3e8; border: 1px solid #c49d74; }
QPushButton:pressed { background-color: #ecdcc6; border: 1px solid #b98d62; }
QPushButton:focus, QComboBox:focus { border: 1px solid #b07a56; }
QPushButton:disabled, QComboBox:disabled { background-color: #efe8df; border: 1px solid #e6ddd1; color: #a8a29a; }
QPushButton[primary="true"] { background-color: %3; border: 1px solid %3; color: #fff9ec; }
QPushButton[primary="true"] QLabel { color: #fff9ec; }
QPushButton[primary="true"]:hover { background-color: %4; border: 1px solid %4; }
QPushButton[primary="true"]:pressed { background-color: %5; border: 1px solid %5; }
QPushButton[primary="true"]:disabled { background-color: #dcb3a6; border: 1px solid #dcb3a6; color: #fff4e6; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox QAbstractItemView { background: #fffaf3; border: 1px solid #e2cfb6; selection-background-color: #f1dcc9; selection-color: %1; outline: none; }
QComboBox QAbstractItemView::item:disabled { color: #c0b8ae; }
QLineEdit {
    background-color: #ffffff; border: 1px solid #d9c9b3; border-radius: 8px; padding: 6px 10px;
    color: %1; selection-background-color: #f1cbbd;
}
QLineEdit:focus { border: 1px solid #d0956f; }
QCheckBox { background: transparent; spacing: 12px; }
QCheckBox::indicator { width: 46px; height: 26px; border-radius: 13px; background: #e4d8c8; border: 1px solid #d3c2ab; }
QCheckBox::indicator:checked { background: %3; border: 1px solid %3; }
QSlider { background: transparent; }
QSlider::groove:horizontal { height: 8px; border-radius: 4px; background: #e8dccb; }
QSlider::sub-page:horizontal { height: 8px; border-radius: 4px; background: %3; }
QSlider::handle:horizontal { width: 22px; height: 22px; margin: -8px 0; border-radius: 11px; background: #fffaf3; border: 1px solid #c49d74; }
QToolTip { background: #fffaf3; color: %1; border: 1px solid #e2cfb6; padding: 6px; }
)")
        .arg(ink, muted, coral, coral_hover, coral_pressed);
}

} // namespace Theme
