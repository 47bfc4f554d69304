#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class ScreenKit;

// The controls the player answers a conversation step with, built into the footer of the
// player's bubble: either the numbered choices with the button to type instead, or the answer
// field with its row of Turkish letters, the send button and the way back to the choices. The
// caller judges what they send; the controls die with the bubble.
class AnswerControls {
public:
    using Send = std::function<void(const QString &answer)>;

    // Each choice sends its sentence; `type_instead` runs on the typing button.
    static void add_choices(ScreenKit &kit, QVBoxLayout *footer, const QJsonArray &choices,
                            bool compact, const Send &send,
                            const std::function<void()> &type_instead);
    // The field sends on Enter and on the send button, and takes the keys whenever it is shown;
    // `back` runs on the way back to the choices. Gives the field.
    static QLineEdit *add_field(ScreenKit &kit, QVBoxLayout *footer, const Send &send,
                                const std::function<void()> &back);
};
