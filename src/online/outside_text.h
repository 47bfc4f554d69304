#pragma once

#include <QJsonValue>
#include <QString>

namespace OutsideText {

// The longest name shown for a player (the service's names are far shorter).
constexpr int NAME_LIMIT = 40;

// A text from the service as plain text of at most `limit` characters, without control or
// format characters (a direction override would turn the rest of a line around); anything but
// a string gives "". Such a text is shown as text, never as markup, and must not break the layout.
QString plain(const QJsonValue &value, int limit);

} // namespace OutsideText
