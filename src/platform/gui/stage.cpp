#include "stage.h"

#include "platform/input.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

Stage::Stage(QWidget *parent)
    : QGraphicsView(parent)
    , canvas(new QGraphicsScene(0, 0, WIDTH, HEIGHT, this))
{
    setScene(canvas);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(QColor(0x1d, 0x1a, 0x17));
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 360);
    resize(WIDTH, HEIGHT);
}

QGraphicsProxyWidget *Stage::place(QWidget *control, QPointF pos, QSizeF size, qreal z)
{
    // The holder keeps rounded controls from showing square window-coloured corners.
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    holder->setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control);
    holder->setFixedSize(size.toSize());
    QGraphicsProxyWidget *proxy = canvas->addWidget(holder);
    proxy->setPos(pos);
    proxy->setZValue(z);
    // Not cached: at a fractional view scale the partial repaints of a cached control (hover,
    // a caption, a slider) leave faint seams; the controls are cheap to draw each frame.
    proxy->setCacheMode(QGraphicsItem::NoCache);
    return proxy;
}

void Stage::set_world(QGraphicsItem *world)
{
    world->setZValue(-100);
    canvas->addItem(world);
}

void Stage::fit()
{
    const QSize vp = viewport()->size();
    const double s = std::min(vp.width() / double(WIDTH), vp.height() / double(HEIGHT));
    setTransform(QTransform::fromScale(s, s));
    centerOn(WIDTH / 2.0, HEIGHT / 2.0);
}

void Stage::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

bool Stage::event(QEvent *event)
{
    // Tab must reach the controls and the root screen like any key, not move the focus first.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QGraphicsView::event(event);
}

void Stage::keyPressEvent(QKeyEvent *event)
{
    if (root_keys && root_keys(event)) {
        event->accept();
        return;
    }
    event->ignore();
    QGraphicsView::keyPressEvent(event);
    if (event->isAccepted())
        return;
    if (!event->isAutoRepeat())
        Input::press(Input::physical(event));
    if (game_keys)
        game_keys(event, true);
    event->accept();
}

void Stage::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        Input::release(Input::physical(event));
    QGraphicsView::keyReleaseEvent(event);
    if (!event->isAutoRepeat() && game_keys)
        game_keys(event, false);
}

void Stage::focusOutEvent(QFocusEvent *event)
{
    Input::clear();
    QGraphicsView::focusOutEvent(event);
}

QImage Stage::snapshot()
{
    return grab().toImage();
}
