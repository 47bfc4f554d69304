// The forty avatar images with their region table, and the chapter-one keepers' character sheets.

#include "figure.h"
#include "jobs.h"
#include "paint_kit.h"

#include "content/avatar_looks.h"
#include "content/avatars.h"
#include "town/town_art.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace Jobs {

namespace {

using Figure::FRAME_H;
using Figure::FRAME_W;

QStringList poses_for(int id)
{
    if (id >= Avatars::BAND)
        return {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    return {QStringLiteral("idle"), QStringLiteral("0"), QStringLiteral("1")};
}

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
            const QString key = QString::number(dir) + u'_' + poses[col];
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
        l.under_color = l.top_color;
        l.bottom = AvatarLook::Bottom::Trousers;
        l.bottom_color = 0xff5b4a42;
        l.shoe_color = 0xff3a3430;
        l.extras = AvatarLook::NoExtra;
    } else {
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

Figure::Dress keeper_dress(int identity)
{
    Figure::Dress d;
    d.apron = true;
    d.apron_color = identity == 2 ? QColor(0x3f, 0x8f, 0x8b) : QColor(0x5b, 0x8c, 0x5a);
    return d;
}

} // namespace

void add_avatar_jobs(std::vector<Job> &jobs)
{
    // The region table gathers every avatar's frames; each job adds its own entry.
    struct Shared {
        QMutex mutex;
        QJsonObject table;
        int remaining = Avatars::COUNT;
    };
    auto shared = std::make_shared<Shared>();
    for (int id = 0; id < Avatars::COUNT; ++id) {
        jobs.push_back({QStringLiteral("avatar %1").arg(id), [id, shared](const QString &out_dir) {
                            QImage img;
                            const QJsonObject frames = paint_avatar(id, img);
                            bool ok = save(img, out_dir, QStringLiteral("avatars/") + TownArt::avatar_file(id));
                            QMutexLocker lock(&shared->mutex);
                            shared->table.insert(QString::number(id), frames);
                            if (--shared->remaining == 0)
                                ok = save_text(QJsonDocument(shared->table).toJson(QJsonDocument::Compact), out_dir,
                                               QStringLiteral("avatars/regions.json"))
                                     && ok;
                            return ok;
                        }});
    }

    jobs.push_back({QStringLiteral("character sheets"), [](const QString &out_dir) {
                        // people.png: identity 2 walking; men.png: identity 3 walking; idle.png: both standing.
                        QImage people = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
                        QImage men = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
                        QImage idle = Kit::canvas(FRAME_W * 2, FRAME_H * 4);
                        QJsonObject table;
                        for (int identity : {2, 3}) {
                            const AvatarLook look = keeper_look(identity);
                            const Figure::Dress dress = keeper_dress(identity);
                            QImage &walk = identity == 2 ? people : men;
                            QPainter pw(&walk);
                            Kit::begin(pw);
                            QPainter pi(&idle);
                            Kit::begin(pi);
                            const int idle_col = identity - 2;
                            for (int dir = 0; dir < 4; ++dir) {
                                for (int frame = 0; frame < 2; ++frame) {
                                    Figure::paint(pw, QRectF(frame * FRAME_W, dir * FRAME_H, FRAME_W, FRAME_H), look, dir,
                                                  Figure::pose_for(QString::number(frame), false), dress);
                                    table.insert(QStringLiteral("%1_%2_%3").arg(identity).arg(dir).arg(frame),
                                                 region(frame * FRAME_W, dir * FRAME_H));
                                }
                                Figure::paint(pi, QRectF(idle_col * FRAME_W, dir * FRAME_H, FRAME_W, FRAME_H), look, dir, {}, dress);
                                table.insert(QStringLiteral("%1_%2_idle").arg(identity).arg(dir),
                                             region(idle_col * FRAME_W, dir * FRAME_H));
                            }
                        }
                        return save(people, out_dir, QStringLiteral("characters/people.png"))
                               && save(men, out_dir, QStringLiteral("characters/men.png"))
                               && save(idle, out_dir, QStringLiteral("characters/idle.png"))
                               && save_text(QJsonDocument(table).toJson(QJsonDocument::Compact), out_dir,
                                            QStringLiteral("characters/regions.json"));
                    }});
}

} // namespace Jobs
