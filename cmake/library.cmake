# The one shared library, liborvane.lumvo.so.
#
# Each unit below compiles every .cpp/.c under its folder into an object library; the shared library is
# linked from all of them. target_link_libraries between the object libraries states the layering (a
# unit reaches the headers and usage requirements of the units below it only):
#
#   common          small shared helpers
#   image_util      image utilities and the worker pool                  (needs common)
#   codec_base      OS layer, input, byte reader and marker walk,
#                   decoder record and handles, format sniffers          (needs image_util)
#   codec_icc       the ICC colour transform                             (needs codec_base)
#   codec_encoder   the JPEG encoder                                     (needs codec_base)
#   codec_decoder   the JPEG decoder (drives the crop encoder's header
#                   and checks ICC profiles)                             (needs codec_encoder, codec_icc)
#   codec_api       one-call functions and codec pools                   (needs codec_decoder)
#   lfrc            the frame-rate engine                                (needs codec_api)
#
# One call runs against the grain, resolved when the library is linked: destroying a DecInfo
# (codec_base) destroys the decoder record it keeps (KESPJ_DestroyJpegInfo, codec_decoder).
#
# Each subsystem (common, image_util, codec, lfrc) also gets a static archive of its units' objects,
# linked with the archives it depends on, so that a test program links only the subsystems it needs and
# can reach internal helpers that the shared library hides.
set(ORVANE_UNITS common image_util codec_base codec_icc codec_encoder codec_decoder codec_api lfrc)
set(ORVANE_UNIT_DIR_common common)
set(ORVANE_UNIT_DIR_image_util image_util)
set(ORVANE_UNIT_DIR_codec_base codec/base)
set(ORVANE_UNIT_DIR_codec_icc codec/icc)
set(ORVANE_UNIT_DIR_codec_encoder codec/encoder)
set(ORVANE_UNIT_DIR_codec_decoder codec/decoder)
set(ORVANE_UNIT_DIR_codec_api codec/api)
set(ORVANE_UNIT_DIR_lfrc lfrc)
set(ORVANE_UNIT_DEPS_common)
set(ORVANE_UNIT_DEPS_image_util orvane_common_objs)
set(ORVANE_UNIT_DEPS_codec_base orvane_image_util_objs)
set(ORVANE_UNIT_DEPS_codec_icc orvane_codec_base_objs)
set(ORVANE_UNIT_DEPS_codec_encoder orvane_codec_base_objs)
set(ORVANE_UNIT_DEPS_codec_decoder orvane_codec_encoder_objs orvane_codec_icc_objs)
set(ORVANE_UNIT_DEPS_codec_api orvane_codec_decoder_objs)
set(ORVANE_UNIT_DEPS_lfrc orvane_codec_api_objs)

set(ORVANE_ALL_OBJECTS)
foreach(unit IN LISTS ORVANE_UNITS)
  set(dir "${CMAKE_SOURCE_DIR}/${ORVANE_UNIT_DIR_${unit}}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  list(SORT sources)
  if(NOT sources)  # a unit with no sources yet still gets its (empty) target
    set(sources "${CMAKE_BINARY_DIR}/empty_${unit}.cpp")
    file(WRITE "${sources}" "")
  endif()
  add_library(orvane_${unit}_objs OBJECT ${sources})
  set(vector_sources ${sources})
  list(FILTER vector_sources INCLUDE REGEX "_neon\\.cpp$")
  if(vector_sources AND ORVANE_VECTOR_X86_FLAGS)
    set_source_files_properties(${vector_sources} TARGET_DIRECTORY orvane_${unit}_objs
                                PROPERTIES COMPILE_OPTIONS "${ORVANE_VECTOR_X86_FLAGS}")
  endif()
  target_include_directories(orvane_${unit}_objs
    PUBLIC "${CMAKE_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}"
    PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:${ORVANE_SIMDE_INCLUDE}>)
  target_compile_definitions(orvane_${unit}_objs PUBLIC $<$<NOT:$<BOOL:${ORVANE_ARM64}>>:SIMDE_ENABLE_NATIVE_ALIASES>)
  # Pixel results are defined by the exact order of the arithmetic: no fused multiply-add contraction,
  # so that every build (x86-64 through SIMDe, arm64 natively) gives the same bytes.
  target_compile_options(orvane_${unit}_objs PRIVATE -ffp-contract=off)
  target_link_libraries(orvane_${unit}_objs PUBLIC orvane_platform Threads::Threads ${CMAKE_DL_LIBS}
                                                   ${ORVANE_OPENCV_LIBS} orvane_lcms2 ${ORVANE_UNIT_DEPS_${unit}})
  list(APPEND ORVANE_ALL_OBJECTS $<TARGET_OBJECTS:orvane_${unit}_objs>)
endforeach()

# The static archives of the subsystems, for the tests.
set(ORVANE_SUBSYSTEMS common image_util codec lfrc)
set(ORVANE_SUBSYSTEM_UNITS_common common)
set(ORVANE_SUBSYSTEM_UNITS_image_util image_util)
set(ORVANE_SUBSYSTEM_UNITS_codec codec_base codec_icc codec_encoder codec_decoder codec_api)
set(ORVANE_SUBSYSTEM_UNITS_lfrc lfrc)
set(ORVANE_DEPS_common)
set(ORVANE_DEPS_image_util orvane_common)
set(ORVANE_DEPS_codec orvane_image_util)
set(ORVANE_DEPS_lfrc orvane_codec)
foreach(sub IN LISTS ORVANE_SUBSYSTEMS)
  set(objects)
  set(units)
  foreach(unit IN LISTS ORVANE_SUBSYSTEM_UNITS_${sub})
    list(APPEND objects $<TARGET_OBJECTS:orvane_${unit}_objs>)
    list(APPEND units orvane_${unit}_objs)
  endforeach()
  add_library(orvane_${sub} STATIC ${objects})
  target_link_libraries(orvane_${sub} PUBLIC ${units} ${ORVANE_DEPS_${sub}})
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
target_link_libraries(orvane_lumvo PRIVATE orvane_lfrc_objs)

# Installation: cmake/install.cmake.
