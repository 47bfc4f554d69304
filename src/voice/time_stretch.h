#pragma once

#include "platform/mp3_decoder.h"

// Changes the speed of decoded speech while keeping its pitch (SoundTouch's time stretching, with
// settings for speech). Used for the learners' slower replay of a recording.
class TimeStretch {
public:
    // `pcm` played at `tempo` times its speed (0.7 = 30 % slower, so 1/0.7 times as long), same
    // rate and channels. An invalid input or a tempo outside 0.25 to 4 gives an invalid Pcm.
    static Pcm stretched(const Pcm &pcm, double tempo);
};
