#include "root_fixture.h"

#include "content/discovery.h"
#include "content/discovery_tables.h"
#include "voice/speech.h"

#include <QFrame>

// The quest list tab and the ways into a quest screen: the list's walk, the arrival that
// consumes the pending quest, and the keeper's quest button in a conversation.
class TestDiscoveryScreen : public QObject {
    Q_OBJECT

private slots:
    void list_shows_this_chapter_and_no_button_once_finished();
    void walk_arrives_at_the_quest_screen();
    void arrival_after_the_quest_moved_opens_the_conversation();
    void walk_outside_the_chapter_does_nothing();
    void keeper_bubble_offers_the_quests_of_the_venue();
    void delivery_is_picked_up_at_the_target_and_handed_in_at_the_source();
    void park_route_finishes_when_the_ride_ends();
    void finished_quest_shows_its_closing_line();
    void board_entry_finishes_a_one_stage_quest();
    void list_follows_the_course_order();
    void park_route_is_taken_again_after_a_ride_cut_short();
    void park_ride_ends_quietly_when_the_quest_is_already_finished();
    void walk_from_the_door_opens_the_quest_screen_at_once();
    void quest_screen_texts_follow_the_interface_language();
    void status_panel_follows_its_content_and_covers_nobody_data();
    void status_panel_follows_its_content_and_covers_nobody();
};

namespace {

// Steps time until the town has no walk left (or `limit` seconds pass).
void walk_out(RootFixture &f, double limit = 40.0)
{
    for (double t = 0; t < limit && !f.root->town->route.isEmpty(); t += 0.5)
        f.step(0.5);
    f.step(0.5);
}

} // namespace

// Catches quests of other chapters in the list, a finished quest that still offers its walk, and
// a caption that ignores the state.
void TestDiscoveryScreen::list_shows_this_chapter_and_no_button_once_finished()
{
    RootFixture f;
    f.profile().discovery[u"apples"_qs] = 1;
    f.profile().discovery[u"cake"_qs] = 3;
    f.profile().discovery_rewards << u"cake"_qs;
    QVERIFY(f.root->show_tab(u"tasks"_qs));
    f.settle();
    QVERIFY(f.shows(u"★ Misiones de descubrimiento · Puntos extra"_qs));
    QVERIFY(f.shows(u"★ Manzanas rojas · +15"_qs));
    QVERIFY(f.shows(u"✓ " + Discovery::title(u"cake"_qs, u"es"_qs) + u" · +15"));
    QVERIFY(f.shows(u"★ " + Discovery::title(u"park"_qs, u"es"_qs) + u" · +20"));
    QVERIFY(!f.shows(Discovery::title(u"rolls"_qs, u"es"_qs))); // a chapter-2 quest
    // One "continue" for the accepted quest, one "new" for "park", none for the finished one.
    int continues = 0, news = 0;
    for (const QString &text : f.texts()) {
        continues += text == u"Continuar misión →";
        news += text == u"Nueva misión: conoce a la persona encargada →";
    }
    QCOMPARE(continues, 1);
    QCOMPARE(news, 1);
    QVERIFY(f.shows(u"Ronda de práctica: 1."_qs));
    QVERIFY(f.shows(u"○  Ayna Kuaför"_qs));
    QVERIFY(button_with(f.stage, u"Caminar y hablar →"_qs));
}

// Catches a walk that goes to the wrong venue or an arrival that opens the conversation instead.
void TestDiscoveryScreen::walk_arrives_at_the_quest_screen()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"tasks"_qs));
    f.settle();
    QAbstractButton *go = button_with(f.stage, u"Nueva misión: conoce a la persona encargada →"_qs);
    QVERIFY(go);
    go->click(); // "apples", the first quest of the table in chapter 1
    f.settle();
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QCOMPARE(f.root->discovery->pending_discovery, u"apples"_qs);
    QVERIFY(!f.root->town->route.isEmpty());
    walk_out(f);
    QCOMPARE(f.root->active_tab, u"discovery"_qs);
    QCOMPARE(f.root->discovery->discovery_id, u"apples"_qs);
    QCOMPARE(f.root->current_venue, u"salon"_qs);
    QVERIFY(f.root->discovery->pending_discovery.isEmpty());
    QVERIFY(f.root->voice->last_path().endsWith(u"discovery_apples_offer.mp3"_qs));
}

// Catches a pending quest that opens its screen at a venue where it no longer takes place, or
// that stays pending after the arrival.
void TestDiscoveryScreen::arrival_after_the_quest_moved_opens_the_conversation()
{
    RootFixture f;
    f.root->walk_discovery(u"apples"_qs);
    f.settle();
    QCOMPARE(f.root->discovery->pending_discovery, u"apples"_qs);
    f.profile().discovery[u"apples"_qs] = 1; // now it takes place at the market
    walk_out(f);
    QCOMPARE(f.root->active_tab, u"conversation"_qs);
    QCOMPARE(f.root->current_venue, u"salon"_qs);
    QVERIFY(f.root->discovery->pending_discovery.isEmpty());
}

// Catches a walk started towards a venue of another chapter.
void TestDiscoveryScreen::walk_outside_the_chapter_does_nothing()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"tasks"_qs));
    f.root->walk_discovery(u"rolls"_qs); // given at the chapter-2 florist
    f.settle();
    QCOMPARE(f.root->active_tab, u"tasks"_qs);
    QVERIFY(f.root->discovery->pending_discovery.isEmpty());
    QVERIFY(f.root->town->route.isEmpty());
}

// Catches a keeper button for a quest that takes place elsewhere or is finished, and a button
// that does not open the quest screen.
void TestDiscoveryScreen::keeper_bubble_offers_the_quests_of_the_venue()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs); // gives "cake"; "apples" is found here once accepted
    f.settle();
    QCOMPARE(f.root->discovery->open_discoveries_at(u"market"_qs), QStringList{u"cake"_qs});
    QAbstractButton *quest =
        button_with(f.stage, u"★ Misión de descubrimiento · +15 puntos"_qs, true);
    QVERIFY(quest);
    quest->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"discovery"_qs);
    QCOMPARE(f.root->discovery->discovery_id, u"cake"_qs);
    QCOMPARE(f.root->current_venue, u"market"_qs);

    f.profile().discovery[u"cake"_qs] = 3;
    f.profile().discovery_rewards << u"cake"_qs;
    f.profile().discovery[u"apples"_qs] = 1;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QCOMPARE(f.root->discovery->open_discoveries_at(u"market"_qs), QStringList{u"apples"_qs});
}

namespace {

QStringList quest_events(const MainV2 &root)
{
    QStringList out;
    for (const QJsonValue &e : root.session->events())
        if (e[u"event"].toString() == u"quest_event")
            out << e[u"body"][u"quest"].toString() + u':' + e[u"body"][u"event"].toString();
    return out;
}

} // namespace

// Catches a wrong object that changes the state or sends an event, a hand-in accepted away from
// the giver, and a reward that is not counted.
void TestDiscoveryScreen::delivery_is_picked_up_at_the_target_and_handed_in_at_the_source()
{
    RootFixture f;
    f.root->open_discovery(u"apples"_qs, u"salon"_qs);
    f.settle();
    QVERIFY(f.shows(u"¡Una nueva misión en el barrio!"_qs));
    QVERIFY(f.shows(u"Recompensa del descubrimiento: +15 puntos"_qs));
    f.root->discovery->discovery_buttons.value(u"accept"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 1);
    QVERIFY(f.root->voice->last_path().endsWith(u"discovery_accept_answer_female.mp3"_qs));
    QVERIFY(
        f.root->discovery->discovery_buttons.contains(u"walk"_qs)); // the market is the next stop

    f.root->open_discovery(u"apples"_qs, u"market"_qs);
    f.settle();
    QCOMPARE(f.root->discovery->discovery_buttons.keys(),
             (QStringList{u"bread"_qs, u"green_apples"_qs, u"red_apples"_qs}));
    QCOMPARE(f.root->discovery->discovery_buttons.value(u"red_apples"_qs)->geometry().size(),
             QSize(90, 65));
    f.root->discovery->discovery_buttons.value(u"green_apples"_qs)->click();
    f.settle();
    QVERIFY(f.root->discovery->discovery_feedback->text().startsWith(u"Esa es otra opción."_qs));
    QVERIFY(f.root->discovery->discovery_feedback->styleSheet().contains(u"#ff6b6b"_qs));
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 1);
    QCOMPARE(quest_events(*f.root), QStringList{u"apples:accept"_qs});

    // The picked-up apples leave the room's picture (the wall is drawn where they stood).
    const QRect apples(32, 420, 90, 65);
    const auto apples_red = [&f, apples] {
        const QImage shot = f.stage.snapshot().scaled(1600, 900);
        int red = 0;
        for (int y = apples.top(); y <= apples.bottom(); y += 4)
            for (int x = apples.left(); x <= apples.right(); x += 4)
                red +=
                    QColor(shot.pixel(x, y)).red() > 170 && QColor(shot.pixel(x, y)).green() < 110;
        return red;
    };
    QVERIFY(f.root->town->taken_objects.isEmpty());
    const int red_before = apples_red();
    f.root->discovery->discovery_buttons.value(u"red_apples"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 2);
    QVERIFY(f.shows(u"El objeto solicitado está en tu bolsa."_qs));
    QCOMPARE(f.root->town->taken_objects.value(u"market"_qs), QList<QRect>{apples});
    QVERIFY2(red_before > 10 && apples_red() < red_before / 4,
             qPrintable(u"%1 → %2"_qs.arg(red_before).arg(apples_red())));
    f.root->discovery->finish_discovery(u"apples"_qs); // still at the market
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 2);

    f.root->open_discovery(u"apples"_qs, u"salon"_qs);
    f.settle();
    f.root->discovery->discovery_buttons.value(u"deliver"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 3);
    QCOMPARE(f.profile().points(), 15);
    QCOMPARE(quest_events(*f.root),
             (QStringList{u"apples:accept"_qs, u"apples:inspect"_qs, u"apples:deliver"_qs}));
    QCOMPARE(f.root->toast_text(), u"¡Descubrimiento completado! +15 puntos"_qs);
    f.restart();
    QCOMPARE(f.profile().discovery_state(u"apples"_qs), 3); // saved
}

// Catches a ride that runs the bus stop's own lesson ending, or a reward given before the ride
// ends.
void TestDiscoveryScreen::park_route_finishes_when_the_ride_ends()
{
    RootFixture f;
    f.profile().discovery[u"park"_qs] = 1;
    f.root->open_discovery(u"park"_qs, u"bus"_qs);
    f.settle();
    QAbstractButton *route =
        button_with(f.stage, u"12 · Çınar Parkı\nÁrboles, flores y un lago"_qs, true);
    QVERIFY(route);
    route->click();
    f.settle();
    QVERIFY(f.root->town->trip_running());
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 2);
    QCOMPARE(f.profile().points(), 0);
    f.step(7.0);
    QVERIFY(!f.root->town->trip_running());
    QVERIFY(!f.root->discovery->discovery_trip);
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 3);
    QCOMPARE(f.profile().points(), 20);
    QVERIFY(!f.profile().completed.contains(u"bus"_qs));
    QCOMPARE(quest_events(*f.root), (QStringList{u"park:inspect"_qs, u"park:arrive"_qs}));
    QCOMPARE(f.root->toast_text(), u"¡Ruta al parque completada! +20 puntos de descubrimiento."_qs);
}

// Catches a finished quest that offers actions again or repeats its request, and a quest screen
// that stays on the stage after the tab changes.
void TestDiscoveryScreen::finished_quest_shows_its_closing_line()
{
    RootFixture f;
    f.profile().discovery[u"cake"_qs] = 3;
    f.profile().discovery_rewards << u"cake"_qs;
    f.root->open_discovery(u"cake"_qs, u"cafe"_qs);
    f.settle();
    QVERIFY(f.shows(Discovery::task(u"cake"_qs).value(u"reply").toString()));
    QVERIFY(f.root->voice->last_path().endsWith(u"discovery_cake_reply.mp3"_qs));
    QCOMPARE(f.root->discovery->discovery_buttons.keys(), QStringList{u"more"_qs});
    button_with(f.stage, u"Más descubrimientos →"_qs)->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"tasks"_qs);
    // The quest screen's panel and back button leave with it.
    QVERIFY(!f.shows(u"✓ Descubrimiento completado."_qs));
    QVERIFY(f.root->discovery->discovery_buttons.isEmpty());
}

// Catches a board that shows objects instead of its entries, entries without their course texts,
// and a one-stage quest that waits for a hand-in.
void TestDiscoveryScreen::board_entry_finishes_a_one_stage_quest()
{
    RootFixture f;
    Content::chapter = 2;
    f.root->town->configure_chapter();
    f.profile().discovery[u"museum_platform"_qs] = 1;
    f.root->open_discovery(u"museum_platform"_qs, u"station"_qs);
    f.settle();
    QVERIFY(f.shows(u"Panel de salidas · Lee la hora y el andén juntos."_qs));
    const QJsonObject board = Discovery::task(u"museum_platform"_qs).value(u"board").toObject();
    for (const QString &entry : DiscoveryTables::board_entries(u"museum_platform"_qs)) {
        QVERIFY(f.root->discovery->discovery_buttons.contains(entry));
        QCOMPARE(f.root->discovery->discovery_buttons.value(entry)->text(),
                 board.value(entry).toString());
    }
    QCOMPARE(f.root->discovery->discovery_buttons.size(), 3);
    f.root->discovery->discovery_buttons.value(u"seaside_1030_3"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().discovery_state(u"museum_platform"_qs), 1);
    f.root->discovery->discovery_buttons.value(u"museum_1030_2"_qs)->click();
    f.settle();
    QCOMPARE(f.profile().discovery_state(u"museum_platform"_qs), 3);
    QVERIFY(f.shows(u"✓ Descubrimiento completado. Cada recompensa se obtiene una sola vez."_qs));
    QCOMPARE(quest_events(*f.root), QStringList{u"museum_platform:inspect"_qs});
    Content::chapter = 1;
}

// The course lists chapter 2's quests as rolls, city_map, tulips, museum_platform. Catches a list
// that comes out alphabetically (sorted keys of the parsed quest table).
void TestDiscoveryScreen::list_follows_the_course_order()
{
    RootFixture f;
    Content::chapter = 2;
    f.root->town->configure_chapter();
    QVERIFY(f.root->show_tab(u"tasks"_qs));
    f.settle();
    QStringList shown;
    for (const QString &text : f.texts())
        for (const QString &id : {u"rolls"_qs, u"city_map"_qs, u"tulips"_qs, u"museum_platform"_qs})
            if (text == u"★ " + Discovery::title(id, u"es"_qs) + u" · +" +
                            QString::number(Discovery::points(id)))
                shown << id;
    QCOMPARE(shown,
             (QStringList{u"rolls"_qs, u"city_map"_qs, u"tulips"_qs, u"museum_platform"_qs}));
    Content::chapter = 1;
}

// The route choice stores state 2 before the ride; a game that quits during the ride comes back
// at 2. Catches a route button that then does nothing (the quest lost for good), and a resumed
// ride that pays twice.
void TestDiscoveryScreen::park_route_is_taken_again_after_a_ride_cut_short()
{
    RootFixture f;
    f.profile().discovery[u"park"_qs] = 1;
    f.root->open_discovery(u"park"_qs, u"bus"_qs);
    f.settle();
    f.root->discovery->discovery_buttons.value(u"route_12"_qs)->click();
    f.settle();
    QVERIFY(f.root->town->trip_running());
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 2);
    f.step(2.0);
    f.restart(); // quit during the ride: the save holds state 2
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 2);
    QVERIFY(!f.root->town->trip_running());

    f.root->open_discovery(u"park"_qs, u"bus"_qs);
    f.settle();
    QVERIFY(f.root->discovery->discovery_buttons.contains(u"route_12"_qs));
    // A wrong route still says so; the right one starts the ride again.
    f.root->discovery->discovery_buttons.value(u"route_8"_qs)->click();
    f.settle();
    QVERIFY(f.shows(u"Esa es otra opción."_qs));
    QVERIFY(!f.root->town->trip_running());
    f.root->discovery->discovery_buttons.value(u"route_12"_qs)->click();
    f.settle();
    QVERIFY(f.root->town->trip_running());
    QVERIFY(f.root->discovery->discovery_trip);
    f.step(7.0);
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 3);
    QCOMPARE(f.profile().points(), 20);
    QCOMPARE(f.root->toast_text(), u"¡Ruta al parque completada! +20 puntos de descubrimiento."_qs);
    f.restart();
    QCOMPARE(f.profile().discovery_state(u"park"_qs), 3);
    QCOMPARE(f.profile().points(), 20);
}

// A merge or another device may finish the quest while the ride runs. Catches a ride end that
// pays again, queues a second "arrive", or leaves the town locked or the trip flag set.
void TestDiscoveryScreen::park_ride_ends_quietly_when_the_quest_is_already_finished()
{
    RootFixture f;
    f.profile().discovery[u"park"_qs] = 1;
    f.root->open_discovery(u"park"_qs, u"bus"_qs);
    f.settle();
    f.root->discovery->discovery_buttons.value(u"route_12"_qs)->click();
    f.settle();
    QVERIFY(f.profile().finish_discovery(u"park"_qs)); // finished elsewhere meanwhile
    const int points = f.profile().points();
    f.root->notify(u"meanwhile"_qs);
    f.step(7.0);
    QVERIFY(!f.root->town->trip_running());
    QVERIFY(!f.root->discovery->discovery_trip);
    QVERIFY(!f.root->input_blocked());
    QVERIFY(!f.root->town->locked);
    QCOMPARE(f.profile().points(), points);
    QCOMPARE(quest_events(*f.root), QStringList{u"park:inspect"_qs});
    QCOMPARE(f.root->toast_text(), u"meanwhile"_qs);
    QVERIFY(!f.profile().completed.contains(u"bus"_qs)); // nor taken for the stop's own ride
}

// Catches a walk of no length that waits for an arrival that never comes.
void TestDiscoveryScreen::walk_from_the_door_opens_the_quest_screen_at_once()
{
    RootFixture f;
    f.root->town->player = QPointF(Content::venue(u"salon"_qs)->door);
    f.root->walk_discovery(u"apples"_qs);
    f.settle();
    QVERIFY(f.root->town->route.isEmpty());
    QCOMPARE(f.root->active_tab, u"discovery"_qs);
    QCOMPARE(f.root->discovery->discovery_id, u"apples"_qs);
    QVERIFY(f.root->discovery->pending_discovery.isEmpty());
}

// Each text of the quest screen in the Turkish interface. Catches the meaning button that says
// "Turkish" while it shows the Spanish meaning, and route names left in Spanish.
void TestDiscoveryScreen::quest_screen_texts_follow_the_interface_language()
{
    RootFixture f;
    f.root->session->set_language(u"tr"_qs);
    f.profile().discovery[u"park"_qs] = 1;
    f.root->open_discovery(u"park"_qs, u"bus"_qs);
    f.settle();
    QVERIFY(button_with(f.stage, u"İspanyolcası"_qs, true));
    QVERIFY(!button_with(f.stage, u"Türkçesi"_qs, true));
    QCOMPARE(f.root->discovery->discovery_buttons.value(u"route_8"_qs)->text(),
             u"8 · Şehir merkezi\nDükkânlar ve belediye"_qs);
    QCOMPARE(f.root->discovery->discovery_buttons.value(u"route_21"_qs)->text(),
             u"21 · Tren istasyonu\nTrenler ve peronlar"_qs);
    for (const QString &text : f.texts())
        QVERIFY2(!text.contains(u"Centro de la ciudad"_qs) && !text.contains(u"Estación"_qs),
                 qPrintable(text));
}

// Each row: a quest of any chapter, in both languages. After a wrong pick (the feedback wraps
// to more lines) catches a status panel that keeps its first size and squeezes or clips its
// buttons and feedback, a panel over the player's figure indoors, and a back button over an
// object the quest asks to examine.
void TestDiscoveryScreen::status_panel_follows_its_content_and_covers_nobody_data()
{
    QTest::addColumn<QString>("quest");
    QTest::addColumn<QString>("language");
    for (const QString &id : Discovery::ids())
        for (const QString &language : {u"es"_qs, u"tr"_qs})
            QTest::newRow(qPrintable(id + u' ' + language)) << id << language;
}

void TestDiscoveryScreen::status_panel_follows_its_content_and_covers_nobody()
{
    QFETCH(QString, quest);
    QFETCH(QString, language);
    RootFixture f;
    f.root->session->set_language(language);
    Content::chapter = Discovery::quest_chapter(quest);
    f.root->town->configure_chapter();
    f.profile().discovery[quest] = 1;
    const QString target = Discovery::task(quest).value(u"target").toString();
    f.root->open_discovery(quest, target);
    f.settle();
    DiscoveryScreen &screen = *f.root->discovery;
    for (const QString &choice : DiscoveryTables::choice_ids(quest, target))
        if (!Discovery::right_choice(quest, choice) && screen.discovery_buttons.value(choice)) {
            screen.discovery_buttons.value(choice)->click();
            break;
        }
    f.settle();
    QVERIFY(screen.status_frame && screen.status_proxy);
    const QRectF panel = screen.status_proxy->sceneBoundingRect();
    QVERIFY2(panel.bottom() <= 838 && panel.top() >= 60,
             qPrintable(u"%1..%2"_qs.arg(panel.top()).arg(panel.bottom())));
    QFrame *frame = screen.status_frame;
    QCOMPARE(panel.size().toSize(), frame->size()); // the panel shows all of its frame
    const auto check = [&](QWidget *w, const QString &what) {
        const QRect box(w->mapTo(frame, QPoint(0, 0)), w->size());
        QVERIFY2(frame->rect().contains(box), qPrintable(what + u" leaves the panel"_qs));
        const int needed =
            w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
        QVERIFY2(w->height() >= needed,
                 qPrintable(u"%1: %2 of %3 px"_qs.arg(what).arg(w->height()).arg(needed)));
    };
    check(screen.discovery_feedback, u"feedback"_qs);
    for (auto it = screen.discovery_buttons.begin(); it != screen.discovery_buttons.end(); ++it)
        if (it.value() && frame->isAncestorOf(it.value()))
            check(it.value(), it.key());
    if (!Content::outdoor(target)) {
        const QPointF feet = f.root->town->indoor_player();
        const QRectF figure(feet.x() - 60, feet.y() - TownV2::INDOOR_PLAYER_HEIGHT * 0.6, 120,
                            TownV2::INDOOR_PLAYER_HEIGHT * 0.6);
        QVERIFY2(
            !panel.intersects(figure),
            qPrintable(u"the panel covers the player at %1, %2"_qs.arg(feet.x()).arg(feet.y())));
    }
    QAbstractButton *back =
        button_with(f.stage, language == u"es" ? u"← Volver al barrio"_qs : u"← Mahalleye dön"_qs);
    QVERIFY(back);
    const QRectF back_box = back->window()->graphicsProxyWidget()->sceneBoundingRect();
    for (const DiscoveryObject &object : DiscoveryTables::objects_for(target))
        QVERIFY2(!back_box.intersects(QRectF(object.rect)), qPrintable(object.id));
    Content::chapter = 1;
}

QTEST_MAIN(TestDiscoveryScreen)
#include "tst_discovery_screen.moc"
