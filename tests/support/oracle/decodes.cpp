// The oracle's decodes: TurboJPEG for the 4- and 3-byte pixels and the YUV planes, the libjpeg API for
// RGB565, scaled decodes and the decodes into a file's own components.
#include "jpeg_oracle.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <string.h>

#include "oracle_internal.h"

#ifdef ORVANE_TEST_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace jpeg_oracle {

namespace {

// A libjpeg decode of the whole file into interleaved rows of out_color_space; `configure` sets the
// decode parameters after the header. The rows go to *pixels, w x h x *components bytes (the bytes of
// a pixel).
template <typename Configure>
bool DecodeRows(const Bytes& jpeg, Configure configure, Bytes* pixels, int* width, int* height, int* components) {
  jpeg_decompress_struct cinfo;
  detail::ErrorTrap trap;
  cinfo.err = detail::Arm(&trap);
  // A libjpeg error while decoding jumps back here, which turns it into a false return. Size,
  // component count and rows already written to the outputs stay as they were at that moment, so
  // callers must go by the result alone.
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The parameters have to be set between the header and the start: jpeg_read_header fills in the
  // defaults that configure overrides, and jpeg_start_decompress fixes the output size from the
  // result. A false from configure refuses the file before a sample is decoded, with the outputs
  // untouched.
  if (!configure(&cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  // RGB565 rows hold two bytes a pixel.
  *components = cinfo.out_color_space == JCS_RGB565 ? 2 : cinfo.output_components;
  // Rows are packed without padding, so an RGB565 image 10 pixels wide has a stride of 20 bytes.
  const size_t stride = static_cast<size_t>(*width) * *components;
  pixels->assign(stride * cinfo.output_height, 0);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
  // row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels->data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Interleaved pixels to planes.
void SplitPlanes(const Bytes& pixels, int w, int h, int n, Bytes* planes) {
  // planes must point to at least n elements. Component c of pixel i comes from i * n + c, so with
  // three components the second component of pixel 2 is byte 7.
  for (int c = 0; c < n; ++c) planes[c].assign(static_cast<size_t>(w) * h, 0);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    for (int c = 0; c < n; ++c) planes[c][i] = pixels[i * n + c];
  }
}

}  // namespace

// Any failure gives a default-constructed Image, never a partly filled one. The component count
// that DecodeRows reports is dropped, as the output is always four bytes a pixel.
Image DecodeScaled(const Bytes& jpeg, int num, int denom) {
  Image out;
  int n = 0;
  const bool ok = DecodeRows(
      jpeg,
      [num, denom](jpeg_decompress_struct* c) {
        // libjpeg rounds the scaled size up: a width of 17 at 1/2 comes out as 9. The caller gets
        // that size from DecodeRows and need not compute it.
        c->scale_num = static_cast<unsigned>(num);
        c->scale_denom = static_cast<unsigned>(denom);
        c->dct_method = JDCT_ISLOW;
        // Without fancy upsampling each chroma sample is replicated over the pixels it covers
        // instead of being blended with its neighbours.
        c->do_fancy_upsampling = FALSE;
        // Smoothing would estimate missing low-frequency coefficients of a progressive file whose
        // scans are incomplete, so the result would no longer follow from the stored coefficients
        // alone.
        c->do_block_smoothing = FALSE;
        c->out_color_space = JCS_EXT_RGBA;
        return true;
      },
      &out.pixels, &out.width, &out.height, &n);
  return ok ? out : Image();
}

// Gives interleaved rows, not planes; *components tells how many bytes each pixel has. Files
// without three components ignore toRgb and keep the output space libjpeg picks by default, which
// is greyscale for one component and CMYK for four.
bool DecodeComponents(const Bytes& jpeg, bool toRgb, Bytes* out, int* width, int* height, int* components) {
  return DecodeRows(
      jpeg,
      [toRgb](jpeg_decompress_struct* c) {
        c->dct_method = JDCT_ISLOW;
        c->do_fancy_upsampling = FALSE;
        // YCbCr output of a YCbCr file is passed through without colour conversion. A file stored
        // as RGB cannot be converted to YCbCr by libjpeg, so that request ends in the error path
        // and returns false.
        if (c->num_components == 3) c->out_color_space = toRgb ? JCS_RGB : JCS_YCbCr;
        return true;
      },
      out, width, height, components);
}

// Accepts only files whose three components are stored as RGB, and writes *out only after the
// whole decode has succeeded.
bool DecodeRgbComponents(const Bytes& jpeg, YuvPlanes* out) {
  Bytes pixels;
  int w = 0, h = 0, n = 0;
  const bool ok = DecodeRows(
      jpeg,
      [](jpeg_decompress_struct* c) {
        // Output space equal to stored space means no conversion. A YCbCr file would be converted
        // by the same setting, so it is refused here.
        if (c->jpeg_color_space != JCS_RGB || c->num_components != 3) return false;
        c->out_color_space = JCS_RGB;
        c->dct_method = JDCT_ISLOW;
        c->do_fancy_upsampling = FALSE;
        return true;
      },
      &pixels, &w, &h, &n);
  if (!ok) return false;
  out->width = w;
  out->height = h;
  // The planes are split from full-size, already upsampled rows, so they are all w x h and 4:4:4
  // whatever sampling factors the file has.
  out->sampling = k444;
  out->components = 3;
  for (int c = 0; c < 3; ++c) {
    out->planeWidth[c] = w;
    out->planeHeight[c] = h;
  }
  SplitPlanes(pixels, w, h, 3, out->plane);
  return true;
}

// Kind 0 returns the components as stored and any other kind returns CMYK; for a file stored as
// CMYK the two are the same. *colorSpace is 4 for CMYK and 5 for YCCK, and is set before decoding
// starts, so it may be written even when the result is false.
bool DecodeFour(const Bytes& jpeg, int kind, int* w, int* h, Bytes planes[4], int* colorSpace) {
  Bytes pixels;
  int n = 0;
  const bool ok = DecodeRows(
      jpeg,
      [kind, colorSpace](jpeg_decompress_struct* c) {
        if (c->num_components != 4 || (c->jpeg_color_space != JCS_CMYK && c->jpeg_color_space != JCS_YCCK)) {
          return false;
        }
        *colorSpace = c->jpeg_color_space == JCS_CMYK ? 4 : 5;
        // Going from YCCK to CMYK converts the first three components and leaves K as it is.
        c->out_color_space = kind == 0 ? c->jpeg_color_space : JCS_CMYK;
        c->dct_method = JDCT_ISLOW;
        c->do_fancy_upsampling = FALSE;
        c->do_block_smoothing = FALSE;
        return true;
      },
      &pixels, w, h, &n);
  if (!ok) return false;
  SplitPlanes(pixels, *w, *h, 4, planes);
  return true;
}

#ifdef ORVANE_TEST_HAVE_TURBOJPEG

// RGB565 goes through libjpeg and ignores fancy; the other formats go through TurboJPEG, where
// fancy selects the chroma upsampling.
bool Decode(const Bytes& jpeg, Format format, Image* out, bool fancy) {
  if (format == kRgb565) {
    int n = 0;
    out->bytesPerPixel = 2;
    return DecodeRows(
        jpeg,
        [](jpeg_decompress_struct* c) {
          c->out_color_space = JCS_RGB565;
          c->dct_method = JDCT_ISLOW;
          c->do_fancy_upsampling = FALSE;
          // jpeg_read_header leaves dithering on by default, which would make a 565 value depend
          // on its position in the image.
          c->dither_mode = JDITHER_NONE;
          return true;
        },
        &out->pixels, &out->width, &out->height, &n);
  }
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &cs) == 0;
  if (ok) {
    // A format that is not one of the three 4-byte ones falls through to 3-byte RGB.
    const int pf = format == kRgba ? TJPF_RGBA : format == kBgra ? TJPF_BGRA : format == kArgb ? TJPF_ARGB : TJPF_RGB;
    out->width = w;
    out->height = h;
    out->bytesPerPixel = tjPixelSize[pf];
    out->pixels.assign(static_cast<size_t>(w) * h * tjPixelSize[pf], 0);
    // TurboJPEG upsamples smoothly unless told otherwise, so the flag is added when fancy is
    // false.
    const int flags = TJFLAG_ACCURATEDCT | (fancy ? 0 : TJFLAG_FASTUPSAMPLE);
    // The pitch of 0 means tightly packed rows, which matches the w * h * pixel size buffer above.
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), out->pixels.data(), w, 0, h, pf, flags) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool DecodeYuvPlanes(const Bytes& jpeg, YuvPlanes* out) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  // Only YCbCr and greyscale files pass; RGB, CMYK and YCCK are refused before *out is touched.
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &cs) == 0 &&
            (cs == TJCS_YCbCr || cs == TJCS_GRAY);
  if (ok) {
    out->width = w;
    out->height = h;
    switch (subsamp) {
      case TJSAMP_444: out->sampling = k444; break;
      case TJSAMP_422: out->sampling = k422; break;
      case TJSAMP_420: out->sampling = k420; break;
      case TJSAMP_GRAY: out->sampling = kGray; break;
      case TJSAMP_440: out->sampling = k440; break;
      case TJSAMP_411: out->sampling = k411; break;
      default: out->sampling = kOther; break;
    }
    out->components = subsamp == TJSAMP_GRAY ? 1 : 3;
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < out->components; ++c) {
      // TurboJPEG pads a plane to whole chroma samples, so planes can be wider than the image: at
      // 4:2:0 a width of 17 gives 18 luma and 9 chroma samples. Readers of the planes must step by
      // planeWidth, not by width.
      out->planeWidth[c] = tjPlaneWidth(c, w, subsamp);
      out->planeHeight[c] = tjPlaneHeight(c, h, subsamp);
      out->plane[c].assign(static_cast<size_t>(out->planeWidth[c]) * out->planeHeight[c], 0);
      planes[c] = out->plane[c].data();
    }
    // Null strides make each row as long as its plane width, the size the buffers were given.
    ok = tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, w, nullptr, h, TJFLAG_ACCURATEDCT) == 0;
  }
  tjDestroy(tj);
  return ok;
}

#else

// With libjpeg but no TurboJPEG even RGB565 is refused, so callers see the same result as for a
// file that fails to decode.
bool Decode(const Bytes&, Format, Image*, bool) { return false; }
bool DecodeYuvPlanes(const Bytes&, YuvPlanes*) { return false; }

#endif

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
// Without libjpeg each decode reports failure and leaves its output arguments alone.
Image DecodeScaled(const Bytes&, int, int) { return Image(); }
bool DecodeComponents(const Bytes&, bool, Bytes*, int*, int*, int*) { return false; }
bool DecodeRgbComponents(const Bytes&, YuvPlanes*) { return false; }
bool DecodeFour(const Bytes&, int, int*, int*, Bytes*, int*) { return false; }
bool Decode(const Bytes&, Format, Image*, bool) { return false; }
bool DecodeYuvPlanes(const Bytes&, YuvPlanes*) { return false; }
}  // namespace jpeg_oracle

#endif
