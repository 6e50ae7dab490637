// libjpeg-turbo side of the reduced-size inverse DCT oracle.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include "idct_scaled_oracle.h"

#include <jpeglib.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>

#include "support/paths.h"

namespace idct_test {

namespace {

// The manager comes first so that the pointer libjpeg holds can be cast back to this struct.
struct ScaledError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Runs inside libjpeg and must not return to it. The message is formatted into the struct, which
// outlives the jump, and ReadScaledPlanes then copies it into the result.
void ScaledErrorExit(j_common_ptr cinfo) {
  ScaledError* err = reinterpret_cast<ScaledError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

}  // namespace

// Decodes in one pass to raw planes and trims them to whole useful blocks. On failure ok stays
// false and error says why; components may already be sized by then.
ScaledPlanes ReadScaledPlanes(const std::string& relative, int denom) {
  ScaledPlanes result;
  std::ifstream in(orvane_test::TestDataPath(relative), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An unopenable file and an empty one both end here, before libjpeg is involved.
  if (file.empty()) {
    result.error = "cannot read " + relative;
    return result;
  }
  jpeg_decompress_struct cinfo;
  ScaledError err;
  err.message[0] = '\0';
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ScaledErrorExit;
  // Kept outside the jump's reach so that a longjmp leaves them valid.
  std::vector<std::vector<uint8_t>> planes;
  std::vector<int> strides, rowsPer;
  std::vector<std::vector<JSAMPROW>> rowPtrs;
  std::vector<JSAMPARRAY> arrays;
  if (setjmp(err.jump)) {
    result.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return result;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Raw output leaves chroma unsampled and unconverted, so each plane shows what its own IDCT
  // wrote.
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_block_smoothing = FALSE;
  // The scale must be set before jpeg_start_decompress, which chooses each component's IDCT size
  // from it.
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(denom);
  jpeg_start_decompress(&cinfo);
  const int n = cinfo.num_components;
  // The smallest block side at this scale: 4, 2 or 1 for denom 2, 4 or 8. It sets the height of an
  // iMCU row, while a component's own blocks can be larger.
  const int size = DCTSIZE / denom;
  // output_height is already scaled. A 17-high 4:2:0 image at 1/2 has 9 output lines and iMCU rows
  // of 2 * 4 = 8, so (9 + 7) / 8 = 2 rows.
  const int imcuRows = static_cast<int>((cinfo.output_height + cinfo.max_v_samp_factor * size - 1) /
                                        (cinfo.max_v_samp_factor * size));
  result.components.resize(static_cast<size_t>(n));
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info* c = &cinfo.comp_info[ci];
    ScaledPlane& p = result.components[static_cast<size_t>(ci)];
    // The scaled block size libjpeg chose for this component (it may widen it for subsampled chroma).
    p.blockSize = static_cast<int>(c->DCT_scaled_size);
    p.blocksWide = static_cast<int>(c->width_in_blocks);
    p.blocksHigh = static_cast<int>(c->height_in_blocks);
    // Whole MCUs across, in this component's block size. At 1/2, the 17-wide 4:2:0 image has 3
    // luma blocks rounded to 4, times 4 samples, and 2 chroma blocks times 8, so both strides are
    // 16.
    const int stride = static_cast<int>((c->width_in_blocks + c->h_samp_factor - 1) / c->h_samp_factor *
                                        c->h_samp_factor) * p.blockSize;
    strides.push_back(stride);
    // Must use the component's own block size and not size: at 4:2:0 and 1/2 both luma (2 * 4) and
    // chroma (1 * 8) deliver 8 rows per call.
    rowsPer.push_back(c->v_samp_factor * p.blockSize);
    planes.emplace_back(static_cast<size_t>(stride) * imcuRows * c->v_samp_factor * p.blockSize, 0);
  }
  rowPtrs.resize(static_cast<size_t>(n));
  arrays.resize(static_cast<size_t>(n));
  for (int imcu = 0; cinfo.output_scanline < cinfo.output_height; ++imcu) {
    for (int ci = 0; ci < n; ++ci) {
      const int rp = rowsPer[static_cast<size_t>(ci)];
      rowPtrs[static_cast<size_t>(ci)].resize(static_cast<size_t>(rp));
      for (int r = 0; r < rp; ++r) {
        // Iteration imcu starts at row imcu * rp of each plane, so successive calls fill it from
        // top to bottom.
        rowPtrs[static_cast<size_t>(ci)][static_cast<size_t>(r)] =
            planes[static_cast<size_t>(ci)].data() +
            static_cast<size_t>(imcu * rp + r) * static_cast<size_t>(strides[static_cast<size_t>(ci)]);
      }
      arrays[static_cast<size_t>(ci)] = rowPtrs[static_cast<size_t>(ci)].data();
    }
    // The line count is in output lines of the whole image and must cover a full iMCU row, or
    // libjpeg reports an error.
    jpeg_read_raw_data(&cinfo, arrays.data(), static_cast<JDIMENSION>(cinfo.max_v_samp_factor * size));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  for (int ci = 0; ci < n; ++ci) {
    ScaledPlane& p = result.components[static_cast<size_t>(ci)];
    // Only the useful blocks are kept; columns and rows that were there to complete an MCU are
    // left behind.
    const size_t width = static_cast<size_t>(p.blocksWide) * p.blockSize;
    const size_t height = static_cast<size_t>(p.blocksHigh) * p.blockSize;
    p.samples.resize(width * height);
    for (size_t r = 0; r < height; ++r) {
      memcpy(&p.samples[r * width],
             &planes[static_cast<size_t>(ci)][r * static_cast<size_t>(strides[static_cast<size_t>(ci)])], width);
    }
  }
  // Set last, so ok is true only after every plane has been copied.
  result.ok = true;
  return result;
}

}  // namespace idct_test

#endif
