/*
 * Fills a layout it is given with the widgets for one answer and wires each to a callback. The
 * buttons and the field hand a plain string to `send`; nothing here judges it or keeps state
 * between calls. `add_choices` and `add_field` are two alternatives for the same footer, and the
 * caller switches between them through `type_instead` and `back`.
 */
#include "answer_controls.h"

#include "focus_on_show.h"
#include "platform/ui_font.h"
#include "widgets/answer_field.h"
#include "widgets/letter_row.h"
#include "widgets/screen_kit.h"
#include "widgets/wrap_button.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void AnswerControls::add_choices(ScreenKit &kit, QVBoxLayout *footer, const QJsonArray &choices,
                                 bool compact, const Send &send,
                                 const std::function<void()> &type_instead)
{
    for (int i = 0; i < choices.size(); ++i) {
        const QString sentence = choices.at(i).toString();
        auto *choice = new WrapButton(QStringLiteral("%1   %2").arg(i + 1).arg(sentence));
        choice->set_caption_font(UiFont::font(19));
        choice->setCursor(Qt::PointingHandCursor);
        choice->setMinimumHeight(compact ? 47 : 53);
        choice->setObjectName(QStringLiteral("choice"));
        // Captures copies of `send` and `sentence`, since the click comes after this call and its
        // references have ended; with the button as context, the connection goes when the button
        // does.
        QObject::connect(choice, &QPushButton::clicked, choice,
                         [send, sentence] { send(sentence); });
        footer->addWidget(choice);
    }
    footer->addWidget(kit.button(
        kit.t(QStringLiteral("Kendim yazacağım…"), QStringLiteral("Escribir mi respuesta…")),
        type_instead));
}

QLineEdit *AnswerControls::add_field(ScreenKit &kit, QVBoxLayout *footer, const Send &send,
                                     const std::function<void()> &back)
{
    auto *field = new AnswerField;
    field->setMinimumHeight(50);
    field->setMaxLength(180);
    field->setFont(UiFont::font(19));
    field->setPlaceholderText(
        kit.t(QStringLiteral("Türkçe cevabın…"), QStringLiteral("Tu respuesta en turco…")));
    // The send button shares `send_typed` with the field, so the pointer guards against a press
    // after the field is destroyed, which then does nothing.
    QPointer<QLineEdit> guarded(field);
    const auto send_typed = [guarded, send] {
        if (guarded)
            send(guarded->text());
    };
    QObject::connect(field, &QLineEdit::returnPressed, field, send_typed);
    footer->addWidget(field);
    footer->addWidget(new LetterRow(field));
    QPushButton *send_button =
        kit.button(kit.t(QStringLiteral("Cevabı gönder"), QStringLiteral("Enviar respuesta")),
                   send_typed, true);
    QPushButton *back_to_choices = kit.button(
        kit.t(QStringLiteral("Seçeneklere dön"), QStringLiteral("Respuestas sugeridas")), back);
    footer->addWidget(kit.row({send_button, back_to_choices}));
    // Every redraw in typing mode gives the field the keys.
    focus_on_show(field);
    return field;
}
