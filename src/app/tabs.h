#pragma once

#include <QString>

// The ids of the side panel's tabs: the frame's `active_tab`, what `show_tab` takes, what the
// QA state reports. Each screen registers the ones it draws (see Screen::tabs).
namespace Tab {
inline const QString TOWN = QStringLiteral("quests"); // the plain town: no panel
inline const QString TASKS = QStringLiteral("tasks");
inline const QString DESTINATIONS = QStringLiteral("destinations");
inline const QString WORDS = QStringLiteral("words");
inline const QString WORD_GAME = QStringLiteral("word_game");
inline const QString MASTERED = QStringLiteral("mastered");
inline const QString NOTEBOOK = QStringLiteral("notebook");
inline const QString PROGRESS = QStringLiteral("progress");
inline const QString SETTINGS = QStringLiteral("profile");
inline const QString ACCOUNT = QStringLiteral("account");
inline const QString LOBBY = QStringLiteral("lobby");
inline const QString SOCIAL = QStringLiteral("social");
inline const QString CONVERSATION = QStringLiteral("conversation");
inline const QString DISCOVERY = QStringLiteral("discovery");
inline const QString STREET_CHAT = QStringLiteral("street_chat");
} // namespace Tab
