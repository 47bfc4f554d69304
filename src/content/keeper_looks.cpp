/*
 * Turns a constant table into the list of keeper figures, and counts how far two figures differ to
 * the eye. build() copies each row into a KeeperLook, all() runs it once and keeps the result, and
 * of() searches that list by venue. The first row doubles as the fallback for an unknown venue, so
 * the table must not be empty and its first place has a meaning. differences() doesn't use the
 * table and takes any two looks.
 */
#include "keeper_looks.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace {

using H = AvatarLook::Hair;
using T = AvatarLook::Top;
using B = AvatarLook::Bottom;
using E = AvatarLook::Extra;

// Skin tones, fair to deep, set between the player figures' own.
constexpr QRgb K1 = 0xfffbe3d0, K2 = 0xffe7bc96, K3 = 0xffcf9a6e, K4 = 0xffa86f48, K5 = 0xff7d4e34,
               K6 = 0xff573625;
// Hair colours, the grey and white of older keepers among them.
constexpr QRgb BLACK = 0xff2b2524, DARK = 0xff4a3128, BROWN = 0xff7a4e2d, CHESTNUT = 0xff6a3f22,
               AUBURN = 0xff9c4a2a, COPPER = 0xffc4622a, HONEY = 0xffc9954a, BLONDE = 0xffd9b062,
               FAIR = 0xffe8cf8e, GREY = 0xffaaa49c, SALT = 0xff8e8882, SILVER = 0xffdedbd4;

// One line of the table below. The rows are filled by position, so the fields must stay in this
// order; a new field in the middle shifts the values behind it.
struct Row {
    const char16_t *venue;
    bool female;
    H hair;
    // Both are plain QRgb values, so the compiler would not notice if a row gave them the wrong
    // way round.
    QRgb hair_color, skin;
    // A set of flags joined with |, as in the shambles_antiques row, which has glasses and a
    // beard.
    unsigned extras;
    double build;
    T top;
    QRgb top_color;
    B bottom;
    QRgb bottom_color;
};

// Venue ids should appear once each: of() stops at the first match, so a second row for a venue
// would show up in all() but never be found by name.
const Row ROWS[] = {
    {u"market", false, H::Cropped, SALT, K4, E::Beard, 1.14, T::Shirt, 0xffd9c9a0, B::Trousers,
     0xff5a4a3a},
    {u"cafe", true, H::Curly, COPPER, K2, E::NoExtra, 1.0, T::Blouse, 0xfff4efe6, B::Trousers,
     0xff3a3430},
    {u"salon", true, H::Wavy, HONEY, K5, E::NoExtra, 0.94, T::Blouse, 0xffd98ba0, B::Trousers,
     0xff3a3440},
    {u"bus", false, H::SidePart, BLACK, K2, E::Glasses, 1.0, T::Shirt, 0xffb8d0e6, B::Trousers,
     0xff34507a},
    {u"bakery", false, H::Curly, SILVER, K3, E::Beard, 1.18, T::Shirt, 0xffe9d49a, B::Trousers,
     0xff6e5a44},
    {u"bookshop", true, H::Bun, SILVER, K1, E::Glasses, 1.06, T::Cardigan, 0xff7a8a6a, B::Skirt,
     0xff5a4a44},
    {u"florist", true, H::Long, HONEY, K3, E::NoExtra, 0.96, T::Blouse, 0xfff0dca8, B::Jeans,
     0xff4f6f96},
    {u"station", false, H::Short, COPPER, K1, E::Beard, 1.04, T::Shirt, 0xffdce6f0, B::Trousers,
     0xff2f3a56},
    {u"museum", true, H::Short, SALT, K2, E::Glasses, 1.0, T::Blouse, 0xffe8e0d0, B::Skirt,
     0xff3a3448},
    {u"postoffice", true, H::Ponytail, COPPER, K4, E::Glasses, 0.98, T::Shirt, 0xfff4efe6,
     B::Trousers, 0xff2a3a5e},
    {u"cycle", false, H::Afro, BLACK, K5, E::Beard, 1.02, T::TShirt, 0xffe07a5f, B::Jeans,
     0xff4f6f96},
    {u"garden_stop", false, H::Cropped, BLONDE, K2, E::Glasses, 0.92, T::Shirt, 0xffdce6f0,
     B::Trousers, 0xff2f3a56},
    {u"garden_guide", true, H::Afro, AUBURN, K4, E::NoExtra, 1.04, T::TShirt, 0xffe8dcc0,
     B::Trousers, 0xff6a5a3a},
    {u"glasshouse", false, H::Wavy, BROWN, K3, E::Beard, 1.0, T::Shirt, 0xffc8d8b0, B::Trousers,
     0xff5a5a3a},
    {u"lily_pond", true, H::Bob, FAIR, K3, E::Glasses, 0.96, T::Shirt, 0xffe8f0e8, B::Trousers,
     0xff5a6a5a},
    {u"picnic_lawn", false, H::Short, GREY, K5, E::Beard, 1.08, T::Shirt, 0xffe8dcc0, B::Trousers,
     0xff4f5a3a},
    {u"harbour_office", true, H::Bob, SILVER, K4, E::NoExtra, 1.0, T::Shirt, 0xfff4efe6, B::Skirt,
     0xff24344f},
    {u"harbour_diner", false, H::Cropped, BROWN, K5, E::Beard, 1.2, T::Shirt, 0xfff4efe6,
     B::Trousers, 0xff3c4048},
    {u"clothes", true, H::Curly, AUBURN, K6, E::NoExtra, 0.94, T::Blouse, 0xfff4efe6, B::Skirt,
     0xff2f3440},
    {u"harbour_stop", false, H::SidePart, COPPER, K4, E::Beard, 1.06, T::Shirt, 0xffdce6f0,
     B::Trousers, 0xff2f3a56},
    {u"hillcrest_hotel", true, H::Bun, CHESTNUT, K1, E::NoExtra, 0.96, T::Blouse, 0xfff4efe6,
     B::Skirt, 0xff3a2a30},
    {u"hillcrest_library", true, H::Braids, SALT, K5, E::Glasses, 1.04, T::Blouse, 0xffe8e4d4,
     B::Skirt, 0xff4a4a5a},
    {u"hillcrest_repair", false, H::Short, AUBURN, K2, E::Glasses, 1.1, T::TShirt, 0xff8a9aa8,
     B::Jeans, 0xff3a4a5a},
    {u"hillcrest_stop", false, H::Curly, BLACK, K6, E::Glasses, 1.0, T::Shirt, 0xffdce6f0,
     B::Trousers, 0xff2f3a56},
    {u"southbank_books", true, H::Long, SILVER, K2, E::NoExtra, 1.02, T::Sweater, 0xff8a5a6a,
     B::Skirt, 0xff4a3a30},
    {u"southbank_info", true, H::Short, BLACK, K5, E::Glasses, 0.98, T::Shirt, 0xfff4efe6,
     B::Trousers, 0xff0b3a6a},
    {u"southbank_theatre", false, H::Long, BLACK, K2, E::NoExtra, 0.92, T::Shirt, 0xfff4efe6,
     B::Trousers, 0xff2a2024},
    {u"southbank_stop", false, H::Cropped, SILVER, K6, E::Beard, 1.1, T::Shirt, 0xffdce6f0,
     B::Trousers, 0xff2f3a56},
    {u"shambles_chocolate", true, H::Wavy, AUBURN, K3, E::NoExtra, 1.1, T::Blouse, 0xfff4efe6,
     B::Trousers, 0xff4a3020},
    {u"shambles_tailor", true, H::Bun, BLACK, K3, E::Glasses, 0.92, T::Blouse, 0xfff4efe6, B::Skirt,
     0xff2a2a3a},
    {u"shambles_antiques", false, H::SidePart, SILVER, K2, E::Glasses | E::Beard, 0.96, T::Shirt,
     0xffe9dcc4, B::Trousers, 0xff4a3a2a},
    {u"shambles_stop", false, H::Afro, GREY, K4, E::NoExtra, 1.04, T::Shirt, 0xffdce6f0,
     B::Trousers, 0xff2f3a56},
};

// Fields of AvatarLook that are not set here keep their defaults; the age group, which
// differences() compares, is one of them.
QList<KeeperLook> build()
{
    QList<KeeperLook> out;
    for (const Row &r : ROWS) {
        KeeperLook k;
        k.venue = QString::fromUtf16(r.venue);
        // A reference into `k`, so that the assignments below fill the keeper's own look. They
        // must all come before the append, which copies `k`.
        AvatarLook &l = k.look;
        // All keepers share this id, so it can't tell them apart; the venue, also used as the
        // name, does.
        l.id = -1;
        l.name = k.venue;
        l.female = r.female;
        l.hair = r.hair;
        l.hair_color = r.hair_color;
        l.skin = r.skin;
        l.top = r.top;
        l.top_color = r.top_color;
        // The table has no column for the colour underneath, so it follows the top's.
        l.under_color = r.top_color;
        l.bottom = r.bottom;
        l.bottom_color = r.bottom_color;
        l.shoe_color = 0xff3a3430;
        l.extras = r.extras;
        k.build = r.build;
        out.append(k);
    }
    return out;
}

// Whether two colours differ by more than `tolerance` in some channel.
bool apart(QRgb a, QRgb b, int tolerance)
{
    // One channel is enough, and a difference of exactly `tolerance` counts. With 40 for hair,
    // BLACK and DARK are 31, 12 and 4 apart and pass as the same, while DARK and BROWN differ by
    // 48 in red and count as different.
    return std::abs(qRed(a) - qRed(b)) >= tolerance ||
           std::abs(qGreen(a) - qGreen(b)) >= tolerance ||
           std::abs(qBlue(a) - qBlue(b)) >= tolerance;
}

} // namespace

const QList<KeeperLook> &KeeperLooks::all()
{
    // Built at the first call and kept until the program ends, so references to the list and to
    // its rows stay valid.
    static const QList<KeeperLook> looks = build();
    return looks;
}

const KeeperLook &KeeperLooks::of(const QString &venue)
{
    const QList<KeeperLook> &looks = all();
    const auto it = std::find_if(looks.begin(), looks.end(),
                                 [&venue](const KeeperLook &k) { return k.venue == venue; });
    // The result is a reference into the kept list, not a copy. An unknown venue gets the market's
    // keeper, the first row.
    return it != looks.end() ? *it : looks.first();
}

int KeeperLooks::differences(const AvatarLook &a, const AvatarLook &b)
{
    // Each feature adds 0 or 1, so the result runs from 0 to 7; clothes and build don't count. The
    // market and bakery keepers score 3: hair style, hair colour (80 apart in red) and skin tone
    // (43 apart in green) differ, while sex, age group, beard and glasses agree.
    return int(a.female != b.female) + int(a.youth != b.youth) + int(a.hair != b.hair) +
           int(apart(a.hair_color, b.hair_color, 40)) + int(apart(a.skin, b.skin, 30)) +
           int(a.has(AvatarLook::Beard) != b.has(AvatarLook::Beard)) +
           int(a.has(AvatarLook::Glasses) != b.has(AvatarLook::Glasses));
}
