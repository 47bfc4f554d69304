// The forty avatar images with their region table, and the chapter-one keepers' character sheets.

#include "figure.h"
#include "jobs.h"
#include "paint_kit.h"

#include "content/avatar_looks.h"
#include "content/avatars.h"
#include "content/content.h"
#include "content/keeper_looks.h"
#include "town/town_art.h"
#include "town/town_map.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace Jobs {

namespace {

using Figure::FRAME_H;
using Figure::FRAME_W;

// The order of this list is the column order in the avatar image, and each name becomes the second
// half of a region key. Ids from Avatars::BAND upwards get four walking frames and an image five
// frames wide; lower ids get two and an image three frames wide. The idle pose has to stay first,
// as paint_keeper relies on standing frames being in column 0.
QStringList poses_for(int id)
{
    if (id >= Avatars::BAND)
        return {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1"),
                QStringLiteral("2"), QStringLiteral("3")};
    return {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1")};
}

// The order is x, y, width, height in pixels. Only the corner varies, because all cells on these
// sheets have the same size.
QJsonArray region(int x, int y)
{
    return QJsonArray{x, y, FRAME_W, FRAME_H};
}

// One avatar image: a row per direction, a column per pose. A pose the town draws mirrored is
// painted facing right, so that flipped it faces left.
QJsonObject paint_avatar(int id, QImage &out)
{
    const AvatarLook &look = AvatarLooks::look(id);
    const QStringList poses = poses_for(id);
    out = Kit::canvas(FRAME_W * int(poses.size()), FRAME_H * 4);
    QPainter p(&out);
    Kit::begin(p);
    QJsonObject table;
    for (int dir = 0; dir < 4; ++dir) {
        for (int col = 0; col < poses.size(); ++col) {
            // Direction and pose make the key, so row 2 with the idle pose gives "2_idle".
            const QString key = QString::number(dir) + u'_' + poses[col];
            // Only the figure turns; the row and the key keep the direction asked for. If "2_1" is
            // mirrored, the figure is painted as direction 3 but still lands in row 2, and its
            // region starts at y = 2 * FRAME_H. Moving it to row 3 would overwrite that row's own
            // frame.
            const int painted_dir = Avatars::mirrored(id, key) ? 3 : dir;
            const QRectF frame(col * FRAME_W, dir * FRAME_H, FRAME_W, FRAME_H);
            Figure::paint(p, frame, look, painted_dir, Figure::pose_for(poses[col], look.youth));
            table.insert(key, region(col * FRAME_W, dir * FRAME_H));
        }
    }
    return table;
}

// The two chapter-one keepers: identity 2 (the café's and the salon's keeper) and identity 3
// (the greengrocer's and the bus stop's), in work clothes with aprons.
AvatarLook keeper_look(int identity)
{
    AvatarLook l;
    l.id = identity;
    l.youth = false;
    if (identity == 2) {
        l.female = true;
        l.hair = AvatarLook::Hair::Bun;
        l.hair_color = 0xff5a3524;
        l.skin = 0xffe2b48e;
        l.top = AvatarLook::Top::Blouse;
        l.top_color = 0xfff1e6d2;
        // Copied from the top colour, so it has to come after that assignment.
        l.under_color = l.top_color;
        l.bottom = AvatarLook::Bottom::Trousers;
        l.bottom_color = 0xff5b4a42;
        l.shoe_color = 0xff3a3430;
        l.extras = AvatarLook::NoExtra;
    } else {
        // Any identity other than 2 ends up here; the character sheets job passes just 2 and 3.
        l.female = false;
        l.hair = AvatarLook::Hair::Short;
        l.hair_color = 0xff3b2b25;
        l.skin = 0xffd19c72;
        l.top = AvatarLook::Top::Shirt;
        l.top_color = 0xffb8d0e6;
        l.under_color = l.top_color;
        l.bottom = AvatarLook::Bottom::Trousers;
        l.bottom_color = 0xff4a4f57;
        l.shoe_color = 0xff3a3430;
        l.extras = AvatarLook::Beard;
    }
    return l;
}

// Splits the identities as keeper_look does: teal apron for 2, green for the rest. The other
// fields keep the defaults of Figure::Dress.
Figure::Dress keeper_dress(int identity)
{
    Figure::Dress d;
    d.apron = true;
    d.apron_color = identity == 2 ? QColor(0x3f, 0x8f, 0x8b) : QColor(0x5b, 0x8c, 0x5a);
    return d;
}

using D = Figure::Dress;

// Like uniform and over, this returns a plain value that keeper_dress_for can extend with a badge,
// a lanyard or another top before handing it on. With one argument the keeper gets an apron and no
// hat.
D apron(QColor c, D::Hat hat = D::Hat::None, QColor hat_color = {})
{
    D d;
    d.apron = true;
    d.apron_color = c;
    d.hat = hat;
    d.hat_color = hat_color;
    return d;
}

// The badge is part of every uniform, so callers don't set it again; the hat is there only when
// asked for.
D uniform(QColor c, QColor trim, D::Hat hat = D::Hat::None, QColor hat_color = {})
{
    D d;
    d.top = D::Top::Uniform;
    d.top_color = c;
    d.trim_color = trim;
    d.hat = hat;
    d.hat_color = hat_color;
    d.badge = true;
    return d;
}

// Dresses the keeper in a vest or waistcoat over whatever top the look has, unless a shirt colour
// is given too.
D over(D::Over kind, QColor c, QColor shirt = {})
{
    D d;
    d.over = kind;
    d.over_color = c;
    // A default-constructed QColor is invalid, which tells "no shirt given" apart from black. The
    // salon passes none, so its keeper's top is left alone; the clothes shop passes white and gets
    // a white shirt under the waistcoat.
    if (shirt.isValid()) {
        d.top = D::Top::Shirt;
        d.top_color = shirt;
    }
    return d;
}

// The work clothes of each venue's keeper.
D keeper_dress_for(const QString &venue)
{
    // The tests below run from top to bottom and the first match returns, so a venue gets one
    // outfit. The ids are compared as exact text, apart from the "_stop" ending.
    const QColor white(0xf4, 0xf0, 0xe8), gold(0xd6, 0xa8, 0x4a);
    if (venue == u"market")
        return apron(QColor(0x5b, 0x8c, 0x5a));
    if (venue == u"cafe") {
        D d = apron(QColor(0x3f, 0x2f, 0x2a));
        d.badge = true;
        return d;
    }
    if (venue == u"salon")
        return over(D::Over::Vest, QColor(0xc8, 0x6b, 0x98));
    // The ending covers any stop by its id, so a new venue named like "x_stop" gets this uniform
    // without a line of its own. held_for has no such rule and needs an entry for it.
    if (venue == u"bus" || venue == u"station" || venue.endsWith(u"_stop"))
        return uniform(QColor(0x2f, 0x55, 0x9a), gold, D::Hat::PeakCap, QColor(0x2f, 0x55, 0x9a));
    if (venue == u"bakery" || venue == u"shambles_chocolate") {
        // Both venues share the white toque and differ in two colours: the bakery has a white
        // apron over a pale yellow shirt, the chocolate shop a brown apron over a white one.
        D d = apron(venue == u"bakery" ? white : QColor(0x78, 0x3f, 0x04), D::Hat::Toque, white);
        d.top = D::Top::Shirt;
        d.top_color = venue == u"bakery" ? QColor(0xe9, 0xd4, 0x9a) : white;
        return d;
    }
    if (venue == u"harbour_diner") {
        // Built by hand, since none of the three helpers sets a chef's top.
        D d;
        d.top = D::Top::Chef;
        d.top_color = white;
        d.trim_color = QColor(0x3c, 0x60, 0x88);
        d.hat = D::Hat::Toque;
        d.hat_color = white;
        return d;
    }
    if (venue == u"postoffice")
        return uniform(QColor(0x2a, 0x3a, 0x5e), QColor(0xe6, 0xb4, 0x22), D::Hat::PeakCap,
                       QColor(0x2a, 0x3a, 0x5e));
    if (venue == u"harbour_office")
        return uniform(QColor(0x24, 0x34, 0x52), gold, D::Hat::PeakCap, white);
    if (venue == u"picnic_lawn")
        return uniform(QColor(0x4f, 0x6a, 0x3a), gold, D::Hat::PeakCap, QColor(0x4f, 0x6a, 0x3a));
    // The same green as the market's apron; what tells these two outfits apart is the held thing,
    // a bouquet here and an apple there.
    if (venue == u"florist")
        return apron(QColor(0x5b, 0x8c, 0x5a));
    if (venue == u"glasshouse")
        return apron(QColor(0x8a, 0x6a, 0x4a), D::Hat::SunHat, QColor(0xe9, 0xd4, 0x9a));
    if (venue == u"garden_guide") {
        D d = over(D::Over::Vest, QColor(0x6a, 0xa8, 0x4f));
        d.hat = D::Hat::SunHat;
        d.hat_color = QColor(0xe9, 0xd4, 0x9a);
        d.badge = true;
        return d;
    }
    if (venue == u"lily_pond")
        return over(D::Over::Vest, QColor(0xb8, 0xa8, 0x7a));
    if (venue == u"cycle")
        return apron(QColor(0x3a, 0x5a, 0x5a));
    if (venue == u"hillcrest_repair") {
        D d;
        d.top = D::Top::WorkCoat;
        d.top_color = QColor(0x7d, 0x85, 0x91);
        d.badge = true;
        return d;
    }
    if (venue == u"bookshop" || venue == u"southbank_books")
        return apron(venue == u"bookshop" ? QColor(0x3a, 0x5a, 0x7a) : QColor(0x8a, 0x5a, 0x3c));
    if (venue == u"museum" || venue == u"southbank_info") {
        D d = uniform(venue == u"museum" ? QColor(0x5a, 0x4a, 0x8a) : QColor(0x0b, 0x53, 0x94),
                      white);
        d.lanyard = true;
        d.tie_color = QColor(0xd2, 0x44, 0x3e);
        return d;
    }
    if (venue == u"hillcrest_hotel")
        return uniform(QColor(0x8a, 0x3a, 0x4a), gold);
    if (venue == u"hillcrest_library") {
        D d = over(D::Over::Waistcoat, QColor(0x67, 0x4e, 0xa7), QColor(0xf4, 0xf0, 0xe8));
        d.lanyard = true;
        return d;
    }
    if (venue == u"clothes") {
        D d = over(D::Over::Waistcoat, QColor(0xa6, 0x4d, 0x79), white);
        d.badge = true;
        return d;
    }
    if (venue == u"southbank_theatre") {
        D d = over(D::Over::Waistcoat, QColor(0x99, 0x22, 0x22), white);
        d.bow_tie = true;
        d.tie_color = Kit::INK;
        return d;
    }
    if (venue == u"shambles_tailor") {
        D d = over(D::Over::Waistcoat, QColor(0x20, 0x24, 0x4d), white);
        d.tape = true;
        return d;
    }
    if (venue == u"shambles_antiques") {
        D d = over(D::Over::Waistcoat, QColor(0x7a, 0x5a, 0x3a), QColor(0xe9, 0xdc, 0xc4));
        d.bow_tie = true;
        d.tie_color = QColor(0x7a, 0x2e, 0x3a);
        return d;
    }
    // An id without a branch gets the default dress. paint_keeper still adds the held thing to it.
    return {};
}

// What each keeper holds: a thing of the trade, where one fits in a hand.
Figure::Dress::Held held_for(const QString &venue)
{
    using H = Figure::Dress::Held;
    // Built once, on the first call, and only read afterwards. C++ makes that first initialisation
    // safe even when several threads arrive together.
    static const QHash<QString, H> HELD = {
        {QStringLiteral("market"), H::Apple},
        {QStringLiteral("cafe"), H::Cup},
        {QStringLiteral("salon"), H::Scissors},
        {QStringLiteral("bus"), H::Ticket},
        {QStringLiteral("bakery"), H::Loaf},
        {QStringLiteral("bookshop"), H::Book},
        {QStringLiteral("florist"), H::Bouquet},
        {QStringLiteral("station"), H::Ticket},
        {QStringLiteral("museum"), H::Leaflet},
        {QStringLiteral("postoffice"), H::Letter},
        {QStringLiteral("cycle"), H::Wrench},
        {QStringLiteral("garden_guide"), H::Leaflet},
        {QStringLiteral("glasshouse"), H::WateringCan},
        {QStringLiteral("lily_pond"), H::Clipboard},
        {QStringLiteral("harbour_office"), H::Clipboard},
        {QStringLiteral("harbour_diner"), H::Spoon},
        {QStringLiteral("hillcrest_hotel"), H::Key},
        {QStringLiteral("hillcrest_library"), H::Book},
        {QStringLiteral("hillcrest_repair"), H::Wrench},
        {QStringLiteral("southbank_books"), H::Book},
        {QStringLiteral("southbank_info"), H::Leaflet},
        {QStringLiteral("southbank_theatre"), H::Ticket},
        {QStringLiteral("shambles_chocolate"), H::Chocolates},
        {QStringLiteral("shambles_antiques"), H::Magnifier},
    };
    // A venue without an entry, such as the tailor or the clothes shop, has empty hands.
    return HELD.value(venue, H::None);
}

// A keeper picture: the keeper's own standing frames, one per direction, where an adult
// avatar's image has its standing frames (the idle pose is the first column, never mirrored),
// in the venue's work clothes. Keepers stand still, so their walking frames are not needed.
QImage paint_keeper(const QString &venue)
{
    const KeeperLook &keeper = KeeperLooks::of(venue);
    QImage out = Kit::canvas(FRAME_W, FRAME_H * 4);
    QPainter p(&out);
    Kit::begin(p);
    D dress = keeper_dress_for(venue);
    // Set after the clothes, because keeper_dress_for returns a whole new Dress and would wipe an
    // earlier value.
    dress.held = held_for(venue);
    // The empty braces are the default pose, used for standing. The direction goes in unchanged,
    // without the mirroring test of paint_avatar, and row 3 starts at y = 3 * FRAME_H just as on
    // an avatar image.
    for (int dir = 0; dir < 4; ++dir)
        Figure::paint(p, QRectF(0, dir * FRAME_H, FRAME_W, FRAME_H), keeper.look, dir, {}, dress,
                      keeper.build);
    return out;
}

} // namespace

// Nothing is painted here: each job paints and saves one picture when it is run.
void add_keeper_jobs(std::vector<Job> &jobs)
{
    for (int chapter = 1; chapter <= Content::CHAPTERS; ++chapter) {
        const QList<const Venue *> venues = TownMap::venues_of(chapter);
        // A chapter with more venues than TownMap::KEEPERS gets pictures for the first ones in
        // list order; one with fewer simply ends early.
        for (int i = 0; i < venues.size() && i < TownMap::KEEPERS; ++i) {
            const QString venue = venues[i]->id;
            const QString file = TownArt::keeper_file(venue);
            // The strings are captured by value, since the job runs after these loop variables are
            // gone.
            jobs.push_back({u"keeper " + file, [venue, file](const QString &out_dir) {
                                return save(paint_keeper(venue), out_dir, u"characters/" + file);
                            }});
        }
    }
}

// Queues one job per avatar and one more for the character sheets. The avatar jobs depend on each
// other through the shared table, so the full set has to run, once, for the region file to appear.
void add_avatar_jobs(std::vector<Job> &jobs)
{
    // The region table gathers every avatar's frames; each job adds its own entry.
    struct Shared {
        // Guards both the table and the counter below.
        QMutex mutex;
        QJsonObject table;
        // Avatar jobs still to finish; the one that brings it to zero writes the table.
        int remaining = Avatars::COUNT;
    };
    // Each job holds a share, which keeps the state alive after this function has returned.
    auto shared = std::make_shared<Shared>();
    for (int id = 0; id < Avatars::COUNT; ++id) {
        jobs.push_back(
            {QStringLiteral("avatar %1").arg(id), [id, shared](const QString &out_dir) {
                 QImage img;
                 // Painting and saving happen before the lock is taken, so jobs on different
                 // threads wait for each other only while merging their entries.
                 const QJsonObject frames = paint_avatar(id, img);
                 bool ok =
                     save(img, out_dir, QStringLiteral("avatars/") + TownArt::avatar_file(id));
                 QMutexLocker lock(&shared->mutex);
                 shared->table.insert(QString::number(id), frames);
                 // The last job to finish writes the file, whatever its id: with three jobs the
                 // counter would go 2, 1, 0. A failed image still counts down, or the table would
                 // never be written. The write stands before "&& ok" so that it happens even then,
                 // while the job still reports the failure.
                 if (--shared->remaining == 0)
                     ok = save_text(QJsonDocument(shared->table).toJson(QJsonDocument::Compact),
                                    out_dir, QStringLiteral("avatars/regions.json")) &&
                          ok;
                 return ok;
             }});
    }

    // One job paints all three sheets because they share a single region table.
    jobs.push_back(
        {QStringLiteral("character sheets"), [](const QString &out_dir) {
             // people.png: identity 2 walking; men.png: identity 3 walking; idle.png: both
             // standing.
             QImage people = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
             QImage men = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
             QImage idle = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
             QJsonObject table;
             for (int identity : {2, 3}) {
                 const AvatarLook look = keeper_look(identity);
                 const Figure::Dress dress = keeper_dress(identity);
                 // Each identity walks on a sheet of its own, while both stand on the idle sheet.
                 QImage &walk = identity == 2 ? people : men;
                 QPainter pw(&walk);
                 Kit::begin(pw);
                 // A QImage takes one active painter at a time. This one ends with the loop pass,
                 // so the next identity can open its own on the same sheet.
                 QPainter pi(&idle);
                 Kit::begin(pi);
                 // Identity 2 stands in column 0 and identity 3 in column 1.
                 const int idle_col = identity - 2;
                 for (int dir = 0; dir < 4; ++dir) {
                     for (int frame = 0; frame < 2; ++frame) {
                         Figure::paint(pw, QRectF(frame * FRAME_W, dir * FRAME_H, FRAME_W, FRAME_H),
                                       look, dir, Figure::pose_for(QString::number(frame), false),
                                       dress);
                         // The keys read identity, direction, frame. "2_1_0" and "3_1_0" hold the
                         // same rectangle on different sheets, and the table doesn't name the
                         // sheet, so a reader has to pick it from the identity.
                         table.insert(QStringLiteral("%1_%2_%3").arg(identity).arg(dir).arg(frame),
                                      region(frame * FRAME_W, dir * FRAME_H));
                     }
                     Figure::paint(pi, QRectF(idle_col * FRAME_W, dir * FRAME_H, FRAME_W, FRAME_H),
                                   look, dir, {}, dress);
                     // For example, "3_2_idle" starts at x = FRAME_W, y = 2 * FRAME_H on the idle
                     // sheet.
                     table.insert(QStringLiteral("%1_%2_idle").arg(identity).arg(dir),
                                  region(idle_col * FRAME_W, dir * FRAME_H));
                 }
             }
             // The chain stops at the first failure, so the region table is written only after all
             // three images are saved.
             return save(people, out_dir, QStringLiteral("characters/people.png")) &&
                    save(men, out_dir, QStringLiteral("characters/men.png")) &&
                    save(idle, out_dir, QStringLiteral("characters/idle.png")) &&
                    save_text(QJsonDocument(table).toJson(QJsonDocument::Compact), out_dir,
                              QStringLiteral("characters/regions.json"));
         }});
}

} // namespace Jobs
