#pragma once

#include "mp3_decoder.h"

#include <QObject>
#include <QString>

// One playback channel: plays a clip (an MP3 file or generated samples) and announces
// `finished` when it has been heard to its end. Playing a new clip replaces the current one
// without a `finished` for it; `stop` ends it silently. Volume is in decibels.
//
// `create` gives the Qt output when the system has an audio device and a silent stand-in
// otherwise; the silent output keeps the same timing, so the game behaves alike without sound.
class AudioOut : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static AudioOut *create(QObject *parent);

    // Reads and decodes the file; false (and nothing plays) when it is missing or undecodable.
    bool play_file(const QString &path);
    virtual void play(const Pcm &pcm) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    virtual void set_volume_db(double db) = 0;
    virtual double volume_db() const = 0;

signals:
    void finished();
};

// The stand-in without a device: plays nothing, finishes after the clip's duration.
class SilentAudioOut : public AudioOut {
    Q_OBJECT
public:
    explicit SilentAudioOut(QObject *parent = nullptr);

    void play(const Pcm &pcm) override;
    void stop() override;
    bool playing() const override;
    void set_volume_db(double db) override { level = db; }
    double volume_db() const override { return level; }

private:
    class QTimer *timer;
    double level = 0.0;
};
