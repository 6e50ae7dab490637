// libjpeg-turbo as the oracle of the codec's tests, in one library: what it reads out of a file (the
// quantised coefficients and the tables), the sample planes its accurate integer IDCT writes at every
// scale, its whole and scaled decodes into pixels, and the files it encodes (chosen size, sampling,
// quality, restart interval, colour space and scan script). jpeglib.h stays out of this header: its
// record names clash with the decoder's.
//
// Every function works on a file held in memory and answers false / ok == false when libjpeg-turbo
// refuses the data, or when the machine has no libjpeg-turbo (the oracle then compiles to stubs, and the
// tests that need it are left out by ORVANE_TEST_HAVE_LIBJPEG / ORVANE_TEST_HAVE_TURBOJPEG).
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_JPEG_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_JPEG_ORACLE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace jpeg_oracle {

using Bytes = std::vector<uint8_t>;

// ---- coefficients and tables (jpeg_read_coefficients) ----

// A DHT table as libjpeg holds it: counts[1..16] (BITS), then the symbols (HUFFVAL).
struct HuffTable {
  uint8_t counts[17];
  uint8_t symbols[256];
};

struct ScanComponent {
  int index;  // frame component index
  int h, v;   // sampling factors
  int dcTable, acTable;
};

struct Coefficients {
  bool ok = false;
  std::string error;
  bool progressive = false, arithmetic = false;
  int width = 0, height = 0, maxH = 1, maxV = 1, restartInterval = 0;
  int componentCount = 0;
  // Per frame component: sampling, table numbers, the useful blocks of the image and the arrays as
  // libjpeg holds them (padded to whole MCUs), the quantisation table in natural order, and the
  // coefficients (arrayWide x arrayHigh blocks of 64 natural-order values).
  int h[4] = {}, v[4] = {}, quantTable[4] = {}, dcTable[4] = {}, acTable[4] = {};
  int blocksWide[4] = {}, blocksHigh[4] = {};
  int arrayWide[4] = {}, arrayHigh[4] = {};
  uint16_t quant[4][64] = {};
  std::vector<int16_t> coef[4];
  // The quantisation tables by slot (DQT table number), as they stand after the last scan.
  bool hasQuantSlot[4] = {};
  uint16_t quantSlot[4][64] = {};
  // The first scan: its components, the Huffman tables defined before it, and its entropy-coded data
  // (from the first byte after its SOS segment to the end of the file).
  std::vector<ScanComponent> scanComponents;
  HuffTable dc[4] = {}, ac[4] = {};
  bool hasDc[4] = {}, hasAc[4] = {};
  Bytes entropyData;

  const int16_t* Block(int component, int blockRow, int blockCol) const {
    return &coef[component][(static_cast<size_t>(blockRow) * arrayWide[component] + blockCol) * 64];
  }
  int16_t* Block(int component, int blockRow, int blockCol) {
    return &coef[component][(static_cast<size_t>(blockRow) * arrayWide[component] + blockCol) * 64];
  }
};

// The file's tables and coefficients (the coefficients of arithmetic-coded files are not read).
Coefficients ReadCoefficients(const Bytes& jpeg);

// The 1x1 inverse DCT of a block (its DC sample): clamp(((DC x q0 + 4) >> 3) + 128).
int DcSample(const Coefficients& file, int component, int blockRow, int blockCol);

// ---- sample planes (jpeg_read_raw_data: accurate integer IDCT, no block smoothing) ----

// One component's samples as libjpeg writes them: whole MCUs across (width samples a row), whole iMCU
// rows down (height rows); the useful blocks are the first blocksWide x blocksHigh.
struct RawPlane {
  int blockSize = 8;  // samples per block side (libjpeg-turbo may enlarge subsampled chroma blocks)
  int blocksWide = 0, blocksHigh = 0;
  int width = 0, height = 0;
  Bytes samples;
  uint8_t At(int row, int col) const { return samples[static_cast<size_t>(row) * width + col]; }
  const uint8_t* Row(int row) const { return samples.data() + static_cast<size_t>(row) * width; }
};

struct RawPlanes {
  bool ok = false;
  std::string error;
  std::vector<RawPlane> components;
};

// The planes of a decode at 1 / denom (denom 1, 2, 4 or 8).
RawPlanes ReadRawPlanes(const Bytes& jpeg, int denom = 1);

// ---- decodes ----

enum Format { kRgba, kBgra, kArgb, kRgb, kRgb565 };

struct Image {
  int width = 0, height = 0;
  int bytesPerPixel = 4;
  Bytes pixels;
};

// A whole decode with the accurate integer IDCT and box upsampling (libjpeg-turbo's smooth upsampling
// with `fancy`): the 4- and 3-byte formats through TurboJPEG, RGB565 (little-endian words, no dithering)
// through the libjpeg API.
bool Decode(const Bytes& jpeg, Format format, Image* out, bool fancy = false);

// RGBA of a decode scaled by num / denom through the libjpeg API (accurate integer IDCT, box
// upsampling, no block smoothing); an empty image when libjpeg-turbo refuses the file.
Image DecodeScaled(const Bytes& jpeg, int num, int denom);

// The Y, Cb, Cr planes before colour conversion (tjDecompressToYUVPlanes, accurate integer IDCT), each
// planeWidth x planeHeight bytes; one plane for a greyscale file. False for other colour spaces.
enum Sampling { k444, k422, k420, kGray, k440, k411, kOther };
struct YuvPlanes {
  int width = 0, height = 0;
  Sampling sampling = kOther;
  int components = 0;
  int planeWidth[3] = {0, 0, 0};
  int planeHeight[3] = {0, 0, 0};
  Bytes plane[3];
};
bool DecodeYuvPlanes(const Bytes& jpeg, YuvPlanes* out);

// The three components of an RGB-coded file (no colour transform) as full-resolution R, G, B planes
// (accurate integer IDCT, box upsampling). False for other colour spaces.
bool DecodeRgbComponents(const Bytes& jpeg, YuvPlanes* out);

// The full-resolution components in the file's own colour space (Y, Cb, Cr box-upsampled, or grey),
// or RGB with `toRgb`, interleaved.
bool DecodeComponents(const Bytes& jpeg, bool toRgb, Bytes* out, int* width, int* height, int* components);

// A four-component file: kind 0 the stored components (CMYK or YCCK as in the file), kind 1 libjpeg's
// CMYK output; planes[c] gets w x h samples of component c (box upsampling, accurate integer IDCT).
// *colorSpace is 4 (CMYK) or 5 (YCCK).
bool DecodeFour(const Bytes& jpeg, int kind, int* w, int* h, Bytes planes[4], int* colorSpace);

// ---- encodes ----

// One scan of a scan script: the components (frame indices), Ss, Se, Ah, Al.
struct ScanSpec {
  std::vector<int> components;
  int ss = 0, se = 0, ah = 0, al = 0;
};

inline ScanSpec MakeScan(std::vector<int> components, int ss, int se, int ah, int al) {
  ScanSpec s;
  s.components = std::move(components);
  s.ss = ss;
  s.se = se;
  s.ah = ah;
  s.al = al;
  return s;
}

struct EncodeParams {
  int width = 0, height = 0;
  int inputComponents = 3;   // 3 RGB pixels, 1 grey samples, 4 CMYK pixels
  bool greyOutput = false;   // RGB pixels coded as a greyscale file (libjpeg's conversion)
  bool ycck = false;         // CMYK pixels coded as Adobe YCCK (else CMYK)
  int hSamp = 2, vSamp = 2;  // luma sampling of a YCbCr file
  int chromaH = 1, chromaV = 1;  // chroma sampling (above the luma's for unusual samplings)
  int quality = 85;
  int restartInterval = 0;   // MCUs
  int restartRows = 0;       // MCU rows (used when restartInterval is 0)
  bool progressive = false;  // jpeg_simple_progression (a script takes its place)
  std::vector<ScanSpec> script;
};

// A file of the pixels (width x height x inputComponents bytes); empty when libjpeg-turbo refuses.
Bytes Encode(const Bytes& pixels, const EncodeParams& p);

// Unpadded planes of a raw-data encode, each ceil(width * h / maxH) x ceil(height * v / maxV) bytes.
struct EncodePlanes {
  int width = 0, height = 0;
  int components = 3;    // 1 or 3
  int h[3] = {1, 1, 1};  // sampling factors
  int v[3] = {1, 1, 1};
  Bytes plane[3];
};

// jpeg_write_raw_data of the planes (edges replicated to whole iMCU rows), JFIF density 59 x 59 per
// centimetre, jpeg_set_quality(quality, TRUE), JDCT_ISLOW; `progressive`: jpeg_simple_progression.
Bytes EncodeRaw(const EncodePlanes& in, int quality, int restartInterval, bool optimize, bool progressive = false);

// A small file of a textured picture made with TurboJPEG at quality 90: YCbCr at 4:2:0 (baseline or
// progressive) or 4:4:4, greyscale, or four-component (CMYK input). False where the machine has no
// turbojpeg.
enum TexturedKind { kTextured420, kTextured444, kTexturedProgressive420, kTexturedGrey, kTexturedCmyk };
bool EncodeTextured(TexturedKind kind, int width, int height, Bytes* file);

// The coefficients of `file` in a new file, as jpegtran writes them: progressive with the script (or
// jpeg_simple_progression when it is empty and `progressive` is set), else baseline with one interleaved
// scan; the quantisation tables, sampling and restart interval of `file` (or `restartInterval` MCUs
// when it is not negative). Empty when libjpeg-turbo refuses the file or the script.
Bytes Transcode(const Bytes& file, bool progressive, const std::vector<ScanSpec>& script = {},
                int restartInterval = -1);

// ---- test pictures ----

// A smooth, detailed RGB picture.
Bytes SmoothPicture(int w, int h);
// RGB ramps across and down over a 4-pixel checkerboard of the blue channel.
Bytes GradientPicture(int w, int h);
// A textured picture of `components` channels (stripes, tiles and noise).
Bytes TexturePicture(int w, int h, int components);

}  // namespace jpeg_oracle

#endif
