/*
 * Checks the calendar rules behind a birth date written as yyyy-MM-dd: month lengths, the accepted
 * form, the age in full years, and whether a stored date still falls on the same side of 18 as a
 * declared age. Most tests pass in a fixed "today", so their results do not depend on the day they
 * run; one reads the real clock to cover the call without it. Tables come from the slots ending in
 * _data.
 */
#include "content/birth_date.h"

#include <QDate>
#include <QTest>

class TestBirthDate : public QObject {
    Q_OBJECT

private slots:
    void days_in_month_data();
    void days_in_month();
    void valid_data();
    void valid();
    void age_data();
    void age();
    void age_without_today_uses_the_local_date();
    void same_band_data();
    void same_band();
};

void TestBirthDate::days_in_month_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("leap by 4") << 2024 << 2 << 29;
    QTest::newRow("not leap by 100") << 1900 << 2 << 28;
    QTest::newRow("leap by 400") << 2000 << 2 << 29;
    QTest::newRow("common february") << 2023 << 2 << 28;
    QTest::newRow("april") << 2023 << 4 << 30;
    QTest::newRow("november") << 2023 << 11 << 30;
    QTest::newRow("december") << 2023 << 12 << 31;
    // A month out of range gives 31 rather than an error, so the result says nothing about whether
    // the month exists.
    QTest::newRow("month 0") << 2023 << 0 << 31;
    QTest::newRow("month 13") << 2023 << 13 << 31;
}

void TestBirthDate::days_in_month()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QCOMPARE(BirthDate::days_in_month(year, month), days);
}

void TestBirthDate::valid_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("leap day 2000") << u"2000-02-29"_qs << true;
    QTest::newRow("leap day 2024") << u"2024-02-29"_qs << true;
    QTest::newRow("1900 not leap") << u"1900-02-29"_qs << false;
    QTest::newRow("2023 not leap") << u"2023-02-29"_qs << false;
    QTest::newRow("year below 1900") << u"1899-12-31"_qs << false;
    QTest::newRow("first valid day") << u"1900-01-01"_qs << true;
    // Validity covers form and calendar only, not the clock; a date still to come is turned down
    // later, by same_band.
    QTest::newRow("future is valid") << u"2999-12-31"_qs << true;
    QTest::newRow("short month") << u"2010-1-05"_qs << false;
    // The month needs a check of its own: days_in_month answers 31 for month 13, so day 01 would
    // pass on the day count alone.
    QTest::newRow("month 13") << u"2010-13-01"_qs << false;
    QTest::newRow("month 00") << u"2010-00-10"_qs << false;
    QTest::newRow("day 00") << u"2010-01-00"_qs << false;
    QTest::newRow("april 31") << u"2010-04-31"_qs << false;
    QTest::newRow("slashes") << u"2010/01/05"_qs << false;
    QTest::newRow("trailing space") << u"2010-01-05 "_qs << false;
    QTest::newRow("leading text") << u"x2010-01-05"_qs << false;
    // Digits of other scripts are digits to QChar but not to the form.
    QTest::newRow("arabic-indic digits") << u"٢٠١٠-01-05"_qs << false;
    QTest::newRow("fullwidth digits") << u"２０１０-01-05"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TestBirthDate::valid()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    QCOMPARE(BirthDate::valid(value), expected);
}

void TestBirthDate::age_data()
{
    QTest::addColumn<QString>("born");
    QTest::addColumn<QString>("today");
    QTest::addColumn<int>("expected");
    QTest::newRow("day before birthday") << u"2010-06-15"_qs << u"2024-06-14"_qs << 13;
    QTest::newRow("on the birthday") << u"2010-06-15"_qs << u"2024-06-15"_qs << 14;
    QTest::newRow("month before") << u"2010-06-15"_qs << u"2024-05-30"_qs << 13;
    // 2026 has no 29 February. On the 28th the birthday is still ahead, so 2026 - 2008 = 18 drops
    // to 17; it counts as reached on 1 March.
    QTest::newRow("leap born, 28 feb") << u"2008-02-29"_qs << u"2026-02-28"_qs << 17;
    QTest::newRow("leap born, 1 mar") << u"2008-02-29"_qs << u"2026-03-01"_qs << 18;
    QTest::newRow("born today") << u"2024-03-10"_qs << u"2024-03-10"_qs << 0;
    // A birth in the future gives a negative age, 2024 - 2030 = -6, and an invalid date gives -1,
    // so callers must handle results below zero.
    QTest::newRow("future birth") << u"2030-01-01"_qs << u"2024-03-10"_qs << -6;
    QTest::newRow("invalid birth") << u"2023-02-29"_qs << u"2024-03-10"_qs << -1;
}

void TestBirthDate::age()
{
    QFETCH(QString, born);
    QFETCH(QString, today);
    QFETCH(int, expected);
    QCOMPARE(BirthDate::age(born, today), expected);
}

void TestBirthDate::age_without_today_uses_the_local_date()
{
    const QDate now = QDate::currentDate();
    // A birthday on 1 January has already come on any day of the year, so the age is exactly 20
    // whenever the test runs.
    const QString born = QDate(now.year() - 20, 1, 1).toString(u"yyyy-MM-dd"_qs);
    QCOMPARE(BirthDate::age(born), 20);
}

// A stored date spares the player the gate only while it gives the band chosen with it; a
// birthday that crosses 18, a future or damaged date, or no date asks again.
void TestBirthDate::same_band_data()
{
    QTest::addColumn<QString>("born");
    QTest::addColumn<int>("declared");
    QTest::addColumn<bool>("expected");
    // Must stay equal to the date written out in same_band(): the expected results of the rows
    // below are worked out from it.
    const QString today = u"2027-01-05"_qs;
    QTest::newRow("adult stays adult") << u"1990-06-01"_qs << 36 << true;
    // The ages differ, 12 now against 11 declared, but both are below 18, and only the band
    // counts.
    QTest::newRow("youth a year older") << u"2015-01-01"_qs << 11 << true;
    QTest::newRow("eighteenth birthday today") << u"2009-01-05"_qs << 17 << false;
    QTest::newRow("eighteenth birthday tomorrow") << u"2009-01-06"_qs << 17 << true;
    QTest::newRow("adult age with a youth's date") << u"2015-01-01"_qs << 30 << false;
    QTest::newRow("born today") << today << 0 << true;
    // The age comes out as 2027 - 2030 = -3, which is below 18 like the declared 0. Comparing
    // bands alone would accept it, so a negative age has to be refused separately.
    QTest::newRow("future date") << u"2030-01-01"_qs << 0 << false;
    QTest::newRow("no date") << QString() << 30 << false;
    // An invalid date has age -1, which would likewise pass for a youth next to the declared 16.
    QTest::newRow("damaged date") << u"2010-13-01"_qs << 16 << false;
}

void TestBirthDate::same_band()
{
    QFETCH(QString, born);
    QFETCH(int, declared);
    QFETCH(bool, expected);
    QCOMPARE(BirthDate::same_band(born, declared, u"2027-01-05"_qs), expected);
}

QTEST_GUILESS_MAIN(TestBirthDate)
#include "tst_birth_date.moc"
