#pragma once

#include <QGraphicsView>
#include <QPointer>

#include <functional>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QKeyEvent;

// The window: one 1600 × 900 design scene, scaled to the window and letterboxed. Every control
// is a widget in its own proxy placed at design coordinates (`place`); the world item (the town)
// lies below them and receives every press that no control takes.
//
// Keys go to `root_keys` first (the root screen; it returns true to consume), then to the
// focused control, and what nobody accepted to `game_keys`. The held-key set of Input follows
// the keys that reach the game, never automatic repeats.
class Stage : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr int WIDTH = 1600;
    static constexpr int HEIGHT = 900;

    explicit Stage(QWidget *parent = nullptr);

    QGraphicsScene *stage_scene() const { return canvas; }

    // Puts `control` into a transparent holder at `pos` with `size` (design units) and returns
    // its proxy. The proxy (and the control) belong to the scene until removed or the scene is
    // cleared.
    QGraphicsProxyWidget *place(QWidget *control, QPointF pos, QSizeF size, qreal z = 10);
    void set_world(QGraphicsItem *world);

    std::function<bool(QKeyEvent *)> root_keys;
    std::function<void(QKeyEvent *, bool pressed)> game_keys;

    // Design coordinates of a window point, and the reverse.
    QPointF to_design(QPoint window_point) const { return mapToScene(window_point); }
    QPoint to_window(QPointF design_point) const { return mapFromScene(design_point); }

    // Renders the current window content as it is shown.
    QImage snapshot();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fit();

    QGraphicsScene *canvas;
};
