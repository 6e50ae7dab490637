// dumpLImage: writes one frame to a JPEG file for debugging (nothing in the engine calls it).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "lfrc/compress_util.h"

namespace orvanelib {

namespace {

constexpr const char* kTag = "ORVANE-Log";

// A plain file-name part: no directory separator and not a dot entry.
bool plainName(const std::string& name) {
  return name.find('/') == std::string::npos && name != "." && name != "..";
}

void writeAll(int fd, const uint8_t* data, uint64_t size) {
  while (data != nullptr && size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<uint64_t>(n);
  }
}

}  // namespace

void dumpLImage(LImage* frame, void* compressUtil, std::string name, std::string directory) {
  if (frame == nullptr) return;
  if (compressUtil == nullptr && frame->compressed != 1) return;
  if (directory.empty() || directory.back() != '/') directory += '/';
  // Owner-only: a debug dump holds the user's video frames.
  if (mkdir(directory.c_str(), 0700) != 0) {
    ORV_LOG_DEBUG(kTag, "[%s:%d] dumpLImage mkdir failed : %s", "dumpLImage", __LINE__, strerror(errno));
  } else {
    ORV_LOG_DEBUG(kTag, "[%s:%d] dumpLImage mkdir succ", "dumpLImage", __LINE__);
  }
  const uint64_t magnitude = frame->timestamp < 0 ? 0 - static_cast<uint64_t>(frame->timestamp)
                                                  : static_cast<uint64_t>(frame->timestamp);
  const std::string path = directory + name + "_" + std::to_string(magnitude) + ".jpg";
  // The name may not lead out of the directory, and the file is not reached through a symbolic link.
  const int fd = plainName(name) ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    ORV_LOG_DEBUG(kTag, "[%s:%d] dumpLImage opening file %s failed", "dumpLImage", __LINE__, path.c_str());
    return;
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] dumpLImage writing to %s...", "dumpLImage", __LINE__, path.c_str());
  if (frame->compressed == 1) {
    writeAll(fd, frame->jpegData, frame->jpegSize);
  } else {
    LImage copy;
    LImage::clone(frame, &copy, 3);
    copy.compressed = 1;
    static_cast<CompressUtil*>(compressUtil)->compress(&copy, false, true);
    writeAll(fd, copy.jpegData, copy.jpegSize);
  }
  close(fd);
}

}  // namespace orvanelib
