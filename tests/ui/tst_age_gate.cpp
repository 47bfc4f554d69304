#include "root_fixture.h"

#include "content/avatars.h"
#include "widgets/avatar_picker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>

#include <QCoroTask>

namespace {

const QString TODAY = u"2026-12-30"_qs;

// A root screen showing a fresh age gate that judges dates by TODAY.
struct GateFixture : RootFixture {
    GateFixture()
        : RootFixture(false)
    {
        root->age_gate->device_today = TODAY;
        root->show_age_gate();
        settle();
    }
};

void pick(QComboBox *list, int number)
{
    list->setCurrentIndex(list->findData(number));
}

bool day_enabled(QComboBox *days, int day)
{
    auto *model = qobject_cast<QStandardItemModel *>(days->model());
    return model->item(days->findData(day))->isEnabled();
}

// A stand-in for the account service's "profile_save" that answers at once with `answer` and
// keeps what it was sent.
std::function<QCoro::Task<QJsonObject>(QJsonObject)> service(QJsonObject answer, QJsonObject *sent)
{
    return [answer, sent](QJsonObject body) -> QCoro::Task<QJsonObject> {
        *sent = body;
        co_return answer;
    };
}

} // namespace

class TestAgeGate : public QObject {
    Q_OBJECT

private slots:
    void the_gate_asks_once_and_again_when_the_band_changes();
    void the_lists_hold_their_placeholders_and_numbers();
    void february_29_only_in_leap_years_data();
    void february_29_only_in_leap_years();
    void a_chosen_day_the_month_lacks_falls_back_data();
    void a_chosen_day_the_month_lacks_falls_back();
    void dates_are_judged_against_today_data();
    void dates_are_judged_against_today();
    void the_save_button_needs_all_three_lists();
    void the_gate_is_passed_with_the_keys_alone();
    void a_press_beside_the_card_leaves_the_keys_with_it();
    void age_entry_points_data();
    void age_entry_points();
    void the_service_gives_the_declared_age_when_signed_in();
    void root_keys_do_nothing_while_the_gate_or_the_picker_is_open_data();
    void root_keys_do_nothing_while_the_gate_or_the_picker_is_open();
    void the_account_tab_says_it_is_offline();
};

// Catches a start that skips the gate, tabs that open behind it, a birth date asked again at
// every start (letting a player flip between the youth and adult avatars), and a stored date
// trusted after the 18th birthday changed the avatar band.
void TestAgeGate::the_gate_asks_once_and_again_when_the_band_changes()
{
    RootFixture f(false);
    QVERIFY(f.root->age_gate->required);
    QVERIFY(f.shows(u"Te damos la bienvenida a Kolvey"_qs));
    QVERIFY(f.shows(u"Tu fecha de nacimiento se guarda solo en este dispositivo"_qs));
    QTRY_VERIFY(f.root->age_gate->birth_day->hasFocus()); // ready for the arrow keys
    QVERIFY(f.root->town->locked);
    QVERIFY(!f.root->show_tab(u"profile"_qs));
    QCOMPARE(f.root->active_tab, u"quests"_qs);

    f.pass_gate_and_picker();
    QVERIFY(!f.root->age_gate->required);
    QCOMPARE(f.profile().declared_age, 30);
    f.restart(false);
    QVERIFY(!f.root->age_gate->required);
    QVERIFY(!f.root->avatar_choice->choosing_avatar);
    QCOMPARE(f.root->active_tab, Tab::TOWN);
    QVERIFY(!f.root->town->locked);
    QCOMPARE(f.profile().declared_age, 30);

    // A youth whose 18th birthday has come since: asked again. One not there yet is not.
    const QDate today = QDate::currentDate();
    for (const auto &[born, asked] :
         {std::pair{today.addYears(-18), true}, std::pair{today.addYears(-18).addDays(1), false}}) {
        f.profile().birth_date = born.toString(u"yyyy-MM-dd"_qs);
        f.profile().declared_age = 17;
        f.profile().avatar = Avatars::BAND;
        QVERIFY(f.profile().store());
        f.restart(false);
        QCOMPARE(f.root->age_gate->required, asked);
        if (!asked)
            QCOMPARE(f.profile().declared_age, 17);
    }
}

// Catches lists that miss an end of their range or a wrong placeholder id, and month names in
// the wrong language.
void TestAgeGate::the_lists_hold_their_placeholders_and_numbers()
{
    GateFixture f;
    QCOMPARE(f.root->age_gate->birth_day->count(), 32);
    QCOMPARE(f.root->age_gate->birth_month->count(), 13);
    QCOMPARE(f.root->age_gate->birth_year->count(), 122);
    for (QComboBox *list :
         {f.root->age_gate->birth_day.data(), f.root->age_gate->birth_month.data(),
          f.root->age_gate->birth_year.data()}) {
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->itemData(0).toInt(), 0);
    }
    QCOMPARE(f.root->age_gate->birth_day->itemText(0), u"Día"_qs);
    QCOMPARE(f.root->age_gate->birth_month->itemText(9), u"Septiembre"_qs);
    QCOMPARE(f.root->age_gate->birth_year->itemData(1).toInt(), 2026);
    QCOMPARE(f.root->age_gate->birth_year->itemData(121).toInt(), 1906);

    f.profile().language = u"tr"_qs;
    f.root->show_age_gate();
    QCOMPARE(f.root->age_gate->birth_month->itemText(2), u"Şubat"_qs);
    QCOMPARE(f.root->age_gate->birth_year->itemText(0), u"Yıl"_qs);
}

void TestAgeGate::february_29_only_in_leap_years_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("day29");
    QTest::newRow("2024") << 2024 << true;
    QTest::newRow("2023") << 2023 << false;
    QTest::newRow("2000, divisible by 400") << 2000 << true;
    QTest::newRow("no year yet stands for 2000") << 0 << true;
}

// Catches a wrong leap rule or a day list that is not updated when the year changes.
void TestAgeGate::february_29_only_in_leap_years()
{
    QFETCH(int, year);
    QFETCH(bool, day29);
    GateFixture f;
    pick(f.root->age_gate->birth_year,
         2023); // a year chosen first, so that choosing `year` is a change
    pick(f.root->age_gate->birth_month, 2);
    pick(f.root->age_gate->birth_year, year);
    QCOMPARE(day_enabled(f.root->age_gate->birth_day, 28), true);
    QCOMPARE(day_enabled(f.root->age_gate->birth_day, 29), day29);
    QCOMPARE(day_enabled(f.root->age_gate->birth_day, 30), false);
    QCOMPARE(day_enabled(f.root->age_gate->birth_day, 31), false);

    // Without a month every day is allowed again.
    pick(f.root->age_gate->birth_month, 0);
    QVERIFY(day_enabled(f.root->age_gate->birth_day, 31));
}

void TestAgeGate::a_chosen_day_the_month_lacks_falls_back_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("new_month");
    QTest::addColumn<int>("new_year");
    QTest::addColumn<int>("expected");
    QTest::newRow("29 Feb 2024, then 2023") << 29 << 2 << 2024 << 2 << 2023 << 0;
    QTest::newRow("29 Feb 2024, then 2020") << 29 << 2 << 2024 << 2 << 2020 << 29;
    QTest::newRow("29 Feb with no year, then 2023") << 29 << 2 << 0 << 2 << 2023 << 0;
    QTest::newRow("31 Jan, then April") << 31 << 1 << 2023 << 4 << 2023 << 0;
    QTest::newRow("30 Jan, then June") << 30 << 1 << 2023 << 6 << 2023 << 30;
}

// Catches a day that stays chosen although the month no longer has it, or one that is
// cleared although it still exists.
void TestAgeGate::a_chosen_day_the_month_lacks_falls_back()
{
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, new_month);
    QFETCH(int, new_year);
    QFETCH(int, expected);
    GateFixture f;
    pick(f.root->age_gate->birth_year, year);
    pick(f.root->age_gate->birth_month, month);
    pick(f.root->age_gate->birth_day, day);
    QCOMPARE(f.root->age_gate->birth_day->currentData().toInt(), day);
    pick(f.root->age_gate->birth_month, new_month);
    pick(f.root->age_gate->birth_year, new_year);
    QCOMPARE(f.root->age_gate->birth_day->currentData().toInt(), expected);
}

void TestAgeGate::dates_are_judged_against_today_data()
{
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("age"); // -1: refused
    QTest::newRow("born today") << TODAY << TODAY << 0;
    QTest::newRow("born tomorrow") << TODAY << u"2026-12-31"_qs << -1;
    QTest::newRow("tomorrow across the new year") << u"2026-12-31"_qs << u"2027-01-01"_qs << -1;
    QTest::newRow("120 today") << TODAY << u"1906-12-30"_qs << 120;
    QTest::newRow("121") << TODAY << u"1905-12-30"_qs << -1;
    QTest::newRow("a day that does not exist") << TODAY << u"2010-02-30"_qs << -1;
    QTest::newRow("not the date form") << TODAY << u"2010-2-03"_qs << -1;
    QTest::newRow("one day before the birthday") << TODAY << u"2012-12-31"_qs << 13;
}

// Catches a gate that lets a future date through, misses the 0-year-old, or keeps going after
// a refusal; and one that judges by the device's clock instead of the day it is given.
void TestAgeGate::dates_are_judged_against_today()
{
    QFETCH(QString, today);
    QFETCH(QString, value);
    QFETCH(int, age);
    GateFixture f;
    f.root->age_gate->device_today = today;
    f.root->submit_birth_date(value);
    f.settle();
    if (age < 0) {
        QVERIFY(f.root->age_gate->required);
        QVERIFY(f.root->age_gate->age_overlay);
        QCOMPARE(f.root->age_gate->age_feedback->text(),
                 u"Elige una fecha de nacimiento válida."_qs);
        QVERIFY(f.profile().birth_date.isEmpty());
        QVERIFY(!f.root->avatar_choice->choosing_avatar);
        return;
    }
    QVERIFY(!f.root->age_gate->required);
    QVERIFY(!f.root->age_gate->age_overlay);
    QCOMPARE(f.profile().declared_age, age);
    QCOMPARE(f.profile().birth_date, value);
    QVERIFY(f.root->avatar_choice->choosing_avatar);
    QVERIFY(!f.shows(u"Te damos la bienvenida a Kolvey"_qs));
    // The declared age and the birth date are saved, so that the next start does not ask.
    f.saves_landed();
    QFile file(f.dir.filePath(u"save/profile.json"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(saved.value(u"declared_age").toInt(), age);
    QCOMPARE(saved.value(u"birth_date").toString(), value);
}

// Catches a save button that submits with a placeholder, or that builds the date text wrongly
// from the three lists.
void TestAgeGate::the_save_button_needs_all_three_lists()
{
    GateFixture f;
    QAbstractButton *save = button_with(f.stage, u"Guardar y continuar"_qs, true);
    QVERIFY(save);
    pick(f.root->age_gate->birth_day, 5);
    pick(f.root->age_gate->birth_year, 2010);
    save->click();
    f.settle();
    QCOMPARE(f.root->age_gate->age_feedback->text(), u"Elige día, mes y año."_qs);
    QVERIFY(f.root->age_gate->required);

    pick(f.root->age_gate->birth_month, 3);
    save->click();
    f.settle();
    QVERIFY(!f.root->age_gate->required);
    QCOMPARE(f.profile().birth_date, u"2010-03-05"_qs);
    QCOMPARE(f.profile().declared_age, 16);
}

void TestAgeGate::age_entry_points_data()
{
    QTest::addColumn<bool>("qa");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("age"); // 0: refused with the message, -1: nothing happens
    QTest::newRow("30") << true << u"30"_qs << 30;
    QTest::newRow("1") << true << u"1"_qs << 1;
    QTest::newRow("120") << true << u"120"_qs << 120;
    QTest::newRow("0") << true << u"0"_qs << 0;
    QTest::newRow("121") << true << u"121"_qs << 0;
    QTest::newRow("not a number") << true << u"treinta"_qs << 0;
    QTest::newRow("a fraction") << true << u"12.5"_qs << 0;
    QTest::newRow("outside a test run") << false << u"30"_qs << -1;
}

// Catches entry points that take any text, or that work in a player's run.
void TestAgeGate::age_entry_points()
{
    QFETCH(bool, qa);
    QFETCH(QString, text);
    QFETCH(int, age);
    GateFixture f;
    f.root->qa_mode = qa;
    QVERIFY(QMetaObject::invokeMethod(f.root.get(), "submit_age_text", Q_ARG(QString, text)));
    f.settle();
    if (age > 0) {
        QVERIFY(!f.root->age_gate->required);
        QCOMPARE(f.profile().declared_age, age);
        QCOMPARE(f.profile().birth_date, QString::asprintf("%04d-01-01", 2026 - age));
        return;
    }
    QVERIFY(f.root->age_gate->required);
    QCOMPARE(f.root->age_gate->age_feedback->text(),
             age == 0 ? u"Introduce una edad entre 1 y 120 años."_qs : QString());
}

// Catches a signed-in save that computes the age locally instead of taking the service's, and
// a failed save that closes the gate.
void TestAgeGate::the_service_gives_the_declared_age_when_signed_in()
{
    GateFixture f;
    QJsonObject sent;
    f.root->account_host->profile_save = service({{"ok", false}, {"error", "network"}}, &sent);
    f.root->submit_birth_date(u"2000-05-04"_qs);
    f.settle();
    QCOMPARE(sent.value(u"birth_date").toString(), u"2000-05-04"_qs);
    QVERIFY(f.root->age_gate->required);
    QVERIFY(!f.root->age_gate->birth_saving);
    QCOMPARE(
        f.root->age_gate->age_feedback->text(),
        u"No se ha podido guardar tu fecha de nacimiento. Comprueba los datos y la conexión."_qs);

    f.root->account_host->profile_save = service(
        {{"ok", true}, {"profile", QJsonObject{{"age", 27}, {"has_avatar", false}}}}, &sent);
    f.root->submit_birth_date(u"2000-05-04"_qs);
    f.settle();
    QVERIFY(!f.root->age_gate->required);
    QCOMPARE(f.profile().declared_age, 27);
    QCOMPARE(f.root->account_host->account_profile.value(u"age").toInt(), 27);
    QVERIFY(f.root->avatar_choice->choosing_avatar);
}

void TestAgeGate::root_keys_do_nothing_while_the_gate_or_the_picker_is_open_data()
{
    QTest::addColumn<bool>("picker");
    QTest::addColumn<int>("key");
    QTest::newRow("gate, Escape") << false << int(Qt::Key_Escape);
    QTest::newRow("gate, F11") << false << int(Qt::Key_F11);
    QTest::newRow("picker, Escape") << true << int(Qt::Key_Escape);
    QTest::newRow("picker, F11") << true << int(Qt::Key_F11);
}

// Catches Escape closing a tab or F11 switching the window while the start asks its questions.
void TestAgeGate::root_keys_do_nothing_while_the_gate_or_the_picker_is_open()
{
    QFETCH(bool, picker);
    QFETCH(int, key);
    RootFixture f(false);
    if (picker) {
        QMetaObject::invokeMethod(f.root.get(), "submit_age", Q_ARG(int, 30));
        f.settle();
        QVERIFY(f.root->avatar_choice->choosing_avatar);
    }
    f.root->active_tab = u"profile"_qs; // Escape would go back to the town from here
    const bool full_screen = f.stage.isFullScreen();
    QTest::keyClick(&f.stage, Qt::Key(key));
    f.settle();
    QCOMPARE(f.root->active_tab, u"profile"_qs);
    QCOMPARE(f.stage.isFullScreen(), full_screen);
    QCOMPARE(f.root->age_gate->required, !picker);
    QCOMPARE(f.root->avatar_choice->choosing_avatar, picker);
}

// Catches the account tab showing a sign-in form in a build that has no service.
void TestAgeGate::the_account_tab_says_it_is_offline()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"account"_qs));
    QVERIFY(f.shows(u"Cuenta de Vantoro y clasificación"_qs));
    QVERIFY(f.shows(u"Estás practicando sin conexión en esta vista previa."_qs));
    QVERIFY(f.root->panel->findChildren<QLineEdit *>().isEmpty());
    // The settings tab still draws through the same hook.
    QVERIFY(f.root->show_tab(u"profile"_qs));
    QVERIFY(f.shows(u"Avatar y preferencias"_qs));
}

// Catches a gate a player without a mouse cannot pass: no list with the keys at first, Tab not
// going on, or Enter doing nothing.
void TestAgeGate::the_gate_is_passed_with_the_keys_alone()
{
    GateFixture f;
    AgeGate &gate = *f.root->age_gate;
    QTRY_VERIFY(gate.birth_day->hasFocus());
    const auto press = [&f](QWidget *on, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(on, key);
        f.settle();
    };
    press(gate.birth_day, Qt::Key_Down, 2);
    press(gate.birth_day, Qt::Key_Tab);
    QVERIFY(gate.birth_month->hasFocus());
    press(gate.birth_month, Qt::Key_Down, 3);
    press(gate.birth_month, Qt::Key_Tab);
    QVERIFY(gate.birth_year->hasFocus());
    press(gate.birth_year, Qt::Key_Down, 25);
    press(gate.birth_year, Qt::Key_Return);
    QVERIFY(!gate.required);
    QCOMPARE(f.profile().birth_date, u"2002-03-02"_qs);
}

// Catches a press on the dark cover beside the card taking the keys away from the lists: the
// player clicks the dim town, then the arrow keys (sent to the window, as a keyboard does) still
// choose the day.
void TestAgeGate::a_press_beside_the_card_leaves_the_keys_with_it()
{
    GateFixture f;
    AgeGate &gate = *f.root->age_gate;
    QTRY_VERIFY(gate.birth_day->hasFocus());
    QTest::mouseClick(f.stage.viewport(), Qt::LeftButton, {},
                      f.stage.mapFromScene(QPointF(120, 820)));
    f.settle();
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(&f.stage, Qt::Key_Down);
    f.settle();
    QCOMPARE(gate.birth_day->currentData().toInt(), 2);
}

QTEST_MAIN(TestAgeGate)
#include "tst_age_gate.moc"
