/*
 * Computes the figures of the progress tab and paints them. The functions of ProgressFigures turn
 * the profile and the course content into plain lists; DistrictMap and DailyPlot take such lists
 * when constructed and paint from them alone, without going back to the profile. Both paint
 * methods first call draw_card, then lay out everything from the rectangle it returns, so the
 * drawings follow the widget's size. Later shapes cover earlier ones, which makes the order of the
 * painting steps matter.
 */
#include "progress_view.h"

#include "content/chapters.h"
#include "content/content.h"
#include "content/discovery.h"
#include "platform/ui_font.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ProgressFigures {

// Builds one entry per chapter, in the order of Chapters::all, which is also the order in which
// the map's road joins them. Besides the profile it reads Content::chapter, the chapter currently
// loaded, to mark one district as current. Quests and words are scanned in full for each chapter
// and filtered by the chapter they belong to.
QList<District> districts(const Profile &profile)
{
    QList<District> result;
    for (const Chapter &c : Chapters::all()) {
        District d;
        d.number = c.number;
        d.name = c.name;
        d.open = profile.unlocked(c.number);
        d.current = c.number == Content::chapter;
        const QStringList venues = Content::chapter_ids(c.number);
        d.talks = int(venues.size());
        for (const QString &venue : venues)
            d.talks_done += profile.completed.contains(venue) ? 1 : 0;
        for (const QString &id : Discovery::ids()) {
            if (Discovery::quest_chapter(id) != c.number)
                continue;
            ++d.quests;
            d.quests_done += profile.discovery_state(id) == Discovery::FINISHED ? 1 : 0;
        }
        for (const WordRecord &word : WordGame::words()) {
            // Words carry a level, not a chapter; band_of maps the level to the chapter number it
            // is counted under.
            if (Chapters::band_of(word.level) != c.number)
                continue;
            ++d.words;
            // The comparison adds 1 or 0. LEARNED is the same limit that due_words uses, so an
            // open word counts either as done here or as due there.
            d.words_done += WordGame::correct_count(profile, word.word) >= WordGame::LEARNED;
        }
        result << d;
    }
    return result;
}

// Returns exactly `count` days, oldest first and today last, whatever the log holds. Days without
// a record keep the default figures, so a position in the list always stands for a fixed date.
// `count` must be at least 1 when the log has entries, because the first element is read for each
// of them.
QList<DayRecord> recent_days(const QList<DayRecord> &log, const QDate &today, int count)
{
    QList<DayRecord> result;
    for (int back = count - 1; back >= 0; --back)
        result << DayRecord{today.addDays(-back)};
    for (const DayRecord &record : log) {
        // The distance from the oldest day is the index: with 30 days ending on 30 June the list
        // starts on 1 June, and a record of 10 June lands at index 9. Older records give a
        // negative index and later ones an index of `count` or more; both are dropped. If a day
        // occurs twice in the log, the later entry wins.
        const qint64 index = result.constFirst().day.daysTo(record.day);
        if (index >= 0 && index < count)
            result[index] = record;
    }
    return result;
}

// Collects the words of open levels that still lack right answers and returns at most `limit` of
// them, in practice order.
QList<WordRecord> due_words(const Profile &profile, int limit)
{
    QList<WordRecord> open;
    for (const WordRecord &word : WordGame::words())
        if (WordGame::level_open(profile, word.level) &&
            WordGame::correct_count(profile, word.word) < WordGame::LEARNED)
            open << word;
    // The practice asks the lowest level first, and inside it the smallest "due".
    std::stable_sort(open.begin(), open.end(), [&](const WordRecord &a, const WordRecord &b) {
        // A word without stored progress compares with the "due" of a default record. Ties keep
        // the order of WordGame::words because the sort is stable, so the list doesn't shuffle
        // between two renders.
        if (a.level != b.level)
            return a.level < b.level;
        return profile.word_progress.value(a.word).due < profile.word_progress.value(b.word).due;
    });
    // Cut only after sorting, so that the words dropped are the last in practice order.
    if (open.size() > limit)
        open.resize(limit);
    return open;
}

} // namespace ProgressFigures

namespace {

const QColor CARD{0xf6, 0xec, 0xdf};
const QColor CARD_EDGE{0xe2, 0xcf, 0xb6};
const QColor ROAD{0xcf, 0xc3, 0xb1};
const QColor GRASS{0xd9, 0xe4, 0xc4};
const QColor TEAL{0x3e, 0x7c, 0x7a};

// Any language code other than "tr" gets the Spanish text.
QString pick(const QString &language, const char16_t *tr, const char16_t *es)
{
    return QString::fromUtf16(language == u"tr" ? tr : es);
}

// The rounded card every drawing of the view stands on; returns the area inside its outline.
QRectF draw_card(QPainter &p, const QWidget &widget, const QColor &fill)
{
    // Antialiasing stays on for the caller, as do the pen and brush set here; callers set their
    // own before drawing on.
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is left free on each side so that the widget's edge doesn't clip the outline.
    const QRectF area = QRectF(widget.rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(CARD_EDGE, 1));
    p.setBrush(fill);
    p.drawRoundedRect(area, 14, 14);
    return area;
}

} // namespace

DistrictMap::DistrictMap(QList<ProgressFigures::District> districts, QString language)
    : rows(std::move(districts))
    , language(std::move(language))
{
    setMinimumHeight(WANTED_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DistrictMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = draw_card(p, *this, GRASS);

    // Two columns of cards; the road winds through them in district order, as the bus does:
    // left to right on one row, right to left on the next.
    const int columns = 2;
    const int count = int(rows.size());
    // Rounds up: 7 districts in 2 columns give (7 + 1) / 2 = 4 rows. The minimum of 1 keeps the
    // height calculation from dividing by zero when the list is empty.
    const int lines = std::max(1, (count + columns - 1) / columns);
    const qreal gap_x = 28, gap_y = 10, margin = 10;
    const qreal w = (area.width() - 2 * margin - gap_x * (columns - 1)) / columns;
    const qreal h = (area.height() - 2 * margin - gap_y * (lines - 1)) / lines;
    QList<QRectF> cards;
    for (int i = 0; i < count; ++i) {
        const int line = i / columns;
        // Odd rows are mirrored: districts 0 and 1 take columns 0 and 1, while 2 and 3 take
        // columns 1 and 0, so the road drops straight down from district 1 to 2.
        const int column = line % 2 == 0 ? i % columns : columns - 1 - i % columns;
        cards << QRectF(area.left() + margin + column * (w + gap_x),
                        area.top() + margin + line * (h + gap_y), w, h);
    }
    // The road runs through the card centres and is painted before the cards, which then cover it
    // except in the gaps between them. It is stroked twice, a wide band first and the dashed
    // centre line over it.
    QPainterPath road;
    for (int i = 0; i < count; ++i) {
        const QPointF c = cards[i].center();
        i == 0 ? road.moveTo(c) : road.lineTo(c);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ROAD, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(road);
    p.setPen(QPen(QColor(0xfb, 0xf6, 0xee), 2, Qt::DashLine, Qt::RoundCap));
    p.drawPath(road);

    // The order of these labels must match the `done` and `total` arrays below, since one index
    // reads all three.
    const QString labels[] = {pick(language, u"Sohbet", u"Charlas"),
                              pick(language, u"Görev", u"Misiones"),
                              pick(language, u"Kelime", u"Palabras")};
    for (int i = 0; i < count; ++i) {
        const ProgressFigures::District &d = rows[i];
        const QRectF card = cards[i];
        p.setPen(QPen(d.current ? Theme::CORAL : CARD_EDGE, d.current ? 3 : 1));
        p.setBrush(d.open ? CARD : Theme::mix(CARD, QColor(0xd6, 0xd0, 0xc6), 0.6));
        p.drawRoundedRect(card, 9, 9);

        const QColor ink = d.open ? Theme::INK : Theme::MUTED;
        // The contents are placed at fixed offsets from the top of this area and need 62 pixels
        // (22 + 35 + 5 down to the end of the bars). With the insets of 5 and 6, a card must be at
        // least 73 high to hold them.
        const QRectF inner = card.adjusted(10, 5, -10, -6);
        qreal name_right = inner.right();
        if (!d.open) {
            // A small padlock at the end of the name line.
            const QRectF body(inner.right() - 11, inner.top() + 8, 11, 9);
            p.setPen(QPen(Theme::MUTED, 1.6));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, so this is a half circle from the
            // right end over the top to the left: the shackle above the body.
            p.drawArc(QRectF(body.left() + 2, body.top() - 6, 7, 10), 0, 180 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::MUTED);
            p.drawRoundedRect(body, 2, 2);
            name_right = body.left() - 6;
        }
        p.setFont(UiFont::font(15, QFont::DemiBold));
        // Text is drawn with the pen, which the padlock has just switched off for closed
        // districts.
        p.setPen(ink);
        const QFontMetricsF title_metrics(p.font());
        const QRectF title_box(inner.left(), inner.top(), name_right - inner.left(), 20);
        p.drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter,
                   title_metrics.elidedText(d.name, Qt::ElideRight, title_box.width()));

        // Three counts side by side, each over a short bar that fills as the district is done.
        p.setFont(UiFont::font(12));
        const QFontMetricsF metrics(p.font());
        const int done[] = {d.talks_done, d.quests_done, d.words_done};
        const int total[] = {d.talks, d.quests, d.words};
        const qreal slot_gap = 8;
        const qreal slot = (inner.width() - 2 * slot_gap) / 3;
        const qreal y = inner.top() + 22;
        for (int k = 0; k < 3; ++k) {
            const qreal x = inner.left() + k * (slot + slot_gap);
            const QString figure = QStringLiteral("%1/%2").arg(done[k]).arg(total[k]);
            // Set again on each pass because the bar of the previous count leaves the painter
            // without a pen. The font is likewise put back to size 12 after the figure, so the
            // labels match `metrics`.
            p.setPen(ink);
            p.drawText(QRectF(x, y, slot, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(labels[k], Qt::ElideRight, slot));
            p.setFont(UiFont::font(13, QFont::DemiBold));
            p.drawText(QRectF(x, y + 15, slot, 17), Qt::AlignLeft | Qt::AlignVCenter, figure);
            p.setFont(UiFont::font(12));
            const QRectF bar(x, y + 35, slot, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(CARD_EDGE);
            p.drawRoundedRect(bar, 2.5, 2.5);
            // An empty total would divide by zero, and nothing done should leave the bar plain.
            // Otherwise the fill is the share done, capped at the full width: 3 of 4 fills 0.75 of
            // the slot.
            if (total[k] > 0 && done[k] > 0) {
                p.setBrush(d.open ? TEAL : Theme::MUTED);
                p.drawRoundedRect(QRectF(bar.left(), bar.top(),
                                         bar.width() * std::min(1.0, double(done[k]) / total[k]),
                                         bar.height()),
                                  2.5, 2.5);
            }
        }
    }
}

DailyPlot::DailyPlot(QList<DayRecord> days, QString language)
    : days(std::move(days))
    , language(std::move(language))
{
    setMinimumHeight(WANTED_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DailyPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = draw_card(p, *this, QColor(0xff, 0xfa, 0xf3));

    // The legend on top, the two scales at the sides: points on the left, per cent on the right.
    p.setFont(UiFont::font(13));
    const QFontMetricsF metrics(p.font());
    const QString points_name = pick(language, u"Puan", u"Puntos");
    const QString accuracy_name =
        pick(language, u"İlk denemede doğru", u"Acierto al primer intento");
    // `x` moves along the legend as a cursor: each step adds the width of the sign or text just
    // drawn and the space after it.
    qreal x = area.left() + 14;
    const qreal legend_y = area.top() + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::CORAL);
    p.drawRoundedRect(QRectF(x, legend_y + 3, 14, 12), 3, 3);
    x += 20;
    p.setPen(Theme::INK);
    p.drawText(QPointF(x, legend_y + 14), points_name);
    x += metrics.horizontalAdvance(points_name) + 18;
    p.setPen(QPen(TEAL, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, legend_y + 9), QPointF(x + 16, legend_y + 9));
    x += 22;
    p.setPen(Theme::INK);
    p.drawText(QPointF(x, legend_y + 14), accuracy_name);

    // Starting from 10 gives the axis a usable height even when no day has points, and keeps
    // `scale` above zero for the divisions below.
    qint64 top = 10;
    for (const DayRecord &d : days)
        top = std::max(top, d.points);
    // A round top: 10, 20, 50, 100, 200, …
    qint64 scale = 10;
    // A value starting with 2 is multiplied by 2.5, the others by 2. A best day of 130 points runs
    // through 10, 20, 50, 100 and stops at 200; a best day of exactly 100 stops at 100, so its bar
    // reaches the top line.
    while (scale < top)
        scale = (QString::number(scale).startsWith(u'2')) ? scale / 2 * 5 : scale * 2;

    const QString top_label = QString::number(scale);
    // The left margin depends on the width of the largest points label, so it has to be measured
    // after the scale is known. The 40 above the plot hold the legend, the 34 below it the dates.
    const qreal left = area.left() + 14 + metrics.horizontalAdvance(top_label) + 6;
    const qreal right = area.right() - 14 - metrics.horizontalAdvance(QStringLiteral("100%")) - 6;
    const QRectF plot(left, area.top() + 40, right - left, area.height() - 40 - 34);

    p.setPen(QPen(CARD_EDGE, 1, Qt::DashLine));
    for (int i = 0; i <= 4; ++i) {
        const qreal y = plot.bottom() - plot.height() * i / 4;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(Theme::MUTED);
    p.setFont(UiFont::font(12));
    // Only the bottom, middle and top lines are labelled. Each scale value is even, so its half is
    // whole (5 for 10, 25 for 50); a quarter of 10 would be cut to 2.
    for (int i : {0, 2, 4}) {
        const qreal y = plot.bottom() - plot.height() * i / 4;
        p.drawText(QRectF(area.left(), y - 8, left - area.left() - 6, 16),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(scale * i / 4));
        p.drawText(QRectF(right + 6, y - 8, area.right() - right - 6, 16),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1%").arg(25 * i));
    }

    const int n = int(days.size());
    // Without days the card, legend and grid remain, and the slot width isn't divided by zero.
    if (n == 0)
        return;
    const qreal slot = plot.width() / n;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::CORAL);
    for (int i = 0; i < n; ++i) {
        if (days[i].points <= 0)
            continue;
        const qreal h = plot.height() * double(days[i].points) / double(scale);
        // The bar takes the middle 64 per cent of its slot, with 18 per cent free on each side: a
        // slot of 20 pixels gives a bar 12.8 wide that starts 3.6 in.
        p.drawRoundedRect(
            QRectF(plot.left() + i * slot + slot * 0.18, plot.bottom() - h, slot * 0.64, h), 2, 2);
    }
    // The accuracy line joins the days that had first tries; a day without any leaves a gap.
    QPainterPath line;
    // Tells whether the previous day had a point to join. After a gap the path moves instead of
    // drawing, so a day with gaps on both sides gets no line and shows only through its dot.
    bool drawing = false;
    QList<QPointF> dots;
    for (int i = 0; i < n; ++i) {
        if (days[i].first_tries <= 0) {
            drawing = false;
            continue;
        }
        // The height comes first in the product, so the division is done in floating point: 8
        // right of 10 first tries lie at 0.8 of the height. The point sits in the middle of the
        // slot, above the centre of that day's bar.
        const QPointF at(plot.left() + (i + 0.5) * slot,
                         plot.bottom() - plot.height() * days[i].first_right / days[i].first_tries);
        drawing ? line.lineTo(at) : line.moveTo(at);
        drawing = true;
        dots << at;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(TEAL, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    // The dots are filled with the card's colour to hide the line beneath and keep the line's pen
    // for their outline, so they must be drawn after it.
    p.setBrush(QColor(0xff, 0xfa, 0xf3));
    for (const QPointF &dot : dots)
        p.drawEllipse(dot, 3.5, 3.5);

    // Day numbers under every fifth day, counted back from today.
    p.setPen(Theme::MUTED);
    // Starting from the end labels the last day whatever the count: 30 days label indices 29, 24,
    // 19, 14, 9 and 4.
    for (int i = n - 1; i >= 0; i -= 5) {
        const qreal cx = plot.left() + (i + 0.5) * slot;
        p.drawText(QRectF(cx - 20, plot.bottom() + 6, 40, 16), Qt::AlignCenter,
                   days[i].day.toString(QStringLiteral("d.M")));
    }
    // The base line comes last, over the lowest dashed grid line and the feet of the bars.
    p.setPen(QPen(ROAD, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
}
