#pragma once

#include "content/avatar_looks.h"

#include <QList>
#include <QString>

// How each venue's keeper looks: a person of their own, not one of the player figures. The art
// generator paints every keeper from this table in the venue's work clothes; the keeper tables
// (ids, names, voices) stay as they are.
struct KeeperLook {
    QString venue;
    AvatarLook look;    // face, hair, skin and the clothes under the work clothes
    double build = 1.0; // the trunk's width against the usual figure's: 0.9 slight … 1.2 stout
};

class KeeperLooks {
public:
    // One row per venue, in the venue table's order.
    static const QList<KeeperLook> &all();
    // The keeper of `venue`; the first row's for a venue without one.
    static const KeeperLook &of(const QString &venue);

    // How many of the features one sees in a face differ between two figures: sex, age group,
    // hair style, hair colour, skin tone, beard and glasses (colours count as the same when
    // they lie closer than the eye tells apart at the town's size). Two figures under 2 share
    // a look.
    static int differences(const AvatarLook &a, const AvatarLook &b);
};
