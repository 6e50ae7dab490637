// libjpeg-turbo side of the CMYK and YCCK converter tests: the four component planes of a file as
// stored (no colour conversion), its CMYK decode (libjpeg's own YCCK-to-CMYK conversion), and an
// Adobe YCCK encoder. Kept apart from the decoder's headers, whose record names clash with jpeglib.h.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <string>
#include <vector>

namespace cmyk_oracle {

namespace {

struct Error {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<Error*>(cinfo->err)->jump, 1); }

}  // namespace

// kind 0: the stored components (CMYK or YCCK as in the file); kind 1: libjpeg's CMYK output.
// planes[c] gets w x h samples of component c (box upsampling, accurate integer IDCT).
bool DecodeFour(const std::vector<uint8_t>& file, int kind, int* w, int* h, std::vector<uint8_t> planes[4],
                int* colorSpace) {
  jpeg_decompress_struct cinfo;
  Error err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ErrorExit;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.num_components != 4 || (cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  *colorSpace = cinfo.jpeg_color_space == JCS_CMYK ? 4 : 5;
  cinfo.out_color_space = kind == 0 ? cinfo.jpeg_color_space : JCS_CMYK;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  *w = static_cast<int>(cinfo.output_width);
  *h = static_cast<int>(cinfo.output_height);
  for (int c = 0; c < 4; ++c) planes[c].assign(static_cast<size_t>(*w) * *h, 0);
  row.resize(static_cast<size_t>(*w) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int r = static_cast<int>(cinfo.output_scanline);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    for (int x = 0; x < *w; ++x)
      for (int c = 0; c < 4; ++c) planes[c][static_cast<size_t>(r) * *w + x] = row[4 * static_cast<size_t>(x) + c];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// An Adobe JPEG of w x h interleaved CMYK pixels, coded as YCCK (ycck true; libjpeg's default YCCK
// sampling: 2x2 for Y and K, 1x1 for the chroma) or as plain CMYK (all 1x1).
std::vector<uint8_t> EncodeFour(const std::vector<uint8_t>& cmyk, int w, int h, bool ycck) {
  jpeg_compress_struct cinfo;
  Error err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> result;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    return std::vector<uint8_t>();
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW p = const_cast<JSAMPROW>(&cmyk[static_cast<size_t>(cinfo.next_scanline) * w * 4]);
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  result.assign(out, out + size);
  free(out);
  return result;
}

}  // namespace cmyk_oracle

#endif
