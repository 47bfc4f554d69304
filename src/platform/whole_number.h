#pragma once

#include <QJsonValue>

#include <optional>

// Whole numbers as a service sends them in JSON, where every number is a double: only values
// without a fraction from 0 to 2^53, the range in which a double holds every integer exactly.
namespace WholeNumber {

// A JSON number that is such a whole number; empty for anything else (text included).
std::optional<qint64> of(const QJsonValue &value);

// The same, or decimal text of one (spaces around it allowed, at most 16 characters).
std::optional<qint64> of_number_or_text(const QJsonValue &value);

} // namespace WholeNumber
