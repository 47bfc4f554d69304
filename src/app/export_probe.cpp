/*
 * Builds a JSON report of what this build can load and reduces it to one verdict. report() has to
 * mount the module before anything else, since the course data and the recordings are reached
 * through Modules, and it then counts course entries and looks for sample resources. run() finds
 * the output folder, calls report(), writes the result and turns its "ok" entry into the exit
 * code.
 */
#include "export_probe.h"

#include "content/content.h"
#include "distribution/modules.h"
#include "platform/features.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace ExportProbe {

QJsonObject report()
{
    const bool mounted = Modules::mount(QStringLiteral("es-tr"));
    // "scenes" and "speech" start as true and are replaced by real results once the module is
    // mounted. After a failed mount they keep that value, but "ok" is still false because it
    // requires the mount first.
    QJsonObject out{
        {QStringLiteral("mounted"), mounted},
        {QStringLiteral("version"), Features::version_text()},
        {QStringLiteral("chapter_data"), QFile::exists(QStringLiteral(":/data/chapter2.json"))},
        {QStringLiteral("scenes"), true},
        {QStringLiteral("speech"), true},
    };
    if (mounted) {
        const QJsonObject course = Modules::data();
        out.insert(QStringLiteral("lessons"), Content::lessons_for(QStringLiteral("tr")).size());
        out.insert(QStringLiteral("words"), course.value(u"words").toArray().size());
        out.insert(QStringLiteral("quests"), course.value(u"quests").toObject().size());

        // Each id is put into the path as written, so "riverside" is looked up as
        // ":/assets/environments/riverside.png". The spelling must match the file name, including
        // the hyphen in "bus-interior".
        static const char *const SCENES[] = {"riverside",
                                             "bakery",
                                             "bookshop",
                                             "florist",
                                             "bus-interior",
                                             "oakwood",
                                             "museum",
                                             "postoffice",
                                             "cycle",
                                             "botanical",
                                             "harbour",
                                             "harbour_office",
                                             "harbour_diner",
                                             "clothes",
                                             "hillcrest",
                                             "hillcrest_hotel",
                                             "hillcrest_library",
                                             "hillcrest_repair",
                                             "southbank",
                                             "southbank_books",
                                             "southbank_info",
                                             "southbank_theatre",
                                             "shambles",
                                             "shambles_chocolate",
                                             "shambles_tailor",
                                             "shambles_antiques"};
        bool scenes = true;
        for (const char *id : SCENES)
            scenes = scenes &&
                     QFile::exists(
                         QStringLiteral(":/assets/environments/%1.png").arg(QLatin1String(id)));
        out.insert(QStringLiteral("scenes"), scenes);

        // UTF-16 literals, because a name such as "word_kalkış.mp3" has letters that the Latin-1
        // route used for the scene ids cannot hold.
        static const char16_t *const SPEECH[] = {u"bakery_0_say.mp3",
                                                 u"station_2_reply.mp3",
                                                 u"word_kalkış.mp3",
                                                 u"street_riverside_1_1_reply_male.mp3",
                                                 u"museum_0_say.mp3",
                                                 u"word_kask.mp3",
                                                 u"street_oakwood_1_1_reply_female.mp3"};
        bool speech = true;
        for (const char16_t *name : SPEECH)
            speech = speech && QFile::exists(Modules::resource(QStringLiteral("speech/") +
                                                               QString::fromUtf16(name)));
        out.insert(QStringLiteral("speech"), speech);
    }
    // The counts must match exactly: a course with 157 words fails as surely as one with 155, so a
    // change in content needs a change here. Without a mount the count entries are absent and read
    // as 0.
    const bool ok = mounted && out.value(u"chapter_data").toBool() &&
                    out.value(u"scenes").toBool() && out.value(u"speech").toBool() &&
                    out.value(u"lessons").toInt() == 32 && out.value(u"words").toInt() == 156 &&
                    out.value(u"quests").toInt() == 27;
    out.insert(QStringLiteral("ok"), ok);
    return out;
}

int run(const QStringList &user_args)
{
    QString dir;
    // The prefix is 9 characters long, so "--qa-dir=out" gives "out". When the argument is
    // repeated, the last one counts.
    for (const QString &arg : user_args)
        if (arg.startsWith(u"--qa-dir="))
            dir = arg.mid(9);
    if (dir.isEmpty())
        return 1;
    const QJsonObject out = report();
    // A check whose report is missing has not passed, whatever it found.
    if (!Files::write_atomically(QDir(dir).filePath(QStringLiteral("export-probe.json")),
                                 QJsonDocument(out).toJson(QJsonDocument::Indented)))
        return 1;
    // The report is already on disk at this point, so a failed check can be read there entry by
    // entry.
    return out.value(u"ok").toBool() ? 0 : 1;
}

} // namespace ExportProbe
