/*
 * Applies the id arithmetic of the catalog: parity gives the sex, and the half of the range gives
 * the age band. The texts come from AvatarLooks, with ids clamped first.
 */
#include "avatars.h"

#include "avatar_looks.h"

#include <QStringList>

#include <algorithm>

QString Avatars::sex(int id)
{
    return id % 2 == 0 ? QStringLiteral("female") : QStringLiteral("male");
}

QString Avatars::name(int id)
{
    return AvatarLooks::look(clamp(id)).name;
}

bool Avatars::allowed(int id, int age)
{
    if (id < 0 || id >= COUNT)
        return false;
    // Both sides must agree: id 25 at age 12 passes (true, true), while id 25 at age 30 fails
    // (true, false).
    return (id >= BAND) == (age < ADULT_AGE);
}

int Avatars::first_for_age(int id, int age)
{
    // Adding BAND before the second remainder lifts negative ids into range: -1 becomes 19.
    const int position = ((id % BAND) + BAND) % BAND;
    return (age < ADULT_AGE ? BAND : 0) + position;
}

QList<int> Avatars::group(int sex_id, int age)
{
    const int start = age < ADULT_AGE ? BAND : 0;
    QList<int> ids;
    // Starting one later and stepping by two keeps the parity: (1, 12) gives 21, 23 … 39.
    for (int id = start + (sex_id != 0 ? 1 : 0); id < start + BAND; id += 2)
        ids << id;
    return ids;
}

QString Avatars::title(int id, const QString &language)
{
    const int shown = clamp(id);
    return name(shown) + QStringLiteral(" · ") +
           AvatarLooks::outfit_title(shown, language == u"tr" ? QStringLiteral("tr")
                                                              : QStringLiteral("es"));
}

bool Avatars::mirrored(int id, const QString &pose)
{
    if (id == 4)
        return pose == u"2_1";
    if (id == 31 || id == 35 || id == 36 || id == 38) {
        static const QStringList LEFT_POSES = {QStringLiteral("2_idle"), QStringLiteral("2_0"),
                                               QStringLiteral("2_1"), QStringLiteral("2_2"),
                                               QStringLiteral("2_3")};
        return LEFT_POSES.contains(pose);
    }
    return false;
}

int Avatars::clamp(int id)
{
    // The std:: is required, since the member of the same name hides the library function here.
    return std::clamp(id, 0, COUNT - 1);
}
