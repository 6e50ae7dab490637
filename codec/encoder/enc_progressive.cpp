// The progressive encoder's passes: the main pass that transforms and quantises the whole image into
// per-component coefficient stores, the scan script, the pass control that runs a statistics pass and
// an output pass per scan, and the frame and scan headers of the output passes.
#include <cstring>

#include "codec/encoder/kernel_table.h"
#include "codec/encoder/enc_log.h"
#include "codec/encoder/enc_progressive.h"
#include "lumvo/codec/os.h"

namespace {

// Runs a progressive JPEG encode as repeated passes over stored coefficients.
// enc_progressive_setup allocates the stores, builds the scan script and starts gathering
// statistics for scan 0. __vek_jpeg_enc_compress_first_pass then has to run for each iMCU row,
// filling the stores and feeding those statistics. enc_progressive_run_passes follows and rereads
// the stores to write scan 0 and to handle the later scans. The steps share their state through
// JEInfo: the pass control holds the current scan and pass type, the coefficient controller the
// next MCU. ljpeg_enc_release_prog_info frees the stores, script, pass control and coder.
EncPassControl* Pass(JEInfo* info) { return static_cast<EncPassControl*>(info->passControl); }
EncProgEntropy* Entropy(JEInfo* info) { return static_cast<EncProgEntropy*>(info->progEntropy); }
EncWholeImage* Whole(JEInfo* info, int ci) {
  return static_cast<EncWholeImage*>(info->coefController->wholeImage[ci]);
}

void Fail(JEInfo* info) {
  info->errorCode = ENC_ERR_ALLOC;
  ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
}

// Rewinds the coefficient position to the first MCU of the image for the current scan.
void ResetPosition(JEInfo* info) {
  EncCoefController* coef = info->coefController;
  coef->iMcuRow = 0;
  coef->mcuCounter = 0;
  coef->mcuVertOffset = 0;
  __vek_jpeg_enc_setup_imcu(info);
}

// Room for the segments of one output pass (written without further checks).
constexpr uint64_t kHeaderRoom = 2048;
int EnsureHeaderRoom(JEInfo* info) {
  EncDestination* d = info->dest;
  // Flushes at most twice and tests the room again after each flush. The comparison is strict:
  // with a capacity of 4096, position 2047 passes and 2048 does not. A fixed memory buffer is not
  // flushed, so a shortage there returns 0 at once.
  for (int tries = 0; tries < 2; ++tries) {
    if (d->buffer != nullptr && d->writePos + kHeaderRoom < d->capacity) return 1;
    if ((d->kind == ENC_OUTPUT_MEMORY && info->fixedBuffer) || !__vek_jpeg_enc_flush_buffer(info, d)) return 0;
  }
  return d->buffer != nullptr && d->writePos + kHeaderRoom < d->capacity;
}

bool EntropyReady(JEInfo* info) {
  const EncProgEntropy* e = Entropy(info);
  return e != nullptr && !e->failed;
}

}  // namespace

// ---- Scan script ----

ProgScanEntry* ljpeg_fill_a_scan(ProgScanEntry* scan, int ci, int Ss, int Se, int Ah, int Al) {
  scan->compsInScan = 1;
  scan->componentIndices[0] = ci;
  scan->componentIndices[1] = scan->componentIndices[2] = 0;
  scan->Ss = Ss;
  scan->Se = Se;
  scan->Ah = Ah;
  scan->Al = Al;
  // Returning the next free entry lets calls be chained. Nothing checks bounds here, so the caller
  // must have allocated enough entries.
  return scan + 1;
}

ProgScanEntry* ljpeg_fill_scans(ProgScanEntry* scan, int ncomps, int Ss, int Se, int Ah, int Al) {
  for (int ci = 0; ci < ncomps; ++ci) scan = ljpeg_fill_a_scan(scan, ci, Ss, Se, Ah, Al);
  return scan;
}

ProgScanEntry* ljpeg_fill_dc_scans(ProgScanEntry* scan, int ncomps, int Ah, int Al) {
  // An entry is filled with at most three component indices, so four components get one DC scan
  // each instead of a shared one. The count in ljpeg_simple_progression depends on this choice.
  if (ncomps > 3) return ljpeg_fill_scans(scan, ncomps, 0, 0, Ah, Al);
  scan->compsInScan = ncomps;
  for (int ci = 0; ci < 3; ++ci) scan->componentIndices[ci] = ci < ncomps ? ci : 0;
  scan->Ss = scan->Se = 0;
  scan->Ah = Ah;
  scan->Al = Al;
  return scan + 1;
}

// b must be a power of two so that b - 1 masks the low bits: a = 10, b = 8 gives 17 & ~7 = 16.
int32_t ljpeg_round_up_pow2(int32_t a, int32_t b) { return (a + b - 1) & ~(b - 1); }

void ljpeg_simple_progression(JEInfo* info) {
  const int n = info->numComponents;
  // Must equal the number of entries written below. One or two components share two DC scans and
  // add four AC scans each, so one component needs 6. Above three the DC scans are separate too,
  // so four components need 24.
  const int needed = n == 3 ? 10 : (n > 3 ? 6 * n : 2 + 4 * n);
  const int capacity = needed > 10 ? needed : 10;
  // scanCount still holds the length of the previous script here, so existing storage is reused
  // when that script was at least as long as the new one.
  if (info->scriptStorage == nullptr || info->scanCount < needed) {
    LUMVOKESP_OsFree(info->scriptStorage);
    info->scriptStorage = LUMVOKESP_OsMalloc(sizeof(ProgScanEntry) * static_cast<size_t>(capacity));
    if (info->scriptStorage == nullptr) {
      info->scanScript = nullptr;
      info->scanCount = 0;
      return;
    }
  }
  ProgScanEntry* s = static_cast<ProgScanEntry*>(info->scriptStorage);
  info->scanScript = s;
  info->scanCount = needed;
  if (n == 3) {
    // Each refinement's Ah must equal the Al of the earlier scan over the same coefficients.
    // Component 0 sends its AC values at Al 2, then 1, then 0: a magnitude of 13 arrives as 3,
    // then 6, then 13. The other two components start at Al 1 and need one refinement.
    s = ljpeg_fill_dc_scans(s, 3, 0, 1);
    s = ljpeg_fill_a_scan(s, 0, 1, 5, 0, 2);
    s = ljpeg_fill_a_scan(s, 2, 1, 63, 0, 1);
    s = ljpeg_fill_a_scan(s, 1, 1, 63, 0, 1);
    s = ljpeg_fill_a_scan(s, 0, 6, 63, 0, 2);
    s = ljpeg_fill_a_scan(s, 0, 1, 63, 2, 1);
    s = ljpeg_fill_dc_scans(s, 3, 1, 0);
    s = ljpeg_fill_a_scan(s, 2, 1, 63, 1, 0);
    s = ljpeg_fill_a_scan(s, 1, 1, 63, 1, 0);
    ljpeg_fill_a_scan(s, 0, 1, 63, 1, 0);
    return;
  }
  s = ljpeg_fill_dc_scans(s, n, 0, 1);
  s = ljpeg_fill_scans(s, n, 1, 5, 0, 2);
  s = ljpeg_fill_scans(s, n, 6, 63, 0, 2);
  s = ljpeg_fill_scans(s, n, 1, 63, 2, 1);
  s = ljpeg_fill_dc_scans(s, n, 1, 0);
  ljpeg_fill_scans(s, n, 1, 63, 1, 0);
}

// ---- Scan parameters ----

void ljpeg_select_scan_parameters(JEInfo* info) {
  const EncPassControl* pc = Pass(info);
  const int scanNumber = pc != nullptr ? pc->scanNumber : 0;
  const ProgScanEntry* script = static_cast<const ProgScanEntry*>(info->scanScript);
  if (script != nullptr && scanNumber < info->scanCount) {
    const ProgScanEntry& s = script[scanNumber];
    info->compsInScan = static_cast<uint8_t>(s.compsInScan);
    for (int i = 0; i < s.compsInScan && i < 3; ++i) info->curCompInfo[i] = &info->componentInfo[s.componentIndices[i]];
    info->Ss = s.Ss;
    info->Se = s.Se;
    info->Ah = s.Ah;
    info->Al = s.Al;
    return;
  }
  // Without a script entry for this scan number, the parameters describe a single scan of all
  // components over the full spectrum.
  info->compsInScan = info->numComponents;
  for (int i = 0; i < info->numComponents && i < 4; ++i) info->curCompInfo[i] = &info->componentInfo[i];
  info->Ss = 0;
  info->Se = 63;
  info->Ah = 0;
  info->Al = 0;
}

int ljpeg_per_scan_setup(JEInfo* info) { return __vek_jpeg_enc_setup_scan(info); }

// ---- Coefficient passes ----

int __vek_jpeg_enc_compress_output(JEInfo* info) {
  EncCoefController* coef = info->coefController;
  EncProgEntropy* e = Entropy(info);
  int16_t* blocks[kEncMaxBlocksInMcu];
  // Starts from the saved position, which is how a call after a failed MCU resumes at that MCU.
  for (int y = coef->mcuVertOffset; y < coef->mcuRowsPerIMcuRow; ++y) {
    for (int x = coef->mcuCounter; x < info->mcusPerRow; ++x) {
      int n = 0;
      for (int ci = 0; ci < info->compsInScan; ++ci) {
        const EncComponentInfo* c = info->curCompInfo[ci];
        const EncWholeImage* w = Whole(info, c->componentIndex);
        // y steps through the MCU rows inside one iMCU row. With iMcuRow 3, vSamp 2 and y 1, the
        // first block row is 7.
        const int firstRow = coef->iMcuRow * c->vSamp + y;
        const int firstCol = x * c->mcuWidth;
        for (int yi = 0; yi < c->mcuHeight; ++yi) {
          int16_t* row = w->blockRows[firstRow + yi];
          for (int xi = 0; xi < c->mcuWidth && n < kEncMaxBlocksInMcu; ++xi) blocks[n++] = row + 64 * (firstCol + xi);
        }
      }
      if (e->encodeMcu(info, blocks) != 1) {
        coef->mcuCounter = x;
        coef->mcuVertOffset = y;
        ORV_LOG_INFO(LJPEG_STAT_TAG, "[%s : __vek_jpeg_enc_encode_1mcu_blk Fail!!(%d)]\n", __func__, __LINE__);
        return 0;
      }
    }
    // Only the first MCU row of a call may begin part-way; the following ones start at the left
    // edge.
    coef->mcuCounter = 0;
  }
  coef->iMcuRow++;
  __vek_jpeg_enc_setup_imcu(info);
  return 1;
}

int __vek_jpeg_enc_compress_first_pass(JEInfo* info, uint8_t*** sampleRows) {
  EncCoefController* coef = info->coefController;
  const bool lastRow = coef->iMcuRow >= info->totalIMcuRows - 1;
  const auto forwardBlock = enc_kernels().forward_block;
  for (int ci = 0; ci < info->numComponents; ++ci) {
    const EncComponentInfo* c = &info->componentInfo[ci];
    EncWholeImage* w = Whole(info, ci);
    const EncDivisors* dv = info->divisors[c->quantTableNo];
    uint8_t** rows = sampleRows[c->componentIndex];
    int blockRows = c->vSamp;
    if (lastRow) {
      // The last iMCU row may hold fewer real block rows: a height of 5 blocks with vSamp 2 leaves
      // 1. A remainder of zero means the row is full.
      const int rem = c->heightInBlocks % c->vSamp;
      if (rem != 0) blockRows = rem;
    }
    const int base = coef->iMcuRow * c->vSamp;
    const int across = c->widthInBlocks;
    for (int r = 0; r < blockRows; ++r) {
      int16_t* row = w->blockRows[base + r];
      for (int b = 0; b < across; ++b) forwardBlock(rows + 8 * r, static_cast<uint32_t>(8 * b), dv, row + 64 * b);
      // Dummy blocks up to a whole MCU width carry the DC of the last real block.
      for (int b = across; b < w->columns; ++b) {
        std::memset(row + 64 * b, 0, 64 * sizeof(int16_t));
        // An equal DC with zero AC gives a DC difference of zero, so padding costs few bits. With
        // 5 real blocks and hSamp 2, block 5 copies the DC of block 4.
        row[64 * b] = row[64 * (across - 1)];
      }
    }
    if (lastRow) {
      // Dummy block rows up to a whole MCU height: each group of hSamp blocks takes the DC of the last
      // block of the same group in the row above.
      for (int r = blockRows; r < c->vSamp; ++r) {
        int16_t* row = w->blockRows[base + r];
        const int16_t* above = w->blockRows[base + r - 1];
        std::memset(row, 0, sizeof(int16_t) * 64 * static_cast<size_t>(w->columns));
        for (int g = 0; g + c->hSamp <= w->columns; g += c->hSamp) {
          // In an interleaved MCU the last block of the group above is coded just before this
          // group, so its DC keeps the difference at zero. With hSamp 2, blocks 0 and 1 take the
          // DC of block 1 above, blocks 2 and 3 that of block 3. The row above may itself be a
          // dummy row filled one step earlier.
          const int16_t dc = above[64 * (g + c->hSamp - 1)];
          for (int b = 0; b < c->hSamp; ++b) row[64 * (g + b)] = dc;
        }
      }
    }
  }
  // Must come last: it reads the blocks just stored, padding included, and advances iMcuRow. After
  // enc_progressive_setup this gathers the statistics of scan 0.
  return __vek_jpeg_enc_compress_output(info);
}

// ---- Headers ----

int ljpeg_write_frame_header(JEInfo* info) {
  for (int ci = 0; ci < info->numComponents; ++ci)
    __vek_jpeg_enc_write_dqt_marker(info, info->componentInfo[ci].quantTableNo);
  // 0xFFC2 is SOF2, the marker of a progressive Huffman-coded frame.
  return __vek_jpeg_enc_write_sof_marker(info, 0xFFC2);
}

int ljpeg_wirte_scan_header(JEInfo* info) {
  for (int i = 0; i < info->compsInScan; ++i) {
    const EncComponentInfo* c = info->curCompInfo[i];
    if (info->Ss == 0) {
      // A DC refinement scan sends raw bits and needs no table, while AC scans need theirs even
      // when refining.
      if (info->Ah == 0) __vek_jpeg_enc_write_dht_marker(info, c->dcTableNo, 0);
    } else {
      __vek_jpeg_enc_write_dht_marker(info, c->acTableNo, 1);
    }
  }
  // A restart interval stays in force for later scans, so it is written again only when it
  // changes.
  if (info->restartInterval != info->lastRestartInterval) {
    __vek_jpeg_enc_write_dri_marker(info, info->restartInterval);
    info->lastRestartInterval = info->restartInterval;
  }
  return __vek_jpeg_enc_write_sos_marker(info);
}

// ---- Pass control ----

int ljpeg_init_c_master_control(JEInfo* info) {
  if (info->passControl == nullptr) {
    info->passControl = LUMVOKESP_OsMalloc(sizeof(EncPassControl));
    if (info->passControl == nullptr) return 0;
  }
  EncPassControl* pc = Pass(info);
  std::memset(pc, 0, sizeof(*pc));
  pc->totalPasses = info->optimizeCoding ? 2 * info->scanCount : info->scanCount;
  pc->passType = PASS_MAIN;
  return 1;
}

void ljpeg_finish_pass_master(JEInfo* info) {
  EncPassControl* pc = Pass(info);
  // With optimised coding the main pass counts as the statistics of scan 0, so the order is main,
  // output 0, statistics 1, output 1 and so on. Without it the main pass stands for the whole of
  // scan 0, and scanNumber moves on at once.
  switch (pc->passType) {
    case PASS_MAIN:
      pc->passType = PASS_OUTPUT;
      if (!info->optimizeCoding) pc->scanNumber++;
      break;
    case PASS_STATISTICS:
      pc->passType = PASS_OUTPUT;
      break;
    default:
      if (info->optimizeCoding) pc->passType = PASS_STATISTICS;
      pc->scanNumber++;
      break;
  }
  pc->passNumber++;
}

int ljpeg_prepare_for_pass(JEInfo* info) {
  EncPassControl* pc = Pass(info);
  bool output = pc->passType == PASS_OUTPUT;
  if (pc->passType == PASS_STATISTICS) {
    ljpeg_select_scan_parameters(info);
    if (!ljpeg_per_scan_setup(info)) return 0;
    if (info->Ss != 0 || info->Ah == 0) {
      ljpeg_start_pass_phuff(info, 1);
      if (!EntropyReady(info)) return 0;
      ResetPosition(info);
    } else {
      // A DC refinement scan needs no table: straight to its output pass.
      pc->passType = PASS_OUTPUT;
      // Counts the skipped statistics pass so that the last-pass test still works. Scan k has
      // passes 2k and 2k + 1, so scan 6 of the three-component script goes from pass 12 straight
      // to 13.
      pc->passNumber++;
      output = true;
    }
  }
  if (output) {
    // With optimised coding the scan parameters are still those set for this scan's statistics, or
    // by the set-up for scan 0.
    if (!info->optimizeCoding) {
      ljpeg_select_scan_parameters(info);
      if (!ljpeg_per_scan_setup(info)) return 0;
    }
    ljpeg_start_pass_phuff(info, 0);
    if (!EntropyReady(info)) return 0;
    ResetPosition(info);
    if (!EnsureHeaderRoom(info)) {
      Fail(info);
      return 0;
    }
    // The frame header precedes the first scan and is written once per image.
    if (pc->scanNumber == 0) ljpeg_write_frame_header(info);
    ljpeg_wirte_scan_header(info);
  }
  pc->isLastPass = pc->passNumber == pc->totalPasses - 1 ? 1 : 0;
  return 1;
}

// ---- Set-up, the pass loop and release ----

int enc_progressive_setup(JEInfo* info) {
  EncCoefController* coef = info->coefController;
  for (int ci = 0; ci < info->numComponents; ++ci) {
    const EncComponentInfo* c = &info->componentInfo[ci];
    EncWholeImage* w = static_cast<EncWholeImage*>(LUMVOKESP_OsMalloc(sizeof(EncWholeImage)));
    if (w == nullptr) {
      Fail(info);
      return 0;
    }
    std::memset(w, 0, sizeof(*w));
    // Attached before its blocks are allocated, so that ljpeg_enc_release_prog_info can find and
    // free it if a later step fails.
    coef->wholeImage[ci] = w;
    w->rows = ljpeg_round_up(c->heightInBlocks, c->vSamp);
    w->columns = ljpeg_round_up(c->widthInBlocks, c->hSamp);
    w->rowsPerIMcuRow = c->vSamp;
    w->blockRows = __vek_jpeg_enc_alloc_block_arry(info, w->columns, w->rows, nullptr);
    if (w->blockRows == nullptr) {
      Fail(info);
      return 0;
    }
  }
  ljpeg_simple_progression(info);
  if (info->scanScript == nullptr || !ljpeg_init_c_master_control(info)) {
    Fail(info);
    return 0;
  }
  info->optimizeCoding = 1;
  // ljpeg_init_c_master_control computed the total before optimizeCoding was set, so it is set
  // again here: 10 scans give 20 passes.
  Pass(info)->totalPasses = 2 * info->scanCount;
  ljpeg_select_scan_parameters(info);
  if (!ljpeg_per_scan_setup(info)) return 0;
  ResetPosition(info);
  ljpeg_start_pass_phuff(info, 1);
  if (!EntropyReady(info)) {
    Fail(info);
    return 0;
  }
  return 1;
}

int enc_progressive_run_passes(JEInfo* info) {
  EncPassControl* pc = Pass(info);
  if (pc == nullptr || !EntropyReady(info)) return 0;
  pc->passType = PASS_MAIN;
  pc->passNumber = 0;
  pc->scanNumber = 0;
  pc->isLastPass = 0;
  // Closes the statistics of scan 0, so every iMCU row must have gone through the first pass by
  // now.
  Entropy(info)->finishPass(info);
  ljpeg_finish_pass_master(info);
  // isLastPass is set while a pass is prepared and tested after it has finished, so the last pass
  // still runs in full. Three components take 18 rounds: 20 numbered passes less the main pass and
  // the skipped statistics pass.
  while (!pc->isLastPass) {
    if (!ljpeg_prepare_for_pass(info)) return 0;
    for (int r = 0; r < info->totalIMcuRows; ++r) {
      if (!__vek_jpeg_enc_compress_output(info)) return 0;
    }
    Entropy(info)->finishPass(info);
    // The coder's failed flag can be raised during a pass, so it is read again before moving on.
    if (!EntropyReady(info)) return 0;
    ljpeg_finish_pass_master(info);
  }
  return 1;
}

void ljpeg_enc_release_prog_info(JEInfo* info) {
  if (info == nullptr) return;
  EncProgEntropy* e = Entropy(info);
  if (e != nullptr) {
    LUMVOKESP_OsFree(e->correctionBits);
    for (int t = 0; t < 4; ++t) {
      // Derived tables and block arrays are released through __vek_enc_fake_free, the rest through
      // LUMVOKESP_OsFree; the two must not be swapped.
      __vek_enc_fake_free(info, e->derivedTables[t]);
      LUMVOKESP_OsFree(e->counts[t]);
    }
    LUMVOKESP_OsFree(e);
    info->progEntropy = nullptr;
  }
  LUMVOKESP_OsFree(info->scriptStorage);
  info->scriptStorage = nullptr;
  info->scanScript = nullptr;
  info->scanCount = 0;
  LUMVOKESP_OsFree(info->passControl);
  info->passControl = nullptr;
  if (info->coefController != nullptr) {
    // Visits all four slots and skips empty ones, which also covers a set-up that stopped
    // part-way.
    for (int ci = 0; ci < 4; ++ci) {
      EncWholeImage* w = static_cast<EncWholeImage*>(info->coefController->wholeImage[ci]);
      if (w == nullptr) continue;
      if (w->blockRows != nullptr) {
        // The block storage is reached through the first row pointer, so it must be freed before
        // the pointer array that holds it.
        __vek_enc_fake_free(info, w->blockRows[0]);
        __vek_enc_fake_free(info, w->blockRows);
      }
      LUMVOKESP_OsFree(w);
      info->coefController->wholeImage[ci] = nullptr;
    }
  }
}
