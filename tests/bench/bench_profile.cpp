// Cost of `store` (what `persist` adds to every answer) and `restore` (start-up and sign-in) of
// a full profile of the shipped course: every venue, quest and word done, the whole glossary in
// the notebook. Prints the median CPU and wall time of each over many runs; the save file lives
// in the system's temporary folder, so the wall time includes the sync to disk.
//
//   kolvey_bench_profile [runs]

#include "../unit/profile_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    // The shipped course, read from the source tree as course authors edit it.
    const auto course =
        ProfileCourse::from_files(QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json"),
                                  QStringLiteral(KOLVEY_SOURCE_DIR "/data"));
    if (!course) {
        std::fprintf(stderr, "cannot read the course\n");
        return 1;
    }

    Profile p(path, course);
    ProfileFixtures::fill(p);
    std::vector<double> store_cpu, store_wall, restore_cpu, restore_wall, both_cpu;
    QElapsedTimer wall;
    for (int i = 0; i < runs; ++i) {
        p.word_tick = i;
        double c0 = cpu_us();
        wall.start();
        if (!p.store()) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
        store_wall.push_back(wall.nsecsElapsed() / 1e3);
        double c1 = cpu_us();
        store_cpu.push_back(c1 - c0);

        Profile back(path, course);
        wall.start();
        c0 = cpu_us();
        if (!back.restore() || back.points() != p.points()) {
            std::fprintf(stderr, "restore failed\n");
            return 1;
        }
        c1 = cpu_us();
        restore_wall.push_back(wall.nsecsElapsed() / 1e3);
        restore_cpu.push_back(c1 - c0);
        both_cpu.push_back(store_cpu.back() + restore_cpu.back());
    }
    // The parts: the file's text, and Qt's JSON parser on it (the rest of restore is validation).
    std::vector<double> text_cpu, parse_cpu;
    const QByteArray bytes = ProfileFixtures::read(path);
    for (int i = 0; i < runs; ++i) {
        double c0 = cpu_us();
        const QByteArray text = p.file_bytes();
        double c1 = cpu_us();
        const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
        double c2 = cpu_us();
        text_cpu.push_back(c1 - c0);
        parse_cpu.push_back(c2 - c1);
        if (text.isEmpty() || !parsed.isObject())
            return 1;
    }
    std::printf("full profile: %lld bytes (%lld notebook words, %lld practice words, %lld quests), "
                "%d runs\n",
                qint64(bytes.size()), qint64(p.learned.size()), qint64(p.word_progress.size()),
                qint64(p.discovery.size()), runs);
    std::printf("  file text %6.1f us, JSON parse %6.1f us (CPU medians)\n", median(text_cpu),
                median(parse_cpu));
    std::printf("store    median CPU %7.1f us   wall %7.1f us\n", median(store_cpu),
                median(store_wall));
    std::printf("restore  median CPU %7.1f us   wall %7.1f us\n", median(restore_cpu),
                median(restore_wall));
    std::printf("store + restore median CPU %7.1f us\n", median(both_cpu));
    return 0;
}
