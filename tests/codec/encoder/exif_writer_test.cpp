// The Exif writer: the TIFF body byte for byte where its layout is fixed, the segment in encoded files,
// and round trips through our Exif readers and through exiftool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/codec/exif.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Fills Exif records, has them written, and takes the result apart again by offset. The body tests
// call __vek_CreateExif or the single entry writers directly and look at the bare TIFF body; the
// segment tests encode a small picture and cut its APP1 segment out. Entry finds a tag in an IFD,
// and R16 and R32 read the little-endian fields, so each check follows the same offsets as a real
// reader. FullRecord supplies a record with many fields set, which then goes through the project's
// own readers and through exiftool.
uint16_t R16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24 would
// overflow an int.
uint32_t R32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Sets the thumbnail bytes of a record (a pointer in the IFD1 block's reserved words 4 and 5).
void SetThumbnailData(ExifInfo* exif, const uint8_t* data) {
  // Copies the pointer itself, not the bytes behind it, so the thumbnail has to stay alive until
  // the record has been written. memcpy avoids accessing the reserved words as a pointer type.
  std::memcpy(&exif->thumbnail.reserved1[4], &data, sizeof(data));
}

// With every field zero the writer emits only the Exif pointer and WhiteBalance, which makes this
// the base for tests that add one thing at a time.
ExifInfo Empty() {
  ExifInfo e;
  std::memset(&e, 0, sizeof(e));
  return e;
}

// The IFD entry with `tag` in the IFD at `ifd` of a body, or null.
const uint8_t* Entry(const std::vector<uint8_t>& body, uint32_t ifd, uint16_t tag) {
  const uint16_t n = R16(&body[ifd]);
  for (uint16_t i = 0; i < n; ++i) {
    // An IFD is a 2-byte count followed by 12-byte entries, so the second entry of the IFD at 8 is
    // at 8 + 2 + 12 = 22. The result points into body and is valid as long as body is.
    const uint8_t* e = &body[ifd + 2 + 12 * i];
    if (R16(e) == tag) return e;
  }
  return nullptr;
}

// The buffer is filled with 0xAA beforehand, so a byte the writer skips does not pass for a
// written zero. __vek_CreateExif is given no size; 4096 bytes must therefore be enough for the
// record.
std::vector<uint8_t> Body(ExifInfo* exif) {
  std::vector<uint8_t> body(4096, 0xAA);
  const int32_t n = __vek_CreateExif(body.data(), exif);
  body.resize(static_cast<size_t>(n));
  return body;
}

TEST(ExifWriterBody, EmptyRecordIs44Bytes) {
  ExifInfo e = Empty();
  const std::vector<uint8_t> body = Body(&e);
  // Each IFD takes 2 + 12 + 4 = 18 bytes, so the Exif IFD starts at 8 + 18 = 26 and the body ends
  // at 26 + 18 = 44.
  const std::vector<uint8_t> want = {
      0x49, 0x49, 42, 0, 8, 0, 0, 0,                               // header
      1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,  // IFD0: Exif pointer 26, next 0
      1, 0, 0x03, 0xA4, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // Exif IFD: WhiteBalance 0, next 0
  EXPECT_EQ(body, want);
}

TEST(ExifWriterBody, AsciiTextsInlineAndInDataArea) {
  struct Case {
    const char* make;
    bool inlineValue;
  };
  // The value field holds four bytes including the terminator: "ABC" just fits, while "Sams" needs
  // five and is stored by offset.
  for (const Case& c : {Case{"Sams", false}, Case{"A", true}, Case{"ABC", true}}) {
    SCOPED_TRACE(c.make);
    ExifInfo e = Empty();
    char make[8];
    std::strcpy(make, c.make);
    e.make = make;
    const std::vector<uint8_t> body = Body(&e);
    const size_t len = std::strlen(c.make);
    const uint8_t* m = Entry(body, 8, 0x010F);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(R16(m + 2), 2);
    EXPECT_EQ(R32(m + 4), len + 1);
    // Comes to 38, the first byte after IFD0: Make and the Exif pointer are its two entries.
    const uint32_t dataStart = 8 + 2 + 12 * 2 + 4;  // two IFD0 entries
    // The text always lands in the data area; short texts are also inline.
    EXPECT_EQ(std::memcmp(&body[dataStart], c.make, len + 1), 0);
    if (c.inlineValue) {
      EXPECT_EQ(std::memcmp(m + 8, c.make, len + 1), 0);
    } else {
      EXPECT_EQ(R32(m + 8), dataStart);
    }
    // The Exif IFD follows the text.
    EXPECT_EQ(R32(Entry(body, 8, 0x8769) + 8), dataStart + len + 1);
  }
}

TEST(ExifWriterBody, GpsLatitudeReferenceAndRationals) {
  ExifInfo e = Empty();
  GpsInfo g;
  std::memset(&g, 0, sizeof(g));
  g.latitudeRef[0] = 'N';
  g.latitude[0] = {37, 1};
  g.latitude[1] = {30, 1};
  // Zero seconds with denominator 1 are still part of the value; all three rationals are expected
  // below.
  g.latitude[2] = {0, 1};
  g.altitudeRef = 7;  // neither 0 nor 1: not written
  e.gps = &g;
  const std::vector<uint8_t> body = Body(&e);
  const uint8_t* ptr = Entry(body, 8, 0x8825);
  ASSERT_NE(ptr, nullptr);
  const uint32_t gps = R32(ptr + 8);
  // The count proves that the invalid altitude reference added no entry.
  ASSERT_EQ(R16(&body[gps]), 2);  // latitude reference and latitude
  const uint8_t* ref = Entry(body, gps, 0x0001);
  ASSERT_NE(ref, nullptr);
  // The letter and its terminator fit in the value field, yet the text also takes two bytes of the
  // data area, which moves the rationals below.
  EXPECT_EQ(R32(ref + 4), 2u);
  EXPECT_EQ(ref[8], 'N');
  EXPECT_EQ(ref[9], 0);
  const uint8_t* lat = Entry(body, gps, 0x0002);
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(R16(lat + 2), 5);
  EXPECT_EQ(R32(lat + 4), 3u);
  const uint32_t data = R32(lat + 8);
  EXPECT_EQ(data, gps + 2 + 24 + 4 + 2);  // after the reference text's 2 data bytes
  const uint32_t want[6] = {37, 1, 30, 1, 0, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(R32(&body[data + 4 * k]), want[k]);
  // Three rationals of 8 bytes end the body, so nothing follows the GPS data.
  EXPECT_EQ(body.size(), data + 24);
}

TEST(ExifWriterBody, DateTimeFormat) {
  char text[20];
  // The array is exactly 19 characters plus the terminator, and the filler makes a missing
  // terminator visible.
  std::memset(text, 'x', sizeof(text));
  __vek_FormatDateTime(text, 2022, 1, 3, 9, 5, 7);
  EXPECT_STREQ(text, "2022:01:03 09:05:07");
  // A null text counts as its terminator alone, so adding up sizes needs no special case for it.
  EXPECT_EQ(__vek_GetStringSize(nullptr), 1);
  EXPECT_EQ(__vek_GetStringSize("abc"), 4);
}

// The exported entry writers' own rules: null and empty inputs, inline and out-of-line values.
TEST(ExifWriterBody, EntryWriters) {
  std::vector<uint8_t> buf(64, 0xAA);
  // Offset of the next free byte in the data area. Each writer advances it only by what it stores
  // there, and every call below reuses the entry slot at the start of buf.
  uint32_t data = 24;
  uint8_t* e = __vek_WriteASCIITag(buf.data(), buf.data(), &data, 0x010F, nullptr);
  // The writer returns the position after its 12-byte entry, where the next one goes. A null text
  // still takes an entry, with count and value 0.
  EXPECT_EQ(e, buf.data() + 12);
  EXPECT_EQ(R32(buf.data() + 4), 0u);
  EXPECT_EQ(R32(buf.data() + 8), 0u);
  EXPECT_EQ(data, 24u);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  __vek_WriteBYTESTag(buf.data(), buf.data(), &data, 0x0005, bytes, 4);
  EXPECT_EQ(std::memcmp(buf.data() + 8, bytes, 4), 0);
  // Four bytes fit in the entry itself, so the data offset does not move.
  EXPECT_EQ(data, 24u);
  __vek_WriteUNDEFINEDTag(buf.data(), buf.data(), &data, 0x001B, bytes, 6);
  EXPECT_EQ(R16(buf.data() + 2), 7);
  EXPECT_EQ(R32(buf.data() + 8), 24u);
  EXPECT_EQ(std::memcmp(buf.data() + 24, bytes, 6), 0);
  // Six bytes do not fit: they go to offset 24 and the next free byte becomes 24 + 6 = 30.
  EXPECT_EQ(data, 30u);
  const int32_t values[6] = {1, 2, 3, 4, 5, 6};
  // The count is in rationals, not integers: a count of 1 stores the pair 1 and 2, eight bytes,
  // and moves the offset from 30 to 38.
  __vek_WriteGPSInfoTag(buf.data(), buf.data(), &data, 0x0006, values, 1);
  EXPECT_EQ(R32(buf.data() + 4), 1u);
  EXPECT_EQ(R32(buf.data() + 30), 1u);
  EXPECT_EQ(R32(buf.data() + 34), 2u);
  EXPECT_EQ(data, 38u);
}

// A record with every field the writer knows.
struct FullRecord {
  // The record points into its own arrays, its gps member and thumb, so a copy would still refer
  // to the original. Build it in place and keep it alive until the encode is done.
  ExifInfo exif;
  GpsInfo gps;
  char make[16] = "LumvoCam";
  char model[16] = "X1";
  char date[21] = "2020:02:02 02:02:02";
  char method[8] = "GPS";
  std::vector<uint8_t> thumb;
  FullRecord() {
    std::memset(&exif, 0, sizeof(exif));
    std::memset(&gps, 0, sizeof(gps));
    exif.make = make;
    exif.model = model;
    exif.orientation = 6;
    exif.xResolution = {72, 1};
    // Left unreduced on purpose of the checks: 300/4 must be read back as 75, which a lost or
    // swapped denominator would not give.
    exif.yResolution = {300, 4};
    exif.resolutionUnit = 2;
    exif.dateTimeOriginal = date;
    exif.yCbCrPositioning = 1;
    exif.exposureTime = {1, 250};
    exif.fNumber = {28, 10};
    exif.isoSpeedRatings = 400;
    exif.flash = 16;
    exif.focalLength = {43, 10};
    exif.whiteBalance = 1;
    gps.latitudeRef[0] = 'S';
    gps.latitude[0] = {37, 1};
    gps.latitude[1] = {30, 1};
    gps.latitude[2] = {1234, 100};
    gps.longitudeRef[0] = 'E';
    gps.longitude[0] = {127, 1};
    gps.longitude[1] = {2, 1};
    gps.longitude[2] = {3, 1};
    gps.altitudeRef = 1;
    gps.altitude = {150, 2};
    gps.timeStamp[0] = {9, 1};
    gps.timeStamp[1] = {5, 1};
    gps.timeStamp[2] = {7, 1};
    gps.processingMethod = reinterpret_cast<uint8_t*>(method);
    exif.gps = &gps;
  }
  // Encodes a real grey JPEG as the thumbnail, so its dimensions and length are true. The record
  // keeps a pointer to thumb's storage; changing thumb afterwards would leave that pointer stale.
  void AddThumbnail(int width, int height) {
    std::vector<uint8_t> y = encfix::Plane(width, height, 0, 5);
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, width, height, y.data());
    thumb = encfix::EncodeToMemory(&raw, 70);
    exif.thumbnail.present = 1;
    exif.thumbnail.width = width;
    exif.thumbnail.height = height;
    exif.thumbnail.compression = 6;
    exif.thumbnail.jpegLength = static_cast<int32_t>(thumb.size());
    exif.thumbnail.xResolution = {72, 1};
    exif.thumbnail.yResolution = {72, 1};
    SetThumbnailData(&exif, thumb.data());
  }
};

// The caller owns pixels because raw points into it, and raw is handed back so that a failed
// encode can be explained by raw->error. The interleaved UV plane is as wide as the luma and half
// as high.
std::vector<uint8_t> EncodeWithExif(ExifInfo* exif, RawInfo* raw, std::vector<uint8_t>* pixels) {
  *pixels = encfix::Plane(48, 32, 0, 9);
  std::vector<uint8_t> uv = encfix::Plane(48, 16, 1, 9);
  pixels->insert(pixels->end(), uv.begin(), uv.end());
  *raw = encfix::MakeRaw(LM_COLOR_NV12, 48, 32, pixels->data());
  raw->exifInfo = exif;
  // Starting with 64 bytes makes the output buffer grow before it can hold the Exif segment.
  return encfix::EncodeToMemory(raw, 85, 64);
}

// The APP1 segment of a JPEG (from its marker), or empty.
std::vector<uint8_t> App1(const std::vector<uint8_t>& jpeg) {
  for (const encfix::Segment& s : encfix::HeaderSegments(jpeg, nullptr)) {
    if (s.marker == 0xE1) {
      // The length field counts itself but not the marker, so the segment takes 2 + len bytes from
      // the 0xFF on.
      const size_t len = (static_cast<size_t>(jpeg[s.offset + 2]) << 8) | jpeg[s.offset + 3];
      return std::vector<uint8_t>(jpeg.begin() + s.offset, jpeg.begin() + s.offset + 2 + len);
    }
  }
  return {};
}

TEST(ExifWriterSegment, ThumbnailFollowsBodyAndReadersRoundTrip) {
  FullRecord rec;
  rec.AddThumbnail(160, 120);
  ASSERT_GT(rec.thumb.size(), 1000u);
  RawInfo raw;
  std::vector<uint8_t> pixels;
  const std::vector<uint8_t> jpeg = EncodeWithExif(&rec.exif, &raw, &pixels);
  ASSERT_FALSE(jpeg.empty()) << raw.error;
  const std::vector<uint8_t> app1 = App1(jpeg);
  ASSERT_FALSE(app1.empty());
  // Ten bytes precede the TIFF body: the marker, the length and the six-byte Exif identifier. What
  // remains after cutting the thumbnail off the end is the body, and IFD offsets count from its
  // start.
  const std::vector<uint8_t> body(app1.begin() + 10, app1.end() - static_cast<long>(rec.thumb.size()));
  // Length = body + 8 + thumbnail, the thumbnail right after the body, IFD1 pointing at it.
  EXPECT_EQ(app1.size() - 2, body.size() + 8 + rec.thumb.size());
  EXPECT_TRUE(std::equal(rec.thumb.begin(), rec.thumb.end(), app1.end() - static_cast<long>(rec.thumb.size())));
  // The link to IFD1 is the four bytes after the last IFD0 entry.
  const uint32_t ifd1 = R32(&body[8 + 2 + 12 * R16(&body[8])]);
  ASSERT_NE(ifd1, 0u);
  // The thumbnail starts where the body ends, so its offset equals the body size.
  EXPECT_EQ(R32(Entry(body, ifd1, 0x0201) + 8), body.size());
  EXPECT_EQ(R32(Entry(body, ifd1, 0x0202) + 8), rec.thumb.size());
  // DateTime is the time of writing, not the record's text.
  const uint8_t* dt = Entry(body, 8, 0x0132);
  ASSERT_NE(dt, nullptr);
  EXPECT_EQ(R32(dt + 4), 20u);
  // The record's date lies in the past, so the current time cannot match it.
  EXPECT_NE(std::memcmp(&body[R32(dt + 8)], rec.date, 19), 0);

  // Our readers: orientation through the segment reader, the Exif and GPS IFDs through theirs.
  ExifInfo* back = KESPJ_CreatExifInfoUseExifBuffer(app1.data(), static_cast<int32_t>(app1.size()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->orientation, 6);
  EXPECT_EQ(back->littleEndian, 1);
  const uint32_t len = static_cast<uint32_t>(body.size());
  KESPJ_ReadExifIFDInfo(body.data(), R32(Entry(body, 8, 0x8769) + 8), len, 1, back);
  EXPECT_EQ(back->exposureTime.numerator, 1u);
  EXPECT_EQ(back->exposureTime.denominator, 250u);
  EXPECT_EQ(back->fNumber.numerator, 28u);
  EXPECT_EQ(back->isoSpeedRatings, 400);
  EXPECT_EQ(back->flash, 16);
  EXPECT_EQ(back->focalLength.numerator, 43u);
  EXPECT_EQ(back->whiteBalance, 1);
  // Allocated with the library's allocator and attached to back; the test does not free it
  // separately but passes back to KESPJ_DestroyExifInfo.
  GpsInfo* gps = static_cast<GpsInfo*>(LUMVOKESP_OsMalloc(sizeof(GpsInfo)));
  std::memset(gps, 0, sizeof(*gps));
  back->gps = gps;
  KESPJ_ReadGpsIFDInfo(body.data(), R32(Entry(body, 8, 0x8825) + 8), len, 1, gps);
  EXPECT_STREQ(gps->latitudeRef, "S");
  EXPECT_EQ(gps->latitude[2].numerator, 1234u);
  EXPECT_STREQ(gps->longitudeRef, "E");
  EXPECT_EQ(gps->longitude[0].numerator, 127u);
  EXPECT_EQ(gps->altitudeRef, 1);
  EXPECT_EQ(gps->altitude.numerator, 150u);
  EXPECT_EQ(gps->timeStamp[1].numerator, 5u);
  ASSERT_NE(gps->processingMethod, nullptr);
  // Four bytes are compared so that the terminator is covered too.
  EXPECT_EQ(std::memcmp(gps->processingMethod, "GPS", 4), 0);
  KESPJ_DestroyExifInfo(back);
}

// exiftool reads every tag back from a file written through the file sink.
TEST(ExifWriterSegment, ExiftoolReadsTheTags) {
  if (std::system("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
  FullRecord rec;
  rec.AddThumbnail(64, 48);
  std::vector<uint8_t> pixels = encfix::Plane(40, 30, 0, 2);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 40, 30, pixels.data());
  raw.exifInfo = &rec.exif;
  const std::string path = ::testing::TempDir() + "exif_writer_exiftool.jpg";
  ASSERT_EQ(vek_enc_jpeg_to_file(&raw, path.c_str(), 90), 1);
  // -n prints plain numbers, -S short tag names, -a keeps duplicates and -G1 adds the IFD as
  // group, which gives the keys such as "[IFD0] Make" used below. Error output is merged so that
  // it reaches the trace.
  const std::string cmd = "exiftool -n -S -a -G1 " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::map<std::string, std::string> tags;
  std::string all;
  char line[512];
  while (std::fgets(line, sizeof(line), p) != nullptr) {
    std::string s(line);
    all += s;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // Splitting at the first colon followed by a space keeps values like 09:05:07 whole.
    const size_t colon = s.find(": ");
    if (colon != std::string::npos) tags[s.substr(0, colon)] = s.substr(colon + 2);
  }
  pclose(p);
  // Removed before the checks, so a failed assertion does not leave the file behind.
  std::remove(path.c_str());
  SCOPED_TRACE(all);
  // Rationals appear as their quotients: 300/4 = 75, 1/250 = 0.004, 28/10 = 2.8 and 150/2 = 75.
  const std::map<std::string, std::string> want = {
      {"[IFD0] Make", "LumvoCam"},
      {"[IFD0] Model", "X1"},
      {"[IFD0] Orientation", "6"},
      {"[IFD0] XResolution", "72"},
      {"[IFD0] YResolution", "75"},
      {"[IFD0] ResolutionUnit", "2"},
      {"[IFD0] YCbCrPositioning", "1"},
      {"[ExifIFD] ExposureTime", "0.004"},
      {"[ExifIFD] FNumber", "2.8"},
      {"[ExifIFD] ISO", "400"},
      {"[ExifIFD] Flash", "16"},
      {"[ExifIFD] FocalLength", "4.3"},
      {"[ExifIFD] WhiteBalance", "1"},
      {"[GPS] GPSLatitudeRef", "S"},
      {"[GPS] GPSLongitudeRef", "E"},
      {"[GPS] GPSAltitudeRef", "1"},
      {"[GPS] GPSAltitude", "75"},
      {"[GPS] GPSTimeStamp", "09:05:07"},
      {"[IFD1] ImageWidth", "64"},
      {"[IFD1] ImageHeight", "48"},
      {"[IFD1] Compression", "6"},
      {"[IFD1] ThumbnailLength", std::to_string(rec.thumb.size())},
  };
  for (const auto& kv : want) {
    auto it = tags.find(kv.first);
    ASSERT_NE(it, tags.end()) << kv.first;
    EXPECT_EQ(it->second, kv.second) << kv.first;
  }
  ASSERT_NE(tags.find("[IFD0] ModifyDate"), tags.end());
  // exiftool calls tag 0x0132 ModifyDate. It holds the time of writing, so only the length of the
  // date text can be checked.
  EXPECT_EQ(tags["[IFD0] ModifyDate"].size(), 19u);
  // 37 degrees, 30 minutes and 12.34 seconds are 37 + 0.5 + 0.003428 = 37.503428.
  EXPECT_EQ(tags["[GPS] GPSLatitude"].substr(0, 7), "37.5034");
  EXPECT_EQ(tags.count("[ExifTool] Warning"), 0u) << tags["[ExifTool] Warning"];
}

// A segment whose 16-bit length cannot hold body and thumbnail fails the encode instead of writing a
// wrong length; the largest thumbnail that fits is written.
TEST(ExifWriterSegment, OversizedSegmentIsRefused) {
  ExifInfo e = Empty();
  std::vector<uint8_t> big(70000, 0x11);
  e.thumbnail.present = 1;
  SetThumbnailData(&e, big.data());
  // Comes to 74 bytes, so the longest thumbnail that fits is 65535 - 8 - 74 = 65453; the 8 covers
  // the length field and the Exif identifier.
  const int32_t body = 44 + 2 + 2 * 12 + 4;  // empty record plus IFD1 with its two entries
  struct Case {
    int32_t length;
    bool ok;
  };
  for (const Case& c : {Case{70000, false}, Case{65535 - 8 - body + 1, false}, Case{65535 - 8 - body, true}}) {
    SCOPED_TRACE(c.length);
    e.thumbnail.jpegLength = c.length;
    RawInfo raw;
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> jpeg = EncodeWithExif(&e, &raw, &pixels);
    EXPECT_EQ(!jpeg.empty(), c.ok);
    if (c.ok) {
      // The largest length, 65535, plus the two marker bytes it does not count.
      EXPECT_EQ(App1(jpeg).size(), 65537u);
    } else {
      EXPECT_EQ(raw.error, 15);
    }
  }
  // A thumbnail announced without its bytes, or with a negative length, is refused too.
  for (const uint8_t* data : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(big.data())}) {
    // The null pointer is paired with a plausible length and the valid pointer with a negative
    // one, so each refusal has a single cause.
    e.thumbnail.jpegLength = data == nullptr ? 100 : -1;
    SetThumbnailData(&e, data);
    RawInfo raw;
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(EncodeWithExif(&e, &raw, &pixels).empty());
    EXPECT_EQ(raw.error, 15);
  }
}

}  // namespace
