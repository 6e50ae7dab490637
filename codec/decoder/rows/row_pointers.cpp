/*
 * Checks that a row driver can run and rewrites the main controller's row-pointer lists so that
 * context rows are reached without copying samples. The usability check has to come first, because
 * the two pointer functions follow the controller, components and lists unchecked. Neighbouring
 * rows become second names for rows already held.
 */
#include "codec/decoder/rows/row_pointers.h"

#include "codec/decoder/rows/row_driver.h"

namespace decoder_rows {

namespace {
constexpr int32_t M = KESPJ_ROW_GROUPS_PER_IMCU;
}  // namespace

bool BuffersUsable(const DecoderInfo* dec) {
  if (dec == nullptr || dec->mainController == nullptr || dec->upsampler == nullptr || dec->components == nullptr ||
      dec->componentCount < 1 || dec->componentCount > KESPJ_MAX_COMPONENTS) {
    return false;
  }
  const MainController* mc = dec->mainController;
  for (int c = 0; c < dec->componentCount; ++c) {
    if (mc->rowPointerSets[0] == nullptr || mc->rowPointerSets[1] == nullptr || mc->rowPointerSets[0][c] == nullptr ||
        mc->rowPointerSets[1][c] == nullptr || dec->components[c].vSamp < 1) {
      return false;
    }
  }
  return true;
}

bool CheckHookPasses(DecoderInfo* dec) {
  if (dec->checkFn == nullptr) return true;
  return dec->checkFn(dec->decInfo, static_cast<unsigned>(dec->rowsWritten)) != 0;
}

void SetBottomPointers(DecoderInfo* dec) {
  MainController* mc = dec->mainController;
  for (int c = 0; c < dec->componentCount; ++c) {
    const int32_t v = dec->components[c].vSamp;
    const int32_t iMcuHeight = M * v;
    int32_t rowsLeft = dec->components[c].downHeight % iMcuHeight;
    // A remainder of 0 means a full last iMCU row, not an empty one.
    if (rowsLeft == 0) rowsLeft = iMcuHeight;
    // Component 0 sets the count, rounded up: 5 rows left at v = 2 give (5 - 1) / 2 + 1 = 3
    // groups.
    if (c == 0) mc->rowGroupsAvail = (rowsLeft - 1) / v + 1;
    uint8_t** rows = mc->rowPointerSets[mc->bufferIndex & 1][c];
    for (int32_t i = 0; i < 2 * v; ++i) rows[rowsLeft + i] = rows[rowsLeft - 1];
  }
}

void SetWraparoundPointers(DecoderInfo* dec) {
  MainController* mc = dec->mainController;
  for (int c = 0; c < dec->componentCount; ++c) {
    const int32_t v = dec->components[c].vSamp;
    for (int s = 0; s < 2; ++s) {
      uint8_t** rows = mc->rowPointerSets[s][c];
      // Indexes run from -v to v * (M + 3) - 1, so each list needs v entries before its start.
      for (int32_t i = 0; i < v; ++i) {
        rows[i - v] = rows[v * (M + 1) + i];
        rows[v * (M + 2) + i] = rows[i];
      }
    }
  }
}

}  // namespace decoder_rows
