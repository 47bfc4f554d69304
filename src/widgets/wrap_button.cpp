#include "wrap_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

WrapButton::WrapButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , label(new QLabel(text))
{
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px;"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(PAD_LEFT, PAD_TOP, PAD_RIGHT, PAD_BOTTOM);
    layout->addWidget(label);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapButton::setText(const QString &text)
{
    QPushButton::setText(text);
    label->setText(text);
    updateGeometry();
}

void WrapButton::set_caption_font(const QFont &font)
{
    setFont(font);
    label->setFont(font);
    updateGeometry();
}

int WrapButton::heightForWidth(int width) const
{
    const int inner = std::max(1, width - PAD_LEFT - PAD_RIGHT);
    return std::max(minimumHeight(), label->heightForWidth(inner) + PAD_TOP + PAD_BOTTOM);
}

QSize WrapButton::sizeHint() const
{
    // As wide as the caption on one line, clipped by the layout that places it; as tall as
    // that width needs.
    const int width = label->sizeHint().width() + PAD_LEFT + PAD_RIGHT;
    return {width, heightForWidth(width)};
}

QSize WrapButton::minimumSizeHint() const
{
    // Narrow enough for the longest word; the height follows the width given (heightForWidth).
    return {PAD_LEFT + PAD_RIGHT + 40,
            std::max(minimumHeight(), label->minimumSizeHint().height() + PAD_TOP + PAD_BOTTOM)};
}

void WrapButton::paintEvent(QPaintEvent *)
{
    // The panel only: the label draws the caption.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool WrapButton::event(QEvent *event)
{
    // The caption follows the button's enabled state and the style's text colour.
    if (event->type() == QEvent::EnabledChange)
        label->setEnabled(isEnabled());
    return QPushButton::event(event);
}
