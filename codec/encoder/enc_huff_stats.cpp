// Optimal Huffman tables: the whole image is run through the core in gather mode, its DC and AC
// symbols counted, and one table per slot built with the IJG form of the T.81 Annex K.2 procedure.
#include <cstring>

#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

namespace {

// Turns coefficient blocks into Huffman symbol counts and the counts into tables of at most 16-bit
// codes. The one-pass scan sets up a record, attaches zeroed counters, runs the rows through the
// core and builds the tables. The threaded scan does the counting in four horizontal bands with
// separate counters, waits for the threads, sums the counters and builds the tables once. Counters
// come in the order DC 0, DC 1, AC 0, AC 1, with 257 entries each; the last entry is reserved for
// the table builder. Building destroys the counts, so all counting and summing must come first.
inline int BitCount(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

}  // namespace

int __vek_jpeg_enc_encode_htest_one_block(JEInfo* info, int16_t** blocks) {
  EncDestination* d = info->dest;
  // Rewinds the write position when fewer than 768 bytes remain, so the buffer does not fill up
  // during a counting pass.
  if (d != nullptr && d->capacity - d->writePos < 768) d->writePos = 0;  // nothing reaches the output
  EncEntropyState* e = info->entropy;
  EncBlockState st;
  st.putBuffer = 0;
  st.putBits = 0;
  // The restart call works on a block state, so the DC predictions are lent to a temporary one and
  // copied back. Any change it makes to them then applies to the differences counted below.
  std::memcpy(st.lastDc, e->lastDc, sizeof(st.lastDc));
  st.info = info;
  __vek_jpeg_write_restart_marker(info, &st);
  std::memcpy(e->lastDc, st.lastDc, sizeof(st.lastDc));
  for (int i = 0; i < info->blocksInMcu; ++i) {
    const int ci = info->mcuMembership[i];
    const EncComponentInfo* c = info->curCompInfo[ci];
    int64_t* dcCounts = info->dcCounts[c->dcTableNo & 1];
    int64_t* acCounts = info->acCounts[c->acTableNo & 1];
    const int16_t* blk = blocks[i];
    const int diff = blk[0] - e->lastDc[ci];
    const int n = BitCount(static_cast<uint32_t>(diff < 0 ? -diff : diff));
    // A difference needing more than 11 bits ends the MCU here; symbols already counted stay
    // counted, and the component's prediction keeps its old value.
    if (n > 11) return 0;
    dcCounts[n]++;
    e->lastDc[ci] = blk[0];
    int r = 0;
    for (int k = 1; k < 64; ++k) {
      const int v = blk[kEncNaturalOrder[k]];
      if (v == 0) {
        r++;
        continue;
      }
      // A run/size symbol holds a run of at most 15, so each full 16 zeros are counted as 0xF0
      // first. With 18 zeros before the value -5, 0xF0 is counted once, r becomes 2, and the
      // symbol is (2 << 4) + 3 = 0x23.
      while (r > 15) {
        acCounts[0xF0]++;
        r -= 16;
      }
      const int mag = v < 0 ? -v : v;
      if (mag > 1023) return 0;
      acCounts[(r << 4) + BitCount(static_cast<uint32_t>(mag))]++;
      r = 0;
    }
    // Trailing zeros of whatever length cost one end-of-block symbol; a block whose coefficient 63
    // is nonzero has none.
    if (r > 0) acCounts[0]++;
  }
  return 1;
}

// Drops the block counter's result: an out-of-range coefficient cuts short the counts of that MCU
// but does not stop the pass.
int encode_mcu_gather(JEInfo* info, int16_t** blocks) {
  (void)__vek_jpeg_enc_encode_htest_one_block(info, blocks);
  return 1;
}

// Needs 257 counters and overwrites them while merging, so they cannot be used for a second build.
void kesp_jpeg_gen_optimal_table(void* ignored, EncHuffTable* table, int64_t* freq) {
  (void)ignored;
  uint8_t bits[33] = {};
  int codesize[257] = {};
  int others[257];
  // others[] links the symbols of one subtree into a chain, with -1 marking its end. Merging two
  // subtrees walks both chains and makes each member's code one bit longer.
  for (int i = 0; i < 257; ++i) others[i] = -1;
  // The extra symbol 256 takes part in the merging so that no real symbol ends up with the code of
  // all one bits, which JPEG does not allow.
  freq[256] = 1;
  for (;;) {
    int c1 = -1, c2 = -1;
    int64_t v = 1000000000LL;
    for (int i = 0; i <= 256; ++i) {
      // The <= lets the higher index win a tie, so symbol 256 is picked first among symbols with a
      // count of 1 and lands at the longest length.
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    v = 1000000000LL;
    for (int i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    }
    // Only one subtree is left, so the code lengths are final.
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    codesize[c1]++;
    while (others[c1] >= 0) {
      c1 = others[c1];
      codesize[c1]++;
    }
    others[c1] = c2;
    codesize[c2]++;
    while (others[c2] >= 0) {
      c2 = others[c2];
      codesize[c2]++;
    }
  }
  for (int i = 0; i <= 256; ++i) {
    if (codesize[i]) {
      // bits[] has entries only up to length 32. Returning here leaves the table as it was,
      // including its valid flag.
      if (codesize[i] > 32) return;  // the table is abandoned
      bits[codesize[i]]++;
    }
  }
  // Shortens codes to JPEG's limit of 16 bits without changing their number. One of a pair at
  // length i takes over their common prefix at i - 1; the other joins a shorter code from length
  // j, both now at j + 1. With two codes of length 17, none of 15 and one of 14, the result is one
  // more code of 16 and two of 15.
  for (int i = 32; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) j--;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  }
  int i = 16;
  while (bits[i] == 0) i--;
  // Takes the reserved symbol 256 out of the counts, from the longest length still in use.
  bits[i]--;
  std::memcpy(table->bits, bits, 17);
  int p = 0;
  // Symbols are ordered by their lengths before shortening, hence the loop to 32. Shortening
  // changed only how many codes each length has, so this order still fits the counts. Symbol 256
  // is left out by the inner bound.
  for (int len = 1; len <= 32; ++len) {
    for (int s = 0; s <= 255; ++s) {
      if (codesize[s] == len) table->huffval[p++] = static_cast<uint8_t>(s);
    }
  }
  table->valid = 1;
}

namespace {

// Sets up a working record for counting (no output reaches anything).
JEInfo* SetUpCounting(RawInfo* raw, int quality) {
  EncOutput out;
  std::memset(&out, 0, sizeof(out));
  out.kind = ENC_OUTPUT_FILE;
  EncOption local;
  std::memset(&local, 0, sizeof(local));
  local.quality = quality;
  // A failed set-up puts the caller's error code back, so it shows no trace of the counting
  // attempt.
  const int32_t savedError = raw->error;
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, &out, &local, nullptr);
  if (info == nullptr) {
    ENC_LOG_PLAIN("vek_encode_jpeg : vek_EJpgInitiaize Fail!!\n");
    raw->error = savedError;
  }
  return info;
}

// The end mark needs the record's memory, and staging is reached through the record, so the record
// itself goes last.
void Release(JEInfo* info) {
  __vek_jpeg_enc_make_end_mark(info);
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info->staging);
  LUMVOKESP_OsFree(info);
}

// Counts `rows` image rows of a set-up record into the attached counters.
int CountRows(JEInfo* info, int rows) {
  info->gatherMode = 1;
  // One pass covers one row of MCUs, and a partial last one still takes a full pass: 500 rows with
  // maxVSamp 2 give steps of 16 and 32 passes.
  const int step = 8 * info->maxVSamp;
  for (int done = 0; done < rows; done += step) {
    if (!__vek_jpeg_enc_process_image_data(info)) {
      ENC_LOG_PLAIN("vek_encode_jpeg : __vek_jpeg_enc_process_image_data Fail!!\n");
      return 0;
    }
    info->nextRow = static_cast<uint16_t>(info->nextRow + step);
  }
  return 1;
}

// The record keeps the caller's pointers, so the counters must stay allocated until counting ends.
void Attach(JEInfo* info, int64_t** dc, int64_t** ac) {
  info->dcCounts[0] = dc[0];
  info->dcCounts[1] = dc[1];
  info->acCounts[0] = ac[0];
  info->acCounts[1] = ac[1];
}

// Builds each table slot the components use, at most once, from its counters.
void BuildTables(const JEInfo* info, EncOption* option, int64_t** dc, int64_t** ac) {
  EncHuffTable* dcSlots[2] = {&option->dcTable0, &option->dcTable1};
  EncHuffTable* acSlots[2] = {&option->acTable0, &option->acTable1};
  // Components may share a slot. A second build would start from counters that the first has
  // already merged together, so each slot is marked once built.
  bool dcBuilt[2] = {false, false}, acBuilt[2] = {false, false};
  for (int ci = 0; ci < info->numComponents; ++ci) {
    const int dt = info->componentInfo[ci].dcTableNo & 1, at = info->componentInfo[ci].acTableNo & 1;
    if (!dcBuilt[dt]) {
      kesp_jpeg_gen_optimal_table(nullptr, dcSlots[dt], dc[dt]);
      dcBuilt[dt] = true;
    }
    if (!acBuilt[at]) {
      kesp_jpeg_gen_optimal_table(nullptr, acSlots[at], ac[at]);
      acBuilt[at] = true;
    }
  }
}

// Bytes per pixel of a band's packed pixel pointer (0: located from the start row).
int BandBytesPerPixel(int type) {
  switch (type) {
    case 0: return 2;
    case 1: case 6: return 3;
    case 4: return 1;
    case 5: case 7: case 8: return 4;
    // With 0 the band's pixel pointer stays at the start of the image, and the planes are found
    // from the band's start row instead.
    default: return 0;
  }
}

}  // namespace

int vek_get_scanning_huffman(RawInfo* raw, int quality, EncOption* option) {
  if (raw == nullptr || option == nullptr) return 0;
  JEInfo* info = SetUpCounting(raw, quality);
  if (info == nullptr) return 0;
  // One allocation holds all four counter sets, each 257 entries long, so the slots are plain
  // offsets into it.
  int64_t* counts = static_cast<int64_t*>(LUMVOKESP_OsMalloc(4 * 257 * sizeof(int64_t)));
  int ok = counts != nullptr;
  if (ok) {
    std::memset(counts, 0, 4 * 257 * sizeof(int64_t));
    int64_t* dc[2] = {counts, counts + 257};
    int64_t* ac[2] = {counts + 2 * 257, counts + 3 * 257};
    Attach(info, dc, ac);
    ok = CountRows(info, info->height);
    if (ok) BuildTables(info, option, dc, ac);
  }
  Release(info);
  LUMVOKESP_OsFree(counts);
  return ok;
}

// Adds to the caller's counters without clearing them and builds no tables. After a failure they
// may hold partial counts.
int vek_get_scanning_huffman_with_ptr(RawInfo* raw, int quality, int64_t** dc, int64_t** ac) {
  if (raw == nullptr || dc == nullptr || ac == nullptr) return 0;
  JEInfo* info = SetUpCounting(raw, quality);
  if (info == nullptr) return 0;
  Attach(info, dc, ac);
  if (raw->isStrip && raw->notFirstStrip) {
    // 64-bit values keep the plane offsets below from overflowing on large images.
    const int64_t r = raw->stripStartRow, H = raw->fullHeight, w = raw->width;
    uint8_t* base = raw->pixels;
    switch (raw->colorType) {
      case 2:
        info->planeY = base + w * r;
        // Chroma offsets use the full image height, not the band's. For width 640, height 1024 and
        // start row 256, U begins at 655360 + 128 * 320 = 696320, and V lies one whole U plane of
        // 320 * 512 bytes further on.
        info->planeU = base + w * H + ((r + 1) / 2) * ((w + 1) / 2);
        info->planeV = info->planeU + ((w + 1) / 2) * ((H + 1) / 2);
        break;
      case 3:
        info->planeY = base + w * r;
        info->planeU = base + w * H + ((w + 1) / 2) * r;
        info->planeV = info->planeU + H * ((w + 1) / 2);
        break;
      case 14:
        info->planeY = base + w * r;
        info->planeU = base + w * H + w * ((r + 1) / 2);
        info->planeV = info->planeU + w * ((H + 1) / 2);
        break;
      case 15:
        info->planeY = base + w * r;
        info->planeU = base + w * H + w * r;
        info->planeV = base + 2 * w * H + w * r;
        break;
      default:
        break;
    }
    const int R = info->restartInterval;
    if (R > 0) {
      // c is the number of whole restart intervals before this band, and the marker closing the
      // last of them has number (c - 1) mod 8. With 40 MCUs per row, 16 MCU rows above and an
      // interval of 40, c is 16 and the number is 7. Adding 8 keeps the result from going negative
      // when c is 0.
      const int64_t c = static_cast<int64_t>(info->mcusPerRow) * (r / (8 * info->maxVSamp)) / R;
      info->nextRestartNum = static_cast<int32_t>(((c - 1) % 8 + 8) % 8);
      info->mcusSinceRestart = 0;
    }
  } else if (raw->isStrip && (raw->colorType == 2 || raw->colorType == 3 || raw->colorType == 14 ||
                              raw->colorType == 15)) {
    // The first band of a single-buffer layout: its chroma lies after the whole image's luma.
    const int64_t H = raw->fullHeight, w = raw->width;
    uint8_t* base = raw->pixels;
    info->planeU = base + w * H;
    if (raw->colorType == 2) info->planeV = info->planeU + ((w + 1) / 2) * ((H + 1) / 2);
    if (raw->colorType == 3) info->planeV = info->planeU + H * ((w + 1) / 2);
    if (raw->colorType == 14) info->planeV = info->planeU + w * ((H + 1) / 2);
    if (raw->colorType == 15) info->planeV = base + 2 * w * H;
  }
  const int ok = CountRows(info, raw->height);
  Release(info);
  return ok;
}

int _vek_thread_scan_huffman(HuffScanInfo* band) {
  int64_t* dc[2] = {band->counts[0], band->counts[1]};
  int64_t* ac[2] = {band->counts[2], band->counts[3]};
  band->result = vek_get_scanning_huffman_with_ptr(&band->raw, band->quality, dc, ac);
  // done is set after a failed count too; only result tells whether the counters can be used.
  band->done = 1;
  return 0;
}

namespace {

void* BandThread(void* arg) {
  _vek_thread_scan_huffman(static_cast<HuffScanInfo*>(arg));
  return nullptr;
}

}  // namespace

int vek_multi_scanning_huffman(RawInfo* raw, int quality, EncOption* option) {
  if (raw == nullptr || option == nullptr) return 0;
  const int H = raw->height;
  int s = H / 4;
  // Rounding to 16 makes bands start on an MCU row for sampling heights 1 and 2. For 1025 rows, s
  // is first 256, which covers only 1024, so it becomes 272 and the bands start at 0, 272, 544 and
  // 816, the last with 209 rows.
  s = (s + 15) / 16 * 16;
  if (4 * s < H) s += 16;
  // Sources given as plane pointers or with their own strides are counted in one pass.
  if (H < 512 || H < s || raw->pixels == nullptr || raw->strideY != 0 || raw->strideU != 0 || raw->strideV != 0)
    return vek_get_scanning_huffman(raw, quality, option);
  const int type = raw->colorType;
  if (!((type >= 0 && type <= 8) || (type >= 14 && type <= 17))) return 0;

  HuffScanInfo* bands = static_cast<HuffScanInfo*>(LUMVOKESP_OsMalloc(4 * sizeof(HuffScanInfo)));
  pthread_t* threads = static_cast<pthread_t*>(LUMVOKESP_OsMalloc(4 * sizeof(pthread_t)));
  if (bands == nullptr || threads == nullptr) {
    LUMVOKESP_OsFree(bands);
    LUMVOKESP_OsFree(threads);
    return 0;
  }
  std::memset(bands, 0, 4 * sizeof(HuffScanInfo));
  const int bpp = BandBytesPerPixel(type);
  int started = 0;
  bool ok = true;
  for (int k = 0; k < 4 && k * s < H; ++k) {
    HuffScanInfo* b = &bands[k];
    const int start = k * s;
    const int rows = start + s >= H ? H - start : s;
    RawInfo* r = &b->raw;
    r->width = raw->width;
    r->height = rows;
    r->colorType = type;
    r->colorType2 = raw->colorType2;
    uint8_t* px = raw->pixels + static_cast<int64_t>(start) * bpp * raw->width;
    // Rows of this type take two bytes per pixel with the width rounded up to even, so a width of
    // 641 gives 1284 bytes per row.
    if (type == 17) px = raw->pixels + static_cast<int64_t>(start) * 2 * ((raw->width + 1) & ~1);
    r->pixels = px;
    r->isStrip = 1;
    r->notFirstStrip = k > 0;
    r->notLastStrip = start + rows < H;
    r->fullHeight = H;
    r->stripStartRow = start;
    b->quality = quality;
    b->option = option;
    // If a thread cannot be started, no further bands are launched, but those already running are
    // still waited for below.
    if (!LUMVOKESP_OsThreadCreate(BandThread, b, &threads[k])) {
      ok = false;
      break;
    }
    started++;
  }
  // The threads write into bands, so each must have ended before results are read or the memory is
  // freed.
  for (int k = 0; k < started; ++k) LUMVOKESP_OsThreadWait(threads[k], nullptr);
  for (int k = 0; k < started; ++k) ok = ok && bands[k].result != 0;

  if (ok) {
    RawInfo whole = *raw;
    whole.optimizeHuffman = 0;
    EncOutput out;
    std::memset(&out, 0, sizeof(out));
    out.kind = ENC_OUTPUT_MEMORY;
    EncOption local;
    std::memset(&local, 0, sizeof(local));
    local.quality = quality;
    // This record only tells BuildTables which table slots the components use; no rows are run
    // through it.
    JEInfo* info = __vek_jpeg_enc_initiaize(&whole, &out, &local, nullptr);
    int64_t* counts = info ? static_cast<int64_t*>(LUMVOKESP_OsMalloc(4 * 257 * sizeof(int64_t))) : nullptr;
    if (counts != nullptr) {
      std::memset(counts, 0, 4 * 257 * sizeof(int64_t));
      for (int k = 0; k < started; ++k)
        for (int t = 0; t < 4; ++t)
          for (int i = 0; i < 257; ++i) counts[t * 257 + i] += bands[k].counts[t][i];
      int64_t* dc[2] = {counts, counts + 257};
      int64_t* ac[2] = {counts + 2 * 257, counts + 3 * 257};
      BuildTables(info, option, dc, ac);
    } else {
      ok = false;
    }
    LUMVOKESP_OsFree(counts);
    if (info != nullptr) {
      __vek_jpeg_enc_release_mem(info);
      LUMVOKESP_OsFree(info->staging);
      LUMVOKESP_OsFree(info);
    }
  }
  LUMVOKESP_OsFree(bands);
  LUMVOKESP_OsFree(threads);
  return ok ? 1 : 0;
}

// Valid for a >= 0 and b > 0: 10 rounded up to a multiple of 8 is 17 / 8 * 8 = 16.
int64_t kesp_jround_up(int64_t a, int64_t b) { return (a + b - 1) / b * b; }

// Allocates the descriptor alone, with its other fields zero and no block storage. The caller owns
// it; null means out of memory.
EncBlockArrayDesc* request_virt_barray(void* ignored, uint8_t preZero, int32_t blocksPerRow, int32_t rows,
                                       int32_t maxAccessRows) {
  (void)ignored;
  (void)preZero;
  EncBlockArrayDesc* d = static_cast<EncBlockArrayDesc*>(LUMVOKESP_OsMalloc(sizeof(EncBlockArrayDesc)));
  if (d == nullptr) return nullptr;
  std::memset(d, 0, sizeof(*d));
  d->rows = rows;
  d->blocksPerRow = blocksPerRow;
  d->maxAccessRows = maxAccessRows;
  return d;
}
