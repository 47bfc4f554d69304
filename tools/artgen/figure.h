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

// The work clothes a keeper wears over its look. A `top` replaces the look's own top (a
// uniform jacket, a chef's jacket, a work coat); the rest is worn over whatever is underneath.
struct Dress {
    enum class Top { Own, Uniform, Chef, WorkCoat, Shirt };
    enum class Over { None, Waistcoat, Vest };
    enum class Hat { None, Toque, PeakCap, SunHat };
    bool apron = false;
    QColor apron_color;
    Top top = Top::Own;
    QColor top_color;  // the uniform's or coat's colour; the shirt's for Top::Shirt
    QColor trim_color; // the uniform's piping and buttons
    Over over = Over::None;
    QColor over_color; // the waistcoat or vest
    Hat hat = Hat::None;
    QColor hat_color;
    bool badge = false; // a name badge on the chest
    bool lanyard = false;
    bool bow_tie = false;
    QColor tie_color;
    bool tape = false; // a tailor's tape measure round the neck
    // What the keeper holds in the hand nearest the viewer, a thing of the trade.
    enum class Held {
        None,
        Loaf,
        Bouquet,
        Book,
        Cup,
        Letter,
        Apple,
        Ticket,
        Wrench,
        Key,
        Leaflet,
        Clipboard,
        Scissors,
        WateringCan,
        Magnifier,
        Chocolates,
        Spoon
    };
    Held held = Held::None;
};

// Direction 0 faces the viewer, 1 away, 2 left, 3 right. `build` widens (over 1) or narrows the
// shoulders, hips and limbs against the usual figure, for people of other builds.
void paint(QPainter &p, const QRectF &frame, const AvatarLook &look, int direction, Pose pose,
           const Dress &dress = {}, double build = 1.0);

// The walk-cycle pose of a pose name: "idle", "0", "1" for adults, "idle", "0"–"3" for the young.
Pose pose_for(const QString &name, bool youth);

} // namespace Figure
