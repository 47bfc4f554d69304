/*
 * Maps keyboard events to keys by position and keeps the set of keys that are down. An event goes
 * through physical(), which picks one table by platform and falls back to Qt's own key code when
 * the event brings no usable native code. The tables are pure lookups and answer Key::Unknown for
 * whatever they do not list. press(), release(), held() and clear() share one static set that
 * physical() never touches, so a caller has to pass the key on itself. The set has no lock, so its
 * users must stay on one thread.
 */
#include "input.h"

#include <QGuiApplication>
#include <QKeyEvent>

// The offset is already part of the case values: evdev has W at 17, so it arrives here as 25.
Key Input::from_scan_code(quint32 scan_code)
{
    // X11 and Wayland key codes: evdev codes + 8.
    switch (scan_code) {
    case 25:
        return Key::W;
    case 38:
        return Key::A;
    case 39:
        return Key::S;
    case 40:
        return Key::D;
    case 26:
        return Key::E;
    case 55:
        return Key::V;
    case 58:
        return Key::M;
    case 33:
        return Key::P;
    case 32:
        return Key::O;
    case 28:
        return Key::T;
    case 27:
        return Key::R;
    case 10:
        return Key::Digit1;
    case 11:
        return Key::Digit2;
    case 12:
        return Key::Digit3;
    case 87:
        return Key::Keypad1;
    case 88:
        return Key::Keypad2;
    case 89:
        return Key::Keypad3;
    case 36:
        return Key::Return;
    case 104:
        return Key::KeypadEnter;
    case 9:
        return Key::Escape;
    case 95:
        return Key::F11;
    case 111:
        return Key::Up;
    case 116:
        return Key::Down;
    case 113:
        return Key::Left;
    case 114:
        return Key::Right;
    case 65:
        return Key::Space;
    case 23:
        return Key::Tab;
    default:
        return Key::Unknown;
    }
}

// The mask keeps the low eight bits and the extended mark, and drops anything above. That mark is
// what separates keys sharing a low byte: 0x1c is Return and 0x11c the keypad's Enter, 0x50 is
// keypad 2 and 0x150 the Down arrow.
Key Input::from_windows_scan_code(quint32 scan_code)
{
    // Scan code set 1 as Windows reports it; the arrows and the keypad's Enter are extended
    // keys (0x100 added), the keypad's digits are not, whatever the Num Lock state.
    switch (scan_code & 0x1ff) {
    case 0x11:
        return Key::W;
    case 0x1e:
        return Key::A;
    case 0x1f:
        return Key::S;
    case 0x20:
        return Key::D;
    case 0x12:
        return Key::E;
    case 0x2f:
        return Key::V;
    case 0x32:
        return Key::M;
    case 0x19:
        return Key::P;
    case 0x18:
        return Key::O;
    case 0x14:
        return Key::T;
    case 0x13:
        return Key::R;
    case 0x02:
        return Key::Digit1;
    case 0x03:
        return Key::Digit2;
    case 0x04:
        return Key::Digit3;
    case 0x4f:
        return Key::Keypad1;
    case 0x50:
        return Key::Keypad2;
    case 0x51:
        return Key::Keypad3;
    case 0x1c:
        return Key::Return;
    case 0x11c:
        return Key::KeypadEnter;
    case 0x01:
        return Key::Escape;
    case 0x57:
        return Key::F11;
    case 0x148:
        return Key::Up;
    case 0x150:
        return Key::Down;
    case 0x14b:
        return Key::Left;
    case 0x14d:
        return Key::Right;
    case 0x39:
        return Key::Space;
    case 0x0f:
        return Key::Tab;
    default:
        return Key::Unknown;
    }
}

// Windows gives letters and top-row digits the codes of their ASCII capitals and digits, hence the
// character literals.
Key Input::from_windows_virtual_key(quint32 virtual_key)
{
    // Digits, keypad, arrows and the other keys keep their virtual key on every layout; the
    // letters follow the layout, so this is only used when an event has no scan code.
    switch (virtual_key) {
    case 'W':
        return Key::W;
    case 'A':
        return Key::A;
    case 'S':
        return Key::S;
    case 'D':
        return Key::D;
    case 'E':
        return Key::E;
    case 'V':
        return Key::V;
    case 'M':
        return Key::M;
    case 'P':
        return Key::P;
    case 'O':
        return Key::O;
    case 'T':
        return Key::T;
    case 'R':
        return Key::R;
    case '1':
        return Key::Digit1;
    case '2':
        return Key::Digit2;
    case '3':
        return Key::Digit3;
    case 0x61:
        return Key::Keypad1;
    case 0x62:
        return Key::Keypad2;
    case 0x63:
        return Key::Keypad3;
    // Both Enter keys share this virtual key, so the keypad's Enter comes out as Return on this
    // path.
    case 0x0d:
        return Key::Return;
    case 0x1b:
        return Key::Escape;
    case 0x7a:
        return Key::F11;
    case 0x26:
        return Key::Up;
    case 0x28:
        return Key::Down;
    case 0x25:
        return Key::Left;
    case 0x27:
        return Key::Right;
    case 0x20:
        return Key::Space;
    case 0x09:
        return Key::Tab;
    default:
        return Key::Unknown;
    }
}

Key Input::from_mac_key_code(quint32 key_code)
{
    // macOS virtual key codes name positions on the keyboard, whatever the layout.
    switch (key_code) {
    case 0x0d:
        return Key::W;
    // Zero is a real key here, so this table cannot tell "no code" from A; physical() has to rule
    // that out before it calls.
    case 0x00:
        return Key::A;
    case 0x01:
        return Key::S;
    case 0x02:
        return Key::D;
    case 0x0e:
        return Key::E;
    case 0x09:
        return Key::V;
    case 0x2e:
        return Key::M;
    case 0x23:
        return Key::P;
    case 0x1f:
        return Key::O;
    case 0x11:
        return Key::T;
    case 0x0f:
        return Key::R;
    case 0x12:
        return Key::Digit1;
    case 0x13:
        return Key::Digit2;
    case 0x14:
        return Key::Digit3;
    case 0x53:
        return Key::Keypad1;
    case 0x54:
        return Key::Keypad2;
    case 0x55:
        return Key::Keypad3;
    case 0x24:
        return Key::Return;
    case 0x4c:
        return Key::KeypadEnter;
    case 0x35:
        return Key::Escape;
    case 0x67:
        return Key::F11;
    case 0x7e:
        return Key::Up;
    case 0x7d:
        return Key::Down;
    case 0x7b:
        return Key::Left;
    case 0x7c:
        return Key::Right;
    case 0x31:
        return Key::Space;
    case 0x30:
        return Key::Tab;
    default:
        return Key::Unknown;
    }
}

// Works from the character the layout produced, so letters follow the layout here, unlike in the
// position tables.
Key Input::from_key(int key, Qt::KeyboardModifiers modifiers)
{
    // Only the digits and Enter look at this flag; the arrows give the same key with or without
    // it.
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_W:
        return Key::W;
    case Qt::Key_A:
        return Key::A;
    case Qt::Key_S:
        return Key::S;
    case Qt::Key_D:
        return Key::D;
    case Qt::Key_E:
        return Key::E;
    case Qt::Key_V:
        return Key::V;
    case Qt::Key_M:
        return Key::M;
    case Qt::Key_P:
        return Key::P;
    case Qt::Key_O:
        return Key::O;
    case Qt::Key_T:
        return Key::T;
    case Qt::Key_R:
        return Key::R;
    case Qt::Key_1:
    // With Shift down Qt reports the symbol instead of the digit. The symbols listed cover common
    // layouts: Shift+2 is @ on a US keyboard and a double quote on a British one.
    case Qt::Key_Exclam:
        return keypad ? Key::Keypad1 : Key::Digit1;
    case Qt::Key_2:
    case Qt::Key_QuoteDbl:
    case Qt::Key_At:
        return keypad ? Key::Keypad2 : Key::Digit2;
    case Qt::Key_3:
    case Qt::Key_NumberSign:
        return keypad ? Key::Keypad3 : Key::Digit3;
    case Qt::Key_Return:
        return Key::Return;
    case Qt::Key_Enter:
        return keypad ? Key::KeypadEnter : Key::Return;
    case Qt::Key_Escape:
        return Key::Escape;
    case Qt::Key_F11:
        return Key::F11;
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_Tab:
        return Key::Tab;
    default:
        return Key::Unknown;
    }
}

Key Input::physical(const QKeyEvent *event)
{
    return physical(event, QGuiApplication::platformName());
}

// A native code that is present settles the matter, even when its table answers Unknown. On a
// French layout under X11 the key printed A sits at code 24, which is not listed, so the result is
// Unknown; going on to from_key() would wrongly give Key::A for that position.
Key Input::physical(const QKeyEvent *event, QStringView platform)
{
    // Both are 0 on an event built without native codes, such as a synthetic one.
    const quint32 scan = event->nativeScanCode();
    const quint32 virtual_key = event->nativeVirtualKey();
    if (scan != 0 && (platform == u"xcb" || platform.startsWith(u"wayland")))
        return from_scan_code(scan);
    if (platform == u"windows") {
        if (scan != 0)
            return from_windows_scan_code(scan);
        if (virtual_key != 0)
            return from_windows_virtual_key(virtual_key);
    }
    // On macOS the A key's code is 0, so a code of 0 counts only on an event that came from
    // the system, which always carries the modifier flags word (never 0 there).
    if (platform == u"cocoa" && (virtual_key != 0 || event->nativeModifiers() != 0))
        return from_mac_key_code(virtual_key);
    // Reached on any other platform, and on the known ones when the event has no native code.
    return from_key(event->key(), event->modifiers());
}

// Built on first use, so it is ready even for a call made during static initialization.
QSet<Key> &Input::held_keys()
{
    static QSet<Key> keys;
    return keys;
}

void Input::press(Key key)
{
    // Unlisted keys all map to Unknown and would share one entry, so releasing one would release
    // the others too.
    if (key != Key::Unknown)
        held_keys().insert(key);
}

// Presses are not counted: one release ends any number of them, and releasing a key that is not
// held does nothing. The event itself is not seen here, so the caller must keep automatic repeats
// out.
void Input::release(Key key)
{
    held_keys().remove(key);
}
bool Input::held(Key key)
{
    return held_keys().contains(key);
}
// A key let go while another window has the focus sends no release here and would otherwise stay
// held. One still down afterwards counts as up until it is pressed again.
void Input::clear()
{
    held_keys().clear();
}
