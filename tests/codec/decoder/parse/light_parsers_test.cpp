// The light JPEG parsers: header facts of the real files against libjpeg-turbo, the same facts through
// every input kind, malformed headers, the end-of-image scan, the parse entries and the handle
// functions that parse a handle's input once.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/base/input_fixtures.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "support/corpus.h"
#include "support/log_capture.h"
#include "support/paths.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using os_test::MemoryDec;
// A caller stream over bytes (its reads are cut to five bytes where the tests use it).
using Stream = os_test::MemoryStream;

// Holds the result of the latest library call, so read it before making another. The tests also
// count on LUMVOKESP_Parser clearing it: in MalformedHeaders, cases that expect 0 directly follow
// cases that expect DEC_ERR_HEADER.
int Error() { return gLUMVOKESP_Error.load(); }

std::string JpegPath(const std::string& relative) { return orvane_test::TestDataPath("jpeg/" + relative); }

Bytes ReadJpeg(const std::string& relative) { return orvane_test::FileBytes(JpegPath(relative)); }

// Paths relative to jpeg/, because the parameterised test hands each one to ReadJpeg, which adds
// that prefix.
const std::vector<const char*> kFiles = orvane_test::CorpusPaths(orvane_test::kCorpusUnsupported, {1, 5, 8});

// The header scan over memory from `startOffset`; the scan's result (1 / 0) and the HInfo.
int HeaderScan(const Bytes& data, HInfo* info, int32_t startOffset = 0) {
  // The input is opened on the vector's own bytes, so `data` has to stay alive and unresized until
  // the close below.
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, const_cast<uint8_t*>(data.data()),
                                  static_cast<uint32_t>(data.size()));
  // Zeroed before startOffset is set, because startOffset is an input of the scan: clearing
  // afterwards would lose it, and not clearing would leave stale facts for the tests to read.
  memset(info, 0, sizeof(HInfo));
  info->startOffset = startOffset;
  const int ok = KESPJ_GetHInfo(io, info);
  LUMVOKESP_Close_IO(io);
  return ok;
}

// ---- JPEG byte editing ----

// Offset of the 0xFF of the first segment with `code` before SOS (the SOS itself for 0xDA), or npos.
size_t FindSegment(const Bytes& d, uint8_t code) {
  // Starts behind the two SOI bytes without checking them.
  size_t at = 2;
  // Four bytes must remain so that the marker and its length field can both be read; a cut or
  // misaligned stream ends the walk and gives npos.
  while (at + 4 <= d.size() && d[at] == 0xFF) {
    if (d[at + 1] == code) return at;
    if (d[at + 1] == 0xDA) break;
    // The length field counts its own two bytes but not the marker's two, hence the extra 2: a
    // length of 17 moves on by 19 bytes.
    at += 2 + ((d[at + 2] << 8) | d[at + 3]);
  }
  return std::string::npos;
}

// Builds marker, big-endian length and payload. The length includes its own two bytes, so a
// 40,000-byte payload is written as 40,002 (0x9C42). Payloads must stay within 65,533 bytes, or
// the high bits of the length are lost.
Bytes Segment(uint8_t code, const Bytes& payload) {
  const size_t length = payload.size() + 2;
  Bytes s(payload.size() + 4);
  s[0] = 0xFF;
  s[1] = code;
  s[2] = static_cast<uint8_t>(length >> 8);
  s[3] = static_cast<uint8_t>(length);
  std::copy(payload.begin(), payload.end(), s.begin() + 4);
  return s;
}

// Builds an APP2 segment whose payload is a 14-byte ICC header (name, sequence, total) followed by
// `dataBytes` copies of `fill`. The data thus starts 18 bytes after the segment's 0xFF, and the
// segment length is dataBytes + 16.
Bytes IccChunk(uint8_t sequence, uint8_t total, size_t dataBytes, uint8_t fill) {
  Bytes p(14 + dataBytes, fill);
  memcpy(p.data(), "ICC_PROFILE", 12);  // with its NUL
  p[12] = sequence;
  p[13] = total;
  return Segment(0xE2, p);
}

// Works on its own copy of `d`, so the caller's bytes stay intact. `at` must be a real offset, not
// the npos of a failed FindSegment, and offsets found earlier at or beyond `at` no longer fit the
// result.
Bytes InsertAt(Bytes d, size_t at, const Bytes& what) {
  d.insert(d.begin() + static_cast<long>(at), what.begin(), what.end());
  return d;
}

Bytes Testorig() { return ReadJpeg("reference/testorig.jpg"); }

#if ORVANE_TEST_HAVE_LIBJPEG

// `mgr` must stay the first member: libjpeg only keeps a pointer to it, and OracleExit casts that
// pointer back to the whole struct to reach `jump`.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// ReadWithLibjpeg, whose frame is still active at that point.
void OracleExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<OracleError*>(cinfo->err)->jump, 1); }

struct OracleIcc {
  // Points at the profile bytes, past the 14-byte ICC header, to match what HInfo reports in
  // iccChunkOffset.
  size_t dataOffset;  // in the file
  size_t dataBytes;
};

// Header facts by jpeg_read_header, with the ICC chunks (in file order) from the saved APP2 markers.
struct Oracle {
  // Becomes true only after jpeg_read_header has returned, so a header libjpeg rejects leaves it
  // false.
  bool ok = false;
  int width = 0, height = 0, progressive = 0, restart = 0, components = 0, maxH = 0, maxV = 0;
  std::vector<OracleIcc> icc;
};

Oracle ReadWithLibjpeg(const Bytes& data) {
  Oracle o;
  jpeg_decompress_struct c;
  OracleError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OracleExit;
  // Has to be armed before the first libjpeg call that may fail. An error lands here with `o`
  // still at its defaults, because it is filled only after the header was read.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return o;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
  // Must come before jpeg_read_header, since libjpeg discards markers it was not asked to save.
  // The 0xFFFF limit exceeds the largest possible payload, so no chunk is truncated.
  jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&c, TRUE);
  o.ok = true;
  o.width = static_cast<int>(c.image_width);
  o.height = static_cast<int>(c.image_height);
  o.progressive = c.progressive_mode ? 1 : 0;
  o.restart = static_cast<int>(c.restart_interval);
  o.components = c.num_components;
  for (int i = 0; i < c.num_components; ++i) {
    // The maxima are taken over all components, H and V separately, so they may come from
    // different components.
    if (c.comp_info[i].h_samp_factor > o.maxH) o.maxH = c.comp_info[i].h_samp_factor;
    if (c.comp_info[i].v_samp_factor > o.maxV) o.maxV = c.comp_info[i].v_samp_factor;
  }
  for (jpeg_saved_marker_ptr m = c.marker_list; m != nullptr; m = m->next) {
    // Other APP2 uses are skipped, and so are payloads too short for the 14-byte header, which
    // also keeps the subtraction below from wrapping.
    if (m->data_length < 14 || memcmp(m->data, "ICC_PROFILE", 11) != 0) continue;
    // The saved data lives in libjpeg's memory: find it in the file by its bytes.
    const uint8_t* found = nullptr;
    // Takes the first place where the whole payload matches. The header is part of the comparison,
    // so the sequence number tells apart chunks whose profile data is equal.
    for (size_t at = 0; at + m->data_length <= data.size(); ++at) {
      if (memcmp(data.data() + at, m->data, m->data_length) == 0) {
        found = data.data() + at;
        break;
      }
    }
    if (found != nullptr) {
      o.icc.push_back({static_cast<size_t>(found - data.data()) + 14, m->data_length - 14});
    }
  }
  jpeg_destroy_decompress(&c);
  return o;
}

class HeaderFactsMatchLibjpegTurbo : public ::testing::TestWithParam<const char*> {};

// Checks one corpus file three ways: LUMVOKESP_Parser against libjpeg, LUMVOKESP_JpgParser against
// the first result, and the end-of-image scan against the file size.
TEST_P(HeaderFactsMatchLibjpegTurbo, SizeLayoutAndIccChunks) {
  const Bytes data = ReadJpeg(GetParam());
  ASSERT_FALSE(data.empty());
  const Oracle o = ReadWithLibjpeg(data);
  ASSERT_TRUE(o.ok);
  MemoryDec m(data);
  HInfo info;
  ASSERT_EQ(LUMVOKESP_Parser(m.dec, &info), IMAGE_TYPE_JPEG);
  EXPECT_EQ(Error(), DEC_ERR_NONE);
  EXPECT_EQ(info.width, o.width);
  EXPECT_EQ(info.height, o.height);
  EXPECT_EQ(m.dec->imageWidth, static_cast<uint32_t>(o.width));
  EXPECT_EQ(m.dec->imageHeight, static_cast<uint32_t>(o.height));
  EXPECT_EQ(info.frameCount, 1);
  EXPECT_EQ(info.streamSize, static_cast<int32_t>(data.size()));
  EXPECT_EQ(m.dec->progressive, o.progressive);
  EXPECT_EQ(m.dec->restartInterval, o.restart);
  if (o.progressive) {
    // The progressive frame's components are not read.
    EXPECT_EQ(m.dec->componentCount, 0);
    EXPECT_EQ(m.dec->maxHSample, 0);
    EXPECT_EQ(m.dec->maxVSample, 0);
  } else {
    EXPECT_EQ(m.dec->componentCount, o.components);
    EXPECT_EQ(m.dec->maxHSample, o.maxH);
    EXPECT_EQ(m.dec->maxVSample, o.maxV);
  }
  // Stops the test on a mismatch, because the loop below indexes both chunk lists with the
  // oracle's count.
  ASSERT_EQ(info.iccChunkCount, static_cast<int32_t>(o.icc.size()));
  EXPECT_EQ(info.iccPresent, o.icc.empty() ? 0 : 1);
  EXPECT_EQ(m.dec->iccPresent, info.iccPresent);
  for (size_t i = 0; i < o.icc.size(); ++i) {
    EXPECT_EQ(info.iccChunkOffset[i], static_cast<int32_t>(o.icc[i].dataOffset)) << i;
    EXPECT_EQ(info.iccChunkSize[i], static_cast<int32_t>(o.icc[i].dataBytes)) << i;
  }

  // Neither HInfo is cleared by the test, so comparing them whole relies on both parsers setting
  // the complete struct, unused chunk entries included.
  HInfo jpg;
  ASSERT_EQ(LUMVOKESP_JpgParser(m.dec, &jpg), 1);
  EXPECT_EQ(memcmp(&jpg, &info, sizeof(HInfo)), 0);
  // Every file ends with its EOI marker.
  HInfo eoi;
  // Cleared here because KESPJ_GetEOIOffset takes startOffset from the struct; zero makes it scan
  // from the first byte.
  memset(&eoi, 0, sizeof(eoi));
  // The answer is the offset just behind the EOI marker, so a file with nothing after EOI gives
  // its full size.
  EXPECT_EQ(KESPJ_GetEOIOffset(m.dec->inputIO, &eoi), static_cast<int32_t>(data.size()));
  EXPECT_EQ(eoi.width, o.width);
  EXPECT_EQ(eoi.progressive, o.progressive);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HeaderFactsMatchLibjpegTurbo, ::testing::ValuesIn(kFiles));

// An ICC profile embedded by ImageMagick in several APP2 chunks sits where libjpeg finds it.
TEST(IccChunks, SplitProfileMatchesLibjpegTurbo) {
  Bytes d = Testorig();
  // Chunks 1..3 one after another before the first DQT.
  size_t at = FindSegment(d, 0xDB);
  // Moving `at` past each inserted chunk keeps them in ascending order. The sizes are 700, 1400
  // and 2100 bytes with a different fill each, so a swapped or merged chunk shows up; the first
  // takes 718 bytes in the stream.
  for (uint8_t i = 1; i <= 3; ++i) {
    const Bytes chunk = IccChunk(i, 3, 700u * i, i);
    d = InsertAt(d, at, chunk);
    at += chunk.size();
  }
  const Oracle o = ReadWithLibjpeg(d);
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.icc.size(), 3u);
  HInfo info;
  ASSERT_EQ(HeaderScan(d, &info), 1);
  ASSERT_EQ(info.iccChunkCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.iccChunkOffset[i], static_cast<int32_t>(o.icc[i].dataOffset));
    EXPECT_EQ(info.iccChunkSize[i], static_cast<int32_t>(o.icc[i].dataBytes));
  }
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

// The refused frame kinds (12-bit SOF1, arithmetic SOF9) are recognised as JPEG but measured as 0 x 0.
TEST(HeaderScan, UnsupportedFramesGiveNoSize) {
  // Being recognised and being decodable are separate answers here: imageType says JPEG and no
  // error is set, yet the parser returns 0.
  for (const char* name : {"reference/monkey12.jpg", "reference/testimgari.jpg"}) {
    SCOPED_TRACE(name);
    MemoryDec m(ReadJpeg(name));
    HInfo info;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), 0);
    EXPECT_EQ(Error(), DEC_ERR_NONE);
    EXPECT_EQ(m.dec->imageType, IMAGE_TYPE_JPEG);
    EXPECT_EQ(info.width, 0);
  }
}

// Memory, path, caller FILE, short-reading callbacks and handed-over memory give the same facts, also
// when segments larger than the window are passed by seeking.
TEST(HeaderScan, EveryInputKindGivesTheSameFacts) {
  for (const char* name : {"reference/testorig.jpg", "camera/Canon_40D.jpg", "generated/progressive420.jpg"}) {
    SCOPED_TRACE(name);
    Bytes data = ReadJpeg(name);
    // A 40,000-byte comment before the ICC chunk: passed by a seek on the window-backed kinds.
    const size_t at = FindSegment(data, 0xDB);
    data = InsertAt(data, at, IccChunk(1, 1, 100, 0x5A));
    // Inserted at the same offset as the ICC chunk just before, so the comment ends up in front of
    // it and must be passed to reach the chunk.
    data = InsertAt(data, at, Segment(0xFE, Bytes(40000, 'c')));
    char path[] = "/tmp/parser_test_XXXXXX";
    // mkstemp replaces the X characters in place, which is why the path is a writable array and
    // not a string literal.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* out = fdopen(fd, "wb");
    fwrite(data.data(), 1, data.size(), out);
    // Flushes the bytes and also closes `fd`, which fdopen took over; the path and FILE inputs
    // below need the complete file on disk.
    fclose(out);

    MemoryDec memory(data);
    HInfo expected;
    ASSERT_EQ(LUMVOKESP_Parser(memory.dec, &expected), IMAGE_TYPE_JPEG);
    // The last entry is used because a file may bring ICC chunks of its own before the inserted
    // one. From `at` the comment takes 4 + 40000 bytes, then 4 bytes of marker and length and the
    // 14-byte ICC header precede the data: at + 40022.
    EXPECT_EQ(expected.iccChunkOffset[expected.iccChunkCount - 1], static_cast<int32_t>(at + 4 + 40000 + 4 + 14));

    FILE* callerFile = fopen(path, "rb");
    Stream stream;
    stream.data = &data;
    // Five bytes per call is less than most header segments need, so the parser has to keep
    // reading until it has what it asked for.
    stream.maxPerRead = 5;
    // A separate heap copy, because destroying its DecInfo frees this memory; the vector's own
    // buffer could not be given away like that.
    auto* handedOver = static_cast<uint8_t*>(malloc(data.size()));
    memcpy(handedOver, data.data(), data.size());
    DecInfo* others[] = {
        LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, path, 0, 0, 0),
        LUMVOKESP_CreateDecInfo(INPUT_KIND_FILE, callerFile, 0, 0, 0),
        LUMVOKESP_CreateDecInfoWithStream(&stream, static_cast<int32_t>(data.size()), Stream::Read, Stream::Skip,
                                          Stream::Rewind, 0, 0),
        LUMVOKESP_CreateDecInfo(INPUT_KIND_HANDED_OVER, handedOver, static_cast<uint32_t>(data.size()), 0, 0),
    };
    for (DecInfo* dec : others) {
      ASSERT_NE(dec, nullptr);
      HInfo info;
      EXPECT_EQ(LUMVOKESP_Parser(dec, &info), IMAGE_TYPE_JPEG);
      // Comparing the whole struct covers chunk offsets and stream size too, so a kind that loses
      // count while seeking fails here.
      EXPECT_EQ(memcmp(&info, &expected, sizeof(HInfo)), 0) << dec->inputIO->kind;
      LUMVOKESP_DestroyDecInfo(dec);  // frees the handed-over copy
    }
    // The FILE remains the test's to close, and that waits until the loop has destroyed the
    // DecInfo reading from it.
    fclose(callerFile);
    remove(path);
  }
}

// `width` is compared only when `scan` is 1. `scan` and `parser` can differ: a frame that is
// passed over without a size scans as 1 but parses as 0.
struct MalformedCase {
  const char* what;
  Bytes data;
  int scan;          // KESPJ_GetHInfo
  int32_t width;     // HInfo width after a successful scan
  int parser;        // LUMVOKESP_Parser
  int error;         // after LUMVOKESP_Parser
  const char* log;   // a line the scan writes, or null
};

std::vector<MalformedCase> MalformedCases() {
  const Bytes t = Testorig();
  const size_t sof = FindSegment(t, 0xC0);
  const size_t sos = FindSegment(t, 0xDA);
  const size_t dqt = FindSegment(t, 0xDB);
  std::vector<MalformedCase> cases;
  // Each call patches one byte of a fresh copy, so the cases do not build on each other. Offsets
  // from `sof` are: 2-3 length, 4 precision, 5-6 height, 7-8 width, 9 component count, 11 first
  // sampling byte.
  auto edit = [&](size_t at, uint8_t value) {
    Bytes d = t;
    d[at] = value;
    return d;
  };
  cases.push_back({"precision 12", edit(sof + 4, 12), 1, 0, 0, 0, nullptr});
  // Adding 3 makes the length claim one component more than the count byte says. The frame is not
  // measured, but neither the scan nor the parser treats that as an error.
  cases.push_back({"length not 3 Nf + 8", edit(sof + 3, static_cast<uint8_t>(t[sof + 3] + 3)), 1, 0, 0, 0, nullptr});
  // Both height bytes are cleared; unlike a wrong precision, a zero dimension makes the scan
  // itself fail.
  cases.push_back({"height 0", [&] { Bytes d = edit(sof + 5, 0); d[sof + 6] = 0; return d; }(), 0, 0, 0,
                   DEC_ERR_HEADER, nullptr});
  // 0x75 and 0x31 form 0x7531, which is 30001.
  cases.push_back({"width 30001", [&] { Bytes d = edit(sof + 7, 0x75); d[sof + 8] = 0x31; return d; }(), 0, 0, 0,
                   DEC_ERR_HEADER, nullptr});
  // The first component's sampling byte: H 5 is beyond 0x4F; the size was already stored.
  cases.push_back({"sampling 0x51", edit(sof + 11, 0x51), 1, 227, IMAGE_TYPE_JPEG, 0, nullptr});
  // 0x20 means H 2 and V 0. The width of 227 survives because the size precedes the sampling bytes
  // in the frame header.
  cases.push_back({"sampling V 0", edit(sof + 11, 0x20), 1, 227, IMAGE_TYPE_JPEG, 0, nullptr});
  cases.push_back({"second SOI before SOS", InsertAt(t, sos, {0xFF, 0xD8}), 0, 0, 0, DEC_ERR_HEADER,
                   "[KESPJ_SimpleParser:19703] - duplicate soi marker"});
  // A DRI segment has length 4. This one is consistent in itself, with three bytes after the
  // length, so only the check on the length can refuse it.
  cases.push_back({"DRI of length 5", InsertAt(t, sos, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x10, 0x00}), 0, 0, 0,
                   DEC_ERR_HEADER, nullptr});
  // A length of 1 cannot even cover the two bytes of the length field itself.
  cases.push_back({"DHT of length 1", InsertAt(t, dqt, {0xFF, 0xC4, 0x00, 0x01}), 0, 0, 0, DEC_ERR_HEADER, nullptr});
  // One byte short of the 14-byte ICC header: the segment is logged and skipped, and the size is
  // still found.
  cases.push_back({"APP2 of 13 payload bytes is passed", InsertAt(t, dqt, Segment(0xE2, Bytes(13, 'x'))), 1, 227,
                   IMAGE_TYPE_JPEG, 0, "[KESPJ_SimpleParser:19909, length : 13]"});
  cases.push_back({"empty APP2 is passed", InsertAt(t, dqt, Segment(0xE2, {})), 1, 227, IMAGE_TYPE_JPEG, 0,
                   "[KESPJ_SimpleParser:19909, length : 0]"});
  cases.push_back({"no SOS", Bytes(t.begin(), t.begin() + static_cast<long>(sos)), 0, 0, 0, DEC_ERR_HEADER, nullptr});
  // The one failing scan here for which LUMVOKESP_Parser sets no error; the others give
  // DEC_ERR_HEADER.
  cases.push_back({"no SOI", Bytes(t.begin() + 2, t.end()), 0, 0, 0, 0, nullptr});
  return cases;
}

TEST(HeaderScan, MalformedHeaders) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.what);
    // Created per case, so a line logged for an earlier case cannot satisfy the checks of this
    // one.
    orvane_test::LogCapture logs;
    HInfo info;
    ASSERT_EQ(HeaderScan(c.data, &info), c.scan);
    if (c.scan == 1) {
      EXPECT_EQ(info.width, c.width);
    }
    if (c.log != nullptr) {
      EXPECT_TRUE(logs.Contains("LJPEG", c.log));
    }
    if (c.scan == 0) {
      EXPECT_TRUE(logs.Contains("LJPEG", "[KESPJ_GetHInfo:468]"));
    }
    // The same bytes go through the public entry as well, since its result and error are not
    // simply those of the scan.
    MemoryDec m(c.data);
    HInfo parsed;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &parsed), c.parser);
    EXPECT_EQ(Error(), c.error);
  }
}

// Every cut of the header before the scan starts leaves no size, except a cut among the frame's
// component bytes, which keeps the size already read (the scan answers the SOF code, taken as success).
TEST(HeaderScan, CutsBeforeTheScanGiveNoSize) {
  const Bytes t = Testorig();
  const size_t sos = FindSegment(t, 0xDA);
  const size_t sof = FindSegment(t, 0xC0);
  // First offset behind the frame header: 2 marker bytes plus the length, so sof + 19 for three
  // components (length 17).
  const size_t sofEnd = sof + 2 + ((t[sof + 2] << 8) | t[sof + 3]);
  // The longest cut is sos + 1 bytes, which keeps the 0xFF of SOS but not its code.
  for (size_t n = 8; n < sos + 2; ++n) {
    MemoryDec m(Bytes(t.begin(), t.begin() + static_cast<long>(n)));
    HInfo info;
    // From sof + 10 bytes on, height, width and component count are all present. With three
    // components this holds for cuts of sof + 10 to sof + 18 bytes.
    const bool amongComponents = n >= sof + 10 && n < sofEnd;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), amongComponents ? IMAGE_TYPE_JPEG : 0) << n;
    // Inside the frame header the scan answers the SOF code; anywhere else it fails.
    const bool insideFrame = n >= sof + 2 && n < sofEnd;
    EXPECT_EQ(Error(), insideFrame ? DEC_ERR_NONE : DEC_ERR_HEADER) << n;
  }
}

TEST(IccChunks, OneChunkOfSegmentLength3160) {
  const Bytes t = Testorig();
  const size_t at = FindSegment(t, 0xDB);
  // The length 3160 is made of 2 length bytes, the 14-byte ICC header and 3144 bytes of data.
  const Bytes d = InsertAt(t, at, IccChunk(1, 1, 3160 - 16, 0x33));
  HInfo info;
  ASSERT_EQ(HeaderScan(d, &info), 1);
  EXPECT_EQ(info.iccPresent, 1);
  ASSERT_EQ(info.iccChunkCount, 1);
  EXPECT_EQ(info.iccChunkSize[0], 3144);
  EXPECT_EQ(info.iccChunkOffset[0], static_cast<int32_t>(at + 18));
  // Offsets count from the start of the scan.
  Bytes shifted(100, 0x00);
  // With 100 bytes in front, the data lies at at + 118 of the buffer, but at + 18 is still
  // reported because the scan starts at 100.
  shifted.insert(shifted.end(), d.begin(), d.end());
  HInfo fromOffset;
  ASSERT_EQ(HeaderScan(shifted, &fromOffset, 100), 1);
  EXPECT_EQ(fromOffset.iccChunkOffset[0], static_cast<int32_t>(at + 18));
  EXPECT_EQ(fromOffset.width, 227);
  orvane_test::LogCapture logs;
  // A start offset beyond the end of the input is refused, with its own log line.
  EXPECT_EQ(HeaderScan(d, &info, static_cast<int32_t>(d.size()) + 1), 0);
  EXPECT_TRUE(logs.Contains("LJPEG", "[KESPJ_GetHInfo:461]"));
}

// More chunks than the record holds: the first 64 are recorded, the image stays readable.
TEST(IccChunks, SixtyFifthChunkIsNotRecorded) {
  Bytes d = Testorig();
  const size_t at = FindSegment(d, 0xDB);
  // Each chunk goes in at the same place and pushes the earlier ones back, so counting down from
  // 65 leaves them in order 1 to 65.
  for (int i = 65; i >= 1; --i) d = InsertAt(d, at, IccChunk(static_cast<uint8_t>(i), 65, 20, static_cast<uint8_t>(i)));
  HInfo info;
  ASSERT_EQ(HeaderScan(d, &info), 1);
  EXPECT_EQ(info.width, 227);
  ASSERT_EQ(info.iccChunkCount, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(info.iccChunkSize[i], 20);
    const size_t data = static_cast<size_t>(info.iccChunkOffset[i]);
    // The sequence number sits two bytes before the data, ahead of the total. Entry i must hold
    // number i + 1, which shows that the first 64 were kept and the last one dropped.
    EXPECT_EQ(d[data - 2], i + 1);  // the chunk's sequence number
  }
}

TEST(HeaderScan, ModeByteMustBe8Or2) {
  const Bytes t = Testorig();
  for (uint8_t mode : {0, 1, 3, 9}) {
    InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, const_cast<uint8_t*>(t.data()), static_cast<uint32_t>(t.size()));
    StreamBuffer sb{};
    sb.input = io;
    sb.streamLength = static_cast<uint32_t>(t.size());
    sb.window = KESPJ_AllocateStreamBuffer(io);
    int32_t result[KESPJ_PARSE_RESULT_ENTRIES] = {};
    // 201 is the parser's failure answer; the input is a good header, so only the mode can cause
    // it.
    EXPECT_EQ(KESPJ_SimpleParser(&sb, mode, result), 201) << static_cast<int>(mode);
    LUMVOKESP_Close_IO(io);
  }
}

// A stream whose EOI ends at byte 201: the scan's answer 201 is an offset, not a failure.
TEST(EoiScan, OffsetOf201IsReported) {
  // SOI and a one-component SOF0 of length 11 (8 + 3): precision 8, height 2, width 3. Together
  // they take 15 bytes.
  Bytes d = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x03, 0x01, 0x01, 0x11, 0x00};
  // Leaves room for the comment's 4 bytes of marker and length and for the 2-byte EOI: 201 - 15 -
  // 4 - 2 = 180.
  const size_t padding = 201 - d.size() - 4 - 2;
  const Bytes comment = Segment(0xFE, Bytes(padding, 'p'));
  d.insert(d.end(), comment.begin(), comment.end());
  d.insert(d.end(), {0xFF, 0xD9});
  ASSERT_EQ(d.size(), 201u);
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, d.data(), static_cast<uint32_t>(d.size()));
  HInfo info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(KESPJ_GetEOIOffset(io, &info), 201);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  LUMVOKESP_Close_IO(io);

  // Without EOI, or with a frame of precision 12, there is no offset and the HInfo stays as it was.
  for (const Bytes& bad : {Bytes(d.begin(), d.end() - 2), [&] { Bytes b = d; b[6] = 12; return b; }()}) {
    InputIO* in = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, const_cast<uint8_t*>(bad.data()), static_cast<uint32_t>(bad.size()));
    HInfo kept;
    // The pattern makes any write visible: an untouched width reads 0x5A5A5A5A. Only startOffset
    // is then set to 0, because the scan uses it as input.
    memset(&kept, 0x5A, sizeof(kept));
    kept.startOffset = 0;
    orvane_test::LogCapture logs;
    EXPECT_EQ(KESPJ_GetEOIOffset(in, &kept), 0);
    EXPECT_EQ(kept.width, 0x5A5A5A5A);
    EXPECT_TRUE(logs.Contains("LJPEG", "[KESPJ_GetEOIOffset:523]"));
    LUMVOKESP_Close_IO(in);
  }
}

TEST(ParseEntries, ThumbnailParserFillsNoSize) {
  MemoryDec m(Testorig());
  HInfo info;
  // This first parse puts real values into the DecInfo, so the zeros checked below show that the
  // thumbnail parser resets them instead of just leaving them unset.
  ASSERT_EQ(LUMVOKESP_Parser(m.dec, &info), IMAGE_TYPE_JPEG);
  EXPECT_EQ(LUMVOKESP_ThumbnailParser(m.dec, &info), 1);
  EXPECT_EQ(m.dec->imageWidth, 0u);
  EXPECT_EQ(m.dec->maxHSample, 0);
  EXPECT_EQ(m.dec->componentCount, 0);
  EXPECT_EQ(info.frameCount, 1);
  EXPECT_EQ(info.streamSize, static_cast<int32_t>(m.data.size()));
}

TEST(ParseEntries, JpgParserErrors) {
  HInfo info;
  EXPECT_EQ(LUMVOKESP_JpgParser(nullptr, &info), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
  // 64 bytes of 0x11 contain no SOI, so this entry reports a header error.
  MemoryDec notJpeg(Bytes(64, 0x11));
  EXPECT_EQ(LUMVOKESP_JpgParser(notJpeg.dec, &info), 0);
  EXPECT_EQ(Error(), DEC_ERR_HEADER);
  EXPECT_EQ(LUMVOKESP_JpgParser(notJpeg.dec, nullptr), 0);
  EXPECT_EQ(LUMVOKESP_ThumbnailParser(nullptr, &info), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
}

// ---- handles ----

class HandleParse : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closing here also covers tests that stop early at a failed ASSERT.
    for (int h : handles_) LUMVOKESP_CloseDecHandle(h);
  }
  // Registers a handle for closing and passes it on, so opening can be wrapped in one expression.
  // 0 means no handle was opened; it is not stored, but is returned for the caller to check.
  int Keep(int h) {
    if (h != 0) handles_.push_back(h);
    return h;
  }
  std::vector<int> handles_;
};

TEST_F(HandleParse, PathAndMemoryHandlesParseOnce) {
  // Declared before the handles are opened and left unchanged, as is `memory`, because the handles
  // are given pointers into them.
  std::string path = JpegPath("reference/testorig.jpg");
  Bytes memory = Testorig();
  const int byPath = Keep(LUMVOKESP_OpenDecHandle(&path[0], 0, 0));
  const int byMemory = Keep(LUMVOKESP_OpenDecHandle(memory.data(), static_cast<int>(memory.size()), 1));
  ASSERT_NE(byPath, 0);
  ASSERT_NE(byMemory, 0);
  for (int h : {byPath, byMemory}) {
    DecHandle* rec = vek_dec_handle_get_struct(h);
    // Set before the fill, which copies the holder's options into the DecInfo; the check on
    // decOptions below depends on this order.
    rec->holder->holderOptions = DEC_OPT_ROTATE_90;
    DecInfo* dec = LUMVOKESP_SetDecInfoFromHandle(h, 7);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(rec->parseResult, IMAGE_TYPE_JPEG);
    EXPECT_EQ(rec->parsedSize[0], 227);
    EXPECT_EQ(rec->parsedSize[1], 149);
    EXPECT_EQ(rec->handleOutputType, 7);
    EXPECT_EQ(dec->outputType, 7);
    EXPECT_EQ(dec->decOptions, DEC_OPT_ROTATE_90);
    EXPECT_EQ(dec->imageWidth, 227u);
    EXPECT_EQ(dec->inputIO->kind, rec->kind);
    EXPECT_EQ(dec->inputIO->size, static_cast<int64_t>(memory.size()));
    if (rec->kind == 0) {
      ASSERT_NE(dec->inputIO->pathCopy, nullptr);
      EXPECT_EQ(std::string(dec->inputIO->pathCopy), path);
    }
    // Parsed once: a second fill does not parse again.
    dec->imageWidth = 1;
    EXPECT_EQ(LUMVOKESP_SetDecInfoFromHandle(h, 4), dec);
    EXPECT_EQ(dec->imageWidth, 1u);
    EXPECT_EQ(dec->outputType, 4);
    // Cleared so that the value 4 seen after the next call can only have come from what the handle
    // remembers.
    dec->outputType = 0;
    EXPECT_EQ(LUMVOKESP_GetDecInfoFromHandle(h), dec);
    EXPECT_EQ(dec->outputType, 4);
    EXPECT_EQ(dec->imageWidth, 1u);
  }
}

TEST_F(HandleParse, CallbackHandleIsNotParsedUntilAsked) {
  Bytes data = Testorig();
  Stream stream;
  stream.data = &data;
  stream.maxPerRead = 5;
  const int h = Keep(vek_dec_handle_create());
  ASSERT_NE(h, 0);
  DecHandle* rec = vek_dec_handle_get_struct(h);
  // The record is filled by hand to describe a callback input; holder, kind, source, size and the
  // three functions must be in place before the fill below.
  rec->holder = vek_create_dec_info();
  rec->kind = INPUT_KIND_STREAM;
  rec->source = &stream;
  rec->size = static_cast<int32_t>(data.size());
  rec->readFn = Stream::Read;
  rec->skipFn = Stream::Skip;
  rec->rewindFn = Stream::Rewind;
  DecInfo* dec = LUMVOKESP_SetDecInfoFromHandle(h, 1);
  ASSERT_NE(dec, nullptr);
  // The fill only wires the callbacks into the input and leaves parsing out; the later
  // LUMVOKESP_GetDecInfoFromHandle call is what parses this kind.
  EXPECT_EQ(rec->parseResult, 0);
  EXPECT_EQ(dec->inputIO->kind, INPUT_KIND_STREAM);
  EXPECT_EQ(dec->inputIO->readFn, &Stream::Read);
  EXPECT_EQ(dec->inputIO->source, &stream);
  EXPECT_EQ(dec->imageWidth, 0u);
  EXPECT_EQ(LUMVOKESP_GetDecInfoFromHandle(h), dec);
  EXPECT_EQ(rec->parseResult, IMAGE_TYPE_JPEG);
  EXPECT_EQ(dec->imageHeight, 149u);
}

TEST_F(HandleParse, HandedOverInputIsNotParsedByGet) {
  Bytes data = Testorig();
  const int h = Keep(LUMVOKESP_OpenDecHandle(data.data(), static_cast<int>(data.size()), 1));
  ASSERT_NE(h, 0);
  DecHandle* rec = vek_dec_handle_get_struct(h);
  // Changes the kind of the input already opened for this handle, while the record keeps the kind
  // given at opening. The DecInfo is then returned without a parse, so its width stays 0.
  rec->holder->decInfo->inputIO->kind = INPUT_KIND_HANDED_OVER;
  DecInfo* dec = LUMVOKESP_GetDecInfoFromHandle(h);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(rec->parseResult, 0);
  EXPECT_EQ(dec->imageWidth, 0u);
  rec->holder->decInfo->inputIO->kind = INPUT_KIND_MEMORY;  // caller memory: not freed at close
}

TEST_F(HandleParse, BadHandlesGiveNull) {
  // This test opens no handle, so both functions must refuse each of these numbers, negative and
  // large ones included, instead of looking up a record that is not there.
  for (int h : {0, -1, 256, 300, 200}) {
    EXPECT_EQ(LUMVOKESP_SetDecInfoFromHandle(h, 1), nullptr) << h;
    EXPECT_EQ(LUMVOKESP_GetDecInfoFromHandle(h), nullptr) << h;
  }
  EXPECT_EQ(vek_set_decinfo_from_handle(nullptr, 1), nullptr);
  EXPECT_EQ(vek_get_decinfo_from_handle(nullptr), nullptr);
}

}  // namespace
