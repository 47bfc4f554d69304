# The crash test kills a helper that writes the pending events in a tight loop.
add_executable(kolvey_pending_store_loop ${CMAKE_CURRENT_SOURCE_DIR}/unit/pending_store_loop.cpp)
target_link_libraries(kolvey_pending_store_loop PRIVATE kolvey_core)
add_dependencies(kolvey_tst_account_client kolvey_pending_store_loop)
target_compile_definitions(kolvey_tst_account_client PRIVATE
    KOLVEY_PENDING_LOOP="$<TARGET_FILE:kolvey_pending_store_loop>")
add_dependencies(kolvey_tst_account_client kolvey_app_rcc)
# The write-before-send test kills a helper the moment its event reaches the service.
add_executable(kolvey_event_then_wait ${CMAKE_CURRENT_SOURCE_DIR}/unit/event_then_wait.cpp)
target_link_libraries(kolvey_event_then_wait PRIVATE kolvey_core)
add_dependencies(kolvey_tst_account_client kolvey_event_then_wait)
target_compile_definitions(kolvey_tst_account_client PRIVATE
    KOLVEY_EVENT_THEN_WAIT="$<TARGET_FILE:kolvey_event_then_wait>")
