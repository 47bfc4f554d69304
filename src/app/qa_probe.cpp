/*
 * Drives the running game from a JSON list of steps and records how they went. load fills the
 * list, set_host ties the probe to the loop's frame signal, and from then on frame takes steps
 * from the shared index next, running several in one frame until one has to wait. run_step carries
 * out a single step and answers with an empty string or a reason; registered actions and text
 * clicks call it again to build on simpler steps. Waiting is kept in counters that frame reduces,
 * so the game goes on running meanwhile. A failure, a quit step or the end of the list leads to
 * finish, which writes the report and asks the application to exit.
 */
#include "qa_probe.h"

#include "main_v2.h"
#include "platform/features.h"
#include "platform/gui/stage.h"
#include "platform/loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTextDocument>

#include <cstdio>

namespace {

// One key as it is sent: Qt's code, the native scan code, the modifiers, and the text it produces,
// empty for keys such as the arrows that produce none.
struct KeyInfo {
    Qt::Key key;
    quint32 scan;
    Qt::KeyboardModifiers modifiers;
    const char *text;
};

// Key names used by scripts, with their X11 scan codes (evdev + 8).
const QHash<QString, KeyInfo> &key_table()
{
    // Built once, at the first call. The keypad digits share Qt codes with the plain ones: "1" and
    // "KP1" are both Key_1 and differ in scan code, 10 against 87, and in the keypad modifier.
    static const QHash<QString, KeyInfo> table = {
        {QStringLiteral("W"), {Qt::Key_W, 25, Qt::NoModifier, "w"}},
        {QStringLiteral("A"), {Qt::Key_A, 38, Qt::NoModifier, "a"}},
        {QStringLiteral("S"), {Qt::Key_S, 39, Qt::NoModifier, "s"}},
        {QStringLiteral("D"), {Qt::Key_D, 40, Qt::NoModifier, "d"}},
        {QStringLiteral("E"), {Qt::Key_E, 26, Qt::NoModifier, "e"}},
        {QStringLiteral("V"), {Qt::Key_V, 55, Qt::NoModifier, "v"}},
        {QStringLiteral("M"), {Qt::Key_M, 58, Qt::NoModifier, "m"}},
        {QStringLiteral("P"), {Qt::Key_P, 33, Qt::NoModifier, "p"}},
        {QStringLiteral("O"), {Qt::Key_O, 32, Qt::NoModifier, "o"}},
        {QStringLiteral("T"), {Qt::Key_T, 28, Qt::NoModifier, "t"}},
        {QStringLiteral("R"), {Qt::Key_R, 27, Qt::NoModifier, "r"}},
        {QStringLiteral("1"), {Qt::Key_1, 10, Qt::NoModifier, "1"}},
        {QStringLiteral("2"), {Qt::Key_2, 11, Qt::NoModifier, "2"}},
        {QStringLiteral("3"), {Qt::Key_3, 12, Qt::NoModifier, "3"}},
        {QStringLiteral("KP1"), {Qt::Key_1, 87, Qt::KeypadModifier, "1"}},
        {QStringLiteral("KP2"), {Qt::Key_2, 88, Qt::KeypadModifier, "2"}},
        {QStringLiteral("KP3"), {Qt::Key_3, 89, Qt::KeypadModifier, "3"}},
        {QStringLiteral("Return"), {Qt::Key_Return, 36, Qt::NoModifier, "\r"}},
        {QStringLiteral("Enter"), {Qt::Key_Enter, 104, Qt::KeypadModifier, "\r"}},
        {QStringLiteral("Escape"), {Qt::Key_Escape, 9, Qt::NoModifier, "\x1b"}},
        {QStringLiteral("F11"), {Qt::Key_F11, 95, Qt::NoModifier, ""}},
        {QStringLiteral("Up"), {Qt::Key_Up, 111, Qt::NoModifier, ""}},
        {QStringLiteral("Down"), {Qt::Key_Down, 116, Qt::NoModifier, ""}},
        {QStringLiteral("Left"), {Qt::Key_Left, 113, Qt::NoModifier, ""}},
        {QStringLiteral("Right"), {Qt::Key_Right, 114, Qt::NoModifier, ""}},
        {QStringLiteral("Space"), {Qt::Key_Space, 65, Qt::NoModifier, " "}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, 23, Qt::NoModifier, "\t"}},
        {QStringLiteral("Backspace"), {Qt::Key_Backspace, 22, Qt::NoModifier, "\b"}},
    };
    return table;
}

// Gives the text as a player reads it, so that scripts need not know about markup or escapes.
// Other widget kinds give an empty string, which visible_texts leaves out.
QString text_of(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->textFormat() == Qt::PlainText)
            return l->text();
        // Rich text, and text whose format is detected automatically, passes through a document to
        // drop its tags: "<b>Hola</b>" reads "Hola".
        QTextDocument doc;
        doc.setHtml(l->text());
        return doc.toPlainText();
    }
    // Buttons write a literal ampersand as two, so "Talk && play" is read as "Talk & play".
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    // An empty field counts as showing its placeholder, so a script can match on that too.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    return {};
}

} // namespace

QaProbe::QaProbe(Stage *stage, QObject *parent)
    : QObject(parent)
    , stage(stage)
{
}

void QaProbe::set_host(MainV2 *h)
{
    host = h;
    // Targets belong to the former root screen, so they are dropped here and must be added again
    // afterwards. Registered actions stay.
    targets.clear();
    // The unique connection keeps frame from running twice per tick when the same host is set
    // again.
    if (host && host->loop())
        connect(host->loop(), &Loop::frame, this, &QaProbe::frame, Qt::UniqueConnection);
}

void QaProbe::add_action(const QString &name, Action action)
{
    // A second action of the same name replaces the first. Built-in step names are tested earlier
    // in run_step, so an action cannot override them.
    actions.insert(name, std::move(action));
}

void QaProbe::add_target(QObject *target)
{
    targets << target;
}

bool QaProbe::load(const QString &script_file, const QString &report_file)
{
    QFile file(script_file);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error leaves an empty document, which is no array either, so this one test covers
    // broken JSON and a wrong top level. The steps loaded before stay in place.
    if (!doc.isArray()) {
        std::fprintf(stderr, "qa: script %s is not a JSON array: %s\n", qPrintable(script_file),
                     qPrintable(error.errorString()));
        return false;
    }
    steps = doc.array();
    report_path = report_file;
    // Relative file names in steps are resolved against the report's folder: with a report in
    // /tmp/run, "shots/a.png" lands in /tmp/run/shots.
    base_dir = QFileInfo(report_file).absolutePath();
    return true;
}

void QaProbe::start()
{
    // Only rewinds the index; the steps themselves run from frame.
    next = 0;
}

QStringList QaProbe::visible_texts(Stage *stage)
{
    QStringList texts;
    if (!stage)
        return texts;
    // Ascending order goes from the bottom item to the top one, so the texts of a dialog lying
    // above the screen come after the screen's own.
    QList<QGraphicsItem *> items = stage->stage_scene()->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (!proxy || !proxy->isVisible() || !proxy->widget())
            continue;
        QList<QWidget *> widgets = proxy->widget()->findChildren<QWidget *>();
        // findChildren searches all levels below the widget but leaves out the widget itself,
        // which may be a label or button of its own.
        widgets.prepend(proxy->widget());
        for (QWidget *w : widgets) {
            // Visibility is judged relative to the proxy's widget, so a control inside a hidden
            // panel is left out even if it was not hidden itself.
            if (!w->isVisibleTo(proxy->widget()) && w != proxy->widget())
                continue;
            const QString text = text_of(w).trimmed();
            if (!text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

QJsonObject QaProbe::state_of(MainV2 *host, Stage *stage)
{
    // The host's own state comes first; the keys inserted below replace any of the same name.
    // Without a host the generic keys are still there.
    QJsonObject state = host ? host->qa_state() : QJsonObject();
    state.insert(QStringLiteral("texts"), QJsonArray::fromStringList(visible_texts(stage)));
    QWidget *focus = QApplication::focusWidget();
    state.insert(QStringLiteral("focus"),
                 focus ? QString::fromLatin1(focus->metaObject()->className()) : QString());
    state.insert(QStringLiteral("active_window"), stage && stage->isActiveWindow());
    // The newest chat message alone: a script waits for one message without listing them all.
    const QJsonArray chat = state.value(u"chat").toArray();
    // With no messages the key holds null rather than being absent, so a script can expect null
    // for an empty chat.
    state.insert(QStringLiteral("chat_last"), chat.isEmpty() ? QJsonValue() : chat.last());
    return state;
}

void QaProbe::frame(double delta)
{
    if (done || steps.isEmpty())
        return;
    // A count of 2 skips the next two frames, and the following step runs in the third.
    if (wait_frames > 0) {
        --wait_frames;
        return;
    }
    // The frame that uses up the rest still returns: 0.1 s at 0.04 s a frame goes 0.06, 0.02,
    // -0.02, and the next step runs in the fourth frame.
    if (wait_seconds > 0.0) {
        wait_seconds -= delta;
        return;
    }
    // Runs steps until one has to wait for frames to pass.
    while (!done && next < steps.size()) {
        const QJsonObject step = steps.at(next).toObject();
        const QString what = step.value(u"do").toString();
        // Handled here and not in run_step, because it spans frames and needs delta.
        if (what == u"wait_for") {
            // A negative value means that no wait is running, so the timeout is read once, at the
            // first try, and not restarted by each frame.
            if (wait_for_left < 0.0)
                wait_for_left = step.value(u"timeout").toDouble(10.0);
            const QString why = expect(step);
            if (!why.isEmpty()) {
                // The condition is tested before time is taken off, so even a timeout of 0 gets
                // one check. With 1 s and frames of 0.25 s the fourth failed check brings the rest
                // to 0 and ends the run.
                wait_for_left -= delta;
                if (wait_for_left > 0.0)
                    return;
                results.append(QJsonObject{{QStringLiteral("step"), next},
                                           {QStringLiteral("do"), what},
                                           {QStringLiteral("ok"), false},
                                           {QStringLiteral("error"), why}});
                std::fprintf(stderr, "qa: step %d (%s) failed: %s\n", next, qPrintable(what),
                             qPrintable(why));
                finish(3);
                return;
            }
            // Back to "no wait", or the next waiting step would inherit what is left of this one.
            wait_for_left = -1.0;
            results.append(QJsonObject{{QStringLiteral("step"), next},
                                       {QStringLiteral("do"), what},
                                       {QStringLiteral("ok"), true}});
            ++next;
            continue;
        }
        const QString why = run_step(step);
        // Steps that look for something on screen try again for a while: a rebuilt screen
        // shows its controls only after its layouts have run.
        const bool retries = what == u"click_text" || what == u"answer" || what == u"chat";
        // A retried step runs again from its beginning in the next frame. It shares the countdown
        // with wait_for, which works because one step is active at a time; other steps fail at
        // once.
        if (!why.isEmpty() && retries) {
            if (wait_for_left < 0.0)
                wait_for_left = step.value(u"timeout").toDouble(5.0);
            wait_for_left -= delta;
            if (wait_for_left > 0.0)
                return;
        }
        wait_for_left = -1.0;
        results.append(QJsonObject{{QStringLiteral("step"), next},
                                   {QStringLiteral("do"), what},
                                   {QStringLiteral("ok"), why.isEmpty()},
                                   {QStringLiteral("error"), why}});
        if (!why.isEmpty()) {
            std::fprintf(stderr, "qa: step %d (%s) failed: %s\n", next, qPrintable(what),
                         qPrintable(why));
            finish(3);
            return;
        }
        ++next;
        // The step just run may have been a quit or may have set a wait, and both have to take
        // effect before another step starts.
        if (done || wait_frames > 0 || wait_seconds > 0.0)
            return;
        // Give the screen a frame after every input so that rebuilds are seen by the next step.
        if (what == u"press" || what == u"release" || what == u"click" || what == u"key" ||
            what == u"key_release" || what == u"type") {
            wait_frames = 2;
            return;
        }
    }
    // Running out of steps without a quit counts as success.
    if (!done && next >= steps.size())
        finish(0);
}

// Does its work at once and leaves any waiting to frame: the wait steps merely set a counter.
// Callers outside frame get the reason back and decide themselves what a failure means.
QString QaProbe::run_step(const QJsonObject &step)
{
    const QString what = step.value(u"do").toString();
    QWidget *viewport = stage->viewport();

    if (what == u"press" || what == u"release" || what == u"click") {
        // Scripts give stage coordinates, which are converted to a window point here, so they do
        // not depend on the window's size.
        const QPoint at =
            stage->to_window(QPointF(step.value(u"x").toDouble(), step.value(u"y").toDouble()));
        const QPointF global = viewport->mapToGlobal(at);
        // A click passes both this test and the next one, while press and release each pass one,
        // so a script can hold the button down between two steps.
        if (what != u"release") {
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &press);
        }
        if (what != u"press") {
            // The button that changed is the left one, but the set of buttons still held is empty,
            // as Qt reports it on a release.
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &release);
        }
        return {};
    }
    if (what == u"click_text") {
        // Presses the centre of the first visible button whose text contains "text".
        const QString needle = step.value(u"text").toString();
        // Descending order starts with the topmost item, so a dialog's button is found before one
        // with the same text underneath.
        for (QGraphicsItem *item : stage->stage_scene()->items(Qt::DescendingOrder)) {
            auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
            if (!proxy || !proxy->isVisible() || !proxy->widget())
                continue;
            for (QAbstractButton *b : proxy->widget()->findChildren<QAbstractButton *>()) {
                if (!b->isVisibleTo(proxy->widget()) || !text_of(b).contains(needle))
                    continue;
                // The first match decides: a disabled button is reported and no later match is
                // tried. The retry in frame gives it time to become enabled.
                if (!b->isEnabled())
                    return QStringLiteral("button \"%1\" is disabled").arg(b->text());
                // The centre is mapped from the button to the proxy's widget and from there to the
                // scene, where the click is aimed.
                const QPointF centre =
                    proxy->mapToScene(QPointF(b->mapTo(proxy->widget(), b->rect().center())));
                // A click reaches whatever lies on top at that point. If that is another item,
                // pressing would hit the wrong control, so the step reports it instead.
                QGraphicsItem *top = stage->stage_scene()->itemAt(centre, QTransform());
                if (top != proxy)
                    return QStringLiteral(
                               "button \"%1\" at (%2, %3) is covered or not laid out yet")
                        .arg(b->text())
                        .arg(centre.x())
                        .arg(centre.y());
                QJsonObject click{{QStringLiteral("do"), QStringLiteral("click")},
                                  {QStringLiteral("x"), centre.x()},
                                  {QStringLiteral("y"), centre.y()}};
                return run_step(click);
            }
        }
        return QStringLiteral("no visible button contains \"%1\"").arg(needle);
    }
    if (what == u"key" || what == u"key_release") {
        const QString name = step.value(u"key").toString();
        // Names must match the table exactly: "Return" is known, "return" is not.
        if (!key_table().contains(name))
            return QStringLiteral("unknown key ") + name;
        const KeyInfo k = key_table().value(name);
        const QString text = QString::fromLatin1(k.text);
        if (what == u"key") {
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.scan, 0, 0, text);
            QApplication::sendEvent(stage, &press);
        }
        // With "hold" true the key stays down until a key_release step names it; otherwise the
        // release follows the press at once.
        if (what == u"key_release" || !step.value(u"hold").toBool()) {
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.scan, 0, 0, text);
            QApplication::sendEvent(stage, &release);
        }
        return {};
    }
    if (what == u"type") {
        for (const QChar c : step.value(u"text").toString()) {
            // Sent with key code 0 and just the text, so letters such as "ñ" or "ş" need no table
            // entry. Code that looks at key codes does not recognise these events.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(stage, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(stage, &release);
        }
        return {};
    }
    if (what == u"wait_frames") {
        wait_frames = step.value(u"n").toInt(1);
        return {};
    }
    if (what == u"wait_seconds") {
        wait_seconds = step.value(u"s").toDouble();
        return {};
    }
    if (what == u"screenshot") {
        const QString file = QDir(base_dir).absoluteFilePath(
            step.value(u"file").toString(QStringLiteral("shot.png")));
        // Saving does not create folders, so a shot in a subfolder needs this first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        return stage->snapshot().save(file) ? QString() : QStringLiteral("could not write ") + file;
    }
    if (what == u"dump") {
        const QString file = QDir(base_dir).absoluteFilePath(
            step.value(u"file").toString(QStringLiteral("state.json")));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("could not write ") + file;
        out.write(QJsonDocument(state_of(host, stage)).toJson());
        return {};
    }
    if (what == u"expect")
        return expect(step);
    if (what == u"call")
        return call(step);
    if (what == u"quit") {
        // Sets done, which makes frame leave its loop once this call returns.
        finish(step.value(u"code").toInt(0));
        return {};
    }
    // Looked up after the built-in names. A name found in neither place is a failure and ends the
    // run.
    if (actions.contains(what))
        return actions.value(what)(step);
    return QStringLiteral("unknown step ") + what;
}

QString QaProbe::call(const QJsonObject &step)
{
    // Invokes a Q_INVOKABLE method of the root screen, else of a target, by name with up to
    // three arguments, converted to the method's parameter types (int, double, bool, QString).
    if (!host)
        return QStringLiteral("no root screen");
    const QByteArray name = step.value(u"method").toString().toUtf8();
    const QJsonArray args = step.value(u"args").toArray();
    // The root screen is asked first, then the targets in the order they were added; destroyed
    // ones are skipped.
    QList<QObject *> receivers{host.data()};
    for (const QPointer<QObject> &target : std::as_const(targets))
        if (target)
            receivers << target.data();
    QString why;
    for (QObject *receiver : std::as_const(receivers))
        if (invoke(receiver, name, args, why))
            return why;
    return QStringLiteral("no invokable method %1 with %2 arguments")
        .arg(QString::fromUtf8(name))
        .arg(args.size());
}

bool QaProbe::invoke(QObject *target, const QByteArray &name, const QJsonArray &args, QString &why)
{
    const QMetaObject *meta = target->metaObject();
    // The scan covers inherited methods, slots and signals as well, base classes first. Name and
    // argument count decide, so of two overloads with equal counts the first one found is taken,
    // whatever its types.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != args.size())
            continue;
        QVariant values[3];
        // The type names must live as long as the arguments that point at them.
        QList<QByteArray> type_names;
        for (int a = 0; a < args.size() && a < 3; ++a)
            type_names << method.parameterTypeName(a);
        // The entries hold bare pointers into values and type_names, which therefore stay alive
        // until the call is over. Entries left at their default are ignored by invoke.
        QGenericArgument generic[3];
        for (int a = 0; a < args.size() && a < 3; ++a) {
            values[a] = args.at(a).toVariant();
            // Converted in place to the declared type, because invoke compares type names: the 7
            // in a qa_join call becomes an int.
            if (!values[a].convert(QMetaType(method.parameterType(a)))) {
                why = QStringLiteral("argument %1 of %2 does not convert")
                          .arg(a)
                          .arg(QString::fromUtf8(name));
                return true;
            }
            generic[a] = QGenericArgument(type_names.at(a).constData(), values[a].constData());
        }
        // A direct connection runs the method before invoke returns, so its effects are there for
        // the next step. A return value is not collected.
        const bool ok =
            method.invoke(target, Qt::DirectConnection, generic[0], generic[1], generic[2]);
        why = ok ? QString() : QStringLiteral("call of %1 failed").arg(QString::fromUtf8(name));
        return true;
    }
    return false;
}

// Checks the keys the step contains, one after another, and returns the first mismatch; absent
// keys are not checked. The reason quotes what was found, which frame puts into the report.
QString QaProbe::expect(const QJsonObject &step) const
{
    const QJsonObject state = state_of(host, stage);
    const QStringList texts = visible_texts(stage);
    if (step.contains(u"tab") && state.value(u"tab").toString() != step.value(u"tab").toString())
        return QStringLiteral("tab is \"%1\"").arg(state.value(u"tab").toString());
    if (step.contains(u"toast") &&
        !state.value(u"toast").toString().contains(step.value(u"toast").toString()))
        return QStringLiteral("toast is \"%1\"").arg(state.value(u"toast").toString());
    // The needle must lie within the text of one control; a phrase split over two labels is not
    // found.
    const auto shown = [&](const QString &needle) {
        for (const QString &t : texts)
            if (t.contains(needle))
                return true;
        return false;
    };
    // "file": a file beside the report, which whoever drives the run writes (e.g. a service
    // that is up again).
    if (step.contains(u"file") &&
        !QFileInfo::exists(QDir(base_dir).absoluteFilePath(step.value(u"file").toString())))
        return QStringLiteral("no file %1").arg(step.value(u"file").toString());
    if (step.contains(u"text") && !shown(step.value(u"text").toString()))
        return QStringLiteral("no visible text contains \"%1\"")
            .arg(step.value(u"text").toString());
    if (step.contains(u"no_text") && shown(step.value(u"no_text").toString()))
        return QStringLiteral("a visible text contains \"%1\"")
            .arg(step.value(u"no_text").toString());
    const QJsonObject want = step.value(u"state").toObject();
    for (auto it = want.begin(); it != want.end(); ++it) {
        // Values are compared as JSON, type included: 3 does not equal "3". The reason wraps both
        // in an array because a JSON document cannot hold a bare value here, so 3 is printed as
        // [3].
        if (state.value(it.key()) != it.value())
            return QStringLiteral("state %1 is %2, expected %3")
                .arg(it.key(),
                     QString::fromUtf8(QJsonDocument(QJsonArray{state.value(it.key())})
                                           .toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(
                         QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
    }
    return {};
}

void QaProbe::write_report()
{
    // Without a report path the run still works and ends with its exit code.
    if (report_path.isEmpty())
        return;
    QFile out(report_path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(QJsonDocument(QJsonObject{{QStringLiteral("steps"), results}}).toJson());
}

void QaProbe::finish(int code)
{
    // The first call decides the exit code; later ones are ignored.
    if (done)
        return;
    // Set before exit, which only asks the event loop to stop, so a frame arriving in between runs
    // no further step.
    done = true;
    write_report();
    QCoreApplication::exit(code);
}
