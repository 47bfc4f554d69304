# The lobby and the social panel talk to the real game service, started in the test process.
target_link_libraries(kolvey_tst_social PRIVATE kolvey_service_lib)
