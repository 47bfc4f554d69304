#include "bubble_check.h"
#include "root_fixture.h"

#include "content/avatars.h"
#include "content/chapters.h"
#include "content/content.h"

#include <QDir>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>

// Every conversation bubble of every venue, step and answer state, in both interface
// languages: what a learner must see is in view and readable, and the bubbles stay on the
// stage clear of the frame's controls. Set KOLVEY_LAYOUT_SHOTS to a folder to keep
// a picture of every screen measured.

namespace {

// The frame's controls a bubble must leave uncovered: the title card, the score line, the menu
// row, the back button and the notice line; and the stage itself.
const QList<QRect> FRAME_CONTROLS = {{24, 20, 265, 79},
                                     {315, 20, 650, 48},
                                     {1135, 20, 440, 48},
                                     {24, 115, 230, 45},
                                     {24, 838, 1000, 42}};
const QRect STAGE(0, 0, Stage::WIDTH, Stage::HEIGHT);

QString choice(const QString &venue, int step, bool right)
{
    const QJsonObject l = Content::lesson(venue, step);
    const int correct = l.value(u"correct").toInt();
    return l.value(u"choices").toArray().at(right ? correct : (correct == 0 ? 1 : 0)).toString();
}

// What is wrong with one bubble beyond BubbleCheck's list: a scroll bar while the bubble is
// still under its cap (the size fit under-measured its content), or a bubble off its area.
QStringList fit_problems(const Bubble *bubble)
{
    QStringList out;
    if (!bubble)
        return {QStringLiteral("no bubble")};
    const QRect where = bubble->graphicsProxyWidget()->geometry().toRect();
    const QString name = QStringLiteral("bubble %1,%2 %3×%4")
                             .arg(where.x())
                             .arg(where.y())
                             .arg(where.width())
                             .arg(where.height());
    if (!STAGE.contains(where))
        out << name + QStringLiteral(" leaves the stage");
    for (const QRect &control : FRAME_CONTROLS)
        if (control.intersects(where))
            out << name + QStringLiteral(" covers the frame's control at %1,%2")
                              .arg(control.x())
                              .arg(control.y());
    if (QScrollArea *scroll = bubble->scroll_area()) {
        if (scroll->verticalScrollBar()->isVisibleTo(scroll) &&
            bubble->height() < bubble->height_cap() - 1)
            out << QStringLiteral("scroll bar in a bubble %1 px high under its cap of %2")
                       .arg(bubble->height())
                       .arg(bubble->height_cap());
    }
    return out;
}

// What the bubbles must leave in view: both faces and, indoors, the prop that names the trade.
// Faces come from where each figure stands and how tall it is drawn.
QList<std::pair<QString, QRectF>> must_show(const TownV2 &town, const QString &venue, int chapter)
{
    QList<std::pair<QString, QRectF>> out;
    if (!Content::outdoor(venue)) {
        const TownMap::Room room = TownMap::room(chapter, venue);
        out.append({u"the trade's prop"_qs, room.hero});
        out.append(
            {u"the keeper's face"_qs, TownMap::face(room.keeper, TownV2::INDOOR_KEEPER_HEIGHT)});
        out.append(
            {u"the player's face"_qs, TownMap::face(room.player, TownV2::INDOOR_PLAYER_HEIGHT)});
        return out;
    }
    const int i = town.npc_index(venue);
    if (i >= 0) {
        const QPointF keeper = town.npc_positions[i];
        out.append({u"the keeper's face"_qs, TownMap::face(keeper, TownMap::world_height(keeper))});
    }
    double h = TownMap::world_height(town.player);
    if (town.avatar() >= Avatars::BAND)
        h *= TownV2::YOUTH_FACTOR;
    out.append({u"the player's face"_qs, TownMap::face(town.player, h)});
    return out;
}

QStringList covered(const TownV2 &town, const QString &venue, int chapter,
                    std::initializer_list<const Bubble *> bubbles)
{
    QStringList out;
    for (const Bubble *bubble : bubbles) {
        if (!bubble)
            continue;
        const QRectF where = bubble->graphicsProxyWidget()->geometry();
        for (const auto &[what, rect] : must_show(town, venue, chapter))
            if (where.intersects(rect))
                out << QStringLiteral("bubble %1,%2 %3×%4 covers %5 at %6,%7 %8×%9")
                           .arg(where.x())
                           .arg(where.y())
                           .arg(where.width())
                           .arg(where.height())
                           .arg(what)
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height());
    }
    return out;
}

} // namespace

class TestBubbleLayout : public QObject {
    Q_OBJECT

private slots:
    void every_step_shows_what_the_learner_needs_data();
    void every_step_shows_what_the_learner_needs();
    void stop_bubbles_stand_beside_the_speakers_data();
    void stop_bubbles_stand_beside_the_speakers();
};

void TestBubbleLayout::every_step_shows_what_the_learner_needs_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("language");
    for (int chapter = 1; chapter <= 8; ++chapter)
        for (const QString &language : {u"es"_qs, u"tr"_qs})
            QTest::addRow("chapter %d %s", chapter, qPrintable(language)) << chapter << language;
}

// Catches buttons and feedback cut or scrolled out of a bubble, choices whose sentence is cut,
// bubbles that grow a scroll bar they do not need, bubbles over the frame's controls, a
// keeper's bubble too far from the keeper for its tail, and a bubble over either face or over
// the room's trade.
void TestBubbleLayout::every_step_shows_what_the_learner_needs()
{
    QFETCH(int, chapter);
    QFETCH(QString, language);
    RootFixture f;
    f.root->qa_set_chapter(chapter);
    f.profile().language = language;
    f.settle();
    const QString shots = qEnvironmentVariable("KOLVEY_LAYOUT_SHOTS");
    if (!shots.isEmpty())
        QDir().mkpath(shots);

    QStringList problems;
    ConversationScreen *talk = f.root->conversation;
    const auto measure = [&](const QString &venue, int step, const QString &state) {
        f.settle();
        f.settle();
        QStringList here = BubbleCheck::problems_in(f.stage.stage_scene(), talk->feedback);
        here << fit_problems(talk->npc_bubble) << fit_problems(talk->player_bubble);
        here << covered(*f.root->town, venue, chapter, {talk->npc_bubble, talk->player_bubble});
        // Indoors and in the garden the keeper stands where the bubble is planned for: its
        // tail must reach the keeper's head.
        if ((!Content::outdoor(venue) || Chapters::row(chapter).gate) && talk->npc_bubble &&
            talk->npc_bubble->tail().isEmpty())
            here << QStringLiteral("the keeper's bubble has no tail");
        for (const QString &line : std::as_const(here))
            problems
                << QStringLiteral("%1 step %2 %3: %4").arg(venue).arg(step + 1).arg(state, line);
        if (!shots.isEmpty())
            f.stage.grab().save(QStringLiteral("%1/%2-%3-%4-%5-%6.png")
                                    .arg(shots)
                                    .arg(chapter)
                                    .arg(venue)
                                    .arg(step + 1)
                                    .arg(state, language));
    };

    for (const QString &venue : Content::chapter_ids(chapter)) {
        // Outdoors the player talks from where the walk to the venue ends.
        if (Content::outdoor(venue))
            f.root->town->player = TownMap::interaction_point(chapter, venue, f.root->town->player);
        f.root->_open_venue(venue);
        f.settle();
        if (talk->npc_bubble.isNull()) {
            problems << venue + QStringLiteral(": no conversation");
            continue;
        }
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(talk->stage, step);
            measure(venue, step, u"open"_qs);
            // Each wrong choice says what it meant: the longest feedback must fit as well.
            const QJsonObject lesson = Content::lesson(venue, step);
            const QJsonArray choices = lesson.value(u"choices").toArray();
            for (int wrong = 0; wrong < choices.size(); ++wrong) {
                if (wrong == lesson.value(u"correct").toInt())
                    continue;
                f.root->_submit(choices.at(wrong).toString());
                measure(venue, step, u"wrong %1"_qs.arg(wrong + 1));
            }
            talk->typed_mode = true;
            f.root->render_side();
            measure(venue, step, u"typing"_qs);
            // The second refused sentence brings the right one with its meaning.
            f.root->_submit(u"xyz"_qs);
            f.root->_submit(u"xyz"_qs);
            measure(venue, step, u"typing refused"_qs);
            talk->typed_mode = false;
            f.root->render_side();
            f.root->_submit(choice(venue, step, true));
            QVERIFY(talk->answered);
            measure(venue, step, u"answered"_qs);
            if (step < 2)
                f.root->_next();
        }
        f.root->show_tab(Tab::TOWN);
        f.settle();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestBubbleLayout::stop_bubbles_stand_beside_the_speakers_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("venue");
    // Where the player stands beside the keeper, in x: on the side the walk arrives from.
    QTest::addColumn<double>("offset");
    for (const auto &[chapter, venue] :
         {std::pair{1, u"bus"_qs}, {2, u"station"_qs}, {3, u"garden_stop"_qs}})
        for (const double offset : {-200.0, -150.0, -90.0})
            QTest::addRow("%s %+.0f", qPrintable(venue), offset) << chapter << venue << offset;
}

// Catches the stops' bubbles in fixed corners: a keeper's bubble with no tail, a player's
// bubble over the keeper's or the player's own face, or the two bubbles over each other.
void TestBubbleLayout::stop_bubbles_stand_beside_the_speakers()
{
    QFETCH(int, chapter);
    QFETCH(QString, venue);
    QFETCH(double, offset);
    RootFixture f;
    f.root->qa_set_chapter(chapter);
    f.settle();
    TownV2 *town = f.root->town;
    const int keeper = town->npc_index(venue);
    QVERIFY(keeper >= 0);
    town->player = town->npc_positions[keeper] + QPointF(offset, 10);
    f.root->_open_venue(venue);
    f.settle();
    ConversationScreen *talk = f.root->conversation;
    for (int state = 0; state < 2; ++state) {
        if (state == 1) {
            f.root->_submit(choice(venue, 0, false));
            f.settle();
        }
        f.settle();
        QVERIFY(talk->npc_bubble && talk->player_bubble);
        const QRectF npc = talk->npc_bubble->graphicsProxyWidget()->geometry();
        const QRectF me = talk->player_bubble->graphicsProxyWidget()->geometry();
        QVERIFY2(!talk->npc_bubble->tail().isEmpty(), "the keeper's bubble has no tail");
        QVERIFY2(!talk->player_bubble->tail().isEmpty(), "the player's bubble has no tail");
        QVERIFY2(!npc.intersects(me), "the two bubbles overlap");
        // A face: 24 px around the head point.
        for (const QPointF head : {town->npc_head(venue), town->player_head()}) {
            const QRectF face(head - QPointF(24, 24), QSizeF(48, 48));
            QVERIFY2(!npc.intersects(face) && !me.intersects(face), "a bubble covers a face");
        }
        const QStringList problems =
            BubbleCheck::problems_in(f.stage.stage_scene(), talk->feedback);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
}

QTEST_MAIN(TestBubbleLayout)
#include "tst_bubble_layout.moc"
