// The progressive Huffman coder (T.81 G.1.2): DC and AC first scans, DC and AC refinement scans, the
// end-of-band runs with their correction bits, and the statistics mode that only counts symbols.
#include <cstdlib>
#include <cstring>

#include "codec/encoder/enc_log.h"
#include "codec/encoder/enc_progressive.h"
#include "lumvo/codec/os.h"

namespace {

// Turns the quantised coefficients of one progressive scan into entropy-coded bytes, or only
// counts the symbols for a later table build. ljpeg_start_pass_phuff comes first: it picks the MCU
// encoder and the finish routine from Ss, Ah and the gather flag. The MCU encoders send symbols
// through ljpeg_emit_symbol and raw bits through the bit writer, which hands whole bytes to
// PutByte. End-of-band runs and correction bits stay pending in EncProgEntropy from block to
// block, so the finish routine must run to bring them out.
inline int BitCount(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

EncProgEntropy* Entropy(JEInfo* info) { return static_cast<EncProgEntropy*>(info->progEntropy); }

// Writes one byte, making room first; a memory sink that cannot grow stops the output of the pass.
void PutByte(EncProgEntropy* e, uint8_t byte) {
  // The flag latches: later bytes are dropped without a sound, and the MCU encoders report the
  // failure by returning 0.
  if (e->failed) return;
  JEInfo* info = e->owner;
  EncDestination* d = info->dest;
  if (d->buffer == nullptr || d->writePos >= d->capacity) {
    // Room is tested again after the flush, so a flush that reports success without freeing space
    // also counts as a failure rather than letting the write run past the end.
    if ((d->kind == ENC_OUTPUT_MEMORY && info->fixedBuffer) || !__vek_jpeg_enc_flush_buffer(info, d) ||
        d->buffer == nullptr || d->writePos >= d->capacity) {
      e->failed = 1;
      return;
    }
  }
  d->buffer[d->writePos++] = byte;
}

}  // namespace

// Appends the low size bits of code, most significant bit first. Fewer than 8 bits stay in
// putBuffer between calls: with 5 pending and size 6, the 11 bits give one byte and leave 3.
void __vek_jpeg_enc_phuff_write_bits(EncProgEntropy* e, uint32_t code, int size) {
  if (e->gatherStatistics || size == 0) return;
  uint64_t acc = static_cast<uint64_t>(e->putBuffer);
  // The mask lets callers pass values with extra high bits, such as a negative difference or a run
  // length with its leading 1.
  acc = (acc << size) | (code & ((1u << size) - 1));
  int bits = e->putBits + size;
  while (bits >= 8) {
    bits -= 8;
    const uint8_t b = static_cast<uint8_t>(acc >> bits);
    PutByte(e, b);
    // A zero is stuffed after a 0xFF data byte so that a decoder doesn't take it for the start of
    // a marker.
    if (b == 0xFF) PutByte(e, 0);
  }
  e->putBuffer = static_cast<int64_t>(acc & ((uint64_t{1} << bits) - 1));
  e->putBits = bits;
}

// Both modes share this path, so the statistics pass counts the same symbols the output pass will
// later write.
void ljpeg_emit_symbol(EncProgEntropy* e, int tableNo, int symbol) {
  if (e->gatherStatistics) {
    e->counts[tableNo][symbol]++;
    return;
  }
  const EncDerivedTable* t = e->derivedTables[tableNo];
  __vek_jpeg_enc_phuff_write_bits(e, static_cast<uint32_t>(t->code[symbol]), t->size[symbol]);
}

void ljpeg_emit_buffered_bits(EncProgEntropy* e, const uint8_t* bits, int count) {
  // Correction bits are raw and use no Huffman code, so they add nothing to the statistics.
  if (e->gatherStatistics) return;
  for (int i = 0; i < count; ++i) __vek_jpeg_enc_phuff_write_bits(e, bits[i], 1);
}

// Writes the pending end-of-band run as a symbol holding n, then the n bits below the leading 1. A
// run of 5 gives n = 2, symbol 0x20 and bits 01, which a decoder reads as 4 + 1. An empty run
// implies no pending correction bits, since the two grow and reset together.
void ljpeg_emit_eobrun(EncProgEntropy* e) {
  if (e->eobRun <= 0) return;
  const int n = BitCount(static_cast<uint32_t>(e->eobRun)) - 1;  // floor(log2), at most 14
  ljpeg_emit_symbol(e, e->acTableNo, n << 4);
  if (n > 0) __vek_jpeg_enc_phuff_write_bits(e, static_cast<uint32_t>(e->eobRun), n);
  e->eobRun = 0;
  // The correction bits of the blocks in the run must follow the run symbol directly, because a
  // decoder reads them while it skips through those blocks.
  ljpeg_emit_buffered_bits(e, e->correctionBits, e->correctionBitCount);
  e->correctionBitCount = 0;
}

namespace {

// Pads the last byte with 1 bits. With 3 bits pending, five 1s complete the byte and the other two
// are discarded by the reset; with none pending, seven bits make no byte and nothing is written.
void FlushBits(EncProgEntropy* e) {
  __vek_jpeg_enc_phuff_write_bits(e, 0x7F, 7);
  e->putBuffer = 0;
  e->putBits = 0;
}

}  // namespace

void __vek_prog_jpeg_write_restart_marker(EncProgEntropy* e, int restartNumber) {
  // An end-of-band run can't cross a restart marker, so it is closed before the padding and the
  // marker.
  ljpeg_emit_eobrun(e);
  if (!e->gatherStatistics) {
    FlushBits(e);
    // The marker goes through PutByte directly, as the bit writer would stuff a zero after the
    // 0xFF.
    PutByte(e, 0xFF);
    PutByte(e, static_cast<uint8_t>(0xD0 + (restartNumber & 7)));
  }
  JEInfo* info = e->owner;
  if (info->Ss == 0) {
    // Decoding starts afresh after a marker, so the DC prediction must return to 0 on this side
    // too.
    for (int i = 0; i < info->compsInScan; ++i) e->lastDcVal[i] = 0;
  } else {
    e->eobRun = 0;
    e->correctionBitCount = 0;
  }
}

namespace {

// Restart bookkeeping before an MCU (the interval is 0 in the files this encoder writes).
void BeforeMcu(JEInfo* info, EncProgEntropy* e) {
  if (info->restartInterval == 0) return;
  // The counter starts at the full interval, so no marker comes before the first MCU: with an
  // interval of 4, the first one precedes the fifth MCU.
  if (e->restartsToGo == 0) {
    __vek_prog_jpeg_write_restart_marker(e, e->nextRestartNum);
    e->nextRestartNum = (e->nextRestartNum + 1) & 7;
    e->restartsToGo = info->restartInterval;
  }
  e->restartsToGo--;
}

}  // namespace

int ljpeg_encode_mcu_DC_first(JEInfo* info, int16_t** blocks) {
  EncProgEntropy* e = Entropy(info);
  BeforeMcu(info, e);
  for (int b = 0; b < info->blocksInMcu; ++b) {
    const int ci = info->mcuMembership[b];
    const EncComponentInfo* c = info->curCompInfo[ci];
    // The arithmetic shift rounds down, so -5 with Al = 1 becomes -3. The DC refinement scan
    // relies on this: it sends the next lower bit of the same two's complement value.
    const int v = static_cast<int>(blocks[b][0]) >> info->Al;
    int diff = v - e->lastDcVal[ci];
    e->lastDcVal[ci] = v;
    const int n = BitCount(static_cast<uint32_t>(diff < 0 ? -diff : diff));
    // Negative differences are sent as ones' complement: -3 has n = 2, becomes -4, and its low two
    // bits are 00.
    if (diff < 0) diff--;
    ljpeg_emit_symbol(e, c->dcTableNo, n);
    if (n > 0) __vek_jpeg_enc_phuff_write_bits(e, static_cast<uint32_t>(diff), n);
  }
  return e->failed ? 0 : 1;
}

int ljpeg_encode_mcu_AC_first(JEInfo* info, int16_t** blocks) {
  EncProgEntropy* e = Entropy(info);
  BeforeMcu(info, e);
  // An AC scan holds a single component, so its MCU is one block.
  const int16_t* block = blocks[0];
  const uint8_t* order = info->naturalOrder;
  const int al = info->Al;
  int r = 0;
  for (int k = info->Ss; k <= info->Se; ++k) {
    const int c = block[order[k]];
    if (c == 0) {
      r++;
      continue;
    }
    int mag = c < 0 ? -c : c;
    // Shifting the magnitude rounds toward zero, unlike the DC path: -1 with Al = 1 vanishes and
    // joins the zero run.
    mag >>= al;
    if (mag == 0) {
      r++;
      continue;
    }
    const uint32_t bits = c < 0 ? ~static_cast<uint32_t>(mag) : static_cast<uint32_t>(mag);
    // A run left by earlier blocks must be written before the first symbol of this one.
    ljpeg_emit_eobrun(e);
    // A symbol has room for a run of 15 at most. A run of 20 becomes one 0xF0, which stands for 16
    // zeros, and a remainder of 4. Trailing zeros never get here, as they belong to the end of
    // band.
    while (r > 15) {
      ljpeg_emit_symbol(e, e->acTableNo, 0xF0);
      r -= 16;
    }
    const int n = BitCount(static_cast<uint32_t>(mag));
    ljpeg_emit_symbol(e, e->acTableNo, (r << 4) + n);
    __vek_jpeg_enc_phuff_write_bits(e, bits, n);
    r = 0;
  }
  if (r > 0) {
    e->eobRun++;
    if (e->eobRun == kProgMaxEobRun) ljpeg_emit_eobrun(e);
  }
  return e->failed ? 0 : 1;
}

// Sends one raw bit per block, the bit at position Al, with no symbol and no table; in statistics
// mode the bit writer drops it.
int ljpeg_encode_mcu_DC_refine(JEInfo* info, int16_t** blocks) {
  EncProgEntropy* e = Entropy(info);
  BeforeMcu(info, e);
  for (int b = 0; b < info->blocksInMcu; ++b)
    __vek_jpeg_enc_phuff_write_bits(e, static_cast<uint32_t>(static_cast<int>(blocks[b][0]) >> info->Al) & 1u, 1);
  return e->failed ? 0 : 1;
}

// Refines a band in two sweeps: the first finds the magnitudes and the last newly nonzero
// coefficient, the second codes them. A magnitude above 1 was already nonzero in an earlier scan
// and needs just a correction bit; a magnitude of 1 is new and gets a symbol and a sign.
int ljpeg_encode_mcu_AC_refine(JEInfo* info, int16_t** blocks) {
  EncProgEntropy* e = Entropy(info);
  if (e->correctionBits == nullptr) return 0;
  BeforeMcu(info, e);
  const int16_t* block = blocks[0];
  const uint8_t* order = info->naturalOrder;
  const int al = info->Al;
  int mags[64];
  int eob = 0;
  for (int k = info->Ss; k <= info->Se; ++k) {
    int c = block[order[k]];
    if (c < 0) c = -c;
    mags[k] = c >> al;
    if (mags[k] == 1) eob = k;
  }
  int r = 0;
  int br = 0;  // correction bits of this block, held after the pending ones
  uint8_t* brBuffer = e->correctionBits + e->correctionBitCount;
  for (int k = info->Ss; k <= info->Se; ++k) {
    const int m = mags[k];
    if (m == 0) {
      r++;
      continue;
    }
    // Runs of 16 zeros are written only while a new coefficient lies ahead; beyond eob the zeros
    // are folded into the end-of-band run.
    while (r > 15 && k <= eob) {
      ljpeg_emit_eobrun(e);
      ljpeg_emit_symbol(e, e->acTableNo, 0xF0);
      r -= 16;
      ljpeg_emit_buffered_bits(e, brBuffer, br);
      // Emitting the run has emptied the pending bits in front of this block's own, so the buffer
      // can be filled from its start again.
      brBuffer = e->correctionBits;
      br = 0;
    }
    if (m > 1) {
      // Coefficients with history add a correction bit but don't lengthen r, which counts only
      // positions that are still zero.
      brBuffer[br++] = static_cast<uint8_t>(m & 1);
      continue;
    }
    ljpeg_emit_eobrun(e);
    ljpeg_emit_symbol(e, e->acTableNo, (r << 4) + 1);
    __vek_jpeg_enc_phuff_write_bits(e, block[order[k]] < 0 ? 0u : 1u, 1);
    ljpeg_emit_buffered_bits(e, brBuffer, br);
    brBuffer = e->correctionBits;
    br = 0;
    r = 0;
  }
  // Correction bits left over need an end of band to be attached to, even when no zeros trail.
  if (r > 0 || br > 0) {
    e->eobRun++;
    e->correctionBitCount += br;
    // One more block can add 63 correction bits, so the run is closed as soon as fewer than 63
    // places would remain.
    if (e->eobRun == kProgMaxEobRun || e->correctionBitCount > kProgCorrectionBits - 64 + 1) ljpeg_emit_eobrun(e);
  }
  return e->failed ? 0 : 1;
}

void ljpeg_finish_pass_phuff(JEInfo* info) {
  EncProgEntropy* e = Entropy(info);
  ljpeg_emit_eobrun(e);
  FlushBits(e);
}

// Builds into a zeroed temporary and copies it only if valid, so a failed build leaves the
// caller's specification as it was.
void ljpeg_gen_optimal_table(void* ignored, EncHuffSpec* table, int64_t* counts) {
  EncHuffTable built;
  std::memset(&built, 0, sizeof(built));
  kesp_jpeg_gen_optimal_table(ignored, &built, counts);
  if (!built.valid) return;  // no code length above 32 bits can occur with 257 symbols in practice
  std::memcpy(table->bits, built.bits, sizeof(table->bits));
  std::memcpy(table->huffval, built.huffval, sizeof(table->huffval));
  table->sent = 0;
}

void ljpeg_finish_pass_gather_phuff(JEInfo* info) {
  EncProgEntropy* e = Entropy(info);
  // The last run must be counted as well, or its symbol could be left without a code in the table
  // built below.
  ljpeg_emit_eobrun(e);
  const bool dcBand = info->Ss == 0;
  // Components may share a table; this builds each one once.
  bool done[4] = {false, false, false, false};
  for (int i = 0; i < info->compsInScan; ++i) {
    const EncComponentInfo* c = info->curCompInfo[i];
    int tbl;
    if (dcBand) {
      if (info->Ah != 0) continue;  // a refinement scan has no table
      tbl = c->dcTableNo;
    } else {
      tbl = c->acTableNo;
    }
    if (tbl < 0 || tbl > 3 || done[tbl]) continue;
    EncHuffSpec* spec = dcBand ? info->dcHuffSpecs[tbl] : info->acHuffSpecs[tbl];
    if (spec != nullptr && e->counts[tbl] != nullptr) ljpeg_gen_optimal_table(nullptr, spec, e->counts[tbl]);
    done[tbl] = true;
  }
}

void ljpeg_start_pass_phuff(JEInfo* info, int gather) {
  if (info->progEntropy == nullptr) {
    info->progEntropy = LUMVOKESP_OsMalloc(sizeof(EncProgEntropy));
    if (info->progEntropy == nullptr) {
      info->errorCode = ENC_ERR_ALLOC;
      ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
      return;
    }
    // Zeroing makes the null tests on counts and correctionBits meaningful, so those buffers are
    // allocated once and reused by later scans.
    std::memset(info->progEntropy, 0, sizeof(EncProgEntropy));
  }
  EncProgEntropy* e = Entropy(info);
  e->owner = info;
  e->startPass = ljpeg_start_pass_phuff;
  e->gatherStatistics = gather ? 1 : 0;
  const bool dcBand = info->Ss == 0;
  if (info->Ah == 0) {
    e->encodeMcu = dcBand ? ljpeg_encode_mcu_DC_first : ljpeg_encode_mcu_AC_first;
  } else if (dcBand) {
    e->encodeMcu = ljpeg_encode_mcu_DC_refine;
  } else {
    e->encodeMcu = ljpeg_encode_mcu_AC_refine;
    if (e->correctionBits == nullptr) {
      e->correctionBits = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(kProgCorrectionBits));
      if (e->correctionBits == nullptr) {
        info->errorCode = ENC_ERR_ALLOC;
        ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
        e->failed = 1;
      }
    }
  }
  e->finishPass = gather ? ljpeg_finish_pass_gather_phuff : ljpeg_finish_pass_phuff;
  for (int i = 0; i < info->compsInScan; ++i) {
    const EncComponentInfo* c = info->curCompInfo[i];
    e->lastDcVal[i] = 0;
    int tbl;
    if (dcBand) {
      if (info->Ah != 0) continue;
      tbl = c->dcTableNo;
    } else {
      tbl = c->acTableNo;
      // The run symbols are written without a component at hand, so the scan's AC table is
      // remembered here.
      e->acTableNo = tbl;
    }
    if (gather) {
      if (e->counts[tbl] == nullptr) {
        e->counts[tbl] = static_cast<int64_t*>(LUMVOKESP_OsMalloc(257 * sizeof(int64_t)));
        if (e->counts[tbl] == nullptr) {
          info->errorCode = ENC_ERR_ALLOC;
          ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
          e->failed = 1;
          continue;
        }
      }
      // Counts kept from an earlier scan would distort the new table, so a reused array is cleared
      // too.
      std::memset(e->counts[tbl], 0, 257 * sizeof(int64_t));
    } else if (!__vek_jpeg_enc_prepare_derived_tbl(info, dcBand ? 1 : 0, tbl, &e->derivedTables[tbl])) {
      e->failed = 1;
    }
  }
  e->eobRun = 0;
  e->correctionBitCount = 0;
  e->putBuffer = 0;
  e->putBits = 0;
  e->restartsToGo = info->restartInterval;
  e->nextRestartNum = 0;
}
