# The application's own resources: one binary rcc of the chapter data, the interface font, the
# generated art, the module catalog and the shipped pack, linked into the executables with .incbin
# (a 50 MB resource would take minutes to compile as generated C++).
set(KOLVEY_APP_RCC ${CMAKE_BINARY_DIR}/kolvey-app.rcc)
set(app_depends kolvey_module_pack ${KOLVEY_PACK} ${KOLVEY_CATALOG} ${CMAKE_SOURCE_DIR}/cmake/make_rcc.cmake)
file(GLOB_RECURSE source_resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/* ${CMAKE_SOURCE_DIR}/assets/*)
list(APPEND app_depends ${source_resources})
if(TARGET kolvey_art)
    list(APPEND app_depends kolvey_art ${KOLVEY_ASSET_DIR}/art.stamp)
endif()

add_custom_command(
    OUTPUT ${KOLVEY_APP_RCC}
    COMMAND ${CMAKE_COMMAND}
        "-DROOTS=data=${CMAKE_SOURCE_DIR}/data;assets=${CMAKE_SOURCE_DIR}/assets;assets=${KOLVEY_ASSET_DIR};bundled=${KOLVEY_APP_STAGE}/bundled;=${KOLVEY_APP_STAGE}/catalog"
        -DQRC=${CMAKE_BINARY_DIR}/kolvey-app.qrc -DOUTPUT=${KOLVEY_APP_RCC} -DRCC=${KOLVEY_RCC}
        -P ${CMAKE_SOURCE_DIR}/cmake/make_rcc.cmake
    DEPENDS ${app_depends}
    COMMENT "Packing the application resources"
    VERBATIM)
add_custom_target(kolvey_app_rcc DEPENDS ${KOLVEY_APP_RCC})

set(incbin_source ${CMAKE_BINARY_DIR}/generated/app_resources_blob.cpp)
file(WRITE ${incbin_source}.in
"// Generated: the application resources as one binary rcc, linked in with .incbin.
__asm__(\".section .rodata\\n.balign 16\\n.global kolvey_app_rcc_data\\nkolvey_app_rcc_data:\\n.incbin \\\"${KOLVEY_APP_RCC}\\\"\\n.byte 0\\n.previous\\n\");
")
configure_file(${incbin_source}.in ${incbin_source} COPYONLY)
add_library(kolvey_resources STATIC ${incbin_source})
set_source_files_properties(${incbin_source} PROPERTIES OBJECT_DEPENDS ${KOLVEY_APP_RCC})
add_dependencies(kolvey_resources kolvey_app_rcc)
target_link_libraries(kolvey_app PUBLIC kolvey_resources)

function(kolvey_link_app_resources target)
    add_dependencies(${target} kolvey_app_rcc)
endfunction()
