#pragma once

#include "screen.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

class Bubble;
class QGraphicsProxyWidget;
class QFrame;
class QLabel;
class QPushButton;

// The discovery quests: the walk to where a quest takes place, and the quest screen over a venue
// ("discovery" tab: the keeper's bubble, a status panel with the next action, and the objects,
// routes or board entries to choose from). Quest states change through the session; the list
// of quests is the quest list screen's.
class DiscoveryScreen : public Screen {
    Q_OBJECT
public:
    explicit DiscoveryScreen(MainV2 &root);

    QString discovery_id;        // the quest the quest screen shows
    QString pending_discovery;   // a quest whose venue the player is walking to, or ""
    bool discovery_trip = false; // the in-town bus trip under way belongs to the "park" quest
    // The quest screen's status line and its action buttons and object frames by key.
    QPointer<QLabel> discovery_feedback;
    QMap<QString, QPointer<QPushButton>> discovery_buttons;

    // Walks to where quest `id` takes place now; ignored during a bus trip, in the avatar
    // picker, or when that venue is not in the current chapter.
    void walk_discovery(const QString &id);
    // Shows the quest screen of `id` at `venue`; ignored for an unknown quest, in the avatar
    // picker and during a bus trip.
    void open_discovery(const QString &id, const QString &venue);
    // The arrival half of a quest walk: true when the arrival at `venue` opened a quest screen.
    bool consume_pending_discovery(const QString &venue);
    // The quests whose current place is `venue` and that are not finished, in table order.
    QStringList open_discoveries_at(const QString &venue) const;
    // The quest actions on `discovery_id`; each does nothing when its guards refuse.
    void accept_discovery();
    void inspect_discovery(const QString &object_id);
    void finish_discovery(const QString &id);
    // The end of the in-town bus trip of the "park" quest.
    void finish_discovery_trip();
    // The objects the player has picked up for a quest (carried or handed in), by venue.
    QMap<QString, QList<QRect>> taken_objects() const;

    QStringList tabs() const override;
    bool draws_itself(const QString &) const override { return true; }
    void render(const QString &tab) override;
    void clear() override;
    void leave_chapter() override;

    static constexpr int STATUS_WIDTH = 510;
    // The status panel on the stage, and where its top-left corner belongs.
    QPointer<QFrame> status_frame;
    QPointer<QGraphicsProxyWidget> status_proxy;
    QPointF status_anchor;

private:
    void render_discovery();
    // Sizes the status panel to its content after its text changed.
    void fit_status_panel();

    QPointer<Bubble> bubble;
    QList<QPointer<QGraphicsProxyWidget>> layer; // back button, status panel, object frames
};
