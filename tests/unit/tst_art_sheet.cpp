// The contact sheet: every district, every interior with its object frames outlined, and every
// avatar's poses, in one picture kept as a build artefact for people to look at.

#include "tst_art_files.h"

#include "content/avatars.h"
#include "town/town_art.h"
#include "town/town_map.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>

using namespace ArtFiles;

// Composes the generated pictures into large review sheets and writes them as PNG files to the
// artefacts folder of the build directory. The slots share no state: each loads its pictures,
// paints them onto a QImage and saves it at the end, so a failed QVERIFY on the way leaves the
// slot before its sheet is written. Except for the keeper sheet, figures are cut out with the
// rectangles of avatars/regions.json, keyed by avatar id and then by direction and pose, as in
// "0_idle". The checks cover loading and saving; positions, sizes and outlines are left for a
// person to judge.
class TestArtSheet : public QObject {
    Q_OBJECT

private slots:
    void contact_sheet_shows_every_picture();
    // Qt Test pairs this slot with the one below through the _data suffix and runs that test once
    // for each row added here.
    void district_sheets_show_each_street_with_its_people_data();
    void district_sheets_show_each_street_with_its_people();
    void interior_sheet_shows_every_room_with_its_keeper();
    void keeper_sheet_shows_every_keeper();
};

namespace {

constexpr int COLUMNS = 4;
// The thumbnail has the 16:9 shape of a 1600 by 900 scene, which it shows at a scale of 0.35.
constexpr int THUMB_W = 560, THUMB_H = 315;
constexpr int GAP = 16, LABEL = 30;

// Leaves its font and pen set on the painter, so a caller that draws afterwards with another font
// or colour must set them again.
void label(QPainter &p, const QRect &r, const QString &text)
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans")});
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x28, 0x39, 0x4a));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The district's people where the town stands them, at the town's perspective height, so the
// sheet shows whether figures stand on the floor in front of the buildings.
void stand_people(QPainter &p, int chapter, const QRect &target,
                  const QHash<int, QHash<QString, QRect>> &regions)
{
    // Town positions and heights are in a space 1600 units wide; s turns them into sheet pixels,
    // 0.35 for a target 560 wide.
    const double s = double(target.width()) / 1600;
    const std::array<QPointF, TownMap::PEOPLE> places = TownMap::npc_positions(chapter);
    const QList<const Venue *> venues = TownMap::venues_of(chapter);
    for (int i = 0; i < TownMap::PEOPLE; ++i) {
        // Places below KEEPERS use the first avatar listed for that keeper; the places after them
        // are walkers, avatar 24 at index 4 and avatar 7 otherwise.
        const int id =
            i < TownMap::KEEPERS ? TownMap::keeper_avatars(chapter, i)[0] : (i == 4 ? 24 : 7);
        // The chapter may have fewer venues than keeper places; the bounds check then falls back
        // to the plain avatar picture instead of reading past the list.
        const QImage img = i < TownMap::KEEPERS && i < venues.size()
                               ? image(u"characters/" + TownArt::keeper_file(venues[i]->id))
                               : image(QStringLiteral("avatars/") + TownArt::avatar_file(id));
        // The rectangle comes from the avatar's table even when the picture is a keeper's, so a
        // keeper picture has to keep its frames where the avatar's sheet has them.
        const QRect r = regions.value(id).value(QStringLiteral("0_idle"));
        if (img.isNull() || r.isNull())
            continue;
        // Ids from 20 up are the young, drawn at 0.84 of the height: a world height of 200 gives
        // 168.
        const double h = TownMap::world_height(places[i]) * (id >= 20 ? 0.84 : 1.0);
        const double w = h * r.width() / r.height();
        // The place is where the feet touch the ground, so the figure is drawn upwards from it and
        // centred on it. The shadow goes first, to lie beneath the figure.
        const QPointF feet = target.topLeft() + places[i] * s;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 18, 10, 64));
        p.drawEllipse(feet + QPointF(7 * s, 2 * s), 0.2 * h * s, 0.055 * h * s);
        p.drawImage(QRectF(feet.x() - w * s / 2, feet.y() - h * s, w * s, h * s), img, r);
    }
}

// One figure with its feet at `feet`, `height` tall, drawn as the town draws it: from the
// keeper's work-clothes picture when there is one, mirrored where the catalog says so.
void draw_figure(QPainter &p, int id, const QString &keeper_of, const QString &key, QPointF feet,
                 double height, const QHash<int, QHash<QString, QRect>> &regions)
{
    // The avatar's own picture is the default, and stays in use when no keeper is named or the
    // keeper's picture does not qualify below.
    QImage img = image(QStringLiteral("avatars/") + TownArt::avatar_file(id));
    const QRect r = regions.value(id).value(key);
    if (!keeper_of.isEmpty()) {
        const QImage dressed = image(u"characters/" + TownArt::keeper_file(keeper_of));
        // The frame must lie wholly inside the keeper's picture. QImage::copy fills whatever lies
        // outside the image with blank pixels, so a smaller picture would otherwise give a cut-off
        // or empty figure.
        if (!dressed.isNull() && dressed.rect().contains(r))
            img = dressed;
    }
    // A missing picture or an unknown key draws nothing and fails no test here; callers that need
    // the picture must check for it themselves.
    if (img.isNull() || r.isNull())
        return;
    // Shrinks the height before the width and shadow are derived from it, so all three keep their
    // proportions.
    if (id >= 20)
        height *= 0.84;
    // The frame is cut out before it is flipped; mirroring the whole sheet would move the
    // rectangle to another place.
    QImage frame = img.copy(r);
    if (Avatars::mirrored(id, key))
        frame = frame.mirrored(true, false);
    const double w = height * r.width() / r.height();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 18, 10, 64));
    p.drawEllipse(feet + QPointF(7, 2), 0.2 * height, 0.055 * height);
    p.drawImage(QRectF(feet.x() - w / 2, feet.y() - height, w, height), frame);
}

// The town's label box over a head.
void town_tag(QPainter &p, const QString &text, QPointF at)
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans")});
    // A size in pixels makes the width measured here match the drawn text whatever the image's
    // resolution setting.
    f.setPixelSize(15);
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    QPainterPath box;
    // The box adds 10 pixels of padding on each side of the text and reaches from 25 above the
    // anchor to 2 below it, with the text's baseline 6 above the anchor.
    box.addRoundedRect(QRectF(at.x() - (w + 20) / 2, at.y() - 25, w + 20, 27), 6, 6);
    p.fillPath(box, QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.84f));
    p.setFont(f);
    p.setPen(QColor(0xf4, 0xeb, 0xd7));
    p.drawText(QPointF(at.x() - (w + 20) / 2 + 10, at.y() - 6), text);
}

} // namespace

// Catches a picture that cannot be loaded or composed; the sheet itself is for review.
void TestArtSheet::contact_sheet_shows_every_picture()
{
    struct Tile {
        QString title;
        QString file;
        QString venue; // objects to outline
    };
    // The districts must come first and in chapter order, because the drawing loop takes a tile
    // index below CHAPTERS as a district and index + 1 as its chapter.
    QList<Tile> tiles;
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        tiles.append({Content::name_for(n),
                      QStringLiteral("environments/%1.png").arg(Content::background_for(n)),
                      n == 4 ? QStringLiteral("*garden") : QString()});
    for (const QString &id : indoor_venues())
        tiles.append(
            {Content::find_venue(id)->name, QStringLiteral("environments/%1.png").arg(id), id});
    tiles.append(
        {QStringLiteral("bus-interior"), QStringLiteral("environments/bus-interior.png"), {}});
    tiles.append({QStringLiteral("bus-uk"), QStringLiteral("vehicles/bus-uk.png"), {}});

    // Rounds up so that a part-filled last row still gets space: 9 tiles in 4 columns give (9 + 3)
    // / 4 = 3 rows.
    const int scene_rows = int((tiles.size() + COLUMNS - 1) / COLUMNS);
    const int avatar_row_h = 180 + LABEL;
    const int width = COLUMNS * (THUMB_W + GAP) + GAP;
    const int avatar_cols = 2; // avatars per row, each with up to 20 frames
    const int avatar_w = (width - GAP) / avatar_cols;
    const int avatar_rows = (Avatars::COUNT + avatar_cols - 1) / avatar_cols;
    // Adds up the three bands in drawing order: scene tiles at 361 pixels a row, avatars at 226 a
    // row, and 180 for the keeper strip. A change to one band's drawing has to be matched here, or
    // its last rows fall outside the image.
    const int height =
        GAP + scene_rows * (THUMB_H + LABEL + GAP) + avatar_rows * (avatar_row_h + GAP) + 180 + GAP;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xeb, 0xd7));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);

    // The table is read as an object and written back to bytes because the parser takes JSON text.
    // An unreadable file yields an empty object, which shows up later as null frame rectangles.
    const QHash<int, QHash<QString, QRect>> regions = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    for (int i = 0; i < tiles.size(); ++i) {
        const Tile &t = tiles[i];
        const QImage img = image(t.file);
        QVERIFY2(!img.isNull(), qPrintable(t.file));
        const int x = GAP + (i % COLUMNS) * (THUMB_W + GAP);
        const int y = GAP + (i / COLUMNS) * (THUMB_H + LABEL + GAP);
        label(p, QRect(x, y, THUMB_W, LABEL), t.title);
        const QRect box(x, y + LABEL, THUMB_W, THUMB_H);
        p.fillRect(box, QColor(0x10, 0x24, 0x2b));
        // Fits the picture into the box without distortion and centres it. One of 1000 by 500
        // becomes 560 by 280, and the dark fill shows above and below.
        const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect target(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawImage(target, img);
        // Object rectangles are in the picture's own pixels, so this scale is taken from the image
        // width and not from the town's fixed 1600.
        const double s = double(target.width()) / img.width();
        if (i < Content::CHAPTERS)
            stand_people(p, i + 1, target, regions);
        QList<DiscoveryObject> objects;
        // The marker stands for two outdoor venues whose objects lie on the same district
        // background, so both lists are outlined on one tile.
        if (t.venue == u"*garden") {
            objects = DiscoveryTables::objects_for(QStringLiteral("glasshouse")) +
                      DiscoveryTables::objects_for(QStringLiteral("lily_pond"));
        } else if (!t.venue.isEmpty()) {
            objects = DiscoveryTables::objects_for(t.venue);
        }
        // Set after the people are drawn, since they leave their own pen and brush behind; without
        // NoBrush the outlines would be filled.
        p.setPen(QPen(QColor(0xdf, 0xbb, 0x76), 2));
        p.setBrush(Qt::NoBrush);
        for (const DiscoveryObject &o : objects)
            p.drawRect(QRectF(target.left() + o.rect.x() * s, target.top() + o.rect.y() * s,
                              o.rect.width() * s, o.rect.height() * s));
    }

    // Avatars: every frame of each figure in a row, directions one after another.
    const int top = GAP + scene_rows * (THUMB_H + LABEL + GAP);
    for (int id = 0; id < Avatars::COUNT; ++id) {
        const QImage img = image(QStringLiteral("avatars/") + TownArt::avatar_file(id));
        QVERIFY2(!img.isNull(), qPrintable(TownArt::avatar_file(id)));
        const int x0 = GAP + (id % avatar_cols) * avatar_w;
        const int y0 = top + (id / avatar_cols) * (avatar_row_h + GAP);
        label(p, QRect(x0, y0, avatar_w, LABEL), Avatars::title(id, QStringLiteral("tr")));
        const QStringList poses = poses_for(id);
        // 151 is 180 × 0.84 = 151.2, cut to a whole pixel.
        const int frame_h = id >= 20 ? 151 : 180; // the town draws the young at 0.84 of the height
        int x = x0;
        for (int dir = 0; dir < 4; ++dir) {
            for (const QString &pose : poses) {
                const QString key = QString::number(dir) + u'_' + pose;
                const QRect r = regions.value(id).value(key);
                // Stricter than the figure helpers: a frame missing for any direction and pose
                // fails the test and names the key.
                QVERIFY2(!r.isNull(), qPrintable(key));
                QImage frame = img.copy(r);
                if (Avatars::mirrored(id, key))
                    frame = frame.mirrored(true, false);
                const int w = frame_h * r.width() / r.height();
                // The top is moved down by the difference in height, so tall and short figures
                // share one ground line.
                p.drawImage(QRect(x, y0 + LABEL + 180 - frame_h, w, frame_h), frame);
                // Advances by three fifths of the width so that neighbours overlap and up to 20
                // frames fit in the column: a frame 90 wide moves x by 54.
                x += w * 3 / 5;
            }
            x += 8;
        }
    }
    // The chapter-one keepers' sheets under everything.
    int x = GAP;
    const int y = top + avatar_rows * (avatar_row_h + GAP);
    for (const QString &name :
         {QStringLiteral("people"), QStringLiteral("men"), QStringLiteral("idle")}) {
        const QImage img = image(u"characters/" + name + u".png");
        QVERIFY2(!img.isNull(), qPrintable(name));
        for (int dir = 0; dir < 4; ++dir) {
            // Each sheet is taken as four rows of equal height, one for each direction. Scaled to
            // 160 and drawn 10 down, a row fits the 180 kept for this strip.
            const QImage row = img.copy(0, dir * img.height() / 4, img.width(), img.height() / 4)
                                   .scaledToHeight(160, Qt::SmoothTransformation);
            p.drawImage(x, y + 10, row);
            x += row.width() + 4;
        }
        x += GAP * 2;
    }
    p.end();

    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR) + QStringLiteral("/artefacts");
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    QVERIFY(QDir().mkpath(dir));
    const QString out = dir + QStringLiteral("/contact-sheet.png");
    QVERIFY(sheet.save(out));
    qInfo("contact sheet: %s", qPrintable(out));
}

void TestArtSheet::district_sheets_show_each_street_with_its_people_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        QTest::newRow(qPrintable(Content::background_for(n))) << n;
}

// One sheet per district at full size: the street with its keepers in their work clothes and
// the walkers at their starting places, their labels as the town draws them, the frame's cards
// shaded and the generator's signs and landmarks outlined. Catches a district or a keeper
// picture that cannot be loaded; the sheet is for review.
void TestArtSheet::district_sheets_show_each_street_with_its_people()
{
    QFETCH(int, chapter);
    const QString id = Content::background_for(chapter);
    // Converting a null image gives a null image, so the check after this still catches a picture
    // that failed to load.
    QImage sheet =
        image(QStringLiteral("environments/%1.png").arg(id)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!sheet.isNull());
    const QHash<int, QHash<QString, QRect>> regions = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const std::array<QPointF, TownMap::PEOPLE> places = TownMap::npc_positions(chapter);
    const QList<const Venue *> venues = TownMap::venues_of(chapter);
    QList<int> order = {0, 1, 2, 3, 4, 5};
    // Sorts by the height of the feet on the screen, so people further down, who stand nearer, are
    // painted last and cover those behind them.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return places[a].y() < places[b].y(); });
    for (int i : order) {
        const bool keeper = i < TownMap::KEEPERS;
        const int avatar = keeper ? TownMap::keeper_avatars(chapter, i)[0] : (i == 4 ? 24 : 7);
        // Chapter one leaves this empty, so its keepers are drawn from their avatar pictures;
        // later chapters name the venue to get the work clothes.
        const QString venue =
            keeper && chapter > 1 && i < venues.size() ? venues[i]->id : QString();
        const double h = TownMap::world_height(places[i]);
        draw_figure(p, avatar, venue, QStringLiteral("0_idle"), places[i], h, regions);
        // Uses the full height even for the young, whose figure is only 0.84 as tall, so their tag
        // floats further above the head.
        town_tag(p, QStringLiteral("BOT"), places[i] + QPointF(0, -h - 12));
    }
    p.setBrush(Qt::NoBrush);
    // value() returns a copy of the list, which the loop keeps alive after the temporary table is
    // gone. A district absent from the table gives an empty list and no outlines.
    for (const Placed &it : layout().value(id)) {
        p.setPen(QPen(it.kind == u"sign" ? QColor(0xdf, 0xbb, 0x76) : QColor(0x4f, 0x9d, 0x8e), 2,
                      Qt::DashLine));
        if (it.kind == u"sign" || it.kind == u"landmark")
            p.drawRect(it.rect);
    }
    for (const QRectF &card : frame_cards())
        p.fillRect(card, QColor(16, 36, 43, 150));
    p.end();
    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR) + QStringLiteral("/artefacts");
    QVERIFY(QDir().mkpath(dir));
    // Chapter and background are both in the name, so the data rows do not overwrite each other's
    // sheet.
    QVERIFY(sheet.save(dir + QStringLiteral("/district-%1-%2.png").arg(chapter).arg(id)));
}

// Every room with its keeper (in the trade's clothes) and the player where the town stands
// them, the object frames outlined and the conversation's zones drawn: catches a room or keeper
// picture that cannot be loaded; the sheet is for review.
void TestArtSheet::interior_sheet_shows_every_room_with_its_keeper()
{
    const QStringList rooms = indoor_venues();
    constexpr int TW = 800, TH = 450, COLS = 3;
    const int rows = int((rooms.size() + COLS - 1) / COLS);
    QImage sheet(COLS * (TW + GAP) + GAP, rows * (TH + LABEL + GAP) + GAP, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xeb, 0xd7));
    const QHash<int, QHash<QString, QRect>> regions = TownArt::parse_avatar_regions(
        QJsonDocument(json(QStringLiteral("avatars/regions.json"))).toJson());
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < rooms.size(); ++i) {
        const Venue *v = Content::find_venue(rooms[i]);
        QVERIFY(v);
        QImage room = image(QStringLiteral("environments/%1.png").arg(rooms[i]))
                          .convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!room.isNull(), qPrintable(rooms[i]));
        {
            // The inner block ends this painter before the finished room is drawn onto the sheet.
            // Everything inside it uses the room picture's own coordinates, without scaling.
            QPainter rp(&room);
            rp.setRenderHint(QPainter::SmoothPixmapTransform);
            rp.setRenderHint(QPainter::Antialiasing);
            // Keeps the index within the three positions used here: an index of 5 becomes 2 and a
            // negative one becomes 0.
            const int position = std::clamp(v->index, 0, 2);
            draw_figure(rp, TownMap::keeper_avatars(v->chapter, position)[0], v->id,
                        QStringLiteral("2_idle"), TownMap::INDOOR_NPC, 320, regions);
            // The empty venue makes the helper use the avatar's own picture for the player.
            draw_figure(rp, 1, {}, QStringLiteral("3_idle"),
                        TownMap::indoor_player(v->chapter, v->id), 340, regions);
            rp.setPen(QPen(QColor(0xdf, 0xbb, 0x76), 3));
            rp.setBrush(Qt::NoBrush);
            for (const DiscoveryObject &o : DiscoveryTables::objects_for(v->id))
                rp.drawRect(o.rect);
            // The conversation's layout: the trade's prop in red, the keeper's bubble zone in
            // blue, the player's in green.
            const TownMap::Room layout = TownMap::room(v->chapter, v->id);
            const std::pair<QRectF, QColor> zones[] = {
                {layout.hero, QColor(0xd2, 0x44, 0x3e)},
                {layout.keeper_zone, QColor(0x3c, 0x78, 0xd8)},
                {layout.player_zone, QColor(0x4f, 0x9d, 0x5e)}};
            for (const auto &[zone, colour] : zones) {
                // The pen is wide because the room shrinks on the sheet: at 1600 pixels wide it is
                // halved, leaving 3 of the 6 pixels.
                rp.setPen(QPen(colour, 6, Qt::DashLine));
                rp.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 40));
                rp.drawRect(zone);
            }
        }
        // Fills the grid row by row: room 4 lands in column 1 of row 1, at x = 16 + 816 = 832 and
        // y = 16 + 496 = 512.
        const int x = GAP + (i % COLS) * (TW + GAP), y = GAP + (i / COLS) * (TH + LABEL + GAP);
        label(p, QRect(x, y, TW, LABEL), v->name);
        p.drawImage(QRect(x, y + LABEL, TW, TH), room);
    }
    p.end();
    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR) + QStringLiteral("/artefacts");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(sheet.save(dir + QStringLiteral("/interiors.png")));
}

// Every keeper side by side, facing the viewer, at one height, with the venue's name: catches a
// keeper picture missing; the sheet is for comparing faces.
void TestArtSheet::keeper_sheet_shows_every_keeper()
{
    // NAME holds two lines of 22 pixels, the person above and the venue id below.
    constexpr int TW = 190, TH = 380, COLS = 8, NAME = 44;
    const QStringList venues = Content::all_ids();
    const int rows = int((venues.size() + COLS - 1) / COLS);
    QImage sheet(COLS * (TW + GAP) + GAP, rows * (TH + NAME + GAP) + GAP, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xeb, 0xd7));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < venues.size(); ++i) {
        const QImage keeper = image(u"characters/" + TownArt::keeper_file(venues[i]));
        QVERIFY2(!keeper.isNull(), qPrintable(venues[i]));
        const int x = GAP + (i % COLS) * (TW + GAP), y = GAP + (i / COLS) * (TH + NAME + GAP);
        p.fillRect(QRect(x, y, TW, TH), QColor(0xe8, 0xdc, 0xc0));
        // Takes the 180 by 360 frame at the picture's top left corner at its own size, which
        // leaves margins of 5 and 10 pixels in the tile.
        p.drawImage(QRect(x + 5, y + 10, 180, 360), keeper, QRect(0, 0, 180, 360));
        const Venue *v = Content::find_venue(venues[i]);
        label(p, QRect(x, y + TH, TW, NAME / 2), v ? v->person : venues[i]);
        // Replaces the larger bold font that label() left on the painter; its pen colour is kept
        // for the id.
        QFont f;
        f.setFamilies({QStringLiteral("DejaVu Sans")});
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(QRect(x, y + TH + NAME / 2, TW, NAME / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   venues[i]);
    }
    p.end();
    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR) + QStringLiteral("/artefacts");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(sheet.save(dir + QStringLiteral("/keepers.png")));
}

// Supplies main() with the application object that font drawing needs. The moc output is included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestArtSheet)
#include "tst_art_sheet.moc"
