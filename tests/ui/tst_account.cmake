# Signs in against the real game service, started in the test process.
target_link_libraries(kolvey_tst_account PRIVATE kolvey_service_lib)
