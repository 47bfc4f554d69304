#pragma once

#include "content/avatar_looks.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

// One standing or walking figure, painted from a look into a frame whose bottom centre is the
// feet. Frames are FRAME_W × FRAME_H; the figure fills the frame from head to shoes, so the town
// may scale a frame to any height without distortion.
namespace Figure {

constexpr int FRAME_W = 180;
constexpr int FRAME_H = 360;

// The moment of the walk cycle: `stride` −1 … 1 spreads the legs (+1: the near leg forward),
// `lift` −1 … 1 raises one foot at the passing moment (+1: the near foot).
struct Pose {
    double stride = 0;
    double lift = 0;
};

// Extra clothes a keeper wears over its look.
struct Dress {
    bool apron = false;
    QColor apron_color;
};

// Direction 0 faces the viewer, 1 away, 2 left, 3 right.
void paint(QPainter &p, const QRectF &frame, const AvatarLook &look, int direction, Pose pose,
           const Dress &dress = {});

// The walk-cycle pose of a pose name: "idle", "0", "1" for adults, "idle", "0"–"3" for the young.
Pose pose_for(const QString &name, bool youth);

} // namespace Figure
