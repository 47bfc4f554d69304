/*
 * Runs AppUpdater from the manifest check through download and verification to the installer step,
 * against a local HTTP server, a fake Android runtime and a fake host. Fixture ties these
 * together: it holds the manifest as JSON, the APK bytes and a hand-set millisecond clock, and
 * nothing reaches the server until publish() is called. Table rows carry a Setup function that
 * spoils one thing, usually after publish(), so that the rest of the chain stays valid and the
 * result can be traced to that one change. Results are read from the updater's flags, its dialog,
 * the fake's records and the server's request log. Work started through trigger(), process() or
 * focus_changed() goes on in the event loop, so tests poll for its end, while the coroutine calls
 * are waited for directly.
 */
#include "distribution/app_updater.h"
#include "fake_android_runtime.h"
#include "hostile_server.h"
#include "platform/features.h"
#include "platform/paths.h"
#include "update_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString PACKAGE = QStringLiteral("app.kolvey.game");
const QString APK_PATH_ON_SERVER = QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
const QString MANIFEST_PATH = QStringLiteral("/kolvey/version-es-tr.json");
// Signer checks hinge only on which of these two values a package lists, so all they need is to be
// different and not empty.
const QByteArray CERT_A = "certificate of the game's own key";
const QByteArray CERT_B = "certificate of somebody else";

// Answers the updater's questions from public fields, so a test can change the situation between
// two process() calls. The defaults describe a suitable moment: no trip, no voice channel and the
// profile tab, so an automatic offer may appear unless a test changes something.
class FakeHost : public AppUpdaterHost {
public:
    bool has_profile() const override { return profile; }
    bool spanish() const override { return es; }
    QString active_tab() const override { return tab; }
    bool trip_under_way() const override { return trip; }
    bool voice_channel_open() const override { return voice; }
    void toast(const QString &text) override { toasts << text; }

    bool profile = true;
    bool es = false;
    QString tab = QStringLiteral("profile");
    bool trip = false;
    bool voice = false;
    QStringList toasts;
};

// Puts the same signers in both the plain signatures and the signing history, so a package looks
// alike whichever of the two is read. Rows that need them to differ overwrite one afterwards. Both
// members are optional and can also be reset to imitate an Android that reports neither.
AndroidRuntime::PackageInfo package(qint64 version, QList<QByteArray> signers,
                                    QString name = PACKAGE)
{
    AndroidRuntime::PackageInfo info;
    info.package_name = name;
    info.version_code = version;
    info.signatures = signers;
    AndroidRuntime::SigningInfo signing;
    signing.history = signers;
    info.signing = signing;
    return info;
}

// One updater with its real server, a temporary user-data folder and the Android fake: the
// installed app is version 5 signed with CERT_A, the server offers version 6.
struct Fixture {
    // Members are destroyed in reverse order, so the updater, declared last, goes before the host,
    // the Android fake and the server it works with. Keep it last when adding members.
    QTemporaryDir dir;
    UpdateServer server;
    FakeAndroidRuntime android;
    FakeHost host;
    // Milliseconds, read by the updater through set_clock(). Time stands still until a test
    // assigns a new value, which makes checks one millisecond before and exactly at a deadline
    // possible.
    qint64 clock = 0;
    // 200000 filler bytes plus 12 of text give 200012 bytes. The content need not be a real APK,
    // because the package details come from the Android fake.
    QByteArray apk = QByteArray(200000, 'k') + "the new game";
    QJsonObject root;
    std::unique_ptr<AppUpdater> updater;

    // The order matters: the server has to listen before its origin is read for Features and for
    // apk_url, and the data folder is set before apk_path() is used as the key of the archive.
    Fixture()
    {
        server.listen();
        Paths::set_user_data_dir(dir.path());
        Features::set_service_origin(server.origin());
        android.installed = package(5, {CERT_A});
        root = QJsonObject{
            {u"game"_qs, u"kolvey"_qs},
            {u"android"_qs,
             QJsonObject{
                 {u"available"_qs, true},
                 {u"version_code"_qs, 6},
                 {u"bytes"_qs, double(apk.size())},
                 {u"package"_qs, PACKAGE},
                 {u"apk_url"_qs, QString(server.origin() + APK_PATH_ON_SERVER)},
                 {u"version_name"_qs, u"0.2.0"_qs},
                 {u"sha256"_qs,
                  QString::fromLatin1(
                      QCryptographicHash::hash(apk, QCryptographicHash::Sha256).toHex())}}}};
        // What Android reports about the downloaded file is looked up by path, independently of
        // the bytes in it. That lets a test serve a file with a correct digest and still have it
        // described as another app, version or signer.
        android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_A}));
        android.may_install = true;
        updater = std::make_unique<AppUpdater>(&host, &android);
        updater->set_clock([this] { return clock; });
    }
    // The data folder is a process-wide setting while the temporary folder is deleted with the
    // fixture, so the setting is emptied here and the next fixture sets its own.
    ~Fixture() { Paths::set_user_data_dir({}); }

    QJsonObject data() const { return root.value(u"android").toObject(); }
    // QJsonObject values are copies, so the edited android object has to be inserted into root
    // again. The server keeps sending the earlier text until publish() runs again.
    void set(const QString &key, const QJsonValue &value)
    {
        QJsonObject a = data();
        a.insert(key, value);
        root.insert(u"android"_qs, a);
    }
    // Serialises the manifest as it is now and replaces whatever was served at both addresses. A
    // test that wants a faulty answer therefore has to serve it after this call.
    void publish()
    {
        server.serve(MANIFEST_PATH, QJsonDocument(root).toJson(QJsonDocument::Compact));
        server.serve(APK_PATH_ON_SERVER, apk);
    }
    // Counts over the fixture's whole life. It compares only the beginning because the updater
    // adds a query to the manifest address, and each match adds 1 as a bool converted to int.
    int manifest_requests() const
    {
        int n = 0;
        for (const QString &r : server.requests())
            n += r.startsWith(MANIFEST_PATH);
        return n;
    }
    // A manual check that ends with the offer, then the download to its end.
    bool check_and_download()
    {
        publish();
        QCoro::waitFor(updater->check_updates(true));
        // Without an offer there is nothing to download. Returning false here makes the caller
        // fail at the check instead of at some later, less telling comparison.
        if (updater->dialog().kind != UpdaterDialog::Offer)
            return false;
        QCoro::waitFor(updater->download());
        QCoreApplication::processEvents(); // the installer's status comes back queued
        return true;
    }
    QStringList button_texts() const
    {
        QStringList out;
        for (const auto &b : updater->dialog().buttons)
            out << b.text;
        return out;
    }
};

using Setup = std::function<void(Fixture &)>;

} // namespace

// Lets QTest carry a Setup in a table column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace and before the first addColumn<Setup>.
Q_DECLARE_METATYPE(Setup)

class TestAppUpdater : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a function with its table by name: the slot ending in _data fills the rows and
    // the other runs once for each row. Rename both together.
    void manifest_fields_are_checked_data();
    void manifest_fields_are_checked();
    void manifest_envelope_and_versions_data();
    void manifest_envelope_and_versions();
    void downloads_end_verified_or_deleted_data();
    void downloads_end_verified_or_deleted();
    void the_installer_step_data();
    void the_installer_step();
    void progress_and_cancel_in_both_languages_data();
    void progress_and_cancel_in_both_languages();
    void a_cancel_while_verifying_installs_nothing();
    void failed_automatic_checks_retry_three_times();
    void an_offer_waits_for_a_suitable_moment();
    void a_stalled_check_ends_and_the_next_one_works_data();
    void a_stalled_check_ends_and_the_next_one_works();
};

// Catches a manifest field accepted with a wrong type, out of its range or not exactly as
// required (the manifest is unsigned: every field is outside input), and extra keys that
// would break an older game.
void TestAppUpdater::manifest_fields_are_checked_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // Undefined removes the key
    QTest::addColumn<bool>("valid");
    // The port is not known until a fixture has its server listening, which happens later, once
    // per row. Rows therefore carry a marker in place of the address.
    const QString url = u"APK_URL"_qs; // replaced by the server's address below
    const auto row = [](const char *name, const QString &key, const QJsonValue &value, bool valid) {
        QTest::newRow(name) << key << value << valid;
    };
    const QStringList keys{u"version_code"_qs, u"bytes"_qs,        u"package"_qs,
                           u"apk_url"_qs,      u"version_name"_qs, u"sha256"_qs};
    // The available flag is left out of this list because it is judged with the envelope, in the
    // next table.
    for (const QString &key : keys)
        QTest::addRow("%s missing", qPrintable(key))
            << key << QJsonValue(QJsonValue::Undefined) << false;
    row("version_code as text", u"version_code"_qs, u"6"_qs, false);
    row("version_code as bool", u"version_code"_qs, true, false);
    // The value sent is 6.0. It has to be above the installed version 5, because a valid row is
    // also expected to end in an offer; a valid but lower number would end in the "up to date"
    // notice.
    row("version_code 1.0 is whole", u"version_code"_qs, 6.0, true);
    row("version_code 12.5", u"version_code"_qs, 12.5, false);
    row("version_code 0", u"version_code"_qs, 0, false);
    row("version_code -5", u"version_code"_qs, -5, false);
    // The upper limit is inclusive: 2100000000 passes and one more is refused. The values are
    // written as doubles, the form in which a JSON number is read.
    row("version_code at its maximum", u"version_code"_qs, 2100000000.0, true);
    row("version_code 2100000001", u"version_code"_qs, 2100000001.0, false);
    row("bytes as text", u"bytes"_qs, u"200012"_qs, false);
    row("bytes 0", u"bytes"_qs, 0, false);
    // Here the limit is exclusive: 536870911 is one byte less than 512 MiB (512 × 1048576 =
    // 536870912) and passes, while exactly 512 MiB is refused.
    row("bytes 536870911", u"bytes"_qs, 536870911.0, true);
    row("bytes 536870912", u"bytes"_qs, 536870912.0, false);
    row("bytes 12.5", u"bytes"_qs, 12.5, false);
    row("package of another app", u"package"_qs, u"app.kolvey.other"_qs, false);
    row("package as number", u"package"_qs, 5, false);
    // The address has to equal the expected one exactly. The right host and path with a query
    // added are already refused.
    row("apk_url with a query", u"apk_url"_qs, QString(url + u"?x=1"_qs), false);
    row("apk_url of another host", u"apk_url"_qs,
        u"http://127.0.0.2/kolvey/downloads/Kolvey-es-tr-Android.apk"_qs, false);
    row("apk_url as null", u"apk_url"_qs, QJsonValue(QJsonValue::Null), false);
    row("version_name empty", u"version_name"_qs, u""_qs, false);
    row("version_name as number", u"version_name"_qs, 2, false);
    // The marker is exchanged for the real digest in capitals, so this row shows that the case of
    // the hex digits does not matter while their number, 64, does.
    row("sha256 upper case", u"sha256"_qs, u"UPPER"_qs, true);
    row("sha256 63 digits", u"sha256"_qs, QString(63, u'a'), false);
    row("sha256 65 digits", u"sha256"_qs, QString(65, u'a'), false);
    row("sha256 not hex", u"sha256"_qs, QString(QString(63, u'a') + u'g'), false);
    row("sha256 as array", u"sha256"_qs, QJsonArray{}, false);
    row("an extra key", u"release_notes"_qs, u"faster buses"_qs, true);
}

// Judges each manifest twice: directly by valid_manifest(), then as raw bytes through
// receive_manifest() as if a manual check had fetched them. No request is made, so publish() is
// not needed.
void TestAppUpdater::manifest_fields_are_checked()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);
    Fixture f;
    if (value.isUndefined()) {
        QJsonObject a = f.data();
        a.remove(key);
        f.root.insert(u"android"_qs, a);
    } else if (value == QJsonValue(u"UPPER"_qs)) {
        // Keeps the correct digest and changes only its case; any other text would be refused for
        // its content.
        f.set(key, f.data().value(key).toString().toUpper());
    } else if (value.isString() && value.toString().startsWith(u"APK_URL")) {
        // mid(7) drops the seven characters of the marker, so "APK_URL?x=1" becomes the expected
        // address followed by "?x=1".
        f.set(key, QString(AppUpdater::apk_url() + value.toString().mid(7)));
    } else {
        f.set(key, value);
    }
    QCOMPARE(AppUpdater::valid_manifest(f.data()), valid);

    // Through a manual check: a valid manifest is offered, an invalid one refused in words.
    f.updater->receive_manifest(QJsonDocument(f.root).toJson(), true);
    const UpdaterDialog &d = f.updater->dialog();
    if (valid) {
        QCOMPARE(int(d.kind), int(UpdaterDialog::Offer));
        QVERIFY(d.text.startsWith(u"Yeni sürüm hazır: 0.2.0\n"));
        QCOMPARE(f.button_texts(), (QStringList{u"APK indir"_qs, u"Daha Sonra"_qs}));
    } else {
        QCOMPARE(int(d.kind), int(UpdaterDialog::Notice));
        QCOMPARE(d.text, u"Güncelleme bilgisi doğrulanamadı; dosya indirilmedi."_qs);
        QCOMPARE(d.size, QSize(650, 200));
        QCOMPARE(f.button_texts(), QStringList{u"Kapat"_qs});
    }
}

// Catches an envelope or "available" flag read loosely, a version comparison the wrong way
// round, and an unreadable installed version taken as "up to date".
void TestAppUpdater::manifest_envelope_and_versions_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // Kept as int so that the table column needs no metatype declaration for the dialog's kind.
    const int notice = UpdaterDialog::Notice, offer = UpdaterDialog::Offer;
    QTest::newRow("newer version is offered")
        << Setup([](Fixture &) {}) << false << offer
        << u"Yeni sürüm hazır: 0.2.0\nAPK uygulama içinde indirilecek. İlerleme yüzdesini burada görebilirsin."_qs;
    QTest::newRow("newer version in Spanish")
        << Setup([](Fixture &) {}) << true << offer
        << u"Nueva versión: 0.2.0\nDescarga el APK aquí y consulta su progreso."_qs;
    // 5 equals the installed version and 4 in the next row is below it. Both have to count as
    // current, so only a strictly higher number leads to an offer.
    QTest::newRow("same version is current") << Setup([](Fixture &f) {
        f.set(u"version_code"_qs, 5);
        f.publish();
    }) << false << notice << u"Güncelsin! Bu sürüm zaten telefonunda yüklü."_qs;
    QTest::newRow("older version is current, Spanish") << Setup([](Fixture &f) {
        f.set(u"version_code"_qs, 4);
        f.publish();
    }) << true << notice << u"¡Estás al día! Esta versión ya está instalada."_qs;
    QTest::newRow("installed version unreadable")
        << Setup([](Fixture &f) { f.android.installed.reset(); }) << false << notice
        << u"Yüklü Android sürümü okunamadı. Oyunu yeniden açıp tekrar dene."_qs;
    // The text "true" does not count as the flag being set, yet it is not treated as a broken
    // manifest either: the player gets the same "not published yet" notice as for a plain false.
    QTest::newRow("available given as text")
        << Setup([](Fixture &f) {
               f.set(u"available"_qs, u"true"_qs);
               f.publish();
           })
        << false << notice
        << u"Android güncellemesi henüz sitede yayınlanmadı. Yüklü oyun sürümü: "_qs +
               Features::version_text();
    QTest::newRow("not available, Spanish")
        << Setup([](Fixture &f) {
               f.set(u"available"_qs, false);
               f.publish();
           })
        << true << notice
        << u"Todavía no se ha publicado una actualización de Android. Versión instalada: "_qs +
               Features::version_text();
    // The manifest's name for the game is compared with its case: "Kolvey" is refused where
    // "kolvey" is expected.
    QTest::newRow("another game") << Setup([](Fixture &f) {
        f.root.insert(u"game"_qs, u"Kolvey"_qs);
        f.publish();
    }) << false << notice << u"Güncelleme bilgisi doğrulanamadı."_qs;
    QTest::newRow("android not an object, Spanish") << Setup([](Fixture &f) {
        f.root.insert(u"android"_qs, QJsonArray{});
        f.publish();
    }) << true << notice << u"No se ha podido verificar la información de la actualización."_qs;
    QTest::newRow("not JSON") << Setup([](Fixture &f) {
        f.server.serve(MANIFEST_PATH, "not json");
    }) << false << notice << u"Güncelleme bilgisi doğrulanamadı."_qs;
    // The body is valid JSON, so it is the status 500 that leads to the connection text. The row
    // above has a body that cannot be parsed and gets the verification text instead.
    QTest::newRow("server error")
        << Setup([](Fixture &f) { f.server.serve(MANIFEST_PATH, "{}", 500); }) << false << notice
        << u"Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."_qs;
    // 17000 spaces take the manifest past 16384 bytes although all its fields are still correct.
    // Going over the limit is reported as a failed fetch, not as a manifest that failed
    // verification.
    QTest::newRow("manifest over 16 KiB, Spanish")
        << Setup([](Fixture &f) {
               f.set(u"padding"_qs, QString(17000, u' '));
               f.publish();
           })
        << true << notice
        << u"No se han podido buscar actualizaciones. Comprueba la conexión y vuelve a intentarlo."_qs;
    // The redirect leads to a perfectly good manifest, so an updater that followed it would show
    // an offer and fail the comparison.
    QTest::newRow("manifest behind a redirect")
        << Setup([](Fixture &f) {
               UpdateServer::Answer moved;
               moved.status = 302;
               moved.headers = {{"Location", "/kolvey/other.json"}};
               f.server.serve(MANIFEST_PATH, moved);
               f.server.serve(u"/kolvey/other.json"_qs, QJsonDocument(f.root).toJson());
           })
        << false << notice
        << u"Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."_qs;
}

void TestAppUpdater::manifest_envelope_and_versions()
{
    QFETCH(Setup, setup);
    QFETCH(bool, spanish);
    QFETCH(int, kind);
    QFETCH(QString, text);
    Fixture f;
    f.host.es = spanish;
    f.publish();
    // Runs after publish(), so a row can replace what is served. A row that edits the manifest
    // itself has to publish again for the change to count.
    setup(f);
    QCoro::waitFor(f.updater->check_updates(true));
    QCOMPARE(int(f.updater->dialog().kind), kind);
    QCOMPARE(f.updater->dialog().text, text);
    QVERIFY(!f.server.requests().contains(u"/kolvey/other.json"_qs));
    const QByteArray headers = f.server.last_headers(MANIFEST_PATH).toLower();
    QVERIFY(headers.contains("cache-control: no-cache"));
    // The recorded address includes the query. That it is the last request also shows that the
    // check stops at the offer: the APK is not fetched before the player asks for it.
    QVERIFY(f.server.requests().last().startsWith(MANIFEST_PATH + u"?check="));
}

// Catches an APK handed on after a short, long, redirected or altered download, or one that is
// not this app in the announced version signed by the same key; and catches a good download
// refused. A refused file must be deleted and the installer never called.
void TestAppUpdater::downloads_end_verified_or_deleted_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("package_error");
    const QString ok = u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_qs;
    const QString network =
        u"İndirme tamamlanamadı. İnternet bağlantını kontrol edip yeniden dene."_qs;
    const QString integrity =
        u"İndirilen dosya güncelleme bilgisiyle eşleşmiyor. Yeniden indirmeyi dene."_qs;
    const QString refused =
        u"APK'nin sürümü, uygulama kimliği veya imzası doğrulanamadı. Kurulum başlatılmadı."_qs;
    // The setup it returns always answers with status 500, so the body is only an error page. The
    // body is captured by value because the setup runs long after this function has returned.
    const auto serve_apk = [](QByteArray body) {
        return [body](Fixture &f) { f.server.serve(APK_PATH_ON_SERVER, body, 500); };
    };
    QTest::newRow("good download") << Setup([](Fixture &) {}) << true << ok << QString();
    // The server completes this answer normally with 200011 of the announced 200012 bytes. The
    // transfer itself succeeds, so the result is the mismatch text and not the network one.
    QTest::newRow("one byte short")
        << Setup([](Fixture &f) { f.server.serve(APK_PATH_ON_SERVER, f.apk.chopped(1)); }) << false
        << integrity << QString();
    QTest::newRow("connection lost one byte short") << Setup([](Fixture &f) {
        UpdateServer::Answer cut;
        cut.body = f.apk;
        cut.delivery = UpdateServer::Delivery::CutShort;
        cut.sent_before_cut = f.apk.size() - 1;
        f.server.serve(APK_PATH_ON_SERVER, cut);
    }) << false << QString() << QString(); // reported as lost or as mismatching, never verified
    // 200013 bytes against 200012 announced. Unlike the short file, an overlong one ends with the
    // network text.
    QTest::newRow("one byte longer than announced")
        << Setup([](Fixture &f) { f.server.serve(APK_PATH_ON_SERVER, f.apk + 'x'); }) << false
        << network << QString();
    // One changed byte inside the filler leaves the size at 200012, so only the digest can reveal
    // it.
    QTest::newRow("digest mismatch, same size") << Setup([](Fixture &f) {
        QByteArray altered = f.apk;
        altered[1000] = 'X';
        f.server.serve(APK_PATH_ON_SERVER, altered);
    }) << false << integrity << QString();
    // The target holds the genuine APK, which would pass every later check. Only refusing the
    // redirect itself gives the expected result.
    QTest::newRow("redirect not followed") << Setup([](Fixture &f) {
        UpdateServer::Answer moved;
        moved.status = 302;
        moved.headers = {{"Location", "/kolvey/downloads/elsewhere.apk"}};
        f.server.serve(APK_PATH_ON_SERVER, moved);
        f.server.serve(u"/kolvey/downloads/elsewhere.apk"_qs, f.apk);
    }) << false << network << QString();
    QTest::newRow("server error") << Setup(serve_apk("gone")) << false << network << QString();
    // From this row on the served file has the right size and digest. What varies is what Android
    // reports about the archive or the installed app, and package_error names the check that
    // refused it.
    QTest::newRow("foreign signer") << Setup([](Fixture &f) {
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_B}));
    }) << false << refused << u"signer"_qs;
    QTest::newRow("another app") << Setup([](Fixture &f) {
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_A}, u"app.other"_qs));
    }) << false << refused << u"identity"_qs;
    // Version 7 would be an update too, but the manifest announced 6 and the archive has to match
    // that number exactly.
    QTest::newRow("another version than announced") << Setup([](Fixture &f) {
        f.android.archives.insert(AppUpdater::apk_path(), package(7, {CERT_A}));
    }) << false << refused << u"version"_qs;
    QTest::newRow("archive unreadable") << Setup([](Fixture &f) { f.android.archives.clear(); })
                                        << false << refused << u"package_read"_qs;
    QTest::newRow("no bridge") << Setup([](Fixture &f) { f.android.bridge = false; }) << false
                               << QString() << QString();
    // The installed app is signed with CERT_A and the archive now with CERT_B. It is accepted
    // because the archive's own history contains CERT_A, which is how Android expresses a change
    // of key.
    QTest::newRow("a rotated key whose history holds ours") << Setup([](Fixture &f) {
        auto info = package(6, {CERT_B});
        info.signing->history = {CERT_A, CERT_B};
        f.android.archives.insert(AppUpdater::apk_path(), info);
    }) << true << ok << QString();
    // The reverse case. Both histories contain CERT_A, but the installed app has moved on to
    // CERT_B and the archive does not know that key, so a mere overlap of the histories is not
    // enough.
    QTest::newRow("our history does not admit an older key") << Setup([](Fixture &f) {
        auto mine = package(5, {CERT_B});
        mine.signing->history = {CERT_A, CERT_B};
        f.android.installed = mine;
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_A}));
    }) << false << refused << u"signer"_qs;
    // With several signers the history is empty and the signer lists are compared. The archive's
    // {A} is only part of the installed {A, B}, and a part does not count as a match.
    QTest::newRow("several signers must all match") << Setup([](Fixture &f) {
        auto mine = package(5, {CERT_A, CERT_B});
        mine.signing = AndroidRuntime::SigningInfo{true, {CERT_A, CERT_B}, {}};
        auto theirs = package(6, {CERT_A});
        theirs.signing = AndroidRuntime::SigningInfo{true, {CERT_A}, {}};
        f.android.installed = mine;
        f.android.archives.insert(AppUpdater::apk_path(), theirs);
    }) << false << refused << u"signer"_qs;
    // The same two signers in the opposite order have to match, so the lists are compared without
    // regard to order.
    QTest::newRow("several signers in another order") << Setup([](Fixture &f) {
        auto mine = package(5, {CERT_A, CERT_B});
        mine.signing = AndroidRuntime::SigningInfo{true, {CERT_A, CERT_B}, {}};
        auto theirs = package(6, {CERT_B, CERT_A});
        theirs.signing = AndroidRuntime::SigningInfo{true, {CERT_B, CERT_A}, {}};
        f.android.installed = mine;
        f.android.archives.insert(AppUpdater::apk_path(), theirs);
    }) << true << ok << QString();
    // Android's signing details arrived with API level 28, so at 27 the plain signatures have to
    // decide.
    QTest::newRow("older Android compares the signatures") << Setup([](Fixture &f) {
        f.android.sdk = 27;
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_B}));
    }) << false << refused << u"signer"_qs;
    QTest::newRow("no signing details falls back to the signatures") << Setup([](Fixture &f) {
        auto theirs = package(6, {CERT_B});
        theirs.signing.reset();
        f.android.archives.insert(AppUpdater::apk_path(), theirs);
    }) << false << refused << u"signer"_qs;
    // With neither signing details nor signatures there is nothing to compare. This is reported as
    // "certificates", separate from the "signer" error for a comparison that failed.
    QTest::newRow("no signatures at all") << Setup([](Fixture &f) {
        auto theirs = package(6, {});
        theirs.signing.reset();
        theirs.signatures.reset();
        f.android.archives.insert(AppUpdater::apk_path(), theirs);
    }) << false << refused << u"certificates"_qs;
    // Both sides hold the same empty certificate, so a plain comparison would call them equal. An
    // empty value must not count as proof of the same signer.
    QTest::newRow("an empty certificate") << Setup([](Fixture &f) {
        f.android.sdk = 27;
        f.android.installed = package(5, {QByteArray()});
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {QByteArray()}));
    }) << false << refused << u"signer"_qs;
}

void TestAppUpdater::downloads_end_verified_or_deleted()
{
    QFETCH(Setup, setup);
    QFETCH(bool, verified);
    QFETCH(QString, status);
    QFETCH(QString, package_error);
    Fixture f;
    f.publish();
    setup(f);
    if (!f.android.bridge) {
        // Without the bridge there is no installed version: nothing is offered or fetched.
        QCoro::waitFor(f.updater->check_updates(true));
        QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Notice));
        // Called although nothing was offered, to show that download() then returns by itself and
        // never gets as far as the installer.
        QCoro::waitFor(f.updater->download());
        QVERIFY(!f.server.requests().contains(APK_PATH_ON_SERVER));
        QCOMPARE(f.android.installer_calls(), 0);
        return;
    }
    QCoro::waitFor(f.updater->check_updates(true));
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Offer));
    QCoro::waitFor(f.updater->download());
    QCoreApplication::processEvents();

    QVERIFY(!f.updater->downloading);
    QCOMPARE(f.updater->verified, verified);
    // The file exists exactly when it was verified: each refusal deletes it, whatever the stage at
    // which it happened.
    QCOMPARE(QFile::exists(AppUpdater::apk_path()), verified);
    QCOMPARE(f.updater->package_error, package_error);
    // Rows with an empty status skip this comparison, because the text there may differ from run
    // to run.
    if (!status.isEmpty())
        QCOMPARE(f.updater->dialog().text, status);
    QVERIFY(!f.server.requests().contains(u"/kolvey/downloads/elsewhere.apk"_qs));
    const QString request = f.server.requests().last();
    // The query carries the announced version and digest, so a new release gets a new address and
    // a cached copy of an older APK cannot answer for it.
    QCOMPARE(request,
             APK_PATH_ON_SERVER + u"?v=6&sha256="_qs + f.data().value(u"sha256").toString());
    const QByteArray headers = f.server.last_headers(APK_PATH_ON_SERVER).toLower();
    QVERIFY(headers.contains("cache-control: no-cache"));
    // Asks for the body without compression, so that the bytes received can be counted and hashed
    // against the manifest as they are.
    QVERIFY(headers.contains("accept-encoding: identity"));
    if (verified) {
        QCOMPARE(f.button_texts(), (QStringList{u"Daha Sonra"_qs, u"Yükle"_qs}));
        QCOMPARE(f.updater->dialog().progress, 100.0);
        // A verified download opens the installer once by itself; the install button is there for
        // doing it again.
        QCOMPARE(f.android.views_started.size(), 1);
    } else {
        QCOMPARE(f.android.installer_calls(), 0);
        QCOMPARE(f.button_texts(), (QStringList{u"Kapat"_qs, u"Yeniden dene"_qs}));
        // A retry starts over and, with the fault mended, succeeds.
        f.android.archives.insert(AppUpdater::apk_path(), package(6, {CERT_A}));
        // The setups may have changed the archive, the installed package, the API level or the
        // served file. All four are put back whatever the row, so the retry meets no leftover
        // fault. The manifest needs no repair because no row of this table alters it.
        f.android.installed = package(5, {CERT_A});
        f.android.sdk = 33;
        f.server.serve(APK_PATH_ON_SERVER, f.apk);
        f.updater->trigger(UpdaterAction::Retry);
        QTRY_VERIFY(f.updater->verified);
        QCOMPARE(f.android.views_started.size(), 1);
    }
}

// Catches the installer opened without the system's permission to install, a provider or
// activity failure reported as success, or the permission asked on Android versions without it.
void TestAppUpdater::the_installer_step_data()
{
    QTest::addColumn<int>("sdk");
    QTest::addColumn<bool>("may_install");
    QTest::addColumn<bool>("provider");
    QTest::addColumn<bool>("view_throws");
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("views");
    QTest::addColumn<QString>("status");
    const QStringList none;
    // The fake records the settings action and its data address as one text, with the package
    // given so that Android opens the page of this very app.
    const QStringList setting{
        u"android.settings.MANAGE_UNKNOWN_APP_SOURCES package:app.kolvey.game"_qs};
    QTest::newRow("installer opens")
        << 33 << true << true << false << false << none << 1
        << u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_qs;
    QTest::newRow("permission first")
        << 33 << false << true << false << false << setting << 0
        << u"Bu uygulamadan yüklemeye izin ver; ardından oyuna dönüp Yükle düğmesine bas."_qs;
    // 26 is the first API level with an install permission for each app, and 25 in the next row is
    // the last one without it. There the same missing permission must not hold the installer back.
    QTest::newRow("permission first, Spanish")
        << 26 << false << true << false << true << setting << 0
        << u"Permite las instalaciones desde esta aplicación, vuelve y pulsa Instalar."_qs;
    QTest::newRow("Android 7 has no such permission")
        << 25 << false << true << false << false << none << 1
        << u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_qs;
    // Without an address from the file provider there is nothing to hand over, so no view is
    // started even though installing is permitted.
    QTest::newRow("file provider fails")
        << 33 << true << false << false << false << none << 0
        << u"Kurulum dosyası açılamadı. Yeniden indirmeyi dene."_qs;
    // The fake records the attempt before the failure takes effect, so one view is counted
    // although the installer did not open.
    QTest::newRow("installer fails, Spanish")
        << 33 << true << true << true << true << none << 1
        << u"No se ha podido abrir el instalador de Android."_qs;
}

void TestAppUpdater::the_installer_step()
{
    QFETCH(int, sdk);
    QFETCH(bool, may_install);
    QFETCH(bool, provider);
    QFETCH(bool, view_throws);
    QFETCH(bool, spanish);
    QFETCH(QStringList, settings);
    QFETCH(int, views);
    QFETCH(QString, status);
    Fixture f;
    f.host.es = spanish;
    f.android.sdk = sdk;
    f.android.may_install = may_install;
    f.android.view_throws = view_throws;
    if (!provider)
        f.android.provider_uri.reset();
    QVERIFY(f.check_and_download());
    QVERIFY(f.updater->verified);
    // Each run of the installer step is one task for Android's UI thread: one after the download,
    // a second one after the install button further down.
    QCOMPARE(f.android.ui_tasks, 1);
    QCOMPARE(f.android.settings_opened, settings);
    QCOMPARE(f.android.views_started.size(), views);
    if (views)
        QCOMPARE(f.android.views_started[0], f.android.provider_uri.value_or(QString()) +
                                                 u" application/vnd.android.package-archive 1"_qs);
    if (provider || views)
        QCOMPARE(f.android.provider_requests.value(0, u"app.kolvey.game.fileprovider "_qs +
                                                          AppUpdater::apk_path()),
                 u"app.kolvey.game.fileprovider "_qs + AppUpdater::apk_path());
    QCOMPARE(f.updater->dialog().text, status);

    // "Install" stays available and runs the step again; the file stays until the next download.
    f.updater->trigger(UpdaterAction::Install);
    QCOMPARE(f.android.ui_tasks, 2);
    QVERIFY(QFile::exists(AppUpdater::apk_path()));
    // Putting the installation off only closes the dialog. The verified file stays.
    f.updater->trigger(UpdaterAction::Later);
    QVERIFY(!f.updater->dialog().visible());
    QVERIFY(QFile::exists(AppUpdater::apk_path()));
}

// Catches a progress bar that does not move, texts in the wrong language, and a cancel that
// leaves the partial file behind or the transfer running.
void TestAppUpdater::progress_and_cancel_in_both_languages_data()
{
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("connecting");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Turkish") << false << u"Güncelleme indiriliyor"_qs << u"Bağlanıyor…"_qs
                             << u"İndiriliyor · 1.0 / 2.0 MB"_qs << u"Vazgeç"_qs;
    QTest::newRow("Spanish") << true << u"Descargando actualización"_qs << u"Conectando…"_qs
                             << u"Descargando · 1.0 / 2.0 MB"_qs << u"Cancelar"_qs;
}

void TestAppUpdater::progress_and_cancel_in_both_languages()
{
    QFETCH(bool, spanish);
    QFETCH(QString, title);
    QFETCH(QString, connecting);
    QFETCH(QString, progress);
    QFETCH(QString, cancel);
    Fixture f;
    f.host.es = spanish;
    f.apk = QByteArray(2 * 1048576, 'p');
    // The constructor took size and digest from the original APK, so both have to be computed
    // again for the new one before publish().
    f.set(u"bytes"_qs, double(f.apk.size()));
    f.set(u"sha256"_qs,
          QString::fromLatin1(QCryptographicHash::hash(f.apk, QCryptographicHash::Sha256).toHex()));
    f.publish();
    UpdateServer::Answer stall;
    stall.body = f.apk;
    // The server sends the first half and then leaves the connection open. The download can
    // neither finish nor fail by itself, which keeps the half-way state still for the checks
    // below.
    stall.delivery = UpdateServer::Delivery::Stall;
    stall.sent_before_cut = 1048576;
    f.server.serve(APK_PATH_ON_SERVER, stall);

    QCoro::waitFor(f.updater->check_updates(true));
    f.updater->trigger(UpdaterAction::Download);
    // A reference to the live dialog, so the comparisons below see its later changes without
    // fetching it again.
    const UpdaterDialog &d = f.updater->dialog();
    QCOMPARE(int(d.kind), int(UpdaterDialog::Download));
    QCOMPARE(d.title, title);
    // Holds because the event loop has not run since the trigger, so no data can have arrived yet.
    QCOMPARE(d.text, connecting);
    QVERIFY(d.progress_shown);
    QCOMPARE(f.button_texts(), QStringList{cancel});
    QVERIFY(f.updater->downloading);

    // Up to 64 KiB of the first half may still be in a buffer and not on disk, so 983040 bytes are
    // enough here.
    QTRY_VERIFY(QFileInfo(AppUpdater::apk_path()).size() >= 1048576 - 65536);
    // The comma expression runs one frame of process() before each comparison, so the text has a
    // chance to be refreshed on every poll.
    QTRY_VERIFY_WITH_TIMEOUT((f.updater->process(1.0 / 60), d.text == progress), 5000);
    // 1048576 of 2097152 bytes is 50 percent, which is the most that may be shown while the server
    // holds back the rest.
    QVERIFY(d.progress >= 49.0 && d.progress <= 50.0);

    f.updater->trigger(UpdaterAction::Cancel);
    // The cancel has to take effect before trigger() returns. The events processed further down
    // then give a late piece of data the chance to create the file again, which must not happen.
    QVERIFY(!f.updater->downloading);
    QVERIFY(!d.visible());
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));
    QCOMPARE(f.android.installer_calls(), 0);
}

// Catches a cancel that comes while the digest is still being taken and is overtaken by the
// verification: the installer must not open after the player said no.
void TestAppUpdater::a_cancel_while_verifying_installs_nothing()
{
    Fixture f;
    // 4 MiB make the digest take long enough for the cancel to fall between the end of the
    // transfer and the result of the verification.
    f.apk = QByteArray(4 * 1048576, 'v');
    f.set(u"bytes"_qs, double(f.apk.size()));
    f.set(u"sha256"_qs,
          QString::fromLatin1(QCryptographicHash::hash(f.apk, QCryptographicHash::Sha256).toHex()));
    f.publish();
    QCoro::waitFor(f.updater->check_updates(true));
    f.updater->trigger(UpdaterAction::Download);
    QVERIFY(f.updater->downloading);
    // Runs the event loop in slices of about 1 ms so that the test regains control soon after the
    // transfer ends. A longer wait could let the verification finish first and miss the moment
    // under test.
    while (f.updater->downloading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Download));
    QVERIFY(!f.updater->verified);
    f.updater->trigger(UpdaterAction::Cancel);
    // Gives the digest time to finish and deliver its result, which then has to be ignored.
    QTest::qWait(50);
    QVERIFY(!f.updater->verified);
    QVERIFY(!f.updater->dialog().visible());
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));
    QCOMPARE(f.android.installer_calls(), 0);
    QCOMPARE(f.android.ui_tasks, 0);
}

// Catches retries that never stop, start at the wrong time or restart the count, a periodic
// check that ignores the moment, and a return to the app that checks too often.
void TestAppUpdater::failed_automatic_checks_retry_three_times()
{
    Fixture f;
    f.server.serve(MANIFEST_PATH, "down", 503);
    // Moves the clock, runs one frame and waits for a check that may have started. A failing
    // QTRY_VERIFY returns from this lambda only, not from the test.
    const auto step_to = [&f](qint64 t) {
        f.clock = t;
        f.updater->process(1.0 / 60);
        QTRY_VERIFY(!f.updater->checking);
    };
    f.updater->check_later();
    step_to(0); // the first periodic check is due at once
    QCOMPARE(f.manifest_requests(), 1);
    // A failed check plans the next attempt 30 s later. The failure at 6000 replaces this plan
    // with 36000, so there is one pending retry at a time and nothing goes out at 30000.
    QCOMPARE(f.updater->automatic_retry_at, 30000);
    step_to(5999);
    QCOMPARE(f.manifest_requests(), 1);
    step_to(6000); // the check 6 seconds after start, failing as well
    QCOMPARE(f.manifest_requests(), 2);
    QCOMPARE(f.updater->automatic_retry_at, 36000);
    step_to(35999);
    QCOMPARE(f.manifest_requests(), 2);
    step_to(36000);
    QCOMPARE(f.manifest_requests(), 3);
    step_to(66000);
    QCOMPARE(f.manifest_requests(), 4);
    // The failures at 0, 6000 and 36000 each planned a retry and used up the three. The fourth
    // failure, at 66000, plans none, and a retry time of 0 stands for that.
    QCOMPARE(f.updater->automatic_retries, 3);
    QCOMPARE(f.updater->automatic_retry_at, 0);
    step_to(200000);
    QCOMPARE(f.manifest_requests(), 4);

    // A return to the app checks once at least 150 s after the last check started.
    f.clock = 66000 + 149999;
    f.updater->focus_changed(true);
    QCoreApplication::processEvents();
    QCOMPARE(f.manifest_requests(), 4);
    f.clock = 66000 + 150000;
    f.updater->focus_changed(true);
    QTRY_COMPARE(f.manifest_requests(), 5);
    QTRY_VERIFY(!f.updater->checking);

    // The periodic check waits for a suitable moment.
    f.host.tab = u"conversation"_qs;
    // 300 s after the last check the periodic one is due, but the conversation tab holds it back.
    // It stays due, so it goes out one millisecond later when the tab has changed.
    step_to(216000 + 300000);
    QCOMPARE(f.manifest_requests(), 5);
    f.host.tab = u"lobby"_qs;
    f.publish();
    step_to(216000 + 300001);
    QCOMPARE(f.manifest_requests(), 6);
    // A successful check sets the count back, so a later series of failures gets its three retries
    // again.
    QCOMPARE(f.updater->automatic_retries, 0);
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Offer));
}

// Catches an automatic offer shown over a voice chat, a trip or another dialog, one shown twice
// for the same version, or a toast repeated on every check.
void TestAppUpdater::an_offer_waits_for_a_suitable_moment()
{
    Fixture f;
    f.publish();
    f.host.voice = true;
    f.updater->check_later();
    f.updater->process(0); // the periodic check waits for a suitable moment
    QCOMPARE(f.manifest_requests(), 0);
    f.clock = 6000; // the check after start does not
    f.updater->process(0);
    QTRY_VERIFY(!f.updater->checking);
    QCOMPARE(f.manifest_requests(), 1);
    // The version found is kept instead of being shown, and a toast tells the player meanwhile.
    // Later process() calls look for the moment to open the dialog.
    QVERIFY(f.updater->automatic_pending);
    QVERIFY(!f.updater->dialog().visible());
    QCOMPARE(f.host.toasts, QStringList{u"Yeni sürüm hazır. Ayarlar’dan güncelleyebilirsin."_qs});

    f.clock = 6000 + 150000; // a return to the app finds the same pending version: no second toast
    f.updater->focus_changed(true);
    QTRY_COMPARE(f.manifest_requests(), 2);
    QTRY_VERIFY(!f.updater->checking);
    QCOMPARE(f.host.toasts.size(), 1);

    // One obstacle ends while another begins, so the offer still has to wait. Once both are gone a
    // single process() call shows it from the kept manifest, without asking the server again.
    f.host.voice = false;
    f.host.trip = true;
    f.updater->process(0);
    QVERIFY(!f.updater->dialog().visible());
    f.host.trip = false;
    f.updater->process(0);
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Offer));
    QVERIFY(!f.updater->automatic_pending);
    // Remembers which version was offered. The check at 456000 finds 6 again and stays silent,
    // while 7 is higher and opens a new offer.
    QCOMPARE(f.updater->offered_version_code, 6);
    f.updater->trigger(UpdaterAction::Later);

    // The same version again: nothing; a higher one: offered again.
    f.clock = 156000 + 300000;
    f.updater->process(0);
    QTRY_VERIFY(!f.updater->checking);
    QCOMPARE(f.manifest_requests(), 3);
    QVERIFY(!f.updater->dialog().visible());
    f.set(u"version_code"_qs, 7);
    f.android.archives.insert(AppUpdater::apk_path(), package(7, {CERT_A}));
    f.publish();
    f.clock = 156000 + 600000;
    f.updater->process(0);
    QTRY_VERIFY(!f.updater->checking);
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Offer));
    QCOMPARE(f.updater->offered_version_code, 7);
    // The second offer came at a suitable moment and was shown at once, so it needed no toast.
    QCOMPARE(f.host.toasts.size(), 1);
}

Q_DECLARE_METATYPE(HostileServer::Mode)

// A manifest trickled byte by byte, or streamed without end, ends at the check's deadline (or
// its size limit) with the failure notice; the next check then goes out and works.
void TestAppUpdater::a_stalled_check_ends_and_the_next_one_works_data()
{
    QTest::addColumn<HostileServer::Mode>("mode");
    QTest::newRow("trickled") << HostileServer::Mode::drip;
    QTest::newRow("endless") << HostileServer::Mode::huge;
}

void TestAppUpdater::a_stalled_check_ends_and_the_next_one_works()
{
    QFETCH(HostileServer::Mode, mode);
    // The deadline is a static setting that would outlive this test. The guard on the next line
    // puts it back even when a failed comparison returns early.
    AppUpdater::set_manifest_deadline_ms(800);
    const auto restore = qScopeGuard([] { AppUpdater::set_manifest_deadline_ms(0); });
    Fixture f;
    f.publish();
    HostileServerThread hostile(mode, QByteArray(100000, ' '), 20);
    // Has to follow the fixture, whose constructor points the service at its own server.
    Features::set_service_origin(hostile.origin());
    const qint64 before = resident_bytes();
    QCoro::waitFor(f.updater->check_updates(true));
    QVERIFY(!f.updater->checking);
    QCOMPARE(hostile.requests(), 1);
    QVERIFY(f.updater->dialog().text.contains(u"Güncelleme bilgisi alınamadı"_qs));
    // The growth limit is 64 MiB, so an endless answer must not be collected in memory. It is only
    // applied where the measurement means something.
    QVERIFY(!resident_growth_meaningful() || resident_bytes() - before < (64 << 20));

    // The same updater is used again, so a check left marked as running would block this one. The
    // count below is 1 because the first check went to the other server.
    Features::set_service_origin(f.server.origin());
    QCoro::waitFor(f.updater->check_updates(true));
    QCOMPARE(f.manifest_requests(), 1);
    QCOMPARE(int(f.updater->dialog().kind), int(UpdaterDialog::Offer));
}

// No GUI application is needed: the updater describes its dialog as plain data, and the tests read
// that.
QTEST_GUILESS_MAIN(TestAppUpdater)
#include "tst_app_updater.moc"
