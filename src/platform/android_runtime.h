#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The Android system classes the game calls, reached through the bridge to the Android runtime
// and the running activity: audio recording and playback with their effects, the audio
// service, the record-audio permission, and for the self-update the package manager, the
// file provider, intents and the "install unknown apps" setting. Names and constants are those
// of the Android SDK.
//
// Every call reports a Java exception or a missing object by its result (false, a negative
// count, an empty optional, a null pointer), never by throwing. `platform()` gives the JNI
// implementation on Android and null elsewhere; tests use a fake.
class AndroidRuntime {
public:
    // AudioManager modes, sources, formats and states used by the voice bridge.
    static constexpr int MODE_IN_COMMUNICATION = 3;
    static constexpr int SOURCE_VOICE_COMMUNICATION = 7;
    static constexpr int CHANNEL_IN_MONO = 16;
    static constexpr int CHANNEL_OUT_MONO = 4;
    static constexpr int ENCODING_PCM_16BIT = 2;
    static constexpr int STREAM_VOICE_CALL = 0;
    static constexpr int TRACK_MODE_STREAM = 1;
    static constexpr int STATE_INITIALIZED = 1;
    static constexpr int RECORDSTATE_RECORDING = 3;
    static constexpr int READ_NON_BLOCKING = 1;
    static constexpr int WRITE_NON_BLOCKING = 1;
    // PackageManager flags and the SDK levels that change what they give.
    static constexpr int GET_SIGNATURES = 64;
    static constexpr int GET_SIGNING_CERTIFICATES = 0x08000000;
    static constexpr int SDK_OREO = 26; // canRequestPackageInstalls
    static constexpr int SDK_PIE = 28;  // SigningInfo (key rotation)
    static constexpr int FLAG_GRANT_READ_URI_PERMISSION = 1;

    static inline const QString RECORD_AUDIO = QStringLiteral("android.permission.RECORD_AUDIO");

    // A java.nio.ByteBuffer made by allocateDirect, in native byte order: the memory is shared
    // between the bridge and the Java side.
    class DirectBuffer {
    public:
        virtual ~DirectBuffer() = default;
        virtual char *data() = 0;
        virtual int capacity() const = 0;
        virtual void clear() = 0;  // position 0, limit = capacity
        virtual void rewind() = 0; // position 0
    };

    // The system audio service (android.media.AudioManager).
    class AudioManager {
    public:
        virtual ~AudioManager() = default;
        virtual int mode() = 0;
        virtual bool set_mode(int mode) = 0;
        virtual bool is_speakerphone_on() = 0;
        virtual bool set_speakerphone_on(bool on) = 0;
        virtual bool is_wired_headset_on() = 0;
        virtual bool is_bluetooth_sco_on() = 0;
    };

    // android.media.AudioRecord.
    class AudioRecord {
    public:
        virtual ~AudioRecord() = default;
        virtual int state() = 0;
        virtual int recording_state() = 0;
        virtual int audio_session_id() = 0;
        virtual bool start_recording() = 0;
        // Bytes read into the buffer from its position 0, or a negative error code.
        virtual int read(DirectBuffer &buffer, int size, int mode) = 0;
        virtual void stop() = 0;
        virtual void release() = 0;
    };

    // android.media.AudioTrack.
    class AudioTrack {
    public:
        virtual ~AudioTrack() = default;
        virtual int state() = 0;
        virtual bool play() = 0;
        // Bytes written from the buffer's position, or a negative error code.
        virtual int write(DirectBuffer &buffer, int size, int mode) = 0;
        virtual bool set_volume(float volume) = 0;
        virtual void stop() = 0;
        virtual void release() = 0;
    };

    // android.media.audiofx.AcousticEchoCanceler or NoiseSuppressor.
    class AudioEffect {
    public:
        virtual ~AudioEffect() = default;
        virtual bool set_enabled(bool enabled) = 0;
        virtual bool enabled() = 0;
        virtual void release() = 0;
    };

    // What the package manager tells about a package. `signatures` is empty as an optional when
    // the Java array was null; `signing` is filled from SigningInfo on SDK 28 and later.
    struct SigningInfo {
        bool multiple_signers = false;
        QList<QByteArray> content_signers; // getApkContentsSigners, when multiple_signers
        QList<QByteArray> history;         // getSigningCertificateHistory, oldest first
    };
    struct PackageInfo {
        QString package_name;
        qint64 version_code = 0;
        std::optional<QList<QByteArray>> signatures; // each Signature.toByteArray()
        std::optional<SigningInfo> signing;
    };

    virtual ~AndroidRuntime() = default;

    static AndroidRuntime *platform();

    // The bridge to the Android classes and the running activity exists.
    virtual bool available() const = 0;
    virtual int sdk_level() const = 0;
    virtual QString package_name() const = 0;

    virtual bool has_permission(const QString &permission) = 0;
    virtual void request_permission(const QString &permission) = 0;

    virtual std::unique_ptr<AudioManager> audio_manager() = 0;
    virtual int audio_record_min_buffer_size(int rate, int channels, int encoding) = 0;
    virtual std::unique_ptr<AudioRecord> create_audio_record(int source, int rate, int channels,
                                                             int encoding, int buffer_bytes) = 0;
    virtual int audio_track_min_buffer_size(int rate, int channels, int encoding) = 0;
    virtual std::unique_ptr<AudioTrack> create_audio_track(int stream, int rate, int channels,
                                                           int encoding, int buffer_bytes,
                                                           int mode) = 0;
    virtual bool echo_canceler_available() = 0;
    virtual std::unique_ptr<AudioEffect> create_echo_canceler(int session) = 0;
    virtual bool noise_suppressor_available() = 0;
    virtual std::unique_ptr<AudioEffect> create_noise_suppressor(int session) = 0;
    virtual std::unique_ptr<DirectBuffer> allocate_direct(int bytes) = 0;

    // getPackageInfo(package_name(), flags) and getPackageArchiveInfo(path, flags).
    virtual std::optional<PackageInfo> installed_package_info(int flags) = 0;
    virtual std::optional<PackageInfo> archive_package_info(const QString &path, int flags) = 0;
    virtual bool can_request_package_installs() = 0;
    // Starts an activity for the intent `action` on `data`; false when it raised an exception.
    virtual bool start_settings_activity(const QString &action, const QString &data) = 0;
    // FileProvider.getUriForFile(activity, authority, file), as text.
    virtual std::optional<QString> file_provider_uri(const QString &authority,
                                                     const QString &path) = 0;
    virtual bool start_view_activity(const QString &uri, const QString &type, int flags) = 0;
    // Runs `task` on Android's UI thread (the activity's runOnUiThread).
    virtual void run_on_ui_thread(std::function<void()> task) = 0;
};
