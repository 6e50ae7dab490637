// The two ways orvane-frc drives the engine: pull mode (insert, finish, pop) and push mode (the engine
// asks for input frames and hands out output frames through callbacks).
#ifndef ORVANE_TOOLS_FRC_HOSTS_H
#define ORVANE_TOOLS_FRC_HOSTS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frc/frame_clock.h"
#include "frc/output_file.h"
#include "frc/progress.h"
#include "frc/y4m.h"
#include "orvane.h"

namespace frc {

// Input frames in the engine's form and output frames back to the file, with the first error.
class Stream {
 public:
  // `inputName` starts the messages of input errors.
  Stream(Y4mReader& reader, const Y4mHeader& header, const std::string& inputName, OutputFile& out,
         Progress& progress);
  const FrameGeometry& geometry() const { return geometry_; }
  // Reads the next frame into the padded NV12 planes y and uv, with its timestamp. False at the end of
  // the input or on an error (see failed()).
  bool next(uint8_t* y, uint8_t* uv, int64_t* timestamp);
  // Writes one engine frame; false (and the error kept) when the output fails.
  bool write(const orvanelib::LImage* frame);
  long framesRead() const { return reader_.framesRead(); }

  void fail(const std::string& error);
  bool failed() const;
  std::string error() const;

 private:
  Y4mReader& reader_;
  std::string inputName_;
  FrameGeometry geometry_;
  FrameClock clock_;
  OutputFile& out_;
  Progress& progress_;
  std::vector<uint8_t> in_, outFrame_;
  mutable std::mutex errorMutex_;
  std::string error_;
};

// Runs the whole stream; false when it failed (the reason is in the stream).
bool runPull(orvanelib::ORVANE& engine, Stream& stream, int factor, int jobs);
bool runPush(orvanelib::ORVANE& engine, Stream& stream, int factor);

}  // namespace frc

#endif
