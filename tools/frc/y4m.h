// YUV4MPEG2 streams as orvane-frc reads and writes them: 8-bit 4:2:0, progressive, any size. Frames go
// to the engine as NV12 of even sides (odd sides padded by repeating the last column and row) and come
// back cropped to the stream's size.
#ifndef ORVANE_TOOLS_FRC_Y4M_H
#define ORVANE_TOOLS_FRC_Y4M_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace frc {

constexpr int kMaxSide = 16384;

// The stream header, kept word by word so that it is written back unchanged but for the frame rate.
struct Y4mHeader {
  int width = 0;
  int height = 0;
  int64_t rateNum = 25;  // frames per second = rateNum / rateDen; 25 when the header gives none
  int64_t rateDen = 1;
  std::vector<std::string> words;  // the header's words after the signature
};

// Parses a header line (without its newline). False with *error saying why for anything but 8-bit
// progressive 4:2:0 of 1 to kMaxSide pixels per side with a positive frame rate.
bool parseHeader(const std::string& line, Y4mHeader* header, std::string* error);
// The header line (with its newline) of the output stream: the frame rate multiplied by `factor`, kept
// in lowest terms. Empty when that rate does not fit the header's 32-bit fields.
std::string outputHeader(const Y4mHeader& header, int factor);

// Sizes of one frame in the file (I420, chroma planes of ceil(w/2) x ceil(h/2)) and in the engine
// (NV12 of the padded even size).
struct FrameGeometry {
  int width = 0, height = 0;              // the stream's size
  int paddedWidth = 0, paddedHeight = 0;  // rounded up to even
  explicit FrameGeometry(int w = 0, int h = 0);
  size_t chromaWidth() const { return static_cast<size_t>(paddedWidth) / 2; }
  size_t chromaHeight() const { return static_cast<size_t>(paddedHeight) / 2; }
  size_t fileFrameBytes() const;  // one frame's I420 samples in the file
  size_t lumaBytes() const { return static_cast<size_t>(paddedWidth) * paddedHeight; }  // engine luma plane
  size_t chromaBytes() const { return lumaBytes() / 2; }                                // engine chroma plane
};

// I420 of the stream's size to the engine's padded NV12 planes.
void i420ToPaddedNv12(const FrameGeometry& g, const uint8_t* i420, uint8_t* y, uint8_t* uv);
// The engine's padded NV12 planes back to I420 of the stream's size.
void paddedNv12ToI420(const FrameGeometry& g, const uint8_t* y, const uint8_t* uv, uint8_t* i420);

// Reads a stream frame by frame. Errors name the frame and the cause.
class Y4mReader {
 public:
  explicit Y4mReader(std::FILE* in) : in_(in) {}
  // Reads and parses the header.
  bool readHeader(Y4mHeader* header, std::string* error);
  // Reads the next frame's I420 samples (geometry from the header). False at the end of the stream, or
  // with *error set for a damaged or truncated frame or a read error.
  bool readFrame(std::vector<uint8_t>* i420, std::string* error);
  long framesRead() const { return frames_; }
  // Bytes of the header line, for estimating the frame count of a file.
  size_t headerBytes() const { return headerBytes_; }

 private:
  bool readLine(std::string* line, size_t limit, bool* tooLong);
  std::FILE* in_;
  FrameGeometry geometry_;
  long frames_ = 0;
  size_t headerBytes_ = 0;
};

}  // namespace frc

#endif
