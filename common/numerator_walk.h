// floor(n / grid) for the numerators n = first, first + step, first + 2 step, ... of the four-point
// resizers, stepped with a remainder: no division per step and no product that could overflow.
#ifndef ORVANE_COMMON_NUMERATOR_WALK_H
#define ORVANE_COMMON_NUMERATOR_WALK_H

#include <stdint.h>

struct NumeratorWalk {
  int64_t index, rem;  // the current quotient and remainder (0 .. grid - 1)
  int64_t wholeStep, remStep, grid;

  NumeratorWalk(int64_t first, int64_t step, int64_t g)
      : index(first / g), rem(first % g), wholeStep(step / g), remStep(step % g), grid(g) {}
  void Advance() {
    index += wholeStep;
    rem += remStep;
    if (rem >= grid) {
      rem -= grid;
      ++index;
    }
  }
};

#endif
