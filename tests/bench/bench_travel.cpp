// A tour of every district in a real shown 1920 × 1080 window with the frame loop running, as a
// player makes it: each district's venues visited (each entered from beside its door), then the
// bus (or the garden gate) to the next. A frame is timed as the display receives it: when the
// window's update (its paint and the flush of its pixels to the display) is done. Prints, per
// district change, the largest gap between two flushed frames while the journey or the gate fade
// runs and right after the arrival (a frame is 16.7 ms; more than 25 ms is a dropped frame), the
// same for the painted frames beside it, at the end the largest gap entering a venue and the peak
// resident memory. Run it under X:
// tests/bench/run-shown.sh build/release/tests/kolvey_bench_travel
#include "../ui/root_fixture.h"
#include "bench_window.h"
#include "platform/heap.h"

#include <QApplication>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

namespace {

struct Gaps {
    std::vector<qint64> begins;
    std::vector<qint64> ends;
    // Frames are apart by their ends (a flush is shown when done), else by their begins.
    bool by_end = false;
    qint64 at(size_t i) const { return by_end ? ends[i] : begins[i]; }
    void clear()
    {
        begins.clear();
        ends.clear();
    }
    void add(qint64 begin, qint64 end)
    {
        begins.push_back(begin);
        ends.push_back(end);
    }
    // Every gap over `limit` ms in [from, to): when (ms after `from`), how long, and how long the
    // frames before and after it took to paint.
    void list(qint64 from, qint64 to, double limit) const
    {
        for (size_t i = 1; i < begins.size(); ++i)
            if (at(i) >= from && at(i) < to && (at(i) - at(i - 1)) / 1e6 > limit)
                std::printf("    gap %.1f ms at %.0f ms, frames %.1f / %.1f ms\n",
                            (at(i) - at(i - 1)) / 1e6, (at(i) - from) / 1e6,
                            (ends[i - 1] - begins[i - 1]) / 1e6, (ends[i] - begins[i]) / 1e6);
    }
    // The largest interval between consecutive frames beginning in [from, to), in ms, and
    // when it ended, in ms after `from`.
    std::pair<double, double> largest(qint64 from, qint64 to) const
    {
        double worst = 0, when = 0;
        for (size_t i = 1; i < begins.size(); ++i)
            if (at(i) >= from && at(i) < to && (at(i) - at(i - 1)) / 1e6 > worst) {
                worst = (at(i) - at(i - 1)) / 1e6;
                when = (at(i) - from) / 1e6;
            }
        return {worst, when};
    }
};

// Enters each venue of the district as a player does: standing by its door for the last steps
// (0.8 s, 100 px at walking speed) before going in. The largest gap of the frames from the
// entry to 250 ms after it, over all venues, goes into `worst_entry`.
void visit_venues(RootFixture &f, Gaps &gaps, int chapter, double &worst_entry)
{
    for (const QString &id : Content::chapter_ids(chapter)) {
        // Out in the street again, then to the next door.
        f.root->show_tab(QStringLiteral("quests"));
        if (!Content::outdoor(id))
            for (const Venue *v : TownMap::venues_of(chapter))
                if (v->id == id)
                    f.root->town->player = QPointF(v->door) + QPointF(0, 60);
        bench::run_for(800);
        gaps.clear();
        const qint64 entry = f.stage.clock_ns();
        f.root->_open_venue(id);
        bench::run_for(250);
        if (!Content::outdoor(id)) {
            const double gap = gaps.largest(entry, f.stage.clock_ns()).first;
            worst_entry = std::max(worst_entry, gap);
            if (qEnvironmentVariableIsSet("KOLVEY_BENCH_GAPS"))
                std::printf("  entering %s: largest frame gap %.1f ms\n", qPrintable(id), gap);
        }
    }
}

QString stop_of(int chapter)
{
    for (const QString &id : Content::chapter_ids(chapter))
        if (Content::outdoor(id))
            return id;
    return {};
}

// A line of /proc/self/status in MB ("VmRSS", "RssAnon", "RssFile"), -1 when absent.
long status_mb(const QByteArray &name = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(name).append(':')))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

long current_rss_mb()
{
    return status_mb();
}

long peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The application with a clock on the window's updates: a top-level window paints and flushes
// its pixels to the display within one update request, so its end is when the display has the
// frame. `on_flush` gets the update's begin and end on the stage's clock.
class FlushClock : public QApplication {
public:
    using QApplication::QApplication;
    const Stage *stage = nullptr;
    std::function<void(qint64, qint64)> on_flush;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest && stage && on_flush &&
                            (receiver == stage || receiver == stage->windowHandle());
        const qint64 begin = update ? stage->clock_ns() : 0;
        const bool done = QApplication::notify(receiver, event);
        if (update)
            on_flush(begin, stage->clock_ns());
        return done;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // As the program's main does first.
    Heap::tune();
    FlushClock app(argc, argv);
    const QSize size(1920, 1080);
    std::printf("platform %s, %dx%d\n", qPrintable(QGuiApplication::platformName()), size.width(),
                size.height());
    RootFixture f;
    bench::show_at(f.stage, size);
    // `gaps` holds the flushed frames, `painted` the stage's paints within them.
    Gaps gaps, painted;
    gaps.by_end = true;
    app.stage = &f.stage;
    app.on_flush = [&](qint64 begin, qint64 end) { gaps.add(begin, end); };
    QObject::connect(&f.stage, &Stage::frame_painted,
                     [&](qint64 begin, qint64 end) { painted.add(begin, end); });
    f.root->qa_unlock_chapters(8);
    f.root->session->profile().chapter4_unlocked = true;
    f.loop.start();
    bench::run_for(500);
    std::printf("resident at the start: %ld MB\n", current_rss_mb());
    // The gaps of plain play on this machine, for comparison: two seconds of the free town.
    gaps.clear();
    painted.clear();
    const qint64 calm = f.stage.clock_ns();
    bench::run_for(2000);
    std::printf("largest frame gap in two seconds of plain play: %.1f ms flushed, %.1f ms painted, "
                "%zu frames flushed, %zu painted\n",
                gaps.largest(calm, f.stage.clock_ns()).first,
                painted.largest(calm, f.stage.clock_ns()).first, gaps.ends.size(),
                painted.ends.size());
    if (qEnvironmentVariableIsSet("KOLVEY_BENCH_GAPS"))
        gaps.list(calm, f.stage.clock_ns(), 18);

    const QList<int> tour = {1, 2, 3, 4, 3, 5, 6, 7, 8};
    double worst_trip = 0, worst_arrival = 0, worst_entry = 0;
    for (int i = 0; i + 1 < tour.size(); ++i) {
        const int from = tour[i], to = tour[i + 1];
        if (from != 3 || to != 5)
            visit_venues(f, gaps, from, worst_entry);
        if (qEnvironmentVariableIsSet("KOLVEY_BENCH_GAPS"))
            std::printf("  after the venues of %d: resident %ld MB, peak %ld MB\n", from,
                        current_rss_mb(), peak_rss_mb());
        qint64 start = 0;
        if (from == 4 || to == 4) {
            f.root->show_tab(QStringLiteral("quests"));
            bench::run_for(100);
            gaps.clear();
            painted.clear();
            start = f.stage.clock_ns();
            f.root->enter_garden_gate();
        } else {
            // At the stop the keeper speaks first; then the list of districts.
            f.root->_open_venue(stop_of(from));
            bench::run_for(1000);
            f.root->show_tab(QStringLiteral("destinations"));
            // A player reads the list before choosing.
            bench::run_for(1200);
            gaps.clear();
            painted.clear();
            start = f.stage.clock_ns();
            f.root->start_chapter_trip(to);
        }
        if (!bench::run_until(
                [&] { return Content::chapter == to && !f.root->travel->chapter_travelling; },
                15000)) {
            std::fprintf(stderr, "the trip from %d to %d did not arrive\n", from, to);
            return 1;
        }
        const qint64 arrival = f.stage.clock_ns();
        bench::run_for(1000);
        const auto [trip, trip_at] = gaps.largest(start, arrival - 2'000'000);
        const auto [after, after_at] = gaps.largest(arrival - 2'000'000, f.stage.clock_ns());
        const double trip_painted = painted.largest(start, arrival - 2'000'000).first;
        if (qEnvironmentVariableIsSet("KOLVEY_BENCH_GAPS"))
            gaps.list(start, f.stage.clock_ns(), 30);
        worst_trip = std::max(worst_trip, trip);
        worst_arrival = std::max(worst_arrival, after);
        std::printf("%d -> %d (%s): largest frame gap %6.1f ms on the way (%5.0f ms in; painted "
                    "%5.1f ms), %6.1f ms at the arrival (%4.0f ms after), resident %ld MB, peak "
                    "%ld MB\n",
                    from, to, from == 4 || to == 4 ? "gate" : "bus", trip, trip_at, trip_painted,
                    after, after_at - 2, current_rss_mb(), peak_rss_mb());
    }
    std::printf("largest frame gap over the tour: %.1f ms on the way, %.1f ms at an arrival, "
                "%.1f ms entering a venue\n",
                worst_trip, worst_arrival, worst_entry);
    std::printf("resident at the end: %ld MB, of it %ld MB the heap and other private memory, "
                "%ld MB mapped files (libraries, the program's resources)\n",
                current_rss_mb(), status_mb("RssAnon"), status_mb("RssFile"));
    std::printf("peak resident memory over the tour: %ld MB\n", peak_rss_mb());
    return 0;
}
