#include "main_screen.h"

#include "platform/gui/stage.h"
#include "platform/loop.h"
#include "platform/ui_font.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>

Main::Main(Stage *stage, Loop *loop, QObject *parent)
    : QObject(parent)
    , view(stage)
    , frames(loop)
{
    if (frames)
        connect(frames, &Loop::frame, this, &Main::process);
}

Main::~Main() { clear_controls(); }

QString Main::t(const QString &tr, const QString &es) const { return language() == u"es" ? es : tr; }

QGraphicsProxyWidget *Main::fixed(QWidget *node, QPointF p, QSizeF s, qreal z)
{
    QGraphicsProxyWidget *proxy = view->place(node, p, s, z);
    placed << proxy;
    return proxy;
}

QLabel *Main::label(const QString &text, int size, const QString &color)
{
    auto *l = new QLabel(text);
    l->setFont(UiFont::font(size));
    if (!color.isEmpty())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

QPushButton *Main::button(const QString &text, int size)
{
    auto *b = new QPushButton(text);
    b->setFont(UiFont::font(size));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void Main::notify(const QString &text)
{
    toast_text = text;
    toast_left = TOAST_SECONDS;
    if (toast_label)
        toast_label->setText(text);
    if (toast_proxy)
        toast_proxy->setVisible(!text.isEmpty());
    emit toast_changed(text);
}

void Main::clear_controls()
{
    for (const QPointer<QGraphicsProxyWidget> &proxy : std::as_const(placed)) {
        if (proxy) {
            if (proxy->scene())
                proxy->scene()->removeItem(proxy);
            delete proxy.data();
        }
    }
    placed.clear();
}

void Main::process(double delta)
{
    if (toast_left > 0.0) {
        toast_left -= delta;
        if (toast_left <= 0.0) {
            toast_left = 0.0;
            toast_text.clear();
            if (toast_proxy)
                toast_proxy->setVisible(false);
            emit toast_changed(toast_text);
        }
    }
}

QJsonObject Main::qa_state() const
{
    return {{QStringLiteral("toast"), toast_text}};
}
