#pragma once

#include <functional>

class Main;
class SocialClient;

// The voice part of the social panel, appended to the side panel's list while a voice channel is
// open: the state line, mute, the mode list ("VoiceMode"), on Android in push-to-talk the
// on-screen talk button, the explanation of the chosen mode and the end button. Nothing is added
// when no voice channel is open or the panel shows no list.
//
// `redraw` rebuilds the panel after a choice (by default the root screen's `render_side`); it
// runs after the pressed control's own handler has returned.
void add_voice_controls(Main &root, SocialClient &social, std::function<void()> redraw = {});
