/*
 * Records the player's voice for one conversation step and sets it beside the course's recording,
 * drawn and played in turn. A press of the record button starts or stops the take; the take's
 * `finished` signal leads to `taken`, which works out both shapes, switches the state to shown,
 * queues the panel and starts playback. `current` decides what the button says and whether a panel
 * may stand. Panels are placed through the event queue, and the counter `placing` turns an
 * outdated request into nothing. `drop` brings the state back to idle.
 */
#include "voice_compare.h"

#include "main_v2.h"
#include "platform/ui_font.h"
#include "voice/speech.h"
#include "widgets/theme.h"
#include "widgets/wrap_button.h"

#include <QFile>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor WAVE{0xd9, 0xc6, 0xad};
const QColor CARD{0xff, 0xfa, 0xf3};
const QColor EDGE{0xe2, 0xcf, 0xb6};
const QColor TEAL{0x3e, 0x7c, 0x7a};

} // namespace

VoiceCompareView::VoiceCompareView(QList<Lane> lanes)
    : lanes(std::move(lanes))
{
    // Minimum and maximum are equal, so a layout can stretch the view sideways but not change the
    // height that `sizeHint` names.
    setMinimumHeight(WANTED_HEIGHT);
    setMaximumHeight(WANTED_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VoiceCompareView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without lanes the lane height further down would be divided by zero.
    if (lanes.isEmpty())
        return;
    // One time scale and one pitch scale (logarithmic, as the ear hears it) for both lanes.
    double longest = 0.5;
    // 0 means that no voiced frame has been found yet; the first pitch above 0 sets `low`.
    float low = 0, high = 0;
    for (const Lane &lane : lanes) {
        // `longest` starts at 0.5, so even two empty shapes leave a divisor above zero for the
        // time scale.
        longest = std::max(longest, lane.shape.seconds);
        for (float f : lane.shape.pitch) {
            if (f <= 0)
                continue;
            low = low == 0 ? f : std::min(low, f);
            high = std::max(high, f);
        }
    }
    // Neither lane has a voiced frame, so no pitch line will be drawn; the stand-by range just
    // keeps the logarithms below finite.
    if (high <= 0) {
        low = 100;
        high = 250;
    }
    // The margin of 1.15 keeps the extremes off the plot's edges and the range wider than zero. If
    // the one pitch found is 200, the range runs from about 174 to 230 and 200 lands in the
    // middle.
    const double log_low = std::log(low / 1.15), log_high = std::log(high * 1.15);

    const qreal gap = 10;
    // Two lanes in a height of 172 get (172 - 10) / 2 = 81 each, and the second starts at y = 91.
    const qreal lane_h = (height() - gap * (lanes.size() - 1)) / lanes.size();
    for (qsizetype k = 0; k < lanes.size(); ++k) {
        const Lane &lane = lanes[k];
        const QRectF box(0.5, k * (lane_h + gap) + 0.5, width() - 1.0, lane_h - 1.0);
        p.setPen(QPen(EDGE, 1));
        p.setBrush(CARD);
        p.drawRoundedRect(box, 10, 10);

        p.setFont(UiFont::font(14, QFont::DemiBold));
        p.setPen(Theme::INK);
        const QRectF head(box.left() + 12, box.top() + 6, box.width() - 24, 18);
        p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, lane.title);
        p.setFont(UiFont::font(12));
        p.setPen(Theme::MUTED);
        p.drawText(head, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 s").arg(lane.shape.seconds, 0, 'f', 1));

        // The plot starts 6 below the title line and ends 8 above the card's edge, which makes the
        // 14 taken off here. A lane of 81 leaves it 42 high.
        const QRectF plot(box.left() + 12, head.bottom() + 6, box.width() - 24,
                          box.bottom() - head.bottom() - 14);
        // The waveform takes its share of the common time scale: a take of 2 s beside a recording
        // of 4 s fills half the width.
        const qreal span = plot.width() * lane.shape.seconds / longest;
        const qsizetype bins = lane.shape.peaks.size();
        // Each waveform at its own loudness: a quiet microphone still shows its syllables.
        float loudest = 0;
        for (float v : lane.shape.peaks)
            loudest = std::max(loudest, v);
        p.setPen(Qt::NoPen);
        p.setBrush(WAVE);
        // Both values are divisors below; a lane with no bins or with nothing but silence gets no
        // bars.
        if (bins > 0 && loudest > 0) {
            const qreal bar = span / bins;
            for (qsizetype i = 0; i < bins; ++i) {
                // The loudest bin reaches 90% of the plot's height, and a silent one keeps a bar
                // of 1 px so that the time line stays visible.
                const qreal h =
                    std::max(1.0, double(lane.shape.peaks[i] / loudest) * plot.height() * 0.9);
                p.drawRoundedRect(QRectF(plot.left() + i * bar, plot.center().y() - h / 2,
                                         std::max(1.0, bar * 0.7), h),
                                  1, 1);
            }
        }
        // The pitch line over the waveform; unvoiced stretches leave gaps.
        QPainterPath line;
        bool drawing = false;
        const qsizetype frames = lane.shape.pitch.size();
        for (qsizetype i = 0; i < frames; ++i) {
            const float f = lane.shape.pitch[i];
            if (f <= 0) {
                drawing = false;
                continue;
            }
            // A frame is drawn at its middle: frame 0 stands half a frame after the start. The
            // same division by `longest` as for the waveform keeps the line above its own
            // syllables.
            const double t = (i + 0.5) / VoiceShape::FRAME_RATE;
            // y grows downwards on the widget, so the share of the pitch range is taken off the
            // bottom and a higher voice is drawn higher.
            const QPointF at(plot.left() + plot.width() * t / longest,
                             plot.bottom() -
                                 plot.height() * (std::log(f) - log_low) / (log_high - log_low));
            // After a gap the path moves without drawing, so two voiced stretches are not joined
            // across the silence.
            drawing ? line.lineTo(at) : line.moveTo(at);
            drawing = true;
        }
        // The waveform's brush is still set here; left on, it would fill the area enclosed by the
        // pitch line.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(lane.line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
    }
}

// Being a child of the root screen, this object goes when the root screen does. The ticker
// refreshes the countdown four times a second and runs just while recording.
VoiceCompare::VoiceCompare(MainV2 &root)
    : QObject(&root)
    , root(root)
{
    ticker.setInterval(250);
    connect(&ticker, &QTimer::timeout, this, &VoiceCompare::show_caption);
    connect(&take, &VoiceTake::finished, this, &VoiceCompare::taken);
}

// The key joins venue and step, so "cafe" and 2 give "cafe:2". A redraw of the same step gets a
// new button but keeps its take and state; another key drops them first. The button is created
// without text, and `show_caption` gives it the one for the current state.
QPushButton *VoiceCompare::button(const QString &venue, int step, const QString &model)
{
    const QString key = venue + u':' + QString::number(step);
    if (key != step_key) {
        drop();
        step_key = key;
    }
    model_path = model;
    record = root.wrap_button({}, [this] { press(); });
    record->setObjectName(QStringLiteral("record_voice"));
    show_caption();
    return record;
}

void VoiceCompare::show_caption()
{
    // The button belongs to a panel that can be rebuilt while the ticker runs; the QPointer is
    // then null and there is nothing to label.
    if (!record)
        return;
    QString caption;
    switch (current) {
    case State::recording: {
        // Rounded up, so 3.2 s left reads as 4 and 0 appears when the time is used up. The lower
        // bound of 0 below hides a take that runs slightly past its limit.
        const int left = int(std::ceil(VoiceTake::MAX_SECONDS - take.seconds()));
        caption = root.t(QStringLiteral("■ Durdur · %1 sn"), QStringLiteral("■ Detener · %1 s"))
                      .arg(std::max(left, 0));
        break;
    }
    case State::no_microphone:
        caption =
            root.t(QStringLiteral("🎙 Mikrofon yok"), QStringLiteral("🎙 Sin micrófono"));
        break;
    case State::shown:
        caption = root.t(QStringLiteral("Yeniden kaydet"), QStringLiteral("Grabar otra vez"));
        break;
    case State::idle:
        caption = root.t(QStringLiteral("Sesimi kaydet"), QStringLiteral("Grabar mi voz"));
        break;
    }
    // The caption is the wrapping button's own label: its text is set through it.
    if (auto *wrapping = qobject_cast<WrapButton *>(record.data()))
        wrapping->setText(caption);
    else
        record->setText(caption);
    record->setAccessibleName(caption);
    // One button can go from no_microphone to recording, so the tooltip is set anew in the other
    // states too, with an empty text.
    ScreenKit::plain_tooltip(
        record,
        current == State::no_microphone
            ? root.t(QStringLiteral("Bağlı bir mikrofon yok, bu yüzden sesin kaydedilemiyor."),
                     QStringLiteral("No hay ningún micrófono conectado, así que no se "
                                    "puede grabar tu voz."))
            : QString());
}

// One button does both jobs. While recording, a press just asks the take to stop; what follows
// happens in `taken` when the take reports that it has finished.
void VoiceCompare::press()
{
    if (current == State::recording) {
        take.stop();
        return;
    }
    // The sentence is said over silence: whatever plays now would go into the take.
    if (root.voice)
        root.voice->stop();
    // From idle, a failed start changes the button itself. In the other states reaching this point
    // the toast gives the reason, so a second press without a microphone is answered as well.
    if (!take.start(microphone_device)) {
        // Only the button tells: the step, the sound and the take shown stay as they are.
        if (current == State::idle)
            current = State::no_microphone;
        else
            root.notify(root.t(
                QStringLiteral("Bağlı bir mikrofon yok, bu yüzden sesin kaydedilemiyor."),
                QStringLiteral(
                    "No hay ningún micrófono conectado, así que no se puede grabar tu voz.")));
        show_caption();
        return;
    }
    // The old comparison leaves the stage after the new take has started; taken off earlier, it
    // would be lost on a failed start.
    remove();
    current = State::recording;
    ticker.start();
    show_caption();
}

// The state has to be `shown` before the last calls: `place_now` and `play_both` do nothing in any
// other state.
void VoiceCompare::taken()
{
    ticker.stop();
    mine = VoiceShape::of(take.pcm(), VoiceCompareView::BINS);
    // Resource paths and absolute paths are used as they are; a bare one is looked up in the
    // resources, so "voice/a.mp3" becomes ":/voice/a.mp3".
    QFile file(model_path.startsWith(u':') || model_path.startsWith(u'/')
                   ? model_path
                   : QStringLiteral(":/") + model_path);
    // A recording that cannot be opened counts as an empty Pcm, and the player's take is still
    // shown.
    model =
        VoiceShape::of(file.open(QIODevice::ReadOnly) ? Mp3Decoder::decode(file.readAll()) : Pcm(),
                       VoiceCompareView::BINS);
    current = State::shown;
    show_caption();
    place();
    play_both();
}

void VoiceCompare::play_both()
{
    if (current == State::shown && root.voice)
        root.voice->play_take_then(take.pcm(), {model_path});
}

// An empty `avoid` keeps the bubbles given last, which is how `taken` calls it. They are held as
// QPointers, since a redraw may delete them before the queued call runs.
void VoiceCompare::place(const QList<QWidget *> &avoid)
{
    remove();
    if (!avoid.isEmpty()) {
        bubbles.clear();
        for (QWidget *bubble : avoid)
            bubbles << bubble;
    }
    // Bubbles just built take their size and place when their layouts run: the corner is
    // chosen after that, once the events now waiting are handled.
    const int serial = ++placing;
    // With `placing` at 4, `remove` makes it 5 and this request 6. A later `remove` or `place`
    // raises it further, and the waiting call then finds a different number and does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial == placing)
                place_now();
        },
        Qt::QueuedConnection);
}

void VoiceCompare::place_now()
{
    remove();
    if (current != State::shown)
        return;
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("panel"));
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(14, 10, 14, 10);
    box->setSpacing(6);
    QPushButton *again =
        root.button(root.t(QStringLiteral("▶ İkisini dinle"), QStringLiteral("▶ Escuchar las dos")),
                    [this] { play_both(); });
    // Closing silences the pair too; anything else that drops the take leaves the sound to the
    // next line played, which stops it.
    QPushButton *close = root.button(QStringLiteral("×"), [this] {
        // The sound is stopped here because `drop` leaves it alone, and the caption is refreshed
        // here because `drop` does not touch the button.
        if (root.voice)
            root.voice->stop();
        drop();
        show_caption();
    });
    close->setObjectName(QStringLiteral("close_voice_take"));
    close->setFixedWidth(44);
    close->setToolTip(root.t(QStringLiteral("Kapat"), QStringLiteral("Cerrar")));
    close->setAccessibleName(close->toolTip());
    box->addWidget(root.row({root.label(root.t(QStringLiteral("Senin sesin ve kayıt"),
                                               QStringLiteral("Tu voz y la grabación")),
                                        18),
                             close},
                            0));
    // The lanes hold their own copies of both shapes, so clearing `mine` and `model` later does
    // not alter a view that is still standing.
    box->addWidget(new VoiceCompareView(
        {{root.t(QStringLiteral("Sen"), QStringLiteral("Tú")), mine, Theme::CORAL},
         {root.t(QStringLiteral("Kursun kaydı"), QStringLiteral("Grabación del curso")), model,
          TEAL}}));
    QLabel *note = root.paragraph(
        root.t(QStringLiteral("Önce senin sesin, sonra kayıt çalar. Puanlanmaz, saklanmaz."),
               QStringLiteral("Suena tu voz y después la grabación. No puntúa ni se guarda.")),
        13, Theme::MUTED);
    note->setWordWrap(true);
    box->addWidget(root.row({again, note}, 1));

    // The corner of the stage (below the top bar, above the notice line) that covers the least
    // of the bubbles; a bubble not laid out yet counts with the height it asks for.
    const QSizeF size(490, 292);
    QList<QRectF> taken_up;
    // Bubbles deleted since, or without a proxy of their own on the stage, take up no room in the
    // count.
    for (const QPointer<QWidget> &bubble : std::as_const(bubbles))
        if (bubble && bubble->graphicsProxyWidget()) {
            const QRectF at = bubble->graphicsProxyWidget()->geometry();
            taken_up << QRectF(
                at.topLeft(),
                QSizeF(at.width(), std::max<qreal>(at.height(), bubble->sizeHint().height())));
        }
    // With a height of 292 the upper corners span y 175 to 467 and the lower ones 538 to 830.
    const qreal top = 175, bottom = 830 - size.height();
    QPointF best;
    // A negative value means no corner has been measured yet, so the first one is taken whatever
    // it covers.
    qreal least = -1;
    for (const QPointF &corner :
         {QPointF(24, top), QPointF(1086, top), QPointF(24, bottom), QPointF(1086, bottom)}) {
        const QRectF room(corner, size);
        qreal covered = 0;
        for (const QRectF &b : std::as_const(taken_up)) {
            // Rectangles that do not meet give an empty one with area 0. A bubble at (400, 200)
            // sized 300 by 100 covers 114 by 100 = 11400 of the upper left corner and nothing of
            // the upper right, which wins.
            const QRectF both = b.intersected(room);
            covered += both.width() * both.height();
        }
        // The strict comparison keeps the earlier corner on a tie; with no bubbles the panel goes
        // to the upper left.
        if (least < 0 || covered < least) {
            least = covered;
            best = corner;
        }
    }
    shown = root.fixed(frame, best, size, 25);
}

// The counter goes up even when no panel stands, which cancels a placement still waiting in the
// queue.
void VoiceCompare::remove()
{
    ++placing;
    if (shown)
        root.remove(shown);
    shown = nullptr;
}

// The caption is left to the caller: `button` builds a new one and the close button refreshes it.
// Going back to idle also clears no_microphone, so the next step offers recording again.
void VoiceCompare::drop()
{
    ticker.stop();
    take.discard();
    remove();
    current = State::idle;
    mine = model = {};
}

void VoiceCompare::add_state(QJsonObject &state) const
{
    // The names are indexed by the value of `State` and must keep its order: `shown` is 2 and
    // gives "shown". A new state needs its name here, or the index runs past the end.
    static const char *const names[] = {"idle", "recording", "shown", "no_microphone"};
    state.insert(QStringLiteral("voice_take"), QLatin1String(names[int(current)]));
    state.insert(QStringLiteral("voice_take_seconds"), take.seconds());
}
