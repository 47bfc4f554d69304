/*
 * Bridges a journey's own painting into a graphics scene: its redraw signal schedules an update,
 * and the scene answers by calling paint, which hands the painter to the journey.
 */
#include "bus_journey_item.h"

#include "town/bus_journey.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

BusJourneyItem::BusJourneyItem(BusJourney *journey, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , journey(journey)
{
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    if (journey)
        connect(journey, &BusJourney::redraw_requested, this, [this] { update(); });
}

QRectF BusJourneyItem::boundingRect() const
{
    return {0, 0, 1600, 900};
}

QPainterPath BusJourneyItem::opaqueArea() const
{
    QPainterPath area;
    // A faded item, or one whose journey is gone, reports an empty area, so the items below it are
    // still painted.
    if (journey && opacity() >= 1.0)
        area.addRect(boundingRect());
    return area;
}

void BusJourneyItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (journey)
        journey->paint(*p);
}

void BusJourneyItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
}
