#include "course_check.h"
#include "json_mutator.h"
#include "profile_fixtures.h"
#include "test_packs.h"

#include "platform/resource_packs.h"
#include "profile/profile_course.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

QJsonObject read_object(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// Values that matter to the course readers: ids of venues and quests, indexes at and past the
// edges, wrong types, texts with control characters and very long ones.
const JsonMutator &mutator()
{
    static const JsonMutator m{
        .atoms =
            {
                0,
                1,
                2,
                3,
                -1,
                15,
                30,
                31,
                2.5,
                1e300,
                -1e300,
                double(qint64(1) << 53),
                true,
                false,
                QJsonValue(),
                u""_qs,
                u" "_qs,
                u"market"_qs,
                u"cafe"_qs,
                u"apples"_qs,
                u"park"_qs,
                u"deliver"_qs,
                u"elma"_qs,
                u"es-tr"_qs,
                u"tr"_qs,
                u"Şekersiz, lütfen."_qs,
                QStringLiteral("nul\u0000inside"),
                u"line\nbreak"_qs,
                QString(5000, u'ğ'),
            },
        .keys = {u"say"_qs, u"choices"_qs, u"correct"_qs, u"accept"_qs, u"words"_qs, u"source"_qs,
                 u"target"_qs, u"object"_qs, u"points"_qs, u"board"_qs, u"kind"_qs, u"market"_qs,
                 u"apples"_qs},
        .added_key = u"market"_qs,
        .add_to_object_odds = 10,
        .max_depth = 8,
    };
    return m;
}

QJsonValue mutate_tree(const QJsonValue &value, QRandomGenerator &r)
{
    return mutator().mutate_tree(value, r);
}

// Stores are synced to disk; a memory file system keeps hundreds of them quick.
std::unique_ptr<QTemporaryDir> scratch()
{
    return QDir(u"/dev/shm"_qs).exists()
               ? std::make_unique<QTemporaryDir>(u"/dev/shm/kolvey-course-fuzz-XXXXXX"_qs)
               : std::make_unique<QTemporaryDir>();
}

bool one_visible_line(const QString &message)
{
    return !message.isEmpty() &&
           std::none_of(message.begin(), message.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

// Damaged courses and damaged packs, generated from our own with fixed seeds and a bounded
// number of cases: the checker and the course reader never crash or hang, every finding is one
// whole line, and a damaged pack is either refused by the structure check or safe to read.
class TestCourseFuzz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void damaged_courses_are_reported_not_crashed_on();
    void damaged_course_files_are_reported_not_crashed_on();
    void damaged_packs_are_refused_or_safe_to_read();

private:
    QJsonObject course;
    QMap<int, QJsonObject> chapters;
};

void TestCourseFuzz::initTestCase()
{
    course = read_object(QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json"));
    for (int n = 2; n <= 8; ++n)
        chapters.insert(
            n, read_object(QStringLiteral(KOLVEY_SOURCE_DIR "/data/chapter%1.json").arg(n)));
    QVERIFY(!course.isEmpty());
    QCOMPARE(CourseCheck::check(course, chapters), QStringList());
}

// Tree mutations reach the rules of single lessons, quests and words; the profile's course
// reader must accept whatever they give, and a profile restored against it stores and restores
// to the same file.
void TestCourseFuzz::damaged_courses_are_reported_not_crashed_on()
{
    QRandomGenerator r(3);
    const auto dir = scratch();
    const QString save = dir->filePath(u"profile.json"_qs);
    const QByteArray seed_save =
        ProfileFixtures::read(QStringLiteral(KOLVEY_TEST_DATA "/profiles/corpus/full.json"));
    int reported = 0;
    for (int run = 0; run < 400; ++run) {
        QJsonObject damaged = course;
        QMap<int, QJsonObject> files = chapters;
        for (int n = 1 + int(r.bounded(5)); n > 0; --n) {
            const int target = int(r.bounded(4)) ? 0 : 2 + int(r.bounded(7));
            if (target == 0)
                damaged = mutate_tree(damaged, r).toObject();
            else
                files[target] = mutate_tree(files.value(target), r).toObject();
        }
        const QStringList messages = CourseCheck::check(damaged, files);
        reported += !messages.isEmpty();
        for (const QString &m : messages)
            QVERIFY2(one_visible_line(m), qPrintable(m));

        QHash<int, QJsonObject> hashed;
        for (auto it = files.begin(); it != files.end(); ++it)
            hashed.insert(it.key(), it.value());
        const auto facts = ProfileCourse::from_json(damaged, hashed);
        QVERIFY(facts);
        if (seed_save.isEmpty() || facts->learning.isEmpty())
            continue;
        QVERIFY(ProfileFixtures::write(save, seed_save));
        Profile p(save, facts);
        p.restore();
        QVERIFY(p.store());
        Profile again(save, facts);
        QVERIFY(again.restore());
        QCOMPARE(again.to_json(), p.to_json());
    }
    qInfo("%d of 400 damaged courses reported", reported);
    QVERIFY(reported > 200);
}

// Byte damage of the files themselves: text that is not JSON, cut files, stray bytes.
void TestCourseFuzz::damaged_course_files_are_reported_not_crashed_on()
{
    QRandomGenerator r(5);
    const QByteArray course_text = QJsonDocument(course).toJson(QJsonDocument::Compact);
    const auto folder = scratch();
    const QDir dir(folder->path());
    dir.mkpath(u"data"_qs);
    for (int n = 2; n <= 8; ++n)
        QVERIFY(ProfileFixtures::write(dir.filePath(u"data/chapter%1.json"_qs.arg(n)),
                                       QJsonDocument(chapters.value(n)).toJson()));
    for (int run = 0; run < 300; ++run) {
        QByteArray bytes = course_text;
        for (int n = 1 + int(r.bounded(4)); n > 0; --n) {
            const int at = int(r.bounded(bytes.size()));
            switch (r.bounded(4)) {
            case 0:
                bytes[at] = char(bytes[at] ^ (1 << r.bounded(8)));
                break;
            case 1:
                bytes.truncate(at);
                break;
            case 2:
                bytes.insert(at, char(r.bounded(256)));
                break;
            default:
                bytes.remove(at, int(r.bounded(64)));
            }
            if (bytes.isEmpty())
                bytes = "{";
        }
        QVERIFY(ProfileFixtures::write(dir.filePath(u"course.json"_qs), bytes));
        const QStringList messages = CourseCheck::check_folder(dir.path());
        for (const QString &m : messages)
            QVERIFY2(one_visible_line(m), qPrintable(m));
        ProfileCourse::from_files(dir.filePath(u"course.json"_qs), dir.filePath(u"data"_qs));
    }
}

// Byte damage of a real pack with folders, names and data: whatever the structure check lets
// through must mount and read to the end without a fault (under the sanitizers, without a
// stray read).
void TestCourseFuzz::damaged_packs_are_refused_or_safe_to_read()
{
    const auto folder = scratch();
    const QDir dir(folder->path());
    const QString good =
        TestPacks::build(dir.filePath(u"good"_qs), u"pack.rcc"_qs, u"es-tr"_qs,
                         QJsonDocument(course).toJson(QJsonDocument::Compact).left(3000));
    QVERIFY(!good.isEmpty());
    QCOMPARE(ResourcePacks::structure_error(good), QString());
    const QByteArray pack = ProfileFixtures::read(good);
    const quint32 tree = qFromBigEndian<quint32>(pack.constData() + 8);
    QRandomGenerator r(9);
    int refused = 0;
    for (int run = 0; run < 400; ++run) {
        QByteArray bytes = pack;
        for (int n = 1 + int(r.bounded(3)); n > 0; --n) {
            // Most damage goes to the header and the tree, where offsets live.
            const int at = r.bounded(3) ? int(r.bounded(20)) + (r.bounded(2) ? int(tree) : 0)
                                        : int(r.bounded(bytes.size()));
            if (at >= bytes.size())
                continue;
            if (r.bounded(6) == 0)
                bytes.truncate(at);
            else
                bytes[at] =
                    char(r.bounded(2) ? bytes[at] ^ (1 << r.bounded(8)) : char(r.bounded(256)));
        }
        const QString file = dir.filePath(u"damaged%1.rcc"_qs.arg(run));
        QVERIFY(ProfileFixtures::write(file, bytes));
        const QStringList messages = CourseCheck::check_pack(course, chapters, file);
        QVERIFY(!messages.isEmpty()); // the damaged pack holds no recordings at all
        if (!ResourcePacks::structure_error(file).isEmpty()) {
            ++refused;
            continue;
        }
        const QString root = u"/fuzz%1"_qs.arg(run);
        if (QResource::registerResource(file, root)) {
            for (QDirIterator it(u":"_qs + root, QDir::AllEntries | QDir::NoDotAndDotDot,
                                 QDirIterator::Subdirectories);
                 it.hasNext();) {
                QFile entry(it.next());
                if (entry.open(QIODevice::ReadOnly))
                    entry.readAll();
            }
            QResource::unregisterResource(file, root);
        }
    }
    qInfo("%d of 400 damaged packs refused by the structure check", refused);
    QVERIFY(refused > 100);
}

QTEST_GUILESS_MAIN(TestCourseFuzz)
#include "tst_course_fuzz.moc"
