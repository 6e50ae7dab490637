// The first scan header's component count, read with the codec's marker walk.
#include "codec/decoder/parse/first_scan.h"

#include <stdio.h>

#include "codec/base/byte_reader.h"
#include "codec/base/format_sniff.h"
#include "codec/base/jpeg_markers.h"
#include "lumvo/codec/os.h"

int32_t KESPJ_FirstScanComponentCount(DecInfo* info) {
  if (info == nullptr || info->inputIO == nullptr) return 0;
  InputIO* io = info->inputIO;
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  if (chunk == nullptr) return 0;
  int32_t count = 0;
  if (LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) == info->jpegStart) {
    StreamBuffer sb = sniff::MakeStream(io, chunk);
    if (jpeg_markers::FindSoi(&sb)) {
      uint8_t code = 0;
      while (jpeg_markers::NextMarker(&sb, &code)) {
        if (code == MARKER_SOS) {
          int32_t length = 0;
          uint8_t ns = 0;
          if (byte_reader::ReadBe16(&sb, &length) && byte_reader::ReadU8(&sb, &ns)) count = ns;
          break;
        }
        if (code == MARKER_EOI || code == MARKER_SOI) break;
        // Markers without a length (RSTn, TEM) are passed by the walk itself.
        if ((code >= MARKER_RST0 && code <= MARKER_RST7) || code == 0x01 || code == 0x00) continue;
        if (!jpeg_markers::SkipSegment(&sb)) break;
      }
    }
  }
  KESPJ_ReleaseStreamBuffer(io, chunk);
  return count;
}
