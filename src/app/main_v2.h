#pragma once

#include "main_screen.h"

#include <QCoroTask>

class QKeyEvent;
class QGraphicsItem;
class QPushButton;
class QLabel;

// The root screen: start-up, the root keys, saving, leaving. It owns every long-lived object
// of the game for its whole life; a reload (after a module download) replaces it whole.
class MainV2 : public Main {
    Q_OBJECT
public:
    MainV2(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~MainV2() override;

    // Start-up, in the documented order; call once after construction.
    void start();

    bool qa_mode = false;
    bool module_missing = false;
    QString save_base;
    bool login_required = false;
    bool restoring_site_session = false;

    // The save directory for the given user arguments and feature tags.
    static QString save_directory(const QStringList &args);
    static bool qa_requested(const QStringList &args);

    void show_missing_module();
    void exit_game() override;
    // Stores the profile; a failure is shown as a notice and play goes on.
    bool persist();

    // The root screen's keys; true when the key is consumed.
    bool root_key(QKeyEvent *event);
    // Seams for the later screens: whether input is blocked and whether digits answer.
    virtual bool input_blocked() const;
    virtual bool answer_key(int index);

    QJsonObject qa_state() const override;

    // --- age gate and avatar choice (age_gate.cpp, avatar_choice.cpp) ----------------------
    bool age_required = false; // the age gate holds: tabs and input are blocked
    bool picker_open = false;  // the avatar picker is open: tabs and input are blocked
    // Start-up's first screen for builds without the account service: the age gate when no
    // birth date is known, else the avatar picker without a cancel option.
    void choose_first_screen();
    void open_avatar_picker(bool can_cancel) override;
    // --- end of age gate and avatar choice --------------------------------------------------

    // --- venue conversation (conversation.cpp) ---------------------------------------------
    // --- end of venue conversation ---------------------------------------------------------

signals:
    // Asks the host to discard this screen and run start-up on a new one.
    void reload_requested();
    void exit_requested(int code);

protected:
    void settings_changed() override { persist(); }
    bool tab_refused(const QString &tab) const override;

private:
    QCoro::Task<> download_module();
    void toggle_full_screen();
    void create_town();

    QPointer<QLabel> missing_message;
    QPointer<QPushButton> missing_button;
    QGraphicsItem *world = nullptr;
};
