#include "service_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

// Crash safety of the real binary: 1,000 answer events, the service killed with SIGKILL part way
// through, restarted on the same database, and every event sent again as a client's queue
// would. Each event adds one attempt to its question, so the attempts in "me" must come to
// exactly 1,000, and every event acknowledged before the kill must be answered as a repeat.
class TestServiceCrash : public QObject {
    Q_OBJECT

private slots:
    void every_acknowledged_event_counts_exactly_once_after_kill();
};

void TestServiceCrash::every_acknowledged_event_counts_exactly_once_after_kill()
{
    ServiceFixture service;
    service.events_per_10s = 1000000; // the test sends far faster than a player
    if (qEnvironmentVariableIsEmpty("KOLVEY_SERVICE_BINARY"))
        QSKIP("needs KOLVEY_SERVICE_BINARY: the test kills a real service process");
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    QByteArray token = service.account(u"crash"_s);
    QVERIFY(!token.isEmpty());

    const QStringList venues = {u"market"_s, u"cafe"_s, u"salon"_s, u"bus"_s};
    QList<QJsonObject> events;
    for (int i = 0; i < 1000; ++i)
        events << QJsonObject{
            {u"question"_s, QString(venues.at(i % 4) + u':' + QString::number((i / 4) % 3))},
            {u"answer"_s, u"yanlış"_s},
            {u"event_id"_s, ServiceFixture::event_id()}};

    // Events are sent several at a time, so that the kill lands while some are in flight.
    QList<bool> acknowledged(events.size(), false);
    const int kill_after = 400 + QRandomGenerator::global()->bounded(200);
    int next = 0, done = 0;
    QEventLoop loop;
    std::function<void()> send_next = [&] {
        if (next >= events.size() || done >= kill_after)
            return;
        const int index = next++;
        QNetworkRequest request(service.url(false, u"answer"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = service.manager.post(
            request, QJsonDocument(events.at(index)).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, index] {
            reply->deleteLater();
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            if (answer.value(u"ok").toBool())
                acknowledged[index] = true;
            if (++done == kill_after)
                loop.quit();
            else
                send_next();
        });
    };
    for (int i = 0; i < 8; ++i)
        send_next();
    loop.exec();
    QVERIFY2(service.crash_and_restart(&error), qPrintable(error));
    const int before_kill = int(std::count(acknowledged.begin(), acknowledged.end(), true));
    QVERIFY(before_kill >= kill_after - 8);

    // The client's queue after the restart: every event again, in order.
    int repeats = 0;
    for (int i = 0; i < events.size(); ++i) {
        const auto a = service.game(u"answer"_s, events.at(i), token);
        QVERIFY2(a.json.value(u"ok").toBool(), qPrintable(a.json.value(u"error").toString()));
        if (acknowledged.at(i)) {
            QVERIFY2(a.json.value(u"repeated").toBool(),
                     "an acknowledged event was lost in the crash");
            ++repeats;
        }
    }
    // Events in flight at the kill may have been stored without their answer reaching the
    // client: they are repeats too, and still count once.
    QVERIFY(repeats >= before_kill && repeats <= before_kill + 8);
    int attempts = 0;
    for (const QJsonValue &row : service.game(u"me"_s, {}, token).json.value(u"answers").toArray())
        attempts += row.toObject().value(u"attempts").toInt();
    QCOMPARE(attempts, 1000);
    qInfo("killed after %d acknowledged events", before_kill);
}

QTEST_GUILESS_MAIN(TestServiceCrash)
#include "tst_service_crash.moc"
