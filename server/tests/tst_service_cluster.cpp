#include "service_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

// Three service processes on one PostgreSQL and one Redis, as behind the proxy: whichever
// process a request reaches, the players see each other, requests and channels cross between
// processes, and an event repeated to another process still counts once.
class TestServiceCluster : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void three_processes_share_one_town();
    void a_sign_out_ends_the_session_on_every_process_at_once();
    void a_block_parts_the_pair_on_every_process_at_once();

private:
    // Makes the player of `token` an adult and puts them into `room` of chapter 1.
    static bool seat(ServiceFixture &node, const QByteArray &token, int room);
    // Two new adults in `room`, one signed in and seated through the first process, the other
    // through the second; false when a step fails.
    struct Pair {
        QByteArray a, b;
        qint64 a_id = 0, b_id = 0;
    };
    bool seat_pair(int room, Pair *pair);

    std::vector<std::unique_ptr<ServiceFixture>> nodes; // started afresh for each test
};

bool TestServiceCluster::seat(ServiceFixture &node, const QByteArray &token, int room)
{
    const QJsonObject join{{u"room"_s, room}, {u"youth"_s, false}, {u"chapter"_s, 1}};
    return node.game(u"profile_save"_s, {{u"birth_date"_s, u"1991-03-03"_s}}, token)
               .json.value(u"ok")
               .toBool() &&
           node.game(u"room_join"_s, join, token).json.value(u"ok").toBool();
}

void TestServiceCluster::init()
{
    if (qEnvironmentVariableIsEmpty("KOLVEY_SERVICE_BINARY") ||
        !qEnvironmentVariable("KOLVEY_TEST_LIVE").startsWith(u"redis:") ||
        !qEnvironmentVariable("KOLVEY_TEST_DATABASE").startsWith(u"postgresql:"))
        QSKIP("needs the binary, PostgreSQL and Redis (run through with-postgres.sh and "
              "with-redis.sh)");
    QString error;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(std::make_unique<ServiceFixture>());
        QVERIFY2(nodes.back()->start(&error), qPrintable(error));
    }
}

void TestServiceCluster::cleanup()
{
    nodes.clear();
}

bool TestServiceCluster::seat_pair(int room, Pair *pair)
{
    pair->a = nodes[0]->account(u"north"_s, false, &pair->a_id);
    pair->b = nodes[1]->account(u"south"_s, false, &pair->b_id);
    return seat(*nodes[0], pair->a, room) && seat(*nodes[1], pair->b, room);
}

void TestServiceCluster::three_processes_share_one_town()
{
    Pair pair;
    QVERIFY(seat_pair(2, &pair));
    const auto &[a, b, a_id, b_id] = pair;
    const QJsonObject at{{u"x"_s, 700}, {u"y"_s, 600}, {u"fx"_s, 0}, {u"fy"_s, 1}};
    nodes[1]->game(u"presence"_s, at, b);
    const QJsonArray peers = nodes[2]->game(u"presence"_s, at, a).json.value(u"peers").toArray();
    QCOMPARE(peers.size(), 1);
    QCOMPARE(peers.at(0).toObject().value(u"uid").toInteger(), b_id);

    QVERIFY(nodes[0]
                ->game(u"social_request"_s, {{u"target"_s, b_id}, {u"kind"_s, u"text"_s}}, a)
                .json.value(u"ok")
                .toBool());
    const QJsonArray requests =
        nodes[1]->game(u"presence"_s, at, b).json.value(u"requests").toArray();
    QCOMPARE(requests.size(), 1);
    QVERIFY(nodes[2]
                ->game(u"social_reply"_s,
                       {{u"id"_s, requests.at(0).toObject().value(u"id")}, {u"accept"_s, true}}, b)
                .json.value(u"ok")
                .toBool());
    const QJsonArray channels =
        nodes[0]->game(u"presence"_s, at, a).json.value(u"channels").toArray();
    QCOMPARE(channels.size(), 1);
    const QString channel = channels.at(0).toObject().value(u"id").toString();
    QVERIFY(nodes[0]
                ->game(u"text_exchange"_s,
                       {{u"channel"_s, channel},
                        {u"text"_s, u"selam"_s},
                        {u"after"_s, 0},
                        {u"nonce"_s, ServiceFixture::event_id()}},
                       a)
                .json.value(u"ok")
                .toBool());
    const QJsonArray messages =
        nodes[1]
            ->game(u"text_exchange"_s,
                   {{u"channel"_s, channel}, {u"text"_s, u""_s}, {u"after"_s, 0}}, b)
            .json.value(u"messages")
            .toArray();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).toObject().value(u"text").toString(), u"selam"_s);

    const QJsonObject event{{u"question"_s, u"cafe:0"_s},
                            {u"answer"_s, u"Bir çay, lütfen."_s},
                            {u"event_id"_s, ServiceFixture::event_id()}};
    const auto first = nodes[0]->game(u"answer"_s, event, a).json;
    const auto second = nodes[1]->game(u"answer"_s, event, a).json;
    QVERIFY(first.value(u"ok").toBool());
    QCOMPARE(second.value(u"repeated"), QJsonValue(true));
    QCOMPARE(second.value(u"score"), first.value(u"score"));
    const auto me = nodes[2]->game(u"me"_s, {}, a).json;
    QCOMPARE(me.value(u"answers").toArray().size(), 1);
    QCOMPARE(me.value(u"answers").toArray().at(0).toObject().value(u"attempts").toInt(), 1);
}

// Catches a process that goes on answering for a session signed out through another one because
// it remembers the session, and a sign-out that ends the player's other sessions too.
void TestServiceCluster::a_sign_out_ends_the_session_on_every_process_at_once()
{
    const QString name =
        u"roamer_"_s + QString::number(QRandomGenerator::global()->bounded(100000));
    QVERIFY(nodes[0]->add_user(name, u"pass-"_s + name) > 0);
    // Each kind of request, presence reports with a good and a broken body among them, with a
    // session of its own, so that each process still remembers that session when asked.
    const QJsonObject at{{u"x"_s, 300}, {u"y"_s, 400}};
    const QList<QPair<QString, QJsonObject>> requests = {
        {u"presence"_s, at}, {u"presence"_s, {{u"x"_s, u"left"_s}}}, {u"me"_s, {}}};
    QList<QByteArray> leaving;
    for (qsizetype i = 0; i < requests.size(); ++i)
        leaving << nodes[i]->login(name, u"pass-"_s + name);
    const QByteArray staying = nodes[1]->login(name, u"pass-"_s + name);
    QVERIFY(seat(*nodes[2], staying, 3));
    for (const auto &n : nodes)
        for (const QByteArray &t : leaving)
            QVERIFY(n->game(u"presence"_s, at, t).json.value(u"ok").toBool());

    for (const QByteArray &t : leaving)
        QCOMPARE(nodes[0]->call(nodes[0]->url(true, u"logout"_s), {}, true, t).json.value(u"ok"),
                 QJsonValue(true));
    for (const auto &n : nodes) {
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const auto after = n->game(requests[i].first, requests[i].second, leaving[i]);
            QCOMPARE(after.status, 401);
            QCOMPARE(after.json.value(u"error").toString(), u"login_required"_s);
        }
        QVERIFY(n->game(u"presence"_s, at, staying).json.value(u"ok").toBool());
    }
}

// Catches a process that goes on showing two players to each other, or lets one ask the other,
// after a block made through another process, because it remembers who blocked whom.
void TestServiceCluster::a_block_parts_the_pair_on_every_process_at_once()
{
    Pair pair;
    QVERIFY(seat_pair(4, &pair));
    const auto &[a, b, a_id, b_id] = pair;
    const QJsonObject at{{u"x"_s, 500}, {u"y"_s, 500}};
    const auto peers = [&](ServiceFixture &n, const QByteArray &t) {
        return n.game(u"presence"_s, at, t).json.value(u"peers").toArray().size();
    };
    peers(*nodes[0], a);
    peers(*nodes[1], b);
    for (const auto &n : nodes) {
        QCOMPARE(peers(*n, a), 1);
        QCOMPARE(peers(*n, b), 1);
    }
    QVERIFY(nodes[0]->game(u"block"_s, {{u"target"_s, b_id}}, a).json.value(u"ok").toBool());
    for (const auto &n : nodes) {
        QCOMPARE(n->game(u"social_request"_s, {{u"target"_s, a_id}, {u"kind"_s, u"text"_s}}, b)
                     .json.value(u"error")
                     .toString(),
                 u"blocked"_s);
        QCOMPARE(peers(*n, a), 0);
        QCOMPARE(peers(*n, b), 0);
    }
}

QTEST_GUILESS_MAIN(TestServiceCluster)
#include "tst_service_cluster.moc"
