// The account tab and the switch to a signed-in player's profile, against the real game service
// started in this process on a loopback port (SQLite in a temporary folder): the form by keys and
// by the button, the profile's own save, the cloud progress on a fresh device, the notices of a
// service that went away, the leaderboards and the sign-out.

#include "root_fixture.h"

#include "app/account_screen.h"
#include "online/account_client.h"
#include "town/walk_grid.h"

#include "service.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

QString correct(const QString &venue, int step)
{
    const QJsonObject l = Content::lesson(venue, step);
    return l.value(u"choices").toArray().at(l.value(u"correct").toInt()).toString();
}

} // namespace

class TestAccount : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void the_form_signs_in_by_enter_and_by_the_button_data();
    void the_form_signs_in_by_enter_and_by_the_button();
    void a_refused_sign_in_stays_on_the_form();
    void an_unreachable_service_is_told_apart_and_offers_offline_play();
    void answers_wait_for_a_stopped_service_and_come_back_on_a_new_device();
    void leaderboard_rows_append_and_a_late_answer_shows_nothing();
    void a_saved_place_on_a_solid_cell_falls_back_to_the_spawn_data();
    void a_saved_place_on_a_solid_cell_falls_back_to_the_spawn();
    void offline_builds_show_the_notice_only();
    void only_a_loopback_service_takes_a_qa_run_online_data();
    void only_a_loopback_service_takes_a_qa_run_online();

private:
    bool start_service();
    // A root screen in a QA run pointed at the service, on the save folder `save`.
    void start_game(const QString &save);
    void sign_in(const QString &password = u"kolvey-demo"_qs);
    void answer_three(const QString &venue);
    AccountScreen *screen() const { return fixture->root->account_screen; }
    AccountClient *client() const { return fixture->root->account; }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Service> service;
    std::unique_ptr<RootFixture> fixture;
    quint16 port = 0;
};

void TestAccount::init()
{
    dir = std::make_unique<QTemporaryDir>();
    port = 0;
    QVERIFY(start_service());
    QVERIFY(service->add_user(u"demo"_qs, u"kolvey-demo"_qs) > 0);
    Features::add_tag(QStringLiteral("kolvey_qa"));
}

void TestAccount::cleanup()
{
    fixture.reset();
    service.reset();
    dir.reset();
    Features::remove_tag(QStringLiteral("kolvey_qa"));
}

bool TestAccount::start_service()
{
    service = std::make_unique<Service>();
    ServiceOptions options;
    options.database = QStringLiteral("sqlite:") + dir->filePath(u"kolvey.db"_qs);
    options.hash_memory_kib = 1024;
    options.hash_time = 1;
    options.port = port; // the same port again after a restart
    QString error;
    if (!service->start(options, &error)) {
        qWarning() << error;
        return false;
    }
    port = service->port();
    return true;
}

void TestAccount::start_game(const QString &save)
{
    if (!fixture)
        fixture = std::make_unique<RootFixture>(false);
    Features::set_user_args({QStringLiteral("--qa-dir=") + save,
                             QStringLiteral("--qa-service=http://127.0.0.1:%1").arg(port)});
    fixture->restart(false);
    client()->timeout_ms = 10000;
}

void TestAccount::sign_in(const QString &password)
{
    QVERIFY(screen()->username_field && screen()->password_field);
    QTest::keyClicks(screen()->username_field, u"demo"_qs);
    QTest::keyClicks(screen()->password_field, password);
    QTest::keyClick(screen()->password_field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!screen()->signing_in, 10000);
}

void TestAccount::answer_three(const QString &venue)
{
    fixture->root->_open_venue(venue);
    fixture->settle();
    for (int step = 0; step < 3; ++step) {
        fixture->root->_submit(correct(venue, step));
        fixture->settle();
        if (step < 2)
            fixture->root->_next();
        fixture->settle();
    }
}

void TestAccount::the_form_signs_in_by_enter_and_by_the_button_data()
{
    QTest::addColumn<bool>("by_button");
    QTest::newRow("Enter in the password field") << false;
    QTest::newRow("the sign-in button") << true;
}

// Catches a form whose keys or button do nothing, a sign-in that stays on the old profile, the
// online saves of the birth date and avatar not reaching the service, and a sign-out that leaves
// the player half signed in.
void TestAccount::the_form_signs_in_by_enter_and_by_the_button()
{
    QFETCH(bool, by_button);
    const QString save = dir->filePath(u"save"_qs);
    start_game(save);
    MainV2 &root = *fixture->root;
    QVERIFY(root.account_host->login_required);
    QCOMPARE(root.active_tab, Tab::ACCOUNT);
    QVERIFY(!root.show_tab(Tab::WORDS));
    QCOMPARE(screen()->password_field->echoMode(), QLineEdit::Password);
    // Ready for typing at once: the name field has the keys.
    QTRY_VERIFY(screen()->username_field->hasFocus());

    if (by_button) {
        QTest::keyClicks(screen()->username_field, u"demo"_qs);
        QTest::keyClicks(screen()->password_field, u"kolvey-demo"_qs);
        QAbstractButton *go = button_with(fixture->stage, u"Iniciar sesión"_qs);
        QVERIFY(go);
        go->click();
        QTRY_VERIFY_WITH_TIMEOUT(!screen()->signing_in, 10000);
    } else {
        sign_in();
    }
    QVERIFY(client()->signed_in());
    QVERIFY(!root.account_host->login_required);
    QVERIFY(root.account_host->profile_save);
    // The player's own save, not the device's.
    QCOMPARE(
        root.session->profile().path,
        QDir(save).filePath(QStringLiteral("accounts/%1/profile.json").arg(client()->user_id())));
    RootFixture::saves_landed();
    QVERIFY(QFile::exists(root.session->profile().path));
    QVERIFY(root.age_gate->required);

    QMetaObject::invokeMethod(&root, "submit_age", Q_ARG(int, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!root.age_gate->required, 10000);
    QCOMPARE(root.account_host->account_profile.value(u"age").toInt(), 30);
    QVERIFY(root.avatar_choice->choosing_avatar);
    root.choose_avatar(3);
    QTRY_VERIFY_WITH_TIMEOUT(
        client()->cloud.value(u"profile").toObject().value(u"has_avatar").toBool(), 10000);

    QVERIFY(root.show_tab(Tab::ACCOUNT));
    QVERIFY(fixture->shows(u"demo"_qs));
    QVERIFY(fixture->shows(u"Tu puntuación en el servidor: 0"_qs));
    QAbstractButton *out = button_with(fixture->stage, u"Cerrar sesión"_qs);
    QVERIFY(out);
    out->click();
    QTRY_VERIFY_WITH_TIMEOUT(root.account_host->login_required, 10000);
    QVERIFY(!client()->signed_in());
    QVERIFY(!root.account_host->profile_save);
    QCOMPARE(root.active_tab, Tab::ACCOUNT);
    QVERIFY(screen()->username_field);
}

// Catches a failed sign-in that lets the player in, keeps the password in the field or shows
// no reason.
void TestAccount::a_refused_sign_in_stays_on_the_form()
{
    start_game(dir->filePath(u"save"_qs));
    sign_in(u"not-the-password"_qs);
    QVERIFY(fixture->root->account_host->login_required);
    QVERIFY(!client()->signed_in());
    QVERIFY(screen()->password_field->text().isEmpty());
    QCOMPARE(screen()->status->text(),
             u"No se ha podido iniciar sesión. Comprueba tus datos y la conexión."_qs);
    QCOMPARE(screen()->status->textFormat(), Qt::PlainText);
}

// Catches a service out of reach told as a failed sign-in ("check your details"), offline play
// offered after a wrong password, and offline play whose answers are not kept for the account.
void TestAccount::an_unreachable_service_is_told_apart_and_offers_offline_play()
{
    start_game(dir->filePath(u"save"_qs));
    MainV2 &root = *fixture->root;
    const auto offline_button = [&] {
        return button_with(fixture->stage, u"Jugar sin conexión"_qs, true);
    };
    sign_in(u"not-the-password"_qs);
    QVERIFY(!offline_button());
    service.reset();
    client()->timeout_ms = 2000;
    screen()->username_field->clear();
    sign_in();
    QTRY_VERIFY(offline_button());
    QCOMPARE(screen()->status->text(),
             u"Ahora no se puede contactar con el servidor. No se han podido comprobar tus datos; "
             "no es un error de contraseña."_qs);
    QVERIFY(root.account_host->login_required);
    QCOMPARE(screen()->username_field->text(), u"demo"_qs); // kept for another try

    offline_button()->click();
    QVERIFY(!root.account_host->login_required);
    QCOMPARE(client()->offline_name, u"demo"_qs);
    QMetaObject::invokeMethod(&root, "submit_age", Q_ARG(int, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!root.age_gate->required, 10000);
    root.choose_avatar(0);
    root._open_venue(u"market"_qs);
    fixture->settle();
    root._submit(correct(u"market"_qs, 0));
    fixture->settle();
    QVERIFY(!client()->queue.isEmpty());
    for (const QJsonValue &v : std::as_const(client()->queue))
        QCOMPARE(v.toObject().value(u"owner").toInteger(), 0);
    QCOMPARE(root.session->profile().points(), 10);
}

// Catches answers lost while the service is down, a missing "they wait" notice, a queue that
// does not drain when the service is back, and cloud progress that a fresh device does not get.
void TestAccount::answers_wait_for_a_stopped_service_and_come_back_on_a_new_device()
{
    start_game(dir->filePath(u"first"_qs));
    sign_in();
    MainV2 &root = *fixture->root;
    QMetaObject::invokeMethod(&root, "submit_age", Q_ARG(int, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!root.age_gate->required, 10000);
    root.choose_avatar(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        client()->cloud.value(u"profile").toObject().value(u"has_avatar").toBool(), 10000);

    answer_three(u"market"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(client()->queue.isEmpty() && !client()->draining, 10000);
    QCOMPARE(client()->score, qint64(30));

    // A stopped service may leave the exchange waiting for its deadline rather than refused.
    client()->timeout_ms = 2000;
    service.reset();
    // The notice comes with the first answer that cannot be sent; the next two join the queue.
    root._open_venue(u"cafe"_qs);
    fixture->settle();
    root._submit(correct(u"cafe"_qs, 0));
    QTRY_VERIFY_WITH_TIMEOUT(
        root.toast_text().contains(u"se enviarán cuando vuelva la conexión"_qs), 60000);
    for (int step = 1; step < 3; ++step) {
        root._next();
        fixture->settle();
        root._submit(correct(u"cafe"_qs, step));
        fixture->settle();
    }
    QTRY_VERIFY_WITH_TIMEOUT(client()->queue.size() == 3 && !client()->draining, 60000);
    QVERIFY(root.online_state->text().contains(u"3 pendientes"_qs));

    QVERIFY(start_service());
    QTRY_VERIFY_WITH_TIMEOUT((fixture->step(0.5), client()->queue.isEmpty() && !client()->draining),
                             60000);
    QCOMPARE(client()->score, qint64(60));
    QVERIFY(root.toast_text().contains(u"pendientes se han enviado"_qs));

    // A new device: nothing on disk, everything from the service.
    start_game(dir->filePath(u"second"_qs));
    sign_in();
    QVERIFY(client()->signed_in());
    QCOMPARE(fixture->root->session->profile().points(), qint64(60));
    QVERIFY(!fixture->root->age_gate->required);
    QVERIFY(!fixture->root->avatar_choice->choosing_avatar);
}

// Catches rows that replace instead of append, a markup name read as markup, and an answer
// drawn into a tab the player already left.
void TestAccount::leaderboard_rows_append_and_a_late_answer_shows_nothing()
{
    start_game(dir->filePath(u"save"_qs));
    sign_in();
    MainV2 &root = *fixture->root;
    QMetaObject::invokeMethod(&root, "submit_age", Q_ARG(int, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!root.age_gate->required, 10000);
    root.choose_avatar(0);
    // The avatar's save opens the lobby when it is answered: after that, the account tab.
    QTRY_VERIFY_WITH_TIMEOUT(
        client()->cloud.value(u"profile").toObject().value(u"has_avatar").toBool(), 10000);
    QVERIFY(root.show_tab(Tab::ACCOUNT));

    const auto rows = [&] {
        QList<QLabel *> found;
        if (root.panel)
            for (QLabel *l : root.panel->findChildren<QLabel *>(u"leaderboard_row"_qs))
                found << l;
        return found;
    };
    button_with(fixture->stage, u"Clasificación Español → Turco"_qs)->click();
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() == 1, 30000);
    QCOMPARE(rows().at(0)->text(), u"1. demo · 0 · 1 barrio"_qs);
    // Under a heading that names the board and its columns.
    const auto heading = root.panel->findChild<QLabel *>(u"leaderboard_heading"_qs);
    QVERIFY(heading);
    QCOMPARE(heading->text(), u"Clasificación Español → Turco"_qs);
    QVERIFY(heading->y() < rows().at(0)->y());
    const auto columns = root.panel->findChild<QLabel *>(u"leaderboard_columns"_qs);
    QVERIFY(columns);
    QCOMPARE(columns->text(), u"Puesto · Jugador · Puntos · Barrios visitados"_qs);
    QCOMPARE(rows().at(0)->textFormat(), Qt::PlainText);
    button_with(fixture->stage, u"Clasificación general"_qs)->click();
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() == 2, 30000);

    button_with(fixture->stage, u"Clasificación general"_qs)->click();
    QVERIFY(root.show_tab(Tab::TOWN));
    QVERIFY(root.show_tab(Tab::ACCOUNT));
    QTest::qWait(500);
    QCOMPARE(rows().size(), 0);
}

void TestAccount::a_saved_place_on_a_solid_cell_falls_back_to_the_spawn_data()
{
    QTest::addColumn<bool>("solid");
    QTest::addColumn<bool>("given");
    QTest::newRow("a free cell is kept") << false << true;
    QTest::newRow("a solid cell gives the spawn") << true << true;
    QTest::newRow("no place gives the spawn") << false << false;
}

// Catches a player placed inside a wall (or off the map) by a place saved before the map changed.
void TestAccount::a_saved_place_on_a_solid_cell_falls_back_to_the_spawn()
{
    QFETCH(bool, solid);
    QFETCH(bool, given);
    start_game(dir->filePath(u"save"_qs));
    sign_in();
    MainV2 &root = *fixture->root;
    const WalkGrid &grid = root.town->grid;
    const QPointF spawn = Content::spawn_for(Content::chapter);
    QPoint wanted(-1, -1);
    for (int i = 0; i < WalkGrid::COUNT && wanted.x() < 0; ++i) {
        const QPoint cell(i % WalkGrid::COLUMNS, i / WalkGrid::COLUMNS);
        if (grid.solid(cell) == solid && WalkGrid::centre(cell) != spawn)
            wanted = cell;
    }
    QVERIFY(wanted.x() >= 0);
    const QPointF place = WalkGrid::centre(wanted);
    QJsonObject me = client()->cloud;
    QJsonObject profile = me.value(u"profile").toObject();
    if (given) {
        profile.insert(u"x"_qs, place.x());
        profile.insert(u"y"_qs, place.y());
    }
    me.insert(u"profile"_qs, profile);
    client()->cloud = me;
    root.load_account_profile();
    QCOMPARE(root.town->player, solid || !given ? spawn : place);
}

// Catches an offline notice that names an operating system or offers a form nobody can use.
void TestAccount::offline_builds_show_the_notice_only()
{
    fixture = std::make_unique<RootFixture>(true);
    QVERIFY(fixture->root->show_tab(Tab::ACCOUNT));
    QVERIFY(!fixture->root->account_screen->username_field);
    QVERIFY(fixture->shows(u"Estás practicando sin conexión"_qs));
    fixture->root->qa_set_language(u"tr"_qs);
    QVERIFY(fixture->root->show_tab(Tab::ACCOUNT));
    QVERIFY(fixture->shows(u"Bu önizlemede çevrimdışı çalışıyorsun."_qs));
    for (const QString &text : fixture->texts())
        QVERIFY2(!text.contains(u"Windows"_qs), qPrintable(text));
}

void TestAccount::only_a_loopback_service_takes_a_qa_run_online_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("qa_build");
    QTest::addColumn<bool>("online");
    QTest::newRow("loopback in the QA build") << u"http://127.0.0.1:%1"_qs << true << true;
    QTest::newRow("the player's build ignores it") << u"http://127.0.0.1:%1"_qs << false << false;
    QTest::newRow("another host") << u"http://10.0.0.7:%1"_qs << true << false;
    QTest::newRow("a path after the port") << u"http://127.0.0.1:%1/api"_qs << true << false;
    QTest::newRow("credentials in the origin") << u"http://me:pw@127.0.0.1:%1"_qs << true << false;
    QTest::newRow("no port") << u"http://127.0.0.1"_qs << true << false;
}

// Catches a QA argument that sends a run to any host, or that works in the player's build.
void TestAccount::only_a_loopback_service_takes_a_qa_run_online()
{
    QFETCH(QString, origin);
    QFETCH(bool, qa_build);
    QFETCH(bool, online);
    if (!qa_build)
        Features::remove_tag(QStringLiteral("kolvey_qa"));
    fixture = std::make_unique<RootFixture>(false);
    const QString arg = origin.contains(u"%1"_qs) ? origin.arg(port) : origin;
    Features::set_user_args({QStringLiteral("--qa-dir=") + dir->filePath(u"save"_qs),
                             QStringLiteral("--qa-service=") + arg});
    fixture->restart(false);
    QCOMPARE(client()->enabled, online);
    QCOMPARE(fixture->root->account_host->login_required, online);
    QCOMPARE(screen()->username_field != nullptr, online);
}

QTEST_MAIN(TestAccount)
#include "tst_account.moc"
