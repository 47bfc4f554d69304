// kolvey-profile: restores a save file against a course, as the game would at start-up, and
// prints the result as JSON: the profile as the game would write it next, its points, the open
// chapters and every field that had to be repaired.
//
//   kolvey-profile [--course <course.json>] [--data <folder of chapterN.json>] <profile.json>
//
// Exit status: 0 when the file was restored, 1 when there is no usable file (absent, not JSON,
// not an object or another schema: the defaults are printed), 2 on a usage or course error.

#include "profile/profile.h"
#include "profile/profile_course.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    QTextStream(stderr)
        << "usage: kolvey-profile [--course <course.json>] [--data <dir>] <profile.json>\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString course_file = QStringLiteral(KOLVEY_SOURCE_DIR "/course/course.json");
    QString data_dir = QStringLiteral(KOLVEY_SOURCE_DIR "/data");
    QString save_file;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if ((arg == u"--course" || arg == u"--data") && i + 1 < args.size())
            (arg == u"--course" ? course_file : data_dir) = args.at(++i);
        else if (arg.startsWith(u"--") || !save_file.isEmpty())
            return usage();
        else
            save_file = arg;
    }
    if (save_file.isEmpty())
        return usage();

    const auto course = ProfileCourse::from_files(course_file, data_dir);
    if (!course) {
        QTextStream(stderr) << "kolvey-profile: cannot read the course file " << course_file
                            << '\n';
        return 2;
    }

    Profile profile(save_file, course);
    const bool exists = QFile::exists(save_file);
    const bool restored = profile.restore();

    QJsonArray chapters;
    for (int n : profile.unlocked_chapters())
        chapters << n;
    const QJsonObject report{
        {QStringLiteral("file"), save_file},
        {QStringLiteral("exists"), exists},
        {QStringLiteral("restored"), restored},
        {QStringLiteral("load_warning"), profile.load_warning},
        {QStringLiteral("repaired"), QJsonArray::fromStringList(profile.repaired)},
        {QStringLiteral("points"), double(profile.points())},
        {QStringLiteral("chapter"), profile.chapter},
        {QStringLiteral("unlocked_chapters"), chapters},
        {QStringLiteral("profile"), profile.to_json()},
    };
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return restored ? 0 : 1;
}
