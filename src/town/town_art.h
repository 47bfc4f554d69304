#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>

// The town's pictures: district and interior scenes, the avatar images with their region table,
// the character sheets of chapter one's keepers with theirs, and the bus.
//
// Region tables are read once by `load`; images are decoded on first use and kept in a cache
// bounded by memory (a scene is 5.5 MB decoded, and thirty of them need not sit in memory at
// once). A file that is missing or does not decode gives a null image, and is not tried again; a
// region table that is not an object gives an empty table, and entries that are not four numbers
// with a positive size are left out.
class TownArt {
public:
    static constexpr qint64 CACHE_BYTES = 192ll << 20;

    TownArt();

    void load(const QString &root = QStringLiteral(":/assets"));
    bool loaded() const { return !root_path.isEmpty(); }

    QImage scene(const QString &id) const; // "assets/environments/<id>.png"
    QImage avatar_image(int id) const;     // "assets/avatars/avatar-NN.png"
    QImage sheet(const QString &name) const; // "people", "men" or "idle"
    // The keeper of `venue` wearing avatar `id` in the work clothes of the trade: the avatar's
    // standing frames at the same places as in the avatar's image; null when not painted.
    QImage keeper_image(const QString &venue, int id) const; // "assets/characters/<keeper_file>"
    QImage bus() const;

    // The frame "<direction>_<pose>" of avatar `id` within its image; null when unknown.
    QRect avatar_region(int id, const QString &key) const;
    // The frame "<identity>_<direction>_<frame>" within a character sheet; null when unknown.
    QRect character_region(const QString &key) const { return characters.value(key); }
    bool has_character_table() const { return !characters.isEmpty(); }
    bool has_avatar_table() const { return !avatars.isEmpty(); }
    // A copy of one avatar frame (the avatar picker's portrait); null when image or entry is missing.
    QImage avatar_frame(int id, const QString &key) const;

    static QString avatar_file(int id);
    // "keeper-<venue>-NN.png"; the bus stops' and the station's staff share one uniform, "transit".
    static QString keeper_file(const QString &venue, int id);
    // Parsers of the two region tables, exposed for tests.
    static QHash<QString, QRect> parse_character_regions(const QByteArray &json);
    static QHash<int, QHash<QString, QRect>> parse_avatar_regions(const QByteArray &json);

private:
    QImage image(const QString &path) const;

    QString root_path;
    QHash<QString, QRect> characters;
    QHash<int, QHash<QString, QRect>> avatars;
    mutable QCache<QString, QImage> images;
    mutable QSet<QString> failed;
};
