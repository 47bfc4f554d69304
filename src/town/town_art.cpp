#include "town_art.h"

#include "content/content.h"
#include "platform/early_work.h"
#include "platform/heap.h"
#include "platform/resource_packs.h"
#include "town/picture_store.h"
#include "town/png_pixels.h"
#include "town/town_map.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPromise>
#include <QResource>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

Q_LOGGING_CATEGORY(lcTownArt, "kolvey.town.art")

namespace {

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// [x, y, width, height] with a positive size, else a null rectangle.
QRect region(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    for (const QJsonValue &v : a)
        if (!v.isDouble())
            return {};
    const QRect r(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    return r.width() > 0 && r.height() > 0 ? r : QRect();
}

// The workers for pictures: one for pictures needed now (the first street, a district being
// entered), and one for pictures made ahead of need, which runs only when nothing else wants
// the processor (the main loop and the display server come first), so that work ahead never
// delays a frame. On a two-core machine the other core stays the main loop's.
// The first street's pictures are decoded one at a time on the start-up thread (`EarlyWork`):
// the main thread builds the screens meanwhile, which takes longer than decoding them all, and
// on two cores a second decoder would only take its time from the main thread.
struct PictureWorkers {
    QThreadPool *now;
    QThreadPool *ahead;
};

PictureWorkers &picture_workers()
{
    const auto make = [](QThread::Priority priority, int threads = 1) {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(threads);
        p->setThreadPriority(priority);
        return p;
    };
    static PictureWorkers workers = [&] {
        // A worker's scale runs in Qt's global pool, which the application's end takes down
        // after its post routines: the work under way finishes first.
        qAddPostRoutine([] {
            for (QThreadPool *pool : {picture_workers().now, picture_workers().ahead})
                pool->waitForDone();
        });
        return PictureWorkers{make(QThread::InheritPriority), make(QThread::IdlePriority)};
    }();
    return workers;
}

QThreadPool *picture_worker(int urgency)
{
    return urgency >= TownArt::NOW ? picture_workers().now : picture_workers().ahead;
}

enum JobState { QUEUED, RUNNING, CALLED_OFF };

// One picture of `decode_early`: whoever begins it first (the start-up thread, or a thread that
// wants it before that thread came to it) decodes it and fulfils the promise.
struct EarlyPicture {
    QString path;
    std::promise<QImage> promise;
    std::shared_future<QImage> result = promise.get_future().share();
    std::atomic<int> state{QUEUED};

    // Decodes the picture here unless someone else has begun it.
    void run()
    {
        int expected = QUEUED;
        if (!state.compare_exchange_strong(expected, RUNNING))
            return;
        promise.set_value(TownArt::decode_kept(path));
    }
};

// Pictures decoded by `decode_early`, until a TownArt takes them.
struct EarlyPictures {
    std::mutex lock;
    QHash<QString, std::shared_ptr<EarlyPicture>> pending;

    static EarlyPictures &get()
    {
        static EarlyPictures early;
        return early;
    }
    // Takes the picture at `path`; with `wait` unset, only when it is decoded already. One
    // that is still queued is decoded here; while one is being decoded elsewhere, the other
    // queued pictures are decoded here meanwhile, as they are wanted next.
    bool take(const QString &path, bool wait, QImage *out)
    {
        std::shared_ptr<EarlyPicture> picture;
        QList<std::shared_ptr<EarlyPicture>> others;
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto it = pending.find(path);
            if (it == pending.end())
                return false;
            if (!wait &&
                (*it)->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
            picture = *it;
            pending.erase(it);
            if (wait)
                others = pending.values();
        }
        picture->run();
        if (picture->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            for (const auto &other : std::as_const(others))
                other->run();
        *out = picture->result.get();
        return true;
    }
    bool has(const QString &path)
    {
        std::lock_guard<std::mutex> guard(lock);
        return pending.contains(path);
    }
};

qint64 cost_of(const QImage &image)
{
    return qMax<qint64>(1, image.sizeInBytes());
}

// A picture scaled for a worker. Qt spreads a large smooth scale over its global thread pool,
// whose threads also blend the frame's large fills for the main thread: the fills then wait
// behind the scale's pieces, and a frame of the bus journey took 20 to 30 ms instead of 8.
// Started inside that pool, Qt's scale stays on its one thread. One runs at a time, so the
// fills always keep a thread of the pool beside it. That thread has the pool's normal priority
// (a pool thread once made idle could not be given its priority back without privileges), so
// for the few milliseconds of a scale the worker ahead of need shares the processor with the
// frame instead of waiting for it to be idle.
QImage scale_on_one_thread(const QImage &source, QSize size)
{
    static std::mutex one_at_a_time;
    std::lock_guard<std::mutex> guard(one_at_a_time);
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return TownArt::scale(source, size);
    QImage out;
    QSemaphore finished;
    pool->reserveThread();
    pool->startOnReservedThread([&] {
        out = TownArt::scale(source, size);
        finished.release();
    });
    finished.acquire();
    return out;
}

} // namespace

TownArt::TownArt()
    : mailbox(std::make_unique<QObject>())
{
    // Pictures mapped on their own go back to the system when freed (tests and tools that
    // make a town have no main of the program's to do this).
    Heap::tune();
    images.setMaxCost(CACHE_BYTES);
    scaled_images.setMaxCost(SCALED_BYTES);
    figure_sheets.setMaxCost(FIGURE_SHEETS);
}

TownArt::~TownArt()
{
    // What has not begun is called off: nobody is left to take it, and the program's end
    // waits for the worker.
    for (const Job &job : std::as_const(jobs)) {
        int expected = QUEUED;
        job.state->compare_exchange_strong(expected, CALLED_OFF);
    }
}

void TownArt::load(const QString &root)
{
    if (loaded())
        return;
    root_path = root;
    characters =
        parse_character_regions(read_file(root + QStringLiteral("/characters/regions.json")));
    avatars = parse_avatar_regions(read_file(root + QStringLiteral("/avatars/regions.json")));
    if (avatars.isEmpty())
        qCInfo(lcTownArt) << "no avatar region table under" << root;
}

QHash<QString, QRect> TownArt::parse_character_regions(const QByteArray &json)
{
    QHash<QString, QRect> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonObject table = doc.object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QRect r = region(it.value());
        if (!r.isNull())
            out.insert(it.key(), r);
    }
    return out;
}

QHash<int, QHash<QString, QRect>> TownArt::parse_avatar_regions(const QByteArray &json)
{
    QHash<int, QHash<QString, QRect>> out;
    const QJsonObject table = QJsonDocument::fromJson(json).object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        if (!ok || id < 0 || id >= 40 || !it.value().isObject())
            continue;
        const QJsonObject frames = it.value().toObject();
        QHash<QString, QRect> poses;
        for (auto f = frames.begin(); f != frames.end(); ++f) {
            const QRect r = region(f.value());
            if (!r.isNull())
                poses.insert(f.key(), r);
        }
        out.insert(id, poses);
    }
    return out;
}

QString TownArt::avatar_file(int id)
{
    const bool v3 = id == 22 || id == 26 || id == 29;
    return QStringLiteral("avatar-%1%2.png")
        .arg(id, 2, 10, QLatin1Char('0'))
        .arg(v3 ? QStringLiteral("-v3") : QString());
}

QString TownArt::keeper_file(const QString &venue)
{
    return QStringLiteral("keeper-%1.png").arg(venue);
}

QImage TownArt::decode(const QString &path)
{
    // Compiled-in pictures are decoded in place; others are read whole. A missing file (a keeper
    // never painted) is no picture without a word.
    QImage decoded;
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.size() > 0) {
        decoded = PngPixels::decode(resource.data(), std::size_t(resource.size()));
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        decoded = PngPixels::decode(reinterpret_cast<const uchar *>(bytes.constData()),
                                    std::size_t(bytes.size()));
    }
    // The compressed bytes are not read again while the picture is kept.
    ResourcePacks::release_pages(path);
    return decoded;
}

QImage TownArt::decode_kept(const QString &path)
{
    if (QImage kept = PictureStore::load(path); !kept.isNull())
        return kept;
    const QImage decoded = decode(path);
    // Written after the pictures queued before it: whoever waits for this one waits for the
    // next picture, not for the disk. The start-up thread writes it (not the idle worker), so
    // that it is done by the time a short run ends.
    if (!decoded.isNull())
        EarlyWork::start([path, decoded] { PictureStore::keep(path, decoded); }, int(AHEAD));
    return decoded;
}

QImage TownArt::decode_for_town(const QString &path)
{
    // Besides the first street's pictures (decoded early), a start shows avatars and the first
    // district's character sheets it could not name in advance: walkers wear avatars by chance.
    // Only these are kept between runs, so that the rest of a long tour never pushes them out.
    bool shown_first = path.contains(QLatin1String("/avatars/"));
    for (const char *sheet : {"idle", "people", "men"})
        shown_first = shown_first ||
                      path.endsWith(QStringLiteral("/characters/%1.png").arg(QLatin1String(sheet)));
    return shown_first ? decode_kept(path) : decode(path);
}

void TownArt::keep_workers(QObject *owner)
{
    for (QThreadPool *pool : {picture_workers().now, picture_workers().ahead})
        if (!pool->parent())
            pool->setParent(owner);
}

void TownArt::decode_early(const QStringList &paths)
{
    EarlyPictures &early = EarlyPictures::get();
    for (const QString &path : paths) {
        auto picture = std::make_shared<EarlyPicture>();
        picture->path = path;
        {
            std::lock_guard<std::mutex> guard(early.lock);
            if (early.pending.contains(path))
                continue;
            early.pending.insert(path, picture);
        }
        EarlyWork::start([picture] { picture->run(); }, int(NOW));
    }
}

QStringList TownArt::first_street(int chapter, int avatar, const QString &root)
{
    TownArt names;
    names.root_path = root;
    QStringList paths = {names.scene_path(Content::background_for(chapter)),
                         names.avatar_path(avatar)};
    // The first district's keepers stand in the street.
    if (TownMap::normalized(chapter) == 1)
        for (const Venue *v : TownMap::venues_of(1))
            paths << names.keeper_path(v->id, avatar);
    paths.removeAll(QString());
    return paths;
}

QImage TownArt::scale(const QImage &source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TownArt::remember(const QString &path, const QImage &decoded) const
{
    if (decoded.isNull()) {
        qCWarning(lcTownArt) << "cannot load" << path;
        failed.insert(path);
        return;
    }
    images.insert(path, new QImage(decoded), cost_of(decoded));
}

QImage TownArt::image(const QString &path) const
{
    if (!loaded() || failed.contains(path))
        return {};
    if (const QImage *cached = images.object(path))
        return *cached;
    if (QImage early; EarlyPictures::get().take(path, true, &early)) {
        remember(path, early);
        return early;
    }
    // Needed now: a decoding under way is waited for (it is the shorter wait); one not begun
    // is called off and done here, on the main thread.
    settle(path);
    if (!device.isEmpty())
        settle(scaled_key(path, device));
    if (const QImage *cached = images.object(path))
        return *cached;
    if (failed.contains(path))
        return {};
    const QImage decoded = decode_for_town(path);
    remember(path, decoded);
    return decoded;
}

QImage TownArt::image_once(const QString &path) const
{
    if (!loaded() || path.isEmpty() || failed.contains(path))
        return {};
    // One decoded early is for the town: it is taken and kept.
    if (EarlyPictures::get().has(path))
        return image(path);
    const QImage decoded = decode(path);
    if (decoded.isNull())
        remember(path, decoded);
    return decoded;
}

QString TownArt::scaled_key(const QString &path, QSize size)
{
    return path + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
}

void TownArt::settle(const QString &key) const
{
    const auto it = jobs.find(key);
    if (it == jobs.end())
        return;
    int expected = QUEUED;
    Job job = *it;
    jobs.erase(it);
    if (job.state->compare_exchange_strong(expected, CALLED_OFF))
        return;
    job.future.waitForFinished();
    const QList<QImage> out = job.future.resultCount() ? job.future.result() : QList<QImage>();
    job.done(out.value(0), out.value(1));
    ++arrivals;
}

void TownArt::start_job(const QString &key, Urgency urgency,
                        const std::function<void(QImage &, QImage &)> &work,
                        const std::function<void(const QImage &, const QImage &)> &done) const
{
    // The worker fills the promise; the watcher, living on the main thread, hands the result
    // over there, unless the main thread took it first (`settle`). Destroying the mailbox
    // destroys the watcher and drops a late result.
    auto promise = std::make_shared<QPromise<QList<QImage>>>();
    auto state = std::make_shared<std::atomic<int>>(QUEUED);
    const quint64 id = ++job_serial;
    jobs.insert(key, Job{id, state, promise->future(), done});
    auto *watcher = new QFutureWatcher<QList<QImage>>(mailbox.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, mailbox.get(),
                     [this, watcher, key, id, urgency] {
                         watcher->deleteLater();
                         const auto it = jobs.find(key);
                         if (it == jobs.end() || it->id != id)
                             return;
                         const Job job = *it;
                         jobs.erase(it);
                         const QList<QImage> out =
                             watcher->future().resultCount() ? watcher->result() : QList<QImage>();
                         job.done(out.value(0), out.value(1));
                         ++arrivals;
                         // What was made ahead of need is for frames to come: nothing drawn
                         // now lacks it (a picture wanted for drawing is waited for or made
                         // on the spot), so no frame is drawn again for it.
                         if (on_ready && urgency > AHEAD)
                             on_ready();
                     });
    watcher->setFuture(promise->future());
    promise->start();
    picture_worker(urgency)->start(
        [promise, state, work] {
            int expected = QUEUED;
            QImage decoded, made;
            if (state->compare_exchange_strong(expected, RUNNING))
                work(decoded, made);
            promise->addResult(QList<QImage>{decoded, made});
            promise->finish();
        },
        int(urgency));
}

void TownArt::prefetch(const QString &path, Urgency urgency) const
{
    // A picture wanted again is kept as if just used, ahead of older ones in the cache.
    if (images.object(path))
        return;
    if (!loaded() || path.isEmpty() || failed.contains(path) || jobs.contains(path))
        return;
    // Decoded early, or being decoded: taken as it is, or when it is first drawn.
    if (QImage early; EarlyPictures::get().take(path, false, &early)) {
        remember(path, early);
        return;
    }
    if (EarlyPictures::get().has(path))
        return;
    start_job(
        path, urgency, [path](QImage &decoded, QImage &) { decoded = decode_for_town(path); },
        [this, path](const QImage &decoded, const QImage &) {
            if (!images.contains(path))
                remember(path, decoded);
        });
}

void TownArt::prefetch_scaled(const QString &path, QSize size, Urgency urgency) const
{
    const QString key = scaled_key(path, size);
    if (!loaded() || size.isEmpty() || failed.contains(path) || scaled_images.contains(key) ||
        jobs.contains(key))
        return;
    const QImage *have = images.object(path);
    if (have && have->size() == size)
        return;
    const QImage source = have ? *have : QImage();
    start_job(
        key, urgency,
        [path, size, source](QImage &decoded, QImage &made) {
            decoded = source.isNull() ? decode_for_town(path) : QImage();
            made = scale_on_one_thread(source.isNull() ? decoded : source, size);
        },
        [this, path, key](const QImage &decoded, const QImage &made) {
            // The picture is drawn from the copy; kept at its own size too it would cost as
            // much again. Only a failure is remembered.
            if (made.isNull() && decoded.isNull() && !images.contains(path))
                remember(path, decoded);
            if (!made.isNull())
                scaled_images.insert(key, new QImage(made), cost_of(made));
        });
}

QString TownArt::part_key(const QString &path, const QRectF &share)
{
    return path + QStringLiteral("#%1,%2,%3,%4")
                      .arg(share.x())
                      .arg(share.y())
                      .arg(share.width())
                      .arg(share.height());
}

QImage TownArt::cut(const QImage &whole, const QRectF &share)
{
    if (whole.isNull())
        return {};
    const QRectF exact(share.x() * whole.width(), share.y() * whole.height(),
                       share.width() * whole.width(), share.height() * whole.height());
    const QRect area = exact.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(whole.rect());
    if (area.isEmpty())
        return {};
    QImage part = whole.copy(area);
    part.setOffset(area.topLeft());
    return part;
}

void TownArt::prefetch_part(const QString &path, const QRectF &share, Urgency urgency) const
{
    const QString key = part_key(path, share);
    if (images.object(key))
        return;
    if (!loaded() || path.isEmpty() || failed.contains(path) || jobs.contains(key))
        return;
    const QImage *have = images.object(path);
    const QImage source = have ? *have : QImage();
    auto whole = std::make_shared<QSize>();
    start_job(
        key, urgency,
        [path, share, source, whole](QImage &, QImage &made) {
            const QImage picture = source.isNull() ? decode_for_town(path) : source;
            *whole = picture.size();
            made = cut(picture, share);
        },
        [this, path, key, whole](const QImage &, const QImage &made) {
            if (made.isNull()) {
                if (!images.contains(path))
                    remember(path, made);
                return;
            }
            part_wholes.insert(key, *whole);
            images.insert(key, new QImage(made), cost_of(made));
        });
}

QImage TownArt::part(const QString &path, const QRectF &share, QSize *whole) const
{
    const QString key = part_key(path, share);
    settle(key);
    if (const QImage *made = images.object(key)) {
        *whole = part_wholes.value(key);
        return *made;
    }
    // Not made ahead: cut now, from the whole picture when it is cached, else from one decoded
    // for this and let go.
    const QImage *have = images.object(path);
    const QImage picture = have ? *have : image_once(path);
    const QImage made = cut(picture, share);
    if (made.isNull())
        return {};
    *whole = picture.size();
    part_wholes.insert(key, *whole);
    images.insert(key, new QImage(made), cost_of(made));
    return made;
}

void TownArt::keep_only(const QSet<QString> &paths) const
{
    // A scaled copy's key is its picture's path and "@size", a part's the path and "#share".
    const auto picture_of = [](const QString &key) {
        const qsizetype name = key.lastIndexOf(u'/');
        const qsizetype mark = std::max(key.lastIndexOf(u'@'), key.lastIndexOf(u'#'));
        return mark > name ? key.left(mark) : key;
    };
    // Giving a district's pictures back to the system takes milliseconds (tens of megabytes
    // unmapped): the worker lets go of them, not the frame that changes the district.
    auto dropped = std::make_shared<QList<QImage *>>();
    for (const QString &key : images.keys())
        if (!paths.contains(picture_of(key))) {
            dropped->append(images.take(key));
            part_wholes.remove(key);
        }
    for (const QString &key : scaled_images.keys())
        if (!paths.contains(picture_of(key)))
            dropped->append(scaled_images.take(key));
    // A figure sheet goes with its avatar: the walkers of the district left behind, players who
    // have left.
    for (int id : figure_sheets.keys())
        if (!paths.contains(avatar_path(id)))
            dropped->append(figure_sheets.take(id));
    if (!dropped->isEmpty())
        picture_worker(NOW)->start([dropped] { qDeleteAll(*dropped); }, int(AHEAD));
}

QImage TownArt::scaled(const QString &path, QSize size) const
{
    settle(scaled_key(path, size));
    if (const QImage *made = scaled_images.object(scaled_key(path, size)))
        return *made;
    if (const QImage *source = images.object(path); source && source->size() == size)
        return *source;
    return {};
}

void TownArt::keep_scaled(const QString &path, QSize size, const QImage &image) const
{
    if (!image.isNull())
        scaled_images.insert(scaled_key(path, size), new QImage(image), cost_of(image));
}

QString TownArt::scene_path(const QString &id) const
{
    return root_path + QStringLiteral("/environments/") + id + QStringLiteral(".png");
}

QString TownArt::avatar_path(int id) const
{
    return id < 0 || id >= 40 ? QString()
                              : root_path + QStringLiteral("/avatars/") + avatar_file(id);
}

QString TownArt::sheet_path(const QString &name) const
{
    return root_path + QStringLiteral("/characters/") + name + QStringLiteral(".png");
}

QImage TownArt::scene(const QString &id) const
{
    return image(scene_path(id));
}

QImage TownArt::avatar_image(int id) const
{
    if (id < 0 || id >= 40)
        return {};
    return image(avatar_path(id));
}

QString TownArt::keeper_path(const QString &venue, int id) const
{
    if (venue.isEmpty() || id < 0 || id >= 40)
        return {};
    return root_path + QStringLiteral("/characters/") + keeper_file(venue);
}

QImage TownArt::keeper_image(const QString &venue, int id) const
{
    const QString path = keeper_path(venue, id);
    return path.isEmpty() ? QImage() : image(path);
}

QImage TownArt::sheet(const QString &name) const
{
    return image(sheet_path(name));
}

QStringList TownArt::bus_paths() const
{
    return {root_path + QStringLiteral("/vehicles/bus-uk.png"),
            root_path + QStringLiteral("/environments/bus-uk.png")};
}

QImage TownArt::bus() const
{
    const QStringList paths = bus_paths();
    const QImage vehicle = image(paths.first());
    return vehicle.isNull() ? image(paths.last()) : vehicle;
}

double TownArt::figure_scale(double device_height)
{
    // The frames of the avatar images are 360 pixels tall.
    const double wanted = std::ceil(std::max(1.0, device_height) / 360.0 * 36.0) / 36.0;
    return std::min(1.0, wanted);
}

void TownArt::set_figure_scale(double scale) const
{
    figure_scale_known = true;
    if (scale == figure_scale_now)
        return;
    figure_scale_now = scale;
    figure_sheets.clear();
}

QString TownArt::figure_key(int id)
{
    return QStringLiteral("figure:%1").arg(id);
}

QSize TownArt::figure_size(QSize source, double scale)
{
    return QSize(qRound(source.width() * scale), qRound(source.height() * scale));
}

QImage TownArt::figure_sheet(int id, bool wait) const
{
    if (const QImage *made = figure_sheets.object(id))
        return *made;
    const QString key = figure_key(id);
    if (!wait) {
        prefetch_figure(id, NOW);
        if (jobs.contains(key))
            return {};
    }
    settle(key);
    if (const QImage *made = figure_sheets.object(id))
        return *made;
    const QImage whole = avatar_image(id);
    if (whole.isNull())
        return {};
    const double scale = figure_scale_now;
    QImage made = scale < 1 ? TownArt::scale(whole, figure_size(whole.size(), scale)) : whole;
    figure_sheets.insert(id, new QImage(made), 1);
    return made;
}

void TownArt::prefetch_figure(int id, Urgency urgency) const
{
    const QString path = avatar_path(id);
    const QString key = figure_key(id);
    if (!loaded() || !figure_scale_known || path.isEmpty() || figure_sheets.contains(id) ||
        failed.contains(path) || jobs.contains(key))
        return;
    // The whole image is kept only when the district shows it anyway (decoded there for the
    // player or a walker); a sheet made from a fresh decoding lets the whole image go.
    const QImage *have = images.object(path);
    const QImage source = have ? *have : QImage();
    const double scale = figure_scale_now;
    start_job(
        key, urgency,
        [path, source, scale](QImage &decoded, QImage &made) {
            decoded = source.isNull() ? decode_for_town(path) : QImage();
            const QImage &whole = source.isNull() ? decoded : source;
            made = scale < 1 ? scale_on_one_thread(whole, figure_size(whole.size(), scale)) : whole;
            decoded = QImage();
        },
        [this, id, path, scale](const QImage &, const QImage &made) {
            if (made.isNull()) {
                if (!images.contains(path))
                    remember(path, made);
                return;
            }
            // A sheet made for a scale given up meanwhile is not kept.
            if (scale == figure_scale_now)
                figure_sheets.insert(id, new QImage(made), 1);
        });
}

QRect TownArt::avatar_region(int id, const QString &key) const
{
    return avatars.value(id).value(key);
}

QImage TownArt::avatar_frame(int id, const QString &key) const
{
    // The picker shows every avatar's portrait: the forty images kept whole for it would hold
    // more than the town's whole cache.
    const QString path = avatar_path(id);
    const QImage *have = path.isEmpty() ? nullptr : images.object(path);
    const QImage source = have ? *have : image_once(path);
    const QRect r = avatar_region(id, key).intersected(source.rect());
    if (source.isNull() || r.isEmpty())
        return {};
    return source.copy(r);
}
