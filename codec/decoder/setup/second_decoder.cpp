// The second decoder of a non-interleaved sequential frame: set-up over a child record of the same source
// with the same window and request, and the check that the two scans cover the frame.
#include "codec/decoder/setup/second_decoder.h"

#include <stdio.h>
#include <string.h>

#include <climits>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/setup/child_records.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/region_setup.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/region.h"

namespace {

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

// The frame components a scan names, one bit per component index.
unsigned ScanComponentBits(const DecoderInfo* dec) {
  unsigned bits = 0;
  for (int i = 0; i < dec->scanComponentCount && i < KESPJ_MAX_COMPONENTS; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp != nullptr && comp->componentIndex < KESPJ_MAX_COMPONENTS) bits |= 1u << comp->componentIndex;
  }
  return bits;
}

// The second scan completes the first: every frame component is named by exactly one of the two, and
// both decoders see the frame with the same geometry, so that their iMCU rows are the same image rows.
bool CoversTheFrame(const DecoderInfo* first, const DecoderInfo* second) {
  if (!IsSequential(second) || second->componentCount != first->componentCount) return false;
  const unsigned a = ScanComponentBits(first);
  const unsigned b = ScanComponentBits(second);
  const unsigned all = (1u << first->componentCount) - 1u;
  if ((a & b) != 0 || (a | b) != all) return false;
  return second->iMcuRows == first->iMcuRows && second->scaleIndex == first->scaleIndex &&
         second->scaleFactor == first->scaleFactor && second->maxHSamp == first->maxHSamp &&
         second->maxVSamp == first->maxVSamp && second->outputWidth == first->outputWidth &&
         second->outputHeight == first->outputHeight && second->cropSourceHeight == first->cropSourceHeight;
}

// The parts made so far, released in reverse.
struct Made {
  DecInfo* child = nullptr;
  StreamBuffer* stream = nullptr;
  uint8_t* chunk = nullptr;
  DecoderInfo* decoder = nullptr;

  void Release() {
    if (decoder != nullptr) KESPJ_ReleaseDecoderInfo(decoder);
    if (child != nullptr) child->keptDecoder = nullptr;  // the map's, never the child's
    if (chunk != nullptr && child != nullptr) KESPJ_ReleaseStreamBuffer(child->inputIO, chunk);
    LUMVOKESP_OsFree(stream);
    KESPJ_DestroyTemporaryDecInfo(child);
    *this = Made();
  }
};

// A child over a copy of the whole input in memory, for the inputs that two readers cannot take turns on
// (a FILE stream, caller callbacks: every read moves the one stream position). The copy is handed over to
// the child, which frees it; the record's input is put back where it stood. Null on failure.
DecInfo* ChildOverACopy(DecInfo* info) {
  InputIO* io = info->inputIO;
  if (io->size <= 0 || io->size > INT32_MAX) return nullptr;
  const int64_t saved = io->position;
  auto* copy = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(io->size)));
  if (copy == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return nullptr;
  }
  int64_t got = 0;
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) == 0) {
    while (got < io->size) {
      const int64_t n = LUMVOKESP_Read_IO(io, copy + got, io->size - got);
      if (n <= 0) break;
      got += n;
    }
  }
  const bool back = LUMVOKESP_Seek_IO(io, saved, SEEK_SET) == saved;
  DecInfo* child = nullptr;
  if (got == io->size && back) {
    child = KESPJ_CreateTemporaryDecInfoWithIIO(info, INPUT_KIND_HANDED_OVER, copy, static_cast<int>(io->size));
  }
  if (child == nullptr) LUMVOKESP_OsFree(copy);
  return child;
}

int Refuse(Made* made, int error) {
  made->Release();
  if (KESP_GetError() == DEC_ERR_NONE || error == DEC_ERR_ALLOC) KESP_SetError(error);
  LJPEG_LOG_FAIL_AS("KESPJ_CreateSecondDecoder");
  return STEP_FAIL;
}

}  // namespace

int KESPJ_CreateSecondDecoder(DecInfo* info, DecoderInfo* dec, DecodeRequest* request) {
  if (info == nullptr || info->nonInterleaved == 0 || dec == nullptr) return STEP_OK;
  Made made;
  if (request == nullptr || !IsSequential(dec) || dec->secondDecoder != nullptr || info->inputIO == nullptr) {
    return Refuse(&made, DEC_ERR_DECODE);
  }
  // A window record over a region map reads the second scan's positions from the map's second decoder.
  const bool overMap = dec->regionReadMode >= REGION_TABLES_SHARED;
  DecoderInfo* keptSecond = overMap && info->keptDecoder != nullptr ? info->keptDecoder->secondDecoder : nullptr;
  if (overMap && (keptSecond == nullptr || keptSecond->entropyStateTable == nullptr)) {
    return Refuse(&made, DEC_ERR_DECODE);
  }
  const InputKind kind = info->inputIO->kind;
  const bool sharedPosition = kind == INPUT_KIND_FILE || kind == INPUT_KIND_STREAM;
  made.child = sharedPosition ? ChildOverACopy(info) : KESPJ_CreateTemporaryDecInfo(info, 0, 0, 0);
  if (made.child == nullptr) return Refuse(&made, KESP_GetError() == DEC_ERR_ALLOC ? DEC_ERR_ALLOC : DEC_ERR_DECODE);
  DecInfo* child = made.child;
  // The window the caller gave (the set-up fills an absent one with the whole output; the child's own
  // set-up does the same).
  child->regionX = info->regionX;
  child->regionY = info->regionY;
  child->regionWidth = dec->filledRegionWidth != 0 ? 0 : info->regionWidth;
  child->regionHeight = dec->filledRegionHeight != 0 ? 0 : info->regionHeight;
  child->sampleSize = info->sampleSize;
  child->regionMode = info->regionMode;
  child->nonInterleaved = NON_INTERLEAVED_SECOND_SCANS;
  child->subDecoder = info->subDecoder;
  child->skipByRestart = info->skipByRestart;
  child->startMcu = info->startMcu;
  // The second decoder of a pre-scan is set up as one (with the tables that pass AC data); one over a map
  // borrows the map's tables; otherwise the child decodes from the image start and keeps nothing.
  child->keptDecoder = nullptr;
  if (keptSecond == nullptr && dec->prescanMode == PRESCAN_NONE) {
    child->decOptions &= ~DEC_OPT_REGION_MAP;
    LUMVOKESP_OsFree(child->regionMapFlag);
    child->regionMapFlag = nullptr;
  }
  child->inputIO->chunkSize = info->inputIO->chunkSize;

  made.stream = static_cast<StreamBuffer*>(LUMVOKESP_OsMalloc(sizeof(StreamBuffer)));
  if (made.stream == nullptr) return Refuse(&made, DEC_ERR_ALLOC);
  memset(made.stream, 0, sizeof(StreamBuffer));
  made.stream->input = child->inputIO;
  made.stream->streamLength = static_cast<uint32_t>(child->inputIO->size);
  made.chunk = KESPJ_AllocateStreamBuffer(child->inputIO);
  if (made.chunk == nullptr) return Refuse(&made, DEC_ERR_ALLOC);
  made.stream->window = made.chunk;
  if (LUMVOKESP_Seek_IO(child->inputIO, child->jpegStart, SEEK_SET) < 0) return Refuse(&made, DEC_ERR_DECODE);

  // The parser of a non-interleaved record passes every single-component scan: the second decoder stops
  // at the scan that follows them.
  DecodeRequest copy = *request;
  if (keptSecond != nullptr) {
    // Read by the set-up and the teardown for the tables the record shares; the map keeps the kept
    // second decoder (the teardown lets go of the link before it destroys the child).
    child->keptDecoder = keptSecond;
    made.decoder = KESPJ_RegionInitialize(child, made.stream, &copy, keptSecond);
    if (made.decoder != nullptr) made.decoder->prescanMode = keptSecond->prescanMode;
  } else {
    made.decoder = KESPJ_Initialize(child, made.stream, &copy);
  }
  if (made.decoder == nullptr || !CoversTheFrame(dec, made.decoder)) return Refuse(&made, DEC_ERR_DECODE);

  dec->secondDecoder = made.decoder;
  dec->secondDecInfo = child;
  dec->secondStream = made.stream;
  dec->secondChunk = made.chunk;
  return STEP_OK;
}
