# The checker's rules come from its library; CTest also runs the tool itself on our course and
# on the built module pack (every recording present).
target_link_libraries(kolvey_tst_course_check PRIVATE kolvey_coursecheck_lib)
add_test(NAME coursecheck.shipped_course
    COMMAND kolvey-coursecheck --pack ${CMAKE_BINARY_DIR}/modules/es-tr.rcc ${CMAKE_SOURCE_DIR})
