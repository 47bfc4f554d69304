/*
 * Opens the avatar picker over the whole stage, locks the town meanwhile, and carries a choice
 * from the picker's signal through the session to the account service. `choose_avatar` starts the
 * coroutine `apply_avatar`, which closes the picker before it waits for the service, so the player
 * is not held up by the network. `choosing_avatar`, the overlay and the proxy change together in
 * the open and close methods.
 */
#include "avatar_choice.h"

#include "account_host.h"
#include "age_gate.h"
#include "content/avatars.h"
#include "content/content.h"
#include "main_v2.h"
#include "online/social_client.h"
#include "platform/gui/stage.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/avatar_picker.h"

namespace {

// The notices after a choice. Kept out of the coroutine: GCC 12 cannot compile QStringLiteral
// inside a coroutine body.
enum AvatarMessage { NotStored, RoundFinished };

QString avatar_message(const ScreenKit &screen, AvatarMessage which)
{
    if (which == NotStored)
        return screen.t(
            QStringLiteral("Avatarın sunucuya kaydedilemedi. Ayarlar'dan yeniden seçebilirsin."),
            QStringLiteral("No se ha podido guardar tu avatar. Elígelo de nuevo en Ajustes."));
    return screen.t(
        QStringLiteral("Önceki tur tamamlanmış. Yeniden puan kazanmak için Görevler → Yeni çalışma "
                       "turu; ayrıca keşif ve kelime oyununu deneyebilirsin."),
        QStringLiteral("Has terminado la ronda anterior. Abre Misiones → Nueva ronda de práctica "
                       "para volver a puntuar, o prueba los descubrimientos y las palabras."));
}

} // namespace

AvatarChoice::AvatarChoice(MainV2 &root)
    : Screen(root)
{
}

void AvatarChoice::show_avatar_picker(bool can_cancel)
{
    // A picker still open is removed first, so a second call replaces the overlay instead of
    // stacking another on it.
    if (avatar_proxy)
        root.remove(avatar_proxy);
    choosing_avatar = true;
    if (root.town)
        root.town->locked = true;
    if (root.voice)
        root.voice->stop();
    const Profile &player = profile();
    auto *picker =
        new AvatarPicker(&root, root.town, player.declared_age, player.avatar, can_cancel);
    connect(picker, &AvatarPicker::selected, this, &AvatarChoice::choose_avatar);
    connect(picker, &AvatarPicker::dismissed, this, &AvatarChoice::close_avatar_picker);
    picker->listen_to_keys(root.stage_view());
    avatar_overlay = picker;
    // The picker keeps the keys (its own arrows and Enter); Tab finds nothing behind it.
    picker->setProperty(Stage::MODAL, true);
    avatar_proxy = root.fixed(picker, {0, 0}, {Stage::WIDTH, Stage::HEIGHT}, 200);
}

void AvatarChoice::close_avatar_picker()
{
    choosing_avatar = false;
    root.remove(avatar_proxy);
    avatar_proxy = nullptr;
    avatar_overlay = nullptr;
    // The town unlocks only if its own tab is showing; closing the picker over the settings leaves
    // it locked.
    if (root.town)
        root.town->locked = root.active_tab != Tab::TOWN;
}

void AvatarChoice::choose_avatar(int index)
{
    apply_avatar(index);
}

QCoro::Task<> AvatarChoice::apply_avatar(int index)
{
    // The order matters: `set_avatar` applies the choice, so it must not run while the gate holds.
    // When it gives false, the coroutine ends before the picker is closed.
    if (root.age_gate->holds() || !session().set_avatar(index))
        co_return;
    close_avatar_picker();

    if (root.account_host->profile_save) {
        // The screen may be destroyed while the answer is awaited, so no member is touched
        // afterwards until `self` has been tested.
        QPointer<AvatarChoice> self(this);
        // A named body: GCC 12 cannot keep a braced list's array alive across co_await.
        QJsonObject body;
        body.insert(QLatin1String("avatar"), profile().avatar);
        const QJsonObject answer = co_await root.account_host->profile_save(body);
        if (!self)
            co_return;
        // A failed save does not undo the choice in the session; it brings a notice, and
        // `account_profile` keeps its earlier value.
        if (answer.value(QLatin1String("ok")).toBool())
            root.account_host->account_profile = answer.value(QLatin1String("profile")).toObject();
        else
            root.notify(avatar_message(root, NotStored));
        // A player already in a room stays there; everyone else picks one in the lobby.
        if (!root.social || !root.social->joined)
            root.show_tab(Tab::LOBBY);
    }

    if (root.active_tab == Tab::SETTINGS)
        root.render_side();
    // Also reached without an account to save to, since the block above is then skipped.
    if (Content::chapter_completed(profile().completed, Content::chapter))
        root.notify(avatar_message(root, RoundFinished));
}

void AvatarChoice::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("choosing_avatar"), choosing_avatar);
}
