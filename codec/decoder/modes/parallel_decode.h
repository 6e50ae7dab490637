// Parallel whole-image decoding: the pool decode that dispatches row jobs from the calling thread's run
// through the entropy data, the mid-point records that carry a reader state from that run to a job, and
// the row loop of window decodes (LUMVOKESP_PDecodeJPEG and checkOneToOne are exported in
// lumvo/codec/parallel.h).
#ifndef ORVANE_CODEC_DECODER_PARALLEL_DECODE_H
#define ORVANE_CODEC_DECODER_PARALLEL_DECODE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/parallel.h"

// Reader state at the start of an iMCU row, as the pool decode hands it to a job's child.
struct MidPointRecord {
  uint32_t streamSize;
  uint16_t frameWidth, frameHeight;
  uint32_t inputPosition;  // the input's position (end of the chunk being consumed)
  int32_t unreadMarker;
  uint64_t bitBuffer;
  int32_t bytesLeftAt;     // unread bytes of the window
  int32_t restartsToGo;
  uint8_t outOfData;
  uint16_t nextRestart;
  int32_t bitsLeft;
  int16_t dcPredictors[4];
  int32_t outputRow;
  int32_t mcuRow;
  int32_t imcuRow;
  int32_t rowGroup;
};

// Per-iMCU-row hook of the pool decode: a job's child restores its mid-point; the dispatching decode
// saves one and queues the next job once its first row is reached.
void processMidPoint(DecoderInfo* dec);
// Restores the child's currentMidPoint into the reader and frees it; 1 restored, 0 none or failure.
int LOAD_MID_POINT(DecoderInfo* dec);

// Row loop of a scaled (KESPJ_ProcessData_resize) or window (KESPJ_ProcessDataPartial) sequential decode.
int KESPJ_Decode_Dualcore_Nto1(DecInfo* info, DecodeRequest* request, DecoderInfo* dec, int rowLimit, int scaled);

#endif
