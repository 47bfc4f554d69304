#include "distribution/modules.h"
#include "fixture_server.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_packs.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray course_json(const QString &pair, const QString &origin)
{
    return QJsonDocument(QJsonObject{{u"pair"_qs, pair}, {u"origin"_qs, origin}, {u"learning"_qs, u"tr"_qs}})
        .toJson(QJsonDocument::Compact);
}

// The origin marker of the course that is mounted for `pair`.
QString mounted_origin(const QString &pair)
{
    QFile file(u":/modules/"_qs + pair + u"/course.json"_qs);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(u"origin").toString();
}

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

// Each case uses its own pair name: a mounted pack stays mounted for the life of the process.
class TestModules : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void catalog_without_the_pair_keeps_the_selection();
    void damaged_catalog_reads_as_empty();
    void stale_installed_copy_is_refreshed_from_the_shipped_one();
    void native_with_wrong_digest_falls_back_to_installed();
    void native_wins_when_both_match();
    void course_for_another_pair_gives_an_empty_course();
    void install_data();
    void install();

private:
    void use_catalog(const QByteArray &catalog);
    std::unique_ptr<QTemporaryDir> dir;
};

void TestModules::init()
{
    dir = std::make_unique<QTemporaryDir>();
    Paths::set_user_data_dir(dir->filePath(u"userdata"_qs));
    Modules::set_shipped_dir(dir->filePath(u"shipped"_qs));
    Modules::set_native_dir(dir->filePath(u"native"_qs));
    Modules::selected_pair = u"es-tr"_qs;
}

void TestModules::cleanup()
{
    Modules::set_catalog_file({});
    Modules::set_shipped_dir({});
    Modules::set_native_dir({});
    Modules::forget_courses();
    Modules::selected_pair = u"es-tr"_qs;
}

void TestModules::use_catalog(const QByteArray &catalog)
{
    const QString path = dir->filePath(u"catalog.json"_qs);
    write(path, catalog);
    Modules::set_catalog_file(path);
}

void TestModules::catalog_without_the_pair_keeps_the_selection()
{
    const QString pack = TestPacks::build(dir->filePath(u"shipped"_qs), u"aa-tr.rcc"_qs, u"aa-tr"_qs, course_json(u"aa-tr"_qs, u"shipped"_qs));
    use_catalog(TestPacks::catalog_for(u"bb-tr"_qs, pack, {}));
    QVERIFY(!Modules::mount(u"aa-tr"_qs));
    QCOMPARE(Modules::selected_pair, u"es-tr"_qs);
}

void TestModules::damaged_catalog_reads_as_empty()
{
    for (const QByteArray &damaged : {QByteArray("{\"es-tr\": {\"sha256\": "), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
        use_catalog(damaged);
        QVERIFY(Modules::catalog().isEmpty());
        QVERIFY(!Modules::mount(u"cc-tr"_qs));
    }
    // An entry without a numeric size is treated as missing.
    use_catalog(R"({"cc-tr": {"sha256": "00", "url": "x", "bytes": "12"}})");
    QVERIFY(!Modules::mount(u"cc-tr"_qs));
}

void TestModules::stale_installed_copy_is_refreshed_from_the_shipped_one()
{
    const QString pair = u"dd-tr"_qs;
    const QString shipped = TestPacks::build(dir->filePath(u"shipped"_qs), pair + u".rcc"_qs, pair, course_json(pair, u"fresh"_qs));
    use_catalog(TestPacks::catalog_for(pair, shipped, {}));
    // Another running game may have the stale copy mounted, that is mapped into its memory: the
    // refresh must replace the file, not rewrite it in place (reading the mapping past the new
    // end would kill that game with a bus error).
    const QByteArray stale(256 * 1024, 's');
    write(Modules::installed_path(pair), stale);
    QFile mapped(Modules::installed_path(pair));
    QVERIFY(mapped.open(QIODevice::ReadOnly));
    const uchar *view = mapped.map(0, stale.size());
    QVERIFY(view);
    QVERIFY(Modules::mount(pair));
    QCOMPARE(mounted_origin(pair), u"fresh"_qs);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), stale.size()), stale);
    QFile installed(Modules::installed_path(pair));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QFile original(shipped);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), original.readAll());
}

void TestModules::native_with_wrong_digest_falls_back_to_installed()
{
    const QString pair = u"ee-tr"_qs;
    const QString good = TestPacks::build(dir->filePath(u"userdata/modules"_qs), pair + u".rcc"_qs, pair, course_json(pair, u"installed"_qs));
    TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair, course_json(pair, u"native-tampered"_qs));
    use_catalog(TestPacks::catalog_for(pair, good, {}));
    QVERIFY(Modules::mount(pair));
    QCOMPARE(mounted_origin(pair), u"installed"_qs);
    QCOMPARE(Modules::mounted_file(pair), Modules::installed_path(pair));
}

void TestModules::native_wins_when_both_match()
{
    const QString pair = u"ff-tr"_qs;
    const QByteArray course = course_json(pair, u"same"_qs);
    const QString installed = TestPacks::build(dir->filePath(u"userdata/modules"_qs), pair + u".rcc"_qs, pair, course);
    const QString native = dir->filePath(u"native/"_qs) + pair + u".rcc"_qs;
    QDir().mkpath(dir->filePath(u"native"_qs));
    QVERIFY(QFile::copy(installed, native));
    use_catalog(TestPacks::catalog_for(pair, native, {}));
    QCOMPARE(Files::sha256_file(installed), Files::sha256_file(native));
    QVERIFY(Modules::mount(pair));
    QCOMPARE(Modules::mounted_file(pair), native);
}

void TestModules::course_for_another_pair_gives_an_empty_course()
{
    const QString pair = u"gg-tr"_qs;
    const QString pack = TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair, course_json(u"es-tr"_qs, u"wrong"_qs));
    use_catalog(TestPacks::catalog_for(pair, pack, {}));
    QVERIFY(Modules::mount(pair));
    QVERIFY(Modules::data().isEmpty());
    QVERIFY(Modules::data().isEmpty());

    // A damaged course file reads as an empty course too.
    const QString broken = u"gh-tr"_qs;
    const QString damaged = TestPacks::build(dir->filePath(u"native"_qs), broken + u".rcc"_qs, broken, "{\"pair\": \"gh-tr\", \"lessons\": {");
    use_catalog(TestPacks::catalog_for(broken, damaged, {}));
    QVERIFY(Modules::mount(broken));
    QVERIFY(Modules::data().isEmpty());
}

void TestModules::install_data()
{
    QTest::addColumn<QString>("url_path");   // where the catalog says the pack is
    QTest::addColumn<QString>("serve_path"); // where the server has it ("" = nowhere)
    QTest::addColumn<QString>("served");     // "good", "tampered" or "oversized"
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("requested");
    QTest::newRow("good download") << u"/kolvey/modules/p1.rcc"_qs << u"/kolvey/modules/p1.rcc"_qs << u"good"_qs << true << true;
    QTest::newRow("digest mismatch") << u"/kolvey/modules/p2.rcc"_qs << u"/kolvey/modules/p2.rcc"_qs << u"tampered"_qs << false << true;
    QTest::newRow("over the limit") << u"/kolvey/modules/p3.rcc"_qs << u"/kolvey/modules/p3.rcc"_qs << u"oversized"_qs << false << true;
    QTest::newRow("not found") << u"/kolvey/modules/p4.rcc"_qs << QString() << u"good"_qs << false << true;
    QTest::newRow("outside the module path") << u"/kolvey/other/p5.rcc"_qs << u"/kolvey/other/p5.rcc"_qs << u"good"_qs << false << false;
    QTest::newRow("climbing out of it") << u"/kolvey/modules/../p6.rcc"_qs << u"/p6.rcc"_qs << u"good"_qs << false << false;
    QTest::newRow("climbing out, encoded") << u"/kolvey/modules/%2e%2e/p7.rcc"_qs << u"/p7.rcc"_qs << u"good"_qs << false << false;
}

void TestModules::install()
{
    QFETCH(QString, url_path);
    QFETCH(QString, serve_path);
    QFETCH(QString, served);
    QFETCH(bool, installed);
    QFETCH(bool, requested);

    static int counter = 0;
    const QString pair = u"in%1-tr"_qs.arg(++counter);
    const QString pack = TestPacks::build(dir->filePath(u"server"_qs), u"pack.rcc"_qs, pair, course_json(pair, u"downloaded"_qs));
    QFile f(pack);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray body = f.readAll();
    if (served == u"tampered")
        body[body.size() / 2] = char(body[body.size() / 2] ^ 0x5a);
    else if (served == u"oversized")
        body += QByteArray(4096, 'x');

    FixtureServer server;
    if (!serve_path.isEmpty())
        server.serve(serve_path, body);
    Features::set_service_origin(server.origin());
    use_catalog(TestPacks::catalog_for(pair, pack, server.origin() + url_path));
    // An older installed copy must survive every failed attempt.
    write(Modules::installed_path(pair), "previous copy");

    QObject host;
    const bool ok = QCoro::waitFor(Modules::install(&host, pair));
    QCOMPARE(ok, installed);
    QCOMPARE(!server.requests().isEmpty(), requested);
    QFile after(Modules::installed_path(pair));
    QVERIFY(after.open(QIODevice::ReadOnly));
    if (installed)
        QCOMPARE(mounted_origin(pair), u"downloaded"_qs);
    else
        QCOMPARE(after.readAll(), QByteArray("previous copy"));
    QVERIFY(!QFile::exists(dir->filePath(u"userdata/modules/"_qs + pair + u".download"_qs)));
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
