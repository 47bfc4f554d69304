#include "content/content.h"
#include "content/discovery.h"
#include "content/json_order.h"
#include "distribution/modules.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "profile/profile_course.h"
#include "test_packs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A course whose quests and lessons are written in an order that is neither sorted nor the
// built-in venue table's: "çay" is defined first by the café, which the table lists after the
// market.
const QByteArray COURSE = R"({
  "pair": "xo-tr", "learning": "tr",
  "lessons": {
    "cafe": [{"say": "Çay?", "words": {"çay": "té del café"}}],
    "market": [{"say": "Elma!", "words": {"çay": "té del mercado", "elma": "manzana"}}]
  },
  "quests": {
    "zeta": {"points": 5, "source": "cafe", "target": "market"},
    "alpha": {"points": 7, "source": "market", "target": "cafe"},
    "mid": {"points": 1, "source": "cafe", "target": "market"}
  },
  "words": []
})";

} // namespace

class TestCourseOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keys_in_file_order_data();
    void keys_in_file_order();
    void ordered_keys_put_unlisted_keys_last();
    void the_mounted_course_keeps_its_file_order();

private:
    QTemporaryDir dir;
};

void TestCourseOrder::initTestCase()
{
    Paths::set_user_data_dir(dir.filePath(u"userdata"_qs));
    Modules::set_native_dir(dir.filePath(u"native"_qs));
    const QString pack =
        TestPacks::build(dir.filePath(u"native"_qs), u"xo-tr.rcc"_qs, u"xo-tr"_qs, COURSE);
    QVERIFY(!pack.isEmpty());
    const QString catalog = dir.filePath(u"catalog.json"_qs);
    QFile out(catalog);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(TestPacks::catalog_for(u"xo-tr"_qs, pack, u"https://example.invalid/xo-tr.rcc"_qs));
    out.close();
    Modules::set_catalog_file(catalog);
    QVERIFY(Modules::mount(u"xo-tr"_qs));
    ProfileCourse::forget_current();
}

void TestCourseOrder::cleanupTestCase()
{
    Modules::set_catalog_file({});
    Modules::set_native_dir({});
    Modules::forget_courses();
    ProfileCourse::forget_current();
}

void TestCourseOrder::keys_in_file_order_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("root") << QByteArray(R"({"b":1,"a":2,"c":3})") << QStringList{}
                          << QStringList{"b", "a", "c"};
    // The member is found after values of every kind, nested ones with look-alike keys among them.
    QTest::newRow("after other values")
        << QByteArray(R"({"n": -1.5e3, "t": true, "s": "x\"}{", "arr": [{"quests": 1}, [], "]"],
                          "o": {"quests": {"no": 1}}, "quests": {"z": {"k": [1, {"y": 2}]}, "y": null}})")
        << QStringList{"quests"} << QStringList{"z", "y"};
    QTest::newRow("deeper path") << QByteArray(R"({"a": {"b": {"d": 1, "c": 2}}})")
                                 << QStringList{"a", "b"} << QStringList{"d", "c"};
    QTest::newRow("escaped keys") << QByteArray(
                                         R"({"q": {"\u00e7ay": 1, "a\\b": 2, "\ud83d\ude00": 3}})")
                                  << QStringList{"q"}
                                  << QStringList{u"çay"_qs, u"a\\b"_qs, u"😀"_qs};
    QTest::newRow("a repeated key keeps its first place")
        << QByteArray(R"({"q": {"b": 1, "a": 2, "b": 3}})") << QStringList{"q"}
        << QStringList{"b", "a"};
    QTest::newRow("empty object") << QByteArray(R"({"q": {}})") << QStringList{"q"}
                                  << QStringList{};
    QTest::newRow("member missing")
        << QByteArray(R"({"p": {"a": 1}})") << QStringList{"q"} << QStringList{};
    QTest::newRow("member not an object")
        << QByteArray(R"({"q": ["a", "b"]})") << QStringList{"q"} << QStringList{};
    QTest::newRow("cut off") << QByteArray(R"({"q": {"a": 1, "b": )") << QStringList{"q"}
                             << QStringList{};
    QTest::newRow("not JSON") << QByteArray("\xff\xfe{") << QStringList{} << QStringList{};
    QTest::newRow("empty text") << QByteArray() << QStringList{"q"} << QStringList{};
}

// Catches a reader that loses its place in strings holding brackets or quotes, in nested values,
// or in escaped keys, and one that returns a partial list for a damaged text.
void TestCourseOrder::keys_in_file_order()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, path);
    QFETCH(QStringList, expected);
    QCOMPARE(JsonOrder::keys(json, path), expected);
}

void TestCourseOrder::ordered_keys_put_unlisted_keys_last()
{
    const QJsonObject object{{u"a"_qs, 1}, {u"b"_qs, 2}, {u"c"_qs, 3}, {u"d"_qs, 4}};
    QCOMPARE(JsonOrder::ordered_keys(object, {u"c"_qs, u"gone"_qs, u"a"_qs, u"c"_qs}),
             (QStringList{u"c"_qs, u"a"_qs, u"b"_qs, u"d"_qs}));
}

// The quest table, the quests a profile restores and the glossary follow the course file, not
// sorted keys or the built-in venue table. Catches the quest list coming out alphabetically and
// the glossary giving a word the meaning of a later venue.
void TestCourseOrder::the_mounted_course_keeps_its_file_order()
{
    const QStringList file_order{u"zeta"_qs, u"alpha"_qs, u"mid"_qs};
    QCOMPARE(Content::course_order(u"quests"_qs), file_order);
    QCOMPARE(Content::course_order(u"lessons"_qs), (QStringList{u"cafe"_qs, u"market"_qs}));
    QCOMPARE(Discovery::ids(), file_order);
    QCOMPARE(ProfileCourse::current()->quest_ids, file_order);
    QCOMPARE(Content::vocabulary(u"tr"_qs).value(u"çay"_qs), u"té del café"_qs);
    QCOMPARE(Content::vocabulary(u"tr"_qs).value(u"elma"_qs), u"manzana"_qs);

    // Rewards come back in table order, whatever order the file keeps them in.
    const QString path = dir.filePath(u"profile.json"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"schema": 1, "discovery": {"alpha": 3, "mid": 3, "zeta": 3},
                   "discovery_rewards": ["mid", "alpha", "zeta"]})");
    file.close();
    Profile p(path);
    QVERIFY(p.restore());
    QCOMPARE(p.discovery_rewards, file_order);
}

QTEST_GUILESS_MAIN(TestCourseOrder)
#include "tst_course_order.moc"
