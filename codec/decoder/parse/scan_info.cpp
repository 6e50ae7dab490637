// Saved scan states of a progressive decode: record, refresh and restore.
#include "codec/decoder/parse/scan_info.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/os.h"

namespace {

// Input position of the next unread byte of the StreamBuffer (the same in both addressing forms).
int32_t NextUnreadPosition(const DecoderInfo* dec) {
  // Reading ahead puts io->position past bytes the decoder has not consumed, so the unread count
  // is taken off again: position 8192 with 192 bytes left gives 8000.
  const StreamBuffer* sb = dec->streamBuffer;
  // The buffer's own input wins over the record's. KESPJ_LoadScanInfo chooses the same way, so a
  // saved position is sought in the input it was measured in.
  const InputIO* io = sb->input != nullptr ? sb->input : dec->inputIO;
  const int64_t position = io != nullptr ? io->position : 0;
  return static_cast<int32_t>(position - sb->bytesLeft);
}

// Setup, save and load dereference these three pointers without further tests.
bool ReaderPresent(const DecoderInfo* dec) {
  return dec != nullptr && dec->huffState != nullptr && dec->streamBuffer != nullptr && dec->markerState != nullptr;
}

}  // namespace

// *slot is written only after the ScanInfo is complete; on failure it keeps the value the caller
// gave it.
int KESPJ_SetupScanInfo(DecoderInfo* dec, ScanInfo** slot) {
  if (slot == nullptr || !ReaderPresent(dec)) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  auto* scan = static_cast<ScanInfo*>(KESP_FakeMalloc(nullptr, sizeof(ScanInfo)));
  if (scan == nullptr) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  // unreadMarker and nextRestart are not filled below: they stay 0 until KESPJ_SaveScanInfo first
  // stores them.
  memset(scan, 0, sizeof(ScanInfo));
  const int ns = dec->scanComponentCount < 4 ? static_cast<int>(dec->scanComponentCount) : 4;
  scan->scanNs = ns;
  scan->scanLastComponent = dec->lastScanComponent;
  scan->spectral[0] = dec->ss;
  scan->spectral[1] = dec->se;
  scan->spectral[2] = dec->ah;
  scan->spectral[3] = dec->al;
  scan->eobRun = dec->eobRun;
  scan->huffStateCopy = *dec->huffState;
  scan->streamPos = NextUnreadPosition(dec);
  scan->restartInterval = dec->restartInterval;
  // Only the scan's own components: the entries after Ns may still name an earlier scan's.
  for (int j = 0; j < ns; ++j) {
    // The struct copy is shallow: the copy's multiplierTable names the same storage as its source,
    // which is why KESPJ_LoadScanInfo compares the two pointers before copying.
    if (dec->scanComponents[j] != nullptr) scan->componentCopies[j] = *dec->scanComponents[j];
  }
  memcpy(scan->membership, dec->mcuMembership, sizeof(scan->membership));
  scan->blocksInMcu = dec->blocksInMcu;
  scan->mcuRows = dec->mcuRows;
  scan->mcusPerRow = dec->mcusPerRow;
  *slot = scan;
  return 1;
}

void KESPJ_SaveScanInfo(DecoderInfo* dec, ScanInfo* scan) {
  if (scan == nullptr || !ReaderPresent(dec)) return;
  // Only what moves while entropy data is read is refreshed; header fields, geometry and component
  // copies stay as set up.
  scan->eobRun = dec->eobRun;
  scan->unreadMarker = dec->unreadMarker;
  scan->huffStateCopy = *dec->huffState;
  scan->streamPos = NextUnreadPosition(dec);
  scan->nextRestart = dec->markerState->nextRestart;
}

int KESPJ_LoadScanInfo(DecoderInfo* dec, ScanInfo* scan) {
  // These tests come before the first write, so a refusal here leaves the record on its current
  // scan. A failure further down leaves it partly switched to the new one.
  if (scan == nullptr || !ReaderPresent(dec) || dec->components == nullptr || scan->scanNs < 1 ||
      scan->scanNs > KESPJ_MAX_COMPONENTS || scan->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  StreamBuffer* sb = dec->streamBuffer;
  InputIO* io = sb->input != nullptr ? sb->input : dec->inputIO;
  if (io == nullptr) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  dec->scanComponentCount = static_cast<uint8_t>(scan->scanNs);
  dec->lastScanComponent = scan->scanLastComponent;
  dec->ss = scan->spectral[0];
  dec->se = scan->spectral[1];
  dec->ah = scan->spectral[2];
  dec->al = scan->spectral[3];
  *dec->huffState = scan->huffStateCopy;
  dec->eobRun = scan->eobRun;
  dec->unreadMarker = scan->unreadMarker;
  dec->markerState->nextRestart = static_cast<uint8_t>(scan->nextRestart);
  dec->restartInterval = scan->restartInterval;
  dec->blocksInMcu = scan->blocksInMcu;
  dec->mcuRows = scan->mcuRows;
  dec->mcusPerRow = scan->mcusPerRow;

  // streamPos is the next unread byte, not the end of the read-ahead, so the refilled window
  // starts exactly there with readPos 0.
  if (LUMVOKESP_Seek_IO(io, scan->streamPos, SEEK_SET) < 0) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  const int64_t got = LUMVOKESP_Read_IO2(io, &dec->readBuffer, io->chunkSize);
  if (got < 0) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  sb->window = dec->readBuffer;
  sb->readPos = 0;
  // A read of 0 bytes is accepted and leaves an empty window; only a negative count fails.
  sb->bytesLeft = static_cast<int32_t>(got > io->chunkSize ? io->chunkSize : got);

  memcpy(dec->mcuMembership, scan->membership, sizeof(dec->mcuMembership));
  const int nf = dec->componentCount < 4 ? static_cast<int>(dec->componentCount) : 4;
  // The pointers lead into the ScanInfo, which must outlive their use. The loop runs over the
  // frame's components, not the scan's: with 3 in the frame and 1 in the scan, entries 1 and 2
  // name zeroed copies.
  for (int j = 0; j < nf; ++j) dec->scanComponents[j] = &scan->componentCopies[j];

  if (dec->firstScanComponents == 1) {
    const ComponentInfo* saved = &scan->componentCopies[0];
    // nf is at most 4, so this bound covers the array even for a larger componentCount.
    if (saved->componentIndex < nf) {
      ComponentInfo* frame = &dec->components[saved->componentIndex];
      frame->dcTable = saved->dcTable;
      frame->acTable = saved->acTable;
      frame->mcuWidth = saved->mcuWidth;
      frame->mcuHeight = saved->mcuHeight;
      frame->mcuBlocks = saved->mcuBlocks;
      frame->mcuSampleWidth = saved->mcuSampleWidth;
      frame->lastColWidth = saved->lastColWidth;
      frame->lastRowHeight = saved->lastRowHeight;
      // With shared storage there is nothing to copy. Otherwise the frame component gets its own
      // 64 entries, allocated on first need, and the saved values are copied in.
      if (saved->multiplierTable != nullptr && saved->multiplierTable != frame->multiplierTable) {
        if (frame->multiplierTable == nullptr) {
          frame->multiplierTable = KESP_FakeMalloc(nullptr, 64 * sizeof(int32_t));
          if (frame->multiplierTable == nullptr) {
            LJPEG_LOG_FAIL();
            return 0;
          }
        }
        memcpy(frame->multiplierTable, saved->multiplierTable, 64 * sizeof(int32_t));
      }
    }
  }
  KESPJ_SetupiMcu(dec);
  return 1;
}
