// Town benchmarks, printing medians: the longest path search on each district's grid, one
// approach plan, one frame step, and one town frame with every figure at 1920 × 1080 on the
// software renderer.
#include "content/content.h"
#include "platform/gui/app_resources.h"
#include "town/town_painter.h"
#include "town/town_v2.h"
#include "walk_reference.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The time is wall time, and `runs` must be at least 1, as an empty list has no middle element.
// With an even count the upper of the two middle values is taken: 300 runs give index 150, the
// 151st smallest.
double median_ms(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The free cell furthest from `from` by walking distance.
QPoint furthest(const WalkGrid &grid, QPoint from)
{
    const std::vector<double> dist = WalkReference::distances(grid, from);
    // Cells are numbered row by row. The search starts at `from` itself, so that cell comes back
    // when nothing else can be reached; unreachable cells have an infinite distance and are
    // skipped, and on a tie the lowest index stays.
    int best = from.y() * WalkGrid::COLUMNS + from.x();
    for (int i = 0; i < WalkGrid::COUNT; ++i)
        if (std::isfinite(dist[i]) && dist[i] > dist[best])
            best = i;
    return {best % WalkGrid::COLUMNS, best / WalkGrid::COLUMNS};
}

} // namespace

int main(int argc, char **argv)
{
    // This has to come before the QApplication, which picks its platform plugin when constructed.
    // An empty value counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    AppResources::mount();

    std::printf("path search, longest path per district (median of 300):\n");
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const WalkGrid grid = TownMap::grid_for(chapter);
        // Two sweeps: `a` is the cell furthest from the spawn, `b` the one furthest from `a`, so
        // `b` is at least as far from `a` as the spawn is.
        const QPoint a = furthest(grid, WalkGrid::cell(QPointF(Content::spawn_for(chapter))));
        const QPoint b = furthest(grid, a);
        qsizetype cells = 0;
        const double ms = median_ms(300, [&] { cells = grid.find_path(a, b).size(); });
        std::printf("  chapter %d: %4lld cells  %.3f ms\n", chapter, (long long)cells, ms);
    }

    Content::chapter = 1;
    TownV2 town;
    // A fixed seed keeps the town's random choices from differing between runs of the benchmark.
    town.random.seed(1);
    town.start();
    town.set_avatar(5);
    town.player = {1450, 760};
    const double plan = median_ms(300, [&] {
        // Each plan is cancelled within the timed work, so the next run begins anew; the figure
        // includes the cancelling.
        town.approach.begin("bot", 4);
        town.approach.cancel();
    });
    std::printf("approach plan, walker across the street: %.3f ms\n", plan);

    QJsonArray peers;
    for (int i = 0; i < 4; ++i)
        peers.append(QJsonObject{{"uid", i + 1},
                                 {"x", 300 + 250 * i},
                                 {"y", 700 - 20 * i},
                                 {"avatar", 2 * i},
                                 {"username", QStringLiteral("oyuncu%1").arg(i)}});
    town.set_online_players(peers);
    town.player = {700, 720};
    town.walk_to({1230, 470}, "salon");
    // State carries over from step to step: 300 steps of 1/60 s play 5 s of the town.
    const double step = median_ms(300, [&] { town.process(1.0 / 60); });
    std::printf("frame step (process): %.3f ms\n", step);

    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TownPainter painter;
    const auto draw = [&] {
        // The painter ends with each call, since an image takes only one active painter at a time.
        QPainter p(&frame);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        // At 1.2 the 1920 × 1080 image shows 1600 × 900 town units.
        p.scale(1.2, 1.2);
        painter.paint(p, town);
    };
    for (int i = 0; i < 10; ++i)
        draw(); // fills the pre-scaled caches
    // The floor under any frame: one full-screen blit of an opaque picture.
    QImage opaque(frame.size(), QImage::Format_RGB32);
    opaque.fill(Qt::darkGreen);
    std::printf("full-screen blit alone: %.3f ms\n", median_ms(200, [&] {
                    QPainter p(&frame);
                    p.drawImage(0, 0, opaque);
                }));
    // Stepping before each draw keeps the figures moving, so this median includes the cost of
    // `process`.
    const double street = median_ms(200, [&] {
        town.process(1.0 / 60);
        draw();
    });
    std::printf("town frame 1920x1080, %d figures: %.3f ms\n", 7 + int(peers.size()), street);
    town.interior = "market";
    // One untimed draw takes the first-time costs of the interior; the timed ones then measure
    // painting alone, with no step.
    draw();
    std::printf("indoor frame 1920x1080: %.3f ms\n", median_ms(200, draw));
    return 0;
}
