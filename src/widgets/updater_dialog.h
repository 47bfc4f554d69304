#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

class AppUpdater;
class QFrame;
class QGraphicsProxyWidget;
class QLabel;
class Stage;

// Shows the updater's one dialog on the stage: a card centred over a dimmed backdrop that keeps
// presses from the town, with the title, the word-wrapped text, the progress bar while it is
// shown, and the buttons, each sending its action to the updater; the × closes the dialog.
// It is rebuilt whole when the dialog changes, refreshes the text and the bar in place when
// only the status changes, and comes to the front when the updater asks for it.
class UpdaterDialogView : public QObject {
    Q_OBJECT
public:
    static constexpr qreal Z = 900; // above every screen's controls and bubbles
    static constexpr int MARGIN = 24;

    UpdaterDialogView(AppUpdater *updater, Stage *stage, QObject *parent = nullptr);
    ~UpdaterDialogView() override;

    bool shown() const { return card_proxy != nullptr; }
    QFrame *card() const { return body; }
    QProgressBar *progress_bar() const { return bar; }
    // The action buttons in the order shown, left to right.
    QList<QPushButton *> buttons() const;
    QPushButton *close_button() const { return closer; }

    void rebuild();
    void refresh_status();
    void raise();

private:
    void remove();
    void fit();

    QPointer<AppUpdater> updater;
    QPointer<Stage> stage;
    QPointer<QGraphicsProxyWidget> backdrop_proxy;
    QPointer<QGraphicsProxyWidget> card_proxy;
    QPointer<QFrame> body;
    QPointer<QLabel> text;
    QPointer<QProgressBar> bar;
    QPointer<QPushButton> closer;
    QList<QPointer<QPushButton>> actions;
    qreal lift = 0; // how far `raise` has lifted the dialog above its usual height
};
