// Chapter travel: the destinations tab, the bus journey between districts and the garden gate.
#include "main_v2.h"

#include "content/content.h"
#include "platform/ui_font.h"
#include "profile/profile.h"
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
// Higher than the bus journey's picture as well, so the cover hides anything drawn at either
// level.
constexpr qreal GATE_COVER_Z = 1100;

// Both fades are measured against summed frame times, so they use the unit of the frame signal's
// delta.
constexpr double GATE_FADE_IN = 0.4;
constexpr double GATE_FADE_OUT = 0.45;
constexpr QPointF GARDEN_GATE_RETURN{170, 490}; // beside the woodland gate of chapter 3

// One district the bus serves. `prerequisite` is the chapter whose normal tasks open it, 0 for
// none; the two texts are its Turkish and Spanish descriptions.
struct District {
    int chapter;
    int prerequisite;
    const char16_t *tr;
    const char16_t *es;
};

// The rows give the order of the destinations tab and the chapters a bus trip accepts. Chapter 4,
// the garden, has no row because it is entered through the gate; chapter 5 therefore depends on 3.
const District DISTRICTS[] = {
    {1, 0, u"Manav, kafe, kuaför ve otobüs durağı. Selamlaşma, sayılar, sipariş vermek ve randevu almak.",
     u"Frutería, cafetería, peluquería y parada de autobús. Saludos, números, pedir algo y concertar una cita."},
    {2, 1, u"Fırın, kitabevi, çiçekçi ve tren istasyonu. Ekmek almak, kitap sormak, renkler ve tren saatleri.",
     u"Panadería, librería, floristería y estación de tren. Comprar pan, preguntar por un libro, los colores y los horarios de tren."},
    {3, 2, u"Müze, postane, bisikletçi ve bahçe durağı. Açılış saatleri, mektup göndermek ve yol tarifi.",
     u"Museo, oficina de correos, tienda de bicicletas y parada del jardín. Horarios de apertura, enviar una carta y pedir indicaciones."},
    {5, 3, u"Liman ofisi, lokanta, giyim mağazası ve liman durağı. Yemek siparişi, kıyafet denemek ve bilet sormak.",
     u"Oficina del puerto, restaurante, tienda de ropa y parada del puerto. Pedir la comida, probarse ropa y preguntar por los billetes."},
    {6, 5, u"Otel, kütüphane, tamirci ve tepe durağı. Oda ayırtmak, kitap ödünç almak ve bir arızayı anlatmak.",
     u"Hotel, biblioteca, taller de reparaciones y parada de la colina. Reservar una habitación, pedir un libro prestado y explicar una avería."},
    {7, 6, u"Sahaf, turizm danışma, tiyatro ve kıyı durağı. Eski kitaplar, şehir turu ve tiyatro bileti.",
     u"Librería de viejo, oficina de turismo, teatro y parada de la orilla. Libros antiguos, la visita por la ciudad y entradas de teatro."},
    {8, 7, u"Çikolatacı, terzi, antikacı ve çarşı durağı. Tatlı seçmek, pantolon kısalttırmak, pazarlık ve eve dönüş otobüsü.",
     u"Chocolatería, sastrería, tienda de antigüedades y parada del mercado. Elegir dulces, acortar un pantalón, regatear y el autobús de vuelta a casa."},
};

// Returns a pointer into the static table, or null for a chapter without a row such as 4, so
// callers test it.
const District *district(int chapter)
{
    for (const District &d : DISTRICTS)
        if (d.chapter == chapter)
            return &d;
    return nullptr;
}

// "garden_stop" reads "Garden Stop".
QString venue_title(const QString &id)
{
    // Empty parts are skipped, so each word has a first letter to raise: "garden__stop" also gives
    // "Garden Stop", where an empty word would be indexed out of range.
    QStringList words = id.split(u'_', Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(u' ');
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

    QRectF boundingRect() const override { return {0, 0, 1600, 900}; }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->fillRect(boundingRect(), QColor(0x17, 0x27, 0x1d));
        p->setFont(UiFont::font(28));
        p->setPen(QColor(0xf4, 0xee, 0xdf));
        p->drawText(QRectF(510, 430, 1000, 60), Qt::AlignLeft | Qt::AlignTop, caption);
    }

protected:
    // Qt's default handler ignores a press on an item that is neither movable nor selectable, and
    // the press would then go on to the item below; accepting it stops it here.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { event->accept(); }

private:
    QString caption;
};

} // namespace

QList<int> MainV2::bus_districts()
{
    QList<int> out;
    for (const District &d : DISTRICTS)
        out << d.chapter;
    return out;
}

int MainV2::prerequisite(int chapter)
{
    const District *d = district(chapter);
    // A chapter without a row gives 0 too, the same as chapter 1, so 0 does not tell whether the
    // bus goes there.
    return d ? d->prerequisite : 0;
}

QString MainV2::district_description(int chapter) const
{
    const District *d = district(chapter);
    return d ? t(QString::fromUtf16(d->tr), QString::fromUtf16(d->es)) : QString();
}

void MainV2::render_destinations()
{
    // Away from the outdoor stop only the hint is drawn. `start_chapter_trip` tests the venue
    // again, so a trip cannot begin indoors either.
    if (!side || !profile)
        return;
    heading(t(QStringLiteral("Otobüsle mahalleler arası yolculuk"), QStringLiteral("Viajes en autobús entre barrios")));
    if (!Content::outdoor(current_venue)) {
        side->addWidget(paragraph(t(QStringLiteral("Yolculuk için durak görevlisine git."),
                                    QStringLiteral("Visita al personal de la parada para viajar.")), 20));
        return;
    }
    // The list is compared before and after the unlock so that drawing the tab saves the profile
    // only when something was opened.
    const QList<int> opened = profile->unlocked_chapters();
    profile->unlock_chapter_two();
    if (profile->unlocked_chapters() != opened)
        persist();

    for (int n : bus_districts()) {
        side->addWidget(label(QString::number(Content::shown_number(n)) + QStringLiteral(" · ") + Content::name_for(n), 23));
        side->addWidget(paragraph(district_description(n), 18));
        // Each district shows one of three things: what is still missing, a button to travel
        // there, or a note that the player is already in it.
        if (!profile->unlocked(n)) {
            const int before = prerequisite(n);
            const QString place = Content::name_for(before);
            side->addWidget(paragraph(
                t(QStringLiteral("Önce %1 mahallesindeki dört normal görevi tamamla. Kelime, keşif ve botanik park görevleri zorunlu değildir."),
                  QStringLiteral("Completa primero las cuatro misiones normales de %1. Las palabras, los descubrimientos y el jardín botánico son opcionales."))
                    .arg(place),
                18));
            // Lists the tasks of the chapter that opens this one, not its own: while chapter 5 is
            // locked, the marks are those of chapter 3.
            for (const QString &id : Content::chapter_ids(before)) {
                const QString mark = profile->completed.contains(id) ? QStringLiteral("✓ ") : QStringLiteral("○ ");
                side->addWidget(label(mark + place + QStringLiteral(" · ") + venue_title(id), 17));
            }
        } else if (n != Content::chapter) {
            // The chapter is captured by value because the button is pressed long after the loop
            // has ended.
            side->addWidget(button(Content::name_for(n) + t(QStringLiteral(" · Otobüse bin →"), QStringLiteral(" · Subir al autobús →")),
                                   [this, n] { start_chapter_trip(n); }, true));
        } else {
            side->addWidget(label(t(QStringLiteral("Şu an buradasın"), QStringLiteral("Estás aquí")), 17, Theme::MUTED));
        }
    }
    side->addWidget(paragraph(
        t(QStringLiteral("İlerlemen hesabına kaydedilir. Aynı bölüm ve mahalle numarasını seçen oyuncular tüm cihazlarda buluşabilir."),
          QStringLiteral("Tu progreso se guarda en tu cuenta. Los jugadores de cualquier dispositivo pueden encontrarse en el mismo capítulo y número de barrio.")),
        17, Theme::MUTED));
}

void MainV2::start_chapter_trip(int target)
{
    if (chapter_travelling || choosing_avatar || age_required || !profile || !town || !view)
        return;
    // The tab and venue are tested at the press itself, since either may have changed after the
    // button was drawn.
    if (!Content::outdoor(current_venue) || active_tab != u"destinations")
        return;
    profile->unlock_chapter_two();
    if (!bus_districts().contains(target) || !profile->unlocked(target) || target == Content::chapter)
        return;

    // Raised before anything else happens: it turns away a second trip and the garden gate until
    // the arrival lowers it.
    chapter_travelling = true;
    if (voice)
        voice->stop();
    // Leaving the social room belongs here once the social client exists.
    if (!town->online_players().isEmpty())
        town->set_online_players({});
    town->route.clear();
    town->destination.clear();
    town->locked = true;

    // Destination and language are filled in before the start, so the ride has them from its first
    // frame.
    journey = new BusJourney(this);
    journey->destination = target;
    journey->language = profile->language;
    journey->start(town->art);
    // Requested at departure, so the ride's duration can be used for loading before
    // `configure_chapter` needs the district.
    town->prefetch_chapter(target);
    // The new district is set up once the journey's last frame is shown, so no frame waits.
    connect(journey, &BusJourney::arrived, this,
            [this](int chapter) { Loop::after_paint(this, [this, chapter] { finish_chapter_trip(chapter); }); });
    // The journey advances by frame signals and ends with `arrived`, which leads to
    // `finish_chapter_trip`.
    if (frames)
        connect(frames, &Loop::frame, journey, &BusJourney::process);
    auto *item = new BusJourneyItem(journey);
    item->setZValue(JOURNEY_Z);
    // The picture goes with its journey, whoever ends it.
    connect(journey, &QObject::destroyed, item, [item] { delete item; });
    view->stage_scene()->addItem(item);
    journey_picture = item;
}

void MainV2::finish_chapter_trip(int target)
{
    // A call without a trip under way changes nothing, so a repeated arrival cannot set up the
    // district twice.
    if (!chapter_travelling || !profile || !town)
        return;
    // Deleting the picture also ends its connection to the journey's `destroyed` signal, so the
    // journey's later deletion does not delete it again.
    delete journey_picture.data();
    // Released later: this runs inside the journey's own signal.
    if (journey) {
        // The journey lives until the event loop frees it. Cutting both connections keeps it from
        // receiving more frames or reporting another arrival meanwhile.
        journey->disconnect(this);
        if (frames)
            frames->disconnect(journey);
        journey->deleteLater();
    }
    journey = nullptr;

    // The chapter is changed before the town is configured and the player placed, and the profile
    // follows so that the save below stores the new district.
    Content::chapter = target;
    profile->chapter = target;
    town->configure_chapter();
    town->route.clear();
    town->destination.clear();
    town->player = Content::spawn_for(target);
    // Everything of the last visit is dropped with the district.
    current_venue.clear();
    pending_discovery.clear();
    discovery_trip = false;
    chapter_travelling = false;
    // The tab and the travelling flag are settled before the interface is rebuilt, so it is built
    // for the plain town.
    active_tab = QStringLiteral("quests");
    persist();
    build_ui();
    // Online, the chapter is confirmed to the service and the lobby opens here.
    notify(t(QStringLiteral("Yeni durak: "), QStringLiteral("Nueva parada: ")) + Content::name_for(target));
}

void MainV2::enter_garden_gate()
{
    if (chapter_travelling || choosing_avatar || age_required || login_required || !profile || !town)
        return;
    const int from = Content::chapter;
    // The gate joins chapters 3 and 4 and nothing else; a call from any other chapter is ignored.
    if (from != 3 && from != 4)
        return;
    const QList<int> opened = profile->unlocked_chapters();
    profile->unlock_chapter_two();
    if (profile->unlocked_chapters() != opened)
        persist();
    // Only the way into the garden needs the unlock. Going back from 4 to 3 is not tested, so a
    // player inside can leave.
    if (from == 3 && !profile->chapter4_unlocked) {
        notify(t(QStringLiteral("Bahçe kapısı kapalı. Önce üç mahalledeki tüm normal görevleri tamamla. Kelime ve keşif görevleri zorunlu değil."),
                 QStringLiteral("La puerta del jardín está cerrada. Completa primero las misiones normales de los tres barrios. Las palabras y los descubrimientos son opcionales.")));
        return;
    }
    const int target = from == 3 ? 4 : 3;

    // Raised before the crossing starts, because that may wait for an answer; a second press
    // during the wait returns at the top.
    chapter_travelling = true;
    if (voice)
        voice->stop();
    if (!town->online_players().isEmpty())
        town->set_online_players({});
    town->peer_motion.clear();
    town->route.clear();
    town->destination.clear();
    town->locked = true;
    town->prefetch_chapter(target);
    // The returned task is not awaited: a QCoro coroutine starts at once and carries on by itself
    // after this method returns.
    cross_garden_gate(target);
}

QCoro::Task<> MainV2::cross_garden_gate(int target)
{
    // The window may be destroyed while the save is awaited, so it is held by a guarded pointer
    // and tested before any member is touched.
    QPointer<MainV2> self(this);
    if (profile_save) {
        // A named body: GCC 12 cannot keep a braced list's array alive across co_await.
        QJsonObject body;
        body.insert(QLatin1String("chapter"), target);
        const QJsonObject answer = co_await profile_save(body);
        if (!self)
            co_return;
        // The chapter has not been changed yet, so a refusal just releases the trip. The town is
        // unlocked only if the plain town tab is active; with a panel open it stays locked.
        if (!answer.value(QLatin1String("ok")).toBool()) {
            chapter_travelling = false;
            if (town)
                town->locked = active_tab != u"quests";
            notify(t(QStringLiteral("Kapı geçişi doğrulanamadı. Bağlantını kontrol edip yeniden dene."),
                     QStringLiteral("No se ha podido verificar el paso por la puerta. Comprueba la conexión y vuelve a intentarlo.")));
            co_return;
        }
    }
    // Tested again because the wait above may have outlasted the profile, the town or the view.
    if (!profile || !town || !view) {
        chapter_travelling = false;
        co_return;
    }

    auto *cover = new GateCover(t(QStringLiteral("Bahçe kapısından geçiliyor…"), QStringLiteral("Cruzando la puerta del jardín…")));
    // Starts invisible; `gate_frame` raises the opacity from here. The target is kept in a member
    // for the frame calls that follow.
    cover->setOpacity(0.0);
    cover->setZValue(GATE_COVER_Z);
    view->stage_scene()->addItem(cover);
    gate_cover = cover;
    gate_target = target;
    gate_fade = 0.0;
    gate_fading_out = false;
    // The cover is the connection's context, so deleting it at the end of the fade also stops the
    // frame calls.
    if (frames)
        connect(frames, &Loop::frame, cover, [this](double delta) { gate_frame(delta); });
}

void MainV2::gate_frame(double delta)
{
    if (!gate_cover)
        return;
    // Runs in two phases, told apart by `gate_fading_out`: the cover darkens, the chapter is
    // swapped behind it, then it clears again.
    gate_fade += delta;
    // Frame times summed in floating point fall a hair short of the whole; that is the end too.
    constexpr double SLACK = 1e-9;
    if (!gate_fading_out) {
        // After 0.1 of the 0.4 the cover is a quarter opaque; the cap at 1 takes care of a last
        // frame that overshoots.
        gate_cover->setOpacity(std::min(1.0, gate_fade / GATE_FADE_IN));
        if (gate_fade < GATE_FADE_IN - SLACK)
            return;
        // Behind the full cover, once this frame is shown: the new chapter.
        Loop::after_paint(this, [this, target = gate_target] {
            // The swap is skipped without a profile or town, but the lines after it still run, so
            // the travelling flag is lowered in either case.
            if (profile && town) {
                Content::chapter = target;
                profile->chapter = target;
                town->configure_chapter();
                // Entering the garden uses its own start point; returning puts the player at (170,
                // 490) beside the gate instead of at chapter 3's usual start.
                town->player = target == 4 ? QPointF(Content::spawn_for(4)) : GARDEN_GATE_RETURN;
                town->facing = QPointF(1, 0);
            }
            current_venue.clear();
            pending_discovery.clear();
            discovery_trip = false;
            chapter_travelling = false;
            active_tab = QStringLiteral("quests");
            persist();
            build_ui();
        });
        // Switched at once, not inside the deferred swap, so the next frame cannot queue the swap
        // a second time. The time starts from 0 for the second phase.
        gate_fading_out = true;
        gate_fade = 0.0;
        return;
    }
    // The reverse of the first phase: 0.09 of 0.45 is a fifth, which leaves an opacity of 0.8.
    gate_cover->setOpacity(1.0 - std::min(1.0, gate_fade / GATE_FADE_OUT));
    if (gate_fade < GATE_FADE_OUT - SLACK)
        return;
    // Last: this runs in a call whose context is the cover.
    notify(gate_target == 4 ? t(QStringLiteral("Botanik bahçesi: rehber, sera, gölet ve piknik alanını keşfet."),
                                QStringLiteral("Jardín botánico: explora la guía, el invernadero, el estanque y la zona de pícnic."))
                            : t(QStringLiteral("Bahçe kapısından Çamlık’a döndün."), QStringLiteral("Has vuelto a Çamlık por la puerta del jardín.")));
    delete gate_cover.data();
}

void MainV2::qa_unlock_chapters(int last)
{
    if (!qa_mode || !profile)
        return;
    // Starts at 2 because chapter 1 needs no unlocking; a `last` of 1 opens nothing and one above
    // the number of chapters stops at the final chapter.
    for (int n = 2; n <= std::min(last, Content::CHAPTERS); ++n)
        profile->set_unlocked(n);
    persist();
    // An open destinations tab still shows the old locks, so it is drawn again.
    if (active_tab == u"destinations")
        render_side();
}
