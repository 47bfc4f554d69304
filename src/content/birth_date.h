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
    // True when a stored birth date still gives the avatar band that `declared_age` chose: the
    // date is valid, not in the future, and the 18th birthday has not passed since (nor was it
    // ahead of a date that already gave an adult). A false answer asks for the date again.
    static bool same_band(const QString &value, int declared_age, const QString &today = QString());
};
