#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QStringList>

// The order in which a JSON text writes an object's members. QJsonObject keeps its keys
// sorted, so where the order of a file's entries means something (the course's quest table,
// its lessons venue by venue) it is read from the text itself.
namespace JsonOrder {

// The keys of the object reached by following `path` (member names, starting at the root
// object) in `json`, in the order written; a key written twice is listed once, at its first
// place. Empty when the text is not well-formed up to that object or there is no object there.
QStringList keys(QByteArrayView json, const QStringList &path);

// The keys of `object`: first those in `order`, in that order, then the others, sorted.
QStringList ordered_keys(const QJsonObject &object, const QStringList &order);

} // namespace JsonOrder
