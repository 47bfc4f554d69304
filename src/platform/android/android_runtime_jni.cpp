// The Android runtime over JNI. Built only for Android (see CMakeLists.txt); every call clears
// a pending Java exception and reports it as a failed result.
#include "platform/android_runtime.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>
#include <QVariant>
#include <QtCore/qcoreapplication_platform.h>

#include <cstdlib>

namespace {

using AR = AndroidRuntime;

// True when a Java exception was pending, which it also clears. JNI forbids most calls while one
// is pending, so methods here store the Java result in a local first, then call this before they
// use the result or return it.
bool failed(QJniEnvironment &env)
{
    return env.checkAndClearExceptions();
}

// The Android context Qt runs under, fetched anew on each call rather than cached. It can be an
// invalid object, which is what `available()` tests.
QJniObject context()
{
    return QJniObject(QNativeInterface::QAndroidApplication::context());
}

// A Java copy of the text. Callers pass its `object<jstring>()` within the same expression,
// because the temporary's reference ends with that expression.
QJniObject jstring_of(const QString &text)
{
    return QJniObject::fromString(text);
}

// Copies a Java byte[] into memory that no longer depends on the Java array. A null array and an
// array of length 0 both give an empty result.
QByteArray bytes_of(QJniEnvironment &env, jbyteArray array)
{
    if (!array)
        return {};
    const jsize length = env->GetArrayLength(array);
    // The bytes may start uninitialized because the region copy below fills exactly `length` of
    // them.
    QByteArray out(length, Qt::Uninitialized);
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte *>(out.data()));
    return out;
}

// Signature[] to the encoded bytes of each; empty when the array is null.
std::optional<QList<QByteArray>> signatures_of(QJniEnvironment &env, const QJniObject &array)
{
    // A missing array stays distinct from an array without elements: the first gives nullopt, the
    // second an empty list.
    if (!array.isValid())
        return std::nullopt;
    auto *signatures = static_cast<jobjectArray>(array.object());
    QList<QByteArray> out;
    const jsize count = env->GetArrayLength(signatures);
    for (jsize i = 0; i < count; ++i) {
        QJniObject signature(env->GetObjectArrayElement(signatures, i));
        if (!signature.isValid()) {
            // A null element keeps its place as empty bytes, so positions still match the Java
            // array: {A, null, B} becomes three entries, the second of them empty.
            out << QByteArray();
            continue;
        }
        const QJniObject encoded = signature.callObjectMethod("toByteArray", "()[B");
        // One signature that cannot be read discards the whole list, so a caller does not mistake
        // a partial list for the full set.
        if (failed(env))
            return std::nullopt;
        out << bytes_of(env, static_cast<jbyteArray>(encoded.object()));
    }
    return out;
}

// Copies the fields in use out of a Java PackageInfo. Both the installed app and an archive file
// go through here, so their results can be compared field by field. `sdk` must be the running
// system's level, since it decides which Java members are looked up.
std::optional<AR::PackageInfo> package_info_of(QJniEnvironment &env, const QJniObject &info,
                                               int sdk)
{
    // Android returns null for an archive it cannot parse, and that ends here as nullopt.
    if (!info.isValid())
        return std::nullopt;
    AR::PackageInfo out;
    out.package_name = info.getObjectField<jstring>("packageName").toString();
    // `getLongVersionCode` and `signingInfo` exist only from Android 9 (API 28) on; looking them
    // up on an older system would fail. Level 27 therefore reads the int field `versionCode` and
    // skips the signing block below.
    if (sdk >= AR::SDK_PIE)
        out.version_code = info.callMethod<jlong>("getLongVersionCode");
    else
        out.version_code = info.getField<jint>("versionCode");
    // Android fills this array only when the caller's flags asked for signatures; otherwise the
    // field is null and the result is nullopt.
    out.signatures =
        signatures_of(env, info.getObjectField("signatures", "[Landroid/content/pm/Signature;"));
    if (sdk >= AR::SDK_PIE) {
        const QJniObject signing =
            info.getObjectField("signingInfo", "Landroid/content/pm/SigningInfo;");
        // `signingInfo` is null unless the flags requested it; `out.signing` then keeps its
        // default value.
        if (signing.isValid()) {
            AR::SigningInfo s;
            s.multiple_signers = signing.callMethod<jboolean>("hasMultipleSigners");
            const char *sig = "()[Landroid/content/pm/Signature;";
            // Only one of the two lists is filled. An app signed by several signers at once has no
            // rotation history, so its current signers are read; with a single signer the
            // certificate history is. A null array becomes an empty list here.
            if (s.multiple_signers)
                s.content_signers =
                    signatures_of(env, signing.callObjectMethod("getApkContentsSigners", sig))
                        .value_or(QList<QByteArray>());
            else
                s.history = signatures_of(
                                env, signing.callObjectMethod("getSigningCertificateHistory", sig))
                                .value_or(QList<QByteArray>());
            out.signing = s;
        }
    }
    // Checked once after the reads above, so that an exception found here drops the record instead
    // of returning it half filled.
    if (failed(env))
        return std::nullopt;
    return out;
}

// A block of native memory that C++ reaches through `data()` and Java through a direct ByteBuffer
// over the same bytes, so audio crosses JNI without an array copy. This object owns the memory;
// the Java buffer only points to it and must not be used after the destructor has run.
class JniBuffer : public AR::DirectBuffer {
public:
    // Returns null if the memory or the Java buffer cannot be had. The `JniBuffer` exists before
    // either, so an early return releases whatever was already allocated.
    static std::unique_ptr<JniBuffer> allocate(int bytes)
    {
        QJniEnvironment env;
        auto buffer = std::unique_ptr<JniBuffer>(new JniBuffer);
        // Zeroed, so a buffer handed on before it is filled holds zeros rather than stray memory.
        buffer->memory = static_cast<char *>(std::calloc(size_t(bytes), 1));
        if (!buffer->memory)
            return nullptr;
        buffer->size = bytes;
        QJniObject object(env->NewDirectByteBuffer(buffer->memory, bytes));
        if (failed(env) || !object.isValid())
            return nullptr;
        // A new ByteBuffer is big-endian whatever the processor. Without native order, a 16-bit
        // 258 that C++ stores on a little-endian device as bytes 2, 1 would be read by Java's
        // `getShort` as 513.
        const QJniObject order = QJniObject::callStaticObjectMethod(
            "java/nio/ByteOrder", "nativeOrder", "()Ljava/nio/ByteOrder;");
        object.callObjectMethod("order", "(Ljava/nio/ByteOrder;)Ljava/nio/ByteBuffer;",
                                order.object());
        if (failed(env))
            return nullptr;
        buffer->object = object;
        return buffer;
    }
    ~JniBuffer() override
    {
        // The Java reference goes first, while the memory it points to still exists.
        object = QJniObject();
        std::free(memory);
    }
    char *data() override { return memory; }
    int capacity() const override { return size; }
    // Sets Java's position to 0 and its limit to the capacity. The bytes themselves are not
    // erased.
    void clear() override
    {
        QJniEnvironment env;
        object.callObjectMethod("clear", "()Ljava/nio/Buffer;");
        failed(env);
    }
    // Sets only the position back to 0; unlike `clear()`, the limit stays where it was.
    void rewind() override
    {
        QJniEnvironment env;
        object.callObjectMethod("rewind", "()Ljava/nio/Buffer;");
        failed(env);
    }
    // Public so that `JniRecord` and `JniTrack` can pass the Java buffer to `read` and `write`.
    QJniObject object;

private:
    JniBuffer() = default;
    char *memory = nullptr;
    int size = 0;
};

// Forwards to Android's AudioManager. The setters return true when the call raised no exception;
// as the Java methods return nothing, only reading the value back shows whether the change took
// effect.
class JniManager : public AR::AudioManager {
public:
    explicit JniManager(QJniObject object)
        : object(std::move(object))
    {
    }
    int mode() override { return call_int("getMode"); }
    bool set_mode(int mode) override { return call_void("setMode", "(I)V", jint(mode)); }
    bool is_speakerphone_on() override { return call_bool("isSpeakerphoneOn"); }
    bool set_speakerphone_on(bool on) override
    {
        return call_void("setSpeakerphoneOn", "(Z)V", jboolean(on));
    }
    bool is_wired_headset_on() override { return call_bool("isWiredHeadsetOn"); }
    bool is_bluetooth_sco_on() override { return call_bool("isBluetoothScoOn"); }

private:
    // A failure reads as 0, which is also a valid audio mode, so the caller cannot tell the two
    // apart. The record and track classes use -1 instead.
    int call_int(const char *name)
    {
        QJniEnvironment env;
        const int value = object.callMethod<jint>(name);
        return failed(env) ? 0 : value;
    }
    bool call_bool(const char *name)
    {
        QJniEnvironment env;
        const bool value = object.callMethod<jboolean>(name);
        // `failed` stands first so that it runs even when `value` is false; the other way round, a
        // false value would skip the clearing.
        return !failed(env) && value;
    }
    template<typename Arg>
    bool call_void(const char *name, const char *signature, Arg arg)
    {
        QJniEnvironment env;
        object.callMethod<void>(name, signature, arg);
        return !failed(env);
    }
    QJniObject object;
};

// Forwards to one Java AudioRecord. Destroying this object only drops the reference, so
// `release()` has to be called to free the recorder promptly.
class JniRecord : public AR::AudioRecord {
public:
    explicit JniRecord(QJniObject object)
        : object(std::move(object))
    {
    }
    int state() override { return call_int("getState"); }
    int recording_state() override { return call_int("getRecordingState"); }
    int audio_session_id() override { return call_int("getAudioSessionId"); }
    bool start_recording() override { return call_void("startRecording"); }
    // `buffer` must come from `allocate_direct`, because the cast to `JniBuffer` is unchecked. The
    // result is the number of bytes read or Android's own negative error code, passed on as it is;
    // an exception becomes -1.
    int read(AR::DirectBuffer &buffer, int size, int mode) override
    {
        QJniEnvironment env;
        const int n = object.callMethod<jint>("read", "(Ljava/nio/ByteBuffer;II)I",
                                              static_cast<JniBuffer &>(buffer).object.object(),
                                              jint(size), jint(mode));
        return failed(env) ? -1 : n;
    }
    void stop() override { call_void("stop"); }
    void release() override { call_void("release"); }

private:
    int call_int(const char *name)
    {
        QJniEnvironment env;
        const int value = object.callMethod<jint>(name);
        return failed(env) ? -1 : value;
    }
    bool call_void(const char *name)
    {
        QJniEnvironment env;
        object.callMethod<void>(name);
        return !failed(env);
    }
    QJniObject object;
};

// The playback counterpart of `JniRecord`, with the same need for an explicit `release()`.
class JniTrack : public AR::AudioTrack {
public:
    explicit JniTrack(QJniObject object)
        : object(std::move(object))
    {
    }
    int state() override
    {
        QJniEnvironment env;
        const int value = object.callMethod<jint>("getState");
        return failed(env) ? -1 : value;
    }
    bool play() override { return call_void("play"); }
    // Needs a `JniBuffer`, as `read` does. Java writes from the buffer's current position and
    // advances it by the bytes taken, so a buffer used again must first be rewound or cleared. The
    // result may be less than `size`.
    int write(AR::DirectBuffer &buffer, int size, int mode) override
    {
        QJniEnvironment env;
        const int n = object.callMethod<jint>("write", "(Ljava/nio/ByteBuffer;II)I",
                                              static_cast<JniBuffer &>(buffer).object.object(),
                                              jint(size), jint(mode));
        return failed(env) ? -1 : n;
    }
    // Reports only whether the call raised an exception; the status number that `setVolume`
    // returns is not passed on.
    bool set_volume(float volume) override
    {
        QJniEnvironment env;
        object.callMethod<jint>("setVolume", "(F)I", jfloat(volume));
        return !failed(env);
    }
    void stop() override { call_void("stop"); }
    void release() override { call_void("release"); }

private:
    bool call_void(const char *name)
    {
        QJniEnvironment env;
        object.callMethod<void>(name);
        return !failed(env);
    }
    QJniObject object;
};

// Wraps either an echo canceler or a noise suppressor, since both offer the same AudioEffect
// methods.
class JniEffect : public AR::AudioEffect {
public:
    explicit JniEffect(QJniObject object)
        : object(std::move(object))
    {
    }
    bool set_enabled(bool enabled) override
    {
        QJniEnvironment env;
        const int status = object.callMethod<jint>("setEnabled", "(Z)I", jboolean(enabled));
        // `setEnabled` reports refusal through its status rather than an exception, and 0 is
        // success: a status of -1 without an exception still gives false.
        return !failed(env) && status == 0;
    }
    bool enabled() override
    {
        QJniEnvironment env;
        const bool value = object.callMethod<jboolean>("getEnabled");
        return !failed(env) && value;
    }
    void release() override
    {
        QJniEnvironment env;
        object.callMethod<void>("release");
        failed(env);
    }

private:
    QJniObject object;
};

// Creates the wrappers above and makes the direct calls on the context and package manager. It
// declares no fields of its own; each call looks up the Java objects it needs.
class JniRuntime : public AndroidRuntime {
public:
    bool available() const override { return context().isValid(); }
    int sdk_level() const override
    {
        return QJniObject::getStaticField<jint>("android/os/Build$VERSION", "SDK_INT");
    }
    QString package_name() const override
    {
        QJniEnvironment env;
        const QString name = context().callObjectMethod<jstring>("getPackageName").toString();
        return failed(env) ? QString() : name;
    }

    bool has_permission(const QString &permission) override
    {
        QJniEnvironment env;
        const int result =
            context().callMethod<jint>("checkSelfPermission", "(Ljava/lang/String;)I",
                                       jstring_of(permission).object<jstring>());
        // Android answers 0 for granted and -1 for denied. A failed check counts as denied.
        return !failed(env) && result == 0;
    }
    // Only asks: the user's answer is not delivered here, so `has_permission` has to be called
    // again later. `requestPermissions` is a method of Activity, so the context must be one.
    void request_permission(const QString &permission) override
    {
        QJniEnvironment env;
        // The last argument is the initial value of each element, so the one-element array is
        // complete without a separate store.
        jobjectArray list = env->NewObjectArray(1, env->FindClass("java/lang/String"),
                                                jstring_of(permission).object<jstring>());
        context().callMethod<void>("requestPermissions", "([Ljava/lang/String;I)V", list, jint(1));
        // The array is a raw local reference, which no `QJniObject` releases. JNI allows this
        // deletion even while an exception is pending, so it can come before the check.
        env->DeleteLocalRef(list);
        failed(env);
    }

    std::unique_ptr<AudioManager> audio_manager() override
    {
        QJniEnvironment env;
        QJniObject service =
            context().callObjectMethod("getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;",
                                       jstring_of(QStringLiteral("audio")).object<jstring>());
        if (failed(env) || !service.isValid())
            return nullptr;
        return std::make_unique<JniManager>(service);
    }
    // Android itself returns negative codes for an unsupported format, so a caller should take any
    // result that is not positive as failure; an exception gives -1.
    int audio_record_min_buffer_size(int rate, int channels, int encoding) override
    {
        QJniEnvironment env;
        const int n = QJniObject::callStaticMethod<jint>(
            "android/media/AudioRecord", "getMinBufferSize", "(III)I", rate, channels, encoding);
        return failed(env) ? -1 : n;
    }
    // A non-null result is not yet usable: Java can construct an AudioRecord that failed to
    // initialize, for example without the microphone permission. `state()` tells whether it is
    // ready.
    std::unique_ptr<AudioRecord> create_audio_record(int source, int rate, int channels,
                                                     int encoding, int buffer_bytes) override
    {
        QJniEnvironment env;
        QJniObject record("android/media/AudioRecord", "(IIIII)V", jint(source), jint(rate),
                          jint(channels), jint(encoding), jint(buffer_bytes));
        if (failed(env) || !record.isValid())
            return nullptr;
        return std::make_unique<JniRecord>(record);
    }
    int audio_track_min_buffer_size(int rate, int channels, int encoding) override
    {
        QJniEnvironment env;
        const int n = QJniObject::callStaticMethod<jint>(
            "android/media/AudioTrack", "getMinBufferSize", "(III)I", rate, channels, encoding);
        return failed(env) ? -1 : n;
    }
    // As with the recorder, a constructed track may still be uninitialized, which `state()` shows.
    std::unique_ptr<AudioTrack> create_audio_track(int stream, int rate, int channels, int encoding,
                                                   int buffer_bytes, int mode) override
    {
        QJniEnvironment env;
        QJniObject track("android/media/AudioTrack", "(IIIIII)V", jint(stream), jint(rate),
                         jint(channels), jint(encoding), jint(buffer_bytes), jint(mode));
        if (failed(env) || !track.isValid())
            return nullptr;
        return std::make_unique<JniTrack>(track);
    }
    bool echo_canceler_available() override
    {
        return effect_available("android/media/audiofx/AcousticEchoCanceler");
    }
    // `session` is the recorder's `audio_session_id()`, which ties the effect to that recording.
    // Null when the device cannot create the effect.
    std::unique_ptr<AudioEffect> create_echo_canceler(int session) override
    {
        return create_effect("android/media/audiofx/AcousticEchoCanceler",
                             "(I)Landroid/media/audiofx/AcousticEchoCanceler;", session);
    }
    bool noise_suppressor_available() override
    {
        return effect_available("android/media/audiofx/NoiseSuppressor");
    }
    std::unique_ptr<AudioEffect> create_noise_suppressor(int session) override
    {
        return create_effect("android/media/audiofx/NoiseSuppressor",
                             "(I)Landroid/media/audiofx/NoiseSuppressor;", session);
    }
    std::unique_ptr<DirectBuffer> allocate_direct(int bytes) override
    {
        return JniBuffer::allocate(bytes);
    }

    // Describes this app as installed. `flags` decides which optional parts, such as signatures,
    // Android fills in.
    std::optional<PackageInfo> installed_package_info(int flags) override
    {
        QJniEnvironment env;
        const QJniObject info = package_manager().callObjectMethod(
            "getPackageInfo", "(Ljava/lang/String;I)Landroid/content/pm/PackageInfo;",
            jstring_of(package_name()).object<jstring>(), jint(flags));
        if (failed(env))
            return std::nullopt;
        return package_info_of(env, info, sdk_level());
    }
    // Reads the same details from a package file at `path` without installing it.
    std::optional<PackageInfo> archive_package_info(const QString &path, int flags) override
    {
        QJniEnvironment env;
        const QJniObject info = package_manager().callObjectMethod(
            "getPackageArchiveInfo", "(Ljava/lang/String;I)Landroid/content/pm/PackageInfo;",
            jstring_of(path).object<jstring>(), jint(flags));
        if (failed(env))
            return std::nullopt;
        return package_info_of(env, info, sdk_level());
    }
    // The Java method exists from API 26; on an older system the lookup fails and the answer is
    // false.
    bool can_request_package_installs() override
    {
        QJniEnvironment env;
        const bool may = package_manager().callMethod<jboolean>("canRequestPackageInstalls");
        return !failed(env) && may;
    }
    // `data` is URI text that tells the settings screen what to show. A true result says nothing
    // about what the user then does there.
    bool start_settings_activity(const QString &action, const QString &data) override
    {
        QJniEnvironment env;
        const QJniObject uri = QJniObject::callStaticObjectMethod(
            "android/net/Uri", "parse", "(Ljava/lang/String;)Landroid/net/Uri;",
            jstring_of(data).object<jstring>());
        QJniObject intent("android/content/Intent", "(Ljava/lang/String;Landroid/net/Uri;)V",
                          jstring_of(action).object<jstring>(), uri.object());
        if (failed(env))
            return false;
        context().callMethod<void>("startActivity", "(Landroid/content/Intent;)V", intent.object());
        return !failed(env);
    }
    // Turns a file path into a content URI another app can open, since Android 7 and later refuse
    // file URIs handed across apps. FileProvider throws for an unknown authority or a path outside
    // its configured folders, which gives nullopt.
    std::optional<QString> file_provider_uri(const QString &authority, const QString &path) override
    {
        QJniEnvironment env;
        QJniObject file("java/io/File", "(Ljava/lang/String;)V",
                        jstring_of(path).object<jstring>());
        const QJniObject uri = QJniObject::callStaticObjectMethod(
            "androidx/core/content/FileProvider", "getUriForFile",
            "(Landroid/content/Context;Ljava/lang/String;Ljava/io/File;)Landroid/net/Uri;",
            context().object(), jstring_of(authority).object<jstring>(), file.object());
        if (failed(env) || !uri.isValid())
            return std::nullopt;
        return uri.toString();
    }
    // Opens `uri_text` in whichever app handles `type`. For a URI from `file_provider_uri`,
    // `flags` must include the read grant, or the other app cannot open it.
    bool start_view_activity(const QString &uri_text, const QString &type, int flags) override
    {
        QJniEnvironment env;
        const QJniObject uri = QJniObject::callStaticObjectMethod(
            "android/net/Uri", "parse", "(Ljava/lang/String;)Landroid/net/Uri;",
            jstring_of(uri_text).object<jstring>());
        QJniObject intent(
            "android/content/Intent", "(Ljava/lang/String;)V",
            jstring_of(QStringLiteral("android.intent.action.VIEW")).object<jstring>());
        // Both are set in one call because Intent's `setData` and `setType` each clear what the
        // other has set.
        intent.callObjectMethod("setDataAndType",
                                "(Landroid/net/Uri;Ljava/lang/String;)Landroid/content/Intent;",
                                uri.object(), jstring_of(type).object<jstring>());
        intent.callObjectMethod("addFlags", "(I)Landroid/content/Intent;", jint(flags));
        if (failed(env))
            return false;
        context().callMethod<void>("startActivity", "(Landroid/content/Intent;)V", intent.object());
        return !failed(env);
    }
    // Nothing here waits for the task, and it runs on Android's main thread, which is not Qt's.
    // Whatever it captures must still exist then and be usable from that thread.
    void run_on_ui_thread(std::function<void()> task) override
    {
        QNativeInterface::QAndroidApplication::runOnAndroidMainThread([task] {
            // The empty QVariant only satisfies the function type Qt expects.
            task();
            return QVariant();
        });
    }

private:
    QJniObject package_manager()
    {
        return context().callObjectMethod("getPackageManager",
                                          "()Landroid/content/pm/PackageManager;");
    }
    bool effect_available(const char *cls)
    {
        QJniEnvironment env;
        const bool available = QJniObject::callStaticMethod<jboolean>(cls, "isAvailable");
        return !failed(env) && available;
    }
    // `create` is a static Java factory that returns null when the effect cannot be made, so the
    // object is tested as well as the exception.
    std::unique_ptr<AudioEffect> create_effect(const char *cls, const char *signature, int session)
    {
        QJniEnvironment env;
        QJniObject effect =
            QJniObject::callStaticObjectMethod(cls, "create", signature, jint(session));
        if (failed(env) || !effect.isValid())
            return nullptr;
        return std::make_unique<JniEffect>(effect);
    }
};

} // namespace

// Each call returns a new object, and the caller takes ownership of it.
AndroidRuntime *create_jni_android_runtime()
{
    return new JniRuntime;
}
