# Plays the shipped course, read from the build's rcc and module pack.
add_dependencies(kolvey_tst_game_session kolvey_app_rcc)
