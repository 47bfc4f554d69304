# Runs the recordings tool itself on our course and lexicon.
target_link_libraries(kolvey_tst_speech_jobs PRIVATE kolvey_recordings_lib)
add_dependencies(kolvey_tst_speech_jobs kolvey-speechjobs)
target_compile_definitions(kolvey_tst_speech_jobs PRIVATE KOLVEY_SPEECHJOBS="$<TARGET_FILE:kolvey-speechjobs>")
