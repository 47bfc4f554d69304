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

// The ring around the control that has the keyboard focus: drawn above every control, taking
// no press, in the theme's colour and a width that reads at every window scale.
class FocusRing : public QGraphicsItem {
public:
    FocusRing()
    {
        setZValue(10000);
        setAcceptedMouseButtons(Qt::NoButton);
        setVisible(false);
    }
    void set_rect(const QRectF &next)
    {
        if (next == around)
            return;
        prepareGeometryChange();
        around = next;
    }
    QRectF rect() const { return around; }
    QRectF boundingRect() const override { return around.adjusted(-4, -4, 4, 4); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(Stage::FOCUS_RING, 3));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(around.adjusted(-2, -2, 2, 2), 10, 10);
    }

private:
    QRectF around;
};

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
    ring = new FocusRing;
    canvas->addItem(ring);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow_focus(now); });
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

bool Stage::move_focus(bool forward, QWidget *from)
{
    const QList<QWidget *> order = focus_order();
    if (order.isEmpty())
        return false;
    const qsizetype here = order.indexOf(from ? from : QApplication::focusWidget());
    const qsizetype next = here < 0 ? (forward ? 0 : order.size() - 1)
                                    : (here + (forward ? 1 : order.size() - 1)) % order.size();
    QWidget *target = order[next];
    pointer_focus = false;
    if (QGraphicsProxyWidget *proxy = proxy_of(target))
        canvas->setFocusItem(proxy, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    follow_focus(target);
    return true;
}

void Stage::release_focus()
{
    pointer_focus = true; // as if pressed away: nothing to put back
    if (QWidget *focus = QApplication::focusWidget(); focus && proxy_of(focus))
        focus->clearFocus();
    canvas->setFocusItem(nullptr);
    setFocus(Qt::OtherFocusReason);
    follow_focus(nullptr);
    pointer_focus = false;
}

void Stage::follow_focus(QWidget *now)
{
    // A control focused by a press of the mouse shows no ring; one reached by the keys, or
    // focused by the program (an answer field ready for typing), does.
    const bool on_stage = now && proxy_of(now) && proxy_of(now)->scene() == canvas;
    ringed = on_stage && !pointer_focus ? now : nullptr;
    if (ringed) {
        ring_index = int(focus_order().indexOf(now));
        restore_focus = false;
    } else if (!now && !pointer_focus && ring_index >= 0) {
        // The focused control went away without a press elsewhere: its replacement gets the
        // focus once the controls are rebuilt.
        restore_focus = true;
    } else {
        ring_index = -1;
        restore_focus = false;
    }
    place_focus_ring();
}

void Stage::place_focus_ring()
{
    if (restore_focus && !QApplication::focusWidget()) {
        const QList<QWidget *> order = focus_order();
        if (!order.isEmpty()) {
            restore_focus = false;
            QWidget *target = order[std::min<qsizetype>(ring_index, order.size() - 1)];
            if (QGraphicsProxyWidget *proxy = proxy_of(target))
                canvas->setFocusItem(proxy, Qt::TabFocusReason);
            target->setFocus(Qt::TabFocusReason);
            return; // the focus change places the ring
        }
    } else if (restore_focus) {
        restore_focus = false;
    }
    QWidget *target = ringed;
    QGraphicsProxyWidget *proxy = target ? proxy_of(target) : nullptr;
    const bool shown = proxy && proxy->isVisible() && target->isVisible() && target->hasFocus();
    if (shown) {
        const QWidget *top = proxy->widget();
        const QRectF local(QPointF(target->mapTo(top, QPoint(0, 0))), QSizeF(target->size()));
        ring->set_rect(proxy->mapRectToScene(local));
    }
    if (ring->isVisible() != shown)
        ring->setVisible(shown);
}

bool Stage::focus_ring_shown() const
{
    return ring->isVisible();
}

QRectF Stage::focus_ring_rect() const
{
    return ring->rect();
}

void Stage::mousePressEvent(QMouseEvent *event)
{
    pointer_focus = true;
    QGraphicsView::mousePressEvent(event);
    pointer_focus = false;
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
    pointer_focus = false;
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
        QWidget *from = QApplication::focusWidget();
        bool stepped = false;
        if (from && proxy_of(from) && from->metaObject()->indexOfMethod("step_link(bool)") >= 0)
            QMetaObject::invokeMethod(from, "step_link", Q_RETURN_ARG(bool, stepped),
                                      Q_ARG(bool, forward));
        if (stepped) {
            follow_focus(from);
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
