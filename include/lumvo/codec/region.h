/* Region decoding: the entropy pre-scan that leaves a region map on a DecInfo, window decodes on child
 * records (one thread, a split between two threads, a greedy job list), and the two-thread and
 * restart-strip whole-image decodes.
 *
 * Pairs travel packed: (x, y) and (width, height) each in one 64-bit value, the first member in the low
 * 32 bits (LUMVOKESP_PackPair). Results are 1 / 0 with the reason in the decoder's error value.
 *
 * Window decodes (LUMVOKESP_DecodeRegion, LUMVOKESP_PDecodeRegion, LUMVOKESP_PDecodeRegionBase,
 * LUMVOKESP_P2DecodeRegion, LUMVOKESP_CreateRegionDecoderInstance with LUMVOKESP_DecodeRegionBase) take
 * the window (x, y, w, h) and the decode size width x height in image pixels, the pixels of the decode at
 * sample size 1 (width x height is normally the image's size; the window must lie inside the image), and
 * a sample size s (0 and 1: none). They decode the part of the output at sample size s, the
 * r(width / s) x r(height / s) pixels (r(v): v + 0.5 truncated, at least 1) that LUMVOKESP_DecodeJPEG
 * gives a record with sampleSize s for that request, that covers the window:
 *
 *   output columns  x / s  up to (not including)  min(ceil((x + w) / s), r(width / s)),
 *   output rows     y / s  up to (not including)  min(ceil((y + h) / s), r(height / s)),
 *
 * integer division. The buffer holds exactly those pixels, laid out as a whole decode of that size lays
 * out its output type (packed rows; or the Y plane and then the chroma planes of the window, chroma
 * cells of 2 pixels starting at the window's first column and row, a cell taking the chroma of its first
 * pixel), and receives the same pixels the whole decode at sample size s gives there. A window of which
 * nothing is left at the sample size fails with the size error. */
#ifndef LUMVO_CODEC_REGION_H
#define LUMVO_CODEC_REGION_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo_export.h"

/* One strip of a job list (regionJobs of a DecInfo): the strip of the window in image pixels, where its
 * rows start in the caller's buffer, and whether a thread took it. */
typedef struct DecodeJob {
  int32_t x, y, width, height;
  void* output;
  uint8_t taken;
  struct MidPointRecord* midPoint; /* pool decode: the reader state the job resumes from (null for job 0) */
  int32_t firstMcu;                /* pool decode: first MCU column of a restart-interval job */
} DecodeJob;

/* The argument of a strip thread: the record, its output, then x, y, width, height, sample size, x, y,
 * output width, output height, index. */
typedef struct StripTaskArg {
  DecInfo* decInfo;
  void* output;
  int32_t x, y, width, height, sampleSize;
  int32_t x2, y2, outWidth, outHeight, index;
} StripTaskArg;

/* `HandOverStatus` of KESPJ_LookUpOtherThread. */
enum {
  HANDOVER_PUBLISHED = 301,
  HANDOVER_NONE = 302,
  HANDOVER_NOT_YET = 303,
  HANDOVER_LOADED = 304,
  HANDOVER_PASSED = 305
};

/* `IterStatus` of the line iterator. */
enum {
  ITER_FAIL = 0,    /* failure; the iteration has been released */
  ITER_DONE = 1,    /* all rows done (or preparation finished) */
  ITER_NONE = 3,    /* nothing to end */
  ITER_AGAIN = 4,   /* call again */
  ITER_ABORTED = 6  /* the record's abortFlag stopped it; released */
};

#ifdef __cplusplus
/* (first, second) packed as the region calls take them. */
inline uint64_t LUMVOKESP_PackPair(int32_t first, int32_t second) {
  return static_cast<uint64_t>(static_cast<uint32_t>(first)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(second)) << 32);
}
#endif

LUMVO_EXTERN_C_BEGIN

/* Makes the region map of a record that has option 0x10000 and no map yet; 1 made, 0 otherwise. */
LUMVO_API int LUMVOKESP_ScanHuffmanInfo(DecInfo* dec);
/* Pre-scan loop as a thread body: the argument record holds the DecoderInfo first and the DecInfo
 * third; returns null. */
LUMVO_API void* scan_jpeg_mid_point(void* argument);
/* Scan loop of one worker of the scaled multi-thread decode, without merging: the argument is the
 * worker's task record (its copy of the decoder first); returns null. */
LUMVO_API void* scan_jpeg(void* argument);
/* Alternate-rows two-thread decode body: the argument record names the thread's decoder, the shared
 * record and the row owners (see the decoder's DualDecodeArg); returns null. */
LUMVO_API void* dualdecode_jpeg(void* argument);
/* Frees every per-scan table of a progressive region map and clears the entries. */
LUMVO_API void _deleteEntropyStateForProg(struct DecoderInfo* dec);
/* Empties a DecoderInfo made for a window decode over a kept decoder (what it made itself is freed,
 * what it shares with the kept decoder only forgotten); the record itself is not freed. */
LUMVO_API void KESPJ_RegionDeleteDecoderInfo(struct DecoderInfo* dec);

/* A child record over the parent's source for the window (image pixels at sampleSize, cut at the edge of
 * the parent image's output at that size), carrying the parent's region map; null for a null parent,
 * a window of which nothing is left, or when no child can be made (a parent reading a caller's FILE
 * stream). Destroy it with LUMVOKESP_DestroyDecInfo after LUMVOKESP_DecodeRegionBase (which lets go of its
 * keptDecoder). */
LUMVO_API DecInfo* LUMVOKESP_CreateRegionDecoderInstance(DecInfo* parent, uint64_t xy, uint64_t size,
                                                         int sampleSize);
/* Decodes the child's window into `output` (width x height the decode size in image pixels, as above) and
 * lets go of the child's keptDecoder: the parent's map stays the parent's, a map the child made for this
 * decode (its parent had none yet) is freed. */
LUMVO_API int LUMVOKESP_DecodeRegionBase(DecInfo* child, void* output, int width, int height);
/* Window decodes of a parent: on the calling thread, split between the caller and one thread, or as a
 * job list taken by two threads (windows of 64 output rows or more; the planar and semi-planar types in
 * one piece, grey and YUYV refused by these two). */
LUMVO_API int LUMVOKESP_DecodeRegion(DecInfo* parent, void* output, int width, int height, uint64_t xy,
                                     uint64_t size, int sampleSize);
LUMVO_API int LUMVOKESP_PDecodeRegion(DecInfo* parent, void* output, int width, int height, uint64_t xy,
                                      uint64_t size, int sampleSize);
LUMVO_API int LUMVOKESP_PDecodeRegionBase(DecInfo* rec, void* output, int width, int height, uint64_t xy,
                                          uint64_t size, int sampleSize);
LUMVO_API int LUMVOKESP_P2DecodeRegion(DecInfo* rec, void* output, int width, int height, uint64_t xy,
                                       uint64_t size, int sampleSize);

/* Whole-image decodes on threads into `output` (decW x decH at 1 / sampleSize): the upper 60 per cent on
 * the calling thread and the rest on one more thread, or strips of about a quarter of the height on
 * restart boundaries, one thread each. Each part is a child decode of a window; 1 when every part
 * decoded. */
LUMVO_API int LUMVOKESP_PDecodeJPEG_No_RST(DecInfo* dec, void* output, int decW, int decH, int sampleSize);
LUMVO_API int LUMVOKESP_PDecodeJPEG_RST(DecInfo* dec, void* output, int decW, int decH, int sampleSize);

/* Line iterator: LUMVOKESP_InitJPEGIter (or LUMVOKESP_PrepareJPEGIter until it stops returning
 * ITER_AGAIN) once, then LUMVOKESP_DecodeJPEGIter (or a band call) until ITER_DONE, ITER_FAIL or
 * ITER_ABORTED; each LUMVOKESP_DecodeJPEGIter call writes at least `budget` (even) rows into `output`
 * (width x height) from its start when flags bit 0 is set (and on the first call), else after the rows of
 * the previous call. Flags bit 1 on the first call records positions: the finished iteration leaves a
 * region map. LUMVOKESP_AbortJPEGIter ends an iteration (and discards a map it left, and the mid-point
 * copies).
 *
 * Option bits 0-1 equal to 2 at LUMVOKESP_InitJPEGIter decode the embedded JPEG thumbnail (Exif, JFXX or
 * Photoshop resource) at its recorded size (divided by a nonzero sampleSize) instead of the main image;
 * a file without a usable thumbnail (none, not JPEG, outside the input, or of no recorded size) decodes
 * the main image. LUMVOKESP_PrepareJPEGIter always decodes the main image. */
LUMVO_API int LUMVOKESP_InitJPEGIter(DecInfo* dec, void* output, int width, int height);
LUMVO_API int LUMVOKESP_PrepareJPEGIter(DecInfo* dec, int width, int height);
LUMVO_API int LUMVOKESP_DecodeJPEGIter(DecInfo* dec, void* output, int width, int height, int flags,
                                       unsigned budget);
/* Bands of n output rows of width pixels framed by margin rows; flags bit 0 must be set. ITER_AGAIN per
 * band, ITER_DONE with the band that holds the last row.
 * - Packed types (2, 3 or 4 bytes per pixel): n + 2 rows of width pixels; buffer rows 0 to n + 1 hold
 *   image rows k n - 1 to k n + n of band k.
 * - I420, NV21, NV12: an image of width x (n + 4) in the type's layout: luma rows 0 to n + 3 hold image
 *   rows k n - 2 to k n + n + 1, chroma rows 0 to (n + 1) / 2 + 1 chroma rows k n / 2 - 1 on. n must be
 *   even when the source's chroma is vertically subsampled.
 * Margins above the first decoded row repeat it; below the image's last row one packed row, two luma
 * rows and one chroma row repeat the last row of their plane; rows further below are cleared (0, chroma
 * 128). With rotation bits in the record's options each band is turned as lumvo_rotate turns that
 * image (the planar types, RGB565 and the 4-byte types only): the band decodes then read the image
 * unturned. */
LUMVO_API int LUMVOKESP_DecodeJPEGIter4RKM(DecInfo* dec, void* band, int width, int height, int flags,
                                           unsigned n);
/* Mid-points: a whole decode of the record with midPointCount set (1 to 4; larger counts are taken as 4)
 * saves that many reader states; LUMVOKESP_PrepareJPEGIter then makes a copy of the iteration per state
 * (for interleaved sequential frames decoded at a DCT scale, over a path or memory input: a path is
 * opened again per copy; other inputs get no copies). LUMVOKESP_DecodeJPEGMidpIter4RKM is the band
 * decode of consumer k: k 0 or 1 (or no copies) the iteration itself from the image's top, k >= 2 copy
 * k - 1, whose bands start at output row LUMVOKESP_GetJPEGMidPoint(dec, s, k - 1) (also left in
 * midPointStartRow; s the sample size of the decode, left in sampleSize) and run to the image's end.
 * Copies decode on their own inputs and may be driven from separate threads. A k with no copy fails
 * (ITER_FAIL) without ending the others. LUMVOKESP_GetJPEGMidPoint gives 0 for a k (0 counts as 1)
 * without a saved state or copy. */
LUMVO_API int LUMVOKESP_DecodeJPEGMidpIter4RKM(DecInfo* dec, void* band, int width, int height, int flags,
                                               unsigned k, unsigned n);
LUMVO_API unsigned LUMVOKESP_GetCurOutputRow(DecInfo* dec);
LUMVO_API int LUMVOKESP_GetJPEGMidPoint(DecInfo* dec, int sampleSize, int k);
LUMVO_API int LUMVOKESP_AbortJPEGIter(DecInfo* dec);

LUMVO_EXTERN_C_END

#endif
