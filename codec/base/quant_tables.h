// The example quantisation tables of T.81 Annex K (Tables K.1 and K.2), natural order: the decoder's
// stand-ins for absent tables and the reference of its quality estimate.
#ifndef ORVANE_CODEC_BASE_QUANT_TABLES_H
#define ORVANE_CODEC_BASE_QUANT_TABLES_H

#include <stdint.h>

namespace quant_tables {

inline constexpr uint16_t kLuminanceK1[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

inline constexpr uint16_t kChrominanceK2[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

}  // namespace quant_tables

#endif
