#pragma once

// A running root screen for screen tests: the real application resources and module pack, a
// temporary save folder, an offscreen stage, and time that moves only when the test steps it.

#include "app/account_host.h"
#include "app/age_gate.h"
#include "app/avatar_choice.h"
#include "app/conversation_screen.h"
#include "app/discovery_screen.h"
#include "app/main_v2.h"
#include "app/qa_probe.h"
#include "app/social_host.h"
#include "app/travel_screen.h"
#include "app/word_screen.h"
#include "content/content.h"
#include "platform/features.h"
#include "platform/gui/app_resources.h"
#include "platform/gui/stage.h"
#include "platform/loop.h"
#include "platform/paths.h"
#include "platform/save_writer.h"
#include "profile/profile.h"
#include "session/game_session.h"
#include "town/town_v2.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "widgets/bubble.h"

#include <memory>

// A button's caption as shown: "&&" in its text is one '&'.
inline QString caption_of(const QAbstractButton *b)
{
    return QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The first shown button on the stage whose caption contains `text` (or, with `exact`, is it).
inline QAbstractButton *button_with(Stage &stage, const QString &text, bool exact = false)
{
    for (QGraphicsItem *item : stage.stage_scene()->items()) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->isVisible() || !proxy->widget())
            continue;
        for (QAbstractButton *b : proxy->widget()->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(proxy->widget()) &&
                (exact ? caption_of(b) == text : caption_of(b).contains(text)))
                return b;
    }
    return nullptr;
}

struct RootFixture {
    QTemporaryDir dir;
    Stage stage;
    Loop loop; // never started: tests step time with `step`
    std::unique_ptr<MainV2> root;

    explicit RootFixture(bool pass_first_screen = true)
    {
        AppResources::mount();
        Paths::set_user_data_dir(dir.filePath(QStringLiteral("userdata")));
        Features::set_user_args(
            {QStringLiteral("--qa-dir=") + dir.filePath(QStringLiteral("save"))});
        Content::chapter = 1;
        stage.show();
        start();
        if (pass_first_screen)
            pass_gate_and_picker();
    }

    void start()
    {
        root = std::make_unique<MainV2>(&stage, &loop);
        root->start();
        settle();
    }

    // A new root screen on the same save folder, as a restart of the game would make.
    void restart(bool pass_first_screen = true)
    {
        root.reset();
        settle();
        start();
        if (pass_first_screen)
            pass_gate_and_picker();
    }

    // The offline start asks for the birth date and then an avatar; tests of other screens
    // pass both as a 30-year-old keeping the stored avatar.
    void pass_gate_and_picker()
    {
        QMetaObject::invokeMethod(root.get(), "submit_age", Q_ARG(int, 30));
        settle();
        if (root->avatar_choice->choosing_avatar)
            QMetaObject::invokeMethod(root.get(), "choose_avatar",
                                      Q_ARG(int, root->session->profile().avatar));
        settle();
    }

    // Runs the posted events (deferred layouts, queued shows) without moving game time.
    // Every save handed to the save writer is on disk, and its outcome has reached the session.
    static void saves_landed()
    {
        Files::SaveWriter::shared().finish();
        QCoreApplication::processEvents();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Moves game time by `seconds` in frames of 1/60 s.
    void step(double seconds)
    {
        const int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i)
            emit loop.frame(1.0 / 60.0);
        settle();
    }

    // The game state of the running root screen.
    GameSession &session() const { return *root->session; }
    Profile &profile() const { return root->session->profile(); }

    QStringList texts() const { return QaProbe::visible_texts(const_cast<Stage *>(&stage)); }
    bool shows(const QString &needle) const
    {
        for (const QString &t : texts())
            if (t.contains(needle))
                return true;
        return false;
    }
};
