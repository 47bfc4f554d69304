# Records through the shared PulseAudio server's virtual microphone; audio tests take turns.
set_tests_properties(unit.voice_take PROPERTIES RESOURCE_LOCK kolvey_pulseaudio)
