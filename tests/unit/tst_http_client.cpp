#include "fixture_server.h"
#include "platform/http_client.h"

#include <QCoroTask>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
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
};

void TestHttpClient::answers_come_back_as_results_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("found") << u"/a"_qs << qint64(1024) << true << 200 << QString();
    QTest::newRow("not found is an answer") << u"/missing"_qs << qint64(1024) << true << 404 << QString();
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
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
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

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
