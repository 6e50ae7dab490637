// The output of orvane-frc. A regular file is written to a temporary file beside it and renamed over it
// only when complete, so that a failure never leaves a partial file; devices and pipes (and "-",
// standard output) are written directly. Write errors carry their reason.
#ifndef ORVANE_TOOLS_FRC_OUTPUT_FILE_H
#define ORVANE_TOOLS_FRC_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace frc {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing. Refused, before anything is created, when it names the file open as
  // `inputFd` (same device and inode, so also through links). The temporary file is created exclusively
  // with the mode of a new output file.
  bool open(const std::string& path, int inputFd, std::string* error);
  bool write(const void* data, size_t bytes, std::string* error);
  // Flushes and closes; a temporary file is synced and renamed over the target.
  bool commit(std::string* error);
  // Removes the temporary file (nothing happens to the target). Also done by the destructor and, for
  // the one open output, on SIGINT, SIGTERM and SIGHUP.
  void discard();
  // The temporary file being written, empty when writing directly.
  const std::string& temporaryPath() const { return temp_; }

 private:
  std::string name_;    // the output as the user named it
  std::string target_;  // where the finished temporary file goes
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;  // false for standard output
};

}  // namespace frc

#endif
