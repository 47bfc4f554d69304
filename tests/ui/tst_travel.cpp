// Chapter travel on the running root screen: the destinations tab, the bus journey to another
// district and the garden gate between chapters 3 and 4.

#include "root_fixture.h"

#include "town/bus_journey.h"
#include "voice/speech.h"
#include "widgets/bus_journey_item.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLocale>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

int journey_items(Stage &stage)
{
    int n = 0;
    for (QGraphicsItem *item : stage.stage_scene()->items())
        if (auto *object = item->toGraphicsObject();
            object && qobject_cast<BusJourneyItem *>(object))
            ++n;
    return n;
}

void finish(RootFixture &f, int chapter)
{
    for (const QString &id : Content::chapter_ids(chapter))
        f.profile().finish(id);
    f.profile().unlock_chapter_two();
}

// The player at the chapter's stop with the destinations tab open, as the stop's button leaves it.
void open_destinations(RootFixture &f, const QString &stop)
{
    f.root->_open_venue(stop);
    f.settle();
    QVERIFY(f.root->show_tab(QStringLiteral("destinations")));
    f.settle();
}

int saved_chapter(RootFixture &f)
{
    Profile stored(f.profile().path);
    stored.restore();
    return stored.chapter;
}

void press_escape(Stage &stage)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(&stage, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(&stage, &release);
}

} // namespace

class TestTravel : public QObject {
    Q_OBJECT

private slots:
    void destinations_list_open_and_locked_districts();
    void destinations_away_from_a_stop_show_only_the_hint_data();
    void destinations_away_from_a_stop_show_only_the_hint();
    void refused_trips_start_nothing_data();
    void refused_trips_start_nothing();
    void bus_trip_holds_the_screen_then_sets_up_the_new_district();
    void garden_gate_crosses_both_ways_data();
    void garden_gate_crosses_both_ways();
    void closed_garden_gate_keeps_the_player_in_the_woods();
    void unconfirmed_gate_crossing_keeps_the_chapter();
    void every_chapter_change_drops_the_visit_data();
    void every_chapter_change_drops_the_visit();
    void bus_arrival_tells_the_service_and_notifies_after_its_answer();
    void failed_save_on_arrival_stays_in_view_and_is_stored_later();
    void finishing_a_venue_says_what_comes_next_data();
    void finishing_a_venue_says_what_comes_next();
};

// Catches a wrong lock state, a missing "you are here", the garden listed as a bus stop, and a
// checklist that names the skipped garden instead of the real prerequisite district.
void TestTravel::destinations_list_open_and_locked_districts()
{
    RootFixture f;
    finish(f, 1);
    f.profile().finish(QStringLiteral("garden_stop"));
    f.profile().finish(QStringLiteral("museum"));
    open_destinations(f, QStringLiteral("bus"));

    QVERIFY(f.shows(u"Viajes en autobús entre barrios"_qs));
    QVERIFY(f.shows(u"1 · Çınar Meydanı"_qs));
    QVERIFY(f.shows(u"Estás aquí"_qs));
    QVERIFY(!button_with(f.stage, u"Çınar Meydanı · Subir al autobús →"_qs));
    QVERIFY(button_with(f.stage, u"Dere Mahallesi · Subir al autobús →"_qs));
    QVERIFY(f.shows(u"4 · Liman Mahallesi"_qs));
    QVERIFY(f.shows(u"7 · Tarihî Çarşı"_qs));
    QVERIFY(!f.shows(u"Botanik Bahçesi"_qs));
    for (const QString &locked : {u"Çamlık Bahçesi"_qs, u"Liman Mahallesi"_qs, u"Tarihî Çarşı"_qs})
        QVERIFY2(!button_with(f.stage, locked + u" · Subir"_qs), qPrintable(locked));

    // The harbour waits for the woods, not for the optional garden. The checklist names each
    // venue by its sign, as the town and the quest list do, never by its id.
    QVERIFY(f.shows(u"Completa primero las cuatro misiones normales de Çamlık Bahçesi."_qs));
    QVERIFY(f.shows(u"✓ Çamlık Bahçesi · Şehir Müzesi"_qs));
    QVERIFY(f.shows(u"○ Çamlık Bahçesi · Çamlık Postanesi"_qs));
    QVERIFY(f.shows(u"✓ Çamlık Bahçesi · Bahçe Durağı"_qs));
    QVERIFY(f.shows(u"○ Dere Mahallesi · Altın Fırın"_qs));
    QVERIFY(f.shows(u"○ Tepe Meydanı · Tepe Durağı"_qs));
    QVERIFY(!f.shows(u"Museum"_qs));
    // Offline, progress is kept on this device, not in an account.
    QVERIFY(f.shows(u"Tu progreso se guarda en este dispositivo."_qs));
    QVERIFY(!f.shows(u"Tu progreso se guarda en tu cuenta."_qs));

    // In Turkish the district is named once, never "… Mahallesi mahallesindeki".
    f.root->session->set_language(u"tr"_qs);
    f.root->build_ui();
    f.settle();
    QVERIFY(f.shows(u"Önce şu mahallenin dört normal görevini tamamla: Dere Mahallesi."_qs));
    for (const QString &text : f.texts())
        QVERIFY2(!text.contains(u"mahallesindeki"_qs), qPrintable(text));
}

void TestTravel::destinations_away_from_a_stop_show_only_the_hint_data()
{
    QTest::addColumn<QString>("venue");
    QTest::newRow("inside a shop") << u"market"_qs;
    QTest::newRow("in the street") << QString();
}

// Catches the district list (and its trip buttons) offered where no bus stops.
void TestTravel::destinations_away_from_a_stop_show_only_the_hint()
{
    QFETCH(QString, venue);
    RootFixture f;
    finish(f, 1);
    if (!venue.isEmpty())
        f.root->_open_venue(venue);
    QVERIFY(f.root->show_tab(QStringLiteral("destinations")));
    f.settle();
    QVERIFY(f.shows(u"Visita al personal de la parada para viajar."_qs));
    QVERIFY(!f.shows(u"Dere Mahallesi"_qs));
    QVERIFY(!button_with(f.stage, u"Subir al autobús"_qs));
}

void TestTravel::refused_trips_start_nothing_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("venue");
    QTest::addColumn<bool>("destinations_open");
    QTest::newRow("locked district") << 3 << u"bus"_qs << true;
    QTest::newRow("the garden") << 4 << u"bus"_qs << true;
    QTest::newRow("the current district") << 1 << u"bus"_qs << true;
    QTest::newRow("no such district") << 9 << u"bus"_qs << true;
    QTest::newRow("tab closed") << 2 << u"bus"_qs << false;
    QTest::newRow("inside a shop") << 2 << u"market"_qs << true;
}

// Catches a trip started another way than the open district's button: a locked or unknown
// district, the garden, the district the player is in, or from anywhere but the stop's tab.
void TestTravel::refused_trips_start_nothing()
{
    QFETCH(int, target);
    QFETCH(QString, venue);
    QFETCH(bool, destinations_open);
    RootFixture f;
    finish(f, 1);
    f.root->_open_venue(venue);
    f.settle();
    if (destinations_open)
        QVERIFY(f.root->show_tab(QStringLiteral("destinations")));
    f.root->start_chapter_trip(target);
    f.settle();
    QVERIFY(!f.root->travel->chapter_travelling);
    QVERIFY(!f.root->travel->journey);
    QCOMPARE(journey_items(f.stage), 0);
    f.step(8.0);
    QCOMPARE(Content::chapter, 1);
    QCOMPARE(f.profile().chapter, 1);
}

// Catches a journey that lets the player act behind it, arrives early or twice, or leaves the
// old district's state (venue, locked town, tab, unsaved chapter) behind.
void TestTravel::bus_trip_holds_the_screen_then_sets_up_the_new_district()
{
    RootFixture f;
    finish(f, 1);
    f.root->persist();
    open_destinations(f, QStringLiteral("bus"));
    f.root->town->set_online_players(
        QJsonArray{QJsonObject{{u"uid"_qs, 7}, {u"avatar"_qs, 3}, {u"x"_qs, 600}, {u"y"_qs, 600}}});
    const QPointF facing = f.root->town->facing;

    QAbstractButton *go = button_with(f.stage, u"Dere Mahallesi · Subir al autobús →"_qs);
    QVERIFY(go);
    go->click();
    f.settle();
    QVERIFY(f.root->travel->chapter_travelling);
    QVERIFY(f.root->travel->journey);
    QCOMPARE(f.root->travel->journey->destination, 2);
    QCOMPARE(f.root->travel->journey->language, u"es"_qs);
    QCOMPARE(journey_items(f.stage), 1);
    QVERIFY(f.root->town->locked);
    QVERIFY(f.root->town->route.isEmpty());
    QVERIFY(f.root->town->online_players().isEmpty());

    // Nothing else can start meanwhile: no tab, no key, no second trip.
    QVERIFY(!f.root->show_tab(QStringLiteral("profile")));
    press_escape(f.stage);
    QCOMPARE(f.root->active_tab, u"destinations"_qs);
    QVERIFY(f.root->input_blocked());
    f.root->start_chapter_trip(2);
    QCOMPARE(journey_items(f.stage), 1);

    f.step(6.9);
    QCOMPARE(Content::chapter, 1);
    QVERIFY(f.root->travel->chapter_travelling);
    f.step(0.2);
    QCOMPARE(Content::chapter, 2);
    QCOMPARE(f.profile().chapter, 2);
    QCOMPARE(saved_chapter(f), 2);
    QVERIFY(!f.root->travel->chapter_travelling);
    QVERIFY(!f.root->travel->journey);
    QCOMPARE(journey_items(f.stage), 0);
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QVERIFY(!f.root->town->locked);
    QVERIFY(f.root->current_venue.isEmpty());
    QCOMPARE(f.root->town->player, QPointF(Content::spawn_for(2)));
    QCOMPARE(f.root->town->facing, facing);
    QCOMPARE(f.root->toast_text(), u"Nueva parada: Dere Mahallesi"_qs);
    QVERIFY(f.shows(u"TURCO · DERE MAHALLESİ · 2"_qs));

    // The bus serves the way back too.
    open_destinations(f, QStringLiteral("station"));
    QVERIFY(button_with(f.stage, u"Çınar Meydanı · Subir al autobús →"_qs));
    QVERIFY(f.shows(u"Estás aquí"_qs));
}

void TestTravel::garden_gate_crosses_both_ways_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QPointF>("arrival");
    QTest::addColumn<QString>("notice");
    QTest::newRow("into the garden")
        << 3 << 4 << QPointF(Content::spawn_for(4))
        << u"Jardín botánico: explora la guía, el invernadero, el estanque y la zona de pícnic."_qs;
    QTest::newRow("back to the woods")
        << 4 << 3 << QPointF(170, 490) << u"Has vuelto a Çamlık por la puerta del jardín."_qs;
}

// Catches a crossing that changes the chapter before the cover is dark, leaves the cover
// behind, puts the player elsewhere than the gate's side, or lets input through meanwhile.
void TestTravel::garden_gate_crosses_both_ways()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QPointF, arrival);
    QFETCH(QString, notice);
    RootFixture f;
    for (int n : {1, 2, 3})
        finish(f, n);
    f.root->qa_set_chapter(from);
    f.settle();

    f.root->_open_venue(QStringLiteral("garden_gate"));
    QVERIFY(f.root->travel->chapter_travelling);
    QVERIFY(f.root->town->locked);
    QVERIFY(f.root->travel->gate_cover);
    QVERIFY(!f.root->show_tab(QStringLiteral("words")));
    f.step(0.2);
    QCOMPARE(Content::chapter, from);
    QVERIFY(f.root->travel->gate_cover->opacity() > 0.2 &&
            f.root->travel->gate_cover->opacity() < 0.8);
    f.step(0.25);
    QCOMPARE(Content::chapter, to);
    QCOMPARE(f.profile().chapter, to);
    QCOMPARE(saved_chapter(f), to);
    QCOMPARE(f.root->town->player, arrival);
    QCOMPARE(f.root->town->facing, QPointF(1, 0));
    QVERIFY(!f.root->travel->chapter_travelling);
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QVERIFY(f.root->travel->gate_cover);
    f.step(0.5);
    QVERIFY(!f.root->travel->gate_cover);
    QCOMPARE(f.root->toast_text(), notice);
    QVERIFY(!f.root->town->locked);
}

// Catches a closed gate that lets the player through or says nothing.
void TestTravel::closed_garden_gate_keeps_the_player_in_the_woods()
{
    RootFixture f;
    finish(f, 1);
    finish(f, 2);
    f.root->qa_set_chapter(3);
    f.settle();
    f.root->enter_garden_gate();
    QVERIFY(!f.root->travel->chapter_travelling);
    QVERIFY(!f.root->travel->gate_cover);
    QVERIFY(f.root->toast_text().startsWith(u"La puerta del jardín está cerrada."_qs));
    f.step(1.0);
    QCOMPARE(Content::chapter, 3);
}

// Catches a crossing that goes ahead when the service does not confirm it, or leaves the
// town locked afterwards.
void TestTravel::unconfirmed_gate_crossing_keeps_the_chapter()
{
    RootFixture f;
    for (int n : {1, 2, 3})
        finish(f, n);
    f.root->qa_set_chapter(3);
    f.settle();
    const int kept = f.profile().chapter;
    QJsonObject asked;
    f.root->account_host->profile_save = [&asked](QJsonObject body) -> QCoro::Task<QJsonObject> {
        asked = body;
        co_return QJsonObject{{u"ok"_qs, false}, {u"error"_qs, u"offline"_qs}};
    };
    f.root->enter_garden_gate();
    f.step(1.0);
    QCOMPARE(asked.value(u"chapter").toInt(), 4);
    QCOMPARE(Content::chapter, 3);
    QCOMPARE(f.profile().chapter, kept);
    QVERIFY(!f.root->travel->chapter_travelling);
    QVERIFY(!f.root->travel->gate_cover);
    QVERIFY(!f.root->town->locked);
    QCOMPARE(
        f.root->toast_text(),
        u"No se ha podido verificar el paso por la puerta. Comprueba la conexión y vuelve a intentarlo."_qs);
}

// Each row: one of the three ways the chapter changes. Catches a way that keeps a pending quest
// walk, the park ride's flag or its in-town trip, that changes the district for this run
// only and leaves the profile's chapter behind, or that leaves the last district's name in the
// brand card.
void TestTravel::every_chapter_change_drops_the_visit_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("bus arrival") << u"bus"_qs;
    QTest::newRow("garden gate") << u"gate"_qs;
    QTest::newRow("test switch") << u"switch"_qs;
}

void TestTravel::every_chapter_change_drops_the_visit()
{
    QFETCH(QString, way);
    RootFixture f;
    for (int n : {1, 2, 3})
        finish(f, n);
    int target = 2;
    if (way == u"gate") {
        f.root->qa_set_chapter(3);
        f.settle();
        target = 4;
    }
    f.root->discovery->pending_discovery = u"apples"_qs;
    f.root->discovery->discovery_trip = true;
    if (way == u"bus") {
        open_destinations(f, QStringLiteral("bus"));
        button_with(f.stage, u"Dere Mahallesi · Subir al autobús →"_qs)->click();
        f.step(7.5);
    } else if (way == u"gate") {
        f.root->_open_venue(QStringLiteral("garden_gate"));
        f.step(1.0);
    } else {
        f.root->town->start_trip();
        f.root->qa_set_chapter(target);
        f.settle();
    }
    QCOMPARE(Content::chapter, target);
    QCOMPARE(f.profile().chapter, target);
    QCOMPARE(saved_chapter(f), target);
    QVERIFY(f.root->discovery->pending_discovery.isEmpty());
    QVERIFY(!f.root->discovery->discovery_trip);
    QVERIFY(!f.root->town->trip_running());
    QVERIFY(f.root->current_venue.isEmpty());
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QVERIFY(!f.root->input_blocked());
    // The brand card names the district arrived in.
    QVERIFY(f.root->chapter_line);
    QVERIFY2(f.root->chapter_line->text().contains(
                 QLocale(QLocale::Turkish).toUpper(Content::name_for(target))),
             qPrintable(f.root->chapter_line->text()));
}

// Catches a bus arrival that never tells the service the new chapter (the gate does), that
// waits for the service's consent before changing the district, or notifies before the answer.
void TestTravel::bus_arrival_tells_the_service_and_notifies_after_its_answer()
{
    RootFixture f;
    finish(f, 1);
    QJsonObject asked;
    QTimer reply;
    reply.setSingleShot(true);
    // The service answers only when the test restarts this timer at 0 below.
    reply.start(600000);
    f.root->account_host->profile_save = [&asked,
                                          &reply](QJsonObject body) -> QCoro::Task<QJsonObject> {
        asked = body;
        co_await reply;
        co_return QJsonObject{{u"ok"_qs, false}, {u"error"_qs, u"offline"_qs}};
    };
    open_destinations(f, QStringLiteral("bus"));
    button_with(f.stage, u"Dere Mahallesi · Subir al autobús →"_qs)->click();
    f.root->notify(u"before"_qs);
    f.step(7.5);
    QCOMPARE(asked, (QJsonObject{{u"chapter"_qs, 2}}));
    // The district stands whatever the service will say; the notice waits for its answer.
    QCOMPARE(Content::chapter, 2);
    QCOMPARE(f.profile().chapter, 2);
    QCOMPARE(f.root->toast_text(), u"before"_qs);
    reply.start(0);
    QTRY_COMPARE(f.root->toast_text(), u"Nueva parada: Dere Mahallesi"_qs);
    QCOMPARE(Content::chapter, 2);
    // Only after the answer does the lobby offer the new chapter's rooms.
    QCOMPARE(f.root->active_tab, Tab::LOBBY);
}

// Catches the success notice replacing the save failure (the player would believe the new
// district was kept), and an unsaved profile that is never written again.
void TestTravel::failed_save_on_arrival_stays_in_view_and_is_stored_later()
{
    RootFixture f;
    finish(f, 1);
    QVERIFY(f.root->persist());
    f.saves_landed();
    const QString path = f.profile().path;
    // A folder with a file in it where the save file goes: the rename over it fails.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + u"/held"_qs));
    open_destinations(f, QStringLiteral("bus"));
    button_with(f.stage, u"Dere Mahallesi · Subir al autobús →"_qs)->click();
    f.step(7.5);
    QCOMPARE(Content::chapter, 2);
    const QString warning =
        u"No se ha podido guardar. Tu progreso se conserva durante esta sesión."_qs;
    // The failed write is reported by the save writer a moment after the arrival's notice.
    QTRY_VERIFY2(f.root->toast_text().contains(warning), qPrintable(f.root->toast_text()));
    QVERIFY2(f.root->toast_text().contains(u"Nueva parada: Dere Mahallesi"_qs),
             qPrintable(f.root->toast_text()));
    // A rebuild of the frame (a language switch) keeps the running notice.
    f.root->build_ui();
    QVERIFY(f.root->toast_text().contains(warning));

    // The disk is writable again: within a few seconds the profile is stored without a change.
    QVERIFY(QDir(path).removeRecursively());
    f.step(Main::SAVE_RETRY_SECONDS + 0.5);
    QTRY_VERIFY(!f.session().save_pending());
    QCOMPARE(saved_chapter(f), 2);
    f.root->notify(u"later"_qs);
    QCOMPARE(f.root->toast_text(), u"later"_qs);
}

// Each row: the chapter whose venue is finished, how many of its venues are finished before,
// and the notice. Catches a district's last venue that only says "explore another shop" and
// leaves the player to guess that a district opened and that the bus stop leads there.
void TestTravel::finishing_a_venue_says_what_comes_next_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("notice");
    QTest::newRow("a venue of four") << 1 << 1 << u"¡Misión completada! Explora otra tienda."_qs;
    QTest::newRow("the square complete")
        << 1 << 3
        << u"¡Barrio completado! Se ha abierto Dere Mahallesi: habla con el personal de Meydan Durağı y sube al autobús."_qs;
    QTest::newRow("the woods open two ways")
        << 3 << 3
        << u"¡Barrio completado! Se ha abierto Liman Mahallesi: habla con el personal de Bahçe "
           u"Durağı y sube al autobús. "
           "También se ha abierto Botanik Bahçesi: entra por la puerta del jardín, a la izquierda."_qs;
    QTest::newRow("the last district")
        << 8 << 3
        << u"¡Has completado las cuatro misiones del barrio! Habla con el personal de Çarşı Durağı para viajar a otro barrio."_qs;
}

void TestTravel::finishing_a_venue_says_what_comes_next()
{
    QFETCH(int, chapter);
    QFETCH(int, before);
    QFETCH(QString, notice);
    RootFixture f;
    for (int n = 1; n < chapter; ++n)
        finish(f, n);
    f.root->qa_set_chapter(chapter);
    f.settle();
    const QStringList venues = Content::chapter_ids(chapter);
    for (int i = 0; i < before; ++i)
        f.profile().finish(venues.at(i));
    f.root->finish_venue(venues.at(before));
    QCOMPARE(f.root->toast_text(), notice);
}

QTEST_MAIN(TestTravel)
#include "tst_travel.moc"
