// The marker parser: header facts of every test file against libjpeg-turbo, the refusals of malformed
// headers, the colour-space decision, ICC gathering and the quality estimate.
#include <gtest/gtest.h>

#include <setjmp.h>

#include <memory>
#include <string>
#include <vector>

#include "header_fixture.h"
#include "support/corpus.h"
#include "support/log_capture.h"
#include "support/test_files.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

using header_test::Bytes;
using header_test::FindSegment;
using header_test::HeaderParse;
using header_test::Insert;
using header_test::MakeSegment;
using header_test::ReadTestFile;
using header_test::Replace;

namespace {

// Each file listed here must be accepted by libjpeg and by the parser alike, because the
// parameterised test asserts success from both before it compares a single field. A file that
// either side refuses fails the suite.
const std::vector<const char*> kDecodableFiles = orvane_test::CorpusPaths(orvane_test::kCorpusUnsupported);

Bytes Testorig() { return ReadTestFile("reference/testorig.jpg"); }

// Offset of the frame header's payload (after the 0xFF, code and length) in testorig.jpg.
size_t SofPayload(const Bytes& data) { return FindSegment(data, 0xC0) + 4; }

#if ORVANE_TEST_HAVE_LIBJPEG

// mgr must stay the first member. libjpeg hands the error callback only a jpeg_error_mgr pointer,
// and OracleExit casts that pointer back to OracleError to reach jump.
struct OracleError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// LibjpegHeader. The jump target exists only while that function is running; after it returns, the
// tests just read fields and destroy the object.
void OracleExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<OracleError*>(cinfo->err)->jump, 1); }

// jpeg_read_header over memory; the ICC profile too when `icc` is given. False when libjpeg refuses.
bool LibjpegHeader(const Bytes& data, jpeg_decompress_struct* cinfo, OracleError* err, Bytes* icc) {
  // The error manager has to be in place before jpeg_create_decompress, which can itself report an
  // error through it.
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OracleExit;
  // setjmp returns 0 when it is first reached and 1 when OracleExit jumps here, so this branch is
  // the common exit for every libjpeg error raised below. It destroys the object itself, so a
  // caller that gets false has nothing to release.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data.data(), static_cast<unsigned long>(data.size()));
  // jpeg_read_icc_profile assembles the profile from saved APP2 markers, so saving must be
  // requested before the header is read. The limit 0xFFFF is the largest value a segment's length
  // field can hold, so no chunk is cut short.
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  // With TRUE a stream that holds tables but no image is an error and takes the setjmp path. On
  // success libjpeg has stopped after the first SOS, which is why the scan fields compared later
  // describe the first scan.
  jpeg_read_header(cinfo, TRUE);
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  // The library allocates the profile with malloc and leaves it to the caller, so the bytes are
  // copied into the vector and the block is freed here. When there is no profile, icc stays as the
  // caller passed it.
  if (icc != nullptr && jpeg_read_icc_profile(cinfo, &profile, &length)) {
    icc->assign(profile, profile + length);
    free(profile);
  }
  return true;
}

// Translates libjpeg's decision into the parser's constants. The first line covers the one
// deliberate difference: for four components without an Adobe marker libjpeg assumes CMYK, whereas
// the parser is expected to report JPEG_CS_NONE.
int ExpectedColorSpace(const jpeg_decompress_struct& c) {
  if (c.num_components == 4 && !c.saw_Adobe_marker) return JPEG_CS_NONE;
  switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE: return JPEG_CS_GRAY;
    case JCS_RGB: return JPEG_CS_RGB;
    case JCS_YCbCr: return JPEG_CS_YCBCR;
    case JCS_CMYK: return JPEG_CS_CMYK;
    case JCS_YCCK: return JPEG_CS_YCCK;
    default: return -1;
  }
}

class HeaderMatchesLibjpegTurbo : public ::testing::TestWithParam<const char*> {};

TEST_P(HeaderMatchesLibjpegTurbo, FrameTablesScanAndColourSpace) {
  const Bytes data = ReadTestFile(GetParam());
  ASSERT_FALSE(data.empty());
  jpeg_decompress_struct c;
  OracleError err;
  Bytes oracleIcc;
  ASSERT_TRUE(LibjpegHeader(data, &c, &err, &oracleIcc));
  HeaderParse p(data, /*keepIcc=*/true);
  ASSERT_TRUE(p.ok());
  const DecoderInfo* d = p.dec();

  EXPECT_EQ(d->imageWidth, c.image_width);
  EXPECT_EQ(d->imageHeight, c.image_height);
  ASSERT_EQ(d->componentCount, c.num_components);
  EXPECT_EQ(d->markerState->frameKind, c.progressive_mode ? FRAME_PROGRESSIVE : FRAME_SEQUENTIAL);
  EXPECT_EQ(d->maxHSamp, c.max_h_samp_factor);
  EXPECT_EQ(d->maxVSamp, c.max_v_samp_factor);
  for (int i = 0; i < c.num_components; ++i) {
    const ComponentInfo& ours = d->components[i];
    const jpeg_component_info& ref = c.comp_info[i];
    EXPECT_EQ(ours.componentId, ref.component_id) << i;
    EXPECT_EQ(ours.hSamp, ref.h_samp_factor) << i;
    EXPECT_EQ(ours.vSamp, ref.v_samp_factor) << i;
    EXPECT_EQ(ours.quantIndex, ref.quant_tbl_no) << i;
  }
  for (int t = 0; t < 4; ++t) {
    // Both sides must agree on whether the slot is filled before its values are read; the ASSERT
    // stops the test before a null table could be dereferenced. libjpeg keeps quantval in natural
    // order, not zigzag, so comparing index by index also checks that the parser reordered the
    // values.
    ASSERT_EQ(d->quantTables[t] != nullptr, c.quant_tbl_ptrs[t] != nullptr) << "quant slot " << t;
    if (d->quantTables[t] == nullptr) continue;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(d->quantTables[t][k], c.quant_tbl_ptrs[t]->quantval[k]) << t << "/" << k;
  }
  for (int t = 0; t < 4; ++t) {
    // Index 0 holds the DC table and index 1 the AC table of slot t, so one loop body checks both
    // kinds.
    const JHUFF_TBL* refs[2] = {c.dc_huff_tbl_ptrs[t], c.ac_huff_tbl_ptrs[t]};
    const RawHuffTable* ours[2] = {d->dcHuffTables[t], d->acHuffTables[t]};
    for (int kind = 0; kind < 2; ++kind) {
      ASSERT_EQ(ours[kind] != nullptr, refs[kind] != nullptr) << "huffman slot " << kind << "/" << t;
      if (ours[kind] == nullptr) continue;
      // Code lengths run from 1 to 16, so entry 0 of the counts is left out. Their sum is the
      // number of symbols the table defines, and only that many symbols are compared, since the
      // rest of the array is not set by the segment.
      int total = 0;
      for (int l = 1; l <= 16; ++l) {
        EXPECT_EQ(ours[kind]->counts[l], refs[kind]->bits[l]);
        total += refs[kind]->bits[l];
      }
      for (int s = 0; s < total; ++s) EXPECT_EQ(ours[kind]->symbols[s], refs[kind]->huffval[s]);
    }
  }
  EXPECT_EQ(d->restartInterval, static_cast<int>(c.restart_interval));
  EXPECT_EQ(d->colorSpace, ExpectedColorSpace(c));
  EXPECT_EQ(d->markerState->adobeSeen != 0, c.saw_Adobe_marker != 0);
  // The transform value means something only if an Adobe segment was read, so it is not compared
  // for other files.
  if (c.saw_Adobe_marker) {
    EXPECT_EQ(d->markerState->adobeTransform, c.Adobe_transform);
  }

  // The first scan.
  ASSERT_EQ(d->scanComponentCount, c.comps_in_scan);
  for (int j = 0; j < c.comps_in_scan; ++j) {
    ASSERT_NE(d->scanComponents[j], nullptr);
    EXPECT_EQ(d->scanComponents[j]->componentId, c.cur_comp_info[j]->component_id);
    EXPECT_EQ(d->scanComponents[j]->dcTable, c.cur_comp_info[j]->dc_tbl_no);
    EXPECT_EQ(d->scanComponents[j]->acTable, c.cur_comp_info[j]->ac_tbl_no);
  }
  // The field is -1 when the first scan carries all components of the frame, otherwise the number
  // it carries. A three-component file whose first scan holds luma alone gives 1.
  EXPECT_EQ(d->firstScanComponents, c.comps_in_scan == c.num_components ? -1 : c.comps_in_scan);
  // libjpeg keeps these four scan parameters as the SOS states them, while the parser forces 0,
  // 63, 0, 0 on a sequential frame. The comparison therefore needs sequential corpus files that
  // carry exactly those values.
  EXPECT_EQ(d->ss, c.Ss);
  EXPECT_EQ(d->se, c.Se);
  EXPECT_EQ(d->ah, c.Ah);
  EXPECT_EQ(d->al, c.Al);

  // The ICC profile, gathered chunk by chunk.
  EXPECT_EQ(p.info()->iccPresent != 0, !oracleIcc.empty());
  // The lengths must match before the memcmp below, which reads that many bytes from both buffers.
  ASSERT_EQ(p.info()->iccLength, static_cast<int32_t>(oracleIcc.size()));
  if (!oracleIcc.empty()) {
    EXPECT_EQ(0, memcmp(p.info()->iccData, oracleIcc.data(), oracleIcc.size()));
  }
  EXPECT_EQ(p.info()->imageType, 1);
  jpeg_destroy_decompress(&c);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HeaderMatchesLibjpegTurbo, ::testing::ValuesIn(kDecodableFiles),
                         orvane_test::PathParamName);

// A progressive file read through caller callbacks is turned into memory of the declared size and
// still parses to the same facts.
TEST(MarkerParser, ProgressiveCallbackInputBecomesMemoryMatchesLibjpegTurbo) {
  const Bytes data = ReadTestFile("generated/progressive420.jpg");
  jpeg_decompress_struct c;
  OracleError err;
  ASSERT_TRUE(LibjpegHeader(data, &c, &err, nullptr));
  HeaderParse p(data, static_cast<int32_t>(data.size()));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.dec()->imageWidth, c.image_width);
  EXPECT_EQ(p.dec()->markerState->frameKind, FRAME_PROGRESSIVE);
  InputIO* io = p.info()->inputIO;
  EXPECT_EQ(io->kind, INPUT_KIND_HANDED_OVER);
  ASSERT_EQ(io->size, static_cast<int64_t>(data.size()));
  // Everything from the frame header on is in the block, byte for byte.
  const size_t sof = FindSegment(data, 0xC2);
  EXPECT_EQ(0, memcmp(static_cast<uint8_t*>(io->source) + sof, data.data() + sof, data.size() - sof));
  EXPECT_EQ(p.dec()->ss, c.Ss);
  EXPECT_EQ(p.dec()->se, c.Se);
  jpeg_destroy_decompress(&c);
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

// The copy of a callback stream never passes the declared size, however long the stream is.
TEST(MarkerParser, CallbackCopyIsBoundedByDeclaredSize) {
  const Bytes data = ReadTestFile("generated/progressive420.jpg");
  // The declared size reaches 4096 bytes past the start of the first SOS: enough for the whole
  // header to parse, yet shorter than the file, which the next line confirms. The copy must then
  // stop at the declared size although the source could deliver more.
  const int32_t declared = static_cast<int32_t>(FindSegment(data, 0xDA) + 4096);
  ASSERT_LT(static_cast<size_t>(declared), data.size());
  HeaderParse p(data, declared);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.info()->inputIO->kind, INPUT_KIND_HANDED_OVER);
  EXPECT_EQ(p.info()->inputIO->size, declared);
}

TEST(MarkerParser, UnsupportedFramesAreRefused) {
  orvane_test::LogCapture log;
  for (const char* name : {"reference/testimgari.jpg", "reference/monkey12.jpg"}) {
    const Bytes data = ReadTestFile(name);
    HeaderParse p(data);
    EXPECT_EQ(p.status(), STEP_FAIL) << name;
    EXPECT_EQ(p.dec()->markerState, nullptr) << name;  // tables released
  }
  // Both log lines are looked for after the two files have been parsed, so the test does not fix
  // which file produced which line.
  EXPECT_TRUE(log.Contains("LJPEG", ", val : 12]"));
  EXPECT_TRUE(log.Contains("LJPEG", "[KESPJ_ParseHeader:"));
}

// One edit of testorig.jpg and the verdict expected for it. make is a plain function pointer, so
// the lambdas in the table cannot capture anything; each receives the unmodified file and returns
// an edited copy.
struct Mutation {
  const char* name;
  Bytes (*make)(const Bytes& testorig);
  bool accepted;
};

// Writes a big-endian 16-bit value, the byte order of JPEG headers, over two existing bytes of a
// copy. 30001 is 0x7531 and becomes 0x75, 0x31. The length of the data does not change, so offsets
// found earlier stay valid.
Bytes SetWord(const Bytes& d, size_t at, int value) {
  Bytes out = d;
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xFF);
  return out;
}
Bytes SetByte(const Bytes& d, size_t at, uint8_t value) {
  Bytes out = d;
  out[at] = value;
  return out;
}
// In the SOS payload byte 0 is the component count and each component follows as two bytes,
// identifier then table numbers. The first component's identifier is thus at +1, its tables at +2
// and the second identifier at +3.
size_t SosPayload(const Bytes& d) { return FindSegment(d, 0xDA) + 4; }

// Offsets into the frame header payload: precision at 0, height at 1, width at 3, component count
// at 5, then three bytes per component from 6 (identifier, sampling factors, quantisation index).
// Hence +7 and +8 edit the first component, -2 is the length field and -3 the marker code. In a
// DHT segment +4 is the table class and index and +5 starts the sixteen counts.
const Mutation kMutations[] = {
    {"width_30000", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 3, 30000); }, true},
    {"height_30000", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 1, 30000); }, true},
    {"width_30001", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 3, 30001); }, false},
    {"height_30001", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 1, 30001); }, false},
    {"width_0", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 3, 0); }, false},
    {"height_0", [](const Bytes& d) { return SetWord(d, SofPayload(d) + 1, 0); }, false},
    {"precision_12", [](const Bytes& d) { return SetByte(d, SofPayload(d), 12); }, false},
    {"components_5", [](const Bytes& d) { return SetByte(d, SofPayload(d) + 5, 5); }, false},
    {"h_sampling_5", [](const Bytes& d) { return SetByte(d, SofPayload(d) + 7, 0x51); }, false},
    {"v_sampling_0", [](const Bytes& d) { return SetByte(d, SofPayload(d) + 7, 0x20); }, false},
    {"quant_index_4", [](const Bytes& d) { return SetByte(d, SofPayload(d) + 8, 4); }, false},
    {"frame_length_off", [](const Bytes& d) { return SetWord(d, SofPayload(d) - 2, 18); }, false},
    {"sof3_lossless", [](const Bytes& d) { return SetByte(d, SofPayload(d) - 3, 0xC3); }, false},
    {"second_frame_header",
     [](const Bytes& d) {
       // The 19 bytes are the marker's 2 plus the segment length of 17 (8 + 3 components of 3
       // bytes). The copy goes in just before the scan header, so the stream is well formed up to
       // the repeated frame header.
       const size_t sof = FindSegment(d, 0xC0);
       return Insert(d, FindSegment(d, 0xDA), Bytes(d.begin() + sof, d.begin() + sof + 19));
     },
     false},
    {"sos_component_twice", [](const Bytes& d) { return SetByte(d, SosPayload(d) + 3, d[SosPayload(d) + 1]); }, false},
    {"sos_unknown_component", [](const Bytes& d) { return SetByte(d, SosPayload(d) + 1, 9); }, false},
    {"sos_dc_table_4", [](const Bytes& d) { return SetByte(d, SosPayload(d) + 2, 0x40); }, false},
    {"sos_ac_table_4", [](const Bytes& d) { return SetByte(d, SosPayload(d) + 2, 0x04); }, false},
    {"sos_length_off", [](const Bytes& d) { return SetWord(d, SosPayload(d) - 2, 13); }, false},
    {"sos_no_components", [](const Bytes& d) { return SetByte(d, SosPayload(d), 0); }, false},
    {"dht_table_index_4", [](const Bytes& d) { return SetByte(d, FindSegment(d, 0xC4) + 4, 0x04); }, false},
    {"dht_ac_index_4", [](const Bytes& d) { return SetByte(d, FindSegment(d, 0xC4) + 4, 0x14); }, false},
    {"dht_count_beyond_segment", [](const Bytes& d) { return SetByte(d, FindSegment(d, 0xC4) + 5 + 15, 200); }, false},
    {"dht_remainder_5_bytes",
     [](const Bytes& d) {
       // The first table takes 29 bytes (1 index, 16 counts, 12 symbols), which with the 2 length
       // bytes makes 31. The length field is raised to 36 to cover the added bytes, so the segment
       // is consistent in size, but 5 bytes cannot hold the 17 that another table needs at least.
       const size_t at = FindSegment(d, 0xC4);
       Bytes out = Insert(d, at + 4 + 29, Bytes(5, 0));  // five bytes after the table (length 31)
       return SetWord(out, at + 2, 31 + 5);
     },
     false},
    {"dht_length_1", [](const Bytes& d) { return SetWord(d, FindSegment(d, 0xC4) + 2, 1); }, false},
    {"dqt_table_index_4", [](const Bytes& d) { return SetByte(d, FindSegment(d, 0xDB) + 4, 0x04); }, false},
    {"dqt_length_1", [](const Bytes& d) { return SetWord(d, FindSegment(d, 0xDB) + 2, 1); }, false},
    {"dqt_short_entry", [](const Bytes& d) { return SetWord(d, FindSegment(d, 0xDB) + 2, 60); }, false},
    {"dri_length_5", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xDA), {0xFF, 0xDD, 0, 5, 0, 4, 0}); },
     false},
    {"dri_length_4", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xDA), {0xFF, 0xDD, 0, 4, 0, 4}); }, true},
    {"no_dqt",
     [](const Bytes& d) {
       // Each of the two DQT segments is 69 bytes: 2 for the marker, 2 for the length, 1 for
       // precision and index, 64 values. The second is removed first, and the remaining one is
       // then located in the shortened copy.
       Bytes out = Replace(d, FindSegment(d, 0xDB, 1), 69, {});
       return Replace(out, FindSegment(out, 0xDB), 69, {});
     },
     false},
    {"no_dht",
     [](const Bytes& d) {
       Bytes out = d;
       // The four DHT segments are removed one at a time, searching again after each cut because
       // the offsets move. The length field does not count the 2 marker bytes, so a segment of
       // length 31 takes out 33 bytes.
       for (int i = 0; i < 4; ++i) {
         const size_t at = FindSegment(out, 0xC4);
         out = Replace(out, at, 2 + ((out[at + 2] << 8) | out[at + 3]), {});
       }
       return out;
     },
     false},
    {"eoi_before_frame", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xDB), {0xFF, 0xD9}); }, true},
    {"eoi_after_frame", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xC4), {0xFF, 0xD9}); }, false},
    {"junk_between_markers", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xC4), {0x12, 0x00, 0x34}); },
     true},
    {"fill_bytes_before_marker", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xC4), {0xFF, 0xFF}); }, true},
    {"app_length_1", [](const Bytes& d) { return Insert(d, FindSegment(d, 0xDB), {0xFF, 0xE5, 0, 1}); }, false},
    {"no_soi", [](const Bytes& d) { return Bytes(d.begin() + 2, d.end()); }, false},
};

class MarkerMutation : public ::testing::TestWithParam<Mutation> {};

TEST_P(MarkerMutation, RefusedOrAccepted) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  const Bytes data = GetParam().make(Testorig());
  HeaderParse p(data);
  EXPECT_EQ(p.status(), GetParam().accepted ? STEP_OK : STEP_FAIL);
  // A refusal must leave the decoder record emptied: no marker state, no component array and no
  // raw tables still counted.
  if (!GetParam().accepted) {
    EXPECT_EQ(p.dec()->markerState, nullptr);
    EXPECT_EQ(p.dec()->components, nullptr);
    EXPECT_EQ(p.dec()->rawTableCount, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Testorig, MarkerMutation, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

TEST(MarkerParser, AcceptedMutationsKeepTheirFacts) {
  const Bytes orig = Testorig();
  {
    HeaderParse p(SetWord(orig, SofPayload(orig) + 3, 30000));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.dec()->imageWidth, 30000);
  }
  {
    // The two interval bytes are different and non-zero, so swapped bytes (0x201) or a lost high
    // byte (0x02) would not pass for 0x102.
    HeaderParse p(Insert(orig, FindSegment(orig, 0xDA), {0xFF, 0xDD, 0, 4, 0x01, 0x02}));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.dec()->restartInterval, 0x102);
  }
}

// Every prefix of a header is refused cleanly (no read beyond the data, no leak).
TEST(MarkerParser, EveryTruncatedHeaderIsRefused) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  for (const char* name : {"reference/testorig.jpg", "generated/progressive420.jpg", "orientation/landscape_1.jpg"}) {
    const Bytes data = ReadTestFile(name);
    // A three-component SOS segment occupies 14 bytes: 2 marker, 2 length, 1 count, 6 for the
    // components and 3 parameters. The longest cut tried is end - 5 bytes, which still lacks the
    // last component's pair and the parameters, so no prefix holds a complete scan header.
    const size_t end = FindSegment(data, 0xDA) + 14;
    for (size_t n = 1; n < end - 4; ++n) {
      const Bytes cut(data.begin(), data.begin() + static_cast<long>(n));
      HeaderParse p(cut);
      EXPECT_EQ(p.status(), STEP_FAIL) << name << " cut at " << n;
    }
  }
}

TEST(MarkerParser, SequentialScanParametersAreForcedToBaseline) {
  Bytes data = Testorig();
  const size_t sos = FindSegment(data, 0xDA);
  // The three parameter bytes follow the component pairs, so their position depends on the count:
  // with three components they lie at sos + 11, 12 and 13. The frame stays sequential, where the
  // parser must ignore them rather than refuse the file.
  const size_t ns = data[sos + 4];
  data[sos + 5 + 2 * ns] = 1;      // Ss
  data[sos + 6 + 2 * ns] = 5;      // Se
  data[sos + 7 + 2 * ns] = 0x21;   // Ah, Al
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.dec()->ss, 0);
  EXPECT_EQ(p.dec()->se, 63);
  EXPECT_EQ(p.dec()->ah, 0);
  EXPECT_EQ(p.dec()->al, 0);
}

TEST(MarkerParser, WideQuantisationValuesGoToNaturalPositions) {
  const Bytes orig = Testorig();
  Bytes payload = {0x10};  // Pq 1, Tq 0
  // The values 300 to 363 are all distinct and need more than 8 bits, so a truncated or misplaced
  // entry cannot go unnoticed. They are written high byte first, in zigzag order as in any DQT
  // segment.
  for (int k = 0; k < 64; ++k) {
    payload.push_back(static_cast<uint8_t>((300 + k) >> 8));
    payload.push_back(static_cast<uint8_t>((300 + k) & 0xFF));
  }
  const Bytes data = Replace(orig, FindSegment(orig, 0xDB), 69, MakeSegment(0xDB, payload));
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  // The k-th value in the segment belongs at the k-th zigzag position. For k = 2 that is index 8
  // (row 1, column 0), which must hold 302.
  for (int k = 0; k < 64; ++k) EXPECT_EQ(p.dec()->quantTables[0][KESPJ_NATURAL_ORDER[k]], 300 + k);
  EXPECT_DOUBLE_EQ(p.info()->quality, LmGetQuality(p.dec()->quantTables[0]));
}

TEST(MarkerParser, FourHuffmanTablesInOneSegmentFillFourSlots) {
  // The length adds up as 2 + 2 * 29 + 2 * 179: two DC tables of 12 symbols and two AC tables of
  // 162, each with 17 bytes of index and counts. The parser has to go on to the next table until
  // the segment is used up.
  const Bytes data = ReadTestFile("camera/fujifilm-mx1700.jpg");  // one DHT of 418 bytes
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  EXPECT_NE(p.dec()->dcHuffTables[0], nullptr);
  EXPECT_NE(p.dec()->dcHuffTables[1], nullptr);
  EXPECT_NE(p.dec()->acHuffTables[0], nullptr);
  EXPECT_NE(p.dec()->acHuffTables[1], nullptr);
  EXPECT_EQ(p.dec()->rawTableCount, 4);
}

TEST(MarkerParser, RedefinedHuffmanSlotIsOverwrittenInPlace) {
  const Bytes orig = Testorig();
  const size_t dht = FindSegment(orig, 0xC4);
  const size_t len = (orig[dht + 2] << 8) | orig[dht + 3];
  // Takes the whole first DHT segment, marker included, and repeats it before the scan. The slot
  // is then defined twice, and a count of 4 rather than 5 shows that the second definition
  // allocated no new table.
  const Bytes again(orig.begin() + static_cast<long>(dht), orig.begin() + static_cast<long>(dht + 2 + len));
  HeaderParse p(Insert(orig, FindSegment(orig, 0xDA), again));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.dec()->rawTableCount, 4);
}

TEST(MarkerParser, NonInterleavedSingleComponentScanIsPassedOver) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  // With nonInterleaved set a one-component scan is skipped: a greyscale file never reaches a usable SOS.
  const Bytes data = ReadTestFile("generated/progressive420.jpg");  // first scan: DC of all components
  HeaderParse all(data, false, 1);
  EXPECT_TRUE(all.ok());
  const Bytes grey = ReadTestFile("generated/grey.jpg");
  HeaderParse skipped(grey, false, 1);
  EXPECT_EQ(skipped.status(), STEP_FAIL);
}

// ---- colour space ----

struct ColourCase {
  const char* name;
  const char* file;
  Bytes (*edit)(const Bytes&);
  int colorSpace;
};

Bytes Same(const Bytes& d) { return d; }
// The Adobe segment of a file renamed to APP13, so that it is skipped.
Bytes DropAdobe(const Bytes& d) { return SetByte(d, FindSegment(d, 0xEE) + 1, 0xED); }
// The transform byte follows the 4 bytes of marker and length and 11 bytes of payload: the 5
// letters "Adobe", a 2-byte version and two 2-byte flag fields.
Bytes AdobeTransform(const Bytes& d, uint8_t t) { return SetByte(d, FindSegment(d, 0xEE) + 4 + 11, t); }
// Renaming APP0 to APP13 hides the JFIF marker while the segment keeps its size, so nothing after
// it moves.
Bytes DropJfif(const Bytes& d) { return SetByte(d, FindSegment(d, 0xE0) + 1, 0xED); }
// Renames the components in the frame header and in the scan header together. Changing only one of
// them would leave the scan naming a component the frame lacks, which the parser refuses. Needs a
// file with three components in its first scan.
Bytes ComponentIds(const Bytes& d, uint8_t a, uint8_t b, uint8_t c) {
  Bytes out = d;
  const size_t sof = FindSegment(out, 0xC0) + 4;
  const size_t sos = FindSegment(out, 0xDA) + 4;
  const uint8_t ids[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    out[sof + 6 + 3 * i] = ids[i];
    out[sos + 1 + 2 * i] = ids[i];
  }
  return out;
}

// Each row changes one input of the decision. The last one is still an accepted parse: without the
// Adobe segment a four-component file merely ends with JPEG_CS_NONE, since the test asserts
// success for every row.
const ColourCase kColourCases[] = {
    {"grey", "generated/grey.jpg", Same, JPEG_CS_GRAY},
    {"jfif_three_components", "reference/testorig.jpg", Same, JPEG_CS_YCBCR},
    {"adobe_transform_0_rgb", "generated/rgb.jpg", Same, JPEG_CS_RGB},
    {"adobe_transform_1_ycbcr", "generated/rgb.jpg", [](const Bytes& d) { return AdobeTransform(d, 1); }, JPEG_CS_YCBCR},
    {"ids_rgb_without_markers", "reference/testorig.jpg",
     [](const Bytes& d) { return ComponentIds(DropJfif(d), 'R', 'G', 'B'); }, JPEG_CS_RGB},
    {"ids_123_without_markers", "reference/testorig.jpg", [](const Bytes& d) { return DropJfif(d); }, JPEG_CS_YCBCR},
    {"cmyk_adobe_transform_0", "generated/cmyk.jpg", [](const Bytes& d) { return AdobeTransform(d, 0); }, JPEG_CS_CMYK},
    {"ycck_adobe_transform_2", "generated/cmyk.jpg", Same, JPEG_CS_YCCK},
    {"four_components_without_adobe", "generated/cmyk.jpg", DropAdobe, JPEG_CS_NONE},
};

class ColourSpaceDecision : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourSpaceDecision, ByComponentsAndMarkers) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  const Bytes data = GetParam().edit(ReadTestFile(GetParam().file));
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.dec()->colorSpace, GetParam().colorSpace);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSpaceDecision, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(MarkerParser, TwoComponentFrameIsRefused) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  Bytes d = ReadTestFile("generated/grey.jpg");
  const size_t sof = FindSegment(d, 0xC0);
  // Nf 2: the second component repeats the first with another identifier.
  Bytes comp = {2, d[sof + 11], d[sof + 12]};
  // The single component's three bytes sit at sof + 10 to sof + 12, so the new one goes in at sof
  // + 13. The length (14) and the count (2) are then updated to agree with each other, so the
  // header is refused for something other than its size.
  d = Insert(d, sof + 13, comp);
  d[sof + 3] = 8 + 3 * 2;
  d[sof + 9] = 2;
  HeaderParse p(d);
  EXPECT_EQ(p.status(), STEP_FAIL);
}

// ---- ICC profile chunks ----

Bytes IccChunk(uint8_t seq, uint8_t count, const Bytes& payload) {
  // The 12-byte identifier, with its terminating zero, plus the chunk number and chunk count form
  // a 14-byte prefix that is not part of the profile data.
  Bytes data = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, seq, count};
  data.insert(data.end(), payload.begin(), payload.end());
  return MakeSegment(0xE2, data);
}

TEST(MarkerParser, IccChunksAreJoinedInFileOrderOnlyWhenKept) {
  const Bytes orig = Testorig();
  Bytes first(300), second(20000);  // the second is larger than one window chunk
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 13 + 1);
  Bytes data = Insert(orig, FindSegment(orig, 0xDB), IccChunk(1, 2, first));
  // The DQT is searched for again in the edited data, which puts the second chunk after the first.
  // Reusing the old offset would place it in front and reverse the file order.
  data = Insert(data, FindSegment(data, 0xDB), IccChunk(2, 2, second));
  {
    HeaderParse p(data, /*keepIcc=*/true);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.info()->iccPresent, 1);
    ASSERT_EQ(p.info()->iccLength, static_cast<int32_t>(first.size() + second.size()));
    EXPECT_EQ(0, memcmp(p.info()->iccData, first.data(), first.size()));
    EXPECT_EQ(0, memcmp(p.info()->iccData + first.size(), second.data(), second.size()));
  }
  {
    HeaderParse p(data, /*keepIcc=*/false);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.info()->iccPresent, 0);
    EXPECT_EQ(p.info()->iccData, nullptr);
  }
}

TEST(MarkerParser, ShortApp2IsSkippedNotFatal) {
  const Bytes orig = Testorig();
  // These lengths leave 0, 12 and 13 payload bytes, all short of the 14-byte ICC prefix, so the
  // parser must not read an identifier or chunk numbers from beyond the segment.
  for (int length : {2, 14, 15}) {
    const Bytes data = Insert(orig, FindSegment(orig, 0xDB), MakeSegment(0xE2, Bytes(length - 2, 'I')));
    HeaderParse p(data, /*keepIcc=*/true);
    EXPECT_TRUE(p.ok()) << length;
    EXPECT_EQ(p.info()->iccLength, 0) << length;
  }
}

TEST(MarkerParser, IccOfFourComponentImagesIsKeptWhenAsked) {
  Bytes d = ReadTestFile("generated/cmyk.jpg");
  d = Insert(d, FindSegment(d, 0xDB), IccChunk(1, 1, Bytes(64, 5)));
  HeaderParse p(d, /*keepIcc=*/true);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.info()->iccLength, 64);
}

// A large skipped segment beyond the window is passed by a seek, and the parse goes on after it.
TEST(MarkerParser, SegmentsLargerThanTheWindowAreSkipped) {
  const Bytes orig = Testorig();
  const Bytes data = Insert(orig, FindSegment(orig, 0xDB), MakeSegment(0xE1, Bytes(60000, 0xAB)));
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  // The frame header lies after the inserted segment, so the right width shows that the parser
  // resumed at the correct byte.
  EXPECT_EQ(p.dec()->imageWidth, 227);
}

// ---- restart interval of progressive scans ----

TEST(MarkerParser, ProgressiveRestartIntervalsAreKeptPerScanWithinBounds) {
  const Bytes data = ReadTestFile("generated/progressive420.jpg");
  HeaderParse p(data);
  ASSERT_TRUE(p.ok());
  DecoderInfo* d = p.dec();
  // A further header: DRI then the next scan header (component 1, as in a progressive AC scan).
  Bytes more = {0xFF, 0xDD, 0, 4, 0, 7, 0xFF, 0xDA, 0, 8, 1, d->components[0].componentId, 0x00, 1, 5, 0};
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, more.data(), static_cast<uint32_t>(more.size()));
  ASSERT_NE(io, nullptr);
  StreamBuffer sb = {};
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(more.size());
  sb.window = KESPJ_AllocateStreamBuffer(io);
  // The decoder borrows the local buffer for the loop. The original pointer must be put back
  // before the test ends, because sb lives on the stack and the parse object still owns the
  // decoder.
  StreamBuffer* saved = d->streamBuffer;
  d->streamBuffer = &sb;
  // 3 and 29 have a slot of their own, 29 being the last; 30 and 31 lie past it and must not be
  // stored.
  for (uint32_t scans : {3u, 29u, 30u, 31u}) {
    // Every pass reads the same 16 bytes again, so the input position, the counters and the window
    // are all put back to the start.
    io->position = 0;
    sb.readPos = sb.bytesLeft = sb.bytesRead = 0;
    sb.window = static_cast<uint8_t*>(io->source);
    d->scanCount = scans;
    // Slot 29 is cleared each time so that, for scans 30 and 31, a value wrongly clamped into the
    // last slot would show up.
    d->scanRestartIntervals[29] = 0;
    int status = 0;
    // One call consumes the DRI segment and returns at the scan header, so the interval and the
    // scan parameters can both be checked after it. The current interval is 7 even for scans
    // without a slot.
    EXPECT_EQ(KESPJ_ParseNextMarker(d, &status), 0xDA);
    EXPECT_EQ(status, STEP_OK);
    EXPECT_EQ(d->restartInterval, 7);
    if (scans < 30) {
      EXPECT_EQ(d->scanRestartIntervals[scans], 7);
    } else {
      EXPECT_EQ(d->scanRestartIntervals[29], 0);
    }
    EXPECT_EQ(d->ss, 1);
    EXPECT_EQ(d->se, 5);
  }
  d->streamBuffer = saved;
  LUMVOKESP_Close_IO(io);
}

// ---- quality ----

TEST(LmGetQuality, EqualsTheRuleForKnownTables) {
  uint16_t k1[64];
  const Bytes d = ReadTestFile("generated/q100.jpg");
  HeaderParse p(d);
  ASSERT_TRUE(p.ok());
  EXPECT_DOUBLE_EQ(LmGetQuality(p.dec()->quantTables[0]), 100.0);  // all ones
  EXPECT_DOUBLE_EQ(p.info()->quality, 100.0);

  static const uint16_t kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  EXPECT_DOUBLE_EQ(LmGetQuality(kK1), 50.0);
  // Every entry is four times the reference table's, so each ratio is 400 percent and the expected
  // quality is 5000 / 400 = 12.5.
  for (int i = 0; i < 64; ++i) k1[i] = static_cast<uint16_t>(kK1[i] * 4);
  EXPECT_DOUBLE_EQ(LmGetQuality(k1), 5000.0 / 400.0);  // mean above 100
  for (int i = 0; i < 64; ++i) k1[i] = kK1[i];
  k1[5] = 0;  // a zero entry counts 999.99
  double sum = 0;
  // 63 entries count 100 and the zero entry 999.99, giving 7299.99 and a mean of about 114.06, so
  // the expected quality is about 43.84.
  for (int i = 0; i < 64; ++i) sum += (i == 5) ? 999.99 : 100.0;
  EXPECT_DOUBLE_EQ(LmGetQuality(k1), 5000.0 / (sum / 64));
}

TEST(NaturalOrder, IsTheZigzagOfT81WithGuardEntries) {
  // Walk the zigzag: position k runs along anti-diagonals, alternating direction.
  int k = 0;
  for (int s = 0; s < 15; ++s) {
    for (int i = 0; i <= s; ++i) {
      // On even diagonals the row falls from s to 0, on odd ones it rises. The walk starts 0, 1,
      // 8, 16, 9, 2.
      const int row = (s % 2 == 0) ? s - i : i;
      const int col = s - row;
      // From the ninth diagonal on, part of the walk falls outside the 8x8 block; those steps are
      // skipped without advancing k, so k ends at exactly 64.
      if (row > 7 || col > 7) continue;
      EXPECT_EQ(KESPJ_NATURAL_ORDER[k], row * 8 + col) << k;
      ++k;
    }
  }
  EXPECT_EQ(k, 64);
  // A damaged run length can carry a coefficient index past 63. The 16 extra entries send such an
  // index to the last coefficient, so the write stays within the block.
  for (int i = 64; i < 80; ++i) EXPECT_EQ(KESPJ_NATURAL_ORDER[i], 63);
}

}  // namespace

namespace {

// Randomly damaged headers (fixed seeds) are parsed or refused, never read out of bounds; an accepted
// header always has a usable frame and scan.
TEST(MarkerParser, DamagedHeadersNeverCrashAndAcceptedOnesAreConsistent) {
  orvane_test::LogCapture quiet;  // refusals log one line each
  struct Source {
    const char* file;
    bool callback;
  };
  const Source sources[] = {{"reference/testorig.jpg", false},
                            {"generated/progressive420.jpg", true},
                            {"orientation/landscape_1.jpg", false}};
  // A fixed seed makes the sequence of damage repeatable. The low bits of this kind of generator
  // have short periods, hence the shift by 8 before a value is used.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const Source& s : sources) {
    const Bytes orig = ReadTestFile(s.file);
    const size_t header = FindSegment(orig, 0xDA) + 14;
    for (int iter = 0; iter < 700; ++iter) {
      Bytes data = orig;
      const int edits = 1 + static_cast<int>(next() % 4);
      // Edits start at offset 2, leaving the SOI marker intact so that parsing gets past the first
      // check, and stay within the header up to the end of the first scan header.
      for (int e = 0; e < edits; ++e) data[2 + next() % (header - 2)] = static_cast<uint8_t>(next());
      // About one run in four is also cut to a random length, never below 2 bytes.
      if (next() % 4 == 0) data.resize(2 + next() % (data.size() - 2));
      std::unique_ptr<HeaderParse> p;
      if (s.callback) {
        // The declared size ranges from 1 to twice the real one, so the callback path meets
        // streams both longer and shorter than announced.
        const int32_t declared = static_cast<int32_t>(1 + next() % (2 * data.size()));
        p.reset(new HeaderParse(data, declared));
      } else {
        p.reset(new HeaderParse(data, (iter & 1) != 0));
      }
      ASSERT_TRUE(p->status() == STEP_OK || p->status() == STEP_FAIL);
      // Damage may still leave a valid header, so acceptance is not an error; what is checked is
      // that an accepted one keeps the limits later stages index by, such as table numbers of at
      // most 3 for four slots.
      if (p->ok()) {
        const DecoderInfo* d = p->dec();
        EXPECT_GT(d->imageWidth, 0);
        EXPECT_GT(d->imageHeight, 0);
        EXPECT_LE(d->imageWidth, KESPJ_MAX_SIDE);
        EXPECT_TRUE(d->componentCount == 1 || d->componentCount == 3 || d->componentCount == 4);
        EXPECT_GE(d->scanComponentCount, 1);
        EXPECT_LE(d->scanComponentCount, d->componentCount);
        for (int j = 0; j < d->scanComponentCount; ++j) {
          EXPECT_LE(d->scanComponents[j]->dcTable, 3);
          EXPECT_LE(d->scanComponents[j]->acTable, 3);
        }
        for (int i = 0; i < d->componentCount; ++i) EXPECT_LE(d->components[i].quantIndex, 3);
      }
    }
  }
}

}  // namespace
