/*
 * Moves the player between chapters in two ways, by bus and through the garden gate, and draws the
 * tab that offers the bus. Both ways check that the trip is allowed, call depart() to raise
 * chapter_travelling and lock the town, prefetch the target chapter, and end in
 * session().change_chapter() run through Loop::after_paint. They differ in when the progress is
 * saved: the bus changes the chapter first and ignores the answer, while the gate waits for a
 * confirmed save before its cover appears. Each coroutine keeps a QPointer to the screen and
 * checks it after its wait, since the screen may be gone by then.
 */
#include "travel_screen.h"

#include "account_host.h"
#include "age_gate.h"
#include "avatar_choice.h"
#include "content/chapters.h"
#include "content/content.h"
#include "main_v2.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/bus_journey.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bus_journey_item.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Above every control and bubble of the interface.
constexpr qreal JOURNEY_Z = 1000;
// Higher than JOURNEY_Z, so the gate's cover would lie even over a journey picture.
constexpr qreal GATE_COVER_Z = 1100;

// Both fade times are in the unit of the frame delta, seconds. A frame that ends 0.1 into the fade
// in gives the cover an opacity of 0.1 / 0.4 = 0.25.
constexpr double GATE_FADE_IN = 0.4;
constexpr double GATE_FADE_OUT = 0.45;
constexpr QPointF GARDEN_GATE_RETURN{170,
                                     490}; // beside the woodland gate of the garden's prerequisite

// The chapter reached through the garden gate, or null when the course has none.
const Chapter *garden()
{
    // The first chapter with the gate flag wins, so a second one could not be entered through
    // enter_garden_gate().
    for (const Chapter &c : Chapters::all())
        if (c.gate)
            return &c;
    return nullptr;
}

// The dark cover of the gate crossing. It takes every press while it is shown, so nothing
// behind it is pressed during the fades.
class GateCover : public QGraphicsObject {
public:
    explicit GateCover(QString caption)
        : caption(std::move(caption))
    {
        setAcceptedMouseButtons(Qt::AllButtons);
    }

    // Presses and painting are both bound to this rectangle, so it has to span the whole interface
    // for the cover to block everything behind it.
    QRectF boundingRect() const override { return {0, 0, 1600, 900}; }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->fillRect(boundingRect(), QColor(0x17, 0x27, 0x1d));
        p->setFont(UiFont::font(28));
        p->setPen(QColor(0xf4, 0xee, 0xdf));
        p->drawText(QRectF(510, 430, 1000, 60), Qt::AlignLeft | Qt::AlignTop, caption);
    }

protected:
    // The base handler ignores a press on an item that is neither movable nor selectable, and the
    // scene would then offer it to the item below. Accepting it ends it here.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { event->accept(); }

private:
    QString caption;
};

} // namespace

TravelScreen::TravelScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList TravelScreen::tabs() const
{
    return {Tab::DESTINATIONS};
}

QString TravelScreen::district_description(int chapter) const
{
    // A number that no chapter has gives an empty text instead of a failure.
    const Chapter *c = Chapters::find(chapter);
    return c ? root.t(c->description_tr, c->description_es) : QString();
}

void TravelScreen::render(const QString &)
{
    QVBoxLayout *side = root.side;
    if (!side)
        return;
    root.heading(root.t(QStringLiteral("Otobüsle mahalleler arası yolculuk"),
                        QStringLiteral("Viajes en autobús entre barrios")));
    // Away from an outdoor venue the tab holds just the heading and this hint.
    // start_chapter_trip() makes the same check again, so the two conditions have to stay alike.
    if (!Content::outdoor(root.current_venue)) {
        side->addWidget(
            root.paragraph(root.t(QStringLiteral("Yolculuk için durak görevlisine git."),
                                  QStringLiteral("Visita al personal de la parada para viajar.")),
                           20));
        return;
    }
    // The lock state is brought up to date before player.unlocked() is read for the districts
    // below.
    session().refresh_unlocks();

    const Profile &player = profile();
    // Each district gets its name and description, then one of three endings: a locked one shows
    // what is still to do, an open one elsewhere shows the bus button, and the current one shows a
    // plain label.
    for (int n : Chapters::bus_districts()) {
        side->addWidget(root.label(QString::number(Content::shown_number(n)) +
                                       QStringLiteral(" · ") + Content::name_for(n),
                                   23));
        side->addWidget(root.paragraph(district_description(n), 18));
        if (!player.unlocked(n)) {
            // What opens district n is the work in its prerequisite, so the text and the checklist
            // below name that chapter and not n itself.
            const int before = Chapters::row(n).prerequisite;
            const QString place = Content::name_for(before);
            side->addWidget(root.paragraph(
                root.t(QStringLiteral("Önce şu mahallenin dört normal görevini tamamla: %1. "
                                      "Kelime, keşif ve botanik park görevleri zorunlu değildir."),
                       QStringLiteral(
                           "Completa primero las cuatro misiones normales de %1. Las palabras, los "
                           "descubrimientos y el jardín botánico son opcionales."))
                    .arg(place),
                18));
            // One line for each venue of the prerequisite, ticked when its id is among the
            // completed ones, so the player sees which of them are left.
            for (const QString &id : Content::chapter_ids(before)) {
                const QString mark =
                    player.completed.contains(id) ? QStringLiteral("✓ ") : QStringLiteral("○ ");
                side->addWidget(
                    root.label(mark + place + QStringLiteral(" · ") + Content::venue_name(id), 17));
            }
        } else if (n != Content::chapter) {
            // The button is pressed long after this loop has ended, so n is captured by value. The
            // press goes through all the checks of start_chapter_trip() again, as the state may
            // have changed since the tab was drawn.
            side->addWidget(root.button(
                Content::name_for(n) + root.t(QStringLiteral(" · Otobüse bin →"),
                                              QStringLiteral(" · Subir al autobús →")),
                [this, n] { start_chapter_trip(n); }, true));
        } else {
            side->addWidget(
                root.label(root.t(QStringLiteral("Şu an buradasın"), QStringLiteral("Estás aquí")),
                           17, Theme::MUTED));
        }
    }
    // Where progress is kept: in the account when signed in, else in this device's save.
    const bool in_account = root.account && root.account->signed_in();
    side->addWidget(root.paragraph(
        in_account
            ? root.t(QStringLiteral("İlerlemen hesabına kaydedilir. Aynı bölüm ve mahalle "
                                    "numarasını seçen oyuncular tüm cihazlarda buluşabilir."),
                     QStringLiteral("Tu progreso se guarda en tu cuenta. Los jugadores de "
                                    "cualquier dispositivo pueden encontrarse en el mismo "
                                    "capítulo y número de barrio."))
            : root.t(QStringLiteral("İlerlemen bu cihaza kaydedilir."),
                     QStringLiteral("Tu progreso se guarda en este dispositivo.")),
        17, Theme::MUTED));
}

QString TravelScreen::venue_finished_notice(const QList<int> &open_before) const
{
    const Chapter &here = Chapters::row(Content::chapter);
    // Stays empty for a chapter without a bus stop, which later selects the text about going back
    // through the gate.
    const QString stop = here.bus_stop.isEmpty() ? QString() : Content::venue_name(here.bus_stop);
    QStringList parts;
    for (int n : profile().unlocked_chapters()) {
        // Only chapters missing from open_before are news. With 1 and 2 open before and 1, 2 and 3
        // open now, just 3 is announced.
        if (open_before.contains(n))
            continue;
        // Gate chapters are appended and bus districts prepended, so the bus sentence comes first
        // whatever order the numbers arrive in. The two-argument arg() fills %1 and %2 in one
        // pass, so a percent sign in the first name cannot disturb the second.
        if (Chapters::row(n).gate)
            parts << root.t(
                QStringLiteral("%1 de açıldı: soldaki bahçe kapısından gir.")
                    .arg(Content::name_for(n)),
                QStringLiteral(
                    "También se ha abierto %1: entra por la puerta del jardín, a la izquierda.")
                    .arg(Content::name_for(n)));
        else
            parts.prepend(
                root.t(QStringLiteral(
                           "Mahalle tamamlandı! %1 açıldı: %2 görevlisiyle konuş ve otobüse bin.")
                           .arg(Content::name_for(n), stop),
                       QStringLiteral("¡Barrio completado! Se ha abierto %1: habla con el personal "
                                      "de %2 y sube al autobús.")
                           .arg(Content::name_for(n), stop)));
    }
    // News of an opened chapter outranks the messages below, which are reached only when nothing
    // new has opened.
    if (!parts.isEmpty())
        return parts.join(u' ');
    if (!Content::chapter_completed(profile().completed, Content::chapter))
        return root.t(QStringLiteral("Görev tamamlandı! Yeni bir dükkânı keşfet."),
                      QStringLiteral("¡Misión completada! Explora otra tienda."));
    if (stop.isEmpty())
        return root.t(
            QStringLiteral("Bu bölümün dört görevi tamamlandı! Kapıdan geri dönebilirsin."),
            QStringLiteral("¡Has completado las cuatro misiones! Puedes volver por la puerta."));
    return root.t(QStringLiteral("Mahallenin dört görevi tamamlandı! Başka bir mahalleye gitmek "
                                 "için %1 görevlisiyle konuş.")
                      .arg(stop),
                  QStringLiteral("¡Has completado las cuatro misiones del barrio! Habla con el "
                                 "personal de %1 para viajar a otro barrio.")
                      .arg(stop));
}

void TravelScreen::depart()
{
    // Raised before the calls below, so whatever they set off already sees holds() return true.
    chapter_travelling = true;
    if (root.voice)
        root.voice->stop();
    // Nobody of the old district's room follows the player on the way.
    if (root.social && root.social->joined)
        root.social->leave();
    // Used without a null check: both callers return early when there is no town, and a new caller
    // must do the same.
    TownV2 *town = root.town;
    if (!town->online_players().isEmpty())
        town->set_online_players({});
    // Route and destination go together, so that no half-finished walk is left over to continue in
    // the new chapter.
    town->route.clear();
    town->destination.clear();
    town->locked = true;
}

void TravelScreen::start_chapter_trip(int target)
{
    // A trip already under way is refused here too, so a second press cannot start a second
    // journey over the first.
    if (chapter_travelling || root.avatar_choice->holds() || root.age_gate->holds() || !root.town)
        return;
    if (!Content::outdoor(root.current_venue) || root.active_tab != Tab::DESTINATIONS)
        return;
    session().refresh_unlocks();
    // Tested after the refresh above. The target must be served by the bus, be open and differ
    // from the current chapter; otherwise nothing has been changed yet and the press has no
    // effect.
    if (!Chapters::bus_districts().contains(target) || !profile().unlocked(target) ||
        target == Content::chapter)
        return;

    depart();
    journey = new BusJourney(this);
    // Destination and language are set before start(), so the journey has both from its first
    // moment.
    journey->destination = target;
    journey->language = profile().language;
    journey->start(root.town->art);
    // Asked for at departure, which gives the new chapter's material the length of the ride to
    // load.
    root.town->prefetch_chapter(target);
    // The new district is set up once the journey's last frame is shown, so no frame waits.
    connect(journey, &BusJourney::arrived, this, [this](int chapter) {
        Loop::after_paint(this, [this, chapter] { finish_chapter_trip(chapter); });
    });
    if (root.loop())
        connect(root.loop(), &Loop::frame, journey, &BusJourney::process);
    auto *item = new BusJourneyItem(journey);
    item->setZValue(JOURNEY_Z);
    // The picture goes with its journey, whoever ends it.
    connect(journey, &QObject::destroyed, item, [item] { delete item; });
    root.stage_view()->stage_scene()->addItem(item);
    journey_picture = item;
}

QCoro::Task<> TravelScreen::finish_chapter_trip(int target)
{
    // This runs a paint later than the arrival, and leave_chapter() may have cleared the flag in
    // between. The trip then counts as abandoned and the chapter stays as it is.
    if (!chapter_travelling || !root.town)
        co_return;
    // Deleting the picture first also removes the connection to the journey's destroyed signal,
    // because the picture is its context. The later end of the journey therefore does not delete
    // it twice.
    delete journey_picture.data();
    // Released later: this runs inside the journey's own signal.
    if (journey) {
        journey->disconnect(this);
        if (root.loop())
            root.loop()->disconnect(journey);
        journey->deleteLater();
    }
    // deleteLater() leaves the object alive until the event loop runs again, so the pointer would
    // still look like a running journey if it were not cleared by hand.
    journey = nullptr;

    session().change_chapter(target);
    if (root.account_host->profile_save) {
        // The service is told the new chapter like at the gate, but the bus does not wait for
        // its consent: whatever the answer, the new district stands. After the answer the lobby
        // offers the new chapter's rooms.
        QPointer<TravelScreen> self(this);
        QJsonObject body;
        body.insert(QLatin1String("chapter"), target);
        co_await root.account_host->profile_save(body);
        if (!self)
            co_return;
        // Reached on a refused save as well, as the answer is not read. Without a profile_save
        // this block is skipped and the notice below follows at once.
        root.show_tab(Tab::LOBBY);
    }
    root.notify(root.t(QStringLiteral("Yeni durak: "), QStringLiteral("Nueva parada: ")) +
                Content::name_for(target));
}

void TravelScreen::enter_garden_gate()
{
    if (chapter_travelling || root.avatar_choice->holds() || root.age_gate->holds() ||
        root.account_host->login_required || !root.town)
        return;
    const Chapter *park = garden();
    const int from = Content::chapter;
    // The gate works from its two sides only: the garden and the chapter before it. Anywhere else
    // the arrival does nothing.
    if (!park || (from != park->prerequisite && from != park->number))
        return;
    session().refresh_unlocks();
    // The lock is tested on the way in only, so a player inside the garden is not held there by
    // it.
    if (from == park->prerequisite && !profile().unlocked(park->number)) {
        root.notify(
            root.t(QStringLiteral("Bahçe kapısı kapalı. Önce üç mahalledeki tüm normal görevleri "
                                  "tamamla. Kelime ve keşif görevleri zorunlu değil."),
                   QStringLiteral(
                       "La puerta del jardín está cerrada. Completa primero las misiones normales "
                       "de los tres barrios. Las palabras y los descubrimientos son opcionales.")));
        return;
    }
    // With a prerequisite of 3 and a garden of 4, coming from 3 leads to 4 and coming from 4 leads
    // back to 3.
    const int target = from == park->prerequisite ? park->number : park->prerequisite;

    depart();
    root.town->peer_motion.clear();
    root.town->prefetch_chapter(target);
    cross_garden_gate(target);
}

QCoro::Task<> TravelScreen::cross_garden_gate(int target)
{
    QPointer<TravelScreen> self(this);
    if (root.account_host->profile_save) {
        // A named body: GCC 12 cannot keep a braced list's array alive across co_await.
        QJsonObject body;
        body.insert(QLatin1String("chapter"), target);
        const QJsonObject answer = co_await root.account_host->profile_save(body);
        if (!self)
            co_return;
        // An answer without an "ok" field counts as a refusal, since a missing value reads as
        // false. The chapter has not changed at this point, so dropping the flag and the lock is
        // enough to let the player go on.
        if (!answer.value(QLatin1String("ok")).toBool()) {
            chapter_travelling = false;
            // The town is unlocked only if its tab is the one showing; under another tab it stays
            // locked.
            if (root.town)
                root.town->locked = root.active_tab != Tab::TOWN;
            root.notify(root.t(
                QStringLiteral("Kapı geçişi doğrulanamadı. Bağlantını kontrol edip yeniden dene."),
                QStringLiteral("No se ha podido verificar el paso por la puerta. Comprueba la "
                               "conexión y vuelve a intentarlo.")));
            co_return;
        }
    }
    // Checked again because the interface may have been taken down during the wait. The flag has
    // to fall here too, or holds() would stay true with no fade left to clear it.
    if (!root.town || !root.stage_view()) {
        chapter_travelling = false;
        co_return;
    }

    auto *cover = new GateCover(root.t(QStringLiteral("Bahçe kapısından geçiliyor…"),
                                       QStringLiteral("Cruzando la puerta del jardín…")));
    cover->setOpacity(0.0);
    cover->setZValue(GATE_COVER_Z);
    root.stage_view()->stage_scene()->addItem(cover);
    gate_cover = cover;
    // The fade state is reset in full for each crossing, as gate_frame() carries it over from
    // frame to frame.
    gate_target = target;
    gate_fade = 0.0;
    gate_fading_out = false;
    // The cover is the connection's context, so deleting it at the end of the fade out also ends
    // the frame calls.
    if (root.loop())
        connect(root.loop(), &Loop::frame, cover, [this](double delta) { gate_frame(delta); });
}

void TravelScreen::gate_frame(double delta)
{
    if (!gate_cover)
        return;
    gate_fade += delta;
    // Frame times summed in floating point fall a hair short of the whole; that is the end too.
    constexpr double SLACK = 1e-9;
    const bool into_garden = Chapters::row(gate_target).gate;
    if (!gate_fading_out) {
        gate_cover->setOpacity(std::min(1.0, gate_fade / GATE_FADE_IN));
        // A sum of 0.39 waits for another frame, while 0.3999999999 is within SLACK of 0.4 and
        // goes on.
        if (gate_fade < GATE_FADE_IN - SLACK)
            return;
        // Behind the full cover: the new chapter. Back from the garden, the player stands at
        // the gate instead of the district's arrival point.
        // The change runs once this fully covered frame is shown, so no frame waits for it.
        Loop::after_paint(this, [this, target = gate_target, into_garden] {
            // The town is looked up again because this runs after the frame that posted it.
            if (!root.town)
                return;
            session().change_chapter(target);
            // Must follow change_chapter(), whose own arrival point would otherwise replace this
            // position.
            if (!into_garden)
                root.town->player = GARDEN_GATE_RETURN;
            root.town->facing = QPointF(1, 0);
        });
        chapter_travelling = false;
        gate_fading_out = true;
        // The fade out counts from zero on its own time. At 0.09 seconds the cover's opacity is 1
        // - 0.09 / 0.45 = 0.8.
        gate_fade = 0.0;
        return;
    }
    gate_cover->setOpacity(1.0 - std::min(1.0, gate_fade / GATE_FADE_OUT));
    if (gate_fade < GATE_FADE_OUT - SLACK)
        return;
    // Last: this runs in a call whose context is the cover.
    root.notify(into_garden
                    ? root.t(QStringLiteral(
                                 "Botanik bahçesi: rehber, sera, gölet ve piknik alanını keşfet."),
                             QStringLiteral("Jardín botánico: explora la guía, el invernadero, el "
                                            "estanque y la zona de pícnic."))
                    : root.t(QStringLiteral("Bahçe kapısından Çamlık’a döndün."),
                             QStringLiteral("Has vuelto a Çamlık por la puerta del jardín.")));
    // The QPointer turns null by itself, which is what the check at the top of this method relies
    // on.
    delete gate_cover.data();
}

void TravelScreen::add_state(QJsonObject &state) const
{
    state.insert(QStringLiteral("chapter_travelling"), chapter_travelling);
}
