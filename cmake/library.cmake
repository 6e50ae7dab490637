# The one shared library, liborvane.lumvo.so.
#
# Each subsystem folder compiles (every .cpp/.c below it) into an object library; the shared library is
# linked from all of them. Each subsystem also gets a static archive of its objects, linked with the
# archives it depends on, so that a test program links only the subsystems it needs and can reach
# internal helpers that the shared library hides.
#
#   common      small shared helpers
#   image_util  image utilities and the worker pool      (needs common)
#   codec       decoder, encoder, one-call layer, ICC     (needs image_util)
#   lfrc        the frame-rate engine                     (needs codec)
set(ORVANE_SUBSYSTEMS common image_util codec lfrc)
set(ORVANE_DEPS_common)
set(ORVANE_DEPS_image_util orvane_common)
set(ORVANE_DEPS_codec orvane_image_util)
set(ORVANE_DEPS_lfrc orvane_codec)

set(ORVANE_ALL_OBJECTS)
foreach(sub IN LISTS ORVANE_SUBSYSTEMS)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${sub}/*.cpp" "${CMAKE_SOURCE_DIR}/${sub}/*.c")
  list(SORT sources)
  if(NOT sources)  # a subsystem with no units yet still gets its (empty) targets
    set(sources "${CMAKE_BINARY_DIR}/empty_${sub}.cpp")
    file(WRITE "${sources}" "")
  endif()
  add_library(orvane_${sub}_objs OBJECT ${sources})
  set(vector_sources ${sources})
  list(FILTER vector_sources INCLUDE REGEX "_neon\\.cpp$")
  if(vector_sources AND ORVANE_VECTOR_X86_FLAGS)
    set_source_files_properties(${vector_sources} TARGET_DIRECTORY orvane_${sub}_objs
                                PROPERTIES COMPILE_OPTIONS "${ORVANE_VECTOR_X86_FLAGS}")
  endif()
  target_include_directories(orvane_${sub}_objs
    PUBLIC "${CMAKE_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}"
    PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:${ORVANE_SIMDE_INCLUDE}>)
  target_compile_definitions(orvane_${sub}_objs PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:SIMDE_ENABLE_NATIVE_ALIASES>)
  # Pixel results are defined by the exact order of the arithmetic: no fused multiply-add contraction,
  # so that every build (x86-64 through SIMDe, arm64 natively) gives the same bytes.
  target_compile_options(orvane_${sub}_objs PRIVATE -ffp-contract=off)
  target_link_libraries(orvane_${sub}_objs PUBLIC orvane_platform Threads::Threads ${CMAKE_DL_LIBS}
                                                  ${ORVANE_OPENCV_LIBS} orvane_lcms2 ${ORVANE_DEPS_${sub}})

  add_library(orvane_${sub} STATIC $<TARGET_OBJECTS:orvane_${sub}_objs>)
  target_link_libraries(orvane_${sub} PUBLIC orvane_${sub}_objs ${ORVANE_DEPS_${sub}})
  list(APPEND ORVANE_ALL_OBJECTS $<TARGET_OBJECTS:orvane_${sub}_objs>)
endforeach()

# The exported names are exactly those that the public headers declare with LUMVO_API or ORVANE_API
# (plus the members of the engine's public class). The version script is written from the headers at
# configure time, so that names that the C++ runtime would otherwise export (template instances) stay
# inside.
include(cmake/exports.cmake)
orvane_write_version_script("${CMAKE_BINARY_DIR}/orvane.map" ORVANE_EXPORTED_NAMES)

add_library(orvane_lumvo SHARED ${ORVANE_ALL_OBJECTS})
set_target_properties(orvane_lumvo PROPERTIES OUTPUT_NAME "orvane.lumvo"
                      LINK_DEPENDS "${CMAKE_BINARY_DIR}/orvane.map")
target_link_options(orvane_lumvo PRIVATE "-Wl,--version-script=${CMAKE_BINARY_DIR}/orvane.map")
# Every symbol resolved at link time, except under clang's sanitizers, whose runtime only the executables
# carry.
if(NOT (ORVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_link_options(orvane_lumvo PRIVATE "-Wl,--no-undefined")
endif()
target_link_libraries(orvane_lumvo PRIVATE orvane_lfrc_objs orvane_codec_objs orvane_image_util_objs
                                           orvane_common_objs)

# Installation: cmake/install.cmake.
