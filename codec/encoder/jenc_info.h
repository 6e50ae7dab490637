// The encoder's working records and the operations of one encode, shared by the set-up, the sink,
// the header writer, the block coder, the fetchers and the entry points.
#ifndef ORVANE_CODEC_ENCODER_JENC_INFO_H
#define ORVANE_CODEC_ENCODER_JENC_INFO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <type_traits>

#include "lumvo/codec/encoder.h"

constexpr int kEncMaxBlocksInMcu = 10;     // MAX_BLOCKS_IN_MCU
constexpr int kEncMaxSide = 49999;         // largest width and height any encoder entry takes
constexpr int kEncPoolSlots = 100;         // blocks of one encode's allocation table
constexpr uint64_t kEncStagingSize = 524288;  // staging buffer, and the growth step of a memory sink
constexpr int kEncSampleRows = 16;         // rows of one component's sample array

struct JEInfo;

// The output sink.
struct EncDestination {
  int32_t kind;        // ENC_OUTPUT_*
  uint64_t capacity;   // bytes available in buffer
  uint64_t writePos;   // next byte to write
  uint64_t total;      // bytes handed on; for memory the JPEG length at the end
  FILE* file;
  uint8_t* buffer;     // memory: the caller's (growing) buffer; otherwise the staging buffer
  EncWriteCallback callback;
  void* user;
};

struct EncComponentInfo {
  uint8_t componentId;
  uint8_t componentIndex;
  uint8_t hSamp;
  uint8_t vSamp;
  uint8_t quantTableNo;
  uint8_t dcTableNo;
  uint8_t acTableNo;
  int32_t widthInBlocks;
  int32_t heightInBlocks;
  int32_t downsampledWidth;
  int32_t downsampledHeight;
  int32_t paddedWidth;
  int32_t paddedHeight;
  int32_t iMcuRowSamples;
  int32_t lastIMcuRowSamples;
  int32_t mcuWidth;
  int32_t mcuHeight;
  int32_t mcuBlocks;
  int32_t mcuSampleWidth;
  int32_t lastColWidth;
  int32_t lastRowHeight;
};

struct EncSampleBuffer {
  int32_t rowsDone;
  uint8_t** extraRows[3];   // RGBA/BGRA only: full-resolution rows of each component
  uint8_t** sampleRows[3];  // 16 row pointers per component
  int32_t rowOffsets[3];
};

struct EncCoefController {
  int32_t iMcuRow;
  int32_t mcuCounter;
  int32_t mcuVertOffset;
  int32_t mcuRowsPerIMcuRow;
  int16_t* blockBuffers[kEncMaxBlocksInMcu];  // 64 coefficients each, natural order
  void* wholeImage[4];                         // progressive mode only
};

// Derived code table: code and length of every symbol (length 0: not in the table).
struct EncDerivedTable {
  int32_t code[256];
  uint8_t size[256];
};

struct EncEntropyState {
  uint64_t putBuffer;  // pending bits, right-aligned
  int32_t putBits;
  int32_t lastDc[3];
  EncDerivedTable* dcDerived[4];
  EncDerivedTable* acDerived[4];
};

// The block coder's working copy of the entropy state.
struct EncBlockState {
  uint64_t putBuffer;
  int32_t putBits;
  int32_t lastDc[3];
  JEInfo* info;
};

// Quantisation table as the DQT writer reads it.
struct EncQuantSpec {
  int32_t values[64];
  uint8_t sent;
};

// Reciprocal divisors: rows of 64 values in natural order.
struct EncDivisors {
  int16_t reciprocal[64];
  int16_t correction[64];
  int16_t scale[64];
  int16_t shift[64];
};

struct EncHuffSpec {
  uint8_t bits[17];
  uint8_t huffval[256];
  uint8_t sent;
};

// Row lists through which the RGBA and BGRA fetchers hand one row at a time to the vector converter.
struct EncVectorRows {
  uint8_t** rows[3];  // each a one-entry row list (an 8-byte block)
};

using EncCompressRowFn = int (*)(JEInfo* info, uint8_t*** sampleRows);

// The per-image working record, zeroed at creation.
struct JEInfo {
  // geometry
  int32_t width;
  int32_t height;
  uint8_t numComponents;
  uint8_t maxHSamp;
  uint8_t maxVSamp;
  uint8_t colorType;
  int32_t totalIMcuRows;
  uint16_t nextRow;
  uint8_t samplingFactors[6];
  // current scan
  int32_t mcusPerRow;
  int32_t mcuRowsInScan;
  uint8_t blocksInMcu;
  uint8_t compsInScan;
  // options
  int32_t quality;
  int32_t layout;
  // components
  EncComponentInfo* componentInfo;
  EncComponentInfo* curCompInfo[4];
  // tables
  int32_t* quantTables[4];
  EncQuantSpec* quantTableSpecs[4];
  EncDivisors* divisors[4];
  EncHuffSpec* dcHuffSpecs[4];
  EncHuffSpec* acHuffSpecs[4];
  // MCU
  int32_t mcuMembership[kEncMaxBlocksInMcu];
  // work records
  EncSampleBuffer* sampleBuffer;
  EncCoefController* coefController;
  EncEntropyState* entropy;
  EncDestination* dest;
  // input
  uint8_t* planeY;
  uint8_t* planeU;
  uint8_t* planeV;
  uint8_t* pixels;
  // header data
  uint8_t* naturalOrder;
  ExifInfo* exifInfo;
  uint8_t* staging;
  // restart
  int32_t hasTableInfo;
  int32_t nextRestartNum;
  int32_t mcusSinceRestart;
  int32_t restartInterval;
  int32_t lastRestartInterval;
  EncTableInfo* tableInfo;
  // allocation table
  void* rawBlocks[kEncPoolSlots];
  void* alignedBlocks[kEncPoolSlots];
  uint32_t blockCount;
  // fetch work
  EncVectorRows* vectorRows;
  int16_t* dctWorkspace;
  // progressive (the progressive encoder's records; unused by the baseline core)
  void* scanScript;
  int32_t scanCount;
  void* scriptStorage;
  int32_t Ss;
  int32_t Se;
  int32_t Ah;
  int32_t Al;
  uint8_t optimizeCoding;
  void* progEntropy;
  void* passControl;
  // mode
  int32_t isProgressive;
  int32_t hasCustomTables;
  EncOption* option;
  EncCompressRowFn compressRow;
  int32_t errorCode;  // EncError, copied into RawInfo::error on failure
  EncOutput* output;
  // strides
  int32_t quantTableCount;
  int32_t strideY;
  int32_t strideU;
  int32_t strideV;
  // segments
  uint8_t* app1Data;
  int32_t app1Length;
  uint8_t* iccProfile;
  int32_t iccLength;
  // pass state: the statistics pass's gather flag and counters, and the fixed-buffer flag of a memory
  // sink that must not be enlarged
  int32_t gatherMode;
  int32_t fixedBuffer;
  int64_t* dcCounts[2];
  int64_t* acCounts[2];
  // column mode of the streaming encoder: one row sink per iMCU row
  void* rowSinks;
};

static_assert(std::is_trivially_copyable<JEInfo>::value && std::is_standard_layout<JEInfo>::value,
              "JEInfo is a plain C record");
static_assert(std::is_trivially_copyable<RawInfo>::value, "RawInfo is a plain C record");

// ---- Set-up and allocation table ----
// The one check of a source before anything reads it, made by every entry: width and height (and a
// strip's whole image) 1 to kEncMaxSide, else the RawInfo's error 14; no negative row stride (rows that run
// backwards are not a layout the encoder reads), else error 15 in the RawInfo and in
// debug_KespCodecError. 1 when the source may be read.
int __vek_jpeg_enc_check_source(RawInfo* raw);
JEInfo* __vek_jpeg_enc_initiaize(RawInfo* raw, EncOutput* output, EncOption* option, EncTableInfo* tableInfo);
// The same for encoders fed with coefficient blocks (crop, streaming): input planes may be absent.
JEInfo* enc_initialize_for_blocks(RawInfo* raw, EncOutput* output, EncOption* option, EncTableInfo* tableInfo);
int __vek_jpeg_enc_initail_setup(JEInfo* info);
int __vek_jpeg_enc_setup_scan(JEInfo* info);
int __vek_jpeg_enc_setup_imcu(JEInfo* info);
uint8_t** __vek_jpeg_enc_alloc_sample_arry(JEInfo* info, int32_t samples, int32_t rows, int32_t* offset);
int16_t** __vek_jpeg_enc_alloc_block_arry(JEInfo* info, int32_t blocks, int32_t rows, int32_t* offset);
int __vek_jpeg_enc_set_component_info(JEInfo* info, int index, int id, int h, int v, int quantTable,
                                      int dcTable, int acTable);
void __vek_jpeg_enc_release_mem(JEInfo* info);
void* __vek_enc_fake_malloc(JEInfo* info, size_t size);
void __vek_enc_fake_free(JEInfo* info, void* pointer);
int32_t ljpeg_round_up(int32_t a, int32_t b);

// ---- Sink, restart markers, end marks ----
// Empties a file/callback sink or grows a memory sink; 0 when a memory sink cannot grow (the old
// buffer is kept).
int __vek_jpeg_enc_flush_buffer(JEInfo* info, EncDestination* dest);
int __vek_jpeg_write_restart_marker(JEInfo* info, EncBlockState* state);
int __vek_jpeg_enc_make_end_mark(JEInfo* info);
int __vek_jpeg_enc_make_without_end_mark(JEInfo* info);
int __vek_jpeg_enc_finish_compression(JEInfo* info);

// ---- Header and tables ----
int __vek_jpeg_enc_make_header(JEInfo* info);
int __vek_jpeg_enc_set_quality(JEInfo* info);
int __vek_jpeg_enc_set_quant_table(JEInfo* info, const uint8_t* base, int tableNo);
int __vek_jpeg_enc_prepare_huffman_code(JEInfo* info);
int __vek_jpeg_enc_set_huffman_spec_tbl(JEInfo* info);
int __vek_jpeg_enc_create_huffman_tbl(JEInfo* info, const uint8_t* bits, const uint8_t* huffval,
                                      EncHuffSpec** slot);
int __vek_jpeg_enc_prepare_derived_tblDC(JEInfo* info, int tableNo, EncDerivedTable** slot);
int __vek_jpeg_enc_prepare_derived_tbl(JEInfo* info, int isDc, int tableNo, EncDerivedTable** slot);
int __vek_jpeg_enc_write_app0_marker(JEInfo* info);
int __vek_jpeg_enc_write_app1_marker(JEInfo* info);
int __vek_jpeg_enc_write_dqt_marker(JEInfo* info, int tableNo);
int __vek_jpeg_enc_write_sof_marker(JEInfo* info, int marker);
int __vek_jpeg_enc_write_dht_marker(JEInfo* info, int tableNo, int isAc);
int __vek_jpeg_enc_write_sos_marker(JEInfo* info);
int __vek_jpeg_enc_write_dri_marker(JEInfo* info, int interval);

// ---- iMCU rows and MCUs ----
int __vek_jpeg_enc_compress_data(JEInfo* info, uint8_t*** sampleRows);
int __vek_jpeg_enc_encode_1mcu_blk(JEInfo* info, int16_t** blocks);
int __vek_jpeg_enc_process_image_data(JEInfo* info);

// ---- Statistics pass ----
// Counts the whole image and writes optimal tables into the option's slots in use; 1, or 0 on failure.
int vek_get_scanning_huffman(RawInfo* raw, int quality, EncOption* option);
int encode_mcu_gather(JEInfo* info, int16_t** blocks);
int __vek_jpeg_enc_encode_htest_one_block(JEInfo* info, int16_t** blocks);
// Builds one optimal table from 257 counts (consumed); an abandoned table leaves the slot unchanged.
void kesp_jpeg_gen_optimal_table(void* ignored, EncHuffTable* table, int64_t* counts);

// One band of the threaded statistics pass.
struct HuffScanInfo {
  RawInfo raw;
  int32_t quality;
  int32_t result;
  int32_t done;
  int64_t counts[4][257];  // DC 0, DC 1, AC 0, AC 1
  EncOption* option;
};
// The same over up to four bands of 512 rows or more on plain threads; 1/0.
int vek_multi_scanning_huffman(RawInfo* raw, int quality, EncOption* option);
// Counts one band (a strip RawInfo) into the given counters; 1/0.
int vek_get_scanning_huffman_with_ptr(RawInfo* raw, int quality, int64_t** dc, int64_t** ac);
// Thread body: counts the band into its own counters, stores the result and sets done; returns 0.
int _vek_thread_scan_huffman(HuffScanInfo* band);

// T.81 zigzag-to-natural order (visible to every unit, so that vector code can fold it).
inline constexpr uint8_t kEncNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

#endif
