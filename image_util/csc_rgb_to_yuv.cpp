// RGBA8888 to 4:2:0 YUV (BT.601 and BT.709 video range, full-range JFIF) and to RGB565.
//
// Every 2x2 block takes its chroma from its top-left pixel alone. Rows are handled in pairs: the even
// row writes Y and, per block, one chroma pair; the odd row writes only Y. The results always lie in
// 0 to 255, so no clamping is applied.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "image_util/csc_band.h"
#include "image_util/csc_rgb_kernels.h"
#include "image_util/kernel_table.h"
#include "lumvo/image_util/csc.h"

namespace {

using lumvo_csc::half_up;
using lumvo_csc::image_ok;

// The equation sets, each with its row kernels in the table.
struct Bt601Video {
  // A pointer to a member of the kernel table rather than a function: the equation set is fixed at
  // compile time, while the row function is whatever lm_kernels() holds in that member when
  // convert_rows runs.
  static constexpr csc_rgba_y_row LmKernels::*kY = &LmKernels::rgba_to_y_601_row;
  static constexpr csc_rgba_uv_row LmKernels::*kUV = &LmKernels::rgba_to_uv_601_row;
};
struct Bt709Video {
  static constexpr csc_rgba_y_row LmKernels::*kY = &LmKernels::rgba_to_y_709_row;
  static constexpr csc_rgba_uv_row LmKernels::*kUV = &LmKernels::rgba_to_uv_709_row;
};
// Full range with 12-bit weights.
struct JfifFull {
  static constexpr csc_rgba_y_row LmKernels::*kY = &LmKernels::rgba_to_y_jfif_row;
  static constexpr csc_rgba_uv_row LmKernels::*kUV = &LmKernels::rgba_to_uv_jfif_row;
};

// Where the chroma of one image (or band) goes: the first U and V samples, the distance between
// neighbouring samples of one chroma row (1 planar, 2 interleaved) and between chroma rows.
struct ChromaOut {
  uint8_t* u;
  uint8_t* v;
  // Counted in bytes: for width 5 a chroma row has 3 samples, so planar output has step 1 and
  // row_bytes 3, interleaved output step 2 and row_bytes 6.
  size_t step;
  size_t row_bytes;
};

// Converts rows [0, rows) of a source whose row 0 is even: every row its Y, each even row also the chroma
// of its even pixels (and of an odd last pixel).
template <class Eq>
void convert_rows(size_t width, size_t rows, const uint8_t* rgba, uint8_t* y, ChromaOut c) {
  // The source has 4 width bytes per row and Y has width bytes, both without padding between rows.
  // The products below cannot overflow because the callers have passed the size through image_ok.
  const LmKernels& k = lm_kernels();
  for (size_t row = 0; row < rows; ++row) {
    const uint8_t* s = rgba + row * width * 4;
    (k.*Eq::kY)(width, s, y + row * width);
    // Even rows alone write chroma, and row >> 1 is their chroma row. With 5 rows, rows 0, 2 and 4
    // fill chroma rows 0, 1 and 2, so an odd last row still gets its chroma. This parity test is
    // why a band has to start on an even image row.
    if ((row & 1) == 0) {
      (k.*Eq::kUV)(width, s, c.u + (row >> 1) * c.row_bytes, c.v + (row >> 1) * c.row_bytes, c.step);
    }
  }
}

// kI420 stores the U plane and then the V plane, kYv12 the V plane and then the U plane; kNv12
// interleaves U,V pairs and kNv21 V,U pairs.
enum class Layout { kI420, kYv12, kNv12, kNv21 };

// The chroma destination of a whole packed image of the layout; chroma_row is the first chroma row
// to write (for a band, that band's first one).
ChromaOut chroma_out(Layout layout, size_t width, size_t height, uint8_t* chroma_row,
                     size_t first_chroma_row) {
  // Both are rounded up so that an odd last column or row keeps its own sample. A 5x3 I420 image
  // has cw 3 and ch 2: Y takes bytes 0 to 14, U 15 to 20 and V 21 to 26.
  const size_t cw = (width + 1) >> 1;
  const size_t ch = (height + 1) >> 1;
  switch (layout) {
    case Layout::kI420:
    case Layout::kYv12: {
      uint8_t* first = chroma_row + first_chroma_row * cw;
      // The second plane follows all ch rows of the first, so the planar layouts need the height
      // of the whole image here. The interleaved ones do not use the height, which lets
      // convert_band pass just its own row count.
      uint8_t* second = first + cw * ch;
      // The two planes keep their positions; only which of them receives U and which V is swapped.
      return layout == Layout::kI420 ? ChromaOut{first, second, 1, cw} : ChromaOut{second, first, 1, cw};
    }
    case Layout::kNv12:
      return ChromaOut{chroma_row, chroma_row + 1, 2, 2 * cw};
    case Layout::kNv21:
      // Leaves the switch for the return below, which puts V on the first byte of each pair and U
      // on the second.
      break;
  }
  return ChromaOut{chroma_row + 1, chroma_row, 2, 2 * cw};
}

// Converts a whole image on the calling thread. The output is one packed buffer with the chroma
// directly after the w * h bytes of Y.
template <class Eq, Layout L>
void convert_image(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  // Rejected arguments leave dst untouched, and the caller gets no signal. With 4 bytes per pixel
  // the size check allows at most 2147483647 / 4 = 536870911 pixels.
  if (!image_ok(width, height, 4) || rgba == nullptr || dst == nullptr) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  convert_rows<Eq>(w, h, rgba, dst, chroma_out(L, w, h, dst + w * h, 0));
}

// One band of a semi-planar output: cell 0 holds its first Y row, cell 1 its first chroma row.
template <class Eq, Layout L>
void convert_band(const csc_arg* arg) {
  // run_bands stores the cells through input_buf, and output_buf shares its offset in the record,
  // so the same slot array is read here. Slots and cells are checked before they are dereferenced.
  if (arg == nullptr || arg->output_buf == nullptr || arg->output_buf[0] == nullptr ||
      arg->output_buf[1] == nullptr || !image_ok(arg->width, arg->rows, 4)) {
    return;
  }
  uint8_t* y = *arg->output_buf[0];
  uint8_t* chroma = *arg->output_buf[1];
  if (arg->rgb_row0 == nullptr || y == nullptr || chroma == nullptr) return;
  const size_t w = static_cast<size_t>(arg->width);
  const size_t rows = static_cast<size_t>(arg->rows);
  // The chroma pointer already addresses the band's first chroma row, hence the first row index 0.
  convert_rows<Eq>(w, rows, arg->rgb_row0, y, chroma_out(L, w, rows, chroma, 0));
}

// The split of a semi-planar output.
struct SplitCtx {
  // Describes the whole image, not a band. It is read on the calling thread by fill_band and
  // run_sg; the band tasks see only their own records.
  int32_t width;
  int32_t height;
  const uint8_t* rgba;
  uint8_t* dst;
  // The whole-image form of the same conversion, used by run_sg when the image is not split.
  void (*sg)(int32_t, int32_t, const uint8_t*, uint8_t*);
};

// Points one record at its share of the image. For 1920x1200, band 2 starts at row 64: source
// offset 491520, Y offset 122880, and chroma offset 2304000 + 32 * 1920 = 2365440.
void fill_band(const void* ctx, int band, csc_arg* rec, uint8_t* planes[4]) {
  const SplitCtx* c = static_cast<const SplitCtx*>(ctx);
  const size_t w = static_cast<size_t>(c->width);
  const size_t h = static_cast<size_t>(c->height);
  // A multiple of 32 and therefore even, so row >> 1 is exact and neighbouring bands never write
  // the same chroma row.
  const size_t row = static_cast<size_t>(band) * lumvo_csc::kBandRows;
  // The cast only fits the record's field type; convert_band passes the pointer on as const source
  // bytes.
  rec->rgb_row0 = const_cast<uint8_t*>(c->rgba) + row * w * 4;
  rec->rgb_row1 = nullptr;  // never read
  planes[0] = c->dst + row * w;
  // Width rounded up to even is the byte length of an interleaved chroma row, the same as 2 * cw
  // in chroma_out: 6 for width 5.
  planes[1] = c->dst + w * h + (row >> 1) * ((w + 1) & ~static_cast<size_t>(1));
  planes[2] = c->dst + w * h + half_up(c->width) * half_up(c->height) + (row >> 1) * half_up(c->width);
  planes[3] = nullptr;
}

// Fallback for run_bands, called when there is less than one band or no pool. No band has been
// queued by then, so no row is converted twice.
void run_sg(const void* ctx) {
  const SplitCtx* c = static_cast<const SplitCtx*>(ctx);
  c->sg(c->width, c->height, c->rgba, c->dst);
}

void split(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst,
           void (*sg)(int32_t, int32_t, const uint8_t*, uint8_t*), lm_threadpool_task_fn task) {
  // Checked before run_bands because fill_band computes its pointers from these values without
  // testing them.
  if (!image_ok(width, height, 4) || rgba == nullptr || dst == nullptr) return;
  // Can live on the stack, since run_bands uses it only for the fill and fallback calls it makes
  // before returning.
  const SplitCtx ctx = {width, height, rgba, dst, sg};
  lumvo_csc::run_bands(width, height, "output_buf", task, fill_band, &ctx, run_sg);
}

// RGB565: top bits of each channel, no rounding.
void rgb565_rows(size_t width, size_t rows, const uint8_t* rgba, uint16_t* dst) {
  const size_t n = width * rows;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* a = rgba + 4 * i;
    // Red takes the top 5 bits, green the middle 6 and blue the low 5; alpha is dropped. For R
    // 255, G 128, B 64 this gives 31 << 11 | 32 << 5 | 8 = 0xFC08, stored in the byte order of the
    // machine.
    dst[i] = static_cast<uint16_t>((a[0] >> 3) << 11 | (a[1] >> 2) << 5 | (a[2] >> 3));
  }
}

// Plays the part of task_thunk, which takes only functions of a csc_arg, for the smaller RGB565
// record.
void rgb565_band(void* arg) { _rgba8888_to_rgb565_tp(static_cast<csc_rgb565_arg*>(arg)); }

}  // namespace

extern "C" {

// The _sg functions convert the whole image on the calling thread at any height.
void _rgba8888_to_yuv420_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt601Video, Layout::kI420>(width, height, rgba, dst);
}
void _rgba8888_to_yuv420_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt709Video, Layout::kI420>(width, height, rgba, dst);
}
void _rgba8888_to_yv12_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt601Video, Layout::kYv12>(width, height, rgba, dst);
}
void _rgba8888_to_yv12_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt709Video, Layout::kYv12>(width, height, rgba, dst);
}
void _rgba8888_to_nv12_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt601Video, Layout::kNv12>(width, height, rgba, dst);
}
void _rgba8888_to_nv12_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt709Video, Layout::kNv12>(width, height, rgba, dst);
}
void _rgba8888_to_nv21_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt601Video, Layout::kNv21>(width, height, rgba, dst);
}
void _rgba8888_to_nv21_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<Bt709Video, Layout::kNv21>(width, height, rgba, dst);
}
// Full-range equations in the V,U order, so Cr comes first in each pair.
void _rgba8888_to_cbcr21_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  convert_image<JfifFull, Layout::kNv21>(width, height, rgba, dst);
}
void _rgba8888_to_rgb565_sg(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst) {
  if (!image_ok(width, height, 4) || rgba == nullptr || dst == nullptr) return;
  rgb565_rows(static_cast<size_t>(width), static_cast<size_t>(height), rgba, dst);
}

// The _tp functions convert the one band their record describes. They work on the calling thread
// too, which is how a band refused by the pool is handled.
void _rgba8888_to_nv12_tp(csc_arg* arg) { convert_band<Bt601Video, Layout::kNv12>(arg); }
void _rgba8888_to_nv12_709_tp(csc_arg* arg) { convert_band<Bt709Video, Layout::kNv12>(arg); }
void _rgba8888_to_nv21_tp(csc_arg* arg) { convert_band<Bt601Video, Layout::kNv21>(arg); }
void _rgba8888_to_nv21_709_tp(csc_arg* arg) { convert_band<Bt709Video, Layout::kNv21>(arg); }
void _rgba8888_to_cbcr21_tp(csc_arg* arg) { convert_band<JfifFull, Layout::kNv21>(arg); }
void _rgba8888_to_rgb565_tp(csc_rgb565_arg* arg) {
  // The size test uses the 4-byte source pixels, the larger side of this conversion, so it also
  // bounds the 2-byte output.
  if (arg == nullptr || arg->src == nullptr || arg->dst == nullptr || !image_ok(arg->width, arg->rows, 4))
    return;
  rgb565_rows(static_cast<size_t>(arg->width), static_cast<size_t>(arg->rows), arg->src, arg->dst);
}

// The _tps functions pair a band task with the _sg function of the same equations and layout. The
// two must match, or the result would depend on whether a pool could be created.
void _rgba8888_to_nv12_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  split(width, height, rgba, dst, _rgba8888_to_nv12_sg, lumvo_csc::task_thunk<_rgba8888_to_nv12_tp>);
}
void _rgba8888_to_nv12_709_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  split(width, height, rgba, dst, _rgba8888_to_nv12_709_sg, lumvo_csc::task_thunk<_rgba8888_to_nv12_709_tp>);
}
void _rgba8888_to_nv21_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  split(width, height, rgba, dst, _rgba8888_to_nv21_sg, lumvo_csc::task_thunk<_rgba8888_to_nv21_tp>);
}
void _rgba8888_to_nv21_709_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  split(width, height, rgba, dst, _rgba8888_to_nv21_709_sg, lumvo_csc::task_thunk<_rgba8888_to_nv21_709_tp>);
}
void _rgba8888_to_cbcr21_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  split(width, height, rgba, dst, _rgba8888_to_cbcr21_sg, lumvo_csc::task_thunk<_rgba8888_to_cbcr21_tp>);
}

// The RGB565 split: n = height / 32 bands (the last one takes the remaining 32 to 63 rows) with the
// smaller record; a height below one band converts on the calling thread.
void _rgba8888_to_rgb565_tps(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst) {
  if (!image_ok(width, height, 4) || rgba == nullptr || dst == nullptr) return;
  // Rounds down, unlike run_bands: a height of 1200 gives 37 bands, 36 of 32 rows and a last one
  // of 1200 - 1152 = 48.
  const int n = height / lumvo_csc::kBandRows;
  if (n < 1) {
    _rgba8888_to_rgb565_sg(width, height, rgba, dst);
    return;
  }
  // This table and the records are released with free, so a replacement for g_band_alloc has to
  // return memory that free accepts.
  csc_rgb565_arg** args = static_cast<csc_rgb565_arg**>(
      lumvo_csc::g_band_alloc(static_cast<size_t>(n) * sizeof(csc_rgb565_arg*)));
  if (args == nullptr) {
    ORV_LOG_INFO(lumvo_csc::kLogTag, "csc arg malloc fail!");
    return;
  }
  // Entries stay null until their record exists, so the cleanup loop can pass every entry to free.
  for (int i = 0; i < n; ++i) args[i] = nullptr;
  lm_threadpool* pool = lm_threadpool_init(lumvo_csc::kPoolThreads);
  if (pool == nullptr) {
    _rgba8888_to_rgb565_sg(width, height, rgba, dst);
    free(args);
    return;
  }
  const size_t w = static_cast<size_t>(width);
  for (int i = 0; i < n; ++i) {
    csc_rgb565_arg* rec = static_cast<csc_rgb565_arg*>(lumvo_csc::g_band_alloc(sizeof(csc_rgb565_arg)));
    if (rec == nullptr) {
      ORV_LOG_INFO(lumvo_csc::kLogTag, "csc arg[%d] malloc fail!", i);
      break;
    }
    // Stored at once so that the cleanup loop finds the record whichever thread converts the band.
    args[i] = rec;
    const size_t row = static_cast<size_t>(i) * lumvo_csc::kBandRows;
    // All fields are set before the queue call, because a worker may start reading the record as
    // soon as it is queued.
    rec->width = width;
    rec->rows = i < n - 1 ? lumvo_csc::kBandRows : height - lumvo_csc::kBandRows * (n - 1);
    // dst counts 16-bit pixels, so the row offset has no byte factor, while the source offset
    // needs 4 bytes per pixel.
    rec->dst = dst + row * w;
    rec->src = rgba + row * w * 4;
    // A band the pool refuses runs here, so that every band is converted.
    if (lumvo_csc::g_band_queue(pool, rgb565_band, rec, 0) != 1) rgb565_band(rec);
  }
  // Queued bands point into the records, so the pool is released first and the records after it.
  lm_threadpool_free(pool, 1);
  for (int i = 0; i < n; ++i) free(args[i]);
  free(args);
}

// The planar outputs go to the single-thread form at every height; only the semi-planar and RGB565
// entry points below choose a split.
void rgba8888_to_yuv420(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  _rgba8888_to_yuv420_sg(width, height, rgba, dst);
}
void rgba8888_to_yuv420_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  _rgba8888_to_yuv420_709_sg(width, height, rgba, dst);
}
void rgba8888_to_yv12(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  _rgba8888_to_yv12_sg(width, height, rgba, dst);
}
void rgba8888_to_yv12_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  _rgba8888_to_yv12_709_sg(width, height, rgba, dst);
}
// The choice depends on height alone: 1199 rows still convert on the calling thread, 1200 rows are
// split. Both paths use the same row kernels.
void rgba8888_to_nv12(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_nv12_tps : _rgba8888_to_nv12_sg)(width, height, rgba, dst);
}
void rgba8888_to_nv12_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_nv12_709_tps : _rgba8888_to_nv12_709_sg)(width, height,
                                                                                           rgba, dst);
}
void rgba8888_to_nv21(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_nv21_tps : _rgba8888_to_nv21_sg)(width, height, rgba, dst);
}
void rgba8888_to_nv21_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_nv21_709_tps : _rgba8888_to_nv21_709_sg)(width, height,
                                                                                           rgba, dst);
}
void rgba8888_to_cbcr21(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_cbcr21_tps : _rgba8888_to_cbcr21_sg)(width, height, rgba,
                                                                                       dst);
}
void rgba8888_to_rgb565(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst) {
  (height > lumvo_csc::kSplitAbove ? _rgba8888_to_rgb565_tps : _rgba8888_to_rgb565_sg)(width, height, rgba,
                                                                                       dst);
}

}  // extern "C"
