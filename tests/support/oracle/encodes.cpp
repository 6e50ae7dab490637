// The oracle's encodes: jpeg_write_scanlines of pixels with the chosen parameters, and
// jpeg_write_raw_data of planes.
#include "jpeg_oracle.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <stdlib.h>

#include <algorithm>

#include "oracle_internal.h"

namespace jpeg_oracle {

namespace {

// A compress into memory: `configure` sets the parameters after jpeg_set_defaults, `write` feeds the
// samples. Empty when libjpeg refuses.
template <typename Configure, typename Write>
Bytes Compress(Configure configure, Write write) {
  jpeg_compress_struct cinfo;
  detail::ErrorTrap trap;
  cinfo.err = detail::Arm(&trap);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> scans;  // outside the jump's reach
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    return Bytes();
  }
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer makes libjpeg allocate the output and grow it as needed. The
  // buffer belongs to the caller, so it is freed here and not by jpeg_destroy_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  // A scan script must outlive configure, because libjpeg keeps a pointer to it and reads it until
  // the compress is finished. That is why scans is owned by this function and only lent to
  // configure.
  configure(&cinfo, &scans);
  jpeg_start_compress(&cinfo, TRUE);
  write(&cinfo);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // out and size are final only after jpeg_finish_compress has flushed the last bytes, so the copy
  // comes after it and before the free.
  Bytes result(out, out + size);
  free(out);
  return result;
}

}  // namespace

// pixels must hold height rows of width * inputComponents bytes without padding. An empty result
// means libjpeg refused the parameters or the data.
Bytes Encode(const Bytes& pixels, const EncodeParams& p) {
  return Compress(
      [&p](jpeg_compress_struct* c, std::vector<jpeg_scan_info>* scans) {
        c->image_width = static_cast<JDIMENSION>(p.width);
        c->image_height = static_cast<JDIMENSION>(p.height);
        c->input_components = p.inputComponents;
        // jpeg_set_defaults derives the file's colour space from in_color_space, so this has to be
        // set before it.
        c->in_color_space = p.inputComponents == 1 ? JCS_GRAYSCALE : p.inputComponents == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(c);
        if (p.inputComponents == 4) jpeg_set_colorspace(c, p.ycck ? JCS_YCCK : JCS_CMYK);
        // jpeg_set_colorspace rewrites the component table, sampling factors included, so both
        // calls must come before the factors set below.
        if (p.greyOutput) jpeg_set_colorspace(c, JCS_GRAYSCALE);
        jpeg_set_quality(c, p.quality, TRUE);
        // Sampling applies to three-component colour only. Four-component files keep the factors
        // of their colour space: 1x1 throughout for CMYK, 2x2 for Y and K in YCCK.
        if (p.inputComponents == 3 && !p.greyOutput) {
          c->comp_info[0].h_samp_factor = p.hSamp;
          c->comp_info[0].v_samp_factor = p.vSamp;
          for (int i = 1; i < 3; ++i) {
            c->comp_info[i].h_samp_factor = p.chromaH;
            c->comp_info[i].v_samp_factor = p.chromaV;
          }
        }
        c->restart_interval = static_cast<unsigned int>(p.restartInterval);
        // In libjpeg a positive restart_in_rows overrides restart_interval. Zeroing it when an
        // interval is given makes the interval win.
        c->restart_in_rows = p.restartInterval == 0 ? p.restartRows : 0;
        // An explicit script takes precedence over progressive. The standard progression depends
        // on the component count and colour space, so it is chosen last.
        if (!p.script.empty()) {
          detail::UseScript(c, p.script, scans);
        } else if (p.progressive) {
          jpeg_simple_progression(c);
        }
      },
      [&p, &pixels](jpeg_compress_struct* c) {
        const size_t stride = static_cast<size_t>(p.width) * p.inputComponents;
        while (c->next_scanline < c->image_height) {
          // The cast only satisfies libjpeg's non-const row type; the compressor reads the row and
          // does not write it.
          JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(c->next_scanline) * stride]);
          jpeg_write_scanlines(c, &row, 1);
        }
      });
}

// Each input plane k must be packed and already subsampled, with its width and height scaled by
// h[k] / maxH and v[k] / maxV and rounded up. At most three components fit the local arrays.
Bytes EncodeRaw(const EncodePlanes& in, int quality, int restartInterval, bool optimize, bool progressive) {
  int maxH = 1, maxV = 1;
  for (int c = 0; c < in.components; ++c) {
    maxH = std::max(maxH, in.h[c]);
    maxV = std::max(maxV, in.v[c]);
  }
  // Rounds up to whole iMCU rows: a height of 17 with maxV 2 gives (17 + 15) / 16 = 2.
  const int iMcuRows = (in.height + 8 * maxV - 1) / (8 * maxV);
  // Padded planes: whole blocks across, whole iMCU rows down, edges replicated.
  std::vector<Bytes> padded(static_cast<size_t>(in.components));
  int pw[3] = {0, 0, 0};
  return Compress(
      [&](jpeg_compress_struct* c, std::vector<jpeg_scan_info>*) {
        c->image_width = static_cast<JDIMENSION>(in.width);
        c->image_height = static_cast<JDIMENSION>(in.height);
        c->input_components = in.components;
        c->in_color_space = in.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
        jpeg_set_defaults(c);
        jpeg_set_colorspace(c, in.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
        jpeg_set_quality(c, quality, TRUE);
        if (progressive) jpeg_simple_progression(c);
        // Raw input bypasses libjpeg's colour conversion and downsampling, so the samples reach
        // the DCT as they are given.
        c->raw_data_in = TRUE;
        c->dct_method = JDCT_ISLOW;
        // libjpeg turns optimised Huffman tables on by itself for progressive files, so false
        // matters only for sequential ones.
        c->optimize_coding = optimize ? TRUE : FALSE;
        c->restart_interval = static_cast<unsigned int>(restartInterval);
        // Unit 2 is dots per centimetre in the JFIF header.
        c->density_unit = 2;
        c->X_density = 59;
        c->Y_density = 59;
        for (int k = 0; k < in.components; ++k) {
          c->comp_info[k].h_samp_factor = in.h[k];
          c->comp_info[k].v_samp_factor = in.v[k];
        }
      },
      [&](jpeg_compress_struct* c) {
        for (int k = 0; k < in.components; ++k) {
          const int dw = (in.width * in.h[k] + maxH - 1) / maxH;
          const int dh = (in.height * in.v[k] + maxV - 1) / maxV;
          // width_in_blocks is computed by jpeg_start_compress, so the padding has to happen here
          // and not in configure. For a 17-wide 4:2:0 image it is 3 blocks for luma and 2 for
          // chroma, giving rows of 24 and 16 samples, while the chroma input has dw = (17 + 1) / 2
          // = 9.
          pw[k] = static_cast<int>(c->comp_info[k].width_in_blocks) * 8;
          const int ph = iMcuRows * 8 * in.v[k];
          padded[k].resize(static_cast<size_t>(pw[k]) * ph);
          for (int y = 0; y < ph; ++y) {
            // Rows past the plane's end repeat its last row, and the inner minimum does the same
            // for columns. In the 9-wide chroma plane, columns 9 to 15 copy column 8.
            const int sy = std::min(y, dh - 1);
            for (int x = 0; x < pw[k]; ++x) {
              padded[k][static_cast<size_t>(y) * pw[k] + x] =
                  in.plane[k][static_cast<size_t>(sy) * dw + std::min(x, dw - 1)];
            }
          }
        }
        std::vector<JSAMPROW> rows[3];
        JSAMPARRAY arrays[3];
        for (int row = 0; row < iMcuRows; ++row) {
          for (int k = 0; k < in.components; ++k) {
            rows[k].resize(static_cast<size_t>(8 * in.v[k]));
            for (int r = 0; r < 8 * in.v[k]; ++r) {
              // Component k contributes 8 * v[k] rows to every iMCU row. At 4:2:0, iMCU row 1
              // starts at luma row 16 and chroma row 8.
              rows[k][static_cast<size_t>(r)] = &padded[k][static_cast<size_t>(row * 8 * in.v[k] + r) * pw[k]];
            }
            arrays[k] = rows[k].data();
          }
          // One call consumes exactly one iMCU row, counted in full-resolution lines: 16 when maxV
          // is 2.
          jpeg_write_raw_data(c, arrays, static_cast<JDIMENSION>(8 * maxV));
        }
      });
}

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
// An empty result is also what a refused encode gives, so callers need only one check.
Bytes Encode(const Bytes&, const EncodeParams&) { return Bytes(); }
Bytes EncodeRaw(const EncodePlanes&, int, int, bool, bool) { return Bytes(); }
}  // namespace jpeg_oracle

#endif

#if defined(ORVANE_TEST_HAVE_LIBJPEG) && defined(ORVANE_TEST_HAVE_TURBOJPEG)

#include <turbojpeg.h>

namespace jpeg_oracle {

// Makes a deterministic test image and compresses it at quality 90. *file is replaced only on
// success.
bool EncodeTextured(TexturedKind kind, int width, int height, Bytes* file) {
  const bool four = kind == kTexturedCmyk;
  const bool grey = kind == kTexturedGrey;
  const int channels = four ? 4 : (grey ? 1 : 3);
  Bytes pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // The ramps differ per channel and wrap at 256, and the XOR term adds steps between
        // neighbouring pixels. For x 1, y 2, c 1 the sum is 37 + 46 + 71 + 3 * 40 = 274, stored as
        // 18.
        pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint8_t>((x * 37 + y * 23 + c * 71 + ((x ^ y) & 3) * 40) & 0xFF);
      }
    }
  }
  const int pf = four ? TJPF_CMYK : (grey ? TJPF_GRAY : TJPF_RGB);
  // Colour kinds other than kTextured444 use 4:2:0, the progressive one included; CMYK is kept at
  // full resolution.
  const int samp = grey ? TJSAMP_GRAY : (kind == kTextured444 || four ? TJSAMP_444 : TJSAMP_420);
  const int flags = kind == kTexturedProgressive420 ? TJFLAG_PROGRESSIVE : 0;
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(tj, pixels.data(), width, 0, height, pf, &out, &size, samp, 90, flags) == 0;
  if (ok) file->assign(out, out + size);
  // The buffer was allocated by TurboJPEG, so it must go back through tjFree. It is released on
  // failure too, after the copy is made.
  tjFree(out);
  tjDestroy(tj);
  return ok;
}

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
// This encoder needs both libraries, so it reports failure if either is absent.
bool EncodeTextured(TexturedKind, int, int, Bytes*) { return false; }
}  // namespace jpeg_oracle

#endif
