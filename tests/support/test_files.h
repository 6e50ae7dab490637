// The shared test files as bytes, and test names made from their paths.
#ifndef ORVANE_TESTS_SUPPORT_TEST_FILES_H
#define ORVANE_TESTS_SUPPORT_TEST_FILES_H

#include <ctype.h>
#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace orvane_test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of a shared test file, named relative to the test data folder.
inline std::vector<uint8_t> TestDataBytes(const std::string& relative) {
  return FileBytes(TestDataPath(relative));
}

// A text as a test name: every character other than a letter or a digit becomes '_'.
inline std::string TestNameOf(std::string text) {
  for (char& ch : text) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return text;
}

// Test-name generators of suites whose parameter is a file path: the whole path, or its last component.
inline std::string PathParamName(const ::testing::TestParamInfo<const char*>& info) {
  return TestNameOf(info.param);
}
inline std::string FileParamName(const ::testing::TestParamInfo<const char*>& info) {
  const std::string path = info.param;
  return TestNameOf(path.substr(path.rfind('/') + 1));
}

}  // namespace orvane_test

#endif
