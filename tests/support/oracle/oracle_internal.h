// The libjpeg plumbing shared by the oracle's sources: the error trap that turns libjpeg's errors into
// a jump back to the call, quiet warnings, and the component geometry of a file.
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_ORACLE_INTERNAL_H
#define ORVANE_TESTS_SUPPORT_ORACLE_ORACLE_INTERNAL_H

#include <setjmp.h>
#include <stdio.h>

#include <vector>

#include <jpeglib.h>

#include "jpeg_oracle.h"

namespace jpeg_oracle {
namespace detail {

// libjpeg's error manager with a jump back to the caller and the message of the failure.
struct ErrorTrap {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

inline void TrapExit(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  longjmp(trap->jump, 1);
}

inline void Quiet(j_common_ptr, int) {}

// Installs the trap (warnings are not printed); the caller sets the jump with setjmp(trap->jump).
inline jpeg_error_mgr* Arm(ErrorTrap* trap) {
  jpeg_error_mgr* mgr = jpeg_std_error(&trap->mgr);
  trap->mgr.error_exit = TrapExit;
  trap->mgr.emit_message = Quiet;
  trap->message[0] = '\0';
  return mgr;
}

// Blocks of a component's arrays, padded to whole MCUs.
inline int PaddedBlocks(JDIMENSION blocks, int factor) {
  return static_cast<int>((blocks + static_cast<JDIMENSION>(factor) - 1) / static_cast<JDIMENSION>(factor)) * factor;
}

// The encoder writes the scans of `script` (`scans` holds them while it does).
inline void UseScript(jpeg_compress_struct* cinfo, const std::vector<ScanSpec>& script,
                      std::vector<jpeg_scan_info>* scans) {
  for (const ScanSpec& spec : script) {
    jpeg_scan_info scan = {};
    scan.comps_in_scan = static_cast<int>(spec.components.size());
    for (size_t j = 0; j < spec.components.size() && j < 4; ++j) scan.component_index[j] = spec.components[j];
    scan.Ss = spec.ss;
    scan.Se = spec.se;
    scan.Ah = spec.ah;
    scan.Al = spec.al;
    scans->push_back(scan);
  }
  cinfo->scan_info = scans->data();
  cinfo->num_scans = static_cast<int>(scans->size());
}

}  // namespace detail
}  // namespace jpeg_oracle

#endif
