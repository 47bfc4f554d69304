#include "content/content.h"
#include "content/discovery_tables.h"

#include <QSet>
#include <QTest>

class TestDiscoveryTables : public QObject {
    Q_OBJECT

private slots:
    void choice_ids_data();
    void choice_ids();
    void object_ids_are_unique_within_a_venue();
    void object_venues_are_town_venues();
};

void TestDiscoveryTables::choice_ids_data()
{
    QTest::addColumn<QString>("quest");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("objects of the target")
        << u"apples"_qs << u"market"_qs
        << QStringList{u"red_apples"_qs, u"green_apples"_qs, u"bread"_qs};
    // The routes belong to the route quest at its stop only.
    QTest::newRow("routes at the stop")
        << u"park"_qs << u"bus"_qs << QStringList{u"route_8"_qs, u"route_12"_qs, u"route_21"_qs};
    QTest::newRow("route quest elsewhere")
        << u"park"_qs << u"cafe"_qs
        << QStringList{u"croissant"_qs, u"cream_cake"_qs, u"chocolate_cake"_qs};
    // A board replaces the objects of a target that has some.
    QTest::newRow("board over objects")
        << u"yk_owner"_qs << u"shambles_chocolate"_qs
        << QStringList{u"yk_oliver"_qs, u"yk_emily"_qs, u"yk_daisy"_qs};
    QTest::newRow("board in button order")
        << u"sb_departure"_qs << u"southbank_stop"_qs
        << QStringList{u"leave_1830"_qs, u"leave_1840"_qs, u"leave_1820"_qs};
    QTest::newRow("venue without objects") << u"rolls"_qs << u"station"_qs << QStringList{};
}

void TestDiscoveryTables::choice_ids()
{
    QFETCH(QString, quest);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    QCOMPARE(DiscoveryTables::choice_ids(quest, target), expected);
}

// Two objects with one id in a venue would make one of them unclickable on the quest screen.
void TestDiscoveryTables::object_ids_are_unique_within_a_venue()
{
    QSet<QString> seen;
    for (const DiscoveryObject &o : DiscoveryTables::objects()) {
        const QString key = o.venue + u'/' + o.id;
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
        QVERIFY2(o.rect.width() > 0 && o.rect.height() > 0, qPrintable(key));
    }
    QCOMPARE(seen.size(), 46);
}

// A misspelt venue id would leave its interior without objects.
void TestDiscoveryTables::object_venues_are_town_venues()
{
    for (const QString &venue : DiscoveryTables::object_venues())
        QVERIFY2(Content::find_venue(venue) != nullptr, qPrintable(venue));
    QCOMPARE(DiscoveryTables::object_venues().size(), 16);
}

QTEST_GUILESS_MAIN(TestDiscoveryTables)
#include "tst_discovery_tables.moc"
