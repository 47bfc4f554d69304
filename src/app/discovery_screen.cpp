// The discovery quests: the quest list tab, the walk to a quest and the quest screen over a venue.
#include "main_v2.h"

#include "content/content.h"
#include "content/discovery.h"
#include "profile/profile.h"
#include "town/town_v2.h"
#include "voice/speech.h"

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


void MainV2::render_discovery() {}
