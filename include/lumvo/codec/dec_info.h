/* The decoder record, its options, modes and handles, and the header parser. */
#ifndef LUMVO_CODEC_DEC_INFO_H
#define LUMVO_CODEC_DEC_INFO_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include "lumvo/codec/os.h"
#include "lumvo_export.h"

struct DecInfo;
struct DecoderInfo;
struct MidPointRecord;
struct DecodeJob;
struct JEInfo;
struct lm_threadpool;

/* Option bits of DecInfo.decOptions. */
enum {
  DEC_OPT_ROTATE_MASK = 0xC,      /* output rotation, clockwise: */
  DEC_OPT_ROTATE_90 = 0x4,
  DEC_OPT_ROTATE_180 = 0x8,
  DEC_OPT_ROTATE_270 = 0xC,
  DEC_OPT_FIT_MASK = 0x700,       /* fit and placement: */
  DEC_OPT_FIT_BUFFER_IS_OUTPUT = 0x100, /* the buffer is the size of the output */
  DEC_OPT_FIT_AT_ORIGIN = 0x200,  /* placed at the buffer's origin (other values centre) */
  DEC_OPT_FIT_COVER = 0x300,      /* cover the box keeping the aspect ratio, crop the excess centred */
  DEC_OPT_FIT_EXACT = 0x700,      /* the requested size unchanged (also enlarging) */
  DEC_OPT_EXIF_ORIENTATION = 0x1000,
  DEC_OPT_CHROMA_RANGE = 0x2000,  /* a second range-limit table pulls chroma towards 128 */
  DEC_OPT_SKIP_TABLES = 0x4000,   /* AC skip tables also for a full-size whole-image decode */
  DEC_OPT_REGION_MAP = 0x10000    /* pre-scan and keep the decoder for later region decodes */
};

/* Decode modes (DecInfo.decMode). */
enum {
  DEC_MODE_ACCURATE = 0,
  DEC_MODE_MAX = 4,      /* LUMVOKESP_SetDecMode clamps to 0..4 */
  DEC_MODE_THUMBNAIL = 6 /* set by the line iterator only */
};

/* Progress record of a caller; it must come from malloc: the DecInfo frees it at destruction. A 0
 * result of the callback aborts the decode. */
typedef struct ProgressCallback {
  void* user;
  int (*callback)(void* user, unsigned percent);
} ProgressCallback;

/* Per-row check hook: 1 go on, 0 abort. */
typedef int (*ProgressCheckFn)(struct DecInfo* dec, unsigned row);

/* The public record of one JPEG decode; created by LUMVOKESP_CreateDecInfo, destroyed by
 * LUMVOKESP_DestroyDecInfo. Owns its InputIO, progress record, ICC data and mid-point records. */
typedef struct DecInfo {
  struct InputIO* inputIO;
  int32_t outputType; /* LmColorType */
  int32_t decOptions;
  int32_t decMode;
  uint32_t imageWidth, imageHeight;
  uint32_t decodeWidth, decodeHeight;
  int32_t imageType;
  ProgressCheckFn checkFn;
  ProgressCallback* progress;
  void* workPointer;
  void* iterState;
  struct DecoderInfo* keptDecoder;
  int32_t animationDuration;
  void* extraBuffer0;
  void* extraBuffer1;
  int32_t sampleSize;
  int32_t* regionMapFlag;
  int32_t regionMode;
  int32_t regionX, regionY, regionWidth, regionHeight;
  int32_t subDecoder;
  int32_t skipByRestart;
  int32_t startMcu;
  int32_t abortFlag;
  struct DecInfo* children[32];
  struct DecInfo* parent;
  int32_t childCount, childSlot;
  struct MidPointRecord* midPoints[4];
  int32_t midPointStartRow;
  int32_t midPointMode, midPointCount, midPointIndex;
  void* parallelOutput;
  void* parallelScratch;
  int32_t parallelJobCount, parallelJobTotal, parallelNextJob, parallelLastJob;
  struct DecodeJob* parallelJobs;
  struct MidPointRecord* currentMidPoint;
  int32_t partialMode;
  int32_t threadRole;
  struct DecInfo* handOver;
  int32_t handOverDone;
  pthread_mutex_t handOverMutex; /* all-zero bytes are its initial state */
  int32_t handOverRow;
  int64_t handOverPosition;
  int32_t handOverBytesLeft;
  uint8_t handOverOutOfData;
  uint64_t handOverBitBuffer;
  int32_t handOverBitsLeft;
  int32_t handOverDc[4];
  int32_t handOverRestarts;
  int32_t handOverMarker;
  uint16_t handOverNextRestart;
  struct DecodeJob* regionJobs;
  int32_t regionJobCount, regionJobsDone, regionNextJob;
  int32_t jpegStart;
  int32_t progressive;
  int32_t restartInterval;
  int32_t maxVSample, maxHSample;
  int32_t componentCount;
  struct lm_threadpool* workerPool;
  struct lm_threadpool* multiscanPool;
  int32_t parallelResult;
  int32_t parallelOk;
  int32_t multiscan;
  int32_t parallelWidth, parallelHeight;
  int32_t scanWorkerCount;
  int32_t nonInterleaved;
  uint32_t multiscanInterval;
  int32_t iccPresent;
  uint8_t* iccData; /* owned */
  int32_t iccLength;
  struct JEInfo* cropEncoder;
  double quality;
  int32_t keepIcc;
  int32_t lookAheadBits;
  int32_t lookAheadMask;
  int32_t lookAheadSize;
  int32_t lookAheadBytes;
  int32_t fancyUpsampling;
  /* Exif orientation of the last decode with option 0x1000: the rotation bits it added to decOptions and
   * decOptions as that decode left it, so that a repeated decode starts again from the caller's bits. */
  int32_t exifRotation;
  int32_t exifOptions;
  /* Nonzero: a window decode whose output is resampled (not the image at a DCT scale) samples its rows by
   * 16.16 nearest sampling (source row (y x Ry) >> 16, source column (x x Rx) >> 16 of output row y and
   * column x, Ry and Rx the scaled-to-output ratios) instead of the four-point or centre rule. 0 at
   * creation; a caller sets it, child records take it from their parent. */
  int32_t regionResize;
} DecInfo;

struct DecInfoHolder;

/* One entry of the handle table (handles 1 to 255). */
typedef struct DecHandle {
  int32_t kind;   /* InputKind: 0 path, 1 memory, 4 callbacks */
  FILE* file;     /* kind 0: opened (and closed) by the handle */
  void* source;   /* path or memory */
  int32_t size;
  int32_t handleOutputType;
  int32_t parsedSize[2];
  int32_t parseResult;
  struct DecInfoHolder* holder;
  StreamReadFn readFn;  /* kind 4 */
  StreamSkipFn skipFn;
  StreamRewindFn rewindFn;
} DecHandle;

typedef struct DecInfoHolder {
  int32_t holderOptions;
  DecInfo* decInfo;
} DecInfoHolder;

LUMVO_EXTERN_C_BEGIN

/* Record life cycle. Results 1 / 0 or a record (null on failure); the reason is left in the
 * decoder's error value. */
LUMVO_API DecInfo* LUMVOKESP_CreateDecInfo(int kind, void* source, uint32_t size, int outputType, int options);
LUMVO_API DecInfo* LUMVOKESP_CreateDecInfoWithStream(void* user, int32_t size, StreamReadFn readFn,
                                                     StreamSkipFn skipFn, StreamRewindFn rewindFn,
                                                     int outputType, int options);
LUMVO_API int LUMVOKESP_DestroyDecInfo(DecInfo* dec);
/* Deletes and frees the DecoderInfo the record keeps between calls (keptDecoder); 1, 0 for null. Call it
 * before LUMVOKESP_DestroyDecInfo, which does not free that decoder. */
LUMVO_API int LUMVOKESP_DestroyJpegInfo(DecInfo* dec);
LUMVO_API int LUMVOKESP_DestroyInputBuffer(DecInfo* dec);
LUMVO_API int LUMVOKESP_SetDecOption(DecInfo* dec, int options);
LUMVO_API int LUMVOKESP_SetDecMode(DecInfo* dec, int mode);

/* Check hooks. */
LUMVO_API int LUMVOKESP_CheckFn(DecInfo* dec, unsigned row);
LUMVO_API int LUMVOKESP_ZoomCheckFn(void);

/* Handles 1 to 255 (0 is no handle). */
LUMVO_API int LUMVOKESP_OpenDecHandle(void* source, int size, int kind);
LUMVO_API int LUMVOKESP_CloseDecHandle(int handle);
LUMVO_API int vek_dec_handle_open(void* source, int size, int kind);
LUMVO_API DecInfoHolder* vek_create_dec_info(void);
LUMVO_API void vek_destroy_dec_info(DecInfoHolder* holder);
LUMVO_API int vek_dec_handle_create(void);
LUMVO_API DecHandle* vek_dec_handle_get_struct(int handle);
LUMVO_API int vek_dec_handle_destory(int handle);
LUMVO_API int __vek_dec_handle_contorl(int handle, int* handleOut, DecHandle** structOut, int op);
LUMVO_API int vek_dec_handle_close(int handle);
LUMVO_API void __vek_codec_ctrl_set_dec_info(DecHandle* handle, int outputType, int options);

/* ---- Whole-image decode ----
 * Decodes the parsed image of the record into `buffer`, a width x height image of the record's
 * outputType (LmColorType), on the calling thread. With option 0x1000 the Exif orientation is added to the
 * caller's rotation bits (modulo a full turn) and decOptions shows the sum afterwards. 1 decoded, 0
 * failed; every failure leaves its reason in the decoder's error value (1 a missing record, buffer or
 * input, 12 an empty size, 4 no memory, 2 anything else).
 *
 * The buffer is the packed buffer of width x height pixels of the type (rows without gaps, chroma planes
 * after the luma plane); no byte outside it is written or read. The picture is fitted and placed inside
 * it by the fit bits of decOptions; a buffer the placement cannot serve fails (2) instead. The planar
 * 4:2:2 and 4:4:0 types and YUYV are not turned by a quarter: their picture is laid out as decoded, which
 * for odd sides may not fit a buffer of the turned size.
 *
 * Broken files fail (2): tables a scan uses but the file never defines, a frame beyond the parse limits
 * (sides 1 to 30000, at most 225,000,000 pixels), scan or frame headers naming what does not exist, a
 * scan whose entropy-coded data stops early. Tolerated are, as camera files need: data that stops (at a
 * marker or at the end of the input) within the picture's last 15 rows, the rows it does not hold
 * decoded flat; sequential scans whose spectral and approximation values differ from 0, 63, 0, 0, taken
 * as those; damaged restart intervals, decoded flat up to the next restart marker, in the last rows. */
LUMVO_API int LUMVOKESP_DecodeJPEG(DecInfo* dec, void* buffer, uint32_t width, uint32_t height);
/* Entry pair of a Skia-based client: the header read and the size at 1/sampleSize (decodeWidth x
 * decodeHeight; the record keeps the decoder), then the decode into `buffer`, a buffer of that size
 * (the sample size given to the second call is not read again). 1, 0 on failure, 6 when aborted. The
 * failures tolerated are those of LUMVOKESP_DecodeJPEG, and further entropy-coded data that stops in the
 * second half of the rows. */
LUMVO_API int LUMVOKESP_SkiaInitializeJPEG(DecInfo* dec, int sampleSize);
LUMVO_API int LUMVOKESP_SkiaDecodeJPEG(DecInfo* dec, void* buffer, int sampleSize);

/* Quality estimate (1 to 100 scale of the IJG rule) of a quantisation table of 64 values in natural
 * order, against the luminance table of T.81 Annex K. */
LUMVO_API double LmGetQuality(const uint16_t* table);

LUMVO_EXTERN_C_END

#endif
