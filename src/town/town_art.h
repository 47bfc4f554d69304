#pragma once

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The town's pictures: district and interior scenes, the avatar images with their region table,
// the character sheets of chapter one's keepers with theirs, and the bus.
//
// Region tables are read once by `load`. Images are decoded on first use, or ahead of need in
// the background (`prefetch`), and kept in a cache bounded by memory that holds what the
// current district shows; whole pictures are also kept scaled to the size they are drawn at on
// the device (`scaled`), made in the background too (`prefetch_scaled`), and a picture made
// that way is not kept at its own size as well. A part of a picture (`part`, the bus window's
// view of a district) is kept on its own the same way. `keep_only` lets go of everything a new
// district does not show. Background work runs on one worker thread and only ever reads files and
// pixels it was given (and frees pictures let go of); its results are handed back to the main
// thread, which alone touches the caches. `on_ready` is called there whenever a result wanted
// soon has arrived.
// A file that is missing or does not decode gives a null image, and is not tried again; a region
// table that is not an object gives an empty table, and entries that are not four numbers with a
// positive size are left out.
class TownArt {
public:
    // An avatar image is 3 or 5 MB decoded, a keeper's dressed image 1 MB, a district scene
    // 5.5 MB and the bus window's part of one 2.3 MB: room for the current district's people
    // (keepers in both forms), the district behind the garden gate and, at a stop, the window's
    // part of every district, so that none of what a journey may show first is dropped before
    // it starts.
    static constexpr qint64 CACHE_BYTES = 64ll << 20;
    // Device-sized scenes are 8 MB each at full HD: the current district and, besides it, the
    // interior being shown or the bus cabin at a stop (an interior is made again, ahead, when
    // the player walks to its door).
    static constexpr qint64 SCALED_BYTES = 20ll << 20;

    TownArt();
    ~TownArt();
    TownArt(const TownArt &) = delete;
    TownArt &operator=(const TownArt &) = delete;

    void load(const QString &root = QStringLiteral(":/assets"));
    bool loaded() const { return !root_path.isEmpty(); }

    QImage scene(const QString &id) const;   // "assets/environments/<id>.png"
    QImage avatar_image(int id) const;       // "assets/avatars/avatar-NN.png"
    QImage sheet(const QString &name) const; // "people", "men" or "idle"
    // The keeper of `venue` wearing avatar `id` in the work clothes of the trade: the avatar's
    // standing frames at the same places as in the avatar's image; null when not painted.
    QImage keeper_image(const QString &venue, int id) const; // "assets/characters/<keeper_file>"
    QImage bus() const;
    // Where the bus is looked for: "assets/vehicles/bus-uk.png", else beside the scenes.
    QStringList bus_paths() const;
    QString scene_path(const QString &id) const;
    QString avatar_path(int id) const;
    QString sheet_path(const QString &name) const;
    QString keeper_path(const QString &venue, int id) const; // "" for no venue or avatar

    // The frame "<direction>_<pose>" of avatar `id` within its image; null when unknown.
    QRect avatar_region(int id, const QString &key) const;
    // The frame "<identity>_<direction>_<frame>" within a character sheet; null when unknown.
    QRect character_region(const QString &key) const { return characters.value(key); }
    bool has_character_table() const { return !characters.isEmpty(); }
    bool has_avatar_table() const { return !avatars.isEmpty(); }
    // A copy of one avatar frame (the avatar picker's portrait); null when image or entry is
    // missing. An avatar not cached is decoded for it and not kept.
    QImage avatar_frame(int id, const QString &key) const;

    // How soon background work is needed; the worker takes the most urgent first.
    enum Urgency { AHEAD = 0, NEXT = 1, NOW = 2 };

    // Figures in the street are drawn from a figure sheet: the avatar's image made once at the
    // size the tallest figure needs on this device (the image's own size at most), and kept
    // apart from the district's pictures. One sheet per avatar, and every avatar has room:
    // forty players wearing forty avatars are never decoded twice. At 1920 × 1080 the forty
    // sheets hold about 56 MB.
    static constexpr int FIGURE_SHEETS = 40;
    // The scale of figure sheets for figures at most `device_height` pixels tall (a multiple
    // of 1/36, so that the frames' edges, multiples of 180 in the images, stay whole pixels).
    static double figure_scale(double device_height);
    // Sets the scale every figure sheet is made at; a new scale drops the sheets made before.
    void set_figure_scale(double scale) const;
    // The figure sheet of avatar `id` (its frames are `avatar_region` times the scale). With
    // `wait`, one being made is waited for and one not begun is made now; without, a missing
    // sheet is started in the background and null is given for now (drawn when it arrives).
    QImage figure_sheet(int id, bool wait) const;
    // Makes the figure sheet of avatar `id` in the background unless it is made or under way,
    // or no scale has been set yet.
    void prefetch_figure(int id, Urgency urgency = NOW) const;
    double figure_sheet_scale() const { return figure_scale_now; }
    // Decodes the picture at `path` in the background unless it is cached, failed or under way.
    void prefetch(const QString &path, Urgency urgency = NEXT) const;
    // Makes the picture at `path` scaled to `size` in the background (decoding it first when it
    // is not cached), unless that copy exists or is under way.
    void prefetch_scaled(const QString &path, QSize size, Urgency urgency = NEXT) const;
    // The copy of the picture at `path` scaled to `size`, when it has been made; the picture
    // itself when it already has that size and is cached; else null.
    QImage scaled(const QString &path, QSize size) const;
    // Keeps a copy made on the main thread.
    void keep_scaled(const QString &path, QSize size, const QImage &image) const;
    // Cuts the part `share` (fractions of the width and height) of the picture at `path` in the
    // background, unless it is kept or under way; the picture is not kept whole for it.
    void prefetch_part(const QString &path, const QRectF &share, Urgency urgency = NEXT) const;
    // That part: its pixels, with their place in the whole picture as the image's offset, and
    // the whole picture's size in `whole`. Made now when it was not made ahead; null when the
    // picture cannot be loaded.
    QImage part(const QString &path, const QRectF &share, QSize *whole) const;
    // Drops the picture at `path` at its own size (not its scaled copies or parts).
    void drop(const QString &path) const { images.remove(path); }
    // Drops every picture, scaled copy, part and figure sheet that is not of one of `paths` (a
    // figure sheet is of its avatar's image; work under way
    // goes on; the memory goes back on a worker); what is dropped is decoded again when it is
    // next wanted.
    void keep_only(const QSet<QString> &paths) const;
    // Whether the picture at `path` is decoded and cached now.
    bool cached(const QString &path) const { return images.contains(path); }
    // Whether background work is under way (tests wait for it).
    bool busy() const { return !jobs.isEmpty(); }
    // Counts the background results that have arrived; a drawing made before a change of this
    // may lack a picture that is there now.
    int generation() const { return arrivals; }
    // Called when a background result has arrived, except one made ahead of need (`AHEAD`).
    std::function<void()> on_ready;

    // The size the town was last drawn at on its device, for pictures made ahead of need;
    // empty until the first frame.
    QSize device_size() const { return device; }
    void set_device_size(QSize size) const { device = size; }

    // How a picture is scaled for the device, the same on every thread.
    static QImage scale(const QImage &source, QSize size);
    // Reads a PNG into the format the raster engine blends fastest (`PngPixels`).
    static QImage decode(const QString &path);
    // The picture at `path` mapped from the PictureStore when an earlier run kept it; else
    // decoded, and kept there for the next run.
    static QImage decode_kept(const QString &path);
    // Starts decoding `paths` on the start-up thread (`EarlyWork`) before any town exists
    // (while the window and the screens are being built), through the PictureStore when it is
    // open. A TownArt that wants one of them takes that result instead of decoding it again:
    // it waits for one being decoded, and decodes one not yet begun itself.
    static void decode_early(const QStringList &paths);
    // Gives the picture workers to `owner` (the application object) when they were made before
    // it: its end then waits for the work under way.
    static void keep_workers(QObject *owner);
    // The pictures of the first street of `chapter` for a player wearing `avatar` that do not
    // depend on the walkers' chance choice, under `root`: the background, the avatar and, in
    // the first district, the sheet of the standing keepers.
    static QStringList first_street(int chapter, int avatar,
                                    const QString &root = QStringLiteral(":/assets"));

    static QString avatar_file(int id);
    // "keeper-<venue>.png": each venue's keeper is a person of their own, whatever the player
    // wears.
    static QString keeper_file(const QString &venue);
    // Parsers of the two region tables, exposed for tests.
    static QHash<QString, QRect> parse_character_regions(const QByteArray &json);
    static QHash<int, QHash<QString, QRect>> parse_avatar_regions(const QByteArray &json);

private:
    // How the town decodes a picture: through the PictureStore when a start may show it before
    // its first frame (`decode_kept`), else directly.
    static QImage decode_for_town(const QString &path);
    QImage image(const QString &path) const;
    // The picture at `path` decoded for one use and not kept (a failure is remembered).
    QImage image_once(const QString &path) const;
    void remember(const QString &path, const QImage &decoded) const;
    void start_job(const QString &key, Urgency urgency,
                   const std::function<void(QImage &, QImage &)> &work,
                   const std::function<void(const QImage &, const QImage &)> &done) const;
    static QString scaled_key(const QString &path, QSize size);
    static QString figure_key(int id);
    // The size of a figure sheet made from `source` at `scale`.
    static QSize figure_size(QSize source, double scale);
    static QString part_key(const QString &path, const QRectF &share);
    // The pixels of `share` of `whole`, a little wider than asked where the picture allows, so
    // that smooth sampling at the part's edge reads the picture's own neighbours.
    static QImage cut(const QImage &whole, const QRectF &share);
    // Takes the result of the job for `key` now: waits for it when it is running, calls it off
    // when it has not begun (the caller then does the work itself).
    void settle(const QString &key) const;

    QString root_path;
    QHash<QString, QRect> characters;
    QHash<int, QHash<QString, QRect>> avatars;
    mutable QCache<QString, QImage> images;
    mutable QCache<QString, QImage> scaled_images;
    mutable QCache<int, QImage> figure_sheets; // by avatar id, one cost unit each
    mutable double figure_scale_now = 1;
    mutable bool figure_scale_known = false; // set by the first figure drawn
    mutable QSet<QString> failed;
    // The whole picture's size for each kept part, by the part's key.
    mutable QHash<QString, QSize> part_wholes;
    struct Job {
        quint64 id = 0;
        std::shared_ptr<std::atomic<int>> state; // queued, running or called off
        QFuture<QList<QImage>> future;
        std::function<void(const QImage &, const QImage &)> done;
    };
    mutable QHash<QString, Job> jobs;
    mutable quint64 job_serial = 0;
    mutable QSize device;
    mutable int arrivals = 0;
    // The receiver of background results: with it die the deliveries still under way.
    std::unique_ptr<QObject> mailbox;
};
