// Restart markers: marker scan, restart processing, resynchronisation and the restart-jump test.
#include "codec/decoder/entropy/restart_markers.h"

#include "codec/base/jpeg_markers.h"
#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/entropy_links.h"

namespace {

// The lowest marker code (SOF0): a smaller code after 0xFF is not a marker.
constexpr int kFirstValidMarker = MARKER_SOF0;

int NextRestartNumber(const DecoderInfo* dec) {
  return dec->markerState != nullptr ? (dec->markerState->nextRestart & 7) : 0;
}

// Step 4 of restart processing for expected number n: repeats until a decision leaves a marker
// unread or accepts one. 1 decided, 0 when a marker scan fails.
int Resynchronise(DecoderInfo* dec, int n) {
  for (;;) {
    const int m = dec->unreadMarker;
    if (m < kFirstValidMarker) {  // not a marker code (or none): look further
      if (!KESPJ_NextRestartMarker(dec)) return 0;
      continue;
    }
    if (m < MARKER_RST0 || m > MARKER_RST7) return 1;  // another marker: left for the decoder to meet again
    const int k = m - MARKER_RST0;
    if (k == ((n + 1) & 7) || k == ((n + 2) & 7)) return 1;  // a little ahead: empty intervals first
    if (k == ((n + 7) & 7) || k == ((n + 6) & 7)) {          // behind: look further
      if (!KESPJ_NextRestartMarker(dec)) return 0;
      continue;
    }
    dec->unreadMarker = 0;  // RST(n), or one far off: take it
    return 1;
  }
}

}  // namespace

int KESPJ_NextRestartMarker(DecoderInfo* dec) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return 0;
  dec->huffState->bitsLeft = 0;
  BitCursor cur;
  KESPJ_LoadCursor(dec, &cur);
  uint32_t consumed = 0;
  auto next = [&](int* byte) -> bool {
    if (KESPJ_ReadByte(dec, &cur, byte) != FILL_OK) return false;
    consumed += 1;
    return true;
  };
  int byte = 0;
  for (;;) {
    if (!next(&byte)) return 0;
    if (byte != 0xFF) continue;
    do {
      if (!next(&byte)) return 0;
    } while (byte == 0xFF);
    if (byte != 0x00) break;  // 0x00 is stuffing: scan on
  }
  dec->unreadMarker = byte;
  dec->streamBuffer->window = cur.next;
  dec->streamBuffer->bytesLeft = cur.bytesLeft;
  if (dec->markerState != nullptr) {
    const uint32_t passed = consumed - 2;  // everything before the marker's two bytes
    dec->markerState->discardedBytes =
        static_cast<int32_t>(static_cast<uint32_t>(dec->markerState->discardedBytes) + passed);
  }
  return 1;
}

int KESPJ_ProcessRestartMarker(DecoderInfo* dec) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return 0;
  HuffDecoderState* state = dec->huffState;
  state->bitsLeft = 0;
  if (dec->unreadMarker == 0 && !KESPJ_NextRestartMarker(dec)) return 0;
  const int n = NextRestartNumber(dec);
  if (dec->unreadMarker == MARKER_RST0 + n) {
    dec->unreadMarker = 0;
  } else if (!Resynchronise(dec, n)) {
    return 0;
  }
  if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>((n + 1) & 7);
  const int components = dec->scanComponentCount < 4 ? dec->scanComponentCount : 4;
  for (int i = 0; i < components; ++i) state->lastDc[i] = 0;
  state->restartsToGo = dec->restartInterval;
  if (dec->unreadMarker == 0) state->insufficientData = 0;
  return 1;
}

int KESPJ_ResyncToRST(DecoderInfo* dec, int expected) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return 0;
  return Resynchronise(dec, expected & 7);
}

int KESPJ_SkipMcuUsingRST(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr) return 0;
  const DecInfo* info = dec->decInfo;
  const int64_t s = info->sampleSize < 1 ? 1 : info->sampleSize;
  const int64_t mcuWidth = dec->mcuPixelWidth;
  const int64_t mcuHeight = dec->mcuPixelHeight;
  const int64_t perRow = dec->mcusPerRow;
  if (info->regionMode == 0 || mcuWidth == 0 || mcuHeight == 0) return 0;
  if (static_cast<int64_t>(dec->mcuRow) * mcuHeight >= s * info->regionY) return 0;
  // MCUs of the scan are counted from its first: a single-component scan of a frame with several has
  // one block per MCU, H of them across and V rows of them in each of the frame's MCUs.
  const ComponentInfo* only = dec->scanComponentCount == 1 && dec->componentCount > 1 ? dec->scanComponents[0] : nullptr;
  const int64_t across = only != nullptr ? only->hSamp : 1;
  const int64_t down = only != nullptr ? only->vSamp : 1;
  const int64_t first =
      (s * info->regionY / mcuHeight) * down * perRow + (info->regionX * s / mcuWidth) * across;
  const int64_t current = (static_cast<int64_t>(dec->mcuRow) * down + dec->mcuSubRow) * perRow + dec->mcuColumn;
  if (first < current) return 0;
  if (dec->restartInterval <= 0) return 0;  // no intervals to jump
  if (current % dec->restartInterval != 0) return 2;
  KESPJ_ProcessRestartMarker(dec);
  return 1;
}
