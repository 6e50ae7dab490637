// The roads into the single-image decode: every input kind with tiny reads, rotations, the Exif
// orientation, the Skia entry pair, the check hook, and damaged or unsupported files.
#include <gtest/gtest.h>

#include "decode_fixture.h"
#include "support/oracle/turbo_oracle.h"

namespace {

using decode_test::BaselineFiles;
using decode_test::Bytes;
using decode_test::Data;
using decode_test::Decoder;
using decode_test::Kind;
using decode_test::ReadFile;
using decode_test::Result;

TEST(InputKinds, PathMemoryFileAndCallbacksGiveTheSamePixels) {
  for (const std::string name : {"generated/s420.jpg", "generated/restart_3mcu.jpg", "generated/size17x13.jpg",
                                 "camera/Canon_40D.jpg", "generated/grey.jpg", "generated/rgb.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = Data(name);
    const Bytes file = ReadFile(path);
    Decoder d;
    const Result memory = d.Run(file, path);
    ASSERT_EQ(memory.ok, 1) << memory.error;
    for (Kind kind : {Kind::kPath, Kind::kFile, Kind::kCallbacks}) {
      for (int32_t chunk : {1, 7, 4096}) {
        if (kind != Kind::kCallbacks && chunk != 4096) continue;  // only callbacks choose their read size
        SCOPED_TRACE(static_cast<int>(kind));
        SCOPED_TRACE(chunk);
        d.kind = kind;
        d.streamChunk = chunk;
        const Result r = d.Run(file, path);
        ASSERT_EQ(r.ok, 1) << r.error;
        EXPECT_TRUE(r.pixels == memory.pixels);
      }
    }
  }
}

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)

// `src` (w x h pixels of bpp bytes) turned clockwise by quarter turns.
Bytes Rotate(const Bytes& src, int w, int h, int bpp, int quarterTurns) {
  Bytes out(src.size());
  const int ow = quarterTurns % 2 != 0 ? h : w;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int ox = x, oy = y;
      switch (quarterTurns) {
        case 1: ox = h - 1 - y; oy = x; break;
        case 2: ox = w - 1 - x; oy = h - 1 - y; break;
        case 3: ox = y; oy = w - 1 - x; break;
        default: break;
      }
      memcpy(&out[(static_cast<size_t>(oy) * ow + ox) * bpp], &src[(static_cast<size_t>(y) * w + x) * bpp], bpp);
    }
  }
  return out;
}

// How many pixels differ and where the first one is, for a readable failure.
std::string Difference(const Bytes& ours, const Bytes& ref, int width, int bpp) {
  if (ours.size() != ref.size()) return "sizes differ";
  size_t count = 0, first = 0;
  for (size_t p = 0; p < ref.size() / bpp; ++p) {
    if (memcmp(&ours[p * bpp], &ref[p * bpp], bpp) != 0 && count++ == 0) first = p;
  }
  if (count == 0) return "equal";
  return std::to_string(count) + " pixels differ, the first at x " + std::to_string(first % width) + ", y " +
         std::to_string(first / width);
}

struct RotationType {
  int type;
  turbo::Format format;
};

TEST(Rotation, QuarterTurnsEqualTheRotatedReference) {
  const RotationType types[] = {{LM_COLOR_RGB565, turbo::kRgb565},
                                {LM_COLOR_ARGB8888, turbo::kArgb},
                                {LM_COLOR_RGBA8888, turbo::kRgba},
                                {LM_COLOR_BGRA8888, turbo::kBgra}};
  const int bits[] = {0, DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_180, DEC_OPT_ROTATE_270};
  for (const std::string name : {"generated/s420.jpg", "generated/s444.jpg", "generated/s422.jpg",
                                 "generated/s440.jpg", "generated/size17x13.jpg", "generated/size31x9_422.jpg",
                                 "reference/testorig.jpg", "orientation/landscape_6.jpg" /* taller than wide */}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    for (const RotationType& t : types) {
      SCOPED_TRACE(t.type);
      turbo::Image ref;
      ASSERT_TRUE(turbo::Decode(file, t.format, &ref));
      for (int q = 1; q < 4; ++q) {
        SCOPED_TRACE(q);
        Decoder d;
        d.type = t.type;
        d.options = bits[q];
        d.swapSides = q % 2 != 0;
        const Result r = d.Run(file);
        ASSERT_EQ(r.ok, 1) << r.error;
        const Bytes expected = Rotate(ref.pixels, ref.width, ref.height, ref.bytesPerPixel, q);
        EXPECT_TRUE(r.pixels == expected)
            << Difference(r.pixels, expected, q % 2 != 0 ? ref.height : ref.width, ref.bytesPerPixel);
      }
    }
  }
}

// Orientations 3, 6 and 8 turn the picture upright by 180, 90 and 270 degrees, added to the caller's
// rotation; decOptions shows the sum, and a second decode of the same record does not turn it again.
TEST(ExifOrientation, AddsToTheCallersRotationOncePerDecode) {
  struct Case {
    const char* file;
    int callerBits;
    int expectedBits;
  };
  const Case cases[] = {
      {"orientation/landscape_1.jpg", 0, 0},
      {"orientation/landscape_2.jpg", 0, 0},  // a mirror: not applied
      {"orientation/landscape_3.jpg", 0, DEC_OPT_ROTATE_180},
      {"orientation/landscape_6.jpg", 0, DEC_OPT_ROTATE_90},
      {"orientation/landscape_8.jpg", 0, DEC_OPT_ROTATE_270},
      {"orientation/landscape_6.jpg", DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_180},
      {"orientation/landscape_8.jpg", DEC_OPT_ROTATE_90, 0},  // a full turn
      {"orientation/landscape_3.jpg", DEC_OPT_ROTATE_270, DEC_OPT_ROTATE_90},
      {"generated/s420.jpg", DEC_OPT_ROTATE_180, DEC_OPT_ROTATE_180},  // no Exif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SCOPED_TRACE(c.callerBits);
    const Bytes file = ReadFile(Data(c.file));
    turbo::Image ref;
    ASSERT_TRUE(turbo::Decode(file, turbo::kRgba, &ref));
    const int q = c.expectedBits / DEC_OPT_ROTATE_90;
    for (int repeat : {1, 2}) {
      Decoder d;
      d.options = DEC_OPT_EXIF_ORIENTATION | c.callerBits;
      d.swapSides = q % 2 != 0;
      d.repeat = repeat;
      const Result r = d.Run(file);
      ASSERT_EQ(r.ok, 1) << r.error;
      EXPECT_EQ(r.optionsAfter, DEC_OPT_EXIF_ORIENTATION | c.expectedBits) << "repeat " << repeat;
      EXPECT_TRUE(r.pixels == Rotate(ref.pixels, ref.width, ref.height, 4, q)) << "repeat " << repeat;
    }
  }
}

// The Exif record is read back through every input kind before the image is decoded.
TEST(ExifOrientation, ReadThroughEveryInputKind) {
  const std::string path = Data("orientation/landscape_6.jpg");
  const Bytes file = ReadFile(path);
  Decoder d;
  d.options = DEC_OPT_EXIF_ORIENTATION;
  d.swapSides = true;
  const Result memory = d.Run(file, path);
  ASSERT_EQ(memory.ok, 1);
  for (Kind kind : {Kind::kPath, Kind::kFile, Kind::kCallbacks}) {
    SCOPED_TRACE(static_cast<int>(kind));
    d.kind = kind;
    const Result r = d.Run(file, path);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(r.optionsAfter, DEC_OPT_EXIF_ORIENTATION | DEC_OPT_ROTATE_90);
    EXPECT_TRUE(r.pixels == memory.pixels);
  }
}

// Files with broken Exif blocks decode with the orientation option as they are, turned only by what
// could be read of the orientation.
TEST(ExifOrientation, BrokenExifBlocksStillDecode) {
  for (const std::string name : {"invalid/image01551.jpg", "invalid/image02206.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    turbo::Image ref;
    ASSERT_TRUE(turbo::Decode(file, turbo::kRgba, &ref));
    Decoder probe;
    probe.options = DEC_OPT_EXIF_ORIENTATION;
    probe.width = 1;  // the orientation the decoder reads, without a full decode
    probe.height = 1;
    const int q = (probe.Run(file).optionsAfter & DEC_OPT_ROTATE_MASK) / DEC_OPT_ROTATE_90;
    Decoder d;
    d.options = DEC_OPT_EXIF_ORIENTATION;
    d.swapSides = q % 2 != 0;
    const Result r = d.Run(file);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_TRUE(r.pixels == Rotate(ref.pixels, ref.width, ref.height, 4, q));
  }
}

TEST(SkiaEntry, DecodesTheImageAtFullSizeAndReleasesTheDecoder) {
  for (const std::string name : {"generated/s420.jpg", "generated/size17x13.jpg", "generated/grey.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    turbo::Image ref;
    ASSERT_TRUE(turbo::Decode(file, turbo::kRgba, &ref));
    DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                            static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(info, 1), 1);
    EXPECT_EQ(static_cast<int>(info->decodeWidth), ref.width);
    EXPECT_EQ(static_cast<int>(info->decodeHeight), ref.height);
    ASSERT_NE(info->keptDecoder, nullptr);
    Bytes out(ref.pixels.size());
    EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, out.data(), 1), 1);
    EXPECT_EQ(info->keptDecoder, nullptr);
    EXPECT_EQ(info->workPointer, nullptr);
    EXPECT_TRUE(out == ref.pixels);
    // Nothing kept: a second decode is refused.
    EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, out.data(), 1), 0);
    LUMVOKESP_DestroyDecInfo(info);
  }
}

#endif

TEST(SkiaEntry, AcceptsAFailureInTheSecondHalfAsTheEnd) {
  const Bytes whole = ReadFile(Data("generated/s444.jpg"));
  struct Case {
    double keep;  // share of the entropy data kept
    int expected;
  };
  for (const Case c : {Case{0.7, 1}, Case{0.2, 0}}) {
    SCOPED_TRACE(c.keep);
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * c.keep));
    DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, cut.data(), static_cast<uint32_t>(cut.size()),
                                            LM_COLOR_RGBA8888, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(info, 1), 1);
    Bytes out(static_cast<size_t>(info->decodeWidth) * info->decodeHeight * 4);
    EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, out.data(), 1), c.expected);
    LUMVOKESP_DestroyDecInfo(info);
  }
}

TEST(SkiaEntry, RefusesNullArgumentsAndAMissingDecoder) {
  EXPECT_EQ(LUMVOKESP_SkiaInitializeJPEG(nullptr, 1), 0);
  EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(nullptr, nullptr, 1), 0);
  const Bytes file = ReadFile(Data("generated/s420.jpg"));
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                          static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  uint8_t pixel[4];
  EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, pixel, 1), 0);
  LUMVOKESP_DestroyDecInfo(info);
}

int StopAtOnce(DecInfo*, unsigned) { return 0; }

TEST(DecodeEntry, CheckHookAbortStopsBeforeAnyRowIsWritten) {
  const Bytes file = ReadFile(Data("generated/s420.jpg"));
  Decoder d;
  d.check = StopAtOnce;
  const Result r = d.Run(file);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error, DEC_ERR_DECODE);
  EXPECT_TRUE(std::all_of(r.pixels.begin(), r.pixels.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(DecodeEntry, RefusesMissingArgumentsWithoutAnError) {
  const Bytes file = ReadFile(Data("generated/s420.jpg"));
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                          static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  ASSERT_NE(info, nullptr);
  uint8_t pixel[4];
  gLUMVOKESP_Error.store(DEC_ERR_ALLOC);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, pixel, 0, 1), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_NONE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, pixel, 1, 0), 0);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, nullptr, 1, 1), 0);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(nullptr, pixel, 1, 1), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_NONE);
  LUMVOKESP_DestroyDecInfo(info);
}

// Files the decoder does not decode (arithmetic coding, 12-bit samples) are refused with the decode error
// and leave the buffer alone.
TEST(DecodeEntry, RefusesUnsupportedCodings) {
  for (const std::string name : {"reference/testimgari.jpg", "reference/monkey12.jpg"}) {
    SCOPED_TRACE(name);
    Decoder d;
    d.width = 64;  // the header parse may refuse the file: decode into a buffer of a fixed size
    d.height = 64;
    const Result r = d.Run(ReadFile(Data(name)));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, DEC_ERR_DECODE);
    EXPECT_TRUE(std::all_of(r.pixels.begin(), r.pixels.end(), [](uint8_t b) { return b == 0xA5; }));
  }
}

// Entropy data cut short fails with the decode error, except within the image's last 16 rows, whose
// missing MCUs are flat; every cut point of a small file, and a selection of a camera file.
TEST(DamagedFiles, TruncationFailsCleanlyAtEveryCut) {
  for (const std::string name : {"generated/size31x9_422.jpg", "generated/restart_3mcu.jpg", "camera/Nikon_D70.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes whole = ReadFile(Data(name));
    const size_t step = whole.size() > 20000 ? whole.size() / 97 : 1;
    for (size_t n = 0; n < whole.size(); n += step) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
      if (cut.empty()) continue;
      const Result r = Decoder().Run(cut);
      if (r.ok == 0 && r.width != 0) {
        EXPECT_EQ(r.error, DEC_ERR_DECODE) << "cut at " << n;
      }
    }
  }
}

TEST(DamagedFiles, FlippedBytesNeverBreakTheDecoder) {
  const Bytes whole = ReadFile(Data("generated/s420.jpg"));
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int trial = 0; trial < 300; ++trial) {
    Bytes damaged = whole;
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < flips; ++i) damaged[next() % damaged.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21}) {
      Decoder d;
      d.type = type;
      const Result r = d.Run(damaged);
      if (r.ok == 0 && r.width != 0) {
        EXPECT_NE(r.error, DEC_ERR_NONE) << "trial " << trial;
      }
    }
  }
}

}  // namespace
