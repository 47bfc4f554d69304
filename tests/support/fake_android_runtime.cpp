/*
 * Plays the Android side for tests out of the plain fields of one FakeAndroidRuntime. The audio
 * objects it creates keep a pointer back to it, so a test can change their answers and read what
 * they recorded while they are in use. Recorders, tracks and effects enter the count of open
 * objects on creation and leave it at their first release. Where a failure flag is set, the
 * matching factory method returns null instead of an object. The package and installer methods log
 * their arguments before they answer.
 */
#include "fake_android_runtime.h"

#include <algorithm>
#include <cstring>

namespace {

using AR = AndroidRuntime;

// A Java object of the fake: open from creation until its first release.
class FakeObject {
public:
    explicit FakeObject(FakeAndroidRuntime *fake)
        : fake(fake)
    {
        fake->opened();
    }
    // A second release changes nothing, so the open count drops once per object. Destruction does
    // not release: an object dropped without release() stays counted, which is how a leak shows in
    // open_objects().
    void release_once()
    {
        if (!released) {
            released = true;
            fake->released();
        }
    }
    // Not owned; the runtime has to outlive the objects it hands out.
    FakeAndroidRuntime *fake;
    bool released = false;
};

class FakeBuffer : public AR::DirectBuffer {
public:
    explicit FakeBuffer(int bytes)
        : bytes(bytes, '\0')
    {
    }
    char *data() override { return bytes.data(); }
    int capacity() const override { return int(bytes.size()); }
    void clear() override { position = 0; }
    void rewind() override { position = 0; }
    QByteArray bytes;
    int position = 0;
};

// Keeps no state of its own, so a mode set through one manager is seen by the next. It is not a
// FakeObject and so does not enter the open count.
class FakeManager : public AR::AudioManager {
public:
    explicit FakeManager(FakeAndroidRuntime *fake)
        : fake(fake)
    {
    }
    int mode() override { return fake->mode; }
    bool set_mode(int mode) override
    {
        fake->mode = mode;
        return true;
    }
    bool is_speakerphone_on() override { return fake->speakerphone; }
    bool set_speakerphone_on(bool on) override
    {
        fake->speakerphone = on;
        return true;
    }
    bool is_wired_headset_on() override { return fake->wired_headset; }
    bool is_bluetooth_sco_on() override { return fake->bluetooth_sco; }
    FakeAndroidRuntime *fake;
};

class FakeRecord : public AR::AudioRecord, FakeObject {
public:
    using FakeObject::FakeObject;
    int state() override { return fake->record_state; }
    int recording_state() override { return recording; }
    int audio_session_id() override { return 42; }
    bool start_recording() override
    {
        if (fake->start_recording_throws)
            return false;
        recording = fake->recording_state_after_start;
        return true;
    }
    int read(AR::DirectBuffer &buffer, int size, int) override
    {
        if (fake->read_result < 0)
            return fake->read_result;
        if (fake->capture.isEmpty())
            return 0;
        // The whole chunk leaves the queue even when not all of it fits: a 1000-byte chunk read
        // with size 640 returns 640, and the other 360 bytes are not delivered later.
        const QByteArray chunk = fake->capture.takeFirst();
        const int n = std::min({int(chunk.size()), size, buffer.capacity()});
        std::memcpy(buffer.data(), chunk.constData(), size_t(n));
        return n;
    }
    void stop() override { recording = 1; }
    void release() override { release_once(); }
    int recording = 1; // RECORDSTATE_STOPPED
};

class FakeTrack : public AR::AudioTrack, FakeObject {
public:
    using FakeObject::FakeObject;
    int state() override { return fake->track_state; }
    bool play() override { return !fake->play_throws; }
    int write(AR::DirectBuffer &buffer, int size, int) override
    {
        // The cast holds for buffers from this runtime's allocate_direct(), which makes
        // FakeBuffers.
        auto &fb = static_cast<FakeBuffer &>(buffer);
        // With write_accepts at 100 and a size of 640, 100 bytes are recorded and returned. A
        // negative write_accepts, say -3, wins the minimum and is returned as the error, with
        // nothing added to played.
        const int n = std::min({size, fake->write_accepts, fb.capacity() - fb.position});
        if (n < 0)
            return n;
        fake->played += fb.bytes.mid(fb.position, n);
        return n;
    }
    bool set_volume(float volume) override
    {
        fake->volume = volume;
        return true;
    }
    void stop() override {}
    void release() override { release_once(); }
};

class FakeEffect : public AR::AudioEffect, FakeObject {
public:
    FakeEffect(FakeAndroidRuntime *fake, bool reports)
        : FakeObject(fake)
        , reports(reports)
    {
    }
    bool set_enabled(bool value) override
    {
        on = value;
        return true;
    }
    // With reports false, enabling succeeds but this stays false, like an effect that does not
    // take hold.
    bool enabled() override { return on && reports; }
    void release() override { release_once(); }
    bool reports;
    bool on = false;
};

} // namespace

std::unique_ptr<AR::AudioManager> FakeAndroidRuntime::audio_manager()
{
    if (!audio_service)
        return nullptr;
    return std::make_unique<FakeManager>(this);
}

std::unique_ptr<AR::AudioRecord> FakeAndroidRuntime::create_audio_record(int, int, int, int,
                                                                         int buffer_bytes)
{
    if (record_throws)
        return nullptr;
    record_buffer_bytes = buffer_bytes;
    return std::make_unique<FakeRecord>(this);
}

std::unique_ptr<AR::AudioTrack> FakeAndroidRuntime::create_audio_track(int, int, int, int,
                                                                       int buffer_bytes, int)
{
    if (track_throws)
        return nullptr;
    track_buffer_bytes = buffer_bytes;
    return std::make_unique<FakeTrack>(this);
}

std::unique_ptr<AR::AudioEffect> FakeAndroidRuntime::create_echo_canceler(int session)
{
    effect_sessions << session;
    return std::make_unique<FakeEffect>(this, echo_reports_enabled);
}

std::unique_ptr<AR::AudioEffect> FakeAndroidRuntime::create_noise_suppressor(int session)
{
    effect_sessions << session;
    return std::make_unique<FakeEffect>(this, true);
}

std::unique_ptr<AR::DirectBuffer> FakeAndroidRuntime::allocate_direct(int bytes)
{
    if (allocation_fails)
        return nullptr;
    return std::make_unique<FakeBuffer>(bytes);
}

std::optional<AR::PackageInfo> FakeAndroidRuntime::installed_package_info(int flags)
{
    package_flags << flags;
    return installed;
}

std::optional<AR::PackageInfo> FakeAndroidRuntime::archive_package_info(const QString &path,
                                                                        int flags)
{
    package_flags << flags;
    const auto it = archives.constFind(path);
    if (it == archives.constEnd())
        return std::nullopt;
    return *it;
}

bool FakeAndroidRuntime::start_settings_activity(const QString &action, const QString &data)
{
    settings_opened << action + u' ' + data;
    return true;
}

std::optional<QString> FakeAndroidRuntime::file_provider_uri(const QString &authority,
                                                             const QString &path)
{
    provider_requests << authority + u' ' + path;
    return provider_uri;
}

bool FakeAndroidRuntime::start_view_activity(const QString &uri, const QString &type, int flags)
{
    // Recorded before view_throws is considered, so a failed start counts in installer_calls()
    // too. Flags are written in decimal: 0x11 becomes 17.
    views_started << uri + u' ' + type + u' ' + QString::number(flags);
    return !view_throws;
}

void FakeAndroidRuntime::run_on_ui_thread(std::function<void()> task)
{
    // The task runs on the calling thread before this returns, so its effects can be checked
    // straight after.
    ++ui_tasks;
    task();
}
