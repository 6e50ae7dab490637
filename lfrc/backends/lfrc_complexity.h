// LfrcComplexity: a score of how complex, textured and large a luma picture is, weighed by the intermediate
// failure check.
//
// Until its network coefficients are supplied, the score is 0.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_COMPLEXITY_H
#define ORVANE_LFRC_BACKENDS_LFRC_COMPLEXITY_H

namespace orvanelib {

class LfrcComplexity {
 public:
  // The score of an 8-bit plane with rows of `width` bytes.
  static double GetComplexity(const unsigned char* plane, int width, int height);
};

}  // namespace orvanelib

#endif
