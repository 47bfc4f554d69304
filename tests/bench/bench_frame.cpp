// One full frame of the game at 1920 × 1080 (scale 1.2): the town, the frame's cards and either
// a conversation's two bubbles or the settings panel, rendered by the view into an image the
// size of the screen, as a software-rendered frame is. Prints the median per screen.
#include "../ui/root_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median_frame_ms(RootFixture &f, int runs)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        f.step(1.0 / 60.0);
        QElapsedTimer clock;
        clock.start();
        QPainter p(&target);
        f.stage.render(&p);
        p.end();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 120;
    RootFixture f;
    f.stage.resize(1920, 1080);
    f.settle();

    std::printf("frame at 1920x1080, free town:    %.2f ms (median of %d)\n", median_frame_ms(f, runs), runs);
    f.root->_open_venue(QStringLiteral("market"));
    f.settle();
    std::printf("frame at 1920x1080, conversation: %.2f ms\n", median_frame_ms(f, runs));
    f.root->show_tab(QStringLiteral("profile"));
    f.settle();
    std::printf("frame at 1920x1080, settings:     %.2f ms\n", median_frame_ms(f, runs));
    return 0;
}
