/*
 * Makes the widgets of a screen in one common style and keeps track of the proxies that carry them
 * on the stage. Plain text goes through label, which paragraph and heading build on, while both
 * kinds of button end in set_up for font, cursor, height and callback. Proxies enter the placed
 * list through fixed or adopt and leave it through remove, which clear_controls runs over the
 * whole list. A rebuild therefore clears first and then places its new controls.
 */
#include "screen_kit.h"

#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "widgets/link_label.h"
#include "widgets/wrap_button.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// A panel takes the presses that land on it, so they never walk the player behind it.
class PanelFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

ScreenKit::ScreenKit(Stage *stage, QObject *parent)
    : QObject(parent)
    , view(stage)
{
}

ScreenKit::~ScreenKit()
{
    // The list holds only guarded pointers, which delete nothing when they go, so the proxies
    // still placed have to be removed explicitly.
    clear_controls();
}

QString ScreenKit::language() const
{
    // The base kit answers Turkish, so t returns its first text unless a subclass overrides this.
    return QStringLiteral("tr");
}
QString ScreenKit::t(const QString &tr, const QString &es) const
{
    return language() == u"es" ? es : tr;
}
void ScreenKit::notify(const QString &) {}

QLabel *ScreenKit::label(const QString &text, int size, const QColor &color)
{
    // Made without a parent: the layout or proxy it is put into takes it over.
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(UiFont::font(size));
    Theme::style_when_polished(
        l, QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
    // Presses pass through the text to whatever widget lies beneath it, such as a panel or a
    // button.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel *ScreenKit::paragraph(const QString &text, int size, const QColor &color)
{
    QLabel *l = label(text, size, color);
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return l;
}

QLabel *ScreenKit::rich_paragraph(const QString &html, int size, const QColor &color)
{
    // Its links (the underlined words) are reached by Tab and opened by Return as well.
    auto *l = new LinkLabel(html);
    // Not built on label, which forces plain text and lets the mouse through: here the markup must
    // be rendered and the links must receive clicks.
    l->setWordWrap(true);
    l->setFont(UiFont::font(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
    l->setOpenExternalLinks(false);
    l->setCursor(Qt::ArrowCursor);
    return l;
}

void ScreenKit::plain_tooltip(QWidget *widget, const QString &text)
{
    // Only a text that could be taken for markup needs the escaped form.
    widget->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
}

void ScreenKit::set_primary(QPushButton *b, bool primary)
{
    // The theme selects on this property, but a style sheet rule is not matched again when a
    // property changes. Without the unpolish and polish below, a button already shown would keep
    // its old colours.
    b->setProperty("primary", primary);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

QPushButton *ScreenKit::button(const QString &text, std::function<void()> callback, bool primary)
{
    // A caption shows as it is: a lone '&' would otherwise mark a shortcut and vanish.
    return set_up(new QPushButton(QString(text).replace(u'&', QStringLiteral("&&"))),
                  std::move(callback), primary);
}

QString ScreenKit::elided(const QString &text, int size, int width)
{
    // The width is measured in the font that label uses for the same size, so a label made with
    // that size shows the cut text in full.
    return QFontMetrics(UiFont::font(size)).elidedText(text, Qt::ElideRight, width);
}

QPushButton *ScreenKit::wrap_button(const QString &text, std::function<void()> callback,
                                    bool primary)
{
    // The label inside draws the caption as plain text; the button's own copy marks no shortcut.
    auto *b = new WrapButton(QString(text).replace(u'&', QStringLiteral("&&")));
    b->caption()->setText(text);
    set_up(b, std::move(callback), primary);
    b->set_caption_font(UiFont::font(Theme::FONT_PX));
    return b;
}

QPushButton *ScreenKit::set_up(QPushButton *b, std::function<void()> callback, bool primary)
{
    b->setFont(UiFont::font(Theme::FONT_PX));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setProperty("primary", primary);
    // Calling an empty std::function throws, so a button without a callback is left unconnected.
    // The kit is the connection's context, so no callback runs after the kit is gone.
    if (callback)
        connect(b, &QPushButton::clicked, this, [callback = std::move(callback)] { callback(); });
    return b;
}

QFrame *ScreenKit::dark_panel()
{
    auto *frame = new PanelFrame;
    frame->setObjectName(QStringLiteral("dark_panel"));
    return frame;
}

QWidget *ScreenKit::row(const QList<QWidget *> &widgets, int grow)
{
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // A grow index gives that control alone a stretch of 1: grow = 1 with three controls gives 0,
    // 1, 0. PACK_LEFT and SHARE are negative and match no index, so all stretches stay 0;
    // PACK_LEFT then adds an empty stretch at the end that soaks up the spare width.
    for (int i = 0; i < widgets.size(); ++i)
        layout->addWidget(widgets.at(i), i == grow ? 1 : 0);
    if (grow == PACK_LEFT)
        layout->addStretch(1);
    return holder;
}

void ScreenKit::heading(const QString &title, const QString &subtitle)
{
    if (!side)
        return;
    QLabel *l = label(title, 25);
    l->setWordWrap(true);
    side->addWidget(l);
    if (!subtitle.isEmpty())
        side->addWidget(paragraph(subtitle, 14, Theme::MUTED));
}

QGraphicsProxyWidget *ScreenKit::fixed(QWidget *node, QPointF p, QSizeF s, qreal z)
{
    QGraphicsProxyWidget *proxy = view->place(node, p, s, z);
    placed << proxy;
    return proxy;
}

void ScreenKit::adopt(QGraphicsProxyWidget *proxy)
{
    placed << proxy;
}

void ScreenKit::remove(QGraphicsProxyWidget *proxy)
{
    if (!proxy)
        return;
    // removeAll also drops a second entry for a proxy that was both placed and adopted.
    placed.removeAll(proxy);
    // Leaving the scene makes the control disappear at once and ends the scene's ownership, so the
    // deferred deletion is left to do the rest.
    if (proxy->scene())
        proxy->scene()->removeItem(proxy);
    // Later, not now: the pressed button that asked for the rebuild is still in its handler.
    proxy->deleteLater();
}

void ScreenKit::clear_controls()
{
    // Iterates over a copy, because remove takes entries out of the list during the loop.
    const auto all = placed;
    for (const QPointer<QGraphicsProxyWidget> &proxy : all)
        remove(proxy);
    // Entries whose proxy was already deleted elsewhere are null; remove skips them, and they are
    // dropped here.
    placed.clear();
}
