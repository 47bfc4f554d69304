# The real-output case plays through the shared PulseAudio server; libpulse may abort at exit
# when another client connects at the same moment, so audio tests take turns.
set_tests_properties(unit.speech PROPERTIES RESOURCE_LOCK kolvey_pulseaudio)
