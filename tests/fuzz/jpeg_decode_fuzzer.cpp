// libFuzzer harness: a whole-image decode from memory of whatever bytes the fuzzer hands over. The input is
// the file itself (so the test files are good seeds); its length picks the output type, a rotation and the
// Exif orientation option. Any crash, hang, leak or sanitizer report is a finding; refusals are expected.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Output types of the whole-image decode and the bytes a w x h picture takes in each.
struct OutputType {
  int type;
  int bytesPerPixel;  // 0: 4:2:0 planar or semi-planar
};
constexpr OutputType kTypes[] = {
    {LM_COLOR_RGBA8888, 4}, {LM_COLOR_BGRA8888, 4}, {LM_COLOR_ARGB8888, 4}, {LM_COLOR_RGB565, 2},
    {LM_COLOR_YUV420, 0},   {LM_COLOR_NV12, 0},     {LM_COLOR_NV21, 0},     {LM_COLOR_GRAY, 1},
};

// Pictures larger than this are parsed but not decoded, to keep each run short and small.
constexpr uint64_t kMaxPixels = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (16u << 20)) return 0;
  const size_t pick = size;
  const OutputType& out = kTypes[pick % (sizeof kTypes / sizeof kTypes[0])];
  const int rotation = static_cast<int>((pick / 8) % 4);  // quarter turns
  const int options = rotation * DEC_OPT_ROTATE_90 | ((pick / 32) % 2 != 0 ? DEC_OPT_EXIF_ORIENTATION : 0);
  std::vector<uint8_t> file(data, data + size);  // the record takes a writable pointer

  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         out.type, options);
  if (dec == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  uint64_t w = dec->imageWidth;
  uint64_t h = dec->imageHeight;
  if (rotation == 1 || rotation == 3) {
    const uint64_t t = w;
    w = h;
    h = t;
  }
  if (w != 0 && h != 0 && w * h <= kMaxPixels) {
    const uint64_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
    const uint64_t bytes = out.bytesPerPixel != 0 ? w * h * out.bytesPerPixel : w * h + 2 * chroma;
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    LUMVOKESP_DecodeJPEG(dec, pixels.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  }
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return 0;
}
