#pragma once

#include "audio_out.h"

#include <QTimer>

class QAudioSink;
class QBuffer;

// Playback through QAudioSink. When the device cannot be opened for a clip, that clip is
// "played" silently with the same timing. A timer at the clip's duration backs up the sink's
// Idle state, which some servers report late.
class QtAudioOut : public AudioOut {
    Q_OBJECT
public:
    explicit QtAudioOut(QObject *parent = nullptr);
    ~QtAudioOut() override;

    void play(const Pcm &pcm) override;
    void stop() override;
    bool playing() const override { return active; }
    void set_volume_db(double db) override;
    double volume_db() const override { return level; }
    bool device_open() const { return sink != nullptr; }

private:
    void finish();
    void release();

    // Each clip gets its own sink (owned here, deleted after release) and source buffer (the
    // sink's child, so a released sink never reads from a buffer that is gone).
    QAudioSink *sink = nullptr;
    QBuffer *source = nullptr;
    QTimer fallback;
    double level = 0.0;
    bool active = false;
};
