#include "content/discovery.h"
#include "distribution/modules.h"
#include "platform/paths.h"
#include "profile/profile.h"

#include <QResource>
#include <QTemporaryDir>
#include <QTest>

// The quest catalog over the shipped course: where each quest takes place for a player, the
// recordings it names, and that every quest can be finished with what its target offers.
class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void location_follows_the_state_data();
    void location_follows_the_state();
    void every_quest_can_be_finished_at_its_target();
    void quests_come_in_the_course_order();
    void recordings_data();
    void recordings();
    void title_in_the_interface_language();

private:
    QTemporaryDir user_data;
};

void TestDiscovery::initTestCase()
{
    QVERIFY(QResource::registerResource(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-app.rcc")));
    Paths::set_user_data_dir(user_data.path());
    Modules::set_native_dir(QStringLiteral(KOLVEY_BUILD_DIR "/modules"));
    QVERIFY(Modules::mount());
}

void TestDiscovery::location_follows_the_state_data()
{
    QTest::addColumn<QString>("quest");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    // A delivery goes back to its giver once picked up; a one-stage quest never does.
    QTest::newRow("delivery offered") << u"apples"_qs << 0 << u"salon"_qs;
    QTest::newRow("delivery accepted") << u"apples"_qs << 1 << u"market"_qs;
    QTest::newRow("delivery carried") << u"apples"_qs << 2 << u"salon"_qs;
    QTest::newRow("delivery finished") << u"apples"_qs << 3 << u"market"_qs;
    QTest::newRow("kind deliver carried") << u"rolls"_qs << 2 << u"florist"_qs;
    QTest::newRow("one-stage offered") << u"cake"_qs << 0 << u"market"_qs;
    QTest::newRow("one-stage accepted") << u"cake"_qs << 1 << u"cafe"_qs;
    // The route quest is two-stage but its second stage is the bus trip from the stop.
    QTest::newRow("route quest on its trip") << u"park"_qs << 2 << u"bus"_qs;
    QTest::newRow("board quest accepted") << u"yk_owner"_qs << 1 << u"shambles_chocolate"_qs;
}

// Catches a location that ignores the state or treats "park" like a delivery.
void TestDiscovery::location_follows_the_state()
{
    QFETCH(QString, quest);
    QFETCH(int, state);
    QFETCH(QString, expected);
    Profile profile(user_data.filePath(u"p.json"_qs));
    if (state > 0)
        profile.discovery[quest] = state;
    QCOMPARE(Discovery::state(profile, quest), state);
    QCOMPARE(Discovery::location(profile, quest), expected);
}

// Catches a quest whose right object, route or entry is not among the choices its target shows,
// or whose board has no text for an entry: such a quest could never be finished.
void TestDiscovery::every_quest_can_be_finished_at_its_target()
{
    const QStringList ids = Discovery::ids();
    QCOMPARE(ids.size(), 27);
    for (const QString &id : ids) {
        const QJsonObject record = Discovery::task(id);
        const QString target = record.value(u"target").toString();
        const QStringList choices = DiscoveryTables::choice_ids(id, target);
        const QString right = record.value(u"object").toString();
        QVERIFY2(choices.contains(right), qPrintable(id));
        QVERIFY2(Discovery::right_choice(id, right), qPrintable(id));
        QVERIFY2(Discovery::points(id) > 0, qPrintable(id));
        if (DiscoveryTables::has_board(id)) {
            const QJsonObject board = record.value(u"board").toObject();
            for (const QString &entry : choices)
                QVERIFY2(!board.value(entry).toString().isEmpty(), qPrintable(id + u'/' + entry));
        }
        // Outside chapter 1 a quest without a kind could never be finished.
        if (Discovery::quest_chapter(id) > 1)
            QVERIFY2(!Discovery::quest_kind(id).isEmpty(), qPrintable(id));
    }
    QVERIFY(!Discovery::right_choice(u"apples"_qs, u"green_apples"_qs));
    QVERIFY(!Discovery::right_choice(u"no_such_quest"_qs, QString()));
}

// The quest list and the keepers' quest buttons follow the order of the course's table, which
// is not alphabetical. Catches ids taken from the sorted keys of the parsed object.
void TestDiscovery::quests_come_in_the_course_order()
{
    const QStringList ids = Discovery::ids();
    QCOMPARE(ids.mid(0, 3), (QStringList{u"apples"_qs, u"cake"_qs, u"park"_qs}));
    QStringList chapter_two;
    for (const QString &id : ids)
        if (Discovery::quest_chapter(id) == 2)
            chapter_two << id;
    QCOMPARE(chapter_two,
             (QStringList{u"rolls"_qs, u"city_map"_qs, u"tulips"_qs, u"museum_platform"_qs}));
}

void TestDiscovery::recordings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("offer") << Discovery::clip(u"cake"_qs, u"offer"_qs)
                           << u"modules/es-tr/speech/discovery_cake_offer.mp3"_qs;
    // An even avatar id is a female voice, an odd one a male voice.
    QTest::newRow("accept, even avatar")
        << Discovery::answer(u"accept"_qs, 4)
        << u"modules/es-tr/speech/discovery_accept_answer_female.mp3"_qs;
    QTest::newRow("quest, odd avatar") << Discovery::answer(u"park"_qs, 3)
                                       << u"modules/es-tr/speech/discovery_park_answer_male.mp3"_qs;
}

// Catches a recording name that swaps its parts or the voice.
void TestDiscovery::recordings()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path, expected);
}

// Catches a title read from the wrong language key.
void TestDiscovery::title_in_the_interface_language()
{
    QCOMPARE(Discovery::title(u"apples"_qs, u"es"_qs), u"Manzanas rojas"_qs);
    QCOMPARE(Discovery::title(u"apples"_qs, u"tr"_qs), u"Kırmızı elmalar"_qs);
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
