/*
 * Answers which language pair is supported and builds the module paths of the recordings from ids,
 * step numbers and kinds. The patterns have to match the names of the files in speech/, so
 * changing one means renaming recordings.
 */
#include "languages.h"

#include "avatars.h"
#include "distribution/modules.h"

bool Languages::supports(const QString &course, const QString &meaning)
{
    return course == u"tr" && meaning == u"es";
}

QString Languages::recording(const QString &course, const QString &venue, int step,
                             const QString &kind)
{
    // Only this function checks the course; the other recording functions take none.
    if (course != u"tr")
        return {};
    return Modules::asset(QStringLiteral("speech/%1_%2_%3.mp3").arg(venue).arg(step).arg(kind));
}

QString Languages::sex(int avatar)
{
    return Avatars::sex(avatar);
}

QString Languages::discovery_recording(const QString &quest_or_accept, const QString &kind)
{
    return Modules::asset(QStringLiteral("speech/discovery_%1_%2.mp3").arg(quest_or_accept, kind));
}

QString Languages::word_recording(const QString &word)
{
    return Modules::asset(QStringLiteral("speech/word_%1.mp3").arg(word));
}

QString Languages::street_recording(const QString &street_key, int walker, int exchange,
                                    const QString &kind, const QString &sex)
{
    // Walker and exchange go in as plain numbers, so walker 0, exchange 1 gives
    // "..._0_1_say_female.mp3".
    return Modules::asset(QStringLiteral("speech/street_%1_%2_%3_%4_%5.mp3")
                              .arg(street_key)
                              .arg(walker)
                              .arg(exchange)
                              .arg(kind, sex));
}
