# Talks to the real game service, started in the test process.
target_link_libraries(kolvey_tst_voice_chat PRIVATE kolvey_service_lib)
