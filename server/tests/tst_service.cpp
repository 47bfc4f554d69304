/*
 * Starts one service for the whole run and checks what it answers to real HTTP requests. Tests
 * that look at scores, rooms or friendships make accounts of their own, because they share one
 * database and one set of live rooms. Game actions mostly go through service.game(), which gives
 * back the parsed JSON and the status; raw bodies, odd headers and broken framing go through
 * service.call() or a plain QTcpSocket. Two tests also open the database through Store, to shorten
 * a session and to read what a report kept. Slots run in the order declared, and the shared token
 * set up in initTestCase() has to stay valid to the end.
 */
#include "service_fixture.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The course as authored, to pick right answers and words from.
QJsonObject course_json()
{
    // KOLVEY_SOURCE_DIR has to be a string literal from the build, since it is joined to the path
    // at compile time. The tests thus take right answers from the source tree and not from the
    // service they are judging.
    QFile file(QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The service's contract, over HTTP: the answer of every action to good and bad input, the
// scoring rules judged on the service, accounts and sessions, cohorts, and robustness against
// malformed requests. Runs against the service in this process or the real binary, on SQLite or
// PostgreSQL (see ServiceFixture).
class TestService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, and a failed check in it keeps them from
    // running, so the tests may rely on a started service and a valid token.
    void initTestCase();

    // Qt Test pairs a slot ending in _data with the slot of the same name: the first fills a
    // table, the second runs once per row. The two names must stay in step, or the test runs
    // without its rows.
    void bad_input_gets_a_json_error_data();
    void bad_input_gets_a_json_error();
    void text_with_nul_never_reaches_the_database_data();
    void text_with_nul_never_reaches_the_database();
    void events_in_a_closed_chapter_earn_nothing();
    void blocks_and_reports_are_limited_data();
    void blocks_and_reports_are_limited();
    void a_report_needs_a_meeting_data();
    void a_report_needs_a_meeting();
    void a_repeated_event_scores_once_and_a_forged_score_is_ignored();
    void a_wrong_first_answer_makes_the_question_score_nothing();
    void me_carries_the_progress_the_game_merges();
    void quests_and_words_follow_the_game_rules();
    void a_new_round_keeps_the_score();
    void birth_date_is_written_once();
    void avatar_band_and_cohort_are_enforced();
    void leaderboard_shows_the_viewers_cohort_only();
    void logout_revokes_the_token();
    void a_remembered_session_still_ends_at_its_expiry();
    void sign_in_refusals_are_generic_and_limited();
    void friends_and_text_chat_between_two_players();
    void peers_are_seen_where_they_last_reported();
    void every_viewer_sees_the_room_but_themselves();
    void events_in_flight_together_keep_their_own_answers();
    void static_files_are_served_and_kept_inside_their_folder();
    void oversized_and_broken_requests_get_answers_and_no_crash();
    void a_client_that_leaves_before_its_answer_does_no_harm();
    void connections_follow_http_1_1_data();
    void connections_follow_http_1_1();
    void seeded_fuzzer_gets_only_json_errors();
    void admin_publishes_files_the_game_accepts();

private:
    // Gives the token of a new account old enough for the adult rooms, and writes its player id
    // through id when that is not null.
    QByteArray adult(const QString &stem, bool teacher = false, qint64 *id = nullptr);
    ServiceFixture service;
    // Bearer token of the account shared by the tests of refusals. It is given no birth date,
    // which the row wanting "age_required" depends on.
    QByteArray token;
};

void TestService::initTestCase()
{
    // The reason a start failed is printed with the failure, since without a service nothing later
    // in the run can say anything useful.
    QString error;
    QVERIFY2(service.start(&error), qPrintable(error));
    token = service.account(u"contract"_s);
    QVERIFY(!token.isEmpty());
}

// The age is given through the public profile_save action, as a player would give it, and not
// written into the database. If saving fails the result is an empty token, so the caller's next
// request goes out signed out and its check fails there.
QByteArray TestService::adult(const QString &stem, bool teacher, qint64 *id)
{
    const QByteArray t = service.account(stem, teacher, id);
    // A birth date can be set once, so an account made here stays an adult; a test that needs a
    // child takes service.account() and saves its own date.
    const auto a = service.game(u"profile_save"_s, {{u"birth_date"_s, u"1990-05-01"_s}}, t);
    return a.json.value(u"ok").toBool() ? t : QByteArray();
}

void TestService::bad_input_gets_a_json_error_data()
{
    // "account" picks the endpoint: true for the account one, which takes no pair, false for the
    // game one, whose URL carries the language pair. "error" is the exact code wanted, so a row
    // also fails when the request is refused for another reason.
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<QString>("error");

    // A piece of JSON without braces, spliced into the raw strings below. The id is well formed so
    // that the refusal comes from the field under test. The rows share it, and each still wants
    // its own error although an earlier refused row sent the same id.
    const QByteArray id = "\"event_id\":\"" + ServiceFixture::event_id().toLatin1() + "\"";
    QTest::newRow("unknown action")
        << false << u"fly"_s << u"es-tr"_s << QByteArray() << true << u"unknown_action"_s;
    QTest::newRow("action with odd characters")
        << false << u"me;drop"_s << u"es-tr"_s << QByteArray() << true << u"unknown_action"_s;
    // "me" is a good action on the game endpoint; here it must be unknown, which shows that the
    // two endpoints keep separate lists of actions.
    QTest::newRow("game action on the account endpoint")
        << true << u"me"_s << u""_s << QByteArray() << true << u"unknown_action"_s;
    QTest::newRow("unknown pair") << false << u"me"_s << u"de-tr"_s << QByteArray() << true
                                  << u"unknown_pair"_s;
    // Valid JSON of the wrong shape gets the same error as text that does not parse: a body has to
    // be an object.
    QTest::newRow("body is an array")
        << false << u"answer"_s << u"es-tr"_s << QByteArray("[1,2]") << true << u"invalid_body"_s;
    QTest::newRow("body is not JSON")
        << false << u"answer"_s << u"es-tr"_s << QByteArray("{oops") << true << u"invalid_body"_s;
    QTest::newRow("me signed out")
        << false << u"me"_s << u"es-tr"_s << QByteArray() << false << u"login_required"_s;
    QTest::newRow("event without event id")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(R"({"question":"market:0","answer":"x"})") << true << u"invalid_event_id"_s;
    // Thirty-two hexadecimal digits, so length and alphabet are right and only the case is wrong.
    // Ids are compared as text, and one id in two spellings would pass for two events.
    QTest::newRow("event id in capitals")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(
               R"({"question":"market:0","answer":"x","event_id":"0123456789ABCDEF0123456789ABCDEF"})")
        << true << u"invalid_event_id"_s;
    QTest::newRow("question of no venue")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(R"({"question":"moon:0","answer":"x",)" + id + "}") << true
        << u"invalid_question"_s;
    // A venue's steps are 0, 1 and 2, as the loops further down use them, so 3 is the first number
    // past the end.
    QTest::newRow("question step 3")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(R"({"question":"market:3","answer":"x",)" + id + "}") << true
        << u"invalid_question"_s;
    QTest::newRow("answer is a number")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(R"({"question":"market:0","answer":5,)" + id + "}") << true
        << u"invalid_answer"_s;
    // The round id has the right form but is not a round of this player, and the event is refused.
    // A player's own earlier round is treated otherwise: a_new_round_keeps_the_score() wants it
    // taken without being counted.
    QTest::newRow("someone else's round")
        << false << u"answer"_s << u"es-tr"_s
        << QByteArray(
               R"({"question":"market:0","answer":"x","round_id":"ffffffffffffffffffffffffffffffff",)" +
               id + "}")
        << true << u"invalid_round"_s;
    QTest::newRow("unknown quest")
        << false << u"quest_event"_s << u"es-tr"_s
        << QByteArray(R"({"quest":"dragon","event":"accept",)" + id + "}") << true
        << u"unknown_quest"_s;
    QTest::newRow("unknown quest event")
        << false << u"quest_event"_s << u"es-tr"_s
        << QByteArray(R"({"quest":"apples","event":"steal",)" + id + "}") << true
        << u"invalid_event"_s;
    QTest::newRow("inspect without object")
        << false << u"quest_event"_s << u"es-tr"_s
        << QByteArray(R"({"quest":"apples","event":"inspect",)" + id + "}") << true
        << u"invalid_object"_s;
    QTest::newRow("unknown word") << false << u"word_answer"_s << u"es-tr"_s
                                  << QByteArray(R"({"word":"zzz","choice":"zzz","hint":false,)" +
                                                id + "}")
                                  << true << u"unknown_word"_s;
    // The string "no" would be easy to read as true or false by conversion; the hint must be a
    // JSON boolean, because it decides whether the word earns points.
    QTest::newRow("hint as text") << false << u"word_answer"_s << u"es-tr"_s
                                  << QByteArray(R"({"word":"elma","choice":"elma","hint":"no",)" +
                                                id + "}")
                                  << true << u"invalid_word"_s;
    // A field the service does not know is no error in itself, but here nothing else remains to be
    // saved, and that is reported instead of an empty success.
    QTest::newRow("profile save of nothing")
        << false << u"profile_save"_s << u"es-tr"_s << QByteArray(R"({"colour":1})") << true
        << u"nothing_to_save"_s;
    QTest::newRow("avatar 40") << false << u"profile_save"_s << u"es-tr"_s
                               << QByteArray(R"({"avatar":40})") << true << u"invalid_avatar"_s;
    // Cut down to an integer this would be 20. The row wants the fraction refused and not silently
    // turned into another avatar.
    QTest::newRow("avatar 20.5") << false << u"profile_save"_s << u"es-tr"_s
                                 << QByteArray(R"({"avatar":20.5})") << true << u"invalid_avatar"_s;
    QTest::newRow("birth date in the future")
        << false << u"profile_save"_s << u"es-tr"_s << QByteArray(R"({"birth_date":"2999-01-01"})")
        << true << u"invalid_birth_date"_s;
    // The shape of the date is right but the day is not on the calendar, so a check of digits and
    // dashes alone would let it through.
    QTest::newRow("birth date 31 February")
        << false << u"profile_save"_s << u"es-tr"_s << QByteArray(R"({"birth_date":"2001-02-31"})")
        << true << u"invalid_birth_date"_s;
    // Chapter 5 is known but closed to this player, while 9 in the next row is no chapter at all.
    // The two errors differ, so the game can tell "not yet" from nonsense.
    QTest::newRow("chapter not open")
        << false << u"profile_save"_s << u"es-tr"_s << QByteArray(R"({"chapter":5})") << true
        << u"chapter_locked"_s;
    QTest::newRow("chapter 9") << false << u"profile_save"_s << u"es-tr"_s
                               << QByteArray(R"({"chapter":9})") << true << u"invalid_chapter"_s;
    // The numbers are fine; the request fails because the shared account has joined no room, and a
    // position has a meaning only inside one.
    QTest::newRow("presence outside a room")
        << false << u"presence"_s << u"es-tr"_s << QByteArray(R"({"x":1,"y":2,"fx":0,"fy":1})")
        << true << u"not_in_room"_s;
    // The shared account has given no age, and a good room number gets "age_required" further
    // down. Wanting "invalid_room" here therefore also pins the order of the checks: the number
    // first, then the age.
    QTest::newRow("room 0") << false << u"room_join"_s << u"es-tr"_s
                            << QByteArray(R"({"room":0,"youth":false,"chapter":1})") << true
                            << u"invalid_room"_s;
    // Together with room 0 above this bounds the range from both sides.
    QTest::newRow("room past the highest")
        << false << u"room_join"_s << u"es-tr"_s
        << QByteArray(R"({"room":1001,"youth":false,"chapter":1})") << true << u"invalid_room"_s;
    QTest::newRow("room as text") << false << u"room_join"_s << u"es-tr"_s
                                  << QByteArray(R"({"room":"1","youth":false,"chapter":1})") << true
                                  << u"invalid_room"_s;
    // Ids may be sent as text, as the friends test does with QString::number(), so the text itself
    // must be checked: "x1" holds a digit but is not a number.
    QTest::newRow("request to oneself's nobody")
        << false << u"social_request"_s << u"es-tr"_s
        << QByteArray(R"({"target":"x1","kind":"friend"})") << true << u"invalid_target"_s;
    // An id that was never given out is answered like a request that has run out, so the client
    // has one case to handle for both.
    QTest::newRow("reply to no request")
        << false << u"social_reply"_s << u"es-tr"_s << QByteArray(R"({"id":"nope","accept":true})")
        << true << u"request_expired"_s;
    QTest::newRow("text on no channel")
        << false << u"text_exchange"_s << u"es-tr"_s
        << QByteArray(R"({"channel":"c","text":"hi","after":0})") << true << u"invalid_channel"_s;
    QTest::newRow("notices ids not an array")
        << false << u"notices_ack"_s << u"es-tr"_s << QByteArray(R"({"ids":"1"})") << true
        << u"invalid_ids"_s;
    QTest::newRow("report of no id")
        << false << u"report"_s << u"es-tr"_s << QByteArray(R"({"target":0,"reason":"x"})") << true
        << u"invalid_target"_s;
    // Everything in this body is acceptable, so the one thing left to refuse is the birth date the
    // account has not given. Without an age the service cannot choose between the youth and the
    // adult rooms.
    QTest::newRow("room before an age is given")
        << false << u"room_join"_s << u"es-tr"_s
        << QByteArray(R"({"room":1,"youth":false,"chapter":1})") << true << u"age_required"_s;
    QTest::newRow("login without password")
        << true << u"login"_s << u""_s << QByteArray(R"({"username":"a"})") << false
        << u"invalid_login"_s;
    QTest::newRow("login with a number name")
        << true << u"login"_s << u""_s << QByteArray(R"({"username":7,"password":"x"})") << false
        << u"invalid_login"_s;
}

// A handler that trusted a field's type or range would crash or answer "ok" here.
void TestService::bad_input_gets_a_json_error()
{
    QFETCH(bool, account);
    QFETCH(QString, action);
    QFETCH(QString, pair);
    QFETCH(QByteArray, body);
    QFETCH(bool, signed_in);
    QFETCH(QString, error);
    // The third argument asks for a POST. Account actions are posted even without a body; a game
    // action with an empty body goes out as a GET. An empty token sends the request signed out.
    const auto a = service.call(service.url(account, action, pair), body,
                                !body.isEmpty() || account, signed_in ? token : QByteArray());
    QVERIFY(a.parsed);
    // Compared as a JSON value and not through toBool(), which would also give false when "ok" is
    // absent or of another type.
    QCOMPARE(a.json.value(u"ok"), QJsonValue(false));
    QCOMPARE(a.json.value(u"error").toString(), error);
}

// PostgreSQL refuses U+0000 in text: a statement carrying it fails ("unavailable") and is written
// into the server's log. Each row puts it into another field and wants the field's own refusal,
// and (on PostgreSQL) nothing new in the log.
void TestService::text_with_nul_never_reaches_the_database_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    qint64 target = 0;
    // The block and report rows need a player who exists, so that the reason is the one thing
    // wrong with them.
    service.account(u"nul_target"_s, false, &target);
    const QByteArray id = QByteArray::number(target);
    // Begins with a comma, since it follows other fields in the round id row. A good event id
    // makes the round id the first thing that can be refused there.
    const QByteArray event = ",\"event_id\":\"" + ServiceFixture::event_id().toLatin1() + "\"";
    QTest::newRow("login name") << true << u"login"_s
                                << QByteArray(R"({"username":"ana\u0000","password":"x"})")
                                << u"invalid_login"_s;
    QTest::newRow("block reason") << false << u"block"_s
                                  << QByteArray(R"({"target":)" + id + R"(,"reason":"a\u0000b"})")
                                  << u"invalid_reason"_s;
    QTest::newRow("report reason")
        << false << u"report"_s << QByteArray(R"({"target":)" + id + R"(,"reason":"\u0000"})")
        << u"invalid_reason"_s;
    QTest::newRow("round id")
        << false << u"answer"_s
        << QByteArray(R"({"question":"market:0","answer":"x","round_id":"r\u0000")" + event + "}")
        << u"invalid_round"_s;
    // There is no channel "c", and a clean text sent to it gets "invalid_channel" in the table
    // above. Wanting "invalid_text" here shows that the text is checked before the channel is
    // looked up.
    QTest::newRow("chat text")
        << false << u"text_exchange"_s
        << QByteArray(
               R"({"channel":"c","text":"hi\u0000","after":0,"nonce":"00000000000000000000000000000000"})")
        << u"invalid_text"_s;
    // The first ten characters are a good date. Code that stopped at the NUL, as C string
    // functions do, would accept it.
    QTest::newRow("birth date") << false << u"profile_save"_s
                                << QByteArray(R"({"birth_date":"2001-01-01\u0000"})")
                                << u"invalid_birth_date"_s;
    QTest::newRow("text in a list")
        << false << u"notices_ack"_s << QByteArray(R"({"ids":["a","\u0000"]})") << u"invalid_ids"_s;
    // The NUL sits in a field's name, which no check of a single field would look at, so the whole
    // body is refused. Without that check the unknown names would end in "nothing_to_save".
    QTest::newRow("a field's name")
        << false << u"profile_save"_s << QByteArray(R"({"x\u0000":1,"y":1})") << u"invalid_body"_s;
}

void TestService::text_with_nul_never_reaches_the_database()
{
    QFETCH(bool, account);
    QFETCH(QString, action);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // When the variable is not set the file name is empty: exists() and open() both fail, and the
    // test then checks the answer alone.
    QFile log(qEnvironmentVariable("KOLVEY_TEST_DATABASE_LOG"));
    // Remembers the log's length before the request, so that only lines added afterwards are read.
    // With 5000 bytes already there, reading starts at byte 5000 and errors from earlier tests do
    // not count.
    const qint64 logged = log.exists() ? log.size() : 0;
    const auto a =
        service.call(service.url(account, action), body, true, account ? QByteArray() : token);
    QCOMPARE(a.json.value(u"error").toString(), error);
    // A status of 400 puts the fault on the request. A statement that failed in the database would
    // be the service's own trouble and come back as something else.
    QCOMPARE(a.status, 400);
    if (log.open(QIODevice::ReadOnly)) {
        log.seek(logged);
        const QByteArray added = log.readAll();
        // The added log text is printed on failure, as it names the statement that was sent.
        QVERIFY2(!added.contains("ERROR"), added.constData());
    }
}

// Catches scoring an answer in a chapter the player has not reached (the client can send any
// venue) and a room joined there: both are taken only once chapter 1 is finished.
void TestService::events_in_a_closed_chapter_earn_nothing()
{
    const QByteArray t = adult(u"closed"_s);
    const QJsonObject lessons = course_json().value(u"lessons").toObject();
    // Sends the authored right answer to one step of a venue. Each lesson lists its choices and
    // the index of the right one in "correct". The event id is new on each call, so asking the
    // same question twice makes two events and not a retry.
    const auto right = [&](const QString &venue, int step) {
        const QJsonObject l = lessons.value(venue).toArray().at(step).toObject();
        return service
            .game(u"answer"_s,
                  {{u"question"_s, QString(venue + u':' + QString::number(step))},
                   {u"answer"_s, l.value(u"choices").toArray().at(l.value(u"correct").toInt())},
                   {u"event_id"_s, ServiceFixture::event_id()}},
                  t)
            .json;
    };
    // The chapter is the one thing that varies, so a refusal can come from nothing else in the
    // body.
    const auto join = [&](int chapter) {
        return service
            .game(u"room_join"_s, {{u"room"_s, 4}, {u"youth"_s, false}, {u"chapter"_s, chapter}}, t)
            .json;
    };
    // The answer is taken ("ok") but not counted. An event is not an error just because it came
    // too early, whereas joining a room in that chapter is refused outright.
    const QJsonObject closed = right(u"bakery"_s, 0);
    QCOMPARE(closed.value(u"ok"), QJsonValue(true));
    QCOMPARE(closed.value(u"counted"), QJsonValue(false));
    QCOMPARE(closed.value(u"score").toInt(), 0);
    QCOMPARE(join(2).value(u"error").toString(), u"chapter_locked"_s);

    // Four venues of three questions at 10 points give 120, and finish chapter 1.
    for (const QString &venue : {u"market"_s, u"cafe"_s, u"salon"_s, u"bus"_s})
        for (int step = 0; step < 3; ++step)
            QCOMPARE(right(venue, step).value(u"correct"), QJsonValue(true));
    // The same question as at the start now pays: 120 + 10 = 130. The early answer must have left
    // no trace, for if it had been kept as the first attempt this one would earn nothing.
    const QJsonObject opened = right(u"bakery"_s, 0);
    QCOMPARE(opened.value(u"earned").toInt(), 10);
    QCOMPARE(opened.value(u"score").toInt(), 130);
    QCOMPARE(join(2).value(u"ok"), QJsonValue(true));
    // Finishing chapter 1 opens the next chapter and no further ones.
    QCOMPARE(join(3).value(u"error").toString(), u"chapter_locked"_s);
    // The service lives on for the next tests, and some of them count the players in a room, so
    // whoever joined leaves again.
    service.game(u"room_leave"_s, {{u"leave"_s, true}}, t);
}

// Catches an action that writes a row per call with no limit: a script could fill the tables
// (and a moderator's queue) as fast as it can send.
void TestService::blocks_and_reports_are_limited_data()
{
    // The number in each row is the last call that must still succeed; the test makes exactly one
    // more.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("allowed");
    QTest::newRow("block, 30 an hour") << u"block"_s << 30;
    QTest::newRow("report, 10 an hour") << u"report"_s << 10;
}

void TestService::blocks_and_reports_are_limited()
{
    QFETCH(QString, action);
    QFETCH(int, allowed);
    // An account made for this row, so its count for the hour starts at zero and the row does not
    // depend on what ran before.
    const QByteArray t = adult(u"limited"_s);
    qint64 target = 0;
    const QByteArray other = adult(u"limited_target"_s, false, &target);
    // Reports need the two to have met: they share a room.
    const QJsonObject room{{u"room"_s, 3}, {u"youth"_s, false}, {u"chapter"_s, 1}};
    QVERIFY(service.game(u"room_join"_s, room, t).json.value(u"ok").toBool());
    QVERIFY(service.game(u"room_join"_s, room, other).json.value(u"ok").toBool());
    const QJsonObject body{{u"target"_s, target}, {u"reason"_s, u"spam"_s}};
    // The same player is named each time. A repeated block or report is answered with "ok" and
    // still uses up the allowance, so a loop over one target meets the limit too.
    for (int i = 0; i < allowed; ++i)
        QVERIFY(service.game(action, body, t).json.value(u"ok").toBool());
    // The 31st block or the 11th report. Status 429 tells the client to wait, where 400 would tell
    // it that the request was wrong.
    const auto refused = service.game(action, body, t);
    QCOMPARE(refused.json.value(u"error").toString(), u"rate_limited"_s);
    QCOMPARE(refused.status, 429);
    // The loop's token hides the member of the same name, so the shared account is not touched
    // here.
    for (const QByteArray &token : {t, other})
        service.game(u"room_leave"_s, {{u"leave"_s, true}}, token);
}

void TestService::a_report_needs_a_meeting_data()
{
    // One word for what happened between the two players; the test turns it into joins and leaves.
    // The last row matters most to a player: someone who insults and walks off can still be
    // reported.
    QTest::addColumn<QString>("meeting");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("never met") << u"none"_s << false;
    QTest::newRow("other rooms") << u"apart"_s << false;
    QTest::newRow("in the same room") << u"room"_s << true;
    QTest::newRow("met, then both left") << u"left"_s << true;
}

// Catches reports of players never met: anyone's id could be flooded with reports from afar.
void TestService::a_report_needs_a_meeting()
{
    QFETCH(QString, meeting);
    QFETCH(bool, accepted);
    const QByteArray t = adult(u"reporter"_s);
    qint64 target = 0;
    const QByteArray other = adult(u"reported"_s, false, &target);
    const auto join = [&](const QByteArray &token, int number) {
        return service
            .game(u"room_join"_s, {{u"room"_s, number}, {u"youth"_s, false}, {u"chapter"_s, 1}},
                  token)
            .json.value(u"ok")
            .toBool();
    };
    // For "apart" the reporter goes to room 2 and the other to room 4: both are online, but being
    // online at the same time is not a meeting.
    if (meeting != u"none") {
        QVERIFY(join(t, 2));
        QVERIFY(join(other, meeting == u"apart" ? 4 : 2));
    }
    // Both leave before the report is made, so the service has to remember the meeting by
    // something other than who stands in the room now.
    if (meeting == u"left")
        for (const QByteArray &token : {other, t})
            service.game(u"room_leave"_s, {{u"leave"_s, true}}, token);
    const auto answer =
        service.game(u"report"_s, {{u"target"_s, target}, {u"reason"_s, u"insults"_s}}, t);
    QCOMPARE(answer.json.value(u"ok").toBool(), accepted);
    // The target exists and the body is good, so this is a refusal of permission, 403, and not one
    // of form.
    if (!accepted) {
        QCOMPARE(answer.json.value(u"error").toString(), u"no_shared_contact"_s);
        QCOMPARE(answer.status, 403);
    }
    // In the rows where the players never joined or have already left there is nothing to leave;
    // the answer is not looked at.
    for (const QByteArray &token : {t, other})
        service.game(u"room_leave"_s, {{u"leave"_s, true}}, token);
}

// Catches a service that counts a retried event twice or takes the client's word for a score.
void TestService::a_repeated_event_scores_once_and_a_forged_score_is_ignored()
{
    // This account gives no birth date: answering and scoring work without an age, while the rooms
    // ask for one.
    const QByteArray t = service.account(u"repeat"_s);
    // The authored answer is "İki elma, lütfen."; case and punctuation differ here and it must
    // still be right, the dotted capital İ included. "score" and "points" are made up by the
    // sender and must have no effect. Sending this one object twice repeats the event id, as a
    // client does when an answer got lost.
    const QJsonObject right{{u"question"_s, u"market:0"_s},
                            {u"answer"_s, u"iki elma, LÜTFEN!"_s},
                            {u"event_id"_s, ServiceFixture::event_id()},
                            {u"score"_s, 5000},
                            {u"points"_s, 90}};
    const auto first = service.game(u"answer"_s, right, t);
    QCOMPARE(first.json.value(u"ok"), QJsonValue(true));
    QCOMPARE(first.json.value(u"score").toInt(), 10);
    // A retry must look like a success to the client, with the same total, and be marked as
    // repeated. An error here would make a client with a bad connection keep on sending.
    const auto again = service.game(u"answer"_s, right, t);
    QCOMPARE(again.json.value(u"ok"), QJsonValue(true));
    QCOMPARE(again.json.value(u"score").toInt(), 10);
    QCOMPARE(again.json.value(u"repeated"), QJsonValue(true));
    const auto me = service.game(u"me"_s, {}, t);
    QCOMPARE(me.json.value(u"score").toInt(), 10);
    // The retry must not appear as a second attempt either; one row with one attempt is left.
    const QJsonArray answers = me.json.value(u"answers").toArray();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).toObject().value(u"attempts").toInt(), 1);
}

// Catches scoring a right answer given after a wrong one (only a right first answer counts).
void TestService::a_wrong_first_answer_makes_the_question_score_nothing()
{
    const QByteArray t = service.account(u"wrong"_s);
    // A new event id for each answer, so the second one is a real second attempt and not a retry
    // of the first.
    auto send = [&](const QString &text) {
        return service
            .game(u"answer"_s,
                  {{u"question"_s, u"market:0"_s},
                   {u"answer"_s, text},
                   {u"event_id"_s, ServiceFixture::event_id()}},
                  t)
            .json;
    };
    QJsonObject a = send(u"Bir kahve, lütfen."_s);
    QCOMPARE(a.value(u"correct"), QJsonValue(false));
    QCOMPARE(a.value(u"score").toInt(), 0);
    // The text is judged on its own and called correct, but the question has lost its points to
    // the first attempt. "correct" and the score therefore need not move together.
    a = send(u"İki elma, lütfen."_s);
    QCOMPARE(a.value(u"correct"), QJsonValue(true));
    QCOMPARE(a.value(u"score").toInt(), 0);
}

// Catches a "me" answer whose progress fields the client's merge could not rebuild.
void TestService::me_carries_the_progress_the_game_merges()
{
    const QByteArray t = service.account(u"progress"_s);
    const auto before = service.game(u"me"_s, {}, t).json;
    // The client sends this id with its events so that the service can tell which round they
    // belong to.
    const QString round = before.value(u"round").toObject().value(u"id").toString();
    QCOMPARE(round.size(), 32);
    // Finishing all of chapter 1 opens chapter 2, as the game's unlock chain does.
    const QJsonObject course = course_json();
    for (const QString &venue : {u"market"_s, u"cafe"_s, u"salon"_s, u"bus"_s})
        for (int step = 0; step < 3; ++step) {
            // Picks the right choice from the authored course in the same way as the test of
            // closed chapters, here with the round id sent along.
            const QJsonObject l =
                course.value(u"lessons").toObject().value(venue).toArray().at(step).toObject();
            const QString text =
                l.value(u"choices").toArray().at(l.value(u"correct").toInt()).toString();
            const auto a =
                service.game(u"answer"_s,
                             {{u"question"_s, QString(venue + u':' + QString::number(step))},
                              {u"answer"_s, text},
                              {u"round_id"_s, round},
                              {u"event_id"_s, ServiceFixture::event_id()}},
                             t);
            // Checked at each step, so a course file and a service that disagree show up at the
            // question concerned and not as a wrong total at the end.
            QCOMPARE(a.json.value(u"correct"), QJsonValue(true));
        }
    const auto me = service.game(u"me"_s, {}, t).json;
    // Twelve questions at 10 points. The answers below are one entry per question, so there are
    // twelve of those as well.
    QCOMPARE(me.value(u"score").toInt(), 120);
    QCOMPARE(me.value(u"answers").toArray().size(), 12);
    // The list holds what has been unlocked: chapter 2, opened by finishing chapter 1. Chapter 1
    // is open from the start and is not named.
    QCOMPARE(me.value(u"unlocked_chapters").toArray(), QJsonArray{2});
    // The revision is written out here, so a change of it in the service has to be made in this
    // line too.
    QCOMPARE(me.value(u"content_revision").toInt(), 8);
    const QJsonObject profile = me.value(u"profile").toObject();
    // The service's idea of today must be this machine's local date, in ISO form. The date goes to
    // the client as the service sees it, so a wrong clock on the player's side need not matter.
    QCOMPARE(profile.value(u"date_today").toString(), QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(profile.contains(u"has_avatar"));
    QVERIFY(profile.contains(u"teacher"));
    // Chapter 2 may now be travelled to; chapter 3 not yet.
    QCOMPARE(service.game(u"profile_save"_s, {{u"chapter"_s, 2}}, t).json.value(u"ok"),
             QJsonValue(true));
    // The next chapter stays closed, and the check below shows that the refused save left the
    // stored chapter at 2.
    QCOMPARE(
        service.game(u"profile_save"_s, {{u"chapter"_s, 3}}, t).json.value(u"error").toString(),
        u"chapter_locked"_s);
    QCOMPARE(
        service.game(u"me"_s, {}, t).json.value(u"profile").toObject().value(u"chapter").toInt(),
        2);
}

// Catches quest points given without the quest's steps, or word points given twice.
void TestService::quests_and_words_follow_the_game_rules()
{
    const QByteArray t = service.account(u"quests"_s);
    // Adds the quest's name and a new event id to whatever the step needs. As each id is new, a
    // step sent twice counts as two events, and the quest's own state has to prevent a double
    // reward.
    auto quest = [&](const QJsonObject &extra) {
        QJsonObject body = extra;
        body.insert(u"quest"_s, u"apples"_s);
        body.insert(u"event_id"_s, ServiceFixture::event_id());
        return service.game(u"quest_event"_s, body, t).json;
    };
    // A delivery before the quest was accepted is taken without effect, as with answers in a
    // closed chapter.
    QCOMPARE(quest({{u"event"_s, u"deliver"_s}}).value(u"counted"),
             QJsonValue(false)); // not accepted yet
    // The state climbs from 1, accepted, over 2, the right object found, to 3, delivered.
    // Inspecting the wrong object leaves it at 1.
    QCOMPARE(quest({{u"event"_s, u"accept"_s}}).value(u"state").toInt(), 1);
    QCOMPARE(quest({{u"event"_s, u"inspect"_s}, {u"object"_s, u"green_pears"_s}})
                 .value(u"state")
                 .toInt(),
             1);
    QCOMPARE(
        quest({{u"event"_s, u"inspect"_s}, {u"object"_s, u"red_apples"_s}}).value(u"state").toInt(),
        2);
    // The 15 points come with the delivery. The second delivery below must leave the score at 15.
    QJsonObject done = quest({{u"event"_s, u"deliver"_s}});
    QCOMPARE(done.value(u"state").toInt(), 3);
    QCOMPARE(done.value(u"score").toInt(), 15);
    QCOMPARE(quest({{u"event"_s, u"deliver"_s}}).value(u"score").toInt(), 15);

    // A word is an array whose first element is the term itself. The second word serves as a wrong
    // choice that still exists in the course, so it is judged as an answer and not refused as
    // unknown.
    const QJsonArray words = course_json().value(u"words").toArray();
    const QString word = words.at(0).toArray().at(0).toString();
    const QString other = words.at(1).toArray().at(0).toString();
    // Differs from the question rules above: a wrong choice or a hint does not spoil a word, and a
    // later right choice without the hint still earns its 5 points.
    auto answer = [&](const QString &choice, bool hint) {
        return service
            .game(u"word_answer"_s,
                  {{u"word"_s, word},
                   {u"choice"_s, choice},
                   {u"hint"_s, hint},
                   {u"event_id"_s, ServiceFixture::event_id()}},
                  t)
            .json;
    };
    QCOMPARE(answer(word, true).value(u"score").toInt(), 15);   // with the hint: no points
    QCOMPARE(answer(other, false).value(u"score").toInt(), 15); // wrong
    // 15 from the quest plus 5 for the word. The same answer once more, under a new event id, adds
    // nothing.
    QCOMPARE(answer(word, false).value(u"score").toInt(), 20);
    QCOMPARE(answer(word, false).value(u"score").toInt(), 20); // points once
    // A reset changes stored progress and so carries an event id like the answers do.
    service.game(u"word_reset"_s, {{u"event_id"_s, ServiceFixture::event_id()}}, t);
    const auto me = service.game(u"me"_s, {}, t).json;
    QCOMPARE(me.value(u"score").toInt(), 20); // a reset keeps the points
    // Written as a loop so that it holds both when the reset removes the entries and when it keeps
    // them at zero.
    for (const QJsonValue &w : me.value(u"words").toArray())
        QCOMPARE(w.toObject().value(u"correct").toInt(), 0);
}

// Catches a new round that loses banked points or keeps the old round's answers.
void TestService::a_new_round_keeps_the_score()
{
    const QByteArray t = service.account(u"round"_s);
    const QString first =
        service.game(u"me"_s, {}, t).json.value(u"round").toObject().value(u"id").toString();
    // Banks 10 points in the first round, so there is something the new round could lose.
    service.game(u"answer"_s,
                 {{u"question"_s, u"market:0"_s},
                  {u"answer"_s, u"İki elma, lütfen."_s},
                  {u"round_id"_s, first},
                  {u"event_id"_s, ServiceFixture::event_id()}},
                 t);
    // Starting a round is an event with an id of its own, so a retry of it can be told from a wish
    // to start yet another round.
    const auto begun = service
                           .game(u"begin_round"_s,
                                 {{u"course"_s, u"tr"_s},
                                  {u"platform"_s, u"windows"_s},
                                  {u"event_id"_s, ServiceFixture::event_id()}},
                                 t)
                           .json;
    QCOMPARE(begun.value(u"score").toInt(), 10);
    const QString second = begun.value(u"round_id").toString();
    // The new id must differ from the old one, or late events of the first round could not be
    // recognised.
    QVERIFY(second != first && second.size() == 32);
    // An answer still carrying the old round is taken but scores nothing.
    const auto stale = service
                           .game(u"answer"_s,
                                 {{u"question"_s, u"market:1"_s},
                                  {u"answer"_s, u"x"_s},
                                  {u"round_id"_s, first},
                                  {u"event_id"_s, ServiceFixture::event_id()}},
                                 t)
                           .json;
    QCOMPARE(stale.value(u"ok"), QJsonValue(true));
    QCOMPARE(stale.value(u"counted"), QJsonValue(false));
    // The same question pays again in the new round: 10 banked plus 10 gives 20. Whether a
    // question has been used up is judged per round, the score across rounds.
    const auto again = service
                           .game(u"answer"_s,
                                 {{u"question"_s, u"market:0"_s},
                                  {u"answer"_s, u"İki elma, lütfen."_s},
                                  {u"round_id"_s, second},
                                  {u"event_id"_s, ServiceFixture::event_id()}},
                                 t)
                           .json;
    QCOMPARE(again.value(u"score").toInt(), 20);
    const auto me = service.game(u"me"_s, {}, t).json;
    // The second round holds one answer. Neither the first round's answer nor the stale one to
    // market:1 may appear in it.
    QCOMPARE(me.value(u"round_number").toInt(), 2);
    QCOMPARE(me.value(u"answers").toArray().size(), 1);
}

// Catches a birth date that a player can change to move between the youth and adult bands.
void TestService::birth_date_is_written_once()
{
    const QByteArray t = service.account(u"birth"_s);
    // Today is the latest date that is not in the future, so it tests the edge: it is accepted and
    // gives an age of 0.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto first = service.game(u"profile_save"_s, {{u"birth_date"_s, today}}, t).json;
    QCOMPARE(first.value(u"ok"), QJsonValue(true));
    QCOMPARE(first.value(u"profile").toObject().value(u"age").toInt(), 0);
    // Sending the same date again succeeds, so a client may repeat a save whose answer it did not
    // get. A different date is what the lock refuses.
    QCOMPARE(service.game(u"profile_save"_s, {{u"birth_date"_s, today}}, t).json.value(u"ok"),
             QJsonValue(true));
    const auto changed =
        service.game(u"profile_save"_s, {{u"birth_date"_s, u"1980-01-01"_s}}, t).json;
    QCOMPARE(changed.value(u"error").toString(), u"birth_date_locked"_s);
    // Read back afresh, to show that the refused save changed nothing in the stored profile.
    QCOMPARE(service.game(u"me"_s, {}, t)
                 .json.value(u"profile")
                 .toObject()
                 .value(u"birth_date")
                 .toString(),
             today);
}

// Catches a young player walking as an adult figure or entering adult rooms, and an adult
// without the teacher flag entering the youth rooms.
void TestService::avatar_band_and_cohort_are_enforced()
{
    const QByteArray young = service.account(u"young"_s);
    // Counted back from today, so the player is eleven whenever the test runs; a written-out date
    // would one day make an adult.
    const QString eleven = QDate::currentDate().addYears(-11).toString(Qt::ISODate);
    QVERIFY(service.game(u"profile_save"_s, {{u"birth_date"_s, eleven}}, young)
                .json.value(u"ok")
                .toBool());
    // Figure 3 is refused to the child and 23 allowed; further down 23 is refused to the adult.
    // The number is valid both times, and the error says "not allowed" where 40 in the first table
    // is "invalid".
    QCOMPARE(
        service.game(u"profile_save"_s, {{u"avatar"_s, 3}}, young).json.value(u"error").toString(),
        u"avatar_not_allowed"_s);
    const auto saved = service.game(u"profile_save"_s, {{u"avatar"_s, 23}}, young).json;
    QCOMPARE(saved.value(u"profile").toObject().value(u"avatar").toInt(), 23);
    QCOMPARE(saved.value(u"profile").toObject().value(u"has_avatar"), QJsonValue(true));
    // The body asks for adult rooms, yet the child is placed with the young. The age on file
    // decides, and the flag sent by the client is no more than a wish.
    const auto joined =
        service
            .game(u"room_join"_s, {{u"room"_s, 1}, {u"youth"_s, false}, {u"chapter"_s, 1}}, young)
            .json;
    QCOMPARE(joined.value(u"cohort").toString(), u"youth"_s);

    const QByteArray grown = adult(u"grown"_s);
    QCOMPARE(
        service.game(u"profile_save"_s, {{u"avatar"_s, 23}}, grown).json.value(u"error").toString(),
        u"avatar_not_allowed"_s);
    // An adult asking for the youth rooms is refused and not quietly moved to the adult ones, so
    // the client learns that the request was not met.
    QCOMPARE(
        service.game(u"room_join"_s, {{u"room"_s, 1}, {u"youth"_s, true}, {u"chapter"_s, 1}}, grown)
            .json.value(u"error")
            .toString(),
        u"teacher_only"_s);
    QCOMPARE(
        service
            .game(u"room_join"_s, {{u"room"_s, 1}, {u"youth"_s, false}, {u"chapter"_s, 1}}, grown)
            .json.value(u"cohort")
            .toString(),
        u"adult"_s);
    // The teacher flag is set when the account is made, through the fixture. It opens the youth
    // rooms to an adult while the age stays the same.
    const QByteArray teacher = adult(u"teacher"_s, true);
    QCOMPARE(
        service
            .game(u"room_join"_s, {{u"room"_s, 1}, {u"youth"_s, true}, {u"chapter"_s, 1}}, teacher)
            .json.value(u"cohort")
            .toString(),
        u"youth"_s);
}

// Catches a leaderboard that shows adults to children or the other way round.
void TestService::leaderboard_shows_the_viewers_cohort_only()
{
    const QByteArray young = service.account(u"kidboard"_s);
    QVERIFY(service
                .game(u"profile_save"_s,
                      {{u"birth_date"_s, QDate::currentDate().addYears(-12).toString(Qt::ISODate)}},
                      young)
                .json.value(u"ok")
                .toBool());
    const QByteArray grown = adult(u"adultboard"_s);
    // One right answer gives the adult a score, so there is something to show on the board.
    service.game(u"answer"_s,
                 {{u"question"_s, u"market:0"_s},
                  {u"answer"_s, u"İki elma, lütfen."_s},
                  {u"event_id"_s, ServiceFixture::event_id()}},
                 grown);
    // Fetches one board as one viewer sees it and keeps the names alone. They are compared by
    // their beginning, since the fixture is given a stem and not the whole name.
    auto names = [&](const QByteArray &t, const QString &action) {
        QStringList out;
        for (const QJsonValue &row : service.game(action, {}, t).json.value(u"rows").toArray())
            out << row.toObject().value(u"username").toString();
        return out;
    };
    // Both boards have to keep the cohorts apart, the one called global as well.
    for (const QString &action : {u"leaderboard"_s, u"global_leaderboard"_s}) {
        const QStringList seen_by_child = names(young, action);
        const QStringList seen_by_adult = names(grown, action);
        QVERIFY(std::none_of(seen_by_child.begin(), seen_by_child.end(),
                             [](const QString &n) { return n.startsWith(u"adultboard"); }));
        // The adult must find their own name. Without this check the adult's board could be empty
        // and the search for children in it would still succeed.
        QVERIFY(std::any_of(seen_by_adult.begin(), seen_by_adult.end(),
                            [](const QString &n) { return n.startsWith(u"adultboard"); }));
        QVERIFY(std::none_of(seen_by_adult.begin(), seen_by_adult.end(),
                             [](const QString &n) { return n.startsWith(u"kidboard"); }));
    }
    const QJsonObject row =
        service.game(u"leaderboard"_s, {}, grown).json.value(u"rows").toArray().at(0).toObject();
    // These are the fields a row must carry. The names are UTF-16 literals, wrapped in QStringView
    // because that is a type contains() accepts without making a QString.
    for (const char16_t *key : {u"rank", u"username", u"score", u"neighbourhoods_visited"})
        QVERIFY(row.contains(QStringView(key)));
}

// Catches a logout that leaves the token usable, and one that a GET can do (a link or an image
// on another page, sent with the visitor's cookie).
void TestService::logout_revokes_the_token()
{
    const QByteArray t = service.account(u"leaver"_s);
    QVERIFY(service.game(u"me"_s, {}, t).json.value(u"ok").toBool());
    // A GET with the session in a cookie, as a browser would send it for an image on another page.
    // The token argument stays empty, so the cookie is the only thing that identifies the player.
    const auto got = service.call(service.url(true, u"logout"_s), {}, false, {},
                                  {{"Cookie", "kolvey_session=" + t}});
    QCOMPARE(got.json.value(u"error").toString(), u"post_required"_s);
    // The refused GET must have left the session alive; checking the error alone would not show
    // that.
    QVERIFY(service.game(u"me"_s, {}, t).json.value(u"ok").toBool());
    const auto out = service.call(service.url(true, u"logout"_s), {}, true, t);
    QCOMPARE(out.json.value(u"ok"), QJsonValue(true));
    QCOMPARE(service.game(u"me"_s, {}, t).json.value(u"error").toString(), u"login_required"_s);
}

// Catches a session served from the service's memory of it after its end: the session is
// checked in the database once, then expires while still remembered.
void TestService::a_remembered_session_still_ends_at_its_expiry()
{
    const QByteArray t = service.account(u"lapsing"_s);
    // A second connection to the service's database. It can change the expiry without the service
    // knowing, which no HTTP action offers.
    Store db;
    QString error;
    QVERIFY2(db.open(service.database, &error), qPrintable(error));
    // In whole seconds, as the expiry is stored. Two seconds leave time for one request before the
    // end.
    const qint64 end = QDateTime::currentSecsSinceEpoch() + 2;
    // The row is found by the token's SHA-256 in hexadecimal, the form in which sessions are
    // stored. The change must come before the first "me": that request makes the service read the
    // session, and it should then remember the shortened end.
    db.run(u"UPDATE sessions SET expires_at = ? WHERE token_hash = ?"_s,
           {end,
            QString::fromLatin1(QCryptographicHash::hash(t, QCryptographicHash::Sha256).toHex())});
    QVERIFY(service.game(u"me"_s, {}, t).json.value(u"ok").toBool());
    // A little more than the two seconds, so the end has surely passed. qWait() keeps the event
    // loop running, which the service needs when it lives in this process.
    QTest::qWait(2100);
    QCOMPARE(service.game(u"me"_s, {}, t).json.value(u"error").toString(), u"login_required"_s);
}

// Catches an answer that tells which names exist, and unlimited password guessing.
void TestService::sign_in_refusals_are_generic_and_limited()
{
    // A random number in the name keeps a second run on the same database from meeting an existing
    // user or failed sign-ins counted earlier.
    const QString name =
        u"guarded"_s + QString::number(QRandomGenerator::global()->bounded(100000));
    service.add_user(name, u"right-password"_s);
    // Goes through call() because sign-in belongs to the account endpoint and needs no token.
    auto login = [&](const QString &n, const QString &p) {
        return service
            .call(service.url(true, u"login"_s),
                  QJsonDocument(QJsonObject{{u"username"_s, n}, {u"password"_s, p}}).toJson(), true)
            .json;
    };
    // A name that does not exist and, below, a wrong password for one that does must get the same
    // code, so the answer does not tell them apart.
    QCOMPARE(login(u"nobody-at-all"_s, u"x"_s).value(u"error").toString(), u"invalid_login"_s);
    QCOMPARE(login(name, u"wrong"_s).value(u"error").toString(), u"invalid_login"_s);
    QVERIFY(login(name.toUpper(), u"right-password"_s).value(u"ok").toBool()); // names ignore case
    // The wrong tries come after a good sign-in, so the limit is reached even if that success set
    // the count back to zero.
    for (int i = 0; i < 10; ++i)
        login(name, u"wrong"_s);
    // The limit is reached: even the right password is refused, with the same answer.
    QCOMPARE(login(name, u"right-password"_s).value(u"error").toString(), u"invalid_login"_s);
}

// Catches events that arrive together and are stored together spoiling one another: a refused
// event undoing the others, an answer given to the wrong request, an id sent twice at once
// counted twice.
void TestService::events_in_flight_together_keep_their_own_answers()
{
    const QByteArray t = adult(u"eda"_s);
    // Events 3 and 4 carry this id. They ask different questions, market:0 and market:1, so it
    // must be the id alone that marks the second as a repeat, whichever of them arrives first.
    const QString twice = ServiceFixture::event_id();
    QList<QJsonObject> events;
    // With i % 5 == 2 the events 2, 7, 12, 17 and 22 name a venue that does not exist: five
    // refusals spread among nineteen good events, so that a batch is likely to hold both kinds.
    for (int i = 0; i < 24; ++i) {
        const bool refused = i % 5 == 2;
        events << QJsonObject{
            {u"question"_s, refused ? u"moon:0"_s : u"market:"_s + QString::number(i % 3)},
            {u"answer"_s, u"yanlış"_s},
            {u"event_id"_s, i == 3 || i == 4 ? twice : ServiceFixture::event_id()}};
    }
    // Sized in advance, so each reply can be stored under the number of its event in whatever
    // order the replies come in.
    QList<QJsonObject> answers(events.size());
    int done = 0;
    QEventLoop loop;
    for (int i = 0; i < events.size(); ++i) { // all at once, on several connections
        // Posted through the network manager itself, because service.game() gives back a finished
        // answer and the requests would then follow one another.
        QNetworkRequest request(service.url(false, u"answer"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + t);
        QNetworkReply *reply = service.manager.post(
            request, QJsonDocument(events.at(i)).toJson(QJsonDocument::Compact));
        // reply and i are copied, as they are gone when the handler runs; the rest is used by
        // reference and lives until this function ends. The loop is the context object, so a reply
        // that finishes after the function has returned finds no handler to call.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, i] {
            reply->deleteLater();
            answers[i] = QJsonDocument::fromJson(reply->readAll()).object();
            if (++done == events.size())
                loop.quit();
        });
    }
    // Ends the wait after 30 seconds, so that a lost answer shows as a count that is too low and
    // not as a test that hangs.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(done, int(events.size()));
    // Of the nineteen good events one is the repeat, so eighteen should be counted.
    int counted = 0, repeated = 0;
    for (int i = 0; i < events.size(); ++i) {
        if (i % 5 == 2) {
            QCOMPARE(answers.at(i).value(u"error").toString(), u"invalid_question"_s);
            continue;
        }
        // A good event must succeed whatever became of its neighbours. If one refusal undid a
        // whole batch, this would fail for the events stored with it.
        QVERIFY2(answers.at(i).value(u"ok").toBool(),
                 qPrintable(answers.at(i).value(u"error").toString()));
        QCOMPARE(answers.at(i).value(u"correct").toBool(), false);
        answers.at(i).value(u"repeated").toBool() ? ++repeated : ++counted;
    }
    QCOMPARE(repeated, 1);
    // Compares the answers sent out with what was stored: the attempts of the three questions
    // together must equal the events reported as counted. An event confirmed but not stored, or
    // stored twice, makes the two differ.
    int attempts = 0;
    for (const QJsonValue &row : service.game(u"me"_s, {}, t).json.value(u"answers").toArray())
        attempts += row.toObject().value(u"attempts").toInt();
    QCOMPARE(attempts, counted);
}

// Catches a peer shown where an earlier report put it (a kept part of the presence answer not
// written again after a move or a turn), and a position outside the town passed on unclamped.
void TestService::peers_are_seen_where_they_last_reported()
{
    qint64 b_id = 0;
    const QByteArray a = adult(u"ada"_s, false, nullptr);
    const QByteArray b = adult(u"ben"_s, false, &b_id);
    // Rooms are shared by the whole run, so the tests that count peers use different numbers: 4
    // here, 2 and 3 in the other two.
    const QJsonObject join{{u"room"_s, 4}, {u"youth"_s, false}, {u"chapter"_s, 1}};
    QVERIFY(service.game(u"room_join"_s, join, a).json.value(u"ok").toBool());
    QVERIFY(service.game(u"room_join"_s, join, b).json.value(u"ok").toBool());
    // The watching player stands still and sends no direction, so whatever changes in the answers
    // comes from the other one.
    const QJsonObject here{{u"x"_s, 100}, {u"y"_s, 100}};
    // Joined but never reported: on nobody's list yet, rather than drawn in a corner.
    QCOMPARE(service.game(u"presence"_s, here, a).json.value(u"peers").toArray().size(), 0);
    // What one player reports, and where the other must then see them. The direction has no
    // expected values of its own because it has to come back unchanged.
    struct Step {
        double x, y, fx, fy, seen_x, seen_y;
    };
    // The second report repeats the first, the third moves by 1.5, the fourth only turns, and the
    // last changes everything, so each part of a kept answer must be renewed on its own. In the
    // fifth, x 5000 is pulled back to 1600 and y -3 to 0. The direction (-0.25, 0.5) is passed on
    // as sent, without being brought to length 1.
    const Step steps[] = {{400, 500, 1, 0, 400, 500},     {400, 500, 1, 0, 400, 500},
                          {401.5, 500, 1, 0, 401.5, 500}, {401.5, 500, -0.25, 0.5, 401.5, 500},
                          {5000, -3, 0, 1, 1600, 0},      {12, 34, 0, -1, 12, 34}};
    for (const Step &step : steps) {
        QVERIFY(
            service
                .game(u"presence"_s,
                      {{u"x"_s, step.x}, {u"y"_s, step.y}, {u"fx"_s, step.fx}, {u"fy"_s, step.fy}},
                      b)
                .json.value(u"ok")
                .toBool());
        // Asked right after the other's report was answered, so no delay is allowed before the new
        // place is seen.
        const QJsonArray peers =
            service.game(u"presence"_s, here, a).json.value(u"peers").toArray();
        QCOMPARE(peers.size(), 1);
        const QJsonObject peer = peers.at(0).toObject();
        // Checked as an integer: player ids are 64-bit numbers, and the id must be the one the
        // account was made with.
        QCOMPARE(peer.value(u"uid").toInteger(), b_id);
        QVERIFY(peer.value(u"username").toString().startsWith(u"ben"));
        QCOMPARE(peer.value(u"x").toDouble(), step.seen_x);
        QCOMPARE(peer.value(u"y").toDouble(), step.seen_y);
        QCOMPARE(peer.value(u"fx").toDouble(), step.fx);
        QCOMPARE(peer.value(u"fy").toDouble(), step.fy);
    }
}

// Catches a peer list kept for a room and cut wrongly for one viewer (the first, one in the
// middle, the last), a list not made again after someone leaves, and a player without a place
// drawn for the others.
void TestService::every_viewer_sees_the_room_but_themselves()
{
    // Tokens and ids grow together, so one index names the same player in both lists.
    QList<QByteArray> tokens;
    QList<qint64> ids;
    for (const QString &name : {u"cem"_s, u"dila"_s, u"ece"_s, u"fuat"_s}) {
        qint64 id = 0;
        tokens << adult(name, false, &id);
        ids << id;
    }
    const QJsonObject join{{u"room"_s, 2}, {u"youth"_s, false}, {u"chapter"_s, 1}};
    for (const QByteArray &t : tokens) {
        const auto joined = service.game(u"room_join"_s, join, t).json;
        // Prints the whole answer on failure, since "ok" alone would not tell which of the four
        // was refused or why.
        QVERIFY2(joined.value(u"ok").toBool(), QJsonDocument(joined).toJson().constData());
    }
    // Gives the ids in the order the service lists them. Asking is also reporting: the call places
    // the viewer, each at a different x, so a player on whom this is called becomes visible to the
    // others.
    const auto seen_by = [&](int viewer) {
        const QJsonObject answer =
            service.game(u"presence"_s, {{u"x"_s, 200 + viewer}, {u"y"_s, 300}}, tokens[viewer])
                .json;
        QList<qint64> out;
        for (const QJsonValue &p : answer.value(u"peers").toArray())
            out << p.toObject().value(u"uid").toInteger();
        return out;
    };
    // The last player never reports, so has no place; everyone else reports once first.
    for (int i = 0; i < 3; ++i)
        seen_by(i);
    // The lists are compared with their order, and peers are expected by ascending id, hence the
    // sort. For placed ids 5, 6 and 7 the first viewer must see 6 and 7, the middle one 5 and 7,
    // the last 5 and 6.
    QList<qint64> placed = ids.first(3);
    std::sort(placed.begin(), placed.end());
    // The second round asks again when nobody has joined or left, which is when a kept list is
    // most likely to be used.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            QList<qint64> others = placed;
            others.removeOne(ids[i]);
            QCOMPARE(seen_by(i), others);
        }
    }
    // The middle player goes. The two who stay must then see each other and no one else.
    QVERIFY(service.game(u"room_leave"_s, {}, tokens[1]).json.value(u"ok").toBool());
    QList<qint64> left = placed;
    left.removeOne(ids[1]);
    for (int i : {0, 2}) {
        QList<qint64> others = left;
        others.removeOne(ids[i]);
        QCOMPARE(seen_by(i), others);
    }
}

// Catches requests between rooms, friendships that do not form, and a repeated chat nonce
// delivered twice.
void TestService::friends_and_text_chat_between_two_players()
{
    qint64 a_id = 0, b_id = 0;
    const QByteArray a = adult(u"amy"_s, false, &a_id);
    const QByteArray b = adult(u"bob"_s, false, &b_id);
    const QJsonObject join{{u"room"_s, 3}, {u"youth"_s, false}, {u"chapter"_s, 1}};
    QVERIFY(service.game(u"room_join"_s, join, a).json.value(u"ok").toBool());
    QVERIFY(service.game(u"room_join"_s, join, b).json.value(u"ok").toBool());
    // Both players use this one place, so distance plays no part in what they may ask of each
    // other.
    const QJsonObject at{{u"x"_s, 400}, {u"y"_s, 500}, {u"fx"_s, 1}, {u"fy"_s, 0}};
    // The second player reports first, because someone without a place is on nobody's list and the
    // first would see no peer.
    service.game(u"presence"_s, at, b);
    const auto seen = service.game(u"presence"_s, at, a).json;
    QCOMPARE(seen.value(u"peers").toArray().size(), 1);
    QCOMPARE(seen.value(u"peers").toArray().at(0).toObject().value(u"uid").toInteger(), b_id);

    // The target is sent as text here and as a number in the later requests; both forms must be
    // understood.
    QVERIFY(service
                .game(u"social_request"_s,
                      {{u"target"_s, QString::number(b_id)}, {u"kind"_s, u"friend"_s}}, a)
                .json.value(u"ok")
                .toBool());
    // Requests have no action of their own for fetching: they come with the presence answer, as do
    // the friends, notices and channels used below.
    const QJsonArray requests =
        service.game(u"presence"_s, at, b).json.value(u"requests").toArray();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).toObject().value(u"kind").toString(), u"friend"_s);
    // The reply names the request by the id just received, and comes from the player who was
    // asked.
    QVERIFY(service
                .game(u"social_reply"_s,
                      {{u"id"_s, requests.at(0).toObject().value(u"id")}, {u"accept"_s, true}}, b)
                .json.value(u"ok")
                .toBool());
    // The asker learns of the friendship in two ways: the friends list shows the other online, as
    // a number and not a boolean, and a notice tells that the request was accepted.
    const auto after = service.game(u"presence"_s, at, a).json;
    QCOMPARE(after.value(u"friends").toArray().at(0).toObject().value(u"online").toInt(), 1);
    QCOMPARE(after.value(u"notices").toArray().at(0).toObject().value(u"kind").toString(),
             u"friend_accepted"_s);
    // Asking a friend again is no error. The answer says that the friendship exists, so the client
    // need not wait for a reply that will not come.
    QCOMPARE(service.game(u"social_request"_s, {{u"target"_s, b_id}, {u"kind"_s, u"friend"_s}}, a)
                 .json.value(u"already_friends"),
             QJsonValue(true));

    service.game(u"social_request"_s, {{u"target"_s, b_id}, {u"kind"_s, u"text"_s}}, a);
    // Read from the first place in the list, which requires that the friend request answered above
    // is no longer in it.
    const QJsonValue text_request = service.game(u"presence"_s, at, b)
                                        .json.value(u"requests")
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value(u"id");
    service.game(u"social_reply"_s, {{u"id"_s, text_request}, {u"accept"_s, true}}, b);
    // The chat opens when the other player accepts. Each side sees its partner under "peer", here
    // the second player.
    const QJsonArray channels =
        service.game(u"presence"_s, at, a).json.value(u"channels").toArray();
    QCOMPARE(channels.size(), 1);
    const QString channel = channels.at(0).toObject().value(u"id").toString();
    QCOMPARE(channels.at(0).toObject().value(u"peer").toInteger(), b_id);
    // One nonce for two sends, as when a client repeats a message whose answer got lost. Both
    // calls must succeed and one message must result.
    const QString nonce = ServiceFixture::event_id();
    for (int i = 0; i < 2; ++i)
        QVERIFY(service
                    .game(u"text_exchange"_s,
                          {{u"channel"_s, channel},
                           {u"text"_s, u"  merhaba  "_s},
                           {u"after"_s, 0},
                           {u"nonce"_s, nonce}},
                          a)
                    .json.value(u"ok")
                    .toBool());
    // An empty text sends nothing and just fetches; after 0 asks for the messages from the
    // beginning. No nonce is needed for that.
    const QJsonArray messages =
        service
            .game(u"text_exchange"_s,
                  {{u"channel"_s, channel}, {u"text"_s, u""_s}, {u"after"_s, 0}}, b)
            .json.value(u"messages")
            .toArray();
    QCOMPARE(messages.size(), 1);
    // The blanks at both ends must survive, so the service may not tidy up what a player wrote.
    QCOMPARE(messages.at(0).toObject().value(u"text").toString(), u"  merhaba  "_s);
    QCOMPARE(messages.at(0).toObject().value(u"sender").toInteger(), a_id);

    // A chat opened again between the same two players shows what they wrote before (the live
    // channel is gone after a restart of a one-process service; the messages are stored).
    service.game(u"channel_end"_s, {{u"channel"_s, channel}}, b);
    // This time the second player asks and the first accepts, so the history has to belong to the
    // pair and not to whoever opened the chat.
    service.game(u"social_request"_s, {{u"target"_s, a_id}, {u"kind"_s, u"text"_s}}, b);
    service.game(u"social_reply"_s,
                 {{u"id"_s, service.game(u"presence"_s, at, a)
                                .json.value(u"requests")
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(u"id")},
                  {u"accept"_s, true}},
                 a);
    const QString reopened = service.game(u"presence"_s, at, b)
                                 .json.value(u"channels")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(u"id")
                                 .toString();
    // A new id, so requests that still carry the ended channel cannot write into the new one.
    QVERIFY(!reopened.isEmpty() && reopened != channel);
    const QJsonArray history =
        service
            .game(u"text_exchange"_s,
                  {{u"channel"_s, reopened}, {u"text"_s, u""_s}, {u"after"_s, 0}}, b)
            .json.value(u"messages")
            .toArray();
    // The arrays are compared whole, so each message must come back with the same fields and
    // values as before, not just the same text.
    QCOMPARE(history, messages);

    // A report keeps the pair's chat with it for the staff.
    QVERIFY(service.game(u"report"_s, {{u"target"_s, a_id}, {u"reason"_s, u"rude"_s}}, b)
                .json.value(u"ok")
                .toBool());
    {
        // Read straight from the database, because what a report kept is meant for the staff and
        // the player's answers do not carry it. The block closes this second connection before the
        // test goes on.
        Store store;
        QString error;
        QVERIFY2(store.open(service.database, &error), qPrintable(error));
        QList<ReportRow> reports = store.reports(true);
        // Other tests report other players in the same database.
        reports.removeIf([&](const ReportRow &r) { return r.target != a_id; });
        QCOMPARE(reports.size(), 1);
        // The messages are fetched by the report's id and not by the players, so it is the copy
        // belonging to this report that is checked, with its sender and its blanks.
        const QList<MessageRow> kept = store.report_messages(reports.at(0).id);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.at(0).text, u"  merhaba  "_s);
        QCOMPARE(kept.at(0).sender, a_id);
    }

    // A block ends the channel and hides the players from each other.
    QVERIFY(service.game(u"block"_s, {{u"target"_s, b_id}, {u"reason"_s, u"x"_s}}, a)
                .json.value(u"ok")
                .toBool());
    // The other player is still in the room and has a place, so the empty list comes from the
    // block alone.
    const auto blocked = service.game(u"presence"_s, at, a).json;
    QCOMPARE(blocked.value(u"channels").toArray().size(), 0);
    QCOMPARE(blocked.value(u"peers").toArray().size(), 0);
    // Asked by the player who was blocked, while the check above was made as the one who blocked:
    // the block works in both directions.
    QCOMPARE(service.game(u"social_request"_s, {{u"target"_s, a_id}, {u"kind"_s, u"voice"_s}}, b)
                 .json.value(u"error")
                 .toString(),
             u"blocked"_s);
    QVERIFY(service.game(u"room_leave"_s, {{u"leave"_s, true}}, a).json.value(u"ok").toBool());
    service.game(u"room_leave"_s, {{u"leave"_s, true}}, b);
}

// Catches a file server that lets a path climb out of its folder.
void TestService::static_files_are_served_and_kept_inside_their_folder()
{
    // A file that must be found, asked for first. Without it a server that answered 404 to
    // everything would pass the rest of the test.
    const auto served =
        service.call(QUrl(QStringLiteral("http://127.0.0.1:%1/kolvey/modules/module_catalog.json")
                              .arg(service.port)),
                     {}, false);
    QCOMPARE(served.status, 200);
    QVERIFY(served.json.contains(u"es-tr"));
    // Climbing out with plain dots, the same with the dots percent-encoded, a hidden file, and a
    // path outside the served prefix. The encoded form catches a check made before the path is
    // decoded.
    for (const QString &path : {u"/kolvey/../etc/passwd"_s, u"/kolvey/%2e%2e/%2e%2e/etc/passwd"_s,
                                u"/kolvey/.hidden"_s, u"/etc/passwd"_s}) {
        const auto a = service.call(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service.port) + path), {}, false);
        // The same 404 for each path: the answer does not say whether something exists there.
        QVERIFY2(a.status == 404, qPrintable(path));
    }
}

namespace {

// Sends the bytes exactly as given, which an HTTP client would not do with broken ones, and
// returns what came back. The result is empty when no connection comes about within 3 seconds or
// nothing is answered.
QByteArray raw_exchange(quint16 port, const QByteArray &request, int wait_ms = 3000)
{
    // Waits by running the event loop: the service may be running in this very thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return {};
    socket.write(request);
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            // Stops early when a head has arrived and the text ends in a brace, the end of a JSON
            // body, or when the service has closed the connection. Otherwise the wait lasts its
            // full time, which is why callers expecting silence pass a short one.
            return (got.contains("\r\n\r\n") && got.endsWith("}")) ||
                   socket.state() != QAbstractSocket::ConnectedState;
        },
        wait_ms);
    // One more read, for bytes that came in after the last look at the socket.
    return got + socket.readAll();
}

} // namespace

// Catches a body limit that is not enforced (memory grows with what a client sends) and a parser
// that dies on garbage.
void TestService::oversized_and_broken_requests_get_answers_and_no_crash()
{
    // Promises 10,000,000 bytes and sends 200,000. The refusal has to come from the stated length
    // or the part received, since the rest never arrives and a service waiting for it would give
    // no answer.
    const QByteArray big =
        "POST /kolvey/api/index.php?action=presence&pair=es-tr HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/json\r\nContent-Length: 10000000\r\n\r\n" +
        QByteArray(200000, 'a');
    const QByteArray refused = raw_exchange(service.port, big);
    QVERIFY2(refused.contains("too_large"), refused.constData());
    // Control bytes, a request line of one word, a negative length, and 20,000 bytes without a
    // line end. What is answered is not checked, and half a second each is enough, as some may get
    // no answer.
    for (const QByteArray &garbage :
         {QByteArray("\x01\x02\x03\r\n\r\n"), QByteArray("GET\r\n\r\n"),
          QByteArray("POST /api/index.php?action=login HTTP/1.1\r\nContent-Length: -5\r\n\r\n"),
          QByteArray(20000, 'G')})
        raw_exchange(service.port, garbage, 500);
    // An ordinary request afterwards is the real check: the service must still run and know its
    // sessions.
    QVERIFY(service.game(u"me"_s, {}, token).json.value(u"ok").toBool());
}

// Catches the crash of writing a deferred answer to a socket whose client has gone.
void TestService::a_client_that_leaves_before_its_answer_does_no_harm()
{
    for (int i = 0; i < 5; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                                3000));
        // Sign-in is used because it needs no token and the request is complete and well formed,
        // so the service starts work on it.
        const QByteArray body = R"({"username":"nobody","password":"x"})";
        socket.write("POST /api/index.php?action=login HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        (void)QTest::qWaitFor([&] { return socket.bytesToWrite() == 0; }, 1000);
        // abort() closes at once without waiting for an answer. Five rounds give the timing
        // several chances to hit the moment of writing.
        socket.abort();
    }
    // Gives the service time to finish the five answers. The event loop runs meanwhile, which a
    // service in this thread needs to get that far.
    QTest::qWait(300);
    QVERIFY(service.game(u"me"_s, {}, token).json.value(u"ok").toBool());
}

// Catches a front that answers pipelined requests out of order or drops the second one, keeps a
// connection its client asked to close, or leaves a client waiting for "100 Continue".
void TestService::connections_follow_http_1_1_data()
{
    // The status codes are listed in the order they must arrive on one connection, and "closed"
    // tells whether the service must hang up afterwards.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArrayList>("statuses");
    QTest::addColumn<bool>("closed");
    // Ends without the blank line, so a row can add headers of its own; the row then has to close
    // the head itself. The other request below is complete as it stands.
    const QByteArray me = "GET /kolvey/api/index.php?action=me&pair=es-tr HTTP/1.1\r\nHost: x\r\n"
                          "Authorization: Bearer " +
                          token + "\r\n";
    const QByteArray missing = "GET /kolvey/nothing-here HTTP/1.1\r\nHost: x\r\n\r\n";
    // Three requests in one write. The 404 in the middle makes a change of order visible, which
    // three equal answers would hide.
    QTest::newRow("pipelined, in order") << me + "\r\n" + missing + me + "\r\n"
                                         << QByteArrayList{"200", "404", "200"} << false;
    // The request itself succeeds; what is asked for is the end of the connection after the
    // answer, so both columns matter here.
    QTest::newRow("close asked") << me + "Connection: close\r\n\r\n"
                                 << QByteArrayList{"200"} << true;
    // In HTTP/1.0 a connection ends after the answer unless the client asks otherwise. The text is
    // copied first because replace() changes the array it is called on.
    QTest::newRow("HTTP/1.0") << QByteArray(missing).replace("HTTP/1.1", "HTTP/1.0")
                              << QByteArrayList{"404"} << true;
    // A body without a stated length is refused with 411, Length Required. As its end is not
    // worked out, the service cannot tell where a next request would begin, and so the connection
    // closes.
    QTest::newRow("chunked body")
        << QByteArray("POST /api/index.php?action=login HTTP/1.1\r\nHost: x\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
        << QByteArrayList{"411"} << true;
    // The two bytes of body are held back until the 100 has come. They are "[]", an array where an
    // object is needed, hence the 400. The connection stays open because the framing was in order
    // and only the content was refused.
    QTest::newRow("expecting continue")
        << QByteArray("POST /api/index.php?action=login HTTP/1.1\r\nHost: x\r\n"
                      "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n")
        << QByteArrayList{"100", "400"} << false;
    // Framing a proxy could read differently: the body's length twice, a space before a colon,
    // a folded header line.
    QTest::newRow("length given twice")
        << QByteArray("POST /api/index.php?action=login HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: 2\r\nContent-Length: 40\r\n\r\n[]")
        << QByteArrayList{"400"} << true;
    // Also a 400, but one about framing: where the body ends is open to doubt, so the connection
    // may not be used again.
    QTest::newRow("space before the colon")
        << QByteArray("POST /api/index.php?action=login HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length : 2\r\n\r\n[]")
        << QByteArrayList{"400"} << true;
    // A line that begins with a blank continues the header before it in the old folding style; the
    // service refuses it even though this request has no body.
    QTest::newRow("folded header") << QByteArray("GET /kolvey/nothing-here HTTP/1.1\r\nHost: x\r\n"
                                                 " folded: on\r\n\r\n")
                                   << QByteArrayList{"400"} << true;
    // The target's query read as a URL's: names and values percent-decoded, the first of a
    // repeated name, a fragment left out.
    const auto asking = [&](const QByteArray &target) -> QByteArray {
        return "GET " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
               "\r\n\r\n";
    };
    // Decodes to action=me and pair=es-tr, so it must be answered like the plain form. Names need
    // decoding as much as values do.
    QTest::newRow("encoded name and value")
        << asking("/kolvey/api/index.php?%61ction=m%65&pair=es%2Dtr") << QByteArrayList{"200"}
        << false;
    // This row and the next belong together: me before fly gives 200, fly before me gives 404. One
    // row alone could also pass if the service took the last value or searched for a usable one.
    QTest::newRow("repeated name, first one")
        << asking("/kolvey/api/index.php?action=me&action=fly&pair=es-tr") << QByteArrayList{"200"}
        << false;
    QTest::newRow("repeated name, first one unknown")
        << asking("/kolvey/api/index.php?action=fly&action=me&pair=es-tr") << QByteArrayList{"404"}
        << false;
    // With the fragment left in, the pair would read "es-tr#top" and be unknown.
    QTest::newRow("fragment") << asking("/kolvey/api/index.php?action=me&pair=es-tr#top")
                              << QByteArrayList{"200"} << false;
    // No action at all is answered like an unknown one, and the connection stays usable.
    QTest::newRow("no query") << asking("/kolvey/api/index.php") << QByteArrayList{"404"} << false;
}

void TestService::connections_follow_http_1_1()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArrayList, statuses);
    QFETCH(bool, closed);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, service.port);
    QVERIFY(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
    socket.write(request);
    QByteArray got;
    // Waits until at least count status lines have come and the text ends where an answer may end:
    // at a brace for a JSON body, or at a blank line for one without a body, such as the 100. The
    // text gathers over several calls, so count is the total since the start.
    const auto answered = [&](qsizetype count) {
        return QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                return got.count("HTTP/1.1 ") >= count &&
                       (got.endsWith("}") || got.endsWith("\r\n\r\n"));
            },
            3000);
    };
    // Waiting here checks that the service asks for the body by itself. Sending the body at once
    // would hide a service that stays silent.
    if (statuses.first() == "100") {
        QVERIFY2(answered(1), got.constData());
        socket.write("[]"); // the body, sent once the service asked for it
    }
    QVERIFY2(answered(statuses.size()), got.constData());
    QByteArrayList seen;
    // Takes the three digits after each "HTTP/1.1 ", which is 9 characters long. The answer to an
    // HTTP/1.0 request must start in the same way to be found.
    for (qsizetype at = got.indexOf("HTTP/1.1 "); at >= 0; at = got.indexOf("HTTP/1.1 ", at + 1))
        seen << got.mid(at + 9, 3);
    QCOMPARE(seen, statuses);
    // A connection that must close gets up to 3 seconds to do so. One that must stay open is
    // watched for 300 milliseconds, and the wait is then expected to run out.
    const bool gone = QTest::qWaitFor(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, closed ? 3000 : 300);
    QCOMPARE(gone, closed);
}

// 10,000 requests made by a seeded generator from mutated fields of every action: each answer
// must be a JSON object, each refusal carry an "error", and the service must stay up.
void TestService::seeded_fuzzer_gets_only_json_errors()
{
    // The seed is constant, so the actions, fields and values drawn here repeat from run to run
    // and a failure can be looked into again. Event ids come from the fixture and not from this
    // generator.
    QRandomGenerator random(20261230);
    // Includes one name that is no action. Logout is left out, because it would end the shared
    // session and turn the later requests into sign-in refusals.
    const QStringList actions = {u"me"_s,
                                 u"answer"_s,
                                 u"word_answer"_s,
                                 u"word_reset"_s,
                                 u"quest_event"_s,
                                 u"begin_round"_s,
                                 u"profile_save"_s,
                                 u"leaderboard"_s,
                                 u"global_leaderboard"_s,
                                 u"room_join"_s,
                                 u"room_leave"_s,
                                 u"presence"_s,
                                 u"social_request"_s,
                                 u"social_reply"_s,
                                 u"notices_ack"_s,
                                 u"text_exchange"_s,
                                 u"voice_exchange"_s,
                                 u"channel_end"_s,
                                 u"block"_s,
                                 u"friend_remove"_s,
                                 u"report"_s,
                                 u"social_profile"_s,
                                 u"login"_s,
                                 u"x"_s};
    // Real field names from several actions, mixed freely, so a field may turn up with a good
    // name, an unfitting type and an action that does not expect it.
    const QStringList keys = {
        u"question"_s, u"answer"_s, u"event_id"_s, u"round_id"_s, u"word"_s,   u"choice"_s,
        u"hint"_s,     u"quest"_s,  u"event"_s,    u"object"_s,   u"avatar"_s, u"birth_date"_s,
        u"chapter"_s,  u"x"_s,      u"y"_s,        u"fx"_s,       u"fy"_s,     u"room"_s,
        u"youth"_s,    u"target"_s, u"kind"_s,     u"id"_s,       u"accept"_s, u"ids"_s,
        u"channel"_s,  u"text"_s,   u"after"_s,    u"nonce"_s,    u"reason"_s, u"username"_s,
        u"password"_s};
    // Draws one of twelve kinds of value: null, numbers of awkward size, text, nested values, and
    // some that are valid. Without the valid ones the requests would end at the first check and
    // the code behind it would not be reached.
    auto value = [&]() -> QJsonValue {
        switch (random.bounded(12)) {
        case 0:
            return QJsonValue::Null;
        case 1:
            return random.bounded(2) == 1;
        case 2:
            // Covers the whole range of a signed 32-bit integer, from -2147483648 to 2147483647,
            // with negative ids among them.
            return double(qint64(random.generate()) - 2147483648LL);
        case 3:
            // Can be far beyond what a 64-bit integer holds, so a handler converting it without a
            // check of range would be caught.
            return random.generateDouble() * 1e300;
        case 4:
            return -0.5;
        case 5:
            // Up to 399 copies of one character between U+0020 and U+301E. No surrogates lie in
            // that range, so the text can be written as UTF-8 whatever is drawn. A length of 0
            // gives the empty string.
            return QString(int(random.bounded(400)),
                           QChar(char16_t(0x20 + random.bounded(0x2fff))));
        case 6:
            return QJsonArray{1, u"a"_s, QJsonObject{}};
        case 7:
            return QJsonObject{{u"a"_s, 1}};
        case 8:
            return ServiceFixture::event_id();
        case 9:
            return u"market:0"_s;
        case 10:
            return u"apples"_s;
        default:
            // Small whole numbers, which can be good rooms, chapters, figures and coordinates.
            return double(random.bounded(50));
        }
    };
    int answered = 0;
    for (int i = 0; i < 10000; ++i) {
        const QString action = actions.at(random.bounded(int(actions.size())));
        QByteArray body;
        // Three draws in ten make a body that is no JSON object: an array, an object cut short, or
        // up to 63 copies of one byte. The other seven make an object.
        switch (random.bounded(10)) {
        case 0:
            body = QByteArray("[1]");
            break;
        case 1:
            body = QByteArray("{\"a\":");
            break;
        case 2:
            body = QByteArray(int(random.bounded(64)), char(random.bounded(256)));
            break;
        default: {
            QJsonObject o;
            const int n = int(random.bounded(6));
            // Up to five fields. A name drawn twice replaces its earlier value, so the object may
            // hold fewer.
            for (int k = 0; k < n; ++k)
                o.insert(keys.at(random.bounded(int(keys.size()))), value());
            body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
        }
        // Sign-in goes to its own endpoint, where it is understood. One in twenty of the others is
        // sent there too, where it does not belong.
        const bool account = action == u"login" || random.bounded(20) == 0;
        // One request in thirty names an unknown pair, one in four is not a POST even though it
        // may have a body, and one in ten carries a token that belongs to no session.
        const auto a = service.call(
            service.url(account, action, random.bounded(30) == 0 ? u"xx"_s : u"es-tr"_s), body,
            random.bounded(4) != 0, random.bounded(10) == 0 ? QByteArray("f00") : token);
        // Action and body are printed on failure, which is what is needed to send the same request
        // by hand.
        QVERIFY2(a.parsed, qPrintable(action + u' ' + QString::fromUtf8(body)));
        // toBool() would take an absent "ok" for a refusal, so its type is checked first.
        QVERIFY(a.json.value(u"ok").isBool());
        if (!a.json.value(u"ok").toBool())
            QVERIFY2(a.json.value(u"error").isString(), qPrintable(action));
        ++answered;
    }
    QCOMPARE(answered, 10000);
    QVERIFY(service.game(u"me"_s, {}, token).json.value(u"ok").toBool());
}

// Catches a published catalog or update manifest that the game's checks would refuse: digests
// and sizes must be those of the files, the URLs exactly the service's.
void TestService::admin_publishes_files_the_game_accepts()
{
    // The admin tool is found by the path of the service binary. With the service running in this
    // process there is no such path, and the test is skipped and not failed.
    if (service.binary.isEmpty())
        QSKIP("runs the admin tool beside the service binary");
    // Both programs lie in the same folder, so exchanging the name in the path is enough to find
    // the second.
    const QString admin = QString(service.binary).replace(u"kolvey-service"_s, u"kolvey-admin"_s);
    QTemporaryDir out;
    const QString pack = out.filePath(u"es-tr.rcc"_s), apk = out.filePath(u"game.apk"_s);
    for (const QString &file : {pack, apk}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file's own path is appended to the filler, so pack and APK have different digests
        // and a mix-up of the two would show.
        f.write(QByteArray(5000, 'k') + file.toUtf8());
    }
    const QString files = out.filePath(u"public"_s);
    // The output folder is not made beforehand, so the tool has to create it and the folders
    // inside. The second command must then add to what the first has published.
    QCOMPARE(QProcess::execute(admin, {u"publish-pack"_s, files, pack}), 0);
    // The version code is given as text on the command line and must appear as a number in the
    // manifest.
    QCOMPARE(QProcess::execute(admin, {u"publish-apk"_s, files, apk, u"42"_s, u"1.4.2"_s}), 0);
    // A file that cannot be opened reads as empty. Its digest or content then differs from the
    // expected one, and the comparison fails.
    auto read = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    auto sha = [&](const QString &path) {
        return QString::fromLatin1(
            QCryptographicHash::hash(read(path), QCryptographicHash::Sha256).toHex());
    };
    const QJsonObject entry =
        QJsonDocument::fromJson(read(files + u"/kolvey/modules/module_catalog.json"_s))
            .object()
            .value(u"es-tr")
            .toObject();
    // The digest is compared with the published copy and with the source. The first shows that the
    // catalog describes what is downloaded, the second that the copy is faithful.
    QCOMPARE(entry.value(u"sha256").toString(), sha(files + u"/kolvey/modules/es-tr.rcc"_s));
    QCOMPARE(entry.value(u"sha256").toString(), sha(pack));
    QCOMPARE(entry.value(u"bytes").toInteger(), QFileInfo(pack).size());
    // Written out in full and not put together from parts, so a change of host, folder or file
    // name in the tool is noticed here.
    QCOMPARE(entry.value(u"url").toString(), u"https://kolvey.app/kolvey/modules/es-tr.rcc"_s);
    // The update manifest is a separate file named after the pair. It says which build to fetch,
    // while the catalog above lists the language pack.
    const QJsonObject manifest =
        QJsonDocument::fromJson(read(files + u"/kolvey/version-es-tr.json"_s)).object();
    QCOMPARE(manifest.value(u"game").toString(), u"kolvey"_s);
    const QJsonObject android = manifest.value(u"android").toObject();
    QCOMPARE(android.value(u"available"), QJsonValue(true));
    QCOMPARE(android.value(u"version_code").toInt(), 42);
    QCOMPARE(android.value(u"version_name").toString(), u"1.4.2"_s);
    QCOMPARE(android.value(u"bytes").toInteger(), QFileInfo(apk).size());
    QCOMPARE(android.value(u"sha256").toString(), sha(apk));
    QCOMPARE(android.value(u"package").toString(), u"app.kolvey.game"_s);
    QCOMPARE(android.value(u"apk_url").toString(),
             u"https://kolvey.app/kolvey/downloads/Kolvey-es-tr-Android.apk"_s);
    // The APK is published under a name of its own, whatever the source was called, and must have
    // the same bytes as the source. The URL checked above ends in this same path.
    QCOMPARE(read(files + u"/kolvey/downloads/Kolvey-es-tr-Android.apk"_s), read(apk));
}

// Makes a main() with a QCoreApplication: the event loop and the network work, and no display is
// needed, so the tests can run on a machine without a screen.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
