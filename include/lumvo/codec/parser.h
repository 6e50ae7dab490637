/* Format sniffing and light parsers of the decoder.
 *
 * Before anything is decoded the codec recognises what an input holds (JPEG, BMP, PNG, GIF, WBMP by
 * their first bytes), measures it, and for JPEG reads the few header facts every later step needs
 * (size, progressive flag, restart interval, sampling maxima, component count, the places of the ICC
 * profile chunks) without building any decoder state. Only JPEG is decoded; the other formats are
 * recognised and measured. The handle functions that fill a handle's DecInfo and parse it once are
 * declared here as well. */
#ifndef LUMVO_CODEC_PARSER_H
#define LUMVO_CODEC_PARSER_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo_export.h"

/* `ImageType`: the sniffed format (DecInfo.imageType). */
typedef int32_t ImageType;
enum {
  IMAGE_TYPE_NONE = 0,
  IMAGE_TYPE_JPEG = 1,
  IMAGE_TYPE_BMP = 2,
  IMAGE_TYPE_PNG = 3,
  IMAGE_TYPE_GIF = 4,          /* one image */
  IMAGE_TYPE_WBMP = 5,
  IMAGE_TYPE_ANIMATED_GIF = 6  /* more than one image */
};

/* Most ICC chunks an HInfo records. */
#define HINFO_MAX_ICC_CHUNKS 64

/* Entries of the result block of the JPEG header scan and of the end-of-image scan. */
#define KESPJ_PARSE_RESULT_ENTRIES 154

/* Header facts of one input; provided and owned by the caller, zeroed by the parse entries first.
 * 576 bytes of int32 fields without gaps. */
typedef struct HInfo {
  int32_t width, height;
  int32_t streamSize;      /* the input's size */
  int32_t frameCount;      /* GIF image count; 1 for the other formats */
  int32_t progressive;     /* JPEG: 1 for a progressive frame; PNG: the interlace method byte */
  int32_t restartInterval; /* JPEG DRI value */
  int32_t maxHSample, maxVSample;
  int32_t componentCount;
  int32_t reserved[4];     /* the JPEG readers set the first to 0 */
  int32_t startOffset;     /* input offset at which the JPEG header scan starts */
  int32_t iccPresent;
  int32_t iccChunkCount;   /* at most 64 */
  int32_t iccChunkSize[HINFO_MAX_ICC_CHUNKS];   /* ICC data bytes of each chunk */
  int32_t iccChunkOffset[HINFO_MAX_ICC_CHUNKS]; /* place of each chunk's ICC data from startOffset */
} HInfo;

LUMVO_EXTERN_C_BEGIN

/* ---- Public parse entries (each sets the decoder's error value to 0 first) ---- */

/* Sniffs and measures the input; the ImageType when the size is 1..30000 in both directions and at
 * most 225,000,000 pixels, else 0. Fills the HInfo and the DecInfo's size and JPEG layout fields. */
LUMVO_API int LUMVOKESP_Parser(DecInfo* dec, HInfo* info);
/* The JPEG header scan of the parallel decoders: 1, or 0 (error 1 null DecInfo, 5 unreadable header). */
LUMVO_API int LUMVOKESP_JpgParser(DecInfo* dec, HInfo* info);
/* The ImageType by the first bytes (also stored in imageType), or 0; never IMAGE_TYPE_ANIMATED_GIF. */
LUMVO_API int LUMVOKESP_GetImageType(DecInfo* dec);
/* Walks a GIF: 4 (one image) or 6 (several), also stored in imageType, or 0. `info` may be null.
 * animationDuration gets the sum of the frame delays, each at least `minDelayMs`. */
LUMVO_API int LUMVOKESP_SimpleParserGIF(DecInfo* dec, HInfo* info, int minDelayMs);
/* 1 with the size and layout fields 0, frameCount 1 and streamSize set; 0 on failure. */
LUMVO_API int LUMVOKESP_ThumbnailParser(DecInfo* dec, HInfo* info);
/* Both outputs are set to 0 and 0 is returned: no offset is searched. */
LUMVO_API int LUMVOKESP_GetJpegOffset(DecInfo* dec, int32_t* offset, int32_t* length);
/* The first recorded ICC chunk of a parsed JPEG as a new block (free it with LUMVOKESP_OsFree) when the
 * profile needs no colour transform (checkColorXform 0), else null; leaves the decoder's error value alone. */
LUMVO_API uint8_t* LUMVOKESP_GetICCProfile(DecInfo* dec, HInfo* info);

/* ---- Internal routines, exported under their own names ----
 * The stream buffer is a StreamBuffer over the input whose window is at the start of the input. */

/* The first argument is not read. Needs 8 readable bytes (else error 5 and 0). */
LUMVO_API int KESP_GetImageType(void* unused, StreamBuffer* stream);
/* Sniffs and measures into dec->imageWidth / imageHeight; `info` may be null (then JPEG is not read). */
LUMVO_API int KESP_Parse(DecInfo* dec, StreamBuffer* stream, HInfo* info);
/* A twin of KESP_Parse with a stricter BMP header-size rule and no ICC flag. */
LUMVO_API int KESP_ParseJPEGOffset(DecInfo* dec, StreamBuffer* stream, HInfo* info);
LUMVO_API int __KESP_ParserGIF(DecInfo* dec, StreamBuffer* stream, HInfo* info, int minDelayMs);
LUMVO_API int __KESP_ParserWBMP(DecInfo* dec, StreamBuffer* stream);
/* The JPEG header scan from info->startOffset into the HInfo: 1, or 0 with the HInfo unchanged. */
LUMVO_API int KESPJ_GetHInfo(InputIO* io, HInfo* info);
/* Reads a JPEG header up to SOS into `result` (KESPJ_PARSE_RESULT_ENTRIES int32: [0] width, [1] height,
 * [2] progressive, [3] restart interval, [4] max H, [5] max V, [6] components, [24] ICC present,
 * [25] ICC chunk count, [26..89] chunk sizes, [90..153] chunk offsets). `mode` must be 8 or 2.
 * STEP_OK (200), STEP_FAIL (201), or 192 / 193 for a SOF0 / SOF1 it could not use (taken as success
 * with what had been stored). */
LUMVO_API int KESPJ_SimpleParser(StreamBuffer* stream, uint8_t mode, int32_t* result);
/* The input offset just past the EOI marker, or 0. */
LUMVO_API int32_t KESPJ_GetEOIOffset(InputIO* io, HInfo* info);
/* The offset just past EOI, or 201 (STEP_FAIL) on failure. */
LUMVO_API int32_t KESPJ_EOIParser(StreamBuffer* stream, uint8_t mode, int32_t* result);
/* Returns 1; fills nothing. */
LUMVO_API int KESPJ_GetThumbInfo(InputIO* io, HInfo* info);

/* ---- Handle functions that fill and parse a handle's DecInfo ---- */

/* Null for a handle outside 1..255 or an empty slot; else stores the output type in the handle and
 * fills its DecInfo (vek_set_decinfo_from_handle). */
LUMVO_API DecInfo* LUMVOKESP_SetDecInfoFromHandle(int handle, int outputType);
/* Fills the handle's DecInfo from the handle (input, options, output type) and parses it once
 * (callback inputs are not parsed). */
LUMVO_API DecInfo* vek_set_decinfo_from_handle(DecHandle* handle, int outputType);
/* The handle's DecInfo with the handle's output type, parsed once unless its input is handed-over
 * memory; null for a bad handle. */
LUMVO_API DecInfo* LUMVOKESP_GetDecInfoFromHandle(int handle);
LUMVO_API DecInfo* vek_get_decinfo_from_handle(DecHandle* handle);

LUMVO_EXTERN_C_END

#endif
