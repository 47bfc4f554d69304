add_dependencies(kolvey_tst_profile_tool kolvey-profile)
target_compile_definitions(kolvey_tst_profile_tool PRIVATE KOLVEY_PROFILE_TOOL="$<TARGET_FILE:kolvey-profile>")
