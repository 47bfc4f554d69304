#pragma once

#include "chat_history.h"
#include "screen.h"

#include <QCoroTask>

class QLineEdit;

// The social panel ("social" tab): the room's connection state, notices, incoming requests, the
// open channels, the players present, the friends and the selected player's actions. The
// panel holds no state of its own: `SocialUI` draws it from the root screen and its social
// client, and the root screen's social host keeps the selection and the chat history view.
class SocialUI {
public:
    static void render(MainV2 &app);
    // The chat history: one line per message, the player's own marked as such.
    static QList<ChatHistory::Line> history_lines(const MainV2 &app);
    static QString history_text(const MainV2 &app);
    // Shows the history in `view` when it differs from what the view shows.
    static void fill_history(const MainV2 &app, ChatHistory &view);
    // The room's state while the client tries to reach the service again.
    static QString reconnecting_text(const MainV2 &app);
    // Sends what the field holds: blanks are not sent, other text goes as typed. The text
    // leaves the field only once the service has stored it; otherwise a toast says why.
    static QCoro::Task<QJsonObject> send_text(MainV2 &app, QLineEdit *field);
    // Why a message was not sent: the wait a rate limit asks for, else the reason's words.
    static QString unsent_reason(const MainV2 &app, const QJsonObject &answer);
};

class SocialScreen : public Screen {
    Q_OBJECT
public:
    explicit SocialScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
};
