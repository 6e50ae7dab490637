# The one shared library, liborvane.lumvo.so.
#
# Every .cpp/.c below the subsystem folders is part of it. The sources compile once into an object
# library; the shared library is linked from those objects, and the tests link a static archive of the
# same objects so that they can reach internal helpers that the shared library hides.
set(ORVANE_SOURCE_DIRS lfrc image_util codec common)
set(ORVANE_SOURCES)
foreach(dir IN LISTS ORVANE_SOURCE_DIRS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c")
  list(APPEND ORVANE_SOURCES ${found})
endforeach()
list(SORT ORVANE_SOURCES)

add_library(orvane_objs OBJECT ${ORVANE_SOURCES})
target_include_directories(orvane_objs
  PUBLIC "${CMAKE_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}"
  PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:${ORVANE_SIMDE_INCLUDE}>)
target_compile_definitions(orvane_objs PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:SIMDE_ENABLE_NATIVE_ALIASES>
                                       PRIVATE ORVANE_BUILDING_LIBRARY)
# Pixel results are defined by the exact order of the arithmetic: no fused multiply-add contraction,
# so that every build (x86-64 through SIMDe, arm64 natively) gives the same bytes.
target_compile_options(orvane_objs PRIVATE -ffp-contract=off)
target_link_libraries(orvane_objs PUBLIC orvane_platform Threads::Threads ${CMAKE_DL_LIBS}
                                         ${ORVANE_OPENCV_LIBS} orvane_lcms2)

# The exported names are exactly those that the public headers declare with LUMVO_API or ORVANE_API
# (plus the members of the engine's public class). The version script is written from the headers at
# configure time, so that names that the C++ runtime would otherwise export (template instances) stay
# inside.
include(cmake/exports.cmake)
orvane_write_version_script("${CMAKE_BINARY_DIR}/orvane.map" ORVANE_EXPORTED_NAMES)

add_library(orvane_lumvo SHARED $<TARGET_OBJECTS:orvane_objs>)
set_target_properties(orvane_lumvo PROPERTIES OUTPUT_NAME "orvane.lumvo"
                      LINK_DEPENDS "${CMAKE_BINARY_DIR}/orvane.map")
target_link_options(orvane_lumvo PRIVATE "-Wl,--version-script=${CMAKE_BINARY_DIR}/orvane.map"
                                         "-Wl,--no-undefined")
target_link_libraries(orvane_lumvo PUBLIC orvane_objs)

add_library(orvane_static STATIC $<TARGET_OBJECTS:orvane_objs>)
target_link_libraries(orvane_static PUBLIC orvane_objs)

install(TARGETS orvane_lumvo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane FILES_MATCHING PATTERN "*.h")
