// The window a decode-and-crop-encode takes from its source, and the check the set-up makes before the
// crop encoder gets its header.
//
// The crop re-codes the source's own quantised blocks, so it can only begin on an MCU corner: its
// window's left and top lie on the source's MCU grid. Its right and bottom edges may fall anywhere
// inside the picture: the crop's header carries the window's size, and its last MCU column and row are
// the source's MCUs that hold the window's last pixels (their samples past the window are the padding a
// decoder drops). The crop therefore holds ceil(width / MCU width) x ceil(height / MCU height) MCUs,
// exactly the MCUs of a picture of the window's size, and its decode is the window of the source's.
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_CROP_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_CROP_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// The crop's MCUs in the source: columns firstColumn .. endColumn - 1 of MCU rows firstRow .. endRow - 1.
struct KESPJ_CropMcus {
  int64_t firstColumn;
  int64_t endColumn;
  int64_t firstRow;
  int64_t endRow;
};

// The MCUs of the DecInfo's window (regionX, regionY, regionWidth, regionHeight, in pixels).
KESPJ_CropMcus KESPJ_CropMcusOf(const DecoderInfo* dec);

// 1 when the decode can feed the DecInfo's crop encoder: a full-size decode of a sequential frame whose
// one scan holds every component, not a strip or job of a parallel decode, with a window that starts on
// the MCU grid and lies inside the picture, and a crop encoder made for a picture of the window's size
// with the source's components and sampling. 0 otherwise (the decode is refused before anything is
// written to the encoder).
int KESPJ_CropWindowUsable(const DecoderInfo* dec);

#endif
