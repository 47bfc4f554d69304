/*
 * Draws the social panel from the social client's current state and runs the network operations
 * behind its buttons. Every draw builds new widgets, so what must survive it (selected player,
 * pending question, chat draft, scroll position) lives in SocialHost, which render both reads and
 * updates. A button starts a coroutine that waits for the client's answer, shows a toast where the
 * player needs one, and in most cases has SocialHost redraw the panel. Widgets and even the root
 * screen may be gone when an answer arrives, hence the QPointer checks after the waits.
 */
#include "social_screen.h"

#include "chat_history.h"
#include "voice_controls.h"

#include "content/chapters.h"
#include "content/content.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "service_errors.h"
#include "session/game_session.h"
#include "social_host.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor GOOD{0x2f, 0x8a, 0x4f};
// The chat field's counter shows from this many characters on.
constexpr int COUNTER_FROM = 250;
// The widest a player's name is drawn inside a line of the panel; longer names end in "…" and
// show in full on hover and in the selected player's line.
constexpr int NAME_WIDTH = 300;

// The size must be the one the line is drawn with, since the cut is measured in that font: the
// notices pass 16 here and 16 to paragraph, the requests 17 to both.
QString short_name(const QString &name, int size = Theme::FONT_PX)
{
    return ScreenKit::elided(name, size, NAME_WIDTH);
}

// The selected player's name in full: a name too long for the line breaks anywhere instead of
// widening the panel.
QLabel *full_name(MainV2 &app, const QString &name)
{
    constexpr int SIZE = 19;
    // The name is left untouched when it fits. Otherwise each character is followed by U+200B, a
    // zero width space, which gives the word wrap a place to break even in a name without spaces.
    // The tooltip gets the name without these additions.
    QString shown = name;
    if (ScreenKit::elided(name, SIZE, NAME_WIDTH) != name) {
        shown.clear();
        for (const QChar c : name)
            shown += QString(c) + QChar(0x200B);
    }
    QLabel *line = app.paragraph(shown, SIZE);
    line->setObjectName(QStringLiteral("selected_name"));
    ScreenKit::plain_tooltip(line, name);
    return line;
}

// The failure's reason in the player's words: the service's code is never shown as it is.
QString error_or_connection(const MainV2 &app, const QJsonObject &answer)
{
    // An answer without an "error" field passes an empty code to ServiceErrors::reason.
    return ServiceErrors::reason(answer.value(u"error").toString(), app.language());
}

// The operations behind the panel's buttons. Each takes its arguments by value: the button
// (and the lambda that called it) is gone with the next redraw while the request still runs.
QCoro::Task<> answer_request(QPointer<MainV2> app, QString id, bool accept)
{
    // The root screen is held by QPointer because it can be destroyed while the reply is on its
    // way. It is tested before the first use and again after the wait; the lambdas that call this
    // drop the returned task, so nobody else looks at the outcome.
    if (!app || !app->social)
        co_return;
    const QJsonObject answer = co_await app->social->reply(id, accept);
    if (!app)
        co_return;
    if (!answer.value(u"ok").toBool())
        app->notify(app->t(QStringLiteral("İstek şu anda işlenemedi: "),
                           QStringLiteral("No se ha podido procesar la solicitud: ")) +
                    error_or_connection(*app, answer));
    // Redraws after a failure too, so that the panel shows the requests as the client now has
    // them.
    app->social_host->redraw_social();
}

QCoro::Task<> mark_notices_read(QPointer<MainV2> app)
{
    if (!app || !app->social)
        co_return;
    // The answer is not looked at: a failure brings no toast, and the redraw shows whatever
    // notices the client still holds.
    co_await app->social->read_notices();
    if (app)
        app->social_host->redraw_social();
}

QCoro::Task<> send_request(QPointer<MainV2> app, qint64 uid, QString kind)
{
    if (!app || !app->social)
        co_return;
    // The already_friends test has to come before the one for "ok": an answer with both set would
    // otherwise announce a request that waits for acceptance. The same fact arriving as an error
    // code gets the same friendly text instead of a failure. Each path ends in a toast, and the
    // panel is not redrawn from here.
    const QJsonObject answer = co_await app->social->invite(uid, kind);
    if (!app)
        co_return;
    // The service answers a friend request between friends with success and this flag.
    if (answer.value(u"already_friends").toBool() ||
        answer.value(u"error").toString() == u"already_friends")
        app->notify(
            app->t(QStringLiteral("Zaten arkadaşsınız."), QStringLiteral("Ya son amigos.")));
    else if (answer.value(u"ok").toBool())
        app->notify(
            app->t(QStringLiteral("İstek gönderildi. Karşı tarafın onayı bekleniyor."),
                   QStringLiteral("Solicitud enviada. Esperando a que la otra persona acepte.")));
    else
        app->notify(app->t(QStringLiteral("İstek gönderilemedi: "),
                           QStringLiteral("No se ha podido enviar la solicitud: ")) +
                    error_or_connection(*app, answer));
}

QCoro::Task<> player_action(QPointer<MainV2> app, qint64 uid, QString action)
{
    if (!app || !app->social)
        co_return;
    // The voice is stopped before the request goes out, so a block silences the call at once,
    // without waiting for the service and even if the request then fails.
    if (action == u"block")
        app->social->stop_voice();
    // Sent along with every action, not just a report, in the language the player uses.
    const QString reason = app->t(QStringLiteral("Oyuncu tarafından inceleme istendi."),
                                  QStringLiteral("Revisión solicitada por un jugador."));
    const QJsonObject answer = co_await app->social->act(action, uid, reason);
    if (!app)
        co_return;
    app->notify(answer.value(u"ok").toBool()
                    ? app->t(QStringLiteral("İşlem kaydedildi."), QStringLiteral("Guardado."))
                    : app->t(QStringLiteral("İşlem yapılamadı: "),
                             QStringLiteral("No se ha podido completar la acción: ")) +
                          error_or_connection(*app, answer));
    // The selection is dropped whether or not the action succeeded. With selected_peer at 0, the
    // redraw below leaves out the whole block of actions for a selected player.
    app->social_host->selected_peer = 0;
    app->social_host->peer_more = false;
    // The client is tested again because the check at the top was made before a wait. The poll is
    // awaited so that the redraw comes after it and can show what the action changed.
    if (app->social)
        co_await app->social->poll();
    // The poll was another wait, so the root screen needs one more check.
    if (app)
        app->social_host->redraw_social();
}

// Ends the channel of the given kind, such as "text" from the chat's last button. A failure is not
// announced; the redraw shows the channel for as long as the client still has one.
QCoro::Task<> end_channel(QPointer<MainV2> app, QString kind)
{
    if (!app || !app->social)
        co_return;
    co_await app->social->end_channel(kind);
    if (app)
        app->social_host->redraw_social();
}

} // namespace

QString SocialUI::reconnecting_text(const MainV2 &app)
{
    return app.t(QStringLiteral("Yeniden bağlanıyor…"), QStringLiteral("Reconectando…"));
}

QList<ChatHistory::Line> SocialUI::history_lines(const MainV2 &app)
{
    QList<ChatHistory::Line> lines;
    if (!app.social)
        return {};
    // Messages carry only the sender's id, so the names are looked up on each call. For a player
    // with id 7, a message from 7 is headed "Tú" and one from 9 gets peer_name(9). Without an
    // account client the own id counts as 0.
    const qint64 self = app.account ? app.account->user_id() : 0;
    for (const QJsonValue &v : std::as_const(app.social->messages)) {
        const QJsonObject m = v.toObject();
        const qint64 sender = SocialClient::uid_of(m.value(u"sender"));
        const QString who = sender == self ? app.t(QStringLiteral("Sen"), QStringLiteral("Tú"))
                                           : app.social_host->peer_name(sender);
        lines << ChatHistory::Line{who, m.value(u"text").toString()};
    }
    return lines;
}

// The same text that fill_history compares with the view, so both always describe the messages in
// one form.
QString SocialUI::history_text(const MainV2 &app)
{
    return ChatHistory::plain_text(history_lines(app));
}

void SocialUI::fill_history(const MainV2 &app, ChatHistory &view)
{
    const QList<ChatHistory::Line> lines = history_lines(app);
    // A view that already shows these lines is left alone, so calling this repeatedly costs no
    // rebuild. Otherwise all lines are set again, together with the vocabulary of the language
    // being learned, whose words can then be chosen in the messages.
    if (view.shows(ChatHistory::plain_text(lines)))
        return;
    view.set_lines(lines, Content::vocabulary(app.session->profile().learning_language));
}

// Chooses between three kinds of failure: sending too fast, no usable answer, and a refusal whose
// reason is put into the sentence. Only the code and retry_after are read, so it can be called
// with any failed answer.
QString SocialUI::unsent_reason(const MainV2 &app, const QJsonObject &answer)
{
    const QString code = answer.value(u"error").toString();
    if (code == u"rate_limited") {
        // A missing retry_after reads as 0. Waits from 1 to 3600 seconds are named, rounded up so
        // that the player is not told to retry too early: 4.2 becomes 5. Anything outside that
        // range, such as 0.4 or 3601, gets the general advice to wait a little.
        const double wait = answer.value(u"retry_after").toDouble(0);
        if (wait >= 1 && wait <= 3600)
            return app
                .t(QStringLiteral("Çok hızlı yazdın. %1 saniye sonra yeniden gönderebilirsin."),
                   QStringLiteral("Has escrito demasiado rápido. Podrás enviarlo dentro de %1 s."))
                .arg(qint64(std::ceil(wait)));
        return app.t(
            QStringLiteral("Çok hızlı yazdın. Biraz bekleyip yeniden gönder."),
            QStringLiteral("Has escrito demasiado rápido. Espera un poco y vuelve a enviarlo."));
    }
    // An answer with no code at all is treated like a lost connection, since there is no reason to
    // report.
    if (code.isEmpty() || code == u"connection" || code == u"invalid_response")
        return app.t(
            QStringLiteral("Bağlantı yok; mesaj gönderilemedi. Metin alanda duruyor, yeniden "
                           "gönderebilirsin."),
            QStringLiteral("Sin conexión: el mensaje no se ha enviado. El texto sigue en el "
                           "campo para enviarlo de nuevo."));
    return app
        .t(QStringLiteral("Mesaj gönderilemedi (%1). Metin alanda duruyor."),
           QStringLiteral("No se ha podido enviar el mensaje (%1). El texto sigue en el "
                          "campo."))
        .arg(error_or_connection(app, answer));
}

// Sends the field's text and clears it only once the service has taken it. An absent field or
// client, blank text or a field already sending returns at once with the error "empty" and no
// toast. Blankness is judged on the trimmed text, but what is sent is the text as typed, outer
// spaces included.
QCoro::Task<QJsonObject> SocialUI::send_text(MainV2 &app, QLineEdit *field)
{
    QJsonObject none{{QStringLiteral("ok"), false},
                     {QStringLiteral("error"), QStringLiteral("empty")}};
    if (!field || !app.social || field->text().trimmed().isEmpty() || field->isReadOnly())
        co_return none;
    const QString text = field->text();
    // Remembered to recognise, after the wait, whether the same chat is still open.
    const QString channel = app.social->text_channel;
    // The text stays in the field until the service has it; meanwhile it cannot be sent twice.
    QPointer<QLineEdit> sending(field);
    // Being read-only is also the lock: the check above turns away a second Enter or click on this
    // field until the answer is in.
    field->setReadOnly(true);
    // After the wait only this pointer may be used, not the reference app, which would dangle if
    // the root screen had been destroyed.
    QPointer<MainV2> self(&app);
    const QJsonObject answer = co_await app.social->exchange_text(text);
    if (!self)
        co_return answer;
    // A redraw during the wait may have deleted the field, in which case there is nothing to
    // unlock.
    if (sending)
        sending->setReadOnly(false);
    SocialHost &host = *self->social_host;
    // A message held for review counts as stored: the service has it, so keeping it in the field
    // would invite sending it again, although it was not delivered.
    const bool stored =
        answer.value(u"ok").toBool() || answer.value(u"status").toString() == u"review";
    if (stored) {
        // A redraw meanwhile may have put the same draft into a new field.
        if (host.chat_draft == text)
            host.chat_draft.clear();
        // Cleared only if it still holds exactly what was sent. If "hola" went out and the field
        // now reads "hola a", the newer text stays.
        if (QLineEdit *now = host.chat_field; now && now->text() == text)
            now->clear();
    }
    // A delivered message needs no toast. A failure is announced only while the chat it was meant
    // for is still open, because the text tells the player to send again from the field; after the
    // channel has closed or changed, that advice would mislead.
    if (answer.value(u"status").toString() == u"review")
        self->notify(self->t(
            QStringLiteral("Mesaj incelemeye ayrıldı; karşı tarafa gönderilmedi."),
            QStringLiteral("Tu mensaje se ha retenido para revisión y no se ha entregado.")));
    else if (!stored && self->social && self->social->text_channel == channel)
        self->notify(unsent_reason(*self, answer));
    co_return answer;
}

// Appends the panel to the root screen's side column from top to bottom: room, notices, requests,
// voice, chat, players, the selected player's actions, friends. It stops early without a column or
// client, and after the reconnect button when the room is not joined; in both cases the scroll
// code at the end is skipped and the remembered position stays as it was.
void SocialUI::render(MainV2 &app)
{
    QVBoxLayout *side = app.side;
    SocialClient *s = app.social;
    // Reset before any return, so that SocialHost does not keep views of an earlier draw when this
    // one creates no chat.
    app.social_host->chat_history = nullptr;
    app.social_host->chat_field = nullptr;
    if (!side || !s)
        return;
    QPointer<MainV2> root(&app);
    // Recorded at the moment of drawing, so that a later change of the client can be compared with
    // what the panel really shows.
    app.social_host->social_fingerprint = app.social_host->social_state_text();

    app.heading(app.t(QStringLiteral("Topluluk · %1 · Mahalle %2"),
                      QStringLiteral("Comunidad · %1 · Sala %2"))
                    .arg(Chapters::row(Content::chapter).name, QString::number(s->room)));
    side->addWidget(app.paragraph(
        s->cohort == u"youth"
            ? app.t(QStringLiteral("Gençler ve onaylı öğretmenler"),
                    QStringLiteral("Estudiantes jóvenes y profesores aprobados"))
            : app.t(QStringLiteral("Yetişkin mahallesi"), QStringLiteral("Barrio de adultos")),
        16, Theme::MUTED));
    // The list of peers leaves out the player, hence the one added. An empty list gives 1 and the
    // Spanish singular "1 jugador", three peers give "4 jugadores"; the Turkish wording is the
    // same for both.
    const qsizetype players = s->peers.size() + 1;
    side->addWidget(app.paragraph(
        app.t(QStringLiteral("Bağlantı: %1 ms · %2 oyuncu\nSes ve yazışma yalnız Vantoro üzerinden "
                             "aktarılır."),
              players == 1
                  ? QStringLiteral(
                        "Conexión: %1 ms · %2 jugador\nLa voz y el texto pasan por Vantoro.")
                  : QStringLiteral(
                        "Conexión: %1 ms · %2 jugadores\nLa voz y el texto pasan por Vantoro."))
            .arg(s->last_ping_ms)
            .arg(players),
        16));
    // During an outage the room stays as it was, with its chat and voice, until the client is
    // back or gives up.
    if (s->joined && s->reconnecting)
        side->addWidget(app.paragraph(reconnecting_text(app), 16, Theme::CORAL));
    // Outside a room only this button is drawn. It opens the lobby tab instead of connecting from
    // here.
    if (!s->joined) {
        side->addWidget(app.button(
            app.t(QStringLiteral("Mahalleye yeniden bağlan"),
                  QStringLiteral("Volver a conectar al barrio")),
            [root] {
                if (root)
                    root->show_tab(Tab::LOBBY);
            },
            true));
        return;
    }

    for (const QJsonValue &v : std::as_const(s->notices)) {
        const QJsonObject notice = v.toObject();
        const QString full = notice.value(u"username").toString();
        const QString name = short_name(full, 16);
        const QString kind = notice.value(u"kind").toString();
        // A declined request has a kind such as "declined_friend"; the prefix is 9 characters
        // long, so mid(9) leaves "friend" for the wording. Every other kind is shown as an
        // accepted friend request, so a new kind of notice would need its own branch here.
        QLabel *line =
            kind.startsWith(u"declined_")
                ? app.paragraph(app.social_host->request_closed_text(name, kind.mid(9), true), 16,
                                Theme::MUTED)
                : app.paragraph(app.t(QStringLiteral("%1 arkadaşlık isteğini kabul etti."),
                                      QStringLiteral("%1 ha aceptado tu solicitud de amistad."))
                                    .arg(name),
                                16, GOOD);
        ScreenKit::plain_tooltip(line, full);
        side->addWidget(line);
    }
    if (!s->notices.isEmpty())
        side->addWidget(app.button(app.t(QStringLiteral("Bildirimleri okudum"),
                                         QStringLiteral("Marcar notificaciones como leídas")),
                                   [root] { mark_notices_read(root); }));

    for (const QJsonValue &v : std::as_const(s->requests)) {
        const QJsonObject request = v.toObject();
        // Copied into both lambdas below, as the request record belongs to this pass of the loop
        // and the click comes much later.
        const QString id = request.value(u"id").toString();
        const QString from = request.value(u"username").toString();
        QLabel *asked =
            app.paragraph(short_name(from, 17) + QStringLiteral(": ") +
                              app.social_host->kind_word(request.value(u"kind").toString()) +
                              app.t(QStringLiteral(" isteği"), QStringLiteral(" solicitud")),
                          17);
        ScreenKit::plain_tooltip(asked, from);
        side->addWidget(asked);
        side->addWidget(
            app.row({app.button(
                         app.t(QStringLiteral("Kabul et"), QStringLiteral("Aceptar")),
                         [root, id] { answer_request(root, id, true); }, true),
                     app.button(app.t(QStringLiteral("Reddet"), QStringLiteral("Rechazar")),
                                [root, id] { answer_request(root, id, false); })},
                    ScreenKit::SHARE));
    }

    if (!s->voice_channel.isEmpty())
        add_voice_controls(app, *s);

    if (!s->text_channel.isEmpty()) {
        side->addWidget(
            app.label(app.t(QStringLiteral("Yazışma"), QStringLiteral("Chat de texto")), 18));
        auto *history = new ChatHistory;
        // Filled through the same function that updates an existing view, so a fresh view and a
        // refreshed one show the same lines.
        fill_history(app, *history);
        // A course word in a message: its gloss, and into the notebook, as in a conversation.
        QObject::connect(history, &ChatHistory::word_chosen, history, [root](const QString &key) {
            if (root)
                root->learn(key);
        });
        side->addWidget(history);
        app.social_host->chat_history = history;

        auto *field = new QLineEdit;
        field->setMaxLength(SocialClient::TEXT_LIMIT);
        field->setPlaceholderText(app.t(QStringLiteral("Mesajın · Enter ile gönder"),
                                        QStringLiteral("Tu mensaje · Presiona Enter para enviar")));
        field->setFont(UiFont::font(17));
        field->setMinimumHeight(42);
        // What is typed outlives the redraws of the panel and every failed send.
        field->setText(app.social_host->chat_draft);
        QLabel *counter = app.label({}, 15, Theme::MUTED);
        counter->setObjectName(QStringLiteral("chat_counter"));
        // Runs on every change of the text: stores the draft in SocialHost and updates the
        // counter, which stays hidden at 249 characters and appears at 250. Clearing the field
        // after a send passes through here as well and so empties the draft.
        const auto count = [field, counter, root](const QString &text) {
            if (root)
                root->social_host->chat_draft = text;
            counter->setText(QStringLiteral("%1 / %2").arg(text.size()).arg(field->maxLength()));
            counter->setVisible(text.size() >= COUNTER_FROM);
        };
        // Called once by hand because the draft was put into the field before the signal was
        // connected; without it a restored long draft would show no counter.
        count(field->text());
        QObject::connect(field, &QLineEdit::textChanged, counter, count);
        // Enter and the button share this guarded pointer and the same send_text, so the lock
        // against double sending covers both.
        QPointer<QLineEdit> guarded(field);
        QObject::connect(field, &QLineEdit::returnPressed, field, [root, guarded] {
            if (root && guarded)
                SocialUI::send_text(*root, guarded);
        });
        // Lets a send that began in an earlier field find and clear this one.
        app.social_host->chat_field = field;
        side->addWidget(
            app.row({field, app.button(
                                app.t(QStringLiteral("Gönder"), QStringLiteral("Enviar")),
                                [root, guarded] {
                                    if (root && guarded)
                                        SocialUI::send_text(*root, guarded);
                                },
                                true)},
                    0));
        side->addWidget(counter);
        side->addWidget(app.button(
            app.t(QStringLiteral("Yazışmayı bitir"), QStringLiteral("Terminar chat de texto")),
            [root] { end_channel(root, QStringLiteral("text")); }));
    }

    side->addWidget(app.label(
        app.t(QStringLiteral("Mahalledeki oyuncular"), QStringLiteral("Jugadores de este barrio")),
        18));
    for (const QJsonValue &v : std::as_const(s->peers)) {
        const QJsonObject peer = v.toObject();
        const qint64 uid = SocialClient::uid_of(peer.value(u"uid"));
        const QString name = peer.value(u"username").toString();
        // The last argument is true just for the selected player, whose button thus stands out
        // from the others.
        QPushButton *choose = app.wrap_button(
            short_name(name) + app.t(QStringLiteral(" · Seç"), QStringLiteral(" · Elegir")),
            [root, uid] {
                if (root)
                    root->social_host->select_peer(uid);
            },
            uid == app.social_host->selected_peer);
        ScreenKit::plain_tooltip(choose, name);
        side->addWidget(choose);
    }

    // Follows the lowest widget of the selected player's actions: first the button for more
    // options, then the last unfolded action, then the yes and no row. The scrolling at the end
    // brings it into view; it stays null when nobody is selected.
    QPointer<QWidget> selection_end;
    // The selected player need not be in the room: the friends list below selects too, so the name
    // comes from peer_name and not from the peers.
    if (app.social_host->selected_peer > 0) {
        const qint64 uid = app.social_host->selected_peer;
        side->addWidget(full_name(app, app.social_host->peer_name(uid)));
        if (s->is_friend(uid))
            side->addWidget(app.label(
                app.t(QStringLiteral("✓ Arkadaşsınız"), QStringLiteral("✓ Ya son amigos")), 17,
                GOOD));
        else
            side->addWidget(app.button(
                app.t(QStringLiteral("Arkadaşlarıma ekle"), QStringLiteral("Añadir a amigos")),
                [root, uid] { send_request(root, uid, QStringLiteral("friend")); }));
        side->addWidget(
            app.button(app.t(QStringLiteral("Yazışma isteği gönder"),
                             QStringLiteral("Solicitar chat de texto")),
                       [root, uid] { send_request(root, uid, QStringLiteral("text")); }));
        side->addWidget(
            app.button(app.t(QStringLiteral("Sesli sohbet isteği gönder"),
                             QStringLiteral("Solicitar chat de voz")),
                       [root, uid] { send_request(root, uid, QStringLiteral("voice")); }));
        selection_end = app.button(
            app.t(QStringLiteral("⋯ Diğer seçenekler"), QStringLiteral("⋯ Más opciones")), [root] {
                if (!root)
                    return;
                // Just flips the flag and redraws; the further actions appear because the next
                // draw finds it set.
                root->social_host->peer_more = !root->social_host->peer_more;
                root->social_host->redraw_social();
            });
        side->addWidget(selection_end);
        if (app.social_host->peer_more) {
            const QList<QPair<QString, QString>> actions{
                {QStringLiteral("friend_remove"),
                 app.t(QStringLiteral("Arkadaşlıktan çıkar"), QStringLiteral("Eliminar amistad"))},
                {QStringLiteral("block"),
                 app.t(QStringLiteral("Engelle"), QStringLiteral("Bloquear"))},
                {QStringLiteral("report"),
                 app.t(QStringLiteral("Bildir · Yönetici incelemesi iste"),
                       QStringLiteral("Denunciar · Solicitar revisión de moderación"))}};
            for (const auto &[action, caption] : actions) {
                // Blocking and reporting wait for a yes below; removing a friend does not.
                selection_end = app.button(caption, [root, uid, action = action] {
                    if (!root)
                        return;
                    if (action == u"friend_remove") {
                        player_action(root, uid, action);
                        return;
                    }
                    root->social_host->confirming = action;
                    root->social_host->redraw_social();
                });
                side->addWidget(selection_end);
            }
            // The question is drawn only while the further actions are unfolded. The yes button
            // keeps this copy, because it clears the shared value before acting.
            const QString asked = app.social_host->confirming;
            if (asked == u"block" || asked == u"report") {
                const QString name = short_name(app.social_host->peer_name(uid), 16);
                const bool block = asked == u"block";
                const QString question =
                    block ? app.t(QStringLiteral("%1 engellensin mi? Birbirinize artık istek ve "
                                                 "mesaj gönderemezsiniz; açık sohbetler kapanır."),
                                  QStringLiteral("¿Bloquear a %1? Ya no podréis enviaros "
                                                 "solicitudes ni mensajes; los chats abiertos se "
                                                 "cierran."))
                          : app.t(QStringLiteral("%1 bildirilsin mi? Bir yönetici son "
                                                 "yazışmalarınızı inceleyecek."),
                                  QStringLiteral("¿Denunciar a %1? Una persona de moderación "
                                                 "revisará vuestra actividad reciente."));
                side->addWidget(app.paragraph(question.arg(name), 16));
                selection_end =
                    app.row({app.button(
                                 block ? app.t(QStringLiteral("Evet, engelle"),
                                               QStringLiteral("Sí, bloquear"))
                                       : app.t(QStringLiteral("Evet, bildir"),
                                               QStringLiteral("Sí, denunciar")),
                                 [root, uid, asked] {
                                     if (!root)
                                         return;
                                     // Cleared before the action starts, so that a redraw while
                                     // the request runs does not ask the question again.
                                     root->social_host->confirming.clear();
                                     player_action(root, uid, asked);
                                 },
                                 true),
                             app.button(app.t(QStringLiteral("Vazgeç"), QStringLiteral("Cancelar")),
                                        [root] {
                                            if (!root)
                                                return;
                                            root->social_host->confirming.clear();
                                            root->social_host->redraw_social();
                                        })},
                            ScreenKit::SHARE);
                side->addWidget(selection_end);
            }
        }
    }

    side->addWidget(
        app.label(app.t(QStringLiteral("Arkadaşların"), QStringLiteral("Tus amigos")), 18));
    for (const QJsonValue &v : std::as_const(s->friends)) {
        const QJsonObject friend_record = v.toObject();
        const qint64 uid = SocialClient::uid_of(friend_record.value(u"uid"));
        // The flag is read as a number: 1 means online, and any other value, or none, counts as
        // offline.
        const QString state =
            friend_record.value(u"online").toInt() == 1
                ? app.t(QStringLiteral("🟢 Çevrimiçi · "),
                        QStringLiteral("🟢 En línea · "))
                : app.t(QStringLiteral("Çevrimdışı · "), QStringLiteral("Desconectado · "));
        const QString name = friend_record.value(u"username").toString();
        QPushButton *choose = app.wrap_button(state + short_name(name), [root, uid] {
            if (root)
                root->social_host->select_peer(uid);
        });
        ScreenKit::plain_tooltip(choose, name);
        side->addWidget(choose);
    }
    side->addWidget(app.paragraph(
        app.t(QStringLiteral("İstekler 60 saniye geçerlidir. Mikrofon yalnız karşılıklı kabulden "
                             "sonra açılır. Engelleme ve mahalleden ayrılma iletişimi durdurur."),
              QStringLiteral(
                  "Las solicitudes caducan a los 60 segundos. El micrófono solo se activa tras la "
                  "aceptación de ambos. Bloquear o salir de la sala termina la comunicación.")),
        15, Theme::MUTED));

    // A redraw starts at the top. A new selection (its actions unfolded, a question asked) scrolls
    // to the selected player's actions, which are what the player is after; any other redraw goes
    // back to where the player had scrolled, whatever it added or took away above.
    QPointer<QScrollArea> scroll;
    // Climbs from the column's widget to the nearest scroll area around it. If there is none, the
    // selection is still recorded below and only the scrolling is left out.
    for (QObject *o = side->parentWidget(); o && !scroll; o = o->parent())
        scroll = qobject_cast<QScrollArea *>(o);
    SocialHost &host = *app.social_host;
    // With player 42 unfolded, the key is "42/1/"; asking to block makes it "42/1/block", which
    // counts as a new selection and scrolls to the question. With nobody selected and nothing
    // unfolded or asked it is "0/0/". It must be compared before it is stored, or no change would
    // ever be seen.
    const QString selection = QStringLiteral("%1/%2/%3")
                                  .arg(host.selected_peer)
                                  .arg(host.peer_more ? 1 : 0)
                                  .arg(host.confirming);
    const bool reselected = selection != host.scrolled_selection;
    host.scrolled_selection = selection;
    if (!scroll)
        return;
    // Taken now, because the bar may move while the new content is laid out, and the handler
    // connected below would then overwrite scroll_value.
    const int kept = host.scroll_value;
    QScrollBar *bar = scroll->verticalScrollBar();
    // Records every move of the bar, by the player or by the code below, so the next draw can
    // return there.
    QObject::connect(bar, &QScrollBar::valueChanged, app.social_host,
                     [host = QPointer<SocialHost>(app.social_host)](int value) {
                         if (host)
                             host->scroll_value = value;
                     });
    // Deferred until control is back in the event loop, since the widgets just added have no final
    // place yet. The bar limits the value to its range: a kept 800 in a panel that now ends at 500
    // lands on 500. When the selection has just been cleared there is no widget to show, so the
    // kept position is used as well. The 24 leaves some pixels free above and below the widget.
    QTimer::singleShot(0, scroll, [scroll, selection_end, reselected, kept] {
        if (!scroll)
            return;
        if (reselected && selection_end)
            scroll->ensureWidgetVisible(selection_end, 0, 24);
        else
            scroll->verticalScrollBar()->setValue(kept);
    });
}

SocialScreen::SocialScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList SocialScreen::tabs() const
{
    return {Tab::SOCIAL};
}

// The tab's name is ignored, as this screen serves a single tab.
void SocialScreen::render(const QString &)
{
    SocialUI::render(root);
}
