// libjpeg-turbo side of the iMCU-row oracle tests.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "imcu_oracle.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "support/test_files.h"

namespace imcu_test {

namespace {

// The cast in OracleErrorExit relies on mgr being the first member.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces the stock handler, which would exit the process. Control goes to the setjmp in
// ReadOraclePlanes, with the message kept in the struct.
void OracleErrorExit(j_common_ptr cinfo) {
  OracleError* err = reinterpret_cast<OracleError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

}  // namespace

Bytes ReadTestFile(const std::string& relative) { return orvane_test::TestDataBytes(relative); }

// Returns each component's samples before upsampling and colour conversion, trimmed to its useful
// blocks. When ok is false only error is meaningful, as components may already hold entries
// without samples.
OraclePlanes ReadOraclePlanes(const Bytes& file) {
  OraclePlanes out;
  jpeg_decompress_struct cinfo;
  OracleError err;
  err.message[0] = '\0';
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  // The buffers are created before setjmp, so an error jump returns through their normal
  // destruction.
  std::vector<std::vector<uint8_t>> planes;
  std::vector<size_t> strides;
  std::vector<std::vector<JSAMPROW>> rowPtrs;
  std::vector<JSAMPARRAY> arrays;
  if (setjmp(err.jump)) {
    out.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    out.ok = false;
    return out;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  const int n = cinfo.num_components;
  // An iMCU row is the unit of raw output: 16 lines when the largest vertical factor is 2, so a
  // 17-line image needs (17 + 15) / 16 = 2 of them.
  const int rowsPerIMcu = cinfo.max_v_samp_factor * DCTSIZE;
  const int imcuRows = static_cast<int>((cinfo.output_height + rowsPerIMcu - 1) / rowsPerIMcu);
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info* c = &cinfo.comp_info[ci];
    // The stride covers whole MCUs, which can be wider than the useful blocks: 5 blocks at a
    // horizontal factor of 2 become 6, or 48 samples.
    const size_t stride = (c->width_in_blocks + c->h_samp_factor - 1) / c->h_samp_factor * c->h_samp_factor * DCTSIZE;
    strides.push_back(stride);
    planes.emplace_back(stride * static_cast<size_t>(imcuRows * c->v_samp_factor * DCTSIZE), 0);
    OraclePlane p;
    p.blocksWide = static_cast<int>(c->width_in_blocks);
    p.blocksHigh = static_cast<int>(c->height_in_blocks);
    out.components.push_back(p);
  }
  rowPtrs.resize(static_cast<size_t>(n));
  arrays.resize(static_cast<size_t>(n));
  for (int imcu = 0; cinfo.output_scanline < cinfo.output_height; ++imcu) {
    for (int ci = 0; ci < n; ++ci) {
      const size_t rowsPer = static_cast<size_t>(cinfo.comp_info[ci].v_samp_factor * DCTSIZE);
      rowPtrs[ci].resize(rowsPer);
      for (size_t r = 0; r < rowsPer; ++r) {
        // Points row r of this iMCU row into the component's plane; planes are not resized after
        // this, so the pointers stay valid during the read.
        rowPtrs[ci][r] = planes[ci].data() + (static_cast<size_t>(imcu) * rowsPer + r) * strides[ci];
      }
      arrays[ci] = rowPtrs[ci].data();
    }
    // Advances output_scanline by a whole iMCU row, which ends the loop even when the image height
    // is not a multiple of it.
    jpeg_read_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(rowsPerIMcu));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  for (int ci = 0; ci < n; ++ci) {
    OraclePlane& p = out.components[ci];
    const size_t width = static_cast<size_t>(p.blocksWide) * DCTSIZE;
    p.samples.resize(width * static_cast<size_t>(p.blocksHigh) * DCTSIZE);
    for (size_t r = 0; r < static_cast<size_t>(p.blocksHigh) * DCTSIZE; ++r) {
      // Source rows are a stride apart but the result is packed, so the copy goes row by row.
      memcpy(&p.samples[r * width], &planes[ci][r * strides[ci]], width);
    }
  }
  out.ok = true;
  return out;
}

// Encodes a generated RGB image as a sequential 4:2:0 file with one scan per component, so a
// decoder must gather all three scans before it can finish the first iMCU row.
Bytes EncodeNonInterleaved(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Red ramps from 0 to 255 across and green does so downwards; at width 5, x 2 gives 510 / 4
      // = 127. A side of one pixel divides by 1 instead of 0.
      p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      // Blue is a checkerboard of 4 x 4 squares, starting with 40 at the top left, which puts
      // sharp edges inside the 8 x 8 blocks.
      p[2] = static_cast<uint8_t>(((x / 4 + y / 4) & 1) ? 200 : 40);
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The stock error manager stays in place here, so a libjpeg error ends the process instead of
  // giving an empty result.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  // libjpeg keeps a pointer to the script rather than a copy, so it must last until the compress
  // is finished. Every call fills in the same values.
  static jpeg_scan_info scans[3];
  for (int i = 0; i < 3; ++i) {
    scans[i].comps_in_scan = 1;
    scans[i].component_index[0] = i;
    // The full band 0 to 63 with no successive approximation makes each scan a complete sequential
    // one, not a progressive step.
    scans[i].Ss = 0;
    scans[i].Se = 63;
    scans[i].Ah = 0;
    scans[i].Al = 0;
  }
  // Has to follow jpeg_set_defaults, which clears the script, and precede jpeg_start_compress,
  // which checks it.
  cinfo.scan_info = scans;
  cinfo.num_scans = 3;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // With several scans libjpeg holds back the coefficients of the whole image, and the remaining
  // scans are written here. buffer and size are final only after this call.
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // jpeg_destroy_compress does not release the output buffer, which the caller owns; the bytes
  // were copied out above.
  free(buffer);
  return out;
}

}  // namespace imcu_test

#endif
