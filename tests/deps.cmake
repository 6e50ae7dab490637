# Outside libraries that single test folders link (folder path with "/" as "_").
# image_util: libyuv as the oracle of the rotations, mirrors and plane shuffles, where the machine has it
# (without it the tests that need it are left out).
find_library(ORVANE_TEST_LIBYUV yuv)
if(ORVANE_TEST_LIBYUV)
  list(APPEND ORVANE_TEST_LIBS_image_util "${ORVANE_TEST_LIBYUV}")
  add_compile_definitions(ORVANE_TEST_HAVE_LIBYUV=1)
endif()
# codec/decoder/entropy: libjpeg-turbo's jpeglib as the oracle of the Huffman tables and of whole scans,
# where the machine has it (the arm64 lane has none; the oracle tests are then left out).
find_library(ORVANE_TEST_LIBJPEG jpeg)
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_entropy "${ORVANE_TEST_LIBJPEG}")
  add_compile_definitions(ORVANE_TEST_HAVE_LIBJPEG=1)
endif()
# codec/decoder: libjpeg-turbo's jpeg_read_header as the oracle of the marker parser's header facts.
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder "${ORVANE_TEST_LIBJPEG}")
endif()
# platform/nevra, platform/torvex, platform/vndksupport: the stand-in libraries under test (torvex also
# drives the GPU stand-in with the NPU stand-in's output).
set(ORVANE_TEST_LIBS_platform_nevra nevra_vndk ${ORVANE_OPENCV_LIBS})
set(ORVANE_TEST_LIBS_platform_torvex torvex_kelmar nevra_vndk ${ORVANE_OPENCV_LIBS})
set(ORVANE_TEST_LIBS_platform_vndksupport vndksupport ${CMAKE_DL_LIBS})
# codec/decoder/idct: libjpeg-turbo's coefficients and accurate integer IDCT planes as the oracle of the
# full-size inverse DCT (left out where the machine has no libjpeg).
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_idct "${ORVANE_TEST_LIBJPEG}")
endif()
# codec/decoder/output: libjpeg-turbo's raw Y/Cb/Cr planes and its box-upsampled RGBA/BGRA/ARGB and
# RGB565 decodes as the oracle of the pixel writers (left out where the machine has no turbojpeg).
find_library(ORVANE_TEST_TURBOJPEG turbojpeg)
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_output "${ORVANE_TEST_TURBOJPEG}" "${ORVANE_TEST_LIBJPEG}")
  add_compile_definitions(ORVANE_TEST_HAVE_TURBOJPEG=1)
endif()
