#include "stage.h"

#include "platform/input.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QScrollArea>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// A control drawn from a picture of itself at the device's size. The picture is made whole:
// any change of the control, however small, drops it, the next frame paints the control
// directly and the one after makes the picture afresh in one piece, and so does a change of
// the view's scale. Drawn at a whole device pixel
// with the transform reset, it gives the very pixels of an uncached paint, so a partial change
// can never leave a seam at a fractional scale.
//
// A control wholly covered by an opaque item above it (the bus journey) is not drawn at all.
class ControlLayer : public QGraphicsEffect {
public:
    explicit ControlLayer(QGraphicsItem *control)
        : control(control)
    {
    }

protected:
    void sourceChanged(ChangeFlags flags) override
    {
        steady = false;
        QGraphicsEffect::sourceChanged(flags);
    }
    void draw(QPainter *painter) override
    {
        if (control->isObscured())
            return;
        // A control that has just changed is drawn directly: it may change again at once (a
        // screen being built, the first frames polishing it), and a picture made now would be
        // thrown away. Painted again unchanged, it gets its picture.
        if (!steady) {
            steady = true;
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap picture =
            sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull()) {
            drawSource(painter);
            return;
        }
        const QTransform restore = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, picture);
        painter->setWorldTransform(restore);
    }

private:
    QGraphicsItem *control;
    bool steady = false;
};

// The controls' pictures: a full-HD screen of panels and bubbles is about 8 MB.
constexpr int CONTROL_PICTURES_KB = 12 * 1024;

} // namespace

Stage::Stage(QWidget *parent)
    : QGraphicsView(parent)
    , canvas(new QGraphicsScene(0, 0, WIDTH, HEIGHT, this))
{
    setScene(canvas);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(LETTERBOX);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    // Only what changed is painted: a hovered button repaints itself, not the whole town. Every
    // item draws at whole device pixels, so a partial repaint matches a full one exactly.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    // The town covers the design space and `drawBackground` the letterbox: nothing else fills.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    if (QPixmapCache::cacheLimit() < CONTROL_PICTURES_KB)
        QPixmapCache::setCacheLimit(CONTROL_PICTURES_KB);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 360);
    resize(WIDTH, HEIGHT);
    since_start.start();
}

QRect Stage::windowed_geometry(const QRect &available, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame).boundedTo(QSize(WIDTH, HEIGHT));
    const bool width_bound = qint64(room.width()) * HEIGHT <= qint64(room.height()) * WIDTH;
    const QSize client = width_bound ? QSize(room.width(), room.width() * HEIGHT / WIDTH)
                                     : QSize(room.height() * WIDTH / HEIGHT, room.height());
    const QSize framed = client.grownBy(frame);
    const QPoint corner = available.topLeft() +
                          QPoint((available.width() - framed.width()) / 2,
                                 (available.height() - framed.height()) / 2) +
                          QPoint(frame.left(), frame.top());
    return {corner, client};
}

void Stage::fit_window(bool only_shrink)
{
    QWidget *top = window();
    const QScreen *screen = top->screen();
    if (!screen || top->isFullScreen())
        return;
    if (only_shrink && screen->availableGeometry().contains(top->frameGeometry()))
        return;
    // The window system's frame, once it has told it (a moment after the window is shown).
    const QMargins frame = top->windowHandle() ? top->windowHandle()->frameMargins() : QMargins();
    top->setGeometry(windowed_geometry(screen->availableGeometry(), frame));
}

namespace {

// The proxy on `scene` that holds `widget`, or none.
QGraphicsProxyWidget *proxy_of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (QGraphicsProxyWidget *proxy = w->graphicsProxyWidget())
            return proxy;
    return nullptr;
}

bool takes_tab(const QWidget *w, const QWidget *top)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(top) &&
           !w->focusProxy();
}

} // namespace

QList<QWidget *> Stage::focus_order() const
{
    struct Stop {
        QPointF at;
        QWidget *widget;
    };
    QList<QGraphicsProxyWidget *> proxies;
    QGraphicsProxyWidget *modal = nullptr;
    for (QGraphicsItem *item : canvas->items()) { // topmost first
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->isVisible() || !proxy->widget() || !proxy->isEnabled())
            continue;
        proxies << proxy;
        const QWidget *top = proxy->widget();
        const bool holds =
            top->property(MODAL).toBool() ||
            std::any_of(top->children().cbegin(), top->children().cend(), [](QObject *child) {
                return child->isWidgetType() && child->property(MODAL).toBool();
            });
        if (!modal && holds)
            modal = proxy;
    }
    QList<Stop> stops;
    for (QGraphicsProxyWidget *proxy : std::as_const(proxies)) {
        if (modal && proxy != modal)
            continue;
        QWidget *top = proxy->widget();
        QList<QWidget *> inside = top->findChildren<QWidget *>();
        inside.prepend(top);
        for (QWidget *w : std::as_const(inside))
            if (takes_tab(w, top))
                stops.append({proxy->mapToScene(QPointF(w->mapTo(top, QPoint(0, 0)))), w});
    }
    // Reading order: rows from the top (controls within 12 design pixels of each other's top
    // share a row), then from the left.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) {
        if (std::abs(a.at.y() - b.at.y()) > 12)
            return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QList<QWidget *> order;
    for (const Stop &stop : std::as_const(stops))
        order << stop.widget;
    return order;
}

QWidget *Stage::focused_control() const
{
    // A control on the stage has the focus inside its proxy, not the application's.
    auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(canvas->focusItem());
    if (!proxy || !proxy->widget())
        return nullptr;
    QWidget *inside = proxy->widget()->focusWidget();
    return inside && inside->hasFocus() ? inside : nullptr;
}

bool Stage::move_focus(bool forward, QWidget *from)
{
    const QList<QWidget *> order = focus_order();
    if (order.isEmpty())
        return false;
    const qsizetype here = order.indexOf(from ? from : focused_control());
    const qsizetype next = here < 0 ? (forward ? 0 : order.size() - 1)
                                    : (here + (forward ? 1 : order.size() - 1)) % order.size();
    focus_control(order[next], forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Stage::focus_control(QWidget *target, Qt::FocusReason reason)
{
    if (QGraphicsProxyWidget *proxy = proxy_of(target))
        canvas->setFocusItem(proxy, reason);
    target->setFocus(reason);
    // A control in a scrolled panel comes into view.
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(target, 8, 8);
            break;
        }
    pressed_to = nullptr;
    sync_focus();
}

void Stage::release_focus()
{
    if (QWidget *focus = focused_control())
        focus->clearFocus();
    canvas->setFocusItem(nullptr);
    setFocus(Qt::OtherFocusReason);
    seen = nullptr;
    seen_any = false;
    ringed = nullptr;
    ring_index = -1;
    place_focus_ring();
}

void Stage::sync_focus()
{
    QWidget *now = focused_control();
    const bool lost = seen_any && seen.isNull();
    if (now == seen && !lost)
        return;
    if (now) {
        // A control focused by a press of the mouse shows no ring; one reached by the keys, or
        // focused by the program (an answer field ready for typing), does.
        ringed = now == pressed_to ? nullptr : now;
        ring_index = ringed ? int(focus_order().indexOf(now)) : -1;
    } else if (ringed.isNull() && ring_index >= 0) {
        // The ringed control went away (its tab was redrawn): the control now at its place in
        // the order gets the keys, once there is one.
        const QList<QWidget *> order = focus_order();
        if (!order.isEmpty()) {
            focus_control(order[std::min<qsizetype>(ring_index, order.size() - 1)],
                          Qt::TabFocusReason);
            return;
        }
    } else {
        ringed = nullptr;
        ring_index = -1;
    }
    seen = now;
    seen_any = now != nullptr;
}

void Stage::place_focus_ring()
{
    sync_focus();
    QWidget *target = ringed;
    QGraphicsProxyWidget *proxy = target ? proxy_of(target) : nullptr;
    const bool shown = proxy && proxy->isVisible() && target->isVisible() && target->hasFocus();
    QRectF next;
    if (shown) {
        const QWidget *top = proxy->widget();
        const QRectF local(QPointF(target->mapTo(top, QPoint(0, 0))), QSizeF(target->size()));
        next = proxy->mapRectToScene(local);
    }
    if (next == ring_rect)
        return;
    // The ring is drawn over everything in the foreground; the focus moves seldom, so the
    // whole window is drawn again rather than trusting every control's picture to cover the
    // ring's old place.
    ring_rect = next;
    viewport()->update();
}

void Stage::drawForeground(QPainter *painter, const QRectF &)
{
    if (ring_rect.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(FOCUS_RING, 3));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(ring_rect.adjusted(-2, -2, 2, 2), 10, 10);
    painter->restore();
}

bool Stage::focus_ring_shown() const
{
    return !ring_rect.isNull();
}

QRectF Stage::focus_ring_rect() const
{
    return ring_rect;
}

void Stage::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    pressed_to = focused_control();
    place_focus_ring();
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
    cache_control(proxy);
    return proxy;
}

void Stage::cache_control(QGraphicsProxyWidget *proxy)
{
    // Qt's own item caches repaint only the changed part of a cached control, which at a
    // fractional scale leaves faint seams; the layer repaints the whole control instead.
    proxy->setCacheMode(QGraphicsItem::NoCache);
    if (!proxy->graphicsEffect())
        proxy->setGraphicsEffect(new ControlLayer(proxy));
}

void Stage::cache_new_controls()
{
    for (QGraphicsItem *item : canvas->items()) {
        if (item->parentItem() || item->graphicsEffect())
            continue;
        if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item))
            cache_control(proxy);
    }
}

void Stage::set_world(QGraphicsItem *world)
{
    world->setZValue(-100);
    canvas->addItem(world);
    world_item = world->toGraphicsObject();
}

QGraphicsObject *Stage::world() const
{
    return world_item;
}

void Stage::drawBackground(QPainter *painter, const QRectF &exposed)
{
    // Only the bars beside the design space; inside it the world's picture covers every pixel.
    const QRectF design(0, 0, WIDTH, HEIGHT);
    const bool covered = world_item && world_item->scene() == canvas && world_item->isVisible() &&
                         world_item->opacity() >= 1.0;
    if (!covered) {
        painter->fillRect(exposed, LETTERBOX);
        return;
    }
    if (design.contains(exposed))
        return;
    QRegion bars(exposed.toAlignedRect().adjusted(-1, -1, 1, 1));
    bars -= QRegion(design.toRect());
    for (const QRect &r : bars)
        painter->fillRect(r, LETTERBOX);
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

void Stage::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    // Touches are watched on the way into the window, before any control or the town sees
    // them: a finger held anywhere talks, and the same touch still taps what it lands on.
    QWindow *handle = window()->windowHandle();
    if (handle && handle != touch_window) {
        if (touch_window)
            touch_window->removeEventFilter(this);
        touch_window = handle;
        handle->installEventFilter(this);
    }
}

bool Stage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == touch_window && touches &&
        (type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
         type == QEvent::TouchCancel)) {
        for (const QEventPoint &point : static_cast<QTouchEvent *>(event)->points()) {
            if (type == QEvent::TouchCancel || point.state() == QEventPoint::Released)
                touches(point.id(), false);
            else if (point.state() == QEventPoint::Pressed)
                touches(point.id(), true);
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void Stage::keyPressEvent(QKeyEvent *event)
{
    if (root_keys && root_keys(event)) {
        event->accept();
        return;
    }
    // Tab moves the focus over the stage's controls, whichever control has it now.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        const bool forward =
            event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        // A control with stops of its own (the links of a line) steps through them first.
        QWidget *from = focused_control();
        bool stepped = false;
        if (from && proxy_of(from) && from->metaObject()->indexOfMethod("step_link(bool)") >= 0)
            QMetaObject::invokeMethod(from, "step_link", Q_RETURN_ARG(bool, stepped),
                                      Q_ARG(bool, forward));
        if (stepped) {
            place_focus_ring();
            event->accept();
            return;
        }
        if (move_focus(forward, from)) {
            event->accept();
            return;
        }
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

void Stage::paintEvent(QPaintEvent *event)
{
    const qint64 begin = since_start.nsecsElapsed();
    // Bubbles and panels placed by others than `place` get their layer here, before their
    // first paint.
    cache_new_controls();
    place_focus_ring();
    QGraphicsView::paintEvent(event);
    const qint64 end = since_start.nsecsElapsed();
    if (costs.size() >= COST_WINDOW)
        costs.removeFirst();
    costs.append((end - begin) / 1e6);
    emit frame_painted(begin, end);
}

Stage::FrameCost Stage::frame_cost() const
{
    FrameCost out;
    out.frames = int(costs.size());
    for (double ms : costs) {
        out.mean_ms += ms;
        out.worst_ms = std::max(out.worst_ms, ms);
    }
    if (out.frames > 0)
        out.mean_ms /= out.frames;
    return out;
}

QImage Stage::snapshot()
{
    return grab().toImage();
}
