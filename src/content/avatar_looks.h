#pragma once

#include <QList>
#include <QRgb>
#include <QString>

// How one of the 40 player figures looks: its build, hair, skin and clothes, and the same in
// words. The art generator paints the figures from this table and the avatar catalog takes its
// outfit titles from it, so a figure always wears what its title says.
struct AvatarLook {
    enum class Hair {
        Short,
        Cropped,
        SidePart,
        Curly,
        Afro,
        Bob,
        Long,
        Wavy,
        Ponytail,
        Bun,
        Braids,
        Pigtails
    };
    enum class Top {
        TShirt,
        Shirt,
        Sweater,
        Hoodie,
        Jacket,
        Coat,
        Dress,
        Blouse,
        Cardigan,
        Dungarees
    };
    enum class Bottom { Trousers, Jeans, Shorts, Skirt, Leggings };
    // Extras are painted on top of the outfit; several may be combined.
    enum Extra : unsigned {
        NoExtra = 0,
        Glasses = 1u << 0,
        Scarf = 1u << 1,
        Cap = 1u << 2,
        Headband = 1u << 3,
        Backpack = 1u << 4,
        Beard = 1u << 5,
    };

    int id = 0;
    QString name;
    bool female = true;
    bool youth = false;
    int age = 0; // the age shown in a youth title, 10 to 15; 0 for adults

    Hair hair = Hair::Short;
    QRgb hair_color = 0;
    QRgb skin = 0;
    Top top = Top::TShirt;
    QRgb top_color = 0;
    QRgb under_color = 0; // the shirt under a jacket, coat, cardigan or dungarees
    Bottom bottom = Bottom::Trousers;
    QRgb bottom_color = 0;
    QRgb shoe_color = 0;
    unsigned extras = NoExtra;
    QRgb extra_color = 0; // scarf, cap, headband or backpack

    // Short outfit description in each language (the Spanish one of a youth also names the hair).
    QString outfit_tr;
    QString outfit_es;

    bool has(Extra e) const { return (extras & e) != 0; }
};

// The table of looks, indexed by avatar id 0 to 39.
class AvatarLooks {
public:
    static constexpr int COUNT = 40;

    static const QList<AvatarLook> &all();
    // The look of `id`, clamped into 0 … 39.
    static const AvatarLook &look(int id);
    // The outfit title in "tr" or "es" (any other code gives Spanish); a youth title starts with
    // the figure's age: "10 yaş · " / "10 años · ".
    static QString outfit_title(int id, const QString &language);
};
