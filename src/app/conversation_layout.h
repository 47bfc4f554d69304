#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

class Bubble;
class MainV2;

// Where the two bubbles of a venue conversation stand: a plan per kind of place (a shop, a stop
// in the open, a compact stop, the garden), caps on their heights, and, in the garden and at the
// stops in the open, placing them anew beside their speakers whenever their content changes
// their size. Owned by the conversation screen; the bubbles it follows die with each redraw.
class ConversationLayout : public QObject {
    Q_OBJECT
public:
    static constexpr int KEEPER_TOP = 100;    // no bubble above this (the frame's top row)
    static constexpr int NOTICE_TOP = 836;    // nor below this (the notice line)
    static constexpr int HEAD_CLEARANCE = 50; // between a bubble's bottom and the heads

    // Where the two bubbles of `venue` stand in the current chapter, how wide they are and the
    // height each may take before its text scrolls (0: no cap).
    struct Plan {
        QPointF npc_at;
        QPointF player_at;
        qreal npc_width = 500;
        qreal player_width = 460;
        qreal npc_cap = 0;
        qreal player_cap = 0;
    };
    static Plan plan(const QString &venue);
    // Where the two bubbles stand over each garden venue: the keeper's, then the player's.
    static QList<QPointF> garden_positions(const QString &id);
    // The stops in the open whose bubbles are placed beside the speakers where they stand.
    static bool beside_speakers(const QString &venue);

    ConversationLayout(MainV2 &root, QObject *parent);

    // Caps the two bubbles just built for the venue shown and, where they stand beside their
    // speakers, places them once they have their size and again at every change of it.
    void follow(Bubble *npc, Bubble *player, QPointF npc_head);
    // Lets go of the bubbles (they are being removed).
    void release();

private:
    void place_in_room();
    void place_in_garden();
    void place_beside_speakers();

    MainV2 &root;
    QPointer<Bubble> npc_bubble;
    QPointer<Bubble> player_bubble;
};
