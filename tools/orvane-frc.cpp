// orvane-frc: raises the frame rate of a YUV4MPEG2 video 2x or 4x with the frame-rate engine.
//
//   orvane-frc [--factor 2|4] [--jobs N] [--mode pull|push] [--model-dir DIR] IN.y4m OUT.y4m
//
// The input must be 8-bit 4:2:0 with even sides. Frames go to the engine as NV12 with timestamps in
// microseconds from the header's frame rate; the output has the same header with the frame rate multiplied.
// Pull mode holds the whole clip in the engine before draining it, so it suits short clips; push mode
// streams.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>
#include <android/log_capture.h>

#include "lumvo/image_util/yuv_shuffle.h"
#include "model_dir.h"
#include "orvane.h"

namespace {

using orvanelib::LImage;

struct Options {
  int factor = 2;
  int jobs = 1;
  bool push = false;
  std::string modelDir = orvane_frc::DefaultModelDir();
  std::string in;
  std::string out;
};

// The engine logs every stage at debug priority; the program shows its warnings and errors only.
void logSink(void*, int prio, const char* tag, const char* message) {
  if (prio >= ANDROID_LOG_WARN) std::fprintf(stderr, "\n%s: %s\n", tag, message);
}

void usage() {
  std::fprintf(stderr,
               "usage: orvane-frc [--factor 2|4] [--jobs N] [--mode pull|push] [--model-dir DIR] IN.y4m OUT.y4m\n"
               "  models: --model-dir, else $ORVANE_MODEL_DIR, else the installed models beside the program\n");
}

bool parseInt(const char* text, int lo, int hi, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parseArgs(int argc, char** argv, Options* o) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--factor" && hasValue) {
      if (!parseInt(argv[++i], 2, 4, &o->factor) || o->factor == 3) {
        std::fprintf(stderr, "orvane-frc: --factor must be 2 or 4\n");
        return false;
      }
    } else if (a == "--jobs" && hasValue) {
      if (!parseInt(argv[++i], 1, 8, &o->jobs)) {
        std::fprintf(stderr, "orvane-frc: --jobs must be 1 to 8\n");
        return false;
      }
    } else if (a == "--mode" && hasValue) {
      const std::string m = argv[++i];
      if (m != "pull" && m != "push") {
        std::fprintf(stderr, "orvane-frc: --mode must be pull or push\n");
        return false;
      }
      o->push = m == "push";
    } else if (a == "--model-dir" && hasValue) {
      o->modelDir = argv[++i];
    } else if (a == "-h" || a == "--help") {
      return false;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "orvane-frc: unknown option %s\n", a.c_str());
      return false;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return false;
  o->in = files[0];
  o->out = files[1];
  return true;
}

// The stream header of a YUV4MPEG2 file, kept word by word so that it is written back unchanged but for
// the frame rate.
struct Y4mHeader {
  int width = 0;
  int height = 0;
  long rateNum = 0;
  long rateDen = 0;
  std::vector<std::string> words;  // without the signature
};

bool readLine(std::FILE* f, std::string* line, size_t limit) {
  line->clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') return true;
    if (line->size() >= limit) return false;
    line->push_back(static_cast<char>(c));
  }
  return false;
}

// Reads the header; on failure *error says why.
bool readHeader(std::FILE* f, Y4mHeader* h, std::string* error) {
  std::string line;
  if (!readLine(f, &line, 4096) || line.compare(0, 10, "YUV4MPEG2 ") != 0) {
    *error = "not a YUV4MPEG2 file";
    return false;
  }
  size_t pos = 10;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string w = line.substr(pos, end - pos);
    pos = end + 1;
    if (w.empty()) continue;
    h->words.push_back(w);
    const char key = w[0];
    const std::string v = w.substr(1);
    if (key == 'W') {
      if (!parseInt(v.c_str(), 1, 16384, &h->width)) *error = "bad width";
    } else if (key == 'H') {
      if (!parseInt(v.c_str(), 1, 16384, &h->height)) *error = "bad height";
    } else if (key == 'F') {
      if (std::sscanf(v.c_str(), "%ld:%ld", &h->rateNum, &h->rateDen) != 2 || h->rateNum <= 0 || h->rateDen <= 0) {
        *error = "bad frame rate";
      }
    } else if (key == 'C') {
      if (v != "420" && v != "420jpeg" && v != "420paldv" && v != "420mpeg2") {
        *error = "unsupported colour space C" + v + " (8-bit 4:2:0 only)";
      }
    }
  }
  if (!error->empty()) return false;
  if (h->width == 0 || h->height == 0) {
    *error = "the header gives no size";
    return false;
  }
  if (h->rateNum == 0) {
    h->rateNum = 25;
    h->rateDen = 1;
  }
  if (h->width % 2 != 0 || h->height % 2 != 0) {
    *error = "odd sides (" + std::to_string(h->width) + "x" + std::to_string(h->height) + ") are not supported";
    return false;
  }
  return true;
}

bool writeHeader(std::FILE* f, const Y4mHeader& h, int factor) {
  std::string line = "YUV4MPEG2";
  bool rateWritten = false;
  for (const std::string& w : h.words) {
    if (w[0] == 'F') {
      line += " F" + std::to_string(h.rateNum * factor) + ":" + std::to_string(h.rateDen);
      rateWritten = true;
    } else {
      line += " " + w;
    }
  }
  if (!rateWritten) line += " F" + std::to_string(h.rateNum * factor) + ":" + std::to_string(h.rateDen);
  line += "\n";
  return std::fwrite(line.data(), 1, line.size(), f) == line.size();
}

// Reads the next frame's I420 bytes; false at the end of the file (or on a short frame, with *error set).
bool readFrame(std::FILE* f, std::vector<uint8_t>* i420, std::string* error) {
  std::string line;
  if (!readLine(f, &line, 4096)) {
    if (!line.empty()) *error = "truncated frame header";
    return false;
  }
  if (line.compare(0, 5, "FRAME") != 0) {
    *error = "frame header expected";
    return false;
  }
  if (std::fread(i420->data(), 1, i420->size(), f) != i420->size()) {
    *error = "truncated frame";
    return false;
  }
  return true;
}

// The engine's frames are NV12; the files are I420.
class Converter {
 public:
  Converter(int w, int h) : w_(w), h_(h), i420_(frameBytes()) {}
  size_t frameBytes() const { return static_cast<size_t>(w_) * h_ * 3 / 2; }
  std::vector<uint8_t>& i420() { return i420_; }
  void toNv12(uint8_t* y, uint8_t* uv) {
    std::vector<uint8_t> nv12(frameBytes());
    yuv420_to_nv12(w_, h_, i420_.data(), nv12.data());
    const size_t luma = static_cast<size_t>(w_) * h_;
    std::memcpy(y, nv12.data(), luma);
    std::memcpy(uv, nv12.data() + luma, luma / 2);
  }
  // Writes one NV12 frame as a Y4M frame; false on a write error.
  bool write(std::FILE* f, const LImage* frame) {
    const size_t luma = static_cast<size_t>(w_) * h_;
    const size_t quarter = luma / 4;
    std::vector<uint8_t> out(frameBytes());
    std::memcpy(out.data(), frame->planes[0], luma);
    const uint8_t* uv = frame->planes[1];
    for (size_t i = 0; i < quarter; ++i) {
      out[luma + i] = uv[2 * i];
      out[luma + quarter + i] = uv[2 * i + 1];
    }
    return std::fwrite("FRAME\n", 1, 6, f) == 6 && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  }

 private:
  int w_, h_;
  std::vector<uint8_t> i420_;
};

int64_t timestampOf(long index, const Y4mHeader& h) {
  return static_cast<int64_t>(index) * 1000000LL * h.rateDen / h.rateNum;
}

void progress(long written, long expected) {
  std::fprintf(stderr, "\rorvane-frc: %ld of %ld frames written", written, expected);
}

// Push mode: the engine asks for input frames and hands back every output frame. The host reads one frame
// ahead, so that it can mark the last frame eos.
class PushHost : public orvanelib::LFRCCallbackInterface {
 public:
  PushHost(std::FILE* in, std::FILE* out, const Y4mHeader& h, int factor)
      : in_(in), out_(out), header_(h), factor_(factor), conv_(h.width, h.height) {
    havePending_ = readFrame(in_, &conv_.i420(), &readError);
  }
  void onInputPrepared(LImage* frame) override {
    if (!havePending_) {
      // An empty clip: a frame without a luma plane ends the stream.
      delete[] frame->planes[0];
      frame->planes[0] = nullptr;
      return;
    }
    conv_.toNv12(frame->planes[0], frame->planes[1]);
    frame->timestamp = timestampOf(read_++, header_);
    havePending_ = readFrame(in_, &conv_.i420(), &readError);
    frame->eos = !havePending_;
  }
  void onOutputReady(LImage* frame) override {
    std::lock_guard<std::mutex> g(m_);
    if (!conv_.write(out_, frame)) writeFailed = true;
    ++written;
    const long read = read_.load();
    progress(written, read > 0 ? (read - 1) * factor_ + 1 : 0);
  }
  std::string readError;
  std::atomic<bool> writeFailed{false};
  long written = 0;

 private:
  std::FILE* in_;
  std::FILE* out_;
  Y4mHeader header_;
  int factor_;
  Converter conv_;  // its I420 buffer holds the frame read ahead
  bool havePending_ = false;
  std::atomic<long> read_{0};  // written on the caller's thread, read by the output calls
  std::mutex m_;
};

}  // namespace

int main(int argc, char** argv) {
  __android_log_set_sink(logSink, nullptr);
  Options o;
  if (!parseArgs(argc, argv, &o)) {
    usage();
    return 2;
  }
  std::FILE* in = std::fopen(o.in.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "orvane-frc: cannot read %s: %s\n", o.in.c_str(), std::strerror(errno));
    return 1;
  }
  Y4mHeader header;
  std::string error;
  if (!readHeader(in, &header, &error)) {
    std::fprintf(stderr, "orvane-frc: %s: %s\n", o.in.c_str(), error.c_str());
    std::fclose(in);
    return 1;
  }
  std::FILE* out = std::fopen(o.out.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "orvane-frc: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
    std::fclose(in);
    return 1;
  }

  orvanelib::ORVANE engine;
  std::vector<char> modelDir(o.modelDir.begin(), o.modelDir.end());
  modelDir.push_back('\0');
  // The engine logs at error priority what leaves it unable to make in-between frames (a GPU library it
  // cannot load); it would still run, writing copies, so the program stops on it.
  static std::atomic<bool> engineError{false};
  __android_log_set_sink([](void* user, int prio, const char* tag, const char* message) {
    logSink(user, prio, tag, message);
    if (prio >= ANDROID_LOG_ERROR && std::strcmp(tag, "ORVANE-Log") == 0) engineError = true;
  }, nullptr);
  if (engine.orvane_init(modelDir.data(), o.factor, orvanelib::LIMAGE_FORMAT_YUV420SP, orvanelib::COMPRESS_NONE,
                         orvanelib::NPU_TYPE_DEFAULT, orvanelib::QUANTIZATION_TYPE_DEFAULT, o.jobs, header.width,
                         header.height, o.push) != 0) {
    std::fprintf(stderr, "orvane-frc: the engine could not be set up for %dx%d with the models in %s\n", header.width,
                 header.height, o.modelDir.c_str());
    std::fclose(in);
    std::fclose(out);
    return 1;
  }
  if (engineError.load()) {
    std::fprintf(stderr, "orvane-frc: the engine cannot make in-between frames (see the error above)\n");
    std::fclose(in);
    std::fclose(out);
    return 1;
  }
  if (!writeHeader(out, header, o.factor)) {
    std::fprintf(stderr, "orvane-frc: cannot write %s\n", o.out.c_str());
    std::fclose(in);
    std::fclose(out);
    return 1;
  }

  int status = 0;
  long written = 0;
  if (o.push) {
    PushHost host(in, out, header, o.factor);
    engine.orvane_start(&host, true);
    written = host.written;
    if (!host.readError.empty()) {
      std::fprintf(stderr, "\norvane-frc: %s: %s\n", o.in.c_str(), host.readError.c_str());
      status = 1;
    }
    if (host.writeFailed.load()) status = 1;
    engine.orvane_deinit();
  } else {
    Converter conv(header.width, header.height);
    std::vector<LImage*> frames;
    std::vector<std::vector<uint8_t>> planes;
    long count = 0;
    while (readFrame(in, &conv.i420(), &error)) {
      LImage* f = orvane_createLImage();
      std::vector<uint8_t> y(static_cast<size_t>(header.width) * header.height);
      std::vector<uint8_t> uv(y.size() / 2);
      conv.toNv12(y.data(), uv.data());
      f->width = header.width;
      f->height = header.height;
      f->format = orvanelib::LIMAGE_FORMAT_YUV420SP;
      f->planes[0] = y.data();
      f->planes[1] = uv.data();
      f->sizes[0] = y.size();
      f->sizes[1] = uv.size();
      f->timestamp = timestampOf(count++, header);
      const int r = engine.orvane_set(f);
      f->planes[0] = f->planes[1] = nullptr;
      orvane_destroyLImage(f, true);
      if (r != 0) {
        std::fprintf(stderr, "orvane-frc: the engine refused frame %ld\n", count - 1);
        status = 1;
        break;
      }
    }
    if (!error.empty()) {
      std::fprintf(stderr, "orvane-frc: %s: %s\n", o.in.c_str(), error.c_str());
      status = 1;
    }
    engine.orvane_finishInsertion();
    const long expected = count > 0 ? (count - 1) * o.factor + 1 : 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (written < expected) {
      LImage* f = engine.orvane_process();
      if (f == nullptr) {
        if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(120)) {
          std::fprintf(stderr, "\norvane-frc: the engine stopped delivering frames\n");
          status = 1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      lastProgress = std::chrono::steady_clock::now();
      if (!conv.write(out, f)) status = 1;
      engine.orvane_releaseLImage(f);
      ++written;
      progress(written, expected);
    }
    engine.orvane_deinit();
  }
  std::fprintf(stderr, "\n");
  if (std::fclose(out) != 0) status = 1;
  std::fclose(in);
  if (status == 0) std::fprintf(stderr, "orvane-frc: wrote %ld frames to %s\n", written, o.out.c_str());
  return status;
}
