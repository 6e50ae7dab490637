// Whole encodes through the entry points: the header segments, restart markers, size limits, the
// three kinds of output, strips, and decodes of our files by libjpeg-turbo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/encoder/jenc_info.h"
#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"
#endif

namespace {

using encfix::Segment;

// Encodes synthetic pictures through the public entry points and compares the bytes with fixed
// values, with another encode or with a decode. A typical test builds pixels, wraps them with
// MakeRaw, encodes with EncodeToMemory and splits the result with HeaderSegments so that Find can
// pick out a marker. The output and strip tests take one plain memory encode as the reference and
// require the other routes to give the same bytes. The sink tests go below the entry points and
// call the encoder's steps themselves, in the order initialise, header, image rows, end mark,
// release. The PSNR tests are built only when libjpeg is available.
std::vector<uint8_t> GreyImage(int w, int h, uint32_t seed) { return encfix::Plane(w, h, 0, seed); }

// Lays the planes out as Y, U, V without padding. Odd sizes round the chroma up, so a 61x45
// picture is followed by two planes of 31x23.
std::vector<uint8_t> I420Image(int w, int h, uint32_t seed) {
  std::vector<uint8_t> p = encfix::Plane(w, h, 0, seed);
  const std::vector<uint8_t> u = encfix::Plane((w + 1) / 2, (h + 1) / 2, 1, seed);
  const std::vector<uint8_t> v = encfix::Plane((w + 1) / 2, (h + 1) / 2, 2, seed);
  p.insert(p.end(), u.begin(), u.end());
  p.insert(p.end(), v.begin(), v.end());
  return p;
}

// Returns a pointer into segs, so the vector must be a named local that outlives the result. The
// count nth goes down only on a matching marker, because && skips the decrement otherwise; nth = 1
// therefore gives the second match.
const Segment* Find(const std::vector<Segment>& segs, uint8_t marker, int nth = 0) {
  for (const Segment& s : segs)
    if (s.marker == marker && nth-- == 0) return &s;
  return nullptr;
}

// Pins the header of the smallest useful case, one component and two MCUs, segment by segment. A
// change in the order or in a default value shows up here first.
TEST(EncoderHeader, GreyImageSegments) {
  std::vector<uint8_t> px = GreyImage(16, 8, 1);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 16, 8, px.data());
  const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 75);
  ASSERT_GE(j.size(), 4u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);
  const std::vector<Segment> segs = encfix::HeaderSegments(j, nullptr);
  std::vector<uint8_t> order;
  for (const Segment& s : segs) order.push_back(s.marker);
  // A single component needs one DQT and one DC and one AC Huffman table, each table in a DHT of
  // its own. DRI stands between the tables and SOS.
  EXPECT_EQ(order, (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDD, 0xDA}));
  // JFIF version 1.1, unit 2 (dots per centimetre), density 0x3B = 59 both ways, and a 0x0
  // thumbnail.
  EXPECT_EQ(segs[1].payload, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 2, 0, 0x3B, 0, 0x3B, 0, 0}));
  EXPECT_EQ(segs[2].payload[0], 0);  // table 0, 8-bit
  // SOF0 stores the height before the width: 8 bits, 8 rows, 16 columns, one component with id 1,
  // sampling 1x1 and quantisation table 0.
  EXPECT_EQ(segs[3].payload, (std::vector<uint8_t>{8, 0, 8, 0, 16, 1, 1, 0x11, 0}));
  // The high nibble of the first DHT byte is the table class and the low one its number: 0x00 is
  // DC table 0 and 0x10 below is AC table 0.
  EXPECT_EQ(segs[4].payload[0], 0x00);
  EXPECT_EQ(segs[5].payload[0], 0x10);
  EXPECT_EQ(segs[6].payload, (std::vector<uint8_t>{0, 2}));  // two MCUs per row, not a multiple of 4
  // One component, id 1, using DC and AC table 0. The spectral range 0 to 63 with approximation 0
  // is what a baseline scan must carry.
  EXPECT_EQ(segs[7].payload, (std::vector<uint8_t>{1, 1, 0x00, 0, 63, 0}));
  EXPECT_EQ(j[j.size() - 2], 0xFF);
  EXPECT_EQ(j[j.size() - 1], 0xD9);
}

TEST(EncoderHeader, QuantisationTablesFollowQuality) {
  // DQT values in zigzag order: the first three of K.1 are 16, 11, 12 and of K.2 17, 18, 18.
  struct Case {
    int quality;
    int luma[3], chroma[3];
  };
  // Quality 50 leaves the base tables as they are. At 75 the values are halved with rounding: (16
  // * 50 + 50) / 100 = 8, (11 * 50 + 50) / 100 = 6 and (17 * 50 + 50) / 100 = 9. The ends are
  // clamped to 1 and 255, the 8-bit range without zero, and 0 and 101 behave like 1 and 100.
  const Case cases[] = {{50, {16, 11, 12}, {17, 18, 18}}, {100, {1, 1, 1}, {1, 1, 1}}, {1, {255, 255, 255}, {255, 255, 255}},
                        {0, {255, 255, 255}, {255, 255, 255}}, {101, {1, 1, 1}, {1, 1, 1}}, {75, {8, 6, 6}, {9, 9, 9}}};
  std::vector<uint8_t> px = I420Image(16, 16, 2);
  for (const Case& c : cases) {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, 16, 16, px.data());
    const std::vector<Segment> segs = encfix::HeaderSegments(encfix::EncodeToMemory(&raw, c.quality), nullptr);
    const Segment* q0 = Find(segs, 0xDB, 0);
    const Segment* q1 = Find(segs, 0xDB, 1);
    ASSERT_TRUE(q0 && q1) << c.quality;
    // One byte for precision and table number, then 64 one-byte values. The loops below index up
    // to 64 and rely on this.
    ASSERT_EQ(q0->payload.size(), 65u);
    EXPECT_EQ(q0->payload[0], 0);
    EXPECT_EQ(q1->payload[0], 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(q0->payload[1 + i], c.luma[i]) << "quality " << c.quality;
      EXPECT_EQ(q1->payload[1 + i], c.chroma[i]) << "quality " << c.quality;
    }
    // At both ends the clamp flattens the whole table, so all 64 luma values can be compared with
    // the first one.
    if (c.quality == 1 || c.quality == 100) {
      for (int i = 1; i < 65; ++i) EXPECT_EQ(q0->payload[i], c.luma[0]);
    }
  }
}

// Covers who supplies the tag of an application segment: a bare ICC profile gets one added, a
// profile that already has it is written unchanged, and raw APP1 data is written with nothing
// added.
TEST(EncoderHeader, IccAndRawApp1Segments) {
  std::vector<uint8_t> px = GreyImage(8, 8, 3);
  std::vector<uint8_t> icc16(16, 0x41), icc17(17, 0x42);
  // The 12-byte identifier with its terminating zero, chunk 1 of 1, then four bytes of profile
  // data: 18 bytes, just above the length that is dropped.
  std::vector<uint8_t> tagged = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9, 9, 9, 9};
  {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 8, 8, px.data());
    raw.iccProfile = icc16.data();
    raw.iccLength = 16;
    const std::vector<Segment> segs = encfix::HeaderSegments(encfix::EncodeToMemory(&raw, 75), nullptr);
    // A profile of 16 bytes is left out without failing the encode; 17 bytes, in the next block,
    // is the shortest one written.
    EXPECT_EQ(Find(segs, 0xE2), nullptr);
  }
  {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 8, 8, px.data());
    raw.iccProfile = icc17.data();
    raw.iccLength = 17;
    const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 75);
    const std::vector<Segment> segs = encfix::HeaderSegments(j, nullptr);
    const Segment* s = Find(segs, 0xE2);
    ASSERT_NE(s, nullptr);
    // HeaderSegments strips the length field, so it is read from the file itself: 2 for the field,
    // 14 for the added tag and 17 for the profile make 33.
    EXPECT_EQ((j[s->offset + 2] << 8) | j[s->offset + 3], 33);
    EXPECT_EQ(std::vector<uint8_t>(s->payload.begin(), s->payload.begin() + 14),
              std::vector<uint8_t>(tagged.begin(), tagged.begin() + 14));
    EXPECT_EQ(std::vector<uint8_t>(s->payload.begin() + 14, s->payload.end()), icc17);
  }
  {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 8, 8, px.data());
    raw.iccProfile = tagged.data();
    raw.iccLength = static_cast<int32_t>(tagged.size());
    const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 75);
    const std::vector<Segment> segs = encfix::HeaderSegments(j, nullptr);
    const Segment* s = Find(segs, 0xE2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->payload, tagged);
  }
  {
    uint8_t payload[3] = {'a', 'b', 'c'};
    ExifInfo exif{};
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 8, 8, px.data());
    raw.app1Data = payload;
    raw.app1Length = 3;
    raw.exifInfo = &exif;
    const std::vector<Segment> segs = encfix::HeaderSegments(encfix::EncodeToMemory(&raw, 75), nullptr);
    EXPECT_EQ(segs[1].marker, 0xE1);
    EXPECT_EQ(segs[1].payload, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(Find(segs, 0xE0), nullptr);
    // With nth = 1 this asks for a second APP1. The Exif record is set as well, but the raw data
    // takes its place, and the JFIF segment goes too.
    EXPECT_EQ(Find(segs, 0xE1, 1), nullptr);
    // The pointer stays set while the length is zero: the encoder then writes neither the raw
    // data, nor the Exif record, nor a JFIF segment.
    raw.app1Length = 0;
    const std::vector<Segment> none = encfix::HeaderSegments(encfix::EncodeToMemory(&raw, 75), nullptr);
    EXPECT_EQ(Find(none, 0xE0), nullptr);
    EXPECT_EQ(Find(none, 0xE1), nullptr);
  }
}

TEST(EncoderRestart, IntervalByMcusPerRowAndMarkerSequence) {
  struct Case {
    int type, width, height, interval;
  };
  // The interval is 4 when the MCUs per row are a multiple of 4, otherwise one whole row. 1920 /
  // 16 = 120 and 640 / 8 = 80 give 4, 1000 / 16 rounds up to 63, and 24 / 16 rounds up to 2.
  const Case cases[] = {{LM_COLOR_YUV420, 1920, 16, 4},
                        {LM_COLOR_YUV420, 1000, 32, 63},
                        {LM_COLOR_GRAY, 640, 80, 4},
                        {LM_COLOR_YUV422, 24, 24, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> px = c.type == LM_COLOR_GRAY ? GreyImage(c.width, c.height, 4)
                              : c.type == LM_COLOR_YUV420 ? I420Image(c.width, c.height, 4)
                                                          : std::vector<uint8_t>(static_cast<size_t>(2 * c.width * c.height), 77);
    RawInfo raw = encfix::MakeRaw(c.type, c.width, c.height, px.data());
    std::vector<uint8_t> markers;
    const std::vector<Segment> segs = encfix::HeaderSegments(encfix::EncodeToMemory(&raw, 80), &markers);
    const Segment* dri = Find(segs, 0xDD);
    ASSERT_NE(dri, nullptr);
    EXPECT_EQ((dri->payload[0] << 8) | dri->payload[1], c.interval) << c.width;
    // Largest sampling factors of the layout; an MCU covers 8 * maxH by 8 * maxV pixels, and
    // partial MCUs at the edges count as whole ones.
    const int maxH = c.type == LM_COLOR_GRAY ? 1 : 2, maxV = c.type == LM_COLOR_YUV420 ? 2 : 1;
    const int mcus = ((c.width + 8 * maxH - 1) / (8 * maxH)) * ((c.height + 8 * maxV - 1) / (8 * maxV));
    // One marker between neighbouring intervals. Grey 640x80 has 80 * 10 = 800 MCUs, so 200
    // intervals and 199 markers; 1000x32 has 63 * 2 = 126 MCUs and a single marker.
    const int expected = (mcus + c.interval - 1) / c.interval - 1;  // none before MCU 0
    ASSERT_EQ(static_cast<int>(markers.size()), expected + 1) << c.width;  // the RSTs, then EOI
    // RST numbers run from 0 to 7 and start over; a decoder uses them to notice lost intervals.
    for (int i = 0; i < expected; ++i) ASSERT_EQ(markers[i], 0xD0 + i % 8) << i;
    EXPECT_EQ(markers.back(), 0xD9);
  }
}

TEST(EncoderLimits, SizeAndLengthErrors) {
  struct Case {
    int width, height, error;
  };
  // A side may be 1 to 49999 pixels. Both limits are tried in each direction, since width and
  // height could be checked separately.
  const Case cases[] = {{0, 8, 14}, {8, 0, 14}, {50000, 1, 14}, {1, 50000, 14}, {49999, 1, 0}, {1, 49999, 0}};
  // One byte per pixel, so this length is exactly enough for the two accepted shapes, 49999x1 and
  // 1x49999.
  std::vector<uint8_t> px(49999, 100);
  for (const Case& c : cases) {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, c.width, c.height, px.data());
    const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 75);
    EXPECT_EQ(j.empty(), c.error != 0) << c.width << "x" << c.height;
    if (c.error != 0) {
      EXPECT_EQ(raw.error, c.error);
    }
  }
  // Input the fetcher would read through a null pointer, and unknown colour types, are refused.
  struct Bad {
    int type;
    uint8_t* pixels;
  };
  for (const Bad& b : {Bad{LM_COLOR_YUV420, nullptr}, Bad{LM_COLOR_GRAY, nullptr}, Bad{LM_COLOR_RGB888, nullptr},
                       Bad{LM_COLOR_NV12, nullptr}, Bad{258, px.data()}, Bad{-1, px.data()}}) {
    RawInfo raw = encfix::MakeRaw(b.type, 8, 8, b.pixels);
    EXPECT_TRUE(encfix::EncodeToMemory(&raw, 75).empty()) << b.type;
    EXPECT_EQ(raw.error, 15) << b.type;
  }
  // A colour type without a fetcher encodes a uniform image.
  {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_ARGB8888, 8, 8, px.data());
    EXPECT_FALSE(encfix::EncodeToMemory(&raw, 75).empty());
  }
  // A negative length fails with 1 and leaves the buffer alone; a short one is regrown to 2048 first.
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 8, 8, px.data());
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(16));
  uint8_t* const original = buffer;
  int64_t length = -5;
  EXPECT_EQ(vek_enc_jpeg_to_buffer(&raw, &buffer, &length, 75), 0);
  EXPECT_EQ(raw.error, 1);
  EXPECT_EQ(buffer, original);
  EXPECT_EQ(length, -5);
  RawInfo bad = encfix::MakeRaw(LM_COLOR_GRAY, 0, 8, px.data());
  length = 16;
  // The width of 0 fails only after the buffer was regrown, so the new length of 2048 stays
  // visible although the call returns 0. The buffer goes in by address, and the free below
  // releases whichever block it points to by then.
  EXPECT_EQ(vek_enc_jpeg_to_buffer(&bad, &buffer, &length, 75), 0);
  EXPECT_EQ(length, 2048);
  EXPECT_EQ(bad.error, 14);
  LUMVOKESP_OsFree(buffer);
}

// What the stream callback received: the joined bytes for comparison with the memory encode, and
// the size of each call for checking the chunk limit.
struct Pieces {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> sizes;
};
// The data is copied during the call, because the encoder hands on its staging buffer and then
// fills it again.
void Collect(void* user, uint8_t* data, int32_t length) {
  Pieces* p = static_cast<Pieces*>(user);
  p->bytes.insert(p->bytes.end(), data, data + length);
  p->sizes.push_back(length);
}

// Noise at quality 100 makes about a megabyte: the memory sink grows and the staging buffer is handed
// on several times.
TEST(EncoderOutputs, MemoryFileCallbackAndCallerBufferAgree) {
  const int w = 1024, h = 768;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  uint32_t s = 12345;
  for (auto& v : px) {
    // A linear congruential generator with a fixed seed makes every run identical. The top byte is
    // used because the low bits of such a generator repeat after very few steps.
    s = s * 1103515245u + 12345u;
    v = static_cast<uint8_t>(s >> 24);
  }
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, w, h, px.data());
  const std::vector<uint8_t> mem = encfix::EncodeToMemory(&raw, 100, 2048);
  // More than two full staging buffers guarantee at least three callback pieces, which is checked
  // further down.
  ASSERT_GT(mem.size(), 2 * kEncStagingSize);

  const std::string path = std::string(ORVANE_BUILD_DIR) + "/encoder_output_test.jpg";
  ASSERT_EQ(vek_enc_jpeg_to_file(&raw, path.c_str(), 100), 1);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The 16 spare bytes make a file that is too long show up as a size mismatch instead of being
  // cut to the expected length.
  std::vector<uint8_t> file(mem.size() + 16);
  file.resize(fread(file.data(), 1, file.size(), f));
  fclose(f);
  ASSERT_EQ(file.size(), mem.size());
  // Compared byte by byte so that a failure names the first differing offset instead of printing
  // two huge vectors.
  for (size_t i = 0; i < mem.size(); ++i) ASSERT_EQ(file[i], mem[i]) << "first difference at " << i;

  Pieces pieces;
  ASSERT_EQ(vek_enc_jpeg_to_stream(&raw, Collect, 100, &pieces), 1);
  EXPECT_EQ(pieces.bytes, mem);
  ASSERT_GE(pieces.sizes.size(), 3u);
  for (int32_t n : pieces.sizes) EXPECT_LE(n, static_cast<int32_t>(kEncStagingSize));
  // A null user pointer is refused before Collect could dereference it.
  EXPECT_EQ(vek_enc_jpeg_to_stream(&raw, Collect, 100, nullptr), 0);

  // The capacity field works both ways: going in it is the room in the buffer, coming out it is
  // the length of the encoded file. The buffer may have been replaced, so it is read and freed
  // through out.
  EncOutput out{};
  out.buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(100));
  out.capacity = 100;
  ASSERT_EQ(vek_enc_jpeg_to_buffer_full_buffer(&raw, &out, 100), 1);
  EXPECT_EQ(std::vector<uint8_t>(out.buffer, out.buffer + out.capacity), mem);
  LUMVOKESP_OsFree(out.buffer);
  // A negative capacity claims no room: the buffer is replaced rather than overrun.
  out.buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(64));
  out.capacity = -1;
  ASSERT_EQ(vek_enc_jpeg_to_buffer_full_buffer(&raw, &out, 100), 1);
  EXPECT_EQ(std::vector<uint8_t>(out.buffer, out.buffer + out.capacity), mem);
  LUMVOKESP_OsFree(out.buffer);

  EncOutput fout{};
  fout.file = fopen(path.c_str(), "wb");
  ASSERT_EQ(vek_enc_jpeg_to_file_full_buffer(&raw, &fout, 100), 1);  // closes the file
  f = fopen(path.c_str(), "rb");
  // The earlier read shrank the vector to the file length, so the spare room is set up again
  // before the second read.
  file.assign(mem.size() + 16, 0);
  file.resize(fread(file.data(), 1, file.size(), f));
  fclose(f);
  EXPECT_EQ(file, mem);
  remove(path.c_str());

  EXPECT_EQ(vek_enc_jpeg_to_file(&raw, "/nonexistent-dir/x.jpg", 75), 0);
  EXPECT_EQ(raw.error, 13);
}

// An image cut into six strips, each encoded on its own and joined, is the single-piece file.
TEST(EncoderStrips, SixStripsJoinToTheWholeImage) {
  struct Case {
    int type, width;
  };
  // Each width gives a restart interval of 4 or of a full row, so every MCU row begins a new
  // interval. The coder state is reset there, which is what allows strips to be encoded separately
  // and joined.
  const Case cases[] = {{LM_COLOR_YUV420, 72}, {LM_COLOR_NV12, 64}, {LM_COLOR_GRAY, 40}, {LM_COLOR_YUV444, 24},
                        {LM_COLOR_YUYV, 34}, {LM_COLOR_RGB888, 50}};
  for (const Case& c : cases) {
    const int w = c.width;
    // One strip is one MCU row: 16 rows where the chroma is halved vertically, 8 otherwise.
    const int stripRows = c.type == LM_COLOR_YUV420 || c.type == LM_COLOR_NV12 || c.type == LM_COLOR_RGB888 ? 16 : 8;
    const int h = 6 * stripRows;
    size_t bytes = static_cast<size_t>(w) * h;
    if (c.type == LM_COLOR_YUV420 || c.type == LM_COLOR_NV12) bytes += 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    if (c.type == LM_COLOR_YUV444) bytes *= 3;
    // Two YUYV pixels share four bytes, so a row is rounded up to an even width.
    if (c.type == LM_COLOR_YUYV) bytes = static_cast<size_t>(2 * ((w + 1) & ~1)) * h;
    if (c.type == LM_COLOR_RGB888) bytes *= 3;
    std::vector<uint8_t> px(bytes);
    // Filled as a run of 97-byte lines whatever the layout; the content only has to vary, as the
    // strips are compared with an encode of the same bytes.
    for (size_t i = 0; i < bytes; ++i) px[i] = encfix::Sample(static_cast<int>(i % 97), static_cast<int>(i / 97), 0, 6);
    RawInfo whole = encfix::MakeRaw(c.type, w, h, px.data());
    const std::vector<uint8_t> ref = encfix::EncodeToMemory(&whole, 85);
    ASSERT_FALSE(ref.empty());
    std::vector<uint8_t> joined;
    for (int k = 0; k < 6; ++k) {
      // Packed and grey inputs are given from the strip's first row; the planar ones from the image start.
      const int bpp = c.type == LM_COLOR_RGB888 ? 3 : c.type == LM_COLOR_GRAY ? 1 : 0;
      uint8_t* base = px.data() + static_cast<size_t>(bpp * w) * stripRows * k;
      RawInfo strip = encfix::MakeRaw(c.type, w, stripRows, base);
      strip.isStrip = 1;
      // The first strip has only notLastStrip set and the last only notFirstStrip. The header must
      // carry fullHeight and not the strip's own rows, or the joined file would differ from the
      // reference.
      strip.notFirstStrip = k > 0;
      strip.notLastStrip = k < 5;
      strip.fullHeight = h;
      strip.stripStartRow = k * stripRows;
      const std::vector<uint8_t> part = encfix::EncodeToMemory(&strip, 85);
      ASSERT_FALSE(part.empty());
      if (k > 0) {
        ASSERT_EQ(part[0], 0xFF);
        // The mask keeps the upper five bits, so any of RST0 to RST7 passes; the comparison after
        // the loop also catches a wrong number.
        EXPECT_EQ(part[1] & 0xF8, 0xD0) << "a later strip starts with its RST marker";
      }
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, ref) << "type " << c.type;
  }
}

// A memory sink that must not grow makes the row step stop before the MCU that does not fit; with room
// again, the same MCU is coded on the next call and the file is the normal one.
TEST(EncoderSink, FixedBufferStopsAndResumesAtTheSameMcu) {
  const int w = 256, h = 16;
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 3 / 2));
  uint32_t s = 99;
  for (auto& v : px) {
    s = s * 1103515245u + 12345u;
    v = static_cast<uint8_t>(s >> 24);
  }
  RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, w, h, px.data());
  const std::vector<uint8_t> ref = encfix::EncodeToMemory(&raw, 100);
  EncOutput out{};
  out.kind = ENC_OUTPUT_MEMORY;
  out.buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(8192));
  out.capacity = 8192;
  EncOption opt{};
  opt.quality = 100;
  JEInfo* info = __vek_jpeg_enc_initiaize(&raw, &out, &opt, nullptr);
  ASSERT_NE(info, nullptr);
  // Set after initialisation, since the info does not exist earlier, and before any output is
  // produced.
  info->fixedBuffer = 1;
  ASSERT_EQ(__vek_jpeg_enc_make_header(info), 1);
  EXPECT_EQ(__vek_jpeg_enc_process_image_data(info), 0);
  const int stoppedAt = info->coefController->mcuCounter;
  // The row has 256 / 16 = 16 MCUs. The stop must fall strictly inside it, otherwise resuming in
  // mid-row would not be tested.
  EXPECT_GT(stoppedAt, 0);
  EXPECT_LT(stoppedAt, info->mcusPerRow);
  ASSERT_EQ(__vek_jpeg_enc_flush_buffer(info, info->dest), 1);  // room again
  // Codes the rows already held in sampleBuffer, continuing from the MCU counter. Equality with
  // ref below shows that no MCU was lost or written twice.
  EXPECT_EQ(info->compressRow(info, info->sampleBuffer->sampleRows), 1);
  ASSERT_EQ(__vek_jpeg_enc_make_end_mark(info), 1);
  EXPECT_EQ(std::vector<uint8_t>(info->dest->buffer, info->dest->buffer + info->dest->total), ref);
  // The output buffer is reached through info->dest, so it is freed before the release call, and
  // info itself goes last.
  LUMVOKESP_OsFree(info->dest->buffer);
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info);
}

// A memory sink grows in steps of 512 KiB, and by 10 bytes when the end marker finds no room.
TEST(EncoderSink, MemorySinkGrowsInStagingSteps) {
  const int w = 512, h = 512;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  uint32_t s = 7;
  for (auto& v : px) {
    s = s * 1103515245u + 12345u;
    v = static_cast<uint8_t>(s >> 24);
  }
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, w, h, px.data());
  EncOutput out{};
  out.kind = ENC_OUTPUT_MEMORY;
  out.buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(2048));
  out.capacity = 2048;
  EncOption opt{};
  opt.quality = 100;
  JEInfo* info = __vek_jpeg_enc_initiaize(&raw, &out, &opt, nullptr);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(__vek_jpeg_enc_make_header(info), 1);
  // The test plays the caller's row loop: each call handles one MCU row, 8 lines for grey, and
  // nextRow has to be advanced by hand, 64 times here.
  while (info->nextRow < info->height) {
    ASSERT_EQ(__vek_jpeg_enc_process_image_data(info), 1);
    info->nextRow = static_cast<uint16_t>(info->nextRow + 8);
  }
  ASSERT_EQ(__vek_jpeg_enc_make_end_mark(info), 1);
  const uint64_t grown = info->dest->capacity - 2048;
  EXPECT_GT(grown, 0u);
  // Whole staging steps leave remainder 0; a remainder of 10 means that the last growth was made
  // for the end marker.
  EXPECT_TRUE(grown % kEncStagingSize == 0 || grown % kEncStagingSize == 10) << grown;
  EXPECT_LE(info->dest->total, info->dest->capacity);
  EXPECT_EQ(info->dest->buffer[info->dest->total - 1], 0xD9);
  LUMVOKESP_OsFree(info->dest->buffer);
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info);
}

#if ORVANE_TEST_HAVE_LIBJPEG
// Peak signal-to-noise ratio in dB over a.size() samples; b must be at least as long. Identical
// inputs return 99 to avoid dividing by zero. A mean squared error of about 65 corresponds to 30
// dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

// Packed RGB inputs decode close to their source; YUV inputs keep their luma.
TEST(EncoderDecodes, LibjpegTurboDecodesCloseToTheSource) {
  // Neither side is a multiple of 8, so the right and bottom MCUs are partly filled and the edge
  // padding is exercised.
  const int w = 61, h = 45;
  struct Case {
    const char* name;
    int type;
    int bpp;
  };
  const Case cases[] = {{"rgb888", LM_COLOR_RGB888, 3}, {"rgba", LM_COLOR_RGBA8888, 4}, {"bgra", LM_COLOR_BGRA8888, 4},
                        {"rgb565", LM_COLOR_RGB565, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(static_cast<size_t>(3 * w * h)), px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rgb[static_cast<size_t>(3 * (y * w + x))];
        // Gentle slopes from 40 to at most 152, so nothing clips and each channel has its own
        // gradient; swapped channels would lower the PSNR.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(40 + (x * (k + 1) + y * (3 - k)) / 2);
        if (c.type == LM_COLOR_RGB565) {
          const uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
          px.push_back(static_cast<uint8_t>(v));
          px.push_back(static_cast<uint8_t>(v >> 8));
          // The reference becomes the middle of the 5- or 6-bit step, so that the loss of RGB565
          // packing is not charged to the encoder: 136 >> 3 = 17 becomes 17 * 8 + 4 = 140.
          p[0] = static_cast<uint8_t>((p[0] >> 3) * 8 + 4);
          p[1] = static_cast<uint8_t>((p[1] >> 2) * 4 + 2);
          p[2] = static_cast<uint8_t>((p[2] >> 3) * 8 + 4);
        } else if (c.type == LM_COLOR_BGRA8888) {
          px.insert(px.end(), {p[2], p[1], p[0], 0});
        } else {
          px.insert(px.end(), p, p + 3);
          if (c.bpp == 4) px.push_back(0);
        }
      }
    RawInfo raw = encfix::MakeRaw(c.type, w, h, px.data());
    const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 95);
    std::vector<uint8_t> dec;
    int dw = 0, dh = 0, nc = 0;
    ASSERT_TRUE(jpeg_oracle::DecodeComponents(j, true, &dec, &dw, &dh, &nc)) << c.name;
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    EXPECT_GT(Psnr(dec, rgb), 30.0) << c.name;
  }
  for (int type : {LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_NV21}) {
    // Sized for 4:4:4, the largest of these layouts. Each one starts with a full luma plane, and
    // 128 is neutral chroma however the rest is divided.
    std::vector<uint8_t> px(static_cast<size_t>(3 * w * h), 128);
    const std::vector<uint8_t> y = encfix::Plane(w, h, 0, 10);
    std::copy(y.begin(), y.end(), px.begin());
    RawInfo raw = encfix::MakeRaw(type, w, h, px.data());
    std::vector<uint8_t> dec;
    int dw = 0, dh = 0, nc = 0;
    ASSERT_TRUE(jpeg_oracle::DecodeComponents(encfix::EncodeToMemory(&raw, 95), false, &dec, &dw, &dh, &nc));
    std::vector<uint8_t> luma(static_cast<size_t>(w * h));
    // The decoder returns three interleaved components per pixel, and the first is luma.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = dec[3 * i];
    EXPECT_GT(Psnr(luma, y), 35.0) << "type " << type;
  }
}
#endif

}  // namespace
