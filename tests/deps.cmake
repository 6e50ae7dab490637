# Outside libraries that single test folders link (folder path with "/" as "_").
# image_util: libyuv as the oracle of the rotations, mirrors and plane shuffles, where the machine has it
# (without it the tests that need it are left out).
find_library(ORVANE_TEST_LIBYUV yuv)
if(ORVANE_TEST_LIBYUV)
  list(APPEND ORVANE_TEST_LIBS_image_util "${ORVANE_TEST_LIBYUV}")
  add_compile_definitions(ORVANE_TEST_HAVE_LIBYUV=1)
endif()
# libjpeg-turbo, found once: jpeglib and TurboJPEG behind the oracle library of tests/support/oracle
# (coefficients, raw planes, whole and scaled decodes, encodes with chosen tables, sampling, restart
# intervals and scan scripts). Where the machine lacks it the oracle compiles to nothing and the tests
# that need it are left out.
find_library(ORVANE_TEST_LIBJPEG jpeg)
find_library(ORVANE_TEST_TURBOJPEG turbojpeg)
if(ORVANE_TEST_LIBJPEG)
  add_compile_definitions(ORVANE_TEST_HAVE_LIBJPEG=1)
endif()
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  add_compile_definitions(ORVANE_TEST_HAVE_TURBOJPEG=1)
endif()
file(GLOB oracle_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/oracle/*.cpp")
add_library(orvane_test_oracle STATIC ${oracle_sources})
target_link_libraries(orvane_test_oracle PUBLIC orvane_test_support)
if(ORVANE_TEST_LIBJPEG)
  target_link_libraries(orvane_test_oracle PUBLIC "${ORVANE_TEST_LIBJPEG}")
endif()
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  target_link_libraries(orvane_test_oracle PUBLIC "${ORVANE_TEST_TURBOJPEG}")
endif()
# The decoder's and the encoder's folders compare against it (and the parser, output and mode tests call
# jpeglib themselves for header facts, CMYK decodes and test pictures).
foreach(folder codec_decoder_parse codec_decoder_entropy codec_decoder_idct codec_decoder_output codec_decoder_rows
               codec_decoder_modes codec_encoder)
  list(APPEND ORVANE_TEST_LIBS_${folder} orvane_test_oracle)
endforeach()
# lfrc/backends and lfrc/quality: turbojpeg decodes the real photograph that the motion-compensation tests
# pan across (those tests are skipped where the machine has none).
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  list(APPEND ORVANE_TEST_LIBS_lfrc_backends "${ORVANE_TEST_TURBOJPEG}")
  list(APPEND ORVANE_TEST_LIBS_lfrc_quality "${ORVANE_TEST_TURBOJPEG}")
endif()
# platform/nevra, platform/torvex, platform/vndksupport: the stand-in libraries under test (torvex also
# drives the GPU stand-in with the NPU stand-in's output).
set(ORVANE_TEST_LIBS_platform_nevra nevra_vndk ${ORVANE_OPENCV_LIBS})
set(ORVANE_TEST_LIBS_platform_torvex torvex_kelmar nevra_vndk ${ORVANE_OPENCV_LIBS})
set(ORVANE_TEST_LIBS_platform_vndksupport vndksupport ${CMAKE_DL_LIBS})
# codec/icc: Little CMS builds the reference profiles and is the oracle of the pixel transform.
set(ORVANE_TEST_LIBS_codec_icc orvane_lcms2)
# public: the public headers as outside programs use them, through the shared library itself.
set(ORVANE_TEST_LIBS_public orvane_lumvo)
# common: the SIMD helpers' test is compiled as the vector units are (SSE4.1 on x86-64), so that it runs
# the helpers' x86 forms.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/common/simd_ops_test.cpp" PROPERTIES
                            COMPILE_OPTIONS "${ORVANE_VECTOR_X86_FLAGS}")
# kernels: the kernel test programs of the modules walk their kernel tables (orvane_codec brings the
# image utilities and common along).
list(APPEND ORVANE_TEST_LIBS_kernels orvane_codec)
