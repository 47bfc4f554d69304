#include "street_bubbles.h"

#include "widgets/bubble.h"

#include <QGraphicsProxyWidget>
#include <QScrollArea>

#include <algorithm>

namespace {

// `value` within low … high; when the range is empty the upper bound wins, so that a bubble
// taller than its room still ends on the screen.
qreal bounded(qreal value, qreal low, qreal high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

QPointF StreetBubbles::walker_start(QPointF walker)
{
    return {bounded(walker.x() - 250, 24, 1076), 120};
}

QPointF StreetBubbles::player_start(QPointF p)
{
    return {p.x() < 700 ? bounded(p.x() + 80, 40, 1035) : bounded(p.x() - 610, 35, 1035), 410};
}

QPointF StreetBubbles::walker_bubble_at(QPointF walker, QPointF head, qreal height)
{
    return {bounded(walker.x() - 250, 24, 1076), bounded(head.y() - height - 28, 120, 500)};
}

qreal StreetBubbles::player_bubble_x(qreal walker_x, qreal player_x, qreal width)
{
    const qreal left = std::min(walker_x, player_x);
    const qreal right = std::max(walker_x, player_x);
    // A pair in the right part of the screen gets the bubble on its left, else on its right.
    if (left > 600)
        return bounded(left - width - 45, 24, 1046);
    return bounded(right + 50, 24, 1046);
}

qreal StreetBubbles::player_bubble_y(qreal walker_bottom, qreal head_y, qreal height)
{
    return bounded(std::max(walker_bottom + 16, head_y + 20), 410, 840 - height);
}

qreal StreetBubbles::player_side_x(qreal player_x, qreal width, bool right)
{
    return right ? player_x + 50 : player_x - width - 45;
}

void StreetBubbles::place(Bubble &walker_bubble, Bubble &player_bubble, QPointF w, QPointF head,
                          QPointF p, QPointF player_head)
{
    // The walker's bubble stands above both heads: a player standing above the walker would
    // otherwise have the bubble over the face.
    QPointF over = head;
    const qreal span_left = bounded(w.x() - 250, 24, 1076);
    if (player_head.x() > span_left - 40 &&
        player_head.x() < span_left + walker_bubble.width() + 40)
        over.setY(std::min(head.y(), player_head.y()));
    const QPointF walker_at = walker_bubble_at(w, over, walker_bubble.height());
    walker_bubble.move(walker_at.toPoint());
    walker_bubble.set_tip(head - walker_at.toPoint());

    const qreal y = player_bubble_y(walker_at.y() + walker_bubble.height(), player_head.y(),
                                    player_bubble.height());
    const auto tip_from = [&](qreal x) {
        const qreal tip_x = x > p.x() ? p.x() + 34 : p.x() - 34;
        return QPointF(tip_x, player_head.y()) - QPointF(x, y).toPoint();
    };
    qreal x = player_bubble_x(w.x(), p.x(), player_bubble.width());
    // Beside both people the bubble may stand too far from the player for its tail to reach,
    // with the walker in between; it then goes to the player's own side where that fits.
    if (Bubble::tail_for(player_bubble.size(), tip_from(x)).isEmpty()) {
        const qreal own = player_side_x(p.x(), player_bubble.width(), p.x() >= w.x());
        if (own >= 24 && own <= 1046 &&
            !Bubble::tail_for(player_bubble.size(), tip_from(own)).isEmpty())
            x = own;
    }
    player_bubble.move(QPointF(x, y).toPoint());
    player_bubble.set_tip(tip_from(x));

    // A tall player's bubble held above the bottom may reach up to the walker's bubble; the
    // walker's then rises, as far as its tail still reaches the head.
    const QRectF mine(QPointF(x, y), QSizeF(player_bubble.size()));
    const QRectF theirs(walker_at, QSizeF(walker_bubble.size()));
    const qreal overlap = theirs.bottom() + 16 - mine.top();
    if (overlap > 0 && mine.left() < theirs.right() && theirs.left() < mine.right()) {
        const qreal lift = std::min({overlap, Bubble::TAIL_REACH - 40, walker_at.y() - 120});
        if (lift > 0) {
            const QPointF raised = walker_at - QPointF(0, lift);
            walker_bubble.move(raised.toPoint());
            walker_bubble.set_tip(head - raised.toPoint());
        }
    }
}
