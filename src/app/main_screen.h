#pragma once

#include <QGraphicsProxyWidget>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/loop.h"
#include "platform/gui/stage.h"

class QLabel;
class QPushButton;
class QWidget;

// The root screen's base: the design-space building functions every screen is written with,
// the bilingual text rule and the toast notice. It owns the controls it places; they are
// removed with it. `MainV2` adds start-up and the wiring of the game's long-lived objects.
class Main : public QObject {
    Q_OBJECT
public:
    static constexpr double TOAST_SECONDS = 12.0;

    Main(Stage *stage, Loop *loop, QObject *parent = nullptr);
    ~Main() override;

    Stage *stage() const { return view; }
    Loop *loop() const { return frames; }

    // The Spanish form when the interface language is "es", else the Turkish form.
    QString t(const QString &tr, const QString &es) const;
    virtual QString language() const { return QStringLiteral("tr"); }

    // Places `node` at `p` with size `s` in design coordinates and returns its proxy.
    QGraphicsProxyWidget *fixed(QWidget *node, QPointF p, QSizeF s, qreal z = 10);
    QLabel *label(const QString &text, int size = 20, const QString &color = {});
    QPushButton *button(const QString &text, int size = 20);

    void notify(const QString &text);
    QString toast() const { return toast_text; }

    // Removes every control this screen placed.
    void clear_controls();

    // Per-frame work; called by the loop, or by tests with the delta they want.
    virtual void process(double delta);

    // State for the QA probe's dumps; each screen adds what it shows.
    virtual QJsonObject qa_state() const;

signals:
    void toast_changed(const QString &text);

protected:
    QPointer<Stage> view;
    QPointer<Loop> frames;
    QList<QPointer<QGraphicsProxyWidget>> placed;
    QString toast_text;
    double toast_left = 0.0;
    QPointer<QLabel> toast_label;
    QPointer<QGraphicsProxyWidget> toast_proxy;
};
