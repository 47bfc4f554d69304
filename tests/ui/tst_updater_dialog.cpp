// The updater's dialog and the settings button on the root screen, as an Android build shows
// them: the Android tag is forced and the fake runtime stands in for the system, the manifest
// and the APK come from a real server on 127.0.0.1. Screenshots go to build/…/artefacts.

#include "app/updater_host.h"
#include "fake_android_runtime.h"
#include "root_fixture.h"
#include "update_server.h"
#include "widgets/updater_dialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProgressBar>

#include <functional>

namespace {

const QString MANIFEST_PATH = QStringLiteral("/kolvey/version-es-tr.json");
const QString APK_ON_SERVER = QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
const QByteArray OWN_CERT = "certificate of the game's own key";
const QByteArray OTHER_CERT = "certificate of somebody else";

AndroidRuntime::PackageInfo package(qint64 version, const QByteArray &signer)
{
    AndroidRuntime::PackageInfo info;
    info.package_name = Features::android_package();
    info.version_code = version;
    info.signatures = {signer};
    AndroidRuntime::SigningInfo signing;
    signing.history = {signer};
    info.signing = signing;
    return info;
}

// The root screen with an updater attached as on Android: the installed game is version 5,
// the server offers version 6 of 3 MB.
struct UpdaterScreen : RootFixture {
    UpdateServer server;
    FakeAndroidRuntime android;
    QByteArray apk = QByteArray(3 * 1048576, 'k');
    UpdaterDialogView *view = nullptr;

    explicit UpdaterScreen(bool spanish)
    {
        QVERIFY(server.listen());
        Features::set_service_origin(server.origin());
        Features::add_tag(QStringLiteral("android"));
        android.installed = package(5, OWN_CERT);
        android.archives.insert(AppUpdater::apk_path(), package(6, OWN_CERT));
        android.may_install = true;
        root->qa_set_language(spanish ? QStringLiteral("es") : QStringLiteral("tr"));
        root->updater = attach_updater(*root, &android);
        view = root->updater->findChild<UpdaterDialogView *>();
        stage.resize(Stage::WIDTH, Stage::HEIGHT);
        root->show_tab(Tab::SETTINGS);
        settle();
    }
    ~UpdaterScreen()
    {
        root.reset();
        settle();
        Features::remove_tag(QStringLiteral("android"));
    }

    void publish(const QByteArray &body,
                 UpdateServer::Delivery delivery = UpdateServer::Delivery::Whole)
    {
        const QJsonObject manifest{
            {u"game"_qs, u"kolvey"_qs},
            {u"android"_qs,
             QJsonObject{
                 {u"available"_qs, true},
                 {u"version_code"_qs, 6},
                 {u"bytes"_qs, double(apk.size())},
                 {u"package"_qs, Features::android_package()},
                 {u"apk_url"_qs, AppUpdater::apk_url()},
                 {u"version_name"_qs, u"0.2.0"_qs},
                 {u"sha256"_qs,
                  QString::fromLatin1(
                      QCryptographicHash::hash(apk, QCryptographicHash::Sha256).toHex())}}}};
        server.serve(MANIFEST_PATH, QJsonDocument(manifest).toJson(QJsonDocument::Compact));
        UpdateServer::Answer answer;
        answer.body = body;
        answer.delivery = delivery;
        answer.sent_before_cut = body.size() / 2;
        server.serve(APK_ON_SERVER, answer);
    }

    // Presses `button` where the player would: through the window, over the dialog's backdrop.
    void press(QAbstractButton *button)
    {
        QVERIFY(button);
        QWidget *holder = button->window();
        QGraphicsProxyWidget *proxy = holder->graphicsProxyWidget();
        QVERIFY(proxy);
        const QPoint at = stage.to_window(
            proxy->mapToScene(QPointF(button->mapTo(holder, button->rect().center()))));
        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    void press_action(const QString &caption)
    {
        for (QPushButton *b : view->buttons())
            if (b->text() == caption)
                return press(b);
        QFAIL(qPrintable(u"no dialog button "_qs + caption));
    }
    // Runs frames (which poll the download) until `done` holds.
    bool run_until(const std::function<bool()> &done)
    {
        for (int i = 0; i < 1000; ++i) {
            if (done()) {
                settle();
                return true;
            }
            step(1.0 / 60.0);
            QTest::qWait(5);
        }
        return false;
    }
    // The same until the dialog's text is `expected`.
    bool wait_for_text(const QString &expected)
    {
        if (run_until([&] { return root->updater->dialog().text == expected && view->shown(); }))
            return true;
        qWarning() << "dialog text:" << root->updater->dialog().text;
        return false;
    }

    // What is wrong with the shown dialog as a player would see it.
    QStringList problems() const
    {
        QStringList found;
        QFrame *card = view->card();
        if (!card)
            return {u"no dialog"_qs};
        const QRectF box = card->window()->graphicsProxyWidget()->sceneBoundingRect();
        if (!QRectF(0, 0, Stage::WIDTH, Stage::HEIGHT).contains(box))
            found << u"dialog leaves the stage"_qs;
        if (std::abs(box.center().x() - Stage::WIDTH / 2.0) > 1 ||
            std::abs(box.center().y() - Stage::HEIGHT / 2.0) > 1)
            found << u"dialog not centred"_qs + QString::number(box.x()) + u","_qs +
                         QString::number(box.y()) + u" "_qs + QString::number(box.width()) +
                         u"x"_qs + QString::number(box.height());
        if (box.width() < root->updater->dialog().size.width() ||
            box.height() < root->updater->dialog().size.height())
            found << u"dialog smaller than asked"_qs;
        for (QLabel *label : card->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(card))
                continue;
            const bool cut = label->wordWrap()
                                 ? label->heightForWidth(label->width()) > label->height() + 1
                                 : label->sizeHint().width() > label->width() + 1;
            if (cut)
                found << u"clipped: "_qs + label->text();
            if (!card->rect().contains(QRect(label->mapTo(card, QPoint()), label->size())))
                found << u"outside: "_qs + label->text();
        }
        QList<QPushButton *> buttons = view->buttons();
        buttons << view->close_button();
        for (QPushButton *b : buttons) {
            if (b->height() < UpdaterDialog::MIN_BUTTON_HEIGHT)
                found << u"button too low: "_qs + b->text();
            if (b->fontMetrics().horizontalAdvance(b->text()) > b->width() - 12)
                found << u"caption clipped: "_qs + b->text();
            if (!card->rect().contains(QRect(b->mapTo(card, QPoint()), b->size())))
                found << u"button outside: "_qs + b->text();
        }
        if (QProgressBar *bar = view->progress_bar()) {
            if (bar->width() < UpdaterDialog::MIN_PROGRESS_SIZE.width() ||
                bar->height() < UpdaterDialog::MIN_PROGRESS_SIZE.height())
                found << u"progress bar too small"_qs;
        }
        return found;
    }

    void shot(const QString &name)
    {
        const QString dir = QStringLiteral(KOLVEY_BUILD_DIR "/artefacts");
        QVERIFY(QDir().mkpath(dir));
        settle();
        QVERIFY(stage.snapshot().save(dir + u"/"_qs + name + u".png"_qs));
    }
};

} // namespace

class TestUpdaterDialog : public QObject {
    Q_OBJECT
private slots:
    void the_dialog_through_a_whole_update_data();
    void the_dialog_through_a_whole_update();
    void a_failed_check_opens_no_installer_data();
    void a_failed_check_opens_no_installer();
};

void TestUpdaterDialog::the_dialog_through_a_whole_update_data()
{
    QTest::addColumn<bool>("spanish");
    QTest::addColumn<QStringList>("texts"); // check button, offer, download, close, later, cancel
    QTest::newRow("tr")
        << false
        << QStringList{
               u"Güncellemeleri kontrol et"_qs,
               u"Yeni sürüm hazır: 0.2.0"_qs,
               u"APK indir"_qs,
               u"Daha Sonra"_qs,
               u"Vazgeç"_qs,
               u"Yeniden dene"_qs,
               u"Yükle"_qs,
               u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_qs,
               u"İndirilen dosya güncelleme bilgisiyle eşleşmiyor. Yeniden indirmeyi dene."_qs,
               u"Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."_qs};
    QTest::newRow("es")
        << true
        << QStringList{
               u"Buscar actualizaciones"_qs,
               u"Nueva versión: 0.2.0"_qs,
               u"Descargar APK"_qs,
               u"Más tarde"_qs,
               u"Cancelar"_qs,
               u"Reintentar"_qs,
               u"Instalar"_qs,
               u"Descarga verificada. Puedes abrir el instalador de Android."_qs,
               u"El archivo descargado no coincide con la información de la actualización. Descárgalo de nuevo."_qs,
               u"No se han podido buscar actualizaciones. Comprueba la conexión y vuelve a intentarlo."_qs};
}

// Walks the dialog through every state with the player's presses: a check that fails, the
// offer, put off, a download shown with its bar and cancelled, a download that does not match,
// its retry that verifies. Catches a button that does not reach the updater, a bar or a status
// that does not follow the download, a dialog that stays after it closed, and (by the layout
// checks and the screenshots) texts clipped, buttons too small or a dialog off centre.
void TestUpdaterDialog::the_dialog_through_a_whole_update()
{
    QFETCH(bool, spanish);
    QFETCH(QStringList, texts);
    const QString lang = spanish ? u"es"_qs : u"tr"_qs;
    UpdaterScreen f(spanish);
    QVERIFY(!f.view->shown());
    QAbstractButton *check = button_with(f.stage, texts[0], true);
    QVERIFY(check);
    f.shot(u"updater-settings-"_qs + lang);

    // Nothing published yet: the manifest answers 404.
    f.press(check);
    QVERIFY(f.wait_for_text(texts[9]));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-check-failed-"_qs + lang);
    f.press(f.view->close_button());
    QVERIFY(!f.view->shown());
    QVERIFY(!f.root->updater->dialog().visible());

    // The offer, put off.
    f.publish(f.apk, UpdateServer::Delivery::Stall);
    f.press(button_with(f.stage, texts[0], true));
    QTRY_VERIFY(f.view->shown() && f.root->updater->dialog().kind == UpdaterDialog::Offer);
    QVERIFY(f.shows(texts[1]));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-offer-"_qs + lang);
    f.press_action(texts[3]);
    QVERIFY(!f.view->shown());
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));

    // A download that stalls half-way: connecting, then its progress, then cancelled.
    f.press(button_with(f.stage, texts[0], true));
    QTRY_VERIFY(f.view->shown() && f.root->updater->dialog().kind == UpdaterDialog::Offer);
    f.press_action(texts[2]);
    QCOMPARE(int(f.root->updater->dialog().kind), int(UpdaterDialog::Download));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-connecting-"_qs + lang);
    const QString half = (spanish ? u"Descargando"_qs : u"İndiriliyor"_qs) + u" · 1.5 / 3.0 MB"_qs;
    // The text rounds to a tenth of a megabyte: it reads "1.5" a little before the whole
    // half has arrived, so the bar is waited for as well.
    QVERIFY(f.wait_for_text(half));
    f.run_until([&] { return f.view->progress_bar()->value() == 500; });
    QCOMPARE(f.view->progress_bar()->value(), 500);
    QVERIFY(f.shows(half));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-downloading-"_qs + lang);
    f.press_action(texts[4]);
    QVERIFY(!f.view->shown());
    QVERIFY(!f.root->updater->downloading);
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));

    // A file of the right size and the wrong content, then its retry with the right one.
    QByteArray wrong = f.apk;
    wrong[12345] = 'x';
    f.publish(wrong);
    f.press(button_with(f.stage, texts[0], true));
    QTRY_VERIFY(f.view->shown() && f.root->updater->dialog().kind == UpdaterDialog::Offer);
    f.press_action(texts[2]);
    QVERIFY(f.wait_for_text(texts[8]));
    QCOMPARE(f.android.installer_calls(), 0);
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-failed-"_qs + lang);

    f.publish(f.apk);
    f.press_action(texts[5]);
    QVERIFY(f.wait_for_text(texts[7]));
    QVERIFY(f.root->updater->verified);
    QCOMPARE(f.android.views_started.size(), 1);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
    f.shot(u"updater-verified-"_qs + lang);
    // "Install" opens the installer once more, as after coming back from the setting.
    f.press_action(texts[6]);
    QTRY_COMPARE(f.android.views_started.size(), 2);
    QVERIFY(f.view->shown());
}

void TestUpdaterDialog::a_failed_check_opens_no_installer_data()
{
    QTest::addColumn<QByteArray>("signer");
    QTest::addColumn<qint64>("archive_version");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<QString>("status");
    const QString package_failed =
        u"APK'nin sürümü, uygulama kimliği veya imzası doğrulanamadı. Kurulum başlatılmadı."_qs;
    QTest::newRow("foreign signer") << OTHER_CERT << qint64(6) << false << package_failed;
    QTest::newRow("other version inside") << OWN_CERT << qint64(7) << false << package_failed;
    QTest::newRow("digest mismatch")
        << OWN_CERT << qint64(6) << true
        << u"İndirilen dosya güncelleme bilgisiyle eşleşmiyor. Yeniden indirmeyi dene."_qs;
}

// Catches a press of "download" whose failed check still reaches the installer or its
// setting, or leaves the unverified file behind.
void TestUpdaterDialog::a_failed_check_opens_no_installer()
{
    QFETCH(QByteArray, signer);
    QFETCH(qint64, archive_version);
    QFETCH(bool, corrupt);
    QFETCH(QString, status);
    UpdaterScreen f(false);
    f.android.archives.insert(AppUpdater::apk_path(), package(archive_version, signer));
    QByteArray body = f.apk;
    if (corrupt)
        body[0] = 'x';
    f.publish(body);
    f.press(button_with(f.stage, u"Güncellemeleri kontrol et"_qs, true));
    QTRY_VERIFY(f.view->shown() && f.root->updater->dialog().kind == UpdaterDialog::Offer);
    f.press_action(u"APK indir"_qs);
    QVERIFY(f.wait_for_text(status));
    QCOMPARE(f.android.installer_calls(), 0);
    QVERIFY(!f.root->updater->verified);
    QVERIFY(!QFile::exists(AppUpdater::apk_path()));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join(u"; ")));
}

QTEST_MAIN(TestUpdaterDialog)
#include "tst_updater_dialog.moc"
