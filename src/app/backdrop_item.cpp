/*
 * Paints a picture over the whole stage and keeps a copy scaled to the current device size, made
 * again in `paint` only when that size changes; without a picture it paints a gradient.
 */
#include "backdrop_item.h"

#include "platform/gui/stage.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

BackdropItem::BackdropItem(const QString &background_id)
    : source(QStringLiteral(":/assets/environments/%1.png").arg(background_id))
{
}

QRectF BackdropItem::boundingRect() const { return {0, 0, Stage::WIDTH, Stage::HEIGHT}; }

void BackdropItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (source.isNull()) {
        QLinearGradient sky(0, 0, 0, Stage::HEIGHT);
        sky.setColorAt(0, QColor(0xf3, 0xe6, 0xd3));
        sky.setColorAt(1, QColor(0xd9, 0xc7, 0xa8));
        painter->fillRect(boundingRect(), sky);
        return;
    }
    const QRect device = painter->transform().mapRect(boundingRect()).toAlignedRect();
    if (scaled.size() != device.size())
        scaled = QPixmap::fromImage(source.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter->save();
    // The copy is already in device pixels, so the view's scale must not apply to it a second
    // time.
    painter->resetTransform();
    painter->drawPixmap(device.topLeft(), scaled);
    painter->restore();
}

void BackdropItem::mousePressEvent(QGraphicsSceneMouseEvent *event) { event->accept(); }
