#pragma once

#include <QPointF>

class Bubble;

// Where the two bubbles of a street chat stand, in town coordinates: the walker's above the
// walker, the player's beside the two people (or beside the player alone where its tail would not
// reach), each tip at its speaker's head and neither over a face. Pure geometry over the bubbles'
// sizes; the street chat screen calls `place` whenever one of them changed its size.
class StreetBubbles {
public:
    // Where the bubbles are first put, before they know their height.
    static QPointF walker_start(QPointF walker);
    static QPointF player_start(QPointF player);
    // The walker's bubble for its height and the walker's head; the player's bubble's x for its
    // width and the two people's x, and its y for its height, the walker's bubble's bottom and
    // the player's head.
    static QPointF walker_bubble_at(QPointF walker, QPointF head, qreal height);
    static qreal player_bubble_x(qreal walker_x, qreal player_x, qreal width);
    static qreal player_bubble_y(qreal walker_bottom, qreal head_y, qreal height);
    // The player's bubble's x beside the player alone, to the player's right or left.
    static qreal player_side_x(qreal player_x, qreal width, bool right);

    // Moves both bubbles, already as tall as their content, and their tips for where the walker
    // (feet and head) and the player (feet and head) stand now.
    static void place(Bubble &walker_bubble, Bubble &player_bubble, QPointF walker, QPointF head,
                      QPointF player, QPointF player_head);
};
