#pragma once

#include "platform/gui/stage.h"
#include "platform/loop.h"
#include "tabs.h"
#include "widgets/screen_kit.h"

#include <QGraphicsProxyWidget>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class GameSession;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class AccountClient;
class RequestNotifications;
class Screen;
class SocialClient;
class Speech;
class TownV2;

// The root screen's base: the shared objects (the game session, the speech player, the town),
// the building kit, and the frame around the town: brand card, score line, menu, toast line,
// version, and the side panel whose tab `show_tab` changes. The tabs come from the registered
// screens. Screens are rebuilt whole; their widgets are held in QPointer and die with the next
// rebuild.
class Main : public ScreenKit {
    Q_OBJECT
public:
    static constexpr double TOAST_SECONDS = 12.0;
    static constexpr double SCORE_SECONDS = 0.85;
    static constexpr double SAVE_RETRY_SECONDS = 5.0;

    Main(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~Main() override;

    Loop *loop() const { return frames; }

    // --- the long-lived objects, owned by the root screen ----------------------------------
    std::unique_ptr<GameSession> session;
    QPointer<Speech> voice;
    QPointer<TownV2> town;
    // The online layer: always created; the account client is enabled only in online builds
    // (or a QA run pointed at a local service).
    QPointer<AccountClient> account;
    QPointer<SocialClient> social;
    QPointer<RequestNotifications> notifications;

    // --- screen state ------------------------------------------------------------------------
    QString active_tab = Tab::TOWN;
    QString current_venue; // the venue whose conversation or quest screen was shown last
    QPointer<QFrame> panel;
    QPointer<QLabel> stats;
    QPointer<QLabel> toast;
    QPointer<QLabel> chapter_line; // the district's name and number in the brand card
    // The online row (online builds): "Topluluk", the bell's place, "Mahalleye git", "Hesabım"
    // and the account state. Screens of the online layer add theirs to `online_row`.
    QPointer<QHBoxLayout> online_row;
    QPointer<QLabel> online_state;
    static constexpr int ONLINE_NAME_WIDTH = 170; // the player's name in the account badge
    double toast_time = 0.0;
    double displayed_points = -1.0;

    QString language() const override;
    // Shows a notice for TOAST_SECONDS; while a failed save is not made good the save warning
    // is joined to it.
    void notify(const QString &message) override;
    // Ends the notice shown now when it is `message` (one that no longer applies), so that the
    // bottom line goes back to its hint at the next frame.
    void end_notice(const QString &message);
    QString save_warning() const;
    QString toast_text() const;
    // A button that plays a recording, marked ▶ until it was heard and ↻ after.
    QPushButton *listen_button(const QString &path, const QString &title = {});
    void refresh_listen_buttons();

    // --- the frame -------------------------------------------------------------------------
    void build_ui();
    // After a district change: the brand card names the new district, the score line and the
    // town tab are made again, and the rest of the frame stays (rebuilding it all would cost a
    // frame at the arrival). The whole frame is built when it is not there yet.
    void show_chapter();
    void render_side();
    // Changes the tab; false when refused.
    bool show_tab(const QString &tab);
    void refresh_stats();
    // The account state in the online row: who is signed in, answers waiting for the service.
    void refresh_online_row();
    QString online_state_text() const;
    QString chapter_text() const; // the brand card's line: language, district, number
    // The score line of the top bar; empty while nobody's progress is to be shown.
    virtual QString stats_text() const;
    QString idle_hint() const;
    int shown_points() const { return int(displayed_points); } // the whole score value shown

    // Registers a screen (owned by the caller) with the tabs it draws.
    void add_screen(Screen *screen);
    const QList<Screen *> &screens() const { return registered; }
    // The screen that draws `tab`, or null.
    Screen *screen_for(const QString &tab) const;

    // Per-frame work; called by the loop, or by tests with the delta they want.
    virtual void process(double delta);
    virtual QJsonObject qa_state() const;
    virtual void exit_game() {}

protected:
    virtual bool tab_refused(const QString &tab) const;
    // Runs when a tab change has been accepted, before the new tab is drawn.
    virtual void before_tab_change(const QString &) {}
    virtual void build_online_row();
    void set_town_for_tab();

    QPointer<Loop> frames;
    QPointer<QGraphicsProxyWidget> panel_proxy;
    QString toast_message;
    QList<Screen *> registered;
    struct ListenButton {
        QPointer<QPushButton> button;
        QString path;
        QString title;
    };
    QList<ListenButton> listen_buttons;

    // The score line's count-up.
    double score_from = 0.0;
    double score_to = 0.0;
    double score_elapsed = -1.0;  // < 0: no animation running
    double save_retry_time = 0.0; // seconds since the last attempt to store an unsaved profile
};
