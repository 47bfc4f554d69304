/*
 * Builds the lobby page, where a player picks a numbered room, and carries out the join.
 * render_lobby() fills the side column and keeps the room field, status label and alternatives
 * list for join() and the button handlers. join() is a coroutine that sends waiting progress, asks
 * the social client for the room, then opens the town or shows the refusal with other rooms to
 * pick. The screen may disappear during a wait, so join() checks for it after each one.
 * add_state() separately reports the online state as JSON.
 */
#include "lobby_screen.h"

#include "account_host.h"
#include "avatar_choice.h"
#include "content/avatars.h"
#include "content/content.h"
#include "content/word_game.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "online/outside_text.h"
#include "online/social_client.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "service_errors.h"
#include "session/game_session.h"
#include "social_host.h"
#include "town/town_v2.h"
#include "widgets/notification_bell.h"
#include "widgets/switch_button.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

LobbyScreen::LobbyScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList LobbyScreen::tabs() const
{
    return {Tab::LOBBY};
}

void LobbyScreen::render(const QString &)
{
    render_lobby();
}

// Both conditions must hold: the account profile carries the teacher flag, where a missing one
// counts as false, and the declared age reaches ADULT_AGE.
bool LobbyScreen::adult_teacher() const
{
    return root.account_host->account_profile.value(u"teacher").toBool() &&
           profile().declared_age >= Avatars::ADULT_AGE;
}

void LobbyScreen::render_lobby()
{
    QVBoxLayout *side = root.side;
    if (!side)
        return;
    const Profile &player = profile();
    root.heading(
        root.t(QStringLiteral("Kaldığın yerden devam et"), QStringLiteral("Continúa tu viaje")));

    side->addWidget(root.label(root.t(QStringLiteral("Avatarın: "), QStringLiteral("Tu avatar: ")) +
                                   Avatars::title(player.avatar, root.language()),
                               18));
    side->addWidget(
        root.button(root.t(QStringLiteral("Avatarını değiştir"), QStringLiteral("Cambiar avatar")),
                    [this] { root.avatar_choice->show_avatar_picker(true); }));
    const QString name =
        root.account ? root.account->user.value(u"username").toString() : QString();
    QLabel *who =
        root.label(ScreenKit::elided(name, 18, 320) +
                       root.t(QStringLiteral(" · %1 puan"), QStringLiteral(" · %1 puntos"))
                           .arg(player.points()),
                   18);
    // The label may show a shortened name, so the tooltip carries the full one.
    ScreenKit::plain_tooltip(who, name);
    side->addWidget(who);
    const qsizetype mastered = WordGame::mastered(player).size();
    // Spanish needs its own singular, "1 palabra aprendida" against "2 palabras aprendidas", while
    // the Turkish noun stays the same after a number. The first arg() fills %1 with the completed
    // conversations, the second fills %2 with the learned words.
    side->addWidget(root.paragraph(
        root.t(QStringLiteral("%1 / 4 sohbet tamamlandı · %2 kelime öğrenildi.\nÇözmediğin "
                              "sorular, görevler ve kelimeler hesabından yüklendi."),
               mastered == 1
                   ? QStringLiteral(
                         "%1 / 4 conversaciones completadas · %2 palabra aprendida.\nTus "
                         "preguntas, misiones y palabras pendientes se han cargado desde tu "
                         "cuenta.")
                   : QStringLiteral(
                         "%1 / 4 conversaciones completadas · %2 palabras aprendidas.\nTus "
                         "preguntas, misiones y palabras pendientes se han cargado desde tu "
                         "cuenta."))
            .arg(Content::completed_count(player.completed))
            .arg(mastered),
        16));

    // The toggle's state always goes into the join; only an adult teacher may change it.
    const bool in_youth = root.social && root.social->cohort == u"youth";
    // Worked out anew at each redraw: true for a player already in the youth cohort, and also for
    // an adult teacher who has not joined a room yet, whose toggle therefore starts switched on.
    youth = in_youth || adult_teacher();
    youth_toggle = nullptr;
    if (adult_teacher()) {
        auto *toggle = new SwitchButton(
            root.t(QStringLiteral("Onaylı öğretmen olarak gençler mahallesine gir"),
                   QStringLiteral("Entrar en el barrio de jóvenes como profesor aprobado")));
        toggle->setFont(UiFont::font(16));
        toggle->setChecked(youth);
        // join() reads the youth member and not the toggle, so each change has to be copied there.
        connect(toggle, &SwitchButton::toggled, this, [this](bool on) { youth = on; });
        side->addWidget(toggle);
        youth_toggle = toggle;
    }

    side->addWidget(root.label(
        Content::name_for(Content::chapter) +
            root.t(QStringLiteral(" · Mahalle numarası"), QStringLiteral(" · Número de sala")),
        17));
    auto *field = new QSpinBox;
    field->setRange(1, SocialClient::MAX_ROOM);
    field->setSingleStep(1);
    // The room is forced into the field's range: a stored room of 0 shows as 1, and so does a
    // missing social client.
    field->setValue(root.social ? std::clamp(root.social->room, 1, SocialClient::MAX_ROOM) : 1);
    field->setFont(UiFont::font(18));
    field->setMinimumHeight(40);
    side->addWidget(field);
    room_field = field;

    // This label first holds the hint. join() and the alternative buttons later overwrite it with
    // progress, refusals and the next step.
    status = root.paragraph(
        root.t(QStringLiteral(
                   "Windows, web ve Android’de aynı mahalle numarasını seç. Genç hesaplar "
                   "gençler ortamına alınır; onaylı öğretmenler öğretmen seçeneğini kullanabilir."),
               QStringLiteral("Elige el mismo número de sala en Windows, web y Android. Las "
                              "cuentas de menores entran en salas para jóvenes; los profesores "
                              "aprobados pueden usar la opción de profesor.")),
        16, Theme::MUTED);
    side->addWidget(status);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    side->addWidget(root.button(
        root.t(QStringLiteral("Devam et · Mahalleye gir"),
               QStringLiteral("Continuar · Entrar en el barrio")),
        [this] { join(); }, true));
    side->addWidget(root.button(root.t(QStringLiteral("Boş herhangi bir mahalle"),
                                       QStringLiteral("Cualquier barrio libre")),
                                [this] { join(true); }));
    // The alternatives get a container and layout of their own, so show_alternatives() can empty
    // the list without touching the rest of the side column.
    auto *box = new QWidget;
    auto *list = new QVBoxLayout(box);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    side->addWidget(box);
    alternatives = list;

    if (root.social && root.social->joined)
        side->addWidget(root.button(root.t(QStringLiteral("Mevcut mahalleme dön"),
                                           QStringLiteral("Volver a mi sala actual")),
                                    [this] { root.show_tab(Tab::TOWN); }));
}

namespace {

// What the lobby says of a refused join. The service words its refusals in both languages; an
// answer in Turkish only is shown as it is. Kept out of the coroutine: GCC 12 mishandles the
// locals of larger coroutine bodies (there the label got the Turkish text).
QString refusal_text(const ScreenKit &root, const QJsonObject &answer)
{
    // A refusal the client knows reads in the interface language; for one it has no words for,
    // the service's own message in that language (plain, capped), else a general text.
    const QString known =
        ServiceErrors::join_refusal(answer.value(u"error").toString(), root.language());
    if (!known.isEmpty())
        return known;
    const QString turkish = OutsideText::plain(answer.value(u"message"), 300);
    const QString spanish = OutsideText::plain(answer.value(u"message_es"), 300);
    const QString message = root.t(turkish, spanish.isEmpty() ? turkish : spanish);
    // Reached when the chosen text is empty. That includes an answer with only a Spanish message
    // while the interface is Turkish, as the fallback works from Spanish to Turkish and not the
    // other way.
    if (message.isEmpty())
        return root.t(QStringLiteral("Mahalleye bağlanılamadı. Bağlantını kontrol et."),
                      QStringLiteral("No se ha podido conectar al barrio. Comprueba la conexión."));
    return message;
}

} // namespace

// Gives back the service's answer, or a local one with "ok" false when no request was sent: "busy"
// for a join under way or a missing client, "pending" for progress that could not be sent, and
// "gone" when the screen was destroyed during the wait.
QCoro::Task<QJsonObject> LobbyScreen::join(bool any_room)
{
    const auto refused = [](const char *why) {
        return QJsonObject{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QString::fromLatin1(why)}};
    };
    if (joining || !root.social || !root.account)
        co_return refused("busy");
    // The coroutine can outlive the screen, so after each co_await this pointer must be tested
    // before any member is used.
    QPointer<LobbyScreen> self(this);
    // Holds the label that was on the page when the join began. If a redraw deletes it, the
    // pointer becomes null and later messages are dropped.
    const QPointer<QLabel> shown = status;
    const auto say = [&shown](const QString &text) {
        if (shown)
            shown->setText(text);
    };
    say(root.t(QStringLiteral("Bağlanıyor…"), QStringLiteral("Conectando…")));
    // 0 asks for any room; it lies below the field's minimum of 1, so a chosen room cannot be
    // mistaken for it. The number and the youth choice are read before the first wait, so later
    // changes on the page do not alter this request.
    const int number = any_room ? 0 : room_field ? room_field->value() : 1;
    const bool as_youth = youth;
    // Blocks a second join while this one waits. Each later exit with the screen still alive must
    // clear it, or the join buttons would stay without effect.
    joining = true;

    // Progress still waiting in the queue reaches the service before the room: the ranking
    // and the other players see the same points as the player does.
    AccountClient *account = root.account;
    if (account->has_sendable_pending()) {
        // If a drain is already running, the join does not start another but looks every 50 ms
        // whether it has ended. The loop also stops when the screen or the account client is gone.
        if (!account->draining)
            co_await account->drain();
        else
            while (self && root.account && root.account->draining)
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return refused("gone");
        // Entries still waiting after the drain mean it did not get everything out, so the join
        // stops before asking for a room. The flag is cleared so the player can try again.
        if (!root.account || root.account->has_sendable_pending()) {
            joining = false;
            say(root.t(
                QStringLiteral("Bekleyen ilerleme kayıtları gönderilemedi. Bağlantını kontrol et."),
                QStringLiteral(
                    "No se ha podido sincronizar tu progreso pendiente. Comprueba la conexión.")));
            co_return refused("pending");
        }
    }

    const QJsonObject answer = co_await root.social->join(number, as_youth, Content::chapter);
    // The request has been answered even though the page is gone, so the caller still gets the
    // result and only the page updates are skipped.
    if (!self)
        co_return answer;
    joining = false;
    if (answer.value(u"ok").toBool()) {
        // Into the town from the lobby; a player who opened another tab meanwhile stays there.
        if (root.active_tab == Tab::LOBBY)
            root.show_tab(Tab::TOWN);
        // The room comes from the social client and not from number, which is 0 when any room was
        // asked for.
        root.notify(
            Content::name_for(Content::chapter) +
            root.t(QStringLiteral(
                       " %1 · Bağlandın. Oyuncuya tıklayarak sohbet isteği gönderebilirsin."),
                   QStringLiteral(" %1 · Conectado. Haz clic en un jugador para enviar una "
                                  "solicitud de conversación."))
                .arg(root.social->room));
        co_return answer;
    }
    say(refusal_text(root, answer));
    // A refusal without alternatives passes an empty array, which clears the rooms offered by an
    // earlier one.
    show_alternatives(answer.value(u"alternatives").toArray());
    co_return answer;
}

void LobbyScreen::show_alternatives(const QJsonArray &list)
{
    if (!alternatives)
        return;
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem *item = alternatives->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QJsonValue &v : list) {
        const QJsonObject entry = v.toObject();
        const int number = entry.value(u"room").toInt();
        // An entry without a room number reads as 0 and is skipped. A number above MAX_ROOM must
        // be skipped too, because the spin box would clamp it and select a different room from the
        // one on the button.
        if (number < 1 || number > SocialClient::MAX_ROOM)
            continue;
        const int capacity = entry.value(u"capacity").toInt();
        // The Spanish noun follows the capacity and not the number of players: "1 / 1 jugador",
        // but "1 / 8 jugadores".
        const QString text =
            root.t(QStringLiteral("Mahalle %1 · %2 / %3 oyuncu · Bu mahalleyi seç"),
                   capacity == 1 ? QStringLiteral("Sala %1 · %2 / %3 jugador · Elegir esta sala")
                                 : QStringLiteral("Sala %1 · %2 / %3 jugadores · Elegir esta sala"))
                .arg(number)
                .arg(entry.value(u"players").toInt())
                .arg(capacity);
        // A click only fills in the room and says what to do next; joining takes a separate press.
        // The number is captured by value because the button outlives this loop, and both widgets
        // are checked because a redraw may have removed them.
        alternatives->addWidget(root.button(text, [this, number] {
            if (room_field)
                room_field->setValue(number);
            if (status)
                status->setText(
                    root.t(QStringLiteral("Mahalle seçildi. Devam et düğmesiyle geçişi onayla."),
                           QStringLiteral("Sala elegida. Presiona Continuar para entrar.")));
        }));
    }
}

// Adds to the given object without clearing it. The room, people and chat entries appear only with
// a social client, while the bell and status entries are always written.
void LobbyScreen::add_state(QJsonObject &state) const
{
    const SocialHost &host = *root.social_host;
    if (root.social) {
        state.insert(QStringLiteral("joined"), root.social->joined);
        state.insert(QStringLiteral("reconnecting"), root.social->reconnecting);
        state.insert(QStringLiteral("room"), root.social->room);
        state.insert(QStringLiteral("cohort"), root.social->cohort);
        QJsonArray peers, friends, chat;
        for (const QJsonValue &v : std::as_const(root.social->peers))
            peers.append(v.toObject().value(u"username"));
        for (const QJsonValue &v : std::as_const(root.social->friends))
            friends.append(v.toObject().value(u"username"));
        for (const QJsonValue &v : std::as_const(root.social->messages))
            chat.append(v.toObject().value(u"text"));
        state.insert(QStringLiteral("peers"), peers);
        state.insert(QStringLiteral("friends"), friends);
        state.insert(QStringLiteral("chat"), chat);
        state.insert(QStringLiteral("text_open"), !root.social->text_channel.isEmpty());
        state.insert(QStringLiteral("requests"), root.social->requests.size());
        // Whether some other player is drawn on the way to where it was last reported.
        bool moving = false;
        if (root.town)
            for (const QJsonValue &v : root.town->online_players()) {
                const QJsonObject peer = v.toObject();
                const QPointF gap =
                    root.town->peer_position(peer) -
                    QPointF(peer.value(u"x").toDouble(), peer.value(u"y").toDouble());
                // The distance between the drawn and the reported position counts as movement
                // above 2.0. Drawn at (103, 204) and reported at (100, 200), the gap is (3, 4)
                // with length 5, so the player is moving; a gap of (1, 1) is about 1.4 and is not.
                moving = moving || std::hypot(gap.x(), gap.y()) > 2.0;
            }
        state.insert(QStringLiteral("peer_moving"), moving);
        // One array entry per line of the visible history. An empty history gives a single empty
        // string, whereas a missing widget gives an empty array.
        state.insert(QStringLiteral("chat_view"),
                     host.chat_history
                         ? QJsonArray::fromStringList(host.chat_history->toPlainText().split(u'\n'))
                         : QJsonArray());
    }
    // -1 tells a missing bell apart from one with nothing pending, which gives 0.
    state.insert(QStringLiteral("bell"), host.bell ? host.bell->pending_count : -1);
    state.insert(QStringLiteral("online_status"),
                 host.online_status ? host.online_status->text() : QString());
}
