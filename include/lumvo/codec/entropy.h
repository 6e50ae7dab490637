/* Huffman tables and the entropy bit reader. */
#ifndef LUMVO_CODEC_ENTROPY_H
#define LUMVO_CODEC_ENTROPY_H

#include <stdint.h>

#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

struct DecoderInfo;      /* the decoder's working record */
struct DerivedHuffTable; /* the decoding form of one Huffman table */

/* The bit reader record of the out-of-line reader routines: the caller stores its current bit buffer
 * and count here before a call and takes them back afterwards. The valid bits are the low `bitsLeft`
 * bits of `bitBuffer`; the next bit to read is bit (bitsLeft - 1). */
typedef struct HuffBitReader {
  uint64_t bitBuffer;
  int32_t bitsLeft;
  struct DecoderInfo* decoder;
} HuffBitReader;

/* Decodes the next Huffman symbol with `table`, trying code lengths from `minLength` (1..17) on and
 * refilling through the decoder's input as needed. Returns the symbol (0..255), 0 for a code that
 * matches nothing within 16 bits, -1 when a refill fails; `reader` holds the buffer and count after the
 * code. */
LUMVO_API int KESPJ_DecodeHuffMan(HuffBitReader* reader, uint64_t bitBuffer, int bitsLeft,
                                  const struct DerivedHuffTable* table, int minLength);

/* Restart resynchronisation for the expected restart number (0..7): scans past markers that cannot be
 * the one wanted, leaves a later or non-restart marker unread, or accepts a restart marker. 1 done, 0
 * when the input ends or fails. */
LUMVO_API int KESPJ_ResyncToRST(struct DecoderInfo* dec, int expected);

/* Restart-jump test for MCUs above the region of a child decode: 0 decode this MCU normally, 1 the
 * restart interval that starts here was passed, 2 pass this MCU without reading anything. */
LUMVO_API int KESPJ_SkipMcuUsingRST(struct DecoderInfo* dec);

/* Full-size MCU decoder with the scan's spectral parameters applied: a pending end-of-band run passes
 * whole blocks untouched, AC symbols are read from Ss + 1 up to Se, and the DC value is stored shifted
 * left by Al; blocks of 64 natural-order coefficients, zeroed by the caller. 1 decoded, 0 failure. */
LUMVO_API int KESPJ_DecodeMcu_1to1_dual(struct DecoderInfo* dec, int16_t** blocks);

/* Combined progressive refinement pass over every block of one MCU: the DC refinement bit of each block
 * when the scan's Ss is 0, otherwise the AC refinement of each block with that block's AC table. 1 done
 * (or passed over after the data ran out at a marker), 0 on failure. */
LUMVO_API int KESPJ_ProgDecodeMcuRefine(struct DecoderInfo* dec, int16_t** blocks);

LUMVO_EXTERN_C_END

#endif
