// libjpeg-turbo side of the reduced-scale oracle tests.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "scaled_oracle.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <cmath>

#include <jpeglib.h>

namespace scaled_test {

namespace {

// mgr comes first so that the jpeg_error_mgr pointer held by libjpeg can be cast back to this
// struct.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void OracleErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<OracleError*>(cinfo->err)->jump, 1); }
// Replaces the default emit_message, so warnings are neither printed nor counted. Data that merely
// causes warnings, such as a truncated scan, still decodes to a result.
void Quiet(j_common_ptr, int) {}

}  // namespace

// Built from formulas alone, so the same size gives the same bytes. Red stays within 28 to 228 and
// blue within 38 to 233, so their casts cannot overflow.
Bytes Picture(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const double fx = x / 17.0, fy = y / 23.0;
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(fx) * std::cos(fy * 0.7));
      // Wraps on purpose of the mask, giving sharp edges: on row 0, x = 85 gives 255 and x = 86
      // gives 258 & 255 = 2.
      p[1] = static_cast<uint8_t>((x * 3 + y * 2) & 0xFF);
      p[2] = static_cast<uint8_t>(128 + 90 * std::cos(fx * 0.3 + fy) + ((x ^ y) & 15));
    }
  }
  return rgb;
}

// Compresses row by row into a buffer that the library allocates and grows. rgb must hold w * h *
// 3 bytes even for a grey file, because the library itself derives luma from the colour input.
Bytes Encode(const Bytes& rgb, int w, int h, int hSamp, int vSamp, int quality, bool grey, int restartRows) {
  jpeg_compress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    return Bytes();
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Resets the component list and its sampling factors, so it has to come before the factors are
  // assigned below.
  if (grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = hSamp;
  cinfo.comp_info[0].v_samp_factor = vSamp;
  cinfo.restart_in_rows = restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * w * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Copying after the destroy call works because out is a separate malloc block that cinfo does
  // not own.
  Bytes result(out, out + size);
  free(out);
  return result;
}

// The output size comes from the library, which rounds up: a width of 101 at 1/8 gives 13 pixels.
// A failed decode returns a new empty Rgba, so no partial picture gets out.
Rgba DecodeScaled(const Bytes& jpeg, int num, int denom) {
  Rgba out;
  jpeg_decompress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  err.mgr.emit_message = Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Rgba();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg-turbo scales in eighths and takes the smallest step that is not below the request: 3/4
  // becomes 6/8, and 1/3 becomes 3/8.
  cinfo.scale_num = static_cast<unsigned>(num);
  cinfo.scale_denom = static_cast<unsigned>(denom);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out.pixels[static_cast<size_t>(cinfo.output_scanline) * out.width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// Sizes a plane per component from the geometry known after jpeg_start_decompress, then has the
// library write iMCU rows into them through row pointers.
Planes DecodeRawScaled(const Bytes& jpeg, int denom) {
  Planes out;
  jpeg_decompress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  err.mgr.emit_message = Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Planes();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.raw_data_out = TRUE;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denom);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  const int n = cinfo.num_components;
  out.components = n;
  const int k = static_cast<int>(cinfo.min_DCT_scaled_size);
  const int rowsPerIMcu = cinfo.max_v_samp_factor * k;
  const int iMcuRows = static_cast<int>((cinfo.output_height + rowsPerIMcu - 1) / rowsPerIMcu);
  std::vector<std::vector<JSAMPROW>> rows(static_cast<size_t>(n));
  JSAMPARRAY arrays[4];
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info* comp = &cinfo.comp_info[c];
    const int ck = comp->DCT_scaled_size;
    out.blockSize[c] = ck;
    // The 64 extra samples make width the row stride, larger than the decoded width. Five blocks
    // of 4 samples give 5 * 4 + 64 = 84, with the decoded samples at the left.
    out.width[c] = static_cast<int>(comp->width_in_blocks) * ck + 64;
    out.height[c] = iMcuRows * comp->v_samp_factor * ck;
    out.plane[c].assign(static_cast<size_t>(out.width[c]) * out.height[c], 0);
    rows[c].resize(static_cast<size_t>(comp->v_samp_factor) * ck);
  }
  for (int r = 0; r < iMcuRows; ++r) {
    for (int c = 0; c < n; ++c) {
      // Components may differ in block size and vertical factor, yet their row groups cover the
      // same picture height. Group r starts at plane row r * per.
      const int per = cinfo.comp_info[c].v_samp_factor * cinfo.comp_info[c].DCT_scaled_size;
      for (int i = 0; i < per; ++i) {
        rows[c][i] = &out.plane[c][static_cast<size_t>(r * per + i) * out.width[c]];
      }
      arrays[c] = rows[c].data();
    }
    // The line count passed must be at least one full iMCU row or the library raises an error.
    // Zero means no rows were delivered.
    if (jpeg_read_raw_data(&cinfo, arrays, static_cast<JDIMENSION>(rowsPerIMcu)) == 0) break;
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out.ok = true;
  return out;
}

// Collects header data first, then the coefficient arrays, and finally walks the marker segments
// itself to find the scan bytes, which libjpeg does not expose.
Coefficients ReadCoefficients(const Bytes& jpeg) {
  Coefficients out;
  jpeg_decompress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  err.mgr.emit_message = Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Coefficients();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.width = static_cast<int>(cinfo.image_width);
  out.height = static_cast<int>(cinfo.image_height);
  out.maxH = cinfo.max_h_samp_factor;
  out.maxV = cinfo.max_v_samp_factor;
  out.restartInterval = static_cast<int>(cinfo.restart_interval);
  out.components = cinfo.num_components;
  // jpeg_read_header stops at the first SOS, so these are the tables in force for the first scan.
  // Reading them after jpeg_read_coefficients could pick up tables redefined by later scans.
  for (int i = 0; i < 4; ++i) {
    const JHUFF_TBL* tables[2] = {cinfo.dc_huff_tbl_ptrs[i], cinfo.ac_huff_tbl_ptrs[i]};
    for (int t = 0; t < 2; ++t) {
      if (tables[t] == nullptr) continue;
      uint8_t* raw = t == 0 ? out.dc[i] : out.ac[i];
      // bits[0] is unused, so the code counts sit at 1 to 16 and the symbols start at 17: 17 + 256
      // = 273 bytes.
      memcpy(raw, tables[t]->bits, 17);
      memcpy(raw + 17, tables[t]->huffval, 256);
      (t == 0 ? out.hasDc : out.hasAc)[i] = true;
    }
  }
  for (int c = 0; c < cinfo.num_components; ++c) {
    out.h[c] = cinfo.comp_info[c].h_samp_factor;
    out.v[c] = cinfo.comp_info[c].v_samp_factor;
    out.dcTable[c] = cinfo.comp_info[c].dc_tbl_no;
    out.acTable[c] = cinfo.comp_info[c].ac_tbl_no;
    const JQUANT_TBL* q = cinfo.quant_tbl_ptrs[cinfo.comp_info[c].quant_tbl_no];
    // Zero marks a quantisation table that was not defined before the first scan.
    out.dcQuant[c] = q != nullptr ? q->quantval[0] : 0;
  }
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info* comp = &cinfo.comp_info[c];
    // Rounds up to a multiple of the sampling factor, matching the size libjpeg allocates. With 5
    // blocks and a factor of 2, (5 + 1) / 2 * 2 = 6, so the padding block is read within bounds.
    const int wide = static_cast<int>((comp->width_in_blocks + comp->h_samp_factor - 1) / comp->h_samp_factor) *
                     comp->h_samp_factor;
    const int high = static_cast<int>((comp->height_in_blocks + comp->v_samp_factor - 1) / comp->v_samp_factor) *
                     comp->v_samp_factor;
    out.blocksWide[c] = wide;
    out.blocksHigh[c] = high;
    out.coef[c].assign(static_cast<size_t>(wide) * high * 64, 0);
    for (int by = 0; by < high; ++by) {
      // Asks for one block row, read-only. The pointer may become invalid at the next access, so
      // the blocks are copied out before moving on.
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                         static_cast<JDIMENSION>(by), 1, FALSE);
      for (int bx = 0; bx < wide; ++bx) {
        memcpy(&out.coef[c][(static_cast<size_t>(by) * wide + bx) * 64], row[0][bx], 64 * sizeof(int16_t));
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The entropy-coded data: from after the first SOS segment to the end.
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    const int marker = jpeg[i + 1];
    const size_t length = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (marker == 0xDA) {
      // The length field counts its own two bytes but not the marker. A three-component SOS has
      // length 12, so its data starts at i + 14.
      out.entropyData.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length), jpeg.end());
      break;
    }
    i += 2 + length;
  }
  // False as well when the walk met no SOS or nothing followed it.
  out.ok = !out.entropyData.empty();
  return out;
}

// Index 0 of a block's 64 values is its DC term. blockRow and blockCol are not checked and must
// lie inside the component's padded block grid.
int DcSample(const Coefficients& file, int c, int blockRow, int blockCol) {
  const int16_t dc = file.coef[c][(static_cast<size_t>(blockRow) * file.blocksWide[c] + blockCol) * 64];
  // Adding 4 before the shift rounds the division by 8. With quantiser 16, a DC of -3 gives (-48 +
  // 4) >> 3 = -6, hence 122, while a DC of 100 gives 200 + 128 = 328, clamped to 255.
  const int v = ((dc * file.dcQuant[c] + 4) >> 3) + 128;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace scaled_test

#endif
