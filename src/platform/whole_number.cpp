/*
 * Accepts a JSON value as an integer only within exact bounds, and returns empty instead of
 * rounding or clamping.
 */
#include "whole_number.h"

#include <cmath>

namespace {

constexpr qint64 LARGEST = 9007199254740992LL; // 2^53

} // namespace

std::optional<qint64> WholeNumber::of(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < 0 || d > double(LARGEST))
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> WholeNumber::of_number_or_text(const QJsonValue &value)
{
    if (!value.isString())
        return of(value);
    const QString text = value.toString().trimmed();
    // 2^53 has 16 digits, so longer text is refused before parsing.
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    bool ok = false;
    // Text is stricter than a number: "1e3" fails here, while the JSON number 1e3 gives 1000.
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0 || n > LARGEST)
        return std::nullopt;
    return n;
}
