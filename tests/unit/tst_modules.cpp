#include "distribution/modules.h"
#include "fixture_server.h"
#include "hostile_server.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_packs.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray course_json(const QString &pair, const QString &origin)
{
    return QJsonDocument(
               QJsonObject{{u"pair"_qs, pair}, {u"origin"_qs, origin}, {u"learning"_qs, u"tr"_qs}})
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

Q_DECLARE_METATYPE(HostileServer::Mode)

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
    void special_files_are_never_read_data();
    void special_files_are_never_read();
    void catalog_size_must_be_a_pack_size_data();
    void catalog_size_must_be_a_pack_size();
    void hostile_download_fails_data();
    void hostile_download_fails();
    void leftover_download_is_removed_at_start();
    void a_running_copy_keeps_its_mounted_pack();
    void remembered_digest_follows_every_change_data();
    void remembered_digest_follows_every_change();
    void fresh_file_is_not_remembered();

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
    const QString pack = TestPacks::build(dir->filePath(u"shipped"_qs), u"aa-tr.rcc"_qs,
                                          u"aa-tr"_qs, course_json(u"aa-tr"_qs, u"shipped"_qs));
    use_catalog(TestPacks::catalog_for(u"bb-tr"_qs, pack, {}));
    QVERIFY(!Modules::mount(u"aa-tr"_qs));
    QCOMPARE(Modules::selected_pair, u"es-tr"_qs);
}

void TestModules::damaged_catalog_reads_as_empty()
{
    for (const QByteArray &damaged :
         {QByteArray("{\"es-tr\": {\"sha256\": "), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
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
    const QString shipped = TestPacks::build(dir->filePath(u"shipped"_qs), pair + u".rcc"_qs, pair,
                                             course_json(pair, u"fresh"_qs));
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
    const QString good = TestPacks::build(dir->filePath(u"userdata/modules"_qs), pair + u".rcc"_qs,
                                          pair, course_json(pair, u"installed"_qs));
    TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair,
                     course_json(pair, u"native-tampered"_qs));
    use_catalog(TestPacks::catalog_for(pair, good, {}));
    QVERIFY(Modules::mount(pair));
    QCOMPARE(mounted_origin(pair), u"installed"_qs);
    QCOMPARE(Modules::mounted_file(pair), Modules::installed_path(pair));
}

void TestModules::native_wins_when_both_match()
{
    const QString pair = u"ff-tr"_qs;
    const QByteArray course = course_json(pair, u"same"_qs);
    const QString installed =
        TestPacks::build(dir->filePath(u"userdata/modules"_qs), pair + u".rcc"_qs, pair, course);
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
    const QString pack = TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair,
                                          course_json(u"es-tr"_qs, u"wrong"_qs));
    use_catalog(TestPacks::catalog_for(pair, pack, {}));
    QVERIFY(Modules::mount(pair));
    QVERIFY(Modules::data().isEmpty());
    QVERIFY(Modules::data().isEmpty());

    // A damaged course file reads as an empty course too.
    const QString broken = u"gh-tr"_qs;
    const QString damaged = TestPacks::build(dir->filePath(u"native"_qs), broken + u".rcc"_qs,
                                             broken, "{\"pair\": \"gh-tr\", \"lessons\": {");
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
    QTest::newRow("good download") << u"/kolvey/modules/p1.rcc"_qs << u"/kolvey/modules/p1.rcc"_qs
                                   << u"good"_qs << true << true;
    QTest::newRow("digest mismatch") << u"/kolvey/modules/p2.rcc"_qs << u"/kolvey/modules/p2.rcc"_qs
                                     << u"tampered"_qs << false << true;
    QTest::newRow("over the limit") << u"/kolvey/modules/p3.rcc"_qs << u"/kolvey/modules/p3.rcc"_qs
                                    << u"oversized"_qs << false << true;
    QTest::newRow("not found") << u"/kolvey/modules/p4.rcc"_qs << QString() << u"good"_qs << false
                               << true;
    QTest::newRow("outside the module path")
        << u"/kolvey/other/p5.rcc"_qs << u"/kolvey/other/p5.rcc"_qs << u"good"_qs << false << false;
    QTest::newRow("climbing out of it")
        << u"/kolvey/modules/../p6.rcc"_qs << u"/p6.rcc"_qs << u"good"_qs << false << false;
    QTest::newRow("climbing out, encoded")
        << u"/kolvey/modules/%2e%2e/p7.rcc"_qs << u"/p7.rcc"_qs << u"good"_qs << false << false;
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
    const QString pack = TestPacks::build(dir->filePath(u"server"_qs), u"pack.rcc"_qs, pair,
                                          course_json(pair, u"downloaded"_qs));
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

void TestModules::special_files_are_never_read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("link to /dev/zero") << u"zero"_qs;
    QTest::newRow("folder") << u"folder"_qs;
    QTest::newRow("file of another size") << u"short"_qs;
}

// Catches a start that hashes whatever stands at a candidate's name: a FIFO blocks the open for
// ever, /dev/zero never ends. Both candidates are special here, then the native one is and a
// good installed copy must still mount.
void TestModules::special_files_are_never_read()
{
    QFETCH(QString, kind);
    static int counter = 0;
    const QString pair = u"sp%1-tr"_qs.arg(++counter);
    const QString good = TestPacks::build(dir->filePath(u"server"_qs), pair + u".rcc"_qs, pair,
                                          course_json(pair, u"installed"_qs));
    use_catalog(TestPacks::catalog_for(pair, good, {}));
    const auto make = [&](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(u"/dev/zero"_qs, path));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));
        else
            write(path, "short");
    };
    make(Modules::native_path(pair));
    make(Modules::installed_path(pair));
    QVERIFY(!Modules::mount(pair));

    if (kind != u"folder")
        QVERIFY(QFile::remove(Modules::installed_path(pair)));
    else
        QVERIFY(QDir(Modules::installed_path(pair)).removeRecursively());
    QVERIFY(QFile::copy(good, Modules::installed_path(pair)));
    QVERIFY(Modules::mount(pair));
    QCOMPARE(Modules::mounted_file(pair), Modules::installed_path(pair));
}

void TestModules::catalog_size_must_be_a_pack_size_data()
{
    QTest::addColumn<QJsonValue>("bytes");
    QTest::newRow("negative") << QJsonValue(-1);
    QTest::newRow("zero") << QJsonValue(0);
    QTest::newRow("fraction") << QJsonValue(1000.5);
    QTest::newRow("beyond any pack") << QJsonValue(double(qint64(1) << 40));
    QTest::newRow("overflows an integer") << QJsonValue(1e300);
}

// Catches a catalog entry whose size switches the download limit off (negative) or overflows
// its conversion: such an entry counts as missing, so neither a mount nor a request happens.
void TestModules::catalog_size_must_be_a_pack_size()
{
    QFETCH(QJsonValue, bytes);
    static int counter = 0;
    const QString pair = u"sz%1-tr"_qs.arg(++counter);
    const QString pack = TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair,
                                          course_json(pair, u"native"_qs));
    FixtureServer server;
    server.serve(u"/kolvey/modules/p.rcc"_qs, QByteArray(5000, 'x'));
    Features::set_service_origin(server.origin());
    QJsonObject catalog =
        QJsonDocument::fromJson(
            TestPacks::catalog_for(pair, pack, server.origin() + u"/kolvey/modules/p.rcc"_qs))
            .object();
    QJsonObject entry = catalog.value(pair).toObject();
    entry.insert(u"bytes"_qs, bytes);
    catalog.insert(pair, entry);
    use_catalog(QJsonDocument(catalog).toJson());
    QVERIFY(!Modules::mount(pair));
    QObject host;
    QVERIFY(!QCoro::waitFor(Modules::install(&host, pair)));
    QVERIFY(server.requests().isEmpty());
}

void TestModules::hostile_download_fails_data()
{
    QTest::addColumn<HostileServer::Mode>("mode");
    QTest::newRow("a byte now and then") << HostileServer::Mode::drip;
    QTest::newRow("cut at half") << HostileServer::Mode::truncated;
    QTest::newRow("malformed chunks") << HostileServer::Mode::malformed_chunked;
    QTest::newRow("endless body") << HostileServer::Mode::huge;
    QTest::newRow("redirect") << HostileServer::Mode::redirect;
}

// Each hostile answer ends the attempt with false, no partial file and the old copy intact. The
// drip case catches a download bounded only by silence: with the deadline shortened (the same
// setting that holds the 120 s), it must end at the deadline.
void TestModules::hostile_download_fails()
{
    QFETCH(HostileServer::Mode, mode);
    static int counter = 0;
    const QString pair = u"hd%1-tr"_qs.arg(++counter);
    const QString pack = TestPacks::build(dir->filePath(u"server"_qs), u"pack.rcc"_qs, pair,
                                          course_json(pair, u"downloaded"_qs));
    QFile f(pack);
    QVERIFY(f.open(QIODevice::ReadOnly));
    HostileServer server(mode, f.readAll());
    server.drip_interval_ms = 20;
    server.location = (server.origin() + u"/kolvey/modules/elsewhere.rcc"_qs).toUtf8();
    Features::set_service_origin(server.origin());
    use_catalog(TestPacks::catalog_for(pair, pack, server.origin() + u"/kolvey/modules/p.rcc"_qs));
    write(Modules::installed_path(pair), "previous copy");
    // What stands at the download's name is never written through.
    const QString temp = dir->filePath(u"userdata/modules/"_qs + pair + u".download"_qs);
    const QString elsewhere = dir->filePath(u"elsewhere"_qs);
    write(elsewhere, "not to be touched");
    QVERIFY(QFile::link(elsewhere, temp));

    Modules::set_download_deadline_ms(1500);
    QObject host;
    QElapsedTimer clock;
    clock.start();
    const bool ok = QCoro::waitFor(Modules::install(&host, pair));
    const qint64 took = clock.elapsed();
    Modules::set_download_deadline_ms(0);
    QVERIFY(!ok);
    if (mode == HostileServer::Mode::drip)
        QVERIFY2(took >= 1400, qPrintable(QString::number(took)));
    QCOMPARE(server.requests(), 1);
    QFile after(Modules::installed_path(pair));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("previous copy"));
    QVERIFY(!QFileInfo(temp).exists() && !QFileInfo(temp).isSymLink());
    QFile untouched(elsewhere);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), QByteArray("not to be touched"));
}

// A download cut short by quitting leaves its temporary file; the next start removes it, unless
// another running copy of the game is still writing it (it holds the file's lock).
void TestModules::leftover_download_is_removed_at_start()
{
    const QString left = u"lo1-tr"_qs, busy = u"lo2-tr"_qs;
    for (const QString &pair : {left, busy}) {
        const QString pack = TestPacks::build(dir->filePath(u"native"_qs), pair + u".rcc"_qs, pair,
                                              course_json(pair, u"native"_qs));
        const QString temp = dir->filePath(u"userdata/modules/"_qs + pair + u".download"_qs);
        write(temp, "half a pack");
        write(Modules::installed_path(pair) + u".4242.tmp"_qs, "half a copy");
        use_catalog(TestPacks::catalog_for(pair, pack, {}));
        if (pair == busy) {
            const Files::Lock download = Files::Lock::take(temp, false);
            QVERIFY(download.held());
            QVERIFY(Modules::mount(pair));
            QVERIFY(QFile::exists(temp));
        } else {
            QVERIFY(Modules::mount(pair));
            QVERIFY(!QFile::exists(temp));
            QVERIFY(!QFile::exists(Modules::installed_path(pair) + u".4242.tmp"_qs));
        }
    }
}

namespace {

// Run as a separate process: mounts `pair` from the given folders, then (with a duration) reads
// the mounted course over and over and exits 1 as soon as it differs from `expected`, 0 at the
// end. A process that has the installed pack mapped dies of SIGBUS when the file is truncated
// under it, or reads the other build's bytes when it is rewritten in place.
int pack_user(const QStringList &args)
{
    const QString user_data = args.at(2), catalog = args.at(3), shipped = args.at(4),
                  native = args.at(5);
    const QString pair = args.at(6);
    const int duration_ms = args.at(7).toInt();
    Paths::set_user_data_dir(user_data);
    Modules::set_catalog_file(catalog);
    Modules::set_shipped_dir(shipped);
    Modules::set_native_dir(native);
    if (!Modules::mount(pair))
        return 2;
    if (duration_ms <= 0)
        return 0;
    QFile expected_file(args.at(8));
    if (!expected_file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray expected = expected_file.readAll();
    std::printf("mounted\n");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration_ms) {
        QFile course(u":/modules/"_qs + pair + u"/course.json"_qs);
        if (!course.open(QIODevice::ReadOnly) || course.readAll() != expected)
            return 1;
    }
    return 0;
}

} // namespace

// Two builds share one user-data folder: while one has the installed pack mounted, the other
// (whose pack differs) refreshes the installed copy from its own shipped copy, again and again.
// Catches a refresh that rewrites the mounted file in place.
void TestModules::a_running_copy_keeps_its_mounted_pack()
{
    const QString pair = u"mp-tr"_qs;
    QStringList catalogs, shipped, courses;
    QRandomGenerator random(7);
    for (const QString &build : {u"a"_qs, u"b"_qs}) {
        QByteArray padding(4 << 20, Qt::Uninitialized);
        for (char &c : padding)
            c = char('a' + random.bounded(26));
        QJsonObject course{{u"pair"_qs, pair},
                           {u"origin"_qs, build},
                           {u"padding"_qs, QString::fromLatin1(padding)}};
        const QByteArray bytes = QJsonDocument(course).toJson(QJsonDocument::Compact);
        const QString folder = dir->filePath(u"build-"_qs + build);
        const QString pack =
            TestPacks::build(folder + u"/shipped"_qs, pair + u".rcc"_qs, pair, bytes);
        QVERIFY(!pack.isEmpty());
        write(folder + u"/catalog.json"_qs, TestPacks::catalog_for(pair, pack, {}));
        write(folder + u"/course.json"_qs, bytes);
        catalogs << folder + u"/catalog.json"_qs;
        shipped << folder + u"/shipped"_qs;
        courses << folder + u"/course.json"_qs;
    }
    const QString user_data = dir->filePath(u"shared-userdata"_qs);
    const QString no_native = dir->filePath(u"no-native"_qs);
    const QString self = QCoreApplication::applicationFilePath();
    const auto args = [&](int build, int duration_ms) {
        return QStringList{
            u"--pack-user"_qs, user_data, catalogs.at(build),           shipped.at(build),
            no_native,         pair,      QString::number(duration_ms), courses.at(build)};
    };

    QProcess reader;
    reader.start(self, args(0, 4000));
    QVERIFY(reader.waitForReadyRead(20000));
    QCOMPARE(reader.readLine().trimmed(), QByteArray("mounted"));
    int refreshes = 0;
    while (reader.state() == QProcess::Running && refreshes < 40) {
        // Build b replaces the installed copy with its own, then build a takes it back.
        QProcess writer;
        writer.start(self, args(refreshes % 2 == 0 ? 1 : 0, 0));
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitCode(), 0);
        ++refreshes;
    }
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), 0);
    QVERIFY(refreshes >= 2);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--pack-user") == 0)
        return pack_user(app.arguments());
    TestModules test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

void TestModules::remembered_digest_follows_every_change_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::newRow("unchanged") << u"none"_qs << false;
    QTest::newRow("rewritten in place, same size, times set back") << u"in-place"_qs << true;
    QTest::newRow("replaced by a file of the same size and times") << u"replaced"_qs << true;
    QTest::newRow("damaged record") << u"damaged-record"_qs << false;
}

// A pack whose remembered digest outlived a change to it would be mounted unverified; a damaged
// record that was believed would refuse a good pack.
void TestModules::remembered_digest_follows_every_change()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    const QString pack = dir->filePath(u"pack.rcc"_qs);
    const QString record = dir->filePath(u"records/pack.digest"_qs);
    const QByteArray before(64 * 1024, 'a');
    QByteArray after = before;
    after[1000] = 'b';
    write(pack, before);
    struct stat written {};
    QCOMPARE(::stat(QFile::encodeName(pack).constData(), &written), 0);
    QTest::qWait(150); // past the moment in which a just-written file is not remembered
    const QString first = Files::sha256_file_remembered(pack, before.size(), record);
    QCOMPARE(first, Files::sha256_file(pack));
    QVERIFY(QFile::exists(record));

    if (change == u"in-place") {
        QFile f(pack);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(1000));
        QCOMPARE(f.write("b", 1), qint64(1));
        f.close();
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pack).constData(), times, 0), 0);
    } else if (change == u"replaced") {
        const QString other = dir->filePath(u"other.rcc"_qs);
        write(other, after);
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        QVERIFY(Files::rename_over(other, pack));
    } else if (change == u"damaged-record") {
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray text = f.readAll();
        QVERIFY(f.seek(text.size() - 10));
        f.write("zz");
    }

    const QString again = Files::sha256_file_remembered(pack, before.size(), record);
    QCOMPARE(again, Files::sha256_file(pack));
    QCOMPARE(again != first, changed);
}

// A file written a moment ago may be written again within the same tick of the file system's
// clock, leaving its times unchanged: remembering it then could outlive that second write.
void TestModules::fresh_file_is_not_remembered()
{
    const QString pack = dir->filePath(u"fresh.rcc"_qs);
    const QString record = dir->filePath(u"fresh.digest"_qs);
    write(pack, QByteArray(4096, 'f'));
    QCOMPARE(Files::sha256_file_remembered(pack, 4096, record), Files::sha256_file(pack));
    QVERIFY(!QFile::exists(record));
}

#include "tst_modules.moc"
