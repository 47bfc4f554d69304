#pragma once

#include <QObject>
#include <QPointer>

#include "main_v2.h"
#include <QStringList>

class Loop;
class QaProbe;
class Stage;

// Owns the window, the frame loop and the root screen, and replaces the root screen when it
// asks for a reload. `run` is the whole program behind main().
class Application : public QObject {
    Q_OBJECT
public:
    Application(bool qa_build, QObject *parent = nullptr);
    ~Application() override;

    static int run(int argc, char **argv, bool qa_build);

    void start();
    MainV2 *root() const { return screen; }
    Stage *stage() const { return window; }
    Loop *loop() const { return frames; }

private:
    void make_root();

    Stage *window = nullptr;
    Loop *frames = nullptr;
    QPointer<MainV2> screen;
    QaProbe *probe = nullptr;
    bool qa_build = false;
};
