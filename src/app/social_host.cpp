/*
 * Creates the social client and the request notifications, and carries what they report to the
 * screen: the bell, the status badge, the social tab and short messages. The client's change
 * signal is the main path; it updates the bell and the badge if the row has been filled, and
 * redraws the open tab only when the state text differs from the stored fingerprint. The
 * selection, the draft and the scroll values live here so that they outlast a redraw of the tab,
 * and they are dropped together when the player is forgotten.
 */
#include "social_host.h"

#include "main_v2.h"
#include "online/account_client.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "platform/android_runtime.h"
#include "platform/audio_out.h"
#include "platform/features.h"
#include "social_screen.h"
#include "town/town_v2.h"
#include "widgets/notification_bell.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

SocialHost::SocialHost(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

// The account client must exist before this call, because its enabled flag is read further down.
void SocialHost::create_client()
{
    auto *social = new SocialClient(root.account, root.town, &root);
    // Stored on the root before anything is connected, since the handlers below reach the client
    // through it.
    root.social = social;
    connect(root.loop(), &Loop::frame, social, &SocialClient::process);
    // The signal brings the message in both languages; the choice is made here, when it is shown.
    connect(social, &SocialClient::failed, this,
            [this](const QString &turkish, const QString &spanish) {
                root.notify(root.t(turkish, spanish));
            });
    // Holding V while typing in a field never talks; losing the window lets go of every talk
    // control.
    social->text_field_focused = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus));
    };
    // The client is the context of this connection, so the connection ends with it.
    connect(qApp, &QGuiApplication::applicationStateChanged, social,
            [this](Qt::ApplicationState state) {
                if (root.social)
                    root.social->focus_changed(state == Qt::ApplicationActive);
            });
    if (Features::has(QStringLiteral("android")))
        social->android = AndroidRuntime::platform();
    // A finger held anywhere on the stage talks in push-to-talk mode.
    if (Stage *stage = root.stage_view())
        stage->touches = [client = QPointer<SocialClient>(social)](int finger, bool down) {
            // The stage keeps this callback on its own, so it may still call after the client has
            // been deleted. The guarded pointer is null by then and the touch is dropped.
            if (client)
                client->touch_event(finger, down);
        };
    // The chime needs an output of its own only where requests can arrive at all.
    const bool chime = root.account->enabled && !root.qa_mode;
    // Where no chime is wanted a null output is passed, but the notifications object is made in
    // either case: the bell's count and the news of accepted friendships come from it.
    root.notifications =
        new RequestNotifications(chime ? AudioOut::create(&root) : nullptr, !root.qa_mode, &root);
    connect(social, &SocialClient::changed, this, &SocialHost::social_changed);
    connect(social, &SocialClient::request_closed, this,
            [this](const QString &username, const QString &kind, bool declined) {
                // A request can close without a known username; a general word then fills the
                // sentence.
                const QString name =
                    username.isEmpty() ? root.t(QStringLiteral("Oyuncu"), QStringLiteral("Persona"))
                                       : username;
                root.notify(request_closed_text(name, kind, declined));
            });
}

QString SocialHost::kind_word(const QString &kind) const
{
    if (kind == u"friend")
        return root.t(QStringLiteral("arkadaşlık"), QStringLiteral("amistad"));
    if (kind == u"text")
        return root.t(QStringLiteral("yazışma"), QStringLiteral("chat de texto"));
    if (kind == u"voice")
        return root.t(QStringLiteral("sesli sohbet"), QStringLiteral("chat de voz"));
    // An unknown kind is passed through unchanged, so the sentence around it still has its word.
    return kind;
}

QString SocialHost::request_closed_text(const QString &name, const QString &kind,
                                        bool declined) const
{
    // The placeholders are numbered because the order differs: the Spanish text for an expired
    // request names the kind before the person. Both values go in with a single call, which
    // replaces them in one pass; with two chained calls, a player's name containing "%2" would
    // itself be filled with the kind.
    return (declined ? root.t(QStringLiteral("%1, %2 isteğini reddetti."),
                              QStringLiteral("%1 ha rechazado tu solicitud de %2."))
                     : root.t(QStringLiteral("%1 için %2 isteğinin süresi doldu; yanıt gelmedi."),
                              QStringLiteral("Tu solicitud de %2 a %1 ha caducado sin respuesta.")))
        .arg(name, kind_word(kind));
}

void SocialHost::fill_online_row()
{
    // Cleared before the check for the row, so that without a row the change handler finds null
    // here and not the controls of an earlier one.
    bell = nullptr;
    online_status = nullptr;
    QHBoxLayout *row = root.online_row;
    if (!row)
        return;
    // Between the community and the account buttons: the bell of requests and notices.
    auto *ring = new NotificationBell;
    // The count is filled in at once, since a rebuilt row would otherwise show none until the next
    // change signal.
    ring->set_pending(root.notifications ? root.notifications->pending_count : 0, root.language());
    connect(ring, &QPushButton::clicked, this, [this] { root.show_tab(Tab::SOCIAL); });
    // On Android the bell stands alone in the top corner, where a thumb finds it.
    if (Features::has(QStringLiteral("android")))
        root.fixed(ring, ANDROID_BELL.topLeft(), ANDROID_BELL.size());
    else
        row->insertWidget(1, ring);
    bell = ring;
    // After the account state, before the stretch: the room state.
    QFrame *badge = root.dark_panel();
    auto *badge_box = new QHBoxLayout(badge);
    badge_box->setContentsMargins(14, 0, 14, 0);
    online_status = root.label(online_status_text(), 15, Theme::ON_DARK);
    online_status->setTextFormat(Qt::PlainText);
    badge_box->addWidget(online_status);
    // Counted from the end because the bell is in the row on some platforms and outside it on
    // Android; the place before the last item is right for both.
    row->insertWidget(row->count() - 1, badge);
}

QString SocialHost::online_status_text() const
{
    const SocialClient *social = root.social;
    if (!social || !social->joined)
        return root.t(QStringLiteral("Mahalleye bağlı değilsin"),
                      QStringLiteral("Sin conexión a ningún barrio"));
    // With a voice channel open: in free talk both sides are always on; in push-to-talk and
    // turn-taking the microphone is on while this player may send (V held, or the turn free).
    QString voice_state;
    // The order of the cases matters. Reconnecting overrides everything, having no voice channel
    // comes next, and mode 1 is tested before the transmit flag so that free talk reads the same
    // whether or not this player is sending.
    if (social->reconnecting)
        // The last presence failed: the row must not claim a connection while none works.
        voice_state = SocialUI::reconnecting_text(root);
    else if (social->voice_channel.isEmpty())
        voice_state = root.t(QStringLiteral("Bağlı"), QStringLiteral("Conectado"));
    else if (social->voice_mode() == 1)
        voice_state = root.t(QStringLiteral("Ses açık"), QStringLiteral("Voces activadas"));
    else if (social->transmit_active)
        voice_state = root.t(QStringLiteral("Mikrofon açık"), QStringLiteral("Micrófono activado"));
    else
        voice_state = root.t(QStringLiteral("Dinliyorsun"), QStringLiteral("Escuchando"));
    // The peer list leaves out this player, hence the one added. With 3 peers in room 2 and no
    // voice channel, the Spanish text is "Sala 2 · 4 jugadores · Conectado"; with no peers the
    // count is 1 and the singular is used. Turkish keeps one form for both.
    const qsizetype players = social->peers.size() + 1;
    return root
        .t(QStringLiteral("Mahalle %1 · %2 oyuncu · %3"),
           players == 1 ? QStringLiteral("Sala %1 · %2 jugador · %3")
                        : QStringLiteral("Sala %1 · %2 jugadores · %3"))
        .arg(social->room)
        .arg(players)
        .arg(voice_state);
}

QString SocialHost::peer_name(qint64 uid) const
{
    if (const SocialClient *social = root.social) {
        // The room's players are searched before the friends, so a friend who is also here is
        // found in the first list. Someone in neither list gets the general word.
        for (const QJsonArray *list : {&social->peers, &social->friends})
            for (const QJsonValue &v : *list) {
                const QJsonObject record = v.toObject();
                if (SocialClient::uid_of(record.value(u"uid")) == uid)
                    return record.value(u"username").toString();
            }
    }
    return root.t(QStringLiteral("Oyuncu"), QStringLiteral("Persona"));
}

void SocialHost::select_peer(qint64 uid)
{
    // All of this is set before the tab is shown, so that a drawing during that call finds the new
    // choice and no half-given confirmation for another player.
    selected_peer = uid;
    peer_more = false;
    confirming.clear();
    scrolled_selection.clear(); // choosing again scrolls to the player's actions again
    root.show_tab(Tab::SOCIAL);
}

// Writes the state the panel depends on as one compact text, to be compared with the text of the
// last drawing. Qt keeps the keys of a JSON object sorted, so equal states give equal texts.
QString SocialHost::social_state_text() const
{
    const SocialClient *social = root.social;
    if (!social)
        return {};
    QJsonArray peers;
    for (const QJsonValue &v : std::as_const(social->peers)) {
        const QJsonObject record = v.toObject();
        // Only the id and the name of a peer go in; a change in any other field of the record must
        // not cause a redraw.
        peers.append(QJsonObject{{QStringLiteral("uid"), record.value(u"uid")},
                                 {QStringLiteral("username"), record.value(u"username")}});
    }
    // The open channels as the panel shows them, including the client's own text and voice ids.
    const QJsonObject state{{QStringLiteral("requests"), social->requests},
                            {QStringLiteral("channels"), social->channels},
                            {QStringLiteral("text"), social->text_channel},
                            {QStringLiteral("voice"), social->voice_channel},
                            {QStringLiteral("joined"), social->joined},
                            {QStringLiteral("reconnecting"), social->reconnecting},
                            {QStringLiteral("peers"), peers},
                            {QStringLiteral("friends"), social->friends},
                            {QStringLiteral("notices"), social->notices}};
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void SocialHost::redraw_social()
{
    // Redraws without comparing fingerprints, but only while the tab is open.
    if (root.active_tab == Tab::SOCIAL)
        root.render_side();
}

void SocialHost::forget_player()
{
    selected_peer = 0;
    peer_more = false;
    confirming.clear();
    chat_draft.clear();
    scroll_value = 0;
    scrolled_selection.clear();
    faced_channels.clear();
    // With a client the state text is never empty, so a cleared fingerprint makes the next change
    // redraw the tab if it is open.
    social_fingerprint.clear();
    // No requests, no user and not joined: the notifications start again from the state of nobody
    // signed in.
    if (root.notifications)
        root.notifications->sync({}, 0, false);
    if (root.social)
        root.social->forget_player();
}

// Runs at each change the client reports, in a fixed order: turn to new partners, sync the
// notifications, update the bell and the badge, refresh the open tab, and at the end show at most
// one message.
void SocialHost::social_changed()
{
    const SocialClient *social = root.social;
    if (!social)
        return;
    TownV2 *town = root.town;
    // A partner standing close by is turned to once per channel; one far away is not.
    QSet<QString> open;
    for (const QJsonValue &v : std::as_const(social->channels)) {
        const QJsonObject channel = v.toObject();
        const QString id = channel.value(u"id").toString();
        open.insert(id);
        if (faced_channels.contains(id))
            continue;
        // Marked before the town and the distance are looked at, so each open channel gets a
        // single attempt: a partner who walks up later no longer turns the player.
        faced_channels.insert(id);
        if (!town)
            continue;
        const qint64 partner = SocialClient::uid_of(channel.value(u"peer"));
        for (const QJsonValue &p : town->online_players()) {
            const QJsonObject record = p.toObject();
            if (TownV2::peer_uid(record) != partner)
                continue;
            const QPointF to = town->peer_position(record) - town->player;
            const double distance = std::hypot(to.x(), to.y());
            // Dividing by the distance leaves a direction of length 1: an offset of (30, 40) has
            // the distance 50 and gives (0.6, 0.8). Two players on the same spot have no
            // direction, and the division would be by zero, so they are left out.
            if (distance < FACE_DISTANCE && distance > 0.0)
                town->facing = to / distance;
            break;
        }
    }
    // Closed channels are forgotten, which keeps the set small and lets a channel that opens again
    // under the same id turn the player once more.
    faced_channels.intersect(open);

    const qint64 uid = root.account ? root.account->user_id() : 0;
    bool fresh = false;
    QJsonArray accepted;
    if (RequestNotifications *notifications = root.notifications) {
        // The sync comes first because the accepted list and the pending count read after it are
        // its results.
        fresh = notifications->sync(social->requests, uid, social->joined, social->notices);
        accepted = notifications->accepted_fresh;
        if (bell)
            bell->set_pending(notifications->pending_count, root.language());
    }
    if (online_status)
        online_status->setText(online_status_text());

    if (root.active_tab == Tab::SOCIAL) {
        // A full redraw replaces the controls of the panel, so it is kept for a changed state.
        // Otherwise only the chat history is filled again, in place, and the rest of the panel
        // stays as it is.
        if (social_state_text() != social_fingerprint) {
            root.render_side(); // stores the new fingerprint
        } else if (chat_history) {
            SocialUI::fill_history(root, *chat_history);
        }
    }

    // An accepted friendship goes before a new request, and only the first one is named if several
    // arrive together. The hint about a new request is left out while the social tab is open,
    // because it only tells the player how to get there.
    if (!accepted.isEmpty())
        root.notify(root.t(QStringLiteral("%1 arkadaşlık isteğini kabul etti."),
                           QStringLiteral("%1 ha aceptado tu solicitud de amistad."))
                        .arg(accepted.at(0).toObject().value(u"username").toString()));
    else if (fresh && root.active_tab != Tab::SOCIAL)
        root.notify(
            root.t(QStringLiteral("Yeni isteğin var. Üstteki çan simgesinden açabilirsin."),
                   QStringLiteral(
                       "Tienes una nueva solicitud. Abre la campana de arriba para responder.")));
}
