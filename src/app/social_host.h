#pragma once

#include "chat_history.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

class MainV2;
class NotificationBell;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The root screen's side of the room: it creates the social client and the request
// notifications, puts the bell and the room state into the online row, keeps what the social
// panel shows between its redraws (the selected player, the chat views) and follows every change
// of the client: facing a new partner, the bell, the status line, the panel and the toasts.
// Owned by the root screen.
class SocialHost : public QObject {
    Q_OBJECT
public:
    static constexpr double FACE_DISTANCE = 210.0;
    // Where the bell stands on Android, alone instead of in the online row.
    static constexpr QRectF ANDROID_BELL{1512, 78, 64, 54};

    explicit SocialHost(MainV2 &root);

    // Creates the root screen's social client and request notifications; call once the account
    // client and the town exist.
    void create_client();
    // Adds the bell and the room state to the online row just built (online builds).
    void fill_online_row();

    // The social client's every change; the panel is redrawn only when what it shows changed.
    void social_changed();
    // The name of a player present, else of a friend, else a generic one.
    QString peer_name(qint64 uid) const;
    // Selects a player, folds the further actions and opens the social panel.
    void select_peer(qint64 uid);
    // A request kind in the player's words ("amistad", "chat de texto", "chat de voz").
    QString kind_word(const QString &kind) const;
    // What the sender hears of a request declined by `name`, or of one that ran out.
    QString request_closed_text(const QString &name, const QString &kind, bool declined) const;
    // The JSON text of what the social panel shows, without the peers' positions.
    QString social_state_text() const;
    QString online_status_text() const;
    // Redraws the social panel when it is the tab shown.
    void redraw_social();
    // After a sign-out: the client and everything kept for the panel start over, the bell is
    // cleared, so that the next account sees nothing of the last.
    void forget_player();

    // --- the room as the player sees it ----------------------------------------------------
    qint64 selected_peer = 0; // the player selected in the social panel; 0 for none
    bool peer_more = false;   // the selected player's further actions are unfolded
    QString confirming;       // the action ("block", "report") waiting for the player's yes
    QPointer<ChatHistory> chat_history;
    QPointer<QLineEdit> chat_field;
    QString chat_draft; // what the chat field holds, kept across redraws and failed sends
    // Where the panel was scrolled to, and for which selection ("uid/unfolded/question").
    int scroll_value = 0;
    QString scrolled_selection;
    QString social_fingerprint; // the social state last drawn in the social panel
    QSet<QString> faced_channels;
    QPointer<QLabel> online_status;
    QPointer<NotificationBell> bell;

private:
    MainV2 &root;
};
