#include "root_fixture.h"

#include "content/chapters.h"

#include <QDir>
#include <QJsonArray>
#include <QKeyEvent>

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void save_directory_follows_the_rules_data();
    void save_directory_follows_the_rules();
    void welcome_names_the_current_district_when_the_town_is_seen_data();
    void welcome_names_the_current_district_when_the_town_is_seen();
    void escape_returns_to_the_town_and_is_ignored_while_the_gate_holds();
    void a_failed_save_is_announced_and_play_goes_on();
    void arrows_walk_like_wasd_data();
    void arrows_walk_like_wasd();
    void a_replaced_profile_is_followed_by_the_frame_and_the_town();
};

void TestStartup::save_directory_follows_the_rules_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>(
        "expected"); // with {project}, {exe} and {data} standing for the folders
    QTest::addColumn<bool>("qa");
    QTest::newRow("development run")
        << QStringList{u"editor"_qs} << QStringList{} << u"{project}/../Kayitlar"_qs << false;
    QTest::newRow("installed desktop")
        << QStringList{} << QStringList{} << u"{exe}/Kayitlar-es-tr"_qs << false;
    QTest::newRow("android") << QStringList{u"android"_qs} << QStringList{}
                             << u"{data}/Kayitlar-es-tr"_qs << false;
    QTest::newRow("last --qa-dir wins")
        << QStringList{u"editor"_qs}
        << QStringList{u"--qa-dir=/tmp/a"_qs, u"--other"_qs, u"--qa-dir=/tmp/b"_qs} << u"/tmp/b"_qs
        << true;
}

void TestStartup::save_directory_follows_the_rules()
{
    QFETCH(QStringList, tags);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QFETCH(bool, qa);
    const QStringList before = Features::tags();
    for (const QString &tag : {u"editor"_qs, u"android"_qs, u"web"_qs})
        Features::remove_tag(tag);
    for (const QString &tag : tags)
        Features::add_tag(tag);
    Paths::set_project_dir(u"/src/kolvey"_qs);
    Paths::set_user_data_dir(u"/home/p/.local/share/kolvey"_qs);
    expected.replace(u"{project}"_qs, u"/src/kolvey"_qs)
        .replace(u"{exe}"_qs, Paths::executable_dir())
        .replace(u"{data}"_qs, u"/home/p/.local/share/kolvey"_qs);
    QCOMPARE(QDir::cleanPath(MainV2::save_directory(args)), QDir::cleanPath(expected));
    QCOMPARE(MainV2::qa_requested(args), qa);
    for (const QString &tag : {u"editor"_qs, u"android"_qs, u"web"_qs})
        Features::remove_tag(tag);
    for (const QString &tag : before)
        Features::add_tag(tag);
}

// Each row: the district of the save file and its greeting in Turkish. Would catch a welcome
// that always names the first district, a Turkish ending without its buffer letter
// ("Meydanı'a"), or a welcome shown behind the gate and gone before the town is seen.
void TestStartup::welcome_names_the_current_district_when_the_town_is_seen_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("1") << 1 << u"Çınar Meydanı'na hoş geldin."_qs;
    QTest::newRow("2") << 2 << u"Dere Mahallesi'ne hoş geldin."_qs;
    QTest::newRow("3") << 3 << u"Çamlık Bahçesi'ne hoş geldin."_qs;
    QTest::newRow("4") << 4 << u"Botanik Bahçesi'ne hoş geldin."_qs;
    QTest::newRow("6") << 6 << u"Tepe Meydanı'na hoş geldin."_qs;
    QTest::newRow("7") << 7 << u"Porsuk Kıyısı'na hoş geldin."_qs;
    QTest::newRow("8") << 8 << u"Tarihî Çarşı'ya hoş geldin."_qs;
}

void TestStartup::welcome_names_the_current_district_when_the_town_is_seen()
{
    QFETCH(int, chapter);
    QFETCH(QString, turkish);
    RootFixture f;
    f.profile().chapter = chapter;
    for (const Chapter &c : Chapters::all())
        f.profile().set_unlocked(c.number);
    f.profile().birth_date.clear(); // so that the gate is asked again
    QVERIFY(f.profile().store());
    f.restart(false);
    QCOMPARE(Content::chapter, chapter);
    // Behind the gate nothing greets; the first frame of the town does.
    f.step(0.5);
    QVERIFY(!f.root->toast_text().contains(u"bienvenida"_qs));
    f.pass_gate_and_picker();
    f.step(0.1);
    QCOMPARE(f.root->toast_text(),
             u"Te damos la bienvenida a %1. Haz clic en el suelo y explora una tienda."_qs.arg(
                 Content::name_for(chapter)));
    f.root->session->set_language(u"tr"_qs);
    QCOMPARE(f.root->welcome_text(), turkish + u" Yere tıkla, bir dükkânı keşfet."_qs);
    // Once only.
    f.root->notify(u"x"_qs);
    f.step(0.1);
    QCOMPARE(f.root->toast_text(), u"x"_qs);
    Content::chapter = 1;
}

void TestStartup::escape_returns_to_the_town_and_is_ignored_while_the_gate_holds()
{
    RootFixture f(false);
    const auto escape = [&f] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.stage, &press);
    };
    QVERIFY(f.root->age_gate->required);
    f.root->active_tab = u"profile"_qs;
    escape();
    QCOMPARE(f.root->active_tab, u"profile"_qs);
    f.pass_gate_and_picker();
    QVERIFY(f.root->show_tab(u"profile"_qs));
    escape();
    QCOMPARE(f.root->active_tab, u"quests"_qs);
}

void TestStartup::a_failed_save_is_announced_and_play_goes_on()
{
    RootFixture f;
    // A file where the save folder should be: nothing can be written under it.
    f.profile().path = f.dir.filePath(u"blocker/profile.json"_qs);
    QFile blocker(f.dir.filePath(u"blocker"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.root->persist();
    QTRY_COMPARE(f.root->toast_text(),
                 u"No se ha podido guardar. Tu progreso se conserva durante esta sesión."_qs);
    // A right answer that cannot be saved counts in memory, and the praise does not hide the
    // notice.
    f.root->_open_venue(u"market"_qs);
    f.settle();
    const QJsonObject lesson = Content::lesson(u"market"_qs, 0);
    f.root->_submit(
        lesson.value(u"choices").toArray().at(lesson.value(u"correct").toInt()).toString());
    QVERIFY(f.root->conversation->answered);
    QCOMPARE(f.profile().points(), 10);
    QCOMPARE(f.root->toast_text(),
             u"No se ha podido guardar. Tu progreso se conserva durante esta sesión."_qs);
}

// Would catch a sign-in whose new profile the frame or the town does not follow: the old
// player's venues still ticked in the town, the old score shown, the old district kept, or a
// save going to the old player's file.
void TestStartup::a_replaced_profile_is_followed_by_the_frame_and_the_town()
{
    RootFixture f;
    QVERIFY(f.session().finish_venue(u"market"_qs));
    QCOMPARE(f.root->town->finished_venues, QStringList{u"market"_qs});

    const QString path = f.dir.filePath(u"player/profile.json"_qs);
    auto other = std::make_unique<Profile>(path);
    other->language = u"tr"_qs;
    other->chapter = 2;
    other->chapter2_unlocked = true;
    other->completed = {u"bakery"_qs};
    other->rewarded = {u"bakery:0"_qs, u"bakery:1"_qs};
    f.session().replace_profile(std::move(other));
    f.settle();

    QCOMPARE(Content::chapter, 2);
    QCOMPARE(f.root->active_tab, Tab::TOWN);
    QCOMPARE(f.root->town->finished_venues, QStringList{u"bakery"_qs});
    QCOMPARE(f.root->town->language, u"tr"_qs);
    QCOMPARE(f.root->stats->text(), u"1 / 4 sohbet   ·   20 puan   ·   0 öğrenilen kelime"_qs);
    f.saves_landed();
    QVERIFY(QFile::exists(path));
    Content::chapter = 1;
}

// Each row: a key held for a moment, and whether a menu button was pressed first (it keeps the
// keyboard focus). Catches arrows taken by the view's own scrolling or by the focused button's
// focus moves before the game sees them held.
void TestStartup::arrows_walk_like_wasd_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("menu_first");
    QTest::addColumn<QPointF>("direction");
    QTest::newRow("right") << int(Qt::Key_Right) << false << QPointF(1, 0);
    QTest::newRow("left") << int(Qt::Key_Left) << false << QPointF(-1, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << false << QPointF(0, -1);
    QTest::newRow("down after the menu") << int(Qt::Key_Down) << true << QPointF(0, 1);
    QTest::newRow("d, for comparison") << int(Qt::Key_D) << false << QPointF(1, 0);
}

void TestStartup::arrows_walk_like_wasd()
{
    QFETCH(int, key);
    QFETCH(bool, menu_first);
    QFETCH(QPointF, direction);
    RootFixture f;
    f.root->town->player = QPointF(Content::spawn_for(1)); // open ground
    if (menu_first) {
        button_with(f.stage, u"Misiones"_qs, true)->click();
        f.settle();
        QVERIFY(f.root->show_tab(u"quests"_qs));
    }
    const QPointF start = f.root->town->player;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.stage, &press);
    QVERIFY(Input::held(Input::physical(&press)));
    f.step(0.4);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.stage, &release);
    const QPointF moved = f.root->town->player - start;
    QVERIFY2(QPointF::dotProduct(moved, direction) > 20,
             qPrintable(u"%1, %2"_qs.arg(moved.x()).arg(moved.y())));
    const QPointF after = f.root->town->player;
    f.step(0.3);
    QCOMPARE(f.root->town->player, after); // released: it stops
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
