// Set-up of one encode: the working record, the component layout and sampling of the input, the
// allocation table, the scan and iMCU-row geometry, and the release of everything one encode took.
#include <cstring>

#include "codec/encoder/enc_fetch.h"
#include "codec/encoder/enc_log.h"
#include "codec/encoder/enc_progressive.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Builds the working record of one encode and takes it apart again. __vek_jpeg_enc_initiaize
// checks the source, allocates a zeroed record, points it at the caller's planes and calls
// __vek_jpeg_enc_initail_setup, which derives the component geometry and allocates the buffers;
// strides, sink and restart interval follow, as they build on those results. Many allocations are
// entered in a slot table inside the record, so a failure at a later step can be undone by
// FreeAll. __vek_jpeg_enc_release_mem walks that table but leaves the record and the staging
// buffer to its caller.
int CeilDiv(int64_t a, int64_t b) { return static_cast<int>((a + b - 1) / b); }

// Layout code of a colour type, and its sampling factors (h, v of Y, Cb, Cr).
int LayoutOf(int colorType) {
  switch (colorType) {
    case LM_COLOR_YUV420: case LM_COLOR_YUV422: case LM_COLOR_GRAY: case LM_COLOR_YUV440:
    case LM_COLOR_YUV444: case LM_COLOR_YUYV: case LM_COLOR_NV21: case LM_COLOR_NV12:
      return colorType;
    default:
      // Colour types outside the list, the RGB ones included, get 0. SamplingOf turns that into
      // 4:2:0, and the plane switch further down leaves their plane pointers null.
      return 0;
  }
}

void SamplingOf(int layout, uint8_t out[6]) {
  static const uint8_t k420[6] = {2, 2, 1, 1, 1, 1};
  static const uint8_t k422[6] = {2, 1, 1, 1, 1, 1};
  static const uint8_t k440[6] = {1, 2, 1, 1, 1, 1};
  static const uint8_t k444[6] = {1, 1, 1, 1, 1, 1};
  static const uint8_t kGrey[6] = {1, 1, 0, 0, 0, 0};
  // Layouts without a case of their own, such as 2, 18, 19 and 0, keep the 4:2:0 factors.
  const uint8_t* s = k420;
  switch (layout) {
    case 3: case 17: s = k422; break;
    case 4: s = kGrey; break;
    case 14: s = k440; break;
    case 15: s = k444; break;
    default: break;
  }
  std::memcpy(out, s, 6);
}

// The number of the last iMCU row's sample rows of one component (unchanged when it divides evenly).
void SetLastRowSamples(EncComponentInfo* c) {
  // With 16 sample rows per iMCU row, a height of 100 leaves 4 in the last one; a height of 96
  // leaves 0, which means a full 16.
  const int rem = c->downsampledHeight % c->iMcuRowSamples;
  c->lastIMcuRowSamples = rem != 0 ? rem : c->iMcuRowSamples;
}

}  // namespace

// Returns 16-byte aligned, uninitialised memory that belongs to the record. A full slot table
// gives null just like a failed allocation, so callers handle both in the same way.
void* __vek_enc_fake_malloc(JEInfo* info, size_t size) {
  if (info == nullptr || info->blockCount >= static_cast<uint32_t>(kEncPoolSlots)) return nullptr;
  // The total is at least size + 32, while the alignment below moves the pointer by at most 15: a
  // size of 100 gives 144 bytes.
  const size_t total = (size + 47) & ~static_cast<size_t>(15);
  void* raw = LUMVOKESP_OsMalloc(total);
  if (raw == nullptr) return nullptr;
  void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~static_cast<uintptr_t>(15));
  // The raw pointer is kept because the aligned one may differ from it and can't be given to the
  // system's free.
  info->rawBlocks[info->blockCount] = raw;
  info->alignedBlocks[info->blockCount] = aligned;
  info->blockCount++;
  return aligned;
}

// Looks the aligned pointer up and releases the raw one behind it. A pointer that isn't in the
// table is ignored. blockCount stays as it is, so a freed slot isn't used again until the whole
// pool is released.
void __vek_enc_fake_free(JEInfo* info, void* pointer) {
  if (info == nullptr || pointer == nullptr) return;
  for (int i = 0; i < kEncPoolSlots; ++i) {
    if (info->alignedBlocks[i] == pointer) {
      LUMVOKESP_OsFree(info->rawBlocks[i]);
      info->rawBlocks[i] = nullptr;
      info->alignedBlocks[i] = nullptr;
      return;
    }
  }
}

// Rounds up to a multiple of b, which need not be a power of two: 17 and 8 give 24. It expects a
// non-negative a and a positive b.
int32_t ljpeg_round_up(int32_t a, int32_t b) { return (a + b - 1) / b * b; }

// Allocates a list of row pointers and one contiguous block for the samples, each row padded to a
// multiple of 16 bytes. Both belong to the pool, so if the second allocation fails the list is
// still released with the record.
uint8_t** __vek_jpeg_enc_alloc_sample_arry(JEInfo* info, int32_t samples, int32_t rows, int32_t* offset) {
  const size_t rowBytes = (static_cast<size_t>(samples) + 15) & ~static_cast<size_t>(15);
  uint8_t** list = static_cast<uint8_t**>(__vek_enc_fake_malloc(info, sizeof(uint8_t*) * rows));
  uint8_t* block = list ? static_cast<uint8_t*>(__vek_enc_fake_malloc(info, rowBytes * rows)) : nullptr;
  if (block == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return nullptr;
  }
  // 128 is the middle of the sample range, so samples that nobody writes are neutral.
  std::memset(block, 128, rowBytes * rows);
  for (int32_t r = 0; r < rows; ++r) list[r] = block + rowBytes * r;
  if (offset != nullptr) *offset = 0;
  return list;
}

int16_t** __vek_jpeg_enc_alloc_block_arry(JEInfo* info, int32_t blocks, int32_t rows, int32_t* offset) {
  // Here the number of blocks is rounded up, not the bytes: 5 blocks become 16, or 2048 bytes per
  // row. Unlike the sample rows, the coefficients aren't initialised.
  const size_t rowBlocks = (static_cast<size_t>(blocks) + 15) & ~static_cast<size_t>(15);
  int16_t** list = static_cast<int16_t**>(__vek_enc_fake_malloc(info, sizeof(int16_t*) * rows));
  int16_t* block =
      list ? static_cast<int16_t*>(__vek_enc_fake_malloc(info, rowBlocks * 64 * sizeof(int16_t) * rows)) : nullptr;
  if (block == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return nullptr;
  }
  for (int32_t r = 0; r < rows; ++r) list[r] = block + rowBlocks * 64 * r;
  if (offset != nullptr) *offset = 0;
  return list;
}

int __vek_jpeg_enc_set_component_info(JEInfo* info, int index, int id, int h, int v, int quantTable,
                                      int dcTable, int acTable) {
  EncComponentInfo* c = &info->componentInfo[index];
  c->componentId = static_cast<uint8_t>(id);
  c->componentIndex = static_cast<uint8_t>(index);
  c->hSamp = static_cast<uint8_t>(h);
  c->vSamp = static_cast<uint8_t>(v);
  c->quantTableNo = static_cast<uint8_t>(quantTable);
  c->dcTableNo = static_cast<uint8_t>(dcTable);
  c->acTableNo = static_cast<uint8_t>(acTable);
  // The maxima only grow here, so they must be reset before the first component of an image is
  // set.
  if (h > info->maxHSamp) info->maxHSamp = static_cast<uint8_t>(h);
  if (v > info->maxVSamp) info->maxVSamp = static_cast<uint8_t>(v);
  return 1;
}

// Fixes how many MCUs the scan has and which component each block of an MCU belongs to. It needs
// curCompInfo and the block counts, and it must run before __vek_jpeg_enc_setup_imcu, which reads
// lastRowHeight.
int __vek_jpeg_enc_setup_scan(JEInfo* info) {
  if (info->compsInScan == 1) {
    EncComponentInfo* c = info->curCompInfo[0];
    // With a single component the MCU is one block, whatever its sampling factors. A 4:2:0 luma
    // plane 100 wide then has 13 MCUs per row, against 7 in an interleaved scan.
    info->mcusPerRow = c->widthInBlocks;
    info->mcuRowsInScan = c->heightInBlocks;
    c->mcuWidth = c->mcuHeight = c->mcuBlocks = 1;
    c->mcuSampleWidth = 8;
    c->lastColWidth = 1;
    const int rem = c->heightInBlocks % c->vSamp;
    // The number of block rows in the last iMCU row: 7 block rows with vSamp = 2 leave 1.
    c->lastRowHeight = rem == 0 ? c->vSamp : rem;
    info->blocksInMcu = 1;
    info->mcuMembership[0] = 0;
    return 1;
  }
  info->mcusPerRow = CeilDiv(info->width, 8 * info->maxHSamp);
  info->mcuRowsInScan = CeilDiv(info->height, 8 * info->maxVSamp);
  info->blocksInMcu = 0;
  for (int ci = 0; ci < info->compsInScan; ++ci) {
    EncComponentInfo* c = info->curCompInfo[ci];
    c->mcuWidth = c->hSamp;
    c->mcuHeight = c->vSamp;
    c->mcuBlocks = c->hSamp * c->vSamp;
    c->mcuSampleWidth = 8 * c->hSamp;
    int rem = c->widthInBlocks % c->hSamp;
    // The real blocks across the last MCU column: 13 blocks with hSamp = 2 leave 1, and the rest
    // of that MCU lies beyond the component's own blocks.
    c->lastColWidth = rem == 0 ? c->hSamp : rem;
    rem = c->heightInBlocks % c->vSamp;
    c->lastRowHeight = rem == 0 ? c->vSamp : rem;
    // Tested before the loop below fills mcuMembership, which would otherwise be written beyond
    // the block limit.
    if (info->blocksInMcu + c->mcuBlocks > kEncMaxBlocksInMcu) {
      info->errorCode = ENC_ERR_COMPONENTS;
      ENC_LOG("[%s : excess MAX_BLOCKS_IN_MCU!!(%d)]\n");
      return 0;
    }
    // For 4:2:0 the list becomes 0, 0, 0, 0, 1, 2: four luma blocks, then one of each chroma
    // component.
    for (int b = 0; b < c->mcuBlocks; ++b) info->mcuMembership[info->blocksInMcu++] = ci;
  }
  return 1;
}

// Prepares the counters for the iMCU row that coef->iMcuRow names, so that field must be up to
// date before the call.
int __vek_jpeg_enc_setup_imcu(JEInfo* info) {
  EncCoefController* coef = info->coefController;
  const bool last = coef->iMcuRow >= info->totalIMcuRows - 1;
  if (info->compsInScan == 1) {
    EncComponentInfo* c = info->curCompInfo[0];
    if (!last) {
      // MCUs of a single-component scan are one block high, so vSamp rows of them make up an iMCU
      // row; the last one may hold fewer.
      coef->mcuRowsPerIMcuRow = c->vSamp;
    } else {
      coef->mcuRowsPerIMcuRow = c->lastRowHeight;
      SetLastRowSamples(c);
    }
  } else {
    // An interleaved MCU already spans the full height of an iMCU row.
    coef->mcuRowsPerIMcuRow = 1;
    if (last) {
      for (int ci = 0; ci < info->compsInScan; ++ci) SetLastRowSamples(info->curCompInfo[ci]);
    }
  }
  coef->mcuCounter = 0;
  coef->mcuVertOffset = 0;
  return 1;
}

// Derives everything that depends on the image size and the component layout. Dimensions, sampling
// factors, component count and isProgressive must already be set. On failure it returns 0 with its
// allocations still in the pool, and the caller releases them.
int __vek_jpeg_enc_initail_setup(JEInfo* info) {
  if (info->height < 1 || info->height > 49999 || info->width < 1 || info->width > 49999) {
    info->errorCode = ENC_ERR_SIZE;
    ENC_LOG("[%s : invalid Image size!!(%d)]\n");
    return 0;
  }
  if (info->numComponents >= 4) {
    info->errorCode = ENC_ERR_COMPONENTS;
    ENC_LOG("[%s : too many component!!(%d)]\n");
    return 0;
  }
  if (!__vek_jpeg_enc_set_quality(info)) {
    ENC_LOG("[%s : __vek_jpeg_enc_set_quality Fail!!(%d)]\n");
    return 0;
  }
  const int n = info->numComponents;
  // From here each allocation runs only if the one before succeeded, so a single test of ok
  // further down reports them all.
  info->naturalOrder = static_cast<uint8_t*>(__vek_enc_fake_malloc(info, 64));
  if (info->naturalOrder != nullptr) std::memcpy(info->naturalOrder, kEncNaturalOrder, 64);
  info->coefController = info->naturalOrder
                             ? static_cast<EncCoefController*>(__vek_enc_fake_malloc(info, sizeof(EncCoefController)))
                             : nullptr;
  bool ok = info->coefController != nullptr;
  if (ok) {
    std::memset(info->coefController, 0, sizeof(EncCoefController));
    // Only the sequential path gets its MCU coefficient blocks here.
    if (!info->isProgressive) {
      int16_t* blocks = static_cast<int16_t*>(__vek_enc_fake_malloc(info, kEncMaxBlocksInMcu * 64 * sizeof(int16_t)));
      ok = blocks != nullptr;
      if (ok) {
        std::memset(blocks, 0, kEncMaxBlocksInMcu * 64 * sizeof(int16_t));
        // One allocation is cut into blocks of 64 coefficients, so the pointers must not be freed
        // one by one.
        for (int i = 0; i < kEncMaxBlocksInMcu; ++i) info->coefController->blockBuffers[i] = blocks + 64 * i;
      }
    }
  }
  if (ok) {
    info->sampleBuffer = static_cast<EncSampleBuffer*>(__vek_enc_fake_malloc(info, sizeof(EncSampleBuffer)));
    ok = info->sampleBuffer != nullptr;
    if (ok) std::memset(info->sampleBuffer, 0, sizeof(EncSampleBuffer));
  }
  if (ok) {
    info->componentInfo = static_cast<EncComponentInfo*>(__vek_enc_fake_malloc(info, sizeof(EncComponentInfo) * n));
    ok = info->componentInfo != nullptr;
    if (ok) std::memset(info->componentInfo, 0, sizeof(EncComponentInfo) * n);
  }
  if (!ok) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }

  // Components.
  info->maxHSamp = info->maxVSamp = 0;
  for (int i = 0; i < n; ++i) {
    EncComponentInfo* c = &info->componentInfo[i];
    c->componentId = static_cast<uint8_t>(i + 1);
    c->componentIndex = static_cast<uint8_t>(i);
    if (info->hasTableInfo) {
      // Sampling factors from the caller's tables take precedence over those of the input layout.
      const EncTableComponent& t = info->tableInfo->component[i];
      c->hSamp = t.hSamp;
      c->vSamp = t.vSamp;
    } else if (n == 1) {
      // A lone component needs no relation to others, so 1 by 1 describes it fully.
      c->hSamp = c->vSamp = 1;
    } else {
      c->hSamp = info->samplingFactors[2 * i];
      c->vSamp = info->samplingFactors[2 * i + 1];
    }
    c->quantTableNo = static_cast<uint8_t>(info->hasTableInfo ? info->tableInfo->component[i].quantTableIndex
                                                              : (i == 0 ? 0 : 1));
    // The first component uses Huffman tables 0, the others share tables 1.
    c->dcTableNo = c->acTableNo = static_cast<uint8_t>(i == 0 ? 0 : 1);
    if (c->hSamp > info->maxHSamp) info->maxHSamp = c->hSamp;
    if (c->vSamp > info->maxVSamp) info->maxVSamp = c->vSamp;
  }
  // Factors beyond 2 are refused; a largest factor of 0 would also make the divisions below fail.
  if (info->maxHSamp < 1 || info->maxHSamp > 2 || info->maxVSamp < 1 || info->maxVSamp > 2) {
    info->errorCode = ENC_ERR_COMPONENTS;
    ENC_LOG("[%s : big sampling factor!!(%d)]\n");
    return 0;
  }
  // A second loop is needed because the geometry of each component depends on the maxima over all
  // of them.
  for (int i = 0; i < n; ++i) {
    EncComponentInfo* c = &info->componentInfo[i];
    if (c->hSamp < 1 || c->vSamp < 1) {
      info->errorCode = ENC_ERR_COMPONENTS;
      ENC_LOG("[%s : big sampling factor!!(%d)]\n");
      return 0;
    }
    info->curCompInfo[i] = c;
    const int64_t w = info->width, h = info->height;
    // For a width of 100 in 4:2:0, chroma gets 7 blocks, 50 real samples and 56 padded ones; luma
    // gets 13 blocks and 100 samples. The products are taken in 64 bits.
    c->widthInBlocks = CeilDiv(w * c->hSamp, 8 * info->maxHSamp);
    c->heightInBlocks = CeilDiv(h * c->vSamp, 8 * info->maxVSamp);
    c->downsampledWidth = CeilDiv(w * c->hSamp, info->maxHSamp);
    c->downsampledHeight = CeilDiv(h * c->vSamp, info->maxVSamp);
    c->paddedWidth = c->widthInBlocks * 8;
    c->paddedHeight = c->heightInBlocks * 8;
    // The last row starts out as a full one; __vek_jpeg_enc_setup_imcu corrects it when that row
    // is reached.
    c->iMcuRowSamples = c->lastIMcuRowSamples = 8 * c->vSamp;
    // The row length is at full resolution, before downsampling: the 7 chroma blocks of that
    // example need 7 * 8 * 2 = 112 samples.
    const int32_t samples = c->widthInBlocks * 8 * info->maxHSamp / c->hSamp;
    info->sampleBuffer->sampleRows[i] =
        __vek_jpeg_enc_alloc_sample_arry(info, samples, kEncSampleRows, &info->sampleBuffer->rowOffsets[i]);
    if (info->sampleBuffer->sampleRows[i] == nullptr) {
      info->errorCode = ENC_ERR_ALLOC;
      ENC_LOG("[%s : __vek_jpeg_enc_alloc_sample_arry Fail!!(%d)]\n");
      return 0;
    }
    if (info->colorType == LM_COLOR_RGBA8888 || info->colorType == LM_COLOR_BGRA8888) {
      info->sampleBuffer->extraRows[i] = __vek_jpeg_enc_alloc_sample_arry(info, samples, kEncSampleRows, nullptr);
      if (info->sampleBuffer->extraRows[i] == nullptr) return 0;
    }
  }
  info->totalIMcuRows = CeilDiv(info->height, 8 * info->maxVSamp);
  if (!__vek_jpeg_enc_prepare_huffman_code(info)) return 0;
  if (!__vek_jpeg_enc_setup_scan(info)) {
    ENC_LOG("[%s : __vek_jpeg_enc_setup_scan Fail!!(%d)]\n");
    return 0;
  }
  // Runs after the scan set-up for its lastRowHeight, and after totalIMcuRows, by which it
  // recognises an image of one iMCU row.
  __vek_jpeg_enc_setup_imcu(info);
  info->dest = static_cast<EncDestination*>(__vek_enc_fake_malloc(info, sizeof(EncDestination)));
  if (info->dest == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  std::memset(info->dest, 0, sizeof(EncDestination));
  if (info->isProgressive && !enc_progressive_setup(info)) return 0;
  return 1;
}

namespace {

// Frees the record and everything it took; the staging buffer too when the end mark has not run.
void FreeAll(JEInfo* info) {
  // The pool is released first, as its table lies inside the record. The staging buffer was
  // allocated outside the pool and is freed here on its own.
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info->staging);
  info->staging = nullptr;
  LUMVOKESP_OsFree(info);
}

}  // namespace

namespace {

// Set while enc_initialize_for_blocks runs the set-up: encoders fed with coefficient blocks read no pixels.
thread_local bool tBlockInput = false;

}  // namespace

int __vek_jpeg_enc_check_source(RawInfo* raw) {
  if (raw == nullptr) return 0;
  // A strip is checked with its whole image's height (a strip flag without one is the caller's and means
  // nothing to the entries that cut strips themselves).
  const int64_t height = raw->isStrip != 0 && raw->fullHeight > 0 ? raw->fullHeight : raw->height;
  // Both heights are checked for a strip: its own must be at least 1, and that of the whole image
  // must also stay within the limit.
  if (raw->width < 1 || raw->width > kEncMaxSide || raw->height < 1 || height < 1 || height > kEncMaxSide) {
    raw->error = ENC_ERR_SIZE;
    ENC_LOG("[%s : invalid Image size!!(%d)]\n");
    return 0;
  }
  // A stride of 0 is accepted, because it asks for the default derived from the width later on.
  if (raw->strideY < 0 || raw->strideU < 0 || raw->strideV < 0) {
    raw->error = ENC_ERR_ARGUMENT;
    debug_KespCodecError.store(ENC_ERR_ARGUMENT, std::memory_order_relaxed);
    ENC_LOG("[%s : invalid input!!(%d)]\n");
    return 0;
  }
  return 1;
}

// Returns a record ready for encoding, or null. Once the three required pointers are there, the
// reason for a failure is left in raw->error, since the record with its own code is freed. The
// record keeps pointers to output, the tables and the ICC profile rather than copies, so these
// must outlive it.
JEInfo* __vek_jpeg_enc_initiaize(RawInfo* raw, EncOutput* output, EncOption* option, EncTableInfo* tableInfo) {
  if (raw == nullptr || output == nullptr || option == nullptr) return nullptr;
  if (!__vek_jpeg_enc_check_source(raw)) return nullptr;
  const bool needsInput = !tBlockInput;
  JEInfo* info = static_cast<JEInfo*>(LUMVOKESP_OsMalloc(sizeof(JEInfo)));
  if (info == nullptr) {
    raw->error = ENC_ERR_ALLOC;
    ENC_LOG("[%s : pJEInfo malloc fail!!(%d)]\n");
    return nullptr;
  }
  // The clean-up relies on this: FreeAll may run at an early step and must find null in each slot
  // not yet filled.
  std::memset(info, 0, sizeof(JEInfo));
  if (option->customTables) {
    info->hasCustomTables = 1;
    info->option = option;
  }
  if (tableInfo != nullptr) {
    info->hasTableInfo = 1;
    info->tableInfo = tableInfo;
  }
  info->width = raw->width;
  info->height = raw->height;
  info->colorType = static_cast<uint8_t>(raw->colorType);
  info->quality = option->quality;
  info->iccProfile = raw->iccProfile;
  info->iccLength = raw->iccLength;
  info->output = output;

  info->layout = LayoutOf(raw->colorType);
  info->vectorRows = static_cast<EncVectorRows*>(LUMVOKESP_OsMalloc(sizeof(EncVectorRows)));
  bool ok = info->vectorRows != nullptr;
  if (ok) {
    std::memset(info->vectorRows, 0, sizeof(EncVectorRows));
    for (int i = 0; i < 3; ++i) {
      info->vectorRows->rows[i] = static_cast<uint8_t**>(LUMVOKESP_OsMalloc(sizeof(uint8_t*)));
      // The loop goes on after a failure, and ok keeps the first one; release goes through the
      // same three entries either way.
      ok = ok && info->vectorRows->rows[i] != nullptr;
    }
  }
  info->dctWorkspace = ok ? static_cast<int16_t*>(__vek_enc_fake_malloc(info, 160)) : nullptr;
  // A failure further up leaves ok false and so dctWorkspace null, which lets this one test cover
  // both.
  if (info->dctWorkspace == nullptr) {
    raw->error = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    FreeAll(info);
    return nullptr;
  }
  SamplingOf(info->layout, info->samplingFactors);

  // Planes.
  uint8_t* px = raw->pixels;
  info->pixels = px;
  const int64_t w = raw->width, h = raw->height;
  // Chroma sizes round up: a 5 by 5 image has 3 by 3 chroma planes, so V starts at byte 25 + 9 =
  // 34.
  const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (info->layout == 4) {
    info->planeY = px != nullptr ? px : raw->planeY;
    info->numComponents = info->compsInScan = 1;
  } else {
    info->numComponents = info->compsInScan = 3;
    switch (info->layout) {
      case 2:
        // One contiguous buffer wins over separate planes when the caller gives both.
        if (px != nullptr) {
          info->planeY = px;
          info->planeU = px + w * h;
          info->planeV = info->planeU + cw * ch;
        } else {
          info->planeY = raw->planeY;
          info->planeU = raw->planeU;
          info->planeV = raw->planeV;
        }
        break;
      case 3:
        // This layout and those of cases 14, 15 and 17 take only a contiguous buffer. Without one
        // the plane pointers stay null, and the check below refuses pixel input.
        if (px) { info->planeY = px; info->planeU = px + w * h; info->planeV = info->planeU + cw * h; }
        break;
      case 14:
        if (px) { info->planeY = px; info->planeU = px + w * h; info->planeV = info->planeU + w * ch; }
        break;
      case 15:
        if (px) { info->planeY = px; info->planeU = px + w * h; info->planeV = info->planeU + w * h; }
        break;
      case 17:
        // Packed pixels run Y, U, Y, V, so U starts at byte 1 and V at byte 3.
        if (px) { info->planeY = px; info->planeU = px + 1; info->planeV = px + 3; }
        break;
      case 18:
        if (px != nullptr) {
          info->planeY = px;
          // In this layout V comes first in each chroma pair; case 19 has U first. With separate
          // planes, planeU points to the interleaved pairs and planeV isn't read.
          info->planeU = px + w * h + 1;
          info->planeV = px + w * h;
        } else if (raw->planeU != nullptr) {
          info->planeY = raw->planeY;
          info->planeU = raw->planeU + 1;
          info->planeV = raw->planeU;
        }
        break;
      case 19:
        if (px != nullptr) {
          info->planeY = px;
          info->planeU = px + w * h;
          info->planeV = px + w * h + 1;
        } else if (raw->planeU != nullptr) {
          info->planeY = raw->planeY;
          info->planeU = raw->planeU;
          info->planeV = raw->planeU + 1;
        }
        break;
      default:
        break;
    }
  }
  if (tableInfo != nullptr) {
    // Caller tables: 1 to 3 components, 1 to 4 quantisation tables, each component's table among them.
    bool valid = tableInfo->componentCount >= 1 && tableInfo->componentCount <= 3 &&
                 tableInfo->quantTableCount >= 1 && tableInfo->quantTableCount <= 4;
    // The loop ends at the first bad index, as valid is part of its condition.
    for (int i = 0; valid && i < tableInfo->componentCount; ++i)
      valid = tableInfo->component[i].quantTableIndex < tableInfo->quantTableCount;
    if (!valid) {
      raw->error = ENC_ERR_COMPONENTS;
      ENC_LOG("[%s : invalid table info!!(%d)]\n");
      FreeAll(info);
      return nullptr;
    }
    // The tables decide the number of components, which must be settled before the set-up sizes
    // its arrays by it.
    info->numComponents = info->compsInScan = tableInfo->componentCount;
  }
  info->isProgressive = raw->progressive ? 1 : 0;
  info->compressRow = info->isProgressive ? __vek_jpeg_enc_compress_first_pass : __vek_jpeg_enc_compress_data;

  // Input the fetcher of the colour type would read through a null pointer is refused.
  bool missing = false;
  switch (raw->colorType) {
    case LM_COLOR_YUV420: case LM_COLOR_YUV422: case LM_COLOR_YUV440: case LM_COLOR_YUV444: case LM_COLOR_YUYV:
    case LM_COLOR_NV21: case LM_COLOR_NV12:
      missing = info->planeY == nullptr || info->planeU == nullptr || info->planeV == nullptr;
      break;
    case LM_COLOR_GRAY:
      missing = info->planeY == nullptr;
      break;
    case LM_COLOR_RGB565: case LM_COLOR_RGB888: case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888:
      missing = info->pixels == nullptr;
      break;
    default:
      break;
  }
  // Input given as coefficient blocks may lack pixels, but its colour type must still be in range.
  if ((missing && needsInput) || raw->colorType < 0 || raw->colorType > LM_COLOR_NV12) {
    raw->error = ENC_ERR_ARGUMENT;
    ENC_LOG("[%s : invalid input!!(%d)]\n");
    FreeAll(info);
    return nullptr;
  }

  if (!__vek_jpeg_enc_initail_setup(info)) {
    raw->error = info->errorCode;
    ENC_LOG("[%s : __vek_jpeg_enc_initail_setup fail!!(%d)]\n");
    FreeAll(info);
    return nullptr;
  }

  // Strides.
  info->strideY = raw->strideY;
  info->strideU = raw->strideU;
  info->strideV = raw->strideV;
  EncComponentInfo* comp = info->componentInfo;
  switch (raw->colorType) {
    case LM_COLOR_YUV420: case LM_COLOR_YUV422: case LM_COLOR_YUV440: case LM_COLOR_YUV444:
      // A stride of 0 means rows without padding. This comes after the set-up because it needs the
      // component widths.
      if (info->strideY == 0) info->strideY = comp[0].downsampledWidth;
      if (info->strideU == 0) info->strideU = comp[1].downsampledWidth;
      if (info->strideV == 0) info->strideV = comp[2].downsampledWidth;
      break;
    case LM_COLOR_GRAY:
    case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888:
      // The default counts samples, also for the 32-bit types, where each pixel takes four bytes.
      if (info->strideY == 0) info->strideY = comp[0].downsampledWidth;
      break;
    case LM_COLOR_NV21: case LM_COLOR_NV12:
      if (info->strideY == 0) info->strideY = comp[0].downsampledWidth;
      // Each chroma position holds two bytes: a width of 5 gives 3 pairs and a stride of 6.
      if (info->strideU == 0) info->strideU = 2 * comp[1].downsampledWidth;
      break;
    default:
      break;
  }

  // Sink.
  EncDestination* dest = info->dest;
  dest->kind = output->kind;
  if (output->kind == ENC_OUTPUT_FILE || output->kind == ENC_OUTPUT_CALLBACK) {
    // File and callback sinks collect their bytes in a staging buffer, while a memory sink writes
    // straight into the caller's.
    info->staging = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(kEncStagingSize));
    if (info->staging == nullptr) {
      raw->error = ENC_ERR_ALLOC;
      ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
      FreeAll(info);
      return nullptr;
    }
    dest->buffer = info->staging;
    dest->capacity = kEncStagingSize;
    dest->file = output->file;
  } else if (output->kind == ENC_OUTPUT_MEMORY) {
    dest->buffer = output->buffer;
    // A negative capacity would claim room the buffer does not have: it counts as none.
    dest->capacity = output->capacity > 0 ? static_cast<uint64_t>(output->capacity) : 0;
  }

  if (!info->isProgressive) {
    info->nextRestartNum = 0;
    info->mcusSinceRestart = -1;
    // The interval is 4 MCUs if that divides the row evenly, otherwise a whole row: 12 MCUs per
    // row give 4, and 13 give 13. Either way a row ends at an interval boundary.
    info->restartInterval = (info->mcusPerRow % 4 != 0) ? info->mcusPerRow : 4;
    // Caller tables announce a restart after every MCU row or none; the markers follow the announcement.
    if (info->hasTableInfo) info->restartInterval = info->tableInfo->restart ? info->mcusPerRow : 0;
  } else {
    // With 0, BeforeMcu returns at once and no restart markers are written.
    info->restartInterval = 0;
  }
  return info;
}

JEInfo* enc_initialize_for_blocks(RawInfo* raw, EncOutput* output, EncOption* option, EncTableInfo* tableInfo) {
  // The flag is read inside the call, so it is set just before and cleared right after; left on,
  // it would let later pixel encodes on this thread pass without input.
  tBlockInput = true;
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, output, option, tableInfo);
  tBlockInput = false;
  return info;
}

// Releases what the record owns but not the record itself. Slots and pointers are cleared on the
// way, so a second pass over the pool finds nothing to free.
void __vek_jpeg_enc_release_mem(JEInfo* info) {
  if (info == nullptr) return;
  // Comes first, while the record's pool and pointers are still intact.
  ljpeg_enc_release_prog_info(info);
  // Every pool block goes back through the table; the plain blocks separately.
  for (int i = 0; i < kEncPoolSlots; ++i) {
    if (info->alignedBlocks[i] != nullptr) __vek_enc_fake_free(info, info->alignedBlocks[i]);
  }
  // Freeing a block doesn't lower the count, so it is reset here to make the slots available
  // again.
  info->blockCount = 0;
  // These pointers are cleared so that none is left leading into released blocks.
  info->componentInfo = nullptr;
  info->sampleBuffer = nullptr;
  info->coefController = nullptr;
  info->entropy = nullptr;
  info->dest = nullptr;
  info->naturalOrder = nullptr;
  info->dctWorkspace = nullptr;
  for (int i = 0; i < 4; ++i) {
    info->quantTables[i] = nullptr;
    info->quantTableSpecs[i] = nullptr;
    info->divisors[i] = nullptr;
    info->dcHuffSpecs[i] = nullptr;
    info->acHuffSpecs[i] = nullptr;
    info->curCompInfo[i] = nullptr;
  }
  // The rows were allocated outside the pool and must be freed before the structure that holds
  // their pointers. It is null if the very first allocation after the record failed.
  if (info->vectorRows != nullptr) {
    for (int i = 0; i < 3; ++i) LUMVOKESP_OsFree(info->vectorRows->rows[i]);
    LUMVOKESP_OsFree(info->vectorRows);
    info->vectorRows = nullptr;
  }
}
