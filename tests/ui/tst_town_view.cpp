#include "content/content.h"
#include "platform/gui/app_resources.h"
#include "platform/gui/stage.h"
#include "town/town_painter.h"
#include "town/town_v2.h"
#include "widgets/town_item.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Renders the town at `scale` into an image, as the view does.
QImage render(TownV2 &town, TownPainter &painter, double scale = 1.0)
{
    QImage image(qRound(1600 * scale), qRound(900 * scale), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(scale, scale);
    painter.paint(p, town);
    return image;
}

// How many pixels differ between two images of the same size inside `area` (design units).
int changed_pixels(const QImage &a, const QImage &b, const QRect &area)
{
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(a.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(a.width() - 1, area.right()); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("KOLVEY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

QJsonObject peer(int uid, double x, double y, int avatar)
{
    return {{"uid", uid}, {"x", x}, {"y", y}, {"avatar", avatar}, {"username", "deniz"}};
}

} // namespace

class TestTownView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(AppResources::mount()); }
    void cleanup() { Content::chapter = 1; }

    // Catches a chapter that fails to draw its people: the player must change the pixels where
    // it stands, and a frame with the real art must not crash in any chapter.
    void every_chapter_draws_its_people_data()
    {
        QTest::addColumn<int>("chapter");
        for (int n = 1; n <= 8; ++n)
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void every_chapter_draws_its_people()
    {
        QFETCH(int, chapter);
        Content::chapter = chapter;
        TownV2 town;
        town.random.seed(3);
        town.start();
        town.set_avatar(chapter % 2 ? 5 : 24);
        town.player = QPointF(Content::spawn_for(chapter));
        town.set_online_players({peer(5, town.player.x() - 200, town.player.y(), 8)});
        for (int i = 0; i < 30; ++i)
            town.process(1.0 / 60);
        TownPainter painter;
        const QImage with_player = render(town, painter);
        save(with_player, QStringLiteral("town-chapter-%1").arg(chapter));
        town.start_trip();    // the player is not drawn while the bus crosses
        town.trip_time = 6.4; // the bus has left the screen
        const QImage without = render(town, painter);
        const QRect body(int(town.player.x()) - 15, int(town.player.y()) - 120, 30, 110);
        QVERIFY(changed_pixels(with_player, without, body) > 500);
    }

    // Catches the youth factor missing from the drawing: a young player's figure (its marker
    // above the head) reaches 0.84 of an adult's height.
    void young_figures_are_drawn_shorter_data()
    {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<double>("factor");
        QTest::newRow("adult") << 5 << 1.0;
        QTest::newRow("young") << 25 << 0.84;
    }
    void young_figures_are_drawn_shorter()
    {
        QFETCH(int, avatar);
        QFETCH(double, factor);
        Content::chapter = 1;
        TownV2 town;
        town.start();
        town.set_avatar(avatar);
        town.player = {800, 760};
        TownPainter painter;
        const QImage with_player = render(town, painter);
        town.trip_time = 6.4;
        const QImage without = render(town, painter);
        int top = 760;
        for (int y = 500; y < 760 && top == 760; ++y)
            for (int x = 770; x < 830; ++x)
                if (with_player.pixel(x, y) != without.pixel(x, y)) {
                    top = y;
                    break;
                }
        const double marker = TownMap::world_height(town.player) * factor + 13; // the marker's top
        QVERIFY2(std::abs((760 - top) - marker) <= 2, qPrintable(QString::number(760 - top)));
    }

    // Catches a walking frame drawn standing, and the route-end ring not drawn.
    void a_walk_shows_the_route_end_ring()
    {
        Content::chapter = 1;
        TownV2 town;
        town.start();
        town.set_avatar(9);
        QVERIFY(town.walk_to({1230, 470}, "salon"));
        for (int i = 0; i < 40; ++i)
            town.process(1.0 / 60);
        QVERIFY(town.walk_phase > 0);
        TownPainter painter;
        const QImage walking = render(town, painter, 1.2);
        save(walking, QStringLiteral("town-walking"));
        const QPointF end = town.route.last();
        town.route.clear();
        const QImage stopped = render(town, painter, 1.2);
        const QRect ring(qRound(end.x() * 1.2) - 20, qRound(end.y() * 1.2) - 20, 40, 40);
        QVERIFY(changed_pixels(walking, stopped, ring) > 30);
    }

    // Catches an interior that still shows the street's walkers, labels or rings.
    void inside_only_background_keeper_and_player()
    {
        Content::chapter = 2;
        TownV2 town;
        town.start();
        town.interior = "bakery";
        town.conversation_venue = "bakery";
        TownPainter painter;
        const QImage a = render(town, painter);
        save(a, QStringLiteral("town-indoor-bakery"));
        // Moving a walker changes nothing inside.
        town.npc_positions[4] = {800, 700};
        town.route = {QPointF(700, 700)};
        QCOMPARE(render(town, painter), a);
    }

    // Catches a venue's "· Hablar" label left on the street while a street chat or a panel
    // holds the town: the label shows for the hovered venue only while the town is free.
    void venue_labels_vanish_while_the_town_is_held()
    {
        Content::chapter = 2;
        TownV2 town;
        town.start();
        town.player = {200, 760}; // far from every door
        TownPainter painter;
        const QImage plain = render(town, painter);
        town.hover_venue = QStringLiteral("bookshop");
        QVERIFY(render(town, painter) != plain);
        town.locked = true;
        QCOMPARE(render(town, painter), plain);
    }

    // Catches a "BOT" mark drawn over a face: a walker's mark stays over its head in the open,
    // and goes when the player stands where the mark would cover the player's face.
    void bot_marks_leave_every_face_in_view()
    {
        Content::chapter = 2;
        TownV2 town;
        town.start();
        town.set_avatar(1); // an adult, drawn at the full height
        town.player = {200, 760};
        const QPointF walker(690, 620); // no keeper stands at this x
        town.npc_positions[4] = walker;
        const auto marked = [&town, walker] {
            const QList<QPointF> marks = TownPainter::bot_marks(town);
            return std::any_of(marks.begin(), marks.end(),
                               [walker](QPointF m) { return std::abs(m.x() - walker.x()) < 1; });
        };
        QVERIFY(marked());
        // The player stands behind the walker, face just where the walker's mark would go.
        const QRectF mark =
            TownPainter::bot_box(walker - QPointF(0, TownMap::world_height(walker) + 10));
        town.player = QPointF(walker.x(), mark.center().y() + TownMap::world_height(walker) * 0.96);
        QVERIFY(TownMap::face(town.player, TownMap::world_height(town.player)).intersects(mark));
        QVERIFY(!marked());
    }

    // Catches a crash or a throw on broken pictures and tables: everything falls back.
    void damaged_art_draws_fallbacks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath("avatars");
        QDir(dir.path()).mkpath("characters");
        QDir(dir.path()).mkpath("environments");
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("avatars/regions.json",
              R"({"0": {"0_idle": [0, 0, 999999, 999999]}, "1": [1, 2], "x": {}})");
        write("characters/regions.json", "[1, 2, 3]");
        write("avatars/avatar-00.png", "not a picture");
        write("environments/street.png", QByteArray(100, '\x89'));
        Content::chapter = 1;
        TownV2 town;
        town.start(dir.path());
        QVERIFY(!town.art.has_character_table());
        QVERIFY(town.avatar_portrait(0).isNull());
        town.set_online_players({peer(1, 700, 700, 0), peer(2, 800, 700, 77)});
        town.start_trip();
        town.process(1.0);
        TownPainter painter;
        const QImage image = render(town, painter, 0.75);
        QVERIFY(!image.isNull());
        town.trip_time = -1;
        save(render(town, painter), QStringLiteral("town-fallback"));
    }

    // Catches region tables read wrongly: the portrait must be the "0_idle" frame's size.
    void portraits_come_from_the_region_table()
    {
        TownV2 town;
        town.start();
        const QImage portrait = town.avatar_portrait(12);
        if (!town.art.has_avatar_table())
            QSKIP("the avatar pictures are not built");
        QVERIFY(!portrait.isNull());
        QCOMPARE(portrait.size(), town.art.avatar_region(12, "0_idle").size());
        QVERIFY(town.avatar_portrait(40).isNull());
    }

    // Catches presses that never reach the town through the stage, or are mapped without the
    // view's scale: a click on the window reaches the town at the design point under it.
    void presses_on_the_stage_reach_the_town()
    {
        Content::chapter = 1;
        TownV2 town;
        town.start();
        Stage stage;
        stage.resize(1200, 675);
        auto *item = new TownItem(&town);
        stage.set_world(item);
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, stage.to_window(QPointF(800, 740)));
        QVERIFY(!town.route.isEmpty());
        QCOMPARE(town.route.last(), TownMap::centre(town.cell({800, 740})));
        QTest::mouseMove(stage.viewport(), stage.to_window(QPointF(700, 300)));
        town.process(1.0 / 60);
        QCOMPARE(town.hover_venue, QStringLiteral("cafe"));
    }

    // Catches a town that repaints though nothing it shows changed (a conversation over a still
    // street would cost a full frame every tick), or skips a repaint that something needs: each
    // row changes one thing the picture shows, or one it does not.
    void the_picture_state_follows_what_is_drawn_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("changes");
        const QStringList rows = {
            "nothing",         "player moves",       "player turns", "walker steps", "peer moves",
            "clock only",      "clock with a route", "route end",    "interior",     "hover",
            "picture arrived", "venue completed",    "language",     "trip"};
        const QList<bool> changes = {false, true, true, true, true, false, true,
                                     true,  true, true, true, true, true,  true};
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(rows[i])) << i << changes[i];
    }
    void the_picture_state_follows_what_is_drawn()
    {
        QFETCH(int, row);
        QFETCH(bool, changes);
        Content::chapter = 2; // no garden gate, whose ring pulses with the clock
        TownV2 town;
        town.random.seed(3);
        town.start(QStringLiteral("/nonexistent"));
        QStringList completed;
        town.completed = &completed;
        town.set_online_players({peer(5, 700, 720, 8)});
        town.process(1.0 / 60);
        town.locked = true;
        const size_t before = TownPainter::picture_state(town);
        QCOMPARE(TownPainter::picture_state(town), before);
        switch (row) {
        case 1:
            town.player += QPointF(1, 0);
            break;
        case 2:
            town.facing = QPointF(-1, 0);
            break;
        case 3:
            town.npc_positions[4] += QPointF(0.5, 0);
            break;
        case 4:
            town.peer_motion[5].position += QPointF(2, 0);
            break;
        case 5:
            town.clock += 0.5;
            break;
        case 6:
            town.route = {QPointF(900, 760)};
            town.clock += 0.5;
            break;
        case 7:
            town.route = {QPointF(910, 760)};
            break;
        case 8:
            town.interior = QStringLiteral("bakery");
            break;
        case 9:
            town.hover_venue = QStringLiteral("bakery");
            break;
        case 10:
            town.art.prefetch(town.art.scene_path(QStringLiteral("bakery")));
            QTRY_VERIFY(!town.art.busy());
            break;
        case 11:
            completed << QStringLiteral("bakery");
            break;
        case 12:
            town.language = QStringLiteral("es");
            break;
        case 13:
            town.trip_time = 0.2;
            break;
        default:
            break;
        }
        if (row == 6) {
            // The route's ring pulses: the clock counts once a route is shown.
            const size_t with_route = TownPainter::picture_state(town);
            town.clock += 0.5;
            QVERIFY(TownPainter::picture_state(town) != with_route);
            return;
        }
        QCOMPARE(TownPainter::picture_state(town) != before, changes);
    }

    // Catches a district background made ahead on the worker that differs from one made late
    // on the main thread (the picture would jump when it arrives), and pictures of a district
    // travelled to that are still missing when it is shown: the keepers' and walkers' images
    // and the background at the device's size are ready once the worker is done.
    void a_district_prepared_ahead_draws_as_one_made_late()
    {
        Content::chapter = 1;
        TownV2 ahead;
        ahead.random.seed(5);
        ahead.start();
        ahead.art.set_device_size(QSize(1920, 1080));
        ahead.prefetch_chapter(5);
        QTRY_VERIFY_WITH_TIMEOUT(!ahead.art.busy(), 10000);
        Content::chapter = 5;
        ahead.configure_chapter();
        QVERIFY(
            !ahead.art.scaled(ahead.art.scene_path(Content::background_for(5)), QSize(1920, 1080))
                 .isNull());
        // A keeper stands still in the trade's clothes, a picture of their own.
        const QList<const Venue *> venues = TownMap::venues_of(5);
        for (int i = 0; i < TownMap::KEEPERS && i < venues.size(); ++i) {
            const QString path = ahead.art.keeper_path(venues[i]->id, ahead.shop_avatar(i));
            QVERIFY2(ahead.art.cached(path), qPrintable(path));
        }
        QCOMPARE(ahead.walker_avatars.size(), 2);
        for (int id : std::as_const(ahead.walker_avatars))
            QVERIFY2(ahead.art.cached(ahead.art.avatar_path(id)), qPrintable(QString::number(id)));

        TownV2 late;
        late.start();
        late.set_avatar(ahead.avatar());
        late.walker_avatars = ahead.walker_avatars;
        late.player = ahead.player;
        TownPainter a, b;
        QCOMPARE(render(ahead, a, 1.2), render(late, b, 1.2));
    }

    // Catches an interior decoded on the main thread as the venue is entered (a frame of tens
    // of milliseconds) although the player stood by its door, and a district change that keeps
    // the district left behind: standing by a door makes its interior ahead, and the next
    // district lets go of the last one's pictures.
    void a_door_stood_by_is_ready_and_a_district_left_is_let_go()
    {
        Content::chapter = 1;
        TownV2 town;
        town.start();
        const QSize device(1920, 1080);
        town.art.set_device_size(device);
        QTRY_VERIFY_WITH_TIMEOUT(!town.art.busy(), 10000);
        const Venue *door = nullptr;
        for (const Venue *v : TownMap::venues_of(1))
            if (!Content::outdoor(v->id))
                door = v;
        QVERIFY(door);
        const QString inside = town.art.scene_path(door->id);
        QVERIFY(town.art.scaled(inside, device).isNull());
        town.player = QPointF(door->door) + QPointF(0, 60);
        town.process(1.0 / 60);
        QTRY_VERIFY_WITH_TIMEOUT(!town.art.busy(), 10000);
        QVERIFY(!town.art.scaled(inside, device).isNull());
        QVERIFY(!town.art.cached(inside)); // only the copy that is drawn

        const QString street = town.art.scene_path(Content::background_for(1));
        town.art.prefetch_scaled(street, device);
        QTRY_VERIFY_WITH_TIMEOUT(!town.art.busy(), 10000);
        Content::chapter = 2;
        town.configure_chapter();
        QVERIFY(town.art.scaled(street, device).isNull());
        QVERIFY(town.art.scaled(inside, device).isNull());
        QVERIFY(town.art.cached(town.art.avatar_path(town.avatar())));
    }
};

QTEST_MAIN(TestTownView)
#include "tst_town_view.moc"
