/*
 * Drives libjpeg-turbo to make reference pixels and JPEG test files entirely in memory. One path
 * decodes a file to RGBA, another compresses RGB samples into a progressive file, and a third
 * carries quantised coefficients into a new scan layout without going through pixels. All three
 * install an ErrorTrap and call setjmp before the first codec call, so a fatal library error
 * returns false or empty bytes instead of ending the process. A script converted by UseScript is
 * borrowed by the compressor, so its vector has to outlive jpeg_finish_compress.
 */
#include "progressive_oracle.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(ORVANE_TEST_HAVE_LIBJPEG)
#include <jpeglib.h>

namespace prog_oracle {
namespace {

// mgr has to stay the first member: libjpeg hands back a pointer to it, and OnError casts that
// pointer to the whole trap to reach jump.
struct ErrorTrap {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires error_exit not to return; the default one exits the process.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1); }
void Quiet(j_common_ptr, int) {}

// The encoder writes the scans of `script` (`scans` holds them while it does).
void UseScript(jpeg_compress_struct* cinfo, const std::vector<ScanSpec>& script, std::vector<jpeg_scan_info>* scans) {
  for (const ScanSpec& spec : script) {
    jpeg_scan_info scan = {};
    scan.comps_in_scan = static_cast<int>(spec.components.size());
    // component_index has four slots. A longer list keeps its true count in comps_in_scan, which
    // makes libjpeg reject the script.
    for (size_t j = 0; j < spec.components.size() && j < 4; ++j) scan.component_index[j] = spec.components[j];
    scan.Ss = spec.ss;
    scan.Se = spec.se;
    scan.Ah = spec.ah;
    scan.Al = spec.al;
    scans->push_back(scan);
  }
  // Taken after the last push_back, since growth of the vector would move the scans and leave this
  // pointer dangling.
  cinfo->scan_info = scans->data();
  cinfo->num_scans = static_cast<int>(scans->size());
}

}  // namespace

bool DecodeRgba(const Bytes& file, int* width, int* height, Bytes* rgba) {
  jpeg_decompress_struct cinfo;
  ErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = OnError;
  trap.mgr.emit_message = Quiet;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // These settings go between jpeg_read_header, which fills in defaults, and
  // jpeg_start_decompress, which fixes them for the decode.
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library advances output_scanline as it delivers rows. At width 3, scanline 2 starts at
    // byte 2 * 3 * 4 = 24.
    JSAMPROW row = rgba->data() + static_cast<size_t>(cinfo.output_scanline) * *width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Bytes EncodeProgressive(const Bytes& rgb, const EncodeParams& p) {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = OnError;
  trap.mgr.emit_message = Quiet;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  Bytes grey;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    return Bytes();
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = p.components;
  cinfo.in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space to be set already, and overwrites sampling, restart and scan settings, so
  // all of those follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, p.quality, TRUE);
  if (p.components == 3) {
    cinfo.comp_info[0].h_samp_factor = p.hSamp;
    cinfo.comp_info[0].v_samp_factor = p.vSamp;
    for (int c = 1; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = p.chromaHSamp;
      cinfo.comp_info[c].v_samp_factor = p.chromaVSamp;
    }
  }
  cinfo.restart_interval = static_cast<unsigned int>(p.restartInterval);
  // A row count is turned into MCUs separately for each scan, because interleaved and
  // single-component scans can have different numbers of MCUs per row.
  cinfo.restart_in_rows = p.restartRows;
  std::vector<jpeg_scan_info> scans;
  if (p.script.empty()) {
    jpeg_simple_progression(&cinfo);
  } else {
    UseScript(&cinfo, p.script, &scans);
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (p.components == 1) {
    grey.resize(static_cast<size_t>(p.width) * p.height);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[3 * i];
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = p.components == 1 ? grey.data() + static_cast<size_t>(cinfo.next_scanline) * p.width
                                           : rgb.data() + static_cast<size_t>(cinfo.next_scanline) * p.width * 3;
    JSAMPROW row = const_cast<JSAMPROW>(src);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // out and size are final once jpeg_finish_compress has flushed the destination. The buffer comes
  // from malloc and destroying cinfo does not release it, hence the copy and the free.
  Bytes file(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return file;
}

Bytes Transcode(const Bytes& file, bool progressive, const std::vector<ScanSpec>& script, int restartInterval) {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  ErrorTrap srcTrap;
  ErrorTrap dstTrap;
  src.err = jpeg_std_error(&srcTrap.mgr);
  srcTrap.mgr.error_exit = OnError;
  srcTrap.mgr.emit_message = Quiet;
  dst.err = jpeg_std_error(&dstTrap.mgr);
  dstTrap.mgr.error_exit = OnError;
  dstTrap.mgr.emit_message = Quiet;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> scans;
  bool dstMade = false;
  // Arms both traps: the first setjmp returns 0, so the second runs too. An error on either side
  // later lands in this one cleanup block.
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
  // Has to follow the parameter copy, which resets the compressor to defaults. A value of 0 writes
  // no restart markers.
  if (restartInterval >= 0) dst.restart_interval = static_cast<unsigned int>(restartInterval);
  if (progressive && script.empty()) {
    jpeg_simple_progression(&dst);
  } else if (progressive) {
    UseScript(&dst, script, &scans);
  }
  // This mostly registers the arrays; the blocks are read during jpeg_finish_compress. They belong
  // to src, so src must stay alive until dst is finished.
  jpeg_write_coefficients(&dst, coefficients);
  jpeg_finish_compress(&dst);
  Bytes result(out, out + size);
  jpeg_destroy_compress(&dst);
  jpeg_finish_decompress(&src);
  jpeg_destroy_decompress(&src);
  free(out);
  return result;
}

}  // namespace prog_oracle

#endif  // ORVANE_TEST_HAVE_LIBJPEG
