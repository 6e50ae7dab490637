// LfrcMCSR: motion compensation on the GPU library libtorvex.kelmar.so. One is shared by all jobs.
//
// InitMC loads the library, fills the frame and flow templates for the frame size (the picture's place in
// the 960x544 flow grid) and sets the library up; DoMC copies the templates, points them at the pair's
// planes and the flow tensor and lets the library compose the output frame. DoMC only reads the templates,
// so several jobs may call it at once.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_MCSR_H
#define ORVANE_LFRC_BACKENDS_LFRC_MCSR_H

#include <cstdint>
#include <string>

#include "lfrc/backends/lfrc_imc.h"
#include "lfrc/backends/torvex_interface.h"

namespace orvanelib {

// The flow grid the network produces: the 1920x1088 canvas at half resolution.
constexpr int kMcFlowWidth = 960;
constexpr int kMcFlowHeight = 544;

class LfrcMCSR : public LfrcIMC {
 public:
  LfrcMCSR();
  // Loads the library under another name (tests).
  explicit LfrcMCSR(std::string library);
  ~LfrcMCSR() override;
  LfrcMCSR(const LfrcMCSR&) = delete;
  LfrcMCSR& operator=(const LfrcMCSR&) = delete;

  // 0 when the library is loaded and took the geometry; -1 when it cannot be loaded, OpenTORVEX refuses or
  // the size is not positive.
  int InitMC(int width, int height, int scale, LImageFormat format, bool first, bool exactPad) override;
  // 0 after handing the pair to the library; 1 when the library is not set up (missing, or OpenTORVEX
  // failed), a pointer is null, or a frame does not match the geometry of InitMC (size, sample width,
  // planes too small).
  int DoMC(float* flow, LImage** in, LImage** out, int mode) override;

  torvex_interface torvex;
  TORVEX::sFrame frameTemplate;
  TORVEX::sNetOutput flowTemplate;
  uint8_t openRecord[64];  // handed to OpenTORVEX; its first word is 0, the rest is the library's

 private:
  std::string library_;
  bool ready_ = false;  // OpenTORVEX accepted the templates; written by InitMC only
};

// Nothing calls these; they print nothing.
void printSFrame(TORVEX::sFrame frame);
void printSNetOutput(TORVEX::sNetOutput output);

}  // namespace orvanelib

#endif
