# Reads the mounted module's quest table and the chapter data from the build's rcc.
add_dependencies(kolvey_tst_discovery kolvey_app_rcc)
