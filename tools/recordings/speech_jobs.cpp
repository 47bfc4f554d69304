// kolvey-speechjobs: lists every recording of the course as a job for speak.sh.
//
//   kolvey-speechjobs --course course.json --data DIR --speech-dir DIR --out jobs.list
//                     [--lexicon pronunciation.json]
//
// The job list holds, per recording, three NUL-terminated fields: the espeak-ng voice, the output
// path and the text (fed to `xargs -0 -n3`). With a lexicon, the text is the line as the
// synthesiser is to read it (see pronunciation.h). The list is rewritten only when its content
// changes, so the recordings are made again only when a text, a name or a voice changes.
#include "pronunciation.h"

#include "content/speech_lines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

QJsonObject read_json(const QString &path, bool &ok)
{
    QFile file(path);
    QJsonParseError error{};
    const QJsonDocument doc = file.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(file.readAll(), &error)
                                  : QJsonDocument();
    ok = doc.isObject();
    if (!ok)
        std::fprintf(stderr, "kolvey-speechjobs: %s: cannot read a JSON object\n",
                     qPrintable(path));
    return doc.object();
}

QByteArray espeak_voice(const QString &sex)
{
    return sex == u"male" ? "tr+m3" : "tr+f3";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("course"), QStringLiteral("course file"), QStringLiteral("file")},
         {QStringLiteral("data"), QStringLiteral("folder of chapter2.json … chapter8.json"),
          QStringLiteral("dir")},
         {QStringLiteral("speech-dir"), QStringLiteral("where the recordings go"),
          QStringLiteral("dir")},
         {QStringLiteral("out"), QStringLiteral("job list to write"), QStringLiteral("file")},
         {QStringLiteral("lexicon"), QStringLiteral("pronunciation lexicon"),
          QStringLiteral("file")}});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("course")) || !parser.isSet(QStringLiteral("data")) ||
        !parser.isSet(QStringLiteral("speech-dir")) || !parser.isSet(QStringLiteral("out"))) {
        std::fprintf(
            stderr,
            "usage: kolvey-speechjobs --course FILE --data DIR --speech-dir DIR --out FILE\n");
        return 2;
    }

    bool ok = true;
    const QJsonObject course = read_json(parser.value(QStringLiteral("course")), ok);
    QMap<int, QJsonObject> chapters;
    const QDir data(parser.value(QStringLiteral("data")));
    for (int n = 2; n <= 8; ++n) {
        bool read = true;
        chapters.insert(n, read_json(data.filePath(QStringLiteral("chapter%1.json").arg(n)), read));
        ok = ok && read;
    }
    Pronunciation lexicon;
    if (parser.isSet(QStringLiteral("lexicon"))) {
        QString error;
        lexicon = Pronunciation::from_file(parser.value(QStringLiteral("lexicon")), &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "kolvey-speechjobs: %s: %s\n",
                         qPrintable(parser.value(QStringLiteral("lexicon"))), qPrintable(error));
            ok = false;
        }
    }
    if (!ok)
        return 1;

    const QDir speech(parser.value(QStringLiteral("speech-dir")));
    QByteArray jobs;
    QSet<QString> seen;
    int missing = 0;
    for (const SpeechLine &line : SpeechLines::all(course, chapters)) {
        if (line.text.trimmed().isEmpty()) {
            std::fprintf(stderr, "kolvey-speechjobs: %s: no text for %s\n", qPrintable(line.where),
                         qPrintable(line.file));
            ++missing;
            continue;
        }
        // Names come from the course texts (a word as written): one must never lead outside the
        // speech folder.
        if (line.file.contains(u'/') || line.file.contains(u'\\') || line.file.startsWith(u'.')) {
            std::fprintf(stderr,
                         "kolvey-speechjobs: %s: recording name %s is not a plain file name\n",
                         qPrintable(line.where), qPrintable(line.file));
            ++missing;
            continue;
        }
        if (seen.contains(line.file))
            continue;
        seen.insert(line.file);
        jobs += espeak_voice(line.voice) + '\0' + speech.filePath(line.file).toUtf8() + '\0' +
                lexicon.spoken(line.text).toUtf8() + '\0';
    }
    if (missing > 0)
        return 1;

    const QString out = parser.value(QStringLiteral("out"));
    QFile old(out);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == jobs)
        return 0;
    old.close();
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(jobs) != jobs.size() || !file.commit()) {
        std::fprintf(stderr, "kolvey-speechjobs: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
