// The progressive encoder: whole-image coefficient stores, the scan script, the pass control and the
// progressive Huffman coder (spectral selection and successive approximation, per-scan optimal tables).
#ifndef ORVANE_CODEC_ENCODER_ENC_PROGRESSIVE_H
#define ORVANE_CODEC_ENCODER_ENC_PROGRESSIVE_H

#include <stdint.h>

#include "codec/encoder/jenc_info.h"

// One component's quantised coefficients (64 int16 in natural order per block).
struct EncWholeImage {
  int16_t** blockRows;
  int32_t rows;            // heightInBlocks rounded up to vSamp
  int32_t columns;         // widthInBlocks rounded up to hSamp
  int32_t rowsPerIMcuRow;  // vSamp
  uint8_t reserved[2];
};

constexpr int kProgCorrectionBits = 1000;  // MAX_CORR_BITS
constexpr int kProgMaxEobRun = 0x7FFF;

struct EncProgEntropy {
  void (*startPass)(JEInfo* info, int gather);
  int (*encodeMcu)(JEInfo* info, int16_t** blocks);
  void (*finishPass)(JEInfo* info);
  int32_t gatherStatistics;
  int64_t putBuffer;
  int32_t putBits;
  JEInfo* owner;
  int32_t lastDcVal[4];
  int32_t acTableNo;
  int32_t eobRun;
  int32_t correctionBitCount;
  uint8_t* correctionBits;
  int32_t restartsToGo;
  int32_t nextRestartNum;
  EncDerivedTable* derivedTables[4];
  int64_t* counts[4];
  int32_t failed;  // a memory sink could not grow: the rest of the pass writes nothing
};

enum { PASS_MAIN = 0, PASS_STATISTICS = 1, PASS_OUTPUT = 2 };

struct EncPassControl {
  uint8_t reserved;
  uint8_t isLastPass;
  int32_t passType;
  int32_t passNumber;
  int32_t totalPasses;
  int32_t scanNumber;
};

// Set-up of a progressive encode (after the Huffman tables): coefficient stores, script, scan 0 and the
// statistics coder of the main pass; 1, or 0 with errorCode 4.
int enc_progressive_setup(JEInfo* info);
// The passes after the main pass (every scan's statistics and output passes); 1/0.
int enc_progressive_run_passes(JEInfo* info);

int __vek_jpeg_enc_compress_first_pass(JEInfo* info, uint8_t*** sampleRows);
int __vek_jpeg_enc_compress_output(JEInfo* info);
void ljpeg_select_scan_parameters(JEInfo* info);
int ljpeg_per_scan_setup(JEInfo* info);
int ljpeg_init_c_master_control(JEInfo* info);
int ljpeg_prepare_for_pass(JEInfo* info);
void ljpeg_finish_pass_master(JEInfo* info);
int ljpeg_write_frame_header(JEInfo* info);
int ljpeg_wirte_scan_header(JEInfo* info);
void ljpeg_enc_release_prog_info(JEInfo* info);

// Entropy coder.
void ljpeg_start_pass_phuff(JEInfo* info, int gather);
int ljpeg_encode_mcu_DC_first(JEInfo* info, int16_t** blocks);
int ljpeg_encode_mcu_AC_first(JEInfo* info, int16_t** blocks);
int ljpeg_encode_mcu_DC_refine(JEInfo* info, int16_t** blocks);
int ljpeg_encode_mcu_AC_refine(JEInfo* info, int16_t** blocks);
void ljpeg_finish_pass_phuff(JEInfo* info);
void ljpeg_finish_pass_gather_phuff(JEInfo* info);
void ljpeg_gen_optimal_table(void* ignored, EncHuffSpec* table, int64_t* counts);
void ljpeg_emit_symbol(EncProgEntropy* entropy, int tableNo, int symbol);
void __vek_jpeg_enc_phuff_write_bits(EncProgEntropy* entropy, uint32_t code, int size);
void ljpeg_emit_buffered_bits(EncProgEntropy* entropy, const uint8_t* bits, int count);
void ljpeg_emit_eobrun(EncProgEntropy* entropy);
void __vek_prog_jpeg_write_restart_marker(EncProgEntropy* entropy, int restartNumber);

#endif
