// Locations of the shared test files and of the build tree.
#ifndef ORVANE_TESTS_SUPPORT_PATHS_H
#define ORVANE_TESTS_SUPPORT_PATHS_H

#include <string>

namespace orvane_test {

inline std::string TestDataPath(const std::string& relative) {
  return std::string(ORVANE_TESTDATA_DIR) + "/" + relative;
}

inline std::string BuildPath(const std::string& relative) {
  return std::string(ORVANE_BUILD_DIR) + "/" + relative;
}

}  // namespace orvane_test

#endif
