# The exit test runs a helper that saves and ends at once.
add_executable(kolvey_save_then_exit ${CMAKE_CURRENT_SOURCE_DIR}/unit/save_then_exit.cpp)
target_link_libraries(kolvey_save_then_exit PRIVATE kolvey_core kolvey_test_support)
add_dependencies(kolvey_tst_save_writer kolvey_save_then_exit)
target_compile_definitions(kolvey_tst_save_writer PRIVATE
    KOLVEY_SAVE_THEN_EXIT="$<TARGET_FILE:kolvey_save_then_exit>")
