// The Exif writer: the little-endian TIFF body of an Exif APP1 segment (IFD0, the Exif IFD, an optional
// GPS IFD and an optional thumbnail IFD1) built from an ExifInfo record, and its 12-byte entry writers.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/encoder/enc_exif.h"
#include "lumvo/codec/encoder.h"

namespace {

// The body is laid out in one buffer by two cursors: an entry pointer steps through a directory's
// 12-byte slots, while a data offset, counted from the TIFF header, hands out the space behind
// them for longer values. Each directory's entry count is worked out from presence flags before
// any entry is written, because it decides where that space begins. Each flag counted must
// therefore be matched by one writer call. The writers do not check for room, so the buffer has to
// be sized beforehand with the bound function. The enum holds the TIFF field type codes.
enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// Fills tag, type and count at offsets 0, 2 and 4 and returns the value field at offset 8. That
// field is cleared first, so a value shorter than four bytes is padded with zeros.
uint8_t* EntryHead(uint8_t* entry, uint16_t tag, uint16_t type, uint32_t count) {
  __vek_WriteSHORT_LE(entry, tag);
  __vek_WriteSHORT_LE(entry + 2, type);
  __vek_WriteLONG_LE(entry + 4, count);
  std::memset(entry + 8, 0, 4);
  return entry + 8;
}

// Only 0/0 counts as unset; 0/1 is a real zero and gets written.
bool RationalSet(const ExifRational& r) { return r.numerator != 0 || r.denominator != 0; }

// One set part is enough, and then all three are written, including those that are 0/0.
bool TripleSet(const ExifRational* r) {
  for (int k = 0; k < 3; ++k)
    if (RationalSet(r[k])) return true;
  return false;
}

// Length of a reference text held in a 4-byte array (it need not be terminated).
size_t RefLength(const char* ref) {
  size_t n = 0;
  while (n < 4 && ref[n] != 0) ++n;
  return n;
}

// Writes an ASCII entry for the first `length` characters of `text`.
uint8_t* AsciiEntry(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag, const char* text,
                    size_t length) {
  // The count includes the terminating zero: "N" has count 2 and sits in the entry itself as 4E 00
  // 00 00.
  const uint32_t count = static_cast<uint32_t>(length + 1);
  uint8_t* value = EntryHead(entry, tag, kAscii, count);
  // The text goes to the data area even when it also fits in the entry, and the offset moves on by
  // count either way. "N" thus uses two data bytes that nothing points to.
  uint8_t* data = base + *dataOffset;
  __vek_WriteASCII(data, text, static_cast<int32_t>(length));
  data[length] = 0;
  if (count <= 4) {
    std::memcpy(value, data, count);
  } else {
    __vek_WriteLONG_LE(value, *dataOffset);
  }
  *dataOffset += count;
  return entry + 12;
}

// Interleaves the parts as numerator, denominator. The casts to signed are undone in the tag
// writer, so large unsigned values survive.
uint8_t* GpsTriple(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag, const ExifRational* r) {
  int32_t values[6];
  for (int k = 0; k < 3; ++k) {
    values[2 * k] = static_cast<int32_t>(r[k].numerator);
    values[2 * k + 1] = static_cast<int32_t>(r[k].denominator);
  }
  return __vek_WriteGPSInfoTag(base, entry, dataOffset, tag, values, 3);
}

// The array must hold 19 characters and the terminator. The struct is cleared first so that its
// fields are defined even if the conversion fails.
void LocalDateTime(char out[20]) {
  const time_t now = time(nullptr);
  struct tm local;
  std::memset(&local, 0, sizeof(local));
  localtime_r(&now, &local);
  __vek_FormatDateTime(out, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
}

}  // namespace

// The pointer itself is kept in reserved bytes of the record; memcpy reads it without needing the
// slot to be aligned. The record does not own the thumbnail bytes, so they must outlive its use.
const uint8_t* enc_exif_thumbnail_data(const ExifInfo* exif) {
  const uint8_t* data = nullptr;
  std::memcpy(&data, &exif->thumbnail.reserved1[kExifThumbnailDataSlot], sizeof(data));
  return data;
}

void enc_exif_set_thumbnail_data(ExifInfo* exif, const uint8_t* data) {
  std::memcpy(&exif->thumbnail.reserved1[kExifThumbnailDataSlot], &data, sizeof(data));
}

// The fixed parts at their fullest are 170 bytes for the header and IFD0, 102 for the Exif IFD,
// 192 for the GPS IFD and 106 for IFD1, 570 in all. Thumbnail bytes are not included. Anyone
// adding entries must keep that sum below 1024.
size_t enc_exif_body_bound(const ExifInfo* exif) {
  // Every fixed entry and its data fit in 1024 bytes; the texts add their own lengths.
  size_t bound = 1024;
  if (exif->make != nullptr) bound += std::strlen(exif->make) + 1;
  if (exif->model != nullptr) bound += std::strlen(exif->model) + 1;
  if (exif->gps != nullptr && exif->gps->processingMethod != nullptr)
    bound += std::strlen(reinterpret_cast<const char*>(exif->gps->processingMethod)) + 1;
  return bound;
}

extern "C" {

// The low byte goes first whatever the host's byte order: 0x1234 becomes 34 12.
void __vek_WriteSHORT_LE(uint8_t* position, uint16_t value) {
  position[0] = static_cast<uint8_t>(value);
  position[1] = static_cast<uint8_t>(value >> 8);
}

void __vek_WriteLONG_LE(uint8_t* position, uint32_t value) {
  for (int i = 0; i < 4; ++i) position[i] = static_cast<uint8_t>(value >> (8 * i));
}

void __vek_WriteRATIONAL(uint8_t* position, uint32_t numerator, uint32_t denominator) {
  __vek_WriteLONG_LE(position, numerator);
  __vek_WriteLONG_LE(position + 4, denominator);
}

// Copies no terminator; a caller that needs one adds it, as AsciiEntry does. A length of zero or
// less copies nothing.
void __vek_WriteASCII(uint8_t* destination, const char* source, int32_t length) {
  if (length > 0) std::memcpy(destination, source, static_cast<size_t>(length));
}

void __vek_WriteUNDEFINED(uint8_t* destination, const uint8_t* source, int32_t length) {
  if (length > 0) std::memcpy(destination, source, static_cast<size_t>(length));
}

// Returns the bytes written with the terminator, so the text must not be null.
int32_t __vek_WriteASCII_String(uint8_t* destination, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(destination, text, n + 1);
  return static_cast<int32_t>(n + 1);
}

// A null text counts like an empty one: 1, for the terminator alone.
int32_t __vek_GetStringSize(const char* text) {
  return text == nullptr ? 1 : static_cast<int32_t>(std::strlen(text) + 1);
}

// The buffer must have 20 bytes. A four-digit year fills it exactly; longer output is cut but
// still terminated.
void __vek_FormatDateTime(char* buffer, int year, int month, int day, int hour, int minute, int second) {
  std::snprintf(buffer, 20, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// The value takes the low two bytes of the value field and uses no data space. The unused first
// parameter keeps the call in line with the writers that need the base.
uint8_t* __vek_WriteSHORTTag(uint8_t* ignored, uint8_t* entry, uint16_t tag, uint16_t value) {
  (void)ignored;
  __vek_WriteSHORT_LE(EntryHead(entry, tag, kShort, 1), value);
  return entry + 12;
}

uint8_t* __vek_WriteLONGTag(uint8_t* ignored, uint8_t* entry, uint16_t tag, uint32_t value) {
  (void)ignored;
  __vek_WriteLONG_LE(EntryHead(entry, tag, kLong, 1), value);
  return entry + 12;
}

// Eight bytes cannot fit in the value field, so the entry stores the data offset, which must be
// written before it is advanced.
uint8_t* __vek_WriteRATIONALTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                uint32_t numerator, uint32_t denominator) {
  __vek_WriteLONG_LE(EntryHead(entry, tag, kRational, 1), *dataOffset);
  __vek_WriteRATIONAL(base + *dataOffset, numerator, denominator);
  *dataOffset += 8;
  return entry + 12;
}

uint8_t* __vek_WriteGPSInfoTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                               const int32_t* values, int32_t count) {
  // Any count other than 3 writes a single rational, so the data offset grows by either 24 or 8
  // bytes.
  const int n = count == 3 ? 3 : 1;
  __vek_WriteLONG_LE(EntryHead(entry, tag, kRational, static_cast<uint32_t>(n)), *dataOffset);
  for (int k = 0; k < n; ++k)
    __vek_WriteRATIONAL(base + *dataOffset + 8 * k, static_cast<uint32_t>(values[2 * k]),
                        static_cast<uint32_t>(values[2 * k + 1]));
  *dataOffset += static_cast<uint32_t>(8 * n);
  return entry + 12;
}

uint8_t* __vek_WriteASCIITag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag, const char* text) {
  // A null text still fills its slot, with count 0, so the directory's entry count stays right.
  if (text == nullptr) {
    EntryHead(entry, tag, kAscii, 0);
    return entry + 12;
  }
  return AsciiEntry(base, entry, dataOffset, tag, text, std::strlen(text));
}

uint8_t* __vek_WriteBYTESTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag, const uint8_t* bytes,
                             int32_t length) {
  const uint32_t count = length > 0 && bytes != nullptr ? static_cast<uint32_t>(length) : 0;
  uint8_t* value = EntryHead(entry, tag, kByte, count);
  if (count == 0) return entry + 12;
  // Unlike the text writer, an inline value takes no data space here: 4 bytes stay in the entry,
  // while 5 go to the data area.
  if (count <= 4) {
    std::memcpy(value, bytes, count);
  } else {
    __vek_WriteLONG_LE(value, *dataOffset);
    std::memcpy(base + *dataOffset, bytes, count);
    *dataOffset += count;
  }
  return entry + 12;
}

uint8_t* __vek_WriteUNDEFINEDTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                 const uint8_t* bytes, int32_t length) {
  // A null pointer or a length of zero or less becomes an empty entry that still takes its 12-byte
  // slot.
  const uint32_t count = length > 0 && bytes != nullptr ? static_cast<uint32_t>(length) : 0;
  uint8_t* value = EntryHead(entry, tag, kUndefined, count);
  if (count == 0) return entry + 12;
  if (count <= 4) {
    __vek_WriteUNDEFINED(value, bytes, static_cast<int32_t>(count));
  } else {
    __vek_WriteLONG_LE(value, *dataOffset);
    __vek_WriteUNDEFINED(base + *dataOffset, bytes, static_cast<int32_t>(count));
    *dataOffset += count;
  }
  return entry + 12;
}

int32_t __vek_CreateExif(uint8_t* out, ExifInfo* exif) {
  uint8_t* const base = out;
  // Header.
  base[0] = 0x49;
  // Two bytes 0x49 ("II") mark little-endian order; 42 is the TIFF magic number and 8 the offset
  // of IFD0, right behind this header.
  base[1] = 0x49;
  __vek_WriteSHORT_LE(base + 2, 42);
  __vek_WriteLONG_LE(base + 4, 8);

  const GpsInfo* gps = exif->gps;
  const bool thumb = exif->thumbnail.present != 0;

  // IFD0.
  const bool make = exif->make != nullptr, model = exif->model != nullptr;
  const bool orient = exif->orientation != 0;
  const bool xres = RationalSet(exif->xResolution), yres = RationalSet(exif->yResolution);
  const bool unit = exif->resolutionUnit != 0;
  const bool dateTime = exif->dateTimeOriginal != nullptr;
  const bool ycc = exif->yCbCrPositioning != 0;
  // The leading 1 is the Exif IFD pointer, which is always written. The flags add up as 0 or 1
  // each.
  const int n0 = 1 + make + model + orient + xres + yres + unit + dateTime + ycc + (gps != nullptr);
  __vek_WriteSHORT_LE(base + 8, static_cast<uint16_t>(n0));
  uint8_t* e = base + 10;
  // The four-byte link to the next directory sits behind the entries, and the data follows it.
  // With 3 entries the link is at 46 and the data starts at 50.
  uint8_t* const next0 = base + 10 + 12 * n0;
  uint32_t data = static_cast<uint32_t>(10 + 12 * n0 + 4);
  if (make) e = __vek_WriteASCIITag(base, e, &data, 0x010F, exif->make);
  if (model) e = __vek_WriteASCIITag(base, e, &data, 0x0110, exif->model);
  if (orient) e = __vek_WriteSHORTTag(base, e, 0x0112, static_cast<uint16_t>(exif->orientation));
  if (xres)
    e = __vek_WriteRATIONALTag(base, e, &data, 0x011A, exif->xResolution.numerator, exif->xResolution.denominator);
  if (yres)
    e = __vek_WriteRATIONALTag(base, e, &data, 0x011B, exif->yResolution.numerator, exif->yResolution.denominator);
  if (unit) e = __vek_WriteSHORTTag(base, e, 0x0128, static_cast<uint16_t>(exif->resolutionUnit));
  if (dateTime) {
    // dateTimeOriginal serves only as a switch here: the text written is the current local time.
    char text[20];
    LocalDateTime(text);
    e = AsciiEntry(base, e, &data, 0x0132, text, 19);
  }
  if (ycc) e = __vek_WriteSHORTTag(base, e, 0x0213, static_cast<uint16_t>(exif->yCbCrPositioning));
  // All of IFD0's data has been placed by now, so the current offset is where the Exif IFD will
  // start. An entry with outside data added after this line would break the pointer.
  e = __vek_WriteLONGTag(base, e, 0x8769, data);
  uint8_t* gpsPointer = nullptr;
  if (gps != nullptr) {
    // The GPS IFD's place is not known until the Exif IFD is written, so the entry gets 0 now and
    // is patched later.
    gpsPointer = e;
    e = __vek_WriteLONGTag(base, e, 0x8825, 0);
  }
  // Zero means no further directory; a thumbnail replaces it with the offset of IFD1.
  __vek_WriteLONG_LE(next0, 0);

  // Exif IFD.
  {
    const bool exposure = RationalSet(exif->exposureTime), fnum = RationalSet(exif->fNumber);
    const bool iso = exif->isoSpeedRatings != 0, flash = exif->flash != 0;
    const bool focal = RationalSet(exif->focalLength);
    // The 1 stands for the white balance, written even when it is 0.
    const int n = 1 + exposure + fnum + iso + flash + focal;
    uint8_t* ifd = base + data;
    __vek_WriteSHORT_LE(ifd, static_cast<uint16_t>(n));
    e = ifd + 2;
    __vek_WriteLONG_LE(ifd + 2 + 12 * n, 0);
    // The offset has to pass the whole directory before any entry stores data, or that data would
    // overwrite later entries. Two entries take 2 + 24 + 4 = 30 bytes.
    data += static_cast<uint32_t>(2 + 12 * n + 4);
    if (exposure)
      e = __vek_WriteRATIONALTag(base, e, &data, 0x829A, exif->exposureTime.numerator, exif->exposureTime.denominator);
    if (fnum) e = __vek_WriteRATIONALTag(base, e, &data, 0x829D, exif->fNumber.numerator, exif->fNumber.denominator);
    if (iso) e = __vek_WriteSHORTTag(base, e, 0x8827, static_cast<uint16_t>(exif->isoSpeedRatings));
    if (flash) e = __vek_WriteSHORTTag(base, e, 0x9209, static_cast<uint16_t>(exif->flash));
    if (focal)
      e = __vek_WriteRATIONALTag(base, e, &data, 0x920A, exif->focalLength.numerator, exif->focalLength.denominator);
    e = __vek_WriteSHORTTag(base, e, 0xA403, static_cast<uint16_t>(exif->whiteBalance));
  }

  // GPS IFD.
  if (gps != nullptr) {
    // Fills in the value field, 8 bytes into the pointer entry reserved in IFD0.
    __vek_WriteLONG_LE(gpsPointer + 8, data);
    const bool latRef = gps->latitudeRef[0] == 'N' || gps->latitudeRef[0] == 'S';
    const bool lat = TripleSet(gps->latitude);
    const bool lonRef = gps->longitudeRef[0] == 'E' || gps->longitudeRef[0] == 'W';
    const bool lon = TripleSet(gps->longitude);
    // Zero is a meaningful reference (above sea level), so presence is judged by range: 0 and 1
    // are written, larger values left out.
    const bool altRef = gps->altitudeRef <= 1;
    const bool alt = RationalSet(gps->altitude);
    const bool stamp = TripleSet(gps->timeStamp);
    const bool method = gps->processingMethod != nullptr;
    const int n = latRef + lat + lonRef + lon + altRef + alt + stamp + method;
    uint8_t* ifd = base + data;
    __vek_WriteSHORT_LE(ifd, static_cast<uint16_t>(n));
    e = ifd + 2;
    __vek_WriteLONG_LE(ifd + 2 + 12 * n, 0);
    data += static_cast<uint32_t>(2 + 12 * n + 4);
    if (latRef) e = AsciiEntry(base, e, &data, 0x0001, gps->latitudeRef, RefLength(gps->latitudeRef));
    if (lat) e = GpsTriple(base, e, &data, 0x0002, gps->latitude);
    if (lonRef) e = AsciiEntry(base, e, &data, 0x0003, gps->longitudeRef, RefLength(gps->longitudeRef));
    if (lon) e = GpsTriple(base, e, &data, 0x0004, gps->longitude);
    if (altRef) e = __vek_WriteBYTESTag(base, e, &data, 0x0005, &gps->altitudeRef, 1);
    if (alt) e = __vek_WriteRATIONALTag(base, e, &data, 0x0006, gps->altitude.numerator, gps->altitude.denominator);
    if (stamp) e = GpsTriple(base, e, &data, 0x0007, gps->timeStamp);
    if (method) {
      const uint8_t* m = gps->processingMethod;
      // The terminator is counted as part of the value, which matches the extra byte in the bound.
      const int32_t length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(m)) + 1);
      e = __vek_WriteUNDEFINEDTag(base, e, &data, 0x001B, m, length);
    }
  }

  // IFD1.
  if (thumb) {
    const ExifThumbnail& t = exif->thumbnail;
    // Links IFD1 from the end of IFD0.
    __vek_WriteLONG_LE(next0, data);
    const bool w = t.width != 0, h = t.height != 0, comp = t.compression != 0;
    const bool xr = RationalSet(t.xResolution), yr = RationalSet(t.yResolution);
    const bool len = t.jpegLength != 0;
    const int n = 1 + w + h + comp + xr + yr + len;
    uint8_t* ifd = base + data;
    __vek_WriteSHORT_LE(ifd, static_cast<uint16_t>(n));
    e = ifd + 2;
    __vek_WriteLONG_LE(ifd + 2 + 12 * n, 0);
    data += static_cast<uint32_t>(2 + 12 * n + 4);
    if (w) e = __vek_WriteSHORTTag(base, e, 0x0100, static_cast<uint16_t>(t.width));
    if (h) e = __vek_WriteSHORTTag(base, e, 0x0101, static_cast<uint16_t>(t.height));
    if (comp) e = __vek_WriteSHORTTag(base, e, 0x0103, static_cast<uint16_t>(t.compression));
    if (xr) e = __vek_WriteRATIONALTag(base, e, &data, 0x011A, t.xResolution.numerator, t.xResolution.denominator);
    if (yr) e = __vek_WriteRATIONALTag(base, e, &data, 0x011B, t.yResolution.numerator, t.yResolution.denominator);
    // The thumbnail offset is the end of the body, so this must follow the two resolution entries,
    // which still move it. The JPEG bytes are not copied here; they have to be placed directly
    // behind the returned length.
    e = __vek_WriteLONGTag(base, e, 0x0201, data);
    if (len) e = __vek_WriteLONGTag(base, e, 0x0202, static_cast<uint32_t>(t.jpegLength));
  }
  (void)e;
  // The data offset began at the header, so its final value is the size of the whole body.
  return static_cast<int32_t>(data);
}

}  // extern "C"
