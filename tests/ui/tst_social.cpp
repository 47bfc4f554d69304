// The lobby and the social panel of a running root screen against the real game service,
// started in this process on a loopback port: joining, the room alternatives, requests, the
// bell, the text chat, and what the root screen does with every change of the social state.

#include "root_fixture.h"

#include "app/lobby_screen.h"
#include "online/account_client.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "widgets/notification_bell.h"
#include "widgets/switch_button.h"

#include "service.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSpinBox>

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
        service->add_user(u"ana"_qs, u"secreto-1"_qs);
        service->add_user(u"bora"_qs, u"secreto-2"_qs);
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

QAbstractButton *press(RootFixture &f, const QString &caption)
{
    QAbstractButton *b = button_with(f.stage, caption);
    if (b)
        b->click();
    RootFixture::settle();
    return b;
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
                              << u"ms · 1 oyuncu Ses"_qs;
    QTest::newRow("tr second") << u"tr"_qs << 2 << u"Topluluk · Dere Mahallesi · Mahalle 1"_qs
                               << u"ms · 1 oyuncu Ses"_qs;
    QTest::newRow("es second") << u"es"_qs << 2 << u"Comunidad · Dere Mahallesi · Sala 1"_qs
                               << u"ms · 1 jugador La voz"_qs;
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

QTEST_MAIN(TestSocial)
#include "tst_social.moc"
