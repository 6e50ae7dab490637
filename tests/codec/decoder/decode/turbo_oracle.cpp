/*
 * Produces reference pixels, colour planes and sample JPEGs through libjpeg-turbo. RGB565 goes
 * through the libjpeg API, where errors come back by longjmp; the rest uses TurboJPEG handles that
 * are created and destroyed within each call. Decoders read the header first, size the output from
 * it, then decode into tightly packed rows. Without ORVANE_TEST_HAVE_TURBOJPEG every entry point
 * returns false and leaves its output alone, so callers have to check the result before they
 * compare anything.
 */
#include "turbo_oracle.h"

#include <setjmp.h>
#include <stdio.h>

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
#include <jpeglib.h>
#include <turbojpeg.h>
#endif

namespace turbo {

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
namespace {

// `pub` has to stay the first member: libjpeg only knows the jpeg_error_mgr, and OnError casts
// that pointer back to the whole struct.
struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// error_exit must not return to libjpeg, and the default one ends the process. The jump turns a
// fatal error into a false result.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }
// Drops warnings and trace output, so a file that only causes warnings still decodes.
void Quiet(j_common_ptr, int) {}

bool DecodeRgb565(const std::vector<uint8_t>& file, Image* out) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Quiet;
  // Set before the first libjpeg call that can fail. The direct call yields 0 and goes on; a jump
  // from OnError arrives here with 1.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // The source keeps a pointer to `file` and does not copy it, so the vector must live until
  // decompression ends.
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // These settings belong between the two calls: jpeg_read_header fills in defaults that would
  // overwrite earlier values, and jpeg_start_decompress fixes them.
  cinfo.out_color_space = JCS_RGB565;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dither_mode = JDITHER_NONE;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->bytesPerPixel = 2;
  out->pixels.assign(static_cast<size_t>(out->width) * out->height * 2, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Rows have no padding, so at width 10 row 3 starts at byte 3 * 10 * 2 = 60.
    // jpeg_read_scanlines advances output_scanline, which ends the loop.
    JSAMPROW row = out->pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out->width * 2;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool Decode(const std::vector<uint8_t>& file, Format format, Image* out, bool fancy) {
  if (format == kRgb565) return DecodeRgb565(file, out);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &subsamp, &cs) == 0;
  if (ok) {
    // RGB565 has already returned, so the last branch can only be ARGB.
    const int pf = format == kRgba ? TJPF_RGBA : format == kBgra ? TJPF_BGRA : TJPF_ARGB;
    out->width = w;
    out->height = h;
    out->bytesPerPixel = 4;
    out->pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    const int flags = TJFLAG_ACCURATEDCT | (fancy ? 0 : TJFLAG_FASTUPSAMPLE);
    // Pitch 0 means packed rows of w * 4 bytes, matching the buffer size above.
    ok = tjDecompress2(tj, file.data(), file.size(), out->pixels.data(), w, 0, h, pf, flags) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool Encode(Picture picture, int width, int height, std::vector<uint8_t>* file) {
  const bool four = picture == kFourComponent;
  const bool grey = picture == kGrey;
  const int channels = four ? 4 : (grey ? 1 : 3);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // A fixed formula makes the same picture on every run. For x=1, y=2, c=0 it gives 37 + 46
        // + 0 + 3 * 40 = 203.
        pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint8_t>((x * 37 + y * 23 + c * 71 + ((x ^ y) & 3) * 40) & 0xFF);
      }
    }
  }
  const int pf = four ? TJPF_CMYK : (grey ? TJPF_GRAY : TJPF_RGB);
  const int samp = grey ? TJSAMP_GRAY : (picture == kYcc444 || four ? TJSAMP_444 : TJSAMP_420);
  const int flags = picture == kYcc420Progressive ? TJFLAG_PROGRESSIVE : 0;
  tjhandle tj = tjInitCompress();
  // A null buffer makes tjCompress2 allocate one, which has to go back through tjFree once its
  // bytes are copied.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(tj, pixels.data(), width, 0, height, pf, &out, &size, samp, 90, flags) == 0;
  if (ok) file->assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return ok;
}

bool DecodePlanes(const std::vector<uint8_t>& file, Planes* out) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  // Greyscale and four-component files fail here, so the loop can rely on three planes.
  bool ok = tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &subsamp, &cs) == 0 && cs == TJCS_YCbCr;
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  if (ok) {
    out->chroma420 = subsamp == TJSAMP_420;
    for (int c = 0; c < 3; ++c) {
      // Plane sizes are rounded up to whole chroma samples: a 4:2:0 picture 17 wide has a luma
      // plane of 18 and chroma planes of 9. Null strides below mean rows of exactly these widths.
      out->width[c] = tjPlaneWidth(c, w, subsamp);
      out->height[c] = tjPlaneHeight(c, h, subsamp);
      out->plane[c].assign(static_cast<size_t>(out->width[c]) * out->height[c], 0);
      planes[c] = out->plane[c].data();
    }
    ok = tjDecompressToYUVPlanes(tj, file.data(), file.size(), planes, w, nullptr, h, TJFLAG_ACCURATEDCT) == 0;
  }
  tjDestroy(tj);
  return ok;
}

#else

bool Decode(const std::vector<uint8_t>&, Format, Image*, bool) { return false; }
bool DecodePlanes(const std::vector<uint8_t>&, Planes*) { return false; }
bool Encode(Picture, int, int, std::vector<uint8_t>*) { return false; }

#endif

}  // namespace turbo
