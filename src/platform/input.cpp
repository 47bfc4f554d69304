#include "input.h"

#include <QGuiApplication>
#include <QKeyEvent>

Key Input::from_scan_code(quint32 scan_code)
{
    // X11 key codes: evdev codes + 8.
    switch (scan_code) {
    case 25: return Key::W;
    case 38: return Key::A;
    case 39: return Key::S;
    case 40: return Key::D;
    case 26: return Key::E;
    case 55: return Key::V;
    case 10: return Key::Digit1;
    case 11: return Key::Digit2;
    case 12: return Key::Digit3;
    case 87: return Key::Keypad1;
    case 88: return Key::Keypad2;
    case 89: return Key::Keypad3;
    case 36: return Key::Return;
    case 104: return Key::KeypadEnter;
    case 9: return Key::Escape;
    case 95: return Key::F11;
    case 111: return Key::Up;
    case 116: return Key::Down;
    case 113: return Key::Left;
    case 114: return Key::Right;
    case 65: return Key::Space;
    case 23: return Key::Tab;
    default: return Key::Unknown;
    }
}

Key Input::physical(const QKeyEvent *event)
{
    if (event->nativeScanCode() != 0 && QGuiApplication::platformName() == u"xcb")
        return from_scan_code(event->nativeScanCode());
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_W: return Key::W;
    case Qt::Key_A: return Key::A;
    case Qt::Key_S: return Key::S;
    case Qt::Key_D: return Key::D;
    case Qt::Key_E: return Key::E;
    case Qt::Key_V: return Key::V;
    case Qt::Key_1: case Qt::Key_Exclam: return keypad ? Key::Keypad1 : Key::Digit1;
    case Qt::Key_2: case Qt::Key_QuoteDbl: case Qt::Key_At: return keypad ? Key::Keypad2 : Key::Digit2;
    case Qt::Key_3: case Qt::Key_NumberSign: return keypad ? Key::Keypad3 : Key::Digit3;
    case Qt::Key_Return: return Key::Return;
    case Qt::Key_Enter: return keypad ? Key::KeypadEnter : Key::Return;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_F11: return Key::F11;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Space: return Key::Space;
    case Qt::Key_Tab: return Key::Tab;
    default: return Key::Unknown;
    }
}

QSet<Key> &Input::held_keys()
{
    static QSet<Key> keys;
    return keys;
}

void Input::press(Key key)
{
    if (key != Key::Unknown)
        held_keys().insert(key);
}

void Input::release(Key key) { held_keys().remove(key); }
bool Input::held(Key key) { return held_keys().contains(key); }
void Input::clear() { held_keys().clear(); }
