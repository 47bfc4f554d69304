#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class HttpClient;
class WebHost;

// The one door to the game service. It signs the player in (name and password, or the hosting
// page's own sign-in on the web), keeps the service's view of the player ("me", in `cloud`) and
// carries every scoring action to the service as an event. Events go into a queue that is
// written to disk per player and language pair before anything is sent, and drain in order,
// each with a random event id, so progress made offline or while the service is down is sent
// later, exactly once from the service's point of view.
//
// Every request gives a result object: the service's JSON object when one arrived, else
// {"ok": false, "error": <local code>} (with "transport": the HTTP client's error when the
// exchange itself failed). Each exchange ends by its action's deadline, and one that ran into it
// is not repeated. Nothing is ever thrown. Owned by the root screen for the
// whole run; the session's "event queued" signal feeds `event`.
class AccountClient : public QObject {
    Q_OBJECT
public:
    explicit AccountClient(QObject *parent = nullptr);
    ~AccountClient() override;

    bool enabled = false;
    bool qa_mode = false;
    // Plain HTTP to 127.0.0.1 outside QA mode: only for a local service named explicitly.
    bool loopback_allowed = false;
    QString account_url;
    QString service_url;
    QString token;
    QJsonObject user; // "id" and "username" of the signed-in player; empty when signed out
    qint64 score = 0;
    QString round_id;
    QJsonArray queue;
    bool draining = false;
    QString pair = QStringLiteral("es-tr");
    QJsonObject cloud;
    QString storage;
    QString pending_path;
    double retry_time = 0;
    int generation = 0;
    // Offline play while the service cannot be reached: the name played under, empty otherwise.
    // Its events are queued without an owner in that name's own pending file and taken over by
    // the account of that name at its next sign-in here (the event ids keep them counted once).
    QString offline_name;

    // Sets both endpoints from a service origin ("https://host" without a trailing slash).
    void set_origin(const QString &origin);
    // On the web: the endpoints follow the page's origin when it is the service's own (or its
    // "www." form); with `session_qa`, QA mode is on and the page's KOLVEY_SESSION_QA fixture may
    // move them to a loopback origin.
    void configure_web(const WebHost &host, bool session_qa);

    QCoro::Task<QJsonObject> request(QString action, QJsonObject body = {}, bool account = false);
    QCoro::Task<QJsonObject> request_once(QString action, QJsonObject body, bool account);
    QList<QPair<QByteArray, QByteArray>> headers(bool for_web, bool account) const;
    // "web", "android" or "windows": the platform name the service is told.
    static QString platform();
    // Whether `url` is an endpoint requests may go to (the service host over HTTPS, or loopback
    // in QA runs).
    bool allowed_endpoint(const QString &url) const;
    // "http://127.0.0.1:PORT" and nothing more: the one form a local service is named by.
    static bool loopback_origin(const QString &origin);

    QCoro::Task<QJsonObject> login(QString username, QString password);
    // Sends "logout" for the current token and signs out locally at once; the answer is not
    // waited for beyond a short deadline.
    QCoro::Task<> logout();
    QCoro::Task<QJsonObject> resume_browser_session();
    QCoro::Task<QJsonObject> accept_session(QJsonObject result);
    QCoro::Task<QJsonObject> refresh();
    void clear_session();
    // Signs out and plays offline under `name` (see offline_name).
    void start_offline(const QString &name);
    // The folder of offline play under `name` (any case), below "accounts" of `storage`.
    QString offline_folder(const QString &name) const;

    void event(const QString &action, const QJsonObject &body);
    void begin_round();
    QCoro::Task<> drain();
    QCoro::Task<QJsonObject> leaderboard(bool all_pairs = false);

    static int required_revision(const QString &action, const QJsonObject &body);
    bool has_preview_pending() const;
    bool has_sendable_pending() const;
    // Hands the queue to the save writer; `written` runs on this thread once the write is done
    // (or has failed).
    bool save_queue(std::function<void()> written = {});

    // Per-frame work: the retry tick.
    void process(double delta);

    qint64 user_id() const;
    bool signed_in() const { return user_id() > 0; }
    // The pending file of a player and pair under `storage`.
    QString pending_file(qint64 id) const;
    // The content revision the service reported (at least 1).
    int content_revision() const;

    // Silence that ends an exchange; tests shorten it.
    int timeout_ms = 15000;
    // The whole-exchange deadline of an action: 5 s for presence, 10 s for text, 2 s for voice,
    // 15 s for the rest. Tests shorten every deadline by a scale (0 restores the default).
    static int deadline_ms(const QString &action);
    static void set_deadline_scale(double scale);
    // Scores above this are not scores: far beyond what the whole course gives.
    static constexpr qint64 MAX_SCORE = 1000000000;
    static constexpr qint64 BODY_LIMIT = 131072;
    static constexpr double RETRY_SECONDS = 5.0;

signals:
    void updated();
    void connection_error(const QString &message);
    // The service answered an event and refused it for good; it has left the queue.
    void event_refused(const QString &action, const QString &error);

private:
    QCoro::Task<QJsonObject> exchange(QString action, QJsonObject body, bool account,
                                      QString bearer, int deadline);
    void start_drain();
    static QString random_hex();
    // The queue items of a pending file; empty when it is missing or broken.
    static QJsonArray read_queue(const QString &path);
    // Moves the events of offline play under the signed-in player's name into their queue.
    void take_offline_events();

    HttpClient *http;
    int unwritten_events = 0; // events handed to the save writer and not yet on disk
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
