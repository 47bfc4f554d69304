#include "service_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB and every block has
// red zones, so a process's resident size says nothing about what the service holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RESIDENT_MEANINGFUL = false;
#else
constexpr bool RESIDENT_MEANINGFUL = true;
#endif

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
qint64 status_kib(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The statuses of the answers in `got`, in their order.
QByteArrayList statuses(const QByteArray &got)
{
    QByteArrayList seen;
    for (qsizetype at = got.indexOf("HTTP/1.1 "); at >= 0; at = got.indexOf("HTTP/1.1 ", at + 1))
        seen << got.mid(at + 9, 3);
    return seen;
}

QByteArray get(const QByteArray &target, const QByteArray &token = {})
{
    QByteArray r = "GET " + target + " HTTP/1.1\r\nHost: x\r\n";
    if (!token.isEmpty())
        r += "Authorization: Bearer " + token + "\r\n";
    return r + "\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body, const QByteArray &token = {})
{
    QByteArray r = "POST " + target +
                   " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\n";
    if (!token.isEmpty())
        r += "Authorization: Bearer " + token + "\r\n";
    return r + "\r\n" + body;
}

// A blocking client socket of this process (the service is another one) with a small receive
// buffer, connected to 127.0.0.1:`port`; -1 on failure.
int small_socket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int size = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const QByteArray EVENT(32, 'E');

} // namespace

// The real service binary under a hostile or careless client: connections that send their
// requests a byte at a time, downloads that are never read, clients that half-close, long
// pipelines, and a write load that would let SQLite's log grow without end.
class TestServiceAbuse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void slow_requests_do_not_stop_a_real_one_data();
    void slow_requests_do_not_stop_a_real_one();
    void unread_downloads_keep_the_memory_bounded();
    void stalled_pipelines_do_not_stop_a_real_request();
    void every_request_sent_gets_its_answer_data();
    void every_request_sent_gets_its_answer();
    void the_sqlite_log_stays_bounded_under_load();

private:
    std::unique_ptr<ServiceFixture> service;
};

void TestServiceAbuse::init()
{
    if (qEnvironmentVariableIsEmpty("KOLVEY_SERVICE_BINARY"))
        QSKIP("needs KOLVEY_SERVICE_BINARY: the test measures a real service process");
    service = std::make_unique<ServiceFixture>();
}

void TestServiceAbuse::cleanup()
{
    if (service && service->process) {
        service->process->kill();
        service->process->waitForFinished(5000);
    }
    service.reset();
}

// Catches a front that lets clients hold their connections by sending their requests slowly:
// 200 connections drip a byte every 300 ms, from one address (which may hold only 64) or from 40
// (which fill all 100 connections allowed here).
void TestServiceAbuse::slow_requests_do_not_stop_a_real_one_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("held");
    QTest::newRow("one address") << 1 << QStringList{u"--connections-per-address"_s, u"64"_s} << 64;
    QTest::newRow("many addresses") << 40 << QStringList{u"--max-connections"_s, u"100"_s} << 100;
}

void TestServiceAbuse::slow_requests_do_not_stop_a_real_one()
{
    QFETCH(int, addresses);
    QFETCH(QStringList, arguments);
    QFETCH(int, held);
    service->arguments = QStringList{u"--request-timeout-ms"_s, u"3000"_s} + arguments;
    QString error;
    QVERIFY2(service->start(&error), qPrintable(error));
    const QByteArray token = service->account(u"slow"_s);
    QVERIFY(!token.isEmpty());

    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 200; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [s = socket.get()] {
            s->write("GET /kolvey/api/index.php?action=me&pair=es-tr HTTP/1.1\r\n");
        });
        if (addresses > 1)
            socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i % addresses)));
        socket->connectToHost(QHostAddress::LocalHost, service->port);
        slow.push_back(std::move(socket));
    }
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (const auto &s : slow)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write("X");
    });
    drip.start(300);
    const auto open = [&] {
        return std::count_if(slow.begin(), slow.end(), [](const auto &s) {
            return s->state() == QAbstractSocket::ConnectedState;
        });
    };
    QTest::qWait(1500);
    QVERIFY2(open() <= held, qPrintable(QString::number(open())));

    // A real client is served at once while they hold their connections.
    QTcpSocket real;
    QVERIFY(real.bind(QHostAddress(u"127.0.0.2"_s)));
    real.connectToHost(QHostAddress::LocalHost, service->port);
    QVERIFY(real.waitForConnected(3000));
    QElapsedTimer clock;
    clock.start();
    real.write(get("/kolvey/api/index.php?action=me&pair=es-tr", token));
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += real.readAll();
            return got.endsWith("}");
        },
        3000));
    QCOMPARE(statuses(got), QByteArrayList{"200"});
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    // The dripping connections are closed at their deadline, however steadily they send.
    QVERIFY2(QTest::qWaitFor([&] { return open() == 0; }, 5000),
             qPrintable(QString::number(open())));
    QCOMPARE(service->game(u"me"_s, {}, token).status, 200);
}

// Catches a front that queues a large file in memory for a client that does not read it:
// 300 downloads of a 16 MB file, each on a socket with a 4 KB receive buffer, never read.
void TestServiceAbuse::unread_downloads_keep_the_memory_bounded()
{
    service->arguments = {u"--connections-per-address"_s, u"0"_s};
    QString error;
    QVERIFY2(service->start(&error), qPrintable(error));
    const QString path = service->files + u"/kolvey/downloads/Kolvey-es-tr-Android.apk"_s;
    QDir().mkpath(QFileInfo(path).path());
    QFile apk(path);
    QVERIFY(apk.open(QIODevice::WriteOnly));
    QRandomGenerator random(31);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        apk.write(block);
    }
    apk.close();
    apk.open(QIODevice::ReadOnly);
    const QByteArray digest = QCryptographicHash::hash(apk.readAll(), QCryptographicHash::Sha256);
    const QByteArray request = get("/kolvey/downloads/Kolvey-es-tr-Android.apk");

    const qint64 pid = service->process->processId();
    QVERIFY(service->game(u"me"_s, {}, {}).parsed); // everything the service needs is loaded
    const qint64 before = status_kib(pid, "VmRSS");
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int fd = small_socket(service->port);
        QVERIFY(fd >= 0);
        QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0),
                 ssize_t(request.size()));
        idle.push_back(fd);
    }
    QTest::qWait(2000);
    const qint64 after = status_kib(pid, "VmRSS");
    const qint64 peak = status_kib(pid, "VmHWM");
    qInfo("VmRSS %lld kB before, %lld kB after 300 unread downloads; VmHWM %lld kB", before, after,
          peak);
    for (const int fd : idle)
        ::close(fd);
    if (RESIDENT_MEANINGFUL) {
        QVERIFY2(after - before < 32 * 1024, qPrintable(QString::number(after - before)));
        QVERIFY2(peak - before < 48 * 1024, qPrintable(QString::number(peak - before)));
    }

    // A client that reads gets the whole file as it is.
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, service->port);
    QVERIFY(reader.waitForConnected(3000));
    reader.write(request);
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += reader.readAll();
            const qsizetype end = got.indexOf("\r\n\r\n");
            return end > 0 && got.size() - end - 4 >= 16 * 1024 * 1024;
        },
        20000));
    QCOMPARE(statuses(got), QByteArrayList{"200"});
    QCOMPARE(
        QCryptographicHash::hash(got.mid(got.indexOf("\r\n\r\n") + 4), QCryptographicHash::Sha256),
        digest);
}

// Catches a front that reads a whole pipeline ahead, or answers it all in one go, for clients that
// never read their answers: 300 connections each send 1,000 requests for a file and read nothing.
void TestServiceAbuse::stalled_pipelines_do_not_stop_a_real_request()
{
    service->arguments = {u"--connections-per-address"_s, u"0"_s};
    QString error;
    QVERIFY2(service->start(&error), qPrintable(error));
    QByteArray pipeline;
    for (int i = 0; i < 1000; ++i)
        pipeline += get("/kolvey/modules/module_catalog.json");
    const qint64 pid = service->process->processId();
    QVERIFY(service->game(u"me"_s, {}, {}).parsed);
    const qint64 before = status_kib(pid, "VmRSS");
    std::vector<int> stalled;
    for (int i = 0; i < 300; ++i) {
        const int fd = small_socket(service->port);
        QVERIFY(fd >= 0);
        ::send(fd, pipeline.constData(), size_t(pipeline.size()), MSG_DONTWAIT);
        stalled.push_back(fd);
    }
    QTest::qWait(1000);
    QElapsedTimer clock;
    clock.start();
    const auto served =
        service->call(QUrl(QStringLiteral("http://127.0.0.1:%1/kolvey/modules/module_catalog.json")
                               .arg(service->port)),
                      {}, false);
    const qint64 waited = clock.elapsed();
    const qint64 grown = status_kib(pid, "VmHWM") - before;
    qInfo("a real request waited %lld ms; the service grew by %lld kB", waited, grown);
    for (const int fd : stalled)
        ::close(fd);
    QCOMPARE(served.status, 200);
    QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
    if (RESIDENT_MEANINGFUL)
        QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
}

// Catches a front that drops the answers of a client that half-closes after its requests (an
// answer made later on a worker thread above all), and one that refuses a pipeline longer than
// what it reads ahead instead of answering it in turn.
void TestServiceAbuse::every_request_sent_gets_its_answer_data()
{
    // "TOKEN" stands for a signed-in player's token, "EVENT…" for a new event id of its length.
    QTest::addColumn<QByteArrayList>("requests");
    QTest::addColumn<bool>("half_close");
    QTest::addColumn<QByteArrayList>("expected");

    const QByteArray me = get("/kolvey/api/index.php?action=me&pair=es-tr", "TOKEN");
    const QByteArray login =
        post("/api/index.php?action=login", R"({"username":"nobody","password":"wrong"})");
    const QByteArray event =
        post("/kolvey/api/index.php?action=answer&pair=es-tr",
             R"({"question":"market:0","answer":"x","event_id":")" + EVENT + "\"}", "TOKEN");
    QTest::newRow("half-closed, answered at once")
        << QByteArrayList{me} << true << QByteArrayList{"200"};
    QTest::newRow("half-closed, a sign-in hashed on a worker")
        << QByteArrayList{login} << true << QByteArrayList{"401"};
    QTest::newRow("half-closed, an event judged on a worker")
        << QByteArrayList{event} << true << QByteArrayList{"200"};
    QTest::newRow("half-closed after three")
        << QByteArrayList{login, me, event} << true << QByteArrayList{"401", "200", "200"};
    QByteArrayList pipeline, answers;
    for (int i = 0; i < 700; ++i) { // about 110 KB: more than a request's limits
        pipeline << (i % 100 == 99 ? event : me);
        answers << "200";
    }
    QTest::newRow("700 pipelined") << pipeline << false << answers;
    QTest::newRow("700 pipelined, half-closed") << pipeline << true << answers;
}

void TestServiceAbuse::every_request_sent_gets_its_answer()
{
    QFETCH(QByteArrayList, requests);
    QFETCH(bool, half_close);
    QFETCH(QByteArrayList, expected);
    QString error;
    QVERIFY2(service->start(&error), qPrintable(error));
    const QByteArray token = service->account(u"pipe"_s);
    QByteArray sent;
    for (QByteArray r : requests)
        sent += r.replace("TOKEN", token).replace(EVENT, ServiceFixture::event_id().toLatin1());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, service->port);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(sent);
    QByteArray got;
    bool shut = !half_close;
    const bool answered = QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            if (!shut && socket.bytesToWrite() == 0)
                shut = ::shutdown(int(socket.socketDescriptor()), SHUT_WR) == 0;
            return (got.count("HTTP/1.1 ") >= expected.size() && got.endsWith("}")) ||
                   socket.state() != QAbstractSocket::ConnectedState;
        },
        20000);
    got += socket.readAll();
    QVERIFY(answered);
    QCOMPARE(statuses(got), expected);
    // A half-closed connection is closed once its last answer is out.
    if (half_close)
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                                3000));
}

// Catches a write-ahead log that only grows: 40 players send events and read their progress and
// the leaderboard back to back for 8 s, and the log's size is sampled all along.
void TestServiceAbuse::the_sqlite_log_stays_bounded_under_load()
{
    service->events_per_10s = 1000000;
    service->arguments = {u"--connections-per-address"_s, u"0"_s};
    QString error;
    QVERIFY2(service->start(&error), qPrintable(error));
    if (!service->database.startsWith(u"sqlite:"))
        QSKIP("the log is SQLite's");
    const QString wal = service->database.mid(7) + u"-wal"_s;

    struct Player {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray token, got;
        int sent = 0;
    };
    std::vector<Player> players(40);
    const QStringList venues = {u"market"_s, u"cafe"_s, u"salon"_s, u"bus"_s};
    const auto send_next = [&](Player &p) {
        const int n = p.sent++;
        if (n % 4 == 1) {
            p.socket->write(get("/kolvey/api/index.php?action=me&pair=es-tr", p.token));
        } else if (n % 4 == 3) {
            p.socket->write(get("/kolvey/api/index.php?action=leaderboard&pair=es-tr", p.token));
        } else {
            const QByteArray body = "{\"question\":\"" + venues.at(n / 4 % 4).toLatin1() + ':' +
                                    QByteArray::number(n % 3) +
                                    "\",\"answer\":\"x\",\"event_id\":\"" +
                                    ServiceFixture::event_id().toLatin1() + "\"}";
            p.socket->write(post("/kolvey/api/index.php?action=answer&pair=es-tr", body, p.token));
        }
    };
    for (Player &p : players) {
        p.token = service->account(u"wal"_s);
        QVERIFY(!p.token.isEmpty());
        p.socket = std::make_unique<QTcpSocket>();
        p.socket->connectToHost(QHostAddress::LocalHost, service->port);
        QVERIFY(p.socket->waitForConnected(3000));
        QObject::connect(p.socket.get(), &QTcpSocket::readyRead, p.socket.get(), [&, pp = &p] {
            pp->got += pp->socket->readAll();
            // One request in flight per player: the next goes once this answer is complete.
            const qsizetype end = pp->got.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = pp->got.indexOf("Content-Length: ");
            const qsizetype length =
                pp->got.mid(at + 16, pp->got.indexOf('\r', at) - at - 16).toLongLong();
            if (pp->got.size() < end + 4 + length)
                return;
            pp->got.remove(0, end + 4 + length);
            send_next(*pp);
        });
    }
    for (Player &p : players)
        send_next(p);
    qint64 largest = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000) {
        QTest::qWait(50);
        largest = std::max(largest, QFileInfo(wal).size());
    }
    int requests = 0;
    for (const Player &p : players)
        requests += p.sent;
    qInfo("%d requests in 8 s; the log's largest size %lld bytes", requests, largest);
    QVERIFY2(requests > 2000, qPrintable(QString::number(requests)));
    QVERIFY2(largest < 8 * 1024 * 1024, qPrintable(QString::number(largest)));
}

QTEST_GUILESS_MAIN(TestServiceAbuse)
#include "tst_service_abuse.moc"
