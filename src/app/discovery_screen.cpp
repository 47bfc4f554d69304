// The discovery quests: the quest list tab, the walk to a quest and the quest screen over a venue.
#include "main_v2.h"

#include "content/content.h"
#include "content/discovery.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "voice/speech.h"
#include "widgets/bubble.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void MainV2::render_quests()
{
    if (!profile || !side)
        return;
    heading(t(QStringLiteral("★ Keşif görevleri · Ekstra puan"), QStringLiteral("★ Misiones de descubrimiento · Puntos extra")));
    for (const QString &id : Discovery::ids()) {
        if (Discovery::quest_chapter(id) != Content::chapter)
            continue;
        const bool finished = Discovery::state(*profile, id) == Discovery::FINISHED;
        side->addWidget(label((finished ? QStringLiteral("✓ ") : QStringLiteral("★ ")) + Discovery::title(id, language())
                              + QStringLiteral(" · +%1").arg(Discovery::points(id))));
        if (finished)
            continue;
        const QString caption = Discovery::state(*profile, id) == Discovery::OFFERED
                                    ? t(QStringLiteral("Yeni görev: görevliyle tanış →"), QStringLiteral("Nueva misión: visita al bot →"))
                                    : t(QStringLiteral("Göreve devam et →"), QStringLiteral("Continuar misión →"));
        side->addWidget(button(caption, [this, id] { walk_discovery(id); }));
    }

    heading(t(QStringLiteral("Mahalle pasaportun"), QStringLiteral("Tu pasaporte del barrio")));
    side->addWidget(paragraph(t(QStringLiteral("Çalışma turu: %1. Tamamlanmış sorular puansız tekrar edilir."),
                                QStringLiteral("Ronda de práctica: %1. Puedes repetir las preguntas completadas sin ganar puntos."))
                                  .arg(profile->round_number)));
    side->addWidget(button(t(QStringLiteral("Yeni çalışma turu · Puanlarımı koru"), QStringLiteral("Nueva ronda de práctica · Conservar mis puntos")),
                           [this] { start_practice_round(); }));
    for (const Venue *v : Content::venues()) {
        const bool done = profile->completed.contains(v->id);
        QLabel *name = label((done ? QStringLiteral("✓  ") : QStringLiteral("○  ")) + v->name);
        name->setTextFormat(Qt::PlainText); // keeps the two spaces after the mark
        side->addWidget(name);
        side->addWidget(paragraph(v->task(language())));
        const QString id = v->id;
        const QPoint door = v->door;
        side->addWidget(button(t(QStringLiteral("Yürü ve konuş →"), QStringLiteral("Caminar y hablar →")), [this, id, door] {
            if (!show_tab(QStringLiteral("quests")) || !town)
                return;
            town->walk_to(QPointF(door), id);
        }));
    }
    side->addWidget(paragraph(t(QStringLiteral("İlk denemede doğru cevap: +10 puan. Sonraki denemeler ve tekrarlar puan vermez."),
                                QStringLiteral("Correcto al primer intento: +10 puntos. Los siguientes intentos y los repasos no dan puntos.")),
                              15, Theme::MUTED));
}

void MainV2::walk_discovery(const QString &id)
{
    if (!profile || !town || town->trip_running() || choosing_avatar || !Discovery::has(id))
        return;
    const QString destination = Discovery::location(*profile, id);
    const Venue *venue = Content::venue(destination);
    if (!venue)
        return; // not a venue of the current chapter
    if (!show_tab(QStringLiteral("quests")))
        return;
    pending_discovery = id;
    if (!town->walk_to(QPointF(venue->door), destination)) {
        pending_discovery.clear();
        return;
    }
    if (town->route.isEmpty()) {
        pending_discovery.clear();
        open_discovery(id, destination);
    }
}

bool MainV2::consume_pending_discovery(const QString &venue)
{
    if (pending_discovery.isEmpty())
        return false;
    const QString id = std::exchange(pending_discovery, QString());
    if (!profile || !Discovery::has(id) || Discovery::location(*profile, id) != venue)
        return false;
    open_discovery(id, venue);
    return true;
}

QStringList MainV2::open_discoveries_at(const QString &venue) const
{
    QStringList result;
    if (!profile)
        return result;
    for (const QString &id : Discovery::ids())
        if (Discovery::state(*profile, id) != Discovery::FINISHED && Discovery::location(*profile, id) == venue)
            result << id;
    return result;
}

void MainV2::open_discovery(const QString &id, const QString &venue)
{
    if (!profile || !Discovery::has(id) || choosing_avatar || (town && town->trip_running()))
        return;
    if (voice)
        voice->stop();
    discovery_id = id;
    current_venue = venue;
    active_tab = QStringLiteral("discovery");
    render_side();
    if (voice) {
        const bool finished = Discovery::state(*profile, id) == Discovery::FINISHED;
        voice->play_lines({Discovery::clip(id, finished ? QStringLiteral("reply") : QStringLiteral("offer"))});
    }
}


namespace {

// Where the status panel sits so that it leaves the quest's objects or board in view.
QPointF status_position(const QString &id, int chapter)
{
    if (id == u"park" || id == u"museum_platform" || id == u"garden_meeting")
        return {24, 475};
    if (id.startsWith(u"hillcrest_"))
        return {24, 500};
    if (id.startsWith(u"sb_"))
        return id == u"sb_postcard" ? QPointF(820, 650) : QPointF(24, 500);
    if (id.startsWith(u"yk_"))
        return id == u"yk_owner" ? QPointF(24, 530) : QPointF(820, 650);
    return chapter >= 2 ? QPointF(850, 650) : QPointF(24, 650);
}

QString board_line(const QString &id, bool spanish)
{
    if (id == u"yk_owner")
        return spanish ? QStringLiteral("Comprueba los tres detalles: caja, cinta y etiqueta.")
                       : QStringLiteral("Üç ayrıntıyı birlikte kontrol et: kutu, kurdele ve etiket.");
    if (id.startsWith(u"sb_"))
        return spanish ? QStringLiteral("Combina las pistas y elige la opción adecuada.")
                       : QStringLiteral("Bilgileri birleştir ve uygun seçeneği bul.");
    if (id.startsWith(u"hillcrest_"))
        return spanish ? QStringLiteral("Compara los horarios del panel y elige una hora adecuada.")
                       : QStringLiteral("Panodaki saatleri karşılaştır ve uygun zamanı seç.");
    if (id.startsWith(u"harbour_"))
        return spanish ? QStringLiteral("Lee el panel y elige según la pista.")
                       : QStringLiteral("Panodaki seçenekleri oku ve ipucuna göre seç.");
    if (id == u"garden_meeting")
        return spanish ? QStringLiteral("Panel de encuentros · Relaciona el lugar y la hora.")
                       : QStringLiteral("Buluşma panosu · Yer ve saati eşleştir.");
    return spanish ? QStringLiteral("Panel de salidas · Lee la hora y el andén juntos.")
                   : QStringLiteral("Kalkış panosu · Saat ve peronu birlikte oku.");
}

const QString FRAME_STYLE = QStringLiteral(
    "QPushButton { background: rgba(255, 209, 89, 13); border: 2px solid #e8bc62; border-radius: 4px; }"
    "QPushButton:hover, QPushButton:pressed { background: rgba(255, 209, 89, 59); }");

} // namespace

void MainV2::render_discovery()
{
    if (!profile || !view || !Discovery::has(discovery_id))
        return;
    discovery_buttons.clear();
    const QString id = discovery_id;
    const QJsonObject quest = Discovery::task(id);
    const int state = Discovery::state(*profile, id);
    const bool finished = state == Discovery::FINISHED;
    const bool garden = Content::chapter == 4;
    const bool outdoor = Content::outdoor(current_venue);

    // The keeper's bubble with the request or the closing line.
    QPointF at = garden ? garden_bubble_positions(current_venue)[0] : outdoor ? QPointF(1090, 150) : QPointF(1050, 135);
    const qreal width = garden ? 520 : outdoor ? 480 : 500;
    const QString speaker = quest.value(finished ? u"reply_speaker" : u"source").toString();
    const QPointF head = town ? town->npc_head(current_venue) : QPointF(800, 300);
    BubbleParts npc = make_bubble(view->stage_scene(), at, width, head);
    placed << npc.proxy;
    npc_bubble = npc.bubble;
    npc.bubble->set_show_tail(speaker == current_venue);
    npc.box->addWidget(label(QStringLiteral("★ ") + Discovery::title(id, language()), 20, QColor(0x5d, 0x6b, 0x58)));
    npc.box->addWidget(paragraph(quest.value(finished ? u"reply" : u"offer").toString(), garden ? 21 : 23));
    QLabel *meaning = paragraph(quest.value(finished ? u"reply_tr" : u"tr").toString(), 18, QColor(0x6e, 0x77, 0x5f));
    meaning->setVisible(false);
    npc.box->addWidget(meaning);
    QPushButton *show_meaning = button(t(QStringLiteral("Türkçesi"), QStringLiteral("Significado en español")), [meaning] {
        meaning->setVisible(!meaning->isVisible());
    });
    npc.box->addWidget(row({show_meaning, listen_button(Discovery::clip(id, finished ? QStringLiteral("reply") : QStringLiteral("offer")))}));
    npc.box->addWidget(label(t(QStringLiteral("Keşif ödülü: +%1 puan"), QStringLiteral("Recompensa del descubrimiento: +%1 puntos"))
                                 .arg(Discovery::points(id)), 15, Theme::MUTED));
    if (garden)
        npc.bubble->limit_height(340);

    QPushButton *back = button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Volver al barrio")),
                               [this] { show_tab(QStringLiteral("quests")); });
    discovery_layer << fixed(back, Content::chapter == 8 ? QPointF(350, 115) : QPointF(24, 115), {230, 45}, 30);

    // The status panel: the line and the next action.
    QFrame *panel_frame = dark_panel();
    auto *column = new QVBoxLayout(panel_frame);
    column->setContentsMargins(15, 12, 15, 12);
    column->setSpacing(8);
    discovery_feedback = paragraph({}, 17, QColor(0xf3, 0xe9, 0xd2));
    discovery_feedback->setMinimumWidth(480);
    column->addWidget(discovery_feedback);
    const auto add_action = [this, column](const QString &key, const QString &text, std::function<void()> action) {
        QPushButton *b = button(text, std::move(action), true);
        // Buttons do not wrap: a caption too long for the panel is broken at its middle space.
        QString caption = text;
        if (!caption.contains(u'\n') && b->fontMetrics().horizontalAdvance(caption) > 440) {
            qsizetype cut = caption.lastIndexOf(u' ', caption.size() / 2);
            if (cut < 0)
                cut = caption.indexOf(u' ', caption.size() / 2);
            if (cut > 0)
                caption[cut] = u'\n';
            b->setText(caption);
        }
        b->setMinimumHeight(caption.contains(u'\n') ? 58 : 44);
        column->addWidget(b);
        discovery_buttons.insert(key, b);
        return b;
    };

    const QString source = quest.value(u"source").toString();
    const QString target = quest.value(u"target").toString();
    const bool spanish = language() == u"es";
    if (finished) {
        discovery_feedback->setText(t(QStringLiteral("✓ Keşif tamamlandı. Ödül bir kez kazanılır."),
                                      QStringLiteral("✓ Descubrimiento completado. Cada recompensa se obtiene una sola vez.")));
        QPushButton *more = button(t(QStringLiteral("Diğer keşif görevleri →"), QStringLiteral("Más descubrimientos →")),
                                   [this] { show_tab(QStringLiteral("tasks")); });
        column->addWidget(more);
        discovery_buttons.insert(QStringLiteral("more"), more);
    } else if (state == Discovery::OFFERED) {
        discovery_feedback->setText(t(QStringLiteral("Yeni bir mahalle görevi!"), QStringLiteral("¡Una nueva misión en el barrio!")));
        add_action(QStringLiteral("accept"), t(QStringLiteral("Yes, I can help. · Görevi kabul et"), QStringLiteral("Sí, puedo ayudar. · Aceptar misión")),
                   [this] { accept_discovery(); });
    } else if (state == Discovery::CARRIED && Discovery::delivery(*profile, id)) {
        discovery_feedback->setText(t(QStringLiteral("İstenen nesne çantanda. Görevi verene geri götür."),
                                      QStringLiteral("El objeto solicitado está en tu bolsa. Devuélveselo a quien te lo pidió.")));
        if (current_venue == source)
            add_action(QStringLiteral("deliver"), t(QStringLiteral("İstenenleri teslim et"), QStringLiteral("Entrega los objetos solicitados")),
                       [this, id] { finish_discovery(id); });
        else
            add_action(QStringLiteral("walk"), t(QStringLiteral("Görevi verene götür →"), QStringLiteral("Volver con quien te dio la misión →")),
                       [this, id] { walk_discovery(id); });
    } else if (current_venue != target) {
        discovery_feedback->setText(t(QStringLiteral("Görev kabul edildi. Şimdi diğer durağa git."),
                                      QStringLiteral("Misión aceptada. Visita ahora la siguiente parada.")));
        add_action(QStringLiteral("walk"), t(QStringLiteral("Hedefe yürü →"), QStringLiteral("Caminar hasta el destino →")),
                   [this, id] { walk_discovery(id); });
    } else if (id == DiscoveryTables::route_quest()) {
        discovery_feedback->setText(t(QStringLiteral("Tavsiyeyi hatırla. Hangi hat parka gidiyor?"),
                                      QStringLiteral("Recuerda la recomendación. ¿Qué ruta va al parque?")));
        for (const BusRoute &r : DiscoveryTables::routes())
            add_action(r.id, r.name + u'\n' + r.clue, [this, rid = r.id] { inspect_discovery(rid); });
    } else if (DiscoveryTables::has_board(id)) {
        discovery_feedback->setText(board_line(id, spanish));
        const QJsonObject board = quest.value(u"board").toObject();
        for (const QString &entry : DiscoveryTables::board_entries(id))
            add_action(entry, board.value(entry).toString(), [this, entry] { inspect_discovery(entry); });
    } else {
        discovery_feedback->setText(t(QStringLiteral("Vitrindeki / raftaki nesnelere tıkla. Altın çerçeveler incelenebilir alanları gösterir."),
                                      QStringLiteral("Haz clic en los objetos del escaparate o de las estanterías. Los contornos dorados señalan los objetos que puedes examinar.")));
        for (const DiscoveryObject &object : DiscoveryTables::objects_for(current_venue)) {
            auto *frame = new QPushButton;
            frame->setCursor(Qt::PointingHandCursor);
            frame->setToolTip(t(QStringLiteral("İncele"), QStringLiteral("Examinar")));
            frame->setStyleSheet(FRAME_STYLE);
            frame->setFixedSize(object.rect.size());
            frame->setAccessibleName(object.id);
            const QString oid = object.id;
            connect(frame, &QPushButton::clicked, this, [this, oid] { inspect_discovery(oid); });
            discovery_layer << fixed(frame, QPointF(object.rect.topLeft()), QSizeF(object.rect.size()), 20);
            discovery_buttons.insert(oid, frame);
        }
    }
    panel_frame->setFixedWidth(510);
    panel_frame->adjustSize();
    discovery_layer << fixed(panel_frame, status_position(id, Discovery::quest_chapter(id)), panel_frame->sizeHint(), 30);
    refresh_listen_buttons();
}

void MainV2::clear_discovery_layer()
{
    const auto all = std::exchange(discovery_layer, {});
    for (const QPointer<QGraphicsProxyWidget> &proxy : all)
        remove(proxy);
    discovery_buttons.clear();
    discovery_feedback = nullptr;
}

void MainV2::accept_discovery()
{
    if (!profile || !profile->accept_discovery(discovery_id))
        return;
    send_event(QStringLiteral("quest_event"), {{QStringLiteral("quest"), discovery_id}, {QStringLiteral("event"), QStringLiteral("accept")}});
    persist();
    render_side();
    if (voice)
        voice->play_lines({Discovery::answer(QStringLiteral("accept"), profile->avatar)});
}

void MainV2::inspect_discovery(const QString &object_id)
{
    const QString id = discovery_id;
    if (!profile || !Discovery::has(id) || active_tab != u"discovery")
        return;
    const int state = Discovery::state(*profile, id);
    if (current_venue != Discovery::task(id).value(u"target").toString() || (state != 1 && state != 2))
        return;
    if (!Discovery::right_choice(id, object_id)) {
        if (discovery_feedback) {
            discovery_feedback->setStyleSheet(QStringLiteral("color: #ff6b6b; background: transparent;"));
            discovery_feedback->setText(t(QStringLiteral("Bu başka bir seçenek. Türkçe ipucundaki nesneyi / rotayı ara; tekrar deneyebilirsin."),
                                          QStringLiteral("Esa es otra opción. Encuentra el objeto o la ruta de la pista en turco; puedes volver a intentarlo.")));
        }
        return;
    }
    if (state != Discovery::ACCEPTED)
        return; // already picked up or on its trip
    send_event(QStringLiteral("quest_event"), {{QStringLiteral("quest"), id}, {QStringLiteral("event"), QStringLiteral("inspect")},
                                               {QStringLiteral("object"), object_id}});
    if (id == DiscoveryTables::route_quest() && Discovery::quest_kind(id).isEmpty()) {
        profile->discovery[id] = Discovery::CARRIED;
        persist();
        discovery_trip = true;
        show_tab(QStringLiteral("quests"));
        if (town)
            town->start_trip();
        if (voice)
            voice->play_lines({Discovery::answer(id, profile->avatar)});
        notify(t(QStringLiteral("12 numaralı park hattını buldun! Ödül yolculuk bitince verilecek."),
                 QStringLiteral("¡Has encontrado la ruta 12 al parque! La recompensa se entrega después del viaje.")));
        return;
    }
    if (Discovery::delivery(*profile, id)) {
        profile->discovery[id] = Discovery::CARRIED;
        persist();
        render_side();
        return;
    }
    finish_discovery(id);
}

void MainV2::finish_discovery(const QString &id)
{
    if (!profile || active_tab != u"discovery" || id != discovery_id || !Discovery::has(id))
        return;
    const bool delivery = Discovery::delivery(*profile, id);
    if (delivery && current_venue != Discovery::task(id).value(u"source").toString())
        return;
    if (!profile->finish_discovery(id))
        return;
    if (delivery)
        send_event(QStringLiteral("quest_event"), {{QStringLiteral("quest"), id}, {QStringLiteral("event"), QStringLiteral("deliver")}});
    persist();
    refresh_stats();
    render_side();
    if (voice)
        voice->play_lines({Discovery::answer(id, profile->avatar), Discovery::clip(id, QStringLiteral("reply"))});
    notify(t(QStringLiteral("Keşif tamamlandı! +%1 puan"), QStringLiteral("¡Descubrimiento completado! +%1 puntos")).arg(Discovery::points(id)));
}

void MainV2::finish_discovery_trip()
{
    discovery_trip = false;
    const QString park = DiscoveryTables::route_quest();
    if (!profile || !profile->finish_discovery(park))
        return;
    send_event(QStringLiteral("quest_event"), {{QStringLiteral("quest"), park}, {QStringLiteral("event"), QStringLiteral("arrive")}});
    persist();
    refresh_stats();
    show_tab(QStringLiteral("quests"));
    if (voice)
        voice->play_lines({Discovery::clip(park, QStringLiteral("reply"))});
    notify(t(QStringLiteral("Park rotası tamamlandı! +20 keşif puanı."), QStringLiteral("¡Ruta al parque completada! +20 puntos de descubrimiento.")));
}
