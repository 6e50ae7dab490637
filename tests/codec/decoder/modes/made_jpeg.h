// Large JPEG pictures made with libjpeg-turbo's compressor for the parallel-decode tests: a textured
// synthetic picture at a chosen size, chroma sampling and restart interval.
#ifndef ORVANE_TESTS_CODEC_DECODER_MODES_MADE_JPEG_H
#define ORVANE_TESTS_CODEC_DECODER_MODES_MADE_JPEG_H

#ifdef ORVANE_TEST_HAVE_LIBJPEG
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>
#include <vector>

#include <jpeglib.h>

namespace orvane_test {

struct MadeJpeg {
  int width, height;
  int hSamp, vSamp;        // luma sampling factors (1 for 4:4:4, 2x2 for 4:2:0)
  int components;          // 3 or 1
  int restartMcus;         // restart interval in MCUs, 0 none
  int restartRows;         // restart interval in MCU rows (used when restartMcus is 0), 0 none
  int scans;               // sequential scans of a three-component picture (ScanLayout)
  int quality;             // 0: 85
};

// How the components of a three-component picture are spread over its sequential scans.
enum ScanLayout {
  kInterleaved = 0,   // one scan of Y, Cb, Cr
  kLumaThenChroma,    // Y, then Cb and Cr (`cjpeg -scans` with "0;" and "1 2;")
  kThreeScans,        // Y, Cb, Cr each alone
  kTwoThenOne,        // Y and Cb, then Cr
  kChromaFirst,       // Cb alone, then Y and Cr
};

// The scan script of a layout (empty for the interleaved one).
inline std::vector<jpeg_scan_info> ScanScript(int layout) {
  auto scan = [](std::initializer_list<int> comps) {
    jpeg_scan_info s{};
    s.comps_in_scan = static_cast<int>(comps.size());
    int i = 0;
    for (int c : comps) s.component_index[i++] = c;
    s.Ss = 0;
    s.Se = 63;
    s.Ah = 0;
    s.Al = 0;
    return s;
  };
  switch (layout) {
    case kLumaThenChroma: return {scan({0}), scan({1, 2})};
    case kThreeScans: return {scan({0}), scan({1}), scan({2})};
    case kTwoThenOne: return {scan({0, 1}), scan({2})};
    case kChromaFirst: return {scan({1}), scan({0, 2})};
    default: return {};
  }
}

inline std::vector<uint8_t> MakeJpeg(const MadeJpeg& m) {
  std::vector<uint8_t> pixels(static_cast<size_t>(m.width) * m.height * m.components);
  uint32_t seed = 12345;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 31) - 16;
      for (int c = 0; c < m.components; ++c) {
        int v = (x * (c + 1) * 3 + y * (3 - c) * 2) % 256 + noise + ((x / 37 + y / 29) % 2) * 40;
        pixels[(static_cast<size_t>(y) * m.width + x) * m.components + c] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(m.width);
  cinfo.image_height = static_cast<JDIMENSION>(m.height);
  cinfo.input_components = m.components;
  cinfo.in_color_space = m.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, m.quality > 0 ? m.quality : 85, TRUE);
  if (m.components == 3) {
    cinfo.comp_info[0].h_samp_factor = m.hSamp;
    cinfo.comp_info[0].v_samp_factor = m.vSamp;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.restart_interval = static_cast<unsigned int>(m.restartMcus);
  cinfo.restart_in_rows = m.restartMcus == 0 ? m.restartRows : 0;
  const std::vector<jpeg_scan_info> script = m.components == 3 ? ScanScript(m.scans) : std::vector<jpeg_scan_info>();
  if (!script.empty()) {
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * m.width * m.components];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> file(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return file;
}

}  // namespace orvane_test

#endif  // ORVANE_TEST_HAVE_LIBJPEG
#endif
