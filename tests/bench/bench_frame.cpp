// One frame of the game in a real shown 1920 × 1080 window (scale 1.2), painted and flushed:
// the free town, the free town with twelve other players standing and walking, and with forty
// players wearing forty different avatars (fed through the social client's cleaning of a
// presence answer, as the service's peers arrive), the worst
// outdoor scene (a conversation at the bus stop with every keeper and
// walker and three other players in the street, both bubbles shown), an indoor conversation, the
// settings panel and the bus journey. Each frame repaints the whole window, the most a frame
// can cost, and is timed until the display server has taken it; a full-window blit painted and
// flushed through a window of the same size in the same run gives the ratio. Beside the medians
// and the 99th percentile goes the 99th percentile of the window's own paint (what the running
// game's frame cost reports). Run it under X:
// tests/bench/run-shown.sh build/release/tests/kolvey_bench_frame
#include "../ui/root_fixture.h"
#include "bench_window.h"
#include "online/social_client.h"
#include "town/bus_journey.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

// The window's own paint of each timed frame, in ms (`Stage::frame_painted`).
std::vector<double> paints;

void report(const char *what, const std::vector<double> &times, double blit,
            const std::vector<double> &painted = paints)
{
    const double median = bench::quantile(times, 0.5);
    std::printf("%-44s %6.2f ms median, p99 %6.2f ms, worst %6.2f ms, %5.1fx the flushed blit; "
                "paint p99 %6.2f ms\n",
                what, median, bench::quantile(times, 0.99), bench::quantile(times, 1.0),
                median / blit, bench::quantile(painted, 0.99));
}

std::vector<double> frames(RootFixture &f, int runs, const std::function<void(int)> &tick = {})
{
    // Game time moves between frames (walkers walk, rings pulse); only painting is timed.
    int frame = 0;
    const auto one = [&] {
        if (tick)
            tick(frame++);
        f.step(1.0 / 60.0);
    };
    // Pictures being prepared ahead (a stop prepares the bus journey's) finish first: the
    // frame is measured, not the worker beside it.
    QElapsedTimer wait;
    wait.start();
    while (f.root->town->art.busy() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 10; ++i) {
        one();
        f.stage.viewport()->repaint();
    }
    std::vector<double> times;
    paints.clear();
    const QMetaObject::Connection painted =
        QObject::connect(&f.stage, &Stage::frame_painted,
                         [](qint64 begin, qint64 end) { paints.push_back((end - begin) / 1e6); });
    for (int i = 0; i < runs; ++i) {
        one();
        const std::vector<double> t = bench::timed(1, [&] { f.stage.viewport()->repaint(); });
        times.push_back(t.front());
    }
    QObject::disconnect(painted);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 300;
    const QSize size(1920, 1080);
    std::printf("platform %s, %dx%d\n", qPrintable(QGuiApplication::platformName()), size.width(),
                size.height());

    std::printf("%-44s %6.2f ms median\n", "full-window blit (paint only)",
                bench::blit_ms(size, runs));
    const double blit = bench::flushed_blit_ms(size, runs);
    std::printf("%-44s %6.2f ms median\n", "full-window blit, painted and flushed", blit);

    RootFixture f;
    bench::show_at(f.stage, size);
    f.settle();

    // Other players on free cells of the street, as a presence answer reports them; when
    // walking, each report moves them a few steps along the street, twice a second. Twelve wear
    // avatars seven apart; forty wear every avatar once, the most pictures a room can ask for.
    // The cases take turns in rounds, so that a change in the machine's load meets all of them.
    const auto peers = [&](int count, double offset) {
        QJsonArray raw;
        const TownV2 &town = *f.root->town;
        const int step = count > 12 ? 90 : 230; // rows apart: forty need three to a column
        for (int x = 180; x < 1500 && raw.size() < count; x += 37) {
            for (int y = 640; y < 860 && raw.size() < count; y += 23) {
                const QPointF at(x + offset, y);
                if (!town.grid.free(WalkGrid::cell(at)))
                    continue;
                const int n = int(raw.size());
                raw.append(QJsonObject{{"uid", 100 + n},
                                       {"x", at.x()},
                                       {"y", at.y()},
                                       {"fx", 1},
                                       {"fy", 0},
                                       {"avatar", count > 12 ? n % 40 : (n * 7) % 40},
                                       {"username", QStringLiteral("oyuncu%1").arg(n)}});
                y += step - 23;
            }
        }
        return SocialClient::clean_peers(raw, 1);
    };
    std::vector<double> alone, standing, walking, crowd_standing, crowd_walking;
    std::vector<double> alone_paints, standing_paints, walking_paints, crowd_standing_paints,
        crowd_walking_paints;
    const auto add = [](std::vector<double> &to, std::vector<double> &to_paints,
                        const std::vector<double> &times) {
        to.insert(to.end(), times.begin(), times.end());
        to_paints.insert(to_paints.end(), paints.begin(), paints.end());
    };
    const auto walk = [&](int count) {
        return [&, count](int frame) {
            if (frame % 30 == 0)
                f.root->town->set_online_players(peers(count, 24.0 * ((frame / 30) % 4)));
        };
    };
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        f.root->town->set_online_players({});
        add(alone, alone_paints, frames(f, runs / rounds));
        f.root->town->set_online_players(peers(12, 0));
        add(standing, standing_paints, frames(f, runs / rounds));
        add(walking, walking_paints, frames(f, runs / rounds, walk(12)));
        f.root->town->set_online_players(peers(40, 0));
        add(crowd_standing, crowd_standing_paints, frames(f, runs / rounds));
        add(crowd_walking, crowd_walking_paints, frames(f, runs / rounds, walk(40)));
    }
    std::printf("%-44s %d\n", "other players drawn in the crowd",
                int(f.root->town->online_players().size()));
    report("free town", alone, blit, alone_paints);
    report("free town, 12 other players standing", standing, blit, standing_paints);
    report("free town, 12 other players walking", walking, blit, walking_paints);
    report("free town, 40 avatars standing", crowd_standing, blit, crowd_standing_paints);
    report("free town, 40 avatars walking", crowd_walking, blit, crowd_walking_paints);
    std::printf("%-44s %+6.2f ms standing, %+6.2f ms walking (median)\n",
                "12 other players over none",
                bench::quantile(standing, 0.5) - bench::quantile(alone, 0.5),
                bench::quantile(walking, 0.5) - bench::quantile(alone, 0.5));
    std::printf("%-44s %+6.2f ms standing, %+6.2f ms walking (median)\n", "40 avatars over none",
                bench::quantile(crowd_standing, 0.5) - bench::quantile(alone, 0.5),
                bench::quantile(crowd_walking, 0.5) - bench::quantile(alone, 0.5));
    f.root->town->set_online_players({});

    f.root->town->set_online_players(QJsonArray{
        QJsonObject{{"uid", 11}, {"x", 700}, {"y", 760}, {"avatar", 3}, {"username", "deniz"}},
        QJsonObject{{"uid", 12}, {"x", 420}, {"y", 690}, {"avatar", 24}, {"username", "ayla"}},
        QJsonObject{{"uid", 13}, {"x", 1250}, {"y", 800}, {"avatar", 8}, {"username", "mert"}}});
    f.root->_open_venue(QStringLiteral("bus"));
    f.settle();
    report("outdoor conversation, every figure", frames(f, runs), blit);

    f.root->town->set_online_players({});
    f.root->_open_venue(QStringLiteral("market"));
    f.settle();
    report("indoor conversation", frames(f, runs), blit);

    f.root->show_tab(QStringLiteral("profile"));
    f.settle();
    report("settings panel", frames(f, runs), blit);

    // The bus journey from the stop, long enough that it runs through every timed frame; the
    // next district's pictures are made before departure, so `frames` waits for them first.
    f.root->qa_unlock_chapters(8);
    f.root->_open_venue(QStringLiteral("bus"));
    f.settle();
    f.root->show_tab(QStringLiteral("destinations"));
    f.settle();
    f.root->start_chapter_trip(2);
    if (BusJourney *journey = f.root->travel->journey) {
        journey->duration = std::max(journey->duration, (runs + 20) / 60.0 + 1.0);
        report("bus journey", frames(f, runs), blit);
    } else {
        std::fprintf(stderr, "the bus journey did not start\n");
    }
    return 0;
}
