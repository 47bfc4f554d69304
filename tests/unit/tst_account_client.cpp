/*
 * Drives a real AccountClient over loopback HTTP and checks how it queues, sends, keeps and drops
 * scoring events, and what it makes of answers that are broken, late or meant for another player.
 * Each test gets a fresh storage folder and a fresh Scriptedservice from init(); configure()
 * points a client at both, sign_in() logs it in, and the test then reads the recorded requests,
 * the client's queue or the pending file. An outage is made by moving the client to an origin
 * where nothing listens, and ended by moving it back. Two tests start child programs on the same
 * storage folder and kill them while they work.
 */
#include "hostile_server.h"
#include "online/account_client.h"
#include "platform/features.h"
#include "platform/save_writer.h"
#include "platform/web_host.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QResource>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <functional>

#include <signal.h>

namespace {

// A session token of the service's own form.
constexpr char TOKEN[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A small stand-in for the game service on 127.0.0.1 that keeps just enough state for the
// client's rules: one account, events counted once per event id, a content revision, and hooks
// that let a test answer any action with any bytes.
class ScriptedService {
public:
    // One received request, copied out of the HTTP layer so that a test can still read it when the
    // exchange is over. A body that is not a JSON object is kept as an empty object.
    struct Seen {
        QString action;
        QByteArray method;
        QString path;
        QJsonObject body;
        QHash<QByteArray, QByteArray> headers;
    };

    ScriptedService()
    {
        // A QUrl placeholder matches the whole rest of the path, slashes included, so the game
        // endpoint and the account endpoint both arrive in answer().
        server.route(QStringLiteral("/<arg>"),
                     [this](const QUrl &, const QHttpServerRequest &r) { return answer(r); });
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; listen() returns the port taken.
        port = server.listen(QHostAddress::LocalHost, 0);
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    // Records the request first, then chooses who answers: the raw hook if it is set and returns
    // bytes, otherwise logic(). A hook that returns nullopt passes the request on to the normal
    // rules, which lets a test spoil one action and leave sign-in working. Hooked requests are in
    // seen as well.
    QHttpServerResponse answer(const QHttpServerRequest &r)
    {
        Seen s;
        s.action = QUrlQuery(r.url()).queryItemValue(QStringLiteral("action"));
        // Any method but POST is recorded as "GET", so a check for "GET" proves that no POST was
        // used and nothing finer.
        s.method = r.method() == QHttpServerRequest::Method::Post ? "POST" : "GET";
        s.path = r.url().path();
        s.body = QJsonDocument::fromJson(r.body()).object();
        // HTTP header names have no fixed case, so they are stored in lower case; look them up as
        // "authorization", not "Authorization".
        for (const auto &h : r.headers())
            s.headers.insert(h.first.toLower(), h.second);
        seen.append(s);
        if (raw) {
            if (auto bytes = raw(s))
                return QHttpServerResponse("application/json", *bytes);
        }
        return QHttpServerResponse(QJsonDocument(logic(s)).toJson(QJsonDocument::Compact));
    }

    // The service's normal rules, applied in order: login, the token check, then the actions that
    // need a token. Errors travel as ok=false with a code inside an ordinary answer, not as an
    // HTTP status. It is apart from answer() so that a hook can call it for its effect on the
    // counters and still send other bytes back.
    QJsonObject logic(const Seen &s)
    {
        const auto fail = [](const char *e) {
            return QJsonObject{{"ok", false}, {"error", QString::fromLatin1(e)}};
        };
        if (s.action == u"login") {
            if (s.body.value(u"username").toString() != u"ana" ||
                s.body.value(u"password").toString() != u"secreto")
                return fail("invalid_credentials");
            return {{"ok", true},
                    {"user", QJsonObject{{"id", 7}, {"username", "ana"}}},
                    {"token", TOKEN}};
        }
        // This stands below login, which hands the token out, and above everything else, so a
        // request with a wrong or absent token changes no state.
        if (s.headers.value("authorization") != QByteArray("Bearer ") + TOKEN)
            return fail("login_required");
        if (s.action == u"logout")
            return {{"ok", true}};
        if (s.action == u"me") {
            // The id, score and revision are read from fields at each call, so a test can change
            // them between two requests of the same client.
            QJsonObject me{{"ok", true},
                           {"user", QJsonObject{{"id", me_id}, {"username", "ana"}}},
                           {"score", score},
                           {"content_revision", revision}};
            return me;
        }
        const QString id = s.body.value(u"event_id").toString();
        if (s.action == u"begin_round") {
            // A begin_round repeated with a known event id opens no second round but still gets
            // the current round id, so a client that lost the first answer can carry on.
            if (!events.contains(id)) {
                events.insert(id);
                ++rounds;
            }
            return {
                {"ok", true}, {"round_id", QStringLiteral("r%1").arg(rounds)}, {"score", score}};
        }
        // Refusals are decided before the event id is stored, so a refused event is not counted.
        // begin_round has already returned above and cannot be refused through this table.
        if (refuse.contains(s.action))
            return fail(refuse.value(s.action).toLatin1().constData());
        // This forces the client to obtain a round id before it sends an answer; an absent
        // round_id reads as an empty string and is refused too.
        if (s.action == u"answer" && s.body.value(u"round_id").toString().isEmpty())
            return fail("round_required");
        // A new id adds 10 points and an entry in order; a known id adds neither but is still
        // answered with ok=true, so the client can let go of the event.
        if (!events.contains(id)) {
            events.insert(id);
            // An answer carries a question and a word_answer a word, so the joined text is
            // whichever one is there. An event with neither, such as a quest_event, leaves an
            // empty string, which some tests expect in the list.
            order.append(s.body.value(u"question").toString() + s.body.value(u"word").toString());
            score += 10;
        }
        return {{"ok", true}, {"score", score}};
    }

    QStringList actions() const
    {
        QStringList list;
        for (const Seen &s : seen)
            list << s.action;
        return list;
    }

    QHttpServer server;
    quint16 port = 0;
    QList<Seen> seen;
    // Event ids already counted, for rounds and scoring events alike.
    QSet<QString> events;
    QStringList order;
    QHash<QString, QString> refuse; // action → error code
    // When set, it sees each request after it is recorded. Returned bytes are sent as they are;
    // nullopt means logic() answers.
    std::function<std::optional<QByteArray>(const Seen &)> raw;
    int score = 0;
    int rounds = 0;
    int revision = 8;
    int me_id = 7;
};

// A port that accepts connections and never answers.
class SilentServer {
public:
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        // Connections are accepted but nothing is read or written, so a client connects
        // successfully and then meets silence that only its own time limit can end.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                kept << s;
        });
    }
    QString origin() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }
    QTcpServer server;
    // Plain pointers are enough here: each socket is a child of the server and is deleted with it.
    QList<QTcpSocket *> kept;
};

// A port with nobody behind it.
QString closed_origin()
{
    // Borrows a free port from the system and gives it back, so that a connection there is refused
    // at once instead of running into a time-out. The port has to be read before close(), after
    // which serverPort() returns 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A browser page made of plain fields: tests set its origin and its script globals, and a
// navigation is recorded instead of followed. An unset global reads as an empty string.
class FakeWebHost : public WebHost {
public:
    QString page_origin;
    QHash<QString, QString> globals;
    QStringList navigations;
    QString origin() const override { return page_origin; }
    QString global_value(const QString &name) const override { return globals.value(name); }
    void navigate(const QString &path) override { navigations << path; }
};

} // namespace

// Qt Test runs the slots in the order declared. A slot with a _data partner runs once per row, and
// init() and cleanup() are called around each row, so rows share no files and no service state.
class TestAccountClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headers_follow_the_endpoint_and_the_build_data();
    void headers_follow_the_endpoint_and_the_build();
    void only_the_service_host_or_loopback_in_qa_is_reached_data();
    void only_the_service_host_or_loopback_in_qa_is_reached();
    void web_endpoints_follow_the_page_origin_data();
    void web_endpoints_follow_the_page_origin();
    void malformed_answers_are_results_data();
    void malformed_answers_are_results();
    void methods_and_repeats_follow_the_action();

    void an_event_while_signed_out_is_dropped();
    void an_event_is_on_disk_before_anything_is_sent();
    void the_first_answer_begins_a_round_and_keeps_its_id();
    void events_wait_while_the_service_is_down_and_drain_in_order();
    void a_repeat_after_a_lost_answer_counts_once();
    void the_queue_survives_a_restart();
    void offline_play_is_taken_over_at_the_next_sign_in_once();
    void later_chapters_wait_for_the_content_revision();
    void login_required_signs_out_and_keeps_the_file();
    void a_refused_event_leaves_the_queue_with_a_notice();
    void a_missing_progress_signs_out();
    void an_answer_for_another_player_signs_out();
    void sign_out_does_not_wait_for_a_slow_service();
    void a_kill_while_saving_never_tears_the_pending_file();
    void an_event_survives_a_kill_the_moment_it_is_sent();
    void a_tampered_queue_sends_only_scoring_events();
    void an_answer_waits_for_the_round_begun_before_it();
    void only_whole_scores_in_range_are_taken_data();
    void only_whole_scores_in_range_are_taken();
    void hostile_answers_end_within_the_deadline_data();
    void hostile_answers_end_within_the_deadline();

private:
    // The client is held by reference across the coroutine's waits, so it must outlive the task;
    // callers here wait for the task at once.
    QCoro::Task<QJsonObject> sign_in(AccountClient &client);
    void configure(AccountClient &client, const QString &origin);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedService> service;
};

// Qt Test runs no test function after a failed initTestCase(), so a missing resource file stops
// the run here instead of showing up later as odd revision results.
void TestAccountClient::initTestCase()
{
    // The chapter data files decide which events wait for a content revision.
    QVERIFY(QResource::registerResource(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-app.rcc")));
}

// Features is shared by the whole process. The origin and both tags are set again before each test
// because a failed check returns early from a test and can leave its tag behind.
void TestAccountClient::init()
{
    dir = std::make_unique<QTemporaryDir>();
    service = std::make_unique<ScriptedService>();
    Features::set_service_origin(QStringLiteral("https://kolvey.app"));
    Features::remove_tag(QStringLiteral("web"));
    Features::remove_tag(QStringLiteral("kolvey_qa"));
}

// The raw hooks capture locals of their test by reference, so the service goes away here rather
// than carry such a hook into the next test. Resetting the folder deletes what the test wrote.
void TestAccountClient::cleanup()
{
    service.reset();
    dir.reset();
    Features::remove_tag(QStringLiteral("web"));
}

// Every client that is to reach a loopback service needs qa_mode, since loopback is refused
// without it. Two clients configured in the same test share one storage folder, which is how tests
// play a restart: the second finds the files of the first.
void TestAccountClient::configure(AccountClient &client, const QString &origin)
{
    client.enabled = true;
    client.qa_mode = true;
    client.storage = dir->path();
    client.timeout_ms = 3000;
    client.set_origin(origin);
}

// These are the one name and password that logic() accepts, so a failed sign-in comes from the
// connection or from a hook, not from the credentials.
QCoro::Task<QJsonObject> TestAccountClient::sign_in(AccountClient &client)
{
    co_return co_await client.login(QStringLiteral("ana"), QStringLiteral("secreto"));
}

// Credentials must never travel from a web build, and the client names its endpoint.
void TestAccountClient::headers_follow_the_endpoint_and_the_build_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("expected");
    // The expected lists are compared whole and in order, so a new header in the client has to be
    // added here at its exact place.
    const QStringList base = {"Content-Type: application/json", "X-Kolvey-Avatars: 40",
                              "X-Kolvey-Chapters: 8"};
    QTest::newRow("game, signed out")
        << false << false << QString() << (base + QStringList{"X-Vantoro-Client: kolvey"});
    QTest::newRow("account endpoint")
        << false << true << QString() << (base + QStringList{"X-Vantoro-Client: orvik"});
    QTest::newRow("token on desktop")
        << false << false << u"abc"_qs
        << (base + QStringList{"X-Vantoro-Client: kolvey", "Authorization: Bearer abc",
                               "X-Vantoro-Session: abc"});
    // The token is set, yet the expected list equals the signed-out one: neither the Authorization
    // line nor the session line may appear in a web build.
    QTest::newRow("token on the web")
        << true << false << u"abc"_qs << (base + QStringList{"X-Vantoro-Client: kolvey"});
}

// Calls headers() directly and sends nothing, so a header that is extra, lost or out of order
// fails without a service being involved.
void TestAccountClient::headers_follow_the_endpoint_and_the_build()
{
    QFETCH(bool, web);
    QFETCH(bool, account);
    QFETCH(QString, token);
    QFETCH(QStringList, expected);
    AccountClient client;
    client.token = token;
    QStringList lines;
    for (const auto &h : client.headers(web, account))
        lines << QString::fromLatin1(h.first + ": " + h.second);
    QCOMPARE(lines, expected);
}

void TestAccountClient::only_the_service_host_or_loopback_in_qa_is_reached_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("qa");
    QTest::addColumn<bool>("qa_tag");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("service") << u"https://kolvey.app/api/index.php"_qs << false << false << true;
    QTest::newRow("www form") << u"https://www.kolvey.app/kolvey/api/index.php"_qs << false << false
                              << true;
    // The host begins with the service's name but goes on after it, so the check must compare the
    // whole host and not a prefix.
    QTest::newRow("other host") << u"https://kolvey.app.evil.example/api/index.php"_qs << false
                                << false << false;
    // Text before the @ in a URL is user info and the real host comes after it, so the URL has to
    // be parsed; comparing its start would let this one pass.
    QTest::newRow("user info trick")
        << u"https://kolvey.app@evil.example/api/index.php"_qs << false << false << false;
    // The qa column is true here on purpose: qa mode adds loopback hosts but does not loosen the
    // https rule for the service itself.
    QTest::newRow("plain http to the service")
        << u"http://kolvey.app/api/index.php"_qs << true << false << false;
    QTest::newRow("loopback outside qa")
        << u"http://127.0.0.1:8787/api/index.php"_qs << false << false << false;
    QTest::newRow("loopback in qa")
        << u"http://127.0.0.1:8787/api/index.php"_qs << true << false << true;
    // The emulator's address for its host machine needs both qa_mode and the build tag; this row
    // has the first alone and the next row has both.
    QTest::newRow("emulator host without the tag")
        << u"http://10.0.2.2:8787/api/index.php"_qs << true << false << false;
    QTest::newRow("emulator host in the qa build")
        << u"http://10.0.2.2:8787/api/index.php"_qs << true << true << true;
    // Scheme and host are right, but an origin without a path is not an endpoint and is refused.
    QTest::newRow("no path") << u"https://kolvey.app"_qs << false << false << false;
}

void TestAccountClient::only_the_service_host_or_loopback_in_qa_is_reached()
{
    QFETCH(QString, url);
    QFETCH(bool, qa);
    QFETCH(bool, qa_tag);
    QFETCH(bool, allowed);
    if (qa_tag)
        Features::add_tag(QStringLiteral("kolvey_qa"));
    AccountClient client;
    client.qa_mode = qa;
    QCOMPARE(client.allowed_endpoint(url), allowed);
    client.enabled = true;
    client.service_url = url;
    // The same URL also goes through request_once(), so the rule is checked where requests are
    // made and not just in allowed_endpoint(). For an allowed URL the result is left unchecked, as
    // it depends on what can be reached from the machine running the test.
    const QJsonObject result = QCoro::waitFor(client.request_once(QStringLiteral("me"), {}, false));
    if (!allowed)
        QCOMPARE(result.value(u"error").toString(), u"invalid_service"_qs);
    // The tag belongs to the process, so it comes off again before the next row.
    Features::remove_tag(QStringLiteral("kolvey_qa"));
}

void TestAccountClient::web_endpoints_follow_the_page_origin_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("session_qa");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("account_url");
    QTest::newRow("service origin")
        << u"https://kolvey.app"_qs << false << QString() << u"https://kolvey.app/api/index.php"_qs;
    QTest::newRow("www origin") << u"https://www.kolvey.app"_qs << false << QString()
                                << u"https://www.kolvey.app/api/index.php"_qs;
    // A page served from elsewhere does not become the endpoint: the client stays with the default
    // service and does not follow the page's own origin.
    QTest::newRow("foreign page keeps the default")
        << u"https://mirror.example"_qs << false << QString()
        << u"https://kolvey.app/api/index.php"_qs;
    QTest::newRow("plain http page keeps the default")
        << u"http://kolvey.app"_qs << false << QString() << u"https://kolvey.app/api/index.php"_qs;
    // The fixture wins over the page origin when session_qa is on and the fixture names a loopback
    // origin; the rows after this one take those conditions away one by one.
    QTest::newRow("session fixture on loopback")
        << u"https://mirror.example"_qs << true << uR"({"origin":"http://127.0.0.1:9000"})"_qs
        << u"http://127.0.0.1:9000/api/index.php"_qs;
    QTest::newRow("fixture elsewhere is ignored")
        << u"https://mirror.example"_qs << true << uR"({"origin":"http://10.1.1.1:9000"})"_qs
        << u"https://kolvey.app/api/index.php"_qs;
    // The fixture must be a bare origin. With "/x" after the port it is ignored as a whole, not
    // cut down to its valid part.
    QTest::newRow("fixture with a path is ignored")
        << u"https://kolvey.app"_qs << true << uR"({"origin":"http://127.0.0.1:9000/x"})"_qs
        << u"https://kolvey.app/api/index.php"_qs;
    QTest::newRow("fixture without the tag")
        << u"https://kolvey.app"_qs << false << uR"({"origin":"http://127.0.0.1:9000"})"_qs
        << u"https://kolvey.app/api/index.php"_qs;
}

void TestAccountClient::web_endpoints_follow_the_page_origin()
{
    QFETCH(QString, page);
    QFETCH(bool, session_qa);
    QFETCH(QString, fixture);
    QFETCH(QString, account_url);
    FakeWebHost host;
    host.page_origin = page;
    if (!fixture.isEmpty())
        host.globals.insert(QStringLiteral("KOLVEY_SESSION_QA"), fixture);
    AccountClient client;
    client.configure_web(host, session_qa);
    QCOMPARE(client.account_url, account_url);
    // Both endpoints must share one origin and differ in the path alone: "/api/index.php" for the
    // account becomes "/kolvey/api/index.php" for the game.
    QCOMPARE(client.service_url, QString(account_url).replace(u"/api/"_qs, u"/kolvey/api/"_qs));
    QCOMPARE(client.qa_mode, session_qa);
}

// Whatever bytes come back, the caller gets a result object; a broken sign-in answer never
// becomes a player.
void TestAccountClient::malformed_answers_are_results_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("not json") << QByteArray("<html>500</html>") << u"invalid_response"_qs;
    // Well-formed JSON that is not an object is reported as "connection", while text that does not
    // parse, as in the row above, is "invalid_response".
    QTest::newRow("array") << QByteArray("[1,2]") << u"connection"_qs;
    QTest::newRow("string") << QByteArray("\"ok\"") << u"connection"_qs;
    // Spaces before "{}" are legal JSON, so size alone turns this answer down: 200000 spaces and
    // two more bytes.
    QTest::newRow("over the body limit") << QByteArray(200000, ' ') + "{}" << u"connection"_qs;
    // The user id also names the player's folder, as in accounts/7, so it has to be a whole
    // positive number. This row and the next four try text, zero, a fraction, a negative and a
    // value far beyond any integer type.
    QTest::newRow("id as text") << QByteArray(R"({"ok":true,"user":{"id":"7"},"token":"tok7"})")
                                << u"invalid_response"_qs;
    QTest::newRow("id zero") << QByteArray(R"({"ok":true,"user":{"id":0},"token":"tok7"})")
                             << u"invalid_response"_qs;
    QTest::newRow("id with a fraction")
        << QByteArray(R"({"ok":true,"user":{"id":7.5},"token":"t"})") << u"invalid_response"_qs;
    QTest::newRow("negative id") << QByteArray(R"({"ok":true,"user":{"id":-7},"token":"t"})")
                                 << u"invalid_response"_qs;
    QTest::newRow("huge id") << QByteArray(R"({"ok":true,"user":{"id":1e300},"token":"t"})")
                             << u"invalid_response"_qs;
    // The token goes into headers: only the service's own form is taken.
    const QByteArray good = TOKEN;
    // Builds a sign-in answer that is good in all other respects, so the token alone decides the
    // rows that use it.
    const auto with_token = [](const QByteArray &token) -> QByteArray {
        return R"({"ok":true,"user":{"id":7,"username":"ana"},"token":")" + token + R"("})";
    };
    // The doubled backslashes put the JSON escapes \r\n into the body, so the line break appears
    // only once the client has parsed it. Copied into a request header, such a token would begin a
    // second header line.
    QTest::newRow("token with a header after it")
        << with_token(good.left(60) + "\\r\\nX-Evil: 1") << u"invalid_response"_qs;
    QTest::newRow("upper-case token") << with_token(good.toUpper()) << u"invalid_response"_qs;
    // One character short of the 64 of the service's form, so the length has to match exactly.
    QTest::newRow("short token") << with_token(good.left(63)) << u"invalid_response"_qs;
    QTest::newRow("no token") << QByteArray(R"({"ok":true,"user":{"id":7,"username":"ana"}})")
                              << u"invalid_response"_qs;
}

void TestAccountClient::malformed_answers_are_results()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // Replaces the login answer alone. The hook holds body by reference, which lasts as long as
    // the client's requests in this test.
    service->raw = [&](const ScriptedService::Seen &s) -> std::optional<QByteArray> {
        if (s.action == u"login")
            return body;
        return std::nullopt;
    };
    AccountClient client;
    configure(client, service->origin());
    const QJsonObject result = QCoro::waitFor(sign_in(client));
    QCOMPARE(result.value(u"ok").toBool(), false);
    QCOMPARE(result.value(u"error").toString(), error);
    QVERIFY(!client.signed_in());
    // A sign-in that is turned down must leave no player folder behind; the accounts folder itself
    // may be absent or empty.
    QVERIFY(!QDir(dir->filePath(u"accounts"_qs)).exists() ||
            QDir(dir->filePath(u"accounts"_qs)).isEmpty());
}

void TestAccountClient::methods_and_repeats_follow_the_action()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    // Clearing the record drops the requests of the sign-in, so the indices below count from the
    // first request under test.
    service->seen.clear();
    QCoro::waitFor(client.leaderboard());
    QCoro::waitFor(client.request(QStringLiteral("report"), {{"target", 9}, {"reason", "x"}}));
    QCOMPARE(service->seen.at(0).method, QByteArray("GET"));
    QCOMPARE(service->seen.at(0).path, u"/kolvey/api/index.php"_qs);
    QCOMPARE(service->seen.at(1).method, QByteArray("POST"));

    // On a connection failure a repeatable action is tried twice, a non-repeatable one once.
    SilentServer silent;
    client.set_origin(closed_origin());
    service->seen.clear();
    const QJsonObject report =
        QCoro::waitFor(client.request(QStringLiteral("report"), {{"target", 9}}));
    QCOMPARE(report.value(u"error").toString(), u"connection"_qs);

    client.set_origin(service->origin());
    // A refused connection leaves nothing in seen, so tries are counted with a service that takes
    // the request and returns an empty body. A report must then be there once.
    service->raw = [](const ScriptedService::Seen &) -> std::optional<QByteArray> {
        return QByteArray("");
    };
    service->seen.clear();
    QCoro::waitFor(client.request(QStringLiteral("report"), {{"target", 9}}));
    QCOMPARE(service->seen.size(), 1);

    // The logout goes as a POST with an empty body to the account endpoint.
    service->raw = {};
    service->seen.clear();
    QCoro::waitFor(client.logout());
    QCOMPARE(service->seen.size(), 1);
    QCOMPARE(service->seen.at(0).action, u"logout"_qs);
    QCOMPARE(service->seen.at(0).method, QByteArray("POST"));
    QCOMPARE(service->seen.at(0).path, u"/api/index.php"_qs);
    // The client drops its token as soon as it signs out, so logout() has to keep a copy for this
    // last request; without the header the service would answer login_required.
    QCOMPARE(service->seen.at(0).headers.value("authorization"), QByteArray("Bearer ") + TOKEN);
}

void TestAccountClient::an_event_while_signed_out_is_dropped()
{
    AccountClient client;
    configure(client, service->origin());
    client.event(QStringLiteral("answer"), {{"question", "market:0"}, {"answer", "x"}});
    QVERIFY(client.queue.isEmpty());
    // Sending starts from a later turn of the event loop, so the loop runs for a moment to let an
    // unwanted request show itself.
    QTest::qWait(50);
    QVERIFY(service->seen.isEmpty());
}

void TestAccountClient::an_event_is_on_disk_before_anything_is_sent()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    const int before = service->seen.size();
    client.event(QStringLiteral("word_answer"),
                 {{"word", "elma"}, {"choice", "manzana"}, {"hint", false}});
    QCOMPARE(service->seen.size(), before); // the drain starts after this frame
    // The file is written on the save writer's thread, already handed over at this point.
    Files::SaveWriter::shared().finish();
    // No turn of the event loop has passed since event(), so what the file holds now was written
    // before any request could leave. The 7 is the id the service gives to "ana".
    QFile file(client.pending_file(7));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray items = QJsonDocument::fromJson(file.readAll()).array();
    QCOMPARE(items.size(), 1);
    const QJsonObject item = items.at(0).toObject();
    QCOMPARE(item.value(u"owner").toInt(), 7);
    QCOMPARE(item.value(u"action").toString(), u"word_answer"_qs);
    QCOMPARE(item.value(u"revision").toInt(), 1);
    const QString id = item.value(u"body").toObject().value(u"event_id").toString();
    // The client makes the id itself, 32 lower-case hex digits, and stores it with the event. A
    // repeat after a restart therefore carries the same id and is counted once.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(id).hasMatch());
    QTRY_VERIFY(client.queue.isEmpty());
}

void TestAccountClient::the_first_answer_begins_a_round_and_keeps_its_id()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    service->seen.clear();
    client.event(QStringLiteral("answer"), {{"question", "market:0"}, {"answer", "Merhaba"}});
    QTRY_VERIFY(client.queue.isEmpty());
    // The test made just the answer; the client put begin_round in front because it had no round
    // yet. The service then goes from 0 to 1 rounds and returns "r1", and the answer sent with
    // that id raises the score from 0 to 10.
    QCOMPARE(service->actions(), (QStringList{"begin_round", "answer"}));
    QCOMPARE(service->seen.at(1).body.value(u"round_id").toString(), u"r1"_qs);
    QCOMPARE(client.round_id, u"r1"_qs);
    QCOMPARE(client.score, 10);
}

void TestAccountClient::events_wait_while_the_service_is_down_and_drain_in_order()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QSignalSpy errors(&client, &AccountClient::connection_error);
    client.set_origin(closed_origin());
    const QStringList questions = {"market:0", "market:1", "market:2", "cafe:0"};
    for (const QString &q : questions)
        client.event(QStringLiteral("answer"), {{"question", q}, {"answer", "x"}});
    QTRY_VERIFY(!errors.isEmpty());
    // The failed attempts must not cost an event: all four are still queued after the error has
    // been reported.
    QCOMPARE(client.queue.size(), questions.size());
    QCOMPARE(errors.first().first().toString(), u"connection"_qs);

    client.set_origin(service->origin());
    // The retry tick brings them in, in the order they were made.
    for (int i = 0; i < 6 && !client.queue.isEmpty(); ++i) {
        // Passing time is handed to the client by hand, as a game frame would do. Up to six ticks
        // of 1.0 are given, with the event loop running between them so that a request started by
        // a tick can finish.
        client.process(1.0);
        QTest::qWait(100);
    }
    QTRY_VERIFY(client.queue.isEmpty());
    QCOMPARE(service->order, questions);
    // Four new events at 10 points each; a repeated or lost one would show in this sum as well as
    // in the order.
    QCOMPARE(client.score, 40);
}

void TestAccountClient::a_repeat_after_a_lost_answer_counts_once()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    // The service takes the event but its answers are lost on the way back.
    int lost = 0;
    service->raw = [&](const ScriptedService::Seen &s) -> std::optional<QByteArray> {
        if (s.action != u"word_answer")
            return std::nullopt;
        // Called for its effect alone: the event is counted and the score raised, and then the
        // unreadable bytes below take the place of the answer.
        service->logic(s);
        ++lost;
        return QByteArray("{broken");
    };
    client.event(QStringLiteral("word_answer"),
                 {{"word", "su"}, {"choice", "agua"}, {"hint", false}});
    QTRY_VERIFY(lost >= 1);
    QTest::qWait(100);
    // Without a readable answer the client cannot know that the event arrived, so it must keep it.
    QCOMPARE(client.queue.size(), 1);
    service->raw = {};
    client.process(6.0);
    QTRY_VERIFY(client.queue.isEmpty());
    // The event reached the service at least twice, yet there is one entry and 10 points, not 20,
    // because the second arrival carried a known id.
    QCOMPARE(service->order, QStringList{"su"});
    QCOMPARE(service->score, 10);
    // Both attempts carried the same event id.
    QSet<QString> ids;
    for (const auto &s : service->seen)
        if (s.action == u"word_answer")
            ids.insert(s.body.value(u"event_id").toString());
    QCOMPARE(ids.size(), 1);
}

void TestAccountClient::the_queue_survives_a_restart()
{
    QString id;
    {
        // The inner scope ends the first client's life, as closing the game would, so the second
        // client can learn of the events from the files alone.
        AccountClient client;
        configure(client, service->origin());
        QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
        client.set_origin(closed_origin());
        client.event(QStringLiteral("quest_event"), {{"quest", "cake"}, {"event", "accept"}});
        client.event(QStringLiteral("word_answer"),
                     {{"word", "su"}, {"choice", "agua"}, {"hint", true}});
        id = client.queue.at(0).toObject().value(u"body").toObject().value(u"event_id").toString();
        // Lets the client try to send and fail before it is destroyed, so the events are also seen
        // to survive a failed attempt.
        QTest::qWait(300);
    }
    AccountClient again;
    configure(again, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(again)).value(u"ok").toBool());
    QVERIFY(again.queue.isEmpty()); // drained during the sign-in
    // The empty string is the quest_event, which has neither question nor word, so this list says
    // that both events arrived and in the order they were made.
    QCOMPARE(service->order, (QStringList{"", "su"}));
    QVERIFY(service->events.contains(id));
}

// Catches offline play that is lost (events dropped while nobody is signed in, or not kept
// across a restart), that goes to another name's account, or that is sent again at a later
// sign-in: the offline file must go once the account holds its events.
void TestAccountClient::offline_play_is_taken_over_at_the_next_sign_in_once()
{
    QStringList ids;
    {
        AccountClient client;
        configure(client, closed_origin());
        QCOMPARE(QCoro::waitFor(sign_in(client)).value(u"error").toString(), u"connection"_qs);
        // The leading space here, "ANA" after the restart and "ana" at the sign-in must all lead
        // to the same offline queue, so neither case nor outer spaces may tell names apart.
        client.start_offline(QStringLiteral(" Ana"));
        client.event(QStringLiteral("answer"), {{"question", "market:0"}, {"answer", "su"}});
        client.start_offline(QStringLiteral("bora")); // another name plays its own
        client.event(QStringLiteral("word_answer"), {{"word", "su"}, {"choice", "agua"}});
        QTest::qWait(300);
    }
    {
        AccountClient again; // the game started again, still without the service
        configure(again, closed_origin());
        again.start_offline(QStringLiteral("ANA"));
        // One event, not two: the answer made as " Ana" is back, and the one made as "bora" stays
        // in its own folder.
        QCOMPARE(again.queue.size(), 1);
        // Owner 0 marks events made with no account behind them; the real id becomes known at the
        // sign-in.
        QCOMPARE(again.queue.at(0).toObject().value(u"owner").toInteger(), 0);
        again.event(QStringLiteral("quest_event"), {{"quest", "cake"}, {"event", "accept"}});
        for (const QJsonValue &v : std::as_const(again.queue))
            ids << v.toObject().value(u"body").toObject().value(u"event_id").toString();
        QTest::qWait(300);
    }
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QVERIFY(client.queue.isEmpty());
    QCOMPARE(service->order, (QStringList{"market:0", ""}));
    for (const QString &id : std::as_const(ids))
        QVERIFY(service->events.contains(id));
    // The file may go a little after the sign-in has returned, so its removal is polled for. If it
    // stayed, the next sign-in would take the same events over again.
    QTRY_VERIFY(!QFileInfo::exists(client.offline_folder(u"Ana"_qs) + u"/pending-es-tr.json"_qs));
    QVERIFY(QFileInfo::exists(client.offline_folder(u"bora"_qs) + u"/pending-es-tr.json"_qs));

    const qsizetype sent = service->seen.size();
    AccountClient later;
    configure(later, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(later)).value(u"ok").toBool());
    QVERIFY(later.queue.isEmpty());
    // Requests of the later sign-in start at index sent. A scoring event among them would carry an
    // event_id, so finding none proves that nothing was taken over twice.
    for (qsizetype i = sent; i < service->seen.size(); ++i)
        QVERIFY(service->seen.at(i).body.value(u"event_id").isUndefined());
}

void TestAccountClient::later_chapters_wait_for_the_content_revision()
{
    // Set before the sign-in, because the client learns the revision from the answer to "me".
    service->revision = 4;
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QCOMPARE(AccountClient::required_revision(u"answer"_qs, {{"question", "harbour_stop:0"}}), 5);
    QCOMPARE(AccountClient::required_revision(u"answer"_qs, {{"question", "market:0"}}), 1);
    QCOMPARE(AccountClient::required_revision(u"word_reset"_qs, {}), 1);
    client.event(QStringLiteral("answer"), {{"question", "harbour_stop:0"}, {"answer", "x"}});
    client.event(QStringLiteral("answer"), {{"question", "market:0"}, {"answer", "x"}});
    // The harbour event was made first but needs revision 5 while the service is at 4, so the
    // market event overtakes it. An event that has to wait must not hold up the ones behind it.
    QTRY_COMPARE(service->order, QStringList{"market:0"});
    QTRY_COMPARE(client.queue.size(), 1);
    QVERIFY(client.has_preview_pending());
    // What is left is waiting for a revision and not for a connection, so it counts as preview and
    // not as sendable.
    QVERIFY(!client.has_sendable_pending());

    service->revision = 5;
    // Raising the number in the service is not enough; the client has to read it through refresh()
    // before the waiting event may go.
    QVERIFY(QCoro::waitFor(client.refresh()).value(u"ok").toBool());
    client.process(6.0);
    QTRY_VERIFY(client.queue.isEmpty());
    QCOMPARE(service->order, (QStringList{"market:0", "harbour_stop:0"}));
}

void TestAccountClient::login_required_signs_out_and_keeps_the_file()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    client.set_origin(closed_origin());
    client.event(QStringLiteral("word_reset"), {});
    QTest::qWait(300);
    client.set_origin(service->origin());
    // Any token other than the service's own makes logic() answer login_required, which is how an
    // expired session looks to the client.
    client.token = QStringLiteral("expired");
    client.process(6.0);
    QTRY_VERIFY(!client.signed_in());
    QVERIFY(client.queue.isEmpty());
    QFile file(client.pending_file(7));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The queue in memory is emptied at sign-out but the file keeps its one event, so the same
    // player's next sign-in can still send it.
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).array().size(), 1);
}

// One event the service will never take must not block the player's later progress for ever.
void TestAccountClient::a_refused_event_leaves_the_queue_with_a_notice()
{
    service->refuse.insert(QStringLiteral("quest_event"), QStringLiteral("unknown_quest"));
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QSignalSpy refused(&client, &AccountClient::event_refused);
    client.event(QStringLiteral("quest_event"), {{"quest", "nope"}, {"event", "accept"}});
    client.event(QStringLiteral("word_answer"),
                 {{"word", "su"}, {"choice", "agua"}, {"hint", false}});
    QTRY_VERIFY(client.queue.isEmpty());
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(1).toString(), u"unknown_quest"_qs);
    // The refused quest_event was never counted and is not in the list, while the word made after
    // it got through.
    QCOMPARE(service->order, QStringList{"su"});

    // A passing fault is not a refusal: the item stays and waits.
    service->refuse.insert(QStringLiteral("word_answer"), QStringLiteral("unavailable"));
    client.event(QStringLiteral("word_answer"),
                 {{"word", "ev"}, {"choice", "casa"}, {"hint", false}});
    QTest::qWait(300);
    // "unavailable" says something about the service and not about the event, so the item stays
    // queued, and the notice count below remains at 1.
    QCOMPARE(client.queue.size(), 1);
    QCOMPARE(refused.size(), 1);
}

void TestAccountClient::a_missing_progress_signs_out()
{
    service->raw = [](const ScriptedService::Seen &s) -> std::optional<QByteArray> {
        if (s.action == u"me")
            return QByteArray(R"({"ok":false,"error":"unavailable"})");
        return std::nullopt;
    };
    AccountClient client;
    configure(client, service->origin());
    const QJsonObject result = QCoro::waitFor(sign_in(client));
    // The login itself worked and gave a token, but the "me" that follows failed. The sign-in is
    // then undone as a whole, token included, and the service's code is replaced by
    // progress_unavailable.
    QCOMPARE(result.value(u"error").toString(), u"progress_unavailable"_qs);
    QVERIFY(!client.signed_in());
    QVERIFY(client.token.isEmpty());
}

void TestAccountClient::an_answer_for_another_player_signs_out()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    // The client signed in as player 7 and now gets an answer for player 8; taking it would mix
    // another player's progress into this one's.
    service->me_id = 8;
    const QJsonObject result = QCoro::waitFor(client.refresh());
    QCOMPARE(result.value(u"error").toString(), u"account_changed"_qs);
    QVERIFY(!client.signed_in());
}

void TestAccountClient::sign_out_does_not_wait_for_a_slow_service()
{
    SilentServer silent;
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    client.set_origin(silent.origin());
    // A QCoro task runs at once up to its first wait, so the checks below see the state logout()
    // leaves before any answer could arrive.
    auto task = client.logout();
    // Signed out at once, before the service has said anything.
    QVERIFY(!client.signed_in());
    QVERIFY(client.token.isEmpty());
    // The task still refers to the client, so it is finished before the client goes out of scope.
    // The server stays silent, so the client's own time limit ends the wait.
    QCoro::waitFor(std::move(task));
}

void TestAccountClient::a_kill_while_saving_never_tears_the_pending_file()
{
    const QString path = dir->filePath(u"accounts/7/pending-es-tr.json"_qs);
    // A fixed seed gives the same series of delays on each run.
    QRandomGenerator random(20261230);
    for (int round = 0; round < 60; ++round) {
        QProcess child;
        child.start(QStringLiteral(KOLVEY_PENDING_LOOP), {dir->path()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        // The child prints this once its first write is on disk, so a file exists at every kill
        // and a missing one is a real failure.
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // A delay of 0 to 2999 microseconds puts the kill at different points of the child's
        // endless rewriting.
        QThread::usleep(random.bounded(3000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(doc.isArray(), qPrintable(error.errorString()));
        // Each write holds the same 200 events, so a whole file has 200 whether the kill left the
        // previous version or the new one.
        QCOMPARE(doc.array().size(), 200);
    }
}

// The event must be on disk before the service can count it: a kill the moment its request
// arrives leaves it in the pending file, to be sent again (and counted once) on the next start.
void TestAccountClient::an_event_survives_a_kill_the_moment_it_is_sent()
{
    const QString path = dir->filePath(u"accounts/7/pending-es-tr.json"_qs);
    for (int round = 0; round < 5; ++round) {
        // Without this the event of the round before would still be there, and its file could pass
        // for the one this round must write.
        QFile::remove(path);
        QProcess child;
        bool killed = false;
        // The hook refers to this round's child and flag, so it is set anew in each round, before
        // the new child starts and can send anything.
        service->raw = [&](const ScriptedService::Seen &s) -> std::optional<QByteArray> {
            // The kill happens while the request is being handled, so the child cannot have
            // received an answer that would let it remove the event. The flag keeps a later
            // request from signalling a process that is already gone.
            if (s.action == u"word_answer" && !killed) {
                ::kill(pid_t(child.processId()), SIGKILL);
                killed = true;
            }
            // The request goes on to logic(), so the service counts an event whose sender never
            // hears of it, which is the case the file has to cover.
            return std::nullopt;
        };
        child.start(QStringLiteral(KOLVEY_EVENT_THEN_WAIT), {dir->path(), service->origin()});
        QVERIFY(child.waitForStarted());
        // The generous limit leaves room for the child's start, its sign-in and the 8 MiB profile
        // save (8 << 20 bytes) that it hands to the same save writer just before the event.
        QTRY_VERIFY_WITH_TIMEOUT(killed, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(u"round %1"_qs.arg(round)));
        const QJsonArray items = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toObject().value(u"action").toString(), u"word_answer"_qs);
    }
}

// Only the session's scoring events come from this program; anything else found in the
// pending file (an action that signs out, blocks or reports) is dropped unsent.
void TestAccountClient::a_tampered_queue_sends_only_scoring_events()
{
    const auto entry = [](const char *action, QJsonObject body) {
        // Pads the action name with zeros to 32 characters, so "word_answer" gets 21 of them and
        // each entry has an id of its own.
        body.insert(u"event_id"_qs, QString::fromLatin1(action).leftJustified(32, u'0'));
        return QJsonObject{{"owner", 7}, {"action", action}, {"body", body}, {"revision", 1}};
    };
    const QJsonArray items{entry("block", {{"target", 9}, {"reason", "x"}}), entry("logout", {}),
                           entry("word_answer", {{"word", "su"}, {"choice", "agua"}}),
                           entry("report", {{"target", 9}}), entry("room_join", {{"room", 2}})};
    // The file is put in place before any client exists, at the path player 7's sign-in reads.
    QVERIFY(QDir().mkpath(dir->filePath(u"accounts/7"_qs)));
    QFile file(dir->filePath(u"accounts/7/pending-es-tr.json"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(items).toJson());
    file.close();

    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QTRY_VERIFY(client.queue.isEmpty());
    // The sign-in asks for "me", sends what the queue holds and asks for "me" again. The four
    // other entries must leave no trace, not even a refused request.
    QCOMPARE(service->actions(), (QStringList{"login", "me", "word_answer", "me"}));

    // Nor does an event of another kind enter the queue in the first place.
    client.event(u"friend_remove"_qs, {{"target", 9}});
    QVERIFY(client.queue.isEmpty());
}

// Answers made offline join the round that was current when they were made: one made after a
// new round began belongs to that round, not to the one before it.
void TestAccountClient::an_answer_waits_for_the_round_begun_before_it()
{
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    client.set_origin(closed_origin());
    client.event(u"answer"_qs, {{"question", "market:0"}, {"answer", "x"}});
    client.begin_round();
    client.event(u"answer"_qs, {{"question", "market:0"}, {"answer", "x"}});
    client.begin_round();
    client.event(u"answer"_qs, {{"question", "market:1"}, {"answer", "x"}});
    QTest::qWait(300);
    // Three answers and two begin_round items: a round begun without a connection is queued like
    // an event, which keeps its place between the answers.
    QCOMPARE(client.queue.size(), 5);

    client.set_origin(service->origin());
    service->seen.clear();
    client.process(6.0);
    QTRY_VERIFY(client.queue.isEmpty());
    QStringList rounds;
    for (const auto &s : std::as_const(service->seen))
        if (s.action == u"answer")
            rounds << s.body.value(u"round_id").toString();
    // The first answer has no round yet, so the client begins one and gets r1; the queued
    // begin_round items then give r2 and r3, each before the answer made after it. Using the
    // latest round for all would give r3 three times.
    QCOMPARE(rounds, (QStringList{"r1", "r2", "r3"}));
}

// A score from the service is shown and merged into the profile: anything but a whole number in
// range is no score at all (1e300 once showed as «9007199254740992 puntos»).
void TestAccountClient::only_whole_scores_in_range_are_taken_data()
{
    QTest::addColumn<QByteArray>("score");
    QTest::addColumn<qint64>("taken");
    QTest::newRow("whole") << QByteArray("420") << qint64(420);
    QTest::newRow("the highest") << QByteArray::number(AccountClient::MAX_SCORE)
                                 << AccountClient::MAX_SCORE;
    // The limit itself is accepted in the row above; one more is dropped to 0, not cut down to the
    // limit.
    QTest::newRow("one more") << QByteArray::number(AccountClient::MAX_SCORE + 1) << qint64(0);
    QTest::newRow("1e300") << QByteArray("1e300") << qint64(0);
    QTest::newRow("negative") << QByteArray("-10") << qint64(0);
    QTest::newRow("fraction") << QByteArray("10.5") << qint64(0);
    QTest::newRow("text") << QByteArray("\"10\"") << qint64(0);
}

void TestAccountClient::only_whole_scores_in_range_are_taken()
{
    QFETCH(QByteArray, score);
    QFETCH(qint64, taken);
    // A score reaches the client in two ways, with "me" and with the answer to an event, so the
    // hook puts the row's value into both.
    service->raw = [&](const ScriptedService::Seen &s) -> std::optional<QByteArray> {
        if (s.action == u"me")
            return R"({"ok":true,"user":{"id":7,"username":"ana"},"score":)" + score + "}";
        if (s.action == u"word_answer")
            return R"({"ok":true,"score":)" + score + "}";
        return std::nullopt;
    };
    AccountClient client;
    configure(client, service->origin());
    QVERIFY(QCoro::waitFor(sign_in(client)).value(u"ok").toBool());
    QCOMPARE(client.score, taken);
    // A score that is not taken must be absent from cloud, not stored there as 0, so that code
    // reading cloud can tell the two apart.
    QCOMPARE(client.cloud.contains(u"score"), taken > 0);
    // Clears what the sign-in brought, so the last check can pass only on a score received after
    // the event was made.
    client.score = 0;
    client.event(QStringLiteral("word_answer"), {{"word", "su"}, {"choice", "agua"}});
    QTRY_VERIFY(client.queue.isEmpty());
    QCOMPARE(client.score, taken);
}

// Lets the enum serve as a test data column. The macro specialises a Qt template and so has to
// stand outside any namespace.
Q_DECLARE_METATYPE(HostileServer::Mode)

// A service that trickles its answer, or streams one without end, holds no exchange past its
// deadline and costs no memory past the answer limit; the caller hears "connection".
void TestAccountClient::hostile_answers_end_within_the_deadline_data()
{
    // The loops below make ten rows, two modes by five actions, with names such as "trickled
    // login".
    QTest::addColumn<HostileServer::Mode>("mode");
    QTest::addColumn<QString>("action");
    for (const auto &[mode, name] : {std::pair{HostileServer::Mode::drip, "trickled"},
                                     std::pair{HostileServer::Mode::huge, "endless"}})
        for (const char *action : {"login", "presence", "text_exchange", "voice_exchange", "me"})
            QTest::newRow(
                qPrintable(u"%1 %2"_qs.arg(QString::fromLatin1(name), QString::fromLatin1(action))))
                << mode << QString::fromLatin1(action);
}

void TestAccountClient::hostile_answers_end_within_the_deadline()
{
    QFETCH(HostileServer::Mode, mode);
    QFETCH(QString, action);
    // The scale is static and so applies to every client in the process; the guard below resets it
    // even when a check returns early.
    AccountClient::set_deadline_scale(0.1);
    const auto restore = qScopeGuard([] { AccountClient::set_deadline_scale(0); });
    // A byte every 20 ms: far inside the silence time-out, for far longer than any deadline.
    HostileServerThread server(mode, QByteArray(100000, ' '), 20);
    AccountClient client;
    configure(client, server.origin());
    // Raised above configure()'s 3000 so that the silence limit cannot be what ends the exchange.
    // A full trickle would take 100000 bytes at 20 ms, about 2000 seconds, so an early end has to
    // come from the deadline.
    client.timeout_ms = 15000;
    const qint64 before = resident_bytes();
    QElapsedTimer clock;
    clock.start();
    // Login has its own method, which also reads the user and token; the other actions go through
    // request() directly.
    const QJsonObject result =
        action == u"login" ? QCoro::waitFor(sign_in(client))
                           : QCoro::waitFor(client.request(action, {{"channel", "c1"}, {"x", 1}}));
    const qint64 took = clock.elapsed();
    QCOMPARE(result.value(u"error").toString(), u"connection"_qs);
    QVERIFY(!client.signed_in());
    // Cut at the deadline, and not tried again after it: the request takes one deadline.
    const int deadline = AccountClient::deadline_ms(action);
    QVERIFY2(took < deadline + 2000, qPrintable(u"%1 ms"_qs.arg(took)));
    if (mode == HostileServer::Mode::drip) {
        // The lower limit applies to the trickled answer alone, because an endless one may reach
        // the size limit long before the deadline. The 50 ms allow for coarse timers.
        QVERIFY2(took >= deadline - 50, qPrintable(u"%1 ms"_qs.arg(took)));
        QCOMPARE(server.requests(), 1);
    }
    // Memory is judged only where the platform's figure means something. The limit is 64 MiB (64
    // << 20 bytes), far above an answer cut at its size limit but soon passed by a stream that is
    // kept.
    if (resident_growth_meaningful())
        QVERIFY2(resident_bytes() - before < (64 << 20),
                 qPrintable(u"%1 MB more"_qs.arg((resident_bytes() - before) >> 20)));
}

// The guiless form creates a QCoreApplication, which gives sockets, timers and coroutines their
// event loop without needing a display.
QTEST_GUILESS_MAIN(TestAccountClient)
#include "tst_account_client.moc"
