// The art generator: paints every picture of the town into an output folder.
//   kolvey-artgen --out <dir> --font <regular.ttf> --bold <bold.ttf> [--layout <json>] [--only
//   <name prefix>]
// Deterministic: the same sources give the same files. Jobs run on all cores.

#include "jobs.h"
#include "paint_kit.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

#include <atomic>
#ifdef __linux__
#include <sched.h>
#endif
#include <cstdio>
#include <thread>

namespace Jobs {

bool save(const QImage &image, const QString &out_dir, const QString &relative)
{
    const QString path = out_dir + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    QImageWriter writer(&file, "png");
    writer.setQuality(0); // the strongest zlib level
    // A picture without a single transparent pixel (a scene) is written without an alpha
    // channel: a quarter fewer bytes to inflate, and it decodes opaque, which draws faster.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < pixels.height() && opaque; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (qAlpha(row[x]) != 255) {
                opaque = false;
                break;
            }
    }
    if (!writer.write(opaque ? pixels.convertToFormat(QImage::Format_RGB32) : pixels) ||
        !file.commit()) {
        std::fprintf(stderr, "artgen: cannot encode %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool save_text(const QByteArray &bytes, const QString &out_dir, const QString &relative)
{
    const QString path = out_dir + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

namespace {
QMutex g_layout_mutex;
QJsonObject g_layout;
} // namespace

void keep_layout(const QString &picture, const QList<Kit::Placed> &placed)
{
    QJsonArray items;
    for (const Kit::Placed &it : placed)
        items.append(
            QJsonObject{{QStringLiteral("kind"), it.kind},
                        {QStringLiteral("name"), it.name},
                        {QStringLiteral("rect"),
                         QJsonArray{it.rect.x(), it.rect.y(), it.rect.width(), it.rect.height()}}});
    QMutexLocker lock(&g_layout_mutex);
    g_layout.insert(picture, items);
}

QByteArray layout_table()
{
    QMutexLocker lock(&g_layout_mutex);
    return QJsonDocument(g_layout).toJson(QJsonDocument::Indented);
}

} // namespace Jobs

namespace {

// The cores this process may run on (a CPU mask from taskset or a container counts, not the
// machine's), so that a pinned run does not start more threads than it has cores.
unsigned usable_cores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

QString load_font(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (names.isEmpty()) {
        std::fprintf(stderr, "artgen: cannot load font %s, using DejaVu Sans\n", qPrintable(path));
        return QStringLiteral("DejaVu Sans");
    }
    return names.first();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("output folder"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("font"), QStringLiteral("interface font"), QStringLiteral("ttf")});
    parser.addOption(
        {QStringLiteral("bold"), QStringLiteral("bold interface font"), QStringLiteral("ttf")});
    parser.addOption(
        {QStringLiteral("layout"),
         QStringLiteral("write the layout table (signs, labels, landmarks, props) here"),
         QStringLiteral("json")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("paint only jobs starting with this"),
                      QStringLiteral("name")});
    parser.process(app);
    const QString out_dir = parser.value(QStringLiteral("out"));
    if (out_dir.isEmpty()) {
        std::fprintf(stderr, "artgen: --out is required\n");
        return 2;
    }
    const QString regular = load_font(parser.value(QStringLiteral("font")));
    const QString bold = parser.isSet(QStringLiteral("bold"))
                             ? load_font(parser.value(QStringLiteral("bold")))
                             : regular;
    Kit::set_font_family(regular, bold);

    std::vector<Job> all;
    // The largest pictures first, so that the small ones fill the cores at the end.
    Jobs::add_district_jobs(all);
    Jobs::add_interior_jobs(all);
    Jobs::add_avatar_jobs(all);
    Jobs::add_vehicle_jobs(all);
    Jobs::add_keeper_jobs(all);
    std::vector<Job> jobs;
    const QString only = parser.value(QStringLiteral("only"));
    for (Job &j : all)
        if (only.isEmpty() || j.name.startsWith(only))
            jobs.push_back(std::move(j));

    QElapsedTimer timer;
    timer.start();
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    const unsigned workers = usable_cores();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            for (size_t k = next++; k < jobs.size(); k = next++)
                if (!jobs[k].run(out_dir))
                    ok = false;
        });
    for (std::thread &t : threads)
        t.join();
    const QString layout = parser.value(QStringLiteral("layout"));
    if (!layout.isEmpty()) {
        QSaveFile file(layout);
        const QByteArray bytes = Jobs::layout_table();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(layout));
            ok = false;
        }
    }
    std::printf("artgen: %zu pictures in %.1f s on %u threads\n", jobs.size(),
                timer.elapsed() / 1000.0, workers);
    return ok ? 0 : 1;
}
