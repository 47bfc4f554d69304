#include "root_fixture.h"

#include "content/discovery.h"
#include "voice/speech.h"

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
    f.root->profile->discovery[u"apples"_qs] = 1;
    f.root->profile->discovery[u"cake"_qs] = 3;
    f.root->profile->discovery_rewards << u"cake"_qs;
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
        news += text == u"Nueva misión: visita al bot →";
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
    QAbstractButton *go = button_with(f.stage, u"Nueva misión: visita al bot →"_qs);
    QVERIFY(go);
    go->click(); // "apples", the first quest of the table in chapter 1
    f.settle();
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QCOMPARE(f.root->pending_discovery, u"apples"_qs);
    QVERIFY(!f.root->town->route.isEmpty());
    walk_out(f);
    QCOMPARE(f.root->active_tab, u"discovery"_qs);
    QCOMPARE(f.root->discovery_id, u"apples"_qs);
    QCOMPARE(f.root->current_venue, u"salon"_qs);
    QVERIFY(f.root->pending_discovery.isEmpty());
    QVERIFY(f.root->voice->last_path().endsWith(u"discovery_apples_offer.mp3"_qs));
}

// Catches a pending quest that opens its screen at a venue where it no longer takes place, or
// that stays pending after the arrival.
void TestDiscoveryScreen::arrival_after_the_quest_moved_opens_the_conversation()
{
    RootFixture f;
    f.root->walk_discovery(u"apples"_qs);
    f.settle();
    QCOMPARE(f.root->pending_discovery, u"apples"_qs);
    f.root->profile->discovery[u"apples"_qs] = 1; // now it takes place at the market
    walk_out(f);
    QCOMPARE(f.root->active_tab, u"conversation"_qs);
    QCOMPARE(f.root->current_venue, u"salon"_qs);
    QVERIFY(f.root->pending_discovery.isEmpty());
}

// Catches a walk started towards a venue of another chapter.
void TestDiscoveryScreen::walk_outside_the_chapter_does_nothing()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"tasks"_qs));
    f.root->walk_discovery(u"rolls"_qs); // given at the chapter-2 florist
    f.settle();
    QCOMPARE(f.root->active_tab, u"tasks"_qs);
    QVERIFY(f.root->pending_discovery.isEmpty());
    QVERIFY(f.root->town->route.isEmpty());
}

// Catches a keeper button for a quest that takes place elsewhere or is finished, and a button
// that does not open the quest screen.
void TestDiscoveryScreen::keeper_bubble_offers_the_quests_of_the_venue()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs); // gives "cake"; "apples" is found here once accepted
    f.settle();
    QCOMPARE(f.root->open_discoveries_at(u"market"_qs), QStringList{u"cake"_qs});
    QAbstractButton *quest = button_with(f.stage, u"★ Misión de descubrimiento · +15 puntos"_qs, true);
    QVERIFY(quest);
    quest->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"discovery"_qs);
    QCOMPARE(f.root->discovery_id, u"cake"_qs);
    QCOMPARE(f.root->current_venue, u"market"_qs);

    f.root->profile->discovery[u"cake"_qs] = 3;
    f.root->profile->discovery_rewards << u"cake"_qs;
    f.root->profile->discovery[u"apples"_qs] = 1;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QCOMPARE(f.root->open_discoveries_at(u"market"_qs), QStringList{u"apples"_qs});
}

QTEST_MAIN(TestDiscoveryScreen)
#include "tst_discovery_screen.moc"
