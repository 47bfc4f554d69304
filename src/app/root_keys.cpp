#include "root_keys.h"

#include "conversation_screen.h"
#include "main_v2.h"
#include "online/social_client.h"
#include "platform/gui/stage.h"
#include "platform/input.h"
#include "street_chat_screen.h"
#include "town/town_v2.h"
#include "word_screen.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

RootKeys::RootKeys(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

bool RootKeys::root_key(QKeyEvent *event)
{
    // While something holds the screen the root's keys do nothing. A focused control (the
    // gate's lists) still gets its key; without one the key is swallowed, so that no held key
    // walks the player behind the cover.
    if (root.input_blocked())
        return root.stage_view()->stage_scene()->focusItem() == nullptr;
    const Key key = Input::physical(event);
    // A field that edits or lists (the answer field, a chat line, the gate's lists, the volume)
    // keeps its own keys; a focused button does not take the arrows or the digits from the game.
    // The focus of a control on the stage lives inside its proxy; a window of its own (a list's
    // popup) has the application's.
    QWidget *focus = root.stage_view()->focused_control();
    if (!focus)
        focus = QApplication::focusWidget();
    const bool editing =
        focus &&
        (qobject_cast<QLineEdit *>(focus) || qobject_cast<QComboBox *>(focus) ||
         qobject_cast<QAbstractSpinBox *>(focus) || qobject_cast<QAbstractItemView *>(focus) ||
         qobject_cast<QAbstractSlider *>(focus));
    const bool arrow = key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right;
    if (arrow && root.active_tab == Tab::TOWN && !editing) {
        // The view would scroll on them; in the town they walk like WASD (the stage releases
        // them with every other key).
        if (!event->isAutoRepeat())
            Input::press(key);
        return true;
    }
    if (event->isAutoRepeat())
        return false;
    // Return presses the control that the keys have moved to, as Space does; on a line's
    // links it opens the link in focus.
    if (auto *label = qobject_cast<QLabel *>(focus);
        label && label->hasFocus() &&
        (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) &&
        (key == Key::Return || key == Key::KeypadEnter))
        return false;
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (button && root.stage_view()->focus_ring_shown() &&
        (key == Key::Return || key == Key::KeypadEnter)) {
        button->animateClick();
        return true;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (key) {
    case Key::Escape:
        // The keys go back to the town, and so does the screen.
        root.stage_view()->release_focus();
        if (root.active_tab != Tab::TOWN)
            root.show_tab(Tab::TOWN);
        return true;
    case Key::M:
    case Key::P:
    case Key::O:
        if (editing)
            return false;
        {
            // The panel's shortcut opens it, and closes it again when it is open.
            const QString tab = key == Key::M   ? Tab::TASKS
                                : key == Key::P ? Tab::WORDS
                                                : Tab::SETTINGS;
            root.show_tab(root.active_tab == tab ? Tab::TOWN : tab);
            return true;
        }
    case Key::T:
    case Key::R:
        return !editing && root.conversation->letter_key(key, shift);
    case Key::F11:
        toggle_full_screen();
        return true;
    case Key::Digit1:
    case Key::Keypad1:
        if (key == Key::Digit1 && root.street->key(true, false))
            return true;
        return !editing && root.words->answer_key(0)
                   ? true
                   : key == Key::Digit1 && root.conversation->answer_key(0);
    case Key::Digit2:
    case Key::Keypad2:
        return !editing && root.words->answer_key(1)
                   ? true
                   : key == Key::Digit2 && root.conversation->answer_key(1);
    case Key::Digit3:
    case Key::Keypad3:
        return !editing && root.words->answer_key(2)
                   ? true
                   : key == Key::Digit3 && root.conversation->answer_key(2);
    case Key::Return:
    case Key::KeypadEnter:
        // The street chat, the conversation and the word practice each take Enter only when
        // they are the screen shown.
        return root.street->key(false, true) || root.conversation->enter_key() ||
               (!editing && root.words->next_key());
    default:
        return false;
    }
}

void RootKeys::toggle_full_screen()
{
    Stage *stage = root.stage_view();
    QWidget *window = stage->window();
    if (!window->isFullScreen()) {
        window->showFullScreen();
        return;
    }
    // Back in a window, it fits the screen; once the window manager has put its frame around
    // it, the frame is taken into account as well.
    window->showNormal();
    stage->fit_window();
    for (int ms : {150, 600})
        QTimer::singleShot(ms, stage, [stage] { stage->fit_window(); });
}

void RootKeys::game_key(QKeyEvent *event, bool pressed)
{
    // The talk key of a voice chat, pressed and released: only keys no control took.
    if (root.social)
        root.social->key_event(Input::physical(event), pressed, event->isAutoRepeat());
    if (pressed && root.town && !root.input_blocked())
        root.town->key_press(Input::physical(event), event->isAutoRepeat());
}
