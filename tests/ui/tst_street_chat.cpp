#include "bubble_check.h"
#include "root_fixture.h"

#include "online/social_client.h"

#include "app/street_bubbles.h"
#include "app/street_chat_screen.h"
#include "content/avatars.h"
#include "voice/speech.h"

#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <QCoroTask>

namespace {

// A key press as the keyboard gives it: by key code offscreen, where there is no scan code.
void press_key(Stage &stage, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&stage, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&stage, &release);
}

// Presses walker `index` where it stands and lets the player walk up to it; true once the
// street chat shows.
bool meet(RootFixture &f, int index)
{
    TownV2 *town = f.root->town;
    town->press(town->npc_positions[index] + QPointF(0, -80));
    for (int i = 0; i < 300 && f.root->active_tab != Tab::STREET_CHAT; ++i)
        f.step(0.1);
    f.settle();
    return f.root->active_tab == Tab::STREET_CHAT;
}

// The exchange as the chapter data file holds it, read on its own.
QJsonObject exchange_in_file(int file, const QString &key, int walker, int topic)
{
    QFile in(QStringLiteral(":/data/chapter%1.json").arg(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject street =
        QJsonDocument::fromJson(in.readAll()).object().value(u"street").toObject();
    return street.value(key).toArray().at(walker).toArray().at(topic).toObject();
}

// Where a figure standing at `feet` has its face: the top of its drawn height.
QRectF face(QPointF feet, double height)
{
    return {feet.x() - 22, feet.y() - height, 44, 50};
}

QRectF placed(const Bubble *b)
{
    return b->graphicsProxyWidget()->geometry();
}

} // namespace

class TestStreetChat : public QObject {
    Q_OBJECT

private slots:
    void init() { Content::chapter = 1; }
    void topics_alternate_per_walker_and_chapter();
    void lines_come_from_the_chapter_file_data();
    void lines_come_from_the_chapter_file();
    void voices_follow_the_avatars_worn_now();
    void missing_exchange_shows_nothing();
    void player_bubble_side_data();
    void player_bubble_side();
    void walker_bubble_and_player_height_data();
    void walker_bubble_and_player_height();
    void bubbles_point_at_the_speakers_data();
    void bubbles_point_at_the_speakers();
    void tab_change_lets_go_of_the_approach();
    void arrival_after_another_tab_opens_nothing();
    void refusals_are_told();
    void another_player_is_walked_up_to_and_kept();
    void chat_stores_and_sends_nothing();
    void keys_alone_play_the_chat();
    void keys_are_typed_into_a_focused_field();
    void closing_leaves_nothing_on_the_stage();
    void avatar_choice_opens_the_lobby_outside_a_room_data();
    void avatar_choice_opens_the_lobby_outside_a_room();
};

// Catches a rotation shared between walkers or chapters, or one that does not come back.
void TestStreetChat::topics_alternate_per_walker_and_chapter()
{
    RootFixture f;
    StreetChatScreen *street = f.root->street;
    const auto chat = [&](int chapter, int walker) {
        if (Content::chapter != chapter)
            f.session().change_chapter(chapter);
        f.settle();
        if (!meet(f, walker))
            return -1;
        const int topic = street->street_topic;
        f.root->show_tab(Tab::TOWN);
        return topic;
    };
    QCOMPARE(chat(1, 4), 0);
    QCOMPARE(chat(1, 4), 1);
    QCOMPARE(chat(1, 5), 0); // the other walker counts on its own
    QCOMPARE(chat(2, 4), 0); // the same walker index in another chapter too
    QCOMPARE(chat(1, 4), 0); // the third chat with the first one comes back to the first topic
    QCOMPARE(chat(1, 5), 1);
    QCOMPARE(street->street_visits.value(u"1:4"_qs), 3);
    QCOMPARE(street->street_visits.value(u"2:4"_qs), 1);
}

void TestStreetChat::lines_come_from_the_chapter_file_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("key");
    QTest::newRow("1 shares chapter 2's file") << 1 << 2 << u"maple"_qs;
    QTest::newRow("2") << 2 << 2 << u"riverside"_qs;
    QTest::newRow("3") << 3 << 3 << u"oakwood"_qs;
    QTest::newRow("8") << 8 << 8 << u"shambles"_qs;
}

// Catches a chapter reading another chapter's lines, or a walker or topic read off by one.
void TestStreetChat::lines_come_from_the_chapter_file()
{
    QFETCH(int, chapter);
    QFETCH(int, file);
    QFETCH(QString, key);
    RootFixture f;
    f.session().change_chapter(chapter);
    StreetChatScreen *street = f.root->street;
    for (int walker = 4; walker <= 5; ++walker)
        for (int topic = 0; topic < 2; ++topic) {
            street->street_walker = walker;
            street->street_topic = topic;
            const QJsonObject expected = exchange_in_file(file, key, walker - 4, topic);
            QVERIFY(!expected.value(u"say").toString().isEmpty());
            const QJsonObject line = street->street_line();
            for (const QString &text :
                 {u"say"_qs, u"tr"_qs, u"answer"_qs, u"answer_tr"_qs, u"reply"_qs, u"reply_tr"_qs})
                QCOMPARE(line.value(text).toString(), expected.value(text).toString());
        }
}

// Catches a walker's voice taken from the player or from the avatar it wore before the
// walkers were picked again, and the player's answer in the walker's voice.
void TestStreetChat::voices_follow_the_avatars_worn_now()
{
    RootFixture f;
    f.session().set_avatar(1); // a man
    f.settle();
    StreetChatScreen *street = f.root->street;
    TownV2 *town = f.root->town;
    QVERIFY(meet(f, 5));
    town->walker_avatars = {3, 6}; // walker 5 wears a woman's avatar
    QVERIFY(street->street_clip(u"say"_qs).endsWith(
        u"speech/street_maple_1_%1_say_female.mp3"_qs.arg(street->street_topic)));
    QVERIFY(street->street_clip(u"answer"_qs).endsWith(u"_answer_male.mp3"_qs));
    town->walker_avatars = {6, 3}; // re-picked: now a man's
    QVERIFY(street->street_clip(u"reply"_qs)
                .endsWith(u"speech/street_maple_1_%1_reply_male.mp3"_qs.arg(street->street_topic)));

    QVERIFY(street->answer_button);
    street->answer_button->click();
    f.settle();
    const QStringList heard = QStringList{f.root->voice->last_path()} + f.root->voice->queue();
    QCOMPARE(heard,
             (QStringList{street->street_clip(u"answer"_qs), street->street_clip(u"reply"_qs)}));
}

// Catches an index past the data's arrays and a chat drawn without its lines.
void TestStreetChat::missing_exchange_shows_nothing()
{
    RootFixture f;
    StreetChatScreen *street = f.root->street;
    for (const auto &[walker, topic] :
         {std::pair{4, 2}, std::pair{5, -1}, std::pair{6, 0}, std::pair{-1, 0}}) {
        street->street_walker = walker;
        street->street_topic = topic;
        QVERIFY(street->street_line().isEmpty());
        if (walker != 4 && walker != 5)
            QVERIFY(street->street_clip(u"say"_qs).isEmpty());
    }
    street->street_walker = 4;
    street->street_topic = 2;
    QVERIFY(f.root->show_tab(Tab::STREET_CHAT));
    f.settle();
    QVERIFY(!street->walker_bubble && !street->player_bubble);
    QVERIFY(f.root->toast_text().contains(u"no se puede charlar"_qs));
    QVERIFY(button_with(f.stage, u"← Volver al barrio"_qs)); // the way back stays
}

void TestStreetChat::player_bubble_side_data()
{
    QTest::addColumn<double>("walker_x");
    QTest::addColumn<double>("player_x");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("x");
    QTest::newRow("left part: right of both") << 300.0 << 410.0 << 530.0 << 460.0;
    QTest::newRow("left part, player on the left") << 500.0 << 390.0 << 530.0 << 550.0;
    QTest::newRow("smaller x exactly 600 is the left part") << 600.0 << 710.0 << 530.0 << 760.0;
    QTest::newRow("right part: left of both") << 610.0 << 720.0 << 530.0 << 35.0;
    QTest::newRow("right part, walker on the right") << 1100.0 << 1010.0 << 530.0 << 435.0;
    QTest::newRow("never right of 1046") << 560.0 << 1020.0 << 530.0 << 1046.0;
    QTest::newRow("never left of 24") << 610.0 << 700.0 << 560.0 << 24.0;
}

// Catches the bubble put on the wrong side of the pair or outside the screen's band.
void TestStreetChat::player_bubble_side()
{
    QFETCH(double, walker_x);
    QFETCH(double, player_x);
    QFETCH(double, width);
    QFETCH(double, x);
    QCOMPARE(StreetBubbles::player_bubble_x(walker_x, player_x, width), x);
}

void TestStreetChat::walker_bubble_and_player_height_data()
{
    QTest::addColumn<QPointF>("walker");
    QTest::addColumn<double>("head_y");
    QTest::addColumn<double>("height");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("above the head") << QPointF(700, 520) << 394.0 << 180.0 << QPointF(450, 186);
    QTest::newRow("not left of 24") << QPointF(100, 520) << 394.0 << 180.0 << QPointF(24, 186);
    QTest::newRow("not right of 1076")
        << QPointF(1500, 520) << 394.0 << 180.0 << QPointF(1076, 186);
    QTest::newRow("not above 120") << QPointF(700, 430) << 300.0 << 220.0 << QPointF(450, 120);
    QTest::newRow("not below 500") << QPointF(700, 900) << 800.0 << 100.0 << QPointF(450, 500);
}

// Catches the walker's bubble off its band, and the player's bubble over the walker's or
// off its band below it.
void TestStreetChat::walker_bubble_and_player_height()
{
    QFETCH(QPointF, walker);
    QFETCH(double, head_y);
    QFETCH(double, height);
    QFETCH(QPointF, at);
    QCOMPARE(StreetBubbles::walker_bubble_at(walker, QPointF(walker.x() + 30, head_y), height), at);
    // The player's bubble: below the walker's, at least 20 below the player's head, within 410 …
    // 840.
    QCOMPARE(StreetBubbles::player_bubble_y(366, 495, 151), 515.0);
    QCOMPARE(StreetBubbles::player_bubble_y(420, 380, 200), 436.0);
    QCOMPARE(StreetBubbles::player_bubble_y(300, 300, 200), 410.0);
    QCOMPARE(StreetBubbles::player_bubble_y(700, 500, 200), 640.0);
}

void TestStreetChat::bubbles_point_at_the_speakers_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("walker");
    QTest::addColumn<QString>("language");
    for (int chapter : {1, 3, 6, 8})
        for (int walker : {4, 5})
            QTest::newRow(qPrintable(u"chapter %1 walker %2"_qs.arg(chapter).arg(walker)))
                << chapter << walker << (chapter % 2 ? u"es"_qs : u"tr"_qs);
}

// Catches tails that miss the heads (or are missing), bubbles over the speakers' faces or
// over each other, and cut texts or buttons out of view, before and after the answer with
// both meanings shown.
void TestStreetChat::bubbles_point_at_the_speakers()
{
    QFETCH(int, chapter);
    QFETCH(int, walker);
    QFETCH(QString, language);
    RootFixture f;
    f.session().set_language(language);
    f.session().change_chapter(chapter);
    f.settle();
    StreetChatScreen *street = f.root->street;
    TownV2 *town = f.root->town;
    QVERIFY(meet(f, walker));

    for (int round = 0; round < 2; ++round) {
        for (const QString &meaning : {u"Significado"_qs, u"İspanyolcası"_qs})
            for (QGraphicsItem *item : f.stage.stage_scene()->items()) {
                auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
                if (!proxy || !qobject_cast<Bubble *>(proxy->widget()))
                    continue;
                for (QAbstractButton *b : proxy->widget()->findChildren<QAbstractButton *>())
                    if (b->text().contains(meaning))
                        b->click();
            }
        f.settle();
        f.settle();
        const Bubble *npc = street->walker_bubble;
        const Bubble *me = street->player_bubble;
        QVERIFY(npc && me);
        const QStringList problems = BubbleCheck::problems_in(f.stage.stage_scene());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        const QPointF w = town->npc_positions[walker];
        const QPointF p = town->player;
        const QRectF npc_box = placed(npc);
        const QRectF my_box = placed(me);
        QCOMPARE(npc_box.x(), std::clamp(w.x() - 250, 24.0, 1076.0));
        QVERIFY(my_box.x() >= 24 && my_box.x() <= 1046);
        const QString where =
            u"walker %1,%2 player %3,%4 walker bubble %5,%6 %7x%8 tip %9,%10 player bubble %11,%12 %13x%14 tip %15,%16"_qs
                .arg(w.x())
                .arg(w.y())
                .arg(p.x())
                .arg(p.y())
                .arg(npc_box.x())
                .arg(npc_box.y())
                .arg(npc_box.width())
                .arg(npc_box.height())
                .arg(npc->tip().x())
                .arg(npc->tip().y())
                .arg(my_box.x())
                .arg(my_box.y())
                .arg(my_box.width())
                .arg(my_box.height())
                .arg(me->tip().x())
                .arg(me->tip().y());
        QVERIFY2(!npc->tail().isEmpty(), qPrintable(where));
        // The player's tail reaches from beside the pair or from the player's own side; only a
        // player right of the walker with no room on the right is left without one.
        if (me->tail().isEmpty())
            QVERIFY2(p.x() > w.x() && p.x() + 50 > 1046, qPrintable(where));
        const QPointF npc_tip = npc_box.topLeft() + npc->tip();
        const QPointF my_tip = my_box.topLeft() + me->tip();
        QVERIFY2(QLineF(npc_tip, street->walker_head()).length() < 1.5, qPrintable(where));
        QVERIFY(std::abs(my_tip.y() - town->player_head().y()) < 1.5);
        QVERIFY(std::abs(std::abs(my_tip.x() - p.x()) - 34) < 1.5);
        QVERIFY2(!npc_box.intersects(my_box), qPrintable(where));

        const double walker_height =
            TownMap::world_height(w) *
            (town->walker_avatars.value(walker - 4) >= Avatars::BAND ? TownV2::YOUTH_FACTOR : 1.0);
        const double player_height = TownMap::world_height(p);
        for (const QRectF &b : {npc_box, my_box}) {
            QVERIFY2(!b.intersects(face(w, walker_height)), "a bubble covers the walker's face");
            QVERIFY2(!b.intersects(face(p, player_height)), "a bubble covers the player's face");
        }
        if (round == 0) {
            street->answer();
            f.settle();
            QVERIFY(street->street_replied);
        }
    }
}

// Catches an approach that keeps walking behind a panel opened during the walk, and a
// reached walker let go when its own chat opens.
void TestStreetChat::tab_change_lets_go_of_the_approach()
{
    RootFixture f;
    TownV2 *town = f.root->town;
    town->press(town->npc_positions[4] + QPointF(0, -80));
    f.step(0.1);
    QVERIFY(town->approach.busy() && town->approach.pending);
    QVERIFY(f.root->show_tab(Tab::WORDS));
    QVERIFY(!town->approach.busy());
    QVERIFY(town->route.isEmpty());

    QVERIFY(f.root->show_tab(Tab::TOWN));
    QVERIFY(meet(f, 4));
    QVERIFY(town->approach.busy() && !town->approach.pending); // the meeting holds for the chat
    QVERIFY(town->locked);
    const QPointF standing = town->npc_positions[4];
    f.step(1.0);
    QCOMPARE(town->npc_positions[4], standing); // the walker stands still while it talks
    QVERIFY(f.root->show_tab(Tab::TOWN));
    QVERIFY(!town->approach.busy());
    QCOMPARE(town->npc_wait[4], ActorApproach::RESUME_WAIT);
}

// Catches a chat opened over the panel the player chose during the walk.
void TestStreetChat::arrival_after_another_tab_opens_nothing()
{
    RootFixture f;
    TownV2 *town = f.root->town;
    town->press(town->npc_positions[5] + QPointF(0, -80));
    f.step(0.1);
    QVERIFY(town->approach.busy());
    // The tab changes without the root's own path, as a screen of its own might.
    f.root->active_tab = Tab::SETTINGS;
    emit town->actor_arrived(u"bot"_qs, 5);
    f.settle();
    QCOMPARE(f.root->active_tab, Tab::SETTINGS);
    QVERIFY(!town->approach.busy());
    QCOMPARE(f.root->street->street_walker, -1);
    QVERIFY(f.root->street->street_visits.isEmpty());
}

// Catches refusals that fail silently and approaches started behind an overlay.
void TestStreetChat::refusals_are_told()
{
    RootFixture f;
    TownV2 *town = f.root->town;
    StreetChatScreen *street = f.root->street;

    street->open_street_chat(3); // a keeper, not a walker
    QVERIFY(!town->approach.busy());
    f.root->show_avatar_picker(true);
    street->open_street_chat(4);
    QVERIFY(!town->approach.busy());
    f.root->avatar_choice->close_avatar_picker();

    const WalkGrid open = town->grid;
    for (int y = 0; y < WalkGrid::ROWS; ++y)
        for (int x = 0; x < WalkGrid::COLUMNS; ++x)
            town->grid.set_solid({x, y}, true);
    street->open_street_chat(4);
    QVERIFY(!town->approach.busy());
    QCOMPARE(f.root->toast_text(), u"No puedes acercarte a esa persona ahora mismo."_qs);
    street->approach_peer(77);
    QCOMPARE(f.root->toast_text(), u"El jugador puede haberse alejado. Vuelve a intentarlo."_qs);
    town->grid = open;

    emit town->actor_unreachable();
    QCOMPARE(f.root->toast_text(),
             u"No puedes acercarte ahora mismo. Puedes intentarlo de nuevo."_qs);
    QCOMPARE(f.root->active_tab, Tab::TOWN);
}

// Catches the town's peer press left unconnected and a reached player let go at once.
void TestStreetChat::another_player_is_walked_up_to_and_kept()
{
    RootFixture f;
    TownV2 *town = f.root->town;
    const qint64 uid = 5'000'000'123LL; // past 32 bits
    const QPointF at = town->player + QPointF(260, 0);
    town->set_online_players({QJsonObject{{u"uid"_qs, double(uid)},
                                          {u"x"_qs, at.x()},
                                          {u"y"_qs, at.y()},
                                          {u"avatar"_qs, 6},
                                          {u"username"_qs, u"deniz"_qs}}});
    f.step(0.1);
    town->press(town->peer_position(town->online_players().at(0).toObject()) + QPointF(0, -80));
    QCOMPARE(town->approach.kind, u"peer"_qs);
    QCOMPARE(town->approach.target, uid);
    for (int i = 0; i < 100 && town->approach.pending; ++i)
        f.step(0.1);
    QVERIFY(town->approach.busy() && !town->approach.pending);
    // The reached player is selected in the social panel, and the meeting stays.
    QCOMPARE(f.root->active_tab, Tab::SOCIAL);
    QCOMPARE(f.root->social_host->selected_peer, uid);
    QVERIFY(town->approach.busy());
}

// Catches a street chat that scores, queues an event or writes the save file.
void TestStreetChat::chat_stores_and_sends_nothing()
{
    RootFixture f;
    const QString file = f.dir.filePath(u"save/profile.json"_qs);
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();
    QSignalSpy progress(&f.session(), &GameSession::progress_changed);
    QSignalSpy events(&f.session(), &GameSession::event_queued);
    QSignalSpy settings(&f.session(), &GameSession::settings_changed);

    for (int walker : {4, 5, 4}) {
        QVERIFY(meet(f, walker));
        f.root->street->answer();
        f.settle();
        QVERIFY(f.root->street->street_replied);
        QVERIFY(f.root->street->farewell_button);
        f.root->street->farewell_button->click();
        f.settle();
        QCOMPARE(f.root->active_tab, Tab::TOWN);
    }
    QCOMPARE(progress.count(), 0);
    QCOMPARE(events.count(), 0);
    QCOMPARE(settings.count(), 0);
    QCOMPARE(f.session().events().size(), 0);
    QCOMPARE(f.profile().points(), 0);
    QVERIFY(f.profile().attempts.isEmpty());
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), saved);
}

// Catches a chat that needs the mouse: 1 or Enter answers, Enter or Escape closes.
void TestStreetChat::keys_alone_play_the_chat()
{
    RootFixture f;
    // The closed avatar picker listens to the keys until it is deleted, later in a running loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StreetChatScreen *street = f.root->street;
    struct Keys {
        Qt::Key answer;
        QString answer_text;
        Qt::Key close;
        QString close_text;
    };
    for (const Keys &keys : {Keys{Qt::Key_1, u"1"_qs, Qt::Key_Return, u"\r"_qs},
                             Keys{Qt::Key_Return, u"\r"_qs, Qt::Key_Escape, u"\x1b"_qs}}) {
        QVERIFY(meet(f, 4));
        press_key(f.stage, keys.answer, keys.answer_text);
        f.settle();
        QVERIFY(street->street_replied);
        QCOMPARE(f.root->active_tab, Tab::STREET_CHAT);
        press_key(f.stage, Qt::Key_1, u"1"_qs); // a second 1 does nothing more
        QCOMPARE(f.root->active_tab, Tab::STREET_CHAT);
        press_key(f.stage, keys.close, keys.close_text);
        f.settle();
        QCOMPARE(f.root->active_tab, Tab::TOWN);
    }
}

// Catches a control of the chat left on the town after it closed (a dead back button that
// outlived later conversations): by Esc before or after the answer, and by its own button.
void TestStreetChat::closing_leaves_nothing_on_the_stage()
{
    RootFixture f;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto chat_controls = [&] {
        int shown = 0;
        for (QGraphicsItem *item : f.stage.stage_scene()->items())
            if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item);
                proxy && proxy->isVisible() && proxy->widget())
                for (auto *button : proxy->widget()->findChildren<QPushButton *>())
                    shown += button->text().contains(u"Volver al barrio"_qs) ? 1 : 0;
        return shown;
    };
    for (int way = 0; way < 3; ++way) {
        QVERIFY(meet(f, 4 + way % 2));
        QCOMPARE(chat_controls(), 1);
        if (way == 1) {
            press_key(f.stage, Qt::Key_1, u"1"_qs);
            f.settle();
        }
        if (way == 2)
            button_with(f.stage, u"← Volver al barrio"_qs)->click();
        else
            press_key(f.stage, Qt::Key_Escape, u"\x1b"_qs);
        f.settle();
        QCOMPARE(f.root->active_tab, Tab::TOWN);
        QVERIFY2(chat_controls() == 0, qPrintable(QStringLiteral("close %1").arg(way)));
    }
}

// Catches the chat's keys taken from a text field that has the focus.
void TestStreetChat::keys_are_typed_into_a_focused_field()
{
    RootFixture f;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StreetChatScreen *street = f.root->street;
    QVERIFY(meet(f, 5));
    auto *field = new QLineEdit;
    f.root->fixed(field, {600, 120}, {300, 44}, 40);
    f.settle();
    f.stage.activateWindow();
    field->setFocus();
    f.settle();
    QVERIFY(field->hasFocus());
    press_key(f.stage, Qt::Key_1, u"1"_qs);
    press_key(f.stage, Qt::Key_Return, u"\r"_qs);
    f.settle();
    QVERIFY(!street->street_replied);
    QCOMPARE(field->text(), u"1"_qs);
    QCOMPARE(f.root->active_tab, Tab::STREET_CHAT);
}

void TestStreetChat::avatar_choice_opens_the_lobby_outside_a_room_data()
{
    QTest::addColumn<int>("room"); // 0 not in a room, 1 in a room
    QTest::addColumn<QString>("tab");
    QTest::newRow("not in a room") << 0 << Tab::LOBBY;
    QTest::newRow("in a room") << 1 << Tab::TOWN;
}

// Catches the lobby opened over a room the player has already joined.
void TestStreetChat::avatar_choice_opens_the_lobby_outside_a_room()
{
    QFETCH(int, room);
    QFETCH(QString, tab);
    RootFixture f;
    f.root->account_host->profile_save = [](QJsonObject) -> QCoro::Task<QJsonObject> {
        QJsonObject answer;
        answer.insert(QLatin1String("ok"), true);
        co_return answer;
    };
    f.root->social->joined = room == 1;
    f.root->show_avatar_picker(true);
    f.root->choose_avatar(3);
    f.settle();
    QCOMPARE(f.profile().avatar, 3);
    QCOMPARE(f.root->active_tab, tab);
}

QTEST_MAIN(TestStreetChat)
#include "tst_street_chat.moc"
