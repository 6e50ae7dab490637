/*
 * Encodes component planes to a JPEG in memory with libjpeg's raw-data interface, and decodes a
 * JPEG in memory to interleaved full-resolution samples. The encoder sets its parameters, starts
 * the compressor, pads the planes to the block geometry libjpeg has then worked out, and feeds
 * them one iMCU row at a time. Both functions keep their state in locals and arm the same error
 * jump before the first libjpeg call, so a refusal ends as an empty vector or false.
 */
#if ORVANE_TEST_HAVE_LIBJPEG
#include "libjpeg_encode_oracle.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <jpeglib.h>

namespace encoracle {
namespace {

// pub must come first, because OnError casts the jpeg_error_mgr pointer in cinfo->err back to this
// struct.
struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  ErrorJump* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  longjmp(e->jump, 1);
}

}  // namespace

std::vector<uint8_t> EncodeRaw(const RawPlanes& in, int quality, int restartInterval, bool optimize) {
  jpeg_compress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<uint8_t> result;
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
  // Needs the input colour space set above, and resets the other parameters, so quality, restart
  // interval, density and sampling have to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, in.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.raw_data_in = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = optimize ? TRUE : FALSE;
  cinfo.restart_interval = static_cast<unsigned int>(restartInterval);
  cinfo.density_unit = 2;
  cinfo.X_density = 59;
  cinfo.Y_density = 59;
  int maxH = 1, maxV = 1;
  for (int c = 0; c < in.components; ++c) {
    // Replaces the sampling that jpeg_set_colorspace chose; it must be in place before
    // jpeg_start_compress, which derives the block counts from it.
    cinfo.comp_info[c].h_samp_factor = in.h[c];
    cinfo.comp_info[c].v_samp_factor = in.v[c];
    maxH = std::max(maxH, in.h[c]);
    maxV = std::max(maxV, in.v[c]);
  }
  jpeg_start_compress(&cinfo, TRUE);

  // Padded planes: whole blocks across, whole iMCU rows down, edges replicated.
  const int iMcuRows = (in.height + 8 * maxV - 1) / (8 * maxV);
  std::vector<std::vector<uint8_t>> padded(in.components);
  int pw[3], ph[3];
  for (int c = 0; c < in.components; ++c) {
    // The size of the caller's unpadded plane, rounded up: width 17 with h 1 and maxH 2 gives (17
    // + 1) / 2 = 9. dw is also the row stride of in.plane[c].
    const int dw = (in.width * in.h[c] + maxH - 1) / maxH;
    const int dh = (in.height * in.v[c] + maxV - 1) / maxV;
    // width_in_blocks is valid only after jpeg_start_compress.
    pw[c] = static_cast<int>(cinfo.comp_info[c].width_in_blocks) * 8;
    ph[c] = iMcuRows * 8 * in.v[c];
    padded[c].resize(static_cast<size_t>(pw[c]) * ph[c]);
    for (int y = 0; y < ph[c]; ++y) {
      // Rows past the end repeat the last real one: with dh 9 and 16 padded rows, rows 9 to 15
      // copy row 8. Columns are clamped the same way.
      const int sy = std::min(y, dh - 1);
      for (int x = 0; x < pw[c]; ++x) {
        const int sx = std::min(x, dw - 1);
        padded[c][static_cast<size_t>(y) * pw[c] + x] = in.plane[c][static_cast<size_t>(sy) * dw + sx];
      }
    }
  }
  std::vector<JSAMPROW> rows[3];
  JSAMPARRAY arrays[3];
  for (int row = 0; row < iMcuRows; ++row) {
    for (int c = 0; c < in.components; ++c) {
      rows[c].resize(static_cast<size_t>(8 * in.v[c]));
      for (int r = 0; r < 8 * in.v[c]; ++r)
        rows[c][r] = &padded[c][static_cast<size_t>(row * 8 * in.v[c] + r) * pw[c]];
      arrays[c] = rows[c].data();
    }
    // One call takes exactly one iMCU row: 8 * maxV luma-scale lines, for which component c
    // supplies 8 * v[c] rows.
    jpeg_write_raw_data(&cinfo, arrays, static_cast<JDIMENSION>(8 * maxV));
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The copy waits for jpeg_finish_compress, which flushes the data and stores the final buffer
  // and size in mem and memSize. jpeg_destroy_compress leaves that buffer to the caller, hence the
  // free.
  result.assign(mem, mem + memSize);
  free(mem);
  return result;
}

bool DecodeComponents(const std::vector<uint8_t>& jpeg, bool toRgb, std::vector<uint8_t>* out, int* width,
                      int* height, int* components) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  // Files with another component count keep the output space jpeg_read_header picked, so toRgb has
  // no effect on them.
  if (cinfo.num_components == 3) cinfo.out_color_space = toRgb ? JCS_RGB : JCS_YCbCr;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  *components = cinfo.output_components;
  const size_t stride = static_cast<size_t>(*width) * *components;
  out->assign(stride * *height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace encoracle
#endif
