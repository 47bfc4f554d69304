#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QPixmap>

// A district picture filling the design space, drawn from a copy pre-scaled to the device
// size so that a full-HD frame stays cheap. Presses on it are taken (they are the ground).
class BackdropItem : public QGraphicsItem {
public:
    explicit BackdropItem(const QString &background_id);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QImage source;
    QPixmap scaled;
};
