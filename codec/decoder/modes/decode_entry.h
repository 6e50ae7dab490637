// The single-image decode: the decode loop shared by the whole-image, region and parallel roads, the
// frame entry over a prepared StreamBuffer, the version text and the multi-scan interval accessors. The
// public entries (LUMVOKESP_DecodeJPEG and the Skia pair) are declared in lumvo/codec/dec_info.h.
#ifndef ORVANE_CODEC_DECODER_MODES_DECODE_ENTRY_H
#define ORVANE_CODEC_DECODER_MODES_DECODE_ENTRY_H

#include <stdint.h>

#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// Set-up, then the row loops of a sequential frame. STEP_OK, or STEP_FAIL when the set-up or a row
// driver failed or the decode was aborted. The DecoderInfo is released at the end (or kept by the
// DecInfo for a region-map decode).
int KESPJ_DecodeImage(DecInfo* info, StreamBuffer* stream, DecodeRequest* request);

// KESPJ_DecodeImage with a request of the buffer and size: 1 for STEP_OK, else 0 (logged).
int KESPJ_DecodeFrame(DecInfo* info, StreamBuffer* stream, void* buffer, uint32_t width, uint32_t height);

// Whether a finished decode gives the caller a picture: every row it wrote lay in the caller's buffer, and
// the entropy-coded data lasted into the picture's last 15 rows, the stop the row decoders take as the
// end of the image (a camera file cut short): the rows after it are flat, as if zero bits followed.
// `fromHalf` widens that to a stop anywhere in the second half of the rows (the Skia entry's rule).
bool KESPJ_DecodeHeld(const DecoderInfo* dec, bool fromHalf = false);

// Returns 1 and does nothing.
int KESPJ_DecodeUncompressThumbnail(void);

// "3.75.45.20211214", in a static buffer.
const char* KESPJ_GetVersion(void);
// Writes the four numbers with "%d.%d.%d.%d" into the version buffer (at most 32 bytes with the end).
void format_version(int32_t a, int32_t b, int32_t c, int32_t d);

uint32_t ljpeg_get_multiscan_interval(DecInfo* info);
void ljpeg_set_multiscan_interval(DecInfo* info, uint32_t interval);

#endif
