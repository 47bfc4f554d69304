#pragma once

#include <QList>

// One stereo frame of captured audio, each channel in the range -1 to 1.
struct AudioFrame {
    double left = 0.0;
    double right = 0.0;
};

using AudioFrames = QList<AudioFrame>;

// Where the voice chat takes its microphone audio from: the platform's microphone (`AudioIn`)
// or the Android audio bridge. Frames wait in a short queue until the voice exchange takes them.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    virtual int get_frames_available() const = 0;
    // The oldest `count` queued frames (fewer when fewer are queued), removed from the queue.
    virtual AudioFrames get_buffer(int count) = 0;
    // Drops the queue and whatever the device has recorded but not yet delivered.
    virtual void clear_buffer() = 0;
    // Frames per second of the queued audio; 0 while nothing is open.
    virtual double source_rate() const = 0;
};
