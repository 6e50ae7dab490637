// Malformed and hand-built Exif: the entry range rule, IFD walks at and past the end of the data,
// loops and huge counts, the APP1 search over built JPEG streams, TIFF-wrapped JPEG files, the light
// resolution scan, and a seeded mutation loop over real Exif blocks. Every buffer handed to the
// reader is an exact-size heap block, so a read past its end is a sanitizer report.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exif_test_support.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/exif.h"
#include "support/log_capture.h"
#include "support/paths.h"

namespace {

using exif_test::Bytes;
using exif_test::Join;
using exif_test::kEoi;
using exif_test::kSoi;
using exif_test::Segment;
using exif_test::TiffBuilder;

// An exact-size heap copy.
struct Exact {
  explicit Exact(const Bytes& b) : size(b.size()), data(new uint8_t[b.size() > 0 ? b.size() : 1]) {
    if (!b.empty()) memcpy(data.get(), b.data(), b.size());
  }
  size_t size;
  std::unique_ptr<uint8_t[]> data;
};

ExifInfo ZeroInfo() {
  ExifInfo e;
  memset(&e, 0, sizeof(e));
  return e;
}

void FreeOwned(ExifInfo* e) {
  LUMVOKESP_OsFree(e->exifVersion);
  LUMVOKESP_OsFree(e->dateTimeOriginal);
  LUMVOKESP_OsFree(e->dateTimeDigitized);
}

// ---- KESPJ_ReadExifField ----

struct FieldCase {
  const char* name;
  uint16_t type;
  uint32_t count;
  int64_t valueFromEnd;  // value field = data length + this (when `offsetValue`), else taken as is
  bool offsetValue;
  uint32_t value;
  int expected;
};

TEST(ExifField, RangeRuleAtAndPastTheEnd) {
  const FieldCase cases[] = {
      {"rational ending exactly at the end", 5, 1, -8, true, 0, 1},
      {"rational one byte past the end", 5, 1, -7, true, 0, 0},
      {"ascii of 5 ending at the end", 2, 5, -5, true, 0, 1},
      {"ascii of 5 one past", 2, 5, -4, true, 0, 0},
      {"three shorts at the end", 3, 3, -6, true, 0, 1},
      {"three shorts one past", 3, 3, -5, true, 0, 0},
      {"two longs at the end", 4, 2, -8, true, 0, 1},
      {"double past the end", 12, 1, -4, true, 0, 0},
      {"short count 1 held in the entry", 3, 1, 0, false, 0xBEEF, 1},
      {"short count 2 refused", 3, 2, 0, false, 0, 0},
      {"long count 1 held in the entry", 4, 1, 0, false, 0xFFFFFFFF, 1},
      {"huge rational count (size beyond 32 bits)", 5, 0xFFFFFFFF, 0, false, 0, 0},
      {"offset plus size wrapping 32 bits", 4, 0x20000000, 0, false, 0x80000000, 0},
      {"offset beyond the data", 7, 8, 0, false, 0xFFFFFFF0, 0},
      {"type 0 unknown", 0, 1, 0, false, 0, 0},
      {"type 13 unknown", 13, 1, 0, false, 0, 0},
  };
  for (bool le : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (le ? " II" : " MM"));
      const size_t length = 64;
      const uint32_t value = c.offsetValue ? static_cast<uint32_t>(length + c.valueFromEnd) : c.value;
      TiffBuilder t(le);
      t.Header(8).Entry(0x1234, c.type, c.count, value);
      t.Pad(length - t.size(), 0xAB);
      Exact data(t.bytes());
      ExifField f;
      memset(&f, 0, sizeof(f));
      EXPECT_EQ(KESPJ_ReadExifField(data.data.get(), 8, length, le, &f), c.expected);
      if (c.expected == 1) {
        EXPECT_EQ(f.tag, 0x1234);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.count, c.count);
        EXPECT_EQ(f.value, c.type == 3 && c.count == 1 ? 0xBEEFu : value);
      }
    }
  }
}

TEST(ExifField, SmallBytesPointAtTheValueFieldAndTheEntryMustFit) {
  TiffBuilder t(true);
  t.Header(8).Entry(0x9000, 7, 4, 0x30323230);  // "0220" in the value field
  Exact data(t.bytes());
  ExifField f;
  ASSERT_EQ(KESPJ_ReadExifField(data.data.get(), 8, data.size, 1, &f), 1);
  EXPECT_EQ(f.value, 16u);
  EXPECT_EQ(f.size, 4u);
  // The entry itself reaching past the data is refused before a byte of it is read.
  EXPECT_EQ(KESPJ_ReadExifField(data.data.get(), 9, data.size, 1, &f), 0);
  EXPECT_EQ(KESPJ_ReadExifField(data.data.get(), 0xFFFFFFF8u, data.size, 1, &f), 0);
}

// ---- IFD0 and the TIFF header ----

TEST(ExifIfd0, OrientationRulesAndBounds) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    // A LONG orientation and a SHORT pair are passed over; the last SHORT of count 1 wins.
    TiffBuilder t(le);
    t.Header(8).U16(4);
    t.Entry(0x0112, 4, 1, 3).Entry(0x0112, 3, 1, 6).Entry(0x0112, 3, 2, 5).Entry(0x0112, 3, 1, 8).U32(0);
    Exact data(t.bytes());
    ExifInfo e = ZeroInfo();
    EXPECT_EQ(KESPJ_Read0thIFDInfo(data.data.get(), 8, data.size, le, &e), 0u);
    EXPECT_EQ(e.orientation, 8);
    EXPECT_EQ(e.littleEndian, le ? 1 : 0);

    // Entries ending exactly at the end are walked; the missing next offset gives 0.
    TiffBuilder cut(le);
    cut.Header(8).U16(1).Entry(0x0112, 3, 1, 6);
    Exact cutData(cut.bytes());
    e = ZeroInfo();
    EXPECT_EQ(KESPJ_Read0thIFDInfo(cutData.data.get(), 8, cutData.size, le, &e), 0u);
    EXPECT_EQ(e.orientation, 6);
    // One byte less and the IFD does not fit: nothing is read.
    e = ZeroInfo();
    EXPECT_EQ(KESPJ_Read0thIFDInfo(cutData.data.get(), 8, cutData.size - 1, le, &e), 0u);
    EXPECT_EQ(e.orientation, 0);

    // A huge entry count, a count at the last byte, an offset near 2^32.
    TiffBuilder huge(le);
    huge.Header(8).U16(0xFFFF).Entry(0x0112, 3, 1, 6).U32(0);
    Exact hugeData(huge.bytes());
    e = ZeroInfo();
    EXPECT_EQ(KESPJ_Read0thIFDInfo(hugeData.data.get(), 8, hugeData.size, le, &e), 0u);
    EXPECT_EQ(e.orientation, 0);
    EXPECT_EQ(KESPJ_Read0thIFDInfo(hugeData.data.get(), hugeData.size - 1, hugeData.size, le, &e), 0u);
    EXPECT_EQ(KESPJ_Read0thIFDInfo(hugeData.data.get(), 0xFFFFFFFFu, hugeData.size, le, &e), 0u);
  }
}

TEST(ExifHeader, ValidHeaderGivesARecordWhateverTheIfdsHold) {
  struct Case {
    const char* name;
    Bytes tiff;
    int expected;
    int orientation;
  };
  auto build = [](bool le, uint32_t ifd0, uint16_t n, uint32_t next, int extraPad) {
    TiffBuilder t(le);
    t.Header(ifd0);
    if (ifd0 > 8) t.Pad(ifd0 - 8);
    t.U16(n);
    for (int i = 0; i < n && i < 2; ++i) t.Entry(i == 0 ? 0x0112 : 0x0100, 3, 1, i == 0 ? 3 : 640);
    t.U32(next);
    t.Pad(static_cast<size_t>(extraPad), 0xFF);
    return t.bytes();
  };
  Bytes ii = build(true, 8, 1, 0, 0);
  Bytes badOrder = ii;
  badOrder[0] = 'M';  // "MI"
  Bytes not42 = ii;
  not42[2] = 43;
  Bytes mmAtEnd = build(false, 8, 1, 0, 0);
  mmAtEnd[7] = static_cast<uint8_t>(mmAtEnd.size());  // IFD0 offset == data length
  const std::vector<Case> cases = {
      {"no IFD1", ii, 1, 3},
      {"big-endian, no IFD1", build(false, 8, 1, 0, 0), 1, 3},
      {"IFD1 loops back to IFD0", build(true, 8, 2, 8, 0), 1, 3},
      {"IFD1 past the end", build(true, 8, 1, 0x7FFFFFF0, 0), 1, 3},
      {"IFD1 count past the end", build(true, 8, 1, 26, 2), 1, 3},
      {"IFD0 entries past the end", build(true, 8, 200, 0, 0), 1, 0},
      {"header of 7 bytes", Bytes(ii.begin(), ii.begin() + 7), 0, 0},
      {"mixed byte order mark", badOrder, 0, 0},
      {"not 42", not42, 0, 0},
      {"MM with IFD0 offset equal to the length", mmAtEnd, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exact data(c.tiff);
    ExifInfo e = ZeroInfo();
    EXPECT_EQ(KESPJ_ReadExifInfo(data.data.get(), 0, static_cast<uint32_t>(data.size), &e), c.expected);
    EXPECT_EQ(e.orientation, c.orientation);
    EXPECT_EQ(e.thumbnail.present, 0);
  }
}

// ---- Exif sub-IFD ----

TEST(ExifSubIfd, StoredByTagTypeAndCount) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    const uint32_t entries = 9;
    const uint32_t data0 = 8 + 2 + 12 * entries + 4;
    TiffBuilder t(le);
    t.Header(8).U16(entries);
    t.Entry(0x8827, 3, 3, data0);            // ISO, three ratings: the first counts
    t.Entry(0x9003, 2, 20, data0 + 6);       // DateTimeOriginal
    t.Entry(0x9003, 2, 20, data0 + 26);      // a second one replaces the first
    t.Entry(0x9004, 2, 19, data0 + 6);       // wrong count: passed over
    t.Entry(0x829A, 5, 1, data0 + 46);       // ExposureTime
    t.Entry(0x9204, 10, 1, data0 + 54);      // ExposureBias -1/3
    t.Entry(0x9000, 7, 4, 0);                // ExifVersion in the value field
    t.Entry(0xA002, 4, 1, 4000);             // LONG pixel dimension
    t.Entry(0x920A, 5, 1, data0 + 59);       // FocalLength reaching one byte past the end
    t.U32(0x1234);
    t.U16(400).U16(800).U16(1600);
    t.Raw("2001:02:03 04:05:06").Pad(1);
    t.Raw("2011:12:13 14:15:16").Pad(1);
    t.U32(1).U32(250);
    t.U32(static_cast<uint32_t>(-1)).U32(3);
    t.Pad(59 + 8 - 62 - 1);  // the focal length's 8 bytes end one past the data
    ASSERT_EQ(t.size(), data0 + 66u);
    Exact data(t.bytes());
    ExifInfo e = ZeroInfo();
    EXPECT_EQ(KESPJ_ReadExifIFDInfo(data.data.get(), 8, data.size, le, &e), 0x1234u);
    EXPECT_EQ(e.isoSpeedRatings, 400);
    ASSERT_NE(e.dateTimeOriginal, nullptr);
    EXPECT_STREQ(e.dateTimeOriginal, "2011:12:13 14:15:16");
    EXPECT_EQ(e.dateTimeDigitized, nullptr);
    EXPECT_EQ(e.exposureTime.numerator, 1u);
    EXPECT_EQ(e.exposureTime.denominator, 250u);
    EXPECT_EQ(e.exposureBiasValue.numerator, -1);
    EXPECT_EQ(e.exposureBiasValue.denominator, 3);
    ASSERT_NE(e.exifVersion, nullptr);
    EXPECT_EQ(e.pixelXDimension, 4000);
    EXPECT_EQ(e.focalLength.denominator, 0u);
    FreeOwned(&e);
  }
}

TEST(ExifSubIfd, IsoCountsOneTwoAndZero) {
  struct Case {
    uint32_t count;
    int expected;
  } cases[] = {{1, 320}, {2, 0}, {0, 0}};
  for (const auto& c : cases) {
    TiffBuilder t(true);
    t.Header(8).U16(1).Entry(0x8827, 3, c.count, c.count == 1 ? 320 : 26).U32(0).U16(320).U16(640);
    Exact data(t.bytes());
    ExifInfo e = ZeroInfo();
    KESPJ_ReadExifIFDInfo(data.data.get(), 8, data.size, 1, &e);
    EXPECT_EQ(e.isoSpeedRatings, c.expected) << "count " << c.count;
  }
}

// ---- GPS IFD ----

TEST(ExifGps, ValuesCopiesAndBounds) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    const uint32_t entries = 8;
    const uint32_t d = 8 + 2 + 12 * entries + 4;
    TiffBuilder t(le);
    t.Header(8).U16(entries);
    t.U16(0).U16(1).U32(4).Raw(std::string("\x02\x03\x00\x00", 4));  // version 2.3.0.0
    t.U16(1).U16(2).U32(2).Raw(std::string("S\0\0\0", 4));
    t.Entry(2, 5, 3, d);
    t.Entry(18, 2, 4, 0);                       // map datum held in the entry
    t.Entry(18, 2, 7, d + 24);                  // replaced by this one
    t.Entry(27, 7, 5, d + 31);
    t.Entry(29, 2, 11, d + 36);
    t.Entry(4, 5, 3, 0xFFFFFFF0);               // longitude past the end: passed over
    t.U32(0);
    t.U32(10).U32(1).U32(30).U32(1).U32(45).U32(2);
    t.Raw("WGS-84").Pad(1);
    t.Raw("ASCII");
    t.Raw("2020:01:02X");
    Exact data(t.bytes());
    GpsInfo g;
    memset(&g, 0, sizeof(g));
    EXPECT_EQ(KESPJ_ReadGpsIFDInfo(data.data.get(), 8, data.size, le, &g), 0u);
    EXPECT_EQ(g.versionId[0], 2);
    EXPECT_EQ(g.versionId[1], 3);
    EXPECT_STREQ(g.latitudeRef, "S");
    EXPECT_EQ(g.latitude[2].numerator, 45u);
    EXPECT_EQ(g.latitude[2].denominator, 2u);
    ASSERT_NE(g.mapDatum, nullptr);
    EXPECT_STREQ(g.mapDatum, "WGS-84");
    ASSERT_NE(g.processingMethod, nullptr);
    // The field holds no zero of its own; the copy ends with one, so it can be read as text (the Exif
    // writer does) without reading past it.
    EXPECT_STREQ(reinterpret_cast<const char*>(g.processingMethod), "ASCII");
    EXPECT_STREQ(g.dateStamp, "2020:01:02");
    EXPECT_EQ(g.longitude[0].denominator, 0u);
    // Owned copies go with the record.
    ExifInfo* e = static_cast<ExifInfo*>(LUMVOKESP_OsMalloc(sizeof(ExifInfo)));
    memset(e, 0, sizeof(*e));
    e->gps = static_cast<GpsInfo*>(LUMVOKESP_OsMalloc(sizeof(GpsInfo)));
    *e->gps = g;
    EXPECT_EQ(KESPJ_DestroyExifInfo(e), 1);

    // Count and entries past the end.
    GpsInfo none;
    memset(&none, 0, sizeof(none));
    EXPECT_EQ(KESPJ_ReadGpsIFDInfo(data.data.get(), static_cast<uint32_t>(data.size - 1), data.size, le, &none), 0u);
    EXPECT_EQ(KESPJ_ReadGpsIFDInfo(data.data.get(), 8, 8 + 2 + 12 * entries - 1, le, &none), 0u);
    EXPECT_EQ(none.mapDatum, nullptr);
    EXPECT_EQ(none.versionId[0], 0);
  }
}

TEST(ExifRecord, DestroyNullAndCallerBufferChecks) {
  EXPECT_EQ(KESPJ_DestroyExifInfo(nullptr), 0);
  TiffBuilder t(true);
  t.Header(8).U16(1).Entry(0x0112, 3, 1, 5).U32(0);
  const Bytes segment = Segment(0xE1, exif_test::ExifPayload(t.bytes()));
  {
    Exact data(segment);
    ExifInfo* e = KESPJ_CreatExifInfoUseExifBuffer(data.data.get(), static_cast<int32_t>(data.size));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->orientation, 5);
    EXPECT_EQ(e->littleEndian, 1);
    KESPJ_DestroyExifInfo(e);
  }
  Exact shortBy1(Bytes(segment.begin(), segment.end() - 1));
  EXPECT_EQ(KESPJ_CreatExifInfoUseExifBuffer(shortBy1.data.get(), static_cast<int32_t>(shortBy1.size)), nullptr);
  Bytes notExif = segment;
  notExif[7] = 'F';
  Exact notExifData(notExif);
  EXPECT_EQ(KESPJ_CreatExifInfoUseExifBuffer(notExifData.data.get(), static_cast<int32_t>(notExif.size())), nullptr);
  Bytes tiny = {0xFF, 0xE1, 0x00, 0x07, 'E', 'x', 'i', 'f', 0};
  Exact tinyData(tiny);
  EXPECT_EQ(KESPJ_CreatExifInfoUseExifBuffer(tinyData.data.get(), static_cast<int32_t>(tiny.size())), nullptr);
  EXPECT_EQ(KESPJ_CreatExifInfoUseExifBuffer(nullptr, 100), nullptr);
  Bytes badTiff = segment;
  badTiff[10] = 'X';
  Exact badTiffData(badTiff);
  EXPECT_EQ(KESPJ_CreatExifInfoUseExifBuffer(badTiffData.data.get(), static_cast<int32_t>(badTiff.size())), nullptr);
}

// ---- The APP1 search ----

Bytes ExifSegment(int orientation, bool le = true) {
  TiffBuilder t(le);
  t.Header(8).U16(1).Entry(0x0112, 3, 1, static_cast<uint32_t>(orientation)).U32(0);
  return Segment(0xE1, exif_test::ExifPayload(t.bytes()));
}

Bytes Xmp() {
  std::string text = "http://ns.adobe.com/xap/1.0/";
  Bytes p(text.begin(), text.end());
  p.push_back(0);
  p.insert(p.end(), 300, 'x');
  return Segment(0xE1, p);
}

// A scan header and entropy-coded bytes with stuffing and a restart marker.
Bytes Scan() {
  Bytes sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  Bytes data = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0x00};
  return Join({sos, data});
}

// Orientation read through a memory DecInfo (-1 for no record), with the window size given.
int OrientationOf(const Bytes& file, int32_t chunk = 16384, int32_t jpegStart = 0) {
  Exact data(file);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data.data.get(), static_cast<uint32_t>(data.size), 7, 0);
  if (dec == nullptr) return -2;
  dec->inputIO->chunkSize = chunk;
  dec->jpegStart = jpegStart;
  ExifInfo* e = KESPJ_CreatExifInfo(dec);
  const int result = e == nullptr ? -1 : e->orientation;
  KESPJ_DestroyExifInfo(e);
  LUMVOKESP_DestroyDecInfo(dec);
  return result;
}

TEST(ExifSearch, BuiltStreams) {
  const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  const Bytes dqt = Segment(0xDB, Bytes(65, 1));
  const Bytes shortApp1 = {0xFF, 0xE1, 0x00, 0x04, 0xAA, 0xBB};
  struct Case {
    const char* name;
    Bytes file;
    int expected;
  };
  const Bytes exact = Join({kSoi, ExifSegment(3)});  // payload ends with the input
  const std::vector<Case> cases = {
      {"exif right after SOI", Join({kSoi, ExifSegment(6), kEoi}), 6},
      {"XMP APP1 first, Exif second", Join({kSoi, app0, Xmp(), ExifSegment(8), dqt, Scan(), kEoi}), 8},
      {"a short APP1 is passed", Join({kSoi, shortApp1, ExifSegment(5), kEoi}), 5},
      {"Exif after the scan and EOI of a first image",
       Join({kSoi, app0, dqt, Scan(), kEoi, kSoi, ExifSegment(7), kEoi}), 7},
      {"fill bytes before a marker", Join({kSoi, Bytes{0xFF, 0xFF, 0xFF}, ExifSegment(2), kEoi}), 2},
      {"no Exif: scanned to the end", Join({kSoi, app0, Xmp(), dqt, Scan(), kEoi}), -1},
      {"payload reaching exactly to the end", exact, -1},
      {"the same with one byte more", Join({exact, Bytes{0}}), 3},
      {"APP1 length 1", Join({kSoi, Bytes{0xFF, 0xE1, 0x00, 0x01}, ExifSegment(6), kEoi}), -1},
      {"APP1 longer than the input", Join({kSoi, Bytes{0xFF, 0xE1, 0x7F, 0xFF, 'E', 'x', 'i', 'f', 0, 0}, kEoi}), -1},
      {"segment length 0", Join({kSoi, Bytes{0xFF, 0xDB, 0x00, 0x00}, ExifSegment(6), kEoi}), -1},
      {"DQT longer than the input", Join({kSoi, Bytes{0xFF, 0xDB, 0x40, 0x00, 1, 2, 3}}), -1},
      {"no SOI", Join({Bytes{0xFF, 0xD9}, ExifSegment(6)}), -1},
      {"a single byte", Bytes{0xFF}, -1},
      {"big-endian Exif", Join({kSoi, ExifSegment(4, false), kEoi}), 4},
  };
  for (const auto& c : cases) {
    for (int32_t chunk : {16384, 16}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      EXPECT_EQ(OrientationOf(c.file, chunk), c.expected);
    }
  }
}

TEST(ExifSearch, JpegStartOffsetsAreInputPositions) {
  Bytes junk(700, 0x5A);
  const Bytes jpeg = Join({kSoi, Xmp(), ExifSegment(6), kEoi});
  EXPECT_EQ(OrientationOf(Join({junk, jpeg}), 16384, 700), 6);
  EXPECT_EQ(OrientationOf(Join({junk, jpeg}), 64, 700), 6);
  // The payload test counts from the input's end, not from the start offset.
  EXPECT_EQ(OrientationOf(Join({junk, kSoi, ExifSegment(3)}), 16384, 700), -1);
  EXPECT_EQ(OrientationOf(Join({junk, jpeg}), 16384, 0), -1);
  EXPECT_EQ(OrientationOf(jpeg, 16384, -4), -1);
  EXPECT_EQ(KESPJ_CreatExifInfo(nullptr), nullptr);
}

TEST(ExifSearch, PayloadLogWordingOfBothSearches) {
  Exact data(Join({kSoi, Bytes{0xFF, 0xE1, 0x7F, 0xFF, 'E', 'x', 'i', 'f', 0, 0}, kEoi}));
  for (bool tiffSearch : {false, true}) {
    InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, data.data.get(), static_cast<uint32_t>(data.size));
    ASSERT_NE(io, nullptr);
    StreamBuffer sb;
    memset(&sb, 0, sizeof(sb));
    sb.input = io;
    sb.streamLength = static_cast<uint32_t>(io->size);
    sb.window = KESPJ_AllocateStreamBuffer(io);
    ExifInfo e = ZeroInfo();
    orvane_test::LogCapture log;
    EXPECT_EQ(tiffSearch ? KESPJ_GetTiffInfo(&sb, &e) : KESPJ_GetExifInfo(&sb, &e), 0);
    EXPECT_TRUE(log.Contains("LJPEG", tiffSearch ? ", length : 32767,. diff : " : ", length : 32767, diff : "));
    LUMVOKESP_Close_IO(io);
  }
}

// ---- TIFF-wrapped JPEG ----

struct Wrapped {
  Bytes file;
  uint32_t jpegAt;
};

// A TIFF file: header, IFD0 (entries given), then an embedded JPEG carrying Exif orientation 6.
Wrapped WrappedFile(bool le, const std::vector<std::array<uint32_t, 4>>& entries, size_t gap = 0) {
  TiffBuilder t(le);
  t.Header(8).U16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) t.Entry(static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]), e[2], e[3]);
  t.U32(0);
  t.Pad(gap);
  Wrapped w{t.bytes(), static_cast<uint32_t>(t.size())};
  const Bytes jpeg = Join({kSoi, ExifSegment(6), kEoi});
  w.file.insert(w.file.end(), jpeg.begin(), jpeg.end());
  return w;
}

// Runs KESPJ_ReadTiffInfo over a memory input whose first window holds `chunk` bytes.
int ReadWrapped(const Bytes& file, int32_t* jpegStart, int32_t chunk = 16384, int* orientation = nullptr) {
  Exact data(file);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data.data.get(), static_cast<uint32_t>(data.size), 7, 0);
  dec->inputIO->chunkSize = chunk;
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = dec->inputIO;
  sb.streamLength = static_cast<uint32_t>(data.size);
  sb.window = KESPJ_AllocateStreamBuffer(dec->inputIO);
  KESPJ_CheckBuffer(&sb, 1);
  const int64_t before = dec->inputIO->position;
  const int result = KESPJ_ReadTiffInfo(dec, &sb, 0, static_cast<uint32_t>(data.size), 0);
  EXPECT_EQ(dec->inputIO->position, before);  // put back where the window was read up to
  *jpegStart = dec->jpegStart;
  if (orientation != nullptr) {
    ExifInfo* e = KESPJ_CreatExifInfo(dec);
    *orientation = e == nullptr ? -1 : e->orientation;
    KESPJ_DestroyExifInfo(e);
  }
  LUMVOKESP_DestroyDecInfo(dec);
  return result;
}

TEST(ExifTiffWrapped, JpegStartFromIfd0AndSubIfds) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    // IFD0 at 8 with 2 entries ends at 8 + 2 + 24 + 4 = 38.
    const Wrapped direct = WrappedFile(le, {{256, 3, 1, 64}, {513, 4, 1, 38}});
    int32_t start = -1;
    int orientation = 0;
    EXPECT_EQ(ReadWrapped(direct.file, &start, 16384, &orientation), 1);
    EXPECT_EQ(start, 38);
    EXPECT_EQ(orientation, 6);  // the Exif reader then starts at the embedded JPEG
    // The same with the IFD beyond a tiny first window: read from the input.
    EXPECT_EQ(ReadWrapped(direct.file, &start, 4 + 8), 1);
    EXPECT_EQ(start, 38);

    // Tag 330 with one sub-IFD (its offset in the value) holding tag 513; the sub-IFD sits in the gap.
    // IFD0 with 1 entry ends at 8 + 2 + 12 + 4 = 26; sub-IFD at 26: 2 + 12 + 4 = 18 bytes; JPEG at 44.
    TiffBuilder sub(le);
    sub.U16(1).Entry(513, 4, 1, 44).U32(0);
    Wrapped one = WrappedFile(le, {{330, 4, 1, 26}}, sub.size());
    std::copy(sub.bytes().begin(), sub.bytes().end(), one.file.begin() + 26);
    EXPECT_EQ(ReadWrapped(one.file, &start, 16384, &orientation), 1);
    EXPECT_EQ(start, 44);
    EXPECT_EQ(orientation, 6);

    // Two sub-IFDs: the value is the offset of their offsets (the first one counts).
    TiffBuilder arr(le);
    arr.U32(34).U32(0).U16(1).Entry(513, 4, 1, 52).U32(0);  // at 26: offsets, at 34: the sub-IFD
    Wrapped two = WrappedFile(le, {{330, 4, 2, 26}}, arr.size());
    std::copy(arr.bytes().begin(), arr.bytes().end(), two.file.begin() + 26);
    EXPECT_EQ(ReadWrapped(two.file, &start), 1);
    EXPECT_EQ(start, 52);
  }
}

TEST(ExifTiffWrapped, LoopsBadOffsetsAndShortWindowsFail) {
  int32_t start = -1;
  // A sub-IFD that names itself: the walk ends at the depth limit.
  TiffBuilder self(true);
  self.U16(1).Entry(330, 4, 1, 26).U32(0);
  Wrapped loop = WrappedFile(true, {{330, 4, 1, 26}}, self.size());
  std::copy(self.bytes().begin(), self.bytes().end(), loop.file.begin() + 26);
  EXPECT_EQ(ReadWrapped(loop.file, &start), 1);
  EXPECT_EQ(start, 0);

  // A JPEG start past the data, or at its very end, is not taken.
  Wrapped past = WrappedFile(true, {{513, 4, 1, 0x7FFFFFF0}});
  EXPECT_EQ(ReadWrapped(past.file, &start), 1);
  EXPECT_EQ(start, 0);
  Wrapped atEnd = WrappedFile(true, {{513, 4, 1, 0}});
  atEnd = WrappedFile(true, {{513, 4, 1, static_cast<uint32_t>(atEnd.file.size())}});
  EXPECT_EQ(ReadWrapped(atEnd.file, &start), 1);
  EXPECT_EQ(start, 0);

  // IFD0 that cannot be walked is a failure, not a success.
  Wrapped huge = WrappedFile(true, {{513, 4, 1, 26}});
  huge.file[8] = 0xFF;
  huge.file[9] = 0xFF;
  EXPECT_EQ(ReadWrapped(huge.file, &start), 0);
  // Sub-IFD past the end: the walk fails.
  Wrapped badSub = WrappedFile(true, {{330, 4, 1, 0x7FFFFF00}});
  EXPECT_EQ(ReadWrapped(badSub.file, &start), 0);
  // Not TIFF.
  Bytes notTiff = loop.file;
  notTiff[2] = 0;
  EXPECT_EQ(ReadWrapped(notTiff, &start), 0);

  // Fewer than 8 header bytes in the window: 0 (a failure).
  Exact data(loop.file);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data.data.get(), static_cast<uint32_t>(data.size), 7, 0);
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = dec->inputIO;
  sb.window = data.data.get();
  sb.bytesLeft = 4;
  dec->inputIO->position = 4;
  EXPECT_EQ(KESPJ_ReadTiffInfo(dec, &sb, 0, static_cast<uint32_t>(data.size), 0), 0);
  EXPECT_EQ(KESPJ_ReadTiffInfo(dec, &sb, 0, 7, 0), 0);
  EXPECT_EQ(KESPJ_ReadTiffInfo(nullptr, &sb, 0, 100, 0), 0);
  EXPECT_EQ(KESPJ_ReadTiffIFDInfo(dec, &sb, 0xFFFFFFFEu, static_cast<uint32_t>(data.size), 1, 0), 0u);
  LUMVOKESP_DestroyDecInfo(dec);
}

// ---- Light resolution scan ----

TEST(ExifResolution, BuiltHeaders) {
  auto sof = [](uint8_t marker, uint8_t precision, int h, int w) {
    return Segment(marker, {precision, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(w), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  };
  const Bytes sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  struct Case {
    const char* name;
    Bytes file;
    int status, width, height;
  } cases[] = {
      {"SOF0", Join({kSoi, Xmp(), sof(0xC0, 8, 480, 640), sos}), 200, 640, 480},
      {"SOF2, fill bytes", Join({kSoi, Bytes{0xFF, 0xFF}, sof(0xC2, 8, 30000, 1), sos}), 200, 1, 30000},
      {"a later frame overrides", Join({kSoi, sof(0xC0, 8, 2, 3), sof(0xC2, 8, 4, 5), sos}), 200, 5, 4},
      {"SOF1 leaves the size untouched", Join({kSoi, sof(0xC1, 8, 2, 3), sos}), 200, -7, -7},
      {"precision 12", Join({kSoi, sof(0xC0, 12, 2, 3), sos}), 201, -7, -7},
      {"no SOS", Join({kSoi, sof(0xC0, 8, 2, 3)}), 201, 3, 2},
      {"frame header cut", Join({kSoi, Bytes{0xFF, 0xC0, 0x00, 0x11, 8, 0}}), 201, -7, -7},
      {"segment length 1", Join({kSoi, Bytes{0xFF, 0xDB, 0x00, 0x01}, sos}), 201, -7, -7},
      {"not SOI", Join({Bytes{0xFF, 0xD9}, sos}), 201, -7, -7},
      {"one byte", Bytes{0xFF}, 201, -7, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exact data(c.file);
    int width = -7, height = -7;
    EXPECT_EQ(KESPJ_GetJPEGResolution(data.data.get(), static_cast<int32_t>(data.size), &width, &height), c.status);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  int w, h;
  EXPECT_EQ(KESPJ_GetJPEGResolution(nullptr, 10, &w, &h), 201);
}

TEST(ExifResolution, TwelveBitReferenceFileIsRefusedOrUntouched) {
  // monkey12.jpg is a 12-bit SOF1 file: SOF1 is not measured, so the size stays as it was.
  Bytes file = exif_test::ReadFile(orvane_test::TestDataPath("jpeg/reference/monkey12.jpg"));
  ASSERT_FALSE(file.empty());
  Exact data(file);
  int w = -7, h = -7;
  EXPECT_EQ(KESPJ_GetJPEGResolution(data.data.get(), static_cast<int32_t>(data.size), &w, &h), 200);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -7);
}

// ---- Seeded mutations of real Exif blocks ----

TEST(ExifMutation, SeededMutationsOfCameraExifStayInBounds) {
  std::vector<Bytes> segments;
  for (const char* name : {"camera/Canon_40D.jpg", "camera/DSCN0010.jpg", "camera/kodak-dc240.jpg",
                           "orientation/landscape_6.jpg"}) {
    const Bytes tiff = exif_test::ExifTiffBlock(exif_test::ReadFile(orvane_test::TestDataPath(std::string("jpeg/") + name)));
    ASSERT_FALSE(tiff.empty()) << name;
    segments.push_back(Segment(0xE1, exif_test::ExifPayload(tiff)));
  }
  std::mt19937 rng(20211214);
  int parsed = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    Bytes seg = segments[iteration % segments.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      // Mostly the header and the first IFDs, where offsets and counts live.
      const size_t span = rng() % 4 == 0 ? seg.size() : std::min<size_t>(seg.size(), 400);
      const size_t at = 10 + rng() % (span - 10);
      switch (rng() % 4) {
        case 0: seg[at] = static_cast<uint8_t>(rng()); break;
        case 1: seg[at] = 0xFF; break;
        case 2: seg[at] = 0x00; break;
        default: seg[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      }
    }
    if (rng() % 5 == 0) {
      seg.resize(10 + rng() % (seg.size() - 10));
      if (rng() % 2 == 0) {  // a segment length that agrees with the cut
        seg[2] = static_cast<uint8_t>((seg.size() - 2) >> 8);
        seg[3] = static_cast<uint8_t>(seg.size() - 2);
      }
    }
    // The caller-buffer entry and the sub-IFD readers at whatever offsets IFD0 now names.
    {
      Exact data(seg);
      ExifInfo* e = KESPJ_CreatExifInfoUseExifBuffer(data.data.get(), static_cast<int32_t>(data.size));
      parsed += e != nullptr ? 1 : 0;
      KESPJ_DestroyExifInfo(e);
    }
    const Bytes tiff(seg.begin() + 10, seg.end());
    Exact data(tiff);
    const int le = tiff.size() > 0 && tiff[0] == 'I' ? 1 : 0;
    ExifInfo e = ZeroInfo();
    const uint32_t length = static_cast<uint32_t>(data.size);
    const uint32_t exifAt = exif_test::Ifd0Pointer(tiff, 0x8769);
    const uint32_t gpsAt = exif_test::Ifd0Pointer(tiff, 0x8825);
    KESPJ_ReadExifIFDInfo(data.data.get(), exifAt, length, le, &e);
    KESPJ_ReadExifIFDInfo(data.data.get(), static_cast<uint32_t>(rng()) % (length + 16), length, le, &e);
    FreeOwned(&e);
    GpsInfo g;
    memset(&g, 0, sizeof(g));
    KESPJ_ReadGpsIFDInfo(data.data.get(), gpsAt, length, le, &g);
    LUMVOKESP_OsFree(g.mapDatum);
    LUMVOKESP_OsFree(g.processingMethod);
    // The stream search over the mutated segment in a JPEG, and the TIFF-wrapped reader over the TIFF.
    if (iteration % 4 == 0) {
      Bytes file = Join({kSoi, seg, kEoi});
      OrientationOf(file, iteration % 8 == 0 ? 16384 : 32);
      int32_t start;
      if (tiff.size() > 0) ReadWrapped(tiff, &start, iteration % 8 == 0 ? 16384 : 64);
    }
  }
  // The loop reached the readers with valid headers, not only the first checks.
  EXPECT_GT(parsed, 300);
}

}  // namespace
