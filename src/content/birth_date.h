#pragma once

#include <QString>

// Birth dates as "YYYY-MM-DD" texts: validation and the age in whole years. "Today" is a
// parameter wherever the answer depends on it, so callers (and tests) can pass another day.
class BirthDate {
public:
    static int days_in_month(int year, int month);
    // Exactly four ASCII digits, "-", two digits, "-", two digits; year 1900 or later, a real
    // month and a day that exists in it. Future dates are valid here.
    static bool valid(const QString &value);
    // Whole years from `value` to `today` ("YYYY-MM-DD", read by position and not validated;
    // "" means the device's local date), or −1 when `value` is not valid.
    static int age(const QString &value, const QString &today = QString());
};
