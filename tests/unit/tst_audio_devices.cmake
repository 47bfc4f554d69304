# Plays and records through the shared PulseAudio server; audio tests take turns (libpulse may
# abort at exit when another client connects at the same moment).
set_tests_properties(unit.audio_devices PROPERTIES RESOURCE_LOCK kolvey_pulseaudio)
