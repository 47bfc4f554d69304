#include "fixture_server.h"
#include "hostile_server.h"
#include "platform/http_client.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void answers_come_back_as_results_data();
    void answers_come_back_as_results();
    void redirects_are_not_followed();
    void a_silent_server_times_out();
    void download_goes_to_the_file();
    void destroying_the_client_cancels_its_requests();
    void destroying_the_client_after_an_answer_wakes_the_caller_once();
    void hostile_replies_are_failures_data();
    void hostile_replies_are_failures();
    void the_deadline_stops_a_dripping_server();
    void an_endless_body_is_cut_off_however_busy_the_caller_data();
    void an_endless_body_is_cut_off_however_busy_the_caller();
};

void TestHttpClient::answers_come_back_as_results_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("found") << u"/a"_qs << qint64(1024) << true << 200 << QString();
    QTest::newRow("not found is an answer")
        << u"/missing"_qs << qint64(1024) << true << 404 << QString();
    QTest::newRow("exactly the limit") << u"/a"_qs << qint64(5) << true << 200 << QString();
    QTest::newRow("over the limit") << u"/a"_qs << qint64(4) << false << 200 << u"body_limit"_qs;
}

void TestHttpClient::answers_come_back_as_results()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, error);
    FixtureServer server;
    server.serve(u"/a"_qs, "hello");
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(server.origin() + path);
    request.body_limit = limit;
    const HttpResult result = QCoro::waitFor(client.send(request));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.error, error);
    if (ok) {
        QCOMPARE(result.status, status);
        if (status == 200)
            QCOMPARE(result.body, QByteArray("hello"));
    } else {
        QVERIFY(result.body.isEmpty());
    }
}

void TestHttpClient::redirects_are_not_followed()
{
    FixtureServer target;
    target.serve(u"/b"_qs, "followed");
    QTcpServer redirecting;
    QVERIFY(redirecting.listen(QHostAddress::LocalHost));
    const QByteArray location = (target.origin() + u"/b"_qs).toUtf8();
    connect(&redirecting, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = redirecting.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, location] {
            socket->readAll();
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.1:%1/a"_qs.arg(redirecting.serverPort()));
    const HttpResult result = QCoro::waitFor(client.send(request));
    QVERIFY(result.ok);
    QCOMPARE(result.status, 302);
    QVERIFY(target.requests().isEmpty());
}

void TestHttpClient::a_silent_server_times_out()
{
    QTcpServer silent; // accepts and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.1:%1/"_qs.arg(silent.serverPort()));
    request.timeout_ms = 200;
    const HttpResult result = QCoro::waitFor(client.send(request));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"timeout"_qs);
}

void TestHttpClient::download_goes_to_the_file()
{
    FixtureServer server;
    server.serve(u"/pack"_qs, QByteArray(100000, 'k'));
    QTemporaryDir dir;
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(server.origin() + u"/pack"_qs);
    request.download_to = dir.filePath(u"pack.download"_qs);
    HttpResult result = QCoro::waitFor(client.send(request));
    QVERIFY(result.ok);
    QVERIFY(result.body.isEmpty());
    QFile file(request.download_to);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(100000, 'k'));
    file.close();

    // A failed download leaves no partial file behind.
    request.body_limit = 1000;
    result = QCoro::waitFor(client.send(request));
    QCOMPARE(result.error, u"body_limit"_qs);
    QVERIFY(!QFile::exists(request.download_to));
}

void TestHttpClient::destroying_the_client_cancels_its_requests()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto *client = new HttpClient;
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.1:%1/"_qs.arg(silent.serverPort()));
    QTimer::singleShot(50, this, [client] { delete client; });
    const HttpResult result = QCoro::waitFor(client->send(request));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"cancelled"_qs);
}

// The answer has arrived and its hand-over to the caller waits in the event queue when the client
// goes. The caller must resume exactly once: a second wake-up would run a coroutine already
// finished (a crash; the address sanitizer sees it at once).
void TestHttpClient::destroying_the_client_after_an_answer_wakes_the_caller_once()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto *client = new HttpClient;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
            socket->flush();
            // This thread stays busy while the transfer thread takes the answer in and queues
            // its hand-over here; then the client goes, ahead of that queued call.
            QTimer::singleShot(0, this, [&] {
                QThread::msleep(300);
                delete std::exchange(client, nullptr);
            });
        });
    });
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.1:%1/a"_qs.arg(server.serverPort()));
    const HttpResult result = QCoro::waitFor(client->send(request));
    QVERIFY(!client);
    QCOMPARE(result.error, u"cancelled"_qs);
    QTest::qWait(100); // a second wake-up, if any, runs here
}

Q_DECLARE_METATYPE(HostileServer::Mode)

// Any transfer that did not bring the whole body is a failure, whatever status came first; a
// download leaves no partial file. Catches a client that trusts the status of a broken reply.
void TestHttpClient::hostile_replies_are_failures_data()
{
    QTest::addColumn<HostileServer::Mode>("mode");
    QTest::addColumn<bool>("to_file");
    QTest::addColumn<bool>("size_known");
    QTest::addColumn<QString>("error"); // "" = any error
    using M = HostileServer::Mode;
    for (const bool file : {false, true}) {
        const char *where = file ? " (download)" : "";
        QTest::newRow(qPrintable(u"cut at half of its length"_qs + where))
            << M::truncated << file << false << QString();
        QTest::newRow(qPrintable(u"not HTTP"_qs + where))
            << M::garbage << file << false << QString();
        QTest::newRow(qPrintable(u"endless body"_qs + where))
            << M::huge << file << false << u"body_limit"_qs;
        // Qt reads a chunk size that is not a number as the end of the body, and a connection
        // closed inside a chunk sometimes as its end too: only a caller that knows the size can
        // tell.
        QTest::newRow(qPrintable(u"malformed chunks, size known"_qs + where))
            << M::malformed_chunked << file << true << u"wrong_size"_qs;
        QTest::newRow(qPrintable(u"cut inside a chunk, size known"_qs + where))
            << M::short_chunked << file << true << QString();
        QTest::newRow(qPrintable(u"cut at half, size known"_qs + where))
            << M::truncated << file << true << QString();
    }
}

void TestHttpClient::hostile_replies_are_failures()
{
    QFETCH(HostileServer::Mode, mode);
    QFETCH(bool, to_file);
    QFETCH(bool, size_known);
    QFETCH(QString, error);
    HostileServer server(mode, QByteArray(3 << 20, 'p'));
    QTemporaryDir dir;
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(server.origin() + u"/pack"_qs);
    request.timeout_ms = 5000;
    request.body_limit = 4 << 20;
    if (size_known)
        request.expected_size = 3 << 20;
    if (to_file)
        request.download_to = dir.filePath(u"pack.download"_qs);
    const HttpResult result = QCoro::waitFor(client.send(request));
    QVERIFY2(!result.ok,
             qPrintable(u"status %1, %2 bytes"_qs.arg(result.status).arg(result.body.size())));
    QVERIFY(!result.error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(result.error, error);
    QVERIFY(result.body.isEmpty());
    if (to_file)
        QVERIFY(!QFile::exists(request.download_to));
    QVERIFY(server.requests() >= 1); // Qt itself may send a request again after a broken reply
}

// A server that sends a byte now and then never trips the silence time-out; the deadline ends
// the exchange all the same, and a redirect from the same kind of server stays an answer.
void TestHttpClient::the_deadline_stops_a_dripping_server()
{
    HostileServer drip(HostileServer::Mode::drip, QByteArray(1000, 'd'));
    drip.drip_interval_ms = 50;
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(drip.origin() + u"/pack"_qs);
    request.timeout_ms = 400; // never reached: data keeps coming
    request.deadline_ms = 1200;
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = QCoro::waitFor(client.send(request));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"timeout"_qs);
    // Well past the silence time-out: the deadline, not the silence, ended it.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(drip.bytes_sent() > 5); // the drip really went on past the silence time-out

    HostileServer redirect(HostileServer::Mode::redirect);
    redirect.location = "http://127.0.0.1:1/elsewhere";
    request.url = QUrl(redirect.origin() + u"/pack"_qs);
    const HttpResult moved = QCoro::waitFor(client.send(request));
    QVERIFY(moved.ok);
    QCOMPARE(moved.status, 302);
}

// Qt reads the socket on a thread of its own: while the caller's thread is busy (a long frame),
// whatever it reads ahead piles up unless someone reads it. A server that streams without end at
// full speed costs little more than the body limit, and the transfer ends at the limit. (The
// limits here are small: Qt's socket buffer has no bound of its own, so what a transfer holds
// also grows with how long it takes to reach its limit, as the hostile-answers benchmark shows.)
void TestHttpClient::an_endless_body_is_cut_off_however_busy_the_caller_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("to_file");
    QTest::newRow("service answer") << qint64(128 << 10) << false;
    QTest::newRow("download") << qint64(4 << 20) << true;
}

void TestHttpClient::an_endless_body_is_cut_off_however_busy_the_caller()
{
    QFETCH(qint64, limit);
    QFETCH(bool, to_file);
    HostileServerThread server(HostileServer::Mode::huge);
    QTemporaryDir dir;
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(server.origin() + u"/stream"_qs);
    request.body_limit = limit;
    if (to_file)
        request.download_to = dir.filePath(u"stream.download"_qs);
    const qint64 before = resident_bytes();
    QVERIFY(before > 0);
    auto pending = client.send(request);
    qint64 peak = 0;
    for (int i = 0; i < 8; ++i) {
        // Busy: nothing reads the reply, and Qt's own thread goes on receiving.
        QThread::msleep(100);
        peak = std::max(peak, resident_bytes());
        QCoreApplication::processEvents();
    }
    const HttpResult result = QCoro::waitFor(std::move(pending));
    peak = std::max(peak, resident_bytes());
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"body_limit"_qs);
    if (!resident_growth_meaningful())
        return;
    QVERIFY2(peak - before < (64 << 20),
             qPrintable(u"%1 MB more, %2 MB sent"_qs.arg((peak - before) >> 20)
                            .arg(server.bytes_sent() >> 20)));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
