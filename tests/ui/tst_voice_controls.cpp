// The voice controls of the social panel on the real root screen: what they show per mode and
// platform, and that each control reaches the social client.

#include "root_fixture.h"

#include "app/social_host.h"
#include "app/tabs.h"
#include "app/voice_controls.h"
#include "fake_android_runtime.h"
#include "online/social_client.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// Each test builds its own RootFixture, writes the voice state straight into that fixture's
// SocialClient, and then checks what the screen says or what a click changes in the client. Where
// the panel is under test, mode, channel and Android runtime are set first and show() then adds
// the controls, because what gets built depends on them. From there, clicks are checked on the
// client's fields, and client changes are announced with changed() and checked on the labels. The
// online row needs no panel: its text is read straight from the social host.
class TestVoiceControls : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then the slot of the same name once for each row.
    // QFETCH looks columns up by name and type, so a renamed or retyped column must change in
    // both.
    void controls_follow_the_mode_and_platform_data();
    void controls_follow_the_mode_and_platform();
    void each_control_reaches_the_social_client();
    void the_partner_mode_and_the_turn_follow_the_client();
    void nothing_is_added_without_a_voice_channel();
    void the_online_row_names_the_voice_state_data();
    void the_online_row_names_the_voice_state();

private:
    // Shows a panel with the voice controls; `redraws` counts the rebuilds they asked for.
    void show(RootFixture &f, int *redraws);
};

// The caller must have set a voice channel, since without one no controls are added. The callbacks
// keep `redraws` and a reference to `f`, so both must outlive the panel.
void TestVoiceControls::show(RootFixture &f, int *redraws)
{
    if (f.root->language() != u"tr")
        QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, u"tr"_qs));
    f.root->show_tab(Tab::SETTINGS);
    // Only the first redraw rebuilds the panel. The controls it adds get a callback that merely
    // counts, so a test calls show() again when it needs a panel that rebuilds.
    std::function<void()> redraw = [&f, redraws] {
        ++*redraws;
        f.root->render_side();
        add_voice_controls(*f.root, *f.root->social, [redraws] { ++*redraws; });
    };
    add_voice_controls(*f.root, *f.root->social, redraw);
    f.settle();
}

// Catches a wrong preselected mode, a missing or misplaced talk button and the wrong
// explanation for the mode.
void TestVoiceControls::controls_follow_the_mode_and_platform_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("android");
    QTest::addColumn<bool>("talk_button");
    QTest::addColumn<QString>("explanation");
    // The talk button needs both push-to-talk and Android: this row has the mode without the
    // platform, and the headphones row has the platform without the mode.
    QTest::newRow("push-to-talk") << 0 << false << false << u"basılı tutarak konuş; bırakınca"_qs;
    QTest::newRow("push-to-talk on Android")
        << 0 << true << true << u"basılı tutarak konuş; bırakınca"_qs;
    QTest::newRow("headphones on Android")
        << 1 << true << false << u"aynı anda konuşabilirsiniz"_qs;
    QTest::newRow("turn-taking") << 2 << false << false
                                 << u"susunca konuşma sırası serbest kalır"_qs;
}

void TestVoiceControls::controls_follow_the_mode_and_platform()
{
    QFETCH(int, mode);
    QFETCH(bool, android);
    QFETCH(bool, talk_button);
    QFETCH(QString, explanation);
    RootFixture f;
    FakeAndroidRuntime runtime;
    SocialClient &social = *f.root->social;
    social.testing = true;
    social.android = android ? &runtime : nullptr;
    social.set_voice_mode(mode);
    social.voice_channel = u"v1"_qs;
    int redraws = 0;
    show(f, &redraws);
    QVERIFY(f.shows(u"● Sesli sohbet açık"_qs));
    QVERIFY(f.shows(explanation));
    auto *modes = f.root->panel->findChild<QComboBox *>(u"VoiceMode"_qs);
    QVERIFY(modes);
    QCOMPARE(modes->currentIndex(), mode);
    QCOMPARE(modes->count(), 3);
    auto *talk = f.root->panel->findChild<QPushButton *>(u"TalkButton"_qs);
    // Compared in both directions, so a button that should be absent fails as well as one that is
    // missing.
    QCOMPARE(talk != nullptr, talk_button);
    if (talk)
        QVERIFY2(talk->height() >= 64, qPrintable(QString::number(talk->height())));
    // Spaces in the row's name become hyphens: "push-to-talk on Android" is saved as
    // voice-push-to-talk-on-Android.png.
    const QString name = QStringLiteral("%1/voice-%2.png")
                             .arg(qEnvironmentVariable("KOLVEY_SCREENSHOTS", u"/tmp"_qs),
                                  QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    // Scrolled to the end so that the picture shows the bottom of the panel.
    if (auto *scroll = f.root->panel->findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    f.settle();
    f.stage.grab().save(name);
    // `runtime` is declared after `f` and so destroyed before it; the client must not keep a
    // pointer to it while the fixture is torn down.
    social.android = nullptr;
}

// Catches controls wired to nothing (or to the wrong state) and a talk button left held after
// the panel is rebuilt.
void TestVoiceControls::each_control_reaches_the_social_client()
{
    RootFixture f;
    FakeAndroidRuntime runtime;
    SocialClient &social = *f.root->social;
    social.testing = true;
    social.android = &runtime;
    social.set_voice_mode(0);
    social.voice_channel = u"v1"_qs;
    int redraws = 0;
    show(f, &redraws);

    auto *talk = f.root->panel->findChild<QPushButton *>(u"TalkButton"_qs);
    QVERIFY(talk);
    QTest::mousePress(talk, Qt::LeftButton);
    QVERIFY(social.touch_transmit);
    QVERIFY(social.can_transmit());
    QTest::mouseRelease(talk, Qt::LeftButton);
    QVERIFY(!social.touch_transmit);
    // Pressed again and not released: the rebuild below removes the button without a release
    // event, and the client must still stop transmitting.
    QTest::mousePress(talk, Qt::LeftButton);
    QVERIFY(social.touch_transmit);
    f.root->render_side(); // the held button goes with the rebuild
    f.settle();
    QVERIFY(!social.touch_transmit);

    show(f, &redraws);
    // Counting restarts here so that the 1 expected below comes from the mute click alone.
    redraws = 0;
    button_with(f.stage, u"Mikrofonu sustur"_qs)->click();
    f.settle();
    QVERIFY(social.muted);
    QCOMPARE(redraws, 1);
    QVERIFY(f.shows(u"Mikrofonu aç"_qs));
    // This button belongs to the rebuilt panel, whose callback only counts, so the client's state
    // is checked and not a new caption.
    button_with(f.stage, u"Mikrofonu aç"_qs)->click();
    f.settle();
    QVERIFY(!social.muted);

    show(f, &redraws);
    auto *modes = f.root->panel->findChild<QComboBox *>(u"VoiceMode"_qs);
    modes->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit modes->activated(2);
    f.settle();
    QCOMPARE(social.voice_mode(), 2);
    QVERIFY(!social.push_to_talk);
    QVERIFY(social.automatic_guard);

    show(f, &redraws);
    button_with(f.stage, u"Sesli sohbeti bitir"_qs)->click();
    f.settle();
    QVERIFY(social.voice_channel.isEmpty());
    social.android = nullptr;
}

// Catches the partner's mode or the listening turn not shown, shown before the partner has told
// its mode, or left stale (or redrawing the whole panel) when the next voice answer changes them.
void TestVoiceControls::the_partner_mode_and_the_turn_follow_the_client()
{
    RootFixture f;
    SocialClient &social = *f.root->social;
    social.testing = true;
    social.set_voice_mode(0);
    social.voice_channel = u"v1"_qs;
    int redraws = 0;
    show(f, &redraws);
    // Both labels exist from the start and are only hidden. The pointers are used again after
    // changed(), which works only while the panel is not rebuilt.
    auto *partner = f.root->panel->findChild<QLabel *>(u"PartnerVoiceMode"_qs);
    auto *listen = f.root->panel->findChild<QLabel *>(u"ListenTurn"_qs);
    QVERIFY(partner && listen);
    QVERIFY(!partner->isVisibleTo(f.root->panel));
    QVERIFY(!listen->isVisibleTo(f.root->panel));

    social.partner_voice_mode = 1;
    // The fields are written directly, so the signal has to be emitted here for the labels to
    // follow.
    emit social.changed();
    f.settle();
    // Modes count from 0 in the client and from 1 in the text: partner mode 1 reads "2 · Kulaklık
    // ve mikrofon".
    QVERIFY(f.shows(u"Karşı tarafın modu: 2 · Kulaklık ve mikrofon"_qs));
    QVERIFY(!listen->isVisibleTo(f.root->panel));

    social.partner_voice_mode = 2;
    social.listening_turn = true;
    emit social.changed();
    f.settle();
    QVERIFY(f.shows(u"Karşı tarafın modu: 3 · Otomatik · sırayla konuş"_qs));
    QVERIFY(f.shows(u"Dinleme sırası sende"_qs));
    QVERIFY(listen->isVisibleTo(f.root->panel) && partner->isVisibleTo(f.root->panel));
    // Zero shows that the labels were updated in place. A rebuild would also take away a talk
    // button the player is holding.
    QCOMPARE(redraws, 0);
    if (auto *scroll = f.root->panel->findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    f.settle();
    f.stage.grab().save(qEnvironmentVariable("KOLVEY_SCREENSHOTS", u"/tmp"_qs) +
                        u"/voice-partner-mode.png"_qs);

    social.stop_voice();
    // -1 means that the partner has not told its mode; a value left over would show up in the next
    // conversation.
    QCOMPARE(social.partner_voice_mode, -1);
    QVERIFY(!social.listening_turn);
}

// Catches voice controls shown while no voice channel is open.
void TestVoiceControls::nothing_is_added_without_a_voice_channel()
{
    RootFixture f;
    f.root->show_tab(Tab::SETTINGS);
    // Counting the layout's items also catches an added item that shows no text.
    const int before = f.root->side->count();
    add_voice_controls(*f.root, *f.root->social);
    QCOMPARE(f.root->side->count(), before);
    QVERIFY(!f.shows(u"Sesli sohbet"_qs));
}

// The slots defined further down still run, because the class above already declares them and moc
// works from that declaration.
QTEST_MAIN(TestVoiceControls)
#include "tst_voice_controls.moc"

// Catches an online row that says "listening" while the microphone is on (V held, the turn
// free) or in free talk, where both sides are always on.
void TestVoiceControls::the_online_row_names_the_voice_state_data()
{
    // `state` is only the last part of the row; the room and the player count in front of it are
    // the same in each case.
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("held");
    QTest::addColumn<double>("other_holds");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QString>("state");
    QTest::newRow("no voice channel") << false << 0 << false << 0.0 << false << u"Bağlı"_qs;
    QTest::newRow("push-to-talk, not held")
        << true << 0 << false << 0.0 << false << u"Dinliyorsun"_qs;
    QTest::newRow("push-to-talk, held") << true << 0 << true << 0.0 << false << u"Mikrofon açık"_qs;
    QTest::newRow("free talk") << true << 1 << false << 0.0 << false << u"Ses açık"_qs;
    QTest::newRow("turn-taking, turn free")
        << true << 2 << false << 0.0 << false << u"Mikrofon açık"_qs;
    // Differs from the row before only in the other side's hold time: 1.0 in place of 0.0 turns
    // "Mikrofon açık" into "Dinliyorsun".
    QTest::newRow("turn-taking, the other's turn")
        << true << 2 << false << 1.0 << false << u"Dinliyorsun"_qs;
    // Free talk with an open channel would read "Ses açık"; a failed presence takes precedence
    // over it.
    QTest::newRow("the last presence failed")
        << true << 1 << false << 0.0 << true << u"Yeniden bağlanıyor…"_qs;
}

void TestVoiceControls::the_online_row_names_the_voice_state()
{
    QFETCH(bool, channel);
    QFETCH(int, mode);
    QFETCH(bool, held);
    QFETCH(double, other_holds);
    QFETCH(bool, failing);
    QFETCH(QString, state);
    RootFixture f;
    QMetaObject::invokeMethod(f.root.get(), "qa_set_language", Q_ARG(QString, u"tr"_qs));
    SocialClient &social = *f.root->social;
    social.testing = true;
    social.joined = true;
    social.room = 3;
    social.set_voice_mode(mode);
    if (channel)
        social.voice_channel = u"v1"_qs;
    social.set_touch_transmit(held);
    social.remote_hold_time = other_holds;
    // Runs after the mode, the hold and the other side's hold time are set, so that the text read
    // below reflects all of them.
    social.update_push_to_talk(0);
    social.reconnecting = failing;
    // With room 3 and push-to-talk not held, the whole text is "Mahalle 3 · 1 oyuncu ·
    // Dinliyorsun".
    QCOMPARE(f.root->social_host->online_status_text(), u"Mahalle 3 · 1 oyuncu · "_qs + state);
}
