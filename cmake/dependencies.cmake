# Outside libraries. OpenCV comes from its package config where the machine has one; the arm64 lane
# has only the bare libraries of the multiarch packages, found here by name.
find_package(Threads REQUIRED)
find_package(PkgConfig)

find_package(OpenCV QUIET COMPONENTS core imgproc video)
if(OpenCV_FOUND)
  set(ORVANE_OPENCV_LIBS opencv_core opencv_imgproc opencv_video)
else()
  find_path(ORVANE_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  set(ORVANE_OPENCV_LIBS)
  foreach(m core imgproc video)
    find_library(ORVANE_OPENCV_${m} opencv_${m} REQUIRED)
    add_library(opencv_${m} UNKNOWN IMPORTED)
    set_target_properties(opencv_${m} PROPERTIES IMPORTED_LOCATION "${ORVANE_OPENCV_${m}}"
                          INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_OPENCV_INCLUDE}")
    list(APPEND ORVANE_OPENCV_LIBS opencv_${m})
  endforeach()
endif()

find_path(ORVANE_LCMS2_INCLUDE lcms2.h REQUIRED)
find_library(ORVANE_LCMS2_LIB lcms2 REQUIRED)
add_library(orvane_lcms2 INTERFACE)
target_include_directories(orvane_lcms2 INTERFACE "${ORVANE_LCMS2_INCLUDE}")
target_link_libraries(orvane_lcms2 INTERFACE "${ORVANE_LCMS2_LIB}")

# NEON intrinsics: native on arm64, translated by SIMDe (header only) elsewhere.
if(NOT ORVANE_ARM64)
  find_path(ORVANE_SIMDE_INCLUDE simde/arm/neon.h REQUIRED)
endif()
