// libFuzzer harness of the decode roads beyond the whole full-size decode, which progressive files take
// through their own row decoders: whole decodes at sample sizes 2, 4 and 8 (and the tiny-output
// shortcut), windows at sample sizes 1 and 2 with and without a region map, the region-map pre-scan and
// the line iterator (portions and bands). The input is the file itself, so the progressive test files
// (and tests/fuzz/seeds/progressive) are good seeds; its length picks the road, the sample size, the
// output type and the window. Any crash, hang, leak or sanitizer report is a finding; refusals are
// expected.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"

namespace {

struct OutputType {
  int type;
  int bytesPerPixel;  // 0: 4:2:0 planar or semi-planar
};
constexpr OutputType kTypes[] = {{LM_COLOR_RGBA8888, 4}, {LM_COLOR_RGB565, 2}, {LM_COLOR_NV12, 0},
                                 {LM_COLOR_YUV420, 0},   {LM_COLOR_GRAY, 1}};

// Pictures larger than this are parsed but not decoded, to keep each run short and small.
constexpr uint64_t kMaxPixels = 2u << 20;

size_t BufferBytes(const OutputType& out, uint64_t w, uint64_t h) {
  const uint64_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
  return static_cast<size_t>(out.bytesPerPixel != 0 ? w * h * out.bytesPerPixel : w * h + 2 * chroma);
}

void Whole(DecInfo* dec, const OutputType& out, int s, bool tiny) {
  const uint64_t w = tiny ? (dec->imageWidth / 20 > 0 ? dec->imageWidth / 20 : 1) : (dec->imageWidth + s / 2) / s;
  const uint64_t h = tiny ? (dec->imageHeight / 20 > 0 ? dec->imageHeight / 20 : 1) : (dec->imageHeight + s / 2) / s;
  if (w == 0 || h == 0) return;
  std::vector<uint8_t> pixels(BufferBytes(out, w, h));
  LUMVOKESP_DecodeJPEG(dec, pixels.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// Windows in output pixels at sample size s, placed by `pick`.
void Windows(DecInfo* dec, const OutputType& out, int s, size_t pick, bool map) {
  const int W = static_cast<int>((dec->imageWidth + s / 2) / s);
  const int H = static_cast<int>((dec->imageHeight + s / 2) / s);
  if (W <= 0 || H <= 0) return;
  if (map) LUMVOKESP_ScanHuffmanInfo(dec);
  for (int k = 0; k < 3; ++k) {
    const int x = static_cast<int>((pick * (k + 3)) % W);
    const int y = static_cast<int>((pick / 7 * (k + 5)) % H);
    const int w = 1 + static_cast<int>((pick / 3 + 17 * k) % (W - x));
    const int h = 1 + static_cast<int>((pick / 11 + 13 * k) % (H - y));
    std::vector<uint8_t> pixels(BufferBytes(out, w, h));
    LUMVOKESP_DecodeRegion(dec, pixels.data(), W, H, LUMVOKESP_PackPair(x, y), LUMVOKESP_PackPair(w, h), s);
  }
}

void Iterate(DecInfo* dec, const OutputType& out, int s, size_t pick) {
  const int w = static_cast<int>((dec->imageWidth + s / 2) / s);
  const int h = static_cast<int>((dec->imageHeight + s / 2) / s);
  if (w <= 0 || h <= 0) return;
  const bool bands = (pick & 1) != 0 && out.bytesPerPixel != 0;
  const unsigned n = 2 + static_cast<unsigned>(pick % 13) * 2;
  std::vector<uint8_t> pixels(bands ? static_cast<size_t>(w) * (n + 2) * out.bytesPerPixel : BufferBytes(out, w, h));
  int status = (pick & 2) != 0 ? LUMVOKESP_PrepareJPEGIter(dec, w, h) : LUMVOKESP_InitJPEGIter(dec, pixels.data(), w, h);
  for (int calls = 0; status == ITER_AGAIN && calls < 64; ++calls) status = LUMVOKESP_PrepareJPEGIter(dec, w, h);
  for (int calls = 0; status != ITER_FAIL && calls < 4096; ++calls) {
    status = bands ? LUMVOKESP_DecodeJPEGIter4RKM(dec, pixels.data(), w, static_cast<int>(n + 2), 1, n)
                   : LUMVOKESP_DecodeJPEGIter(dec, pixels.data(), w, h, 0, n);
    if (status != ITER_AGAIN) break;
  }
  LUMVOKESP_AbortJPEGIter(dec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (8u << 20)) return 0;
  const size_t pick = size;
  const OutputType& out = kTypes[pick % (sizeof kTypes / sizeof kTypes[0])];
  const int road = static_cast<int>((pick / 5) % 4);
  const int s = 1 << ((pick / 20) % 4);
  const bool map = road == 2 || ((pick / 80) & 1) != 0;
  std::vector<uint8_t> file(data, data + size);  // the record takes a writable pointer
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), out.type,
                                         map ? DEC_OPT_REGION_MAP : 0);
  if (dec == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const uint64_t pixels = static_cast<uint64_t>(dec->imageWidth) * dec->imageHeight;
  if (pixels != 0 && pixels <= kMaxPixels) {
    switch (road) {
      case 0: Whole(dec, out, s, (pick / 160) % 3 == 0); break;
      case 1:
      case 2: Windows(dec, out, s > 2 ? 2 : s, pick, map); break;
      default: Iterate(dec, out, s, pick); break;
    }
  }
  LUMVOKESP_AbortJPEGIter(dec);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return 0;
}
