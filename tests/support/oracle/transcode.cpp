// The oracle's transcoder: the quantised coefficients of a file written again in another scan layout,
// as jpegtran does it (jpeg_read_coefficients, jpeg_write_coefficients), so that the two files hold the
// same coefficients.
#include "jpeg_oracle.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <stdlib.h>

#include "oracle_internal.h"

namespace jpeg_oracle {

Bytes Transcode(const Bytes& file, bool progressive, const std::vector<ScanSpec>& script, int restartInterval) {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  detail::ErrorTrap srcTrap;
  detail::ErrorTrap dstTrap;
  src.err = detail::Arm(&srcTrap);
  dst.err = detail::Arm(&dstTrap);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> scans;  // outside the jumps' reach
  bool dstMade = false;
  if (setjmp(srcTrap.jump) || setjmp(dstTrap.jump)) {
    if (dstMade) jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    free(out);
    return Bytes();
  }
  jpeg_create_decompress(&src);
  jpeg_mem_src(&src, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&src, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  jpeg_create_compress(&dst);
  dstMade = true;
  jpeg_mem_dest(&dst, &out, &size);
  jpeg_copy_critical_parameters(&src, &dst);
  if (restartInterval >= 0) dst.restart_interval = static_cast<unsigned int>(restartInterval);
  if (progressive && script.empty()) {
    jpeg_simple_progression(&dst);
  } else if (progressive) {
    detail::UseScript(&dst, script, &scans);
  }
  jpeg_write_coefficients(&dst, coefficients);
  jpeg_finish_compress(&dst);
  Bytes result(out, out + size);
  jpeg_destroy_compress(&dst);
  jpeg_finish_decompress(&src);
  jpeg_destroy_decompress(&src);
  free(out);
  return result;
}

}  // namespace jpeg_oracle

#else

namespace jpeg_oracle {
Bytes Transcode(const Bytes&, bool, const std::vector<ScanSpec>&, int) { return Bytes(); }
}  // namespace jpeg_oracle

#endif
