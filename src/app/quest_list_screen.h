#pragma once

#include "screen.h"

// The quest list, the "tasks" tab: this chapter's discovery quests with the way to each, the
// practice round, and the district's venues with their tasks and the walk to each door. The
// quests themselves are the discovery screen's; this list only starts the walks.
class QuestListScreen : public Screen {
    Q_OBJECT
public:
    explicit QuestListScreen(MainV2 &root);

    QStringList tabs() const override;
    void render(const QString &tab) override;
};
