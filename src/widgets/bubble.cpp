#include "bubble.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor INK(0x28, 0x39, 0x4a);
const QColor SHADOW(70, 48, 24, 30);
constexpr qreal SHADOW_DROP = 3.0;

// The bubble's proxy: draws a soft drop shadow under the panel, the bubble itself, and then the
// tail, whose reach outside the bubble's rectangle is part of the proxy's bounds.
class BubbleProxy : public QGraphicsProxyWidget {
public:
    using QGraphicsProxyWidget::QGraphicsProxyWidget;

    QRectF boundingRect() const override
    {
        QRectF bounds = QGraphicsProxyWidget::boundingRect();
        bounds.setBottom(bounds.bottom() + SHADOW_DROP + 1);
        const QPolygonF tail = tail_now();
        if (!tail.isEmpty())
            bounds = bounds.united(tail.boundingRect().adjusted(-2, -2, 2, 2));
        return bounds;
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        // The view does not save the painter state around items; each step restores its own.
        if (bubble()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(SHADOW);
            painter->drawRoundedRect(QRectF(QPointF(0, SHADOW_DROP), size()), Bubble::RADIUS,
                                     Bubble::RADIUS);
            painter->restore();
        }
        painter->save();
        QGraphicsProxyWidget::paint(painter, option, widget);
        painter->restore();
        const QPolygonF tail = tail_now();
        if (!tail.isEmpty()) {
            painter->save();
            bubble()->paint_tail(painter, tail);
            painter->restore();
        }
    }

    // The tail's bounds follow the tip; the scene must hear of it before they change.
    void tail_moving() { prepareGeometryChange(); }

private:
    Bubble *bubble() const { return qobject_cast<Bubble *>(widget()); }

    // From the proxy's own size, which is what the scene's index knows.
    QPolygonF tail_now() const
    {
        const Bubble *b = bubble();
        return b && b->show_tail() ? Bubble::tail_for(size(), b->tip()) : QPolygonF();
    }
};

const char *const SCROLL_BAR_STYLE = R"(
QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0 2px 0; }
QScrollBar::handle:vertical { background: #d6ccb0; border-radius: 4px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: #bfb292; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)";

} // namespace

Bubble::Bubble(QWidget *parent)
    : QWidget(parent)
    , frame(new QVBoxLayout(this))
{
    frame->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    frame->setSpacing(0);
    // The bubble sizes itself (follow_content, fit); its layout only places the content.
    frame->setSizeConstraint(QLayout::SetNoConstraint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, INK);
    colours.setColor(QPalette::Text, INK);
    setPalette(colours);
}

QPolygonF Bubble::tail_for(QSizeF size, QPointF tip)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal x = tip.x();
    const qreal y = tip.y();
    // std::clamp needs low <= high; a bubble too small for the margins pins the base to the low
    // one.
    const auto clamp = [](qreal v, qreal low, qreal high) {
        return std::max(low, std::min(v, high));
    };

    QPointF base;
    bool along_top_or_bottom = false;
    if (x < 0) {
        base = {1, clamp(y, 25, h - 25)};
    } else if (x > w) {
        base = {w - 1, clamp(y, 25, h - 25)};
    } else if (y < 0) {
        base = {clamp(x, 22, w - 22), 0};
        along_top_or_bottom = true;
    } else if (y <= h) {
        return {};
    } else {
        base = {clamp(x, 22, w - 22), h - 1};
        along_top_or_bottom = true;
    }
    if (std::hypot(x - base.x(), y - base.y()) > TAIL_REACH)
        return {};
    const QPointF half =
        along_top_or_bottom ? QPointF(TAIL_HALF_BASE, 0) : QPointF(0, TAIL_HALF_BASE);
    return QPolygonF({base - half, tip, base + half});
}

QPolygonF Bubble::tail() const
{
    return tail_shown ? tail_for(size(), tail_tip) : QPolygonF();
}

void Bubble::set_tip(QPointF tip)
{
    if (tip != tail_tip)
        change_tail([&] { tail_tip = tip; });
}

void Bubble::set_show_tail(bool shown)
{
    if (shown != tail_shown)
        change_tail([&] { tail_shown = shown; });
}

void Bubble::set_tail_colors(const QColor &color, const QColor &edge)
{
    tail_color = color;
    tail_edge = edge;
    if (holder)
        holder->update();
}

void Bubble::set_panel_colors(const QColor &fill, const QColor &outline)
{
    panel_fill = fill;
    panel_outline = outline;
    update();
}

void Bubble::change_tail(const std::function<void()> &change)
{
    auto *proxy = static_cast<BubbleProxy *>(holder.data());
    if (proxy)
        proxy->tail_moving();
    change();
    if (proxy)
        proxy->update();
}

void Bubble::set_content(QWidget *content)
{
    frame->insertWidget(0, content);
}

QWidget *Bubble::content() const
{
    if (scroll)
        return box;
    for (int i = 0; i < frame->count(); ++i) {
        QWidget *w = frame->itemAt(i)->widget();
        if (w && w != footer_box)
            return w;
    }
    return nullptr;
}

QVBoxLayout *Bubble::footer()
{
    if (!footer_box) {
        footer_box = new QWidget;
        footer_box->setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(footer_box);
        layout->setContentsMargins(0, FOOTER_SPACING, 0, 0);
        layout->setSpacing(FOOTER_SPACING);
        frame->addWidget(footer_box);
        // A capped bubble fits again when the footer changes; an uncapped one hears of it
        // through its own layout.
        footer_box->installEventFilter(this);
    }
    return static_cast<QVBoxLayout *>(footer_box->layout());
}

int Bubble::footer_height(int width) const
{
    if (!footer_box || footer_box->isHidden())
        return 0;
    return needed_height(footer_box, width);
}

QGraphicsProxyWidget *Bubble::place(QGraphicsScene *scene, QPointF at, qreal z)
{
    auto *proxy = new BubbleProxy;
    proxy->setWidget(this);
    proxy->setPos(at);
    proxy->setZValue(z);
    // Not cached: at a fractional view scale, the partial repaints of a cached bubble (a
    // caption or hover change) leave a faint seam across it. Drawing it each frame is cheap.
    proxy->setCacheMode(QGraphicsItem::NoCache);
    scene->addItem(proxy);
    holder = proxy;
    return proxy;
}

void Bubble::paint_tail(QPainter *painter, const QPolygonF &triangle) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tail_color);
    painter->drawPolygon(triangle);
    // On the other edges the base lies 1 px inside, over the panel's outline; on the top edge
    // it lies on the border, so the outline strip under the base is filled to join the two.
    if (triangle[0].y() == 0 && triangle[2].y() == 0)
        painter->drawRect(
            QRectF(triangle[0].x() + 0.5, 0, triangle[2].x() - triangle[0].x() - 1, 1.6));
    // Only the two sides are outlined, so the tail runs into the panel without a seam.
    QPen side(tail_edge, 1.0);
    side.setJoinStyle(Qt::RoundJoin);
    side.setCapStyle(Qt::FlatCap);
    painter->setPen(side);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(triangle);
}

void Bubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(panel_outline, 1.0));
    painter.setBrush(panel_fill);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(panel, RADIUS - 0.5, RADIUS - 0.5);
}

void Bubble::mousePressEvent(QMouseEvent *event)
{
    // A press on the bubble is the bubble's, not a step in the town below it.
    event->accept();
}

int Bubble::needed_height(QWidget *widget, int width)
{
    widget->ensurePolished();
    QLayout *layout = widget->layout();
    if (!layout)
        return widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                           : widget->minimumSizeHint().height();
    int height = layout->totalMinimumSize().height();
    if (layout->hasHeightForWidth())
        height = std::max(height, layout->totalHeightForWidth(width));
    return height;
}

bool Bubble::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        follow_content();
    return handled;
}

void Bubble::follow_content()
{
    if (scroll || (!content() && !footer_box))
        return;
    // Exactly as tall as what it holds, so hidden lines give their room back. An empty bubble
    // keeps the size it was given.
    const int width = std::max(this->width(), frame->totalMinimumSize().width());
    const int height = needed_height(this, width);
    if (width != this->width() || height != this->height())
        resize(width, height);
}

void Bubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text anew; measure again once this resize has settled.
    if (event->oldSize().width() != width()) {
        if (scroll)
            schedule_fit();
        else
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    emit resized(size());
}

void Bubble::limit_height(qreal height)
{
    if (scroll)
        return;
    QWidget *content = this->content();
    if (!content)
        return;
    cap = height;
    frame->removeWidget(content);
    box = content;
    // The width the content is laid out at is set by each fit, so that the measured height is
    // the one it gets (see `fit`).
    content->setMinimumWidth(width() - 2 * MARGIN);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());

    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The panel shows through: the scroll area, its viewport and the content paint no ground.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(QString::fromLatin1(SCROLL_BAR_STYLE));
    frame->insertWidget(0, scroll);

    content->installEventFilter(this);
    schedule_fit();
}

bool Bubble::eventFilter(QObject *watched, QEvent *event)
{
    if (scroll && (watched == box || watched == footer_box) &&
        event->type() == QEvent::LayoutRequest)
        schedule_fit();
    return QWidget::eventFilter(watched, event);
}

void Bubble::schedule_fit()
{
    if (fit_pending)
        return;
    fit_pending = true;
    // After the current round of events and layouts, when the content's size has settled.
    QTimer::singleShot(0, this, &Bubble::fit);
}

void Bubble::fit()
{
    fit_pending = false;
    if (!box || !scroll)
        return;
    // The scroll bar is shown here rather than by the scroll area: the area would decide by
    // the content's height at its minimum width, not at the width it lays it out at, and so
    // show a bar (and narrow the text) for content that fits. Measuring at the very width the
    // content gets makes the bubble exactly as tall as it needs.
    const int inner = width() - 2 * MARGIN;
    const int below = footer_height(inner);
    const int room = int(std::floor(cap)) - 2 * MARGIN - below;
    int text_width = inner;
    int text = needed_height(box, inner);
    const bool scrolls = text > room;
    if (scrolls) {
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->ensurePolished();
        text_width = inner - bar->sizeHint().width();
        const int full = needed_height(box, text_width);
        text = std::max(room, std::min(full, MIN_CONTENT_HEIGHT));
    }
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->setMinimumWidth(text_width);
    box->setMaximumWidth(text_width);
    scroll->setMinimumHeight(std::max(0, text));
    resize(width(), std::max(0, text) + below + 2 * MARGIN);
}

BubbleParts make_bubble(QGraphicsScene *layer, QPointF at, qreal width, QPointF target,
                        bool is_player)
{
    const QColor fill = is_player ? QColor(0xe7, 0xee, 0xe4) : QColor(0xf9, 0xf6, 0xed);
    const QColor outline(0xba, 0xad, 0x8b);

    BubbleParts parts;
    parts.bubble = new Bubble;
    parts.bubble->set_panel_colors(fill, outline);
    parts.bubble->set_tail_colors(fill, outline);
    parts.content = new QWidget;
    parts.box = new QVBoxLayout(parts.content);
    parts.box->setContentsMargins(0, 0, 0, 0);
    parts.box->setSpacing(10);
    parts.content->setMinimumWidth(int(width) - 32);
    parts.bubble->set_content(parts.content);
    parts.bubble->resize(int(width), 2 * Bubble::MARGIN);
    parts.bubble->set_tip(target - at);
    parts.proxy = parts.bubble->place(layer, at);
    return parts;
}
