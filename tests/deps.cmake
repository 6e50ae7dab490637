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
# codec/decoder/imcu: libjpeg-turbo's accurate integer IDCT planes (jpeg_read_raw_data) and its encoder of
# multi-scan sequential files as the oracle of the iMCU-row decoders (left out where the machine has no
# libjpeg).
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_imcu "${ORVANE_TEST_LIBJPEG}")
endif()
# lfrc/backends and lfrc/quality: turbojpeg decodes the real photograph that the motion-compensation tests
# pan across (those tests are skipped where the machine has none).
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  list(APPEND ORVANE_TEST_LIBS_lfrc_backends "${ORVANE_TEST_TURBOJPEG}")
  list(APPEND ORVANE_TEST_LIBS_lfrc_quality "${ORVANE_TEST_TURBOJPEG}")
endif()
# codec/decoder/decode: libjpeg-turbo's whole-file decodes (TurboJPEG and the libjpeg API) as the oracle
# of the single-image decode (the oracle tests are left out where the machine has no turbojpeg).
if(ORVANE_TEST_TURBOJPEG AND ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_decode "${ORVANE_TEST_TURBOJPEG}" "${ORVANE_TEST_LIBJPEG}")
endif()
# codec/icc: Little CMS builds the reference profiles and is the oracle of the pixel transform.
set(ORVANE_TEST_LIBS_codec_icc orvane_lcms2)
# codec/encoder: libjpeg-turbo's raw-data encode (jpeg_write_raw_data with the same tables, sampling and
# restart interval) as the byte-exact oracle of the baseline encoder, and its decodes for the PSNR checks
# (left out where the machine has no libjpeg).
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_encoder "${ORVANE_TEST_LIBJPEG}")
endif()
# codec/decoder/progressive: libjpeg-turbo's decodes of progressive files (accurate integer IDCT, box
# upsampling, no block smoothing) and its jpeg_simple_progression encoder as the oracle and source of the
# progressive decode tests (left out where the machine has no libjpeg).
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_progressive "${ORVANE_TEST_LIBJPEG}")
endif()
# codec/decoder/scaled: libjpeg-turbo's coefficients, scaled raw planes and scaled decodes as the oracle of
# the reduced-scale decoders, and its encoder for files of chosen size and sampling (left out where the
# machine has no libjpeg).
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_scaled "${ORVANE_TEST_LIBJPEG}")
endif()
# codec/decoder/parallel and codec/decoder/region: libjpeg-turbo's compressor makes the test pictures
# (sizes, samplings and restart intervals the shared corpus lacks); left out where the machine has no
# libjpeg.
if(ORVANE_TEST_LIBJPEG)
  set(ORVANE_TEST_LIBS_codec_decoder_parallel "${ORVANE_TEST_LIBJPEG}")
  set(ORVANE_TEST_LIBS_codec_decoder_region "${ORVANE_TEST_LIBJPEG}")
endif()
# public: the public headers as outside programs use them, through the shared library itself.
set(ORVANE_TEST_LIBS_public orvane_lumvo)
# common: the SIMD helpers' test is compiled as the vector units are (SSE4.1 on x86-64), so that it runs
# the helpers' x86 forms.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/common/simd_ops_test.cpp" PROPERTIES
                            COMPILE_OPTIONS "${ORVANE_VECTOR_X86_FLAGS}")
# kernels: the kernel test programs of the modules walk their kernel tables (orvane_codec brings the
# image utilities and common along).
list(APPEND ORVANE_TEST_LIBS_kernels orvane_codec)
