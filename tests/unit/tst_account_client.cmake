# The crash test kills a helper that writes the pending events in a tight loop.
add_executable(kolvey_pending_store_loop ${CMAKE_CURRENT_SOURCE_DIR}/unit/pending_store_loop.cpp)
target_link_libraries(kolvey_pending_store_loop PRIVATE kolvey_core)
add_dependencies(kolvey_tst_account_client kolvey_pending_store_loop)
target_compile_definitions(kolvey_tst_account_client PRIVATE
    KOLVEY_PENDING_LOOP="$<TARGET_FILE:kolvey_pending_store_loop>")
add_dependencies(kolvey_tst_account_client kolvey_app_rcc)
