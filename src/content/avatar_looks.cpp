/*
 * Holds the fixed table of figures and serves it as AvatarLook values. The compact rows carry
 * UTF-16 literals and packed colours; build() turns them into Qt strings and derives the id, the
 * sex and the youth flag from a row's position, so the order of the rows is itself data. all()
 * keeps the built list for the life of the process, look() returns references into it after
 * clamping the id, and outfit_title() goes through look() to compose a title. The list is built on
 * the first call and is constant from then on.
 */
#include "avatar_looks.h"

#include <algorithm>

namespace {

using H = AvatarLook::Hair;
using T = AvatarLook::Top;
using B = AvatarLook::Bottom;
using E = AvatarLook::Extra;

// Skin tones, light to deep.
constexpr QRgb S1 = 0xfff6d9c3, S2 = 0xffeec4a0, S3 = 0xffd9a77e, S4 = 0xffb57c55, S5 = 0xff8d5b3d,
               S6 = 0xff6b4330;
// Hair colours.
constexpr QRgb BLACK = 0xff2b2524, DARK = 0xff4a3128, BROWN = 0xff7a4e2d, AUBURN = 0xff9c4a2a,
               BLONDE = 0xffd9b062, FAIR = 0xffe8cf8e, GREY = 0xffaaa49c, RED = 0xffb5532f;
// Cloth colours shared by several outfits.
constexpr QRgb DENIM = 0xff4f6f96, WHITE = 0xfff4efe6, CREAM = 0xffe8dcc0, NAVY = 0xff34507a,
               CHARCOAL = 0xff4a4f57, INK = 0xff2f3440, BEIGE = 0xffcbb68f, TEAL = 0xff3f8f8b,
               MUSTARD = 0xffd8a235, CORAL = 0xffe07a5f, GREEN = 0xff5b8c5a,
               BROWN_CLOTH = 0xff7a5a40;
// Shoes.
constexpr QRgb SHOE_DARK = 0xff3a3430, SHOE_BROWN = 0xff6e4a32, SHOE_WHITE = 0xffe9e4da,
               SHOE_RED = 0xffb8483a;

// Literal-only form of a look, so the table can stay plain constant data. Id, sex and youth have
// no column because build() takes them from the index: a row inserted in the middle would renumber
// the figures after it and swap female and male among them. The fields are filled by position, so
// their order here must match the order of values in the rows.
struct Row {
    const char16_t *name;
    // Set only from id 20 on, where outfit_title() puts it in front of the text; the adult rows
    // hold 0.
    int age;
    H hair;
    QRgb hair_color, skin;
    T top;
    // An under_color of 0 means the top has no separate layer beneath it, and build() then
    // substitutes top_color. The rows give a real value for jackets, coats, cardigans and
    // dungarees.
    QRgb top_color, under_color;
    B bottom;
    // Dresses and dungarees repeat top_color here, so that both halves have one colour (Lina:
    // CORAL and CORAL). Recolouring such a figure means changing both values.
    QRgb bottom_color, shoe_color;
    // A set of AvatarLook::Extra bits, held as a plain unsigned so that a row can join several
    // with |.
    unsigned extras;
    // One colour for whatever the extras need, so two coloured extras on one figure would have to
    // share it. Glasses and beards leave it at 0.
    QRgb extra_color;
    // Written by hand, not derived from the enums and colours beside them: a change of garment or
    // colour in a row needs the same change in both texts.
    const char16_t *tr, *es;
};

// One row per avatar id; even ids are female, odd ids male, ids 20 and up the young figures.
const Row ROWS[AvatarLooks::COUNT] = {
    {u"Ada", 0, H::Bob, DARK, S2, T::Blouse, TEAL, 0, B::Trousers, CREAM, SHOE_BROWN, E::Glasses, 0,
     u"Turkuaz bluz, krem pantolon, gözlük", u"Blusa turquesa, pantalón crema y gafas"},
    {u"Alex", 0, H::Short, BROWN, S1, T::Jacket, NAVY, WHITE, B::Jeans, DENIM, SHOE_DARK,
     E::NoExtra, 0, u"Lacivert ceket, kot pantolon", u"Chaqueta azul marino y vaqueros"},
    {u"Lina", 0, H::Long, BLACK, S4, T::Dress, CORAL, 0, B::Skirt, CORAL, SHOE_BROWN, E::NoExtra, 0,
     u"Mercan rengi elbise", u"Vestido color coral"},
    {u"Ben", 0, H::Curly, AUBURN, S1, T::Sweater, MUSTARD, 0, B::Trousers, BROWN_CLOTH, SHOE_DARK,
     E::NoExtra, 0, u"Hardal kazak, kahverengi pantolon", u"Jersey mostaza y pantalón marrón"},
    {u"Clara", 0, H::Ponytail, BLONDE, S1, T::Cardigan, 0xffd98ba0, WHITE, B::Skirt, 0xff7d8591,
     SHOE_DARK, E::NoExtra, 0, u"Pembe hırka, gri etek", u"Rebeca rosa y falda gris"},
    {u"David", 0, H::Cropped, BLACK, S5, T::Shirt, 0xff8fb8dc, 0, B::Trousers, CHARCOAL, SHOE_DARK,
     E::NoExtra, 0, u"Açık mavi gömlek, koyu gri pantolon",
     u"Camisa azul claro y pantalón gris oscuro"},
    {u"Mila", 0, H::Bun, AUBURN, S2, T::Coat, GREEN, CREAM, B::Trousers, INK, SHOE_DARK, E::Scarf,
     CREAM, u"Yeşil palto, krem atkı", u"Abrigo verde y bufanda crema"},
    {u"Leo", 0, H::SidePart, BLONDE, S2, T::Hoodie, 0xffc8553d, 0, B::Jeans, DENIM, SHOE_WHITE,
     E::NoExtra, 0, u"Kırmızı kapüşonlu, kot pantolon", u"Sudadera roja con capucha y vaqueros"},
    {u"Zoe", 0, H::Afro, BLACK, S6, T::TShirt, 0xfff0c24b, 0, B::Jeans, DENIM, SHOE_WHITE,
     E::NoExtra, 0, u"Sarı tişört, kot pantolon", u"Camiseta amarilla y vaqueros"},
    {u"Marc", 0, H::Short, DARK, S3, T::Jacket, 0xff8a5a3c, CREAM, B::Trousers, BEIGE, SHOE_BROWN,
     E::Beard, 0, u"Kahverengi ceket, bej pantolon, sakal",
     u"Chaqueta marrón, pantalón beis y barba"},
    {u"Nora", 0, H::Wavy, FAIR, S1, T::Sweater, 0xff9d8cc4, 0, B::Jeans, DENIM, SHOE_BROWN,
     E::NoExtra, 0, u"Lila kazak, kot pantolon", u"Jersey lila y vaqueros"},
    {u"Noah", 0, H::Curly, BLACK, S5, T::TShirt, TEAL, 0, B::Shorts, 0xffb7a57a, SHOE_WHITE, E::Cap,
     0xffe08a3c, u"Turkuaz tişört, haki şort, turuncu kep",
     u"Camiseta turquesa, bermudas caqui y gorra naranja"},
    {u"Eva", 0, H::Braids, DARK, S3, T::Blouse, WHITE, 0, B::Skirt, NAVY, SHOE_DARK, E::NoExtra, 0,
     u"Beyaz bluz, lacivert etek", u"Blusa blanca y falda azul marino"},
    {u"Tom", 0, H::Cropped, GREY, S1, T::Cardigan, 0xff7d8a5a, WHITE, B::Trousers, 0xff8a8d91,
     SHOE_BROWN, E::Glasses, 0, u"Yeşil hırka, gri pantolon, gözlük",
     u"Chaqueta de punto verde, pantalón gris y gafas"},
    {u"Iris", 0, H::Bob, BLACK, S2, T::Coat, MUSTARD, INK, B::Trousers, INK, SHOE_DARK, E::NoExtra,
     0, u"Hardal palto, siyah pantolon", u"Abrigo mostaza y pantalón negro"},
    {u"Lucas", 0, H::SidePart, BROWN, S3, T::Sweater, 0xff8e4f7a, 0, B::Jeans, DENIM, SHOE_DARK,
     E::NoExtra, 0, u"Mürdüm kazak, kot pantolon", u"Jersey color ciruela y vaqueros"},
    {u"Sofia", 0, H::Long, RED, S1, T::Dress, 0xff4f7fb8, 0, B::Skirt, 0xff4f7fb8, SHOE_DARK,
     E::NoExtra, 0, u"Mavi elbise", u"Vestido azul"},
    {u"Eli", 0, H::Short, BLACK, S4, T::Coat, 0xff7d8591, CHARCOAL, B::Trousers, CHARCOAL,
     SHOE_DARK, E::Scarf, 0xffc0463a, u"Gri palto, kırmızı atkı", u"Abrigo gris y bufanda roja"},
    {u"Lea", 0, H::Ponytail, DARK, S5, T::Hoodie, 0xff6aa84f, 0, B::Leggings, INK, SHOE_WHITE,
     E::NoExtra, 0, u"Yeşil kapüşonlu, siyah tayt", u"Sudadera verde con capucha y mallas negras"},
    {u"Paul", 0, H::Short, BLONDE, S1, T::Shirt, 0xff6c8fb3, 0, B::Trousers, BEIGE, SHOE_BROWN,
     E::NoExtra, 0, u"Kot gömlek, bej pantolon", u"Camisa vaquera y pantalón beis"},

    {u"Elif", 10, H::Pigtails, DARK, S2, T::Dungarees, DENIM, 0xffe9a0b4, B::Jeans, DENIM, SHOE_RED,
     E::NoExtra, 0, u"Pembe tişört, kot salopet",
     u"Dos coletas castañas, camiseta rosa y peto vaquero"},
    {u"Can", 10, H::Short, BLACK, S3, T::TShirt, 0xffe8843c, 0, B::Shorts, NAVY, SHOE_WHITE,
     E::NoExtra, 0, u"Turuncu tişört, lacivert şort",
     u"Pelo negro corto, camiseta naranja y pantalón corto azul marino"},
    {u"Maya", 11, H::Long, BLACK, S4, T::Dress, TEAL, 0, B::Skirt, TEAL, SHOE_WHITE, E::Headband,
     0xfff0c24b, u"Turkuaz elbise, sarı saç bandı",
     u"Melena negra con diadema amarilla y vestido turquesa"},
    {u"Arda", 11, H::Curly, BROWN, S2, T::Hoodie, 0xff4f7fb8, 0, B::Jeans, DENIM, SHOE_WHITE,
     E::NoExtra, 0, u"Mavi kapüşonlu, kot pantolon",
     u"Pelo castaño rizado, sudadera azul con capucha y vaqueros"},
    {u"Emma", 12, H::Ponytail, BLONDE, S1, T::Sweater, 0xffc8553d, 0, B::Skirt, DENIM, SHOE_DARK,
     E::NoExtra, 0, u"Kırmızı kazak, kot etek", u"Coleta rubia, jersey rojo y falda vaquera"},
    {u"Eren", 12, H::Cropped, BLACK, S4, T::TShirt, 0xff6aa84f, 0, B::Jeans, DENIM, SHOE_WHITE,
     E::Backpack, 0xffe8843c, u"Yeşil tişört, turuncu sırt çantası",
     u"Pelo negro muy corto, camiseta verde, vaqueros y mochila naranja"},
    {u"Lily", 13, H::Bob, AUBURN, S1, T::Cardigan, 0xfff0c24b, WHITE, B::Skirt, GREEN, SHOE_BROWN,
     E::NoExtra, 0, u"Sarı hırka, yeşil etek",
     u"Media melena pelirroja, rebeca amarilla y falda verde"},
    {u"Deniz", 13, H::SidePart, DARK, S3, T::Shirt, 0xff8fb8dc, 0, B::Shorts, BEIGE, SHOE_BROWN,
     E::NoExtra, 0, u"Açık mavi gömlek, bej şort",
     u"Pelo castaño con raya, camisa azul claro y bermudas beis"},
    {u"Nina", 14, H::Braids, BLACK, S6, T::Hoodie, 0xff8a6bb8, 0, B::Leggings, 0xff7d8591,
     SHOE_WHITE, E::NoExtra, 0, u"Mor kapüşonlu, gri tayt",
     u"Trenzas negras, sudadera morada con capucha y mallas grises"},
    {u"Owen", 14, H::Wavy, BLONDE, S1, T::Jacket, GREEN, WHITE, B::Jeans, DENIM, SHOE_DARK,
     E::NoExtra, 0, u"Yeşil mont, kot pantolon",
     u"Pelo rubio despeinado, cazadora verde y vaqueros"},
    {u"Alice", 15, H::Long, BROWN, S2, T::Jacket, 0xff6c8fb3, WHITE, B::Skirt, INK, SHOE_DARK,
     E::NoExtra, 0, u"Kot ceket, siyah etek",
     u"Pelo largo castaño claro, chaqueta vaquera, camiseta blanca y falda negra"},
    {u"Emir", 15, H::Short, BLACK, S3, T::Hoodie, 0xff8a8d91, 0, B::Trousers, INK, SHOE_WHITE,
     E::NoExtra, 0, u"Gri kapüşonlu, siyah pantolon",
     u"Pelo negro corto, sudadera gris con capucha y pantalón negro"},
    {u"Sena", 10, H::Bun, BLACK, S3, T::TShirt, WHITE, 0, B::Skirt, 0xffc0463a, SHOE_DARK,
     E::NoExtra, 0, u"Beyaz tişört, kırmızı etek", u"Moño negro, camiseta blanca y falda roja"},
    {u"Finn", 10, H::Curly, RED, S1, T::Sweater, GREEN, 0, B::Shorts, BROWN_CLOTH, SHOE_BROWN,
     E::NoExtra, 0, u"Yeşil kazak, kahverengi şort",
     u"Pelo pelirrojo rizado, jersey verde y pantalón corto marrón"},
    {u"Lucy", 11, H::Pigtails, BLONDE, S1, T::Dungarees, 0xfff0c24b, 0xff6c9fd4, B::Trousers,
     0xfff0c24b, SHOE_RED, E::NoExtra, 0, u"Sarı salopet, mavi tişört",
     u"Dos coletas rubias, camiseta azul y peto amarillo"},
    {u"Liam", 11, H::Cropped, BLACK, S6, T::TShirt, 0xfff0c24b, 0, B::Jeans, DENIM, SHOE_WHITE,
     E::Cap, 0xff4f7fb8, u"Sarı tişört, mavi kep",
     u"Pelo negro muy corto, camiseta amarilla, vaqueros y gorra azul"},
    {u"Duru", 12, H::Long, DARK, S3, T::Sweater, TEAL, 0, B::Jeans, DENIM, SHOE_WHITE, E::Headband,
     CORAL, u"Turkuaz kazak, kot pantolon",
     u"Pelo largo castaño con cinta coral, jersey turquesa y vaqueros"},
    {u"Theo", 12, H::SidePart, BROWN, S2, T::Cardigan, 0xff4f7fb8, WHITE, B::Trousers, 0xff8a8d91,
     SHOE_DARK, E::Glasses, 0, u"Mavi hırka, gözlük",
     u"Pelo castaño con raya, gafas, rebeca azul y pantalón gris"},
    {u"Ivy", 14, H::Ponytail, BLACK, S5, T::Jacket, 0xffc0463a, INK, B::Leggings, INK, SHOE_WHITE,
     E::NoExtra, 0, u"Kırmızı mont, siyah tayt", u"Coleta negra, cazadora roja y mallas negras"},
    {u"Max", 15, H::Short, BROWN, S1, T::Coat, NAVY, WHITE, B::Jeans, DENIM, SHOE_DARK, E::Scarf,
     0xfff0c24b, u"Lacivert palto, sarı atkı",
     u"Pelo castaño claro, abrigo azul marino, bufanda amarilla y vaqueros"},
};

// Expands the rows in index order and appends each one, so the position in the returned list
// equals the id. look() depends on that when it indexes the list directly.
QList<AvatarLook> build()
{
    QList<AvatarLook> looks;
    // The bound is the same constant that sizes ROWS. An initialiser with too few rows would still
    // compile and leave zeroed rows at the end, with empty names, so COUNT and the number of rows
    // must be changed together.
    for (int id = 0; id < AvatarLooks::COUNT; ++id) {
        const Row &r = ROWS[id];
        AvatarLook l;
        l.id = id;
        // Without a length argument fromUtf16 reads up to the terminating zero, which each u""
        // literal carries.
        l.name = QString::fromUtf16(r.name);
        // Parity is the only source of the sex: id 6 (Mila) is female, id 7 (Leo) male.
        l.female = id % 2 == 0;
        // The boundary 20 has to agree with Avatars::BAND, which the catalog uses to choose
        // between the adult and the youth band; changing one alone would give youths adult titles
        // or the reverse.
        l.youth = id >= 20;
        l.age = r.age;
        l.hair = r.hair;
        l.hair_color = r.hair_color;
        l.skin = r.skin;
        l.top = r.top;
        l.top_color = r.top_color;
        // Zero can serve as the "no layer" mark because the colours in use have a full alpha byte,
        // and even opaque black, 0xff000000, is not zero. Ada (TEAL, 0) gets TEAL for both, while
        // Alex (NAVY, WHITE) keeps WHITE underneath.
        l.under_color = r.under_color ? r.under_color : r.top_color;
        l.bottom = r.bottom;
        l.bottom_color = r.bottom_color;
        l.shoe_color = r.shoe_color;
        // Copied as a bit set; AvatarLook::has() tests single bits of it.
        l.extras = r.extras;
        l.extra_color = r.extra_color;
        l.outfit_tr = QString::fromUtf16(r.tr);
        l.outfit_es = QString::fromUtf16(r.es);
        looks.append(l);
    }
    return looks;
}

} // namespace

// Returns a reference to the one shared list, so repeated calls copy nothing, and the reference
// stays valid until the program's static objects are destroyed.
const QList<AvatarLook> &AvatarLooks::all()
{
    // A function-local static is built on first use, and C++ guarantees that this happens once
    // even when several threads arrive together. It also avoids depending on the order in which
    // other files' globals are initialised.
    static const QList<AvatarLook> looks = build();
    return looks;
}

// Accepts an id outside the table and answers with the nearest end instead of failing: -3 gives
// Ada (0) and 99 gives Max (39). A caller that must tell a bad id from a good one has to check it
// beforehand.
const AvatarLook &AvatarLooks::look(int id)
{
    // The clamped index always exists because build() appends exactly COUNT looks. Indexing a
    // const list returns a reference to the stored element and makes no copy.
    return all()[std::clamp(id, 0, COUNT - 1)];
}

// Picks the text by language, then adds the age for a youth. Id 20 in "tr" gives "10 yaş · Pembe
// tişört, kot salopet"; id 0 gives its outfit text alone.
QString AvatarLooks::outfit_title(int id, const QString &language)
{
    const AvatarLook &l = look(id);
    // An exact, case-sensitive match: "TR" or "tr_TR" falls through to Spanish.
    const bool tr = language == u"tr";
    // A copy, so adding the age below leaves the shared table untouched.
    QString text = tr ? l.outfit_tr : l.outfit_es;
    if (l.youth) {
        // Despite its name this goes between the age and the outfit; the leading space separates
        // it from the number.
        const QString prefix = tr ? QStringLiteral(" yaş · ") : QStringLiteral(" años · ");
        text = QString::number(l.age) + prefix + text;
    }
    return text;
}
