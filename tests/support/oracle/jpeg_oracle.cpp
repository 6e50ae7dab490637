// libjpeg-turbo side of the entropy oracle tests.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "jpeg_oracle.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include "support/test_files.h"

namespace entropy_test {

namespace {

// mgr has to stay the first member: the error handler is given only cinfo->err, which points at
// mgr, and casts that pointer back to the whole struct to reach jump.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires error_exit not to return, so this jumps to the setjmp of the running call,
// which destroys the decompressor and returns an empty result.
void OracleErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<OracleError*>(cinfo->err)->jump, 1); }

// Code lengths run from 1 to 16, so counts[0] keeps the 0 of the memset. All 256 symbol slots are
// copied, even those beyond the sum of the counts.
OracleHuffTable ToRaw(const JHUFF_TBL* t) {
  OracleHuffTable raw;
  memset(&raw, 0, sizeof(raw));
  for (int l = 1; l <= 16; ++l) raw.counts[l] = t->bits[l];
  memcpy(raw.symbols, t->huffval, 256);
  return raw;
}

}  // namespace

// Reads no further than the header, so the result holds the tables defined before the first scan;
// a table redefined for a later scan is not seen.
std::vector<FileTable> ReadHuffmanTables(const std::string& relative) {
  std::vector<FileTable> tables;
  std::vector<uint8_t> file = orvane_test::TestDataBytes(relative);
  if (file.empty()) return tables;
  jpeg_decompress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    // The first member is 1 for a DC table and 0 for an AC table; an undefined slot is null and
    // adds no entry.
    if (cinfo.dc_huff_tbl_ptrs[i] != nullptr) tables.push_back({1, i, ToRaw(cinfo.dc_huff_tbl_ptrs[i])});
    if (cinfo.ac_huff_tbl_ptrs[i] != nullptr) tables.push_back({0, i, ToRaw(cinfo.ac_huff_tbl_ptrs[i])});
  }
  jpeg_destroy_decompress(&cinfo);
  return tables;
}

// A progressive or arithmetic file comes back with just those two flags filled. ok is set as the
// last step, once the coefficients have been copied out.
FirstScan ReadFirstScan(const std::string& relative) {
  FirstScan scan;
  std::vector<uint8_t> file = orvane_test::TestDataBytes(relative);
  if (file.empty()) return scan;
  jpeg_decompress_struct cinfo;
  OracleError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return FirstScan();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  scan.progressive = cinfo.progressive_mode != 0;
  scan.arithmetic = cinfo.arith_code != 0;
  if (scan.progressive || scan.arithmetic) {
    jpeg_destroy_decompress(&cinfo);
    return scan;
  }
  scan.width = static_cast<int>(cinfo.image_width);
  scan.height = static_cast<int>(cinfo.image_height);
  scan.maxH = cinfo.max_h_samp_factor;
  scan.maxV = cinfo.max_v_samp_factor;
  scan.restartInterval = static_cast<int>(cinfo.restart_interval);
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const jpeg_component_info* c = cinfo.cur_comp_info[i];
    scan.components.push_back({c->component_index, c->h_samp_factor, c->v_samp_factor, c->dc_tbl_no,
                               c->ac_tbl_no});
  }
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (cinfo.dc_huff_tbl_ptrs[i] != nullptr) {
      scan.dc[i] = ToRaw(cinfo.dc_huff_tbl_ptrs[i]);
      scan.hasDc[i] = true;
    }
    if (cinfo.ac_huff_tbl_ptrs[i] != nullptr) {
      scan.ac[i] = ToRaw(cinfo.ac_huff_tbl_ptrs[i]);
      scan.hasAc[i] = true;
    }
  }
  // jpeg_read_header stops right after the first SOS segment, and the memory source reads straight
  // from file, so next_input_byte marks the first entropy-coded byte. This must precede
  // jpeg_read_coefficients, which moves the pointer on.
  const size_t offset = static_cast<size_t>(cinfo.src->next_input_byte - file.data());
  scan.entropyData.assign(file.begin() + static_cast<long>(offset), file.end());

  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info* c = &cinfo.comp_info[ci];
    // libjpeg pads its coefficient arrays to whole MCUs, so the block count is rounded up to a
    // multiple of the sampling factor: 5 blocks at factor 2 give (5 + 1) / 2 * 2 = 6.
    const int wide = static_cast<int>((c->width_in_blocks + c->h_samp_factor - 1) / c->h_samp_factor *
                                      c->h_samp_factor);
    const int high = static_cast<int>((c->height_in_blocks + c->v_samp_factor - 1) / c->v_samp_factor *
                                      c->v_samp_factor);
    std::vector<int16_t> coef(static_cast<size_t>(wide) * high * 64, 0);
    for (int row = 0; row < high; ++row) {
      // Asks for one block row at a time, read-only (FALSE). The arrays belong to cinfo and go
      // with jpeg_destroy_decompress, hence the copy.
      JBLOCKARRAY rows = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           arrays[ci], row, 1, FALSE);
      for (int col = 0; col < wide; ++col) {
        for (int k = 0; k < 64; ++k) coef[(static_cast<size_t>(row) * wide + col) * 64 + k] = rows[0][col][k];
      }
    }
    scan.blocksWide.push_back(wide);
    scan.blocksHigh.push_back(high);
    scan.coefficients.push_back(std::move(coef));
  }
  jpeg_destroy_decompress(&cinfo);
  scan.ok = true;
  return scan;
}

}  // namespace entropy_test

#endif
