// libjpeg-turbo as the oracle of the entropy tests: the Huffman tables and the first scan of a file as
// jpeg_read_header reads them, and the quantised coefficients as jpeg_read_coefficients decodes them.
// (jpeglib.h is kept out of this header: its colour-space names clash with the decoder's.)
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_JPEG_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_JPEG_ORACLE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace entropy_test {

// A DHT table as libjpeg holds it: counts[1..16] (BITS) and the symbols (HUFFVAL).
struct OracleHuffTable {
  uint8_t counts[17];
  uint8_t symbols[256];
};

struct FileTable {
  int isDc;
  int number;
  OracleHuffTable raw;
};

struct ScanComponent {
  int index;  // frame component index
  int h, v;   // sampling factors
  int dcTable, acTable;
};

// The first scan of a file: what the entropy decoder needs to read it, and the oracle's coefficients of
// every component (rows of blocks of 64 natural-order values, dummy blocks of edge MCUs included).
struct FirstScan {
  bool ok = false;
  bool progressive = false;
  bool arithmetic = false;
  int width = 0, height = 0, maxH = 1, maxV = 1;
  int restartInterval = 0;
  std::vector<ScanComponent> components;
  OracleHuffTable dc[4] = {}, ac[4] = {};
  bool hasDc[4] = {}, hasAc[4] = {};
  std::vector<uint8_t> entropyData;  // from the first byte after SOS to the end of the file
  std::vector<int> blocksWide, blocksHigh;  // per frame component, as the oracle's arrays hold them
  std::vector<std::vector<int16_t>> coefficients;
};

// The Huffman tables defined by the file's header (empty when libjpeg refuses it).
std::vector<FileTable> ReadHuffmanTables(const std::string& relative);

// The first scan (ok false when libjpeg refuses the file).
FirstScan ReadFirstScan(const std::string& relative);

}  // namespace entropy_test

#endif
