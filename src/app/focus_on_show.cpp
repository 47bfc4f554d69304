/*
 * An event filter that moves the keyboard focus to the one control it watches at every show event.
 */
#include "focus_on_show.h"

#include <QEvent>
#include <QWidget>

namespace {

class FocusOnShow : public QObject {
public:
    explicit FocusOnShow(QWidget *control)
        : QObject(control)
        , control(control)
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == control)
            control->setFocus(Qt::OtherFocusReason);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *control;
};

} // namespace

void focus_on_show(QWidget *control)
{
    // The control is the filter's parent and deletes it, so no pointer is kept here.
    new FocusOnShow(control);
}
