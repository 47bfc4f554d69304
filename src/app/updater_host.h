#pragma once

#include "distribution/app_updater.h"

class AndroidRuntime;
class MainV2;

// The root screen as the updater sees it: the profile, its language, the tab shown, a chapter
// trip, an open voice channel, and the toast line.
class RootUpdaterHost : public AppUpdaterHost {
public:
    explicit RootUpdaterHost(MainV2 &root)
        : root(root)
    {
    }

    bool has_profile() const override;
    bool spanish() const override;
    QString active_tab() const override;
    bool trip_under_way() const override;
    bool voice_channel_open() const override;
    void toast(const QString &text) override;

private:
    MainV2 &root;
};

// Creates the updater with its host and its dialog on the root screen's stage, owned by the
// root screen: every frame reaches `process`, the application's focus `focus_changed`. The
// caller decides whether there is one at all and starts its monitoring.
AppUpdater *attach_updater(MainV2 &root, AndroidRuntime *runtime);
