#include "app/application.h"
#include "app/main_v2.h"
#include "app/qa_probe.h"
#include "distribution/modules.h"
#include "fixture_server.h"
#include "hostile_server.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/gui/app_resources.h"
#include "platform/paths.h"
#include "test_packs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Without a verifiable course module only the missing-module screen exists; its button
// downloads the pack from the service and asks for a reload, after which the game starts.
class TestMissingModule : public QObject {
    Q_OBJECT

private slots:
    // First: a mounted module stays mounted for the rest of the process.
    void the_qa_build_runs_its_script_on_the_missing_module_screen();
    void a_dripping_server_ends_the_attempt_at_the_deadline();
    void download_failure_then_success_reloads_into_the_game();
};

namespace {

QAbstractButton *only_button(Stage &stage)
{
    for (QGraphicsItem *item : stage.stage_scene()->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (proxy && proxy->widget())
            for (QAbstractButton *b : proxy->widget()->findChildren<QAbstractButton *>())
                return b;
    }
    return nullptr;
}

} // namespace

// The QA executable starts like the player's: without a module it shows the same screen, and
// its script runs against that screen (it used to stop at a null street screen).
void TestMissingModule::the_qa_build_runs_its_script_on_the_missing_module_screen()
{
    QVERIFY(AppResources::mount());
    QTemporaryDir dir;
    Paths::set_user_data_dir(dir.filePath(u"userdata"_qs));
    Modules::set_shipped_dir(dir.filePath(u"no-shipped-copy"_qs));
    Modules::set_native_dir(dir.filePath(u"no-native-copy"_qs));
    const QString script = dir.filePath(u"script.json"_qs);
    const QString report = dir.filePath(u"report.json"_qs);
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(R"([{"do": "expect", "state": {"module_missing": true},
                 "text": "Mantén la carpeta modules junto al juego."},
                {"do": "quit", "code": 7}])");
    s.close();
    Features::set_user_args({u"--qa-dir="_qs + dir.filePath(u"save"_qs),
                             u"--qa-script="_qs + script, u"--qa-report="_qs + report});
    Features::add_tag(u"kolvey_qa"_qs);
    int code = -1;
    {
        Application app(true);
        app.start();
        QVERIFY(app.root()->module_missing);
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        code = QCoreApplication::exec();
    }
    Features::remove_tag(u"kolvey_qa"_qs);
    QCOMPARE(code, 7);
    QFile r(report);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QJsonArray steps =
        QJsonDocument::fromJson(r.readAll()).object().value(u"steps").toArray();
    QCOMPARE(steps.size(), 1); // the expectation; "quit" ends the run before it is written
    QVERIFY2(steps.at(0).toObject().value(u"ok").toBool(),
             qPrintable(QJsonDocument(steps).toJson()));
}

void TestMissingModule::download_failure_then_success_reloads_into_the_game()
{
    QVERIFY(AppResources::mount());
    QTemporaryDir dir;
    Paths::set_user_data_dir(dir.filePath(u"userdata"_qs));
    Modules::set_shipped_dir(dir.filePath(u"no-shipped-copy"_qs));
    Modules::set_native_dir(dir.filePath(u"no-native-copy"_qs));
    Features::set_user_args({u"--qa-dir="_qs + dir.filePath(u"save"_qs)});

    const QString pack = QStringLiteral(KOLVEY_BUILD_DIR "/modules/es-tr.rcc");
    QFile file(pack);
    QVERIFY(file.open(QIODevice::ReadOnly));
    FixtureServer server;
    Features::set_service_origin(server.origin());
    const QString catalog = dir.filePath(u"catalog.json"_qs);
    QFile c(catalog);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(TestPacks::catalog_for(u"es-tr"_qs, pack,
                                   server.origin() + u"/kolvey/modules/es-tr.rcc"_qs));
    c.close();
    Modules::set_catalog_file(catalog);

    Stage stage;
    Loop loop;
    auto root = std::make_unique<MainV2>(&stage, &loop);
    root->start();
    QVERIFY(root->module_missing);
    QVERIFY(!root->session);
    QVERIFY(!QFile::exists(dir.filePath(u"save/profile.json"_qs)));
    QVERIFY(QaProbe::visible_texts(&stage).join(u'\n').contains(
        u"Mantén la carpeta modules junto al juego."_qs));

    // Nothing to download yet: the button comes back with the failure message, where it was
    // (a shorter message must not pull it up), and its caption fits it with room to spare.
    QSignalSpy reload(root.get(), &MainV2::reload_requested);
    QAbstractButton *download = only_button(stage);
    QVERIFY(download);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    const QPoint before = download->mapTo(download->window(), QPoint(0, 0));
    QVERIFY(download->width() >=
            QFontMetrics(download->font()).horizontalAdvance(download->text()) + 2 * 14 + 40);
    download->click();
    QVERIFY(!download->isEnabled());
    QTRY_VERIFY(download->isEnabled());
    QVERIFY(QaProbe::visible_texts(&stage).join(u'\n').contains(
        u"No se ha podido descargar el módulo."_qs));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(download->mapTo(download->window(), QPoint(0, 0)), before);
    QCOMPARE(reload.count(), 0);

    server.serve(u"/kolvey/modules/es-tr.rcc"_qs, file.readAll());
    download->click();
    QTRY_COMPARE(reload.count(), 1);
    QVERIFY(QFile::exists(Modules::installed_path()));

    // The reload: a new root screen runs start-up and finds the course mounted.
    root.reset();
    root = std::make_unique<MainV2>(&stage, &loop);
    root->start();
    QVERIFY(!root->module_missing);
    QVERIFY(root->session);
}

// A server that sends one byte now and then never falls silent for long; the attempt must still
// end at the download deadline (120 s, shortened here through the same setting) with the
// failure message and the button back, instead of "Descargando…" for ever.
void TestMissingModule::a_dripping_server_ends_the_attempt_at_the_deadline()
{
    QVERIFY(AppResources::mount());
    QTemporaryDir dir;
    Paths::set_user_data_dir(dir.filePath(u"userdata"_qs));
    Modules::set_shipped_dir(dir.filePath(u"no-shipped-copy"_qs));
    Modules::set_native_dir(dir.filePath(u"no-native-copy"_qs));
    Features::set_user_args({u"--qa-dir="_qs + dir.filePath(u"save"_qs)});
    const QString pack = QStringLiteral(KOLVEY_BUILD_DIR "/modules/es-tr.rcc");
    QFile file(pack);
    QVERIFY(file.open(QIODevice::ReadOnly));
    HostileServer drip(HostileServer::Mode::drip, file.read(4096));
    drip.drip_interval_ms = 100;
    Features::set_service_origin(drip.origin());
    const QString catalog = dir.filePath(u"catalog.json"_qs);
    QFile c(catalog);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(
        TestPacks::catalog_for(u"es-tr"_qs, pack, drip.origin() + u"/kolvey/modules/es-tr.rcc"_qs));
    c.close();
    Modules::set_catalog_file(catalog);
    Modules::set_download_deadline_ms(2000);

    Stage stage;
    Loop loop;
    auto root = std::make_unique<MainV2>(&stage, &loop);
    root->start();
    QVERIFY(root->module_missing);
    QAbstractButton *download = only_button(stage);
    QVERIFY(download);
    QElapsedTimer clock;
    clock.start();
    download->click();
    QTRY_VERIFY(
        QaProbe::visible_texts(&stage).join(u'\n').contains(u"Descargando módulo de idioma…"_qs));
    QVERIFY(!download->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(download->isEnabled(), 15000);
    const qint64 took = clock.elapsed();
    Modules::set_download_deadline_ms(0);
    QVERIFY2(took >= 1900, qPrintable(QString::number(took))); // ended by the deadline, not before
    QVERIFY(drip.bytes_sent() >= 5);                           // and the drip kept the line busy
    QVERIFY(QaProbe::visible_texts(&stage).join(u'\n').contains(
        u"No se ha podido descargar el módulo."_qs));
    QVERIFY(!QFile::exists(Modules::installed_path()));
    QVERIFY(!QFile::exists(dir.filePath(u"userdata/modules/es-tr.download"_qs)));
}

QTEST_MAIN(TestMissingModule)
#include "tst_missing_module.moc"
