/*
 * Picks the output by whether a default device exists and gives both kinds the same file loading:
 * play_file decodes the whole file before it calls the virtual play. The silent output replaces
 * sound with a one-shot timer whose timeout raises finished.
 */
#include "audio_out.h"

#include "qt_audio_out.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

AudioOut *AudioOut::create(QObject *parent)
{
    if (QMediaDevices::defaultAudioOutput().isNull())
        return new SilentAudioOut(parent);
    return new QtAudioOut(parent);
}

bool AudioOut::play_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Pcm pcm = Mp3Decoder::decode(file.readAll());
    if (!pcm.valid())
        return false;
    play(pcm);
    return true;
}

SilentAudioOut::SilentAudioOut(QObject *parent)
    : AudioOut(parent)
    , timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &AudioOut::finished);
}

void SilentAudioOut::play(const Pcm &pcm)
{
    // A 1.5 second clip runs for 1500 ms; starting a running timer again cancels the timeout of
    // the clip it replaces.
    timer->start(int(pcm.seconds() * 1000.0));
}
void SilentAudioOut::stop()
{
    timer->stop();
}
bool SilentAudioOut::playing() const
{
    return timer->isActive();
}
