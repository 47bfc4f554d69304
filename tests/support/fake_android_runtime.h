#pragma once

#include "platform/android_runtime.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <climits>

// An Android runtime for tests: every answer of the system is a field to set, every call a
// test may check is recorded, and the Java objects it hands out count as open until released.
class FakeAndroidRuntime : public AndroidRuntime {
public:
    // The bridge and the device.
    bool bridge = true;
    int sdk = 33;
    QString package = QStringLiteral("app.kolvey.game");
    QSet<QString> granted;
    QStringList permission_requests;

    // The audio service.
    bool audio_service = true;
    int mode = 0;
    bool speakerphone = false;
    bool wired_headset = false;
    bool bluetooth_sco = false;

    // The recorder: each read delivers the next chunk of `capture` (an empty queue reads 0
    // bytes); `read_result` set below 0 makes every read fail with it.
    int record_min_buffer = 1280;
    bool record_throws = false;
    int record_state = STATE_INITIALIZED;
    bool start_recording_throws = false;
    int recording_state_after_start = RECORDSTATE_RECORDING;
    QList<QByteArray> capture;
    int read_result = 0;
    int record_buffer_bytes = 0; // as created

    // The effects.
    bool echo_canceler = true;
    bool echo_reports_enabled = true;
    bool noise_suppressor = true;
    QList<int> effect_sessions;

    // The player: each write accepts at most `write_accepts` bytes.
    int track_min_buffer = 1024;
    bool track_throws = false;
    int track_state = STATE_INITIALIZED;
    bool play_throws = false;
    int write_accepts = INT_MAX;
    QByteArray played;
    float volume = 1.0f;
    int track_buffer_bytes = 0;

    bool allocation_fails = false;

    // The package manager and the installer.
    std::optional<PackageInfo> installed;
    QHash<QString, PackageInfo> archives; // by file path; a path not listed cannot be read
    QList<int> package_flags;             // flags of every package info request
    bool may_install = false;
    std::optional<QString> provider_uri =
        QStringLiteral("content://app.kolvey.game.fileprovider/updates/Kolvey-update.apk");
    bool view_throws = false;
    QStringList settings_opened;   // "action data"
    QStringList provider_requests; // "authority path"
    QStringList views_started;     // "uri type flags"
    int ui_tasks = 0;

    // Java objects handed out and not released yet.
    int open_objects() const { return open; }
    // Calls that reach the installer or its setting: settings, file provider and view.
    int installer_calls() const
    {
        return int(settings_opened.size() + provider_requests.size() + views_started.size());
    }

    bool available() const override { return bridge; }
    int sdk_level() const override { return sdk; }
    QString package_name() const override { return package; }
    bool has_permission(const QString &permission) override { return granted.contains(permission); }
    void request_permission(const QString &permission) override
    {
        permission_requests << permission;
    }

    std::unique_ptr<AudioManager> audio_manager() override;
    int audio_record_min_buffer_size(int, int, int) override { return record_min_buffer; }
    std::unique_ptr<AudioRecord> create_audio_record(int source, int rate, int channels,
                                                     int encoding, int buffer_bytes) override;
    int audio_track_min_buffer_size(int, int, int) override { return track_min_buffer; }
    std::unique_ptr<AudioTrack> create_audio_track(int stream, int rate, int channels, int encoding,
                                                   int buffer_bytes, int mode) override;
    bool echo_canceler_available() override { return echo_canceler; }
    std::unique_ptr<AudioEffect> create_echo_canceler(int session) override;
    bool noise_suppressor_available() override { return noise_suppressor; }
    std::unique_ptr<AudioEffect> create_noise_suppressor(int session) override;
    std::unique_ptr<DirectBuffer> allocate_direct(int bytes) override;

    std::optional<PackageInfo> installed_package_info(int flags) override;
    std::optional<PackageInfo> archive_package_info(const QString &path, int flags) override;
    bool can_request_package_installs() override { return may_install; }
    bool start_settings_activity(const QString &action, const QString &data) override;
    std::optional<QString> file_provider_uri(const QString &authority,
                                             const QString &path) override;
    bool start_view_activity(const QString &uri, const QString &type, int flags) override;
    void run_on_ui_thread(std::function<void()> task) override;

    // Bookkeeping of the fake's Java objects.
    void opened() { ++open; }
    void released() { --open; }

private:
    int open = 0;
};
