// The contact sheet: every district, every interior with its object frames outlined, and every
// avatar's poses, in one picture kept as a build artefact for people to look at.

#include "tst_art_files.h"

#include "content/avatars.h"
#include "town/town_art.h"
#include "town/town_map.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTest>

using namespace ArtFiles;

class TestArtSheet : public QObject {
    Q_OBJECT

private slots:
    void contact_sheet_shows_every_picture();
};

namespace {

constexpr int COLUMNS = 4;
constexpr int THUMB_W = 560, THUMB_H = 315;
constexpr int GAP = 16, LABEL = 30;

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
void stand_people(QPainter &p, int chapter, const QRect &target, const QHash<int, QHash<QString, QRect>> &regions)
{
    const double s = double(target.width()) / 1600;
    const std::array<QPointF, TownMap::PEOPLE> places = TownMap::npc_positions(chapter);
    for (int i = 0; i < TownMap::PEOPLE; ++i) {
        const int id = i < TownMap::KEEPERS ? TownMap::keeper_avatars(chapter, i)[0] : (i == 4 ? 24 : 7);
        const QImage img = image(QStringLiteral("avatars/") + TownArt::avatar_file(id));
        const QRect r = regions.value(id).value(QStringLiteral("0_idle"));
        if (img.isNull() || r.isNull())
            continue;
        const double h = TownMap::world_height(places[i]) * (id >= 20 ? 0.84 : 1.0);
        const double w = h * r.width() / r.height();
        const QPointF feet = target.topLeft() + places[i] * s;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 18, 10, 64));
        p.drawEllipse(feet + QPointF(7 * s, 2 * s), 0.2 * h * s, 0.055 * h * s);
        p.drawImage(QRectF(feet.x() - w * s / 2, feet.y() - h * s, w * s, h * s), img, r);
    }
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
    QList<Tile> tiles;
    for (int n = 1; n <= Content::CHAPTERS; ++n)
        tiles.append({Content::name_for(n), QStringLiteral("environments/%1.png").arg(Content::background_for(n)),
                      n == 4 ? QStringLiteral("*garden") : QString()});
    for (const QString &id : indoor_venues())
        tiles.append({Content::find_venue(id)->name, QStringLiteral("environments/%1.png").arg(id), id});
    tiles.append({QStringLiteral("bus-interior"), QStringLiteral("environments/bus-interior.png"), {}});
    tiles.append({QStringLiteral("bus-uk"), QStringLiteral("vehicles/bus-uk.png"), {}});

    const int scene_rows = int((tiles.size() + COLUMNS - 1) / COLUMNS);
    const int avatar_row_h = 180 + LABEL;
    const int width = COLUMNS * (THUMB_W + GAP) + GAP;
    const int avatar_cols = 2; // avatars per row, each with up to 20 frames
    const int avatar_w = (width - GAP) / avatar_cols;
    const int avatar_rows = (Avatars::COUNT + avatar_cols - 1) / avatar_cols;
    const int height = GAP + scene_rows * (THUMB_H + LABEL + GAP) + avatar_rows * (avatar_row_h + GAP) + 180 + GAP;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xeb, 0xd7));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);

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
        const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect target(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawImage(target, img);
        const double s = double(target.width()) / img.width();
        if (i < Content::CHAPTERS)
            stand_people(p, i + 1, target, regions);
        QList<DiscoveryObject> objects;
        if (t.venue == u"*garden") {
            objects = DiscoveryTables::objects_for(QStringLiteral("glasshouse")) + DiscoveryTables::objects_for(QStringLiteral("lily_pond"));
        } else if (!t.venue.isEmpty()) {
            objects = DiscoveryTables::objects_for(t.venue);
        }
        p.setPen(QPen(QColor(0xdf, 0xbb, 0x76), 2));
        p.setBrush(Qt::NoBrush);
        for (const DiscoveryObject &o : objects)
            p.drawRect(QRectF(target.left() + o.rect.x() * s, target.top() + o.rect.y() * s, o.rect.width() * s, o.rect.height() * s));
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
        const int frame_h = id >= 20 ? 151 : 180; // the town draws the young at 0.84 of the height
        int x = x0;
        for (int dir = 0; dir < 4; ++dir) {
            for (const QString &pose : poses) {
                const QString key = QString::number(dir) + u'_' + pose;
                const QRect r = regions.value(id).value(key);
                QVERIFY2(!r.isNull(), qPrintable(key));
                QImage frame = img.copy(r);
                if (Avatars::mirrored(id, key))
                    frame = frame.mirrored(true, false);
                const int w = frame_h * r.width() / r.height();
                p.drawImage(QRect(x, y0 + LABEL + 180 - frame_h, w, frame_h), frame);
                x += w * 3 / 5;
            }
            x += 8;
        }
    }
    // The chapter-one keepers' sheets under everything.
    int x = GAP;
    const int y = top + avatar_rows * (avatar_row_h + GAP);
    for (const QString &name : {QStringLiteral("people"), QStringLiteral("men"), QStringLiteral("idle")}) {
        const QImage img = image(u"characters/" + name + u".png");
        QVERIFY2(!img.isNull(), qPrintable(name));
        for (int dir = 0; dir < 4; ++dir) {
            const QImage row = img.copy(0, dir * img.height() / 4, img.width(), img.height() / 4).scaledToHeight(160, Qt::SmoothTransformation);
            p.drawImage(x, y + 10, row);
            x += row.width() + 4;
        }
        x += GAP * 2;
    }
    p.end();

    const QString dir = QStringLiteral(KOLVEY_BUILD_DIR) + QStringLiteral("/artefacts");
    QVERIFY(QDir().mkpath(dir));
    const QString out = dir + QStringLiteral("/contact-sheet.png");
    QVERIFY(sheet.save(out));
    qInfo("contact sheet: %s", qPrintable(out));
}

QTEST_MAIN(TestArtSheet)
#include "tst_art_sheet.moc"
