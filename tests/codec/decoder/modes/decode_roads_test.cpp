// The roads into the single-image decode: every input kind with tiny reads, rotations, the Exif
// orientation, the Skia entry pair, the check hook, and damaged or unsupported files.
#include <gtest/gtest.h>

#include "decode_fixture.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/region.h"
#include "support/guarded_buffer.h"
#include "support/oracle/jpeg_oracle.h"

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
  jpeg_oracle::Format format;
};

// A caller stream whose reads fail once `failAt` bytes have been handed out.
struct FailingStream {
  decode_test::ChunkedStream stream;
  int64_t failAt = 0;
  static int Read(void* user, uint8_t* buffer, int32_t length) {
    auto* s = static_cast<FailingStream*>(user);
    if (s->stream.pos >= s->failAt) return -1;
    return decode_test::ChunkedStream::Read(&s->stream, buffer, length);
  }
  static int32_t Skip(void* user, int32_t unused, int64_t delta) {
    return decode_test::ChunkedStream::Skip(&static_cast<FailingStream*>(user)->stream, unused, delta);
  }
  static int Rewind(void* user, int32_t unused, int64_t unused2) {
    return decode_test::ChunkedStream::Rewind(&static_cast<FailingStream*>(user)->stream, unused, unused2);
  }
};

// A callback read that fails partway through the entropy data fails every road with its reason: the
// whole decode, the multi-threaded decode and a window decode (whose child's teardown used to clear it).
TEST(InputKinds, CallbackReadFailingPartwayFailsWithAnError) {
  for (const std::string name : {"generated/s420.jpg", "generated/restart_row.jpg", "generated/progressive420.jpg"}) {
    const Bytes file = ReadFile(Data(name));
    for (int road = 0; road < 3; ++road) {
      SCOPED_TRACE(name + " road " + std::to_string(road));
      FailingStream source;
      source.stream.data = &file;
      source.stream.chunk = 4096;
      source.failAt = static_cast<int64_t>(file.size()) / 2;
      DecInfo* info = LUMVOKESP_CreateDecInfoWithStream(&source, static_cast<int32_t>(file.size()), FailingStream::Read,
                                                        FailingStream::Skip, FailingStream::Rewind, LM_COLOR_RGBA8888,
                                                        0);
      ASSERT_NE(info, nullptr);
      HInfo header;
      LUMVOKESP_Parser(info, &header);
      const int W = static_cast<int>(info->imageWidth), H = static_cast<int>(info->imageHeight);
      Bytes out(static_cast<size_t>(W) * H * 4);
      int ok = 0;
      if (road == 0) ok = LUMVOKESP_DecodeJPEG(info, out.data(), W, H);
      if (road == 1) ok = LUMVOKESP_PDecodeJPEG(info, out.data(), W, H, 1);
      if (road == 2) {
        ok = LUMVOKESP_DecodeRegion(info, out.data(), W, H, LUMVOKESP_PackPair(0, 0), LUMVOKESP_PackPair(W, H), 1);
      }
      EXPECT_EQ(ok, 0);
      EXPECT_NE(gLUMVOKESP_Error.load(), DEC_ERR_NONE);
      LUMVOKESP_DestroyJpegInfo(info);
      LUMVOKESP_DestroyDecInfo(info);
    }
  }
}

// A progressive file read through callbacks becomes memory during its decode; the window chunk that
// the decode frees stays nowhere in the record, so the iterator calls after it find nothing to end.
TEST(InputKinds, ProgressiveFromCallbacksLeavesNoFreedChunkInTheRecord) {
  const Bytes file = ReadFile(Data("generated/progressive420.jpg"));
  decode_test::ChunkedStream stream;
  stream.data = &file;
  stream.chunk = 4096;
  DecInfo* info = LUMVOKESP_CreateDecInfoWithStream(&stream, static_cast<int32_t>(file.size()),
                                                    decode_test::ChunkedStream::Read, decode_test::ChunkedStream::Skip,
                                                    decode_test::ChunkedStream::Rewind, LM_COLOR_RGBA8888, 0);
  ASSERT_NE(info, nullptr);
  HInfo header;
  ASSERT_NE(LUMVOKESP_Parser(info, &header), 0);
  Bytes out(static_cast<size_t>(info->imageWidth) * info->imageHeight * 4);
  ASSERT_EQ(LUMVOKESP_DecodeJPEG(info, out.data(), info->imageWidth, info->imageHeight), 1);
  EXPECT_EQ(info->inputIO->kind, INPUT_KIND_HANDED_OVER);
  EXPECT_EQ(LUMVOKESP_GetCurOutputRow(info), 0u);
  EXPECT_EQ(LUMVOKESP_AbortJPEGIter(info), ITER_NONE);
  LUMVOKESP_DestroyJpegInfo(info);
  LUMVOKESP_DestroyDecInfo(info);
}

TEST(Rotation, QuarterTurnsEqualTheRotatedReference) {
  const RotationType types[] = {{LM_COLOR_RGB565, jpeg_oracle::kRgb565},
                                {LM_COLOR_ARGB8888, jpeg_oracle::kArgb},
                                {LM_COLOR_RGBA8888, jpeg_oracle::kRgba},
                                {LM_COLOR_BGRA8888, jpeg_oracle::kBgra}};
  const int bits[] = {0, DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_180, DEC_OPT_ROTATE_270};
  for (const std::string name : {"generated/s420.jpg", "generated/s444.jpg", "generated/s422.jpg",
                                 "generated/s440.jpg", "generated/size17x13.jpg", "generated/size31x9_422.jpg",
                                 "reference/testorig.jpg", "orientation/landscape_6.jpg" /* taller than wide */}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    for (const RotationType& t : types) {
      SCOPED_TRACE(t.type);
      jpeg_oracle::Image ref;
      ASSERT_TRUE(jpeg_oracle::Decode(file, t.format, &ref));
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
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kRgba, &ref));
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
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kRgba, &ref));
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
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kRgba, &ref));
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

// The decode fills the size the initialisation told (decodeWidth x decodeHeight) and no more, also where
// the sample size does not divide the sides (227 / 8 rounds to 28; rounded up it would be 29). A buffer of
// exactly that size is guarded. (A fuzzing finding.)
TEST(SkiaEntry, DecodesIntoExactlyTheToldSize) {
  const Bytes file = ReadFile(Data("generated/s420.jpg"));  // 227x149
  for (int s : {1, 2, 3, 5, 6, 8}) {
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21}) {
      SCOPED_TRACE(std::to_string(s) + " " + std::to_string(type));
      DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                              static_cast<uint32_t>(file.size()), type, 0);
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(info, s), 1);
      orvane_test::GuardedBuffer out(decode_test::BufferBytes(type, info->decodeWidth, info->decodeHeight));
      EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, out.data(), s), 1);
      EXPECT_TRUE(out.Intact());
      LUMVOKESP_DestroyDecInfo(info);
    }
  }
}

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

// Every refusal leaves its reason: a missing record, buffer or input the null-argument error, an empty
// size the size error.
TEST(DecodeEntry, RefusesMissingArgumentsWithTheirError) {
  const Bytes file = ReadFile(Data("generated/s420.jpg"));
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                          static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  ASSERT_NE(info, nullptr);
  uint8_t pixel[4];
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, pixel, 0, 1), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_SIZE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, pixel, 1, 0), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_SIZE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, nullptr, 1, 1), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_NULL_ARGUMENT);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(nullptr, pixel, 1, 1), 0);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_NULL_ARGUMENT);
  EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, pixel, 1), 0);  // never initialised
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_DECODE);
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

// Position of the n-th marker segment `code` (its 0xFF byte), or 0.
size_t FindMarker(const Bytes& file, uint8_t code, int n = 0) {
  for (size_t i = 2; i + 3 < file.size(); ++i) {
    if (file[i] != 0xFF || file[i + 1] != code) continue;
    if (n-- == 0) return i;
  }
  return 0;
}

size_t SegmentEnd(const Bytes& file, size_t marker) {
  return marker + 2 + ((static_cast<size_t>(file[marker + 2]) << 8) | file[marker + 3]);
}

// The file with its entropy-coded data cut after `share` of it, closed with EOI or not.
Bytes CutData(const Bytes& file, double share, bool eoi) {
  const size_t start = SegmentEnd(file, FindMarker(file, 0xDA));
  Bytes cut(file.begin(), file.begin() + static_cast<long>(start + (file.size() - 2 - start) * share));
  if (eoi) cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// Broken files fail with the decode error where libjpeg-turbo reports an error; a file whose data stops
// within the picture's last rows (a camera file cut short), at a marker or at the end of the input,
// still decodes what it holds, and the sequential scan values the decoder replaces still decode.
TEST(DamagedFiles, BrokenFilesFailAndTolerableOnesDecode) {
  const Bytes colour = ReadFile(Data("generated/s420.jpg"));  // 227x149 baseline 4:2:0
  const Bytes grey = ReadFile(Data("generated/grey.jpg"));
  const Bytes tiny = ReadFile(Data("generated/size17x13.jpg"));
  ASSERT_FALSE(colour.empty());
  const size_t sos = FindMarker(colour, 0xDA);
  const size_t sof = FindMarker(tiny, 0xC0);
  auto withoutLumaTable = [&] {
    Bytes b = colour;
    const size_t dqt = FindMarker(b, 0xDB);
    b.erase(b.begin() + static_cast<long>(dqt), b.begin() + static_cast<long>(SegmentEnd(b, dqt)));
    return b;
  };
  auto huge = [&] {  // a 742-byte file declaring 30000 x 30000
    Bytes b = tiny;
    b[sof + 5] = b[sof + 7] = 30000 >> 8;
    b[sof + 6] = b[sof + 8] = 30000 & 0xFF;
    return b;
  };
  auto ahAl = [&] {
    Bytes b = colour;
    b[SegmentEnd(b, sos) - 1] = 0x11;
    return b;
  };
  const struct {
    const char* name;
    Bytes file;
    int ok;
  } cases[] = {
      {"scan_then_end_of_image", CutData(colour, 0, true), 0},
      {"grey_scan_then_end_of_image", CutData(grey, 0, true), 0},
      {"luma_table_never_defined", withoutLumaTable(), 0},
      {"frame_of_30000x30000", huge(), 0},
      {"data_cut_at_a_third", CutData(colour, 0.3, true), 0},
      {"data_cut_at_a_third_without_end", CutData(colour, 0.3, false), 0},
      {"data_cut_in_the_last_rows", CutData(colour, 0.98, true), 1},
      {"data_cut_in_the_last_rows_without_end", CutData(colour, 0.98, false), 1},
      {"sequential_scan_with_ah_al", ahAl(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21}) {
      Decoder d;
      d.type = type;
      d.width = 64;  // a buffer of its own size: the header may declare anything
      d.height = 48;
      const Result r = d.Run(c.file);
      EXPECT_EQ(r.ok, c.ok) << "type " << type;
      if (r.ok == 0) {
        EXPECT_EQ(r.error, DEC_ERR_DECODE) << "type " << type;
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
