#pragma once

#include "platform/input.h"
#include "town/actor_approach.h"
#include "town/town_art.h"
#include "town/town_map.h"
#include "town/walk_grid.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

// The drawn state of another player in the town: where and how it is shown, which follows its
// reported position at walking speed.
struct PeerMotion {
    QPointF position;
    QPointF facing{0, 1};
    double phase = 0;
};

// The town of the current chapter: the player walking on the walk grid by pointer and keys, the
// keepers and the two street walkers, the other players present, the in-town bus trip, and the
// six events the root screen answers. One per program run, owned by the root screen and
// reconfigured on every chapter change (`configure_chapter`).
//
// The fields below are the town's shared state: other parts of the game read and write them
// directly between frames, as the game's design names them; `avatar` and `online_players` go
// through setters because assigning them re-picks the walkers. Time moves only through
// `process(delta)`; drawing is `TownPainter`'s, which reads this state.
class TownV2 : public QObject, public TownMap {
    Q_OBJECT
public:
    static constexpr double SPEED = 125;        // the player's walking speed, px/s
    static constexpr double WALKER_SPEED = 72;  // the street walkers', px/s
    static constexpr double GAIT_UNIT = 48;     // px of walking per gait phase unit
    static constexpr double WALKER_PAUSE = 0.7; // s at each end of a beat and at obstacles
    // Two standing figures whose feet lie closer than this across and in depth overlap.
    static constexpr double BODY_WIDTH = 58;
    static constexpr double BODY_DEPTH = 30;
    // A walker keeps out of this much of the street round each venue's door or talking spot.
    static constexpr double DOORWAY_HALF_WIDTH = 60;
    static constexpr double DOORWAY_DEPTH = 50;
    static constexpr double TRIP_SECONDS = 6.5;
    static constexpr QPointF TRIP_END{1050, 750};
    static constexpr double PEER_JUMP = 400; // a report further than this is jumped to
    static constexpr double YOUTH_FACTOR = 0.84;
    static constexpr double INDOOR_PLAYER_HEIGHT = 340;
    static constexpr double INDOOR_KEEPER_HEIGHT = 320;
    static constexpr double LABEL_RADIUS = 115; // venue labels show within this of the player

    explicit TownV2(QObject *parent = nullptr);
    ~TownV2() override;

    QPointF player{550, 710};
    QPointF facing{0, 1};
    QString language = QStringLiteral("tr");
    // The venues finished in this round, as the game session last announced them; `completed`
    // points at this copy, so it never outlives what it points to.
    QStringList finished_venues;
    const QStringList *completed = &finished_venues;
    QList<QPointF> route;
    QString destination;
    double walk_phase = 0;
    double clock = 0;
    bool locked = false;
    double trip_time = -1;
    QString hover_venue;
    int hover_walker = -1; // the walker under the pointer, drawn with a ring; −1 for none
    // The quest objects the player has taken, by venue: no longer drawn in their room.
    QMap<QString, QList<QRect>> taken_objects;
    QString interior;
    QString conversation_venue;
    WalkGrid grid;
    std::array<QPointF, PEOPLE> npc_positions;
    std::array<double, PEOPLE> npc_wait{};
    std::array<double, PEOPLE> npc_phases{};
    std::array<QPointF, PEOPLE> npc_directions;
    QHash<qint64, PeerMotion> peer_motion; // by the other player's uid
    QList<int> walker_avatars;
    ActorApproach approach;
    QPointF pointer{-1e6, -1e6}; // the pointer in town coordinates, for `hover_venue`
    QRandomGenerator random{QRandomGenerator::securelySeeded()}; // seed it in tests
    TownArt art;

    int avatar() const { return avatar_id; }
    void set_avatar(int id);
    const QJsonArray &online_players() const { return peers; }
    void set_online_players(const QJsonArray &players);
    bool running() const { return started; }
    bool trip_running() const { return trip_time >= 0; }

    // Enters the running scene: links the planner, loads the art, picks the walkers and
    // configures the current chapter. `art_root` is where the pictures live (":/assets").
    void start(const QString &art_root = QStringLiteral(":/assets"));
    // Rebuilds the keepers' and walkers' places and the walk grid for `Content::chapter`.
    void configure_chapter();
    // Prepares the pictures of `chapter` in the background, its background already scaled for
    // the device, so that changing to it drops no frame: called when a bus journey or the
    // garden gate's fade starts. The walkers it will show are chosen now.
    void prefetch_chapter(int chapter);
    int chapter() const;

    // Starts a walk to `p`, or to `venue`'s interaction point when it is outdoor ("garden_gate"
    // too); false when refused (a trip runs, a solid target, or no path).
    bool walk_to(QPointF p, const QString &venue = {});
    QString nearest() const;
    QString venue_at(QPointF p) const;
    void start_trip();
    QPointF interaction_point(const QString &id) const;
    int npc_index(const QString &id) const;
    QRectF gate_rect() const { return TownMap::gate_rect(chapter()); }
    QPointF gate_point() const { return TownMap::gate_point(chapter()); }
    // The labels the town draws, in the interface language: a venue's door ("Ayna Kuaför ·
    // Hablar", ✓ once finished), the gate's (its arrow points the way it leads) and the trip's.
    // A venue's label; it offers to talk (" · Hablar") only where `talk` says E would open it.
    QString venue_tag(const QString &venue_id, bool done, bool talk = true) const;
    // What the talk key would open from where the player stands: the garden gate's id, the
    // nearest venue's, or "" when nobody is in reach.
    QString talk_target() const;
    QString gate_tag() const;
    QString trip_tag() const;
    QPointF indoor_player() const { return TownMap::indoor_player(chapter(), interior); }
    QPoint cell(QPointF p) const { return WalkGrid::cell(p); }

    // Input that no control took: a left-button press at a town point, and a physical key
    // press (only E does anything; automatic repeats are ignored).
    void press(QPointF p);
    void key_press(Key key, bool auto_repeat);

    // One frame: clock, trip, movement, peers, the approach, the walkers, the hover venue, then
    // a redraw request.
    void process(double delta);

    // Actors.
    void refresh_walkers();
    void update_peers(double delta);
    void patrol(double delta);
    // Whether a walker's last step from `before` took it into a figure or a doorway.
    bool walker_blocked(int walker, QPointF before) const;
    // Whether two figures standing at these feet overlap.
    static bool bodies_meet(QPointF a, QPointF b);
    int shop_avatar(int index) const;
    static QString gait_pose(int identity, double phase);
    static int direction_number(QPointF facing);
    // The avatar's "0_idle" frame, for the avatar picker; null when the art is missing.
    QImage avatar_portrait(int id) const { return art.avatar_frame(id, QStringLiteral("0_idle")); }
    QPointF npc_head(const QString &id) const;
    QPointF player_head() const;
    // The drawn position of another player: its motion entry, else its reported position.
    QPointF peer_position(const QJsonObject &record) const;
    // A peer record's "uid" as a 64-bit whole number; 0 when it is not one.
    static qint64 peer_uid(const QJsonObject &record);

signals:
    void arrived(const QString &venue);
    void trip_finished();
    void peer_selected(qint64 uid);
    void walker_selected(int index);
    void actor_arrived(const QString &kind, qint64 id); // a walker's index or a uid
    void actor_unreachable();
    // A press on a spot nobody can walk to (a planter, a wall) that selects nothing either.
    void press_refused(QPointF at);
    // The talk key pressed with nobody in reach.
    void nobody_to_talk_to();
    void redraw_requested();

private:
    void move_player(double delta);
    // The current district's pictures, and those of the places reachable from it (the other
    // side of the garden gate; from a bus stop, the cabin and the bus window's view of every
    // district).
    void prefetch();
    void prefetch_travel();
    // Makes the interior of a venue whose door the player is near.
    void prefetch_near_door();
    // Every picture the current district may draw without a new choice: what a district change
    // keeps.
    QSet<QString> pictures_in_use() const;
    // The avatars of chapter `n`'s keepers and their dressed pictures.
    void prefetch_keepers(int n, TownArt::Urgency urgency);
    QList<int> walker_candidates(int chapter) const;
    int keeper_avatar(int chapter, int index) const;
    // The facing the held direction keys give, or a null point when none is held.
    static QPointF held_direction();
    static QList<int> avatar_ids(const QJsonArray &players);

    int avatar_id = 0;
    QJsonArray peers;
    bool started = false;
    // Walkers chosen ahead for the district being travelled to.
    int planned_chapter = 0;
    QList<int> planned_walkers;
    QString travel_prefetched_for;
    QString near_door; // the venue whose interior was last made for being near its door
};
