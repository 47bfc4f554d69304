#include "town_item.h"

#include "town/town_v2.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

TownItem::TownItem(TownV2 *town, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , town(town)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, false);
    if (town)
        connect(town, &TownV2::redraw_requested, this, &TownItem::redraw);
}

void TownItem::redraw()
{
    if (!town)
        return;
    // Against the state of the last full redraw asked for: a paint in between (a control's
    // part) may have drawn a newer state only in that part.
    const size_t state = TownPainter::picture_state(*town);
    if (asked && state == asked_state)
        return;
    asked_state = state;
    asked = true;
    update();
}

QRectF TownItem::boundingRect() const
{
    return {0, 0, double(TownMap::SIZE.width()), double(TownMap::SIZE.height())};
}

void TownItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!town)
        return;
    if (isObscured(boundingRect()))
        return;
    painter.paint(*p, *town);
}

void TownItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Every press that reaches the town is the town's, even when it starts nothing.
    event->accept();
    if (town && event->button() == Qt::LeftButton)
        town->press(mapToScene(event->pos()));
}

void TownItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (town)
        town->pointer = mapToScene(event->pos());
}

void TownItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    if (town)
        town->pointer = QPointF(-1e6, -1e6);
}
