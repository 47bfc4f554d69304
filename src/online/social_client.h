#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

class AccountClient;
class TownV2;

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
    int errors = 0;
    qint64 last_ping_ms = 0;
    QString text_channel;
    qint64 text_after = 0;
    QJsonArray messages;
    QString voice_channel;
    qint64 text_peer = 0;  // the other side of the text channel
    qint64 voice_peer = 0; // the other side of the voice channel
    bool testing = false;

    static constexpr double POLL_SECONDS = 1.5;
    static constexpr int MAX_MESSAGES = 60;
    static constexpr int MAX_PEERS = 32;
    static constexpr int MAX_RECORDS = 100; // requests, notices, channels, friends per answer
    static constexpr int NAME_LIMIT = 40;
    static constexpr int TEXT_LIMIT = 300;

    QCoro::Task<QJsonObject> join(int number = 1, bool youth = false, int chapter = 1);
    QCoro::Task<> poll();
    bool is_friend(qint64 uid) const;
    QCoro::Task<QJsonObject> invite(qint64 uid, QString kind);
    QCoro::Task<QJsonObject> reply(QString id, bool accept);
    QCoro::Task<QJsonObject> read_notices();
    QCoro::Task<QJsonObject> exchange_text(QString text = {});
    QCoro::Task<> end_channel(QString kind);
    QCoro::Task<> leave();
    // A player action of the social panel ("block", "friend_remove", "report").
    QCoro::Task<QJsonObject> act(QString action, qint64 target, QString reason);

    // Voice channel bookkeeping; the audio path attaches to these.
    void start_voice(const QString &id, bool synthetic = false);
    void stop_voice();

    // Per-frame work: the poll timer.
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
    void failed(const QString &message);

private:
    void drop_room();
    qint64 self() const;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
