#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class AndroidRuntime;
class HttpClient;

// What the updater asks of the root screen that owns it.
class AppUpdaterHost {
public:
    virtual ~AppUpdaterHost() = default;
    virtual bool has_profile() const = 0;
    // The profile's interface language is "es".
    virtual bool spanish() const = 0;
    virtual QString active_tab() const = 0;
    virtual bool trip_under_way() const = 0;
    virtual bool voice_channel_open() const = 0;
    virtual void toast(const QString &text) = 0;
};

// What a button of the updater's dialog does.
enum class UpdaterAction { Close, Download, Later, Cancel, Install, Retry };

// The updater's one dialog as data: the screen layer shows it (or nothing when `kind` is None),
// rebuilds it on `dialog_changed`, refreshes the status line and the progress bar on
// `status_changed`, and sends every button press to `AppUpdater::trigger` and a close of the
// window to `AppUpdater::dialog_closed`.
struct UpdaterDialog {
    enum Kind { None, Notice, Offer, Download };
    struct Button {
        UpdaterAction action;
        QString text;
    };

    Kind kind = None;
    QString title;
    QString text; // the notice or the offer; the status line of the download dialog
    QSize size;   // in design pixels
    bool progress_shown = false;
    double progress = 0.0; // percent
    QList<Button> buttons; // the first is the main button

    static constexpr int MIN_BUTTON_HEIGHT = 60;
    static constexpr QSize MIN_PROGRESS_SIZE{600, 32};
    bool visible() const { return kind != None; }
};

// The Android self-updater. It fetches the update manifest from the game service, validates it
// strictly, compares the offered version code with the installed one and offers the update.
// On consent it downloads the APK into the user-data folder (capped at the announced size),
// checks its size and SHA-256 digest, then has the package manager confirm that the archive is
// this app, exactly the announced version, newer than the installed one and signed by the same
// certificates (a rotated signing key counts when the platform reports the rotation). Only then
// does it open the installer, or first the setting that lets this app install packages.
//
// The manifest is not signed: the package check is the real guard and is never skipped, and a
// file that fails any check is deleted without a single installer call. Redirects are never
// followed. The root screen creates it on Android online builds outside QA runs, calls
// `process` every frame and `focus_changed` on application focus changes.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MAX_VERSION_CODE = 2100000000;
    static constexpr qint64 MAX_BYTES = 536870911;
    static constexpr qint64 MANIFEST_LIMIT = 16384;
    static constexpr int MANIFEST_TIMEOUT_MS = 15000;
    static constexpr int MANIFEST_DEADLINE_MS = 30000; // the whole check, however it trickles
    static constexpr int DOWNLOAD_TIMEOUT_MS = 600000;
    static constexpr qint64 FIRST_CHECK_DELAY_MS = 6000;
    static constexpr qint64 PERIOD_MS = 300000;
    static constexpr qint64 FOCUS_PERIOD_MS = 150000;
    static constexpr qint64 RETRY_DELAY_MS = 30000;
    static constexpr int MAX_RETRIES = 3;

    using Clock = std::function<qint64()>; // milliseconds since program start

    // `host` and `runtime` are not owned; `runtime` is null where there is no Android bridge.
    AppUpdater(AppUpdaterHost *host, AndroidRuntime *runtime, QObject *parent = nullptr);
    ~AppUpdater() override;

    // The manifest check's whole-exchange deadline; tests shorten it. 0 restores the default.
    static int manifest_deadline_ms();
    static void set_manifest_deadline_ms(int ms);

    static QString manifest_url();
    static QString apk_url();
    static QString apk_path();

    void set_clock(Clock clock) { now = std::move(clock); }

    // Turns automatic monitoring on, with one check 6 seconds from now.
    void check_later();
    // One manifest check; a manual one reports every outcome in a dialog.
    QCoro::Task<> check_updates(bool manual = true);
    void receive_manifest(const QByteArray &body, bool manual);
    void process(double delta);
    void focus_changed(bool active);

    static bool valid_manifest(const QJsonObject &data);
    static bool positive_integer(const QJsonValue &value, qint64 maximum);
    static bool valid_file(const QString &path, const QJsonObject &data);
    qint64 installed_version_code() const;
    bool update_needed(const QJsonObject &data) const;
    bool can_offer_automatically() const;

    void offer(const QJsonObject &data, bool en);
    QCoro::Task<> download();
    void trigger(UpdaterAction action);
    void dialog_closed();

    const UpdaterDialog &dialog() const { return shown; }

    bool checking = false;
    bool update_available = false;
    bool automatic_monitoring = false;
    bool automatic_pending = false;
    qint64 offered_version_code = 0;
    qint64 last_check_msec = -300000;
    qint64 automatic_retry_at = 0;
    int automatic_retries = 0;
    bool english = false; // true for the Spanish texts
    QJsonObject metadata;
    bool downloading = false;
    bool verified = false;
    QString package_error;

signals:
    void dialog_changed();
    void status_changed();
    // A manual check during a download: bring the download dialog to the front.
    void raise_dialog();

private:
    enum class Failure { Network, Integrity, Package };

    QString tr_text(const QString &tr, const QString &es) const { return english ? es : tr; }
    void notice(const QString &text);
    void set_status(const QString &text);
    void already_current();
    void failed(Failure reason);
    void cancel_download();
    bool package_check();
    void install();
    void apply_install_status(int outcome);
    QCoro::Task<QString> digest_in_slices(QString path, int generation);

    AppUpdaterHost *host;
    AndroidRuntime *runtime;
    Clock now;
    void release_transfer();

    HttpClient *manifest_client;
    class QThread *download_thread = nullptr;
    QObject *download_context = nullptr;   // lives on the download thread
    HttpClient *download_client = nullptr; // lives on the download thread
    class ApkTransfer *transfer = nullptr;
    int download_generation = 0;
    bool verifying = false; // the digest of a finished download is being taken
    qint64 first_check_at = 0;
    qint64 download_total = 0;
    UpdaterDialog shown;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
