# Reads the application's resources (chapter data, module catalog) from the build's rcc.
add_dependencies(kolvey_tst_profile_course kolvey_app_rcc)
