#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

// The examinable things of the discovery quests, each painted to fill its rectangle so that the
// quest screen's frame lands on it.
namespace Objects {

// Paints object `id` inside `r`; returns false for an id it does not know (nothing painted).
bool paint(QPainter &p, const QString &id, const QRectF &r);

// The same, painted through a small layer so that what was painted can be measured: the layout
// record notes an "object" item with the bounds of the ink and colour actually laid down.
bool paint_measured(QPainter &p, const QString &id, const QRectF &r);

} // namespace Objects
