#pragma once

#include <QObject>

class MainV2;
class QKeyEvent;

// The root screen's keys. The view offers every key here first (`root_key`: Escape, F11, the
// answer digits, Enter, the arrows that walk), then to the focused control, and what nobody took
// comes back as a game key (`game_key`: the talk key of a voice chat, the town's walking keys).
// While something holds the screen the root's keys do nothing. Owned by the root screen.
class RootKeys : public QObject {
    Q_OBJECT
public:
    explicit RootKeys(MainV2 &root);

    // True when the key is consumed.
    bool root_key(QKeyEvent *event);
    void game_key(QKeyEvent *event, bool pressed);

private:
    void toggle_full_screen();

    MainV2 &root;
};
