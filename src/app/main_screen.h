#pragma once

#include "platform/gui/stage.h"
#include "platform/loop.h"
#include "theme.h"

#include <QGraphicsProxyWidget>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Profile;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class Speech;
class TownV2;

// The root screen's base: the shared objects (profile, speech player, town), the building
// functions every screen is written with, and the frame around the town: brand card, score
// line, menu, toast line, version, and the side panel whose tab `show_tab` changes. Screens are
// rebuilt whole; their widgets are held in QPointer and die with the next rebuild.
class Main : public QObject {
    Q_OBJECT
public:
    static constexpr double TOAST_SECONDS = 12.0;
    static constexpr double SCORE_SECONDS = 0.85;

    Main(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~Main() override;

    Stage *stage_view() const { return view; }
    Loop *loop() const { return frames; }

    // --- the long-lived objects, owned by the root screen ----------------------------------
    std::unique_ptr<Profile> profile;
    QPointer<Speech> voice;
    QPointer<TownV2> town;

    // --- screen state ------------------------------------------------------------------------
    QString active_tab = QStringLiteral("quests");
    QPointer<QFrame> panel;
    QPointer<QVBoxLayout> side;
    QPointer<QLabel> stats;
    QPointer<QLabel> toast;
    double toast_time = 0.0;
    double displayed_points = -1.0;

    // --- building functions ------------------------------------------------------------------
    QString t(const QString &tr, const QString &es) const;
    QString language() const;
    QLabel *label(const QString &text, int size = 17, const QColor &color = Theme::INK);
    QLabel *paragraph(const QString &text, int size = 16, const QColor &color = Theme::INK);
    QPushButton *button(const QString &text, std::function<void()> callback = {}, bool primary = false);
    static void set_primary(QPushButton *button, bool primary);
    QGraphicsProxyWidget *fixed(QWidget *node, QPointF p, QSizeF s, qreal z = 10);
    QFrame *dark_panel();
    // A transparent row of controls, 8 px apart. `grow` says who takes the spare width: the
    // space after the last control (PACK_LEFT), all controls alike (SHARE), or control `grow`.
    static constexpr int PACK_LEFT = -1;
    static constexpr int SHARE = -2;
    QWidget *row(const QList<QWidget *> &widgets, int grow = PACK_LEFT);
    void heading(const QString &title, const QString &subtitle = {});
    void notify(const QString &message);
    QString toast_text() const;

    // --- the frame -------------------------------------------------------------------------
    void build_ui();
    void render_side();
    // Changes the tab; false when refused.
    bool show_tab(const QString &tab);
    void refresh_stats();
    QString stats_text() const;
    QString idle_hint() const;
    // The whole score value currently shown.
    int shown_points() const { return int(displayed_points); }

    // Per-frame work; called by the loop, or by tests with the delta they want.
    virtual void process(double delta);
    virtual QJsonObject qa_state() const;

    // Removes every control this screen placed.
    void clear_controls();

    virtual void exit_game() {}
    virtual void open_avatar_picker(bool can_cancel) { Q_UNUSED(can_cancel); }

protected:
    // Hooks for the screens of the root screen.
    virtual bool tab_refused(const QString &tab) const;
    virtual void before_tab_change(const QString &tab);
    virtual void clear_screen_layers();
    virtual bool draws_itself(const QString &tab) const;
    virtual void render_bubble_tab(const QString &tab);
    virtual void render_tab(const QString &tab);
    virtual void build_online_row() {}
    virtual void set_town_for_tab();
    virtual int mastered_count() const;
    virtual void settings_changed() {}

    void render_settings();
    void remove(QGraphicsProxyWidget *proxy);

    QPointer<Stage> view;
    QPointer<Loop> frames;
    QList<QPointer<QGraphicsProxyWidget>> placed;
    QPointer<QGraphicsProxyWidget> panel_proxy;
    QString toast_message;

    // The score line's count-up.
    double score_from = 0.0;
    double score_to = 0.0;
    double score_elapsed = -1.0; // < 0: no animation running
};
