// The oracle's sample planes: jpeg_read_raw_data with the accurate integer IDCT, no block smoothing.
#include "jpeg_oracle.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "oracle_internal.h"

namespace jpeg_oracle {

// Decodes one iMCU row at a time straight into the component planes, at a scale of 1 / denom. Row
// pointers aim the library at the planes, so no sample is copied afterwards. On a library error a
// fresh result carrying the trap's message is returned, not the partly filled one.
RawPlanes ReadRawPlanes(const Bytes& jpeg, int denom) {
  RawPlanes out;
  jpeg_decompress_struct cinfo;
  detail::ErrorTrap trap;
  cinfo.err = detail::Arm(&trap);
  // Kept outside the jump's reach so that a longjmp leaves them valid.
  std::vector<std::vector<JSAMPROW>> rowPointers;
  std::vector<JSAMPARRAY> arrays;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    RawPlanes failed;
    failed.error = trap.message;
    return failed;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Raw output bypasses upsampling and colour conversion, so components keep their own sizes.
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_block_smoothing = FALSE;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(denom);
  jpeg_start_decompress(&cinfo);
  const int n = cinfo.num_components;
  const int rowsPerIMcu = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
  // Rounds up so a partial last row counts. A 4:2:0 image 100 high at denom 2 has output height 50
  // and 2 * 4 = 8 rows per iMCU row, giving (50 + 7) / 8 = 7.
  const int iMcuRows = static_cast<int>((cinfo.output_height + rowsPerIMcu - 1) / rowsPerIMcu);
  out.components.resize(static_cast<size_t>(n));
  rowPointers.resize(static_cast<size_t>(n));
  arrays.resize(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info* comp = &cinfo.comp_info[c];
    RawPlane& p = out.components[static_cast<size_t>(c)];
    p.blockSize = comp->DCT_scaled_size;
    p.blocksWide = static_cast<int>(comp->width_in_blocks);
    p.blocksHigh = static_cast<int>(comp->height_in_blocks);
    p.width = detail::PaddedBlocks(comp->width_in_blocks, comp->h_samp_factor) * p.blockSize;
    // Covers whole iMCU rows, beyond the visible height. In that 4:2:0 example luma needs 7 * 2 *
    // 4 = 56 rows, and chroma, whose blocks the library enlarges to 8, needs 7 * 1 * 8 = 56.
    p.height = iMcuRows * comp->v_samp_factor * p.blockSize;
    p.samples.assign(static_cast<size_t>(p.width) * p.height, 0);
    rowPointers[static_cast<size_t>(c)].resize(static_cast<size_t>(comp->v_samp_factor) * p.blockSize);
  }
  for (int r = 0; r < iMcuRows && cinfo.output_scanline < cinfo.output_height; ++r) {
    for (int c = 0; c < n; ++c) {
      RawPlane& p = out.components[static_cast<size_t>(c)];
      std::vector<JSAMPROW>& rows = rowPointers[static_cast<size_t>(c)];
      const int per = static_cast<int>(rows.size());
      for (int i = 0; i < per; ++i) {
        // The stride is the padded width, not blocksWide * blockSize.
        rows[static_cast<size_t>(i)] = &p.samples[static_cast<size_t>(r * per + i) * p.width];
      }
      arrays[static_cast<size_t>(c)] = rows.data();
    }
    if (jpeg_read_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(rowsPerIMcu)) == 0) break;
  }
  // Abort is accepted even if the loop stopped early, where jpeg_finish_decompress would raise an
  // error for unread rows.
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out.ok = true;
  return out;
}

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
// Keeps callers linking on machines without libjpeg; the result is default-built.
RawPlanes ReadRawPlanes(const Bytes&, int) { return RawPlanes(); }
}  // namespace jpeg_oracle

#endif
