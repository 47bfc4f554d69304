#include "root_fixture.h"

#include "content/avatars.h"
#include "widgets/avatar_picker.h"

#include <QAbstractButton>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointingDevice>
#include <QPushButton>

#include <QCoroTask>

namespace {

// A root screen past the gate with `age` declared and `stored` as the saved avatar, showing
// the picker.
struct PickerFixture : RootFixture {
    PickerFixture(int age, int stored, bool can_cancel = false)
        : RootFixture(true)
    {
        root->session->profile().declared_age = age;
        root->session->profile().avatar = stored;
        root->town->set_avatar(stored);
        root->show_avatar_picker(can_cancel);
        settle();
    }
    AvatarPicker *picker() const { return root->avatar_choice->avatar_overlay; }
    int candidate() const { return root->avatar_choice->avatar_overlay->candidate; }

    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *b : picker()->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisibleTo(picker()))
                return b;
        return nullptr;
    }
    // The candidate's portrait: the large picture button in the middle of the carousel.
    QAbstractButton *candidate_portrait() const
    {
        for (QAbstractButton *b : picker()->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(picker()) && b->size() == QSize(250, 300))
                return b;
        return nullptr;
    }
    // The line under the carousel: position in the group and title.
    QString detail() const
    {
        for (QLabel *l : picker()->findChildren<QLabel *>())
            if (l->isVisibleTo(picker()) && l->text().contains(u" / 10"))
                return l->text();
        return {};
    }
    QPoint window_point(QPointF design) const { return stage.to_window(design); }
    int saved_avatar() const
    {
        saves_landed();
        QFile file(dir.filePath(u"save/profile.json"_qs));
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object().value(u"avatar").toInt(-1)
                   : -1;
    }
};

} // namespace

class TestAvatarPicker : public QObject {
    Q_OBJECT

private slots:
    void opens_on_the_counterpart_in_the_allowed_band_data();
    void opens_on_the_counterpart_in_the_allowed_band();
    void steps_wrap_around_both_ways_data();
    void steps_wrap_around_both_ways();
    void group_buttons_switch_to_the_partner_and_back();
    void group_buttons_are_worded_by_age_data();
    void group_buttons_are_worded_by_age();
    void drags_and_swipes_follow_their_own_rules_data();
    void drags_and_swipes_follow_their_own_rules();
    void only_the_main_enter_confirms_data();
    void only_the_main_enter_confirms();
    void cancel_is_offered_only_where_allowed_data();
    void cancel_is_offered_only_where_allowed();
    void a_choice_outside_the_band_keeps_the_picker_open();
    void the_settings_tab_opens_the_picker_and_shows_the_new_title();
    void a_failed_service_save_keeps_the_local_choice();
    void the_carousel_stays_put_whatever_the_title();
};

void TestAvatarPicker::opens_on_the_counterpart_in_the_allowed_band_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("undeclared, adult 6") << 0 << 6 << 26;
    QTest::newRow("12, adult 6") << 12 << 6 << 26;
    QTest::newRow("30, youth 26") << 30 << 26 << 6;
    QTest::newRow("18, youth 39") << 18 << 39 << 19;
    QTest::newRow("17, youth 39 stays") << 17 << 39 << 39;
}

// Catches a picker that starts outside the band the player may choose from.
void TestAvatarPicker::opens_on_the_counterpart_in_the_allowed_band()
{
    QFETCH(int, age);
    QFETCH(int, stored);
    QFETCH(int, expected);
    PickerFixture f(age, stored);
    QCOMPARE(f.candidate(), expected);
    QVERIFY(f.root->avatar_choice->choosing_avatar);
    QVERIFY(f.root->town->locked);
    QVERIFY(f.shows(Avatars::name(expected)));
}

void TestAvatarPicker::steps_wrap_around_both_ways_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("how"); // "key" (an arrow key on the stage) or "button"
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("detail");
    QTest::newRow("key right from the tenth") << 38 << u"key"_qs << 1 << 20 << u"1 / 10"_qs;
    QTest::newRow("key left from the first") << 20 << u"key"_qs << -1 << 38 << u"10 / 10"_qs;
    QTest::newRow("button right from the tenth, male adults")
        << 19 << u"button"_qs << 1 << 1 << u"1 / 10"_qs;
    QTest::newRow("button left from the first, male adults")
        << 1 << u"button"_qs << -1 << 19 << u"10 / 10"_qs;
    QTest::newRow("key right in the middle") << 24 << u"key"_qs << 1 << 26 << u"4 / 10"_qs;
}

// Catches stepping that leaves the group or the band, stops at its ends, or a carousel whose
// neighbours do not wrap with it.
void TestAvatarPicker::steps_wrap_around_both_ways()
{
    QFETCH(int, start);
    QFETCH(QString, how);
    QFETCH(int, direction);
    QFETCH(int, expected);
    QFETCH(QString, detail);
    PickerFixture f(start >= Avatars::BAND ? 12 : 30, start);
    QCOMPARE(f.candidate(), start);
    if (how == u"key") {
        QTest::keyClick(&f.stage, direction > 0 ? Qt::Key_Right : Qt::Key_Left);
    } else {
        QAbstractButton *arrow = f.button(direction > 0 ? u"›"_qs : u"‹"_qs);
        QVERIFY(arrow);
        arrow->click();
    }
    f.settle();
    QCOMPARE(f.candidate(), expected);
    const QList<int> group = f.picker()->group();
    const int at = group.indexOf(expected);
    QCOMPARE(f.picker()->shown(),
             (QList<int>{group.at((at + 9) % 10), expected, group.at((at + 1) % 10)}));
    QCOMPARE(f.detail(), detail + u"   ·   "_qs + Avatars::title(expected, u"es"_qs));
}

// Catches a group switch that loses the position or leaves the band.
void TestAvatarPicker::group_buttons_switch_to_the_partner_and_back()
{
    PickerFixture f(12, 24);
    QAbstractButton *boys = f.button(u"Chicos · 10 avatares"_qs);
    QVERIFY(boys);
    QVERIFY(!boys->property("primary").toBool());
    boys->click();
    f.settle();
    QCOMPARE(f.candidate(), 25);
    QVERIFY(f.button(u"Chicos · 10 avatares"_qs)->property("primary").toBool());
    f.button(u"Chicas · 10 avatares"_qs)->click();
    f.settle();
    QCOMPARE(f.candidate(), 24);
}

void TestAvatarPicker::group_buttons_are_worded_by_age_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("female");
    QTest::addColumn<QString>("male");
    QTest::newRow("17, es") << 17 << u"es"_qs << u"Chicas · 10 avatares"_qs
                            << u"Chicos · 10 avatares"_qs;
    QTest::newRow("17, tr") << 17 << u"tr"_qs << u"Kız · 10 avatar"_qs
                            << u"Erkek çocuk · 10 avatar"_qs;
    QTest::newRow("18, es") << 18 << u"es"_qs << u"Mujeres · 10 avatares"_qs
                            << u"Hombres · 10 avatares"_qs;
    QTest::newRow("18, tr") << 18 << u"tr"_qs << u"Kadın · 10 avatar"_qs << u"Erkek · 10 avatar"_qs;
}

// Catches the young wording shown to adults or the other way round.
void TestAvatarPicker::group_buttons_are_worded_by_age()
{
    QFETCH(int, age);
    QFETCH(QString, language);
    QFETCH(QString, female);
    QFETCH(QString, male);
    RootFixture f;
    f.profile().language = language;
    f.profile().declared_age = age;
    f.root->show_avatar_picker();
    f.settle();
    QVERIFY(f.shows(female));
    QVERIFY(f.shows(male));
}

void TestAvatarPicker::drags_and_swipes_follow_their_own_rules_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QPointF>("travel");
    QTest::addColumn<int>("step"); // expected move in the group: −1, 0 or +1
    QTest::newRow("mouse 80 right, 20 down") << false << QPointF(80, 20) << -1;
    QTest::newRow("mouse 80 right, 100 down") << false << QPointF(80, 100) << 0;
    QTest::newRow("mouse 80 left, 20 up") << false << QPointF(-80, -20) << 1;
    QTest::newRow("mouse 70 right") << false << QPointF(70, 0) << 0;
    QTest::newRow("touch 80 right, 100 down") << true << QPointF(80, 100) << -1;
    QTest::newRow("touch 80 left") << true << QPointF(-80, 0) << 1;
    QTest::newRow("touch 70 left") << true << QPointF(-70, 0) << 0;
}

// Drags start on the candidate's portrait, so a release that the drag takes must not also
// count as a press of the portrait. Catches wrong thresholds, the vertical rule applied to
// touches, a reversed direction, and drags that a portrait swallows.
void TestAvatarPicker::drags_and_swipes_follow_their_own_rules()
{
    QFETCH(bool, touch);
    QFETCH(QPointF, travel);
    QFETCH(int, step);
    PickerFixture f(30, 6);
    const QList<int> group = f.picker()->group();
    QAbstractButton *portrait = f.candidate_portrait();
    QVERIFY(portrait);
    const QPointF from =
        portrait->mapTo(f.picker(), portrait->rect().center()); // overlay = design units
    const QPoint a = f.window_point(from), b = f.window_point(from + travel);
    if (touch) {
        static QPointingDevice *screen = QTest::createTouchDevice();
        QTest::touchEvent(&f.stage, screen).press(0, a);
        QTest::touchEvent(&f.stage, screen).move(0, b);
        QTest::touchEvent(&f.stage, screen).release(0, b);
    } else {
        QTest::mousePress(f.stage.viewport(), Qt::LeftButton, {}, a);
        QTest::mouseMove(f.stage.viewport(), b);
        QTest::mouseRelease(f.stage.viewport(), Qt::LeftButton, {}, b);
    }
    f.settle();
    QCOMPARE(f.candidate(), group.at((group.indexOf(6) + step + 10) % 10));
    QVERIFY(!f.picker()->dragging);
}

void TestAvatarPicker::only_the_main_enter_confirms_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("confirms");
    QTest::newRow("main Enter") << int(Qt::Key_Return) << false << false << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << false << false;
    QTest::newRow("a repeat of the main Enter") << int(Qt::Key_Return) << false << true << false;
}

// Catches the keypad's Enter or a held key confirming a figure the player only glanced at.
void TestAvatarPicker::only_the_main_enter_confirms()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, repeat);
    QFETCH(bool, confirms);
    PickerFixture f(30, 4);
    QTest::keyClick(&f.stage, Qt::Key_Right);
    f.settle();
    QCOMPARE(f.candidate(), 6);
    QKeyEvent press(QEvent::KeyPress, key, keypad ? Qt::KeypadModifier : Qt::NoModifier,
                    QStringLiteral("\r"), repeat);
    QCoreApplication::sendEvent(&f.stage, &press);
    f.settle();
    QCOMPARE(f.root->avatar_choice->choosing_avatar, !confirms);
    QCOMPARE(f.profile().avatar, confirms ? 6 : 4);
    QCOMPARE(f.root->town->avatar(), confirms ? 6 : 4);
    if (confirms) {
        QCOMPARE(f.saved_avatar(), 6);
        QVERIFY(!f.shows(u"Elige a tu viajero"_qs));
        QVERIFY(!f.root->town->locked); // back in the free town
    }
}

void TestAvatarPicker::cancel_is_offered_only_where_allowed_data()
{
    QTest::addColumn<bool>("can_cancel");
    QTest::addColumn<QString>("tab");
    QTest::newRow("start-up") << false << u"quests"_qs;
    QTest::newRow("from the town") << true << u"quests"_qs;
    QTest::newRow("from the settings") << true << u"profile"_qs;
}

// Catches a way out of the picker at start-up, and a cancel that changes the avatar or leaves
// the town in the wrong lock state.
void TestAvatarPicker::cancel_is_offered_only_where_allowed()
{
    QFETCH(bool, can_cancel);
    QFETCH(QString, tab);
    RootFixture f;
    QVERIFY(f.root->show_tab(tab));
    f.profile().avatar = 3;
    f.root->show_avatar_picker(can_cancel);
    f.settle();
    QCOMPARE(f.shows(u"Cancelar"_qs), can_cancel);
    QVERIFY(f.shows(u"Explorar con este avatar →"_qs));
    if (!can_cancel)
        return;
    QTest::keyClick(&f.stage, Qt::Key_Right);
    f.settle();
    QAbstractButton *cancel = nullptr;
    for (QAbstractButton *b :
         f.root->avatar_choice->avatar_overlay->findChildren<QAbstractButton *>())
        if (b->text() == u"Cancelar" && b->isVisibleTo(f.root->avatar_choice->avatar_overlay))
            cancel = b;
    QVERIFY(cancel);
    cancel->click();
    f.settle();
    QVERIFY(!f.root->avatar_choice->choosing_avatar);
    QVERIFY(!f.root->avatar_choice->avatar_overlay);
    QCOMPARE(f.profile().avatar, 3);
    QCOMPARE(f.root->town->locked, tab != u"quests");
    QCOMPARE(f.root->active_tab, tab);
}

// Catches a choice that bypasses the band rule, or one accepted while the gate still holds.
void TestAvatarPicker::a_choice_outside_the_band_keeps_the_picker_open()
{
    PickerFixture f(30, 4);
    QVERIFY(QMetaObject::invokeMethod(f.root.get(), "choose_avatar", Q_ARG(int, 25)));
    QVERIFY(f.root->avatar_choice->choosing_avatar);
    QCOMPARE(f.profile().avatar, 4);
    QVERIFY(QMetaObject::invokeMethod(f.root.get(), "choose_avatar", Q_ARG(int, 40)));
    QVERIFY(f.root->avatar_choice->choosing_avatar);

    f.root->age_gate->required = true;
    f.root->choose_avatar(5);
    QVERIFY(f.root->avatar_choice->choosing_avatar);
    f.root->age_gate->required = false;
    f.root->choose_avatar(5);
    QVERIFY(!f.root->avatar_choice->choosing_avatar);
    QCOMPARE(f.profile().avatar, 5);
    QCOMPARE(f.saved_avatar(), 5);
}

// Catches the settings tab keeping the old avatar's title after a choice.
void TestAvatarPicker::the_settings_tab_opens_the_picker_and_shows_the_new_title()
{
    RootFixture f;
    f.profile().avatar = 0;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    QPushButton *change = nullptr;
    for (QPushButton *b : f.root->panel->findChildren<QPushButton *>())
        if (b->text() == u"Cambiar avatar · 20 opciones")
            change = b;
    QVERIFY(change);
    change->click();
    f.settle();
    QVERIFY(f.root->avatar_choice->choosing_avatar);
    QVERIFY(f.shows(u"Cancelar"_qs));
    QTest::keyClick(&f.stage, Qt::Key_Left);
    QTest::keyClick(&f.stage, Qt::Key_Return);
    f.settle();
    QCOMPARE(f.profile().avatar, 18);
    QCOMPARE(f.root->active_tab, u"profile"_qs);
    QVERIFY(f.shows(Avatars::title(18, u"es"_qs)));
    QVERIFY(!f.shows(Avatars::title(0, u"es"_qs)));
}

// Catches a failed save on the service that undoes the local choice or stays silent.
void TestAvatarPicker::a_failed_service_save_keeps_the_local_choice()
{
    PickerFixture f(30, 4);
    QJsonObject sent;
    f.root->account_host->profile_save = [&sent](QJsonObject body) -> QCoro::Task<QJsonObject> {
        sent = body;
        co_return QJsonObject();
    };
    f.root->choose_avatar(8);
    f.settle();
    QCOMPARE(sent.value(u"avatar").toInt(), 8);
    QVERIFY(!f.root->avatar_choice->choosing_avatar);
    QCOMPARE(f.profile().avatar, 8);
    QCOMPARE(f.saved_avatar(), 8);
    QCOMPARE(f.root->toast_text(),
             u"No se ha podido guardar tu avatar. Elígelo de nuevo en Ajustes."_qs);
    QCOMPARE(f.root->active_tab, u"lobby"_qs);
}

// Catches a carousel that jumps up when a long title wraps to a second line below it.
void TestAvatarPicker::the_carousel_stays_put_whatever_the_title()
{
    PickerFixture f(12, Avatars::BAND);
    QSet<int> tops;
    for (int id = Avatars::BAND; id < Avatars::COUNT; ++id) {
        f.picker()->candidate = id;
        f.picker()->render();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last card
        f.settle();
        QAbstractButton *portrait = f.candidate_portrait();
        QVERIFY(portrait);
        tops << portrait->mapTo(f.picker(), QPoint(0, 0)).y();
        auto *title = f.picker()->findChild<QLabel *>(u"avatar_title"_qs);
        QVERIFY(title);
        // Two lines are kept for every title, so one that wraps moves nothing above it.
        QVERIFY(title->height() >= 2 * title->fontMetrics().lineSpacing());
    }
    QCOMPARE(tops.size(), 1);
}

QTEST_MAIN(TestAvatarPicker)
#include "tst_avatar_picker.moc"
