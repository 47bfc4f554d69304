/*
 * Checks who may contact whom, who may become friends and whose messages are filtered, with no
 * service or database running. Small helpers build a youth's or an adult's record in a chosen
 * room, and each data row pairs two of them with the three expected answers.
 */
#include "safety.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Lets Qt Test carry a record in a data column and fetch it back.
Q_DECLARE_METATYPE(Safety::Record)

// The pair rule on its own, one pair of records per row.
class TestSafety : public QObject {
    Q_OBJECT

private slots:
    void the_rule_follows_both_records_data();
    void the_rule_follows_both_records();
};

namespace {

// The key takes the chapter first, the helper last: room(u"youth"_s, 1, 2) is room 1 of chapter 2.
Live::RoomKey room(const QString &cohort, int number = 1, int chapter = 1)
{
    return {chapter, cohort, number};
}

// Stands in the default youth room, number 1 of chapter 1, unless told otherwise; std::nullopt
// means in no room.
Safety::Record young(std::optional<Live::RoomKey> where = room(u"youth"_s))
{
    return {1, true, false, where};
}

Safety::Record adult(std::optional<Live::RoomKey> where, bool teacher = false)
{
    return {2, false, teacher, where};
}

} // namespace

void TestSafety::the_rule_follows_both_records_data()
{
    QTest::addColumn<Safety::Record>("a");
    QTest::addColumn<Safety::Record>("b");
    QTest::addColumn<bool>("contact");
    QTest::addColumn<bool>("friends");
    QTest::addColumn<bool>("filtered");
    const auto youth_room = room(u"youth"_s), adult_room = room(u"adult"_s);
    QTest::newRow("two youths in a room") << young() << young() << true << true << true;
    QTest::newRow("two youths, one in no room")
        << young() << young(std::nullopt) << true << true << true;
    QTest::newRow("two adults in different rooms")
        << adult(adult_room) << adult(room(u"adult"_s, 3)) << true << true << false;
    QTest::newRow("a teacher in the youth's room")
        << adult(youth_room, true) << young() << true << false << true;
    QTest::newRow("the same, the youth first")
        << young() << adult(youth_room, true) << true << false << true;
    QTest::newRow("a teacher in another youth room")
        << adult(room(u"youth"_s, 2), true) << young() << false << false << true;
    // Band and number match and only the chapter differs, so comparing less than the whole key
    // would wrongly allow contact.
    QTest::newRow("a teacher in the same room of another chapter")
        << adult(room(u"youth"_s, 1, 2), true) << young() << false << false << true;
    QTest::newRow("a teacher in an adult room")
        << adult(adult_room, true) << young() << false << false << true;
    QTest::newRow("a teacher in no room")
        << adult(std::nullopt, true) << young() << false << false << true;
    QTest::newRow("a teacher with the youth in no room")
        << adult(youth_room, true) << young(std::nullopt) << false << false << true;
    QTest::newRow("an adult without the flag in a youth room")
        << adult(youth_room) << young() << false << false << true;
    // Neither is a youth, so they may be friends, but being in a youth room is enough to have
    // their messages filtered.
    QTest::newRow("a teacher and an adult in a youth room")
        << adult(youth_room, true) << adult(youth_room) << true << true << true;
}

// Catches a rule that trusts where a contact began, lets a teacher reach youths outside their
// room, or lets friendships cross the bands.
void TestSafety::the_rule_follows_both_records()
{
    QFETCH(Safety::Record, a);
    QFETCH(Safety::Record, b);
    QFETCH(bool, contact);
    QFETCH(bool, friends);
    QFETCH(bool, filtered);
    QCOMPARE(Safety::may_contact(a, b), contact);
    // Asked again with the records swapped, since the teacher may be on either side of a contact.
    QCOMPARE(Safety::may_contact(b, a), contact);
    QCOMPARE(Safety::may_befriend(a, b), friends);
    QCOMPARE(Safety::filtered(a, b), filtered);
    QCOMPARE(Safety::filtered(b, a), filtered);
}

QTEST_GUILESS_MAIN(TestSafety)
#include "tst_safety.moc"
