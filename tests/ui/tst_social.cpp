// The lobby and the social panel of a running root screen against the real game service,
// started in this process on a loopback port: joining, the room alternatives, requests, the
// bell, the text chat, and what the root screen does with every change of the social state.

#include "root_fixture.h"

#include "app/account_screen.h"
#include "app/age_gate.h"
#include "app/avatar_choice.h"
#include "app/chat_history.h"
#include "app/lobby_screen.h"
#include "content/avatars.h"
#include "content/content.h"
#include "fixture_server.h"
#include "online/account_client.h"
#include "online/outside_text.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "widgets/notification_bell.h"
#include "widgets/switch_button.h"

#include "service.h"
#include "store.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>

#if defined(Q_OS_LINUX)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

struct Online {
    QTemporaryDir dir;
    std::unique_ptr<Service> service;
    quint16 port = 0;

    bool start(int capacity = 20)
    {
        service = std::make_unique<Service>();
        ServiceOptions options;
        options.database = QStringLiteral("sqlite:") + dir.filePath(u"kolvey.db"_qs);
        options.hash_memory_kib = 1024;
        options.hash_time = 1;
        options.room_capacity = capacity;
        QString error;
        if (!service->start(options, &error)) {
            qWarning() << error;
            return false;
        }
        port = service->port();
        service->add_user(u"ana"_qs, u"secreto-1"_qs, false, u"1990-05-01"_qs);
        service->add_user(u"bora"_qs, u"secreto-2"_qs, false, u"1990-05-01"_qs);
        return true;
    }

    bool sign_in(AccountClient &client, const QString &name, const QString &password)
    {
        client.enabled = true;
        client.qa_mode = true;
        client.timeout_ms = 5000;
        client.set_origin(QStringLiteral("http://127.0.0.1:%1").arg(port));
        return QCoro::waitFor(client.login(name, password)).value(u"ok").toBool();
    }
};

// The other player: a bare account and social client with a town of its own.
struct Other {
    QTemporaryDir dir;
    AccountClient account;
    TownV2 town;
    SocialClient social{&account, &town};
    Other() { account.storage = dir.path(); }
};

// The root screen in Turkish, the interface language the texts below are written in.
struct TurkishRoot : RootFixture {
    TurkishRoot()
    {
        session().set_language(QStringLiteral("tr"));
        root->build_ui();
        settle();
    }
};

// The root screen signed in as "ana" with the online row built.
bool sign_in_root(RootFixture &f, Online &online)
{
    if (!online.sign_in(*f.root->account, u"ana"_qs, u"secreto-1"_qs))
        return false;
    f.root->build_ui();
    f.settle();
    return true;
}

// Past the birth date and the avatar a new account on this device opens with, to the lobby.
bool through_the_first_screens(RootFixture &f, const QString &birth_date)
{
    AgeGate &gate = *f.root->age_gate;
    if (gate.required) {
        gate.submit_birth_date(birth_date);
        if (!QTest::qWaitFor([&] { return !gate.required; }, 5000)) // the service's answer
            return false;
    }
    AvatarChoice &choice = *f.root->avatar_choice;
    int avatar = 0;
    while (!Avatars::allowed(avatar, f.profile().declared_age) && avatar < 100)
        ++avatar;
    choice.choose_avatar(avatar);
    if (!QTest::qWaitFor([&] { return !choice.choosing_avatar; }, 5000))
        return false;
    f.settle();
    return f.root->show_tab(Tab::LOBBY);
}

// The root signed in as "ana" and the other player "bora", both in room 1 of the first
// district, as the root has seen it after one poll.
bool in_room_with_bora(RootFixture &f, Online &online, Other &bora)
{
    return online.start() && sign_in_root(f, online) &&
           online.sign_in(bora.account, u"bora"_qs, u"secreto-2"_qs) &&
           QCoro::waitFor(f.root->social->join(1, false, 1)).value(u"ok").toBool() &&
           QCoro::waitFor(bora.social.join(1, false, 1)).value(u"ok").toBool() &&
           (QCoro::waitFor(f.root->social->poll()), true);
}

QAbstractButton *press(RootFixture &f, const QString &caption)
{
    QAbstractButton *b = button_with(f.stage, caption);
    if (b)
        b->click();
    RootFixture::settle();
    return b;
}

// Whether a line or button shows `before`, the name (whole, or cut to a start of it and "…")
// and then `after`, with the whole name on hover.
bool shows_name(Stage &stage, const QString &before, const QString &name, const QString &after)
{
    const auto fits = [&](const QString &text) {
        if (!text.startsWith(before) || !text.contains(after))
            return false;
        const QString head = text.mid(before.size(), text.lastIndexOf(after) - before.size());
        return head == name || (head.endsWith(u'…') && name.startsWith(head.chopped(1)));
    };
    for (QGraphicsItem *item : stage.stage_scene()->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->isVisible() || !proxy->widget())
            continue;
        for (QWidget *w : proxy->widget()->findChildren<QWidget *>()) {
            // The tooltip of a name that looks like markup holds its escaped form.
            if (w->toolTip() != name && w->toolTip() != Qt::convertFromPlainText(name))
                continue;
            const auto *l = qobject_cast<QLabel *>(w);
            const auto *b = qobject_cast<QAbstractButton *>(w);
            if ((l && fits(l->text())) || (b && fits(caption_of(b))))
                return true;
        }
    }
    return false;
}

// Tells whether a file has been opened since the watch began: a label that took a name for
// markup would open the picture the name points at.
struct OpenWatch {
#if defined(Q_OS_LINUX)
    int fd = -1;
    explicit OpenWatch(const QString &path)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        ::close(fd);
    }
    bool opened() const
    {
        char events[4096];
        return ::read(fd, events, sizeof events) > 0;
    }
#else
    explicit OpenWatch(const QString &) {}
    bool opened() const
    {
        return false;
    }
#endif
};

// The chat history's markup: its text reads as the history's lines, and the only formatting in
// it is our links, each around a word of the course's glossary and pointing at that word.
void expect_only_word_links(const ChatHistory &history)
{
    const QMap<QString, QString> glossary = Content::vocabulary(u"tr"_qs);
    QTextDocument document;
    document.setHtml(history.view()->text());
    // Zero-width spaces let long runs without spaces wrap; they are not part of the text.
    QCOMPARE(document.toPlainText().remove(QChar(0x200B)), history.toPlainText());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            const QTextCharFormat format = piece.charFormat();
            QVERIFY2(!format.isImageFormat(), qPrintable(piece.text()));
            QVERIFY2(format.fontWeight() <= QFont::Normal && !format.fontItalic(),
                     qPrintable(piece.text()));
            if (format.isAnchor()) {
                QVERIFY2(glossary.contains(format.anchorHref()), qPrintable(format.anchorHref()));
                QCOMPARE(Content::normalize(piece.text()), format.anchorHref());
                QVERIFY(format.fontUnderline());
            } else {
                QVERIFY2(!format.fontUnderline(), qPrintable(piece.text()));
            }
        }
}

// Every label on the stage shows its text as it is (the chat history holds only our own links
// around it), and every control lies inside the panel or row it was placed in.
void expect_plain_and_inside(Stage &stage)
{
    for (QGraphicsItem *item : stage.stage_scene()->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->isVisible() || !proxy->widget())
            continue;
        QWidget *box = proxy->widget();
        for (QLabel *l : box->findChildren<QLabel *>()) {
            if (auto *history = qobject_cast<ChatHistory *>(l->parentWidget()->parentWidget());
                history && history->view() == l) {
                expect_only_word_links(*history);
                continue;
            }
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->text().left(80)));
        }
        for (QWidget *w : box->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(box) || qobject_cast<QScrollArea *>(w->parentWidget()))
                continue;
            const QRect at(w->mapTo(box, QPoint(0, 0)), w->size());
            QVERIFY2(at.left() >= 0 && at.right() <= box->width(),
                     qPrintable(QStringLiteral("%1 at %2..%3 in a box %4 wide")
                                    .arg(QString::fromLatin1(w->metaObject()->className()))
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(box->width())));
        }
    }
}

// A service on a loopback port that gives every request the same `answer`, and the root's
// account client signed in against it as `name` (id 1).
struct ScriptedService {
    FixtureServer server;
    ScriptedService(RootFixture &f, const QJsonObject &answer, const QString &name = u"ana"_qs)
    {
        server.serve(u"/kolvey/api/index.php"_qs, QJsonDocument(answer).toJson(), 200,
                     "application/json");
        AccountClient &account = *f.root->account;
        account.enabled = true;
        account.qa_mode = true;
        account.set_origin(server.origin());
        account.user = {{"id", 1}, {"username", name}};
    }
};

// The root in a room with one other player, "deniz" (uid 42), selected in the social panel.
void select_deniz(RootFixture &f)
{
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", 600}, {"y", 700}}};
    f.root->social_host->select_peer(42);
    f.settle();
}

} // namespace

class TestSocial : public QObject {
    Q_OBJECT

private slots:
    void youth_toggle_only_for_adult_teachers_data();
    void youth_toggle_only_for_adult_teachers();
    void join_waits_for_pending_progress_data();
    void join_waits_for_pending_progress();
    void a_full_room_offers_the_others_without_joining();
    void any_free_room_opens_a_new_one_when_all_are_full();
    void a_tab_opened_while_joining_stays();
    void request_kinds_are_named_data();
    void request_kinds_are_named();
    void a_request_rings_the_bell_and_accepting_tells_the_sender();
    void chat_sends_the_text_as_typed_data();
    void chat_sends_the_text_as_typed();
    void a_new_partner_close_by_is_faced_once_data();
    void a_new_partner_close_by_is_faced_once();
    void peers_moving_alone_do_not_redraw_the_panel();
    void leaving_the_room_shows_the_reconnect_button();
    void the_heading_names_the_district_data();
    void the_heading_names_the_district();
    void the_panel_stands_away_from_a_player_met_data();
    void the_panel_stands_away_from_a_player_met();
    void social_failures_read_in_the_interface_language_data();
    void social_failures_read_in_the_interface_language();
    void a_refused_join_reads_in_the_interface_language_data();
    void a_refused_join_reads_in_the_interface_language();
    void a_markup_name_through_the_service_shows_as_it_is();
    void outside_text_shows_as_it_is_data();
    void outside_text_shows_as_it_is();
    void course_words_in_the_chat_teach_their_gloss();
    void service_codes_read_in_the_interface_language_data();
    void service_codes_read_in_the_interface_language();
    void already_friends_is_not_a_request_sent();
    void signing_out_leaves_nothing_for_the_next_account();
    void an_unsent_message_stays_in_the_field_data();
    void an_unsent_message_stays_in_the_field();
    void the_counter_shows_near_the_limit_and_input_stops_there();
    void the_sender_hears_of_a_declined_request();
    void the_sender_hears_of_a_request_that_ran_out();
    void the_online_row_opens_the_lobby_and_the_account();
    void a_long_name_is_cut_and_widens_nothing_data();
    void a_long_name_is_cut_and_widens_nothing();
    void a_redraw_keeps_the_scroll_position();
    void online_controls_take_the_focus_in_reading_order_data();
    void online_controls_take_the_focus_in_reading_order();
    void blocking_and_reporting_ask_first_data();
    void blocking_and_reporting_ask_first();
    void a_touch_held_on_the_stage_talks();
    void the_bell_stands_alone_on_android_data();
    void the_bell_stands_alone_on_android();
};

void TestSocial::youth_toggle_only_for_adult_teachers_data()
{
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("youth");
    QTest::newRow("teacher aged 17") << true << 17 << false << false;
    QTest::newRow("teacher aged 18") << true << 18 << true << true;
    QTest::newRow("adult, no teacher") << false << 40 << false << false;
}

// Catches a toggle shown to a minor teacher (who would then pick rooms) or missing for adults.
void TestSocial::youth_toggle_only_for_adult_teachers()
{
    QFETCH(bool, teacher);
    QFETCH(int, age);
    QFETCH(bool, shown);
    QFETCH(bool, youth);
    TurkishRoot f;
    f.root->account_host->account_profile.insert(QStringLiteral("teacher"), teacher);
    f.profile().declared_age = age;
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    QCOMPARE(bool(f.root->lobby->youth_toggle), shown);
    QCOMPARE(f.root->lobby->youth, youth);
    if (shown) {
        QVERIFY(f.root->lobby->youth_toggle->isChecked());
        QVERIFY(f.shows(u"Onaylı öğretmen olarak gençler mahallesine gir"_qs));
    }
    QVERIFY(f.shows(u"Kaldığın yerden devam et"_qs));
}

void TestSocial::join_waits_for_pending_progress_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("sent first, then joined") << true;
    QTest::newRow("not sent, no join") << false;
}

// Catches a join made with progress still queued: the room would show stale points, and a
// failed send would go unmentioned.
void TestSocial::join_waits_for_pending_progress()
{
    QFETCH(bool, reachable);
    TurkishRoot f;
    Online online;
    QVERIFY(online.start());
    QVERIFY(sign_in_root(f, online));
    if (!reachable)
        online.service.reset();
    AccountClient &account = *f.root->account;
    account.event(u"quest_event"_qs, {{"quest", "park"}, {"event", "arrive"}});
    QVERIFY(account.has_sendable_pending() || reachable);
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    const QJsonObject answer = QCoro::waitFor(f.root->lobby->join());
    f.settle();
    QCOMPARE(f.root->social->joined, reachable);
    if (reachable) {
        QVERIFY(!account.has_sendable_pending());
        QCOMPARE(f.root->active_tab, Tab::TOWN);
        QVERIFY(f.root->toast_text().contains(u"Çınar Meydanı 1 · Bağlandın."_qs));
        // Back in the lobby, the room just joined is one press away.
        QVERIFY(f.root->show_tab(Tab::LOBBY));
        QVERIFY(press(f, u"Mevcut mahalleme dön"_qs));
        QCOMPARE(f.root->active_tab, Tab::TOWN);
    } else {
        QCOMPARE(answer.value(u"error").toString(), u"pending"_qs);
        QVERIFY(f.shows(u"Bekleyen ilerleme kayıtları gönderilemedi. Bağlantını kontrol et."_qs));
        QVERIFY(!button_with(f.stage, u"Mevcut mahalleme dön"_qs));
    }
}

// Catches a join that, when it completes, takes the player away from a tab opened meanwhile.
void TestSocial::a_tab_opened_while_joining_stays()
{
    TurkishRoot f;
    Online online;
    QVERIFY(online.start());
    QVERIFY(sign_in_root(f, online));
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    auto joining = f.root->lobby->join();
    QVERIFY(f.root->show_tab(Tab::WORDS));
    QVERIFY(QCoro::waitFor(std::move(joining)).value(u"ok").toBool());
    f.settle();
    QVERIFY(f.root->social->joined);
    QCOMPARE(f.root->active_tab, Tab::WORDS);
}

// Catches alternatives that are missing, miscounted or that join on their own.
void TestSocial::a_full_room_offers_the_others_without_joining()
{
    TurkishRoot f;
    Online online;
    QVERIFY(online.start(1));
    Other bora;
    QVERIFY(online.sign_in(bora.account, u"bora"_qs, u"secreto-2"_qs));
    QVERIFY(QCoro::waitFor(bora.social.join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(sign_in_root(f, online));
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    f.root->lobby->room_field->setValue(1);
    QCoro::waitFor(f.root->lobby->join());
    f.settle();
    QVERIFY(!f.root->social->joined);
    for (int room : {2, 3, 4})
        QVERIFY2(
            button_with(f.stage,
                        QStringLiteral("Mahalle %1 · 0 / 1 oyuncu · Bu mahalleyi seç").arg(room)),
            qPrintable(f.texts().join(u'|')));
    QVERIFY(!button_with(f.stage, u"Mahalle 1 ·"_qs));
    QVERIFY(press(f, u"Mahalle 3 · 0 / 1"_qs));
    f.step(0.5);
    QCOMPARE(f.root->lobby->room_field->value(), 3);
    QVERIFY(f.shows(u"Mahalle seçildi. Devam et düğmesiyle geçişi onayla."_qs));
    QVERIFY(!f.root->social->joined);
    QCoro::waitFor(f.root->lobby->join());
    QVERIFY(f.root->social->joined);
    QCOMPARE(f.root->social->room, 3);
}

// Catches the free-room button refused while the first rooms are full, and a grown room not
// offered to the next player who finds their room full.
void TestSocial::any_free_room_opens_a_new_one_when_all_are_full()
{
    TurkishRoot f;
    Online online;
    QVERIFY(online.start(1));
    Other others[4];
    for (int n = 0; n < 4; ++n) {
        const QString name = u"oyuncu"_qs + QString::number(n + 1);
        online.service->add_user(name, u"secreto-2"_qs, false, u"1990-05-01"_qs);
        QVERIFY(online.sign_in(others[n].account, name, u"secreto-2"_qs));
        QVERIFY(QCoro::waitFor(others[n].social.join(n + 1, false, 1)).value(u"ok").toBool());
    }
    QVERIFY(sign_in_root(f, online));
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    QVERIFY(press(f, u"Boş herhangi bir mahalle"_qs));
    QTRY_VERIFY(f.root->social->joined);
    QCOMPARE(f.root->social->room, 5);

    // The fifth room is full now too: a join into room 2 is refused and offers room 6.
    Other late;
    online.service->add_user(u"gecikmis"_qs, u"secreto-2"_qs, false, u"1990-05-01"_qs);
    QVERIFY(online.sign_in(late.account, u"gecikmis"_qs, u"secreto-2"_qs));
    const QJsonObject refused = QCoro::waitFor(late.social.join(2, false, 1));
    QCOMPARE(refused.value(u"error").toString(), u"room_full"_qs);
    const QJsonArray offered = refused.value(u"alternatives").toArray();
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.at(0).toObject().value(u"room").toInt(), 6);
}

void TestSocial::request_kinds_are_named_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("friend") << u"friend"_qs << u"deniz: arkadaşlık isteği"_qs;
    QTest::newRow("text") << u"text"_qs << u"deniz: yazışma isteği"_qs;
    QTest::newRow("voice") << u"voice"_qs << u"deniz: sesli sohbet isteği"_qs;
    QTest::newRow("unforeseen") << u"dance"_qs << u"deniz: dance isteği"_qs;
}

// Catches a request of a new kind that vanishes or shows an empty kind word.
void TestSocial::request_kinds_are_named()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    TurkishRoot f;
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.requests = {QJsonObject{{"id", "r1"}, {"kind", kind}, {"username", "deniz"}, {"uid", 7}}};
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY2(f.shows(shown), qPrintable(f.texts().join(u'|')));
    QVERIFY(button_with(f.stage, u"Kabul et"_qs, true));
    QVERIFY(button_with(f.stage, u"Reddet"_qs, true));
}

// Catches a bell that does not count, a missing toast, and an acceptance never reported back.
void TestSocial::a_request_rings_the_bell_and_accepting_tells_the_sender()
{
    TurkishRoot f;
    Online online;
    QVERIFY(online.start());
    QVERIFY(sign_in_root(f, online));
    Other bora;
    QVERIFY(online.sign_in(bora.account, u"bora"_qs, u"secreto-2"_qs));
    QVERIFY(QCoro::waitFor(f.root->social->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(bora.social.join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(bora.social.invite(f.root->account->user_id(), u"friend"_qs))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QVERIFY(f.root->social_host->bell);
    QCOMPARE(f.root->social_host->bell->pending_count, 1);
    QCOMPARE(f.root->notifications->pending_count, 1);
    QVERIFY(f.root->toast_text().contains(u"Yeni isteğin var"_qs));
    QVERIFY(
        f.root->social_host->online_status->text().startsWith(u"Mahalle 1 · 2 oyuncu · Bağlı"_qs));

    f.root->social_host->bell->click();
    f.settle();
    QCOMPARE(f.root->active_tab, Tab::SOCIAL);
    QVERIFY(f.shows(u"bora: arkadaşlık isteği"_qs));
    QVERIFY(press(f, u"Kabul et"_qs));
    QTest::qWait(500); // the answer on its way
    QCoro::waitFor(bora.social.poll());
    QCOMPARE(bora.social.notices.size(), 1);
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QVERIFY(f.root->social->is_friend(bora.account.user_id()));
    QCOMPARE(f.root->social_host->bell->pending_count, 0);

    // The selected friend shows the green mark instead of the add button.
    f.root->social_host->select_peer(bora.account.user_id());
    f.settle();
    QVERIFY(f.shows(u"✓ Arkadaşsınız"_qs));
    QVERIFY(!button_with(f.stage, u"Arkadaşlarıma ekle"_qs));
}

void TestSocial::chat_sends_the_text_as_typed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("only spaces") << u"    "_qs << false;
    QTest::newRow("surrounding spaces") << u"  merhaba  "_qs << true;
}

// Catches blank messages sent, and text trimmed on the way out.
void TestSocial::chat_sends_the_text_as_typed()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    TurkishRoot f;
    Online online;
    QVERIFY(online.start());
    QVERIFY(sign_in_root(f, online));
    Other bora;
    QVERIFY(online.sign_in(bora.account, u"bora"_qs, u"secreto-2"_qs));
    QVERIFY(QCoro::waitFor(f.root->social->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(bora.social.join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(bora.social.invite(f.root->account->user_id(), u"text"_qs))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(f.root->social->poll());
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY(press(f, u"Kabul et"_qs));
    QTest::qWait(500); // the answer on its way
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QVERIFY(!f.root->social->text_channel.isEmpty());
    QVERIFY(f.root->social_host->chat_field);

    QLineEdit *field = f.root->social_host->chat_field;
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(500);
    QCoro::waitFor(bora.social.poll());
    QCoro::waitFor(bora.social.exchange_text());
    if (sent) {
        QVERIFY(field->text().isEmpty());
        QCOMPARE(bora.social.messages.size(), 1);
        QCOMPARE(bora.social.messages.at(0).toObject().value(u"text").toString(), typed);
        QTRY_COMPARE_WITH_TIMEOUT(f.root->social_host->chat_history->toPlainText(),
                                  u"Sen: "_qs + typed, 5000);
    } else {
        QCOMPARE(field->text(), typed);
        QVERIFY(bora.social.messages.isEmpty());
        QVERIFY(f.root->social->messages.isEmpty());
    }
}

void TestSocial::a_new_partner_close_by_is_faced_once_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("turned");
    QTest::newRow("250 px away") << 250.0 << false;
    QTest::newRow("200 px away") << 200.0 << true;
}

// Catches a player turned toward a far partner, or turned again at every change.
void TestSocial::a_new_partner_close_by_is_faced_once()
{
    QFETCH(double, distance);
    QFETCH(bool, turned);
    TurkishRoot f;
    TownV2 &town = *f.root->town;
    SocialClient &s = *f.root->social;
    s.joined = true;
    town.player = QPointF(500, 700);
    town.facing = QPointF(0, 1);
    const QJsonObject peer{
        {"uid", 42}, {"username", "deniz"}, {"x", 500 + distance}, {"y", 700}, {"avatar", 3}};
    s.peers = {peer};
    town.set_online_players(s.peers);
    s.channels = {QJsonObject{{"id", "c1"}, {"kind", "text"}, {"peer", 42}}};
    f.root->social_changed();
    QCOMPARE(town.facing, turned ? QPointF(1, 0) : QPointF(0, 1));
    QVERIFY(f.root->social_host->faced_channels.contains(u"c1"_qs));

    // The same channel never turns the player again.
    town.facing = QPointF(0, 1);
    f.root->social_changed();
    QCOMPARE(town.facing, QPointF(0, 1));
    s.channels = {};
    f.root->social_changed();
    QVERIFY(f.root->social_host->faced_channels.isEmpty());
}

// Catches a panel rebuilt at every presence poll (the chat field would lose its text).
void TestSocial::peers_moving_alone_do_not_redraw_the_panel()
{
    TurkishRoot f;
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {
        QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", 600}, {"y", 700}, {"avatar", 3}}};
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    const QPointer<QFrame> drawn = f.root->panel;
    QVERIFY(drawn);
    s.peers = {
        QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", 900}, {"y", 640}, {"avatar", 3}}};
    f.root->social_changed();
    f.settle();
    QCOMPARE(f.root->panel, drawn);
    s.peers.append(
        QJsonObject{{"uid", 43}, {"username", "ece"}, {"x", 300}, {"y", 650}, {"avatar", 5}});
    f.root->social_changed();
    f.settle();
    QVERIFY(f.root->panel != drawn);
    QVERIFY(button_with(f.stage, u"ece · Seç"_qs));
}

// Catches a panel that offers actions while out of any room.
void TestSocial::leaving_the_room_shows_the_reconnect_button()
{
    TurkishRoot f;
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY(f.shows(u"Yetişkin mahallesi"_qs));
    QVERIFY(!f.shows(u"Mahalledeki oyuncular"_qs));
    QVERIFY(press(f, u"Mahalleye yeniden bağlan"_qs));
    QCOMPARE(f.root->active_tab, Tab::LOBBY);
}

void TestSocial::the_heading_names_the_district_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("players");
    QTest::newRow("tr first") << u"tr"_qs << 1 << u"Topluluk · Çınar Meydanı · Mahalle 1"_qs
                              << u"ms · 1 oyuncu\nSes"_qs;
    QTest::newRow("tr second") << u"tr"_qs << 2 << u"Topluluk · Dere Mahallesi · Mahalle 1"_qs
                               << u"ms · 1 oyuncu\nSes"_qs;
    QTest::newRow("es second") << u"es"_qs << 2 << u"Comunidad · Dere Mahallesi · Sala 1"_qs
                               << u"ms · 1 jugador\nLa voz"_qs;
}

// Catches the heading naming the first district wherever the player is, and a player alone
// counted in the plural.
void TestSocial::the_heading_names_the_district()
{
    QFETCH(QString, language);
    QFETCH(int, chapter);
    QFETCH(QString, heading);
    QFETCH(QString, players);
    RootFixture f;
    f.session().set_language(language);
    QVERIFY(f.session().change_chapter(chapter));
    f.root->build_ui();
    f.settle();
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY2(f.texts().contains(heading), qPrintable(f.texts().join(u" | "_qs)));
    QVERIFY2(f.shows(players), qPrintable(f.texts().join(u" | "_qs)));
    QCOMPARE(f.shows(u"Çınar Meydanı"_qs), chapter == 1);
}

void TestSocial::the_panel_stands_away_from_a_player_met_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<double>("panel_x");
    QTest::newRow("met on the left") << 300.0 << false << 1016.0;
    QTest::newRow("met on the right") << 1200.0 << false << 24.0;
    QTest::newRow("still walking there") << 300.0 << true << 520.0;
}

// Catches the panel drawn over the two players who have just met.
void TestSocial::the_panel_stands_away_from_a_player_met()
{
    QFETCH(double, x);
    QFETCH(bool, pending);
    QFETCH(double, panel_x);
    TurkishRoot f;
    TownV2 &town = *f.root->town;
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {
        QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", x + 60}, {"y", 700}, {"avatar", 3}}};
    town.set_online_players(s.peers);
    town.player = QPointF(x, 700);
    town.approach.kind = u"peer"_qs;
    town.approach.target = 42;
    town.approach.pending = pending;
    f.root->social_host->select_peer(42);
    f.settle();
    QVERIFY(f.root->panel);
    QGraphicsProxyWidget *proxy = nullptr;
    for (QGraphicsItem *item : f.stage.stage_scene()->items())
        if (auto *p = qgraphicsitem_cast<QGraphicsProxyWidget *>(item))
            if (p->widget() &&
                (p->widget() == f.root->panel || p->widget()->isAncestorOf(f.root->panel)))
                proxy = p;
    QVERIFY(proxy);
    QCOMPARE(proxy->scenePos().x(), panel_x);
    QVERIFY(f.shows(u"Arkadaşlarıma ekle"_qs));
}

// Catches a Spanish-speaking player shown the social client's failures in Turkish, or a
// Turkish-speaking one shown them in Spanish.
void TestSocial::social_failures_read_in_the_interface_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tr") << u"tr"_qs << u"Ses bağlantısı durdu. Yeniden istek gönderebilirsin."_qs;
    QTest::newRow("es") << u"es"_qs << u"Se ha cortado la voz. Puedes enviar otra solicitud."_qs;
}

void TestSocial::social_failures_read_in_the_interface_language()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    RootFixture f;
    QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, language));
    emit f.root->social->failed(u"Ses bağlantısı durdu. Yeniden istek gönderebilirsin."_qs,
                                u"Se ha cortado la voz. Puedes enviar otra solicitud."_qs);
    f.settle();
    QCOMPARE(f.root->toast_text(), shown);
}

void TestSocial::a_refused_join_reads_in_the_interface_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tr") << u"tr"_qs << u"Mahalleye girmeden önce doğum tarihini girmelisin."_qs;
    QTest::newRow("es") << u"es"_qs
                        << u"Antes de entrar en el barrio tienes que indicar tu fecha de "
                           "nacimiento."_qs;
}

// Catches the service's wording of a refused join shown in Turkish to a Spanish interface.
void TestSocial::a_refused_join_reads_in_the_interface_language()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    RootFixture f;
    Online online;
    QVERIFY(online.start());
    online.service->add_user(u"cem"_qs, u"secreto-3"_qs); // no age given to the service
    QVERIFY(online.sign_in(*f.root->account, u"cem"_qs, u"secreto-3"_qs));
    QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, language));
    f.settle();
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    const QJsonObject answer = QCoro::waitFor(f.root->lobby->join());
    f.settle();
    QCOMPARE(answer.value(u"error").toString(), u"age_required"_qs);
    QVERIFY(!f.root->social->joined);
    QVERIFY2(f.shows(shown), qPrintable(f.texts().join(u'|')));
}

// Catches the attack end to end: a player named `<img src="/dev/zero">` asks for friendship
// through the real service; the other game lists the request and rings with the name as it is,
// and reads nothing (an endless read here would hang the test).
void TestSocial::a_markup_name_through_the_service_shows_as_it_is()
{
    TurkishRoot f;
    Online online;
    QVERIFY(online.start());
    const QString name = u"<img src=\"/dev/zero\">"_qs;
    online.service->add_user(name, u"secreto-3"_qs, false, u"1990-05-01"_qs);
    QVERIFY(sign_in_root(f, online));
    Other attacker;
    QVERIFY(online.sign_in(attacker.account, name, u"secreto-3"_qs));
    QVERIFY(QCoro::waitFor(f.root->social->join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(attacker.social.join(1, false, 1)).value(u"ok").toBool());
    QVERIFY(QCoro::waitFor(attacker.social.invite(f.root->account->user_id(), u"friend"_qs))
                .value(u"ok")
                .toBool());
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QCOMPARE(f.root->social_host->bell->pending_count, 1);
    f.root->social_host->bell->click();
    f.step(0.5);
    QVERIFY2(f.shows(name + u": arkadaşlık isteği"_qs), qPrintable(f.texts().join(u'|')));
    QVERIFY(button_with(f.stage, name + u" · Seç"_qs));
    expect_plain_and_inside(f.stage);
}

void TestSocial::outside_text_shows_as_it_is_data()
{
    QTest::addColumn<QString>("hostile");
    // %PICTURE% stands for a real picture file that is watched for being opened.
    QTest::newRow("picture on disk") << u"<img src=\"%PICTURE%\">"_qs;
    QTest::newRow("bold") << u"<b>Eve</b>"_qs;
    QTest::newRow("link") << u"<a href=\"https://example.invalid/\">tıkla</a>"_qs;
    QTest::newRow("entity and ampersand") << u"&lt;b&gt; & ok"_qs;
    QTest::newRow("direction override") << u"\u202Eevil\u202C name"_qs;
    QTest::newRow("10 kB of markup")
        << u"<table><tr><td><img src=\"%PICTURE%\"><b>x</b></td></tr></table>"_qs.repeated(160);
    // Last: markup read here would hang the test on an endless read instead of failing it.
    QTest::newRow("endless picture") << u"<img src=\"/dev/zero\">"_qs;
}

// Catches a name, request, notice, message, refusal or error from outside that the screens
// render as markup (a picture read on the main thread, bold text, a link), lose characters of,
// or that pushes a control out of its panel.
void TestSocial::outside_text_shows_as_it_is()
{
    QFETCH(QString, hostile);
    QTemporaryDir files;
    const QString picture = files.filePath(u"picture.png"_qs);
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    hostile.replace(u"%PICTURE%"_qs, picture);
    OpenWatch watch(picture);
    const QString name = OutsideText::plain(hostile, OutsideText::NAME_LIMIT);
    const QString message = OutsideText::plain(hostile, SocialClient::TEXT_LIMIT);

    // A service that refuses every request with the text as its code and its message, and
    // the player's own name as the client keeps it from a sign-in answer.
    TurkishRoot f;
    ScriptedService service(f, {{"ok", false}, {"error", hostile}, {"message", hostile}}, name);
    f.root->build_ui();
    f.settle();

    // Everything the room shows, through the client's own cleaning.
    SocialClient &s = *f.root->social;
    const QJsonValue text(hostile);
    s.joined = true;
    s.peers = SocialClient::clean_peers(
        QJsonArray{QJsonObject{{"uid", 42}, {"username", text}, {"x", 600}, {"y", 700}}}, 1);
    s.friends = SocialClient::clean_friends(
        QJsonArray{QJsonObject{{"uid", 43}, {"username", text}, {"online", 1}}});
    s.requests = SocialClient::clean_requests(
        QJsonArray{QJsonObject{{"id", "r1"}, {"kind", text}, {"username", text}, {"uid", 42}}});
    s.notices = SocialClient::clean_notices(
        QJsonArray{QJsonObject{{"id", "n1"}, {"kind", "friend_accepted"}, {"username", text}}});
    s.channels = SocialClient::clean_channels(
        QJsonArray{QJsonObject{{"id", "c1"}, {"kind", "text"}, {"peer", 42}}});
    s.text_channel = u"c1"_qs;
    s.messages = {
        SocialClient::clean_message(QJsonObject{{"id", 1}, {"sender", 42}, {"text", text}})};
    f.root->town->set_online_players(s.peers);
    f.root->social_changed(); // the acceptance toast carries the name
    QVERIFY(f.root->toast_text().contains(name));
    f.root->social_host->select_peer(42);
    f.settle();
    QCOMPARE(f.root->active_tab, Tab::SOCIAL);
    QVERIFY2(shows_name(f.stage, {}, name, u": "_qs + OutsideText::plain(text, 32)),
             qPrintable(f.texts().join(u'|')));
    QVERIFY(shows_name(f.stage, {}, name, u" · Seç"_qs));
    QVERIFY(shows_name(f.stage, u"🟢 Çevrimiçi · "_qs, name, {}));
    QVERIFY(shows_name(f.stage, {}, name, u" arkadaşlık isteğini kabul etti."_qs));
    QCOMPARE(f.root->social_host->chat_history->toPlainText(), name + u": "_qs + message);
    expect_plain_and_inside(f.stage);

    // A refused request: the toast gives a reason in the player's words, not the code.
    QVERIFY(press(f, u"Yazışma isteği gönder"_qs));
    QTRY_VERIFY(f.root->toast_text().startsWith(u"İstek gönderilemedi: "_qs));
    QCOMPARE(f.root->toast_text(), u"İstek gönderilemedi: hizmet isteği kabul etmedi"_qs);
    expect_plain_and_inside(f.stage);

    // The lobby: the player's own name, and the refused join's message as it came.
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    QVERIFY(shows_name(f.stage, {}, name, u" · "_qs));
    QCoro::waitFor(f.root->lobby->join());
    f.settle();
    QVERIFY2(f.shows(OutsideText::plain(text, 300)), qPrintable(f.texts().join(u'|')));
    expect_plain_and_inside(f.stage);

    // Any notice at all.
    f.root->notify(hostile);
    f.settle();
    QCOMPARE(f.root->toast_text(), hostile);
    expect_plain_and_inside(f.stage);
    QVERIFY2(!watch.opened(), "a picture named in the text was read");
}

// Catches a course word in a chat message that is not marked, a link around anything else (a
// name, markup from outside, a word inside a tag), markup of the message read (a picture opened,
// bold text), and a word reached by the keyboard that neither shows its gloss nor reaches the
// notebook.
void TestSocial::course_words_in_the_chat_teach_their_gloss()
{
    QTemporaryDir files;
    const QString picture = files.filePath(u"picture.png"_qs);
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    OpenWatch watch(picture);
    RootFixture f;
    f.root->build_ui();
    f.settle();
    const QString text = u"<b>evet</b> <img src=\"%1\"> Merhaba,  nasılsın?"_qs.arg(picture);

    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {QJsonObject{{"uid", 42}, {"username", "Evet"}, {"x", 600}, {"y", 700}}};
    s.channels = SocialClient::clean_channels(
        QJsonArray{QJsonObject{{"id", "c1"}, {"kind", "text"}, {"peer", 42}}});
    s.text_channel = u"c1"_qs;
    s.messages = {
        SocialClient::clean_message(QJsonObject{{"id", 1}, {"sender", 42}, {"text", text}}),
        SocialClient::clean_message(
            QJsonObject{{"id", 2}, {"sender", f.root->account->user_id()}, {"text", "evet"}})};
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    f.settle();
    ChatHistory *history = f.root->social_host->chat_history;
    QVERIFY(history);
    QCOMPARE(history->toPlainText(), u"Evet: "_qs + text + u"\nTú: evet"_qs);
    expect_only_word_links(*history);
    QTextDocument document;
    document.setHtml(history->view()->text());
    QStringList linked;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                linked << it.fragment().text();
    QCOMPARE(linked, (QStringList{u"Merhaba,"_qs, u"evet"_qs}));
    QVERIFY2(!watch.opened(), "a picture named in a message was read");
    f.stage.grab().save(qEnvironmentVariable("KOLVEY_SCREENSHOTS", u"/tmp"_qs) +
                        u"/chat-course-words.png"_qs);

    // Tab reaches the first word, Return chooses it.
    QLabel *view = history->view();
    QCOMPARE(view->focusPolicy(), Qt::TabFocus);
    QVERIFY(!f.profile().learned.contains(u"merhaba"_qs));
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    f.settle();
    QVERIFY(f.profile().learned.contains(u"merhaba"_qs));
    QCOMPARE(f.root->toast_text(), u"merhaba  →  hola"_qs);

    // A click on a word: found by moving the pointer over the view until it hovers the link.
    bool over = false;
    QObject::connect(view, &QLabel::linkHovered, view,
                     [&over](const QString &key) { over = key == u"evet"; });
    QPoint at;
    for (int y = 2; y < view->height() && at.isNull(); y += 3)
        for (int x = 2; x < view->width() && at.isNull(); x += 4) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            if (over)
                at = QPoint(x, y);
        }
    QVERIFY2(!at.isNull(), "no point of the view hovers the word");
    QVERIFY(!f.profile().learned.contains(u"evet"_qs));
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    f.settle();
    QVERIFY(f.profile().learned.contains(u"evet"_qs));
    QCOMPARE(f.root->toast_text(), u"evet  →  sí"_qs);
}

void TestSocial::service_codes_read_in_the_interface_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("status");
    QTest::newRow("blocked, es")
        << u"es"_qs << u"blocked"_qs
        << u"No se ha podido enviar la solicitud: el contacto con esta persona está bloqueado"_qs
        << u"No se ha podido conectar al barrio. Comprueba la conexión."_qs;
    QTest::newRow("blocked, tr") << u"tr"_qs << u"blocked"_qs
                                 << u"İstek gönderilemedi: bu oyuncuyla iletişim engellendi"_qs
                                 << u"Mahalleye bağlanılamadı. Bağlantını kontrol et."_qs;
    QTest::newRow("room full, es")
        << u"es"_qs << u"room_full"_qs
        << u"No se ha podido enviar la solicitud: el servicio no la ha aceptado"_qs
        << u"Este barrio está lleno. Elige otro número de sala."_qs;
    QTest::newRow("room full, tr")
        << u"tr"_qs << u"room_full"_qs << u"İstek gönderilemedi: hizmet isteği kabul etmedi"_qs
        << u"Bu mahalle dolu. Başka bir mahalle numarası seç."_qs;
    QTest::newRow("teacher only, es")
        << u"es"_qs << u"teacher_only"_qs
        << u"No se ha podido enviar la solicitud: el servicio no la ha aceptado"_qs
        << u"Solo los profesores aprobados pueden entrar en el barrio de jóvenes."_qs;
    QTest::newRow("unknown code, es")
        << u"es"_qs << u"gremlins"_qs
        << u"No se ha podido enviar la solicitud: el servicio no la ha aceptado"_qs
        << u"No se ha podido conectar al barrio. Comprueba la conexión."_qs;
}

// Catches a service code shown raw in a toast («…: blocked»), and the service's Turkish room
// messages shown to a Spanish-speaking player.
void TestSocial::service_codes_read_in_the_interface_language()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, toast);
    QFETCH(QString, status);
    RootFixture f;
    QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, language));
    // The refusal as the service sends it: the code alone.
    ScriptedService service(f, {{"ok", false}, {"error", code}});
    select_deniz(f);
    QVERIFY(
        press(f, language == u"es" ? u"Solicitar chat de texto"_qs : u"Yazışma isteği gönder"_qs));
    QTRY_COMPARE(f.root->toast_text(), toast);

    f.root->social->joined = false;
    QVERIFY(f.root->show_tab(Tab::LOBBY));
    QCoro::waitFor(f.root->lobby->join());
    f.settle();
    QVERIFY2(f.shows(status), qPrintable(f.texts().join(u'|')));
}

// Catches a friend request to a friend reported as sent: the service answers it with success
// and "already_friends".
void TestSocial::already_friends_is_not_a_request_sent()
{
    TurkishRoot f;
    ScriptedService service(f, {{"ok", true}, {"already_friends", true}});
    select_deniz(f);
    QVERIFY(press(f, u"Arkadaşlarıma ekle"_qs));
    QTRY_COMPARE(f.root->toast_text(), u"Zaten arkadaşsınız."_qs);
}

// Catches a sign-out that leaves the last player behind: a youth's cohort sent with the next
// account's join (refused as a teacher-only room), the selected player, the requests, the open
// chat and its draft, the bell, and the top bar's score line shown over the sign-in form.
void TestSocial::signing_out_leaves_nothing_for_the_next_account()
{
    RootFixture f; // an account's own profile opens in Spanish
    Online online;
    QVERIFY(online.start());
    online.service->add_user(u"genc"_qs, u"secreto-3"_qs, false, u"2012-03-01"_qs);
    online.service->add_user(u"cem"_qs, u"secreto-4"_qs, false, u"2011-06-01"_qs);
    QVERIFY(online.sign_in(*f.root->account, u"genc"_qs, u"secreto-3"_qs));
    f.root->account_host->load_account_profile();
    f.settle();
    QVERIFY(through_the_first_screens(f, u"2012-03-01"_qs));
    QVERIFY(QCoro::waitFor(f.root->lobby->join()).value(u"ok").toBool());
    QCOMPARE(f.root->social->cohort, u"youth"_qs);

    // The youth has a chat open with a draft, another request waiting and a player selected.
    Other cem;
    QVERIFY(online.sign_in(cem.account, u"cem"_qs, u"secreto-4"_qs));
    QVERIFY(QCoro::waitFor(cem.social.join(1, false, 1)).value(u"ok").toBool());
    const qint64 youth = f.root->account->user_id();
    QVERIFY(QCoro::waitFor(cem.social.invite(youth, u"text"_qs)).value(u"ok").toBool());
    QCoro::waitFor(f.root->social->poll());
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY(press(f, u"Aceptar"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(!f.root->social->text_channel.isEmpty(), 5000);
    QVERIFY(QCoro::waitFor(cem.social.invite(youth, u"voice"_qs)).value(u"ok").toBool());
    QCoro::waitFor(f.root->social->poll());
    f.root->social_host->select_peer(cem.account.user_id());
    f.settle();
    QVERIFY(f.root->social_host->chat_field);
    f.root->social_host->chat_field->insert(u"yarın görüşürüz"_qs);
    QVERIFY(!f.root->social->requests.isEmpty());
    QCOMPARE(f.root->social_host->bell->pending_count, 1);
    QVERIFY(!f.root->stats->text().isEmpty());

    QVERIFY(f.root->show_tab(Tab::ACCOUNT));
    QVERIFY(press(f, u"Cerrar sesión"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(f.root->account_host->login_required, 5000);
    f.settle();
    const SocialClient &s = *f.root->social;
    QVERIFY(s.cohort.isEmpty());
    QVERIFY(!s.joined);
    QVERIFY(s.requests.isEmpty() && s.notices.isEmpty() && s.channels.isEmpty());
    QVERIFY(s.friends.isEmpty() && s.messages.isEmpty() && s.text_channel.isEmpty());
    QCOMPARE(f.root->social_host->selected_peer, 0);
    QVERIFY(f.root->social_host->chat_draft.isEmpty());
    QCOMPARE(f.root->social_host->bell->pending_count, 0);
    QVERIFY2(f.root->stats->text().isEmpty(), qPrintable(f.root->stats->text()));
    QVERIFY(!f.shows(u"4 conversaciones"_qs));

    // An adult signs in through the form on the same running game and joins an adult room.
    QVERIFY(f.root->account_screen->username_field);
    f.root->account_screen->username_field->setText(u"ana"_qs);
    f.root->account_screen->password_field->setText(u"secreto-1"_qs);
    QVERIFY(press(f, u"Iniciar sesión"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(f.root->account->signed_in(), 5000);
    f.settle();
    QVERIFY(!f.root->account_host->login_required);
    QVERIFY(through_the_first_screens(f, u"1990-05-01"_qs));
    const QJsonObject joined = QCoro::waitFor(f.root->lobby->join());
    QVERIFY2(joined.value(u"ok").toBool(), QJsonDocument(joined).toJson().constData());
    QCOMPARE(f.root->social->cohort, u"adult"_qs);
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QVERIFY(f.shows(u"Barrio de adultos"_qs));
    QVERIFY(!f.shows(u"cem"_qs));
    QVERIFY(!button_with(f.stage, u"Añadir a amigos"_qs));
}

void TestSocial::an_unsent_message_stays_in_the_field_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("toast");
    QTest::newRow("rate limit with a wait")
        << QJsonObject{{"ok", false}, {"error", "rate_limited"}, {"retry_after", 7.2}}
        << u"Çok hızlı yazdın. 8 saniye sonra yeniden gönderebilirsin."_qs;
    QTest::newRow("rate limit without one")
        << QJsonObject{{"ok", false}, {"error", "rate_limited"}}
        << u"Çok hızlı yazdın. Biraz bekleyip yeniden gönder."_qs;
    QTest::newRow("no connection")
        << QJsonObject{} // the scripted service is stopped before the send
        << u"Bağlantı yok; mesaj gönderilemedi. Metin alanda duruyor, yeniden gönderebilirsin."_qs;
}

// Catches a message removed from the field although the service never stored it, and a toast
// that does not say why.
void TestSocial::an_unsent_message_stays_in_the_field()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, toast);
    TurkishRoot f;
    auto service = std::make_unique<ScriptedService>(f, answer);
    if (answer.isEmpty())
        service.reset(); // its port closes: the client finds no service there
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.text_channel = u"c1"_qs;
    s.channels = {QJsonObject{{"id", "c1"}, {"kind", "text"}, {"peer", 42}}};
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QLineEdit *field = f.root->social_host->chat_field;
    QVERIFY(field);
    QTest::keyClicks(field, u"merhaba"_qs);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(f.root->toast_text(), toast, 10000);
    QCOMPARE(field->text(), u"merhaba"_qs);
    QVERIFY(!field->isReadOnly());
    // A redraw of the panel keeps the text too.
    s.peers = {QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", 600}, {"y", 700}}};
    f.root->social_changed();
    f.settle();
    QVERIFY(f.root->social_host->chat_field != field || !field);
    QCOMPARE(f.root->social_host->chat_field->text(), u"merhaba"_qs);
}

// Catches a counter that is missing near the limit, shown long before it, or wrong after a
// paste longer than the limit.
void TestSocial::the_counter_shows_near_the_limit_and_input_stops_there()
{
    TurkishRoot f;
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.text_channel = u"c1"_qs;
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    QLineEdit *field = f.root->social_host->chat_field;
    QVERIFY(field);
    auto *counter = f.root->panel->findChild<QLabel *>(u"chat_counter"_qs);
    QVERIFY(counter);
    const struct {
        int typed;
        bool shown;
        QString text;
    } cases[] = {{249, false, {}}, {250, true, u"250 / 300"_qs}, {500, true, u"300 / 300"_qs}};
    for (const auto &c : cases) {
        field->clear();
        // A paste arrives as one insertion.
        field->insert(QString(c.typed, u'a'));
        QCOMPARE(counter->isVisibleTo(f.root->panel), c.shown);
        if (c.shown)
            QCOMPARE(counter->text(), c.text);
    }
    QCOMPARE(field->text().size(), SocialClient::TEXT_LIMIT);
    QTest::keyClicks(field, u"b"_qs);
    QCOMPARE(field->text().size(), SocialClient::TEXT_LIMIT);
}

// Catches a declined request that its sender never hears of.
void TestSocial::the_sender_hears_of_a_declined_request()
{
    TurkishRoot f;
    Online online;
    Other bora;
    QVERIFY(in_room_with_bora(f, online, bora));
    f.root->social_host->select_peer(bora.account.user_id());
    f.settle();
    QVERIFY(press(f, u"Yazışma isteği gönder"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(f.root->social->sent.size(), 1, 5000);
    QCoro::waitFor(bora.social.poll());
    QCOMPARE(bora.social.requests.size(), 1);
    const QString id = bora.social.requests.at(0).toObject().value(u"id").toString();
    QVERIFY(QCoro::waitFor(bora.social.reply(id, false)).value(u"ok").toBool());
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QCOMPARE(f.root->toast_text(), u"bora, yazışma isteğini reddetti."_qs);
    QVERIFY(f.root->social->sent.isEmpty());
    QVERIFY2(f.shows(u"bora, yazışma isteğini reddetti."_qs), qPrintable(f.texts().join(u'|')));
    // Told once, not at every poll while the notice waits to be read.
    f.root->notify(u"-"_qs);
    QCoro::waitFor(f.root->social->poll());
    f.settle();
    QCOMPARE(f.root->toast_text(), u"-"_qs);
}

// Catches a request left unanswered that its sender never hears of, or hears of too early.
void TestSocial::the_sender_hears_of_a_request_that_ran_out()
{
    TurkishRoot f;
    ScriptedService service(f, {{"ok", true}, {"id", "r9"}, {"expires_in", 2}});
    select_deniz(f);
    QVERIFY(press(f, u"Sesli sohbet isteği gönder"_qs));
    QTRY_COMPARE(f.root->social->sent.size(), 1);
    const QString ran_out = u"deniz için sesli sohbet isteğinin süresi doldu; yanıt gelmedi."_qs;
    f.step(2.0);
    QVERIFY(f.root->toast_text() != ran_out);
    // An acceptance may still come with the next polls: the sender is told after those.
    f.step(SocialClient::EXPIRY_GRACE + 0.1);
    QCOMPARE(f.root->toast_text(), ran_out);
    QVERIFY(f.root->social->sent.isEmpty());
}

// Catches an account tab reachable from the settings only.
void TestSocial::the_online_row_opens_the_lobby_and_the_account()
{
    TurkishRoot f;
    ScriptedService service(f, {{"ok", false}});
    f.root->build_ui();
    f.settle();
    QVERIFY(press(f, u"Hesabım"_qs));
    QCOMPARE(f.root->active_tab, Tab::ACCOUNT);
    QVERIFY(press(f, u"Mahalleye git"_qs));
    QCOMPARE(f.root->active_tab, Tab::LOBBY);
}

void TestSocial::a_long_name_is_cut_and_widens_nothing_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("tr") << u"tr"_qs;
    QTest::newRow("es") << u"es"_qs;
}

// Catches a 40-character name that widens the panel (every line clipped at its right edge), or
// that the selected player's line does not show whole.
void TestSocial::a_long_name_is_cut_and_widens_nothing()
{
    QFETCH(QString, language);
    RootFixture f;
    QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, language));
    const QString name = u"WWWWWWWWWWMMMMMMMMMMWWWWWWWWWWMMMMMMMMMM"_qs;
    ScriptedService service(f, {{"ok", false}}, name);
    f.root->build_ui();
    f.settle();
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    const int width = f.root->panel->width();
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {QJsonObject{{"uid", 42}, {"username", name}, {"x", 600}, {"y", 700}}};
    s.friends = {QJsonObject{{"uid", 42}, {"username", name}, {"online", 1}}};
    s.requests = {QJsonObject{{"id", "r1"}, {"kind", "text"}, {"username", name}, {"uid", 42}}};
    s.notices = {QJsonObject{{"id", "n1"}, {"kind", "declined_voice"}, {"username", name}}};
    s.text_channel = u"c1"_qs;
    s.messages = {QJsonObject{{"id", 1}, {"sender", 42}, {"text", QString(300, u'ş')}}};
    f.root->social_host->select_peer(42);
    f.settle();
    QCOMPARE(f.root->panel->width(), width);
    expect_plain_and_inside(f.stage);
    QVERIFY(shows_name(f.stage, {}, name, u" · "_qs));
    QVERIFY(!f.shows(name + u" · "_qs)); // cut, not whole
    auto *selected = f.root->panel->findChild<QLabel *>(u"selected_name"_qs);
    QVERIFY(selected);
    QCOMPARE(selected->text().remove(QChar(0x200B)), name);
    QVERIFY(selected->width() <= f.root->panel->width());
    // The online row's badge too.
    QVERIFY(f.root->online_state->text().endsWith(u'…'));
    QCOMPARE(f.root->online_state->toolTip(), name);
}

// Catches a panel that jumps to its top (or to the chat field) when one of two requests is
// answered.
void TestSocial::a_redraw_keeps_the_scroll_position()
{
    TurkishRoot f;
    SocialClient &s = *f.root->social;
    s.joined = true;
    for (int i = 0; i < 12; ++i)
        s.peers.append(QJsonObject{{"uid", 50 + i},
                                   {"username", QStringLiteral("oyuncu%1").arg(i)},
                                   {"x", 600},
                                   {"y", 700}});
    s.requests = {
        QJsonObject{{"id", "r1"}, {"kind", "text"}, {"username", "oyuncu1"}, {"uid", 51}},
        QJsonObject{{"id", "r2"}, {"kind", "voice"}, {"username", "oyuncu2"}, {"uid", 52}}};
    QVERIFY(f.root->show_tab(Tab::SOCIAL));
    f.settle();
    const auto bar = [&] {
        QScrollArea *area = f.root->panel->findChild<QScrollArea *>();
        return area ? area->verticalScrollBar() : nullptr;
    };
    QVERIFY(bar() && bar()->maximum() > 200);
    bar()->setValue(150);
    s.requests.removeFirst();
    s.text_channel = u"c1"_qs;
    s.channels = {QJsonObject{{"id", "c1"}, {"kind", "text"}, {"peer", 51}}};
    f.root->social_changed();
    f.settle();
    QCOMPARE(bar()->value(), 150);
}

void TestSocial::online_controls_take_the_focus_in_reading_order_data()
{
    QTest::addColumn<QString>("tab");
    QTest::newRow("social") << Tab::SOCIAL;
    QTest::newRow("lobby") << Tab::LOBBY;
    QTest::newRow("account") << Tab::ACCOUNT;
}

// Catches a control of an online screen that Tab never reaches, or that it reaches out of the
// order the screen is read in (top to bottom, left to right).
void TestSocial::online_controls_take_the_focus_in_reading_order()
{
    QFETCH(QString, tab);
    TurkishRoot f;
    ScriptedService service(f, {{"ok", false}});
    f.root->account_host->account_profile.insert(QStringLiteral("teacher"), true);
    f.profile().declared_age = 30;
    f.root->build_ui();
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.peers = {QJsonObject{{"uid", 42}, {"username", "deniz"}, {"x", 600}, {"y", 700}}};
    s.friends = {QJsonObject{{"uid", 43}, {"username", "ece"}, {"online", 1}}};
    s.requests = {QJsonObject{{"id", "r1"}, {"kind", "text"}, {"username", "deniz"}, {"uid", 42}}};
    s.notices = {QJsonObject{{"id", "n1"}, {"kind", "friend_accepted"}, {"username", "ece"}}};
    s.text_channel = u"c1"_qs;
    f.root->social_host->select_peer(42);
    f.root->social_host->peer_more = true;
    f.root->social_host->confirming = u"block"_qs;
    QVERIFY(f.root->show_tab(tab));
    f.settle();
    QWidget *panel = f.root->panel;
    QVERIFY(panel);
    QList<QWidget *> controls;
    for (QWidget *w : panel->findChildren<QWidget *>())
        if (w->isVisibleTo(panel) &&
            (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
             qobject_cast<QAbstractSpinBox *>(w)))
            controls << w;
    QVERIFY(controls.size() > 3);
    for (QWidget *w : std::as_const(controls))
        QVERIFY2(w->focusPolicy() & Qt::TabFocus, w->metaObject()->className());
    // The focus chain from the first control meets them all, in reading order.
    QList<QWidget *> chain;
    QWidget *w = controls.first();
    for (int i = 0; i < 1000 && chain.size() < controls.size(); ++i, w = w->nextInFocusChain())
        if (controls.contains(w) && !chain.contains(w))
            chain << w;
    QCOMPARE(chain.size(), controls.size());
    const auto at = [panel](QWidget *c) { return c->mapTo(panel, QPoint(0, 0)); };
    const auto name = [](QWidget *c) {
        const auto *b = qobject_cast<QAbstractButton *>(c);
        return b ? caption_of(b) : QString::fromLatin1(c->metaObject()->className());
    };
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QPoint a = at(chain[i - 1]), b = at(chain[i]);
        QVERIFY2(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x()),
                 qPrintable(name(chain[i - 1]) + u" before "_qs + name(chain[i])));
    }
}

void TestSocial::blocking_and_reporting_ask_first_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("yes");
    QTest::newRow("block") << u"Engelle"_qs << u"bora engellensin mi?"_qs << u"Evet, engelle"_qs;
    QTest::newRow("report") << u"Bildir · Yönetici incelemesi iste"_qs << u"bora bildirilsin mi?"_qs
                            << u"Evet, bildir"_qs;
}

// Catches a block or a report made by one stray press, and a cancel that still acts.
void TestSocial::blocking_and_reporting_ask_first()
{
    QFETCH(QString, action);
    QFETCH(QString, question);
    QFETCH(QString, yes);
    TurkishRoot f;
    Online online;
    Other bora;
    QVERIFY(in_room_with_bora(f, online, bora));
    const qint64 ana = f.root->account->user_id();
    f.root->social_host->select_peer(bora.account.user_id());
    f.settle();
    QVERIFY(press(f, u"⋯ Diğer seçenekler"_qs));
    QVERIFY(press(f, action));
    QVERIFY2(f.shows(question), qPrintable(f.texts().join(u'|')));
    QVERIFY(press(f, u"Vazgeç"_qs));
    QVERIFY(!f.shows(question));
    QTest::qWait(300);
    // Nothing was done: bora may still ask, and the service has no report to show.
    QVERIFY(QCoro::waitFor(bora.social.invite(ana, u"text"_qs)).value(u"ok").toBool());
    QCOMPARE(online.service->store().reports(false).size(), 0);

    QVERIFY(press(f, action));
    QVERIFY(press(f, yes));
    QTRY_COMPARE_WITH_TIMEOUT(f.root->toast_text(), u"İşlem kaydedildi."_qs, 5000);
    if (action == u"Engelle")
        QCOMPARE(QCoro::waitFor(bora.social.invite(ana, u"friend"_qs)).value(u"error").toString(),
                 u"blocked"_qs);
    else
        QCOMPARE(online.service->store().reports(false).size(), 1);
}

// Catches push-to-talk that only the V key reaches: a finger held on the stage talks, and
// lifting it stops.
void TestSocial::a_touch_held_on_the_stage_talks()
{
    TurkishRoot f;
    SocialClient &s = *f.root->social;
    s.joined = true;
    s.voice_channel = u"v1"_qs;
    s.push_to_talk = true;
    // One touch screen for the whole run, as the other touch tests keep it.
    static QPointingDevice *screen = QTest::createTouchDevice();
    QWidget *surface = f.stage.viewport();
    QTest::touchEvent(surface, screen).press(3, QPoint(400, 700));
    QVERIFY(s.held_touches.contains(3));
    QTest::touchEvent(surface, screen).release(3, QPoint(400, 700));
    QVERIFY(s.held_touches.isEmpty());
    QVERIFY(!s.hold_anywhere);
}

void TestSocial::the_bell_stands_alone_on_android_data()
{
    QTest::addColumn<bool>("android");
    QTest::newRow("desktop: in the online row") << false;
    QTest::newRow("android: its own corner") << true;
}

// Catches the bell moved into the online row on Android, where it has a fixed spot of its own.
void TestSocial::the_bell_stands_alone_on_android()
{
    QFETCH(bool, android);
    TurkishRoot f;
    ScriptedService service(f, {{"ok", false}});
    if (android)
        Features::add_tag(u"android"_qs);
    f.root->build_ui();
    f.settle();
    Features::remove_tag(u"android"_qs);
    NotificationBell *bell = f.root->social_host->bell;
    QVERIFY(bell);
    QGraphicsProxyWidget *placed = nullptr;
    for (QWidget *w = bell; w && !placed; w = w->parentWidget())
        placed = w->graphicsProxyWidget();
    QVERIFY(placed);
    if (android) {
        QCOMPARE(placed->scenePos(), QPointF(1512, 78));
        QCOMPARE(placed->size(), QSizeF(64, 54));
    } else {
        QCOMPARE(placed->scenePos(), QPointF(315, 78));
        QCOMPARE(f.root->online_row->indexOf(bell), 1);
    }
}

QTEST_MAIN(TestSocial)
#include "tst_social.moc"
