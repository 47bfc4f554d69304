#include "platform/input.h"

#include <QKeyEvent>
#include <QSet>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(Key)

// The physical key of key events as each platform delivers them.
class TestInput : public QObject {
    Q_OBJECT

private slots:
    void physical_key_data();
    void physical_key();
    void every_platform_table_reaches_every_key();
};

void TestInput::physical_key_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("key"); // what the layout makes of the key
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("scan_code");
    QTest::addColumn<quint32>("virtual_key");
    QTest::addColumn<quint32>("native_modifiers");
    QTest::addColumn<Key>("expected");

    const int none = Qt::NoModifier, keypad = Qt::KeypadModifier;
    // On AZERTY the key in the 1 position gives "&" and the W position gives "Z"; the answer
    // and walking keys must still be found by where they are.
    QTest::newRow("X11, AZERTY 1")
        << "xcb" << int(Qt::Key_Ampersand) << none << 10u << 0x26u << 0u << Key::Digit1;
    QTest::newRow("X11, AZERTY W")
        << "xcb" << int(Qt::Key_Z) << none << 25u << 0x7au << 0u << Key::W;
    QTest::newRow("X11, keypad Enter")
        << "xcb" << int(Qt::Key_Enter) << keypad << 104u << 0u << 0u << Key::KeypadEnter;
    QTest::newRow("X11 without a scan code")
        << "xcb" << int(Qt::Key_3) << none << 0u << 0u << 0u << Key::Digit3;
    QTest::newRow("Wayland, AZERTY 1")
        << "wayland" << int(Qt::Key_Ampersand) << none << 10u << 0x26u << 0u << Key::Digit1;
    QTest::newRow("Wayland EGL, keypad 2")
        << "wayland-egl" << int(Qt::Key_2) << keypad << 88u << 0u << 0u << Key::Keypad2;
    QTest::newRow("Wayland, AZERTY A")
        << "wayland" << int(Qt::Key_Q) << none << 38u << 0u << 0u << Key::A;
    QTest::newRow("Windows, AZERTY 1") << "windows" << int(Qt::Key_Ampersand) << none << 0x02u
                                       << quint32('1') << 0u << Key::Digit1;
    QTest::newRow("Windows, AZERTY W")
        << "windows" << int(Qt::Key_Z) << none << 0x11u << quint32('Z') << 0u << Key::W;
    QTest::newRow("Windows, up arrow")
        << "windows" << int(Qt::Key_Up) << none << 0x148u << 0x26u << 0u << Key::Up;
    QTest::newRow("Windows, Enter")
        << "windows" << int(Qt::Key_Return) << none << 0x1cu << 0x0du << 0u << Key::Return;
    QTest::newRow("Windows, keypad Enter")
        << "windows" << int(Qt::Key_Enter) << keypad << 0x11cu << 0x0du << 0u << Key::KeypadEnter;
    QTest::newRow("Windows, bits above the scan code")
        << "windows" << int(Qt::Key_1) << none << 0x602u << quint32('1') << 0u << Key::Digit1;
    QTest::newRow("Windows without a scan code")
        << "windows" << int(Qt::Key_End) << keypad << 0u << 0x61u << 0u << Key::Keypad1;
    QTest::newRow("macOS, AZERTY 1")
        << "cocoa" << int(Qt::Key_Ampersand) << none << 0u << 0x12u << 0x100u << Key::Digit1;
    // The A position has key code 0; a real event still carries its modifier flags.
    QTest::newRow("macOS, AZERTY A")
        << "cocoa" << int(Qt::Key_Q) << none << 0u << 0u << 0x100u << Key::A;
    QTest::newRow("macOS, keypad Enter")
        << "cocoa" << int(Qt::Key_Enter) << keypad << 0u << 0x4cu << 0x200100u << Key::KeypadEnter;
    QTest::newRow("macOS, synthetic event")
        << "cocoa" << int(Qt::Key_2) << none << 0u << 0u << 0u << Key::Digit2;
    // Elsewhere only the key code is known.
    QTest::newRow("offscreen ignores scan codes")
        << "offscreen" << int(Qt::Key_Ampersand) << none << 10u << 0u << 0u << Key::Unknown;
    QTest::newRow("offscreen digit")
        << "offscreen" << int(Qt::Key_1) << none << 0u << 0u << 0u << Key::Digit1;
    QTest::newRow("offscreen keypad digit")
        << "offscreen" << int(Qt::Key_1) << keypad << 0u << 0u << 0u << Key::Keypad1;
    QTest::newRow("offscreen keypad Enter")
        << "offscreen" << int(Qt::Key_Enter) << keypad << 0u << 0u << 0u << Key::KeypadEnter;
}

// Catches a platform whose position codes are ignored (the digits then follow the layout and
// AZERTY answers nothing), a table with a wrong code, and extended-key flags or high bits that
// hide a Windows scan code.
void TestInput::physical_key()
{
    QFETCH(QString, platform);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, scan_code);
    QFETCH(quint32, virtual_key);
    QFETCH(quint32, native_modifiers);
    QFETCH(Key, expected);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), scan_code,
                          virtual_key, native_modifiers);
    QCOMPARE(Input::physical(&event, platform), expected);
}

// Catches a key left out of one platform's table: that key would do nothing there. A Windows
// virtual key cannot tell the keypad's Enter from the main one.
void TestInput::every_platform_table_reaches_every_key()
{
    QSet<Key> all;
    for (int k = int(Key::W); k <= int(Key::Tab); ++k)
        all.insert(Key(k));
    const auto reached = [](const std::function<Key(quint32)> &table, quint32 up_to) {
        QSet<Key> keys;
        for (quint32 code = 0; code <= up_to; ++code)
            keys.insert(table(code));
        keys.remove(Key::Unknown);
        return keys;
    };
    QCOMPARE(reached(Input::from_scan_code, 255), all);
    QCOMPARE(reached(Input::from_windows_scan_code, 0x1ff), all);
    QCOMPARE(reached(Input::from_mac_key_code, 0x7f), all);
    QSet<Key> by_virtual_key = all;
    by_virtual_key.remove(Key::KeypadEnter);
    QCOMPARE(reached(Input::from_windows_virtual_key, 0xff), by_virtual_key);
}

QTEST_MAIN(TestInput)
#include "tst_input.moc"
