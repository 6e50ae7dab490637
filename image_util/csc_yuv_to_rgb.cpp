// 4:2:0 YUV (NV12, NV21, I420, YV12) to RGBA8888, BGRA8888 and RGB888.
//
// Which rule an entry uses is fixed per entry and width parity, on every CPU:
//   - the rounded-terms rule of the row kernels: even widths of the NV12/NV21 RGBA entries and of NV21
//     to BGRA, every width of the I420/YV12 entries;
//   - the summed rule (all terms added, then one floor): odd widths of those semi-planar entries, every
//     width of NV12 to BGRA and of the RGB888 entries.
// Both rules run through row kernels of the kernel table (csc_kernels.h), two rows per call where the
// rows share a chroma row.
// Pixel (r, c) uses chroma row r >> 1, chroma column c >> 1, with no interpolation.
#include <stddef.h>
#include <stdint.h>

#include "image_util/csc_band.h"
#include "image_util/csc_kernels.h"
#include "image_util/kernel_table.h"
#include "lumvo/image_util/csc.h"

namespace {

using lumvo_csc::CoefSet;
using lumvo_csc::half_up;
using lumvo_csc::image_ok;
using lumvo_csc::kBt601;
using lumvo_csc::kBt709;

enum class Px { kRgba, kBgra, kRgb };

int bytes_per_pixel(Px px) { return px == Px::kRgb ? 3 : 4; }

// A semi-planar conversion: coefficient set, chroma order (U first: NV12), output order and, for
// the entries that have them, the table members of the two-row and one-row kernels used at even widths.
using RowMember = csc_row_kernel LmKernels::*;
using PlanarMember = csc_planar_kernel LmKernels::*;

struct SemiPlanar {
  const CoefSet* set;
  bool u_first;
  Px px;
  RowMember two_rows;  // null: summed rule at every width
  RowMember one_row;
};

constexpr SemiPlanar kNv12Rgba = {&kBt601, true, Px::kRgba, &LmKernels::nv12_to_rgba8888_2rows,
                                  &LmKernels::nv12_to_rgba8888_1row};
constexpr SemiPlanar kNv12Rgba709 = {&kBt709, true, Px::kRgba, &LmKernels::nv12_to_rgba8888_709_2rows,
                                     &LmKernels::nv12_to_rgba8888_709_1row};
constexpr SemiPlanar kNv12Bgra = {&kBt601, true, Px::kBgra, nullptr, nullptr};
constexpr SemiPlanar kNv12Rgb = {&kBt601, true, Px::kRgb, nullptr, nullptr};
constexpr SemiPlanar kNv21Rgba = {&kBt601, false, Px::kRgba, &LmKernels::nv21_to_rgba8888_2rows,
                                  &LmKernels::nv21_to_rgba8888_1row};
constexpr SemiPlanar kNv21Rgba709 = {&kBt709, false, Px::kRgba, &LmKernels::nv21_to_rgba8888_709_2rows,
                                     &LmKernels::nv21_to_rgba8888_709_1row};
constexpr SemiPlanar kNv21Bgra = {&kBt601, false, Px::kBgra, &LmKernels::nv21_to_bgra8888_2rows,
                                  &LmKernels::nv21_to_bgra8888_1row};
constexpr SemiPlanar kNv21Rgb = {&kBt601, false, Px::kRgb, nullptr, nullptr};

// The summed-rule member of the table for an output order.
csc_summed_rows LmKernels::*summed_member(Px px) {
  switch (px) {
    case Px::kRgba: return &LmKernels::summed_rgba8888_rows;
    case Px::kBgra: return &LmKernels::summed_bgra8888_rows;
    case Px::kRgb: break;
  }
  return &LmKernels::summed_rgb888_rows;
}

// Rows [0, rows) by the summed rule, two rows per call (they share a chroma row); row 0 is even and
// chroma holds its chroma row.
void summed_rows(const SemiPlanar& e, size_t width, size_t rows, const uint8_t* y, const uint8_t* chroma,
                 uint8_t* out) {
  const size_t bpp = static_cast<size_t>(bytes_per_pixel(e.px));
  const size_t chroma_row = 2 * ((width + 1) >> 1);
  const csc_summed_rows kernel = lm_kernels().*summed_member(e.px);
  for (size_t r = 0; r < rows; r += 2) {
    const bool two = r + 1 < rows;
    uint8_t* o = out + r * width * bpp;
    kernel(e.set, e.u_first ? 1 : 0, width, y + r * width, two ? y + (r + 1) * width : nullptr,
           chroma + (r >> 1) * chroma_row, o, two ? o + width * bpp : nullptr);
  }
}

// Rows [0, rows) through the kernels (even width): pairs of rows with the two-row kernel, a last
// single row with the one-row kernel. The cells of slots start at the first Y row (slot 0), the
// chroma row (slot 1) and the second Y row (slot 3) and are moved from call to call; out0 and out1 are
// the first two output rows.
void kernel_rows(const SemiPlanar& e, size_t width, size_t rows, uint8_t*** slots, uint8_t* out0,
                 uint8_t* out1) {
  uint8_t* const y0 = *slots[0];
  uint8_t* const y1 = *slots[3];
  uint8_t* const chroma = *slots[1];
  const size_t out_row = width * 4;
  size_t r = 0;
  for (; r + 2 <= rows; r += 2) {
    *slots[0] = y0 + r * width;
    *slots[3] = y1 + r * width;
    *slots[1] = chroma + (r >> 1) * width;
    uint8_t* out[2] = {out0 + r * out_row, out1 + r * out_row};
    (lm_kernels().*e.two_rows)(width, slots, out);
  }
  if (r < rows) {
    *slots[0] = y0 + r * width;
    *slots[1] = chroma + (r >> 1) * width;
    uint8_t* out[2] = {out0 + r * out_row, nullptr};
    (lm_kernels().*e.one_row)(width, slots, out);
  }
}

bool uses_kernels(const SemiPlanar& e, size_t width) { return e.two_rows != nullptr && (width & 1) == 0; }

// A whole semi-planar image (or a band starting on an even row) on the calling thread.
void semi_planar_rows(const SemiPlanar& e, size_t width, size_t rows, const uint8_t* y, const uint8_t* chroma,
                      uint8_t* out) {
  if (!uses_kernels(e, width)) {
    summed_rows(e, width, rows, y, chroma, out);
    return;
  }
  uint8_t* cells[4] = {const_cast<uint8_t*>(y), const_cast<uint8_t*>(chroma), nullptr,
                       const_cast<uint8_t*>(y) + width};
  uint8_t** slots[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
  kernel_rows(e, width, rows, slots, out, out + width * 4);
}

// A planar conversion: the planar kernel for every row (any width), two rows per call where they share
// their U and V rows, so that the kernel computes the chroma terms once for both. The cells of slots hold
// the first Y, U and V rows and are left at the last rows converted.
void planar_rows(PlanarMember kernel, size_t width, size_t rows, uint8_t*** slots, uint8_t* out) {
  uint8_t* const y = *slots[0];
  uint8_t* const u = *slots[1];
  uint8_t* const v = *slots[2];
  const size_t cw = (width + 1) >> 1;
  const size_t out_row = width * 4;
  for (size_t r = 0; r < rows; r += 2) {
    const int32_t count = r + 1 < rows ? 2 : 1;
    uint8_t* y_rows[2] = {y + r * width, y + (r + count - 1) * width};
    uint8_t* u_rows[2] = {u + (r >> 1) * cw, u + (r >> 1) * cw};
    uint8_t* v_rows[2] = {v + (r >> 1) * cw, v + (r >> 1) * cw};
    uint8_t* out_rows[2] = {out + r * out_row, out + (r + count - 1) * out_row};
    uint8_t** row_slots[4] = {y_rows, u_rows, v_rows, nullptr};
    (lm_kernels().*kernel)(width, row_slots, 0, out_rows, count);
    *slots[0] = y_rows[count - 1];
    *slots[1] = u_rows[0];
    *slots[2] = v_rows[0];
  }
}

void planar_image(PlanarMember kernel, size_t width, size_t rows, const uint8_t* y, const uint8_t* u,
                  const uint8_t* v, uint8_t* out) {
  uint8_t* cells[4] = {const_cast<uint8_t*>(y), const_cast<uint8_t*>(u), const_cast<uint8_t*>(v),
                       const_cast<uint8_t*>(y) + width};
  uint8_t** slots[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
  planar_rows(kernel, width, rows, slots, out);
}

// ---- entries --------------------------------------------------------------------------------------

void semi_planar_sg(const SemiPlanar& e, int32_t width, int32_t height, const uint8_t* y,
                    const uint8_t* chroma, uint8_t* dst) {
  if (!image_ok(width, height, bytes_per_pixel(e.px)) || y == nullptr || chroma == nullptr ||
      dst == nullptr) {
    return;
  }
  semi_planar_rows(e, static_cast<size_t>(width), static_cast<size_t>(height), y, chroma, dst);
}

void semi_planar_packed_sg(const SemiPlanar& e, int32_t width, int32_t height, const uint8_t* src,
                           uint8_t* dst) {
  if (!image_ok(width, height, bytes_per_pixel(e.px)) || src == nullptr) return;
  semi_planar_sg(e, width, height, src, src + static_cast<size_t>(width) * static_cast<size_t>(height), dst);
}

// I420 (swap false) or YV12 (swap true): the planes in memory are Y, first chroma, second chroma.
void planar_packed_sg(PlanarMember kernel, bool swap, int32_t width, int32_t height, const uint8_t* src,
                      uint8_t* dst) {
  if (!image_ok(width, height, 4) || src == nullptr || dst == nullptr) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const uint8_t* first = src + w * h;
  const uint8_t* second = first + half_up(width) * half_up(height);
  planar_image(kernel, w, h, src, swap ? second : first, swap ? first : second, dst);
}

// One band of a semi-planar conversion. Kernel bands move the record's cells; summed-rule bands read
// the Y and chroma row pointers once.
void semi_planar_task(const SemiPlanar& e, csc_arg* arg) {
  if (arg == nullptr || arg->input_buf == nullptr ||
      !image_ok(arg->width, arg->rows, bytes_per_pixel(e.px))) {
    return;
  }
  uint8_t*** slots = arg->input_buf;
  const size_t w = static_cast<size_t>(arg->width);
  const size_t rows = static_cast<size_t>(arg->rows);
  if (slots[0] == nullptr || slots[1] == nullptr || *slots[0] == nullptr || *slots[1] == nullptr ||
      arg->rgb_row0 == nullptr) {
    return;
  }
  if (!uses_kernels(e, w)) {
    summed_rows(e, w, rows, *slots[0], *slots[1], arg->rgb_row0);
    return;
  }
  if (slots[3] == nullptr || *slots[3] == nullptr || arg->rgb_row1 == nullptr) return;
  kernel_rows(e, w, rows, slots, arg->rgb_row0, arg->rgb_row1);
}

void planar_task(PlanarMember kernel, csc_arg* arg) {
  if (arg == nullptr || arg->input_buf == nullptr || !image_ok(arg->width, arg->rows, 4)) return;
  uint8_t*** slots = arg->input_buf;
  for (int k = 0; k < 3; ++k) {
    if (slots[k] == nullptr || *slots[k] == nullptr) return;
  }
  if (arg->rgb_row0 == nullptr) return;
  planar_rows(kernel, static_cast<size_t>(arg->width), static_cast<size_t>(arg->rows), slots, arg->rgb_row0);
}

// The split of one image: where its planes are and how to convert it whole when no pool exists.
struct Split {
  int32_t width;
  int32_t height;
  const uint8_t* y;
  const uint8_t* chroma;  // semi-planar chroma rows, or the U plane
  const uint8_t* v;       // the V plane (planar only)
  uint8_t* dst;
  const SemiPlanar* semi;    // semi-planar conversion, or null
  PlanarMember planar;  // planar kernel
};

void fill_band(const void* ctx, int band, csc_arg* rec, uint8_t* planes[4]) {
  const Split* s = static_cast<const Split*>(ctx);
  const size_t w = static_cast<size_t>(s->width);
  const size_t row = static_cast<size_t>(band) * lumvo_csc::kBandRows;
  const size_t bpp = static_cast<size_t>(s->semi != nullptr ? bytes_per_pixel(s->semi->px) : 4);
  rec->rgb_row0 = s->dst + row * w * bpp;
  rec->rgb_row1 = rec->rgb_row0 + w * bpp;
  planes[0] = const_cast<uint8_t*>(s->y) + row * w;
  if (s->semi != nullptr) {
    planes[1] = const_cast<uint8_t*>(s->chroma) + (row >> 1) * 2 * half_up(s->width);
    planes[2] = nullptr;  // not read by the semi-planar bands
  } else {
    planes[1] = const_cast<uint8_t*>(s->chroma) + (row >> 1) * half_up(s->width);
    planes[2] = const_cast<uint8_t*>(s->v) + (row >> 1) * half_up(s->width);
  }
  planes[3] = planes[0] + w;
}

void convert_whole(const void* ctx) {
  const Split* s = static_cast<const Split*>(ctx);
  const size_t w = static_cast<size_t>(s->width);
  const size_t h = static_cast<size_t>(s->height);
  if (s->semi != nullptr) {
    semi_planar_rows(*s->semi, w, h, s->y, s->chroma, s->dst);
  } else {
    planar_image(s->planar, w, h, s->y, s->chroma, s->v, s->dst);
  }
}

void semi_planar_tps(const SemiPlanar& e, lm_threadpool_task_fn task, int32_t width, int32_t height,
                     const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  if (!image_ok(width, height, bytes_per_pixel(e.px)) || y == nullptr || chroma == nullptr ||
      dst == nullptr) {
    return;
  }
  const Split s = {width, height, y, chroma, nullptr, dst, &e, nullptr};
  lumvo_csc::run_bands(width, height, "input_buf", task, fill_band, &s, convert_whole);
}

void semi_planar_packed_tps(const SemiPlanar& e, lm_threadpool_task_fn task, int32_t width, int32_t height,
                            const uint8_t* src, uint8_t* dst) {
  if (!image_ok(width, height, bytes_per_pixel(e.px)) || src == nullptr) return;
  semi_planar_tps(e, task, width, height, src, src + static_cast<size_t>(width) * static_cast<size_t>(height),
                  dst);
}

void planar_packed_tps(PlanarMember kernel, bool swap, lm_threadpool_task_fn task, int32_t width,
                       int32_t height, const uint8_t* src, uint8_t* dst) {
  if (!image_ok(width, height, 4) || src == nullptr || dst == nullptr) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const uint8_t* first = src + w * h;
  const uint8_t* second = first + half_up(width) * half_up(height);
  const Split s = {width, height, src, swap ? second : first, swap ? first : second, dst, nullptr, kernel};
  lumvo_csc::run_bands(width, height, "input_buf", task, fill_band, &s, convert_whole);
}

}  // namespace

using lumvo_csc::task_thunk;

extern "C" {

// ---- band tasks ----
void _nv12_to_rgba8888_tp(csc_arg* arg) { semi_planar_task(kNv12Rgba, arg); }
void _nv12_to_rgba8888_709_tp(csc_arg* arg) { semi_planar_task(kNv12Rgba709, arg); }
void _nv12_to_bgra8888_tp(csc_arg* arg) { semi_planar_task(kNv12Bgra, arg); }
void _nv12_to_rgb888_tp(csc_arg* arg) { semi_planar_task(kNv12Rgb, arg); }
void _nv21_to_rgba8888_tp(csc_arg* arg) { semi_planar_task(kNv21Rgba, arg); }
void _nv21_to_rgba8888_709_tp(csc_arg* arg) { semi_planar_task(kNv21Rgba709, arg); }
void _nv21_to_bgra8888_tp(csc_arg* arg) { semi_planar_task(kNv21Bgra, arg); }
void _nv21_to_rgb888_tp(csc_arg* arg) { semi_planar_task(kNv21Rgb, arg); }
void _yuv420_to_rgba8888_tp(csc_arg* arg) { planar_task(&LmKernels::yuv420_to_rgba8888_row, arg); }
void _yuv420_to_rgba8888_709_tp(csc_arg* arg) { planar_task(&LmKernels::yuv420_to_rgba8888_709_row, arg); }
void _yuv420_to_bgra8888_tp(csc_arg* arg) { planar_task(&LmKernels::yuv420_to_bgra8888_row, arg); }

// ---- single thread ----
void _nv12_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv12Rgba, w, h, src, dst);
}
void _nv12_to_rgba8888_709_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv12Rgba709, w, h, src, dst);
}
void _nv12_to_bgra8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv12Bgra, w, h, src, dst);
}
void _y_uv_nv12_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  semi_planar_sg(kNv12Rgba, w, h, y, chroma, dst);
}
void _nv12_to_rgb888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv12Rgb, w, h, src, dst);
}
void _nv21_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv21Rgba, w, h, src, dst);
}
void _nv21_to_rgba8888_709_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv21Rgba709, w, h, src, dst);
}
void _nv21_to_bgra8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv21Bgra, w, h, src, dst);
}
void _y_uv_nv21_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  semi_planar_sg(kNv21Rgba, w, h, y, chroma, dst);
}
void _nv21_to_rgb888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_sg(kNv21Rgb, w, h, src, dst);
}
void _yuv420_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_sg(&LmKernels::yuv420_to_rgba8888_row, false, w, h, src, dst);
}
void _yuv420_to_rgba8888_709_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_sg(&LmKernels::yuv420_to_rgba8888_709_row, false, w, h, src, dst);
}
void _yv12_to_rgba8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_sg(&LmKernels::yuv420_to_rgba8888_row, true, w, h, src, dst);
}
void _yv12_to_rgba8888_709_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_sg(&LmKernels::yuv420_to_rgba8888_709_row, true, w, h, src, dst);
}
void _yuv420_to_bgra8888_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_sg(&LmKernels::yuv420_to_bgra8888_row, false, w, h, src, dst);
}

// ---- band splits ----
void _nv12_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv12Rgba, task_thunk<_nv12_to_rgba8888_tp>, w, h, src, dst);
}
void _nv12_to_rgba8888_709_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv12Rgba709, task_thunk<_nv12_to_rgba8888_709_tp>, w, h, src, dst);
}
void _nv12_to_bgra8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv12Bgra, task_thunk<_nv12_to_bgra8888_tp>, w, h, src, dst);
}
void _y_uv_nv12_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  semi_planar_tps(kNv12Rgba, task_thunk<_nv12_to_rgba8888_tp>, w, h, y, chroma, dst);
}
void _nv12_to_rgb888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv12Rgb, task_thunk<_nv12_to_rgb888_tp>, w, h, src, dst);
}
void _nv21_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv21Rgba, task_thunk<_nv21_to_rgba8888_tp>, w, h, src, dst);
}
void _nv21_to_rgba8888_709_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv21Rgba709, task_thunk<_nv21_to_rgba8888_709_tp>, w, h, src, dst);
}
void _nv21_to_bgra8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv21Bgra, task_thunk<_nv21_to_bgra8888_tp>, w, h, src, dst);
}
void _y_uv_nv21_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  semi_planar_tps(kNv21Rgba, task_thunk<_nv21_to_rgba8888_tp>, w, h, y, chroma, dst);
}
void _nv21_to_rgb888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  semi_planar_packed_tps(kNv21Rgb, task_thunk<_nv21_to_rgb888_tp>, w, h, src, dst);
}
void _yuv420_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_tps(&LmKernels::yuv420_to_rgba8888_row, false, task_thunk<_yuv420_to_rgba8888_tp>, w, h, src, dst);
}
void _yuv420_to_rgba8888_709_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_tps(&LmKernels::yuv420_to_rgba8888_709_row, false, task_thunk<_yuv420_to_rgba8888_709_tp>, w, h,
                    src, dst);
}
void _yv12_to_rgba8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_tps(&LmKernels::yuv420_to_rgba8888_row, true, task_thunk<_yuv420_to_rgba8888_tp>, w, h, src, dst);
}
void _yv12_to_rgba8888_709_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_tps(&LmKernels::yuv420_to_rgba8888_709_row, true, task_thunk<_yuv420_to_rgba8888_709_tp>, w, h, src,
                    dst);
}
void _yuv420_to_bgra8888_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {
  planar_packed_tps(&LmKernels::yuv420_to_bgra8888_row, false, task_thunk<_yuv420_to_bgra8888_tp>, w, h, src, dst);
}

// ---- public entries: heights above 1199 are split into bands ----
#define LUMVO_CSC_ENTRY(name)                                                    \
  void name(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) {            \
    (h > lumvo_csc::kSplitAbove ? _##name##_tps : _##name##_sg)(w, h, src, dst); \
  }
LUMVO_CSC_ENTRY(nv12_to_rgba8888)
LUMVO_CSC_ENTRY(nv12_to_rgba8888_709)
LUMVO_CSC_ENTRY(nv12_to_bgra8888)
LUMVO_CSC_ENTRY(nv12_to_rgb888)
LUMVO_CSC_ENTRY(nv21_to_rgba8888)
LUMVO_CSC_ENTRY(nv21_to_rgba8888_709)
LUMVO_CSC_ENTRY(nv21_to_bgra8888)
LUMVO_CSC_ENTRY(nv21_to_rgb888)
LUMVO_CSC_ENTRY(yuv420_to_rgba8888)
LUMVO_CSC_ENTRY(yuv420_to_rgba8888_709)
LUMVO_CSC_ENTRY(yv12_to_rgba8888)
LUMVO_CSC_ENTRY(yv12_to_rgba8888_709)
LUMVO_CSC_ENTRY(yuv420_to_bgra8888)
#undef LUMVO_CSC_ENTRY

void y_uv_nv12_to_rgba8888(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  (h > lumvo_csc::kSplitAbove ? _y_uv_nv12_to_rgba8888_tps : _y_uv_nv12_to_rgba8888_sg)(w, h, y, chroma, dst);
}
void y_uv_nv21_to_rgba8888(int32_t w, int32_t h, const uint8_t* y, const uint8_t* chroma, uint8_t* dst) {
  (h > lumvo_csc::kSplitAbove ? _y_uv_nv21_to_rgba8888_tps : _y_uv_nv21_to_rgba8888_sg)(w, h, y, chroma, dst);
}

}  // extern "C"
