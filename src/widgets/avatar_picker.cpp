/*
 * An overlay on which the player browses avatars in a ring and picks one. `candidate` is the state
 * at its centre: arrows, keys, drags, group buttons and portrait clicks change it and call
 * `render`, which discards the old card and builds a new one. `render` also puts this object as
 * event filter on the card's widgets, so a drag that starts on a button is noticed. `eventFilter`
 * passes keys to `key_press` and the mouse to `pointer_press` and `pointer_release`. The outcome
 * leaves through `selected` or `dismissed`; the picker does not close itself.
 */
#include "avatar_picker.h"

#include "content/avatars.h"
#include "platform/ui_font.h"
#include "screen_kit.h"
#include "town/town_v2.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr QSize CANDIDATE_SIZE(250, 300);
constexpr QSize NEIGHBOUR_SIZE(190, 260);
// Margins of 280 and 90 on both sides centre the card in a picker of 1600 by 900.
const QRect CARD(280, 90, 1040, 720);

// `image` with its colour multiplied by `tint`, alpha kept.
QImage tinted(const QImage &image, const QColor &tint)
{
    // With premultiplied pixels a colour channel must not exceed alpha. Scaling the channels by at
    // most 1 and keeping alpha preserves that.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Factors are in 256ths, so a full tint channel leaves 255 at 255 after the shift; a factor of
    // 255 would give 254. A tint of 0.5 becomes 128 and turns 200 into 100.
    const int r = qRound(tint.redF() * 256), g = qRound(tint.greenF() * 256),
              b = qRound(tint.blueF() * 256);
    for (int y = 0; y < out.height(); ++y) {
        // The non-const `scanLine` detaches the pixel data, so the caller's image stays unchanged
        // even if the conversion had nothing to do and shared it.
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(qRed(c) * r >> 8, qGreen(c) * g >> 8, qBlue(c) * b >> 8, qAlpha(c));
        }
    }
    return out;
}

// A picture button: the avatar's standing portrait kept in proportion and centred on a soft
// rounded tile, outlined in coral for the candidate. Without art it shows a plain silhouette.
class Portrait : public QAbstractButton {
public:
    Portrait(const QImage &picture, bool is_candidate, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , picture(picture)
        , is_candidate(is_candidate)
    {
        setFixedSize(is_candidate ? CANDIDATE_SIZE : NEIGHBOUR_SIZE);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Hover events repaint the button when the pointer enters or leaves, which the
        // `underMouse` test in `paintEvent` relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The inset is half of the 3 px candidate outline, so the pen is not clipped at the
        // widget's edge.
        const QRectF tile = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const double lift = underMouse() ? 0.05 : 0.0;
        p.setPen(is_candidate ? QPen(Theme::CORAL, 3) : QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(QColor::fromRgbF(1, 1, 1, (is_candidate ? 0.10 : 0.05) + lift));
        p.drawRoundedRect(tile, 14, 14);

        const QRectF area = tile.adjusted(12, 12, -12, -12);
        if (picture.isNull()) {
            const QColor shade = QColor::fromRgbF(0.75, 0.79, 0.8, 0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            const double head = area.width() * 0.18;
            const QPointF centre(area.center().x(), area.top() + area.height() * 0.22);
            p.drawEllipse(centre, head, head);
            p.drawRoundedRect(QRectF(centre.x() - head * 1.4, centre.y() + head * 1.3, head * 2.8,
                                     area.height() * 0.55),
                              head, head);
            return;
        }
        // The candidate's area is 223 by 273, so a picture of 400 by 800 is drawn at 136.5 by 273,
        // centred.
        QSizeF size = picture.size();
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2,
                            area.center().y() - size.height() / 2, size.width(), size.height());
        p.drawImage(target, picture);
    }

private:
    QImage picture;
    bool is_candidate;
};

QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AvatarPicker::AvatarPicker(ScreenKit *kit, TownV2 *town, int declared_age, int start,
                           bool can_cancel, QWidget *parent)
    : QWidget(parent)
    , kit(kit)
    , town(town)
    , declared_age(declared_age)
    , can_cancel(can_cancel)
{
    setAttribute(Qt::WA_TranslucentBackground);
    candidate = Avatars::first_for_age(start, declared_age);
    // Watching itself lets a drag that starts on the cover beside the card take the same route as
    // one that starts on the card.
    installEventFilter(this);
    render();
}

// One source is watched at a time; passing null just stops listening.
void AvatarPicker::listen_to_keys(QObject *source)
{
    if (key_source)
        key_source->removeEventFilter(this);
    key_source = source;
    if (source)
        source->installEventFilter(this);
}

// The parity of an avatar id is its group: even ids belong to group 0, odd ids to group 1.
QList<int> AvatarPicker::group() const
{
    return Avatars::group(candidate % 2, declared_age);
}

QList<int> AvatarPicker::shown() const
{
    const QList<int> ids = group();
    // A candidate missing from the list counts as position 0. The list must not be empty, since
    // its size is used as a divisor.
    const int at = std::max(0, int(ids.indexOf(candidate)));
    const int n = int(ids.size());
    // Order is previous, candidate, next, wrapping at both ends: position 0 of 10 shows 9, 0, 1.
    // Adding n before the modulo avoids a negative index.
    return {ids.at((at + n - 1) % n), ids.at(at), ids.at((at + 1) % n)};
}

void AvatarPicker::shift(int direction)
{
    const QList<int> ids = group();
    const int n = int(ids.size());
    const int at = std::max(0, int(ids.indexOf(candidate)));
    // C++ keeps the sign of a remainder, hence the second step: from position 0 of 10, direction
    // -1 gives -1, then 9.
    candidate = ids.at(((at + direction) % n + n) % n);
    render();
}

void AvatarPicker::set_group(int group_id)
{
    // Ids come in pairs that differ in their last bit, so a change of group keeps the place in the
    // ring: 7 becomes 6 for group 0, and 6 becomes 7 for group 1.
    candidate = candidate / 2 * 2 + (group_id != 0 ? 1 : 0);
    render();
}

QWidget *AvatarPicker::portrait_column(int id, bool is_candidate)
{
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    const QImage picture = town ? town->avatar_portrait(id) : QImage();
    // A null picture is handed on without tinting, which makes `Portrait` draw its silhouette.
    auto *portrait = new Portrait(
        is_candidate || picture.isNull() ? picture : tinted(picture, NEIGHBOUR_TINT), is_candidate);
    // A clicked neighbour moves to the middle, because `render` centres the candidate. The button
    // outlives its own click handler, as `render` merely schedules the deletion.
    connect(portrait, &QAbstractButton::clicked, this, [this, id] {
        candidate = id;
        render();
    });
    box->addWidget(portrait, 0, Qt::AlignHCenter);
    box->addWidget(centred(
        kit->label(Avatars::name(id), 20,
                   is_candidate ? Theme::ON_DARK : Theme::mix(Theme::ON_DARK, Qt::black, 0.25))));
    return column;
}

void AvatarPicker::render()
{
    // The old contents go at once from view and input; a press still being delivered to one of
    // them is then ignored, and they are deleted after it.
    if (card) {
        card->setEnabled(false);
        card->hide();
        card->deleteLater();
    }
    if (!kit)
        return;

    QFrame *panel = kit->dark_panel();
    panel->setParent(this);
    panel->setGeometry(CARD);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(12);

    column->addWidget(centred(
        kit->label(kit->t(QStringLiteral("Gezginini seç"), QStringLiteral("Elige a tu viajero")),
                   30, Theme::ON_DARK)));
    QLabel *hint = kit->paragraph(
        kit->t(QStringLiteral("Oklarla veya sağa-sola sürükleyerek gez. Seçimin sesine de yansır."),
               QStringLiteral(
                   "Usa las flechas o desliza para explorar. La voz corresponde a tu elección.")),
        18, Theme::mix(Theme::ON_DARK, Qt::black, 0.15));
    column->addWidget(centred(hint));

    // Age decides the wording here; the ids behind the two buttons follow from `group`.
    const bool young = declared_age < Avatars::ADULT_AGE;
    const QString female =
        young
            ? kit->t(QStringLiteral("Kız · 10 avatar"), QStringLiteral("Chicas · 10 avatares"))
            : kit->t(QStringLiteral("Kadın · 10 avatar"), QStringLiteral("Mujeres · 10 avatares"));
    const QString male = young ? kit->t(QStringLiteral("Erkek çocuk · 10 avatar"),
                                        QStringLiteral("Chicos · 10 avatares"))
                               : kit->t(QStringLiteral("Erkek · 10 avatar"),
                                        QStringLiteral("Hombres · 10 avatares"));
    auto *groups = new QHBoxLayout;
    groups->setSpacing(12);
    groups->addStretch(1);
    for (int group_id : {0, 1}) {
        QPushButton *b = kit->button(
            group_id == 0 ? female : male, [this, group_id] { set_group(group_id); },
            candidate % 2 == group_id);
        b->setMinimumWidth(230);
        // A focused button would react to Space and the arrow keys itself, so the card's buttons
        // take no focus.
        b->setFocusPolicy(Qt::NoFocus);
        groups->addWidget(b);
    }
    groups->addStretch(1);
    column->addSpacing(4);
    column->addLayout(groups);
    column->addStretch(1);

    auto *carousel = new QHBoxLayout;
    carousel->setSpacing(18);
    carousel->addStretch(1);
    const auto arrow = [this](const QString &glyph, int direction) {
        QPushButton *b = kit->button(glyph, [this, direction] { shift(direction); });
        b->setFixedSize(60, 70);
        b->setFont(UiFont::font(40));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 0 8px 0; }"));
        return b;
    };
    carousel->addWidget(arrow(QStringLiteral("‹"), -1), 0, Qt::AlignVCenter);
    const QList<int> ids = shown();
    // Index 1 is the candidate, as ordered by `shown`. Aligning at the bottom keeps the three
    // names level although the middle tile is 300 high and the others 260.
    for (int i = 0; i < 3; ++i)
        carousel->addWidget(portrait_column(ids.at(i), i == 1), 0, Qt::AlignBottom);
    carousel->addWidget(arrow(QStringLiteral("›"), 1), 0, Qt::AlignVCenter);
    carousel->addStretch(1);
    column->addLayout(carousel);

    // Both groups alternate within a band, so halving the offset counts inside one group: offset 7
    // is the fourth avatar.
    const int position = candidate % Avatars::BAND / 2 + 1;
    // A paragraph: the longest titles need a second line. Both lines are kept for every title,
    // so that the carousel above stays where it is while the player browses.
    column->addSpacing(4);
    QLabel *title = kit->paragraph(QStringLiteral("%1 / 10   ·   %2")
                                       .arg(position)
                                       .arg(Avatars::title(candidate, kit->language())),
                                   21, Theme::ON_DARK);
    title->setObjectName(QStringLiteral("avatar_title"));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setMinimumHeight(2 * title->fontMetrics().lineSpacing() + 4);
    column->addWidget(centred(title));
    column->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(14);
    footer->addStretch(1);
    // The handler reads `candidate` at the time of the click.
    QPushButton *enter = kit->button(
        kit->t(QStringLiteral("Bu avatarla mahalleye gir →"),
               QStringLiteral("Explorar con este avatar →")),
        [this] { emit selected(candidate); }, true);
    enter->setFont(UiFont::font(20));
    enter->setMinimumSize(320, 52);
    enter->setFocusPolicy(Qt::NoFocus);
    footer->addWidget(enter);
    // The same flag decides in `key_press` whether Escape is taken.
    if (can_cancel) {
        QPushButton *cancel =
            kit->button(kit->t(QStringLiteral("Vazgeç"), QStringLiteral("Cancelar")),
                        [this] { emit dismissed(); });
        cancel->setFont(UiFont::font(20));
        cancel->setMinimumSize(160, 52);
        cancel->setFocusPolicy(Qt::NoFocus);
        footer->addWidget(cancel);
    }
    footer->addStretch(1);
    column->addLayout(footer);

    card = panel;
    // The filters go on after the whole card is built, because `findChildren` finds the widgets
    // that have been parented by then. A widget added later would need its own filter for drags to
    // work over it.
    for (QWidget *w : panel->findChildren<QWidget *>())
        w->installEventFilter(this);
    panel->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    panel->show();
}

// True means the key was used and `eventFilter` swallows it; false lets it travel on to the key
// source.
bool AvatarPicker::key_press(Key key, bool auto_repeat)
{
    // Once taken off the stage (its release may come later) the picker keys nothing: Enter and
    // the arrows belong to the game again.
    const QGraphicsProxyWidget *proxy = window()->graphicsProxyWidget();
    // Auto-repeats are not used, so holding an arrow moves by one avatar and holding Enter selects
    // once.
    if (!isVisible() || auto_repeat || (proxy && !proxy->scene()))
        return false;
    switch (key) {
    case Key::Left:
        shift(-1);
        return true;
    case Key::Right:
        shift(1);
        return true;
    case Key::Return:
        emit selected(candidate);
        return true;
    case Key::Escape:
        // Esc is the keyboard's "Vazgeç", where the picker has one.
        if (!can_cancel)
            return false;
        emit dismissed();
        return true;
    default:
        return false;
    }
}

// Just notes where the press began. Whether it was a click or a drag is settled on release, so the
// button below still receives the press.
void AvatarPicker::pointer_press(QPointF at)
{
    if (!isVisible())
        return;
    drag_origin = at;
    dragging = true;
}

bool AvatarPicker::pointer_release(QPointF at, bool touch)
{
    if (!isVisible() || !dragging)
        return false;
    // A release that a widget ignores climbs to its parents and passes the filter again. Clearing
    // the flag first lets one press cause at most one shift.
    dragging = false;
    const QPointF d = at - drag_origin;
    const bool far = std::abs(d.x()) > SWIPE;
    // Dragging to the right brings the previous avatar into the middle. A touch swipe counts
    // whatever its vertical travel; a mouse drag only when it is mostly horizontal.
    if (touch) {
        if (far)
            shift(d.x() > 0 ? -1 : 1);
        // A touch release is passed on even after a shift. By then `render` has disabled the old
        // card, so the button under the finger does not count it as a click.
        return false;
    }
    if (far && std::abs(d.x()) > std::abs(d.y())) {
        shift(d.x() > 0 ? -1 : 1);
        return true;
    }
    return false;
}

bool AvatarPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The key source is tested first and leaves here in either case, so its mouse events do not
    // reach the drag code below.
    if (watched == key_source) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            return key_press(Input::physical(key), key->isAutoRepeat());
        }
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // `mapTo` requires the picker to be the widget itself or one of its ancestors, which the last
    // test ensures.
    if (mouse->button() != Qt::LeftButton || !widget || (widget != this && !isAncestorOf(widget)))
        return false;
    // Positions are brought into picker coordinates, so a press on one widget and a release on
    // another can be compared.
    const QPointF at = widget->mapTo(this, mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        pointer_press(at);
        return false;
    }
    // Presses of a touch screen arrive as mouse events made from the touch; on their way
    // through the scene they keep their source, not always their device.
    const bool touch = mouse->source() != Qt::MouseEventNotSynthesized ||
                       (mouse->pointingDevice() &&
                        mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
    if (!pointer_release(at, touch))
        return false;
    // The drag is taken: the button under the release must not count it as a click.
    if (auto *b = qobject_cast<QAbstractButton *>(widget))
        b->setDown(false);
    return true;
}

void AvatarPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), COVER);
}

// The overlay takes every press, so nothing behind it can be reached.
void AvatarPicker::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores mouse presses by default, which would send them on to the parent; accepting
    // ends the journey here.
    event->accept();
}
void AvatarPicker::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
