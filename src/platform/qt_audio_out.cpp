/*
 * Plays one clip at a time: play drops the previous sink, opens a new one over an in-memory buffer
 * and arms the fallback timer. The sink going idle at the buffer's end or the timer, whichever
 * comes first, runs finish, which emits finished; stop or a new play ends a clip without that
 * signal.
 */
#include "qt_audio_out.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <cmath>

Q_LOGGING_CATEGORY(lcAudio, "kolvey.audio")

QtAudioOut::QtAudioOut(QObject *parent)
    : AudioOut(parent)
{
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, this, &QtAudioOut::finish);
}

QtAudioOut::~QtAudioOut()
{
    if (sink) {
        sink->disconnect(this);
        delete sink;
    }
}

void QtAudioOut::release()
{
    if (sink) {
        sink->disconnect(this);
        sink->stop();
        // Deferred because finish can run inside this sink's own stateChanged signal, where
        // deleting it at once would destroy the emitter.
        sink->deleteLater();
        sink = nullptr;
        source = nullptr;
    }
}

void QtAudioOut::play(const Pcm &pcm)
{
    release();
    fallback.stop();
    active = true;
    const int duration_ms = int(std::ceil(pcm.seconds() * 1000.0));

    QAudioFormat format;
    format.setSampleRate(pcm.rate);
    format.setChannelCount(pcm.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // No parent: Qt 6.4 gives the sink's backend object the sink's parent as well, so a
    // parent deleting its children would delete that backend twice.
    sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
    // Decibels to linear gain: 0 dB gives 1, -20 dB gives 0.1.
    sink->setVolume(std::pow(10.0, level / 20.0));
    source = new QBuffer(sink);
    source->setData(pcm.samples);
    source->open(QIODevice::ReadOnly);
    connect(sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // A sink also goes idle when it runs short of data, so the buffer must be at its end too.
        if (state == QAudio::IdleState && source && source->atEnd())
            finish();
    });
    sink->start(source);
    if (sink->error() != QAudio::NoError) {
        qCWarning(lcAudio) << "audio device did not open; playing silently";
        release();
    }
    // Half a second of grace past the clip before the timer decides it has ended.
    fallback.start(duration_ms + (sink ? 500 : 0));
}

void QtAudioOut::finish()
{
    if (!active)
        return;
    // Cleared before the signal, so a slot may start the next clip at once.
    active = false;
    fallback.stop();
    release();
    emit finished();
}

void QtAudioOut::stop()
{
    active = false;
    fallback.stop();
    release();
}

void QtAudioOut::set_volume_db(double db)
{
    level = db;
    if (sink)
        sink->setVolume(std::pow(10.0, db / 20.0));
}
