#pragma once

#include <QGraphicsObject>
#include <QPointer>

class BusJourney;

// A bus journey in the stage's scene: draws it over the whole 1600 × 900 design space and takes
// every press, so nothing behind it can be pressed while it is shown. It redraws whenever the
// journey asks. It does not own the journey.
class BusJourneyItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit BusJourneyItem(BusJourney *journey, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    // The journey paints every pixel of the design space, so what lies below need not be painted.
    QPainterPath opaqueArea() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QPointer<BusJourney> journey;
};
