/*
 * Filters a JSON string one UTF-16 unit at a time; skipped characters use up none of the limit,
 * and a non-string passes through as empty text.
 */
#include "outside_text.h"

#include <algorithm>

QString OutsideText::plain(const QJsonValue &value, int limit)
{
    const QString text = value.isString() ? value.toString() : QString();
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), limit));
    for (const QChar c : text) {
        if (out.size() >= limit)
            break;
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        out.append(c);
    }
    return out;
}
