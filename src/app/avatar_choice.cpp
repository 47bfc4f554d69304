#include "main_v2.h"

#include "content/avatars.h"
#include "content/content.h"
#include "platform/gui/stage.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/avatar_picker.h"

#include <QComboBox>
#include <QLabel>

namespace {

// The notices after a choice. Kept out of the coroutine: GCC 12 cannot compile QStringLiteral
// inside a coroutine body.
enum AvatarMessage { NotStored, RoundFinished };

QString avatar_message(const MainV2 *screen, AvatarMessage which)
{
    if (which == NotStored)
        return screen->t(QStringLiteral("Avatarın sunucuya kaydedilemedi. Ayarlar'dan yeniden seçebilirsin."),
                         QStringLiteral("No se ha podido guardar tu avatar. Elígelo de nuevo en Ajustes."));
    return screen->t(QStringLiteral("Önceki tur tamamlanmış. Yeniden puan kazanmak için Görevler → Yeni çalışma turu; ayrıca keşif ve kelime oyununu deneyebilirsin."),
                     QStringLiteral("Has terminado la ronda anterior. Abre Misiones → Nueva ronda de práctica para volver a puntuar, o prueba los descubrimientos y las palabras."));
}

} // namespace

void MainV2::open_avatar_picker(bool can_cancel) { show_avatar_picker(can_cancel); }

void MainV2::show_avatar_picker(bool can_cancel)
{
    if (!profile)
        return;
    if (avatar_proxy)
        remove(avatar_proxy);
    choosing_avatar = true;
    if (town)
        town->locked = true;
    if (voice)
        voice->stop();
    auto *picker = new AvatarPicker(this, profile->avatar, can_cancel);
    connect(picker, &AvatarPicker::selected, this, &MainV2::choose_avatar);
    connect(picker, &AvatarPicker::dismissed, this, &MainV2::close_avatar_picker);
    picker->listen_to_keys(view);
    avatar_overlay = picker;
    avatar_proxy = fixed(picker, {0, 0}, {Stage::WIDTH, Stage::HEIGHT}, 200);
}

void MainV2::close_avatar_picker()
{
    choosing_avatar = false;
    remove(avatar_proxy);
    avatar_proxy = nullptr;
    avatar_overlay = nullptr;
    if (town)
        town->locked = active_tab != u"quests";
}

void MainV2::choose_avatar(int index) { apply_avatar(index); }

QCoro::Task<> MainV2::apply_avatar(int index)
{
    if (age_required || !profile || !Avatars::allowed(index, profile->declared_age))
        co_return;
    profile->avatar = Avatars::clamp(index);
    if (town)
        town->set_avatar(profile->avatar);
    persist();
    close_avatar_picker();

    if (profile_save) {
        QPointer<MainV2> self(this);
        // A named body: GCC 12 cannot keep a braced list's array alive across co_await.
        QJsonObject body;
        body.insert(QLatin1String("avatar"), profile->avatar);
        const QJsonObject answer = co_await profile_save(body);
        if (!self)
            co_return;
        if (answer.value(QLatin1String("ok")).toBool())
            account_profile = answer.value(QLatin1String("profile")).toObject();
        else
            notify(avatar_message(this, NotStored));
        // Rooms are the social client's; until a player can join one, the lobby always opens.
        show_tab(QString::fromLatin1("lobby"));
    }

    if (active_tab == QLatin1String("profile"))
        render_side();
    if (profile && Content::chapter_completed(profile->completed, Content::chapter))
        notify(avatar_message(this, RoundFinished));
}

void MainV2::qa_set_language(const QString &code)
{
    if (!qa_mode || !profile || !Content::LANGUAGES.contains(code))
        return;
    // The choices made in the gate and the picker survive the rebuild of the whole frame; a
    // message of the gate, written in the other language, does not.
    const bool gate = age_required;
    const int day = birth_day ? birth_day->currentData().toInt() : 0;
    const int month = birth_month ? birth_month->currentData().toInt() : 0;
    const int year = birth_year ? birth_year->currentData().toInt() : 0;
    const bool picker = choosing_avatar;
    const int candidate = avatar_overlay ? avatar_overlay->candidate : profile->avatar;
    const bool can_cancel = avatar_overlay && avatar_overlay->can_cancel;

    profile->language = code;
    if (town)
        town->language = code;
    persist();
    build_ui();
    if (gate) {
        show_age_gate();
        choose_birth(day, month, year);
    }
    if (picker) {
        show_avatar_picker(can_cancel);
        avatar_overlay->candidate = candidate;
        avatar_overlay->render();
    }
}
