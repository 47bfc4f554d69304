#pragma once

#include <QSet>
#include <QStringView>
#include <Qt>

class QKeyEvent;

// Keys by their physical position, so W/A/S/D and the digits work on every keyboard layout.
enum class Key {
    Unknown,
    W,
    A,
    S,
    D,
    E,
    V,
    M, // Misiones
    P, // Palabras
    O, // Ajustes (options)
    T, // typing mode in a conversation
    R, // replay in a conversation
    Digit1,
    Digit2,
    Digit3,
    Keypad1,
    Keypad2,
    Keypad3,
    Return,
    KeypadEnter,
    Escape,
    F11,
    Up,
    Down,
    Left,
    Right,
    Space,
    Tab,
};

// The held state of physical keys, shared by the whole program (there is one keyboard).
// Automatic repeats never change it; losing the window focus clears it.
class Input {
public:
    // The physical key of an event, from the position code that the platform gives with it:
    // the key code of X11 and Wayland (evdev code + 8), the scan code on Windows (its virtual
    // key when an event carries no scan code), the virtual key code on macOS. Without one, the
    // key code decides, with the keypad modifier telling keypad keys apart.
    static Key physical(const QKeyEvent *event);
    // The same on the named platform (as QGuiApplication::platformName() names it).
    static Key physical(const QKeyEvent *event, QStringView platform);

    static Key from_scan_code(quint32 scan_code);         // X11 and Wayland: evdev + 8
    static Key from_windows_scan_code(quint32 scan_code); // set 1; 0x100 marks extended keys
    static Key from_windows_virtual_key(quint32 virtual_key);
    static Key from_mac_key_code(quint32 key_code);
    static Key from_key(int key, Qt::KeyboardModifiers modifiers);

    static void press(Key key);
    static void release(Key key);
    static bool held(Key key);
    static void clear();

private:
    static QSet<Key> &held_keys();
};
