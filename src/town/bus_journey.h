#pragma once

#include <QImage>
#include <QObject>
#include <QPolygonF>
#include <QRectF>
#include <QString>

class QPainter;
class TownArt;

// The scene shown while the player rides the bus to another district: the cabin, the
// destination sliding past the window, the next stop's name and a progress bar, over the whole
// 1600 × 900 design space. The creator sets `destination` and `language`, calls `start`, feeds
// it frames through `process(delta)` and waits for `arrived`, raised exactly once when
// `duration` has run. It changes no game state. A picture that cannot be loaded is simply not
// drawn; the journey still runs and arrives.
class BusJourney : public QObject {
    Q_OBJECT
public:
    static constexpr double DURATION = 7.0;
    static constexpr double DRIFT_SPEED = 0.045; // of the image's width per second
    static constexpr double DRIFT_WRAP = 0.4;
    static constexpr QRectF PROGRESS_TRACK{80, 837, 1440, 7};
    // The cabin's small window on the left wall (rounded by SIDE_RADIUS), which shows the
    // street going by as the windscreen does.
    static constexpr QRectF SIDE_WINDOW{110, 178, 340, 244};
    static constexpr double SIDE_RADIUS = 18;

    explicit BusJourney(QObject *parent = nullptr);

    int destination = 2;
    QString language = QStringLiteral("tr");
    double elapsed = 0.0;
    double duration = DURATION;
    QImage scenery; // the destination's district; null when it could not be loaded
    // When `scenery` is only the part of the district the window shows (`scenery_share`): the
    // whole picture's size, the part's place in it being the image's offset; else invalid.
    QSize scenery_whole;
    QImage cabin; // the bus interior with its window transparent; null when absent

    // Loads the destination's district picture and, when it exists, the cabin, from
    // `art_root` ("<root>/environments/<id>.png").
    void start(const QString &art_root = QStringLiteral(":/assets"));
    // The same from the town's pictures, which were made ahead while the player stood at the
    // stop: of the district only the part the window shows, and the cabin as a copy at the
    // device's size. `art` must outlive the journey.
    void start(const TownArt &art);
    // The part of a district's picture, as fractions of its width and height, that the window
    // can show over any journey: every slice the drift reaches.
    static QRectF scenery_share();
    // Adds the frame time; raises `arrived` when `duration` is reached, and nothing afterwards.
    void process(double delta);
    bool finished() const { return done; }

    // The share of the journey run, 0 to 1.
    double progress() const;
    // The horizontal offset of the window's slice of the scenery, a fraction of its width.
    double drift() const;
    // The window's corners in design coordinates, and the scenery point each one shows as
    // fractions (u, v) of the image's width and height.
    static QPolygonF window();
    QPolygonF window_texture() const;
    // Design pixels per scenery pixel in both windows, the same across and down, for a district
    // picture of `whole` size.
    static double scenery_scale(QSize whole);

    QString next_stop() const;
    QString caption() const;
    static QString route_line();

    void paint(QPainter &p) const;
    // Draws every text a journey may show once at the device `scale`, off screen: the glyphs are
    // then ready when a journey starts (a first use of a size costs tens of milliseconds).
    static void prepare_lettering(double scale);

signals:
    void arrived(int chapter);
    void redraw_requested();

private:
    void draw_cabin(QPainter &p) const;

    bool done = false;
    const TownArt *pictures = nullptr;
    QString cabin_path;
};
