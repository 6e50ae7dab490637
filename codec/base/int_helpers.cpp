// Small integer helpers of the codec.
#include <stdint.h>

#include "lumvo/codec/os.h"

int32_t GCD(int32_t a, int32_t b) {
  while (b != 0) {
    // x % 1 and x % -1 are 0; taking it directly keeps INT32_MIN % -1 out of the arithmetic.
    const int32_t r = (b == 1 || b == -1) ? 0 : a % b;
    a = b;
    b = r;
  }
  return a;
}

int32_t LCM(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const int64_t g = GCD(a, b);
  // The product is formed in 64 bits; the result is narrowed to int32 like the rest of the helpers.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b / g));
}

int32_t round_up_pow2(int32_t v, int32_t a) {
  const uint32_t uv = static_cast<uint32_t>(v);
  const uint32_t ua = static_cast<uint32_t>(a);
  return static_cast<int32_t>((uv + ua - 1u) & (0u - ua));
}

int32_t KESPJ_GetGCD(int32_t a, int32_t b) {
  const int32_t g = GCD(a, b);
  // |INT32_MIN| does not exist in int32; it stays INT32_MIN (two's-complement negation).
  return g < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(g)) : g;
}
