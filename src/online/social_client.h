#pragma once

#include "outside_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/input.h"
#include "voice/voice_activity.h"
#include "voice/voice_dsp.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class AccountClient;
class AndroidRuntime;
class CaptureSource;
class TownV2;
class VoiceAudio;

// Puts the signed-in player into a shared room of the current chapter: joins it, reports the
// player's position every 1.5 s and takes, from the same answer, the other players present,
// the requests waiting for this player, notices, open channels and friends. Requests
// (friendship, text chat, voice chat) and the text channel go through the same service.
//
// Everything the service sends is untrusted: peers are capped in number, their positions
// clamped to the scene, avatar ids to the catalog, user ids read as whole numbers whether sent
// as numbers or text, names and messages cut to a length; the player's own entry is dropped.
// Late answers (after a leave, a new join or a channel switch) are discarded by the epoch and
// channel checks. Failures come back as result objects and, for the player, `failed(text)`.
class SocialClient : public QObject {
    Q_OBJECT
public:
    SocialClient(AccountClient *account, TownV2 *town, QObject *parent = nullptr);
    ~SocialClient() override;

    QPointer<AccountClient> account;
    QPointer<TownV2> town;

    bool joined = false;
    int room = 1;
    QString cohort;
    QJsonArray peers;
    QJsonArray requests;
    QJsonArray notices;
    QJsonArray channels;
    QJsonArray friends;
    double time = 0;
    int presence_epoch = 0;
    bool busy = false;
    bool text_busy = false; // the chat's poll is under way
    int errors = 0;
    qint64 last_ping_ms = 0;
    // After a failed presence report the room stays in view while the client tries again,
    // RETRY_FIRST_SECONDS after the failure, then twice as long after each failed try, at most
    // RETRY_MAX_SECONDS; the service's answer that the player is no longer in the room is met
    // by joining the same room again. Only GIVE_UP_SECONDS without a working report, or a
    // refusal of the room, drops it.
    bool reconnecting = false;
    double outage_seconds = 0; // since the first failed report of this outage
    double retry_in = 0;       // until the next try
    double retry_delay = 0;    // the wait after the try under way, should it fail
    bool retrying = false;     // a try is under way
    // The room as last joined, for joining it again after an outage.
    bool joined_youth = false;
    int joined_chapter = 1;
    QString text_channel;
    qint64 text_after = 0;
    QJsonArray messages;
    QString voice_channel;
    qint64 text_peer = 0;  // the other side of the text channel
    qint64 voice_peer = 0; // the other side of the voice channel
    bool testing = false;

    // Requests this player sent that are still open, until they are answered or run out.
    struct SentRequest {
        QString id;
        qint64 uid = 0;
        QString username; // as the room or the friend list named the player when it was sent
        QString kind;
        double left = 0; // seconds until the service drops it
    };
    QList<SentRequest> sent;
    QSet<QString> declines_told; // ids of decline notices already announced

    // Voice channel state. Modes: 0 push-to-talk, 1 both talk freely (headphones), 2 automatic
    // turn-taking (the Android bridge on Android).
    qint64 voice_after = 0;
    qint64 voice_seq = 0;
    bool voice_busy = false;
    double voice_time = 0;
    int voice_errors = 0;
    bool push_to_talk = true;
    bool automatic_guard = true;
    bool muted = false;
    bool touch_transmit = false;     // the on-screen talk button is held
    QHash<int, double> held_touches; // finger → seconds held, during push-to-talk
    bool hold_anywhere = false;      // some touch has been held HOLD_TOUCH_SECONDS or more
    bool transmit_active = false;
    bool transmit_was_open = false;
    double remote_hold_time = 0; // the other side holds the turn this much longer
    // From the last voice answer: the other side's voice mode (-1 until it is told), and whether
    // the turn is the other side's (this player should listen).
    int partner_voice_mode = -1;
    bool listening_turn = false;
    VoiceDsp voice_filter;
    VoiceActivity voice_activity;
    bool audio_open = false;
    // On Android, the system's runtime (the permission and the audio bridge); null elsewhere.
    AndroidRuntime *android = nullptr;
    // The input device of the platform microphone; empty for the system's default.
    QByteArray microphone_device;
    // A capture source used in place of the microphone (tests, recorded input); not owned.
    CaptureSource *substitute_input = nullptr;
    // Whether a text field holds the keyboard focus (V then types a letter and never talks).
    std::function<bool()> text_field_focused = [] { return false; };
    // Bytes of PCM sent in voice exchanges since the channel opened.
    qint64 voice_bytes_sent = 0;

    static constexpr double POLL_SECONDS = 1.5;
    static constexpr double RETRY_FIRST_SECONDS = 1.0;
    static constexpr double RETRY_MAX_SECONDS = 30.0;
    static constexpr double GIVE_UP_SECONDS = 60.0;
    // A sent request's lifetime when the service does not say; an acceptance may still arrive
    // with the poll after it runs out, so expiry is told this much later.
    static constexpr double REQUEST_SECONDS = 60.0;
    static constexpr double EXPIRY_GRACE = 2 * POLL_SECONDS;
    static constexpr int MAX_MESSAGES = 60;
    // Other players kept from an answer: above any room the service is run with (its rooms hold
    // 20 by default; load runs use rooms of up to 47), small enough to draw and remember.
    static constexpr int MAX_PEERS = 64;
    static constexpr int MAX_RECORDS = 100; // requests, notices, channels, friends per answer
    static constexpr int NAME_LIMIT = OutsideText::NAME_LIMIT;
    static constexpr int TEXT_LIMIT = 300;
    static constexpr double VOICE_SECONDS = 0.2;      // one voice exchange this often
    static constexpr double CHUNK_SECONDS = 0.3;      // at most this much audio per exchange
    static constexpr double HOLD_TOUCH_SECONDS = 0.3; // a touch held this long talks
    static constexpr double HOLD_MARGIN =
        0.65; // the turn stays with the other side this long after its audio
    static constexpr double SPEECH_RMS = 0.0049; // received audio at least this loud holds the turn
    // The longest turn one answer may announce: a broken or hostile answer must not keep the
    // microphone closed for long.
    static constexpr double MAX_TURN_SECONDS = 2.0;

    static constexpr int MAX_ROOM = 1000; // the highest room number the service opens
    // Joins room `number` of the chapter; 0 lets the service place the player in the lowest
    // room with space.
    QCoro::Task<QJsonObject> join(int number = 1, bool youth = false, int chapter = 1);
    QCoro::Task<> poll();
    bool is_friend(qint64 uid) const;
    QCoro::Task<QJsonObject> invite(qint64 uid, QString kind);
    QCoro::Task<QJsonObject> reply(QString id, bool accept);
    QCoro::Task<QJsonObject> read_notices();
    QCoro::Task<QJsonObject> exchange_text(QString text = {});
    // The chat's poll (exchange_text without text), started by presence and not waited for.
    QCoro::Task<> poll_text();
    QCoro::Task<> end_channel(QString kind);
    QCoro::Task<> leave();
    // Forgets everything of the signed-in player at once (the room, its cohort, requests,
    // notices, channels, friends and chat), without telling the service: after a sign-out the
    // next account starts as if the client were new. Answers still on their way are discarded.
    void forget_player();
    // A player action of the social panel ("block", "friend_remove", "report").
    QCoro::Task<QJsonObject> act(QString action, qint64 target, QString reason);

    void set_voice_mode(int mode);
    int voice_mode() const { return push_to_talk ? 0 : automatic_guard ? 2 : 1; }
    void set_mic_muted(bool value);
    void set_touch_transmit(bool held);
    bool can_transmit() const;
    // Push-to-talk with a talk control held (V, a long touch, the talk button), whatever the turn.
    bool talk_held() const;
    void update_push_to_talk(double delta);

    // Opens the voice channel `id`, which must be a voice channel the service lists for this
    // player; `synthetic` opens no audio device (tests), `input_stream` replaces the microphone.
    void start_voice(const QString &id, bool synthetic = false,
                     CaptureSource *input_stream = nullptr);
    void open_voice_audio(CaptureSource *input_stream = nullptr);
    QCoro::Task<> exchange_voice();
    void stop_voice();
    void close_voice_audio();
    // Where captured audio comes from now; null without one.
    CaptureSource *capture_source() const;
    VoiceAudio *voice_audio() const { return audio.get(); }

    static QByteArray encode_pcm(const AudioFrames &frames, double source_rate)
    {
        return VoiceDsp::encode_pcm(frames, source_rate);
    }

    // Input from the platform: physical keys (repeats included, flagged), touches by finger and
    // the application's focus.
    void key_event(Key key, bool pressed, bool repeat);
    void touch_event(int finger, bool down);
    void focus_changed(bool active);

    // Per-frame work: push-to-talk upkeep, the microphone, the poll and voice timers.
    void process(double delta);

    // A user id as the service may send it (a number or decimal text); 0 when it is neither.
    static qint64 uid_of(const QJsonValue &value);
    // The service's records, cleaned as described above.
    static QJsonArray clean_peers(const QJsonValue &value, qint64 self);
    static QJsonArray clean_requests(const QJsonValue &value);
    static QJsonArray clean_notices(const QJsonValue &value);
    static QJsonArray clean_channels(const QJsonValue &value);
    static QJsonArray clean_friends(const QJsonValue &value);
    static QJsonObject clean_message(const QJsonValue &value);

signals:
    void changed();
    // A request this player sent to `username` ended unanswered: declined, or run out.
    void request_closed(const QString &username, const QString &kind, bool declined);
    // What went wrong, for the player, in Turkish and in Spanish.
    void failed(const QString &turkish, const QString &spanish);

private:
    void drop_room();
    // A failed presence report, or a failed try while reconnecting.
    void presence_failed(const QJsonObject &answer);
    // One try while reconnecting: a presence report, after joining the room again when the
    // service no longer has the player in it.
    QCoro::Task<> reconnect();
    void give_up();
    QString presence_error; // "error" of the last presence answer
    qint64 self() const;
    // Drops the sent requests the last answer settled and tells of the declined ones.
    void follow_sent();
    // Counts down the sent requests and tells of those that ran out.
    void age_sent(double delta);

    bool voice_listed(const QString &id) const;
    void clear_capture();

    std::unique_ptr<VoiceAudio> audio;
    CaptureSource *input_override = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
