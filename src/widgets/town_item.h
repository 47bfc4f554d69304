#pragma once

#include "town/town_painter.h"

#include <QGraphicsObject>
#include <QPointer>

class TownV2;

// The town in the stage's scene: draws `TownV2` over the whole 1600 × 900 design space and hands
// it the presses and pointer moves that no control took. Scene coordinates are town coordinates.
// The town asks for a redraw every frame; the item repaints only when the picture would differ
// from the one shown (a conversation over a still street costs nothing), and skips painting
// while an opaque item above covers it whole (the bus journey). It does not own the town.
class TownItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit TownItem(TownV2 *town, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void redraw();

    QPointer<TownV2> town;
    size_t asked_state = 0;
    bool asked = false;
    TownPainter painter;
};
