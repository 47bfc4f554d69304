/*
 * Keeps the built-in quest data: objects to examine, bus routes, choice boards and three fixed
 * quests. Objects and routes are written as rows of UTF-16 literals and turned into lists of
 * QString records on first use, while board texts are converted at each call. Those lists don't
 * change afterwards, so the pointers from object(), route() and chapter_one_quest() stay valid.
 * choice_ids() brings the tables together and picks the one that supplies a quest's choices.
 */
#include "discovery_tables.h"

namespace {

// Raw form of one object, converted by objects(). An object is identified by venue and id
// together.
struct ObjectRow {
    const char16_t *venue;
    const char16_t *id;
    QRect rect;
    const char16_t *shows;
};

// Examinable objects by venue; rectangles are x, y, width, height in the interior view.
const ObjectRow OBJECT_ROWS[] = {
    {u"market", u"red_apples", {32, 420, 90, 65}, u"red apples"},
    {u"market", u"green_apples", {112, 384, 95, 42}, u"green apples"},
    {u"market", u"bread", {1440, 420, 145, 145}, u"bread"},
    {u"cafe", u"croissant", {430, 238, 78, 43}, u"croissant"},
    {u"cafe", u"cream_cake", {540, 240, 58, 35}, u"cream cake"},
    {u"cafe", u"chocolate_cake", {626, 266, 78, 30}, u"chocolate cake"},
    {u"bakery", u"six_rolls", {20, 495, 210, 200}, u"six rolls"},
    {u"bakery", u"two_croissants", {255, 480, 255, 200}, u"two croissants"},
    {u"bakery", u"muffins", {545, 490, 225, 180}, u"blueberry muffins"},
    {u"bookshop", u"blue_map", {25, 390, 210, 200}, u"blue street map"},
    {u"bookshop", u"green_guide", {280, 465, 145, 185}, u"green guide book"},
    {u"bookshop", u"red_novel", {455, 460, 120, 160}, u"red novel"},
    {u"florist", u"five_tulips", {15, 395, 200, 260}, u"five yellow tulips"},
    {u"florist", u"red_roses", {210, 415, 155, 240}, u"red roses"},
    {u"florist", u"white_daisies", {375, 470, 150, 205}, u"white daisies"},
    {u"museum", u"brass_compass", {30, 425, 220, 245}, u"brass compass"},
    {u"museum", u"oak_leaf", {270, 410, 170, 225}, u"drawing of an oak leaf"},
    {u"museum", u"ceramic_vase", {465, 500, 125, 140}, u"ceramic vase"},
    {u"postoffice", u"garden_postcard", {30, 420, 300, 210}, u"garden postcard"},
    {u"postoffice", u"red_envelope", {345, 460, 145, 130}, u"red envelope"},
    {u"postoffice", u"padded_parcel", {505, 445, 180, 120}, u"padded parcel"},
    {u"cycle", u"blue_helmet", {90, 405, 165, 115}, u"blue helmet"},
    {u"cycle", u"red_helmet", {260, 390, 125, 105}, u"red helmet"},
    {u"cycle", u"green_cycle_map", {390, 375, 180, 90}, u"green cycle-lane map"},
    {u"glasshouse", u"palm_leaf", {835, 115, 150, 140}, u"long green palm leaves"},
    {u"glasshouse", u"garden_rose", {510, 375, 155, 80}, u"red roses"},
    {u"lily_pond", u"swimming_ducks", {1420, 455, 110, 45}, u"swimming ducks"},
    {u"lily_pond", u"water_lilies", {1170, 495, 100, 50}, u"water lilies"},
    {u"clothes", u"blue_scarf", {5, 298, 125, 95}, u"blue scarf"},
    {u"clothes", u"red_scarf", {155, 285, 100, 90}, u"red scarf"},
    {u"clothes", u"striped_scarf", {270, 282, 105, 88}, u"striped scarf"},
    {u"hillcrest_library", u"local_history_guide", {15, 280, 150, 170}, u"local history guide"},
    {u"hillcrest_library", u"library_leaflet", {715, 292, 85, 80}, u"library leaflet"},
    {u"hillcrest_library", u"library_clock", {970, 20, 130, 130}, u"wall clock"},
    {u"southbank_books", u"sb_blue_bridge", {40, 145, 180, 200}, u"blue bridge postcard"},
    {u"southbank_books", u"sb_red_bus", {40, 365, 190, 180}, u"red bus postcard"},
    {u"southbank_books", u"sb_green_park", {50, 580, 190, 170}, u"green park postcard"},
    {u"shambles_chocolate",
     u"yk_blue_star",
     {45, 110, 205, 125},
     u"cream box, blue ribbon, star label"},
    {u"shambles_chocolate",
     u"yk_red_star",
     {45, 275, 205, 140},
     u"cream box, red ribbon, star label"},
    {u"shambles_chocolate",
     u"yk_blue_round",
     {45, 435, 205, 145},
     u"cream box, blue ribbon, round label"},
    {u"shambles_tailor", u"yk_checked", {65, 105, 110, 90}, u"green chequered scarf"},
    {u"shambles_tailor", u"yk_striped", {60, 220, 120, 170}, u"blue striped scarf"},
    {u"shambles_tailor", u"yk_plain", {65, 420, 120, 165}, u"plain green scarf"},
    {u"shambles_antiques", u"yk_brass", {75, 100, 90, 155}, u"small brass key"},
    {u"shambles_antiques", u"yk_spoon", {85, 325, 80, 165}, u"silver spoon"},
    {u"shambles_antiques", u"yk_notebook", {60, 560, 145, 200}, u"red notebook"},
};

// The Spanish texts come before the Turkish ones. All five fields share a type, so a row with its
// columns swapped still compiles.
struct RouteRow {
    const char16_t *id;
    const char16_t *name_es;
    const char16_t *clue_es;
    const char16_t *name_tr;
    const char16_t *clue_tr;
};

// The order of these rows is the order in which routes() and choice_ids() give the routes.
const RouteRow ROUTE_ROWS[] = {
    {u"route_8", u"8 · Centro de la ciudad", u"Tiendas y ayuntamiento", u"8 · Şehir merkezi",
     u"Dükkânlar ve belediye"},
    {u"route_12", u"12 · Çınar Parkı", u"Árboles, flores y un lago", u"12 · Çınar Parkı",
     u"Ağaçlar, çiçekler ve bir göl"},
    {u"route_21", u"21 · Estación de tren", u"Trenes y andenes", u"21 · Tren istasyonu",
     u"Trenler ve peronlar"},
};

// board_entries() reads all three slots, so each row must fill them: a shorter row compiles but
// leaves a null pointer in the last one.
struct BoardRow {
    const char16_t *quest;
    const char16_t *entries[3];
};

// Choice boards: the quest and its three entry ids in button order.
const BoardRow BOARD_ROWS[] = {
    {u"yk_owner", {u"yk_oliver", u"yk_emily", u"yk_daisy"}},
    {u"sb_finish", {u"finish_2030", u"finish_2045", u"finish_2115"}},
    {u"sb_budget", {u"budget_7_2", u"budget_10_2", u"budget_7_5"}},
    {u"sb_departure", {u"leave_1830", u"leave_1840", u"leave_1820"}},
    {u"hillcrest_breakfast", {u"breakfast_0830", u"breakfast_0930", u"breakfast_0630"}},
    {u"hillcrest_collect", {u"collection_1730", u"collection_1630", u"collection_1800"}},
    {u"harbour_lunch", {u"soup_water_8", u"sandwich_juice_11", u"soup_juice_9"}},
    {u"harbour_weather", {u"covered_1100", u"open_1000", u"covered_today"}},
    {u"garden_meeting", {u"garden_1315_4", u"garden_1345_4", u"centre_1315_7"}},
    {u"museum_platform", {u"museum_1030_2", u"museum_1130_1", u"seaside_1030_3"}},
};

// Copies the literal up to its terminating zero, so the QString doesn't depend on the row.
QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

} // namespace

const QList<DiscoveryObject> &DiscoveryTables::objects()
{
    // The lambda fills a local list once, on the first call, and the result is const from then on.
    // This keeps the addresses that object() returns stable.
    static const QList<DiscoveryObject> table = [] {
        QList<DiscoveryObject> out;
        for (const ObjectRow &row : OBJECT_ROWS)
            out.append({text(row.venue), text(row.id), row.rect, text(row.shows)});
        return out;
    }();
    return table;
}

// Returns copies in table order. A venue without objects gives an empty list.
QList<DiscoveryObject> DiscoveryTables::objects_for(const QString &venue)
{
    QList<DiscoveryObject> out;
    for (const DiscoveryObject &o : objects())
        if (o.venue == venue)
            out.append(o);
    return out;
}

// Both parts have to match: "red_roses" is found for "florist", but asking for it with "market"
// gives nullptr.
const DiscoveryObject *DiscoveryTables::object(const QString &venue, const QString &id)
{
    for (const DiscoveryObject &o : objects())
        if (o.venue == venue && o.id == id)
            return &o;
    return nullptr;
}

// Lists each venue once, in the order of its first row. Without the contains() test "market" would
// appear three times, once for each of its objects.
QStringList DiscoveryTables::object_venues()
{
    QStringList out;
    for (const DiscoveryObject &o : objects())
        if (!out.contains(o.venue))
            out.append(o.venue);
    return out;
}

const QList<BusRoute> &DiscoveryTables::routes()
{
    static const QList<BusRoute> table = [] {
        QList<BusRoute> out;
        // The values are matched to BusRoute by position, and all five are strings, so the order
        // here must be kept in step with that type.
        for (const RouteRow &row : ROUTE_ROWS)
            out.append({text(row.id), text(row.name_es), text(row.clue_es), text(row.name_tr),
                        text(row.clue_tr)});
        return out;
    }();
    return table;
}

const BusRoute *DiscoveryTables::route(const QString &id)
{
    for (const BusRoute &r : routes())
        if (r.id == id)
            return &r;
    return nullptr;
}

// The same id stands in a row of chapter_one_quests(), and Discovery::delivery() compares against
// it, so a change has to reach both.
QString DiscoveryTables::route_quest()
{
    return QStringLiteral("park");
}
QString DiscoveryTables::route_venue()
{
    return QStringLiteral("bus");
}

QStringList DiscoveryTables::board_quests()
{
    QStringList out;
    for (const BoardRow &row : BOARD_ROWS)
        out.append(text(row.quest));
    return out;
}

// Every board has three entries, so an empty list can only mean that the quest has no board.
bool DiscoveryTables::has_board(const QString &quest)
{
    return !board_entries(quest).isEmpty();
}

// For "sb_budget" this gives budget_7_2, budget_10_2 and budget_7_5, in that order. A quest
// without a row gives an empty list.
QStringList DiscoveryTables::board_entries(const QString &quest)
{
    for (const BoardRow &row : BOARD_ROWS) {
        if (quest == text(row.quest)) {
            QStringList out;
            for (const char16_t *entry : row.entries)
                out.append(text(entry));
            return out;
        }
    }
    return {};
}

// The ids here refer to the other tables: "red_apples" and "chocolate_cake" are rows of
// OBJECT_ROWS, and "route_12" is a row of ROUTE_ROWS. Renaming one there means renaming it here.
const QList<FixedQuest> &DiscoveryTables::chapter_one_quests()
{
    static const QList<FixedQuest> table = {
        {QStringLiteral("apples"), QStringLiteral("salon"), QStringLiteral("market"),
         QStringLiteral("red_apples"), QStringLiteral("salon"), 15},
        {QStringLiteral("cake"), QStringLiteral("market"), QStringLiteral("cafe"),
         QStringLiteral("chocolate_cake"), QStringLiteral("cafe"), 15},
        {QStringLiteral("park"), QStringLiteral("cafe"), QStringLiteral("bus"),
         QStringLiteral("route_12"), QStringLiteral("bus"), 20},
    };
    return table;
}

// Knows just the three quests above; an id such as "museum_platform" gives nullptr, so callers
// must check the result.
const FixedQuest *DiscoveryTables::chapter_one_quest(const QString &id)
{
    for (const FixedQuest &q : chapter_one_quests())
        if (q.id == id)
            return &q;
    return nullptr;
}

// Tries the sources in a fixed order. "museum_platform" gets its board entries whatever the target
// is, "park" at "bus" gets the three routes, and "apples" at "market" gets red_apples,
// green_apples and bread.
QStringList DiscoveryTables::choice_ids(const QString &quest, const QString &target)
{
    if (has_board(quest))
        return board_entries(quest);
    QStringList out;
    // Needs its own branch because OBJECT_ROWS has no rows for "bus", so the object lookup below
    // would return nothing. With another target the quest falls through to that venue's objects.
    if (quest == route_quest() && target == route_venue()) {
        for (const BusRoute &r : routes())
            out.append(r.id);
        return out;
    }
    for (const DiscoveryObject &o : objects_for(target))
        out.append(o.id);
    return out;
}
