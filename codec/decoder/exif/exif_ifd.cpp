// TIFF data held in memory: the entry decoder, the IFD0, IFD1, Exif sub-IFD and GPS IFD walks, the
// reader of a caller's APP1 buffer and the record's teardown.
//
// The data is outside input: every offset, count and size is checked against `length` in 64-bit
// arithmetic before a byte is read.
#include <string.h>

#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/exif/exif_reader.h"
#include "lumvo/codec/exif.h"

using exif_detail::InRange;
using exif_detail::Read16;
using exif_detail::Read32;

namespace {

constexpr uint16_t kTagOrientation = 0x0112;
// An entry is tag (2 bytes), type (2), count (4) and a value or offset field (4). The 64-bit type
// makes every product with an entry count a 64-bit one.
constexpr uint64_t kEntrySize = 12;

// Where the entries of the IFD at `pos` lie: false (logged) when the count or the entries reach
// beyond the data.
bool IfdFits(const uint8_t* tiff, uint64_t pos, uint64_t length, int littleEndian, uint32_t* count) {
  if (!InRange(pos, 2, length)) return false;
  // The count is at most 65535, so the entries take at most 786420 bytes. *count is written only
  // when all of them fit, so the walks can index any entry below it.
  const uint32_t n = Read16(tiff + pos, littleEndian);
  if (!InRange(pos + 2, kEntrySize * n, length)) return false;
  *count = n;
  return true;
}

// The next-IFD offset after n entries, 0 when its four bytes lie beyond the data.
bool NextIfdOffset(const uint8_t* tiff, uint64_t pos, uint32_t n, uint64_t length, int littleEndian,
                   uint32_t* next) {
  // With pos 8 and two entries this is 8 + 2 + 24 = 34, so the data must hold bytes 34 to 37. On
  // false *next is left as it was.
  const uint64_t at = pos + 2 + kEntrySize * n;
  if (!InRange(at, 4, length)) return false;
  *next = Read32(tiff + at, littleEndian);
  return true;
}

// Reads eight bytes with no check of its own: p must come from a field whose size DecodeEntry has
// already tested against the data.
void ReadRational(const uint8_t* p, int littleEndian, ExifRational* out) {
  out->numerator = Read32(p, littleEndian);
  out->denominator = Read32(p + 4, littleEndian);
}

void ReadSignedRational(const uint8_t* p, int littleEndian, ExifSignedRational* out) {
  // The cast keeps the bit pattern, so 0xFFFFFFFF becomes -1.
  out->numerator = static_cast<int32_t>(Read32(p, littleEndian));
  out->denominator = static_cast<int32_t>(Read32(p + 4, littleEndian));
}

// A new copy of `size` bytes at `from`, with a NUL behind them when `terminate`; null when the
// allocation fails. The old copy in *slot is freed first.
bool ReplaceCopy(uint8_t** slot, const uint8_t* from, uint32_t size, bool terminate) {
  const size_t bytes = static_cast<size_t>(size) + (terminate ? 1 : 0);
  // At least one byte is requested, so a null result means a failed allocation and not an empty
  // copy.
  auto* copy = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(bytes > 0 ? bytes : 1));
  if (copy == nullptr) return false;
  if (size > 0) memcpy(copy, from, size);
  if (terminate) copy[size] = 0;
  // The old copy goes only once the new one is complete: after a failure *slot still holds its
  // old, valid pointer, and a tag that occurs twice replaces its first copy instead of leaking it.
  if (*slot != nullptr) LUMVOKESP_OsFree(*slot);
  *slot = copy;
  return true;
}

// Works on a local byte pointer and writes *slot back only on success. Since ReplaceCopy frees
// nothing when it fails, the old text then stays valid and owned by the record.
bool ReplaceText(char** slot, const uint8_t* from, uint32_t size) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(*slot);
  if (!ReplaceCopy(&bytes, from, size, true)) return false;
  *slot = reinterpret_cast<char*>(bytes);
  return true;
}

}  // namespace

namespace exif_detail {

// Turns one 12-byte entry into an ExifField. `at` is the entry's own offset in the data, and the
// caller has checked that all 12 bytes are there. On 1, out->value is the number itself for a
// single SHORT or LONG kind, and otherwise an offset from the start of the TIFF data at which
// out->size bytes can be read. On 0 the entry must not be used, though *out may be partly filled.
int DecodeEntry(const uint8_t* entry, uint32_t at, uint64_t length, int littleEndian, ExifField* out) {
  const uint16_t tag = Read16(entry, littleEndian);
  const uint16_t type = Read16(entry + 2, littleEndian);
  const uint32_t count = Read32(entry + 4, littleEndian);
  const uint32_t unit = TypeUnitSize(type);
  if (unit == 0) return 0;
  // Widened before multiplying: a count of 0x20000000 with a unit of 8 gives 0x100000000, which 32
  // bits would cut to 0 and so let pass the range check.
  const uint64_t size = static_cast<uint64_t>(count) * unit;
  const uint32_t field = Read32(entry + 8, littleEndian);
  out->tag = tag;
  out->type = type;
  out->count = count;
  out->size = static_cast<uint32_t>(size);  // checked against the data below where it matters
  switch (type) {
    case EXIF_TYPE_SHORT:
    case EXIF_TYPE_SSHORT:
      if (count == 1) {
        // A SHORT fills the first two bytes of the four-byte field. Read as 32 bits, the
        // big-endian bytes 00 06 00 00 would give 0x00060000 instead of 6.
        out->value = Read16(entry + 8, littleEndian);
        return 1;
      }
      // Two SHORTs would fill the field inside the entry, a form that out->value does not express.
      // The entry is refused, and the IFD walks pass over it.
      if (count == 2) {
        LJPEG_LOG_FAIL_AS("KESPJ_ReadExifField");
        return 0;
      }
      break;
    case EXIF_TYPE_LONG:
    case EXIF_TYPE_SLONG:
    case EXIF_TYPE_FLOAT:
      if (count == 1) {
        // The raw 32 bits are handed on for all three types; a FLOAT is not converted.
        out->value = field;
        return 1;
      }
      break;
    case EXIF_TYPE_BYTE:
    case EXIF_TYPE_ASCII:
    case EXIF_TYPE_SBYTE:
    case EXIF_TYPE_UNDEFINED:
      if (count <= 4) {
        // Up to four bytes lie in the entry itself, so the value is their offset: for an entry at
        // 10 it is 18. Callers can then use tiff + value wherever the bytes are held.
        out->value = at + 8;
        return 1;
      }
      break;
    default:  // RATIONAL, SRATIONAL, DOUBLE: always held outside the entry
      break;
  }
  out->value = field;
  // Uses the 64-bit size. Once it passes, the size is no larger than the data, so the 32-bit
  // out->size set above is exact.
  if (!InRange(field, size, length)) {
    LJPEG_LOG_EXT_AS("KESPJ_ReadExifField", ", exifLength : %d, uValueOffset : %d, size : %d]", static_cast<int>(length),
                  static_cast<int>(field), static_cast<int>(size));
    return 0;
  }
  return 1;
}

}  // namespace exif_detail

int KESPJ_ReadExifField(const uint8_t* tiff, uint32_t entryOffset, uint32_t length, int littleEndian,
                        ExifField* out) {
  if (tiff == nullptr || out == nullptr || !InRange(entryOffset, kEntrySize, length)) return 0;
  return exif_detail::DecodeEntry(tiff + entryOffset, entryOffset, length, littleEndian, out);
}

// Takes the orientation from IFD0 and returns the offset of the next IFD. A result of 0 means
// either a failure or that no IFD follows; the orientation may have been stored in both cases.
uint32_t KESPJ_Read0thIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length, int littleEndian,
                              ExifInfo* exif) {
  uint32_t n = 0;
  if (tiff == nullptr || exif == nullptr || !IfdFits(tiff, ifdOffset, length, littleEndian, &n)) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    ExifField field;
    // Cannot wrap in 32 bits, because IfdFits has shown that all n entries end within `length`.
    const uint32_t at = ifdOffset + 2 + 12 * i;
    // A malformed or unknown entry is skipped, so it does not cost the entries behind it.
    if (KESPJ_ReadExifField(tiff, at, length, littleEndian, &field) == 0) continue;
    if (field.tag == kTagOrientation && field.type == EXIF_TYPE_SHORT && field.count == 1) {
      exif->orientation = static_cast<int32_t>(field.value);
      exif->littleEndian = littleEndian ? 1 : 0;
    }
  }
  uint32_t next = 0;
  if (!NextIfdOffset(tiff, ifdOffset, n, length, littleEndian, &next)) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  return next;
}

int KESPJ_ReadExifInfo(const uint8_t* tiff, uint32_t tiffOffset, uint32_t length, ExifInfo* exif) {
  (void)tiffOffset;
  // The TIFF header takes 8 bytes: byte order mark (2), the number 42 (2) and the offset of IFD0
  // (4).
  if (tiff == nullptr || exif == nullptr || length <= 7) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  int littleEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    littleEndian = 1;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    littleEndian = 0;
  } else {
    LJPEG_LOG_FAIL();
    return 0;
  }
  const uint32_t ifd0 = Read32(tiff + 4, littleEndian);
  if (Read16(tiff + 2, littleEndian) != 42 || ifd0 >= length) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  const uint32_t next = KESPJ_Read0thIFDInfo(tiff, ifd0, length, littleEndian, exif);
  // From here on the record stands whatever IFD1 holds.
  uint32_t n = 0;
  // A next offset of 0 covers both a file without IFD1 and an IFD0 walk that failed. Either way
  // the call logs and still returns 1.
  if (next == 0 || !IfdFits(tiff, next, length, littleEndian, &n)) {
    LJPEG_LOG_FAIL();
    return 1;
  }
  for (uint32_t i = 0; i < n; ++i) {
    ExifField field;
    KESPJ_ReadExifField(tiff, next + 2 + 12 * i, length, littleEndian, &field);
  }
  // The IFD1 entries are checked but not kept: the thumbnail block stays empty.
  memset(&exif->thumbnail, 0, sizeof(exif->thumbnail));
  return 1;
}

// Fills the record from the Exif sub-IFD and returns the next-IFD offset, 0 on failure or when
// none follows. An entry counts only if its type and count match what its tag expects; others are
// ignored without an error. When a tag repeats, the last matching entry wins.
uint32_t KESPJ_ReadExifIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length, int littleEndian,
                               ExifInfo* exif) {
  uint32_t n = 0;
  if (tiff == nullptr || exif == nullptr || !IfdFits(tiff, ifdOffset, length, littleEndian, &n)) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    ExifField f;
    if (KESPJ_ReadExifField(tiff, ifdOffset + 2 + 12 * i, length, littleEndian, &f) == 0) continue;
    const bool one = f.count == 1;
    // The field's bytes; only taken for type and count pairs whose value lies in the data.
    auto value = [&] { return tiff + f.value; };
    // Reset for each entry; only the cases that copy data can clear it and end the walk.
    bool allocated = true;
    switch (f.tag) {
      case 0x829A:
        if (f.type == EXIF_TYPE_RATIONAL && one) ReadRational(value(), littleEndian, &exif->exposureTime);
        break;
      case 0x829D:
        if (f.type == EXIF_TYPE_RATIONAL && one) ReadRational(value(), littleEndian, &exif->fNumber);
        break;
      case 0x8827:
        // Several ratings: the first one counts (held at the field's offset from three values on).
        if (f.type == EXIF_TYPE_SHORT && f.count == 1) {
          exif->isoSpeedRatings = static_cast<int32_t>(f.value);
        } else if (f.type == EXIF_TYPE_SHORT && f.count >= 3) {
          // With three or more values f.value is an offset, so the first rating is read from the
          // data there, whereas a single rating is f.value itself.
          exif->isoSpeedRatings = Read16(value(), littleEndian);
        }
        break;
      case 0x9000:
        if (f.type == EXIF_TYPE_UNDEFINED && f.count == 4) {
          // Stored without a NUL: users of exifVersion must take exactly four bytes and not treat
          // it as a string.
          allocated = ReplaceCopy(&exif->exifVersion, value(), 4, false);
        }
        break;
      case 0x9003:
        // The 20 bytes are 19 characters of date and time and their NUL. ReplaceText adds a NUL of
        // its own, so the text ends even if the file's is absent.
        if (f.type == EXIF_TYPE_ASCII && f.count == 20) allocated = ReplaceText(&exif->dateTimeOriginal, value(), 20);
        break;
      case 0x9004:
        if (f.type == EXIF_TYPE_ASCII && f.count == 20) allocated = ReplaceText(&exif->dateTimeDigitized, value(), 20);
        break;
      case 0x9201:
        if (f.type == EXIF_TYPE_SRATIONAL && one) ReadSignedRational(value(), littleEndian, &exif->shutterSpeedValue);
        break;
      case 0x9204:
        if (f.type == EXIF_TYPE_SRATIONAL && one) ReadSignedRational(value(), littleEndian, &exif->exposureBiasValue);
        break;
      case 0x9209:
        if (f.type == EXIF_TYPE_SHORT && one) exif->flash = static_cast<int32_t>(f.value);
        break;
      case 0x920A:
        if (f.type == EXIF_TYPE_RATIONAL && one) ReadRational(value(), littleEndian, &exif->focalLength);
        break;
      case 0xA001:
        if (f.type == EXIF_TYPE_SHORT && one) exif->colorSpace = static_cast<int32_t>(f.value);
        break;
      case 0xA002:
        // DecodeEntry puts a single SHORT or LONG into f.value alike, so one read serves both.
        if ((f.type == EXIF_TYPE_SHORT || f.type == EXIF_TYPE_LONG) && one) {
          exif->pixelXDimension = static_cast<int32_t>(f.value);
        }
        break;
      case 0xA003:
        if ((f.type == EXIF_TYPE_SHORT || f.type == EXIF_TYPE_LONG) && one) {
          exif->pixelYDimension = static_cast<int32_t>(f.value);
        }
        break;
      case 0xA402:
        if (f.type == EXIF_TYPE_SHORT && one) exif->exposureMode = static_cast<int32_t>(f.value);
        break;
      case 0xA403:
        if (f.type == EXIF_TYPE_SHORT && one) exif->whiteBalance = static_cast<int32_t>(f.value);
        break;
      case 0xA404:
        if (f.type == EXIF_TYPE_RATIONAL && one) ReadRational(value(), littleEndian, &exif->digitalZoomRatio);
        break;
      default:
        break;
    }
    // Fields stored before the failed allocation stay in the record, which still owns them;
    // KESPJ_DestroyExifInfo frees them.
    if (!allocated) {
      LJPEG_LOG_FAIL();
      return 0;
    }
  }
  uint32_t next = 0;
  if (!NextIfdOffset(tiff, ifdOffset, n, length, littleEndian, &next)) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  return next;
}

// Same walk as KESPJ_ReadExifIFDInfo, for the GPS tags. The caller supplies the GpsInfo, and its
// two variable-length fields are replaced by fresh copies that it then owns.
uint32_t KESPJ_ReadGpsIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length, int littleEndian,
                              GpsInfo* gps) {
  if (tiff == nullptr || gps == nullptr || !InRange(ifdOffset, 2, length)) {
    LJPEG_LOG_EXT(", length : %d, cBufferCount : %d]", static_cast<int>(length), static_cast<int>(ifdOffset));
    return 0;
  }
  const uint32_t n = Read16(tiff + ifdOffset, littleEndian);
  // Widened before the 2 is added, so an offset near the top of 32 bits does not wrap to a small
  // one.
  if (!InRange(static_cast<uint64_t>(ifdOffset) + 2, kEntrySize * n, length)) {
    LJPEG_LOG_EXT(", numField: %d, cBufferCount : %d, length : %d]", static_cast<int>(n),
                  static_cast<int>(ifdOffset + 2), static_cast<int>(length));
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    ExifField f;
    if (KESPJ_ReadExifField(tiff, ifdOffset + 2 + 12 * i, length, littleEndian, &f) == 0) continue;
    auto value = [&] { return tiff + f.value; };
    bool allocated = true;
    switch (f.tag) {
      case 0:
        if (f.type == EXIF_TYPE_BYTE && f.count == 4) memcpy(gps->versionId, value(), 4);
        break;
      case 1:
        if (f.type == EXIF_TYPE_ASCII && f.count == 2) memcpy(gps->latitudeRef, value(), 2);
        break;
      case 2:
        if (f.type == EXIF_TYPE_RATIONAL && f.count == 3) {
          // The three rationals lie 8 bytes apart, at 0, 8 and 16; DecodeEntry has checked all of
          // them as one range.
          for (int k = 0; k < 3; ++k) ReadRational(value() + 8 * k, littleEndian, &gps->latitude[k]);
        }
        break;
      case 3:
        if (f.type == EXIF_TYPE_ASCII && f.count == 2) memcpy(gps->longitudeRef, value(), 2);
        break;
      case 4:
        if (f.type == EXIF_TYPE_RATIONAL && f.count == 3) {
          for (int k = 0; k < 3; ++k) ReadRational(value() + 8 * k, littleEndian, &gps->longitude[k]);
        }
        break;
      case 5:
        if (f.type == EXIF_TYPE_BYTE && f.count == 1) gps->altitudeRef = value()[0];
        break;
      case 6:
        if (f.type == EXIF_TYPE_RATIONAL && f.count == 1) ReadRational(value(), littleEndian, &gps->altitude);
        break;
      case 7:
        if (f.type == EXIF_TYPE_RATIONAL && f.count == 3) {
          for (int k = 0; k < 3; ++k) ReadRational(value() + 8 * k, littleEndian, &gps->timeStamp[k]);
        }
        break;
      case 18:
        // Any length is accepted here, and f.size is bounded by the data, which also bounds the
        // allocation.
        if (f.type == EXIF_TYPE_ASCII) allocated = ReplaceText(&gps->mapDatum, value(), f.size);
        break;
      case 27:
        // The added NUL is not part of the field, and the field's size is not kept beside the
        // copy.
        if (f.type == EXIF_TYPE_UNDEFINED) allocated = ReplaceCopy(&gps->processingMethod, value(), f.size, true);
        break;
      case 29:
        if (f.type == EXIF_TYPE_ASCII && f.count == 11) {
          memcpy(gps->dateStamp, value(), 11);
          // The date takes bytes 0 to 9; the eleventh is forced to NUL whatever the file holds
          // there.
          gps->dateStamp[10] = 0;
        }
        break;
      default:
        break;
    }
    if (!allocated) {
      LJPEG_LOG_EXT(", size : %d]", static_cast<int>(f.size));
      return 0;
    }
  }
  uint32_t next = 0;
  if (!NextIfdOffset(tiff, ifdOffset, n, length, littleEndian, &next)) {
    LJPEG_LOG_EXT(", length : %d, cBufferCount : %d]", static_cast<int>(length),
                  static_cast<int>(ifdOffset + 2 + 12 * n));
    return 0;
  }
  return next;
}

// Builds a record from a whole APP1 segment, marker included. The caller owns the result and frees
// it with KESPJ_DestroyExifInfo; it holds no pointer into `buffer`.
ExifInfo* KESPJ_CreatExifInfoUseExifBuffer(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 4 || buffer[0] != MARKER_PREFIX || buffer[1] != MARKER_APP1) return nullptr;
  // The big-endian segment length counts its own two bytes but not the marker, hence the + 2 in
  // the test below. At least 8 are needed for the length and the six identifier bytes, which also
  // keeps the memcmp inside the buffer.
  const int32_t segment = (buffer[2] << 8) | buffer[3];
  if (segment < 8 || static_cast<int64_t>(length) < static_cast<int64_t>(segment) + 2 ||
      memcmp(buffer + 4, "Exif\0\0", 6) != 0) {
    return nullptr;
  }
  ExifInfo* exif = exif_detail::NewExifInfo();
  if (exif == nullptr) return nullptr;
  // The TIFF data starts after marker (2), length (2) and identifier (6). A segment length of 100
  // needs a buffer of 102 bytes and leaves 92 from offset 10 on.
  if (KESPJ_ReadExifInfo(buffer + 10, 10, static_cast<uint32_t>(segment - 8), exif) == 0) {
    KESPJ_DestroyExifInfo(exif);
    return nullptr;
  }
  return exif;
}

int KESPJ_DestroyExifInfo(ExifInfo* exif) {
  if (exif == nullptr) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  LUMVOKESP_OsFree(exif->make);
  LUMVOKESP_OsFree(exif->model);
  LUMVOKESP_OsFree(exif->reservedText0);
  LUMVOKESP_OsFree(exif->reservedText1);
  LUMVOKESP_OsFree(exif->exifVersion);
  LUMVOKESP_OsFree(exif->dateTimeOriginal);
  LUMVOKESP_OsFree(exif->dateTimeDigitized);
  // The GPS block is optional, and its own copies must be freed before the block that holds their
  // pointers.
  if (exif->gps != nullptr) {
    LUMVOKESP_OsFree(exif->gps->mapDatum);
    LUMVOKESP_OsFree(exif->gps->processingMethod);
    LUMVOKESP_OsFree(exif->gps);
  }
  LUMVOKESP_OsFree(exif);
  return 1;
}
