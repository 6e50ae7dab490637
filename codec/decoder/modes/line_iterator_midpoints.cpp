// Mid-point copies of a line iteration: for every reader state a whole decode saved (the DecInfo's
// midPoints), a decoder of its own that resumes there, so that several consumers can band-decode
// different parts of one image, each on its own thread.
//
// A copy is a child record over its own input (a path is opened again, memory is shared read-only) with
// an iteration of its own set up for the same request, whose reader, DC predictors, restart counters and
// row counters are then moved to the mid-point. A caller's FILE stream or callbacks cannot be read by a
// second reader without moving the caller's position: such inputs get no copies. Copies are made only
// for interleaved sequential frames decoded at a DCT scale (the rows of an iMCU row then depend on that
// row's data alone).
#include <stdio.h>
#include <string.h>

#include <utility>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/modes/line_iterator_internal.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/setup/child_records.h"
#include "lumvo/codec/os.h"

namespace line_iter {

namespace {

bool OwnReaderPossible(const InputIO* io) {
  return io != nullptr &&
         (io->kind == INPUT_KIND_PATH || io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER);
}

// A decoder whose output rows are the scaled rows themselves, one iMCU row after another.
bool ExactScale(const DecoderInfo* dec) {
  return dec->scaleIndex >= KESPJ_SCALE_FULL && dec->scaleIndex <= KESPJ_SCALE_EIGHTH &&
         dec->outputWidth == dec->scaledWidth && dec->outputHeight == dec->scaledHeight && dec->cropX == 0 &&
         dec->cropY == 0 && dec->secondDecoder == nullptr && dec->scanComponentCount == dec->componentCount;
}

// Moves a freshly set-up copy to the mid-point: the reader at the record's input position, the Huffman
// state, the restart counters and the row counters of the record's iMCU row.
bool LoadMidPoint(DecoderInfo* copy, const MidPointRecord* rec) {
  InputIO* io = copy->inputIO;
  StreamBuffer* sb = copy->streamBuffer;
  HuffDecoderState* st = copy->huffState;
  MainController* mc = copy->mainController;
  if (io == nullptr || sb == nullptr || st == nullptr || mc == nullptr) return false;
  // A record of this frame and input, at an iMCU row inside the image.
  if (static_cast<int64_t>(rec->streamSize) != io->size || rec->frameWidth != copy->imageWidth ||
      rec->frameHeight != copy->imageHeight || rec->bytesLeftAt < 0 || rec->bytesLeftAt > static_cast<int64_t>(rec->inputPosition) ||
      static_cast<int64_t>(rec->inputPosition) > io->size || rec->imcuRow <= 0 || rec->mcuRow != rec->imcuRow ||
      static_cast<int64_t>(rec->imcuRow) >= static_cast<int64_t>(copy->iMcuRows) || rec->rowGroup != rec->imcuRow) {
    return false;
  }
  const int64_t from = static_cast<int64_t>(rec->inputPosition) - rec->bytesLeftAt;
  if (io->kind == INPUT_KIND_PATH) {
    // The next refill reads the copy's own stream from the first unread byte.
    if (LUMVOKESP_Seek_IO(io, from, SEEK_SET) != from || copy->readBuffer == nullptr) return false;
    sb->window = copy->readBuffer;
    sb->bytesLeft = 0;
  } else {
    sb->window = static_cast<uint8_t*>(io->source) + from;
    sb->bytesLeft = rec->bytesLeftAt;
    io->position = rec->inputPosition;
  }
  sb->readPos = 0;
  KESPJ_RestoreReaderState(copy, rec);
  copy->mcuRow = rec->mcuRow;
  copy->inputRow = rec->imcuRow;
  copy->outputIMcuRow = rec->imcuRow;
  mc->iMcuRowsDone = rec->rowGroup;
  KESPJ_SetupiMcu(copy);
  const int32_t start = MidPointStartRow(copy, rec);
  if (start <= 0 || start >= copy->cropSourceHeight || start > 0xFFFF) return false;
  copy->outputRow = static_cast<uint16_t>(start);
  copy->rowsWritten = start;  // the writers take chroma rows on even rows
  StreamOf(copy)->firstRow = start;
  return true;
}

// The child record of a copy: the parent's source, output type and options, the whole image (no window),
// without rotation, Exif orientation or region map (its bands are turned by the band decode).
DecInfo* CopyRecord(DecInfo* info) {
  if (info->inputIO->kind == INPUT_KIND_PATH && info->inputIO->pathCopy == nullptr && info->inputIO->source == nullptr) {
    return nullptr;
  }
  DecInfo* child = KESPJ_CreateTemporaryDecInfo(info, 0, 0, info->sampleSize);
  if (child == nullptr) return nullptr;
  child->regionMode = 0;
  child->keptDecoder = nullptr;
  child->decOptions &= ~(DEC_OPT_EXIF_ORIENTATION | DEC_OPT_REGION_MAP | DEC_OPT_ROTATE_MASK);
  return child;
}

void ReleaseCopy(DecInfo* child) {
  if (child == nullptr) return;
  ReleaseIteration(child);
  KESPJ_DestroyTemporaryDecInfo(child);
}

}  // namespace

int32_t ScaleSampleSize(const DecoderInfo* dec) {
  if (dec->scaleIndex >= KESPJ_SCALE_FULL && dec->scaleIndex <= KESPJ_SCALE_EIGHTH) return 1 << dec->scaleIndex;
  return dec->outputWidth != 0 ? static_cast<int32_t>(dec->imageWidth / dec->outputWidth) : 1;
}

int32_t MidPointStartRow(const DecoderInfo* copy, const MidPointRecord* record) {
  const int32_t s = ScaleSampleSize(copy);
  const int64_t row = static_cast<int64_t>(record->mcuRow) * copy->mcuPixelHeight / (s > 0 ? s : 1);
  return row > INT32_MAX ? 0 : static_cast<int32_t>(row);
}

bool MakeMidPointCopies(DecInfo* info, int width, int height) {
  const auto* own = static_cast<const DecoderInfo*>(info->workPointer);
  if (own == nullptr || info->iterState != nullptr) return false;
  if (!OwnReaderPossible(info->inputIO) || !IsSequential(own) || own->secondDecoder != nullptr) {
    LJPEG_LOG_FAIL_AS("KESPJ_MakeMidPointCopies");
    return true;  // the iteration goes on without copies
  }
  // The copies read the image unturned: a quarter turn's request is the turned image.
  if ((own->rotation & DEC_OPT_ROTATE_90) != 0) std::swap(width, height);
  const int count = info->midPointCount < kMidPointSlots ? info->midPointCount : kMidPointSlots;
  auto* copies = static_cast<MidPointCopies*>(LUMVOKESP_OsMalloc(sizeof(MidPointCopies)));
  if (copies == nullptr) return false;
  memset(copies, 0, sizeof(MidPointCopies));
  info->iterState = copies;
  bool ok = true;
  for (int i = 0; i < count && info->midPoints[i] != nullptr && ok; ++i) {
    DecInfo* child = CopyRecord(info);
    if (child == nullptr) {
      ok = false;
      break;
    }
    copies->child[i] = child;
    copies->count = i + 1;
    ok = StartIteration(child, nullptr, width, height, true) == 1;
    auto* copy = ok ? static_cast<DecoderInfo*>(child->workPointer) : nullptr;
    if (ok && !ExactScale(copy)) {
      // Rows of an averaged or placed output do not start afresh at an iMCU row: no copies.
      LJPEG_LOG_FAIL_AS("KESPJ_MakeMidPointCopies");
      ReleaseMidPointCopies(info);
      return true;
    }
    if (ok && !LoadMidPoint(copy, info->midPoints[i])) {
      ORV_LOG_INFO(LJPEG_TAG, "KESPJ_StartDecompression : KESPJ_InitUpsampler fail");
      ok = false;
    }
  }
  if (ok) return true;
  ReleaseMidPointCopies(info);
  return false;
}

void ReleaseMidPointCopies(DecInfo* info) {
  auto* copies = static_cast<MidPointCopies*>(info->iterState);
  if (copies == nullptr) return;
  for (int i = 0; i < copies->count && i < kMidPointSlots; ++i) ReleaseCopy(copies->child[i]);
  LUMVOKESP_OsFree(copies);
  info->iterState = nullptr;
}

DecInfo* MidPointCopy(const DecInfo* info, int k) {
  const auto* copies = static_cast<const MidPointCopies*>(info->iterState);
  if (copies == nullptr || k < 1 || k > copies->count || k > kMidPointSlots) return nullptr;
  return copies->child[k - 1];
}

}  // namespace line_iter
