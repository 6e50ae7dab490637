// libjpeg-turbo's progressive encode (jpeg_simple_progression, optimal tables, raw-data input) of the
// same planes as the oracle of the progressive encoder. Kept apart from the encoder's headers, whose
// record names clash with jpeglib.h; the tests are in progressive_encode_test.cpp.
#include "support/oracle/libjpeg_encode_oracle.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <jpeglib.h>

namespace encoracle {
namespace {

// libjpeg hands back only the jpeg_error_mgr pointer, so pub must stay the first member for the
// cast in OnError to reach the jump buffer.
struct Jump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// error_exit must not return to libjpeg, and its default ends the process; the jump turns a failed
// encode into an empty vector.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<Jump*>(cinfo->err)->jump, 1); }

}  // namespace

std::vector<uint8_t> EncodeRawProgressive(const RawPlanes& in, int quality) {
  jpeg_compress_struct cinfo;
  Jump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(in.width);
  cinfo.image_height = static_cast<JDIMENSION>(in.height);
  cinfo.input_components = in.components;
  cinfo.in_color_space = in.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  // jpeg_set_defaults picks its settings from in_color_space, so the colour space is set before
  // it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, in.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_simple_progression(&cinfo);
  cinfo.raw_data_in = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = TRUE;
  cinfo.density_unit = 2;
  cinfo.X_density = 59;
  cinfo.Y_density = 59;
  int maxH = 1, maxV = 1;
  // The sampling factors are written after the defaults and the colour space, since both calls set
  // factors of their own.
  for (int c = 0; c < in.components; ++c) {
    cinfo.comp_info[c].h_samp_factor = in.h[c];
    cinfo.comp_info[c].v_samp_factor = in.v[c];
    maxH = std::max(maxH, in.h[c]);
    maxV = std::max(maxV, in.v[c]);
  }
  // Starting the compressor computes width_in_blocks, which the padding below reads.
  jpeg_start_compress(&cinfo, TRUE);
  const int iMcuRows = (in.height + 8 * maxV - 1) / (8 * maxV);
  std::vector<std::vector<uint8_t>> padded(static_cast<size_t>(in.components));
  int pw[3] = {0, 0, 0};
  for (int c = 0; c < in.components; ++c) {
    // Plane sizes round up: a width of 17 with h 1 and maxH 2 gives (17 + 1) / 2 = 9 samples.
    const int dw = (in.width * in.h[c] + maxH - 1) / maxH;
    const int dh = (in.height * in.v[c] + maxV - 1) / maxV;
    pw[c] = static_cast<int>(cinfo.comp_info[c].width_in_blocks) * 8;
    const int ph = iMcuRows * 8 * in.v[c];
    padded[c].resize(static_cast<size_t>(pw[c]) * ph);
    // Samples past the plane repeat its last column and row, because raw input skips libjpeg's own
    // edge filling.
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw[c]; ++x)
        padded[c][static_cast<size_t>(y) * pw[c] + x] =
            in.plane[c][static_cast<size_t>(std::min(y, dh - 1)) * dw + std::min(x, dw - 1)];
  }
  std::vector<JSAMPROW> rows[3];
  JSAMPARRAY arrays[3];
  for (int row = 0; row < iMcuRows; ++row) {
    for (int c = 0; c < in.components; ++c) {
      rows[c].resize(static_cast<size_t>(8 * in.v[c]));
      for (int r = 0; r < 8 * in.v[c]; ++r) rows[c][r] = &padded[c][static_cast<size_t>(row * 8 * in.v[c] + r) * pw[c]];
      arrays[c] = rows[c].data();
    }
    // One call takes one iMCU row: 8 * maxV luma lines, of which a component supplies 8 * v rows.
    jpeg_write_raw_data(&cinfo, arrays, static_cast<JDIMENSION>(8 * maxV));
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // mem and memSize are final once jpeg_finish_compress has run; the buffer is malloc memory owned
  // by this function, so it is copied before the free.
  std::vector<uint8_t> result(mem, mem + memSize);
  free(mem);
  return result;
}

}  // namespace encoracle
#endif
