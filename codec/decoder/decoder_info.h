// The JPEG decoder's working record (`DecoderInfo`) and the records it holds.
//
// One DecoderInfo per decode, per strip of a parallel decode and per child decoder. It is allocated
// zeroed by the set-up, filled by the marker parser (frame, tables, scan), completed by the output
// geometry, the scan set-up and the upsampler selection, and emptied by KESPJ_DeleteDecoderInfo; the
// record itself is freed by whoever allocated it (KESPJ_PreInitialize allocates it with
// LUMVOKESP_OsMalloc; free it with LUMVOKESP_OsFree). Every block the record points to and owns is a
// KESP_FakeMalloc block (freed with KESP_FakeFree), except the DecInfo's currentMidPoint, the second
// decoder's DecInfo and StreamBuffer, which follow their own owners. Parallel decodes copy it whole, so
// it stays a trivially copyable C struct: no constructors, no owning members.
#ifndef ORVANE_CODEC_DECODER_DECODER_INFO_H
#define ORVANE_CODEC_DECODER_DECODER_INFO_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "codec/decoder/kernels.h"

struct DecInfo;
struct InputIO;
struct StreamBuffer;
struct DerivedHuffTable;      // entropy decoder's table (codec/decoder/entropy)
struct McuPositionRecord;     // saved reader state of the region map
struct DualMcuRecord;         // per-MCU hand-over record of the scaled multi-thread decode
struct ScanTaskArg;           // argument of one scan worker of the scaled multi-thread decode

// `JpegColorSpace` values (DecoderInfo::colorSpace).
enum JpegColorSpace : uint8_t {
  JPEG_CS_NONE = 0,  // not decided (a four-component frame without Adobe segment)
  JPEG_CS_GRAY = 1,
  JPEG_CS_RGB = 2,
  JPEG_CS_YCBCR = 3,
  JPEG_CS_CMYK = 4,
  JPEG_CS_YCCK = 5,
};

// MarkerState::frameKind values.
enum FrameKind : uint8_t {
  FRAME_NONE = 0,
  FRAME_SEQUENTIAL = 1,   // SOF0, SOF1
  FRAME_PROGRESSIVE = 2,  // SOF2
};

// `YcbcrSampling` codes (DecoderInfo::ycbcrSampling before the fused writer is chosen).
enum YcbcrSampling : int32_t {
  YCC_SAMPLING_NONE = 0,
  YCC_SAMPLING_420 = 1,
  YCC_SAMPLING_H2V1 = 2,
  YCC_SAMPLING_H1V2 = 3,
  YCC_SAMPLING_444 = 4,
};

enum : int32_t {
  // A quantisation table block: 64 natural-order values, then 64 correction factors (8192: none) that
  // HuffDecoderState::blockCorrection points at.
  KESPJ_QUANT_TABLE_BYTES = 256,
  KESPJ_QUANT_NEUTRAL_CORRECTION = 8192,
  KESPJ_MAX_COMPONENTS = 4,
  KESPJ_MAX_BLOCKS_IN_MCU = 10,
  KESPJ_MAX_SCANS = 30,
  KESPJ_MAX_TABLES = 120,   // raw tables and derived tables per DecoderInfo
  KESPJ_IDCT_SLOTS = 29,
  KESPJ_MAX_SIDE = 30000,   // largest accepted frame width and height
};

// Zigzag index -> natural (row-major) index, then 16 entries of 63 so that a run past 63 in a corrupt
// stream still lands inside the block.
extern const uint8_t KESPJ_NATURAL_ORDER[80];

// A Huffman table as DHT carries it: counts[0] unused, counts[1..16] codes per length (BITS), then the
// symbols in code order (HUFFVAL). Aligned block, recorded in DecoderInfo::rawTables.
struct RawHuffTable {
  uint8_t counts[17];
  uint8_t symbols[256];
};
static_assert(sizeof(RawHuffTable) == 273, "RawHuffTable is 17 + 256 bytes");
static_assert(offsetof(RawHuffTable, symbols) == 17, "symbols follow the counts");

// State of the marker parser (aligned, zeroed; DecoderInfo::markerState).
struct MarkerState {
  int32_t discardedBytes;  // bytes passed over while the entropy reader looks for a restart marker
  uint8_t nextRestart;     // number 0..7 of the next expected RSTn
  uint8_t frameKind;       // FrameKind
  uint8_t sosSeen;
  uint8_t dhtSeen;
  uint8_t dqtSeen;
  uint8_t jfifSeen;        // any APP0
  uint8_t adobeSeen;       // Adobe APP14
  uint8_t adobeTransform;  // transform byte of the Adobe segment; 1 before any
  uint8_t componentIds[4];
};
static_assert(sizeof(MarkerState) == 16, "MarkerState layout");
static_assert(offsetof(MarkerState, nextRestart) == 4, "MarkerState layout");
static_assert(offsetof(MarkerState, frameKind) == 5, "MarkerState layout");
static_assert(offsetof(MarkerState, adobeTransform) == 11, "MarkerState layout");
static_assert(offsetof(MarkerState, componentIds) == 12, "MarkerState layout");

// One frame component (DecoderInfo::components is an aligned array of componentCount records).
struct ComponentInfo {
  uint8_t componentId;     // Ci
  uint8_t componentIndex;  // position in the frame, 0..3
  uint8_t hSamp, vSamp;    // H, V (1..4)
  uint8_t quantIndex;      // Tq (0..3)
  uint8_t dcTable, acTable;  // Td, Ta of the latest SOS naming the component
  int32_t blockSize[2];    // samples per block across and down at the chosen scale
  uint16_t downWidth, downHeight;  // ceil(X * H / maxH), ceil(Y * V / maxV)
  uint16_t scaledWidth;            // width after DCT scaling (or of the region window)
  int32_t widthInBlocks, heightInBlocks;
  int32_t mcuWidth, mcuHeight, mcuBlocks;  // blocks per MCU across, down, in all
  int32_t mcuSampleWidth;                  // samples across one MCU of this component
  int32_t lastColWidth, lastRowHeight;     // blocks in the last MCU column / row
  int32_t upsampleRows;                    // rows of the upsampling buffer, 0 when used in place
  uint16_t* quantTable;                    // natural-order quantisation table Tq
  void* multiplierTable;                   // IdctMultiplierTable (room for 64 int32)
  int32_t regionSkip;                      // leading samples dropped in a region decode
};

// Live Huffman decoder state of a scan (aligned, zeroed; made on the first scan and reused).
struct HuffDecoderState {
  uint8_t insufficientData;  // the entropy data ran out (zero bits were supplied)
  uint64_t bitBuffer;        // valid bits are the low bitsLeft bits
  int32_t bitsLeft;
  int32_t lastDc[4];         // DC predictors per component
  int32_t restartsToGo;
  DerivedHuffTable* dcTables[4];  // per DC table number
  DerivedHuffTable* acTables[4];  // per AC table number
  uint16_t* skipTables[4];        // AcSkipTable (2^D uint16 entries) per AC table number; owned here
  DerivedHuffTable* blockDc[KESPJ_MAX_BLOCKS_IN_MCU];
  DerivedHuffTable* blockAc[KESPJ_MAX_BLOCKS_IN_MCU];
  uint16_t* blockSkip[KESPJ_MAX_BLOCKS_IN_MCU];
  void* blockMultiplier[KESPJ_MAX_BLOCKS_IN_MCU];        // IdctMultiplierTable of each block
  const uint8_t* blockCorrection[KESPJ_MAX_BLOCKS_IN_MCU];  // quantisation table of each block + 128 bytes
};

// iMCU-row state of a scan (aligned, made on the first scan).
struct CoefController {
  int32_t mcuColumn;          // 0 at each iMCU row
  int32_t mcuRowOffset;       // 1 at creation
  int32_t mcuRowsPerIMcuRow;
  int16_t* blocks[KESPJ_MAX_BLOCKS_IN_MCU];  // consecutive blocks of 64 coefficients in one buffer
  IMcuRowFn decodeRow;
  PartialRowFn partialRow;    // the partial (window or strip) member of the reduced scales
};

// The converter slots (aligned, zeroed).
struct ColorConverter {
  ColorConvertFn convert;  // slot 0
  FusedWriteFn fusedWrite; // slot 1, or null
};

// Upsampler state (aligned, zeroed; one per DecoderInfo).
struct Upsampler {
  uint8_t hExpand[4];
  uint8_t vExpand[4];
  int32_t nextRow;            // rows of the current row group already handed on
  int32_t rowsToGo;           // image rows still to produce
  int32_t rowGroupHeight[4];  // input rows per row group of each component
  uint8_t** colorRows[4];     // upsampled row arrays, null for components used in place
  UpsampleFn methods[4];
  // Chroma rows left at half the luma width (replicating 4:2:0 or 4:2:2 upsampling into 4-byte pixels):
  // components 1 and 2 are used in place (the full-size method) and the exact-size converter pairs two
  // pixels with each sample.
  uint8_t halfChroma;
  // 4:2:0 rows handed on one at a time: the second row of a pair converted with the first (the pair's
  // chroma terms computed once), kept until its own call. Valid while aheadLuma is that row's luma row
  // and rowsWritten is aheadWritten (cleared with every new row group).
  uint8_t* aheadRow;
  uint32_t aheadBytes;
  const uint8_t* aheadLuma;
  int32_t aheadWritten;
};

// Row-group state of the row drivers (aligned, zeroed).
struct MainController {
  int32_t rowGroupReady;
  uint8_t bufferIndex;
  uint8_t contextState;  // ContextState (the scaled driver keeps the status of its decode here)
  int32_t rowGroupsAvail;
  int32_t iMcuRowsDone;
  int32_t rowGroupCtr;
  uint8_t*** rowPointerSets[2];
  uint8_t** sampleBlocks[4];
  uint8_t** pointerBlocks[4];
  int32_t sampleFlags[4];
};

// Saved state of one scan of a progressive decode (zeroed; DecoderInfo::scanInfos).
struct ScanInfo {
  int32_t scanNs;
  int32_t scanLastComponent;
  int32_t spectral[4];  // Ss, Se, Ah, Al
  HuffDecoderState huffStateCopy;
  int32_t streamPos;    // input position of the next unread byte
  int32_t eobRun;
  int32_t unreadMarker;
  int32_t nextRestart;
  int32_t restartInterval;
  ComponentInfo componentCopies[4];
  int32_t membership[KESPJ_MAX_BLOCKS_IN_MCU];
  uint8_t blocksInMcu;
  int32_t mcuRows;
  int32_t mcusPerRow;
};

// The caller's side of a decode (filled by the decode entries).
struct DecodeRequest {
  uint32_t imageWidth;   // written by the set-up with the frame size
  uint32_t imageHeight;
  void* outputBuffer;    // the caller's pixels
  uint32_t requestWidth; // the size the caller wants; 0: derive it from the sample size (or the image)
  uint32_t requestHeight;
};

// DecoderInfo::scaleIndex: the DCT-domain scale 1 / 2^index, 3/8 at the eighth with scaleFactor 3. The
// scales from the sixteenth on keep one DC sample per chosen block.
enum ScaleIndex : int32_t {
  KESPJ_SCALE_FULL = 0,
  KESPJ_SCALE_HALF = 1,
  KESPJ_SCALE_QUARTER = 2,
  KESPJ_SCALE_EIGHTH = 3,
  KESPJ_SCALE_SIXTEENTH = 4,
  KESPJ_SCALE_THIRTY_SECOND = 5,
  KESPJ_SCALE_SIXTY_FOURTH = 6,
  KESPJ_SCALE_DC_FIRST = KESPJ_SCALE_SIXTEENTH,
  KESPJ_SCALE_MAX = KESPJ_SCALE_SIXTY_FOURTH,
};

// DecoderInfo::scaleFactor: 1, or 3 for 3/8 at the eighth scale.
enum ScaleFactor : int32_t { KESPJ_SCALE_FACTOR_ONE = 1, KESPJ_SCALE_FACTOR_THREE_EIGHTHS = 3 };

// DecoderInfo::regionReadMode: what the record does with the McuPositionRecords of a region map.
enum RegionReadMode : int32_t {
  REGION_RECORDS_WRITTEN = 0,  // records are written (or there is no map)
  REGION_RECORDS_READ = 1,     // a complete map: records are read back
  REGION_TABLES_SHARED = 2,    // a window record on the kept decoder's tables, which it must not free
};

// DecoderInfo::prescanMode: the DecInfo's region-map option (DEC_OPT_REGION_MAP) at set-up; set while
// the record pre-scans the entropy data for a region map.
enum PrescanMode : int32_t { PRESCAN_NONE = 0, PRESCAN_REGION_MAP = 0x10000 };

// DecoderInfo::dualSync of the record the calling thread decodes in the scaled multi-thread decode.
enum DualSync : uint8_t {
  DUAL_SYNC_COMPARE = 0,  // decoding its own MCUs (comparing with a group's records while searching)
  DUAL_SYNC_TAKE = 1,     // synchronised: the MCUs' DC values are taken from the records
  DUAL_SYNC_ALONE = 2,    // the records of the group are used up: decoding its own MCUs again
};

// DecoderInfo::dualState: of the calling thread's record, whether it searches a group's records; of a
// scan worker's copy, how far its group is.
enum DualState : uint8_t {
  DUAL_STATE_IDLE = 0,    // calling thread: no search / worker: scanning
  DUAL_STATE_SEARCH = 1,  // calling thread: looking for its position among the group's records
  DUAL_STATE_DONE = 3,    // worker: its group is scanned
  DUAL_STATE_STOP = 4,    // worker: asked to stop
};

// MainController::contextState of the full-size row driver.
enum ContextState : uint8_t {
  CTX_PREPARE = 0,    // prepare an iMCU row
  CTX_PROCESS = 1,    // output its row groups
  CTX_POSTPONED = 2,  // the postponed last row group of the previous iMCU row
};

// Sample-skip masks of region rows, indexed by DecoderInfo::alignIndex (0..23), followed by the row
// masks {0, -1, -2, -1} indexed by the rows per fused-writer call.
enum : int32_t { KESPJ_ALIGN_MASKS = 24 };
extern const int32_t McuAlignMask[KESPJ_ALIGN_MASKS + 4];

struct DecoderInfo {
  // ---- frame and scan geometry ----
  uint8_t componentCount;      // Nf
  uint8_t maxHSamp, maxVSamp;
  uint8_t mcuPixelWidth, mcuPixelHeight;  // 8 * maxHSamp, 8 * maxVSamp
  uint8_t colorSpace;          // JpegColorSpace
  uint8_t scanComponentCount;  // Ns of the current scan
  uint8_t blocksInMcu;         // at most 10
  uint16_t imageWidth, imageHeight;  // X, Y of the frame
  uint16_t outputRow;          // output rows produced so far
  int32_t progRowValues, progRowBlocks;  // values per block row, values per plane of the row buffer
  int32_t mcusPerRow, mcuRows;
  int32_t mcuMembership[KESPJ_MAX_BLOCKS_IN_MCU];  // component index (within the scan) of each block
  uint32_t iMcuRows;
  int32_t unreadMarker;        // marker met by the entropy reader, 0 none
  int32_t inputRow, outputIMcuRow;
  int32_t restartInterval;
  int32_t scanRestartIntervals[KESPJ_MAX_SCANS];

  // ---- tables and sub-records ----
  uint8_t* rangeLimit;         // RangeLimitTable zero point (writers, IDCT of component 0)
  uint8_t* rangeLimitChroma;   // components 1..3 (== rangeLimit unless option 0x2000)
  StreamBuffer* streamBuffer;
  MarkerState* markerState;
  uint16_t* quantTables[4];    // natural order, aligned
  RawHuffTable* dcHuffTables[4];
  RawHuffTable* acHuffTables[4];
  ComponentInfo* components;   // componentCount records, aligned
  ComponentInfo* scanComponents[4];  // scan order
  HuffDecoderState* huffState;
  CoefController* coefController;
  MainController* mainController;
  Upsampler* upsampler;
  ColorConverter* colorConverter;
  int32_t ss, se, ah, al;
  uint32_t scanCount;          // scans recorded in a progressive decode (at most 30)
  int16_t* progCoefBuffer;
  int32_t progCoefBufferSize;  // bytes
  int16_t* progCoefPlanes[4];
  ScanInfo* scanInfos[KESPJ_MAX_SCANS];
  int32_t lastScanComponent;   // index of the last component matched by the SOS
  int32_t eobRun;

  // ---- output geometry and writer state ----
  int32_t sourceRow;
  uint32_t outputWidth, outputHeight;
  int32_t oneToOne;
  int32_t scaleIndex;          // ScaleIndex
  int32_t scaleFactor;         // ScaleFactor
  uint32_t* accumRows[2];      // ScaleAccumRows, outputWidth words each
  int32_t accumRowIndex, accumWriteIndex;
  int32_t cropSourceWidth, cropSourceHeight, cropX, cropY, cropWidth, cropHeight;
  uint16_t scaledWidth, scaledHeight;
  int32_t scaleStep;
  uint32_t bufferHeight, bufferWidth;  // caller's buffer in pixels (bufferWidth is the row length)
  int32_t outputType;          // LmColorType
  int32_t rowsWritten;
  int32_t rotation;            // 0, 4, 8, 12
  uint8_t* rowStart;
  uint8_t* planeV;
  uint8_t* planeU;

  // ---- input and links ----
  InputIO* inputIO;
  uint8_t* readBuffer;
  DecInfo* decInfo;
  int (*checkFn)(DecInfo* dec, unsigned row);  // ProgressCheckFn copied from the DecInfo
  void* derivedTables[KESPJ_MAX_TABLES];
  int32_t derivedTableCount;
  RawHuffTable* rawTables[KESPJ_MAX_TABLES];
  int32_t rawTableCount;

  // ---- converter and selection state ----
  int32_t converterBusy;
  int32_t rowLimit;            // outputHeight + 1
  int32_t rowPhase, quarterRow, threeQuarterRow;
  int32_t pixelStep, rowStep;
  int32_t decMode;
  int32_t coarseQuant;
  int32_t ycbcrSampling;       // YcbcrSampling, then rows per fused-writer call
  int32_t blockScaledSize[4];
  int32_t perComponentIdct;    // the inverse DCT is chosen per component by its scaled block size
  int32_t prescanMode;         // PrescanMode
  int32_t regionReadMode;      // RegionReadMode
  int32_t mcuColumn, mcuRow;
  int32_t recordInterval;
  McuPositionRecord** entropyStateTable;
  McuPositionRecord** scanStateTables[KESPJ_MAX_SCANS];
  int32_t stateTableRows[KESPJ_MAX_SCANS];
  int32_t stateTableSlot;
  uint32_t chunkPosition;      // input position at which the chunk last restored into readBuffer ends

  // ---- scaled multi-thread decode (modes/multiscan_decode.cpp) ----
  // The calling thread's record and its scan workers' copies share dualRecords (one array of dualCapacity
  // records per ring slot, owned by the calling thread's decode). Fields that another thread reads (a
  // copy's groupDone, dualResult and dualCount; nextMerge, mergeBusy) change under the DecInfo's
  // handOverMutex; the calling thread's record is decoded by whichever thread holds the merge.
  DualMcuRecord** dualRecords;
  uint8_t dualActive;          // 1 while scan workers run
  uint8_t scanChild;           // 1 in a scan worker's copy
  uint8_t dualSync;            // DualSync
  uint8_t dualState;           // DualState
  int64_t scanLimit;           // worker: input position at which it stops
  int32_t dualCapacity;        // records per array
  int32_t dualCount;           // worker: records written; calling thread: records of the array in use
  int32_t dualCursor;          // calling thread: next record to compare with or to take
  int32_t dualSlot;            // the array (ring slot) in use
  int32_t dualRestartOffset;   // restarts to go of the calling thread minus the record's, at the match
  int32_t groupDone;           // worker: 3 once its group is scanned
  int32_t dualResult;          // worker: status of its group; calling thread: status of its own rows
  int32_t nextMerge;           // next group to merge, plus 1
  int32_t mergeBusy;           // 1 while a thread merges groups into the calling thread's record
  int32_t groupCount;          // groups of the entropy-coded data
  int64_t scanStart;           // input position that group 0's place is counted from
  int32_t nextGroup;           // next group a freed ring slot takes
  DecoderInfo* groupRing[20];  // worker copies, by ring slot
  ScanTaskArg* scanTasks;      // the workers' task arguments, by ring slot
  int32_t multiscanMarker;     // 1 when the decode serves the 1/8 pass of a pool decode
  IdctFn idctMain[KESPJ_IDCT_SLOTS];
  IdctFn idctLastRow[KESPJ_IDCT_SLOTS];
  IdctFn idctLastCol[KESPJ_IDCT_SLOTS];
  uint8_t*** yccRowCells;      // YccRowCells: four pointers, each to a one-pointer cell
  int32_t windowRows;
  int32_t alignIndex;
  uint8_t skipWrite;
  // MCU decoder slots: the first MCU of an MCU row on a region map (read by the one-pass row decoders;
  // no set-up path fills it), the last MCU column, the last MCU row, every other MCU.
  McuDecodeFn mcuDecodeRegion, mcuDecodeLastCol, mcuDecodeLastRow, mcuDecodeMain;
  int32_t partialMode;         // cleared by the output geometry; no road sets it
  int32_t firstScanComponents; // Ns of the first scan, -1 when it held every component
  int32_t mcuSubRow, stateRows, recordsPerRow;
  int32_t skipOutput;
  DecoderInfo* secondDecoder;
  DecInfo* secondDecInfo;
  StreamBuffer* secondStream;
  uint8_t* secondChunk;
  int32_t scanNf;
  // The DecInfo's regionWidth / regionHeight as the set-up filled them for a whole-image decode (0 when
  // it filled none); the teardown puts the DecInfo's fields back to 0 so that the next decode of the
  // same DecInfo, perhaps into another buffer, derives them again.
  int32_t filledRegionWidth, filledRegionHeight;
  // Records per row of each scanStateTables slot (a progressive region map), by slot.
  int32_t stateTableColumns[KESPJ_MAX_SCANS];
  // The caller's buffer, as the placement derived it from the output type and the buffer size the caller
  // gave: the writers write no byte outside [outputBegin, outputEnd), and a row that would leave it sets
  // outputOverrun, which fails the decode.
  uint8_t* outputBegin;
  uint8_t* outputEnd;
  int32_t outputOverrun;
  // 1 + the scaled row (outputRow) at which the entropy-coded data first ran out and zero bits were
  // supplied in its place; 0 while the data lasts.
  int32_t dataEndRow;
};

// The record's teardown (setup/decoder_teardown.cpp): frees every table the record owns and clears its
// pointers; a record on shared tables (regionReadMode 2) only forgets those. The record itself is not
// freed. Null is ignored; calling it again is harmless.
void KESPJ_DeleteDecoderInfo(DecoderInfo* dec);
// KESPJ_DeleteDecoderInfo, then the record itself freed (LUMVOKESP_OsFree); null is ignored.
void KESPJ_ReleaseDecoderInfo(DecoderInfo* dec);

static_assert(std::is_trivially_copyable<DecoderInfo>::value, "parallel decodes copy DecoderInfo whole");
static_assert(std::is_standard_layout<DecoderInfo>::value, "DecoderInfo is a plain C record");
static_assert(std::is_trivially_copyable<ScanInfo>::value, "ScanInfo is copied whole");

#endif
