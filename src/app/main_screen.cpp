/*
 * Builds and refreshes the frame around the town: the cards, score line, menu, notice line and
 * side panel. A tab change runs through show_tab, which may refuse it, then stops the voice, asks
 * the session to retry its save and lets render_side clear the old panel and hand the drawing to
 * the screen registered for the tab. The loop's frame signal drives process, which runs down the
 * notice, retries a failed save and counts the score up. Widgets live only until the next rebuild,
 * so code outside a rebuild tests its guarded pointers, while the texts are derived again from the
 * session, the account and the active tab.
 */
#include "main_screen.h"

#include "content/content.h"
#include "content/word_game.h"
#include "online/account_client.h"
#include "platform/features.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "screen.h"
#include "session/game_session.h"
#include "town/town_v2.h"
#include "voice/speech.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

Main::Main(Stage *stage, Loop *loop, QObject *parent)
    : ScreenKit(stage, parent)
    , frames(loop)
{
    // A null loop is accepted: process then runs only when it is called directly. The connection
    // goes through the virtual method, so the loop reaches an override such as MainV2's.
    if (frames)
        connect(frames, &Loop::frame, this, &Main::process);
}

Main::~Main()
{
    // Runs in the destructor body, while the session and the guarded pointers still exist.
    // MainV2's destructor has called it once already, so it must bear a second call.
    clear_controls();
}

QString Main::language() const
{
    // Until start() has created the session there is no profile to ask, and the texts come out in
    // Turkish.
    return session ? session->profile().language : QStringLiteral("tr");
}

QString Main::save_warning() const
{
    return t(
        QStringLiteral("Kayıt yazılamadı. İlerlemen bu oturumda korunuyor."),
        QStringLiteral("No se ha podido guardar. Tu progreso se conserva durante esta sesión."));
}

void Main::notify(const QString &text)
{
    // While a failed save is not yet made good, every notice carries the warning, so that a
    // success notice never hides it.
    QString message = text;
    const QString warning = save_warning();
    // The contains test keeps the warning from being joined twice: the save_failed handler passes
    // in the running notice, which may already end with it, or the warning itself.
    if (session && session->save_pending() && !message.contains(warning))
        message += QStringLiteral("  ·  ") + warning;
    // Text and time are kept even when there is no label yet, so a notice given before build_ui
    // appears once the frame is built, if it still has time left.
    toast_message = message;
    toast_time = TOAST_SECONDS;
    if (toast)
        toast->setText(message);
}

void Main::end_notice(const QString &message)
{
    // Only the notice that still shows this exact text is ended; a newer one keeps its remaining
    // time.
    if (toast_time > 0.0 && toast_message == message)
        toast_time = 0.0;
}

QString Main::toast_text() const
{
    // While the label exists the result can also be the idle hint. Without it, only a notice with
    // time left counts.
    if (toast)
        return toast->text();
    return toast_time > 0.0 ? toast_message : QString();
}

QString Main::idle_hint() const
{
    // What the keys do on the screen shown: walking only in the plain town.
    if (active_tab == Tab::CONVERSATION)
        return t(QStringLiteral("1–3: cevabı seç   ·   Enter: devam et   ·   Esc: mahalleye dön"),
                 QStringLiteral("1–3: elige tu respuesta · Enter: continuar · Esc: volver al "
                                "barrio"));
    if (active_tab == Tab::STREET_CHAT)
        return t(QStringLiteral("1: cevap ver   ·   Enter: devam et   ·   Esc: mahalleye dön"),
                 QStringLiteral("1: responder · Enter: continuar · Esc: volver al barrio"));
    if (active_tab == Tab::DISCOVERY)
        return t(QStringLiteral("Bir nesneye tıkla: incele   ·   Esc: mahalleye dön"),
                 QStringLiteral("Haz clic en un objeto para examinarlo · Esc: volver al barrio"));
    // The tabs with hints of their own have returned above; what remains, apart from the town,
    // shares this one.
    if (active_tab != Tab::TOWN)
        return t(QStringLiteral("Esc: mahalleye dön   ·   F11: tam ekran"),
                 QStringLiteral("Esc: volver al barrio · F11: pantalla completa"));
    return t(
        QStringLiteral(
            "Yere tıkla: yürü   ·   WASD / oklar: hareket   ·   E: konuş   ·   F11: tam ekran"),
        QStringLiteral("Clic en el suelo: caminar · WASD / flechas: moverse · E: hablar · F11: "
                       "pantalla completa"));
}

QPushButton *Main::listen_button(const QString &path, const QString &title)
{
    const QString caption =
        title.isEmpty() ? t(QStringLiteral("Dinle"), QStringLiteral("Escuchar")) : title;
    // The voice is looked up at the press, not when the button is made, so a button built without
    // a voice does nothing until there is one.
    QPushButton *b = button(caption, [this, path] {
        if (voice)
            voice->replay(path);
    });
    // The caption is stored without its mark, because each refresh writes mark plus caption;
    // reading the button's own text back would pile up the marks.
    listen_buttons.append({b, path, caption});
    refresh_listen_buttons();
    return b;
}

void Main::refresh_listen_buttons()
{
    for (const ListenButton &entry : std::as_const(listen_buttons)) {
        // A button deleted with its panel leaves a null entry here until the list is next emptied.
        if (!entry.button)
            continue;
        // No voice counts as not heard. MainV2 connects this refresh to Speech::line_started, so
        // the marks can change while the panel stays as it is.
        const bool heard = voice && voice->play_count(entry.path) > 0;
        entry.button->setText((heard ? QStringLiteral("↻ ") : QStringLiteral("▶ ")) + entry.title);
    }
}

void Main::add_screen(Screen *screen)
{
    registered << screen;
}

Screen *Main::screen_for(const QString &tab) const
{
    // The first match wins: if two screens listed the same tab, the order of the add_screen calls
    // would decide.
    for (Screen *screen : registered)
        if (screen->tabs().contains(tab))
            return screen;
    return nullptr;
}

QString Main::chapter_text() const
{
    const int n = Content::chapter;
    // A shown number of 0 is replaced by a word, so that line ends in PARK or JARDÍN; a shown
    // number of 3 would end it in 3.
    const QString number = Content::shown_number(n) == 0
                               ? t(QStringLiteral("PARK"), QStringLiteral("JARDÍN"))
                               : QString::number(Content::shown_number(n));
    const QLocale turkish(QLocale::Turkish);
    return t(QStringLiteral("TÜRKÇE · "), QStringLiteral("TURCO · ")) +
           turkish.toUpper(Content::name_for(n)) + QStringLiteral(" · ") + number;
}

void Main::show_chapter()
{
    // The chapter label stands for the whole frame. build_ui refreshes the score and the side
    // panel itself, hence the early return.
    if (!chapter_line) {
        build_ui();
        return;
    }
    chapter_line->setText(chapter_text());
    refresh_stats();
    render_side();
}

void Main::build_ui()
{
    // The old frame goes before anything new is placed. The listen list is emptied with it, since
    // its buttons belonged to that frame, and each screen is told through clear.
    clear_controls();
    listen_buttons.clear();
    for (Screen *screen : std::as_const(registered))
        screen->clear();

    QFrame *brand = dark_panel();
    auto *brand_box = new QVBoxLayout(brand);
    brand_box->setContentsMargins(18, 8, 18, 8);
    brand_box->setSpacing(0);
    brand_box->addWidget(label(QStringLiteral("Kolvey"), 27, Theme::ON_DARK));
    chapter_line = label(chapter_text(), 12, Theme::ON_DARK);
    brand_box->addWidget(chapter_line);
    fixed(brand, {24, 20}, {265, 79});

    QFrame *score = dark_panel();
    auto *score_box = new QHBoxLayout(score);
    score_box->setContentsMargins(18, 0, 18, 0);
    // Left empty here; refresh_stats fills it further down and hides the card around it when there
    // is nothing to show.
    stats = label({}, 16, Theme::ON_DARK);
    score_box->addWidget(stats);
    fixed(score, {315, 20}, {650, 48});

    auto *menu = new QWidget;
    menu->setAttribute(Qt::WA_TranslucentBackground);
    auto *menu_row = new QHBoxLayout(menu);
    menu_row->setContentsMargins(0, 0, 0, 0);
    menu_row->setSpacing(8);
    // The answer of show_tab is ignored in these buttons: a refused change returns before anything
    // is touched, so the current panel simply stays.
    menu_row->addWidget(button(t(QStringLiteral("Görevler"), QStringLiteral("Misiones")),
                               [this] { show_tab(Tab::TASKS); }));
    menu_row->addWidget(button(t(QStringLiteral("Kelimeler"), QStringLiteral("Palabras")),
                               [this] { show_tab(Tab::WORDS); }));
    menu_row->addWidget(button(t(QStringLiteral("Ayarlar"), QStringLiteral("Ajustes")),
                               [this] { show_tab(Tab::SETTINGS); }));
    // exit_game is empty in this class; MainV2 overrides it to stop the voice and emit
    // exit_requested.
    QPushButton *close = button(QStringLiteral("×"), [this] { exit_game(); });
    close->setFixedWidth(48);
    close->setFont(UiFont::font(22));
    menu_row->addWidget(close);
    fixed(menu, {1135, 20}, {440, 48});

    QFrame *toast_card = dark_panel();
    auto *toast_box = new QHBoxLayout(toast_card);
    toast_box->setContentsMargins(18, 0, 18, 0);
    toast = paragraph({}, 16, Theme::ON_DARK);
    toast_box->addWidget(toast);
    fixed(toast_card, {24, 838}, {1000, 42});

    // On a soft dark pill, so the line stays readable over light floors and the road alike.
    QLabel *version =
        label(Features::version_text() + QStringLiteral(" · ") +
                  t(QStringLiteral("Türkçe pratiği"), QStringLiteral("Práctica de turco")),
              14, Theme::ON_DARK);
    // The pill sits in a wider transparent holder and the stretch pushes it to the right, so its
    // dark background covers only the text, however long that is in either language, and not all
    // 370 pixels.
    auto *version_card = new QWidget;
    version_card->setAttribute(Qt::WA_TranslucentBackground);
    auto *version_row = new QHBoxLayout(version_card);
    version_row->setContentsMargins(0, 0, 0, 0);
    version_row->addStretch(1);
    version->setStyleSheet(QStringLiteral("color: %1; background-color: rgba(20, 28, 31, 0.55); "
                                          "border-radius: 11px; padding: 2px 10px;")
                               .arg(Theme::css(Theme::ON_DARK)));
    version_row->addWidget(version);
    fixed(version_card, {1210, 853}, {370, 25});

    // A running notice survives the rebuild with the rest of its time; the timer is not restarted.
    toast->setText(toast_time > 0.0 ? toast_message : idle_hint());
    refresh_stats();
    build_online_row();
    render_side();
}

void Main::build_online_row()
{
    // Without an enabled account client there is no row, and refresh_online_row finds no label to
    // write to.
    if (!account || !account->enabled)
        return;
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(button(t(QStringLiteral("Topluluk"), QStringLiteral("Comunidad")), [this] {
        // With no screen registered for the tab, show_tab would still open a panel, so the press
        // is dropped here instead.
        if (screen_for(QStringLiteral("social")))
            show_tab(QStringLiteral("social"));
    }));
    // The request bell goes here, between the community and the lobby buttons.
    box->addWidget(
        button(t(QStringLiteral("Mahalleye git"), QStringLiteral("Ir al barrio")), [this] {
            // The last condition is what opens the lobby. A player who is not signed in, a lobby
            // without a screen or a refused change leads to the account tab. While login_required
            // is set, MainV2 refuses the lobby but lets the account tab through.
            if (!account || !account->signed_in() || !screen_for(Tab::LOBBY) ||
                !show_tab(Tab::LOBBY))
                show_tab(Tab::ACCOUNT);
        }));
    box->addWidget(button(t(QStringLiteral("Hesabım"), QStringLiteral("Mi cuenta")),
                          [this] { show_tab(Tab::ACCOUNT); }));
    QFrame *badge = dark_panel();
    auto *badge_box = new QHBoxLayout(badge);
    badge_box->setContentsMargins(14, 0, 14, 0);
    online_state = label({}, 15, QColor(0xf9, 0xef, 0xd8));
    // The label shows a user name, so its text is taken literally; Qt's automatic format would
    // render a name that looks like HTML as markup.
    online_state->setTextFormat(Qt::PlainText);
    online_state->setObjectName(QStringLiteral("online_state"));
    badge_box->addWidget(online_state);
    box->addWidget(badge);
    box->addStretch(1);
    online_row = box;
    fixed(row, {315, 78}, {1050, 45});
    refresh_online_row();
}

QString Main::online_state_text() const
{
    if (!account || !account->enabled)
        return {};
    // An offline name goes ahead of the sign-in state. A name of 24 characters stays whole; one of
    // 25 becomes its first 23 and the ellipsis, 24 again.
    if (!account->offline_name.isEmpty())
        // The name as typed, of any length: cut so that the row keeps its width.
        return t(QStringLiteral("Çevrimdışı · %1"), QStringLiteral("Sin conexión · %1"))
            .arg(account->offline_name.size() > 24 ? account->offline_name.left(23) + u'…'
                                                   : account->offline_name);
    if (!account->signed_in())
        return t(QStringLiteral("Çevrimiçi · giriş yapılmadı"),
                 QStringLiteral("En línea · sin iniciar sesión"));
    // A long name ends in "…" inside the badge; the whole name shows on hover.
    QString text = QStringLiteral("● ") +
                   elided(account->user.value(u"username").toString(), 15, ONLINE_NAME_WIDTH);
    // Joined after the name was shortened, so a long name never swallows the count. Turkish keeps
    // one form for each number, while Spanish needs the singular for exactly 1: "1 pendiente" but
    // "3 pendientes".
    if (!account->queue.isEmpty())
        text += t(QStringLiteral(" · %1 gönderilmeyi bekliyor"),
                  account->queue.size() == 1 ? QStringLiteral(" · %1 pendiente de enviar")
                                             : QStringLiteral(" · %1 pendientes de enviar"))
                    .arg(account->queue.size());
    return text;
}

void Main::refresh_online_row()
{
    if (!online_state)
        return;
    online_state->setText(online_state_text());
    // Signed out, an empty text is passed so that the previous player's name does not linger as
    // the tooltip.
    plain_tooltip(online_state, account && account->signed_in()
                                    ? account->user.value(u"username").toString()
                                    : QString());
}

void Main::set_town_for_tab()
{
    if (!town)
        return;
    town->locked = active_tab != Tab::TOWN;
    // Both venue tabs set conversation_venue, but an outdoor venue leaves interior empty. On other
    // tabs both are emptied while current_venue keeps its value, so returning to a venue tab can
    // use it again.
    const bool venue_tab = active_tab == Tab::CONVERSATION || active_tab == Tab::DISCOVERY;
    town->conversation_venue = venue_tab ? current_venue : QString();
    town->interior = venue_tab && !Content::outdoor(current_venue) ? current_venue : QString();
}

void Main::render_side()
{
    // Emptied before the new screen draws, because listen_button appends to this list during the
    // drawing.
    listen_buttons.clear();
    for (Screen *screen : std::as_const(registered))
        screen->clear();
    // There is no proxy after a drawing that made no panel: the plain town, or a screen that draws
    // itself.
    if (panel_proxy)
        remove(panel_proxy);
    // Has to come before the early returns below, or the tabs without a panel would leave the town
    // locked or unlocked for the previous tab.
    set_town_for_tab();

    Screen *screen = screen_for(active_tab);
    // Such a screen gets no frame, no scroll area and no back button from here; it must bring its
    // own way out.
    if (screen && screen->draws_itself(active_tab)) {
        screen->render(active_tab);
        return;
    }
    // Tested after the self-drawing screens, so a screen of that kind could still claim the town
    // tab.
    if (active_tab == Tab::TOWN)
        return;

    QFrame *frame = dark_panel();
    frame->setObjectName(QStringLiteral("panel"));
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(8, 14, 8, 14);
    auto *scroll = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(14, 4, 14, 4);
    list->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Set before render is called, so that the screen adds its controls to this new column and not
    // to the one just removed.
    panel = frame;
    side = list;
    list->addWidget(
        button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
               [this] { show_tab(Tab::TOWN); }));
    // A tab without a screen still opens the panel, holding only the back button.
    if (screen)
        screen->render(active_tab);
    // Every text of the panel wraps inside its width: one long line (an avatar's description)
    // would widen the column past the panel and clip every control beside it.
    for (QLabel *text : content->findChildren<QLabel *>())
        text->setWordWrap(true);
    // Added after the screen has drawn, so that spare height gathers below the controls instead of
    // spreading them apart.
    list->addStretch(1);
    // Beside a player just met, the social panel stands on the screen half away from the pair.
    QPointF at(520, 120);
    if (active_tab == Tab::SOCIAL && town && town->approach.kind == u"peer" &&
        !town->approach.pending) {
        // The middle of the pair decides. Players at x 500 and 700 give 600, below 800, so the
        // panel starts at 1016; at 1000 and 1200 the middle is 1100 and it starts at 24. If the
        // other's position counts as gone, the panel keeps its usual 520.
        const QPointF other = town->approach.position();
        if (!ActorApproach::gone(other))
            at.setX((town->player.x() + other.x()) / 2.0 < 800.0 ? 1016.0 : 24.0);
    }
    // The frame is placed once it is complete. The proxy is kept because the next render_side
    // removes the panel through it.
    panel_proxy = fixed(frame, at, {560, 670}, 20);
}

bool Main::tab_refused(const QString &) const
{
    // The wanted tab plays no part here: one screen that holds blocks every change. MainV2 adds a
    // running trip and the required sign-in.
    for (Screen *screen : registered)
        if (screen->holds())
            return true;
    return false;
}

bool Main::show_tab(const QString &tab)
{
    if (tab_refused(tab))
        return false;
    // Called after the change is accepted but while active_tab still names the old tab, so an
    // override can compare the two.
    before_tab_change(tab);
    // A recording begun on the old tab must not go on playing over the new one.
    if (voice)
        voice->stop();
    if (session)
        session->retry_save();
    // Set before the drawing, since render_side and set_town_for_tab read it. Asking for the tab
    // already shown is no special case: it is drawn again.
    active_tab = tab;
    render_side();
    return true;
}

QString Main::stats_text() const
{
    const int venues = session ? Content::completed_count(session->profile().completed) : 0;
    const int mastered = session ? int(WordGame::mastered(session->profile()).size()) : 0;
    // Only exactly one learned word takes the Spanish singular. The score is rounded down, so a
    // count-up never runs ahead of itself: 12.9 points show as 12.
    return t(QStringLiteral("%1 / 4 sohbet   ·   %2 puan   ·   %3 öğrenilen kelime"),
             mastered == 1
                 ? QStringLiteral("%1 / 4 conversaciones · %2 puntos · %3 palabra aprendida")
                 : QStringLiteral("%1 / 4 conversaciones · %2 puntos · %3 palabras aprendidas"))
        .arg(venues)
        .arg(qint64(std::floor(displayed_points)))
        .arg(mastered);
}

void Main::refresh_stats()
{
    const double target = session ? double(session->profile().points()) : 0.0;
    // A negative value means that no score has been shown yet. The total is then taken over at
    // once, without a count-up; MainV2 sets -1 again when the profile is replaced.
    if (displayed_points < 0.0)
        displayed_points = target;
    score_elapsed = -1.0;
    // A rise counts up from the value on screen, even in the middle of an earlier count: with 40
    // shown and a new total of 100 it runs from 40 to 100. An equal or lower total is shown
    // immediately.
    if (target > displayed_points) {
        score_from = displayed_points;
        score_to = target;
        score_elapsed = 0.0;
    } else {
        displayed_points = target;
    }
    if (stats) {
        // At the start of a count-up this still writes the old value; process moves it on from
        // there.
        const QString text = stats_text();
        stats->setText(text);
        // The bar's card goes with its line: no empty dark box above a sign-in form.
        if (QWidget *card = stats->parentWidget())
            card->setVisible(!text.isEmpty());
    }
}

void Main::process(double delta)
{
    if (toast_time > 0.0) {
        toast_time -= delta;
    }
    // A profile that could not be written is stored again every few seconds until it is.
    if (session && session->save_pending()) {
        save_retry_time += delta;
        // Frame times add up to 5 seconds between attempts. Once nothing is pending the counter
        // drops to 0, so a later failure waits the full time again.
        if (save_retry_time >= SAVE_RETRY_SECONDS) {
            save_retry_time = 0.0;
            session->retry_save();
        }
    } else {
        save_retry_time = 0.0;
    }
    if (toast_time <= 0.0 && toast) {
        const QString hint = idle_hint();
        // Reached on each frame without a notice, so the label is written only when the hint has
        // changed, for example after a tab change.
        if (toast->text() != hint)
            toast->setText(hint);
    }
    if (score_elapsed >= 0.0) {
        score_elapsed += delta;
        // Counting from 40 to 100, 0.425 of the 0.85 seconds give 0.5 and a value of 70. The cap
        // stops a long frame from overshooting the total, and reaching 1 ends the animation.
        const double progress = std::min(1.0, score_elapsed / SCORE_SECONDS);
        displayed_points = score_from + (score_to - score_from) * progress;
        if (progress >= 1.0)
            score_elapsed = -1.0;
        if (stats)
            stats->setText(stats_text());
    }
}

QJsonObject Main::qa_state() const
{
    QJsonObject state{{QStringLiteral("tab"), active_tab},
                      {QStringLiteral("toast"), toast_text()},
                      {QStringLiteral("stats"), stats ? stats->text() : QString()}};
    // Comes before the inserts below, so a screen that used one of their keys would have its value
    // replaced.
    for (Screen *screen : registered)
        screen->add_state(state);
    if (session) {
        const Profile &player = session->profile();
        // The session's real total, while "stats" above holds the text on screen, which may still
        // be counting up.
        state.insert(QStringLiteral("points"), double(player.points()));
        state.insert(QStringLiteral("completed"), QJsonArray::fromStringList(player.completed));
        state.insert(QStringLiteral("language"), player.language);
        state.insert(QStringLiteral("avatar"), player.avatar);
        state.insert(QStringLiteral("declared_age"), player.declared_age);
        QJsonArray unlocked;
        for (int n : player.unlocked_chapters())
            unlocked.append(n);
        state.insert(QStringLiteral("unlocked"), unlocked);
        state.insert(QStringLiteral("events"), session->events().size());
    }
    if (town) {
        state.insert(QStringLiteral("player"), QJsonArray{town->player.x(), town->player.y()});
        state.insert(QStringLiteral("locked"), town->locked);
        state.insert(QStringLiteral("interior"), town->interior);
    }
    state.insert(QStringLiteral("chapter"), Content::chapter);
    if (view) {
        const Stage::FrameCost cost = view->frame_cost();
        // Rounded to two decimals: 16.6667 becomes 1667 after scaling and 16.67 in the state.
        state.insert(QStringLiteral("frame_ms_mean"), std::round(cost.mean_ms * 100) / 100);
        state.insert(QStringLiteral("frame_ms_worst"), std::round(cost.worst_ms * 100) / 100);
    }
    return state;
}
