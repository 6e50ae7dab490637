// Upsampler selection: inverse DCT tables, upsampling methods, fused 1:1 writer, alignment index and
// the row buffers of the main controller and the upsampler.
#include "codec/decoder/setup/upsampler_init.h"

#include <string.h>

#include "codec/base/fake_malloc.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/idct/idct.h"
#include "codec/decoder/rows/imcu_rows_crop.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/sample_arrays.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

#define IDCT_ISLOW_29                                                                                     \
  {KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow,   \
   KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow,   \
   KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow,   \
   KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow,   \
   KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow,   \
   KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow, KESPJ_DoIdct_islow}
#define IDCT_7(k) {k, k, k, k, k, k, k}

const IdctFn pIDctFunc[KESPJ_IDCT_SLOTS] = IDCT_ISLOW_29;
const IdctFn pIDctFuncIslow[KESPJ_IDCT_SLOTS] = IDCT_ISLOW_29;
const IdctFn pIDctResizeFunc[7] = {KESPJ_DoIdct_1x1,  KESPJ_DoIdct_2x2,  KESPJ_DoIdct_2x2, KESPJ_DoIdct_8to3,
                                   KESPJ_DoIdct_8to3, KESPJ_DoIdct_8to3, KESPJ_DoIdct_4x4};
const IdctFn pIDctResizeFunc2to1[7] = IDCT_7(KESPJ_DoIdct_4x4);
const IdctFn pIDctResizeFunc4to1[7] = IDCT_7(KESPJ_DoIdct_2x2);
const IdctFn pIDctResizeFunc8to1[7] = IDCT_7(KESPJ_DoIdct_1x1);
const IdctFn pIDctResizeFunc8to3[7] = IDCT_7(KESPJ_DoIdct_8to3);

const int32_t McuAlignMask[KESPJ_ALIGN_MASKS + 4] = {
    0, 15, 7, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 63, 31, 0, 0, 0, 0, 0, 127, 0, -1, -2, -1,
};

namespace {

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// Whether the exact-size YCbCr converter of a whole-image decode can take the chroma rows of a 4:2:0 or
// 4:2:2 frame as they are: replicating upsampling only copies each chroma sample to two pixels (two
// rows), which the 4-byte row writers do as they convert, computing each sample's terms once.
bool HalfChromaRows(const DecoderInfo* dec, const DecInfo* info, bool fused) {
  const Upsampler* up = dec->upsampler;
  const ColorConvertFn convert = dec->colorConverter != nullptr ? dec->colorConverter->convert : nullptr;
  const int t = dec->outputType;
  if (fused || info->regionMode != 0 || info->cropEncoder != nullptr || dec->oneToOne == 0 ||
      dec->componentCount != 3 || dec->colorSpace != JPEG_CS_YCBCR ||
      (t != LM_COLOR_RGBA8888 && t != LM_COLOR_BGRA8888) ||
      (convert != KESPJ_DoYcbcrToRgb && convert != KESPJ_DoFastYcbcrToRgb) ||
      up->methods[0] != KESPJ_DoFullsizeUpsample || up->methods[1] != up->methods[2]) {
    return false;
  }
  const bool h2v2 = up->methods[1] == KESPJ_DoH2V2Upsample;
  if (!h2v2 && up->methods[1] != KESPJ_DoH2V1Upsample) return false;
  for (int c = 1; c < 3; ++c) {
    if (up->hExpand[c] != 2 || up->vExpand[c] != (h2v2 ? 2 : 1)) return false;
  }
  return up->hExpand[0] == 1 && up->vExpand[0] == 1;
}

// Output types the fused writers write: the YUV writers 2, 18, 19 and the RGB565, RGBA8888 and
// BGRA8888 writers. Any other type goes through the converters, whose writers handle it.
bool FusedWritable(int type) {
  return type == LM_COLOR_RGB565 || type == LM_COLOR_YUV420 || type == LM_COLOR_RGBA8888 ||
         type == LM_COLOR_BGRA8888 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12;
}

FusedWriteFn FusedWriter(int family, int type) {
  static const FusedWriteFn kWriters[4][4] = {
      // general (YUV), RGB565, RGBA8888, BGRA8888
      {KESPJ_YcbcrWriteOutput1to1_YUV420, KESPJ_YcbcrWriteOutput1to1_YUV420_toRGB565,
       KESPJ_YcbcrWriteOutput1to1_YUV420_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV420_toBGRA8888},
      {KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1, KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGB565,
       KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toBGRA8888},
      {KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2, KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toRGB565,
       KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toBGRA8888},
      {KESPJ_YcbcrWriteOutput1to1_YUV444, KESPJ_YcbcrWriteOutput1to1_YUV444_toRGB565,
       KESPJ_YcbcrWriteOutput1to1_YUV444_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV444_toBGRA8888},
  };
  const int form = type == LM_COLOR_BGRA8888 ? 3 : type == LM_COLOR_RGBA8888 ? 2 : type == LM_COLOR_RGB565 ? 1 : 0;
  return kWriters[family - 1][form];
}

// The edge kernel of a component whose scaled block (width x 256 + height) needs one at scale s.
IdctFn EdgeKernelForKey(int key, int s) {
  if (key == 0x101 || (key == 0x202 && s == KESPJ_SCALE_EIGHTH)) return KESPJ_DoIdct_islow_to_1x1;
  if (key == 0x404 && s == KESPJ_SCALE_QUARTER) return KESPJ_DoIdct_islow_to_2x2;
  if (key == 0x808 && s == KESPJ_SCALE_HALF) return KESPJ_DoIdct_islow_to_4x4;
  return nullptr;
}

IdctFn KernelForScaledBlock(int key) {
  switch (key) {
    case 0x808: return KESPJ_DoIdct_islow;
    case 0x804: return KESPJ_DoIdct_8x4;
    case 0x408: return KESPJ_DoIdct_4x8;
    case 0x404: return KESPJ_DoIdct_4x4;
    case 0x402: return KESPJ_DoIdct_4x2;
    case 0x204: return KESPJ_DoIdct_2x4;
    case 0x202: return KESPJ_DoIdct_2x2;
    case 0x201: return KESPJ_DoIdct_2x1;
    case 0x102: return KESPJ_DoIdct_1x2;
    case 0x101: return KESPJ_DoIdct_1x1;
    default: return nullptr;
  }
}

void ChooseIdcts(DecoderInfo* dec) {
  const int s = dec->scaleIndex;
  for (int i = 0; i < KESPJ_IDCT_SLOTS; ++i) {
    dec->idctMain[i] = nullptr;
    dec->idctLastRow[i] = nullptr;
    dec->idctLastCol[i] = nullptr;
  }
  if (s == KESPJ_SCALE_FULL) {
    for (int i = 0; i < KESPJ_IDCT_SLOTS; ++i) dec->idctMain[i] = pIDctFunc[i];
  } else if (s <= KESPJ_SCALE_EIGHTH) {
    const bool threeEighths = dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS;
    const IdctFn* source = s == KESPJ_SCALE_HALF      ? pIDctResizeFunc2to1
                           : s == KESPJ_SCALE_QUARTER ? pIDctResizeFunc4to1
                                    : (threeEighths ? pIDctResizeFunc8to3 : pIDctResizeFunc8to1);
    for (int i = 0; i < 7; ++i) {
      dec->idctMain[i] = source[i];
      dec->idctLastRow[i] = source[i];
      dec->idctLastCol[i] = source[i];
    }
    // At 3/8 the edge blocks keep the 3x3 kernel, which covers the block's whole output.
    if (!threeEighths) {
      const bool unalignedW = dec->imageWidth % (8u * dec->maxHSamp) != 0;
      const bool unalignedH = dec->imageHeight % (8u * dec->maxVSamp) != 0;
      const IdctFn edge = s == KESPJ_SCALE_HALF      ? KESPJ_DoIdct_islow_to_4x4
                          : s == KESPJ_SCALE_QUARTER ? KESPJ_DoIdct_islow_to_2x2
                                                     : KESPJ_DoIdct_islow_to_1x1;
      if (unalignedW) dec->idctLastCol[0] = edge;
      if (unalignedH) dec->idctLastRow[0] = edge;
      const int bss = dec->blockScaledSize[0];
      for (int c = 1; c < dec->componentCount && c < 7; ++c) {
        const ComponentInfo* comp = &dec->components[c];
        const int kw = bss * (dec->maxHSamp / comp->hSamp);
        const int kh = bss * (dec->maxVSamp / comp->vSamp);
        const IdctFn k = EdgeKernelForKey(kw * 256 + kh, s);
        if (k == nullptr) continue;
        if (unalignedH) dec->idctLastRow[c] = k;
        if (unalignedW) dec->idctLastCol[c] = k;
      }
    }
  }
  if (dec->perComponentIdct != 0) {
    for (int c = 0; c < dec->componentCount; ++c) {
      const ComponentInfo* comp = &dec->components[c];
      const IdctFn k = KernelForScaledBlock(comp->blockSize[0] * 256 + comp->blockSize[1]);
      if (k != nullptr) dec->idctMain[c] = k;
    }
  }
}

// The two row-pointer sets of a component over its shared sample rows (rows per group v, M groups in
// the buffer): both see the rows in order, the second with the last two groups of an iMCU row exchanged
// with the two before them, so that a row group always has the group above and below it at hand; the
// group below the first set's start repeats its first row.
void ArrangeRowPointers(MainController* mc, int c, int v, int m) {
  uint8_t** rows = mc->sampleBlocks[c];
  uint8_t** set0 = mc->pointerBlocks[c] + v;
  uint8_t** set1 = mc->pointerBlocks[c] + 13 * v;
  for (int i = 0; i < m * v; ++i) {
    set0[i] = rows[i];
    set1[i] = rows[i];
  }
  const int groups = m - 2;
  if (groups >= 2) {
    for (int i = 0; i < 2 * v; ++i) {
      set1[(groups - 2) * v + i] = rows[groups * v + i];
      set1[groups * v + i] = rows[(groups - 2) * v + i];
    }
  }
  for (int i = 0; i < v; ++i) set0[i - v] = set0[0];
  mc->rowPointerSets[0][c] = set0;
  mc->rowPointerSets[1][c] = set1;
}

}  // namespace

int KESPJ_InitUpsampler(DecoderInfo* dec) {
  DecInfo* info = dec->decInfo;
  const int nc = dec->componentCount;
  if (info == nullptr || dec->components == nullptr || nc < 1 || nc > KESPJ_MAX_COMPONENTS || dec->maxHSamp == 0 ||
      dec->maxVSamp == 0) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (dec->upsampler == nullptr) {
    dec->upsampler = static_cast<Upsampler*>(KESP_FakeMallocZeroed(sizeof(Upsampler)));
    if (dec->mainController == nullptr) {
      dec->mainController = static_cast<MainController*>(KESP_FakeMallocZeroed(sizeof(MainController)));
    }
    if (dec->upsampler == nullptr || dec->mainController == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    auto* sets = static_cast<uint8_t***>(KESP_FakeMallocZeroed(2 * KESPJ_MAX_COMPONENTS * sizeof(uint8_t**)));
    if (sets == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    dec->mainController->rowPointerSets[0] = sets;
    dec->mainController->rowPointerSets[1] = sets + KESPJ_MAX_COMPONENTS;
    // A secondary region decoder works on its own copy of the shared component records.
    if (info->regionMapFlag != nullptr && *info->regionMapFlag == 1 && dec->regionReadMode == REGION_TABLES_SHARED) {
      auto* copy = static_cast<ComponentInfo*>(KESP_FakeMalloc(dec, sizeof(ComponentInfo) * KESPJ_MAX_COMPONENTS));
      if (copy == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      memcpy(copy, dec->components, sizeof(ComponentInfo) * KESPJ_MAX_COMPONENTS);
      for (int j = 0; j < 4; ++j) {
        if (dec->scanComponents[j] != nullptr) dec->scanComponents[j] = copy + (dec->scanComponents[j] - dec->components);
      }
      dec->components = copy;
    }
  } else {
    MainController* mc = dec->mainController;
    mc->rowGroupReady = 0;
    mc->rowGroupsAvail = 0;
    mc->bufferIndex = 0;
  }
  Upsampler* up = dec->upsampler;
  MainController* mc = dec->mainController;
  up->nextRow = dec->maxVSamp;
  up->rowsToGo = dec->imageHeight;
  dec->ycbcrSampling = YCC_SAMPLING_NONE;

  const int cs = dec->colorSpace;
  const bool colour = cs == JPEG_CS_YCBCR || cs == JPEG_CS_CMYK || cs == JPEG_CS_YCCK;
  const bool fancy = info->fancyUpsampling != 0;
  const bool dcOnly = dec->scaleIndex >= KESPJ_SCALE_DC_FIRST;
  const int maxH = dec->maxHSamp;
  const int maxV = dec->maxVSamp;

  // Method per component.
  for (int c = 0; c < nc; ++c) {
    ComponentInfo* comp = &dec->components[c];
    const int H = comp->hSamp;
    const int V = comp->vSamp;
    comp->blockSize[0] = 8;
    comp->blockSize[1] = 8;
    up->rowGroupHeight[c] = V;
    UpsampleFn method = nullptr;
    int hx = 1;
    int vx = 1;
    // The smoothing methods read a neighbour sample: a row of one sample takes the plain method.
    const bool smooth = fancy && comp->scaledWidth >= 2;
    if (H == maxH && V == maxV) {
      method = KESPJ_DoFullsizeUpsample;
      if (colour && dec->ycbcrSampling == YCC_SAMPLING_NONE) {
        dec->ycbcrSampling = (cs == JPEG_CS_YCCK && maxH != 1) ? YCC_SAMPLING_H2V1 : YCC_SAMPLING_444;
      }
    } else if (2 * H == maxH && V == maxV) {
      method = smooth ? KESPJ_DoH2V1FancyUpsample : KESPJ_DoH2V1Upsample;
      hx = maxH / H;
      if (colour) dec->ycbcrSampling = YCC_SAMPLING_H2V1;
    } else if (2 * H == maxH && 2 * V == maxV) {
      hx = 2;
      vx = 2;
      if (comp->downWidth < 2) {
        method = KESPJ_DoIntegralUpsample;
      } else {
        method = smooth ? KESPJ_DoH2V2FancyUpsample : KESPJ_DoH2V2Upsample;
        if (colour) dec->ycbcrSampling = YCC_SAMPLING_420;
      }
    } else if (maxH % H == 0 && maxV % V == 0) {
      method = KESPJ_DoIntegralUpsample;
      hx = maxH / H;
      vx = maxV / V;
      if (colour) dec->ycbcrSampling = (hx >= 3 || vx >= 3) ? YCC_SAMPLING_NONE : YCC_SAMPLING_H1V2;
    } else {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    up->methods[c] = method;
    up->hExpand[c] = static_cast<uint8_t>(hx);
    up->vExpand[c] = static_cast<uint8_t>(vx);
  }
  dec->blockScaledSize[2] = 8;
  dec->blockScaledSize[3] = 8;

  // Alignment index.
  const bool map = info->regionMapFlag != nullptr;
  const bool fourComponent = cs == JPEG_CS_CMYK || cs == JPEG_CS_YCCK;
  if (!map) {
    static const int32_t kByCode[5] = {0, 16, 16, 17, 17};
    if (dec->ycbcrSampling >= 1 && dec->ycbcrSampling <= 4) {
      dec->alignIndex = kByCode[dec->ycbcrSampling];
    } else if (info->regionX != 0) {
      dec->alignIndex = 17;
    }
    if (fourComponent && (dec->ycbcrSampling == 1 || dec->ycbcrSampling == 2)) {
      dec->alignIndex = 18;
      dec->ycbcrSampling = YCC_SAMPLING_NONE;
    }
  } else {
    dec->alignIndex = info->sampleSize;
    if (fourComponent) dec->ycbcrSampling = YCC_SAMPLING_NONE;
  }
  if (maxH == 4) dec->alignIndex = 23;

  // Where the fused writers cannot serve.
  const int t = dec->outputType;
  if (t == LM_COLOR_YUV422 || t == LM_COLOR_YUV440 || t == LM_COLOR_YUV444 || t == LM_COLOR_YUYV) {
    dec->ycbcrSampling = YCC_SAMPLING_NONE;
  }
  if (info->regionMode != 0 && dec->scaleIndex != KESPJ_SCALE_FULL && IsSequential(dec)) {
    dec->ycbcrSampling = YCC_SAMPLING_NONE;
    dec->alignIndex = info->sampleSize;
  }
  // A window decode writes into a buffer of the window's own size, which the placement sets once the
  // decoder is set up (and a progressive frame sets the upsampler up again for every later scan): that
  // buffer says nothing of the output, and the choice must stay the one the sample rows were made for.
  const bool windowBuffer = info->regionMode != 0 && info->subDecoder == 0 && info->regionWidth > 0 &&
                            info->regionHeight > 0;
  const bool bufferDiffers = !windowBuffer && (dec->bufferWidth == 1 || dec->bufferHeight == 1 ||
                                               dec->outputWidth != dec->bufferWidth ||
                                               dec->outputHeight != dec->bufferHeight);
  if (dec->oneToOne == 0 || dec->decMode != 0 || bufferDiffers || (dec->rotation & DEC_OPT_ROTATE_90) != 0 ||
      (dcOnly && info->midPointCount > 0)) {
    dec->ycbcrSampling = YCC_SAMPLING_NONE;
  }
  // The fused writers are YCbCr writers for the types above only.
  if (cs != JPEG_CS_YCBCR || !FusedWritable(t)) dec->ycbcrSampling = YCC_SAMPLING_NONE;
  // The writers index the mask table with the alignment index: a sample size beyond it skips nothing.
  if (dec->alignIndex < 0 || dec->alignIndex >= KESPJ_ALIGN_MASKS) dec->alignIndex = 0;

  if (info->regionMode != 0) {
    // The samples of each component before the window's first column: the skipped output pixels at the
    // component's own horizontal sampling (a luma sampled below a wider chroma has fewer than the
    // pixels, but more than one per MCU column).
    const int64_t skipped = KESPJ_WindowSkip(dec);
    for (int c = 0; c < nc; ++c) {
      const int64_t h = dec->components[c].hSamp;
      dec->components[c].regionSkip = static_cast<int32_t>((skipped * h + maxH - 1) / maxH);
    }
  }

  // Fused writer.
  int code = dec->ycbcrSampling;
  if ((code == YCC_SAMPLING_420 || code == YCC_SAMPLING_H2V1) && info->parallelOk == 0 && info->cropEncoder == nullptr) {
    code = YCC_SAMPLING_NONE;
  }
  if (code != YCC_SAMPLING_NONE) {
    static const uint8_t kH[5][2] = {{0, 0}, {2, 2}, {2, 1}, {1, 2}, {1, 1}};  // chroma hExpand, vExpand
    if (nc < 3 || up->hExpand[0] != 1 || up->vExpand[0] != 1) {
      code = YCC_SAMPLING_NONE;
    } else {
      for (int c = 1; c < 3; ++c) {
        if (up->hExpand[c] != kH[code][0] || up->vExpand[c] != kH[code][1]) code = YCC_SAMPLING_NONE;
      }
    }
  }
  dec->colorConverter->fusedWrite = nullptr;
  if (code != YCC_SAMPLING_NONE) {
    const int family = dcOnly ? YCC_SAMPLING_444 : code;
    dec->colorConverter->fusedWrite = FusedWriter(family, t);
    dec->ycbcrSampling = (family == YCC_SAMPLING_420 || family == YCC_SAMPLING_H1V2) ? 2 : 1;
  } else {
    dec->ycbcrSampling = YCC_SAMPLING_NONE;
  }
  const bool fused = dec->colorConverter->fusedWrite != nullptr;
  if (dcOnly && !fused && info->midPointCount == 0) {
    for (int c = 0; c < nc; ++c) {
      if (up->hExpand[c] < 3 && up->vExpand[c] < 3) up->methods[c] = KESPJ_DoFullsizeUpsample;
    }
  }
  if (info->cropEncoder != nullptr) {
    // The crop encoder re-codes the window's blocks as the sequential rows hand them over: a progressive
    // frame, whose blocks are complete only after its last scan, a window the blocks cannot give and an
    // encoder of another size or sampling are refused like the layouts without a fused writer, before
    // the encoder gets anything.
    if (!fused || !KESPJ_CropWindowUsable(dec)) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d] not supported jpeg type", __func__, __LINE__);
      return STEP_FAIL;
    }
    int32_t indices[4] = {0, 0, 0, 0};
    for (int c = 0; c < nc; ++c) indices[c] = dec->components[c].quantIndex;
    // A header the encoder cannot write (a table of 16-bit values) would leave blocks without one.
    if (ljpeg_crop_encoder_make_header(info->cropEncoder, dec->quantTables, indices) != 1) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    dec->colorConverter->fusedWrite = KESPJ_YcbcrWriteOutput1to1_NULL;
  }

  up->halfChroma = HalfChromaRows(dec, info, fused) ? 1 : 0;
  up->aheadLuma = nullptr;
  // Those chroma rows are used in place: the converter reads them at their own width.
  if (up->halfChroma != 0) up->methods[1] = up->methods[2] = KESPJ_DoFullsizeUpsample;

  // Upsampling row buffers of the components not used in place.
  const ComponentInfo* c0 = &dec->components[0];
  const uint64_t w0 = info->regionMode != 0
                          ? c0->scaledWidth
                          : CeilDiv(static_cast<uint64_t>(c0->downWidth) * static_cast<uint64_t>(dec->scaleFactor),
                                    1ull << dec->scaleIndex);
  for (int c = 0; c < nc; ++c) {
    ComponentInfo* comp = &dec->components[c];
    const bool inPlace = fused || up->methods[c] == KESPJ_DoFullsizeUpsample;
    if (inPlace) {
      KESPJ_FreeSampleArry(up->colorRows[c]);
      up->colorRows[c] = nullptr;
      comp->upsampleRows = 0;
      continue;
    }
    uint64_t width = w0 * (up->hExpand[0] != 0 ? up->hExpand[0] : 4) + 16;
    if (info->regionWidth >= 0 && width < static_cast<uint64_t>(info->regionWidth) + 16) width = info->regionWidth + 16;
    uint64_t bytes = (width / maxH) * maxH;
    // Never narrower than what the method writes for this component.
    const uint64_t need = (static_cast<uint64_t>(comp->scaledWidth) + comp->regionSkip) * up->hExpand[c] + 16;
    if (bytes < need) bytes = need;
    comp->upsampleRows = maxV;
    if (up->colorRows[c] == nullptr) {
      if (bytes > UINT32_MAX / 4) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      up->colorRows[c] = KESPJ_AllocSampleArry(dec, static_cast<uint32_t>(bytes), static_cast<uint32_t>(maxV), nullptr);
      if (up->colorRows[c] == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
    }
  }

  ChooseIdcts(dec);

  // Main-controller sample rows and their two pointer sets.
  const bool unalignedImage = dec->imageWidth % (8u * maxH) != 0 || dec->imageHeight % (8u * maxV) != 0;
  const DecoderInfo* kept = info->keptDecoder;
  const bool regionRows = (kept != nullptr && kept->regionReadMode != REGION_RECORDS_WRITTEN) || info->regionMode != 0;
  const int64_t k = info->sampleSize < 1 ? 1 : (info->sampleSize > 8 ? 8 : info->sampleSize);
  const int64_t b = dec->blockScaledSize[0];
  for (int c = 0; c < nc; ++c) {
    const ComponentInfo* comp = &dec->components[c];
    const int v = comp->vSamp;
    int m = fused ? dec->blockScaledSize[1] + 2 : 10;
    if (fused && c > 0 && unalignedImage) m = 10;
    if (m < 3 || m > 10) m = 10;
    if (mc->sampleBlocks[c] == nullptr) {
      uint64_t rowBytes = static_cast<uint64_t>(comp->widthInBlocks) * b + 16;
      // A full-size window over every column (the row jobs of the parallel decode) addresses and reads its
      // rows as the whole image does: a full row is all it needs.
      const bool everyColumn = b == 8 && info->regionX == 0 && info->regionWidth >= 0 &&
                               static_cast<uint64_t>(info->regionWidth) <= dec->imageWidth;
      if (regionRows && info->regionWidth >= 0 && !everyColumn) {
        const uint64_t windowBytes = static_cast<uint64_t>(((info->regionWidth + 16) / k) * k + 1) * b + 16;
        // A window decode may still decode blocks outside the window: never less than a full row.
        if (windowBytes > rowBytes) rowBytes = windowBytes;
      }
      if (rowBytes > UINT32_MAX / 64) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      mc->pointerBlocks[c] = static_cast<uint8_t**>(KESP_FakeMallocZeroed(24u * v * sizeof(uint8_t*)));
      if (mc->pointerBlocks[c] == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      mc->sampleBlocks[c] = KESPJ_AllocSampleArry(dec, static_cast<uint32_t>(rowBytes), static_cast<uint32_t>(m * v),
                                                  &mc->sampleFlags[c]);
      if (mc->sampleBlocks[c] == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
    }
    ArrangeRowPointers(mc, c, v, m);
  }
  return STEP_OK;
}
