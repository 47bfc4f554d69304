/*
 * Draws one frame of a town: the ground picture first, then either the two figures of an interior
 * or the street's people sorted by depth with rings, labels and the bus on top. Pictures and
 * figures go through blit, and labels, marks and shadows through sprite; both keep device-sized
 * images in bounded caches and draw them with the painter's transform reset, falling back to
 * direct drawing when the painter is rotated or sheared. The town is only read, though its art
 * store is told the device size and figure scale before images are asked of it. A caller can
 * compare picture_state between frames and skip paint when the digest is unchanged, so whatever
 * drawing reads has to be reflected there.
 */
#include "town_painter.h"

#include "content/avatar_looks.h"
#include "content/avatars.h"
#include "content/content.h"
#include "platform/ui_font.h"
#include "town/town_v2.h"

#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Budgets are in bytes, because entries are inserted with their sizeInBytes as cost. A 1920x1080
// ground at four bytes a pixel costs 8,294,400, so two fit in these 16,777,216 bytes and a third
// pushes out the least recently used.
constexpr qint64 GROUND_CACHE_BYTES = 16ll << 20; // plain grounds where a scene is missing
constexpr qint64 FRAME_CACHE_BYTES = 12ll << 20;  // scaled figure frames and the bus
constexpr qint64 SPRITE_CACHE_BYTES = 4ll << 20;  // labels and shadows

const QString PEER_SUFFIX = QStringLiteral(" · İNSAN");
const QString BOT_LABEL = QStringLiteral("BOT");

// `image` cut to the smallest rectangle holding all of its visible pixels, with that
// rectangle's corner as its offset; a figure's frame is mostly clear space around the figure,
// and drawing it would blend every clear pixel too.
QImage trimmed(QImage image)
{
    // The scan below reads each pixel as a 32-bit QRgb, which holds for this format; an image in
    // another format is returned whole.
    if (!image.hasAlphaChannel() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return image;
    // The bounds start inside out, so the first visible pixel sets all four, and a bottom still at
    // -1 after the scan means that nothing was visible.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // A wholly clear frame becomes a null image. It can still be cached, and drawing it paints
    // nothing.
    if (bottom < 0)
        return {};
    // Both corners are inclusive. Visible pixels from (20, 10) to (69, 189) give a 50x180 cut with
    // offset (20, 10), which blit adds to the target corner so the figure stays where it was in
    // the full frame.
    const QRect visible(QPoint(left, top), QPoint(right, bottom));
    if (visible == image.rect())
        return image;
    QImage cut = image.copy(visible);
    cut.setOffset(visible.topLeft());
    return cut;
}

// An unfilled circle in the painter's own coordinates, so its width scales with the town. The
// painter's pen and brush stay changed afterwards; the next drawing step sets its own.
void ring(QPainter &p, QPointF centre, double radius, double width, const QColor &color)
{
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

} // namespace

// The metrics are built from the label font, so font must stay declared before metrics in the
// class: members are initialised in declaration order.
TownPainter::TownPainter()
    : font(UiFont::font(15))
    , metrics(font)
    , bot_font(UiFont::font(11))
{
    scenes.setMaxCost(GROUND_CACHE_BYTES);
    frames.setMaxCost(FRAME_CACHE_BYTES);
    sprites.setMaxCost(SPRITE_CACHE_BYTES);
}

void TownPainter::paint(QPainter &p, const TownV2 &town)
{
    // The save and restore pair gives the caller back its clip, hints, pen and transform. The clip
    // keeps figures and the bus, which may stand partly outside the town, from painting beyond its
    // edge.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(QRectF(0, 0, TownMap::SIZE.width(), TownMap::SIZE.height()));
    background(p, town);
    // An empty interior means the street. Rings, the bus and venue labels belong to the street
    // alone, so markers is skipped indoors.
    if (!town.interior.isEmpty()) {
        indoor(p, town);
    } else {
        street(p, town);
        markers(p, town);
    }
    p.restore();
}

// Mixes the town's state into one number without drawing. A new drawing step that depends on
// further town state needs that state mixed in here too, or a change to it alone leaves the old
// frame on screen.
size_t TownPainter::picture_state(const TownV2 &town)
{
    size_t h = qHashMulti(0, town.chapter(), town.interior, town.conversation_venue,
                          town.hover_venue, town.hover_walker, town.language, town.avatar(),
                          town.art.generation(), town.trip_time);
    h = qHashMulti(h, town.locked);
    h = qHashMulti(h, town.player.x(), town.player.y(), town.facing.x(), town.facing.y(),
                   town.walk_phase);
    for (int i = 0; i < TownMap::PEOPLE; ++i)
        h = qHashMulti(h, town.npc_positions[i].x(), town.npc_positions[i].y(),
                       town.npc_directions[i].x(), town.npc_directions[i].y(), town.npc_phases[i]);
    for (int id : town.walker_avatars)
        h = qHashMulti(h, id);
    for (const QJsonValue &v : town.online_players()) {
        const QJsonObject record = v.toObject();
        const int uid = record.value(u"uid").toInt();
        // A player with no recorded motion gets the same stand-still default as in street, built
        // from the reported position, so the digest follows the figure that is really drawn.
        const PeerMotion motion =
            town.peer_motion.value(uid, PeerMotion{town.peer_position(record)});
        h = qHashMulti(h, uid, record.value(u"avatar").toInt(),
                       record.value(u"username").toString(), motion.position.x(),
                       motion.position.y(), motion.facing.x(), motion.facing.y(), motion.phase);
    }
    // The set of completed venues is held by pointer and may be null, which counts the same as an
    // empty set here.
    if (town.completed)
        for (const QString &id : *town.completed)
            h = qHashMulti(h, id);
    // Only the route's end is drawn, so the points before it can change without forcing a repaint.
    if (!town.route.isEmpty())
        h = qHashMulti(h, town.route.last().x(), town.route.last().y());
    // The gate's and the route end's rings pulse with the clock.
    const bool gate_ring = TownMap::has_gate(town.chapter()) && town.conversation_venue.isEmpty();
    // The clock goes in only while a pulsing ring is on show. Mixed in unconditionally, it would
    // change the digest of a still scene with each tick and no frame could be skipped.
    if (town.interior.isEmpty() && (gate_ring || !town.route.isEmpty()))
        h = qHashMulti(h, town.clock);
    return h;
}

// Scales the region once to its device size, mirrors and trims it, and afterwards copies the
// cached result pixel for pixel. The key uses the source's cacheKey, so a picture replaced by
// another gets new entries while the old ones age out of the cache.
void TownPainter::blit(QPainter &p, const QImage &source, const QRect &region, const QRectF &target,
                       bool mirrored, QCache<FrameKey, QImage> &cache)
{
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxScale) {
        // Rotated or sheared devices are not pre-scaled; draw through the transform.
        p.save();
        // Flips about the target's vertical centre line: with the centre at x = 100, a point at 90
        // lands on 110, so the figure stays over its own feet.
        if (mirrored) {
            p.translate(target.center().x(), 0);
            p.scale(-1, 1);
            p.translate(-target.center().x(), 0);
        }
        p.drawImage(target, source, region);
        p.restore();
        return;
    }
    // Position and size are rounded separately. A figure 47.6 device pixels wide stays 48 wide
    // wherever it stands, so walking reuses one cached copy; rounding the left and right edges
    // instead would switch between 47 and 48.
    const QRectF mapped = t.mapRect(target);
    const QRect device(qRound(mapped.x()), qRound(mapped.y()), qRound(mapped.width()),
                       qRound(mapped.height()));
    if (device.isEmpty())
        return;
    // A whole picture already at its device size needs no scaled copy and is drawn directly,
    // without taking cache space.
    if (!mirrored && region == source.rect() && source.size() == device.size()) {
        p.setWorldTransform(QTransform());
        p.drawImage(device.topLeft(), source);
        p.setWorldTransform(t);
        return;
    }
    const FrameKey key{source.cacheKey(), region, device.size(), mirrored};
    QImage *scaled = cache.object(key);
    if (!scaled) {
        QImage copy = source.copy(region).scaled(device.size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
        if (mirrored)
            copy = std::move(copy).mirrored(true, false);
        copy = trimmed(std::move(copy));
        // An empty trimmed image has zero bytes, so the cost is raised to at least 1 and such
        // entries still count against the limit.
        const qint64 cost = qMax<qint64>(1, copy.sizeInBytes());
        scaled = new QImage(std::move(copy));
        // The cache takes ownership on insert and deletes an object it refuses. This second QImage
        // shares the pixels, so they outlive that deletion and can be drawn below; the scaled
        // pointer must not be used after a refusal.
        const QImage keep = *scaled;
        if (!cache.insert(key, scaled, cost)) {
            // Larger than the whole cache: draw it once without keeping it.
            p.setWorldTransform(QTransform());
            p.drawImage(device.topLeft() + keep.offset(), keep);
            p.setWorldTransform(t);
            return;
        }
    }
    p.setWorldTransform(QTransform());
    // The offset is the clear margin that trimmed removed on the left and top, already in device
    // pixels.
    p.drawImage(device.topLeft() + scaled->offset(), *scaled);
    p.setWorldTransform(t);
}

// Looks for a device-sized picture in three steps: the street copy held here, the art store's
// scaled copy, then the full picture scaled on the spot. If no picture exists it draws the plain
// ground.
void TownPainter::background(QPainter &p, const TownV2 &town)
{
    const QString id =
        town.interior.isEmpty() ? Content::background_for(town.chapter()) : town.interior;
    const QRectF whole(0, 0, TownMap::SIZE.width(), TownMap::SIZE.height());
    const QTransform t = p.worldTransform();
    if (t.type() <= QTransform::TxScale) {
        const QRectF mapped = t.mapRect(whole);
        const QRect device(qRound(mapped.x()), qRound(mapped.y()), qRound(mapped.width()),
                           qRound(mapped.height()));
        // The art store learns the device size before it is asked for a path or a copy; indoor
        // later reads the same size back to find the copy drawn here.
        town.art.set_device_size(device.size());
        const QString path = town.art.scene_path(id);
        // The copy at the device's size, made ahead in the background when the district was
        // known in time, else here. The district's own is held here too: the pictures' cache
        // may let it go while interiors are shown, and the street must not wait for it after.
        const bool street = town.interior.isEmpty();
        // Both path and size must match, so a change of district or a resized window falls through
        // to the art store.
        QImage scene = street && street_path == path && street_scene.size() == device.size()
                           ? street_scene
                           : town.art.scaled(path, device.size());
        if (scene.isNull()) {
            const QImage source = town.art.scene(id);
            if (!source.isNull()) {
                // Scaling here happens inside the frame. The result is handed to the art store so
                // that later frames can find it.
                scene =
                    source.size() == device.size() ? source : TownArt::scale(source, device.size());
                // Drawn from the copy from now on: the picture at its own size goes.
                if (scene.size() != source.size()) {
                    town.art.keep_scaled(path, device.size(), scene);
                    town.art.drop(path);
                }
            }
        }
        // A null scene is stored as well. Its zero size fails the size check above, so the next
        // frame asks the art store again and a picture that turns up later gets used.
        if (street) {
            street_path = path;
            street_scene = scene;
        }
        if (!scene.isNull()) {
            p.setWorldTransform(QTransform());
            p.drawImage(device.topLeft(), scene);
            p.setWorldTransform(t);
            return;
        }
    } else if (const QImage scene = town.art.scene(id); !scene.isNull()) {
        p.drawImage(whole, scene);
        return;
    }
    // No picture: a plain ground, made once per chapter and device size like a picture.
    const QSize device =
        t.type() > QTransform::TxScale ? TownMap::SIZE : t.mapRect(whole).toAlignedRect().size();
    // Chapter, interior and size are all in the key, because the ground differs with each of them;
    // a resize makes a new entry and the old one ages out.
    const QString key = QStringLiteral("ground:%1:%2:%3x%4")
                            .arg(town.chapter())
                            .arg(town.interior)
                            .arg(device.width())
                            .arg(device.height());
    if (!scenes.contains(key)) {
        QImage ground = fallback_ground(town, device);
        const qint64 cost = ground.sizeInBytes();
        scenes.insert(key, new QImage(std::move(ground)), cost);
    }
    if (const QImage *ground = scenes.object(key))
        blit(p, *ground, ground->rect(), whole, false, frames);
}

QImage TownPainter::fallback_ground(const TownV2 &town, QSize device) const
{
    QImage image(device, QImage::Format_RGB32);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // From here on shapes are given in town coordinates whatever the device size. The two axes
    // scale separately, so the image is filled even if its proportions differ slightly from the
    // town's.
    g.scale(device.width() / double(TownMap::SIZE.width()),
            device.height() / double(TownMap::SIZE.height()));
    const QRectF whole(0, 0, TownMap::SIZE.width(), TownMap::SIZE.height());
    if (!town.interior.isEmpty()) {
        g.fillRect(whole, QColor(0xe8, 0xdc, 0xc4));
        g.fillRect(QRectF(0, 600, 1600, 300), QColor(0xb8, 0x94, 0x6a));
        g.fillRect(QRectF(820, 560, 420, 90), QColor(0x8a, 0x5a, 0x3a));
        return image;
    }
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(0x9d, 0xbf, 0x8a));
    sky.setColorAt(1, QColor(0x6f, 0x93, 0x5e));
    g.fillRect(whole, sky);
    // The floor, cell by cell from the walk grid, so what looks walkable is walkable.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xd9, 0xcb, 0xae));
    for (int cy = 0; cy < WalkGrid::ROWS; ++cy)
        for (int cx = 0; cx < WalkGrid::COLUMNS; ++cx)
            if (town.grid.free({cx, cy}))
                g.drawRect(QRectF(cx * WalkGrid::CELL, cy * WalkGrid::CELL, WalkGrid::CELL,
                                  WalkGrid::CELL));
    QFont sign = UiFont::font(22, QFont::DemiBold);
    g.setFont(sign);
    for (const Venue *v : TownMap::venues_of(town.chapter())) {
        const QColor accent(QStringLiteral("#") + v->color);
        const QRectF r(v->rect);
        g.setPen(QPen(accent.darker(140), 3));
        // A venue colour that does not parse leaves the accent invalid, and the building is then
        // filled with a plain tan.
        g.setBrush(accent.isValid() ? accent.lighter(125) : QColor(0xc8, 0xa8, 0x80));
        g.drawRoundedRect(r, 8, 8);
        g.setPen(QColor(0x2b, 0x22, 0x1a));
        g.drawText(r.adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   v->name);
        g.setBrush(QColor(0x5a, 0x3c, 0x28));
        g.setPen(Qt::NoPen);
        // Outdoor venues get no door. Otherwise it is 36 wide and 60 high, centred on the door's x
        // and standing on the building's lower edge: with the bottom at 400 it spans 340 to 400.
        if (!Content::outdoor(v->id))
            g.drawRoundedRect(QRectF(v->door.x() - 18, r.bottom() - 60, 36, 60), 4, 4);
    }
    if (TownMap::has_gate(town.chapter())) {
        g.setPen(QPen(QColor(0x4a, 0x3a, 0x22), 4));
        g.setBrush(Qt::NoBrush);
        g.drawRect(TownMap::gate_rect(town.chapter()).adjusted(10, 10, -10, -10));
    }
    return image;
}

void TownPainter::ellipse(QPainter &p, QPointF centre, QSizeF half_axes, const QColor &color)
{
    constexpr int POINTS = 40;
    QPointF points[POINTS];
    for (int i = 0; i < POINTS; ++i) {
        // Points are 9 degrees apart, starting at the right-hand end; i = 10 gives 90 degrees,
        // which is the lowest point since y grows downwards.
        const double a = 2 * std::numbers::pi * i / POINTS;
        points[i] =
            centre + QPointF(std::cos(a) * half_axes.width(), std::sin(a) * half_axes.height());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(points, POINTS);
}

void TownPainter::tag(QPainter &p, const QString &text, QPointF at, const QColor &color)
{
    auto it = text_widths.find(text);
    if (it == text_widths.end()) {
        // Measuring text is costly compared with a lookup, so widths are remembered. The table is
        // emptied once it holds more than 512 entries, which keeps it bounded as names come and
        // go; the iterator is set again by the insert below.
        if (text_widths.size() > 512)
            text_widths.clear();
        it = text_widths.insert(text, metrics.horizontalAdvance(text));
    }
    const double width = *it + 20;
    // Text 80 wide at (100, 200) gives a box from x 50 to 150 and y 175 to 202, with 10 of padding
    // on either side and the baseline at 194.
    const QRectF box(at.x() - width / 2, at.y() - 25, width, 27);
    // The colour is the variant, so the same text in two colours makes two images. An rgba value
    // is never negative here, which keeps labels apart from the BOT mark's variant -2 even if a
    // label has the same text.
    sprite(p, text, qint64(color.rgba()), box, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.84f));
        s.drawRoundedRect(box, 6, 6);
        s.setFont(font);
        s.setPen(color);
        s.drawText(QPointF(box.x() + 10, at.y() - 6), text);
    });
}

QList<QPointF> TownPainter::bot_marks(const TownV2 &town)
{
    // Every face on the street: the keepers', the walkers', the player's and other players'.
    QList<QRectF> faces;
    for (int i = 0; i < TownMap::PEOPLE; ++i)
        faces << TownMap::face(town.npc_positions[i], TownMap::world_height(town.npc_positions[i]));
    // During a trip the player is not drawn, so no face is reserved for them. Otherwise the height
    // is shortened for the youth band just as person does it, to put the face where it will be
    // seen.
    if (!town.trip_running())
        faces << TownMap::face(town.player,
                               TownMap::world_height(town.player) *
                                   (town.avatar() >= Avatars::BAND ? TownV2::YOUTH_FACTOR : 1.0));
    for (const QJsonValue &peer : town.online_players()) {
        const QPointF at = town.peer_position(peer.toObject());
        faces << TownMap::face(at, TownMap::world_height(at));
    }
    QList<QPointF> marks;
    for (int i = 0; i < TownMap::PEOPLE; ++i) {
        const QPointF feet = town.npc_positions[i];
        // The mark's bottom edge sits 10 above the head: feet at y 600 and a height of 120 put it
        // at 470, and bot_box extends 17 up from there.
        const QPointF at = feet + QPointF(0, -TownMap::world_height(feet) - 10);
        const QRectF box = bot_box(at);
        // A mark that would touch a face is left out for this frame rather than moved, and it
        // returns once the figures part.
        if (std::none_of(faces.begin(), faces.end(),
                         [&box](const QRectF &face) { return face.intersects(box); }))
            marks << at;
    }
    return marks;
}

QRectF TownPainter::bot_box(QPointF at)
{
    return QRectF(at.x() - 18, at.y() - 17, 36, 17);
}

void TownPainter::bot_mark(QPainter &p, QPointF at)
{
    const QRectF box = bot_box(at);
    sprite(p, BOT_LABEL, -2, box, [&](QPainter &s) {
        s.setPen(Qt::NoPen);
        s.setBrush(QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.42f));
        s.drawRoundedRect(box, 5, 5);
        s.setFont(bot_font);
        s.setPen(QColor(0xee, 0xe8, 0xda, 220));
        s.drawText(box, Qt::AlignCenter, BOT_LABEL);
    });
}

// The callback draws in town coordinates, either straight to the painter or into the image made
// here, so it must use the painter it is given. What it paints may depend only on the name,
// variant and size, since a cached image is reused without calling it again.
void TownPainter::sprite(QPainter &p, const QString &name, qint64 variant, const QRectF &area,
                         const std::function<void(QPainter &)> &draw)
{
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxScale) {
        draw(p);
        return;
    }
    // Drawn once at the device size, with the area's corner on a device pixel, then blitted.
    const QRectF mapped = t.mapRect(area);
    // Rounding the corner down and the far edge up keeps partly covered edge pixels. An area
    // mapped from 10.4 to 30.2 starts at 10 and is 21 pixels wide.
    const QPoint corner(qFloor(mapped.x()), qFloor(mapped.y()));
    const QSize size(qCeil(mapped.right()) - corner.x(), qCeil(mapped.bottom()) - corner.y());
    if (size.isEmpty())
        return;
    // The sub-pixel position is not in the key, so a moving label reuses one image and steps by
    // whole pixels; a new image is made only when rounding alters the size or the scale changes.
    const SpriteKey key{name, variant, size, t.m11()};
    QImage *cached = sprites.object(key);
    if (!cached) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter s(&image);
        s.setRenderHints(p.renderHints());
        // Shifts the town coordinates so that the area's corner lands at its fractional place
        // within the first pixel: a mapped x of 10.4 with corner 10 is drawn at 0.4.
        s.setTransform(QTransform(t.m11(), 0, 0, t.m22(),
                                  mapped.x() - corner.x() - area.x() * t.m11(),
                                  mapped.y() - corner.y() - area.y() * t.m22()));
        draw(s);
        s.end();
        cached = new QImage(std::move(image));
        // As in blit, a shared copy survives the cache deleting an image that it refuses.
        const QImage keep = *cached;
        if (!sprites.insert(key, cached, qMax<qint64>(1, keep.sizeInBytes()))) {
            cached = nullptr;
            p.setWorldTransform(QTransform());
            p.drawImage(corner, keep);
            p.setWorldTransform(t);
            return;
        }
    }
    p.setWorldTransform(QTransform());
    p.drawImage(corner, *cached);
    p.setWorldTransform(t);
}

// Picks an image and a region of it, derives the drawn width from the region's shape, then paints
// from the ground up: shadow, ring, figure, marker. The returns before the shadow leave out the
// whole figure.
void TownPainter::person(QPainter &p, const TownV2 &town, QPointF at, int identity,
                         QPointF direction, double phase, bool selected, double height,
                         bool is_traveller, const QString &keeper_of, Source source)
{
    const int d = TownV2::direction_number(direction);
    QImage image;
    QRect region;
    bool mirrored = false;
    bool fallback = false;
    if (!selected && !is_traveller) {
        if (!town.art.has_character_table()) {
            fallback = true; // the sheets have not been painted at all
        } else {
            // A zero phase is standing; otherwise two walking frames alternate with the whole part
            // of the phase. Identity 3, direction 1 and phase 2.6 ask for the region 3_1_0.
            const QString frame =
                phase == 0 ? QStringLiteral("idle") : QString::number(int(phase) % 2);
            region = town.art.character_region(
                QStringLiteral("%1_%2_%3").arg(identity).arg(d).arg(frame));
            if (region.isNull())
                return;
            image = town.art.sheet(phase == 0     ? QStringLiteral("idle")
                                   : identity % 2 ? QStringLiteral("men")
                                                  : QStringLiteral("people"));
        }
    } else {
        const QString key = QStringLiteral("%1_%2").arg(d).arg(TownV2::gait_pose(identity, phase));
        region = town.art.avatar_region(identity, key);
        // Trade clothes are looked up only for a standing keeper. While one walks, the image stays
        // null and the ordinary avatar is used.
        const QImage dressed = !keeper_of.isEmpty() && phase <= 0
                                   ? town.art.keeper_image(keeper_of, identity)
                                   : QImage();
        // The region was measured on the avatar's picture, so the dressed image is used only if it
        // covers that region; otherwise the source argument decides.
        if (!dressed.isNull() && dressed.rect().contains(region)) {
            image = dressed;
        } else if (source == Source::whole) {
            image = town.art.avatar_image(identity);
        } else {
            // The scale comes from the tallest possible street figure, so people at all depths
            // share sheets of one size and blit only has to shrink them. The hypot gives the
            // length of a vertical unit on the device, even under rotation.
            const QTransform &t = p.worldTransform();
            // Sheets for the tallest figure of the street, one standing at its foot.
            const double tallest = TownMap::world_height(QPointF(0, TownMap::SIZE.height()));
            town.art.set_figure_scale(
                TownArt::figure_scale(tallest * std::hypot(t.m12(), t.m22())));
            image = town.art.figure_sheet(identity, source == Source::figure);
            if (image.isNull() && source == Source::figure_when_ready)
                return; // drawn from the next frame on, when its sheet has arrived
            // Regions are given for the full-size avatar picture, so they are brought to the
            // sheet's scale: at 0.5 a region at x 200 that is 80 wide becomes x 100 and 40 wide.
            const double s = town.art.figure_sheet_scale();
            region = QRect(qRound(region.x() * s), qRound(region.y() * s),
                           qRound(region.width() * s), qRound(region.height() * s));
        }
        if (image.isNull())
            image = town.art.avatar_image(identity);
        mirrored = Avatars::mirrored(identity, key);
        // The shortening comes before the width, shadow and marker are worked out, so all of them
        // follow the smaller figure.
        if (identity >= Avatars::BAND)
            height *= TownV2::YOUTH_FACTOR;
    }
    region = region.intersected(image.rect());
    // The empty check must come before the width is computed, because that divides by the region's
    // height. A region of 60x150 at height 120 gives a width of 48; the fallback figure would be
    // 40.8 wide.
    fallback = fallback || image.isNull() || region.isEmpty();
    const double width = fallback ? height * 0.34 : height * region.width() / region.height();

    const QPointF shadow_centre = at + QPointF(7, 2);
    const QSizeF axes(0.2 * height, 0.055 * height);
    static const QString shadow = QStringLiteral("shadow");
    // Heights that round to the same quarter unit share a variant: 100 and 100.1 both give -400.
    // People at nearly the same depth can thus share one shadow image.
    sprite(p, shadow, -qRound(height * 4),
           QRectF(shadow_centre - QPointF(axes.width(), axes.height()), axes * 2),
           [&](QPainter &s) {
               ellipse(s, shadow_centre, axes, QColor::fromRgbF(0.08f, 0.07f, 0.04f, 0.25f));
           });
    if (selected)
        ring(p, at, 20, 2, SELECTED_COLOR);
    if (fallback)
        fallback_figure(p, at, identity, d, phase, height);
    else
        blit(p, image, region, QRectF(at.x() - width / 2, at.y() - height, width, height), mirrored,
             frames);
    if (selected) {
        // A triangle pointing down at the head, its tip 6 above it and its base 13 above.
        const QPointF marker[3] = {{at.x() - 4, at.y() - height - 13},
                                   {at.x() + 4, at.y() - height - 13},
                                   {at.x(), at.y() - height - 6}};
        p.setPen(Qt::NoPen);
        p.setBrush(SELECTED_COLOR);
        p.drawPolygon(marker, 3);
    }
}

void TownPainter::fallback_figure(QPainter &p, QPointF at, int identity, int direction,
                                  double phase, double height)
{
    QColor skin(0xd8, 0xa8, 0x84), hair(0x4a, 0x33, 0x22), top(0x8a, 0x8a, 0x8a),
        bottom(0x55, 0x55, 0x60);
    // An identity outside the table keeps the neutral colours set above, so the lookup is never
    // made out of range.
    if (identity >= 0 && identity < AvatarLooks::COUNT) {
        const AvatarLook &look = AvatarLooks::look(identity);
        skin = QColor::fromRgb(look.skin);
        hair = QColor::fromRgb(look.hair_color);
        top = QColor::fromRgb(look.top_color);
        bottom = QColor::fromRgb(look.bottom_color);
    }
    const double h = height;
    const double w = h * 0.34;
    // The legs move in opposite directions, by at most 0.12 of the body width: at height 100 the
    // width is 34 and phase 0.5 gives 4.08. A phase of zero or below stands still.
    const double swing = phase > 0 ? std::sin(phase * std::numbers::pi) * w * 0.12 : 0;
    p.setPen(Qt::NoPen);
    // Legs, torso, arms, head and hair, from the feet up.
    p.setBrush(bottom);
    // The legs reach up to 0.46 of the height while the torso starts at 0.4, so the overlap leaves
    // no gap at the hips as they swing.
    p.drawRoundedRect(QRectF(at.x() - w * 0.28 + swing, at.y() - h * 0.46, w * 0.24, h * 0.46), 3,
                      3);
    p.drawRoundedRect(QRectF(at.x() + w * 0.04 - swing, at.y() - h * 0.46, w * 0.24, h * 0.46), 3,
                      3);
    p.setBrush(top);
    p.drawRoundedRect(QRectF(at.x() - w * 0.5, at.y() - h * 0.8, w, h * 0.4), w * 0.2, w * 0.2);
    p.setBrush(skin);
    const QPointF head(at.x(), at.y() - h * 0.88);
    p.drawEllipse(head, w * 0.32, h * 0.1);
    p.setBrush(hair);
    if (direction == 1) {
        p.drawEllipse(head, w * 0.33, h * 0.1); // seen from behind
    } else {
        QPainterPath cap;
        cap.moveTo(head + QPointF(-w * 0.34, 0));
        // Starting at the left and sweeping -180 degrees goes over the top to the right, so the
        // hair covers the crown and leaves the face below it free.
        cap.arcTo(QRectF(head.x() - w * 0.34, head.y() - h * 0.11, w * 0.68, h * 0.2), 180, -180);
        cap.closeSubpath();
        p.drawPath(cap);
    }
}

void TownPainter::indoor(QPainter &p, const TownV2 &town)
{
    // A quest object the player has taken is painted over with the wall just above it.
    if (const QList<QRect> taken = town.taken_objects.value(town.interior); !taken.isEmpty()) {
        // From the copy the background was drawn from, when it was scaled: the picture is not
        // kept at its own size as well.
        QImage scene = town.art.scaled(town.art.scene_path(town.interior), town.art.device_size());
        // If both lookups fail the scene stays null, its scale factors are zero and the loop draws
        // nothing.
        if (scene.isNull())
            scene = town.art.scene(town.interior);
        const double sx = scene.width() / double(TownMap::SIZE.width()),
                     sy = scene.height() / double(TownMap::SIZE.height());
        for (const QRect &r : taken)
            if (!scene.isNull())
                p.drawImage(QRectF(r), scene,
                            QRectF(r.x() * sx, std::max(0, r.y() - 4) * sy, r.width() * sx, 1));
    }
    // An index outside 0 to 2 is pulled to the nearest end, so a keeper is drawn whatever
    // npc_index returns.
    const int position = std::clamp(int(town.npc_index(town.interior)), 0, 2);
    // Phase 0 together with the interior's id lets person use the keeper's trade clothes. The
    // player is drawn second and so covers the keeper where they overlap.
    person(p, town, TownMap::INDOOR_NPC, town.shop_avatar(position), QPointF(-1, 0.4), 0, false,
           TownV2::INDOOR_KEEPER_HEIGHT, true, town.interior);
    person(p, town, town.indoor_player(), town.avatar(), QPointF(1, -0.4), 0, true,
           TownV2::INDOOR_PLAYER_HEIGHT, false);
}

// Gathers lightweight entries for everyone present, sorts them by the y of their feet, and draws
// from the far end to the near one so that nearer people cover those behind.
void TownPainter::street(QPainter &p, const TownV2 &town)
{
    enum Kind { Npc, Player, Peer };
    struct Figure {
        double y;
        Kind kind;
        int index;
    };
    // Other players' records are read once per frame: where they stand and what they wear.
    struct PeerLook {
        QPointF at;
        qint64 uid;
        QJsonObject record;
    };
    QVarLengthArray<PeerLook, 16> looks;
    QVarLengthArray<Figure, 32> figures;
    for (int i = 0; i < TownMap::PEOPLE; ++i)
        figures.append({town.npc_positions[i].y(), Npc, i});
    const QJsonArray &peers = town.online_players();
    for (int i = 0; i < peers.size(); ++i) {
        QJsonObject record = peers[i].toObject();
        const QPointF at = town.peer_position(record);
        // Braced values are evaluated from left to right, so the uid is read before the record is
        // moved away. Each peer is appended to both lists with the same index, which is how the
        // drawing loop finds its look again.
        looks.append({at, TownV2::peer_uid(record), std::move(record)});
        figures.append({at.y(), Peer, i});
    }
    if (!town.trip_running())
        figures.append({town.player.y(), Player, 0});
    // Equal feet y keep the gathering order: keepers and walkers, other players, the player.
    std::stable_sort(figures.begin(), figures.end(),
                     [](const Figure &a, const Figure &b) { return a.y < b.y; });

    const QList<const Venue *> venues = TownMap::venues_of(TownMap::normalized(town.chapter()));
    for (const Figure &f : std::as_const(figures)) {
        switch (f.kind) {
        case Player:
            person(p, town, town.player, town.avatar(), town.facing, town.walk_phase, true,
                   TownMap::world_height(town.player), false, {}, Source::figure);
            break;
        case Peer: {
            const PeerLook &look = looks[f.index];
            const QPointF at = look.at;
            // The motion supplies only facing and phase; the figure stands at the position read
            // while gathering, which is also the one it was sorted by.
            const PeerMotion motion = town.peer_motion.value(look.uid, PeerMotion{at});
            const double h = TownMap::world_height(at);
            person(p, town, at, Avatars::clamp(look.record.value(u"avatar").toInt()), motion.facing,
                   motion.phase, false, h, true, {}, Source::figure_when_ready);
            const QString name = look.record.value(u"username").toString();
            auto shown = tag_names.find(name);
            if (shown == tag_names.end()) {
                if (tag_names.size() > 512)
                    tag_names.clear();
                // The name is cut to 220 units before the suffix is added, so the suffix is always
                // shown in full and the finished tag can be wider than 220.
                shown = tag_names.insert(
                    name, metrics.elidedText(name, Qt::ElideRight, TAG_NAME_WIDTH) + PEER_SUFFIX);
            }
            // The tag is drawn even when the figure is still waiting for its sheet. It belongs to
            // this player's place in the depth order, so someone nearer can cover it.
            tag(p, *shown, at + QPointF(0, -h - 12), PEER_TAG_COLOR);
            break;
        }
        case Npc: {
            const int i = f.index;
            const QPointF at = town.npc_positions[i];
            const double h = TownMap::world_height(at);
            person(p, town, at,
                   i < TownMap::KEEPERS ? town.shop_avatar(i)
                                        : town.walker_avatars.value(i - 4, -1),
                   town.npc_directions[i], town.npc_phases[i], false, h, true,
                   i < TownMap::KEEPERS && i < venues.size() ? venues[i]->id : QString(),
                   Source::figure);
            break;
        }
        }
    }
    // The "BOT" marks go over everyone, small and quiet.
    for (const QPointF &at : bot_marks(town))
        bot_mark(p, at);
}

// Runs after street, so the rings, labels and bus lie over the people. The two early returns
// matter: a trip hides the venue labels, and so does a conversation or a locked town, while the
// gate and route end are handled before either.
void TownPainter::markers(QPainter &p, const TownV2 &town)
{
    const int chapter = town.chapter();
    if (TownMap::has_gate(chapter) && town.conversation_venue.isEmpty()) {
        const QPointF gate = town.gate_point();
        // The radius swings between 21 and 25 here, and between 10 and 14 for the route's end;
        // picture_state includes the clock for as long as one of them shows.
        ring(p, gate, 23 + 2 * std::sin(3 * town.clock), 3, GATE_COLOR);
        tag(p, town.gate_tag(), gate + QPointF(0, 42));
    }
    if (!town.route.isEmpty())
        ring(p, town.route.last(), 12 + 2 * std::sin(5 * town.clock), 2, ROUTE_COLOR);
    if (town.trip_running()) {
        const QImage bus = town.art.bus();
        // The bus drives along the road from the right and leaves on the left.
        const double x = TownMap::SIZE.width() + 50 - 400 * town.trip_time;
        const QSizeF size = TownMap::BUS_SIZE;
        if (!bus.isNull())
            blit(p, bus, bus.rect(), QRectF(QPointF(x, TownMap::BUS_WHEELS - size.height()), size),
                 false, frames);
        tag(p, town.trip_tag(), QPointF(800, 125));
        return;
    }
    // A venue's label is an offer to walk over and talk: gone once a conversation, a street
    // chat or a panel holds the town.
    if (!town.conversation_venue.isEmpty() || town.locked)
        return;
    // The lower bound leaves out keepers as well as a negative index for no hover, and the upper
    // bound guards the array access.
    if (town.hover_walker >= TownMap::KEEPERS && town.hover_walker < TownMap::PEOPLE)
        ring(p, town.npc_positions[town.hover_walker], 30, 3, ROUTE_COLOR);
    const QString talk = town.talk_target();
    for (const Venue *v : TownMap::venues_of(chapter)) {
        const QPointF door(v->door);
        // The hovered venue keeps its label at any distance; the others need the player closer to
        // the door than LABEL_RADIUS, and a player exactly at that distance does not count.
        if (v->id != town.hover_venue &&
            std::hypot(door.x() - town.player.x(), door.y() - town.player.y()) >=
                TownV2::LABEL_RADIUS)
            continue;
        const bool done = town.completed && town.completed->contains(v->id);
        tag(p, town.venue_tag(v->id, done, v->id == talk), door + QPointF(0, 42));
    }
}
