#pragma once

#include "platform/input.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QFrame;
class ScreenKit;
class TownV2;

// The full-screen overlay in which the player chooses the figure they walk the town as: a
// carousel over the ten avatars of one sex in the band the declared age allows, stepped with
// its buttons, the arrow keys, mouse drags or touch swipes. It changes nothing itself: it
// announces `selected` when the player confirms and `dismissed` when they cancel, and the root
// screen applies the choice and closes it. It is built with the root screen's building kit
// (`kit`, which also gives the texts) and shows the town's portraits (`town`, may be null).
//
// Keys reach it through an event filter on the stage (`listen_to_keys`), ahead of the root screen's
// own keys, which are all ignored while the picker is open. Presses and releases are watched on
// every control of the overlay, so a drag that starts on a portrait still steps the carousel.
class AvatarPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double SWIPE = 75; // px of horizontal travel that steps the carousel
    static inline const QColor COVER = QColor::fromRgbF(0.02, 0.04, 0.05, 0.88);
    static inline const QColor NEIGHBOUR_TINT = QColor::fromRgbF(0.75, 0.79, 0.8);

    // Starts on the counterpart of `candidate` in the band of `declared_age`.
    AvatarPicker(ScreenKit *kit, TownV2 *town, int declared_age, int candidate, bool can_cancel,
                 QWidget *parent = nullptr);

    ScreenKit *kit;
    QPointer<TownV2> town;
    int declared_age = 0;
    int candidate = 0;
    bool can_cancel = false;
    QPointF drag_origin;
    bool dragging = false;

    // The candidate's group (its sex in the allowed band), ascending.
    QList<int> group() const;
    // The ids shown: the previous, the candidate and the next of its group, wrapping around.
    QList<int> shown() const;
    // Moves the candidate within its group by −1 or +1, wrapping around.
    void shift(int direction);
    // Switches to the female (0) or male (1) group, keeping the position.
    void set_group(int group_id);
    void render();

    // Takes the key presses sent to `source` (the stage) before anyone else sees them.
    void listen_to_keys(QObject *source);
    // Input in overlay coordinates (the 1600 × 900 screen); true when it is consumed.
    bool key_press(Key key, bool auto_repeat);
    void pointer_press(QPointF at);
    bool pointer_release(QPointF at, bool touch);

signals:
    void selected(int id);
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *portrait_column(int id, bool is_candidate);

    QPointer<QFrame> card;
    QPointer<QObject> key_source;
};
