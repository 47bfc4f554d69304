/*
 * Keeps a line edit's placeholder and caret in the theme's colours. The constructor and
 * `changeEvent` both call `follow_theme`, which writes the palette when the placeholder colour
 * differs, and `paintEvent` lets the base class draw before it covers the caret.
 */
#include "answer_field.h"

#include "theme.h"

#include <QEvent>
#include <QPainter>

AnswerField::AnswerField(QWidget *parent)
    : QLineEdit(parent)
{
    follow_theme();
}

// `setPalette` raises a palette change that leads back here through `changeEvent`; returning early
// once the colour matches ends that loop.
void AnswerField::follow_theme()
{
    // The application style sheet sets the palette when it polishes the field; the placeholder
    // role is set again after each such change.
    if (palette().color(QPalette::PlaceholderText) == Theme::MUTED)
        return;
    QPalette colours = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::PlaceholderText, Theme::MUTED);
    setPalette(colours);
}

void AnswerField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        follow_theme();
}

void AnswerField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus() || isReadOnly())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.center().x() - CARET_WIDTH / 2 + 1, caret.top() + 1, CARET_WIDTH,
                           caret.height() - 2),
                     Theme::CORAL);
}
