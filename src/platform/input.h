#pragma once

#include <QSet>

class QKeyEvent;

// Keys by their physical position, so W/A/S/D and the digits work on every keyboard layout.
enum class Key {
    Unknown, W, A, S, D, E, V, Digit1, Digit2, Digit3, Keypad1, Keypad2, Keypad3,
    Return, KeypadEnter, Escape, F11, Up, Down, Left, Right, Space, Tab,
};

// The held state of physical keys, shared by the whole program (there is one keyboard).
// Automatic repeats never change it; losing the window focus clears it.
class Input {
public:
    // The physical key of an event: X11's scan code where the platform gives one, else the
    // key code with the keypad modifier telling keypad keys apart.
    static Key physical(const QKeyEvent *event);
    static Key from_scan_code(quint32 scan_code);

    static void press(Key key);
    static void release(Key key);
    static bool held(Key key);
    static void clear();

private:
    static QSet<Key> &held_keys();
};
