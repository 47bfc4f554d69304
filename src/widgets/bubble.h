#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QWidget>

#include <functional>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QScrollArea;
class QVBoxLayout;

// A comic-style speech bubble over the town: a flat rounded panel that lays out one content
// box inside 12 px margins and draws a triangular tail from its edge towards `tip` (a point
// relative to its own top-left corner, usually a speaker's head). It knows nothing of what it
// shows; the screens fill the content box.
//
// Below the content a bubble can hold a footer (`footer`): the controls that must always be in
// view — the answer buttons, the next button, the feedback line. The footer never scrolls.
//
// The tail may reach outside the bubble's rectangle, so the bubble is shown in the scene
// through `place` (its own proxy also paints the tail). An uncapped bubble is exactly as tall
// as its content and footer, growing and shrinking with them; `limit_height` caps it once,
// after which only the content scrolls when content and footer are taller than the cap.
class Bubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int MARGIN = 12;
    static constexpr qreal RADIUS = 17;
    static constexpr qreal TAIL_REACH = 140; // farther tips get no tail
    static constexpr qreal TAIL_HALF_BASE = 12;
    static constexpr int FOOTER_SPACING = 10; // above the footer and between its items
    // A capped bubble keeps at least this much of its content in view (or all of a shorter
    // content) however tall the footer is, growing past the cap if it must.
    static constexpr int MIN_CONTENT_HEIGHT = 60;

    explicit Bubble(QWidget *parent = nullptr);

    // The tail triangle (B − P, T, B + P) of a bubble of `size` pointing at `tip`; empty when
    // the tip lies within the box (bottom line included) or farther than TAIL_REACH from B.
    static QPolygonF tail_for(QSizeF size, QPointF tip);
    // The tail as drawn now; empty while `show_tail` is off.
    QPolygonF tail() const;

    QPointF tip() const { return tail_tip; }
    void set_tip(QPointF tip);
    bool show_tail() const { return tail_shown; }
    void set_show_tail(bool shown);
    // The tail's fill and the outline of its two sides.
    QColor color() const { return tail_color; }
    QColor edge() const { return tail_edge; }
    void set_tail_colors(const QColor &color, const QColor &edge);
    // The panel's fill and its 1-px outline.
    void set_panel_colors(const QColor &fill, const QColor &outline);
    QColor fill() const { return panel_fill; }
    QColor outline() const { return panel_outline; }

    // Adds `box` as the bubble's content (above the footer, inside the margins).
    void set_content(QWidget *box);
    QWidget *content() const;

    // The footer's layout (a vertical box, 10 px between items and above the first), created on
    // the first call. What is added here stays in full view below the content, never scrolled
    // and never cut by the height cap.
    QVBoxLayout *footer();
    QWidget *footer_widget() const { return footer_box; }

    // Caps the height at `height` px: the content moves into a vertical scroll area and the
    // bubble becomes exactly as tall as its content + footer + 24, never taller than the cap
    // (unless the footer leaves the content less than MIN_CONTENT_HEIGHT). Only the first call
    // on a bubble that already has content has an effect.
    void limit_height(qreal height);
    qreal height_cap() const { return cap; }
    QScrollArea *scroll_area() const { return scroll; }

    // Shows the bubble in `scene` at `at` (design coordinates) and returns its proxy, which
    // belongs to the scene. Moving or resizing the bubble moves or resizes the proxy.
    QGraphicsProxyWidget *place(QGraphicsScene *scene, QPointF at, qreal z = 20);
    QGraphicsProxyWidget *proxy() const { return holder; }

    // Paints the tail with `painter` in the bubble's coordinates (used by the proxy).
    void paint_tail(QPainter *painter, const QPolygonF &triangle) const;

signals:
    // The bubble's size changed (content grew, a fit ran, a screen resized it).
    void resized(QSize size);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Runs `change` of the tip or the tail's visibility, telling the scene about the new bounds.
    void change_tail(const std::function<void()> &change);
    void follow_content();
    void schedule_fit();
    void fit();
    int footer_height(int width) const;
    static int needed_height(QWidget *widget, int width);

    QVBoxLayout *frame;
    QPointF tail_tip;
    QColor tail_color{0xff, 0xfa, 0xf0};
    QColor tail_edge{0xcb, 0xbf, 0x9e};
    QColor panel_fill{0xff, 0xfa, 0xf0};
    QColor panel_outline{0xcb, 0xbf, 0x9e};
    bool tail_shown = true;

    QPointer<QScrollArea> scroll;
    QPointer<QWidget> box;
    QPointer<QWidget> footer_box;
    qreal cap = 0.0;
    bool fit_pending = false;
    QPointer<QGraphicsProxyWidget> holder;
};

// What `make_bubble` gives: the bubble, its content box (a vertical box, 10 px spacing) and
// the bubble's proxy in the scene.
struct BubbleParts {
    Bubble *bubble = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *box = nullptr;
    QGraphicsProxyWidget *proxy = nullptr;
};

// Creates a bubble `width` px wide at `at` in `layer` with its tail pointing at `target`
// (both in design coordinates), in the colours of another speaker or, with `is_player`, of
// the player.
BubbleParts make_bubble(QGraphicsScene *layer, QPointF at, qreal width, QPointF target,
                        bool is_player = false);
