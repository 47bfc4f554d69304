// The generated pictures checked against the geometry the game uses: region tables, object
// frames, doors and walk floors, and the names and sizes the game loads.

#include "tst_art_files.h"

#include "content/avatars.h"
#include "town/town_art.h"
#include "town/town_map.h"

#include <QDirIterator>

#include <QJsonArray>
#include <QTest>
#include <algorithm>

using namespace ArtFiles;

class TestArt : public QObject {
    Q_OBJECT

private slots:
    void scenes_exist_at_full_size_data();
    void scenes_exist_at_full_size();
    void the_bus_is_bigger_than_its_passengers_and_drives_on_the_road();
    void districts_have_no_dark_strip_along_an_edge_data();
    void districts_have_no_dark_strip_along_an_edge();
    void avatar_regions_exist_inside_their_image_data();
    void avatar_regions_exist_inside_their_image();
    void left_frames_as_drawn_mirror_the_right_frames_data();
    void left_frames_as_drawn_mirror_the_right_frames();
    void character_regions_lie_in_the_sheet_they_are_drawn_from();
    void objects_lie_inside_their_picture_and_are_painted_data();
    void objects_lie_inside_their_picture_and_are_painted();
    void doors_lie_on_the_floor_or_at_the_building_edge_data();
    void doors_lie_on_the_floor_or_at_the_building_edge();
    void names_and_landmarks_stay_in_view_data();
    void names_and_landmarks_stay_in_view();
    void keepers_labels_leave_the_signs_readable_data();
    void keepers_labels_leave_the_signs_readable();
    void objects_are_painted_inside_their_rectangles_data();
    void objects_are_painted_inside_their_rectangles();
    void standing_spots_indoors_are_clear_of_props_data();
    void standing_spots_indoors_are_clear_of_props();
    void keepers_wear_their_work_clothes_in_every_direction_data();
    void keepers_wear_their_work_clothes_in_every_direction();
    void whole_set_stays_within_budget();
};

void TestArt::scenes_exist_at_full_size_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // Every scene the town or the journey loads, plus the bus.
    QStringList scenes = indoor_venues();
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        scenes << Content::background_for(n);
    scenes << QStringLiteral("bus-interior");
    for (const QString &s : scenes)
        QTest::newRow(qPrintable(s))
            << QStringLiteral("environments/%1.png").arg(s) << QSize(1600, 900);
    QTest::newRow("bus") << QStringLiteral("vehicles/bus-uk.png") << TownMap::BUS_SIZE.toSize();
}

// Catches a scene missing from the set or painted at another size (it would be stretched).
void TestArt::scenes_exist_at_full_size()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QImage img = image(file);
    QVERIFY2(!img.isNull(), qPrintable(path(file)));
    QCOMPARE(img.size(), size);
}

// Catches a toy bus (lower than two people standing on one another) and a bus whose wheels roll
// over the pavement instead of the road, as the town draws it in the first district.
void TestArt::the_bus_is_bigger_than_its_passengers_and_drives_on_the_road()
{
    const QImage bus = image(QStringLiteral("vehicles/bus-uk.png"));
    QVERIFY(!bus.isNull());
    int top = -1, bottom = -1;
    for (int y = 0; y < bus.height(); ++y)
        for (int x = 0; x < bus.width(); ++x)
            if (qAlpha(bus.pixel(x, y)) > 200) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    QVERIFY(top >= 0);
    const double scale = TownMap::BUS_SIZE.height() / bus.height();
    const double drawn_top = TownMap::BUS_WHEELS - TownMap::BUS_SIZE.height() + top * scale;
    const double wheels = TownMap::BUS_WHEELS - TownMap::BUS_SIZE.height() + bottom * scale;
    const double person = TownMap::world_height(QPointF(0, wheels));
    QVERIFY2(wheels - drawn_top >= 2 * person,
             qPrintable(QStringLiteral("the bus is %1 px high beside a person of %2")
                            .arg(wheels - drawn_top)
                            .arg(person)));
    QVERIFY2(TownMap::inside(TownMap::ROAD, QPointF(800, wheels)),
             qPrintable(QStringLiteral("the wheels meet the ground at y %1").arg(wheels)));
}

void TestArt::districts_have_no_dark_strip_along_an_edge_data()
{
    QTest::addColumn<QString>("file");
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        QTest::newRow(qPrintable(Content::background_for(n)))
            << QStringLiteral("environments/%1.png").arg(Content::background_for(n));
}

// Catches a layer painted whole along the top or left edge, where a mask drawn at an offset did
// not reach: a dark strip across the sky and down the side of every street. Each pixel of the
// outer strip is compared with the one a little further in; scenery makes some of them differ,
// but a strip darkens nearly all of them.
void TestArt::districts_have_no_dark_strip_along_an_edge()
{
    QFETCH(QString, file);
    const QImage img = image(file).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!img.isNull(), qPrintable(path(file)));
    // The share of the pixels in a strip `width` deep along an edge that are a tenth darker than
    // the pixel `gap` further in; `along` runs beside the edge, `in` away from it.
    const auto darker_share = [&](QPoint along, QPoint in, int length, int width, int gap) {
        int darker = 0;
        for (int i = 0; i < length; ++i)
            for (int j = 0; j < width; ++j) {
                const QPoint at = along * i + in * j;
                darker += qGray(img.pixel(at)) < qGray(img.pixel(at + in * gap)) * 0.9;
            }
        return double(darker) / (length * width);
    };
    const double top = darker_share(QPoint(1, 0), QPoint(0, 1), img.width(), 6, 10);
    const double left = darker_share(QPoint(0, 1), QPoint(1, 0), img.height(), 3, 6);
    QVERIFY2(top < 0.3, qPrintable(QStringLiteral("top strip: %1 darker").arg(top)));
    QVERIFY2(left < 0.3, qPrintable(QStringLiteral("left strip: %1 darker").arg(left)));
}

void TestArt::avatar_regions_exist_inside_their_image_data()
{
    QTest::addColumn<int>("id");
    for (int id = 0; id < Avatars::COUNT; ++id)
        QTest::newRow(qPrintable(TownArt::avatar_file(id))) << id;
}

// Catches a missing pose, a frame outside the image, an empty frame, frames of unequal size
// (which would make a walking figure jump in width) and figures that float or spill over.
void TestArt::avatar_regions_exist_inside_their_image()
{
    QFETCH(int, id);
    const QImage img = image(QStringLiteral("avatars/") + TownArt::avatar_file(id));
    QVERIFY(!img.isNull());
    const QHash<int, QHash<QString, QRect>> table = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    QVERIFY(table.contains(id));
    QSize frame_size;
    for (int dir = 0; dir < 4; ++dir)
        for (const QString &pose : poses_for(id)) {
            const QString key = QString::number(dir) + u'_' + pose;
            const QRect r = table[id].value(key);
            QVERIFY2(!r.isNull(), qPrintable(key));
            QVERIFY2(img.rect().contains(r), qPrintable(key));
            if (frame_size.isValid())
                QCOMPARE(r.size(), frame_size);
            frame_size = r.size();
            const QImage f = img.copy(r);
            int opaque = 0;
            for (int y = 0; y < f.height(); y += 3)
                for (int x = 0; x < f.width(); x += 3)
                    opaque += qAlpha(f.pixel(x, y)) > 200;
            QVERIFY2(opaque > 300, qPrintable(key));
            // The figure stands on the frame's bottom: its feet reach the last rows.
            int bottom = -1;
            for (int y = f.height() - 1; y >= 0 && bottom < 0; --y)
                for (int x = 0; x < f.width(); ++x)
                    if (qAlpha(f.pixel(x, y)) > 200) {
                        bottom = y;
                        break;
                    }
            QVERIFY2(bottom >= f.height() - 12, qPrintable(key));
            // The top rows stay clear: no head is cut off, and no neighbour's feet reach in.
            for (int x = 0; x < f.width(); ++x)
                QVERIFY2(qAlpha(f.pixel(x, 0)) == 0 && qAlpha(f.pixel(x, 1)) == 0, qPrintable(key));
        }
}

void TestArt::left_frames_as_drawn_mirror_the_right_frames_data()
{
    avatar_regions_exist_inside_their_image_data();
}

// The town flips the mirrored pose keys; what it shows facing left must then be the right-facing
// figure seen in a mirror. Catches a mirrored key painted facing left (it would be shown facing
// right) and an ordinary left frame painted the wrong way round.
void TestArt::left_frames_as_drawn_mirror_the_right_frames()
{
    QFETCH(int, id);
    const QImage img = image(QStringLiteral("avatars/") + TownArt::avatar_file(id))
                           .convertToFormat(QImage::Format_ARGB32);
    const QHash<int, QHash<QString, QRect>> table = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    for (const QString &pose : poses_for(id)) {
        const QString left = u"2_" + pose;
        QImage shown_left = img.copy(table[id].value(left));
        if (Avatars::mirrored(id, left))
            shown_left = shown_left.mirrored(true, false);
        const QImage right_in_mirror =
            img.copy(table[id].value(u"3_" + pose)).mirrored(true, false);
        QCOMPARE(shown_left.size(), right_in_mirror.size());
        qint64 differing = 0;
        for (int y = 0; y < shown_left.height(); ++y)
            for (int x = 0; x < shown_left.width(); ++x)
                differing += qAbs(qAlpha(shown_left.pixel(x, y)) -
                                  qAlpha(right_in_mirror.pixel(x, y))) > 128;
        QVERIFY2(differing < shown_left.width() * shown_left.height() / 200, qPrintable(left));
    }
}

// Catches a keeper frame missing or pointing outside the sheet the town draws it from.
void TestArt::character_regions_lie_in_the_sheet_they_are_drawn_from()
{
    const QHash<QString, QRect> table = TownArt::parse_character_regions(
        QJsonDocument(json(QStringLiteral("characters/regions.json"))).toJson());
    for (int identity : {2, 3})
        for (int dir = 0; dir < 4; ++dir)
            for (const QString &frame :
                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("idle")}) {
                const QString key = QStringLiteral("%1_%2_%3").arg(identity).arg(dir).arg(frame);
                const QString sheet = frame == u"idle" ? QStringLiteral("idle")
                                      : identity % 2   ? QStringLiteral("men")
                                                       : QStringLiteral("people");
                const QImage img = image(u"characters/" + sheet + u".png");
                QVERIFY2(!img.isNull(), qPrintable(sheet));
                const QRect r = table.value(key);
                QVERIFY2(!r.isNull() && img.rect().contains(r), qPrintable(key));
                QVERIFY2(qAlpha(img.pixel(r.center().x(), r.top() + r.height() / 2)) > 0,
                         qPrintable(key));
            }
}

void TestArt::objects_lie_inside_their_picture_and_are_painted_data()
{
    QTest::addColumn<QString>("venue");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QRect>("rect");
    for (const DiscoveryObject &o : DiscoveryTables::objects())
        QTest::newRow(qPrintable(o.venue + u'/' + o.id)) << o.venue << o.id << o.rect;
}

// Catches an object frame that falls off its picture, and an object that was not painted: the
// frame's contents must hold the ink outlines of a drawn thing, not a plain wall.
void TestArt::objects_lie_inside_their_picture_and_are_painted()
{
    QFETCH(QString, venue);
    QFETCH(QRect, rect);
    const QImage img = image(QStringLiteral("environments/%1.png").arg(scene_for(venue)));
    QVERIFY(!img.isNull());
    const QRect visible = rect.intersected(img.rect());
    if (Content::outdoor(venue)) {
        // The pond's ducks reach 10 px past the right edge; the visible part must carry them.
        QVERIFY(visible.width() * visible.height() >= rect.width() * rect.height() * 9 / 10);
    } else {
        QVERIFY(img.rect().contains(rect));
    }
    int ink = 0;
    for (int y = visible.top(); y <= visible.bottom(); ++y)
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            ink += qAbs(qRed(c) - 0x28) < 24 && qAbs(qGreen(c) - 0x39) < 24 &&
                   qAbs(qBlue(c) - 0x4a) < 24;
        }
    QVERIFY2(ink >= visible.width() * visible.height() / 60, qPrintable(QString::number(ink)));
}

void TestArt::doors_lie_on_the_floor_or_at_the_building_edge_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("venue");
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        for (const Venue *v : TownMap::venues_of(n))
            QTest::newRow(qPrintable(v->id)) << n << v->id;
}

// Catches a door painted where nobody can walk: a door point must be on the district's floor,
// or on the edge of its own building where the picture puts the door.
void TestArt::doors_lie_on_the_floor_or_at_the_building_edge()
{
    QFETCH(int, chapter);
    QFETCH(QString, venue);
    const Venue *v = Content::find_venue(venue);
    QVERIFY(v);
    const QPointF door(v->door);
    const QRectF edge = QRectF(v->rect).adjusted(-12, -12, 12, 12);
    QVERIFY2(TownMap::floor(chapter, door) || edge.contains(door), qPrintable(venue));
}

void TestArt::names_and_landmarks_stay_in_view_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("rect");
    const QHash<QString, QList<Placed>> table = layout();
    QStringList pictures = indoor_venues();
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        pictures << Content::background_for(n);
    for (const QString &picture : pictures) {
        // Every picture the town shows must have been recorded, or the rows below test nothing.
        QTest::newRow(qPrintable(picture + u"/(recorded)")) << picture << QString() << QRectF();
        for (const Placed &it : table.value(picture))
            if (it.kind == u"sign" || it.kind == u"label" || it.kind == u"landmark")
                QTest::newRow(qPrintable(picture + u'/' + it.name))
                    << picture << it.name << it.rect;
    }
}

// Catches a name board or a district's landmark cut at the picture's edge (the riverside's
// station board, the picnic lawn's) or hidden under the frame's cards (the glasshouse's name
// under the score card, a lighthouse under the menu).
void TestArt::names_and_landmarks_stay_in_view()
{
    QFETCH(QString, picture);
    QFETCH(QString, name);
    QFETCH(QRectF, rect);
    if (name.isEmpty()) {
        QVERIFY2(layout().contains(picture), qPrintable(picture));
        const QList<Placed> items = layout().value(picture);
        QVERIFY2(std::any_of(items.begin(), items.end(),
                             [](const Placed &it) { return it.kind == u"sign"; }),
                 qPrintable(picture));
        return;
    }
    QVERIFY2(QRectF(0, 0, 1600, 900).contains(rect), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(rect.x())
                                                                    .arg(rect.y())
                                                                    .arg(rect.width())
                                                                    .arg(rect.height())));
    for (const QRectF &card : frame_cards())
        QVERIFY2(!card.intersects(rect),
                 qPrintable(QStringLiteral("under the card at %1,%2").arg(card.x()).arg(card.y())));
}

void TestArt::keepers_labels_leave_the_signs_readable_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        QTest::newRow(qPrintable(Content::background_for(n))) << n;
}

// Catches a keeper's "BOT" label drawn over a venue's name (the garden guide's hut, the theatre
// keeper under the bus stop's board), and the garden gate's label over a name or a signpost. The
// label is the town's tag 12 px above the keeper's head at the keeper's standing spot; "BOT" is
// at most 44 px wide at the tag's size, plus the padding. The gate's label hangs 42 px below the
// gate point; its longest text, "Puerta del jardín →", is at most 150 px wide.
void TestArt::keepers_labels_leave_the_signs_readable()
{
    QFETCH(int, chapter);
    const QList<Placed> items = layout().value(Content::background_for(chapter));
    const std::array<QPointF, TownMap::PEOPLE> spots = TownMap::npc_positions(chapter);
    QList<std::pair<QString, QRectF>> tags;
    for (int i = 0; i < TownMap::KEEPERS; ++i) {
        const QPointF feet = spots[i];
        const double h = TownMap::world_height(feet);
        tags.append({QStringLiteral("keeper %1").arg(i),
                     QRectF(feet.x() - 32, feet.y() - h - 12 - 25, 64, 27)});
    }
    if (TownMap::has_gate(chapter)) {
        const QPointF at = TownMap::gate_point(chapter) + QPointF(0, 42);
        tags.append({QStringLiteral("the gate"), QRectF(at.x() - 85, at.y() - 25, 170, 27)});
    }
    int names = 0;
    for (const auto &[who, tag] : std::as_const(tags))
        for (const Placed &it : items) {
            if (it.kind != u"sign" && it.kind != u"label")
                continue;
            ++names;
            QVERIFY2(!tag.intersects(it.rect),
                     qPrintable(QStringLiteral("%1 covers %2").arg(who, it.name)));
        }
    QVERIFY(names > 0);
}

void TestArt::objects_are_painted_inside_their_rectangles_data()
{
    objects_lie_inside_their_picture_and_are_painted_data();
}

// Catches an examinable thing that spills past the frame the quest screen puts over it (the
// frame would then cut it, or point at a neighbour), and one painted without being recorded.
void TestArt::objects_are_painted_inside_their_rectangles()
{
    QFETCH(QString, venue);
    QFETCH(QString, object);
    QFETCH(QRect, rect);
    const QList<Placed> items = layout().value(scene_for(venue));
    const auto it = std::find_if(items.begin(), items.end(), [&](const Placed &p) {
        return p.kind == u"object" && p.name == object;
    });
    QVERIFY2(it != items.end(), qPrintable(object));
    // The ink outline is centred on the shapes' edges: half its width may lie outside.
    const QRectF allowed = QRectF(rect).intersected(QRectF(0, 0, 1600, 900)).adjusted(-2, -2, 2, 2);
    QVERIFY2(allowed.contains(it->rect), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(it->rect.x())
                                                        .arg(it->rect.y())
                                                        .arg(it->rect.width())
                                                        .arg(it->rect.height())));
}

void TestArt::standing_spots_indoors_are_clear_of_props_data()
{
    QTest::addColumn<QString>("venue");
    for (const QString &id : indoor_venues())
        QTest::newRow(qPrintable(id)) << id;
}

// Catches furniture painted where the keeper or the player stands in a room: the figure would
// stand in the counter or on a chair. The feet and the legs up to the knee must be clear.
void TestArt::standing_spots_indoors_are_clear_of_props()
{
    QFETCH(QString, venue);
    const Venue *v = Content::find_venue(venue);
    QVERIFY(v);
    const QPointF keeper = TownMap::INDOOR_NPC, player = TownMap::indoor_player(v->chapter, venue);
    const QRectF spots[] = {{keeper.x() - 55, keeper.y() - 90, 110, 100},
                            {player.x() - 60, player.y() - 95, 120, 105}};
    const QList<Placed> items = layout().value(venue);
    QVERIFY(!items.isEmpty());
    for (const Placed &it : items)
        if (it.kind == u"prop")
            for (const QRectF &spot : spots)
                QVERIFY2(!spot.intersects(it.rect), qPrintable(QStringLiteral("%1 at %2,%3")
                                                                   .arg(it.name)
                                                                   .arg(it.rect.x())
                                                                   .arg(it.rect.y())));
}

void TestArt::keepers_wear_their_work_clothes_in_every_direction_data()
{
    QTest::addColumn<QString>("venue");
    QTest::addColumn<int>("avatar");
    for (int n = 1; n <= Content::CHAPTERS; ++n) {
        const QList<const Venue *> venues = TownMap::venues_of(n);
        for (int i = 0; i < TownMap::KEEPERS && i < venues.size(); ++i)
            for (int id : TownMap::keeper_avatars(n, i))
                QTest::newRow(qPrintable(venues[i]->id + u'/' + QString::number(id)))
                    << venues[i]->id << id;
    }
}

// Catches a keeper picture missing for one of the avatars a keeper may wear, or whose standing
// frames do not sit where the avatar's region table puts them (the town takes the frame from
// that table), or that differs nowhere from the plain avatar (no work clothes painted).
void TestArt::keepers_wear_their_work_clothes_in_every_direction()
{
    QFETCH(QString, venue);
    QFETCH(int, avatar);
    const QImage dressed = image(u"characters/" + TownArt::keeper_file(venue));
    QVERIFY2(!dressed.isNull(), qPrintable(TownArt::keeper_file(venue)));
    const QImage plain = image(QStringLiteral("avatars/") + TownArt::avatar_file(avatar));
    const QHash<int, QHash<QString, QRect>> table = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    for (int dir = 0; dir < 4; ++dir) {
        const QString key = QString::number(dir) + QStringLiteral("_idle");
        const QRect r = table.value(avatar).value(key);
        QVERIFY2(!r.isNull() && dressed.rect().contains(r), qPrintable(key));
        const QImage a = dressed.copy(r), b = plain.copy(r);
        int opaque = 0, differing = 0, bottom = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                if (qAlpha(pa) > 200) {
                    ++opaque;
                    bottom = std::max(bottom, y);
                }
                differing += qAbs(qRed(pa) - qRed(pb)) + qAbs(qGreen(pa) - qGreen(pb)) +
                                 qAbs(qBlue(pa) - qBlue(pb)) >
                             60;
            }
        QVERIFY2(opaque > 3000, qPrintable(key));
        QVERIFY2(bottom >= a.height() - 12, qPrintable(key)); // standing on the frame's bottom
        QVERIFY2(differing > 300, qPrintable(key));
        for (int x = 0; x < a.width(); ++x) // no hat cut off at the top
            QVERIFY2(qAlpha(a.pixel(x, 0)) == 0 && qAlpha(a.pixel(x, 1)) == 0, qPrintable(key));
    }
}

// Catches a change that bloats the set past what the application resources should carry.
void TestArt::whole_set_stays_within_budget()
{
    qint64 bytes = 0;
    QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    QVERIFY2(bytes > 0 && bytes < 20ll * 1024 * 1024, qPrintable(QString::number(bytes)));
}

QTEST_GUILESS_MAIN(TestArt)
#include "tst_art.moc"
