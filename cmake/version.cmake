# The library's version is written once, in the public header include/orvane_version.h; the project, the
# CMake package and the pkg-config file take it from there.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../include/orvane_version.h" orvane_version_lines
     REGEX "^#define ORVANE_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
set(ORVANE_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH)
  set(value "")
  foreach(line IN LISTS orvane_version_lines)
    if(line MATCHES "^#define ORVANE_VERSION_${part} +([0-9]+)")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "include/orvane_version.h defines no ORVANE_VERSION_${part}")
  endif()
  list(APPEND ORVANE_VERSION_PARTS "${value}")
endforeach()
list(JOIN ORVANE_VERSION_PARTS "." ORVANE_VERSION)
