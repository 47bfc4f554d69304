/*
 * Connects the app updater to the root screen: the host methods answer its questions from the
 * root's current state, and attach_updater() builds the updater with its dialog and feeds it
 * frames and focus changes.
 */
#include "updater_host.h"

#include "main_v2.h"
#include "online/social_client.h"
#include "travel_screen.h"
#include "widgets/updater_dialog.h"

#include <QGuiApplication>

#include <memory>

bool RootUpdaterHost::has_profile() const
{
    return root.session != nullptr;
}
bool RootUpdaterHost::spanish() const
{
    return root.language() == u"es";
}
QString RootUpdaterHost::active_tab() const
{
    return root.active_tab;
}
bool RootUpdaterHost::trip_under_way() const
{
    // The travel screen may not exist, which counts as no trip.
    return root.travel && root.travel->chapter_travelling;
}
bool RootUpdaterHost::voice_channel_open() const
{
    return root.social && !root.social->voice_channel.isEmpty();
}
void RootUpdaterHost::toast(const QString &text)
{
    root.notify(text);
}

namespace {

// A base class and not a member, because members are built after all bases and AppUpdater's
// constructor already needs the host.
struct HostHolder {
    std::unique_ptr<RootUpdaterHost> owned;
};

// Owns its host, made before the updater and gone after it, so that both go with the root
// screen.
class HostedUpdater : private HostHolder, public AppUpdater {
public:
    HostedUpdater(MainV2 &root, AndroidRuntime *runtime)
        : HostHolder{std::make_unique<RootUpdaterHost>(root)}
        , AppUpdater(owned.get(), runtime, &root)
    {
    }
};

} // namespace

AppUpdater *attach_updater(MainV2 &root, AndroidRuntime *runtime)
{
    auto *updater = new HostedUpdater(root, runtime);
    new UpdaterDialogView(updater, root.stage_view(), updater);
    // Needs the root's loop to exist by now, or no frame would reach process().
    QObject::connect(root.loop(), &Loop::frame, updater, &AppUpdater::process);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, updater,
                     [updater](Qt::ApplicationState state) {
                         // Inactive, hidden and suspended all count as focus lost.
                         updater->focus_changed(state == Qt::ApplicationActive);
                     });
    return updater;
}
