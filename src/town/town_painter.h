#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <functional>

class QPainter;
class TownV2;

// Draws a town: the district or interior picture, the people sorted by depth, their labels, the
// gate and route-end rings, the crossing bus and the venue labels.
//
// The painter's transform maps town coordinates to the device. Every picture is drawn from a copy
// pre-scaled to its size on the device and blitted with the transform reset, so a full-HD frame
// costs blits instead of smooth scaling. The copies live in caches bounded by memory and are
// rebuilt when the device scale changes. Pictures that are missing draw as plain fallbacks: a
// ground with the walkable floor and the buildings' blocks, and flat-coloured figures.
class TownPainter {
public:
    static inline const QColor TAG_COLOR{0xf4, 0xeb, 0xd7};
    static inline const QColor PEER_TAG_COLOR{0xa4, 0xef, 0xd3};
    static inline const QColor SELECTED_COLOR{0xdf, 0xbb, 0x76};
    static inline const QColor GATE_COLOR{0xe5, 0xc4, 0x86};
    static inline const QColor ROUTE_COLOR{0xee, 0xd9, 0xa5};

    TownPainter();

    void paint(QPainter &p, const TownV2 &town);
    // A digest of everything `paint` reads from the town: a frame whose digest equals the last
    // painted one's would show the same picture, and need not be painted.
    static size_t picture_state(const TownV2 &town);

    // One figure with its feet at `at`: shadow, the selection ring, the frame and the marker.
    // Chapter one's keepers (neither `selected` nor `is_traveller`) come from the character
    // sheets; everyone else from its avatar image, shortened for the youth band.
    // `keeper_of`: the venue whose keeper this is; a standing keeper then wears its trade's
    // clothes when they are painted.
    // `source`: the avatar's whole image (indoors, where figures are large), its figure sheet
    // (the street), or its figure sheet once it is there, the frame not waiting for it (other
    // players, who may arrive forty at a time).
    enum class Source { whole, figure, figure_when_ready };
    void person(QPainter &p, const TownV2 &town, QPointF at, int identity, QPointF direction,
                double phase, bool selected, double height, bool is_traveller,
                const QString &keeper_of = {}, Source source = Source::whole);
    // A label box centred above `at`.
    void tag(QPainter &p, const QString &text, QPointF at, const QColor &color = TAG_COLOR);
    // The small, quiet "BOT" mark over a keeper or walker, its bottom centre at `at`, and the
    // box it fills.
    void bot_mark(QPainter &p, QPointF at);
    static QRectF bot_box(QPointF at);
    // Where the keepers' and walkers' marks go: above each head, except where a mark would
    // cover someone's face.
    static QList<QPointF> bot_marks(const TownV2 &town);
    // A filled ellipse as a 40-point polygon.
    static void ellipse(QPainter &p, QPointF centre, QSizeF half_axes, const QColor &color);

private:
    void background(QPainter &p, const TownV2 &town);
    void indoor(QPainter &p, const TownV2 &town);
    void street(QPainter &p, const TownV2 &town);
    void markers(QPainter &p, const TownV2 &town);
    // Draws `source`'s `region` into the town rectangle `target`, from a device-sized copy.
    // What a scaled copy is made of: a region of a picture at a device size, perhaps mirrored.
    struct FrameKey {
        qint64 picture = 0; // the source's cacheKey()
        QRect region;
        QSize size;
        bool mirrored = false;
        friend bool operator==(const FrameKey &, const FrameKey &) = default;
        friend size_t qHash(const FrameKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.picture, k.region.x(), k.region.y(), k.region.width(),
                              k.region.height(), k.size.width(), k.size.height(), k.mirrored);
        }
    };
    void blit(QPainter &p, const QImage &source, const QRect &region, const QRectF &target,
              bool mirrored, QCache<FrameKey, QImage> &cache);
    // A sprite: its name and a number that tells its variants apart (a label's colour, a
    // shadow's size), at a device size and scale.
    struct SpriteKey {
        QString name;
        qint64 variant = 0;
        QSize size;
        double scale = 1;
        friend bool operator==(const SpriteKey &, const SpriteKey &) = default;
        friend size_t qHash(const SpriteKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.name, k.variant, k.size.width(), k.size.height(), k.scale);
        }
    };
    // Draws what `draw` paints inside the town rectangle `area` from a device-sized image made
    // once per name, variant and device size; a label or a shadow then costs one blit.
    void sprite(QPainter &p, const QString &name, qint64 variant, const QRectF &area,
                const std::function<void(QPainter &)> &draw);
    void fallback_figure(QPainter &p, QPointF at, int identity, int direction, double phase,
                         double height);
    QImage fallback_ground(const TownV2 &town, QSize device) const;

    QFont font;
    QFontMetricsF metrics;
    QFont bot_font;
    QHash<QString, double> text_widths;
    // Players' names as their tags show them: a long one ends in "…".
    QHash<QString, QString> tag_names;
    static constexpr double TAG_NAME_WIDTH = 220;
    QCache<QString, QImage> scenes;
    // The district's picture at the device's size, as last drawn, and its path.
    QString street_path;
    QImage street_scene;
    QCache<FrameKey, QImage> frames;
    QCache<SpriteKey, QImage> sprites;
};
