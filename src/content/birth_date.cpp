/*
 * Checks birth dates by shape and calendar, then counts whole years from the digits at fixed
 * positions. valid() guards age(), and same_band() builds on age() to compare against the adult
 * limit of the avatar catalog.
 */
#include "birth_date.h"

#include "avatars.h"

#include <QDate>

namespace {

bool leap(int year)
{
    // Century years need the 400 rule: 1900 is no leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The number written at `from` … `from + length`, or 0 when a position is no ASCII digit.
int digits(const QString &text, int from, int length)
{
    int value = 0;
    // The second condition ends the loop at the end of a short text, keeping the value read so
    // far.
    for (int i = from; i < from + length && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool has_form(const QString &value)
{
    if (value.size() != 10 || value.at(4) != u'-' || value.at(7) != u'-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = value.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

int BirthDate::days_in_month(int year, int month)
{
    switch (month) {
    case 2:
        return leap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    // Also reached by month numbers outside 1 to 12, so valid() tests the month before it asks for
    // the length.
    default:
        return 31;
    }
}

bool BirthDate::valid(const QString &value)
{
    if (!has_form(value))
        return false;
    const int year = digits(value, 0, 4), month = digits(value, 5, 2), day = digits(value, 8, 2);
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

int BirthDate::age(const QString &value, const QString &today)
{
    if (!valid(value))
        return -1;
    int year, month, day;
    if (today.isEmpty()) {
        const QDate now = QDate::currentDate();
        year = now.year();
        month = now.month();
        day = now.day();
    } else {
        year = digits(today, 0, 4);
        month = digits(today, 5, 2);
        day = digits(today, 8, 2);
    }
    const int born_year = digits(value, 0, 4), born_month = digits(value, 5, 2),
              born_day = digits(value, 8, 2);
    int years = year - born_year;
    // The birthday has not come yet this year: born 2010-06-15, on 2024-06-14 gives 14 - 1 = 13, a
    // day later 14.
    if (month < born_month || (month == born_month && day < born_day))
        --years;
    return years;
}

bool BirthDate::same_band(const QString &value, int declared_age, const QString &today)
{
    const int years = age(value, today);
    // Covers both an invalid date (-1) and one in the future, whose count is below zero.
    if (years < 0)
        return false;
    return (years >= Avatars::ADULT_AGE) == (declared_age >= Avatars::ADULT_AGE);
}
