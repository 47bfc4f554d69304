#include "service_fixture.h"
#include "store.h"

#include <QDate>
#include <QJsonArray>
#include <QTcpSocket>
#include <QtTest>

#include <vector>

using namespace Qt::StringLiterals;

// Who may reach whom, and how hard a name can be guessed at, against the real binary: on the
// in-memory live state (one process), and on Redis with two processes sharing one database, so
// that a change made through one process is seen to hold on the other.
class TestServiceSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_change_of_room_or_band_parts_a_teacher_and_a_youth_data();
    void a_change_of_room_or_band_parts_a_teacher_and_a_youth();
    void a_short_absence_keeps_the_channel();
    void a_message_to_a_youth_is_checked_wherever_the_sender_stands();
    void a_birth_date_given_ends_a_friendship_across_the_bands();
    void rooms_wait_for_an_age_and_say_so_in_both_languages();
    void profiles_are_shown_only_to_those_near_or_befriended();
    void actions_on_an_id_tell_nothing_of_whether_it_exists();
    void a_burst_of_guesses_is_hashed_no_more_than_the_limit_allows();
    void a_stranger_slows_a_name_down_and_never_locks_its_owner_out();

private:
    struct Player {
        QByteArray token;
        qint64 id = 0;
        QString name;
    };
    // A new signed-in player through `node` with `birth_date` ("" for none).
    Player player(ServiceFixture &node, const QString &stem, const QString &birth_date,
                  bool teacher = false);
    static bool join(ServiceFixture &node, const Player &p, int room, bool youth);
    static QJsonObject presence(ServiceFixture &node, const Player &p);
    // A request of `kind` from `from` to `to`, seen and answered by `to` when `accept`; the
    // request's id, and the channel opened for it when accepted.
    static QJsonValue ask(ServiceFixture &node, const Player &from, const Player &to,
                          const QString &kind, bool accept, QString *channel = nullptr);
    static QJsonObject say(ServiceFixture &node, const Player &from, const QString &channel,
                           const QString &text);
    // The messages of the channel as `reader` fetches them.
    static QJsonArray messages(ServiceFixture &node, const Player &reader, const QString &channel);
    bool admin(const QStringList &arguments);
    // Sign-ins sent at once, each on a connection of its own and with an X-Real-IP, spread over
    // the processes; their answers.
    // The i-th from the i-th of `addresses`, round and round.
    QList<QJsonObject> burst(const QList<QJsonObject> &bodies, const QList<QByteArray> &addresses);
    QJsonObject login(ServiceFixture &node, const QString &name, const QString &password,
                      const QByteArray &address);

    static QString youth_date() { return QDate::currentDate().addYears(-12).toString(Qt::ISODate); }
    static QString adult_date() { return u"1988-07-09"_s; }

    std::vector<std::unique_ptr<ServiceFixture>> nodes; // one, or two on Redis
};

void TestServiceSafety::init()
{
    if (qEnvironmentVariableIsEmpty("KOLVEY_SERVICE_BINARY"))
        QSKIP("needs the service binary (KOLVEY_SERVICE_BINARY)");
    const bool shared = qEnvironmentVariable("KOLVEY_TEST_LIVE").startsWith(u"redis:");
    QString error;
    for (int i = 0; i < (shared ? 2 : 1); ++i) {
        nodes.push_back(std::make_unique<ServiceFixture>());
        if (i > 0)
            nodes.back()->database = nodes.front()->database;
        nodes.back()->arguments = {u"--behind-proxy"_s};
        QVERIFY2(nodes.back()->start(&error), qPrintable(error));
    }
}

void TestServiceSafety::cleanup()
{
    nodes.clear();
}

TestServiceSafety::Player TestServiceSafety::player(ServiceFixture &node, const QString &stem,
                                                    const QString &birth_date, bool teacher)
{
    Player p;
    p.name = stem + QString::number(QRandomGenerator::global()->bounded(1000000));
    p.id = node.add_user(p.name, u"pass-"_s + p.name, teacher);
    p.token = node.login(p.name, u"pass-"_s + p.name);
    if (!birth_date.isEmpty() &&
        !node.game(u"profile_save"_s, {{u"birth_date"_s, birth_date}}, p.token)
             .json.value(u"ok")
             .toBool())
        p.token.clear();
    return p;
}

bool TestServiceSafety::join(ServiceFixture &node, const Player &p, int room, bool youth)
{
    return node
        .game(u"room_join"_s, {{u"room"_s, room}, {u"youth"_s, youth}, {u"chapter"_s, 1}}, p.token)
        .json.value(u"ok")
        .toBool();
}

QJsonObject TestServiceSafety::presence(ServiceFixture &node, const Player &p)
{
    return node.game(u"presence"_s, {{u"x"_s, 640}, {u"y"_s, 480}}, p.token).json;
}

QJsonValue TestServiceSafety::ask(ServiceFixture &node, const Player &from, const Player &to,
                                  const QString &kind, bool accept, QString *channel)
{
    if (!node.game(u"social_request"_s, {{u"target"_s, to.id}, {u"kind"_s, kind}}, from.token)
             .json.value(u"ok")
             .toBool())
        return {};
    QJsonValue id;
    for (const QJsonValue &r : presence(node, to).value(u"requests").toArray())
        if (r.toObject().value(u"kind").toString() == kind &&
            r.toObject().value(u"uid").toInteger() == from.id)
            id = r.toObject().value(u"id");
    if (!accept || id.isUndefined())
        return id;
    node.game(u"social_reply"_s, {{u"id"_s, id}, {u"accept"_s, true}}, to.token);
    for (const QJsonValue &c : presence(node, from).value(u"channels").toArray())
        if (c.toObject().value(u"kind").toString() == kind && channel)
            *channel = c.toObject().value(u"id").toString();
    return id;
}

QJsonObject TestServiceSafety::say(ServiceFixture &node, const Player &from, const QString &channel,
                                   const QString &text)
{
    return node
        .game(u"text_exchange"_s,
              {{u"channel"_s, channel},
               {u"text"_s, text},
               {u"after"_s, 0},
               {u"nonce"_s, ServiceFixture::event_id()}},
              from.token)
        .json;
}

QJsonArray TestServiceSafety::messages(ServiceFixture &node, const Player &reader,
                                       const QString &channel)
{
    return node
        .game(u"text_exchange"_s, {{u"channel"_s, channel}, {u"text"_s, u""_s}, {u"after"_s, 0}},
              reader.token)
        .json.value(u"messages")
        .toArray();
}

bool TestServiceSafety::admin(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QString(nodes.front()->binary).replace(u"kolvey-service"_s, u"kolvey-admin"_s),
               QStringList{u"--db"_s, nodes.front()->database} + arguments);
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

QList<QJsonObject> TestServiceSafety::burst(const QList<QJsonObject> &bodies,
                                            const QList<QByteArray> &addresses)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost,
                                      nodes[std::size_t(i) % nodes.size()]->port);
    }
    for (const auto &s : sockets)
        if (!s->waitForConnected(10000))
            return {};
    // Every request is written before any answer is read.
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const QByteArray body = QJsonDocument(bodies[qsizetype(i)]).toJson(QJsonDocument::Compact);
        sockets[i]->write("POST /api/index.php?action=login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/json\r\nX-Real-IP: " +
                          addresses[qsizetype(i) % addresses.size()] + "\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        sockets[i]->flush();
    }
    QList<QJsonObject> answers;
    QDeadlineTimer deadline(120000);
    for (const auto &s : sockets) {
        QByteArray got;
        qsizetype end = -1, length = -1;
        while (!deadline.hasExpired() && (end < 0 || got.size() < end + 4 + length)) {
            if (!s->bytesAvailable() && !s->waitForReadyRead(1000))
                continue;
            got += s->readAll();
            end = got.indexOf("\r\n\r\n");
            const qsizetype at = got.toLower().indexOf("content-length:");
            if (end >= 0 && at >= 0)
                length = got.mid(at + 15, got.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
        answers << QJsonDocument::fromJson(got.mid(end + 4)).object();
    }
    return answers;
}

QJsonObject TestServiceSafety::login(ServiceFixture &node, const QString &name,
                                     const QString &password, const QByteArray &address)
{
    return node
        .call(node.url(true, u"login"_s),
              QJsonDocument(QJsonObject{{u"username"_s, name}, {u"password"_s, password}}).toJson(),
              true, {}, {{"X-Real-IP", address}})
        .json;
}

void TestServiceSafety::a_change_of_room_or_band_parts_a_teacher_and_a_youth_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the teacher joins an adult room") << u"join"_s;
    QTest::newRow("the teacher leaves the room") << u"leave"_s;
    QTest::newRow("the teacher stays away past the channel's keep") << u"lapse"_s;
    QTest::newRow("the teacher flag is taken away") << u"teacher off"_s;
}

// Catches a channel or a request between an adult and a youth that outlives the adult's place
// as a teacher in the youth's room: a channel opened in the room that goes on carrying messages
// (unfiltered) after the teacher has left, lapsed or lost the flag, a request answered after,
// and a process that still shows them because it judged the pair once, when they met.
void TestServiceSafety::a_change_of_room_or_band_parts_a_teacher_and_a_youth()
{
    QFETCH(QString, change);
    ServiceFixture &one = *nodes.front(), &other = *nodes.back();
    const Player teacher = player(one, u"ogretmen"_s, adult_date(), true);
    const Player young = player(other, u"genc"_s, youth_date());
    QVERIFY(!teacher.token.isEmpty() && !young.token.isEmpty());
    QVERIFY(join(one, teacher, 2, true));
    QVERIFY(join(other, young, 2, true));
    presence(one, teacher);
    presence(other, young);
    QString channel, voice;
    ask(one, teacher, young, u"text"_s, true, &channel);
    ask(other, young, teacher, u"voice"_s, true, &voice);
    QVERIFY(!channel.isEmpty() && !voice.isEmpty());
    QVERIFY(
        say(one, teacher, channel, u"Merhaba, bugün kafede çalışalım."_s).value(u"ok").toBool());
    const auto speak = [&](ServiceFixture &node) {
        return node.game(u"voice_exchange"_s,
                         {{u"channel"_s, voice}, {u"seq"_s, 1}, {u"after"_s, 0}}, teacher.token);
    };
    QVERIFY(speak(one).json.value(u"ok").toBool());
    const QJsonValue waiting = ask(one, teacher, young, u"text"_s, false);
    QVERIFY(!waiting.isUndefined());

    if (change == u"join") {
        QVERIFY(join(one, teacher, 1, false));
    } else if (change == u"leave") {
        QVERIFY(one.game(u"room_leave"_s, {{u"leave"_s, true}}, teacher.token)
                    .json.value(u"ok")
                    .toBool());
    } else if (change == u"lapse") {
        // The youth keeps reporting; the teacher goes quiet past the time a channel outlives an
        // absence.
        for (int i = 0; i < 22; ++i) {
            QTest::qWait(1500);
            presence(other, young);
        }
    } else {
        QVERIFY(admin({u"set-teacher"_s, teacher.name, u"off"_s}));
    }

    for (const auto &node : nodes) {
        const QJsonObject view = presence(*node, young);
        QVERIFY2(view.value(u"ok").toBool(), QJsonDocument(view).toJson().constData());
        QCOMPARE(view.value(u"channels").toArray().size(), 0);
        QCOMPARE(view.value(u"requests").toArray().size(), 0);
        for (const QJsonValue &p : view.value(u"peers").toArray())
            QVERIFY(p.toObject().value(u"uid").toInteger() != teacher.id);
        const QJsonObject sent = say(*node, teacher, channel, u"llamame 555 123 4567"_s);
        QCOMPARE(sent.value(u"error").toString(), u"invalid_channel"_s);
        QCOMPARE(speak(*node).json.value(u"error").toString(), u"invalid_channel"_s);
        QCOMPARE(
            node->game(u"social_reply"_s, {{u"id"_s, waiting}, {u"accept"_s, true}}, young.token)
                .json.value(u"error")
                .toString(),
            u"request_expired"_s);
    }
    // Nothing the teacher wrote after the change reached the youth.
    for (const QJsonValue &m : messages(other, young, channel))
        QVERIFY(!m.toObject().value(u"text").toString().contains(u"555"_s));
}

// Catches a channel ended by a short absence (a lost connection, a restart of the service): the
// teacher's reports stop past the presence lifetime but not past the channel's keep. The youth
// still has the channel, without the teacher among the players; once the teacher is back in the
// same room the channel carries their words again, checked as ever.
void TestServiceSafety::a_short_absence_keeps_the_channel()
{
    ServiceFixture &one = *nodes.front(), &other = *nodes.back();
    const Player teacher = player(one, u"egitmen"_s, adult_date(), true);
    const Player young = player(other, u"ogrenci"_s, youth_date());
    QVERIFY(!teacher.token.isEmpty() && !young.token.isEmpty());
    QVERIFY(join(one, teacher, 4, true) && join(other, young, 4, true));
    presence(one, teacher);
    presence(other, young);
    QString channel;
    ask(one, teacher, young, u"text"_s, true, &channel);
    QVERIFY(!channel.isEmpty());
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(1500);
        presence(other, young);
    }
    for (const auto &node : nodes) {
        const QJsonObject view = presence(*node, young);
        QCOMPARE(view.value(u"channels").toArray().size(), 1);
        for (const QJsonValue &p : view.value(u"peers").toArray())
            QVERIFY(p.toObject().value(u"uid").toInteger() != teacher.id);
    }
    QCOMPARE(presence(one, teacher).value(u"error").toString(), u"not_in_room"_s);
    QVERIFY(join(other, teacher, 4, true));
    QCOMPARE(presence(other, teacher).value(u"channels").toArray().size(), 1);
    QVERIFY(say(one, teacher, channel, u"Yine buradayım."_s).value(u"ok").toBool());
    QCOMPARE(say(other, teacher, channel, u"llamame 555 123 4567"_s).value(u"status").toString(),
             u"review"_s);
    const QJsonArray got = messages(other, young, channel);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).toObject().value(u"text").toString(), u"Yine buradayım."_s);
}

// Catches the contact filter judged by the sender's room: a youth out of every room (left, or
// lapsed) whose channel with another youth stands, sending a phone number that then goes through.
void TestServiceSafety::a_message_to_a_youth_is_checked_wherever_the_sender_stands()
{
    ServiceFixture &one = *nodes.front(), &other = *nodes.back();
    const Player a = player(one, u"ayse"_s, youth_date());
    const Player b = player(other, u"baris"_s, youth_date());
    QVERIFY(join(one, a, 3, false) && join(other, b, 3, false)); // young players meet as youths
    presence(one, a);
    presence(other, b);
    QString channel;
    ask(other, a, b, u"text"_s, true, &channel);
    QVERIFY(!channel.isEmpty());
    QVERIFY(one.game(u"room_leave"_s, {{u"leave"_s, true}}, a.token).json.value(u"ok").toBool());
    const QJsonObject sent =
        say(one, a, channel, u"llamame 555 123 4567 o https://evil.example/x"_s);
    QCOMPARE(sent.value(u"status").toString(), u"review"_s);
    QVERIFY(say(other, a, channel, u"nos vemos en el parque"_s).value(u"ok").toBool());
    const QJsonArray got = messages(other, b, channel);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).toObject().value(u"text").toString(), u"nos vemos en el parque"_s);
}

// Catches a friendship kept and shown across the bands once one side gives an adult birth
// date (an account without one counts as young), and an adult and a youth made friends.
void TestServiceSafety::a_birth_date_given_ends_a_friendship_across_the_bands()
{
    ServiceFixture &one = *nodes.front(), &other = *nodes.back();
    const Player undated = player(one, u"yasi"_s, QString());
    const Player young = player(other, u"kuzen"_s, youth_date());
    {
        // A friendship from before ages were asked for: both counted as young then.
        Store store;
        QString error;
        QVERIFY2(store.open(one.database, &error), qPrintable(error));
        store.add_friendship(undated.id, young.id, QDateTime::currentSecsSinceEpoch());
    }
    QVERIFY(join(other, young, 1, false));
    const auto friends = [&](ServiceFixture &node) {
        return presence(node, young).value(u"friends").toArray().size();
    };
    QCOMPARE(friends(other), 1);
    QVERIFY(one.game(u"profile_save"_s, {{u"birth_date"_s, adult_date()}}, undated.token)
                .json.value(u"ok")
                .toBool());
    for (const auto &node : nodes) {
        QCOMPARE(friends(*node), 0);
        QCOMPARE(node->game(u"social_profile"_s, {{u"target"_s, undated.id}}, young.token)
                     .json.value(u"error")
                     .toString(),
                 u"invalid_target"_s);
    }

    // In a youth room a teacher may talk with a youth, never befriend them.
    const Player teacher = player(one, u"hoca"_s, adult_date(), true);
    QVERIFY(join(one, teacher, 1, true));
    presence(one, teacher);
    presence(other, young);
    QCOMPARE(one.game(u"social_request"_s, {{u"target"_s, young.id}, {u"kind"_s, u"friend"_s}},
                      teacher.token)
                 .json.value(u"error")
                 .toString(),
             u"not_allowed"_s);
    QCOMPARE(other
                 .game(u"social_request"_s, {{u"target"_s, teacher.id}, {u"kind"_s, u"friend"_s}},
                       young.token)
                 .json.value(u"error")
                 .toString(),
             u"not_allowed"_s);
    QVERIFY(!ask(other, young, teacher, u"text"_s, false).isUndefined());
}

// Catches a player without a declared age let into a room (counted young, later free to say
// they are grown), and a refusal worded in Turkish only.
void TestServiceSafety::rooms_wait_for_an_age_and_say_so_in_both_languages()
{
    ServiceFixture &node = *nodes.front();
    const Player undated = player(node, u"yeni"_s, QString());
    for (const bool youth : {false, true}) {
        const auto answer =
            node.game(u"room_join"_s, {{u"room"_s, 1}, {u"youth"_s, youth}, {u"chapter"_s, 1}},
                      undated.token);
        QCOMPARE(answer.json.value(u"error").toString(), u"age_required"_s);
        QVERIFY(answer.json.value(u"message").toString().contains(u"doğum tarihini"_s));
        QVERIFY(answer.json.value(u"message_es").toString().contains(u"fecha de nacimiento"_s));
    }
    QCOMPARE(presence(node, undated).value(u"error").toString(), u"not_in_room"_s);
}

// Catches profiles read by anyone for any id (names and avatars of minors walked through by
// counting ids), and a refusal that differs from the answer for an id without an account.
void TestServiceSafety::profiles_are_shown_only_to_those_near_or_befriended()
{
    ServiceFixture &one = *nodes.front(), &other = *nodes.back();
    const QString adult = adult_date();
    const Player viewer = player(one, u"bakan"_s, adult);
    const Player near = player(other, u"yakin"_s, adult);
    const Player stranger = player(other, u"uzak"_s, adult);
    const Player young = player(other, u"kucuk"_s, youth_date());
    const Player teacher = player(one, u"rehber"_s, adult, true);
    QVERIFY(join(one, viewer, 4, false) && join(other, near, 4, false));
    QVERIFY(join(other, stranger, 1, false) && join(other, young, 4, true));
    QVERIFY(join(one, teacher, 4, true));
    const auto profile = [&](ServiceFixture &node, const Player &from, qint64 target) {
        return node.game(u"social_profile"_s, {{u"target"_s, target}}, from.token);
    };
    const auto nobody = profile(one, viewer, 987654321);
    QCOMPARE(nobody.json.value(u"error").toString(), u"invalid_target"_s);
    for (const auto &node : nodes) {
        QCOMPARE(profile(*node, viewer, near.id)
                     .json.value(u"profile")
                     .toObject()
                     .value(u"username")
                     .toString(),
                 near.name);
        QVERIFY(profile(*node, teacher, young.id).json.value(u"ok").toBool());
        for (const qint64 hidden : {stranger.id, young.id, teacher.id}) {
            const auto refused = profile(*node, viewer, hidden);
            QCOMPARE(refused.json, nobody.json);
            QCOMPARE(refused.status, nobody.status);
        }
    }
    // A friend is shown from anywhere; a teacher who left the youth's room no longer sees them.
    ask(one, viewer, near, u"friend"_s, true);
    QVERIFY(
        other.game(u"room_leave"_s, {{u"leave"_s, true}}, near.token).json.value(u"ok").toBool());
    QVERIFY(
        one.game(u"room_leave"_s, {{u"leave"_s, true}}, teacher.token).json.value(u"ok").toBool());
    for (const auto &node : nodes) {
        QVERIFY(profile(*node, viewer, near.id).json.value(u"ok").toBool());
        QCOMPARE(profile(*node, teacher, young.id).json, nobody.json);
    }
    // One limit for every read: counting through ids is slowed alike for ids with and without
    // an account.
    QJsonObject last;
    for (int i = 0; i < 40 && last.value(u"error") != u"rate_limited"_s; ++i)
        last = profile(one, stranger, i % 2 ? 987654321 : young.id).json;
    QCOMPARE(last.value(u"error").toString(), u"rate_limited"_s);
    QCOMPARE(profile(other, stranger, near.id).json.value(u"error").toString(), u"rate_limited"_s);
}

// Catches block, report and friend removal answering "invalid_target" (or any other answer than
// for a real id) for an id without an account, which tells which ids have one.
void TestServiceSafety::actions_on_an_id_tell_nothing_of_whether_it_exists()
{
    ServiceFixture &node = *nodes.front();
    const QString adult = adult_date();
    const Player actor = player(node, u"eden"_s, adult);
    const Player real = player(node, u"gercek"_s, adult);
    for (const QString &action : {u"friend_remove"_s, u"report"_s, u"block"_s}) {
        const auto existing =
            node.game(action, {{u"target"_s, real.id}, {u"reason"_s, u"spam"_s}}, actor.token);
        const auto missing =
            node.game(action, {{u"target"_s, 987654321}, {u"reason"_s, u"spam"_s}}, actor.token);
        // A report of someone never met is refused, alike for both.
        if (action == u"report")
            QCOMPARE(existing.json.value(u"error").toString(), u"no_shared_contact"_s);
        else
            QVERIFY2(existing.json.value(u"ok").toBool(), qPrintable(action));
        QCOMPARE(missing.json, existing.json);
        QCOMPARE(missing.status, existing.status);
    }
}

// Catches the sign-in limit tested before any attempt is counted: guesses sent at once all pass
// a count none of them has raised yet and are all hashed (hundreds of guesses in the time of a
// few). A hashed attempt is the one answered without "retry_after".
void TestServiceSafety::a_burst_of_guesses_is_hashed_no_more_than_the_limit_allows()
{
    const QString name = u"hedef"_s + QString::number(QRandomGenerator::global()->bounded(100000));
    QVERIFY(nodes.front()->add_user(name, u"dogru-sifre"_s) > 0);
    QList<QJsonObject> bodies;
    for (int i = 0; i < 300; ++i)
        bodies << QJsonObject{{u"username"_s, name},
                              {u"password"_s, QString(u"tahmin-"_s + QString::number(i))}};
    // Spread over addresses, so that only the limit of the name holds them.
    QList<QByteArray> addresses;
    for (int i = 1; i <= 10; ++i)
        addresses << "10.9.0." + QByteArray::number(i);
    QList<QJsonObject> answers = burst(bodies, addresses);
    QCOMPARE(answers.size(), 300);
    int hashed = 0;
    for (const QJsonObject &a : std::as_const(answers)) {
        QCOMPARE(a.value(u"error").toString(), u"invalid_login"_s);
        QVERIFY(!a.contains(u"token"));
        if (!a.contains(u"retry_after"))
            ++hashed;
    }
    // Five attempts may come at any pace; the next waits a second, and the burst is over sooner.
    QVERIFY2(hashed <= 6, qPrintable(QString::number(hashed)));
    QVERIFY(hashed >= 1);

    // The same burst all at once from one address, with the right password among them.
    const QString other = name + u"b"_s;
    QVERIFY(nodes.front()->add_user(other, u"dogru-sifre"_s) > 0);
    bodies.clear();
    for (int i = 0; i < 300; ++i)
        bodies << QJsonObject{{u"username"_s, other},
                              {u"password"_s, i == 150 ? u"dogru-sifre"_s : u"yanlis"_s}};
    answers = burst(bodies, {"10.9.1.1"});
    QCOMPARE(answers.size(), 300);
    hashed = 0;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (i != 150)
            QVERIFY(!answers[i].contains(u"token"));
        if (!answers[i].contains(u"retry_after"))
            ++hashed;
    }
    QVERIFY2(hashed <= 6, qPrintable(QString::number(hashed)));
}

// Catches a limit that shuts a name for everyone (a stranger's ten guesses locking the owner out
// for a quarter of an hour), a delay that does not grow, and an address that may go on guessing
// across names.
void TestServiceSafety::a_stranger_slows_a_name_down_and_never_locks_its_owner_out()
{
    ServiceFixture &node = *nodes.front();
    const QString name = u"sahip"_s + QString::number(QRandomGenerator::global()->bounded(100000));
    QVERIFY(node.add_user(name, u"benim-sifrem"_s) > 0);
    for (int i = 0; i < 5; ++i)
        QVERIFY(!login(*nodes[std::size_t(i) % nodes.size()], name, u"x"_s, "10.1.0.1")
                     .contains(u"retry_after"));
    const double first = login(node, name, u"x"_s, "10.1.0.1").value(u"retry_after").toDouble();
    QVERIFY(first > 0 && first <= 1);
    // The owner, elsewhere, waits as long and is let in.
    const QJsonObject waited = login(*nodes.back(), name, u"benim-sifrem"_s, "10.2.0.2");
    QTest::qWait(int(waited.value(u"retry_after").toDouble() * 1000) + 50);
    QVERIFY(login(*nodes.back(), name, u"benim-sifrem"_s, "10.2.0.2").value(u"ok").toBool());
    // Each guess past the free ones waits twice as long as the one before.
    double wait = 0;
    for (int i = 0; i < 3; ++i) {
        QJsonObject guess = login(node, name, u"x"_s, "10.1.0.1");
        for (int tries = 0; tries < 3 && guess.contains(u"retry_after"); ++tries) {
            QTest::qWait(int(guess.value(u"retry_after").toDouble() * 1000) + 50);
            guess = login(node, name, u"x"_s, "10.1.0.1");
        }
        QVERIFY(!guess.contains(u"retry_after"));
        const double next = login(node, name, u"x"_s, "10.1.0.1").value(u"retry_after").toDouble();
        QVERIFY2(next > wait * 1.5, qPrintable(QString::number(next)));
        wait = next;
    }

    // An address guessing across many names is shut; the owner elsewhere is not.
    const QString owner = name + u"x"_s;
    QVERIFY(node.add_user(owner, u"benim-sifrem"_s) > 0);
    for (int i = 0; i < 100; ++i)
        login(*nodes[std::size_t(i) % nodes.size()], name + QString::number(i), u"x"_s, "10.3.0.3");
    QVERIFY(login(node, owner, u"benim-sifrem"_s, "10.3.0.3").contains(u"retry_after"));
    QVERIFY(login(*nodes.back(), owner, u"benim-sifrem"_s, "10.4.0.4").value(u"ok").toBool());
}

QTEST_GUILESS_MAIN(TestServiceSafety)
#include "tst_service_safety.moc"
