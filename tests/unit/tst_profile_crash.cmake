# The crash-safety test kills a helper that stores a profile in a tight loop.
add_executable(kolvey_profile_store_loop ${CMAKE_CURRENT_SOURCE_DIR}/unit/profile_store_loop.cpp)
target_link_libraries(kolvey_profile_store_loop PRIVATE kolvey_core kolvey_test_support)
add_dependencies(kolvey_tst_profile_crash kolvey_profile_store_loop)
target_compile_definitions(kolvey_tst_profile_crash PRIVATE
    KOLVEY_STORE_LOOP="$<TARGET_FILE:kolvey_profile_store_loop>")
