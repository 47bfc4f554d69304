# Talks to the real game service in the test process and plays and records through the shared
# PulseAudio server; audio tests take turns.
target_link_libraries(kolvey_tst_voice_pulse PRIVATE kolvey_service_lib)
set_tests_properties(unit.voice_pulse PROPERTIES RESOURCE_LOCK kolvey_pulseaudio)
