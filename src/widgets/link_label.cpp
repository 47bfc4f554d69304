#include "link_label.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &html, QWidget *parent)
    : QLabel(html, parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::TabFocus);
}

bool LinkLabel::step_link(bool forward)
{
    if (!hasFocus())
        return false;
    // QLabel's own step moves to the next link, or past the last one to the next widget in
    // Qt's chain: only a step that stays here counts.
    const bool moved = QLabel::focusNextPrevChild(forward);
    return moved && hasFocus();
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    event->accept();
}
