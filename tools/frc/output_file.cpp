/*
 * Writes the output either straight to standard output, a device or a pipe, or into a temporary
 * file that replaces the target at the end. open() chooses the path, write() appends through a
 * large stdio buffer, and commit() must follow for the data to count; without it discard(), also
 * run by the destructor, deletes the temporary file. A non-empty temp_ marks the temporary path
 * throughout. Its name is mirrored in file-wide globals for the signal handler, so one such output
 * can be open at a time.
 */
#include "frc/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace frc {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

// The temporary file of the open output, for the signal handler.
char g_tempPath[PATH_MAX + 32];
volatile std::sig_atomic_t g_haveTemp = 0;

// Calls only unlink, signal and raise, and reads a plain char array, because a handler must not
// allocate or lock. Restoring the default action and raising the signal again lets the process end
// by that signal, so its parent sees the true cause.
extern "C" void removeTempAndDie(int sig) {
  if (g_haveTemp) unlink(g_tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void watchSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, removeTempAndDie);
}

// Reads errno, so it must run before any other call that could change it, such as close().
std::string reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, int inputFd, std::string* error) {
  struct stat in {};
  const bool haveInput = inputFd >= 0 && fstat(inputFd, &in) == 0;
  name_ = path == "-" ? "standard output" : path;
  if (path == "-") {
    struct stat out {};
    // Limited to regular files because a terminal is often both standard input and standard
    // output, which is harmless.
    if (haveInput && fstat(STDOUT_FILENO, &out) == 0 && sameFile(in, out) && S_ISREG(in.st_mode)) {
      *error = "standard output is the input file";
      return false;
    }
    file_ = stdout;
    ownsFile_ = false;
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return true;
  }

  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;  // follows links
  if (exists && haveInput && sameFile(st, in)) {
    *error = path + " is the input file";
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    *error = path + " is a directory";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: nothing to rename over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
      *error = reason("cannot write", path);
      if (fd >= 0) close(fd);
      return false;
    }
    ownsFile_ = true;
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return true;
  }

  // A link is followed: the file it names is replaced, beside itself.
  target_ = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The same directory keeps the later rename within one file system: "/v/out.y4m" gives
  // "/v/.out.y4m.XXXXXX".
  std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
  // This bound also guarantees that the name fits g_tempPath.
  if (pattern.size() >= PATH_MAX) {
    *error = "the output path is too long";
    return false;
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The umask is read while only this thread runs.
  const mode_t mask = umask(0);
  umask(mask);
  const int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) {
    *error = reason("cannot create a temporary file in", dir);
    return false;
  }
  temp_ = name.data();
  // The path is complete before the flag is set, so the handler does not see half a name.
  std::memcpy(g_tempPath, temp_.c_str(), temp_.size() + 1);
  g_haveTemp = 1;
  watchSignals();
  // mkostemp creates the file with mode 0600; this gives it the usual mode, for example 0644 under
  // a umask of 022.
  if (fchmod(fd, 0666 & ~mask) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
    *error = reason("cannot write", temp_);
    close(fd);
    discard();
    return false;
  }
  ownsFile_ = true;
  std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
  return true;
}

bool OutputFile::write(const void* data, size_t bytes, std::string* error) {
  if (file_ == nullptr) {
    *error = "the output is not open";
    return false;
  }
  if (std::fwrite(data, 1, bytes, file_) != bytes) {
    *error = reason("cannot write", name_);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "the output is not open";
    return false;
  }
  const std::string& name = name_;
  bool ok = std::fflush(file_) == 0;
  // Only the temporary file is synced: fsync fails on pipes and many devices. Syncing before the
  // rename keeps the target from being replaced by data not yet on disk.
  if (ok && !temp_.empty()) ok = fsync(fileno(file_)) == 0;
  if (!ok) *error = reason("cannot write", name);
  if (ownsFile_) {
    // Buffered or delayed write errors may surface only at close. An earlier error keeps its
    // message.
    if (std::fclose(file_) != 0 && ok) {
      *error = reason("cannot write", name);
      ok = false;
    }
  }
  // Cleared before discard() can run, which would otherwise close the file a second time.
  file_ = nullptr;
  if (!ok) {
    discard();
    return false;
  }
  if (!temp_.empty()) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      *error = reason("cannot rename the finished output to", target_);
      discard();
      return false;
    }
    g_haveTemp = 0;
    temp_.clear();
  }
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr && ownsFile_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) {
    g_haveTemp = 0;
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace frc
