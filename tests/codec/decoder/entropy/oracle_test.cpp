// Oracle tests over real files, with libjpeg-turbo reading them: every entry of their Huffman and skip
// tables against plain bit-string references, and whole first scans decoded through the bit reader and
// restart handling against jpeg_read_coefficients.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/restart_markers.h"
#include "entropy_fixture.h"
#include "huff_reference.h"
#include "support/corpus.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

using entropy_test::Bits;
using entropy_test::CanonicalCodes;
using entropy_test::EntropyRecord;

namespace {

// A Huffman table of a file's header: DC or AC, its number, its DHT content.
struct FileTable {
  int isDc;
  int number;
  jpeg_oracle::HuffTable raw;
};

// The tables the header of a shared test file defines, DC before AC of each number.
std::vector<FileTable> ReadHuffmanTables(const char* relative) {
  const jpeg_oracle::Coefficients file = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(relative));
  std::vector<FileTable> tables;
  for (int i = 0; i < 4; ++i) {
    if (file.hasDc[i]) tables.push_back({1, i, file.dc[i]});
    if (file.hasAc[i]) tables.push_back({0, i, file.ac[i]});
  }
  return tables;
}

RawHuffTable ToRawTable(const jpeg_oracle::HuffTable& t) {
  static_assert(sizeof(RawHuffTable) == sizeof(jpeg_oracle::HuffTable), "same layout");
  RawHuffTable raw;
  memcpy(&raw, &t, sizeof(raw));
  return raw;
}

DerivedHuffTable Derive(const RawHuffTable& raw, int isDc, int* ok) {
  DerivedHuffTable table;
  *ok = KESPJ_BuildDerivedTable(&raw, isDc, &table);
  return table;
}

// Reference skip entry: decodes the D-bit window v symbol by symbol from its canonical bit strings. The
// first code may be up to D bits long; later ones are taken only with at most 8 bits lying inside the
// window; the entry stops after an end of block, at D bits or at an advance of 64.
uint16_t ReferenceSkipEntry(const std::map<std::string, int>& codes, uint32_t v, int width) {
  const std::string window = Bits(v, width) + std::string(32, '0');
  size_t bits = 0;
  int advance = 0;
  for (int n = 0;; ++n) {
    int symbol = -1;
    size_t length = 0;
    for (size_t l = 1; l <= 16 && symbol < 0; ++l) {
      auto it = codes.find(window.substr(bits, l));
      if (it != codes.end()) {
        symbol = it->second;
        length = l;
      }
    }
    const size_t limit = n == 0 ? static_cast<size_t>(width) : 8;
    if (symbol < 0 || length > limit || bits + length > static_cast<size_t>(width)) {
      if (n == 0) return 0;
      break;
    }
    const int run = symbol >> 4;
    const int size = symbol & 15;
    bits += length + size;
    if (size == 0 && run < 15) {
      advance += 128;
      break;
    }
    advance += size == 0 ? 16 : run + 1;
    if (bits >= static_cast<size_t>(width) || advance >= 64) break;
  }
  return static_cast<uint16_t>(bits | (advance << 8));
}

// ---- tables of real files ----

class RealFileTables : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileTables, SkipTablesEqualReferenceAtBothWidths) {
  const std::vector<FileTable> tables = ReadHuffmanTables(GetParam());
  ASSERT_FALSE(tables.empty());
  for (const FileTable& file : tables) {
    const RawHuffTable raw = ToRawTable(file.raw);
    if (file.isDc) continue;
    int ok = 0;
    const DerivedHuffTable table = Derive(raw, 0, &ok);
    ASSERT_EQ(ok, 1);
    const std::map<std::string, int> codes = CanonicalCodes(raw);
    for (int width : {12, 14}) {
      std::vector<uint16_t> skip(1u << width);
      ASSERT_EQ(KESPJ_BuildAcSkipTable(&table, width, skip.data()), 1);
      for (uint32_t v = 0; v < skip.size(); ++v) {
        ASSERT_EQ(skip[v], ReferenceSkipEntry(codes, v, width)) << "table " << file.number << " v " << v;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileTables,
                         ::testing::Values("jpeg/reference/testorig.jpg", "jpeg/generated/optimized.jpg",
                                           "jpeg/camera/Canon_40D.jpg", "jpeg/generated/q100.jpg"));

// Random bit strings decoded with the tables of real files, symbol by symbol, by the inline decoder and
// by KESPJ_DecodeHuffMan, against the bit-string reference.
class RealTableSymbols : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTableSymbols, DecodeMatchesReferenceDecoder) {
  const std::vector<FileTable> tables = ReadHuffmanTables(GetParam());
  ASSERT_FALSE(tables.empty());
  std::mt19937 rng(1234);
  for (const FileTable& file : tables) {
    const RawHuffTable raw = ToRawTable(file.raw);
    DerivedHuffTable table;
    ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, file.isDc, &table), 1);
    const std::map<std::string, int> codes = entropy_test::CanonicalCodes(raw);
    // Mostly valid codes with some random bits between them.
    std::vector<std::string> all;
    for (const auto& kv : codes) all.push_back(kv.first);
    std::string bits;
    while (bits.size() < 6000) {
      if (rng() % 8 == 0) {
        bits += entropy_test::Bits(rng(), 1 + static_cast<int>(rng() % 20 % 16));
      } else {
        bits += all[rng() % all.size()];
      }
    }
    bits.resize(bits.size() / 8 * 8);
    std::vector<uint8_t> bytes = entropy_test::PackStuffed(bits);
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);

    EntropyRecord inlineRec;
    inlineRec.SetData(bytes, 7);
    BitCursor cur;
    KESPJ_LoadCursor(inlineRec.dec, &cur);
    EntropyRecord outRec;
    outRec.SetData(bytes, 5);
    HuffBitReader reader{0, 0, outRec.dec};
    size_t pos = 0;
    int count = 0;
    while (pos < bits.size()) {
      const int expected = entropy_test::ReferenceDecode(codes, bits, &pos);
      if (cur.bitsLeft <= 56 && inlineRec.dec->unreadMarker == 0) {
        ASSERT_EQ(KESPJ_FillBits(inlineRec.dec, &cur, 0), FILL_OK);
      }
      ASSERT_EQ(KESPJ_DecodeSymbol(inlineRec.dec, &cur, &table), expected) << "symbol " << count;
      ASSERT_EQ(KESPJ_DecodeHuffMan(&reader, reader.bitBuffer, reader.bitsLeft, &table, 1), expected)
          << "symbol " << count;
      ++count;
    }
    EXPECT_GT(count, 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealTableSymbols,
                         ::testing::Values("jpeg/reference/testorig.jpg", "jpeg/generated/optimized.jpg",
                                           "jpeg/generated/progressive420.jpg", "jpeg/camera/Nikon_D70.jpg"));


// ---- whole first scans against jpeg_read_coefficients ----

// Zigzag index -> natural index (T.81 Figure A.6), then 16 entries of 63.
const int kNatural[80] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                          12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                          35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
                          63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// The inline reader as an MCU decoder uses it: refill before a code when 56 or fewer bits are held and
// no marker is unread, and before value bits when fewer are held.
class InlineReader {
 public:
  explicit InlineReader(DecoderInfo* dec) : dec_(dec) { KESPJ_LoadCursor(dec_, &cur_); }
  bool Symbol(const DerivedHuffTable* table, int* symbol) {
    if (cur_.bitsLeft <= 56 && dec_->unreadMarker == 0 && KESPJ_FillBits(dec_, &cur_, 0) != FILL_OK) return false;
    *symbol = KESPJ_DecodeSymbol(dec_, &cur_, table);
    return true;
  }
  bool Value(int s, int* value) {
    if (cur_.bitsLeft < s && KESPJ_FillBits(dec_, &cur_, s) != FILL_OK) return false;
    *value = KESPJ_ExtendValue(KESPJ_GetBits(dec_, &cur_, s), s);
    return true;
  }
  bool Restart() {
    KESPJ_StoreCursor(dec_, &cur_);
    const int ok = KESPJ_ProcessRestartMarker(dec_);
    KESPJ_LoadCursor(dec_, &cur_);
    return ok == 1;
  }

 private:
  DecoderInfo* dec_;
  BitCursor cur_;
};

// The out-of-line routines: KESPJ_DecodeHuffMan for codes, KESPJ_ReadBits before value bits.
class RecordReader {
 public:
  explicit RecordReader(DecoderInfo* dec) : reader_{0, 0, dec} {}
  bool Symbol(const DerivedHuffTable* table, int* symbol) {
    *symbol = KESPJ_DecodeHuffMan(&reader_, reader_.bitBuffer, reader_.bitsLeft, table, 1);
    return *symbol >= 0;
  }
  bool Value(int s, int* value) {
    if (reader_.bitsLeft < s && !KESPJ_ReadBits(&reader_, reader_.bitBuffer, reader_.bitsLeft, s)) return false;
    if (reader_.bitsLeft < s) return false;
    reader_.bitsLeft -= s;
    const uint32_t bits = static_cast<uint32_t>((reader_.bitBuffer >> reader_.bitsLeft) & ((1u << s) - 1));
    *value = KESPJ_ExtendValue(bits, s);
    return true;
  }
  bool Restart() {
    reader_.bitsLeft = 0;
    return KESPJ_ProcessRestartMarker(reader_.decoder) == 1;
  }

 private:
  HuffBitReader reader_;
};

template <class Reader>
bool DecodeBlock(Reader* reader, const DerivedHuffTable* dc, const DerivedHuffTable* ac, int32_t* lastDc,
                 int16_t* block) {
  int symbol = 0;
  int value = 0;
  if (!reader->Symbol(dc, &symbol) || !reader->Value(symbol & 15, &value)) return false;
  *lastDc += value;
  block[0] = static_cast<int16_t>(*lastDc);
  for (int k = 1; k < 64;) {
    if (!reader->Symbol(ac, &symbol)) return false;
    const int run = symbol >> 4;
    const int size = symbol & 15;
    if (size > 0) {
      k += run;
      if (!reader->Value(size, &value)) return false;
      block[kNatural[k]] = static_cast<int16_t>(value);
      ++k;
    } else if (run == 15) {
      k += 16;
    } else {
      break;
    }
  }
  return true;
}

// Decodes the first scan of `scan` with Reader and compares every block with the oracle's.
template <class Reader>
void ExpectScanMatches(const jpeg_oracle::Coefficients& scan, int chunk) {
  EntropyRecord r;
  r.SetData(scan.entropyData, chunk);
  DecoderInfo* dec = r.dec;
  const int ns = static_cast<int>(scan.scanComponents.size());
  std::vector<RawHuffTable> raws;
  raws.reserve(8);
  for (int i = 0; i < 4; ++i) {
    raws.push_back(ToRawTable(scan.dc[i]));
    raws.push_back(ToRawTable(scan.ac[i]));
    if (scan.hasDc[i]) dec->dcHuffTables[i] = &raws[raws.size() - 2];
    if (scan.hasAc[i]) dec->acHuffTables[i] = &raws[raws.size() - 1];
  }
  std::vector<const DerivedHuffTable*> dcTables, acTables;
  for (const jpeg_oracle::ScanComponent& c : scan.scanComponents) {
    ASSERT_EQ(KESPJ_PrepareDerivedTbl(dec, 1, c.dcTable, &r.state->dcTables[c.dcTable], r.state), 1);
    ASSERT_EQ(KESPJ_PrepareDerivedTbl(dec, 0, c.acTable, &r.state->acTables[c.acTable], r.state), 1);
    dcTables.push_back(r.state->dcTables[c.dcTable]);
    acTables.push_back(r.state->acTables[c.acTable]);
  }
  dec->scanComponentCount = static_cast<uint8_t>(ns);
  dec->restartInterval = scan.restartInterval;
  r.state->restartsToGo = scan.restartInterval;

  // MCU geometry: one block per MCU for a single-component scan.
  int mcusPerRow, mcuRows;
  if (ns == 1) {
    const jpeg_oracle::ScanComponent& c = scan.scanComponents[0];
    const int w = (scan.width * c.h + scan.maxH - 1) / scan.maxH;
    const int h = (scan.height * c.v + scan.maxV - 1) / scan.maxV;
    mcusPerRow = (w + 7) / 8;
    mcuRows = (h + 7) / 8;
  } else {
    mcusPerRow = (scan.width + 8 * scan.maxH - 1) / (8 * scan.maxH);
    mcuRows = (scan.height + 8 * scan.maxV - 1) / (8 * scan.maxV);
  }
  Reader reader(dec);
  int64_t blocks = 0;
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcusPerRow; ++mx) {
      if (scan.restartInterval > 0) {
        if (r.state->restartsToGo == 0) {
          ASSERT_TRUE(reader.Restart()) << "MCU " << my << "," << mx;
        }
        r.state->restartsToGo -= 1;
      }
      for (int ci = 0; ci < ns; ++ci) {
        const jpeg_oracle::ScanComponent& c = scan.scanComponents[ci];
        const int bh = ns == 1 ? 1 : c.h;
        const int bv = ns == 1 ? 1 : c.v;
        for (int v = 0; v < bv; ++v) {
          for (int h = 0; h < bh; ++h) {
            int16_t block[64] = {};
            ASSERT_TRUE(DecodeBlock(&reader, dcTables[ci], acTables[ci], &r.state->lastDc[ci], block));
            const int row = my * bv + v;
            const int col = mx * bh + h;
            const int wide = scan.arrayWide[c.index];
            ASSERT_LT(row, scan.arrayHigh[c.index]);
            ASSERT_LT(col, wide);
            const int16_t* expected = &scan.coef[c.index][(static_cast<size_t>(row) * wide + col) * 64];
            for (int k = 0; k < 64; ++k) {
              ASSERT_EQ(block[k], expected[k]) << "component " << c.index << " block " << row << "," << col
                                               << " coefficient " << k;
            }
            ++blocks;
          }
        }
      }
    }
  }
  EXPECT_GT(blocks, 0);
  EXPECT_EQ(r.state->insufficientData, 0);  // the scan's data sufficed up to its last MCU
}

class FirstScanOfFile : public ::testing::TestWithParam<const char*> {};

TEST_P(FirstScanOfFile, CoefficientsMatchLibjpegTurbo) {
  const jpeg_oracle::Coefficients scan = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(GetParam()));
  ASSERT_TRUE(scan.ok);
  {
    SCOPED_TRACE("inline reader");
    ExpectScanMatches<InlineReader>(scan, 16384);
  }
  {
    SCOPED_TRACE("inline reader, 7-byte chunks");
    ExpectScanMatches<InlineReader>(scan, 7);
  }
  {
    SCOPED_TRACE("out-of-line routines");
    ExpectScanMatches<RecordReader>(scan, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstScanOfFile,
    ::testing::ValuesIn(orvane_test::CorpusPaths(orvane_test::kCorpusProgressive | orvane_test::kCorpusUnsupported, {6},
                                                   orvane_test::CorpusRoot::kTestData)),
    orvane_test::FileParamName);

}  // namespace

#endif
