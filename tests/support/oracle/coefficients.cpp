// The oracle's coefficients and tables: jpeg_read_header, then jpeg_read_coefficients.
#include "jpeg_oracle.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <string.h>

#include "oracle_internal.h"

namespace jpeg_oracle {

namespace {

// Copies the table out of libjpeg's memory, so the result outlives the decompressor. Code lengths
// run from 1 to 16, and counts[0] stays 0 from the memset.
HuffTable ToHuffTable(const JHUFF_TBL* t) {
  HuffTable raw;
  memset(&raw, 0, sizeof(raw));
  for (int l = 1; l <= 16; ++l) raw.counts[l] = t->bits[l];
  memcpy(raw.symbols, t->huffval, 256);
  return raw;
}

// The header facts: size, sampling, table numbers, the Huffman tables defined before the first scan,
// the first scan's components and its entropy-coded data.
void ReadHeaderFacts(const Bytes& jpeg, jpeg_decompress_struct* cinfo, Coefficients* out) {
  out->progressive = cinfo->progressive_mode != 0;
  out->arithmetic = cinfo->arith_code != 0;
  out->width = static_cast<int>(cinfo->image_width);
  out->height = static_cast<int>(cinfo->image_height);
  out->maxH = cinfo->max_h_samp_factor;
  out->maxV = cinfo->max_v_samp_factor;
  out->restartInterval = static_cast<int>(cinfo->restart_interval);
  out->componentCount = cinfo->num_components;
  // Only four components are stored, while componentCount keeps the number the header gives.
  for (int c = 0; c < cinfo->num_components && c < 4; ++c) {
    const jpeg_component_info* comp = &cinfo->comp_info[c];
    out->h[c] = comp->h_samp_factor;
    out->v[c] = comp->v_samp_factor;
    out->quantTable[c] = comp->quant_tbl_no;
    out->dcTable[c] = comp->dc_tbl_no;
    out->acTable[c] = comp->ac_tbl_no;
  }
  // jpeg_read_header stops after the first scan's header, so the current scan here is the first
  // one. component_index is the position in comp_info, not the identifier written in the file.
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const jpeg_component_info* c = cinfo->cur_comp_info[i];
    out->scanComponents.push_back({c->component_index, c->h_samp_factor, c->v_samp_factor, c->dc_tbl_no,
                                   c->ac_tbl_no});
  }
  for (int i = 0; i < NUM_HUFF_TBLS && i < 4; ++i) {
    if (cinfo->dc_huff_tbl_ptrs[i] != nullptr) {
      out->dc[i] = ToHuffTable(cinfo->dc_huff_tbl_ptrs[i]);
      out->hasDc[i] = true;
    }
    if (cinfo->ac_huff_tbl_ptrs[i] != nullptr) {
      out->ac[i] = ToHuffTable(cinfo->ac_huff_tbl_ptrs[i]);
      out->hasAc[i] = true;
    }
  }
  // The memory source reads straight from jpeg's own buffer, so the pointer difference is a file
  // offset. It must be taken before the coefficients are read, which moves the source on. The copy
  // runs to the end of the file, including any later markers and scans.
  const size_t offset = static_cast<size_t>(cinfo->src->next_input_byte - jpeg.data());
  out->entropyData.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(offset), jpeg.end());
}

}  // namespace

Coefficients ReadCoefficients(const Bytes& jpeg) {
  Coefficients out;
  jpeg_decompress_struct cinfo;
  detail::ErrorTrap trap;
  cinfo.err = detail::Arm(&trap);
  // A libjpeg error jumps back here. The result is a fresh object with only the message set, so no
  // half-filled fields reach the caller.
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    Coefficients failed;
    failed.error = trap.message;
    return failed;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  ReadHeaderFacts(jpeg, &cinfo, &out);
  // Arithmetic-coded files return with their header facts only; ok is not set and no coefficients
  // are read.
  if (out.arithmetic) {
    jpeg_destroy_decompress(&cinfo);
    return out;
  }
  // Decodes every scan before returning, so progressive files yield their final coefficients.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int c = 0; c < cinfo.num_components && c < 4; ++c) {
    const jpeg_component_info* comp = &cinfo.comp_info[c];
    out.blocksWide[c] = static_cast<int>(comp->width_in_blocks);
    out.blocksHigh[c] = static_cast<int>(comp->height_in_blocks);
    // libjpeg rounds its block arrays up to a multiple of the sampling factor: 3 blocks at factor
    // 2 occupy 4. The padding blocks are copied too, so both sizes are kept.
    const int wide = detail::PaddedBlocks(comp->width_in_blocks, comp->h_samp_factor);
    const int high = detail::PaddedBlocks(comp->height_in_blocks, comp->v_samp_factor);
    out.arrayWide[c] = wide;
    out.arrayHigh[c] = high;
    // Prefers the table libjpeg saved for the component when its first scan began, since a later
    // definition may have replaced the one in the slot.
    const JQUANT_TBL* q = comp->quant_table != nullptr ? comp->quant_table : cinfo.quant_tbl_ptrs[comp->quant_tbl_no];
    if (q != nullptr) {
      for (int k = 0; k < 64; ++k) out.quant[c][k] = q->quantval[k];
    }
    out.coef[c].assign(static_cast<size_t>(wide) * high * 64, 0);
    for (int row = 0; row < high; ++row) {
      // Maps one block row for reading only; the pointer is used before the next row is requested.
      JBLOCKARRAY blocks = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                            static_cast<JDIMENSION>(row), 1, FALSE);
      for (int col = 0; col < wide; ++col) {
        // Blocks lie row by row, 64 values each: with wide 4, row 1 and column 2 start at (4 + 2)
        // * 64 = 384.
        memcpy(&out.coef[c][(static_cast<size_t>(row) * wide + col) * 64], blocks[0][col], 64 * sizeof(int16_t));
      }
    }
  }
  for (int t = 0; t < 4; ++t) {
    out.hasQuantSlot[t] = cinfo.quant_tbl_ptrs[t] != nullptr;
    if (out.hasQuantSlot[t]) {
      for (int k = 0; k < 64; ++k) out.quantSlot[t][k] = cinfo.quant_tbl_ptrs[t]->quantval[k];
    }
  }
  // Finishing releases the coefficient arrays, so everything is copied out before this. An error
  // here still takes the failure path, as ok is set last.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out.ok = true;
  return out;
}

// The sample value a block has from its DC term alone: dequantized, divided by 8 with rounding,
// shifted by 128 and clamped. With dc -3 and step 16, (-48 + 4) >> 3 is -6, giving 122; dc 100
// gives 328, clamped to 255.
int DcSample(const Coefficients& file, int c, int blockRow, int blockCol) {
  const int16_t dc = file.Block(c, blockRow, blockCol)[0];
  const int v = ((dc * file.quant[c][0] + 4) >> 3) + 128;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
// Without libjpeg the same functions still link, and return a default result and 0.
Coefficients ReadCoefficients(const Bytes&) { return Coefficients(); }
int DcSample(const Coefficients&, int, int, int) { return 0; }
}  // namespace jpeg_oracle

#endif
