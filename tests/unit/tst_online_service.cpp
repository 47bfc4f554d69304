// The account and social clients against the real game service, started in this process on a
// loopback port with a SQLite file in a temporary folder: the queue, rounds, revisions and the
// social actions as the service really answers them.

#include "online/account_client.h"
#include "online/social_client.h"
#include "town/town_v2.h"

#include "service.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The right choice of a step of the shipped course.
QString right_choice(const QString &venue, int step)
{
    // Reading the course from the source tree keeps the expected answers in step with its content.
    // An unreadable file, unknown venue or step past the end gives an empty string, because the Qt
    // JSON getters fall back to empty values. A lesson without "correct" would give its first
    // choice, as toInt() falls back to 0.
    QFile file(QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject lesson = QJsonDocument::fromJson(file.readAll())
                                   .object()
                                   .value(u"lessons")
                                   .toObject()
                                   .value(venue)
                                   .toArray()
                                   .at(step)
                                   .toObject();
    return lesson.value(u"choices").toArray().at(lesson.value(u"correct").toInt()).toString();
}

} // namespace

// Qt Test runs init() and cleanup() around each test, so each one gets an empty folder, a new
// database and the accounts ana and bora. The one test object serves the whole run, so the port
// carries over from test to test while the folder and service do not.
class TestOnlineService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answers_score_once_and_reach_the_leaderboard();
    void events_wait_for_a_stopped_service_and_drain_in_order();
    void offline_answers_count_in_the_round_they_were_made_in();
    void a_later_chapter_waits_for_the_service_revision();
    void a_revoked_token_signs_out();
    void two_players_meet_befriend_chat_and_block();
    void a_youth_account_never_meets_an_adult();

private:
    // Starts a service on the database in dir, dropping one that is still held. Accounts, tokens
    // and scores live in that file, so a second call within a test acts as a restart.
    bool start_service(int revision = 8);
    // Gives an AccountClient that has already tried to sign in; the service must be running, since
    // its port goes into the origin.
    std::unique_ptr<AccountClient> client(const QString &name, const QString &storage);

    // Declared before the service so that, if both are still set at destruction, the service goes
    // first and its database folder after it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Service> service;
    // Zero until the first start, which lets the system pick a free port; start_service() then
    // stores the port in use.
    quint16 port = 0;
};

void TestOnlineService::initTestCase()
{
    // The chapter files decide which events wait for a content revision.
    QVERIFY(QResource::registerResource(QStringLiteral(KOLVEY_BUILD_DIR "/kolvey-app.rcc")));
}

void TestOnlineService::init()
{
    // The folder has to exist before start_service(), which builds the database path from it.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(start_service());
    QVERIFY(service->add_user(u"ana"_qs, u"secreto-1"_qs) > 0);
    QVERIFY(service->add_user(u"bora"_qs, u"secreto-2"_qs) > 0);
}

void TestOnlineService::cleanup()
{
    // The service goes before the folder that holds its open database.
    service.reset();
    dir.reset();
}

bool TestOnlineService::start_service(int revision)
{
    // The assignment destroys a service still held here, before the new one starts on the same
    // port.
    service = std::make_unique<Service>();
    ServiceOptions options;
    options.database = QStringLiteral("sqlite:") + dir->filePath(u"kolvey.db"_qs);
    // Low hashing costs keep the tests quick, as each of them adds two users and signs in at least
    // once.
    options.hash_memory_kib = 1024;
    options.hash_time = 1;
    options.content_revision = revision;
    options.port = port; // the same port again after a restart
    QString error;
    if (!service->start(options, &error)) {
        qWarning() << error;
        return false;
    }
    // Clients keep the origin they were given, so a restarted service must come back on this port
    // for them to reach it.
    port = service->port();
    return true;
}

std::unique_ptr<AccountClient> TestOnlineService::client(const QString &name,
                                                         const QString &storage)
{
    auto c = std::make_unique<AccountClient>();
    c->enabled = true;
    c->qa_mode = true;
    c->timeout_ms = 5000;
    c->storage = storage;
    c->set_origin(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // These must match the passwords given in init(). Any name other than ana gets bora's
    // password.
    const QString password = name == u"ana" ? u"secreto-1"_qs : u"secreto-2"_qs;
    // Blocks until the sign-in is answered. A failure is only logged and the client is still
    // returned, so a test that depends on the sign-in can check signed_in() itself.
    const QJsonObject result = QCoro::waitFor(c->login(name, password));
    if (!result.value(u"ok").toBool())
        qWarning() << "sign-in failed" << result;
    return c;
}

void TestOnlineService::answers_score_once_and_reach_the_leaderboard()
{
    auto ana = client(u"ana"_qs, dir->filePath(u"save"_qs));
    QVERIFY(ana->signed_in());
    for (int step = 0; step < 3; ++step)
        ana->event(u"answer"_qs, {{"question", QStringLiteral("market:%1").arg(step)},
                                  {"answer", right_choice(u"market"_qs, step)}});
    ana->event(u"answer"_qs, {{"question", "cafe:0"}, {"answer", "yanlış bir cevap"}});
    // The queue empties through network replies, so the macro has to keep the event loop running
    // while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(ana->queue.isEmpty(), 10000);
    // Three right market answers at 10 each; the wrong cafe answer leaves the queue too but adds
    // nothing.
    QCOMPARE(ana->score, 30);

    // The same event sent again (an answer lost on the way back) counts once.
    const QJsonObject again = QCoro::waitFor(
        ana->request(u"answer"_qs, {{"question", "cafe:1"},
                                    {"answer", right_choice(u"cafe"_qs, 1)},
                                    {"round_id", ana->round_id},
                                    {"event_id", "0123456789abcdef0123456789abcdef"}}));
    QVERIFY(again.value(u"ok").toBool());
    // Calling request() directly lets the test fix the event_id, so this is the same event twice.
    // Both replies must report 40, the earlier 30 plus 10 for cafe:1.
    const QJsonObject repeat = QCoro::waitFor(
        ana->request(u"answer"_qs, {{"question", "cafe:1"},
                                    {"answer", right_choice(u"cafe"_qs, 1)},
                                    {"round_id", ana->round_id},
                                    {"event_id", "0123456789abcdef0123456789abcdef"}}));
    QCOMPARE(repeat.value(u"score").toInt(), again.value(u"score").toInt());
    QCOMPARE(again.value(u"score").toInt(), 40);

    const QJsonObject board = QCoro::waitFor(ana->leaderboard());
    QVERIFY(board.value(u"ok").toBool());
    const QJsonObject first = board.value(u"rows").toArray().at(0).toObject();
    QCOMPARE(first.value(u"username").toString(), u"ana"_qs);
    QCOMPARE(first.value(u"score").toInt(), 40);
}

void TestOnlineService::events_wait_for_a_stopped_service_and_drain_in_order()
{
    auto ana = client(u"ana"_qs, dir->filePath(u"save"_qs));
    ana->event(u"answer"_qs, {{"question", "market:0"}, {"answer", right_choice(u"market"_qs, 0)}});
    // This answer must reach the service before it stops, so that the later total mixes points
    // from before and after the restart.
    QTRY_VERIFY_WITH_TIMEOUT(ana->queue.isEmpty(), 10000);

    // Only the process side goes away; the database file stays in dir for the restart.
    service.reset();
    for (int step = 1; step < 3; ++step)
        ana->event(u"answer"_qs, {{"question", QStringLiteral("market:%1").arg(step)},
                                  {"answer", right_choice(u"market"_qs, step)}});
    ana->event(u"word_answer"_qs, {{"word", "elma"}, {"choice", "manzana"}, {"hint", false}});
    // Leaves time for sends to fail, which must not drop events from the queue.
    QTest::qWait(600);
    QCOMPARE(ana->queue.size(), 3);
    // Still on disk for the next start of the game, too.
    QFile pending(ana->pending_file(ana->user_id()));
    QVERIFY(pending.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(pending.readAll()).array().size(), 3);

    QVERIFY(start_service());
    // Drives process() by hand with 5.1 each time and lets replies arrive for 150 ms, for at most
    // 20 turns or about 3 seconds. It stops early once the queue is empty.
    for (int i = 0; i < 20 && !ana->queue.isEmpty(); ++i) {
        ana->process(5.1);
        QTest::qWait(150);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ana->queue.isEmpty(), 10000);
    const QJsonObject me = QCoro::waitFor(ana->refresh());
    QCOMPARE(me.value(u"score").toInt(), 30); // one right word answer masters nothing yet
    QStringList solved;
    for (const QJsonValue &v : me.value(u"answers").toArray())
        if (v.toObject().value(u"solved").toInt() == 1)
            solved << v.toObject().value(u"question").toString();
    // Sorted so that the comparison does not depend on the order of answers in the reply.
    solved.sort();
    QCOMPARE(solved, (QStringList{"market:0", "market:1", "market:2"}));
}

// Answer, new round, the same answer again, all offline: each answer belongs to its own round,
// so both count once the service is back.
void TestOnlineService::offline_answers_count_in_the_round_they_were_made_in()
{
    auto ana = client(u"ana"_qs, dir->filePath(u"save"_qs));
    QVERIFY(ana->signed_in());
    service.reset();
    const QJsonObject right{{"question", "market:0"}, {"answer", right_choice(u"market"_qs, 0)}};
    ana->event(u"answer"_qs, right);
    ana->begin_round();
    ana->event(u"answer"_qs, right);
    QTest::qWait(300);
    // Two answers plus the entry that begin_round() leaves in the queue.
    QCOMPARE(ana->queue.size(), 3);

    QVERIFY(start_service());
    for (int i = 0; i < 20 && !ana->queue.isEmpty(); ++i) {
        ana->process(5.1);
        QTest::qWait(150);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ana->queue.isEmpty(), 10000);
    const QJsonObject me = QCoro::waitFor(ana->refresh());
    // 10 for market:0 in each of the two rounds.
    QCOMPARE(me.value(u"score").toInt(), 20);
}

void TestOnlineService::a_later_chapter_waits_for_the_service_revision()
{
    // Replaces the revision 8 service from init() with one at revision 4; both accounts are still
    // in the database.
    service.reset();
    QVERIFY(start_service(4));
    auto ana = client(u"ana"_qs, dir->filePath(u"save"_qs));
    ana->event(u"answer"_qs, {{"question", "harbour_office:0"},
                              {"answer", right_choice(u"harbour_office"_qs, 0)}});
    ana->event(u"answer"_qs, {{"question", "market:0"}, {"answer", right_choice(u"market"_qs, 0)}});
    // Waits for one event, not none: the harbour_office answer is held back, while the market
    // answer queued after it must still get through and bring the 10 points.
    QTRY_VERIFY_WITH_TIMEOUT(ana->queue.size() == 1, 10000);
    QVERIFY(ana->has_preview_pending());
    QCOMPARE(ana->score, 10);
}

void TestOnlineService::a_revoked_token_signs_out()
{
    auto ana = client(u"ana"_qs, dir->filePath(u"save"_qs));
    const QString token = ana->token;
    QCoro::waitFor(ana->logout());
    QVERIFY(!ana->signed_in());
    // The same token used again (a copy kept elsewhere) is refused and signs out.
    auto copy = client(u"bora"_qs, dir->filePath(u"other"_qs));
    // Turns bora's signed-in client into one holding ana's ended token, so the refusal comes from
    // the service and not from a client that knows it has logged out.
    copy->token = token;
    copy->user = {{"id", 1}, {"username", "ana"}};
    const QJsonObject me = QCoro::waitFor(copy->refresh());
    QCOMPARE(me.value(u"error").toString(), u"login_required"_qs);
    QVERIFY(!copy->signed_in());
}

void TestOnlineService::two_players_meet_befriend_chat_and_block()
{
    // Separate storage folders keep the two clients' saved files apart.
    auto ana = client(u"ana"_qs, dir->filePath(u"a"_qs));
    auto bora = client(u"bora"_qs, dir->filePath(u"b"_qs));
    for (AccountClient *grown : {ana.get(), bora.get()}) // rooms wait for an age
        QVERIFY(QCoro::waitFor(grown->request(u"profile_save"_qs, {{"birth_date", "1990-04-02"}}))
                    .value(u"ok")
                    .toBool());
    // The towns are declared before the social clients that point to them, so they outlive them.
    TownV2 town_a, town_b;
    town_a.player = QPointF(500, 700);
    town_b.player = QPointF(650, 720);
    SocialClient a(ana.get(), &town_a), b(bora.get(), &town_b);
    QVERIFY(QCoro::waitFor(a.join(2, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(b.join(2, false, 1)).value(u"ok").toBool());
    // Client a joined first, so it learns of b by polling; the same poll also hands the player to
    // its town.
    QCoro::waitFor(a.poll());
    QCOMPARE(a.peers.size(), 1);
    QCOMPARE(town_a.online_players().at(0).toObject().value(u"username").toString(), u"bora"_qs);
    const qint64 bora_id = bora->user_id();

    QVERIFY(QCoro::waitFor(a.invite(bora_id, u"friend"_qs)).value(u"ok").toBool());
    QCoro::waitFor(b.poll());
    QCOMPARE(b.requests.size(), 1);
    const QString request = b.requests.at(0).toObject().value(u"id").toString();
    QVERIFY(QCoro::waitFor(b.reply(request, true)).value(u"ok").toBool());
    // Accepting the same request twice does not make a second friendship.
    QVERIFY(!QCoro::waitFor(b.reply(request, true)).value(u"ok").toBool());
    QCoro::waitFor(a.poll());
    QVERIFY(a.is_friend(bora_id));
    QCOMPARE(a.notices.size(), 1);

    QVERIFY(QCoro::waitFor(a.invite(bora_id, u"text"_qs)).value(u"ok").toBool());
    QCoro::waitFor(b.poll());
    // Index 0 must be the text invitation, so the answered friend request has to have left b's
    // list by now.
    QVERIFY(QCoro::waitFor(b.reply(b.requests.at(0).toObject().value(u"id").toString(), true))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(a.poll());
    QVERIFY(!a.text_channel.isEmpty());
    QCOMPARE(a.text_channel, b.text_channel);

    for (int i = 0; i < 5; ++i) {
        QVERIFY(
            QCoro::waitFor(a.exchange_text(QStringLiteral("a%1").arg(i))).value(u"ok").toBool());
        QVERIFY(
            QCoro::waitFor(b.exchange_text(QStringLiteral("b%1").arg(i))).value(u"ok").toBool());
        QTest::qWait(1050); // one message a second per sender
    }
    // Without a text this only fetches: a's last exchange came before b4 was sent.
    QCoro::waitFor(a.exchange_text());
    QStringList seen;
    for (const QJsonValue &m : std::as_const(a.messages))
        seen << m.toObject().value(u"text").toString();
    QCOMPARE(seen, (QStringList{"a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4"}));

    QVERIFY(QCoro::waitFor(a.act(u"block"_qs, bora_id, u"Oyuncu tarafından inceleme istendi."_qs))
                .value(u"ok")
                .toBool());
    QVERIFY(a.text_channel.isEmpty());
    QCoro::waitFor(b.poll());
    QCoro::waitFor(b.poll());
    QVERIFY(b.text_channel.isEmpty());
    // The block holds in the other direction too, so b cannot invite a.
    QVERIFY(!QCoro::waitFor(b.invite(ana->user_id(), u"text"_qs)).value(u"ok").toBool());
}

void TestOnlineService::a_youth_account_never_meets_an_adult()
{
    auto ana = client(u"ana"_qs, dir->filePath(u"a"_qs));
    auto bora = client(u"bora"_qs, dir->filePath(u"b"_qs));
    QVERIFY(QCoro::waitFor(ana->request(u"profile_save"_qs, {{"birth_date", "1990-04-02"}}))
                .value(u"ok")
                .toBool());
    QVERIFY(QCoro::waitFor(bora->request(u"profile_save"_qs, {{"birth_date", "2012-06-01"}}))
                .value(u"ok")
                .toBool());
    TownV2 town_a, town_b;
    SocialClient a(ana.get(), &town_a), b(bora.get(), &town_b);
    QVERIFY(QCoro::waitFor(a.join(1, false, 1)).value(u"ok").toBool());
    // Both ask with the same arguments, so the birth dates alone must put them in different rooms.
    const QJsonObject youth = QCoro::waitFor(b.join(1, false, 1));
    QVERIFY(youth.value(u"ok").toBool());
    QCOMPARE(b.cohort, u"youth"_qs);
    QCoro::waitFor(a.poll());
    QCoro::waitFor(b.poll());
    QVERIFY(a.peers.isEmpty());
    QVERIFY(b.peers.isEmpty());
    // An adult without the teacher flag cannot ask for the youth rooms.
    QCOMPARE(QCoro::waitFor(a.join(1, true, 1)).value(u"error").toString(), u"teacher_only"_qs);
}

// Runs without a display, but with the event loop that the network calls and timed waits need.
QTEST_GUILESS_MAIN(TestOnlineService)
#include "tst_online_service.moc"
