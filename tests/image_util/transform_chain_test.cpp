// Transform chains against the composition of their steps called one by one (resize onto the canvas,
// convert, rotate, mirror), chroma repacking, refusals that leave the destination untouched, and the
// combinations that end with 1 by design.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/resize.h"
#include "lumvo/image_util/rotate.h"
#include "lumvo/image_util/transform.h"
#include "lumvo/image_util/yuv_shuffle.h"
#include "image_test_support.h"

namespace {

using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

bool Is420(LmColorType t) {
  return t == LM_COLOR_YUV420 || t == LM_COLOR_YV12 || t == LM_COLOR_NV21 || t == LM_COLOR_NV12;
}
bool IsNv(LmColorType t) { return t == LM_COLOR_NV21 || t == LM_COLOR_NV12; }

// Packed size of a w x h image of the types the chains write.
size_t ImageBytes(LmColorType t, int w, int h) {
  // Planar and paired chroma take the same space, two bytes for each chroma position: 13 x 11
  // gives 143 + 2 * 7 * 6 = 227 bytes. Types not named below count as four bytes per pixel.
  const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (Is420(t)) return static_cast<size_t>(w) * h + 2 * cw * ch;
  if (t == LM_COLOR_RGB565 || t == LM_COLOR_RGB565_ALT) return static_cast<size_t>(w) * h * 2;
  if (t == LM_COLOR_RGB888) return static_cast<size_t>(w) * h * 3;
  return static_cast<size_t>(w) * h * 4;
}

// One source image with separate planes: luma (or packed pixels) rows stride pixels apart, slice rows
// per plane; chroma rows at the packed chroma width (the chains' reading) or padded by chromaPad bytes
// (lumvo_image_transform4's strides).
struct Source {
  LmColorType type;
  // Columns from w to stride and rows from h to slice hold random bytes too, so a chain that reads
  // past the picture gives a wrong result instead of a harmless zero.
  int w, h, stride, slice;
  Bytes luma;
  Bytes c0, c1;              // packed chroma: NV pairs or U/V (first/second plane in memory)
  Bytes c0Padded, c1Padded;  // the same rows chromaPad bytes longer
  int32_t chromaRow = 0, paddedRow = 0;
};

// Builds the source in two forms with the same chroma samples: tightly packed rows for the single
// steps and the first three entries, and padded rows for lumvo_image_transform4. Same arguments
// give the same bytes.
Source MakeSource(LmColorType type, int w, int h, int stridePad, int slicePad, int chromaPad, uint32_t seed) {
  Source s;
  s.type = type;
  s.w = w;
  s.h = h;
  s.stride = w + stridePad;
  s.slice = h + slicePad;
  // Types not named here get four bytes per pixel, which is more than a grey image needs.
  const size_t bpp = Is420(type) ? 1 : (type == LM_COLOR_RGB888 ? 3 : 4);
  s.luma = RandomBytes(static_cast<size_t>(s.stride) * s.slice * bpp, seed);
  if (!Is420(type)) return s;
  // Chroma rows follow the slice height and not the picture height, since the second plane starts
  // only after all rows of the first.
  const size_t rows = (s.slice + 1) / 2;
  // Pairs need an even row length, so a stride of 25 gives 26 bytes for NV types and 13 bytes for
  // each separate plane.
  s.chromaRow = IsNv(type) ? ((s.stride + 1) & ~1) : (s.stride + 1) >> 1;
  s.paddedRow = s.chromaRow + chromaPad;
  // NV types fill only c0; c1 stays empty and Describe does not hand it out for them.
  const int planes = IsNv(type) ? 1 : 2;
  for (int p = 0; p < planes; ++p) {
    Bytes packed = RandomBytes(rows * s.chromaRow, seed * 7 + p + 1);
    Bytes padded = RandomBytes(rows * s.paddedRow, seed * 13 + p + 1);  // padding bytes random as well
    // The padded rows were filled from another seed, so after this copy the two forms agree only
    // in the real samples. Reading padded rows at the packed length would therefore bring in
    // foreign bytes.
    for (size_t r = 0; r < rows; ++r)
      memcpy(padded.data() + r * s.paddedRow, packed.data() + r * s.chromaRow, s.chromaRow);
    (p == 0 ? s.c0 : s.c1) = std::move(packed);
    (p == 0 ? s.c0Padded : s.c1Padded) = std::move(padded);
  }
  return s;
}

// One request to a chain. The picture is scaled to scaledW x scaledH and placed at offX, offY on
// the canvas; conversion, turn and mirror then work on the whole canvas. Algorithms 1, 2 and 3 are
// the halving bilinear, supersampling and Lanczos resizers, and any other number means plain
// bilinear. A flip of 0 means no mirror.
struct Case {
  const char* name;
  LmColorType srcType, dstType;
  int algorithm, rotation, flip;
  int srcW, srcH, stridePad, slicePad, chromaPad;
  int scaledW, scaledH, canvasW, canvasH, offX, offY;
  int bt709;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

LmTransformInfo Describe(const Case& c, const Source& s, bool padded, uint8_t* dst) {
  LmTransformInfo d;
  // Pointers that do not belong to the source type stay null, and so does every field not set
  // below.
  memset(&d, 0, sizeof(d));
  d.src = s.luma.data();
  const Bytes& c0 = padded ? s.c0Padded : s.c0;
  const Bytes& c1 = padded ? s.c1Padded : s.c1;
  if (IsNv(c.srcType)) d.srcChroma = c0.data();
  if (c.srcType == LM_COLOR_YUV420 || c.srcType == LM_COLOR_YV12) {
    // The planes go in by memory order: srcU gets the first one and srcV the second. In YV12 the
    // first plane is V by the definition of the format, so for that type the field names do not
    // tell which is which.
    d.srcU = c0.data();
    d.srcV = c1.data();
  }
  d.srcWidth = c.srcW;
  d.srcHeight = c.srcH;
  // Only a supersampling case asks for stride 0, because the refusal table expects the bilinear
  // chain to reject it.
  d.srcStride = c.stridePad < 0 ? 0 : s.stride;  // a negative pad asks for the stride 0 (= width)
  d.srcSliceHeight = s.slice;
  d.srcType = c.srcType;
  d.dst = dst;
  d.scaledWidth = c.scaledW;
  d.scaledHeight = c.scaledH;
  d.canvasWidth = c.canvasW;
  d.canvasHeight = c.canvasH;
  d.offsetX = c.offX;
  d.offsetY = c.offY;
  d.dstType = c.dstType;
  d.rotation = c.rotation;
  d.bt709 = c.bt709;
  return d;
}

// ---- the single steps, called directly --------------------------------------------------------------

void ResizeStep(const Case& c, LmTransformInfo* d, uint8_t* canvas) {
  const bool packed4 = c.srcType == LM_COLOR_RGBA8888 || c.srcType == LM_COLOR_BGRA8888;
  // The supersampling calls below get no canvas argument, so the target reaches them only through
  // the descriptor.
  d->dst = canvas;
  switch (c.algorithm) {
    case 1: lm_bilinear_ex(d->src, canvas, c.srcW, c.srcH, c.scaledW, c.scaledH, 0, d); break;
    case 2:
      if (packed4)
        lumvo_resize_rgba_keep_ratio_tps(d->src, c.srcW, c.srcH, d);
      else if (IsNv(c.srcType))
        lumvo_resize_y_nv_tps(d->src, d->srcChroma, nullptr, c.srcW, c.srcH, 0, 0, d);
      else
        lumvo_resize_y_u_v_sg(d->src, d->srcU, d->srcV, nullptr, c.srcW, c.srcH, 0, 0, d);
      break;
    case 3:
      // The layout argument is 0 for four-byte pixels, 1 for separate chroma planes and 2 for
      // paired chroma.
      lumvo_lanczos_keep_ratio(d->src, canvas, c.srcW, c.srcH, c.scaledW, c.scaledH,
                               packed4 ? 0 : (IsNv(c.srcType) ? 2 : 1), d);
      break;
    default: lm_bilinear(d->src, canvas, c.srcW, c.srcH, c.scaledW, c.scaledH, 0, d); break;
  }
}

using Convert = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);
// One conversion in its two matrix variants; Compose picks between them by the bt709 flag of the
// case.
struct Converter {
  LmColorType src, dst;
  Convert bt601, bt709;
};
// Conversions between two YUV layouts only move samples, so no matrix is involved and the same
// function stands in both columns. A pair that is absent, such as NV21 to YUV420, counts as having
// no converter, and one case of the table depends on that.
const Converter kConverters[] = {
    {LM_COLOR_RGBA8888, LM_COLOR_YUV420, rgba8888_to_yuv420, rgba8888_to_yuv420_709},
    {LM_COLOR_YV12, LM_COLOR_YUV420, yv12_to_yuv420, yv12_to_yuv420},
    {LM_COLOR_YUV420, LM_COLOR_RGBA8888, yuv420_to_rgba8888, yuv420_to_rgba8888_709},
    {LM_COLOR_NV21, LM_COLOR_RGBA8888, nv21_to_rgba8888, nv21_to_rgba8888_709},
    {LM_COLOR_NV12, LM_COLOR_RGBA8888, nv12_to_rgba8888, nv12_to_rgba8888_709},
    {LM_COLOR_YV12, LM_COLOR_RGBA8888, yv12_to_rgba8888, yv12_to_rgba8888_709},
    {LM_COLOR_YUV420, LM_COLOR_NV21, yuv420_to_nv21, yuv420_to_nv21},
    {LM_COLOR_RGBA8888, LM_COLOR_NV21, rgba8888_to_nv21, rgba8888_to_nv21_709},
    {LM_COLOR_YV12, LM_COLOR_NV21, yv12_to_nv21, yv12_to_nv21},
    {LM_COLOR_YUV420, LM_COLOR_NV12, yuv420_to_nv12, yuv420_to_nv12},
    {LM_COLOR_RGBA8888, LM_COLOR_NV12, rgba8888_to_nv12, rgba8888_to_nv12_709},
    {LM_COLOR_YV12, LM_COLOR_NV12, yv12_to_nv12, yv12_to_nv12},
    {LM_COLOR_YUV420, LM_COLOR_YV12, yuv420_to_yv12, yuv420_to_yv12},
    {LM_COLOR_RGBA8888, LM_COLOR_YV12, rgba8888_to_yv12, rgba8888_to_yv12_709},
};

// YV12 is turned and mirrored through YUV420: exchange the chroma planes, work, exchange them back.
template <typename Op>
void ThroughI420(Bytes* buf, LmColorType type, int w, int h, int outW, int outH, Op op) {
  // The other types are handled in place, with no detour.
  if (type != LM_COLOR_YV12) {
    op(buf->data(), type);
    return;
  }
  Bytes i420(buf->size());
  yv12_to_yuv420(w, h, buf->data(), i420.data());
  op(i420.data(), LM_COLOR_YUV420);
  // The way back uses the sizes after op, because a quarter turn has exchanged them; with w and h
  // the chroma planes of an image such as 13 x 11 would be cut at the wrong places.
  yuv420_to_yv12(outW, outH, i420.data(), buf->data());
}

// What a chain should leave in dst (which holds the caller's previous bytes on entry).
void Compose(const Case& c, const Source& s, Bytes* dst) {
  LmTransformInfo d = Describe(c, s, false, dst->data());
  const int cw = c.canvasW, ch = c.canvasH;
  // Without a conversion the resizer writes straight into dst, so anything it leaves alone keeps
  // the caller's earlier bytes.
  if (c.srcType == c.dstType) {
    ResizeStep(c, &d, dst->data());
  } else {
    // Large enough for either kind of canvas: a 24 x 18 canvas gets 50 * 19 + 1728 = 2678 bytes,
    // of which RGBA uses 1728. The vector starts zeroed, so positions the resizer does not write
    // are converted from zeros.
    Bytes canvas((2 * cw + 2) * (ch + 1) + cw * ch * 4);
    ResizeStep(c, &d, canvas.data());
    // When no entry matches, dst keeps the caller's bytes, and the turn and mirror below still act
    // on them. That is the result expected for no_converter_nv21_to_i420_rot90.
    for (const Converter& k : kConverters)
      if (k.src == c.srcType && k.dst == c.dstType) (c.bt709 ? k.bt709 : k.bt601)(cw, ch, canvas.data(), dst->data());
  }
  const bool turned = c.rotation == 90 || c.rotation == 270;
  if (c.rotation != 0)
    ThroughI420(dst, c.dstType, cw, ch, turned ? ch : cw, turned ? cw : ch, [&](uint8_t* b, LmColorType t) {
      // ASSERT_EQ returns from the lambda only, so after a failure Compose goes on and the failure
      // is still recorded.
      ASSERT_EQ(1, lumvo_rotate(b, cw, ch, t, c.rotation));
    });
  // The mirror comes after the turn and sees the turned sizes: a 24 x 18 canvas turned by 90
  // degrees is mirrored as 18 x 24. Exchanging the two steps would give another image for quarter
  // turns.
  const int w = turned ? ch : cw, h = turned ? cw : ch;
  if (c.flip != 0)
    ThroughI420(dst, c.dstType, w, h, w, h, [&](uint8_t* b, LmColorType t) {
      ASSERT_EQ(1, lumvo_flip(b, w, h, t, c.flip));
    });
}

// ---- composition table ------------------------------------------------------------------------------

const LmColorType I420 = LM_COLOR_YUV420, NV21 = LM_COLOR_NV21, NV12 = LM_COLOR_NV12, YV12 = LM_COLOR_YV12,
                  RGBA = LM_COLOR_RGBA8888, BGRA = LM_COLOR_BGRA8888;

// name, src, dst, algorithm, rotation, flip, srcW, srcH, stridePad (-1: stride 0), slicePad, chromaPad,
// scaledW, scaledH, canvasW, canvasH, offX, offY, bt709
const Case kCases[] = {
    {"nv12_same_bilinear", NV12, NV12, 0, 0, 0, 33, 21, 3, 2, 6, 17, 11, 17, 11, 0, 0, 0},
    {"nv12_rgba_rot90_canvas", NV12, RGBA, 0, 90, 0, 31, 19, 1, 0, 10, 20, 14, 24, 18, 3, 1, 0},
    {"nv21_rgba709_halving_rot270_lr", NV21, RGBA, 1, 270, 2, 97, 81, 5, 3, 4, 11, 9, 13, 11, 1, 2, 1},
    {"i420_nv21_lanczos_rot180_tb", I420, NV21, 3, 180, 1, 29, 23, 2, 1, 5, 15, 13, 19, 15, 2, 1, 0},
    {"i420_rgba709_super_rot90_tb", I420, RGBA, 2, 90, 1, 40, 30, 0, 0, 3, 20, 15, 25, 17, 3, 1, 1},
    {"yv12_i420_bilinear_lr", YV12, I420, 0, 0, 2, 27, 17, 1, 1, 2, 13, 9, 13, 9, 0, 0, 0},
    {"yv12_nv12_super_rot270", YV12, NV12, 2, 270, 0, 23, 19, 0, 0, 0, 12, 10, 15, 13, 1, 2, 0},
    {"yv12_rgba709_lanczos_rot90_tb", YV12, RGBA, 3, 90, 1, 21, 15, 3, 0, 4, 14, 10, 17, 11, 2, 0, 1},
    {"rgba_i420_709_bilinear_rot90_lr", RGBA, I420, 0, 90, 2, 25, 18, 2, 0, 0, 13, 9, 15, 11, 1, 1, 1},
    {"rgba_nv12_super_clipped", RGBA, NV12, 2, 0, 0, 40, 28, 0, 0, 0, 30, 20, 24, 16, 5, 3, 0},
    {"rgba_yv12_lanczos_rot180", RGBA, YV12, 3, 180, 0, 19, 13, 1, 0, 0, 11, 7, 13, 9, 1, 1, 0},
    {"rgba_nv21_halving_tb", RGBA, NV21, 1, 0, 1, 90, 60, 0, 0, 0, 9, 7, 11, 9, 2, 1, 0},
    {"bgra_same_super_rot90", BGRA, BGRA, 2, 90, 0, 30, 22, 2, 0, 0, 16, 11, 19, 13, 2, 1, 0},
    {"yv12_same_rot90_lr", YV12, YV12, 0, 90, 2, 19, 15, 1, 0, 3, 11, 9, 13, 11, 1, 1, 0},
    {"nv12_same_lanczos_rot270_tb", NV12, NV12, 3, 270, 1, 25, 21, 0, 2, 2, 13, 9, 15, 13, 1, 3, 0},
    {"i420_same_halving_rot180", I420, I420, 1, 180, 0, 80, 64, 4, 0, 6, 9, 7, 11, 9, 1, 1, 0},
    {"rgba_same_bilinear_rot90_tb", RGBA, RGBA, 0, 90, 1, 64, 48, 0, 0, 0, 32, 24, 32, 24, 0, 0, 0},
    {"nv12_same_super_stride0", NV12, NV12, 2, 90, 2, 21, 13, -1, 0, 8, 11, 7, 13, 9, 1, 1, 0},
    {"picture_past_canvas_bilinear", NV21, RGBA, 0, 0, 0, 20, 16, 0, 0, 2, 18, 14, 12, 10, 7, 5, 0},
    {"no_converter_nv21_to_i420_rot90", NV21, I420, 0, 90, 2, 20, 16, 0, 0, 0, 10, 8, 11, 9, 0, 0, 0},
    // Tall images: banded bilinear (1024+ output rows), banded supersampling (1024+ source rows), strip
    // rotation (513+ rows).
    {"tall_nv12_rgba_rot90", NV12, RGBA, 0, 90, 1, 9, 1100, 0, 0, 2, 7, 1040, 8, 1041, 1, 1, 0},
    {"tall_nv12_same_super_rot270", NV12, NV12, 2, 270, 2, 8, 1030, 1, 0, 2, 6, 1025, 7, 1027, 1, 1, 0},
};

// Runs once for each row of kCases; the fixture holds no state of its own.
class TransformChain : public ::testing::TestWithParam<Case> {};

// A chain may change pointers while it works but has to restore them before it returns. Sizes are
// left out on purpose, since a cut picture is reported back through them.
void ExpectPointersKept(const LmTransformInfo& before, const LmTransformInfo& after) {
  EXPECT_EQ(before.src, after.src);
  EXPECT_EQ(before.srcChroma, after.srcChroma);
  EXPECT_EQ(before.srcU, after.srcU);
  EXPECT_EQ(before.srcV, after.srcV);
  EXPECT_EQ(before.dst, after.dst);
}

TEST_P(TransformChain, EqualsCompositionOfSteps) {
  const Case& c = GetParam();
  // A negative pad only changes the stride that Describe reports; the memory is laid out with
  // stride equal to width.
  const Source s = MakeSource(c.srcType, c.srcW, c.srcH, c.stridePad < 0 ? 0 : c.stridePad, c.slicePad,
                              c.chromaPad, 17u + c.srcW * 3u + c.srcH);
  // Random earlier contents instead of zeros, so that bytes the chain should leave alone, or
  // should have written, can be told apart.
  const Bytes before = RandomBytes(ImageBytes(c.dstType, c.canvasW, c.canvasH), 99u + c.canvasW);
  Bytes expected = before;
  Compose(c, s, &expected);
  // Guards against a case whose steps do nothing, which a chain without any effect would pass as
  // well.
  ASSERT_NE(before, expected);

  const bool bilinear = c.algorithm < 1 || c.algorithm > 3;
  enum Entry { k1, k2, k3, k4 };
  for (Entry e : {k1, k2, k3, k4}) {
    // The first two entries take no algorithm and the first and third take no mirror, so a case
    // goes only to the entries that can express it. Algorithm 0 without a mirror runs through all
    // four; algorithm 3 with a mirror runs through the fourth alone.
    if ((e == k1 || e == k2) && !bilinear) continue;
    if ((e == k1 || e == k3) && c.flip != 0) continue;
    SCOPED_TRACE("lumvo_image_transform" + std::string(e == k1 ? "" : std::to_string(e + 1)));
    Bytes dst = before;
    // Only the repacking entry gets the padded chroma rows; the others read packed ones.
    LmTransformInfo info = Describe(c, s, e == k4, dst.data());
    // Taken before the call, since the chain works on info itself.
    const LmTransformInfo entry = info;
    int result = 0;
    switch (e) {
      case k1: result = lumvo_image_transform(&info); break;
      case k2: result = lumvo_image_transform2(&info, c.flip); break;
      case k3: result = lumvo_image_transform3(&info, c.algorithm); break;
      case k4:
        result = lumvo_image_transform4(&info, c.algorithm, c.flip, s.paddedRow, s.paddedRow, s.paddedRow);
        break;
    }
    EXPECT_EQ(1, result);
    // Compared as a plain truth value, so a mismatch does not print two whole images.
    EXPECT_TRUE(dst == expected);
    ExpectPointersKept(entry, info);
  }
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TransformChain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The four-byte keep-ratio resizer cuts a picture that passes the canvas and reports the cut sizes in
// the descriptor; the chain hands them on as that resizer does.
TEST(TransformChainDescriptor, CutSizesEqualThoseOfTheResizer) {
  // The case is picked by position, and the assertion after it stops the test if a row is inserted
  // ahead of it.
  const Case& c = kCases[9];  // rgba_nv12_super_clipped
  ASSERT_STREQ("rgba_nv12_super_clipped", c.name);
  const Source s = MakeSource(c.srcType, c.srcW, c.srcH, c.stridePad, c.slicePad, c.chromaPad, 5);
  Bytes canvas(ImageBytes(RGBA, c.canvasW, c.canvasH)), dst(ImageBytes(NV12, c.canvasW, c.canvasH));
  // The direct call draws on an RGBA canvas, the source type, while the chain below converts to
  // NV12. Only the sizes left in the two descriptors are compared, not the pixels.
  LmTransformInfo direct = Describe(c, s, false, canvas.data());
  lumvo_resize_rgba_keep_ratio_tps(direct.src, c.srcW, c.srcH, &direct);
  LmTransformInfo info = Describe(c, s, false, dst.data());
  ASSERT_EQ(1, lumvo_image_transform3(&info, 2));
  EXPECT_EQ(direct.srcWidth, info.srcWidth);
  EXPECT_EQ(direct.srcHeight, info.srcHeight);
  EXPECT_EQ(direct.scaledWidth, info.scaledWidth);
  EXPECT_EQ(direct.scaledHeight, info.scaledHeight);
  // The requested width of 30 at offset 5 passes the canvas of 24, so 24 - 5 = 19 columns remain.
  EXPECT_EQ(c.canvasW - c.offX, info.scaledWidth);
}

// ---- refusals ------------------------------------------------------------------------------------

// A valid NV12 -> RGBA request, turned and mirrored, that each case spoils in one field.
struct Spoil {
  const char* name;
  // Algorithm and mirror are arguments of the entries and not fields of the descriptor, so they
  // are passed separately. The lambdas below capture nothing, which lets them convert to this
  // plain function pointer.
  void (*apply)(LmTransformInfo* d, int* algorithm, int* flip);
};

const Spoil kSpoils[] = {
    {"canvas_width_0", [](LmTransformInfo* d, int*, int*) { d->canvasWidth = 0; }},
    {"canvas_height_negative", [](LmTransformInfo* d, int*, int*) { d->canvasHeight = -3; }},
    {"dst_null", [](LmTransformInfo* d, int*, int*) { d->dst = nullptr; }},
    {"src_null", [](LmTransformInfo* d, int*, int*) { d->src = nullptr; }},
    {"chroma_null", [](LmTransformInfo* d, int*, int*) { d->srcChroma = nullptr; }},
    {"src_width_0", [](LmTransformInfo* d, int*, int*) { d->srcWidth = 0; }},
    {"scaled_height_negative", [](LmTransformInfo* d, int*, int*) { d->scaledHeight = -1; }},
    {"offset_negative", [](LmTransformInfo* d, int*, int*) { d->offsetX = -1; }},
    {"stride_below_width", [](LmTransformInfo* d, int*, int*) { d->srcStride = d->srcWidth - 1; }},
    {"stride_0_bilinear", [](LmTransformInfo* d, int*, int*) { d->srcStride = 0; }},
    {"offset_past_canvas_supersample",
     [](LmTransformInfo* d, int* a, int*) {
       *a = 2;
       // Row 12 on a canvas of 11 rows, so no row of the picture could land on it.
       d->offsetY = d->canvasHeight + 1;
     }},
    {"rotation_45", [](LmTransformInfo* d, int*, int*) { d->rotation = 45; }},
    {"rotation_negative", [](LmTransformInfo* d, int*, int*) { d->rotation = -90; }},
    {"flip_3", [](LmTransformInfo*, int*, int* f) { *f = 3; }},
    {"canvas_past_int32", [](LmTransformInfo* d, int*, int*) { d->canvasWidth = d->canvasHeight = 40000; }},
    {"source_past_int32",
     [](LmTransformInfo* d, int*, int*) {
       // 200000 * 20000 is 4000000000, above the int32 limit of 2147483647. The source buffer is
       // tiny in comparison, so the request must be refused before any pixel is read.
       d->srcStride = 200000;
       d->srcSliceHeight = 20000;
     }},
    // Not a type the rotation turns: same-type RGB888 is not resized, then cannot be turned.
    {"rotation_of_rgb888",
     [](LmTransformInfo* d, int*, int* f) {
       // The mirror is switched off together with this, so that the rotation alone is the reason
       // for the refusal.
       d->srcType = d->dstType = LM_COLOR_RGB888;
       *f = 0;
     }},
    {"mirror_of_rgb565",
     [](LmTransformInfo* d, int*, int*) {
       // Here the rotation is switched off instead, which leaves the mirror as the only step that
       // can refuse.
       d->srcType = d->dstType = LM_COLOR_RGB565;
       d->rotation = 0;
     }},
};

void PrintTo(const Spoil& s, std::ostream* os) { *os << s.name; }

// Runs once for each row of kSpoils, against both entries that take a mirror argument.
class TransformChainRefusal : public ::testing::TestWithParam<Spoil> {};

TEST_P(TransformChainRefusal, ReturnsZeroAndLeavesDestinationUntouched) {
  const Source s = MakeSource(NV12, 21, 15, 1, 0, 4, 3);
  // The request is valid as it stands, so a result of 0 can be put down to what the spoil changed.
  const Case c = {"base", NV12, RGBA, 0, 90, 1, 21, 15, 1, 0, 4, 12, 9, 14, 11, 1, 1, 0};
  const Bytes before = RandomBytes(ImageBytes(RGBA, c.canvasW, c.canvasH), 8);
  for (bool four : {false, true}) {
    SCOPED_TRACE(four ? "lumvo_image_transform4" : "lumvo_image_transform2");
    Bytes dst = before;
    LmTransformInfo info = Describe(c, s, four, dst.data());
    int algorithm = 0, flip = c.flip;
    GetParam().apply(&info, &algorithm, &flip);
    // Such a spoil fails only together with its algorithm, so it is tried on
    // lumvo_image_transform4 alone.
    if (!four && algorithm != 0) continue;  // transform2 has no algorithm
    // The snapshot follows the spoil, because a pointer set to null by the case must come back as
    // null.
    const LmTransformInfo entry = info;
    const int result = four ? lumvo_image_transform4(&info, algorithm, flip, s.paddedRow, 0, s.paddedRow)
                            : lumvo_image_transform2(&info, flip);
    EXPECT_EQ(0, result);
    // Checks that a refusal comes before the first write, even when the fault concerns a late step
    // such as the mirror.
    EXPECT_TRUE(dst == before);
    ExpectPointersKept(entry, info);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TransformChainRefusal, ::testing::ValuesIn(kSpoils),
                         [](const ::testing::TestParamInfo<Spoil>& i) { return std::string(i.param.name); });

// The descriptor is checked before anything else is used, whatever the other arguments are.
TEST(TransformChainRefusal, NullDescriptorGivesZero) {
  EXPECT_EQ(0, lumvo_image_transform(nullptr));
  EXPECT_EQ(0, lumvo_image_transform2(nullptr, 1));
  EXPECT_EQ(0, lumvo_image_transform3(nullptr, 2));
  EXPECT_EQ(0, lumvo_image_transform4(nullptr, 3, 1, 64, 64, 64));
}

// ---- combinations that end with 1 by design -------------------------------------------------------

// A keep-ratio algorithm that does not take the source type, or a destination type without converters:
// the chain ends with 1, the destination untouched, nothing turned or mirrored.
TEST(TransformChainUnsupported, EndsWithOneAndWritesNothing) {
  struct Combo {
    LmColorType srcType, dstType;
    int algorithm, rotation;
  };
  // Each row asks for a mirror as well, and most of them for a turn the chain would otherwise
  // carry out, so a step that ran by mistake would change the bytes of dst.
  const Combo combos[] = {
      {LM_COLOR_RGB888, LM_COLOR_RGB888, 2, 90},  // supersampling does not take RGB888
      {LM_COLOR_GRAY, RGBA, 3, 45},              // nor Lanczos grey (the angle is never reached)
      {RGBA, LM_COLOR_YUV422, 0, 90},            // no converter writes YUV422
      {NV12, LM_COLOR_RGB565, 2, 180},           // nor RGB565
  };
  for (const Combo& k : combos) {
    SCOPED_TRACE(std::to_string(k.srcType) + " -> " + std::to_string(k.dstType));
    const Source s = MakeSource(k.srcType, 12, 10, 0, 0, 0, 4);
    const Case c = {"combo", k.srcType, k.dstType, k.algorithm, k.rotation, 1, 12, 10, 0, 0, 0, 8, 6, 8, 6, 0, 0, 0};
    // Sized as RGBA, at four bytes per pixel the roomiest of the destination types tried here.
    const Bytes before = RandomBytes(ImageBytes(RGBA, 8, 6), 12);
    Bytes dst = before;
    LmTransformInfo info = Describe(c, s, true, dst.data());
    // The grey case shows the order of the checks: its angle of 45 would give 0 in a supported
    // chain, yet the result is 1 because the chain ends before it looks at the angle.
    EXPECT_EQ(1, lumvo_image_transform4(&info, k.algorithm, 1, 0, 0, 0));
    // This differs from the NV21 to YUV420 case in the table, where the missing converter leaves
    // the caller's bytes to be turned and mirrored. Here they must stay exactly as they were.
    EXPECT_TRUE(dst == before);
  }
}

}  // namespace
