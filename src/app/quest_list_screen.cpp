/*
 * Builds the tasks tab from nothing on each render, taking what is finished from the profile and
 * what exists from the content and discovery tables. Blocks are appended to the side panel as they
 * are made, so their order in the code is their order on screen. The class keeps no state between
 * renders: the buttons hold copies of the ids they need, and a click acts through the root screen,
 * the discovery screen or the town.
 */
#include "quest_list_screen.h"

#include "content/content.h"
#include "content/discovery.h"
#include "discovery_screen.h"
#include "main_v2.h"
#include "profile/profile.h"
#include "town/town_v2.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuestListScreen::QuestListScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList QuestListScreen::tabs() const
{
    return {Tab::TASKS};
}

void QuestListScreen::render(const QString &)
{
    // Without a side panel there is no layout to append to, so nothing is drawn.
    if (!root.side)
        return;
    const Profile &player = profile();
    root.heading(root.t(QStringLiteral("★ Keşif görevleri · Ekstra puan"),
                        QStringLiteral("★ Misiones de descubrimiento · Puntos extra")));
    for (const QString &id : Discovery::ids()) {
        if (Discovery::quest_chapter(id) != Content::chapter)
            continue;
        // A finished quest keeps its line with the mark, title and points, but the loop goes on
        // before a button is made for it.
        const bool finished = Discovery::state(player, id) == Discovery::FINISHED;
        root.side->addWidget(root.label((finished ? QStringLiteral("✓ ") : QStringLiteral("★ ")) +
                                        Discovery::title(id, root.language()) +
                                        QStringLiteral(" · +%1").arg(Discovery::points(id))));
        if (finished)
            continue;
        // Only an offered quest is announced as new; every other unfinished state reads as one to
        // continue. Both captions start the same walk.
        const QString caption =
            Discovery::state(player, id) == Discovery::OFFERED
                ? root.t(QStringLiteral("Yeni görev: görevliyle tanış →"),
                         QStringLiteral("Nueva misión: conoce a la persona encargada →"))
                : root.t(QStringLiteral("Göreve devam et →"), QStringLiteral("Continuar misión →"));
        // The id is captured by value because the click comes long after the loop's reference has
        // gone.
        root.side->addWidget(
            root.button(caption, [this, id] { root.discovery->walk_discovery(id); }));
    }

    root.heading(
        root.t(QStringLiteral("Mahalle pasaportun"), QStringLiteral("Tu pasaporte del barrio")));
    root.side->addWidget(root.paragraph(
        root.t(QStringLiteral("Çalışma turu: %1. Tamamlanmış sorular puansız tekrar edilir."),
               QStringLiteral("Ronda de práctica: %1. Puedes repetir las preguntas completadas sin "
                              "ganar puntos."))
            .arg(player.round_number)));
    root.side->addWidget(
        root.button(root.t(QStringLiteral("Yeni çalışma turu · Puanlarımı koru"),
                           QStringLiteral("Nueva ronda de práctica · Conservar mis puntos")),
                    [this] { root.start_practice_round(); }));
    for (const Venue *v : Content::venues()) {
        // The flag changes only the mark: a completed venue still gets its task and its walk
        // button, since its questions can be repeated.
        const bool done = player.completed.contains(v->id);
        QLabel *name = root.label((done ? QStringLiteral("✓  ") : QStringLiteral("○  ")) + v->name);
        name->setTextFormat(Qt::PlainText); // keeps the two spaces after the mark
        root.side->addWidget(name);
        root.side->addWidget(root.paragraph(v->task(root.language())));
        // The id and the door are copied for the click, so the handler does not depend on the
        // venue pointer.
        const QString id = v->id;
        const QPoint door = v->door;
        root.side->addWidget(root.button(
            root.t(QStringLiteral("Yürü ve konuş →"), QStringLiteral("Caminar y hablar →")),
            [this, id, door] {
                // The town tab has to be shown before the walk starts; if the change is refused,
                // the player stays put.
                if (!root.show_tab(Tab::TOWN) || !root.town)
                    return;
                root.town->walk_to(QPointF(door), id);
            }));
    }
    root.side->addWidget(root.paragraph(
        root.t(
            QStringLiteral(
                "İlk denemede doğru cevap: +10 puan. Sonraki denemeler ve tekrarlar puan vermez."),
            QStringLiteral("Correcto al primer intento: +10 puntos. Los siguientes intentos y los "
                           "repasos no dan puntos.")),
        15, Theme::MUTED));
}
