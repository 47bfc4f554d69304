/*
 * Builds the panel of the account tab and runs sign-in, sign-out and the leaderboard requests
 * behind its buttons. Each render picks one of four views from the state of the account client and
 * the account host: an offline notice, a wait notice, the signed-in view or the form. The buttons
 * start coroutines that suspend until a client answers, and the tab can be rendered again during
 * that wait. Widgets are therefore held through QPointer and tested again after a wait, while
 * signing_in, signing_out and shown belong to the screen itself and carry over from one render to
 * the next.
 */
#include "account_screen.h"

#include "account_host.h"
#include "focus_on_show.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/features.h"
#include "platform/ui_font.h"
#include "tabs.h"
#include "widgets/theme.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountScreen::AccountScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList AccountScreen::tabs() const
{
    return {Tab::ACCOUNT};
}

void AccountScreen::render(const QString &)
{
    // Counted before the early returns below, so a render that ends in one of the notices also
    // makes a pending leaderboard answer stale.
    ++shown;
    root.heading(root.t(QStringLiteral("Vantoro hesabı ve sıralama"),
                        QStringLiteral("Cuenta de Vantoro y clasificación")));
    AccountClient *account = root.account;
    // The views further down use root.account without testing it, so a null or disabled client has
    // to end the render here.
    if (!account || !account->enabled) {
        root.side->addWidget(root.paragraph(
            root.t(
                QStringLiteral("Bu önizlemede çevrimdışı çalışıyorsun. Hesap ve resmî sıralama, "
                               "çevrimiçi sürümle açılacak. Mevcut Vantoro hesabın kullanılacak; "
                               "yeniden üye olman gerekmeyecek."),
                QStringLiteral("Estás practicando sin conexión en esta vista previa. Las cuentas y "
                               "las clasificaciones oficiales se abrirán al publicarse. Se usará "
                               "tu cuenta de Vantoro; no necesitas registrarte de nuevo.")),
            17));
        return;
    }
    // Neither the form nor the signed-in view is offered while the session is still being
    // restored, since which of them applies is not settled yet.
    if (root.account_host->restoring_site_session) {
        root.side->addWidget(root.paragraph(
            root.t(QStringLiteral("Sitedeki oturumun ve ilerlemen kontrol ediliyor…"),
                   QStringLiteral("Comprobando tu sesión de la web y tu progreso…")),
            17));
        return;
    }
    if (account->signed_in())
        render_signed_in();
    else
        render_form();
}

void AccountScreen::render_form()
{
    if (Features::has(QStringLiteral("web")))
        root.side->addWidget(
            root.button(root.t(QStringLiteral("Sitedeki oturumu tekrar kontrol et"),
                               QStringLiteral("Comprobar de nuevo la sesión de la web")),
                        [this] { root.restore_site_session(); }));
    // Creates one input line and appends it to the panel at once, so the order of the calls is the
    // order on screen. Enter in either field starts sign_in(), which reads both fields itself.
    const auto field = [this](const QString &placeholder) {
        auto *edit = new QLineEdit;
        edit->setMinimumHeight(50);
        // The limit also applies to text set from code: a restored name longer than 120 characters
        // is cut.
        edit->setMaxLength(120);
        edit->setFont(UiFont::font(19));
        edit->setPlaceholderText(placeholder);
        connect(edit, &QLineEdit::returnPressed, this, [this] { sign_in(); });
        root.side->addWidget(edit);
        return edit;
    };
    // A new form keeps what was typed into the last one (a language change redraws it).
    QString typed = username_field ? username_field->text() : QString();
    // With nothing typed, the name from the attempt that could not reach the service is offered
    // again.
    if (typed.isEmpty())
        typed = root.account_host->unreachable_name;
    // This assignment drops the pointer to the previous field, so the old text has to be read into
    // `typed` before it.
    username_field = field(root.t(QStringLiteral("Vantoro kullanıcı adın"),
                                  QStringLiteral("Tu nombre de usuario de Vantoro")));
    username_field->setObjectName(QStringLiteral("account_username"));
    username_field->setText(typed);
    // Unlike the name, the password is not carried over; a redrawn form starts with this field
    // empty.
    password_field = field(root.t(QStringLiteral("Şifren"), QStringLiteral("Contraseña")));
    password_field->setObjectName(QStringLiteral("account_password"));
    password_field->setEchoMode(QLineEdit::Password);
    // Created empty but before render_offline_choice(), which writes to it without a null test.
    // sign_in() later uses the same line for its progress and failure texts.
    status = root.paragraph({}, 16);
    root.side->addWidget(status);
    sign_in_button = root.button(
        root.t(QStringLiteral("Giriş yap"), QStringLiteral("Iniciar sesión")),
        [this] { sign_in(); }, true);
    // A form drawn while a sign-in is still waiting starts with its button disabled; sign_in()
    // enables whichever button the pointer then names.
    sign_in_button->setEnabled(!signing_in);
    root.side->addWidget(sign_in_button);
    render_offline_choice();
    // The form opens ready for typing: the name first, the password once a name is there.
    focus_on_show(typed.isEmpty() ? username_field : password_field);
}

// Adds two independent parts: a note when an offline name is set, and the unreachable message with
// its button when the host holds an unreachable name. Either can appear without the other.
void AccountScreen::render_offline_choice()
{
    AccountHost &host = *root.account_host;
    if (!root.account->offline_name.isEmpty())
        root.side->addWidget(root.paragraph(
            root.t(QStringLiteral("Çevrimdışı oynuyorsun: %1. Sunucuya ulaşılınca giriş yap; "
                                  "ilerlemen hesabına gönderilir."),
                   QStringLiteral("Estás jugando sin conexión como %1. Inicia sesión cuando se "
                                  "pueda contactar con el servidor y tu progreso pasará a tu "
                                  "cuenta."))
                .arg(root.account->offline_name),
            16, Theme::MUTED));
    if (host.unreachable_name.isEmpty())
        return;
    // Said so that nobody takes it for a wrong password.
    status->setText(
        root.t(QStringLiteral("Sunucuya şu an ulaşılamıyor. Bilgilerin kontrol edilemedi; bu bir "
                              "şifre hatası değil."),
               QStringLiteral("Ahora no se puede contactar con el servidor. No se han podido "
                              "comprobar tus datos; no es un error de contraseña.")));
    // The name is read from the host when the button is pressed, not copied when it is drawn.
    root.side->addWidget(root.button(
        root.t(QStringLiteral("Çevrimdışı oyna"), QStringLiteral("Jugar sin conexión")),
        [this] {
            if (root.account_host)
                root.account_host->play_offline(root.account_host->unreachable_name);
        },
        true));
}

void AccountScreen::render_signed_in()
{
    AccountClient *account = root.account;
    const QString name = account->user.value(u"username").toString();
    // The label may be shortened to fit, so the tooltip carries the full name.
    QLabel *who = root.label(ScreenKit::elided(name, 22, 460), 22);
    ScreenKit::plain_tooltip(who, name);
    root.side->addWidget(who);
    root.side->addWidget(root.label(root.t(QStringLiteral("Sunucudaki puanın: %1"),
                                           QStringLiteral("Tu puntuación en el servidor: %1"))
                                        .arg(account->score)));
    root.side->addWidget(root.button(
        root.t(QStringLiteral("Kaldığım yerden devam et / Mahalle seç"),
               QStringLiteral("Continuar / Elegir barrio")),
        [this] { root.account_host->open_lobby(); }, true));
    QPushButton *out =
        root.button(root.t(QStringLiteral("Hesaptan çık"), QStringLiteral("Cerrar sesión")),
                    [this] { sign_out(); });
    // A render during a running sign-out must not offer the button again as if nothing were
    // pending.
    out->setEnabled(!signing_out);
    root.side->addWidget(out);
    root.side->addWidget(root.button(root.t(QStringLiteral("İspanyolca → Türkçe sıralaması"),
                                            QStringLiteral("Clasificación Español → Turco")),
                                     [this] { show_leaderboard(false); }));
    root.side->addWidget(
        root.button(root.t(QStringLiteral("Genel sıralama · Tüm dil çiftleri"),
                           QStringLiteral("Clasificación general · Todos los idiomas")),
                    [this] { show_leaderboard(true); }));
}

// Reads the form, lets the account host authenticate, then restores the form. Does nothing while
// another sign-in waits, without a form or client, or when already signed in.
QCoro::Task<> AccountScreen::sign_in()
{
    if (signing_in || !username_field || !password_field || !root.account ||
        root.account->signed_in())
        co_return;
    // Set before the first suspension, so a second Enter during the wait returns at the guard
    // above; disabling the button alone would not stop the fields' Enter.
    signing_in = true;
    if (sign_in_button)
        sign_in_button->setEnabled(false);
    if (status)
        status->setText(root.t(QStringLiteral("Hesabın ve ilerlemen yükleniyor…"),
                               QStringLiteral("Cargando tu cuenta y tu progreso…")));
    // Both texts are copied before the wait, because a render meanwhile can replace the fields.
    // Only the name is trimmed: spaces can be part of a password.
    const QString username = username_field->text().trimmed();
    const QString password = password_field->text();
    QPointer<AccountScreen> self(this);
    const QJsonObject result = co_await root.account_host->authenticate(username, password);
    // The screen may be destroyed during the wait, so no member can be touched before this test.
    if (!self)
        co_return;
    signing_in = false;
    // Clears the password after success and failure alike. After a render in between, the pointers
    // here name the new form's widgets.
    if (password_field)
        password_field->clear();
    if (sign_in_button)
        sign_in_button->setEnabled(true);
    // An unreachable service is left out because this text asks the player to check their details;
    // render_offline_choice() has its own message for that case.
    if (!result.value(u"ok").toBool() && status && !AccountHost::unreachable(result))
        status->setText(root.t(
            QStringLiteral("Giriş yapılamadı. Bilgilerini ve bağlantını kontrol et."),
            QStringLiteral("No se ha podido iniciar sesión. Comprueba tus datos y la conexión.")));
}

// Leaves the social service first, then signs the account out, and tells the host last. The flag
// stays set across both waits, so a second press does nothing.
QCoro::Task<> AccountScreen::sign_out()
{
    if (signing_out)
        co_return;
    signing_out = true;
    QPointer<AccountScreen> self(this);
    // `root` is a plain reference and cannot show that the window is gone; this pointer can, and
    // it is tested after each wait.
    QPointer<MainV2> host(&root);
    if (root.social)
        co_await root.social->leave();
    if (!self || !host)
        co_return;
    // Unset first: the client's sign-out is then not taken for a session the service ended.
    root.account_host->profile_save = nullptr;
    // The client signs out locally at once; the service's answer only has a short deadline.
    if (root.account)
        co_await root.account->logout();
    if (!self || !host)
        co_return;
    // Cleared before the host is told, so a render that follows does not draw a disabled sign-out
    // button.
    signing_out = false;
    root.account_host->signed_out();
}

QCoro::Task<> AccountScreen::show_leaderboard(bool all_pairs)
{
    if (!root.account)
        co_return;
    // If `shown` is 3 at the request and the tab is rendered again, it becomes 4 and the answer is
    // dropped. Two requests without a render between them both pass, and their lists are added one
    // after the other.
    const int asked = shown;
    QPointer<AccountScreen> self(this);
    const QJsonObject answer = co_await root.account->leaderboard(all_pairs);
    if (!self || root.active_tab != Tab::ACCOUNT || asked != shown || !root.side)
        co_return;
    // A failed request only notifies; the panel keeps what it already shows.
    if (!answer.value(u"ok").toBool()) {
        root.notify(root.t(QStringLiteral("Sıralama şu an alınamadı."),
                           QStringLiteral("No se ha podido cargar la clasificación.")));
        co_return;
    }
    // Before the panel's closing stretch, so the rows follow the buttons; each leaderboard under
    // its own heading and the names of its columns.
    const int at = std::max(0, root.side->count() - 1);
    // Offset of the next insertion. With 8 items in the panel `at` is 7: the heading goes to 7,
    // the column names to 8, the first row to 9, and the former last item stays last.
    int added = 0;
    QLabel *heading =
        root.label(all_pairs ? root.t(QStringLiteral("Genel sıralama · Tüm dil çiftleri"),
                                      QStringLiteral("Clasificación general · Todos los idiomas"))
                             : root.t(QStringLiteral("İspanyolca → Türkçe sıralaması"),
                                      QStringLiteral("Clasificación Español → Turco")),
                   19);
    heading->setObjectName(QStringLiteral("leaderboard_heading"));
    root.side->insertWidget(at + added++, heading);
    QLabel *columns =
        root.label(root.t(QStringLiteral("Sıra · Oyuncu · Puan · Gezilen mahalleler"),
                          QStringLiteral("Puesto · Jugador · Puntos · Barrios visitados")),
                   15, Theme::MUTED);
    columns->setObjectName(QStringLiteral("leaderboard_columns"));
    root.side->insertWidget(at + added++, columns);
    // A missing or empty "rows" gives no iterations, leaving the heading and column names alone.
    for (const QJsonValue &value : answer.value(u"rows").toArray()) {
        const QJsonObject row = value.toObject();
        // JSON numbers are read as doubles and cut to whole numbers; a missing count becomes 0. In
        // Spanish, 1 gives "1 barrio", while 0 and 2 give "0 barrios" and "2 barrios"; the Turkish
        // word does not change.
        const qint64 visited = qint64(row.value(u"neighbourhoods_visited").toDouble(0));
        // One pass over the pattern: a name holding "%1" stays as it is.
        const QString text =
            QStringLiteral("%1. %2 · %3 · %4 %5")
                .arg(QString::number(qint64(row.value(u"rank").toDouble())),
                     ScreenKit::elided(row.value(u"username").toString(), 16, 300),
                     QString::number(qint64(row.value(u"score").toDouble())),
                     QString::number(visited),
                     root.t(QStringLiteral("mahalle"),
                            visited == 1 ? QStringLiteral("barrio") : QStringLiteral("barrios")));
        QLabel *line = root.label(text, 16);
        line->setObjectName(QStringLiteral("leaderboard_row"));
        ScreenKit::plain_tooltip(line, row.value(u"username").toString());
        root.side->insertWidget(at + added++, line);
    }
}

// Without an account client the account values fall back to false, 0 or an empty string, so the
// keys are present either way.
void AccountScreen::add_state(QJsonObject &state) const
{
    AccountClient *account = root.account;
    state.insert(QStringLiteral("signed_in"), account && account->signed_in());
    state.insert(QStringLiteral("login_required"), root.account_host->login_required);
    state.insert(QStringLiteral("pending"), account ? account->queue.size() : 0);
    state.insert(QStringLiteral("server_score"), account ? double(account->score) : 0.0);
    state.insert(QStringLiteral("username"),
                 account ? account->user.value(u"username").toString() : QString());
}
