/*
 * Runs the admin tool as a child process, plays players and moderators through calls to the
 * running service, and checks that each side sees what the other did. Tool, service and a directly
 * opened Store work on one database, so a test can read rows back or plant ones the commands would
 * refuse. That database lasts for the whole run: the tests use distinct user names, look up their
 * own entries in shared queues, and in admin_commands build on the state the row before left. The
 * chat tests start from youth_chat and then use send and received as the two ends of its channel.
 */
#include "service_fixture.h"
#include "store.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

// What an operator and a moderator can do: the admin tool's account commands, sessions that end
// at once, the review queue of held messages, the moderation API and the record of actions and
// sign-ins. Runs against the service in this process or the real binary, on SQLite or PostgreSQL,
// with the live state in memory or in Redis (see ServiceFixture).
class TestModeration : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first and the other slots in the order declared here, calling a
    // _data slot just before the test it feeds.
    void initTestCase();
    void admin_commands_data();
    void admin_commands();
    void admin_ends_every_session_data();
    void admin_ends_every_session();
    void held_messages_wait_for_a_moderator();
    void moderation_api_is_for_moderators_only();
    void sign_ins_are_recorded_without_secrets();
    void new_database_file_is_private();

private:
    // What one call of the tool left behind: its exit code, or -1 after a crash, and its standard
    // output. Standard error is passed through to the test's own, so it is not in out.
    struct Run {
        int exit = -1;
        QString out;
    };
    Run admin(QStringList args, const QString &input = {});
    std::optional<UserRow> user(const QString &name);
    // Two young players in a youth room with a text chat open between them.
    struct Chat {
        // Session tokens of the two players, used to make calls as one or the other.
        QByteArray a, b;
        qint64 a_id = 0, b_id = 0;
        QString a_name, b_name, channel;
    };
    Chat youth_chat();
    QString send(const QByteArray &token, const QString &channel, const QString &text);
    QJsonArray received(const QByteArray &token, const QString &channel, qint64 after = 0);

    // Members are destroyed in reverse order, so the store goes before the service whose database
    // it has open.
    ServiceFixture service;
    Store store;
};

void TestModeration::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, so they may take a running service
    // and an open store for granted.
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    QVERIFY2(store.open(service.database, &error), qPrintable(error));
}

// Runs one command to its end, with input as the tool's standard input. The --db option names the
// service's own database. The --live option is added for Redis alone, since live state kept in the
// service's memory cannot be reached from another process.
TestModeration::Run TestModeration::admin(QStringList args, const QString &input)
{
    QStringList all{u"--db"_s, service.database};
    if (service.live.startsWith(u"redis://"))
        all << u"--live"_s << service.live;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KOLVEY_ADMIN_BINARY), all + args);
    process.waitForStarted();
    // The line break completes the line for a command that reads a password, and closing the
    // channel gives end of input, so a command that reads on does not wait for more. With no input
    // the tool still gets one empty line.
    process.write(input.toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A crash becomes -1, which no test expects, so it cannot pass for a refusal with exit code 1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Reads the row from the database and not through the service, so it shows what was really stored.
// The result is empty when no user has that name.
std::optional<UserRow> TestModeration::user(const QString &name)
{
    return store.user_by_name(name);
}

// Catches commands that take bad input as something else: "ON" clearing a flag, a name sign-in
// refuses, a birth date in the future, and listings that let a player's control characters
// through to the operator's terminal.
void TestModeration::admin_commands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("field"); // of the user "op" afterwards, or "out" for the listing
    QTest::addColumn<QString>("value");

    // Worked out at run time, so the row stays in the future whenever the test runs.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const QString long_name(65, u'n');
    // The rows run in order on the same user, and a refused row expects the value the row before
    // it left. Here "on" stores 1 and the refused "ON" must leave 1; a tool that took every word
    // but "on" as off would store 0.
    QTest::newRow("teacher on") << QStringList{u"set-teacher"_s, u"op"_s, u"on"_s} << 0
                                << u"teacher"_s << u"1"_s;
    QTest::newRow("teacher ON is refused")
        << QStringList{u"set-teacher"_s, u"op"_s, u"ON"_s} << 1 << u"teacher"_s << u"1"_s;
    QTest::newRow("teacher off") << QStringList{u"set-teacher"_s, u"op"_s, u"off"_s} << 0
                                 << u"teacher"_s << u"0"_s;
    // Starts from the 0 that "off" stored, so a tool that took "yes" as on would show up as 1.
    QTest::newRow("teacher yes is refused")
        << QStringList{u"set-teacher"_s, u"op"_s, u"yes"_s} << 1 << u"teacher"_s << u"0"_s;
    QTest::newRow("moderator on") << QStringList{u"set-moderator"_s, u"op"_s, u"on"_s} << 0
                                  << u"moderator"_s << u"1"_s;
    QTest::newRow("moderator 1 is refused")
        << QStringList{u"set-moderator"_s, u"op"_s, u"1"_s} << 1 << u"moderator"_s << u"1"_s;
    QTest::newRow("moderator off")
        << QStringList{u"set-moderator"_s, u"op"_s, u"off"_s} << 0 << u"moderator"_s << u"0"_s;
    QTest::newRow("disable") << QStringList{u"disable"_s, u"op"_s} << 0 << u"disabled"_s << u"1"_s;
    QTest::newRow("enable") << QStringList{u"enable"_s, u"op"_s} << 0 << u"disabled"_s << u"0"_s;
    // The command fails, and "op" must keep the 0 from the "enable" row: an unknown name may not
    // fall through to another account.
    QTest::newRow("unknown user") << QStringList{u"disable"_s, u"nobody"_s} << 1 << u"disabled"_s
                                  << u"0"_s;
    // 2012 is a leap year, so the date exists. It is also the value the next two rows expect to
    // find unchanged.
    QTest::newRow("birth date") << QStringList{u"set-birth-date"_s, u"op"_s, u"2012-02-29"_s} << 0
                                << u"birth_date"_s << u"2012-02-29"_s;
    QTest::newRow("future birth date is refused")
        << QStringList{u"set-birth-date"_s, u"op"_s, tomorrow} << 1 << u"birth_date"_s
        << u"2012-02-29"_s;
    // 2013 is not a leap year and has no 29 February. The date must be refused, not moved to 1
    // March.
    QTest::newRow("impossible birth date is refused")
        << QStringList{u"set-birth-date"_s, u"op"_s, u"2013-02-29"_s} << 1 << u"birth_date"_s
        << u"2012-02-29"_s;
    // The add-user rows have no text to look for, and an empty value is found in any output. What
    // they check is the exit code and that no raw escape character is printed.
    QTest::newRow("empty name is refused")
        << QStringList{u"add-user"_s, u"  "_s} << 1 << u"out"_s << QString();
    QTest::newRow("long name is refused")
        << QStringList{u"add-user"_s, long_name} << 1 << u"out"_s << QString();
    // The sequence ESC [2J clears a terminal, so a listing that printed this name raw could wipe
    // what the operator sees.
    QTest::newRow("escape in a name is refused")
        << QStringList{u"add-user"_s, u"ev\x1b[2Jil"_s} << 1 << u"out"_s << QString();
    QTest::newRow("line break in a name is refused")
        << QStringList{u"add-user"_s, u"two\nlines"_s} << 1 << u"out"_s << QString();
    // U+202E makes a terminal show the letters after it in reverse, so the name on screen would
    // differ from the one stored.
    QTest::newRow("right-to-left override in a name is refused")
        << QStringList{u"add-user"_s, u"adm\u202Enimi"_s} << 1 << u"out"_s << QString();
    // On screen this looks the same as "op", though it is a different name.
    QTest::newRow("zero-width space in a name is refused")
        << QStringList{u"add-user"_s, u"o\u200Bp"_s} << 1 << u"out"_s << QString();
    // The counterpart of the refusals above: letters outside ASCII and a single space inside a
    // name must still be accepted.
    QTest::newRow("Turkish name") << QStringList{u"add-user"_s, u"Çağrı Işık"_s} << 0 << u"out"_s
                                  << QString();
    QTest::newRow("users escape control characters")
        << QStringList{u"users"_s} << 0 << u"out"_s << u"sneaky\\u001b[2J\\nname"_s;
    // ESC ]0; up to the BEL character, 0x07, sets a terminal's window title, so both ends of the
    // sequence must come out escaped.
    QTest::newRow("reports escape control characters")
        << QStringList{u"reports"_s} << 0 << u"out"_s << u"bad\\u001b]0;x\\u0007 words"_s;
}

// Runs the command of one row, then checks either the printed listing or the stored row of "op".
void TestModeration::admin_commands()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The database outlives a row, so the users and the report are set up by the first row that
    // runs and found by the later ones.
    if (!user(u"op"_s)) {
        QVERIFY(service.add_user(u"op"_s, u"op-pass"_s) > 0);
        // Names and reasons with control characters, as older data or another path may hold.
        const qint64 sneaky = service.add_user(u"sneaky_tmp"_s, u"x"_s);
        // Written straight to the table because the name rules would refuse it; the account is
        // first made under a plain name to get its id.
        store.run(u"UPDATE users SET username = ? WHERE id = ?"_s,
                  {u"sneaky\x1b[2J\nname"_s, sneaky});
        store.add_report(sneaky, user(u"op"_s)->id, u"bad\x1b]0;x\x07 words"_s, 1);
    }

    // Each row gets the same input line, whether or not its command asks for a password.
    const Run run = admin(args, u"a-password"_s);
    QCOMPARE(run.exit, exit);
    if (field == u"out") {
        QVERIFY2(run.out.contains(value), qPrintable(run.out));
        // Refused names are checked here as well, so an error text on standard output may not echo
        // the escape character either.
        QVERIFY2(!run.out.contains(QChar(0x1b)), qPrintable(run.out));
        return;
    }
    const auto op = user(u"op"_s);
    QVERIFY(op);
    // Flags are compared as "0" or "1". A field name not listed here falls through to the birth
    // date.
    const QString actual = field == u"teacher"     ? QString::number(op->teacher)
                           : field == u"moderator" ? QString::number(op->moderator)
                           : field == u"disabled"  ? QString::number(op->disabled)
                                                   : op->birth_date;
    QCOMPARE(actual, value);
}

// Catches a session that outlives a password change or a disable on a process that remembered
// it: the very next requests are refused on both of two processes of the same database (within a
// second where the tool cannot reach their live state, at once where it shares their Redis).
void TestModeration::admin_ends_every_session_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("set-password") << u"set-password"_s;
    QTest::newRow("disable") << u"disable"_s;
}

void TestModeration::admin_ends_every_session()
{
    QFETCH(QString, command);
    // A second process on the same database, files and live setting. With live state in memory
    // each process keeps its own, which is the case where one could go on honouring a session the
    // other has dropped.
    ServiceFixture other;
    other.database = service.database;
    other.binary = service.binary;
    other.live = service.live;
    other.files = service.files;
    QString error;
    QVERIFY2(other.launch(&error), qPrintable(error));

    // The command is part of the name, so the two rows use separate accounts.
    const QString name = u"ses_"_s + command;
    service.add_user(name, u"old-pass"_s);
    const QByteArray first = service.login(name, u"old-pass"_s);
    const QByteArray second = other.login(name, u"old-pass"_s);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // Uses both tokens on both processes before the change, four calls in all, so that each
    // process has already accepted, and may remember, the session begun on the other.
    for (ServiceFixture *process : {&service, &other})
        for (const QByteArray &token : {first, second})
            QVERIFY(process->game(u"me"_s, {}, token).json.value(u"ok").toBool());

    QCOMPARE(admin({command, name}, u"new-pass"_s).exit, 0);
    // Started after the tool has exited, so its own running time does not count.
    QElapsedTimer waited;
    waited.start();
    // The check is repeated until it holds or 1500 ms pass, which leaves a margin over the one
    // second a process may take to notice the change by itself.
    for (ServiceFixture *process : {&service, &other})
        for (const QByteArray &token : {first, second})
            QTRY_COMPARE_WITH_TIMEOUT(
                process->game(u"me"_s, {}, token).json.value(u"error").toString(),
                u"login_required"_s, 1500);
    // The 500 ms cover all four checks together. That is less than the one-second delay, so a pass
    // means the processes did not just wait for their own recheck.
    if (service.live.startsWith(u"redis://"))
        QVERIFY2(waited.elapsed() < 500, "the tool's marks end the sessions at once");

    QVERIFY(service.login(name, u"old-pass"_s).isEmpty());
    if (command == u"set-password") {
        QVERIFY(!service.login(name, u"new-pass"_s).isEmpty());
    } else {
        // The tool was given "new-pass" here too, but a disable must not set it. Once enabled
        // again, the account takes its old password, so the disable left that unchanged.
        QVERIFY(other.login(name, u"new-pass"_s).isEmpty());
        QCOMPARE(admin({u"enable"_s, name}).exit, 0);
        QVERIFY(!other.login(name, u"old-pass"_s).isEmpty());
    }
}

// Signs two new players in, puts them in one youth room at the same spot, and has the first ask
// for a text chat that the second accepts. It checks nothing itself: a step that fails leaves the
// channel empty.
TestModeration::Chat TestModeration::youth_chat()
{
    Chat c;
    // Kept between calls, so each chat gets its own players and room: the first call makes kid_a1
    // and kid_b1 in room 1, the second kid_a2 and kid_b2 in room 2.
    static int count = 0;
    ++count;
    c.a_name = u"kid_a%1"_s.arg(count);
    c.b_name = u"kid_b%1"_s.arg(count);
    c.a_id = service.add_user(c.a_name, u"pass-a"_s);
    c.b_id = service.add_user(c.b_name, u"pass-b"_s);
    c.a = service.login(c.a_name, u"pass-a"_s);
    c.b = service.login(c.b_name, u"pass-b"_s);
    // Counted back from today, so the players are 13 whenever the test runs.
    const QString born = QDate::currentDate().addYears(-13).toString(Qt::ISODate);
    const QJsonObject join{{u"room"_s, count}, {u"youth"_s, true}, {u"chapter"_s, 1}};
    const QJsonObject at{{u"x"_s, 400}, {u"y"_s, 500}};
    for (const QByteArray &token : {c.a, c.b}) {
        service.game(u"profile_save"_s, {{u"birth_date"_s, born}}, token);
        service.game(u"room_join"_s, join, token);
        service.game(u"presence"_s, at, token);
    }
    service.game(u"social_request"_s, {{u"target"_s, c.b_id}, {u"kind"_s, u"text"_s}}, c.a);
    // The second player learns of the request from its next presence answer. The pair is new and
    // alone in its room, so the first entry is the one just sent.
    const QJsonValue request = service.game(u"presence"_s, at, c.b)
                                   .json.value(u"requests")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(u"id");
    service.game(u"social_reply"_s, {{u"id"_s, request}, {u"accept"_s, true}}, c.b);
    // The channel id reaches the asking player the same way. An empty list yields an undefined
    // value here and so an empty string, not a crash.
    c.channel = service.game(u"presence"_s, at, c.a)
                    .json.value(u"channels")
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(u"id")
                    .toString();
    return c;
}

// The answer's "error" ("" when delivered).
QString TestModeration::send(const QByteArray &token, const QString &channel, const QString &text)
{
    // A held message answers "review", which the tests take as the sign that it now waits for a
    // moderator.
    return service
        .game(
            u"text_exchange"_s,
            {{u"channel"_s, channel}, {u"text"_s, text}, {u"nonce"_s, ServiceFixture::event_id()}},
            token)
        .json.value(u"error")
        .toString();
}

// The same call as in send, but without a text, so it just reads. With after at 0 it asks for the
// channel from its start. An answer without messages, such as an error, also comes back as an
// empty array.
QJsonArray TestModeration::received(const QByteArray &token, const QString &channel, qint64 after)
{
    return service
        .game(u"text_exchange"_s, {{u"channel"_s, channel}, {u"after"_s, double(after)}}, token)
        .json.value(u"messages")
        .toArray();
}

// Catches a review queue that loses, misdelivers or reorders held messages: the recipient gets
// a released message even after later ones it has read, never a rejected one, and a rejection is
// counted on its sender.
void TestModeration::held_messages_wait_for_a_moderator()
{
    const Chat chat = youth_chat();
    QVERIFY(!chat.channel.isEmpty());
    // A phone number and an account name, both held. They are sent before the message that is
    // delivered, so that a later release has to reach a reader who is already past them.
    QCOMPARE(send(chat.a, chat.channel, u"llamame 612-345 678"_s), u"review"_s);
    QCOMPARE(send(chat.a, chat.channel, u"insta: @kid_2013"_s), u"review"_s);
    QCOMPARE(send(chat.b, chat.channel, u"¿qué tal?"_s), QString());
    const QJsonArray before = received(chat.b, chat.channel);
    // The one message is the second player's own: a channel shows a reader what they sent
    // themselves, and nothing yet of the two held ones.
    QCOMPARE(before.size(), 1);
    // The recipient's reading position. A released message that kept its place from when it was
    // sent would fall before this id and never be fetched.
    const qint64 read_up_to = before.last().toObject().value(u"id").toInteger();

    const QStringList held = admin({u"held"_s}).out.split(u'\n', Qt::SkipEmptyParts);
    // Other tests may have messages waiting in the same queue, so the lines are picked out by the
    // sender's name.
    QStringList ours;
    for (const QString &line : held)
        if (line.contains(chat.a_name))
            ours << line;
    QCOMPARE(ours.size(), 2);
    // The queue runs in the order of sending, so the phone number comes first. Its line names the
    // other player too, and the chapter and band of the room, as "1:youth:".
    QVERIFY2(ours.at(0).contains(chat.b_name) && ours.at(0).contains(u"1:youth:"_s) &&
                 ours.at(0).contains(u"612-345 678"_s),
             qPrintable(ours.at(0)));
    // The first tab-separated field is the id that release and reject take.
    const QString released = ours.at(0).section(u'\t', 0, 0);
    const QString rejected = ours.at(1).section(u'\t', 0, 0);

    QCOMPARE(admin({u"release"_s, released}).exit, 0);
    QCOMPARE(admin({u"reject"_s, rejected}).exit, 0);
    // A decision is final: a rejected message can no longer be released. An argument that is not a
    // number is refused as well.
    QCOMPARE(admin({u"release"_s, rejected}).exit, 1);
    QCOMPARE(admin({u"reject"_s, u"x"_s}).exit, 1);

    // Asks from the old reading position, so the released message must now count as newer, with
    // its text unchanged and its first sender, not the moderator, named.
    const QJsonArray after = received(chat.b, chat.channel, read_up_to);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.at(0).toObject().value(u"text").toString(), u"llamame 612-345 678"_s);
    QCOMPARE(after.at(0).toObject().value(u"sender").toInteger(), chat.a_id);
    // Read from the start, the channel holds the player's own message and the released one, but
    // not the rejected one.
    QCOMPARE(received(chat.b, chat.channel).size(), 2);
    QVERIFY(!admin({u"held"_s}).out.contains(chat.a_name));
    QCOMPARE(user(chat.a_name)->rejected_messages, 1);
    QVERIFY(admin({u"users"_s}).out.contains(chat.a_name + u"\trejected:1"_s));
    const QString audit = admin({u"audit"_s, u"20"_s}).out;
    QVERIFY2(audit.contains(u"release_message"_s) && audit.contains(u"reject_message"_s),
             qPrintable(audit));
}

// Catches moderation actions open to other players, to a link followed from another site or to
// a page of another origin, and a page that another site may frame or script.
void TestModeration::moderation_api_is_for_moderators_only()
{
    const Chat chat = youth_chat();
    QCOMPARE(send(chat.a, chat.channel, u"555 123 4567"_s), u"review"_s);
    // Returns the whole answer, so the same call serves to read the error and the list of held
    // messages.
    const auto queue = [&](const QByteArray &token) {
        return service.game(u"moderation_queue"_s, {}, token).json;
    };
    QCOMPARE(queue(chat.a).value(u"error").toString(), u"forbidden"_s);

    service.add_user(u"mod_api"_s, u"mod-pass"_s);
    QCOMPARE(admin({u"set-moderator"_s, u"mod_api"_s, u"on"_s}).exit, 0);
    const QByteArray mod = service.login(u"mod_api"_s, u"mod-pass"_s);
    // Stays 0 if the queue has no message from this sender, which the check below the loop
    // catches.
    qint64 held_id = 0;
    for (const QJsonValue &m : queue(mod).value(u"held").toArray())
        if (m[u"sender"][u"id"].toInteger() == chat.a_id)
            held_id = m[u"id"].toInteger();
    QVERIFY(held_id > 0);

    // The same valid request is used for each attempt below, so a refusal can come only from how
    // it is sent or who sends it.
    const QByteArray body = QJsonDocument(QJsonObject{{u"id"_s, held_id}}).toJson();
    const QUrl release = service.url(false, u"moderation_release"_s);
    const QByteArray cookie = "kolvey_session=" + mod;
    // Sent as a GET, as a followed link would be: even a moderator's token does not release
    // anything this way.
    QCOMPARE(service.call(release, {}, false, mod).json.value(u"error").toString(),
             u"post_required"_s);
    QCOMPARE(service.call(release, body, true, mod, {{"Origin", "https://evil.example"}})
                 .json.value(u"error")
                 .toString(),
             u"forbidden_origin"_s);
    // The token now travels as a cookie, which a browser attaches by itself. With a foreign origin
    // the cookie does not count as a sign-in at all, hence "login_required" here and
    // "forbidden_origin" above. A request with a cookie and no Origin header is treated the same.
    QCOMPARE(
        service
            .call(release, body, true, {}, {{"Cookie", cookie}, {"Origin", "https://evil.example"}})
            .json.value(u"error")
            .toString(),
        u"login_required"_s);
    QCOMPARE(service.call(release, body, true, {}, {{"Cookie", cookie}}).json.value(u"error"),
             u"login_required"_s);
    QCOMPARE(service.call(release, body, true, chat.b).json.value(u"error").toString(),
             u"forbidden"_s);
    // None of the five refused calls may have released the message. This has to be checked before
    // the call that succeeds.
    QVERIFY(received(chat.b, chat.channel).isEmpty());
    QVERIFY(
        service
            .call(release, body, true, {}, {{"Cookie", cookie}, {"Origin", "https://kolvey.app"}})
            .json.value(u"ok")
            .toBool());
    QCOMPARE(received(chat.b, chat.channel).size(), 1);

    // A disable from the page ends the player's sessions and takes them out of the town.
    QVERIFY(service
                .call(service.url(false, u"moderation_disable"_s),
                      QJsonDocument(QJsonObject{{u"target"_s, chat.a_id}}).toJson(), true, mod)
                .json.value(u"ok")
                .toBool());
    // Checked once and without waiting, unlike after the admin tool: the service that carried out
    // the disable must refuse the old token at once.
    QCOMPARE(service.game(u"me"_s, {}, chat.a).json.value(u"error").toString(),
             u"login_required"_s);
    QVERIFY(service.login(chat.a_name, u"pass-a"_s).isEmpty());
    // Once the flag is taken away, the next call is refused.
    QCOMPARE(admin({u"set-moderator"_s, u"mod_api"_s, u"off"_s}).exit, 0);
    // The answer is "forbidden" and not "login_required": the moderator's session lives on, but
    // the flag is looked at again on each call.
    QCOMPARE(queue(mod).value(u"error").toString(), u"forbidden"_s);

    // The page itself: served by the service, not to be framed, its own scripts only.
    QNetworkRequest page(QUrl(u"http://127.0.0.1:%1/kolvey/moderation/"_s.arg(service.port)));
    QNetworkReply *reply = service.manager.get(page);
    // The reply arrives through the event loop, which first runs in wait, so the spy is in place
    // before the signal can come.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll().contains("moderation.js"));
    QVERIFY(reply->rawHeader("Content-Security-Policy").contains("frame-ancestors 'none'"));
    reply->deleteLater();
    // The name of a source file, asked for under the page's path, must not be found.
    const auto missing = service.call(
        QUrl(u"http://127.0.0.1:%1/kolvey/moderation/store.h"_s.arg(service.port)), {}, false);
    QCOMPARE(missing.status, 404);
}

// Catches a record that misses a sign-in or keeps a secret: every success and failure is there
// with its name and address, and neither the password nor the token ever is.
void TestModeration::sign_ins_are_recorded_without_secrets()
{
    // The right and the wrong password both contain "pass-7", so one search of the record covers
    // the two.
    service.add_user(u"rec"_s, u"right-pass-7"_s);
    QVERIFY(service.login(u"rec"_s, u"wrong-pass-7"_s).isEmpty());
    const QByteArray token = service.login(u"rec"_s, u"right-pass-7"_s);
    QVERIFY(!token.isEmpty());
    QVERIFY(service.login(u"no\x01such"_s, u"whatever-7"_s).isEmpty());

    const QString audit = admin({u"audit"_s, u"50"_s}).out;
    // A failed sign-in is recorded with the number 0 even when the name exists, a successful one
    // with the user's id.
    QVERIFY2(audit.contains(u"\trec\tsign_in_failed\t0\t127.0.0.1"_s), qPrintable(audit));
    QVERIFY2(audit.contains(u"\trec\tsign_in\t%1\t127.0.0.1"_s.arg(user(u"rec"_s)->id)),
             qPrintable(audit));
    QVERIFY2(audit.contains(u"no\\u0001such\tsign_in_failed"_s), qPrintable(audit));
    QVERIFY(!audit.contains(u"pass-7"_s));
    // Reads the table itself as well, since the listing is only a view of it. The rows left by
    // earlier tests are searched too.
    Store::Rows rows = store.run(u"SELECT actor, detail, address FROM audit"_s);
    while (rows.next())
        for (int column = 0; column < 3; ++column) {
            QVERIFY(!rows.value(column).toString().contains(u"pass-7"_s));
            QVERIFY(!rows.value(column).toString().contains(QString::fromLatin1(token)));
        }
}

// Catches a database file that other users of the machine may read.
void TestModeration::new_database_file_is_private()
{
    if (!service.database.startsWith(u"sqlite:"))
        QSKIP("PostgreSQL keeps its own files");
    // Drops the 7 characters of "sqlite:" to get the file's path.
    const QFileInfo file(service.database.mid(7));
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // The second half covers a file created by the admin tool and not by the service, since either
    // may be the first to open a new database.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(u"admin.db"_s);
    const QString saved = service.database;
    // The admin helper takes its --db option from this field, so it points to the new file for
    // this one call.
    service.database = u"sqlite:"_s + fresh;
    QCOMPARE(admin({u"users"_s}).exit, 0);
    service.database = saved;
    // Stricter than the check above: apart from reading and writing by the owner, no permission
    // may be set, not even execute. The User flags are allowed because Qt reports the rights of
    // the current user, here the owner, under them too.
    QCOMPARE(QFileInfo(fresh).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
}

// Needs no window system, yet provides the event loop that the network calls and the child
// processes rely on.
QTEST_GUILESS_MAIN(TestModeration)
#include "tst_moderation.moc"
