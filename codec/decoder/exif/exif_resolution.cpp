// Light width-and-height scan of a JPEG held in memory: the last SOF0 or SOF2 frame header before the
// first SOS.
#include <stdint.h>

#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/exif.h"

// Steps through the markers from just after SOI, jumping over segments by their length field, and
// succeeds only on reaching SOS. Sizes are stored as each frame header is met, so a later failure
// can leave them already changed, and an SOS with no frame header before it returns STEP_OK with
// both untouched.
int KESPJ_GetJPEGResolution(const uint8_t* buffer, int32_t length, int* width, int* height) {
  if (buffer == nullptr || length <= 0 || width == nullptr || height == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (length < 2 || buffer[0] != MARKER_PREFIX || buffer[1] != MARKER_SOI) {
    LJPEG_LOG_EXT(", [0] : %d, [1] : %d]", buffer[0], length < 2 ? 0 : buffer[1]);
    return STEP_FAIL;
  }
  const int64_t size = length;
  int64_t i = 2;
  for (;;) {
    // A segment length may have carried i past the end; this check catches that before the prefix
    // and marker bytes are read.
    if (i + 2 > size) {
      LJPEG_LOG_EXT(", buffSize : %d, currIndex : %d]", length, static_cast<int>(i));
      return STEP_FAIL;
    }
    if (buffer[i] != MARKER_PREFIX) {
      i += 1;
      continue;
    }
    const uint8_t marker = buffer[i + 1];
    switch (marker) {
      case MARKER_SOF0:
      case MARKER_SOF2: {
        if (i + 19 > size) {
          LJPEG_LOG_EXT(", buffSize : %d, currIndex : %d]", length, static_cast<int>(i));
          return STEP_FAIL;
        }
        const int32_t segment = (buffer[i + 2] << 8) | buffer[i + 3];
        if (segment <= 1) {
          LJPEG_LOG_EXT(", length : %d]", segment);
          return STEP_FAIL;
        }
        if (buffer[i + 4] != 8) {
          LJPEG_LOG_EXT(", %d]", buffer[i + 4]);
          return STEP_FAIL;
        }
        *height = (buffer[i + 5] << 8) | buffer[i + 6];
        *width = (buffer[i + 7] << 8) | buffer[i + 8];
        // The length counts its own two bytes but not the marker's: a length of 17 moves i by 19,
        // onto the next marker.
        i += segment + 2;
        break;
      }
      case MARKER_SOS:
        return STEP_OK;
      case MARKER_DHT: case MARKER_DQT: case MARKER_DNL: case MARKER_DRI: case MARKER_COM:
      case MARKER_APP0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
      case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case MARKER_APP15: {
        if (i + 4 > size) {
          LJPEG_LOG_EXT(", buffSize : %d, currIndex : %d]", length, static_cast<int>(i));
          return STEP_FAIL;
        }
        const int32_t segment = (buffer[i + 2] << 8) | buffer[i + 3];
        if (segment <= 1) {
          LJPEG_LOG_EXT(", length : %d]", segment);
          return STEP_FAIL;
        }
        i += segment + 2;
        break;
      }
      // In a run of 0xFF fill bytes the second may itself be the prefix, so only one byte is
      // passed.
      case MARKER_PREFIX:
        i += 1;
        break;
      // No length is read here; the scan resumes right after the two bytes, searching for the next
      // 0xFF.
      default:
        i += 2;
        break;
    }
  }
}
