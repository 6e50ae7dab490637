// libjpeg-turbo side of the inverse DCT oracle tests.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "idct_oracle.h"

#include <jpeglib.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>

#include "support/paths.h"

namespace idct_test {

namespace {

// A file that cannot be opened gives an empty vector, just like an empty file; ReadOracleImage
// treats both as unreadable.
std::vector<uint8_t> ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath(relative), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// mgr must stay the first member: libjpeg knows only the jpeg_error_mgr pointer, and
// OracleErrorExit casts it back to the whole struct.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, and its stock handler ends the process. This one
// saves the text first, while cinfo is still intact, then jumps to the setjmp of the running pass.
void OracleErrorExit(j_common_ptr cinfo) {
  OracleError* err = reinterpret_cast<OracleError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Pass 1: the coefficients and quantisation tables.
bool ReadCoefficients(const std::vector<uint8_t>& file, OracleImage& image) {
  jpeg_decompress_struct cinfo;
  OracleError err;
  err.message[0] = '\0';
  cinfo.err = jpeg_std_error(&err.mgr);
  // jpeg_std_error fills in the whole manager, so the handler is replaced after it.
  err.mgr.error_exit = OracleErrorExit;
  if (setjmp(err.jump)) {
    image.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Takes the place of jpeg_start_decompress: it entropy-decodes all scans and stops before
  // dequantisation and the IDCT, so the values are the quantised ones from the file.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  image.components.resize(static_cast<size_t>(cinfo.num_components));
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info* c = &cinfo.comp_info[ci];
    OracleComponent& out = image.components[static_cast<size_t>(ci)];
    // libjpeg saves a component's table when its first scan starts, since a file may redefine the
    // slot later. The slot is used only when no table was saved.
    const JQUANT_TBL* q = c->quant_table != nullptr ? c->quant_table : cinfo.quant_tbl_ptrs[c->quant_tbl_no];
    for (int k = 0; k < 64; ++k) out.quant[k] = q->quantval[k];
    out.blocksWide = static_cast<int>(c->width_in_blocks);
    out.blocksHigh = static_cast<int>(c->height_in_blocks);
    out.coef.assign(static_cast<size_t>(out.blocksWide) * out.blocksHigh * 64, 0);
    for (int row = 0; row < out.blocksHigh; ++row) {
      // Fetches one block row for reading. The row pointer is valid only until the next access to
      // the array, so it is copied at once.
      JBLOCKARRAY rows = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci],
                                                          static_cast<JDIMENSION>(row), 1, FALSE);
      for (int col = 0; col < out.blocksWide; ++col) {
        // With 3 blocks across, block (1, 2) is number 5 and starts at coefficient 320.
        memcpy(&out.coef[(static_cast<size_t>(row) * out.blocksWide + col) * 64], rows[0][col],
               64 * sizeof(int16_t));
      }
    }
  }
  // The virtual arrays belong to cinfo and go with it, so this must follow the copying.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Pass 2: the planes as libjpeg's accurate integer IDCT writes them.
bool ReadPlanes(const std::vector<uint8_t>& file, OracleImage& image) {
  jpeg_decompress_struct cinfo;
  OracleError err;
  err.message[0] = '\0';
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleErrorExit;
  // These are declared before setjmp so that an error jump does not skip their destructors.
  std::vector<std::vector<uint8_t>> planes;
  std::vector<int> strides;
  std::vector<std::vector<JSAMPROW>> rowPtrs;
  std::vector<JSAMPARRAY> arrays;
  if (setjmp(err.jump)) {
    image.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Raw output skips upsampling and colour conversion, leaving each component at its own
  // resolution.
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  // Smoothing could alter coefficients of incomplete progressive files, and the samples would then
  // not match those from ReadCoefficients.
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  const int n = cinfo.num_components;
  const int imcuRows = static_cast<int>((cinfo.output_height + cinfo.max_v_samp_factor * DCTSIZE - 1) /
                                        (cinfo.max_v_samp_factor * DCTSIZE));
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info* c = &cinfo.comp_info[ci];
    // Rounds the row up to whole MCUs. Luma of a 17-wide 4:2:0 image has 3 blocks, rounded to 4,
    // so the stride is 32 samples.
    const int stride = static_cast<int>((c->width_in_blocks + c->h_samp_factor - 1) / c->h_samp_factor *
                                        c->h_samp_factor * DCTSIZE);
    strides.push_back(stride);
    planes.emplace_back(static_cast<size_t>(stride) * imcuRows * c->v_samp_factor * DCTSIZE, 0);
  }
  rowPtrs.resize(static_cast<size_t>(n));
  arrays.resize(static_cast<size_t>(n));
  // Each jpeg_read_raw_data call delivers one iMCU row and moves output_scanline on by its full
  // height. It may pass output_height on the last row, so the comparison is not for equality.
  for (int imcu = 0; cinfo.output_scanline < cinfo.output_height; ++imcu) {
    for (int ci = 0; ci < n; ++ci) {
      const int rowsPer = cinfo.comp_info[ci].v_samp_factor * DCTSIZE;
      rowPtrs[static_cast<size_t>(ci)].resize(static_cast<size_t>(rowsPer));
      for (int r = 0; r < rowsPer; ++r) {
        // The row pointers are rebuilt for every iMCU row, so libjpeg writes straight into the
        // right part of each plane.
        rowPtrs[static_cast<size_t>(ci)][static_cast<size_t>(r)] =
            planes[static_cast<size_t>(ci)].data() +
            static_cast<size_t>(imcu * rowsPer + r) * static_cast<size_t>(strides[static_cast<size_t>(ci)]);
      }
      arrays[static_cast<size_t>(ci)] = rowPtrs[static_cast<size_t>(ci)].data();
    }
    jpeg_read_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  // The block sizes used below were stored by ReadCoefficients, so that pass must run first and
  // agree on the components.
  if (static_cast<int>(image.components.size()) != n) {
    image.error = "component count differs between the two passes";
    return false;
  }
  for (int ci = 0; ci < n; ++ci) {
    OracleComponent& out = image.components[static_cast<size_t>(ci)];
    // Drops the MCU padding: in the 17-wide example 24 of each 32 samples are kept, matching the
    // coefficient blocks one to one.
    const size_t width = static_cast<size_t>(out.blocksWide) * DCTSIZE;
    out.samples.resize(width * static_cast<size_t>(out.blocksHigh) * DCTSIZE);
    for (size_t r = 0; r < static_cast<size_t>(out.blocksHigh) * DCTSIZE; ++r) {
      memcpy(&out.samples[r * width],
             &planes[static_cast<size_t>(ci)][r * static_cast<size_t>(strides[static_cast<size_t>(ci)])],
             width);
    }
  }
  return true;
}

}  // namespace

OracleImage ReadOracleImage(const std::string& relative) {
  OracleImage image;
  const std::vector<uint8_t> file = ReadFile(relative);
  if (file.empty()) {
    image.error = "cannot read " + relative;
    return image;
  }
  // The planes are read only if the coefficients were. When ok is false, components may already be
  // filled in part and should not be used.
  image.ok = ReadCoefficients(file, image) && ReadPlanes(file, image);
  return image;
}

}  // namespace idct_test

#endif
