// The iMCU-row step of a baseline encode: every MCU of the row is loaded, transformed, quantised and
// handed to the one-MCU coder (or, in the statistics pass, counted).
#include <cstring>

#include "codec/encoder/kernel_table.h"
#include "codec/encoder/enc_log.h"
#include "lumvo/codec/os.h"

// The one-MCU coder works on a local copy of the bit buffer and DC predictors and writes it back
// only after the last block, so a refusal for lack of room returns before that copy is committed.
// The row step walks the MCUs from the position saved in the coefficient controller, fills the
// shared block buffers component by component, and passes them to that coder or, in gather mode,
// to the counter. A failed MCU saves its position and returns 0; a finished row resets it and sets
// the MCU row count of the next iMCU row.
int __vek_jpeg_enc_encode_1mcu_blk(JEInfo* info, int16_t** blocks) {
  EncEntropyState* e = info->entropy;
  EncDestination* d = info->dest;
  EncBlockState st;
  st.putBuffer = e->putBuffer;
  st.putBits = e->putBits;
  std::memcpy(st.lastDc, e->lastDc, sizeof(st.lastDc));
  st.info = info;

  // The block coder below gets no end pointer, so room for the whole MCU and a restart marker must
  // be secured before the first block is written.
  const uint64_t reserve = kEncBlockReserve * info->blocksInMcu + kEncRestartReserve;
  if (d->buffer == nullptr || d->writePos + reserve >= d->capacity) {
    if (d->kind == ENC_OUTPUT_FILE || d->kind == ENC_OUTPUT_CALLBACK) {
      __vek_jpeg_enc_flush_buffer(info, d);
      d->buffer = info->staging;
    } else if (d->kind == ENC_OUTPUT_MEMORY) {
      // A fixed buffer may not grow, so a full one ends the encode.
      if (info->fixedBuffer) return 0;
      if (!__vek_jpeg_enc_flush_buffer(info, d)) return 0;
    }
    if (d->buffer == nullptr || d->writePos + reserve >= d->capacity) return 0;
  }

  __vek_jpeg_write_restart_marker(info, &st);
  const auto encodeBlock = enc_kernels().encode_one_block;
  for (int i = 0; i < info->blocksInMcu; ++i) {
    const int ci = info->mcuMembership[i];
    const EncComponentInfo* c = info->curCompInfo[ci];
    uint8_t* end = encodeBlock(&st, d->buffer + d->writePos, blocks[i], st.lastDc[ci], e->dcDerived[c->dcTableNo],
                               e->acDerived[c->acTableNo]);
    d->writePos = static_cast<uint64_t>(end - d->buffer);
    // The next block of this component is coded against this DC, also within the same MCU.
    st.lastDc[ci] = blocks[i][0];
  }
  e->putBuffer = st.putBuffer;
  e->putBits = st.putBits;
  std::memcpy(e->lastDc, st.lastDc, sizeof(st.lastDc));
  return 1;
}

namespace {

void LastSampleRows(EncComponentInfo* c) {
  // With 16 rows per iMCU row, a height of 1080 leaves 8 rows, while 1088 leaves 0 and so counts
  // as a full 16.
  const int rem = c->downsampledHeight % c->iMcuRowSamples;
  c->lastIMcuRowSamples = rem == 0 ? c->iMcuRowSamples : rem;
}

}  // namespace

int __vek_jpeg_enc_compress_data(JEInfo* info, uint8_t*** sampleRows) {
  EncCoefController* coef = info->coefController;
  int16_t** blocks = coef->blockBuffers;
  const int lastMcuCol = info->mcusPerRow - 1;
  const int lastIMcuRow = info->totalIMcuRows - 1;
  const auto forwardBlock = enc_kernels().forward_block;

  for (int y = coef->mcuVertOffset; y < coef->mcuRowsPerIMcuRow; ++y) {
    for (int x = coef->mcuCounter; x <= lastMcuCol; ++x) {
      int blkn = 0;
      for (int ci = 0; ci < info->compsInScan; ++ci) {
        const EncComponentInfo* c = info->curCompInfo[ci];
        if (c->mcuHeight == 0) continue;
        const int count = x < lastMcuCol ? c->mcuWidth : c->lastColWidth;
        const EncDivisors* dv = info->divisors[c->quantTableNo];
        uint8_t** rows = sampleRows[c->componentIndex];
        for (int yi = 0; yi < c->mcuHeight; ++yi) {
          if (count > 0 && (coef->iMcuRow < lastIMcuRow || y + yi < c->lastRowHeight)) {
            const uint32_t col = static_cast<uint32_t>(x * c->mcuSampleWidth);
            for (int b = 0; b < count; ++b) forwardBlock(rows + 8 * (y + yi), col + 8 * b, dv, blocks[blkn + b]);
            // Columns right of the image become flat blocks that repeat the last real DC, so their
            // DC difference is 0.
            for (int b = count; b < c->mcuWidth; ++b) {
              std::memset(blocks[blkn + b], 0, 64 * sizeof(int16_t));
              blocks[blkn + b][0] = blocks[blkn + b - 1][0];
            }
          } else if (blkn > 0) {
            // A block row below the image takes the DC of the block just before it in the MCU.
            for (int b = 0; b < c->mcuWidth; ++b) {
              std::memset(blocks[blkn + b], 0, 64 * sizeof(int16_t));
              blocks[blkn + b][0] = blocks[blkn - 1][0];
            }
          }
          blkn += c->mcuWidth;
        }
      }
      if (info->gatherMode) {
        encode_mcu_gather(info, blocks);
      } else if (__vek_jpeg_enc_encode_1mcu_blk(info, blocks) != 1) {
        coef->mcuCounter = x;
        coef->mcuVertOffset = y;
        ORV_LOG_INFO(LJPEG_STAT_TAG, "[%s : __vek_jpeg_enc_encode_1mcu_blk Fail!!(%d)]\n",
                     "__vek_jpeg_enc_compress_data", 5678);
        return 0;
      }
    }
    coef->mcuCounter = 0;
  }

  coef->iMcuRow++;
  if (info->compsInScan > 1) {
    coef->mcuRowsPerIMcuRow = 1;
    // iMcuRow is already advanced here, so this prepares the last row before it is coded.
    if (coef->iMcuRow == lastIMcuRow) {
      for (int ci = 0; ci < info->compsInScan; ++ci) LastSampleRows(info->curCompInfo[ci]);
    }
  } else {
    EncComponentInfo* c = info->curCompInfo[0];
    if (coef->iMcuRow < lastIMcuRow) {
      coef->mcuRowsPerIMcuRow = c->vSamp;
    } else {
      coef->mcuRowsPerIMcuRow = c->lastRowHeight;
      LastSampleRows(c);
    }
  }
  coef->mcuCounter = 0;
  coef->mcuVertOffset = 0;
  return 1;
}
