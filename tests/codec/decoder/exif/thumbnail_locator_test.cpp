// The embedded-thumbnail locator: Exif thumbnails of the camera files and thumbnails inserted by
// exiftool ("-ThumbnailImage<=t.jpg") against exiftool's own extraction, frame facts (and the light
// resolution scan) against exiftool, and hand-built JFIF, JFXX, Exif and Photoshop segments.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exif_test_support.h"
#include "lumvo/codec/exif.h"
#include "support/paths.h"

namespace {

using exif_test::Bytes;
using exif_test::Join;
using exif_test::kEoi;
using exif_test::kSoi;
using exif_test::Segment;
using exif_test::TiffBuilder;

// An int whose four bytes are all 0x5A, which is what an int field holds after the memset in
// Prefilled. A field that still equals it after a call was not written by the locator.
constexpr int kPattern = 0x5A5A5A5A;

// Fills the whole struct with the pattern so that untouched thumbnail fields can be told from
// fields written as 0. Width, height and progressive start at 0 instead. Tests assign a fresh one
// before a new check, since values from an earlier call would otherwise remain.
FileHeaderInfo Prefilled() {
  FileHeaderInfo info;
  memset(&info, 0x5A, sizeof(info));
  info.width = info.height = info.progressive = 0;
  return info;
}

// Runs the locator over a memory input read through windows of `chunk` bytes.
int Locate(const Bytes& file, FileHeaderInfo* info, int32_t chunk = 16384, uint8_t mode = 8) {
  // The input is copied to a heap block of exactly its own size (one byte when empty), so a read
  // past the end leaves the allocation and a memory checker can report it. The block outlives the
  // input object, which is closed before the return.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() > 0 ? file.size() : 1]);
  if (!file.empty()) memcpy(copy.get(), file.data(), file.size());
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, copy.get(), static_cast<uint32_t>(file.size()));
  if (io == nullptr) return -1;
  // Set before the window is allocated from the same object, so the allocation already sees the
  // chunk size chosen by the test.
  io->chunkSize = chunk;
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  sb.window = KESPJ_AllocateStreamBuffer(io);
  const int result = KESPJ_ParseFileHeader(&sb, mode, info);
  LUMVOKESP_Close_IO(io);
  return result;
}

// A frame header with 8-bit samples and one component. Height precedes width, both big-endian: 64
// x 48 gives the bytes 0, 48, 0, 64. The marker selects the kind of frame, 0xC0 baseline or 0xC2
// progressive.
Bytes Sof(uint8_t marker, int width, int height) {
  return Segment(marker, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
}
// A scan header for the single component that Sof declares. No coded data follows it in the built
// files, because the tests need only the headers.
const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});

// The fixed part is 14 bytes and ends with the thumbnail's width and height. The number of RGB
// bytes is passed separately rather than computed as w * h * 3, so a test can make the data too
// short for the stated size.
Bytes Jfif(int w, int h, size_t rgbBytes) {
  Bytes p = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
  p.insert(p.end(), rgbBytes, 0x80);
  return Segment(0xE0, p);
}

// Each row is tag, type, count and value, written to IFD1 in the order given. Offsets and lengths
// in the rows are plain numbers: no thumbnail bytes are appended, so they may point well past the
// segment.
Bytes ExifWithIfd1(const std::vector<std::array<uint32_t, 4>>& ifd1, bool le = true) {
  TiffBuilder t(le);
  // IFD1 starts at 26: the 8-byte header, then IFD0 with its 2-byte count, one 12-byte entry and
  // the 4-byte link to the next directory. Adding an IFD0 entry would move it by 12.
  t.Header(8).U16(1).Entry(0x0112, 3, 1, 1).U32(26).U16(static_cast<uint32_t>(ifd1.size()));
  for (const auto& e : ifd1) t.Entry(static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]), e[2], e[3]);
  t.U32(0);
  return Segment(0xE1, exif_test::ExifPayload(t.bytes()));
}

// The sizes in the resource header are derived from w and h, while the picture itself is just
// `compressed` filler bytes at the very end of the segment. The callers pass 40, an even size, so
// the resource data needs no pad byte.
Bytes Photoshop(uint32_t format, uint32_t w, uint32_t h, uint32_t compressed) {
  Bytes p;
  const std::string id = std::string("Photoshop 3.0") + '\0';
  p.insert(p.end(), id.begin(), id.end());
  auto u32 = [&p](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
  };
  // An unrelated resource with a 3-letter name and odd data size, then the thumbnail resource.
  p.insert(p.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 3, 'a', 'b', 'c'});
  // The stated size is 5 but 6 bytes follow, since resource data is padded to an even length. A
  // reader that skips only 5 bytes misses the next "8BIM".
  u32(5);
  p.insert(p.end(), 6, 0x11);
  p.insert(p.end(), {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0});
  // 28 is the thumbnail header: six 32-bit fields and two 16-bit ones. For 32 x 24 the row size is
  // 96 and the total size 2,304.
  u32(28 + compressed);
  u32(format);
  u32(w);
  u32(h);
  u32(w * 3);
  u32(w * h * 3);
  u32(compressed);
  p.insert(p.end(), {0, 24, 0, 1});
  p.insert(p.end(), compressed, 0x33);
  return Segment(0xED, p);
}

// Each block puts one kind of thumbnail segment before the same 64 x 48 frame, so a result of 200
// also shows that the scan went on through the frame to SOS.
TEST(ThumbnailLocator, BuiltSegments) {
  const Bytes frame = Sof(0xC0, 64, 48);
  {
    // 4 x 3 RGB after the JFIF header: RGB data at 2 + 4 + 14.
    FileHeaderInfo info = Prefilled();
    ASSERT_EQ(Locate(Join({kSoi, Jfif(4, 3, 36), frame, kSos}), &info), 200);
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.width, 4);
    EXPECT_EQ(info.thumbnail.height, 3);
    EXPECT_EQ(info.thumbnail.compression, 1);
    EXPECT_EQ(info.thumbnail.reserved0, 2);
    EXPECT_EQ(info.thumbnail.jpegLength, 36);
    EXPECT_EQ(info.thumbnail.reserved1[2], 20);
    EXPECT_EQ(info.thumbnail.reserved1[3], kPattern);  // slots 9 to 15 are not written
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.progressive, 0);
  }
  {
    // 35 bytes: no thumbnail, the scan goes on; the block is left as it was.
    FileHeaderInfo info = Prefilled();
    // One byte less than the 4 * 3 * 3 = 36 that the stated size needs.
    ASSERT_EQ(Locate(Join({kSoi, Jfif(4, 3, 35), frame, kSos}), &info), 200);
    EXPECT_EQ(info.thumbnail.present, kPattern);
    EXPECT_EQ(info.width, 64);
  }
  {
    // JFXX JPEG extension.
    Bytes jfxx = {'J', 'F', 'X', 'X', 0, 0x10};
    jfxx.insert(jfxx.end(), 50, 0x44);
    FileHeaderInfo info = Prefilled();
    // The JFIF header here states a 0 x 0 thumbnail, so the search has to go on to the JFXX
    // segment after it.
    ASSERT_EQ(Locate(Join({kSoi, Jfif(0, 0, 0), Segment(0xE0, jfxx), frame, kSos}), &info), 200);
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.compression, 6);
    EXPECT_EQ(info.thumbnail.jpegLength, 50);
    // SOI, the whole 18-byte JFIF segment, the marker and length of the JFXX segment, then its
    // identifier and extension code: 30.
    EXPECT_EQ(info.thumbnail.reserved1[2], 2 + 18 + 4 + 6);
  }
  for (bool le : {true, false}) {
    // Exif IFD1: JPEGInterchangeFormat 4,660 and its length 5,000; T = 2 + 4 + 6.
    FileHeaderInfo info = Prefilled();
    // 4,660 is 0x1234 and 5,000 is 0x1388, so reading them in the wrong byte order gives different
    // numbers. The built file is only 115 bytes long: the position is reported as stated in the
    // directory, and a caller has to check it against the file size.
    ASSERT_EQ(Locate(Join({kSoi, ExifWithIfd1({{259, 3, 1, 6}, {256, 4, 1, 160}, {513, 4, 1, 4660}, {514, 4, 1, 5000}}, le),
                           frame, kSos}),
                     &info),
              200);
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.compression, 6);
    EXPECT_EQ(info.thumbnail.width, 160);
    EXPECT_EQ(info.thumbnail.jpegLength, 5000);
    EXPECT_EQ(info.thumbnail.reserved1[2], 12 + 4660);
  }
  {
    // An entry of type 13 ends the walk: the earlier length is reported, the later width is not read.
    FileHeaderInfo info = Prefilled();
    ASSERT_EQ(Locate(Join({kSoi, ExifWithIfd1({{514, 4, 1, 777}, {256, 13, 1, 9}, {257, 3, 1, 99}}), frame, kSos}),
                     &info),
              200);
    // Reported as present although the directory has no offset entry (513).
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.jpegLength, 777);
    // Tag 257 stands after the type 13 entry, so its value 99 must not arrive here.
    EXPECT_EQ(info.thumbnail.height, kPattern);
  }
  {
    // Photoshop thumbnail resource: kind 7, position after the 28 bytes of its header.
    FileHeaderInfo info = Prefilled();
    const Bytes ps = Photoshop(1, 32, 24, 40);
    ASSERT_EQ(Locate(Join({kSoi, ps, frame, kSos}), &info), 200);
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.compression, 7);
    EXPECT_EQ(info.thumbnail.width, 32);
    EXPECT_EQ(info.thumbnail.height, 24);
    EXPECT_EQ(info.thumbnail.jpegLength, 40);
    // The picture is the last 40 bytes of the segment. With a 118-byte segment after the 2 bytes
    // of SOI, it starts at 80.
    EXPECT_EQ(info.thumbnail.reserved1[2], static_cast<int>(2 + ps.size() - 40));
    // After an Exif thumbnail the resource is not looked at.
    info = Prefilled();
    ASSERT_EQ(Locate(Join({kSoi, ExifWithIfd1({{514, 4, 1, 10}, {513, 4, 1, 40}}), ps, frame, kSos}), &info), 200);
    // This IFD1 has no compression entry (259), yet 6 is expected.
    EXPECT_EQ(info.thumbnail.compression, 6);
    EXPECT_EQ(info.thumbnail.jpegLength, 10);
  }
  {
    // No thumbnail: 200 with the block unchanged.
    FileHeaderInfo info = Prefilled();
    // Two bytes are too few for the 6-byte Exif identifier; the segment is passed over and is not
    // an error.
    ASSERT_EQ(Locate(Join({kSoi, Segment(0xE1, {'E', 'x'}), frame, kSos}), &info), 200);
    EXPECT_EQ(info.thumbnail.present, kPattern);
  }
}

// Apart from the last call, every case must give 201. The first and last calls use the same bytes
// and differ only in the mode, 3 against 2, so the mode alone decides between them.
TEST(ThumbnailLocator, FailuresAnswer201) {
  const Bytes good = Join({kSoi, Sof(0xC2, 64, 48), kSos});
  FileHeaderInfo info = Prefilled();
  EXPECT_EQ(Locate(good, &info, 16384, 3), 201);
  EXPECT_EQ(Locate(Join({kSoi, Sof(0xC0, 64, 48)}), &info), 201);            // no SOS
  EXPECT_EQ(Locate(Join({kSoi, Sof(0xC0, 0, 48), kSos}), &info), 201);       // width 0
  EXPECT_EQ(Locate(Join({kSoi, Sof(0xC0, 30001, 48), kSos}), &info), 201);   // width beyond 30,000
  EXPECT_EQ(Locate(Join({kSoi, Bytes{0xFF, 0xE1, 0x7F, 0x00}, kSos}), &info), 201);  // APP1 past the end
  // A segment length counts its own two bytes, so 2 is the smallest valid value.
  EXPECT_EQ(Locate(Join({kSoi, Bytes{0xFF, 0xDB, 0x00, 0x01}, kSos}), &info), 201);  // length 1
  EXPECT_EQ(Locate(Bytes{0x00, 0x11, 0x22}, &info), 201);                             // no SOI
  EXPECT_EQ(KESPJ_ParseFileHeader(nullptr, 8, &info), 201);
  EXPECT_EQ(KESPJ_ParseExifThumbnail(), 201);
  info = Prefilled();
  EXPECT_EQ(Locate(good, &info, 16384, 2), 200);
  EXPECT_EQ(info.progressive, 1);
}

// Single results are not checked, as a changed file may give 200 or 201. What matters is that each
// run finishes without a bad access. The fixed seed makes every run repeat the same files.
TEST(ThumbnailLocator, SeededMutationsStayInBounds) {
  Bytes ps = Photoshop(1, 32, 24, 40);
  const Bytes base = Join({kSoi, Jfif(2, 2, 12), ExifWithIfd1({{513, 4, 1, 40}, {514, 4, 1, 10}, {256, 3, 1, 8}}), ps,
                           Sof(0xC0, 64, 48), kSos, kEoi});
  std::mt19937 rng(5293);
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    Bytes file = base;
    const int edits = 1 + static_cast<int>(rng() % 6);
    // Positions start at 2, which keeps SOI intact; otherwise many files would be turned away at
    // once. The truncation below also leaves at least those two bytes.
    for (int k = 0; k < edits; ++k) file[2 + rng() % (file.size() - 2)] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) file.resize(2 + rng() % (file.size() - 2));
    FileHeaderInfo info = Prefilled();
    // Alternates a window larger than the whole file with one of 24 bytes, so that segments also
    // straddle window refills.
    found += Locate(file, &info, i % 2 == 0 ? 16384 : 24) == 200 ? 1 : 0;
  }
  // Makes sure that enough changed files still parse to the end, and that the loop does not
  // exercise early exits only.
  EXPECT_GT(found, 100);
}

// ---- against exiftool ----

class ThumbnailExiftool : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests below can rely on the tool.
  void SetUp() override {
    if (!exif_test::HaveExiftool()) GTEST_SKIP() << "exiftool is not available";
  }
};

TEST_F(ThumbnailExiftool, CameraThumbnailsAndFramesMatchExiftool) {
  std::vector<std::string> paths;
  for (const char* name : {"Canon_40D", "Canon_PowerShot_S40", "DSCN0010", "Fujifilm_FinePix_E500", "Nikon_D70",
                           "Olympus_C8080WZ", "Panasonic_DMC-FZ30", "fujifilm-mx1700", "kodak-dc240", "nikon-e950",
                           "long_description", "no_exif"}) {
    paths.push_back(orvane_test::TestDataPath(std::string("jpeg/camera/") + name + ".jpg"));
  }
  paths.push_back(orvane_test::TestDataPath("jpeg/generated/progressive420.jpg"));
  std::string command = "exiftool -n -j -G1 -IFD1:ThumbnailOffset -IFD1:ThumbnailLength -File:ImageWidth "
                        "-File:ImageHeight -File:EncodingProcess";
  for (const auto& p : paths) command += " '" + p + "'";
  std::string out;
  exif_test::RunCommand(command + " 2>/dev/null", &out);
  const std::vector<exif_test::TagMap> tags = exif_test::JsonReader(out).Objects();
  // Results are matched to files by index, so a missing object would pair a file with another
  // file's tags.
  ASSERT_EQ(tags.size(), paths.size());
  int thumbnails = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const exif_test::TagMap& t = tags[i];
    const Bytes file = exif_test::ReadFile(paths[i]);
    FileHeaderInfo info = Prefilled();
    ASSERT_EQ(Locate(file, &info), 200);
    EXPECT_EQ(info.width, atoi(t.at("File:ImageWidth").c_str()));
    EXPECT_EQ(info.height, atoi(t.at("File:ImageHeight").c_str()));
    EXPECT_EQ(info.progressive, atoi(t.at("File:EncodingProcess").c_str()) == 2 ? 1 : 0);
    // The light resolution scan of the same file.
    int width = -1, height = -1;
    EXPECT_EQ(KESPJ_GetJPEGResolution(file.data(), static_cast<int32_t>(file.size()), &width, &height), 200);
    EXPECT_EQ(width, info.width);
    EXPECT_EQ(height, info.height);
    if (t.count("IFD1:ThumbnailOffset") == 0) {
      // A file without an IFD1 thumbnail must leave the block untouched.
      EXPECT_EQ(info.thumbnail.present, kPattern);
      continue;
    }
    ++thumbnails;
    // exiftool gives the thumbnail's offset in the file; the locator counts from the scan's start,
    // which is the file's start here.
    const int offset = atoi(t.at("IFD1:ThumbnailOffset").c_str());
    const int length = atoi(t.at("IFD1:ThumbnailLength").c_str());
    EXPECT_EQ(info.thumbnail.present, 1);
    EXPECT_EQ(info.thumbnail.compression, 6);
    EXPECT_EQ(info.thumbnail.jpegLength, length);
    EXPECT_EQ(info.thumbnail.reserved1[2], offset);
    // Stops the test before the two reads below could index past the file.
    ASSERT_LE(static_cast<size_t>(offset) + length, file.size());
    EXPECT_EQ(file[offset], 0xFF);  // the thumbnail's SOI
    EXPECT_EQ(file[offset + 1], 0xD8);
  }
  // Without this the test could pass with every file taking the no-thumbnail branch.
  EXPECT_GE(thumbnails, 8);
}

// Writes a known small JPEG into three files, then compares the bytes at the located position with
// what exiftool extracts from the same file.
TEST_F(ThumbnailExiftool, InsertedThumbnailBytesEqualExiftoolExtraction) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/exif_thumb_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string thumb = d + "/t.jpg";
  ASSERT_TRUE(exif_test::RunCommand("convert '" + orvane_test::TestDataPath("jpeg/reference/testorig.jpg") +
                                        "' -resize 40x27 '" + thumb + "' 2>/dev/null",
                                    nullptr));
  for (const char* name : {"generated/s420.jpg", "camera/Canon_40D.jpg", "orientation/landscape_3.jpg"}) {
    SCOPED_TRACE(name);
    const std::string target = d + "/with_thumb.jpg";
    // exiftool does not overwrite an existing file given with -o, so the one from the previous
    // round has to go first.
    exif_test::RunCommand("rm -f '" + target + "'", nullptr);
    ASSERT_TRUE(exif_test::RunCommand("exiftool -q -q '-ThumbnailImage<=" + thumb + "' -o '" + target + "' '" +
                                          orvane_test::TestDataPath(std::string("jpeg/") + name) + "' 2>/dev/null",
                                      nullptr));
    std::string extracted;
    ASSERT_TRUE(exif_test::RunCommand("exiftool -b -ThumbnailImage '" + target + "'", &extracted));
    ASSERT_GT(extracted.size(), 100u);
    const Bytes file = exif_test::ReadFile(target);
    FileHeaderInfo info = Prefilled();
    // The 256-byte window forces refills during the scan; position and length must not depend on
    // the window size.
    for (int32_t chunk : {16384, 256}) {
      ASSERT_EQ(Locate(file, &info, chunk), 200);
      ASSERT_EQ(info.thumbnail.present, 1);
      EXPECT_EQ(info.thumbnail.compression, 6);
      ASSERT_EQ(static_cast<size_t>(info.thumbnail.jpegLength), extracted.size());
      const size_t position = static_cast<size_t>(info.thumbnail.reserved1[2]);
      ASSERT_LE(position + extracted.size(), file.size());
      EXPECT_EQ(memcmp(file.data() + position, extracted.data(), extracted.size()), 0);
    }
  }
  exif_test::RunCommand("rm -rf '" + d + "'", nullptr);
}

}  // namespace
