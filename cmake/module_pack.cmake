# The es-tr course module: course/course.json and the recordings, packed with rcc -binary.
# Outputs: the shipped copy (bundled/es-tr.rcc, compiled into the application resources),
# the native copy (modules/es-tr.rcc beside the executables) and module_catalog.json.
set(KOLVEY_APP_STAGE ${CMAKE_BINARY_DIR}/app-stage)
set(KOLVEY_PACK ${KOLVEY_APP_STAGE}/bundled/es-tr.rcc)
set(KOLVEY_CATALOG ${KOLVEY_APP_STAGE}/catalog/module_catalog.json)
set(KOLVEY_NATIVE_PACK ${CMAKE_BINARY_DIR}/modules/es-tr.rcc)
get_target_property(KOLVEY_RCC Qt6::rcc IMPORTED_LOCATION)

set(pack_depends ${CMAKE_SOURCE_DIR}/course/course.json ${CMAKE_SOURCE_DIR}/cmake/make_rcc.cmake)
if(TARGET kolvey_recordings)
    list(APPEND pack_depends kolvey_recordings ${KOLVEY_STAGE_DIR}/speech.stamp)
endif()

add_custom_command(
    OUTPUT ${KOLVEY_PACK} ${KOLVEY_CATALOG} ${KOLVEY_NATIVE_PACK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLVEY_STAGE_DIR}/modules/es-tr
        ${KOLVEY_APP_STAGE}/bundled ${KOLVEY_APP_STAGE}/catalog ${CMAKE_BINARY_DIR}/modules
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/course/course.json
        ${KOLVEY_STAGE_DIR}/modules/es-tr/course.json
    COMMAND ${CMAKE_COMMAND} "-DROOTS==${KOLVEY_STAGE_DIR}" -DQRC=${CMAKE_BINARY_DIR}/es-tr.qrc
        -DOUTPUT=${KOLVEY_PACK} -DRCC=${KOLVEY_RCC} -DCATALOG=${KOLVEY_CATALOG} -DPAIR=es-tr
        -DURL=${KOLVEY_SERVICE_ORIGIN}/kolvey/modules/es-tr.rcc -P ${CMAKE_SOURCE_DIR}/cmake/make_rcc.cmake
    # A running game may have the native copy mounted: a new one replaces it by a rename.
    COMMAND ${CMAKE_COMMAND} -E copy ${KOLVEY_PACK} ${KOLVEY_NATIVE_PACK}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${KOLVEY_NATIVE_PACK}.part ${KOLVEY_NATIVE_PACK}
    DEPENDS ${pack_depends}
    COMMENT "Packing the es-tr course module"
    VERBATIM)
add_custom_target(kolvey_module_pack DEPENDS ${KOLVEY_PACK} ${KOLVEY_CATALOG} ${KOLVEY_NATIVE_PACK})
