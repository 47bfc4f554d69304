# Talks to the real game service, started in the test process.
target_link_libraries(kolvey_tst_online_service PRIVATE kolvey_service_lib)
add_dependencies(kolvey_tst_online_service kolvey_app_rcc)
