// LfrcJob: runs one frame pair through every stage: luma fitting, early check, input preparation, motion
// estimation, intermediate check, motion compensation, final check.
//
// A job is used by one pair at a time (the pipeline sees to that), so its buffers need no lock.
#ifndef ORVANE_LFRC_LFRC_JOB_H
#define ORVANE_LFRC_LFRC_JOB_H

#include <memory>
#include <vector>

#include "lfrc/backends/lfrc_ifd.h"
#include "lfrc/backends/lfrc_iip.h"
#include "lfrc/backends/lfrc_ime.h"
#include "lfrc/backends/lfrc_imc.h"
#include "orvane.h"

namespace orvanelib {

// The network canvas that both luma planes are fitted into, and the picture part the checks read.
constexpr int kLfrcCanvasWidth = 1920;
constexpr int kLfrcCanvasHeight = 1088;
constexpr int kLfrcCanvasPad = 8;
constexpr int kLfrcPictureHeight = 1080;

class LfrcJob {
 public:
  LfrcJob() = default;
  ~LfrcJob();
  LfrcJob(const LfrcJob&) = delete;
  LfrcJob& operator=(const LfrcJob&) = delete;

  // in: the left and right frames; out: the frame to compose. 0 when out holds the composed frame and no
  // check rejected it; 1 otherwise (*composed tells whether out was written). Never throws.
  int Interpolate(LImage** in, LImage** out, int index, int part, int fdMethod, float t, int* flags, bool* composed,
                  bool hint, bool prepareFlag);

  // A dimension of an output record by letter (B/N, C, H, W in either case), read by its layout flag; -1
  // for any other letter or a dimension the record does not have.
  static int getShape(const nevra::DataBuffer& buffer, char letter);

  std::shared_ptr<LfrcIIP> preparer;     // the manager's single preparer
  std::shared_ptr<LfrcIME> estimator;    // the job's own
  std::shared_ptr<LfrcIMC> compensator;  // the manager's single compensator
  std::shared_ptr<LfrcIFD> detector;     // the job's own
  // Canvases, allocated by the luma fitting on first use and freed with the job: the fitting's temporary
  // plane, then the left, right and output luma (kept together: the checks take them as one plane list).
  unsigned char* scratch = nullptr;
  unsigned char* luma[3] = {nullptr, nullptr, nullptr};
  unsigned char*& lumaLeft = luma[0];
  unsigned char*& lumaRight = luma[1];
  unsigned char*& lumaOut = luma[2];
  std::vector<void*> workingBuffers;  // the network's input buffers (the estimator owns them)

 private:
  int run(LImage** in, LImage** out, int index, int part, int fdMethod, float t, int* flags, bool* composed,
          bool prepareFlag);
};

}  // namespace orvanelib

#endif
