/*
 * Reads a YUV4MPEG2 stream, builds the header of the output and converts frames between the file's
 * planar layout and the engine's padded NV12. readHeader() must succeed before readFrame(), since
 * it sets the geometry that gives the byte count of a frame. Header words are kept in order as
 * they are parsed, so that outputHeader() can repeat them with only the rate changed. The two
 * conversions mirror each other: padding added on the way in is dropped on the way out.
 */
#include "frc/y4m.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace frc {
namespace {

constexpr size_t kMaxHeaderLine = 4096;
constexpr int64_t kMaxRateField = 0x7fffffff;

// A decimal number of 1 to `hi` that makes up the whole text.
bool parseCount(const std::string& text, int64_t hi, int64_t* value) {
  // Nineteen digits bound the work on long runs of leading zeros, which are accepted.
  if (text.empty() || text.size() > 19) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v stays within hi before the next multiplication and cannot
    // overflow for the limits used here.
    if (v > hi) return false;
  }
  if (v < 1) return false;
  *value = v;
  return true;
}

bool parseRate(const std::string& text, int64_t* num, int64_t* den) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return parseCount(text.substr(0, colon), kMaxRateField, num) &&
         parseCount(text.substr(colon + 1), kMaxRateField, den);
}

}  // namespace

bool parseHeader(const std::string& line, Y4mHeader* h, std::string* error) {
  static const char kSignature[] = "YUV4MPEG2";
  if (line.compare(0, sizeof kSignature - 1, kSignature) != 0 ||
      (line.size() > sizeof kSignature - 1 && line[sizeof kSignature - 1] != ' ')) {
    *error = "not a YUV4MPEG2 file";
    return false;
  }
  *h = Y4mHeader();
  size_t pos = sizeof kSignature - 1;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string w = line.substr(pos, end - pos);
    pos = end + 1;
    // The first word is empty, because pos starts on the space after the signature; doubled spaces
    // also give empty words. Skipping them keeps w[0] and substr(1) valid.
    if (w.empty()) continue;
    h->words.push_back(w);
    const std::string v = w.substr(1);
    int64_t n = 0;
    switch (w[0]) {
      case 'W':
      case 'H':
        if (!parseCount(v, kMaxSide, &n)) {
          *error = std::string(w[0] == 'W' ? "width" : "height") + " " + v + " is not 1 to " +
                   std::to_string(kMaxSide);
          return false;
        }
        (w[0] == 'W' ? h->width : h->height) = static_cast<int>(n);
        break;
      case 'F':
        if (!parseRate(v, &h->rateNum, &h->rateDen)) {
          *error = "bad frame rate F" + v;
          return false;
        }
        break;
      case 'I':
        // Only progressive or unknown passes; the other interlacing marks are refused.
        if (v != "p" && v != "?") {
          *error = "interlaced video (I" + v +
                   ") is not supported: deinterlace it first, for example with ffmpeg -vf yadif";
          return false;
        }
        break;
      case 'C':
        // Compared as a whole, so a deeper format such as C420p10 does not pass as C420.
        if (v != "420" && v != "420jpeg" && v != "420mpeg2" && v != "420paldv") {
          *error = "unsupported colour space C" + v + " (8-bit 4:2:0 only: C420jpeg, C420mpeg2, C420paldv, C420)";
          return false;
        }
        break;
      default:
        break;  // aspect ratio, comments and extensions pass through
    }
  }
  if (h->width == 0 || h->height == 0) {
    *error = "the header gives no size";
    return false;
  }
  return true;
}

// Returns an empty string when the raised rate no longer fits the field, which the caller must
// check for.
std::string outputHeader(const Y4mHeader& h, int factor) {
  int64_t num = h.rateNum * factor;
  int64_t den = h.rateDen;
  // Reducing first lets more rates fit: 25:2 doubled is 50:2, written as 25:1, while 30000:1001
  // becomes 60000:1001.
  const int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > kMaxRateField) return std::string();
  const std::string rate = "F" + std::to_string(num) + ":" + std::to_string(den);
  std::string line = "YUV4MPEG2";
  bool rateWritten = false;
  for (const std::string& w : h.words) {
    if (w[0] == 'F') {
      line += " " + rate;
      rateWritten = true;
    } else {
      line += " " + w;
    }
  }
  // An input without a rate word still gets one, computed from the header's default rate.
  if (!rateWritten) line += " " + rate;
  return line + "\n";
}

// Rounds odd sides up to even: 5x3 becomes 6x4, while 4x2 stays as it is.
FrameGeometry::FrameGeometry(int w, int h)
    : width(w), height(h), paddedWidth(w + (w & 1)), paddedHeight(h + (h & 1)) {}

size_t FrameGeometry::fileFrameBytes() const {
  // The cast makes the product size_t, so large sides do not overflow int. A 5x3 frame takes 15
  // luma bytes and two chroma planes of 3x2, 27 bytes in all.
  return static_cast<size_t>(width) * height + 2 * chromaWidth() * chromaHeight();
}

// Both output planes must have room for the padded size. An odd width or height is filled by
// repeating the last column or row, which avoids a hard edge in the picture.
void i420ToPaddedNv12(const FrameGeometry& g, const uint8_t* i420, uint8_t* y, uint8_t* uv) {
  const size_t w = static_cast<size_t>(g.width), pw = static_cast<size_t>(g.paddedWidth);
  for (int r = 0; r < g.height; ++r) {
    uint8_t* row = y + r * pw;
    std::memcpy(row, i420 + r * w, w);
    if (pw != w) row[w] = row[w - 1];
  }
  // Runs after the column padding and copies pw bytes, so the corner pixel is filled too.
  if (g.paddedHeight != g.height) std::memcpy(y + g.height * pw, y + (g.height - 1) * pw, pw);
  // The chroma planes already have the padded size's half: ceil(w/2) x ceil(h/2).
  const size_t cw = g.chromaWidth(), ch = g.chromaHeight();
  const uint8_t* u = i420 + w * g.height;
  const uint8_t* v = u + cw * ch;
  for (size_t i = 0; i < cw * ch; ++i) {
    uv[2 * i] = u[i];
    uv[2 * i + 1] = v[i];
  }
}

void paddedNv12ToI420(const FrameGeometry& g, const uint8_t* y, const uint8_t* uv, uint8_t* i420) {
  const size_t w = static_cast<size_t>(g.width), pw = static_cast<size_t>(g.paddedWidth);
  // Copies w bytes out of each row of pw, which leaves out the padding column; a padding row is
  // not reached.
  for (int r = 0; r < g.height; ++r) std::memcpy(i420 + r * w, y + r * pw, w);
  const size_t cw = g.chromaWidth(), ch = g.chromaHeight();
  uint8_t* u = i420 + w * g.height;
  uint8_t* v = u + cw * ch;
  for (size_t i = 0; i < cw * ch; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
}

// Returns true only for a line ended by a newline, which is not stored. At the end of the input it
// returns false but leaves what was read in *line, so callers can tell a clean end from a cut-off
// line.
bool Y4mReader::readLine(std::string* line, size_t limit, bool* tooLong) {
  line->clear();
  *tooLong = false;
  int c;
  while ((c = std::getc(in_)) != EOF) {
    if (c == '\n') return true;
    // The newline is tested first, so a line of exactly `limit` characters is still accepted.
    if (line->size() >= limit) {
      *tooLong = true;
      return false;
    }
    line->push_back(static_cast<char>(c));
  }
  return false;
}

bool Y4mReader::readHeader(Y4mHeader* header, std::string* error) {
  std::string line;
  bool tooLong = false;
  if (!readLine(&line, kMaxHeaderLine, &tooLong)) {
    if (std::ferror(in_)) {
      *error = std::string("read error: ") + std::strerror(errno);
    } else {
      *error = line.empty() && !tooLong ? "empty input" : "not a YUV4MPEG2 file";
    }
    return false;
  }
  if (!parseHeader(line, header, error)) return false;
  geometry_ = FrameGeometry(header->width, header->height);
  // The extra byte is the newline that readLine() drops.
  headerBytes_ = line.size() + 1;
  return true;
}

// Returns false with *error untouched at a clean end of input, so the caller must pass in an empty
// string to tell the end from a failure, as Stream::next does.
bool Y4mReader::readFrame(std::vector<uint8_t>* i420, std::string* error) {
  const std::string which = "frame " + std::to_string(frames_);
  std::string line;
  bool tooLong = false;
  if (!readLine(&line, kMaxHeaderLine, &tooLong)) {
    if (std::ferror(in_)) {
      *error = which + ": read error: " + std::strerror(errno);
    } else if (!line.empty() || tooLong) {
      *error = which + ": truncated frame header";
    }
    return false;
  }
  // Parameters after "FRAME " are accepted and ignored, but a longer word such as "FRAMES" is
  // refused.
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    *error = which + ": frame header expected";
    return false;
  }
  i420->resize(geometry_.fileFrameBytes());
  const size_t got = std::fread(i420->data(), 1, i420->size(), in_);
  if (got != i420->size()) {
    *error = std::ferror(in_) ? which + ": read error: " + std::strerror(errno)
                              : which + ": truncated (" + std::to_string(got) + " of " +
                                    std::to_string(i420->size()) + " bytes)";
    return false;
  }
  // Counts complete frames only, so in error messages frames_ is the zero-based number of the
  // frame that failed.
  ++frames_;
  return true;
}

}  // namespace frc
