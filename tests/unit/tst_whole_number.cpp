#include "platform/whole_number.h"

#include <QJsonValue>
#include <QTest>

#include <optional>

using Whole = std::optional<qint64>;
Q_DECLARE_METATYPE(Whole)

class TestWholeNumber : public QObject {
    Q_OBJECT

private slots:
    // Catches a reader that rounds a fraction into some other player's id, lets a value past
    // 2^53 through (where neighbouring ids fold into one double), takes a negative number, or
    // reads text where only a number is allowed; and, where text is allowed, one that refuses
    // the decimal text a service may send for ids beyond 32 bits.
    void only_exact_whole_numbers_are_read_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<Whole>("number");
        QTest::addColumn<Whole>("number_or_text");
        const Whole none;
        QTest::newRow("zero") << QJsonValue(0) << Whole(0) << Whole(0);
        QTest::newRow("past 32 bits")
            << QJsonValue(5000000000.0) << Whole(5000000000) << Whole(5000000000);
        QTest::newRow("2^53") << QJsonValue(9007199254740992.0) << Whole(9007199254740992)
                              << Whole(9007199254740992);
        QTest::newRow("past 2^53") << QJsonValue(9007199254740994.0) << none << none;
        QTest::newRow("fraction") << QJsonValue(9.5) << none << none;
        QTest::newRow("negative") << QJsonValue(-3) << none << none;
        QTest::newRow("infinite") << QJsonValue(qInf()) << none << none;
        QTest::newRow("true") << QJsonValue(true) << none << none;
        QTest::newRow("null") << QJsonValue() << none << none;
        QTest::newRow("decimal text")
            << QJsonValue(u" 5000000000 "_qs) << none << Whole(5000000000);
        QTest::newRow("text past 2^53") << QJsonValue(u"9007199254740993"_qs) << none << none;
        QTest::newRow("negative text") << QJsonValue(u"-3"_qs) << none << none;
        QTest::newRow("text with letters") << QJsonValue(u"12ab"_qs) << none << none;
        QTest::newRow("text with a fraction") << QJsonValue(u"1.5"_qs) << none << none;
        QTest::newRow("empty text") << QJsonValue(u""_qs) << none << none;
        QTest::newRow("text past 16 characters")
            << QJsonValue(u"00000000000000001"_qs) << none << none;
    }
    void only_exact_whole_numbers_are_read()
    {
        QFETCH(QJsonValue, value);
        QFETCH(Whole, number);
        QFETCH(Whole, number_or_text);
        QCOMPARE(WholeNumber::of(value), number);
        QCOMPARE(WholeNumber::of_number_or_text(value), number_or_text);
    }
};

QTEST_GUILESS_MAIN(TestWholeNumber)
#include "tst_whole_number.moc"
