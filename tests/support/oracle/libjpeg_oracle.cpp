/*
 * Decodes JPEG files, named by path, into reference planes and pixels. Planes before colour
 * conversion and the 3- and 4-byte pixel formats go through TurboJPEG, which reports errors by
 * return code; RGB565 and the planes of RGB-coded files go through the libjpeg API, where an error
 * jumps back to the setjmp of the call. Each function opens and releases its own decoder and
 * shares no state with the others. Without ORVANE_TEST_HAVE_TURBOJPEG the same four functions are
 * stubs that return false.
 */
#include "libjpeg_oracle.h"

#include <stdio.h>
#include <string.h>

#include <setjmp.h>

#include "support/test_files.h"

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
#include <jpeglib.h>
#include <turbojpeg.h>
#endif

namespace oracle {

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
namespace {

Sampling FromTj(int s) {
  switch (s) {
    case TJSAMP_444: return k444;
    case TJSAMP_422: return k422;
    case TJSAMP_420: return k420;
    case TJSAMP_GRAY: return kGray;
    case TJSAMP_440: return k440;
    case TJSAMP_411: return k411;
    default: return kOther;
  }
}

// pub must stay first, since OnError turns the cinfo->err pointer back into an ErrorJump.
struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }

}  // namespace

// The header is read first because the plane sizes depend on the subsampling. Colour spaces other
// than YCbCr and grey are turned down before out is touched.
bool DecodePlanes(const std::string& path, Planes* out) {
  std::vector<unsigned char> file = orvane_test::FileBytes(path);
  if (file.empty()) return false;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &subsamp, &cs) == 0 &&
            (cs == TJCS_YCbCr || cs == TJCS_GRAY);
  if (ok) {
    out->width = w;
    out->height = h;
    out->sampling = FromTj(subsamp);
    out->components = subsamp == TJSAMP_GRAY ? 1 : 3;
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < out->components; ++c) {
      // TurboJPEG takes the whole image's size here and pads it to the sampling: a 4:2:0 image 17
      // wide has a luma plane 18 wide and chroma planes 9 wide.
      out->planeWidth[c] = tjPlaneWidth(c, w, subsamp);
      out->planeHeight[c] = tjPlaneHeight(c, h, subsamp);
      out->plane[c].assign(static_cast<size_t>(out->planeWidth[c]) * out->planeHeight[c], 0);
      planes[c] = out->plane[c].data();
    }
    // The null strides tell TurboJPEG that each row is exactly the plane width, which matches the
    // buffers allocated above.
    ok = tjDecompressToYUVPlanes(tj, file.data(), file.size(), planes, w, nullptr, h, TJFLAG_ACCURATEDCT) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool DecodePixels(const std::string& path, Format format, std::vector<uint8_t>* out, int* width, int* height) {
  std::vector<unsigned char> file = orvane_test::FileBytes(path);
  if (file.empty()) return false;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &subsamp, &cs) == 0;
  if (ok) {
    // Indexed by Format, so the order must match the enum: kRgba, kBgra, kArgb, kRgb.
    static const int kFormats[4] = {TJPF_RGBA, TJPF_BGRA, TJPF_ARGB, TJPF_RGB};
    const int pf = kFormats[format];
    out->assign(static_cast<size_t>(w) * h * tjPixelSize[pf], 0);
    // Pitch 0 means rows without padding, as the buffer size assumes.
    ok = tjDecompress2(tj, file.data(), file.size(), out->data(), w, 0, h, pf,
                       TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT) == 0;
    *width = w;
    *height = h;
  }
  tjDestroy(tj);
  return ok;
}

bool DecodeRgb565(const std::string& path, std::vector<uint8_t>* out, int* width, int* height) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // These settings come after jpeg_read_header, which fills in the defaults and would overwrite
  // them, and before jpeg_start_decompress, which acts on them.
  cinfo.out_color_space = JCS_RGB565;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dither_mode = JDITHER_NONE;
  jpeg_start_decompress(&cinfo);
  // RGB565 takes two bytes per pixel, and the rows are packed without padding.
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 2;
  out->assign(stride * cinfo.output_height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return true;
}

bool DecodeRgbComponents(const std::string& path, Planes* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  // Declared ahead of setjmp so that the jump back stays within its scope and the error return
  // still destroys it.
  std::vector<uint8_t> row;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // A file in another colour space skips the decode and goes straight to the cleanup, with out
  // left as it was.
  bool ok = cinfo.jpeg_color_space == JCS_RGB && cinfo.num_components == 3;
  if (ok) {
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    const int h = static_cast<int>(cinfo.output_height);
    out->width = w;
    out->height = h;
    out->sampling = k444;
    out->components = 3;
    for (int c = 0; c < 3; ++c) {
      out->planeWidth[c] = w;
      out->planeHeight[c] = h;
      out->plane[c].assign(static_cast<size_t>(w) * h, 0);
    }
    row.assign(static_cast<size_t>(w) * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
      // Taken before the read, because jpeg_read_scanlines advances output_scanline.
      const size_t y = cinfo.output_scanline;
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&cinfo, &r, 1);
      for (int x = 0; x < w; ++x) {
        // Splits the interleaved row: sample c of pixel x sits at 3 * x + c.
        for (int c = 0; c < 3; ++c) out->plane[c][y * w + x] = row[3 * static_cast<size_t>(x) + c];
      }
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return ok;
}

#else

// A caller cannot tell these stubs from a failed decode, as both answer false.
bool DecodeRgbComponents(const std::string&, Planes*) { return false; }
bool DecodePlanes(const std::string&, Planes*) { return false; }
bool DecodePixels(const std::string&, Format, std::vector<uint8_t>*, int*, int*) { return false; }
bool DecodeRgb565(const std::string&, std::vector<uint8_t>*, int*, int*) { return false; }

#endif

}  // namespace oracle
