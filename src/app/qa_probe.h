#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class MainV2;
class Stage;

// The automation driver of the QA build. It reads a script of steps (a JSON array, from the
// user argument "--qa-script=FILE"), runs one step after another on the live game and writes a
// report ("--qa-report=FILE", default qa-report.json in the --qa-dir= folder) with one entry per
// step. A failed step ends the run with exit code 3; "quit" ends it with its code.
//
// Steps: {"do": "press"|"release"|"click", "x", "y"}, {"do": "click_text", "text"} (a button),
// {"do": "key", "key": "Escape", "hold"},
// {"do": "key_release", "key"}, {"do": "type", "text"}, {"do": "wait_frames", "n"},
// {"do": "wait_seconds", "s"} (game time), {"do": "screenshot", "file"}, {"do": "dump", "file"},
// {"do": "expect", "tab"|"toast"|"text"|"no_text"|"state": {...}}, {"do": "wait_for", same keys
// as expect, "timeout"}, {"do": "call", "method", "args": [...]} (a Q_INVOKABLE of the root
// screen or of a target added with `add_target`), {"do": "quit", "code"}, and any action registered
// with `add_action`.
class QaProbe : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QString(const QJsonObject &step)>; // "" on success, else why

    QaProbe(Stage *stage, QObject *parent = nullptr);

    void set_host(MainV2 *host);
    void add_action(const QString &name, Action action);
    // Another object whose Q_INVOKABLE methods a "call" step reaches after the root screen's;
    // the targets are let go with the next `set_host`.
    void add_target(QObject *target);
    bool load(const QString &script_file, const QString &report_file);
    void start();
    // Runs one step at once (the actions registered by screens build on the built-in ones).
    QString run_step(const QJsonObject &step);

    // Every text shown by a visible control, in scene order.
    static QStringList visible_texts(Stage *stage);
    static QJsonObject state_of(MainV2 *host, Stage *stage);

private:
    void frame(double delta);
    QString expect(const QJsonObject &step) const;
    QString call(const QJsonObject &step);
    // Invokes `name` on `target` when it has such a method with that many parameters: false
    // when it has none, else `why` holds "" on success or the reason of the failure.
    static bool invoke(QObject *target, const QByteArray &name, const QJsonArray &args,
                       QString &why);
    void finish(int code);
    void write_report();

    QPointer<Stage> stage;
    QPointer<MainV2> host;
    QHash<QString, Action> actions;
    QList<QPointer<QObject>> targets;
    QJsonArray steps;
    QJsonArray results;
    QString report_path;
    QString base_dir;
    int next = 0;
    int wait_frames = 0;
    double wait_seconds = 0.0;
    double wait_for_left = -1.0;
    bool done = false;
};
