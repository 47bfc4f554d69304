#include "updater_dialog.h"

#include "distribution/app_updater.h"
#include "platform/gui/stage.h"
#include "platform/ui_font.h"
#include "widgets/screen_kit.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Takes every press and release, so that nothing under an open dialog reacts to them.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background-color: rgba(20, 28, 31, 0.45);"));
    }

protected:
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void wheelEvent(QWheelEvent *) override {}
};

const QString BAR_STYLE = QStringLiteral(
    "QProgressBar { background-color: #efe3d2; border: 1px solid #e2cfb6; border-radius: 9px; }"
    "QProgressBar::chunk { background-color: %1; border-radius: 8px; }");

} // namespace

UpdaterDialogView::UpdaterDialogView(AppUpdater *updater, Stage *stage, QObject *parent)
    : QObject(parent)
    , updater(updater)
    , stage(stage)
{
    connect(updater, &AppUpdater::dialog_changed, this, &UpdaterDialogView::rebuild);
    connect(updater, &AppUpdater::status_changed, this, &UpdaterDialogView::refresh_status);
    connect(updater, &AppUpdater::raise_dialog, this, &UpdaterDialogView::raise);
    rebuild();
}

UpdaterDialogView::~UpdaterDialogView()
{
    remove();
}

QList<QPushButton *> UpdaterDialogView::buttons() const
{
    QList<QPushButton *> all;
    for (const QPointer<QPushButton> &b : actions)
        if (b)
            all << b;
    return all;
}

void UpdaterDialogView::remove()
{
    for (QGraphicsProxyWidget *proxy : {backdrop_proxy.data(), card_proxy.data()}) {
        if (!proxy)
            continue;
        if (proxy->scene())
            proxy->scene()->removeItem(proxy);
        // Later, not now: the dialog's own button may be the one whose press rebuilt it.
        proxy->deleteLater();
    }
    backdrop_proxy = nullptr;
    card_proxy = nullptr;
    actions.clear();
}

void UpdaterDialogView::rebuild()
{
    remove();
    if (!updater || !stage)
        return;
    const UpdaterDialog &d = updater->dialog();
    if (!d.visible())
        return;

    backdrop_proxy =
        stage->place(new Backdrop, QPointF(0, 0), QSizeF(Stage::WIDTH, Stage::HEIGHT), Z + lift);

    body = new QFrame;
    body->setObjectName(QStringLiteral("panel"));
    body->setAttribute(Qt::WA_StyledBackground);
    // The theme's own minimum height of buttons would win over the widgets' minimum sizes, so
    // the dialog's touch-sized height goes into the style sheet too (padding and outline on top).
    body->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; }")
                            .arg(UpdaterDialog::MIN_BUTTON_HEIGHT - 14));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(MARGIN, 14, MARGIN, MARGIN);
    layout->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    // The version name in these texts comes from the update manifest: shown as it is.
    auto *title = new QLabel(d.title);
    title->setTextFormat(Qt::PlainText);
    title->setFont(UiFont::font(24, QFont::DemiBold));
    title->setWordWrap(true);
    top->addWidget(title, 1);
    closer = new QPushButton(QStringLiteral("×"));
    closer->setFont(UiFont::font(26));
    closer->setCursor(Qt::PointingHandCursor);
    closer->setFixedSize(UpdaterDialog::MIN_BUTTON_HEIGHT, UpdaterDialog::MIN_BUTTON_HEIGHT);
    closer->setStyleSheet(
        QStringLiteral("QPushButton { padding: 0; min-height: 58px; min-width: 58px; }"));
    connect(closer, &QPushButton::clicked, this, [this] {
        if (updater)
            updater->dialog_closed();
    });
    top->addWidget(closer, 0, Qt::AlignTop);
    layout->addLayout(top);

    text = new QLabel(d.text);
    text->setTextFormat(Qt::PlainText);
    text->setFont(UiFont::font(19));
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(text);

    if (d.progress_shown) {
        bar = new QProgressBar;
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setMinimumSize(UpdaterDialog::MIN_PROGRESS_SIZE);
        bar->setStyleSheet(BAR_STYLE.arg(Theme::css(Theme::CORAL)));
        layout->addWidget(bar, 0, Qt::AlignHCenter);
    } else {
        bar = nullptr;
    }
    layout->addStretch(1);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    // The buttons that move the update on are coral and stand at the right edge, where the
    // eye ends; the ones that put it off or close stand before them.
    const auto forward = [](UpdaterAction a) {
        return a == UpdaterAction::Download || a == UpdaterAction::Install ||
               a == UpdaterAction::Retry;
    };
    QList<UpdaterDialog::Button> ordered;
    for (const UpdaterDialog::Button &b : d.buttons)
        if (!forward(b.action))
            ordered << b;
    for (const UpdaterDialog::Button &b : d.buttons)
        if (forward(b.action))
            ordered << b;
    for (const UpdaterDialog::Button &spec : ordered) {
        auto *b = new QPushButton(spec.text);
        b->setFont(UiFont::font(19));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(150, UpdaterDialog::MIN_BUTTON_HEIGHT);
        ScreenKit::set_primary(b, forward(spec.action));
        const UpdaterAction action = spec.action;
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (updater)
                updater->trigger(action);
        });
        row->addWidget(b);
        actions << b;
    }
    layout->addLayout(row);

    card_proxy = stage->place(body, QPointF(0, 0), QSizeF(d.size), Z + lift + 1);
    refresh_status();
}

void UpdaterDialogView::refresh_status()
{
    if (!updater || !body)
        return;
    const UpdaterDialog &d = updater->dialog();
    if (text)
        text->setText(d.text);
    if (bar)
        bar->setValue(int(std::lround(std::clamp(d.progress, 0.0, 100.0) * 10.0)));
    fit();
}

// The dialog opens at its announced size, centred; a text that needs more room makes it taller
// rather than clipped.
void UpdaterDialogView::fit()
{
    if (!card_proxy || !body || !updater)
        return;
    const QSize want = updater->dialog().size;
    const int width = std::max(want.width(), UpdaterDialog::MIN_PROGRESS_SIZE.width() + 2 * MARGIN);
    // Polished first: the style sheet decides the buttons' and the labels' final sizes.
    body->ensurePolished();
    for (QWidget *child : body->findChildren<QWidget *>())
        child->ensurePolished();
    QLayout *layout = body->layout();
    layout->invalidate();
    const int needed =
        std::max(layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width) : 0,
                 layout->totalMinimumSize().height());
    const int height = std::min(std::max(want.height(), needed), Stage::HEIGHT - 40);
    if (QWidget *holder = card_proxy->widget()) {
        holder->setFixedSize(width, height);
        // At once, so that the dialog is whole in the frame that shows it.
        holder->layout()->activate();
        layout->activate();
    }
    // The proxy keeps the size limits of the widget it took in; it follows the new ones now.
    card_proxy->setMinimumSize(width, height);
    card_proxy->setMaximumSize(width, height);
    card_proxy->setGeometry(
        QRectF((Stage::WIDTH - width) / 2.0, (Stage::HEIGHT - height) / 2.0, width, height));
}

void UpdaterDialogView::raise()
{
    if (!card_proxy)
        return;
    qreal top = 0;
    for (QGraphicsItem *item : card_proxy->scene()->items())
        if (item != card_proxy && item != backdrop_proxy && !item->parentItem())
            top = std::max(top, item->zValue());
    lift = std::max(lift, top - Z + 1);
    if (backdrop_proxy)
        backdrop_proxy->setZValue(Z + lift);
    card_proxy->setZValue(Z + lift + 1);
    if (body)
        body->setFocus();
}
