/*
 * Looks for a newer Android build, offers it, downloads the APK, verifies it and hands it to
 * Android's installer. A check fetches the manifest, receive_manifest() filters it, and an
 * accepted one is kept in `metadata`, which offer(), download() and package_check() read. The
 * transfer runs on a thread of its own, while dialog state in `shown`, the flags and the timers
 * belong to the main loop, where process() polls them. Since the coroutines pause for long
 * stretches, each tests the shared `alive` token after waiting, and the download steps also
 * compare `download_generation`, so a destroyed updater or a cancelled transfer is left untouched.
 * install() acts only once download() has set `verified`.
 */
#include "app_updater.h"

#include "platform/android_runtime.h"
#include "platform/features.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/loop.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <QCoroSignal>
#include <QCoroTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcUpdater, "kolvey.updater")

namespace {

using AR = AndroidRuntime;

// Tabs on which an update may be offered unasked; a manual check opens its dialog on whatever tab
// is active.
const QStringList OFFER_TABS{QStringLiteral("profile"), QStringLiteral("account"),
                             QStringLiteral("lobby"), QStringLiteral("quests")};

// Bytes hashed between two returns to the event loop: 1 << 20 is 1,048,576, so a file of 50 MiB
// takes 50 slices.
constexpr qint64 HASH_SLICE = 1 << 20;
constexpr double MB = 1048576.0;

// Milliseconds since the first call, so the first reading is about 0. The scheduled times are
// values of this clock and must not be mixed with the wall-clock seconds used in the manifest
// address.
qint64 program_msec()
{
    static QElapsedTimer since_start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since_start.elapsed();
}

// Accepts upper and lower case; whoever compares the digest has to lower it first, because the
// computed one is in lower case.
bool is_hex_digest(const QJsonValue &value)
{
    const QString text = value.toString();
    if (!value.isString() || text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// Outcomes of the installer step, reported back from Android's UI thread.
enum InstallOutcome { InstallStarted, PermissionNeeded, ProviderFailed, ActivityFailed };

// An empty list counts as not present. The explicit test is needed because none_of() is true for
// an empty range.
bool all_present(const QList<QByteArray> &list)
{
    return !list.isEmpty() &&
           std::none_of(list.begin(), list.end(), [](const QByteArray &b) { return b.isEmpty(); });
}

} // namespace

// The main loop's end of one APK transfer: `done` carries the result over from the download
// thread. A cancelled transfer's object is gone, so its late result finds nobody.
class ApkTransfer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted by the posted result of the worker, or by cancel_download() with an error result;
    // download() waits for whichever comes first.
    void done(HttpResult result);
};

namespace {

// Runs on the download thread, where `client` lives.
QCoro::Task<> fetch_on_worker(HttpClient *client, HttpRequest request,
                              QPointer<ApkTransfer> transfer)
{
    // The coroutine resumes on the download thread, so from here on it may not touch main-loop
    // objects directly.
    const HttpResult result = co_await client->send(std::move(request));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [transfer, result] {
            // Tested here, in the call posted to the main loop, and not on the worker: the
            // transfer is deleted on the main loop, so it cannot vanish between the test and the
            // emit.
            if (transfer)
                emit transfer->done(result);
        },
        Qt::QueuedConnection);
}

} // namespace

// Starts no check and no thread: monitoring waits for check_later(), and the download thread is
// created by the first download. `host` and `runtime` are not owned.
AppUpdater::AppUpdater(AppUpdaterHost *host, AndroidRuntime *runtime, QObject *parent)
    : QObject(parent)
    , host(host)
    , runtime(runtime)
    , now(program_msec)
    , manifest_client(new HttpClient(this))
{
}

// Clears the token first, so that a coroutine resumed during or after destruction stops before it
// reaches a member.
AppUpdater::~AppUpdater()
{
    *alive = false;
    const bool partial = downloading || verifying;
    if (download_thread) {
        // The client must go on its own thread before that thread ends.
        HttpClient *client = download_client;
        QObject *context = download_context;
        // Blocks until the worker has run the cleanup, so this must be called from another thread
        // than the download thread, whose event loop must still be running. The client may already
        // be null after a finished transfer; deleting null does nothing.
        QMetaObject::invokeMethod(
            context,
            [client, context] {
                delete client;
                // The client's end queues the resumption of a transfer still waiting in it. The
                // thread ends right after this, and an event still queued then is dropped with
                // its coroutine left suspended for ever: run it now.
                QCoreApplication::sendPostedEvents();
                delete context;
            },
            Qt::BlockingQueuedConnection);
        download_thread->quit();
        download_thread->wait();
    }
    // Done after the thread has ended, when nothing writes to the file any more. A fully verified
    // APK is kept, since the installer may still be reading it.
    if (partial)
        QFile::remove(apk_path());
}

namespace {
// One value for the whole process, shared by every updater.
int manifest_deadline = AppUpdater::MANIFEST_DEADLINE_MS;
} // namespace

int AppUpdater::manifest_deadline_ms()
{
    return manifest_deadline;
}

void AppUpdater::set_manifest_deadline_ms(int ms)
{
    // Zero or a negative number restores the default.
    manifest_deadline = ms > 0 ? ms : MANIFEST_DEADLINE_MS;
}

QString AppUpdater::manifest_url()
{
    return Features::service_origin() + QStringLiteral("/kolvey/version-es-tr.json");
}

QString AppUpdater::apk_url()
{
    return Features::service_origin() +
           QStringLiteral("/kolvey/downloads/Kolvey-es-tr-Android.apk");
}

// A single fixed place: each download replaces the previous file, and the installer step opens
// this same path.
QString AppUpdater::apk_path()
{
    return Paths::user_data_dir() + QStringLiteral("/updates/Kolvey-update.apk");
}

// Turns on the automatic checks. Before this call process() starts none and focus_changed()
// returns at once. The first check is only scheduled here; process() starts it when the time has
// come.
void AppUpdater::check_later()
{
    automatic_monitoring = true;
    first_check_at = now() + FIRST_CHECK_DELAY_MS;
}

// Fetches the manifest and passes it on. A manual check reports its outcome in a dialog, while an
// automatic one fails quietly and plans a retry.
QCoro::Task<> AppUpdater::check_updates(bool manual)
{
    if (host)
        english = host->spanish();
    // The download dialog must not be replaced by a check's result, so a manual request only
    // brings it to the front.
    if (downloading || verifying) {
        if (manual)
            emit raise_dialog();
        co_return;
    }
    if (checking)
        co_return;

    checking = true;
    // Stamped at the start, so a failed check also counts for the period and focus intervals.
    last_check_msec = now();
    HttpRequest request;
    // The current second in the query makes the address differ from check to check, so a cache
    // keyed by address has no stored answer to give.
    request.url = QUrl(manifest_url() + QStringLiteral("?check=") +
                       QString::number(QDateTime::currentSecsSinceEpoch()));
    request.headers = {{"Cache-Control", "no-cache"}};
    // Keeps the timeout within the overall deadline: with the deadline set to 50 ms, the timeout
    // is at most 50 ms too.
    request.timeout_ms = std::min(MANIFEST_TIMEOUT_MS, manifest_deadline);
    request.deadline_ms = manifest_deadline;
    request.body_limit = MANIFEST_LIMIT;
    // A copy of the shared pointer, held in the coroutine's frame: the flag can still be read when
    // the updater itself is gone. Test it before using a member after the wait.
    const std::shared_ptr<bool> token = alive;
    const HttpResult result = co_await manifest_client->send(request);
    if (!*token)
        co_return;
    checking = false;

    if (!result.ok || result.status != 200) {
        qCInfo(lcUpdater) << "update check failed:" << result.status << result.error;
        if (manual) {
            notice(tr_text(
                u"Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."_qs,
                u"No se han podido buscar actualizaciones. Comprueba la conexión y vuelve a intentarlo."_qs));
        } else if (automatic_retries < MAX_RETRIES) {
            // Failures count up to MAX_RETRIES, each planning one more try. After that the time is
            // set to 0, which process() reads as "no retry planned", and only the period and focus
            // checks go on.
            ++automatic_retries;
            automatic_retry_at = now() + RETRY_DELAY_MS;
        } else {
            automatic_retry_at = 0;
        }
        co_return;
    }
    // An answer that arrived ends the retry series, even if its content is refused below.
    automatic_retries = 0;
    automatic_retry_at = 0;
    receive_manifest(result.body, manual);
}

// Sorts a manifest into refused, not published, already installed or newer. `metadata` is replaced
// only in the last case, so a bad answer cannot overwrite an accepted one.
void AppUpdater::receive_manifest(const QByteArray &body, bool manual)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject root = document.object();
    const QJsonValue android = root.value(u"android");
    // An unreadable body yields an empty object, and the name is compared as a JSON string, so a
    // missing or differently typed value is refused too.
    if (!document.isObject() || root.value(u"game") != QJsonValue(u"kolvey"_qs) ||
        !android.isObject()) {
        if (manual)
            notice(tr_text(u"Güncelleme bilgisi doğrulanamadı."_qs,
                           u"No se ha podido verificar la información de la actualización."_qs));
        return;
    }
    const QJsonObject data = android.toObject();
    // Only the JSON boolean true counts; the text "true" or the number 1 is treated as not
    // published.
    if (data.value(u"available") != QJsonValue(true)) {
        update_available = false;
        automatic_pending = false;
        if (manual)
            notice(
                tr_text(
                    u"Android güncellemesi henüz sitede yayınlanmadı. Yüklü oyun sürümü: "_qs,
                    u"Todavía no se ha publicado una actualización de Android. Versión instalada: "_qs) +
                Features::version_text());
        return;
    }
    if (!valid_manifest(data)) {
        if (manual)
            notice(tr_text(
                u"Güncelleme bilgisi doğrulanamadı; dosya indirilmedi."_qs,
                u"La información de actualización no es válida; no se ha descargado ningún archivo."_qs));
        return;
    }
    update_available = update_needed(data);
    // update_needed() is also false when the installed version is unknown. Testing for that first
    // keeps the player from being told that the game is current.
    if (installed_version_code() <= 0) {
        if (manual)
            notice(tr_text(
                u"Yüklü Android sürümü okunamadı. Oyunu yeniden açıp tekrar dene."_qs,
                u"No se ha podido leer la versión de Android instalada. Reinicia el juego y vuelve a intentarlo."_qs));
        return;
    }
    if (!update_available) {
        automatic_pending = false;
        if (manual)
            already_current();
        return;
    }
    const qint64 code = qint64(data.value(u"version_code").toDouble());
    // Worked out before `metadata` is replaced, because it compares the waiting version with the
    // new one. It keeps the toast from appearing again at every check that finds the same version.
    const bool already_pending =
        automatic_pending && qint64(metadata.value(u"version_code").toDouble()) == code;
    metadata = data;
    if (manual) {
        offer(metadata, english);
        return;
    }
    // A version that was already offered is not offered again unasked: after 12 has been shown,
    // another 12 stops here and 13 goes on. A manual check has returned above and is not limited
    // by this.
    if (code <= offered_version_code)
        return;
    // If the moment is unsuitable, the flag stays set and process() makes the offer later; offer()
    // clears it.
    automatic_pending = true;
    if (can_offer_automatically())
        offer(metadata, english);
    else if (!already_pending && host)
        host->toast(tr_text(u"Yeni sürüm hazır. Ayarlar’dan güncelleyebilirsin."_qs,
                            u"Hay una actualización disponible. Abre Ajustes para instalarla."_qs));
}

// JSON numbers are doubles, so wholeness is tested by value: 12 passes, while 12.5, 0, -3 and the
// text "12" do not. Callers may then cast to qint64 without losing anything.
bool AppUpdater::positive_integer(const QJsonValue &value, qint64 maximum)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::floor(number) && number > 0 &&
           number <= double(maximum);
}

// Checks the form of each field before any of them is used. The package and the address must equal
// the app's own values: the manifest confirms where the APK lies, it does not choose the place.
bool AppUpdater::valid_manifest(const QJsonObject &data)
{
    const QJsonValue name = data.value(u"version_name");
    return positive_integer(data.value(u"version_code"), MAX_VERSION_CODE) &&
           positive_integer(data.value(u"bytes"), MAX_BYTES) &&
           data.value(u"package") == QJsonValue(Features::android_package()) &&
           data.value(u"apk_url") == QJsonValue(apk_url()) && name.isString() &&
           !name.toString().isEmpty() && is_hex_digest(data.value(u"sha256"));
}

bool AppUpdater::valid_file(const QString &path, const QJsonObject &data)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != qint64(data.value(u"bytes").toDouble()))
        return false;
    return Files::sha256_file(path) == data.value(u"sha256").toString().toLower();
}

// 0 stands for "unknown": no Android runtime, or package information that could not be read.
// Negative codes are raised to 0 as well.
qint64 AppUpdater::installed_version_code() const
{
    if (!runtime || !runtime->available())
        return 0;
    const auto info = runtime->installed_package_info(0);
    return info ? std::max<qint64>(0, info->version_code) : 0;
}

// Strictly newer only: with 12 installed, 13 is needed and 12 is not. An unknown installed version
// gives false.
bool AppUpdater::update_needed(const QJsonObject &data) const
{
    const qint64 installed = installed_version_code();
    return installed > 0 && data.value(u"version_code").toDouble() > double(installed);
}

// An unasked dialog needs a profile, one of the listed tabs, no trip or open voice channel, no
// transfer under way and no updater dialog already showing.
bool AppUpdater::can_offer_automatically() const
{
    return host && host->has_profile() && OFFER_TABS.contains(host->active_tab()) &&
           !host->trip_under_way() && !host->voice_channel_open() && !downloading && !verifying &&
           !shown.visible();
}

// Polls everything that depends on time, so offers, checks and progress stand still unless it is
// called regularly.
void AppUpdater::process(double)
{
    const qint64 t = now();
    if (automatic_pending && can_offer_automatically())
        offer(metadata, english);

    if (automatic_monitoring && !downloading && !verifying && !checking) {
        // In both scheduled times 0 means "not set", hence the test before comparing with the
        // clock.
        const bool retry_due = automatic_retry_at != 0 && t >= automatic_retry_at;
        const bool first_due = first_check_at != 0 && t >= first_check_at;
        // The periodic check waits until an offer could be shown; the first check and the retries
        // do not.
        const bool period_due = t - last_check_msec >= PERIOD_MS && can_offer_automatically();
        if (retry_due || first_due || period_due) {
            // Cleared before the check starts, so each planned time fires once. A retry that fails
            // sets a new time itself.
            if (retry_due)
                automatic_retry_at = 0;
            if (first_due)
                first_check_at = 0;
            // Runs up to its first wait before returning, so `checking` is already set when
            // process() comes round again.
            check_updates(false);
        }
    }

    if (downloading && download_total > 0) {
        // The growing file is the only progress source. With 5 MiB of 20 MiB on disk this gives 25
        // percent and "5.0 / 20.0 MB"; a file not yet created has size 0.
        const qint64 received = QFileInfo(apk_path()).size();
        const double percent =
            std::clamp(100.0 * double(received) / double(download_total), 0.0, 100.0);
        const QString status = tr_text(u"İndiriliyor"_qs, u"Descargando"_qs) +
                               QString::asprintf(" · %.1f / %.1f MB", double(received) / MB,
                                                 double(download_total) / MB);
        // Signals only on a change, so listeners are not woken by calls that found no new data.
        if (percent != shown.progress || status != shown.text) {
            shown.progress = percent;
            shown.text = status;
            emit status_changed();
        }
    }
}

void AppUpdater::focus_changed(bool active)
{
    if (!active || !automatic_monitoring || downloading || verifying || checking)
        return;
    // Switching quickly between apps must not cause a request each time.
    if (now() - last_check_msec < FOCUS_PERIOD_MS)
        return;
    // The check starts later from the loop, and the flags are tested again because a download or
    // another check may have begun in between.
    Loop::defer(this, [this] {
        if (!downloading && !verifying && !checking)
            check_updates(false);
    });
}

// Replaces whatever dialog is showing, including its buttons and progress.
void AppUpdater::notice(const QString &text)
{
    shown = {};
    shown.kind = UpdaterDialog::Notice;
    shown.title = tr_text(u"Kolvey güncellemesi"_qs, u"Actualización de Kolvey"_qs);
    shown.text = text;
    shown.size = QSize(650, 200);
    shown.buttons = {{UpdaterAction::Close, tr_text(u"Kapat"_qs, u"Cerrar"_qs)}};
    emit dialog_changed();
}

// Changes the text alone and emits status_changed(), leaving title, buttons and progress as they
// are; changes to those go out with dialog_changed().
void AppUpdater::set_status(const QString &text)
{
    shown.text = text;
    emit status_changed();
}

// Shows the offer for `data` and records it as made, both for the pending flag and for the version
// that must not be offered unasked again.
void AppUpdater::offer(const QJsonObject &data, bool en)
{
    metadata = data;
    english = en;
    automatic_pending = false;
    offered_version_code = qint64(data.value(u"version_code").toDouble());
    // The installed version is read afresh, as a pending offer may be shown long after its check.
    if (!update_needed(data)) {
        already_current();
        return;
    }
    shown = {};
    shown.kind = UpdaterDialog::Offer;
    shown.title = tr_text(u"Kolvey güncellemesi"_qs, u"Actualización de Kolvey"_qs);
    shown.text =
        tr_text(u"Yeni sürüm hazır: "_qs, u"Nueva versión: "_qs) +
        data.value(u"version_name").toString() + u'\n' +
        tr_text(u"APK uygulama içinde indirilecek. İlerleme yüzdesini burada görebilirsin."_qs,
                u"Descarga el APK aquí y consulta su progreso."_qs);
    shown.size = QSize(650, 230);
    shown.buttons = {{UpdaterAction::Download, tr_text(u"APK indir"_qs, u"Descargar APK"_qs)},
                     {UpdaterAction::Later, tr_text(u"Daha Sonra"_qs, u"Más tarde"_qs)}};
    emit dialog_changed();
}

// Besides the notice, drops what is left of an update: a running transfer, the `verified` mark and
// the file.
void AppUpdater::already_current()
{
    cancel_download();
    verified = false;
    QFile::remove(apk_path());
    notice(tr_text(u"Güncelsin! Bu sürüm zaten telefonunda yüklü."_qs,
                   u"¡Estás al día! Esta versión ya está instalada."_qs));
}

void AppUpdater::cancel_download()
{
    // Without this early return, closing the dialog after a finished download would delete the
    // verified APK the installer needs.
    if (!transfer && !download_client && !verifying)
        return;
    // Must come before done() is emitted: the waiting coroutine resumes inside that emit and
    // recognises the cancellation by the changed number.
    ++download_generation;
    downloading = false;
    verifying = false;
    // The waiting download resumes at once and sees that it was cancelled; deleting the client
    // on its thread aborts the transfer there.
    release_transfer();
    // The member is cleared before the emit, so code resumed by it finds no transfer in place.
    if (ApkTransfer *waiting = std::exchange(transfer, nullptr)) {
        HttpResult cancelled;
        cancelled.error = QStringLiteral("cancelled");
        emit waiting->done(cancelled);
        waiting->deleteLater();
    }
    QFile::remove(apk_path());
}

// The client lives on the download thread, so deleteLater() destroys it there. Clearing the
// pointer first makes a second call harmless.
void AppUpdater::release_transfer()
{
    if (HttpClient *client = std::exchange(download_client, nullptr))
        client->deleteLater();
}

// Runs the whole update in order: transfer, size, digest, package check, installer. Each failure
// goes through failed(), while a cancelled or superseded run leaves silently, since newer state
// may already be in place.
QCoro::Task<> AppUpdater::download()
{
    // Tested again because Retry leads here as well, and without accepted metadata there is
    // nothing to fetch.
    if (downloading || verifying || !valid_manifest(metadata))
        co_return;
    if (installed_version_code() <= 0) {
        notice(tr_text(
            u"Yüklü sürüm bilgisi okunamadı. Oyunu kapatıp yeniden açarak tekrar dene."_qs,
            u"No se ha podido leer la versión instalada. Reinicia el juego y vuelve a intentarlo."_qs));
        co_return;
    }
    if (!update_needed(metadata)) {
        already_current();
        co_return;
    }

    cancel_download();
    verified = false;
    shown = {};
    shown.kind = UpdaterDialog::Download;
    shown.title = tr_text(u"Güncelleme indiriliyor"_qs, u"Descargando actualización"_qs);
    shown.text = tr_text(u"Bağlanıyor…"_qs, u"Conectando…"_qs);
    shown.size = QSize(650, 230);
    shown.progress_shown = true;
    shown.progress = 0.0;
    shown.buttons = {{UpdaterAction::Cancel, tr_text(u"Vazgeç"_qs, u"Cancelar"_qs)}};
    emit dialog_changed();

    const QString path = apk_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An old file would make process() report its size as progress before the first byte arrives.
    QFile::remove(path);

    // Size and digest are judged against this copy, even if a check that was already waiting
    // replaces `metadata` meanwhile.
    const QJsonObject data = metadata;
    const qint64 code = qint64(data.value(u"version_code").toDouble());
    download_total = qint64(data.value(u"bytes").toDouble());
    HttpRequest request;
    // Version and digest in the query give each published APK an address of its own, so a cache
    // does not answer with an earlier one.
    request.url = QUrl(apk_url() + QStringLiteral("?v=") + QString::number(code) +
                       QStringLiteral("&sha256=") + data.value(u"sha256").toString());
    // No compressed transfer: the body is the file itself, byte for byte as announced.
    request.headers = {{"Cache-Control", "no-cache"}, {"Accept-Encoding", "identity"}};
    request.timeout_ms = DOWNLOAD_TIMEOUT_MS;
    request.body_limit = download_total;
    request.download_to = path;

    // The body is written on a thread of its own, so that the frames go on however fast it
    // arrives; this loop only watches the file grow.
    if (!download_thread) {
        download_thread = new QThread(this);
        download_thread->setObjectName(QStringLiteral("apk download"));
        // Lives on the download thread only so that calls can be queued to it. Thread and context
        // are kept for later downloads and end in the destructor.
        download_context = new QObject;
        download_context->moveToThread(download_thread);
        download_thread->start();
    }
    const int generation = ++download_generation;
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto *client = new HttpClient;
    client->moveToThread(download_thread);
    download_client = client;
    transfer = new ApkTransfer(this);
    const QPointer<ApkTransfer> receiver(transfer);
    // Everything is captured by value, as the call runs later on the other thread. A deletion
    // requested by release_transfer() is queued behind it there, so the client still exists when
    // the request starts.
    QMetaObject::invokeMethod(
        download_context,
        [client, request, receiver] { fetch_on_worker(client, request, receiver); },
        Qt::QueuedConnection);
    downloading = true;
    const std::shared_ptr<bool> token = alive;
    // The signal cannot be missed: the worker's result comes through the main loop's queue, which
    // does not run until this coroutine is waiting.
    const HttpResult result = co_await qCoro(transfer, &ApkTransfer::done);
    // Example: this run has number 1, cancelling makes it 2 and a new download 3. The old run sees
    // 1 against 3 and leaves, without touching `transfer`, which now belongs to the new one.
    if (!*token || generation != download_generation)
        co_return;
    downloading = false;
    release_transfer();
    transfer->deleteLater();
    transfer = nullptr;

    if (!result.ok || result.status != 200 || !QFileInfo(path).isFile()) {
        qCInfo(lcUpdater) << "download failed:" << result.status << result.error;
        failed(Failure::Network);
        co_return;
    }
    // The digest of a large file is taken in slices between frames, so the game goes on.
    const qint64 size = QFileInfo(path).size();
    QString digest;
    // A wrong size already decides the matter, so hashing is skipped and the empty digest ends in
    // the integrity failure below.
    if (size == download_total) {
        // Keeps checks and a second download away while the file is hashed, and lets
        // cancel_download() still act on it.
        verifying = true;
        digest = co_await digest_in_slices(path, generation);
        if (!*token || generation != download_generation)
            co_return;
        verifying = false;
    }
    if (size != download_total || digest.isEmpty() ||
        digest != data.value(u"sha256").toString().toLower()) {
        failed(Failure::Integrity);
        co_return;
    }
    shown.progress = 100.0;
    emit status_changed();
    // The update may have been installed by other means while the transfer ran.
    if (!update_needed(data)) {
        already_current();
        co_return;
    }
    if (!package_check()) {
        qCWarning(lcUpdater) << "downloaded package refused:" << package_error;
        failed(Failure::Package);
        co_return;
    }
    // The only place that sets the mark, after size, digest and package have passed; install()
    // does nothing without it.
    verified = true;
    shown.text = tr_text(u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_qs,
                         u"Descarga verificada. Puedes abrir el instalador de Android."_qs);
    // Install stays on offer although install() is called right away: the player may first have to
    // grant the permission and then press it.
    shown.buttons = {{UpdaterAction::Later, tr_text(u"Daha Sonra"_qs, u"Más tarde"_qs)},
                     {UpdaterAction::Install, tr_text(u"Yükle"_qs, u"Instalar"_qs)}};
    emit dialog_changed();
    install();
}

// Gives the SHA-256 in lower-case hex, or an empty string on a read error, a digest error or a
// cancellation. The path is taken by value, because a reference could dangle across the waits.
QCoro::Task<QString> AppUpdater::digest_in_slices(QString path, int generation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return QString();
    // Freed on every way out, including the early returns after a cancellation.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        co_return QString();
    QByteArray buffer(HASH_SLICE, Qt::Uninitialized);
    const std::shared_ptr<bool> token = alive;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            co_return QString();
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(n));
        // A wait of zero still goes through the event loop, which lets frames and input run
        // between slices.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The token comes first: if it is false, `download_generation` no longer exists.
        if (!*token || generation != download_generation)
            co_return QString();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        co_return QString();
    co_return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// Common end of a failed download: clears the flags, deletes the file and turns the open dialog
// into a message. Its Retry button starts again from the first byte.
void AppUpdater::failed(Failure reason)
{
    downloading = false;
    verifying = false;
    verified = false;
    QFile::remove(apk_path());
    switch (reason) {
    case Failure::Integrity:
        shown.text = tr_text(
            u"İndirilen dosya güncelleme bilgisiyle eşleşmiyor. Yeniden indirmeyi dene."_qs,
            u"El archivo descargado no coincide con la información de la actualización. Descárgalo de nuevo."_qs);
        break;
    case Failure::Package:
        shown.text = tr_text(
            u"APK'nin sürümü, uygulama kimliği veya imzası doğrulanamadı. Kurulum başlatılmadı."_qs,
            u"No se ha podido verificar la versión del APK, la identidad o la firma. No se ha iniciado la instalación."_qs);
        break;
    case Failure::Network:
        shown.text =
            tr_text(u"İndirme tamamlanamadı. İnternet bağlantını kontrol edip yeniden dene."_qs,
                    u"La descarga ha fallado. Comprueba la conexión y vuelve a intentarlo."_qs);
        break;
    }
    shown.buttons = {{UpdaterAction::Close, tr_text(u"Kapat"_qs, u"Cerrar"_qs)},
                     {UpdaterAction::Retry, tr_text(u"Yeniden dene"_qs, u"Reintentar"_qs)}};
    emit dialog_changed();
}

// Compares the downloaded APK with the installed app: same package, exactly the announced version,
// newer than the installed one, matching signers. A refusal leaves a short code in `package_error`
// for the log.
bool AppUpdater::package_check()
{
    const auto fail = [this](const char *code) {
        package_error = QString::fromLatin1(code);
        return false;
    };
    if (!runtime || !runtime->available())
        return fail("platform");
    // The signing history can be asked for from this Android level on. The plain signatures are
    // requested in any case, as the second branch below relies on them.
    const bool rotation = runtime->sdk_level() >= AR::SDK_PIE;
    const int flags = AR::GET_SIGNATURES | (rotation ? AR::GET_SIGNING_CERTIFICATES : 0);
    const auto installed = runtime->installed_package_info(flags);
    const auto archive = runtime->archive_package_info(apk_path(), flags);
    if (!installed || !archive)
        return fail("package_read");
    if (archive->package_name.isEmpty() || archive->package_name != runtime->package_name())
        return fail("identity");
    if (archive->version_code != qint64(metadata.value(u"version_code").toDouble()))
        return fail("version");
    if (archive->version_code <= installed->version_code)
        return fail("not_newer");

    if (rotation && installed->signing && archive->signing) {
        // With a single signer, the archive's signing history (oldest first, current last)
        // must hold the installed app's current certificate: the same key, or a rotation that
        // key has signed. Several signers must match as a whole set.
        const AR::SigningInfo &mine = *installed->signing;
        const AR::SigningInfo &theirs = *archive->signing;
        // A set of several signers is compared by its current signers, a single signer by its
        // history.
        const QList<QByteArray> &my_set =
            mine.multiple_signers ? mine.content_signers : mine.history;
        const QList<QByteArray> &their_set =
            theirs.multiple_signers ? theirs.content_signers : theirs.history;
        if (my_set.isEmpty() || their_set.isEmpty())
            return fail("certificates");
        // Two unreadable certificates, both empty, would otherwise compare as equal.
        if (!all_present(my_set) || !all_present(their_set))
            return fail("signer");
        if (mine.multiple_signers != theirs.multiple_signers)
            return fail("signer");
        if (mine.multiple_signers) {
            // Sorted copies make the comparison independent of the order in which the signers are
            // listed.
            QList<QByteArray> a = my_set, b = their_set;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b)
                return fail("signer");
        } else if (!their_set.contains(my_set.last())) {
            // With A as the installed certificate, an archive history of A, B passes; one holding
            // only B ends here.
            return fail("signer");
        }
    } else {
        // Used on older Android, or when either side has no signing information. The counts must
        // agree, so the loop can index both lists, and signatures are compared position by
        // position.
        if (!installed->signatures || !archive->signatures || installed->signatures->isEmpty() ||
            installed->signatures->size() != archive->signatures->size())
            return fail("certificates");
        for (qsizetype i = 0; i < installed->signatures->size(); ++i) {
            const QByteArray &a = installed->signatures->at(i);
            const QByteArray &b = archive->signatures->at(i);
            if (a.isEmpty() || b.isEmpty() || a != b)
                return fail("signer");
        }
    }
    package_error.clear();
    return true;
}

// May be called again for the same file, for example after the permission was granted.
void AppUpdater::install()
{
    if (!verified || !runtime)
        return;
    const QString package = runtime->package_name();
    const QString path = apk_path();
    // From this level on Android grants the right to install packages app by app, so it has to be
    // asked for first.
    const bool ask_first = runtime->sdk_level() >= AR::SDK_OREO;
    AndroidRuntime *android = runtime;
    const QPointer<AppUpdater> self(this);
    // Runs later on Android's UI thread: the strings are copied in, `self` is only passed along,
    // and the runtime object must outlive the call.
    android->run_on_ui_thread([android, package, path, ask_first, self] {
        int outcome = InstallStarted;
        if (ask_first && !android->can_request_package_installs()) {
            // Only opens the settings page. The installation does not continue by itself; the
            // player comes back and presses Install.
            android->start_settings_activity(u"android.settings.MANAGE_UNKNOWN_APP_SOURCES"_qs,
                                             u"package:"_qs + package);
            outcome = PermissionNeeded;
        } else if (const auto uri = android->file_provider_uri(package + u".fileprovider"_qs, path);
                   !uri) {
            outcome = ProviderFailed;
        } else if (!android->start_view_activity(*uri,
                                                 u"application/vnd.android.package-archive"_qs,
                                                 AR::FLAG_GRANT_READ_URI_PERMISSION)) {
            outcome = ActivityFailed;
        }
        // The status belongs to the main loop: hand it over for the end of its frame.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                if (self)
                    self->apply_install_status(outcome);
            },
            Qt::QueuedConnection);
    });
}

void AppUpdater::apply_install_status(int outcome)
{
    // The answer may come after the dialog was closed or replaced, and must not write into another
    // one.
    if (shown.kind != UpdaterDialog::Download)
        return;
    switch (outcome) {
    case PermissionNeeded:
        set_status(tr_text(
            u"Bu uygulamadan yüklemeye izin ver; ardından oyuna dönüp Yükle düğmesine bas."_qs,
            u"Permite las instalaciones desde esta aplicación, vuelve y pulsa Instalar."_qs));
        break;
    case ProviderFailed:
        set_status(
            tr_text(u"Kurulum dosyası açılamadı. Yeniden indirmeyi dene."_qs,
                    u"No se ha podido abrir el instalador. Descarga el archivo de nuevo."_qs));
        break;
    case ActivityFailed:
        set_status(tr_text(u"Android kurulum ekranı açılamadı."_qs,
                           u"No se ha podido abrir el instalador de Android."_qs));
        break;
    // A started installer needs no message; the text set by download() stays.
    default:
        break;
    }
}

void AppUpdater::trigger(UpdaterAction action)
{
    switch (action) {
    case UpdaterAction::Download:
    case UpdaterAction::Retry:
        // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
        // without its task object.
        download();
        break;
    case UpdaterAction::Install:
        install();
        break;
    case UpdaterAction::Cancel:
    case UpdaterAction::Close:
    case UpdaterAction::Later:
        dialog_closed();
        break;
    }
}

// Closing also cancels a running transfer or verification. A finished, verified APK stays on disk,
// because cancel_download() then finds nothing to stop.
void AppUpdater::dialog_closed()
{
    cancel_download();
    if (!shown.visible())
        return;
    shown = {};
    emit dialog_changed();
}

#include "app_updater.moc"
