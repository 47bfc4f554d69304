// kolvey-coursecheck: checks a course folder before it ships.
//
//   kolvey-coursecheck [--pack es-tr.rcc] FOLDER
//
// FOLDER holds course/course.json (or course.json) and data/chapter2.json … chapter8.json.
// Every broken rule is printed on its own line, naming the file and the JSON path; the exit
// code is 0 when the course passes and 1 otherwise.
#include "course_check.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks a Kolvey course folder."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pack"),
                      QStringLiteral("also check that this module pack holds every recording"),
                      QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the course folder"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QStringList messages = CourseCheck::check_folder(parser.positionalArguments().first(),
                                                           parser.value(QStringLiteral("pack")));
    for (const QString &message : messages)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (!messages.isEmpty()) {
        std::fprintf(stderr, "kolvey-coursecheck: %lld problem(s)\n", qlonglong(messages.size()));
        return 1;
    }
    std::printf("kolvey-coursecheck: the course passes (%d venues, %d quests, %d words%s)\n",
                CourseCheck::VENUES, CourseCheck::QUESTS, CourseCheck::WORDS,
                parser.isSet(QStringLiteral("pack")) ? ", every recording" : "");
    return 0;
}
