#pragma once

#include "screen.h"

#include <QCoroTask>
#include <QPointer>

class BusJourney;
class QGraphicsObject;

// Chapter travel: the "destinations" tab with the districts and their lock state, the bus
// journey between districts, and the garden gate between chapters 3 and 4 behind a fade. The
// chapter itself changes through the session; the root screen follows its announcement.
class TravelScreen : public Screen {
    Q_OBJECT
public:
    explicit TravelScreen(MainV2 &root);

    // True from the start of a bus journey or a gate crossing until the new chapter is set up:
    // tabs, input, trips and venue arrivals are refused meanwhile.
    bool chapter_travelling = false;
    QPointer<BusJourney> journey;              // the journey on screen, while one runs
    QPointer<QGraphicsObject> journey_picture; // its item in the scene
    // The gate crossing's dark cover above the whole interface, while it fades.
    QPointer<QGraphicsObject> gate_cover;

    // The district's places and language topics, in the interface language.
    QString district_description(int chapter) const;
    // The notice after a venue is finished: which district opened and how to get there, what is
    // left once the district is complete, or the plain "explore another shop". `open_before`
    // are the chapters open before the venue was finished.
    QString venue_finished_notice(const QList<int> &open_before) const;
    // A press on a district's button: ignored unless the player stands at an outdoor venue with
    // the destinations tab open and the district is open and not the current one.
    void start_chapter_trip(int target);
    // The journey's `arrived`: sets up the new chapter and shows the plain town, then tells the
    // service the new chapter (`profile_save`) and notifies once it has answered.
    QCoro::Task<> finish_chapter_trip(int target);
    // Arrival at the garden gate point: crosses between the garden and its prerequisite behind a
    // fade, or says why the gate is closed.
    void enter_garden_gate();

    QStringList tabs() const override;
    void render(const QString &tab) override;
    bool holds() const override { return chapter_travelling; }
    void leave_chapter() override { chapter_travelling = false; }
    void add_state(QJsonObject &state) const override;

private:
    // The gate crossing after the checks: the service's confirmation, then the fades.
    QCoro::Task<> cross_garden_gate(int target);
    // One frame of the gate cover's fade in, the chapter change, then its fade out.
    void gate_frame(double delta);
    // Leaves the town of the chapter: sound, other players and the walk stop, the town locks.
    void depart();

    int gate_target = 0;
    double gate_fade = 0.0; // seconds into the current fade
    bool gate_fading_out = false;
};
