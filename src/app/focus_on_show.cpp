#include "focus_on_show.h"

#include <QEvent>
#include <QLineEdit>

namespace {

class FocusOnShow : public QObject {
public:
    explicit FocusOnShow(QLineEdit *field)
        : QObject(field)
        , field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == field)
            field->setFocus(Qt::OtherFocusReason);
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *field;
};

} // namespace

void focus_on_show(QLineEdit *field)
{
    new FocusOnShow(field);
}
