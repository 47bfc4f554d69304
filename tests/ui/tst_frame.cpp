#include "root_fixture.h"

#include "app/screen.h"

#include "content/avatars.h"
#include "voice/speech.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

#include <sys/stat.h>

class TestFrame : public QObject {
    Q_OBJECT

private slots:
    void text_rule_follows_the_interface_language_data();
    void text_rule_follows_the_interface_language();
    void a_second_notice_replaces_the_first_and_keeps_its_own_twelve_seconds();
    void the_hint_line_says_what_the_screen_shown_takes();
    void a_rise_counts_up_and_a_fall_jumps();
    void language_switch_rebuilds_the_frame_with_settings_open();
    void tabs_are_refused_while_something_holds_the_screen();
    void brand_line_names_the_district();
    void every_registered_panel_tab_opens_its_panel();
    void settings_fit_the_panel_with_the_longest_avatar_title_data();
    void settings_fit_the_panel_with_the_longest_avatar_title();
    void a_press_on_the_volume_track_moves_to_the_press();
    void a_language_switch_keeps_a_running_save_failure();
    void a_special_file_at_the_temporary_save_name_fails_the_save_data();
    void a_special_file_at_the_temporary_save_name_fails_the_save();
    void the_keys_alone_reach_the_panels_and_the_conversation();
};

namespace {

// The side panel's controls laid out at the panel's size, and each one's box in the panel.
QList<QPair<QWidget *, QRect>> panel_boxes(RootFixture &f)
{
    QList<QPair<QWidget *, QRect>> out;
    f.root->panel->window()->adjustSize();
    f.settle();
    for (QWidget *w : f.root->panel->findChildren<QWidget *>())
        if ((qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
             qobject_cast<QSlider *>(w)) &&
            w->isVisibleTo(f.root->panel))
            out.append({w, QRect(w->mapTo(f.root->panel, QPoint(0, 0)), w->size())});
    return out;
}

} // namespace

void TestFrame::text_rule_follows_the_interface_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tr") << u"tr"_qs << u"evet"_qs;
    QTest::newRow("es") << u"es"_qs << u"sí"_qs;
    QTest::newRow("anything else") << u"de"_qs << u"evet"_qs;
}

void TestFrame::text_rule_follows_the_interface_language()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    RootFixture f;
    f.profile().language = language;
    QCOMPARE(f.root->t(u"evet"_qs, u"sí"_qs), expected);
}

void TestFrame::a_second_notice_replaces_the_first_and_keeps_its_own_twelve_seconds()
{
    RootFixture f;
    f.root->notify(u"first"_qs);
    f.step(3.0);
    QCOMPARE(f.root->toast_text(), u"first"_qs);
    f.root->notify(u"second"_qs);
    QCOMPARE(f.root->toast_text(), u"second"_qs);
    f.step(11.8);
    QCOMPARE(f.root->toast_text(), u"second"_qs);
    f.step(0.3);
    QCOMPARE(f.root->toast_text(), f.root->idle_hint());
}

// Catches the town's walking hint left on the line inside a venue or a street chat, where
// clicks on the floor do nothing: each screen's hint names its own keys.
void TestFrame::the_hint_line_says_what_the_screen_shown_takes()
{
    RootFixture f;
    f.step(13.0); // past the welcome
    QVERIFY(f.root->toast_text().contains(u"WASD"_qs));
    f.root->_open_venue(u"market"_qs);
    f.settle();
    f.step(13.0);
    QCOMPARE(f.root->toast_text(), f.root->idle_hint());
    QVERIFY(f.root->toast_text().contains(u"1–3"_qs));
    QVERIFY(!f.root->toast_text().contains(u"WASD"_qs));
    f.root->show_tab(Tab::TOWN);
    f.settle();
    f.step(13.0);
    QVERIFY(f.root->toast_text().contains(u"WASD"_qs));
}

void TestFrame::a_rise_counts_up_and_a_fall_jumps()
{
    RootFixture f;
    QCOMPARE(f.root->shown_points(), 0);
    QVERIFY(f.profile().answer_attempt(u"market"_qs, 0, true));
    f.root->refresh_stats();
    QCOMPARE(f.root->shown_points(), 0);
    f.step(0.42);
    QVERIFY2(f.root->shown_points() > 0 && f.root->shown_points() < 10, "counting up");
    f.step(0.45);
    QCOMPARE(f.root->shown_points(), 10);
    QVERIFY(f.root->stats->text().contains(u"10 puntos"_qs));

    // A merge that lowers the score shows the new value at once.
    f.profile().attempts.clear();
    f.profile().rewarded.clear();
    f.profile().steps.clear();
    const qint64 lower = f.profile().points();
    QVERIFY(lower < 10);
    f.root->refresh_stats();
    QCOMPARE(f.root->shown_points(), int(lower));
}

void TestFrame::language_switch_rebuilds_the_frame_with_settings_open()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    QVERIFY(f.shows(u"Avatar y preferencias"_qs));
    QAbstractButton *turkish = button_with(f.stage, u"Türkçe"_qs, true);
    QVERIFY(turkish);
    turkish->click();
    f.settle();
    QCOMPARE(f.root->active_tab, u"profile"_qs);
    QCOMPARE(f.profile().language, u"tr"_qs);
    QVERIFY(f.shows(u"Avatar ve tercihler"_qs));
    QVERIFY(f.shows(u"Görevler"_qs));
    QVERIFY(!f.shows(u"Misiones"_qs));
    QCOMPARE(f.root->town->language, u"tr"_qs);

    // The choice is stored: a restart comes back in Turkish.
    f.restart();
    QCOMPARE(f.profile().language, u"tr"_qs);
}

void TestFrame::tabs_are_refused_while_something_holds_the_screen()
{
    RootFixture f;
    f.root->age_gate->required = true;
    QVERIFY(!f.root->show_tab(u"tasks"_qs));
    f.root->age_gate->required = false;
    f.root->avatar_choice->choosing_avatar = true;
    QVERIFY(!f.root->show_tab(u"profile"_qs));
    f.root->avatar_choice->choosing_avatar = false;
    f.root->account_host->login_required = true;
    QVERIFY(!f.root->show_tab(u"words"_qs));
    QVERIFY(f.root->show_tab(u"account"_qs));
    f.root->account_host->login_required = false;
    f.root->town->start_trip();
    QVERIFY(!f.root->show_tab(u"profile"_qs));
    QCOMPARE(f.root->active_tab, u"account"_qs);
}

void TestFrame::brand_line_names_the_district()
{
    RootFixture f;
    Content::chapter = 4;
    f.root->build_ui();
    QVERIFY(f.shows(u"TURCO · BOTANİK BAHÇESİ · JARDÍN"_qs));
    Content::chapter = 6;
    f.root->build_ui();
    QVERIFY(f.shows(u"TURCO · TEPE MEYDANI · 5"_qs));
    Content::chapter = 1;
}

// Would catch a screen whose tabs the frame does not find (an empty panel or a tab drawn by the
// wrong screen), or a tab that leaves the town unlocked behind its panel.
void TestFrame::every_registered_panel_tab_opens_its_panel()
{
    RootFixture f;
    QStringList panel_tabs;
    for (Screen *screen : f.root->screens())
        for (const QString &tab : screen->tabs())
            if (!screen->draws_itself(tab))
                panel_tabs << tab;
    QVERIFY(panel_tabs.contains(Tab::TASKS) && panel_tabs.contains(Tab::SETTINGS) &&
            panel_tabs.contains(Tab::WORD_GAME));
    for (const QString &tab : std::as_const(panel_tabs)) {
        QVERIFY2(f.root->show_tab(tab), qPrintable(tab));
        f.settle();
        QCOMPARE(f.root->active_tab, tab);
        QVERIFY2(f.root->panel && f.root->side, qPrintable(tab));
        // The back button and at least the screen's own heading or line.
        QVERIFY2(f.root->side->count() > 2, qPrintable(tab));
        QVERIFY(f.root->town->locked);
    }
    QVERIFY(f.root->show_tab(Tab::TOWN));
    QVERIFY(!f.shows(u"← Volver al barrio"_qs));
    QVERIFY(!f.root->town->locked);
}

// Each row: the interface language. Catches a long avatar title kept on one line, which widens
// the column so that the buttons and the volume run off the panel's right edge.
void TestFrame::settings_fit_the_panel_with_the_longest_avatar_title_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("es") << u"es"_qs;
    QTest::newRow("tr") << u"tr"_qs;
}

void TestFrame::settings_fit_the_panel_with_the_longest_avatar_title()
{
    QFETCH(QString, language);
    RootFixture f;
    f.root->session->set_language(language);
    int longest = 0;
    for (int id = 0; id < Avatars::COUNT; ++id)
        if (Avatars::title(id, language).size() > Avatars::title(longest, language).size())
            longest = id;
    f.profile().avatar = longest;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    f.settle();
    QVERIFY(f.shows(Avatars::title(longest, language)));
    const int right = f.root->panel->width() - 8; // inside the frame's margin
    for (const auto &[widget, box] : panel_boxes(f)) {
        const QString name =
            widget->metaObject()->className() + (qobject_cast<QLabel *>(widget)
                                                     ? u' ' + qobject_cast<QLabel *>(widget)->text()
                                                     : QString());
        QVERIFY2(box.right() <= right,
                 qPrintable(name + u" ends at "_qs + QString::number(box.right())));
    }
}

// Catches a track press that moves the handle one page instead of to where it was pressed.
void TestFrame::a_press_on_the_volume_track_moves_to_the_press()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    f.settle();
    auto *slider = f.root->panel->findChild<QSlider *>(u"speech_level"_qs);
    QVERIFY(slider);
    slider->setValue(20);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                      QPoint(slider->width() / 4, slider->height() / 2));
    QVERIFY2(std::abs(slider->value() - 5) <= 1, qPrintable(QString::number(slider->value())));
    QCOMPARE(f.profile().speech_level, slider->value() / 20.0);
}

// Catches a frame rebuild (the language switch) that puts the key hint over a running notice,
// so that "could not save" vanishes at once.
void TestFrame::a_language_switch_keeps_a_running_save_failure()
{
    RootFixture f;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    // A save still on its way would put the file back between the removal and the folder.
    f.saves_landed();
    const QString path = f.profile().path;
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path + u"/held"_qs));
    button_with(f.stage, u"Türkçe"_qs, true)->click(); // stores the language: the save fails
    f.settle();
    QCOMPARE(f.profile().language, u"tr"_qs);
    // The save is written on its own thread; its failure comes back a moment later.
    QTRY_VERIFY2_WITH_TIMEOUT(f.root->toast_text().contains(u"Kayıt yazılamadı."_qs),
                              qPrintable(f.root->toast_text()), 10000);
    f.step(1.0);
    QVERIFY(f.root->toast_text().contains(u"Kayıt yazılamadı."_qs));
}

// A FIFO at the save's temporary name never holds the writer (nor the program's end), and a link
// there is never written through: either is a failed save the player is told of, and play goes
// on with the next save landing once the name is free.
void TestFrame::a_special_file_at_the_temporary_save_name_fails_the_save_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("link") << false;
}

void TestFrame::a_special_file_at_the_temporary_save_name_fails_the_save()
{
    QFETCH(bool, fifo);
    RootFixture f;
    QVERIFY(f.root->show_tab(u"profile"_qs));
    f.saves_landed();
    const QString path = f.profile().path;
    const QString temp = path + u".tmp"_qs;
    const QString elsewhere = QFileInfo(path).dir().filePath(u"elsewhere.txt"_qs);
    QFile::remove(temp);
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(temp).constData(), 0600), 0);
    } else {
        QFile target(elsewhere);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("untouched");
        target.close();
        QVERIFY(QFile::link(elsewhere, temp));
    }
    button_with(f.stage, u"Türkçe"_qs, true)->click(); // stores the language: the save fails
    f.settle();
    QTRY_VERIFY2_WITH_TIMEOUT(f.root->toast_text().contains(u"Kayıt yazılamadı."_qs),
                              qPrintable(f.root->toast_text()), 10000);
    if (!fifo) {
        QFile target(elsewhere);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("untouched"));
    }
    QVERIFY(QFile::remove(temp));
    button_with(f.stage, u"Español"_qs, true)->click();
    f.saves_landed();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains(R"("language":"es")"));
}

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"

// Catches a frame that only the mouse can work: Tab reaches the top bar with a ring, Return
// presses what has the focus, Esc hands the keys back to the town, M/P/O open and close their
// panels, and in a conversation T switches to typing and R/Shift+R replay the keeper's line.
void TestFrame::the_keys_alone_reach_the_panels_and_the_conversation()
{
    RootFixture f;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.stage.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.stage));
    const auto key = [&](Qt::Key k, const QString &text, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QCoreApplication::sendEvent(&f.stage, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QCoreApplication::sendEvent(&f.stage, &release);
        f.settle();
    };
    const auto focused_text = [&] {
        auto *button = qobject_cast<QAbstractButton *>(f.stage.focused_control());
        return button ? button->text() : QString();
    };
    key(Qt::Key_Tab, u"\t"_qs);
    QCOMPARE(focused_text(), u"Misiones"_qs);
    QVERIFY(f.stage.focus_ring_shown());
    key(Qt::Key_Tab, u"\t"_qs);
    QCOMPARE(focused_text(), u"Palabras"_qs);
    key(Qt::Key_Return, u"\r"_qs);
    QTRY_COMPARE(f.root->active_tab, Tab::WORDS);
    key(Qt::Key_Escape, u"\x1b"_qs);
    QCOMPARE(f.root->active_tab, Tab::TOWN);
    QVERIFY(!f.stage.focused_control());
    QVERIFY(!f.stage.focus_ring_shown());

    for (const auto &[k, text, tab] :
         {std::tuple{Qt::Key_M, u"m"_qs, Tab::TASKS}, std::tuple{Qt::Key_P, u"p"_qs, Tab::WORDS},
          std::tuple{Qt::Key_O, u"o"_qs, Tab::SETTINGS}}) {
        key(k, text);
        QCOMPARE(f.root->active_tab, tab);
        key(k, text); // the same key closes it again
        QCOMPARE(f.root->active_tab, Tab::TOWN);
    }

    f.root->conversation->open_venue(u"market"_qs);
    f.settle();
    QCOMPARE(f.root->active_tab, Tab::CONVERSATION);
    key(Qt::Key_R, u"r"_qs);
    QVERIFY(f.root->voice->last_path().contains(u"market"_qs));
    key(Qt::Key_T, u"t"_qs);
    QVERIFY(f.root->conversation->typed_mode);
    QVERIFY(f.root->conversation->answer_field);
    // Letters typed into the answer field are the player's, not the keys'.
    f.stage.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.stage));
    f.root->conversation->answer_field->setFocus();
    f.settle();
    QCOMPARE(f.stage.focused_control(), f.root->conversation->answer_field.data());
    key(Qt::Key_T, u"t"_qs);
    QVERIFY(f.root->conversation->typed_mode);
}
