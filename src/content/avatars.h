#pragma once

#include <QList>
#include <QString>

// The fixed catalog of the 40 figures a player can walk the town as. Ids 0 to 19 are the adult
// band, 20 to 39 the youth band; even ids are female, odd ids male, and the picker pairs each
// female id with the male id after it. Names and outfit titles come from the table of looks, so
// a title always describes what the art generator paints. Class-level functions over constant
// data; out-of-range ids are clamped or refused as each function says.
class Avatars {
public:
    static constexpr int COUNT = 40;
    static constexpr int BAND = 20; // ids per band; the youth band starts here
    static constexpr int ADULT_AGE = 18;

    // "female" for an even id, "male" for an odd one; picks the recordings of the player's lines.
    static QString sex(int id);
    // The name alone, `id` clamped into 0 … 39.
    static QString name(int id);
    // Whether a player of `age` may walk as `id`: the youth band exactly below 18 (an undeclared
    // age of 0 counts as below 18).
    static bool allowed(int id, int age);
    // The id at the same position of the band that fits `age`; keeps the sex and the pairing.
    static int first_for_age(int id, int age);
    // The ten ids of one sex (0 female, 1 male) in the band of `age`, ascending.
    static QList<int> group(int sex_id, int age = ADULT_AGE);
    // "Name · outfit" in Turkish for "tr", in Spanish otherwise; `id` clamped into 0 … 39.
    static QString title(int id, const QString &language);
    // Whether the town draws `pose` ("<direction>_<pose>", e.g. "2_idle") of `id` flipped.
    static bool mirrored(int id, const QString &pose);
    // `id` clamped into the catalog, 0 … 39.
    static int clamp(int id);
};
