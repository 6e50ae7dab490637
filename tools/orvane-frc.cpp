// orvane-frc: raises the frame rate of a YUV4MPEG2 video 2x or 4x with the frame-rate engine.
//
//   orvane-frc [--factor 2|4] [--jobs N] [--mode pull|push] [--model-dir DIR] [--progress] IN.y4m OUT.y4m
//
// The input is 8-bit 4:2:0 of any size ("-" reads standard input); frames go to the engine as NV12 (odd
// sides padded, see frc/y4m.h) with timestamps in microseconds from the header's frame rate, and the output
// ("-" writes standard output) has the same header with the frame rate multiplied. `--help` lists the
// options with their defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <android/log.h>
#include <android/log_capture.h>

#include "frc/frame_clock.h"
#include "frc/hosts.h"
#include "frc/options.h"
#include "frc/output_file.h"
#include "frc/progress.h"
#include "frc/y4m.h"
#include "model_dir.h"
#include "orvane.h"

namespace {

// The engine logs at error priority what leaves it unable to make in-between frames (a GPU library it
// cannot load); it would still run, writing copies, so the program stops on it.
std::atomic<bool> engineError{false};

// Sets the engine up for frames of width x height; says why not when it fails.
bool startEngine(orvanelib::ORVANE& engine, const frc::Options& o, int width, int height) {
  std::vector<char> modelDir(o.modelDir.begin(), o.modelDir.end());
  modelDir.push_back('\0');
  if (engine.orvane_init(modelDir.data(), o.factor, orvanelib::LIMAGE_FORMAT_YUV420SP, orvanelib::COMPRESS_NONE,
                         orvanelib::NPU_TYPE_DEFAULT, orvanelib::QUANTIZATION_TYPE_DEFAULT, o.jobs, width, height,
                         o.push) != 0) {
    std::fprintf(stderr, "orvane-frc: the engine could not be set up for %dx%d with the models in %s\n", width,
                 height, o.modelDir.c_str());
    return false;
  }
  if (engineError.load()) {
    std::fprintf(stderr, "orvane-frc: the engine cannot make in-between frames (see the error above)\n");
    engine.orvane_deinit();
    return false;
  }
  return true;
}

// The library's log lines at or above the level, each on a line of its own beside the progress line.
void logSink(void* user, int prio, const char* tag, const char* message) {
  if (prio >= ANDROID_LOG_ERROR && std::strcmp(tag, "ORVANE-Log") == 0) engineError = true;
  if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_WARN)) return;
  static const char kLetters[] = "??VDIWEF";
  const char letter = prio >= 0 && prio < 8 ? kLetters[prio] : '?';
  const size_t n = std::strlen(message);
  const bool endsLine = n > 0 && message[n - 1] == '\n';
  static_cast<frc::Progress*>(user)->printAside(
      [&] { std::fprintf(stderr, "%c/%s: %s%s", letter, tag, message, endsLine ? "" : "\n"); });
}

// Frames the output will hold, when the input is a file whose size tells; -1 otherwise.
long expectedOutput(std::FILE* in, const frc::Y4mReader& reader, const frc::Y4mHeader& h, int factor) {
  struct stat st {};
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const size_t frameBytes = frc::FrameGeometry(h.width, h.height).fileFrameBytes() + 6;  // with "FRAME\n"
  const long long body = static_cast<long long>(st.st_size) - static_cast<long long>(reader.headerBytes());
  const long frames = body > 0 ? static_cast<long>(body / static_cast<long long>(frameBytes)) : 0;
  return frames > 0 ? (frames - 1) * factor + 1 : 0;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "orvane-frc: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error with its reason
  frc::Options o;
  std::string error;
  const std::string modelDir = orvane_frc::DefaultModelDir();
  switch (frc::parseOptions(argc, argv, modelDir, &o, &error)) {
    case frc::Command::kHelp:
      std::fputs(frc::helpText(modelDir).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case frc::Command::kVersion: {
      orvanelib::ORVANE engine;
      std::printf("orvane-frc %s\n", engine.orvane_getVersion());
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    case frc::Command::kError:
      std::fprintf(stderr, "orvane-frc: %s\nTry 'orvane-frc --help'.\n", error.c_str());
      return 2;
    case frc::Command::kRun:
      break;
  }

  const bool fromStdin = o.in == "-";
  const std::string inName = fromStdin ? "standard input" : o.in;
  std::FILE* in = fromStdin ? stdin : std::fopen(o.in.c_str(), "rb");
  if (in == nullptr) return fail("cannot read " + o.in + ": " + std::strerror(errno));
  std::setvbuf(in, nullptr, _IOFBF, 1 << 20);
  struct InputCloser {
    std::FILE* f;
    ~InputCloser() {
      if (f != stdin) std::fclose(f);
    }
  } closeInput{in};

  frc::Y4mReader reader(in);
  frc::Y4mHeader header;
  if (!reader.readHeader(&header, &error)) return fail(inName + ": " + error);
  if (!frc::FrameClock::check(header.rateNum, header.rateDen, &error)) return fail(inName + ": " + error);
  const std::string outHeader = frc::outputHeader(header, o.factor);
  if (outHeader.empty()) return fail(inName + ": the output frame rate does not fit a YUV4MPEG2 header");
  if (frc::FrameClock(header.rateNum, header.rateDen).framesTooFarApart()) {
    std::fprintf(stderr, "orvane-frc: warning: frames 8.3 seconds or more apart are repeated, not interpolated\n");
  }

  frc::OutputFile out;
  if (!out.open(o.out, fileno(in), &error)) return fail(error);

  frc::Progress progress(frc::Progress::styleFor(o.progress), expectedOutput(in, reader, header, o.factor));
  __android_log_set_sink(logSink, &progress);
  struct SinkRemover {
    ~SinkRemover() { __android_log_set_sink(nullptr, nullptr); }
  } removeSink;

  const frc::FrameGeometry geometry(header.width, header.height);
  orvanelib::ORVANE engine;
  if (!startEngine(engine, o, geometry.paddedWidth, geometry.paddedHeight)) return 1;
  if (!out.write(outHeader.data(), outHeader.size(), &error)) {
    engine.orvane_deinit();
    return fail(error);
  }
  frc::Stream stream(reader, header, inName, out, progress);
  const bool ok = o.push ? frc::runPush(engine, stream, o.factor) : frc::runPull(engine, stream, o.factor, o.jobs);
  engine.orvane_deinit();
  if (!ok) {
    progress.printAside([] {});
    return fail(stream.error());
  }
  if (!out.commit(&error)) return fail(error);
  progress.finish(o.out == "-" ? "standard output" : o.out);
  return 0;
}
