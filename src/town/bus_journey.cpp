#include "bus_journey.h"

#include "content/content.h"
#include "platform/ui_font.h"
#include "town/town_art.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The window's bounding box: the slice of scenery it shows is 48 % of the image wide and, at the
// same scale down as across (a district picture is 16:9), the band of that height from 20 % of
// the way down: the upper floors, the shop signs and the shop fronts.
constexpr double WINDOW_LEFT = 570, WINDOW_TOP = 145, WINDOW_WIDTH = 750, WINDOW_HEIGHT = 310;
constexpr double SCENERY_ASPECT = 16.0 / 9.0;
constexpr double SLICE_WIDTH = 0.48, SLICE_TOP = 0.2,
                 SLICE_HEIGHT = SLICE_WIDTH * WINDOW_HEIGHT / WINDOW_WIDTH * SCENERY_ASPECT;
// The side window looks at the street lower down, from the pavement up to the shop windows,
// the same distance ahead; it slides with the windscreen's view.
constexpr double SIDE_AHEAD = 0.26, SIDE_TOP = 0.42;
constexpr double SIDE_HEIGHT =
    SLICE_WIDTH / WINDOW_WIDTH * BusJourney::SIDE_WINDOW.height() * SCENERY_ASPECT;
constexpr double SIDE_WIDTH = SLICE_WIDTH / WINDOW_WIDTH * BusJourney::SIDE_WINDOW.width();
// The height of a line of the journey's lettering, and the baseline within it.
constexpr double LINE = 48, BASELINE = 36;

} // namespace

BusJourney::BusJourney(QObject *parent)
    : QObject(parent)
{
}

void BusJourney::start(const QString &art_root)
{
    const QString folder = art_root + QStringLiteral("/environments/");
    scenery = QImage(folder + Content::background_for(destination) + QStringLiteral(".png"));
    const QString cabin_file = folder + QStringLiteral("bus-interior.png");
    if (QFile::exists(cabin_file))
        cabin = QImage(cabin_file);
}

void BusJourney::start(const TownArt &art)
{
    pictures = &art;
    scenery = art.part(art.scene_path(Content::background_for(destination)), scenery_share(),
                       &scenery_whole);
    if (scenery.isNull())
        scenery_whole = QSize();
    cabin_path = art.scene_path(QStringLiteral("bus-interior"));
    if (!art.device_size().isEmpty())
        cabin = art.scaled(cabin_path, art.device_size());
    if (cabin.isNull() && (art.cached(cabin_path) || QFile::exists(cabin_path)))
        cabin = art.scene(QStringLiteral("bus-interior"));
}

QRectF BusJourney::scenery_share()
{
    const double bottom = std::max(SLICE_TOP + SLICE_HEIGHT, SIDE_TOP + SIDE_HEIGHT);
    const double right = std::max(SLICE_WIDTH, SIDE_AHEAD + SIDE_WIDTH);
    return QRectF(0, SLICE_TOP, DRIFT_WRAP + right, bottom - SLICE_TOP);
}

void BusJourney::draw_cabin(QPainter &p) const
{
    const QRectF all(0, 0, 1600, 900);
    const QTransform t = p.worldTransform();
    if (pictures && t.type() <= QTransform::TxScale) {
        const QRectF mapped = t.mapRect(all);
        const QRect device(qRound(mapped.x()), qRound(mapped.y()), qRound(mapped.width()),
                           qRound(mapped.height()));
        const QImage sized =
            cabin.size() == device.size() ? cabin : pictures->scaled(cabin_path, device.size());
        if (!sized.isNull()) {
            p.setWorldTransform(QTransform());
            p.drawImage(device.topLeft(), sized);
            p.setWorldTransform(t);
            return;
        }
        // Until the copy arrives from the worker (a frame or two), a quick unsmoothed draw.
        pictures->prefetch_scaled(cabin_path, device.size());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(all, cabin);
        p.restore();
        return;
    }
    p.drawImage(all, cabin);
}

void BusJourney::process(double delta)
{
    if (done)
        return;
    elapsed = std::min(duration, elapsed + std::max(0.0, delta));
    // Frame times summed in floating point fall a hair short of the whole; that is the end too.
    if (elapsed >= duration - 1e-9)
        elapsed = duration;
    emit redraw_requested();
    if (elapsed >= duration) {
        done = true;
        emit arrived(destination);
    }
}

double BusJourney::progress() const
{
    return duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
}

double BusJourney::drift() const
{
    return std::fmod(elapsed * DRIFT_SPEED, DRIFT_WRAP);
}

QPolygonF BusJourney::window()
{
    return QPolygonF({{570, 145}, {1320, 145}, {1260, 355}, {1060, 405}, {1000, 455}, {600, 455}});
}

double BusJourney::scenery_scale(QSize whole)
{
    return whole.width() > 0 ? WINDOW_WIDTH / (SLICE_WIDTH * whole.width()) : 1.0;
}

QPolygonF BusJourney::window_texture() const
{
    QPolygonF uv;
    const double d = drift();
    for (const QPointF &corner : window())
        uv << QPointF(d + (corner.x() - WINDOW_LEFT) / WINDOW_WIDTH * SLICE_WIDTH,
                      SLICE_TOP + (corner.y() - WINDOW_TOP) / WINDOW_HEIGHT * SLICE_HEIGHT);
    return uv;
}

QString BusJourney::next_stop() const
{
    return (language == u"tr" ? QStringLiteral("Sonraki durak: ")
                              : QStringLiteral("Próxima parada: ")) +
           Content::name_for(destination);
}

QString BusJourney::caption() const
{
    return language == u"tr" ? QStringLiteral("Otobüsle yeni mahalleye gidiyoruz…")
                             : QStringLiteral("Viajando al siguiente barrio…");
}

QString BusJourney::route_line()
{
    return QStringLiteral(
        "Çınar Meydanı  ↔  Dere Mahallesi  ↔  Çamlık Bahçesi  ↔  Liman Mahallesi  ↔  "
        "Tepe Meydanı  ↔  Porsuk Kıyısı  ↔  Tarihî Çarşı");
}

void BusJourney::prepare_lettering(double scale)
{
    if (scale <= 0)
        return;
    // Of the window's own format and scale, so the glyphs are made as the window's will be; one
    // line high, since where a line is drawn does not change its glyphs.
    QImage scratch(qCeil(1600 * scale), qCeil(LINE * scale), QImage::Format_RGB32);
    scratch.fill(Qt::black);
    QPainter p(&scratch);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(scale, scale);
    BusJourney journey;
    for (const QString &language : {QStringLiteral("tr"), QStringLiteral("es")}) {
        journey.language = language;
        for (int n = 1; n <= Content::CHAPTERS; ++n) {
            journey.destination = n;
            p.setFont(UiFont::font(26));
            p.drawText(QPointF(55, BASELINE), journey.next_stop());
        }
        p.setFont(UiFont::font(18));
        p.drawText(QPointF(55, BASELINE), journey.caption());
    }
    p.setFont(UiFont::font(19));
    p.drawText(QPointF(80, BASELINE), route_line());
}

void BusJourney::paint(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF all(0, 0, 1600, 900);
    p.fillRect(all, QColor(0x10, 0x24, 0x2b));
    if (!cabin.isNull())
        draw_cabin(p);

    // The scenery is mapped onto each window by one uniform scale and a shift (a picture is
    // cropped, never squashed), so a texture brush with that transform fills the window exactly.
    if (!scenery.isNull()) {
        const QSize whole = scenery_whole.isValid() ? scenery_whole : scenery.size();
        const QPoint at = scenery_whole.isValid() ? scenery.offset() : QPoint();
        const double s = scenery_scale(whole);
        const auto view = [&](QPointF window_corner, double u, double v) {
            QBrush brush(scenery);
            brush.setTransform(
                QTransform::fromTranslate(window_corner.x() + (at.x() - u * whole.width()) * s,
                                          window_corner.y() + (at.y() - v * whole.height()) * s)
                    .scale(s, s));
            return brush;
        };
        p.setPen(Qt::NoPen);
        p.setBrush(view(QPointF(WINDOW_LEFT, WINDOW_TOP), drift(), SLICE_TOP));
        p.drawPolygon(window());
        p.setBrush(view(SIDE_WINDOW.topLeft(), drift() + SIDE_AHEAD, SIDE_TOP));
        p.drawRoundedRect(SIDE_WINDOW, SIDE_RADIUS, SIDE_RADIUS);
    }

    p.fillRect(QRectF(0, 0, 1600, 100), QColor::fromRgbF(0.02f, 0.06f, 0.08f, 0.92f));
    p.setFont(UiFont::font(26));
    p.setPen(QColor(0xf0, 0xd6, 0x9e));
    p.drawText(QPointF(55, 48), next_stop());
    p.setFont(UiFont::font(18));
    p.setPen(QColor(0xd5, 0xe5, 0xdf));
    p.drawText(QPointF(55, 79), caption());

    p.fillRect(PROGRESS_TRACK, QColor(0x37, 0x51, 0x5a));
    QRectF filled = PROGRESS_TRACK;
    filled.setWidth(PROGRESS_TRACK.width() * progress());
    p.fillRect(filled, QColor(0xe5, 0xc1, 0x83));

    p.setFont(UiFont::font(19));
    p.setPen(QColor(0xf3, 0xe8, 0xcf));
    p.drawText(QPointF(80, 880), route_line());
    p.restore();
}
