// Cost of the course checker against the number of lesson keys: our course with 50,000,
// 100,000 and 200,000 extra keys that are not venues (each one a message). The time per key
// should stay flat as the keys grow; a check that searches a list for every key shows up as a
// time per key that doubles with the keys. Prints the median wall time of each size.
//
//   kolvey_bench_course_check [runs]

#include "course_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QJsonObject read_object(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString source = QStringLiteral(KOLVEY_SOURCE_DIR);
    const QJsonObject course = read_object(source + QStringLiteral("/course/course.json"));
    QMap<int, QJsonObject> chapters;
    for (int n = 2; n <= 8; ++n)
        chapters.insert(n, read_object(source + QStringLiteral("/data/chapter%1.json").arg(n)));

    for (const int keys : {50000, 100000, 200000}) {
        QJsonObject big = course;
        QJsonObject lessons = big.value(u"lessons").toObject();
        for (int i = 0; i < keys; ++i)
            lessons.insert(QStringLiteral("extra%1").arg(i), QJsonArray());
        big.insert(QStringLiteral("lessons"), lessons);
        std::vector<double> ms;
        qsizetype messages = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            messages = CourseCheck::check(big, chapters).size();
            ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        std::printf("%7d extra keys: median %8.1f ms, %6.2f us per key (%lld messages)\n", keys,
                    median, median * 1000 / keys, qlonglong(messages));
    }
    return 0;
}
