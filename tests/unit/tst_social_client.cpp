#include "online/account_client.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "platform/audio_out.h"
#include "platform/features.h"
#include "town/town_v2.h"

#include <QCoroTask>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>

namespace {

// The service as a function of (action, body) on 127.0.0.1, for the social client's own rules;
// every action is recorded.
class Endpoint {
public:
    using Handler = std::function<QJsonObject(const QString &action, const QJsonObject &body)>;

    Endpoint()
    {
        // The path segment is accepted but ignored; the action comes from the query and the body
        // is read as a JSON object, empty if it does not parse. The lambda keeps `this`, so the
        // object must not move while the server runs.
        server.route(QStringLiteral("/<arg>"), [this](const QUrl &, const QHttpServerRequest &r) {
            const QString action = QUrlQuery(r.url()).queryItemValue(QStringLiteral("action"));
            const QJsonObject body = QJsonDocument::fromJson(r.body()).object();
            // Recorded before the answer is chosen, so refused requests count too and the list
            // keeps the order of arrival.
            calls.append({action, body});
            QJsonObject answer;
            // Login and me are settled before the handler is asked, so handlers need not know them
            // and cannot override them. Id 7 is therefore the signed-in player's own uid in these
            // tests.
            if (action == u"login")
                answer = {{"ok", true},
                          {"user", QJsonObject{{"id", 7}, {"username", "ana"}}},
                          {"token", QString(64, u'a')}};
            else if (action == u"me")
                answer = {{"ok", true},
                          {"user", QJsonObject{{"id", 7}, {"username", "ana"}}},
                          {"score", 0}};
            else if (handler)
                answer = handler(action, body);
            else
                answer = {{"ok", true}};
            // An empty object from a handler means a broken answer: the body is not JSON, though
            // the status is still a success.
            if (answer.isEmpty())
                return QHttpServerResponse(QByteArray("not json"));
            return QHttpServerResponse(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
        // Port 0 lets the system pick a free port, and listen() returns the one it chose, which
        // origin() then needs.
        port = server.listen(QHostAddress::LocalHost, 0);
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    int count(const QString &action) const
    {
        int n = 0;
        for (const auto &c : calls)
            n += c.first == action ? 1 : 0;
        return n;
    }

    QHttpServer server;
    quint16 port = 0;
    Handler handler;
    QList<QPair<QString, QJsonObject>> calls;
};

// A raw service on 127.0.0.1 that answers each action at once with `answers`, or trickles a
// never-ending answer (a byte every 20 ms) for the actions in `trickled`.
class TricklingEndpoint {
public:
    TricklingEndpoint()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // One buffer per connection, shared with the lambda, because a request may arrive
                // in several pieces; it is freed when the socket and its connection go.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    // The blank line ends the headers. Until it has arrived the bytes stay in the
                    // buffer and the next readyRead tries again.
                    const qsizetype head = request->indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    const QByteArray line = request->left(request->indexOf("\r\n"));
                    // The request line splits at spaces, and its second part is the target: "POST
                    // /x?action=presence HTTP/1.1" gives "/x?action=presence".
                    const QUrl url(QString::fromLatin1(line.split(' ').value(1)));
                    const QString action = QUrlQuery(url).queryItemValue(QStringLiteral("action"));
                    request->clear();
                    ++calls[action];
                    answer(socket, action);
                });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }

    QString origin() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }

    void answer(QTcpSocket *socket, const QString &action)
    {
        if (trickled.contains(action)) {
            // The header promises 100000 bytes and the body opens with "{", so the answer is
            // neither complete nor valid JSON yet. The remaining 99999 bytes at one per 20 ms
            // would take over half an hour, so the client's own deadline has to end the request.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100000\r\n\r\n{");
            // The timer is a child of the socket, so it stops with it and cannot write to a
            // deleted one.
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(20);
            return;
        }
        // An action with no entry in `answers` gets a plain ok, as in Endpoint without a handler.
        const QByteArray body = QJsonDocument(answers.value(action, QJsonObject{{"ok", true}}))
                                    .toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer server;
    QHash<QString, QJsonObject> answers;
    QSet<QString> trickled;
    QHash<QString, int> calls;
};

// Builds a successful presence answer. The arguments go peers, channels, requests, so a test that
// only wants channels passes {} first.
QJsonObject presence(QJsonArray peers = {}, QJsonArray channels = {}, QJsonArray requests = {})
{
    return {{"ok", true},
            {"peers", peers},
            {"requests", requests},
            {"channels", channels},
            {"friends", QJsonArray{}}};
}

} // namespace

// Qt Test runs each private slot as a test, except init() and cleanup(), which it calls around
// each test and each data row, and the slots ending in _data, which supply those rows. No state of
// the client or the service therefore carries over from one row to the next.
class TestSocialClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void peers_from_the_service_are_cleaned_data();
    void peers_from_the_service_are_cleaned();
    void a_join_polls_and_hands_the_peers_to_the_town();
    void an_outage_keeps_the_room_and_heals_data();
    void an_outage_keeps_the_room_and_heals();
    void the_last_channel_of_each_kind_wins_and_a_switch_starts_afresh();
    void the_message_list_keeps_the_last_sixty_in_order();
    void a_late_poll_after_leaving_is_discarded();
    void a_block_closes_the_open_chat_at_once();
    void a_trickled_chat_never_holds_presence_up();

    void notifications_count_and_chime_once_data();
    void notifications_count_and_chime_once();
    void the_chime_is_the_two_note_sound();

private:
    void sign_in();

    std::unique_ptr<Endpoint> service;
    std::unique_ptr<AccountClient> account;
    std::unique_ptr<TownV2> town;
    std::unique_ptr<SocialClient> social;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestSocialClient::init()
{
    dir = std::make_unique<QTemporaryDir>();
    service = std::make_unique<Endpoint>();
    account = std::make_unique<AccountClient>();
    account->enabled = true;
    account->qa_mode = true;
    account->timeout_ms = 3000;
    // The service must exist before this line, since its origin contains the port that was chosen
    // when it started listening.
    account->set_origin(service->origin());
    town = std::make_unique<TownV2>();
    social = std::make_unique<SocialClient>(account.get(), town.get());
}

void TestSocialClient::cleanup()
{
    // The client goes first because it was given raw pointers to the account and the town; the
    // service goes last, so it outlives the account that sends requests to it.
    social.reset();
    town.reset();
    account.reset();
    service.reset();
}

void TestSocialClient::sign_in()
{
    // waitFor() runs the event loop until the login coroutine ends, which also lets the service in
    // this same thread answer. The service does not check the name or password.
    QVERIFY(QCoro::waitFor(account->login(u"ana"_qs, u"x"_qs)).value(u"ok").toBool());
}

// Whatever the service sends about other players, the town gets sane records: the reader of
// the town's peers would otherwise take a text uid as 0, draw off-scene and index the avatar
// table past its end.
void TestSocialClient::peers_from_the_service_are_cleaned_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QJsonObject>("expected"); // empty: dropped
    QTest::newRow("plain")
        << QJsonObject{{"uid", 9}, {"username", "Bo"}, {"x", 100}, {"y", 700}, {"avatar", 3}}
        << QJsonObject{{"uid", 9}, {"username", "Bo"}, {"x", 100}, {"y", 700}, {"avatar", 3}};
    // A uid written as digits becomes a number, and a missing username becomes an empty string
    // rather than a missing key.
    QTest::newRow("uid as text")
        << QJsonObject{{"uid", "12"}, {"x", 1}, {"y", 2}, {"avatar", 0}}
        << QJsonObject{{"uid", 12}, {"username", ""}, {"x", 1}, {"y", 2}, {"avatar", 0}};
    // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a uid squeezed into 32
    // bits would fail here.
    QTest::newRow("large uid")
        << QJsonObject{{"uid", "5000000000"}, {"x", 1}, {"y", 2}, {"avatar", 0}}
        << QJsonObject{{"uid", 5000000000.0}, {"username", ""}, {"x", 1}, {"y", 2}, {"avatar", 0}};
    // Out-of-range values are clamped, not dropped: x from -500 to 0, y from 1e9 to 900 and avatar
    // from 4000 to 39.
    QTest::newRow("off the scene, bad avatar")
        << QJsonObject{{"uid", 9}, {"x", -500}, {"y", 1e9}, {"avatar", 4000}}
        << QJsonObject{{"uid", 9}, {"username", ""}, {"x", 0}, {"y", 900}, {"avatar", 39}};
    // fx is clamped from 7 to 1 while fy, already in range, stays at -0.5. The other rows have no
    // facing, and their results must not gain one.
    QTest::newRow("facing kept in range")
        << QJsonObject{{"uid", 9}, {"x", 5}, {"y", 5}, {"avatar", 1}, {"fx", 7}, {"fy", -0.5}}
        << QJsonObject{{"uid", 9},    {"username", ""}, {"x", 5},    {"y", 5},
                       {"avatar", 1}, {"fx", 1},        {"fy", -0.5}};
    // The name keeps its markup, loses the control character and is cut to 40 characters: 8 for
    // "<b>x</b>" and 32 of the 80 letters. The control character must go before the cut; cutting
    // first would leave only 31 letters.
    QTest::newRow("markup and control characters stay text")
        << QJsonObject{{"uid", 9},
                       {"username", QString(u"<b>x</b>\u0007"_qs + QString(80, u'a'))},
                       {"x", 5},
                       {"y", 5},
                       {"avatar", 1}}
        << QJsonObject{{"uid", 9},
                       {"username", QString(u"<b>x</b>"_qs + QString(32, u'a'))},
                       {"x", 5},
                       {"y", 5},
                       {"avatar", 1}};
    // The uid equals the 7 passed to clean_peers() as the player's own, so nobody appears twice in
    // their own town. This row and the two after it expect an empty object, meaning the record is
    // dropped.
    QTest::newRow("the player's own entry")
        << QJsonObject{{"uid", 7}, {"x", 5}, {"y", 5}} << QJsonObject{};
    QTest::newRow("no uid") << QJsonObject{{"uid", "abc"}, {"x", 5}, {"y", 5}} << QJsonObject{};
    QTest::newRow("fractional uid")
        << QJsonObject{{"uid", 9.5}, {"x", 5}, {"y", 5}} << QJsonObject{};
}

void TestSocialClient::peers_from_the_service_are_cleaned()
{
    QFETCH(QJsonObject, record);
    QFETCH(QJsonObject, expected);
    // Each row also carries an entry that is not an object, so a good record must survive beside a
    // bad one, and the result has one entry or none.
    const QJsonArray out =
        SocialClient::clean_peers(QJsonArray{record, QJsonValue("not a record")}, 7);
    if (expected.isEmpty()) {
        QVERIFY(out.isEmpty());
        return;
    }
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).toObject(), expected);

    // Many players in one answer are capped, and each counts once.
    QJsonArray crowd;
    // The 500 records hold 250 different uids, 100 to 349, each twice, and none is the player's
    // own 7. With repeats dropped, the check below can hold only while MAX_PEERS is at most 250.
    for (int i = 0; i < 500; ++i)
        crowd.append(QJsonObject{{"uid", 100 + i % 250}, {"x", 1}, {"y", 1}});
    QCOMPARE(SocialClient::clean_peers(crowd, 7).size(), SocialClient::MAX_PEERS);
}

void TestSocialClient::a_join_polls_and_hands_the_peers_to_the_town()
{
    sign_in();
    service->handler = [](const QString &action, const QJsonObject &body) -> QJsonObject {
        if (action == u"room_join")
            return {{"ok", true}, {"room", body.value(u"room")}, {"cohort", "adult"}};
        if (action == u"presence")
            return presence({QJsonObject{
                {"uid", 9}, {"username", "Bo"}, {"x", 300}, {"y", 650}, {"avatar", 5}}});
        return {{"ok", true}};
    };
    // The client is expected to report this position by itself: the presence request below must
    // carry x = 410.
    town->player = QPointF(410, 720);
    const QJsonObject answer = QCoro::waitFor(social->join(3, false, 2));
    QVERIFY(answer.value(u"ok").toBool());
    QVERIFY(social->joined);
    QCOMPARE(social->room, 3);
    QCOMPARE(social->cohort, u"adult"_qs);
    QCOMPARE(town->online_players().size(), 1);
    // The last request being a presence shows that join() polls before it completes. This is a
    // reference into the list, so it is read before further requests can make the list grow and
    // move.
    const auto &presence_call = service->calls.last();
    QCOMPARE(presence_call.first, u"presence"_qs);
    QCOMPARE(presence_call.second.value(u"x").toDouble(), 410.0);

    // The poll timer runs every 1.5 s while joined.
    const int before = service->count(u"presence"_qs);
    // After 1.0 s the 1.5 s interval is not over; the short wait gives a wrongly sent request time
    // to arrive. Another 0.6 s makes 1.6 s, and exactly one more poll must go out.
    social->process(1.0);
    QTest::qWait(50);
    QCOMPARE(service->count(u"presence"_qs), before);
    social->process(0.6);
    QTRY_COMPARE(service->count(u"presence"_qs), before + 1);
}

void TestSocialClient::an_outage_keeps_the_room_and_heals_data()
{
    // How the service answers once it is back (after the first three tries), and what the
    // player then has: the same room and channels, or the lobby with one toast.
    QTest::addColumn<QString>("back");
    QTest::addColumn<bool>("stays");
    QTest::newRow("back with the player still in the room") << u"present"_qs << true;
    QTest::newRow("back without the player: joins the same room again") << u"lost"_qs << true;
    QTest::newRow("back, refusing the room") << u"refused"_qs << false;
    QTest::newRow("back, the session gone") << u"signed_out"_qs << false;
    QTest::newRow("away for good") << u"away"_qs << false;
}

// Catches an outage that throws the player out: the room dropped at a failed report, the chat
// and voice forgotten, tries sent as fast as frames come or never spaced out, a rejoin to
// another room or one that starts the chat afresh, a refusal retried for a minute.
void TestSocialClient::an_outage_keeps_the_room_and_heals()
{
    QFETCH(QString, back);
    QFETCH(bool, stays);
    sign_in();
    social->testing = true;
    // `down` makes the service refuse everything except login and me, and `in_room` is whether it
    // still counts the player as present. The handler captures both by reference, so the test
    // switches them between requests.
    bool down = false;
    bool in_room = true;
    QList<double> tries; // outage seconds at each try
    const QJsonArray channels{QJsonObject{{"id", "v1"}, {"kind", "voice"}, {"peer", 9}},
                              QJsonObject{{"id", "t1"}, {"kind", "text"}, {"peer", 9}}};
    service->handler = [&](const QString &action, const QJsonObject &body) -> QJsonObject {
        // The first entry is the failed poll that starts the outage, at about 0 s; the retries
        // follow.
        if (action == u"presence" && down)
            tries << social->outage_seconds;
        // The try is recorded before this check, so the fourth presence of the outage, at about 7
        // s, is the first to get the recovered service's answer. With "away" the service stays
        // down.
        if (down && tries.size() > 3 && back != u"away")
            down = false;
        if (down)
            return {{"ok", false}, {"error", "unavailable"}};
        if (action == u"room_join") {
            // Only a rejoin is refused; the first join, made before any outage, must succeed even
            // in this row.
            if (back == u"refused" && social->reconnecting)
                return {{"ok", false}, {"error", "teacher_only"}};
            // The player is back only if the join names room 3, youth and chapter 2, as the first
            // one did. A rejoin with anything else leaves `in_room` false, and later presences
            // keep failing.
            in_room = body.value(u"room").toInt() == 3 && body.value(u"youth").toBool() &&
                      body.value(u"chapter").toInt() == 2;
            return {{"ok", true}, {"room", 3}, {"cohort", "youth"}};
        }
        if (action == u"presence" && back == u"signed_out" && social->reconnecting)
            return {{"ok", false}, {"error", "login_required"}};
        if (action == u"presence" && !in_room)
            return {{"ok", false}, {"error", "not_in_room"}};
        if (action == u"text_exchange")
            return {
                {"ok", true},
                {"messages", QJsonArray{QJsonObject{{"id", 1}, {"sender", 9}, {"text", "selam"}}}}};
        // Everything left over, such as voice_exchange, also gets this presence answer, because it
        // has ok set.
        return presence({QJsonObject{{"uid", 9}, {"x", 300}, {"y", 650}}}, channels);
    };
    QVERIFY(QCoro::waitFor(social->join(3, true, 2)).value(u"ok").toBool());
    // The chat exchange is not part of what join() waits for, so its first message is polled for
    // here.
    QTRY_COMPARE(social->messages.size(), 1);
    QCOMPARE(social->voice_channel, u"v1"_qs);
    QSignalSpy failed(social.get(), &SocialClient::failed);

    down = true;
    // For "lost", "refused" and "away" the service forgets the player, so a presence that gets
    // through is answered with not_in_room.
    in_room = back == u"present" || back == u"signed_out";
    // One failed report must leave the client joined and reconnecting, with the other player still
    // in the town.
    QCoro::waitFor(social->poll());
    QVERIFY(social->joined && social->reconnecting);
    QCOMPARE(town->online_players().size(), 1);
    const int voice_before = service->count(u"voice_exchange"_qs);
    // Time is fed in steps of 0.25 s, so a minute of outage takes far less real time. The extra
    // second gives the client room to pass its limit, and the loop ends early once the outage is
    // over.
    for (double t = 0; t < SocialClient::GIVE_UP_SECONDS + 1 && social->reconnecting; t += 0.25) {
        social->process(0.25);
        // The pending try must finish before more time is fed, or the simulated seconds would run
        // ahead of the service's answers.
        QTRY_VERIFY(!social->retrying && !social->busy);
        if (social->reconnecting) {
            // Nothing else goes out meanwhile, and what the panel shows stays.
            QCOMPARE(social->text_channel, u"t1"_qs);
            QCOMPARE(social->voice_channel, u"v1"_qs);
            QCOMPARE(service->count(u"voice_exchange"_qs), voice_before);
        }
    }
    // Tries 1, 2, 4, 8, 16 and then 30 s apart.
    const QList<double> expected{0, 1, 3, 7, 15, 31};
    // The expected times are running sums of the gaps: 1, 1+2=3, 3+4=7, 7+8=15 and 15+16=31. The
    // tolerance of 0.3 s covers one 0.25 s step. The shorter list sets the end, since an outage
    // that heals has only four tries.
    for (qsizetype i = 1; i < std::min<qsizetype>(tries.size(), expected.size()); ++i)
        QVERIFY2(std::abs(tries.at(i) - expected.at(i)) <= 0.3,
                 qPrintable(QStringLiteral("try %1 at %2 s").arg(i).arg(tries.at(i))));
    QVERIFY(!social->reconnecting);
    QCOMPARE(social->joined, stays);
    if (stays) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(social->room, 3);
        QCOMPARE(social->cohort, u"youth"_qs);
        QCOMPARE(social->voice_channel, u"v1"_qs);
        QCOMPARE(social->text_channel, u"t1"_qs);
        QCOMPARE(social->messages.size(), 1); // the chat goes on, not from scratch
        // Two joins only when the service lost the player; if it still had them, a successful
        // presence is enough and no second join may be sent.
        QCOMPARE(service->count(u"room_join"_qs), back == u"lost" ? 2 : 1);
    } else {
        QCOMPARE(town->online_players().size(), 0);
        QVERIFY(social->text_channel.isEmpty() && social->voice_channel.isEmpty());
        QCOMPARE(failed.size(), 1);
        // The signal carries the same message twice, Turkish first and Spanish second.
        QCOMPARE(failed.first().first().toString(),
                 u"Bağlantı kesildi. Mahalleye yeniden bağlanabilirsin."_qs);
        QCOMPARE(failed.first().at(1).toString(),
                 u"Se ha perdido la conexión. Puedes volver a conectar al barrio."_qs);
        // The sixth try is at 31 s; with a gap of 30 s the seventh would fall at 61 s.
        if (back == u"away")
            QCOMPARE(tries.size(), expected.size()); // the next would come after the minute
    }
    // A further full period and a poll must not announce the failure again, nor report one after a
    // recovery.
    social->process(SocialClient::GIVE_UP_SECONDS);
    QCoro::waitFor(social->poll());
    QCOMPARE(failed.size(), stays ? 0 : 1);
}

void TestSocialClient::the_last_channel_of_each_kind_wins_and_a_switch_starts_afresh()
{
    sign_in();
    // v2 comes after v1, so it replaces it as the voice channel. Its peer is the text "10", which
    // must be read as the number 10.
    QJsonArray channels{QJsonObject{{"id", "v1"}, {"kind", "voice"}, {"peer", 9}},
                        QJsonObject{{"id", "t1"}, {"kind", "text"}, {"peer", 9}},
                        QJsonObject{{"id", "v2"}, {"kind", "voice"}, {"peer", "10"}}};
    service->handler = [&](const QString &action, const QJsonObject &body) -> QJsonObject {
        if (action == u"room_join")
            return {{"ok", true}, {"room", 1}};
        if (action == u"presence")
            return presence({}, channels);
        if (action == u"text_exchange") {
            if (body.value(u"channel").toString() == u"t1")
                return {{"ok", true},
                        {"messages",
                         QJsonArray{QJsonObject{{"id", 4}, {"sender", 9}, {"text", "selam"}}}}};
            return {{"ok", true}, {"messages", QJsonArray{}}};
        }
        return {{"ok", true}};
    };
    QVERIFY(QCoro::waitFor(social->join()).value(u"ok").toBool());
    QCOMPARE(social->voice_channel, u"v2"_qs);
    QCOMPARE(social->voice_peer, 10);
    QCOMPARE(social->text_channel, u"t1"_qs);
    QTRY_COMPARE(social->messages.size(), 1);
    QCOMPARE(social->text_after, 4);

    // The handler captured the list by reference, so the next poll sees only t2: the text channel
    // changes and the voice channel, no longer listed, must end.
    channels = {QJsonObject{{"id", "t2"}, {"kind", "text"}, {"peer", 11}}};
    QCoro::waitFor(social->poll());
    QCOMPARE(social->text_channel, u"t2"_qs);
    // Message ids are counted per chat, so the 4 reached in t1 must not be sent for t2, where it
    // could hide earlier messages.
    QCOMPARE(social->text_after, 0);
    QVERIFY(social->messages.isEmpty());
    QVERIFY(social->voice_channel.isEmpty());
}

void TestSocialClient::the_message_list_keeps_the_last_sixty_in_order()
{
    sign_in();
    // One above the newest message id; at 1 the chat is still empty, so the exchange after joining
    // brings nothing.
    int next = 1;
    service->handler = [&](const QString &action, const QJsonObject &body) -> QJsonObject {
        if (action == u"room_join")
            return {{"ok", true}, {"room", 1}};
        if (action == u"presence")
            return presence({}, {QJsonObject{{"id", "t1"}, {"kind", "text"}, {"peer", 9}}});
        if (action == u"text_exchange") {
            // Starting two below `after` repeats up to three known messages: with after = 54 the
            // answer begins at 52, so 52, 53 and 54 must be skipped.
            QJsonArray out;
            // Old ids come again (the client must skip them), then the new ones.
            for (int id = std::max(1, int(body.value(u"after").toDouble()) - 2); id < next; ++id)
                out.append(QJsonObject{
                    {"id", id}, {"sender", 9}, {"text", QStringLiteral("m%1").arg(id)}});
            return {{"ok", true}, {"messages", out}};
        }
        return {{"ok", true}};
    };
    QVERIFY(QCoro::waitFor(social->join()).value(u"ok").toBool());
    // Six rounds of nine raise `next` from 1 to 55, which makes 54 messages, still under the
    // limit.
    for (int round = 0; round < 6; ++round) {
        next += 9;
        QCoro::waitFor(social->exchange_text());
    }
    // Ids 55 to 61 bring the total to 61, one over the limit, so m1 is dropped and the list runs
    // from m2 to m61.
    next = 62; // 61 messages in all
    QCoro::waitFor(social->exchange_text());
    QCOMPARE(social->messages.size(), SocialClient::MAX_MESSAGES);
    QCOMPARE(social->messages.first().toObject().value(u"text").toString(), u"m2"_qs);
    QCOMPARE(social->messages.last().toObject().value(u"text").toString(), u"m61"_qs);
    for (int i = 1; i < social->messages.size(); ++i)
        QVERIFY(social->messages.at(i).toObject().value(u"id").toDouble() >
                social->messages.at(i - 1).toObject().value(u"id").toDouble());
}

void TestSocialClient::a_late_poll_after_leaving_is_discarded()
{
    sign_in();
    service->handler = [](const QString &action, const QJsonObject &) -> QJsonObject {
        if (action == u"room_join")
            return {{"ok", true}, {"room", 1}};
        return presence({QJsonObject{{"uid", 9}, {"x", 300}, {"y", 650}}});
    };
    QVERIFY(QCoro::waitFor(social->join()).value(u"ok").toBool());
    // The task starts running at once, so its presence request is under way when leave() is
    // called. Awaiting it afterwards makes its answer arrive at a client that has already left,
    // where it must not put the peer back in the town.
    auto late = social->poll();
    QCoro::waitFor(social->leave());
    QCoro::waitFor(std::move(late));
    QVERIFY(!social->joined);
    QVERIFY(social->peers.isEmpty() || town->online_players().isEmpty());
    QCOMPARE(town->online_players().size(), 0);
    // No presence may follow the leave, since that would report a player who is gone.
    QCOMPARE(service->calls.last().first, u"room_leave"_qs);
}

void TestSocialClient::a_block_closes_the_open_chat_at_once()
{
    sign_in();
    service->handler = [&](const QString &action, const QJsonObject &) -> QJsonObject {
        if (action == u"room_join")
            return {{"ok", true}, {"room", 1}};
        if (action == u"presence")
            return presence({}, {QJsonObject{{"id", "t1"}, {"kind", "text"}, {"peer", 9}}});
        if (action == u"text_exchange")
            return {{"ok", true}, {"messages", QJsonArray{}}};
        return {{"ok", true}};
    };
    QVERIFY(QCoro::waitFor(social->join()).value(u"ok").toBool());
    QCOMPARE(social->text_channel, u"t1"_qs);
    // The service would still list t1 at the next presence, so the empty channel has to come from
    // act() itself and not from a poll.
    QVERIFY(QCoro::waitFor(social->act(u"block"_qs, 9, u"spam"_qs)).value(u"ok").toBool());
    QVERIFY(social->text_channel.isEmpty());
    // The service would have answered ok to this action, so the error shows that the client
    // refuses it without asking.
    QCOMPARE(QCoro::waitFor(social->act(u"delete_account"_qs, 9, {})).value(u"error").toString(),
             u"invalid_action"_qs);
}

// The chat's exchange runs beside presence: a chat answer trickled byte by byte must not stop
// the player's presence. A trickled presence ends at its deadline, and the second one drops the
// room with the connection message, so the row does not say «Conectado» while nothing works.
void TestSocialClient::a_trickled_chat_never_holds_presence_up()
{
    AccountClient::set_deadline_scale(0.2);
    // The scale is static and would affect later tests; the guard resets it even when a failed
    // check returns early.
    const auto restore = qScopeGuard([] { AccountClient::set_deadline_scale(0); });
    TricklingEndpoint endpoint;
    endpoint.answers.insert(u"login"_qs, {{"ok", true},
                                          {"user", QJsonObject{{"id", 7}, {"username", "ana"}}},
                                          {"token", QString(64, u'a')}});
    endpoint.answers.insert(
        u"me"_qs,
        {{"ok", true}, {"user", QJsonObject{{"id", 7}, {"username", "ana"}}}, {"score", 0}});
    endpoint.answers.insert(u"room_join"_qs, {{"ok", true}, {"room", 1}});
    endpoint.answers.insert(
        u"presence"_qs, presence({}, {QJsonObject{{"id", "t1"}, {"kind", "text"}, {"peer", 9}}}));
    endpoint.trickled.insert(u"text_exchange"_qs);
    // The account was pointed at the ordinary service in init(), so the switch has to come before
    // signing in.
    account->set_origin(endpoint.origin());
    sign_in();

    QSignalSpy failed(social.get(), &SocialClient::failed);
    QVERIFY(QCoro::waitFor(social->join()).value(u"ok").toBool());
    QCOMPARE(social->text_channel, u"t1"_qs);
    // The join's own presence started this exchange, which stays open while its answer trickles
    // in.
    QTRY_COMPARE(endpoint.calls.value(u"text_exchange"_qs), 1);
    QVERIFY(social->text_busy);
    // Three polls plus the one made by the join give the four presence requests expected below,
    // all while the chat is still busy.
    for (int round = 0; round < 3; ++round)
        QCoro::waitFor(social->poll());
    QCOMPARE(endpoint.calls.value(u"presence"_qs), 4);
    QVERIFY(social->joined);
    // The chat's own exchange ends at its deadline, and the next presence starts another.
    QTRY_VERIFY_WITH_TIMEOUT(!social->text_busy, 10000);
    // Still 1, so the polls did not open a second exchange while the first was pending.
    QCOMPARE(endpoint.calls.value(u"text_exchange"_qs), 1);
    QCoro::waitFor(social->poll());
    QTRY_COMPARE(endpoint.calls.value(u"text_exchange"_qs), 2);

    // A presence that never ends keeps the room in view, chat and all, until the client gives up.
    endpoint.trickled.insert(u"presence"_qs);
    QCoro::waitFor(social->poll());
    QVERIFY(social->joined && social->reconnecting);
    QCOMPARE(social->text_channel, u"t1"_qs);
    QCOMPARE(failed.size(), 0);
    // process() has to give up within this one call, as nothing is awaited before the checks.
    social->process(SocialClient::GIVE_UP_SECONDS);
    QVERIFY(!social->joined);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(),
             u"Se ha perdido la conexión. Puedes volver a conectar al barrio."_qs);
}

void TestSocialClient::notifications_count_and_chime_once_data()
{
    QTest::addColumn<QList<QJsonArray>>("syncs");
    QTest::addColumn<QList<bool>>("connected");
    QTest::addColumn<QList<bool>>("fresh");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("chimes");
    // Ids may be numbers or text, and both kinds count.
    const QJsonArray two{QJsonObject{{"id", 1}, {"kind", "friend"}},
                         QJsonObject{{"id", "2"}, {"kind", "text"}}};
    // Each entry is wrong in its own way: an unknown kind, an empty id and a value that is not an
    // object.
    const QJsonArray odd{QJsonObject{{"id", 3}, {"kind", "gift"}},
                         QJsonObject{{"id", ""}, {"kind", "voice"}}, QJsonValue(5)};
    QTest::newRow("first sync after sign-in, then the same")
        << QList<QJsonArray>{two, two} << QList<bool>{true, true} << QList<bool>{true, false}
        << QList<int>{2, 2} << 1;
    // The offline sync shows 0 but must not forget ids 1 and 2; otherwise the third sync would
    // call them fresh and chime again.
    QTest::newRow("offline counts nothing and keeps what was seen")
        << QList<QJsonArray>{two, two, two} << QList<bool>{true, false, true}
        << QList<bool>{true, false, false} << QList<int>{2, 0, 2} << 1;
    QTest::newRow("malformed entries are skipped")
        << QList<QJsonArray>{odd} << QList<bool>{true} << QList<bool>{false} << QList<int>{0} << 0;
}

void TestSocialClient::notifications_count_and_chime_once()
{
    QFETCH(QList<QJsonArray>, syncs);
    QFETCH(QList<bool>, connected);
    QFETCH(QList<bool>, fresh);
    QFETCH(QList<int>, counts);
    QFETCH(int, chimes);
    SilentAudioOut out;
    RequestNotifications centre(&out, true);
    QSignalSpy changed(&centre, &RequestNotifications::changed);
    for (int i = 0; i < syncs.size(); ++i) {
        QCOMPARE(centre.sync(syncs.at(i), 7, connected.at(i)), fresh.at(i));
        QCOMPARE(centre.pending_count, counts.at(i));
        // last() needs a recorded signal, so the first sync has to emit `changed` even when the
        // count is 0, as in the malformed row.
        QCOMPARE(changed.last().first().toInt(), counts.at(i));
    }
    QCOMPARE(centre.chime_count, chimes);

    // Acceptances are new once; another player starts from nothing.
    const QJsonArray accepted{
        QJsonObject{{"id", 8}, {"kind", "friend_accepted"}, {"username", "Bo"}}};
    centre.sync({}, 7, true, accepted);
    QCOMPARE(centre.accepted_fresh.size(), 1);
    centre.sync({}, 7, true, accepted);
    QCOMPARE(centre.accepted_fresh.size(), 0);
    // Only the player id differs from the call before, so what was already seen must belong to one
    // player.
    centre.sync({}, 8, true, accepted);
    QCOMPARE(centre.accepted_fresh.size(), 1);
}

void TestSocialClient::the_chime_is_the_two_note_sound()
{
    const Pcm chime = RequestNotifications::make_chime();
    QCOMPARE(chime.rate, 22050);
    QCOMPARE(chime.channels, 1);
    // Each mono sample takes 2 bytes, and 15434 samples at 22050 Hz last about 0.7 s.
    QCOMPARE(chime.samples.size(), 15434 * 2);
    const auto *s = reinterpret_cast<const qint16 *>(chime.samples.constData());
    QCOMPARE(s[0], qint16(0));
    // Sample 100: only the first note, 4.5 ms into its attack.
    const double t = 100.0 / 22050;
    // The attack ramp t / 0.008 is about 0.57 here, multiplied by the decay, the 880 Hz tone with
    // its overtone at 2.76 times that pitch, and the gain 0.22. The ramp is also why sample 0 is
    // exactly zero.
    const double v = (t / 0.008) * std::exp(-8 * t) *
                     (std::sin(2 * M_PI * 880 * t) + 0.24 * std::sin(2 * M_PI * 2.76 * 880 * t)) *
                     0.22;
    // The product is about -135.7, so truncating toward zero gives -135 where rounding would give
    // -136.
    QCOMPARE(s[100], qint16(std::trunc(v * 32767)));
    int peak = 0;
    for (int i = 0; i < 15434; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    // The limit is 22936, which leaves headroom below the 16-bit maximum of 32767.
    QVERIFY(peak <= int(0.7 * 32767));
}

// This main creates an application without a GUI, so no display is needed, yet sockets and timers
// have an event loop. The moc file is included after it because the Q_OBJECT class is declared in
// a source file, not a header.
QTEST_GUILESS_MAIN(TestSocialClient)
#include "tst_social_client.moc"
