#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QPointer>

#include <functional>

class QGraphicsObject;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QKeyEvent;
class QWindow;

// The window: one 1600 × 900 design scene, scaled to the window and letterboxed. Every control
// is a widget in its own proxy placed at design coordinates (`place`); the world item (the town)
// lies below them and receives every press that no control takes.
//
// Keys go to `root_keys` first (the root screen; it returns true to consume), then to the
// focused control, and what nobody accepted to `game_keys`. The held-key set of Input follows
// the keys that reach the game, never automatic repeats.
//
// Tab and Shift+Tab move the keyboard focus over every control on the stage in reading order
// (`move_focus`); a control whose top widget carries the MODAL property keeps the focus inside
// itself while it is shown. A ring in the theme's colour marks the focused control whenever
// the focus came from the keyboard or the program, not from a press of the mouse.
class Stage : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr int WIDTH = 1600;
    static constexpr int HEIGHT = 900;
    static inline const QColor LETTERBOX{0x1d, 0x1a, 0x17};

    explicit Stage(QWidget *parent = nullptr);

    QGraphicsScene *stage_scene() const { return canvas; }

    // Puts `control` into a transparent holder at `pos` with `size` (design units) and returns
    // its proxy. The proxy (and the control) belong to the scene until removed or the scene is
    // cleared.
    QGraphicsProxyWidget *place(QWidget *control, QPointF pos, QSizeF size, qreal z = 10);
    void set_world(QGraphicsItem *world);
    QGraphicsObject *world() const;
    // Draws `proxy` from a picture of itself that is repainted whole on any change (every
    // control placed here has one; `paintEvent` gives one to proxies added otherwise).
    static void cache_control(QGraphicsProxyWidget *proxy);

    std::function<bool(QKeyEvent *)> root_keys;
    std::function<void(QKeyEvent *, bool pressed)> game_keys;
    // Every finger that goes down on the screen or comes up again, wherever it lands; the touch
    // goes on to the controls and the town (as a tap) all the same.
    std::function<void(int finger, bool down)> touches;

    // The windowed place of a window on a screen whose free area is `available`: the largest
    // 16:9 client area that fits it together with the window's `frame`, at most the design
    // size, centred. The result is the client area, as QWidget::setGeometry takes it.
    static QRect windowed_geometry(const QRect &available, const QMargins &frame = {});
    // Puts the window of this view at its windowed place on its screen; with `only_shrink`,
    // only when it does not fit the screen as it is.
    void fit_window(bool only_shrink = false);

    // The dynamic property that makes a placed control hold the keyboard focus (a modal card).
    static constexpr const char *MODAL = "kolvey_modal";
    static inline const QColor FOCUS_RING{0x1f, 0x6f, 0x8b};
    // Moves the keyboard focus to the next (or previous) control in reading order from `from`
    // (the focused control when none), wrapping around; false when the stage has no control
    // that takes the focus.
    bool move_focus(bool forward, QWidget *from = nullptr);
    // The controls that Tab visits now, in order.
    QList<QWidget *> focus_order() const;
    // Gives the keys back to the town: no control keeps the focus.
    void release_focus();
    // The control on the stage that has the keyboard focus, or none. (The application's focus
    // widget is the view itself while a control inside it has the focus.)
    QWidget *focused_control() const;
    // Gives `target`, a control on the stage, the keyboard focus, with the ring.
    void focus_control(QWidget *target, Qt::FocusReason reason = Qt::OtherFocusReason);
    // Whether the focus ring shows now, and around what (design coordinates).
    bool focus_ring_shown() const;
    QRectF focus_ring_rect() const;

    // Design coordinates of a window point, and the reverse.
    QPointF to_design(QPoint window_point) const { return mapToScene(window_point); }
    QPoint to_window(QPointF design_point) const { return mapFromScene(design_point); }

    // Renders the current window content as it is shown.
    QImage snapshot();

    // What painting the window has cost over its last COST_WINDOW frames (about two seconds
    // of play): frames counted, the mean and the worst paint in milliseconds.
    static constexpr int COST_WINDOW = 120;
    struct FrameCost {
        int frames = 0;
        double mean_ms = 0;
        double worst_ms = 0;
    };
    FrameCost frame_cost() const;
    void reset_frame_cost() { costs.clear(); }

signals:
    // A frame has been painted into the window; the times are of the stage's monotonic clock
    // (`clock_ns`), in nanoseconds.
    void frame_painted(qint64 begin_ns, qint64 end_ns);

public:
    qint64 clock_ns() const { return since_start.nsecsElapsed(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &exposed) override;
    void drawForeground(QPainter *painter, const QRectF &exposed) override;

private:
    void fit();
    void cache_new_controls();
    void sync_focus();
    void place_focus_ring();

    QGraphicsScene *canvas;
    QPointer<QGraphicsObject> world_item;
    QPointer<QWindow> touch_window; // the window whose touches `touches` hears
    QElapsedTimer since_start;
    QList<double> costs;      // the last COST_WINDOW paints, oldest first, ms
    QRectF ring_rect;         // where the focus ring is drawn (design coordinates); null for none
    QPointer<QWidget> ringed; // the control the ring marks, or none
    QPointer<QWidget> seen;   // the focused control when last looked at
    bool seen_any = false;    // `seen` was a control (it may have been deleted since)
    QPointer<QWidget> pressed_to; // the control the last press of the mouse focused
    // Where in the focus order the keys last stood, so that a rebuild of the controls (a tab
    // redrawn) puts the focus back at the same place instead of dropping it.
    int ring_index = -1;
};
