#pragma once

#include "voice/voice_take.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class MainV2;
class QGraphicsProxyWidget;
class QPushButton;

// Two recordings one above the other on one time scale: each as its loudness (a mirrored
// waveform) and its pitch line, the pitch of both on one shared scale so that the lines compare.
class VoiceCompareView : public QWidget {
public:
    struct Lane {
        QString title;
        VoiceShape::Shape shape;
        QColor line;
    };
    static constexpr int BINS = 160;

    explicit VoiceCompareView(QList<Lane> lanes);
    static constexpr int WANTED_HEIGHT = 172;
    QSize sizeHint() const override { return {470, WANTED_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Lane> lanes;
};

// "Record my voice" in an answered conversation step: the button, the take through the
// microphone chain (at most VoiceTake::MAX_SECONDS), then the player's take and the course's
// recording of the same sentence played one after the other and drawn side by side. Nothing is
// scored or saved; the take is forgotten when another step (or no conversation) is shown.
class VoiceCompare : public QObject {
    Q_OBJECT
public:
    enum class State { idle, recording, shown, no_microphone };

    explicit VoiceCompare(MainV2 &root);

    // The microphone to open; empty for the default input.
    QByteArray microphone_device;

    // The record button of the step `venue`/`step` whose right sentence is recorded in
    // `model` (a course recording); the step's take is kept while the same step is shown.
    QPushButton *button(const QString &venue, int step, const QString &model);
    // Puts the comparison on the stage when the shown step has one, in the first corner clear
    // of `avoid` (the bubbles; the last ones given when empty); `remove` takes it off.
    void place(const QList<QWidget *> &avoid = {});
    void remove();
    // Forgets the take and stops a recording; what already sounds plays on.
    void drop();
    // Plays the take and then the course's recording.
    void play_both();

    State state() const { return current; }
    double take_seconds() const { return take.seconds(); }
    void add_state(QJsonObject &state) const;

private:
    void press();
    void taken();
    void show_caption();
    void place_now();

    MainV2 &root;
    VoiceTake take;
    QTimer ticker;
    State current = State::idle;
    QString step_key, model_path;
    QPointer<QPushButton> record;
    QPointer<QGraphicsProxyWidget> shown;
    VoiceShape::Shape mine, model;
    QList<QPointer<QWidget>> bubbles;
    int placing = 0; // the newest placement asked for; older ones are dropped
};
