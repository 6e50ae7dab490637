// libjpeg-turbo's coefficient reader as the source of the crop encoder tests: the quantised blocks of
// every component and the quantisation tables of a JPEG. Kept apart from the encoder's headers, whose
// record names clash with jpeglib.h; the tests are in crop_encoder_test.cpp.
#include "support/oracle/libjpeg_encode_oracle.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include "crop_coefficients.h"

namespace encoracle {
namespace {

struct Jump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<Jump*>(cinfo->err)->jump, 1); }

}  // namespace

bool ReadCoefficients(const std::vector<uint8_t>& jpeg, CoefImage* out) {
  jpeg_decompress_struct cinfo;
  Jump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  out->components = cinfo.num_components;
  out->width = static_cast<int>(cinfo.image_width);
  out->height = static_cast<int>(cinfo.image_height);
  for (int t = 0; t < 4; ++t) {
    out->hasTable[t] = cinfo.quant_tbl_ptrs[t] != nullptr;
    if (out->hasTable[t])
      for (int k = 0; k < 64; ++k) out->tables[t][k] = cinfo.quant_tbl_ptrs[t]->quantval[k];
  }
  for (int c = 0; c < out->components; ++c) {
    jpeg_component_info* comp = &cinfo.comp_info[c];
    CoefPlane& p = out->plane[c];
    p.h = comp->h_samp_factor;
    p.v = comp->v_samp_factor;
    p.tableIndex = comp->quant_tbl_no;
    p.widthInBlocks = static_cast<int>(comp->width_in_blocks);
    p.heightInBlocks = static_cast<int>(comp->height_in_blocks);
    // Whole MCUs: the arrays hold padding blocks up to a multiple of the sampling factors.
    p.columns = (p.widthInBlocks + p.h - 1) / p.h * p.h;
    p.rows = (p.heightInBlocks + p.v - 1) / p.v * p.v;
    p.blocks.assign(static_cast<size_t>(p.columns) * p.rows * 64, 0);
    for (int r = 0; r < p.rows; ++r) {
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                          static_cast<JDIMENSION>(r), 1, FALSE);
      for (int b = 0; b < p.columns; ++b)
        for (int k = 0; k < 64; ++k) p.blocks[(static_cast<size_t>(r) * p.columns + b) * 64 + k] = row[0][b][k];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace encoracle
#endif
