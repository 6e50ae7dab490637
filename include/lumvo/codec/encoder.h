/* The baseline JPEG encoder core: the raw-image record handed in by callers, where the JPEG goes, the
 * options shared by the strips of one encode, the core entry points, and the pixel and table routines
 * the toolkit exports beside them.
 *
 * Every entry point returns 1 on success and 0 on failure; the reason is left in the RawInfo's `error`
 * and, for the API's argument checks, in debug_KespCodecError, as an EncError. */
#ifndef LUMVO_CODEC_ENCODER_H
#define LUMVO_CODEC_ENCODER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "lumvo/codec/exif.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* The encoder's error codes: the RawInfo's `error` and debug_KespCodecError. */
typedef enum EncError {
  ENC_ERR_NONE = 0,
  ENC_ERR_NEGATIVE_LENGTH = 1, /* RawInfo: a negative buffer length */
  ENC_ERR_ALLOC = 4,           /* RawInfo: an allocation failed, or the encode's allocation table is full */
  ENC_ERR_COMPONENTS = 7,      /* RawInfo: too many components, a sampling factor above 2 or more than 10 blocks
                                  per MCU */
  ENC_ERR_COLOR_TYPE = 7,      /* debug_KespCodecError: a colour type without a known buffer size */
  ENC_ERR_BLEND_TYPE = 9,      /* debug_KespCodecError: a blend type other than 5 or 6 */
  ENC_ERR_REGION = 12,         /* debug_KespCodecError: a width or height of 0 or less, an overlay not inside
                                  the destination */
  ENC_ERR_OPEN = 13,           /* RawInfo: the output file cannot be opened */
  ENC_ERR_SIZE = 14,           /* RawInfo: a width or height outside 1 to 49999 */
  ENC_ERR_ARGUMENT = 15        /* both: a null or inconsistent argument (a null input plane, a colour type above
                                  19, an APP1 payload or ICC segment that its 16-bit length cannot hold; no
                                  memory for the record of LUMVOKESP_CreateRawInfo) */
} EncError;

/* A raw image to encode. The encoder reads the pixels and never frees anything it points to. */
typedef struct RawInfo {
  int32_t width;
  int32_t height;         /* rows to encode: the image height, or the strip's height in strip mode */
  uint8_t* pixels;        /* packed pixels, or the planes back to back; null: use planeY/U/V */
  int32_t isStrip;        /* 1: one strip of a larger image */
  int32_t notFirstStrip;  /* strip mode: no header */
  int32_t notLastStrip;   /* strip mode: no end marker */
  int32_t fullHeight;     /* strip mode: height of the whole image */
  int32_t stripStartRow;  /* strip mode: first image row of this strip */
  int32_t colorType;      /* LmColorType of the input */
  int32_t colorType2;     /* not interpreted by the encoder */
  ExifInfo* exifInfo;     /* Exif data for APP1, or null */
  uint8_t* planeY;
  uint8_t* planeU;        /* U plane, or the interleaved chroma of NV12/NV21 */
  uint8_t* planeV;
  int32_t progressive;
  int32_t optimizeHuffman; /* 1: statistics pre-pass and optimal Huffman tables */
  int32_t error;           /* out: reason of the last failure (EncError) */
  int32_t strideY;         /* row strides in bytes; 0: derived from the width */
  int32_t strideU;
  int32_t strideV;
  uint8_t* app1Data;       /* raw APP1 payload written instead of JFIF APP0 and Exif, or null */
  int32_t app1Length;
  uint8_t* iccProfile;     /* ICC profile for one APP2 segment, or null */
  int32_t iccLength;
} RawInfo;

/* Output kinds. */
enum { ENC_OUTPUT_FILE = 0, ENC_OUTPUT_MEMORY = 1, ENC_OUTPUT_CALLBACK = 4 };

/* Where the JPEG goes. A memory buffer belongs to the caller (LUMVOKESP_OsMalloc); the encoder may
 * replace it by a larger one and hands the final one back. */
typedef struct EncOutput {
  int32_t kind;
  FILE* file;
  uint8_t* buffer;
  int32_t capacity; /* size of buffer; the JPEG length on return from the _full_buffer entry points */
} EncOutput;

/* One Huffman table definition: bits[0] is 0, bits[k] the number of codes of length k; huffval the
 * symbols in code order; valid is set to 1 by the statistics pass once the table is built. */
typedef struct EncHuffTable {
  uint8_t bits[17];
  uint8_t huffval[256];
  uint8_t valid;
} EncHuffTable;

/* Encoder options, created zeroed by the caller and read-only for the strips of one encode. */
typedef struct EncOption {
  int32_t quality;
  EncHuffTable dcTable0;
  EncHuffTable dcTable1;
  EncHuffTable acTable0;
  EncHuffTable acTable1;
  int32_t customTables; /* 1: code with the four tables above instead of the standard ones */
} EncOption;

/* Whole-image block-array descriptor (allocated by request_virt_barray with LUMVOKESP_OsMalloc; the
 * caller frees it). */
typedef struct EncBlockArrayDesc {
  void* blockArray;      /* null: no blocks are attached */
  int32_t rows;
  int32_t blocksPerRow;
  int32_t maxAccessRows;
  uint8_t backingStore;  /* 0 */
} EncBlockArrayDesc;

/* Records of the encoder core, opaque to callers of the exported helpers below. */
struct JEInfo;
struct EncDestination;
struct EncBlockState;
struct EncDerivedTable;
struct EncDivisors;

/* Parameters of __vek_jpeg_enc_do_forward_dct. */
typedef struct EncDctParams {
  uint32_t firstRow;    /* first entry of the row-pointer array */
  uint32_t column;      /* first sample column, advanced by 8 per block */
  uint32_t blockCount;
  int16_t* workspace;   /* 64 int16, 16-byte aligned */
} EncDctParams;

/* Write callback of the stream entry points: (user pointer, bytes, count). */
typedef void (*EncWriteCallback)(void* user, uint8_t* data, int32_t length);

LUMVO_EXTERN_C_BEGIN

/* ---- Core entry points ---- */
/* Memory output: *buffer (LUMVOKESP_OsMalloc, *length bytes) may be regrown or replaced; on success
 * *buffer is the JPEG and *length its size. */
LUMVO_API int vek_enc_jpeg_to_buffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality);
/* As above with options and an optional resize handle (mode 2 bilinear, else Lanczos; used in strip
 * mode, always freed). */
LUMVO_API int vek_enc_jpeg_to_buffer_ex(RawInfo* raw, uint8_t** buffer, int64_t* length, EncOption* option,
                                        resize_strip_handle* resize, int resizeMode);
LUMVO_API int vek_enc_jpeg_to_file(RawInfo* raw, const char* path, int quality);
LUMVO_API int vek_enc_jpeg_to_file_ex(RawInfo* raw, const char* path, EncOption* option);
LUMVO_API int vek_enc_jpeg_to_stream(RawInfo* raw, EncWriteCallback callback, int quality, void* user);
LUMVO_API int vek_enc_jpeg_to_stream_ex(RawInfo* raw, EncWriteCallback callback, EncOption* option,
                                        void* user);
/* Memory output described by an EncOutput: on success its buffer is the JPEG and capacity its length. */
LUMVO_API int vek_enc_jpeg_to_buffer_full_buffer(RawInfo* raw, EncOutput* output, int quality);
LUMVO_API int vek_enc_jpeg_to_buffer_ex_full_buffer(RawInfo* raw, EncOutput* output, EncOption* option);
/* Output to the caller's open file (output->file), which is closed at the end and on failure. */
LUMVO_API int vek_enc_jpeg_to_file_full_buffer(RawInfo* raw, EncOutput* output, int quality);
LUMVO_API int vek_enc_jpeg_to_file_ex_full_buffer(RawInfo* raw, EncOutput* output, EncOption* option);

/* ---- Tables ---- */
/* 15 rows of 64 values in natural order; row 0 is T.81 Table K.1 (luminance) / K.2 (chrominance). */
LUMVO_API extern const uint8_t vek_luminanceQuantTbl[15 * 64];
LUMVO_API extern const uint8_t vek_chrominanceQuantTbl[15 * 64];

/* ---- Quantiser divisors ---- */
/* Number of significant bits of a 16-bit value (0 for 0). */
LUMVO_API int flss(uint16_t value);
/* Fills reciprocal, correction, scale and shift (divisors[0], [64], [128], [192]) for one divisor;
 * 1 when the shift exceeds 16 bits, else 0. */
LUMVO_API int compute_reciprocal(uint16_t divisor, int16_t* divisors);

/* ---- Block kernels (reference forms) ---- */
/* workspace[8r + c] = rows[r][column + c] - 128. */
LUMVO_API void convsamp(uint8_t** rows, uint32_t column, int16_t* workspace);
/* Accurate integer forward DCT in place (output scaled by 8). */
LUMVO_API void ljpeg_fdct_islow(int16_t* workspace);
/* Fast integer forward DCT in place on 64 int32 values (no descaling). */
LUMVO_API void ljpeg_fdct_ifast(int32_t* workspace);
/* Quantises the workspace with a divisor record (4 x 64 int16) into block. */
LUMVO_API void quantize(int16_t* block, const int16_t* divisors, const int16_t* workspace);

/* 2x2 average of input rows 2o and 2o + 1 into output row o for `rows` rows, 8 x widthInBlocks samples
 * each, with bias 1 in even and 2 in odd output columns. The first two arguments are ignored. */
LUMVO_API void h2v2_downsample(void* ignored0, void* ignored1, int32_t rows, int32_t widthInBlocks, uint8_t** input,
                               uint8_t** output);

/* 2x2 average of input rows 2o and 2o + 1 into output row o for `rows` rows is above; the rest of the
 * exported helpers have no caller inside the toolkit. */

/* Loads, transforms and quantises params->blockCount blocks from rows + firstRow into consecutive
 * blocks of 64 values. */
LUMVO_API void __vek_jpeg_enc_do_forward_dct(void* ignored, const struct EncDivisors* divisors, uint8_t** rows,
                                             int16_t* blocks, EncDctParams* params);
/* Codes one block at the destination's write position (no room check); 1. */
LUMVO_API int encode_one_block(struct EncBlockState* state, const int16_t* block, int lastDc,
                               const struct EncDerivedTable* dc, const struct EncDerivedTable* ac);
/* Appends the n low bits of value (not masked) and writes out whole bytes; 1. */
LUMVO_API int __vek_jpeg_enc_write_bits(struct EncBlockState* state, uint32_t value, int n);

/* Segment writers: each appends at the sink's write position without a room check. */
LUMVO_API void __vek_jpeg_enc_write_2bytes(struct EncDestination* sink, uint32_t value);
LUMVO_API void __vek_jpeg_enc_write_4bytes(struct EncDestination* sink, uint32_t high, uint32_t low);
LUMVO_API void __vek_jpeg_enc_write_appn_marker(struct JEInfo* info);
LUMVO_API void __vek_jpeg_enc_write_com_marker(struct JEInfo* info);
LUMVO_API void __vek_jpeg_enc_write_app14_marker(struct JEInfo* info);
LUMVO_API void __vek_jpeg_enc_write_app14_marker_II(struct JEInfo* info);

/* YUV 4:2:0 to RGB565 tables, indexed by the chroma byte (neutral at 127), and the clamp table read
 * from its middle (offset 512). */
LUMVO_API extern const int32_t vek_EnCrrTab[256];
LUMVO_API extern const int32_t vek_EnCbbTab[256];
LUMVO_API extern const int32_t vek_EnCrgTab[256];
LUMVO_API extern const int32_t vek_EnCbgTab[256];
LUMVO_API extern const uint8_t vek_EnRangeTalbe[1024];
/* I420 (Y, U, V planes back to back) / NV21 (Y, then V,U pairs) to little-endian RGB565 words. */
LUMVO_API void vek_MothYUV420toRGB565(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination);
LUMVO_API void vek_MothPYV0420toRGB565(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination);

/* Fetchers of packed Y0 U Y1 V rows read continuously from the record's pixels: 4:2:0 (chroma of the
 * upper row of each pair) and 4:2:2 (chroma of every row); 1. */
LUMVO_API int __vek_jpeg_enc_get_raw_duskmoth422_data(struct JEInfo* info);
LUMVO_API int __vek_jpeg_enc_get_raw_duskmoth422_data_for_yuv422(struct JEInfo* info);
/* Writes `count` packed sums (Y << 20 | U << 10 | V, four samples each) through out[0..2] (Y, U, V),
 * advancing them: odd parity only luma, even parity luma of every value and chroma of every first one. */
LUMVO_API void __vek_jpeg_enc_write_yuv_to_yuv420(const uint32_t* sums, int32_t count, uint8_t** out, int32_t parity);

/* (a + b - 1) / b x b with signed division. */
LUMVO_API int64_t kesp_jround_up(int64_t a, int64_t b);
/* A new descriptor with the given geometry (null when out of memory); the first two arguments are
 * ignored. */
LUMVO_API EncBlockArrayDesc* request_virt_barray(void* ignored, uint8_t preZero, int32_t blocksPerRow, int32_t rows,
                                                 int32_t maxAccessRows);


/* ---- Public encoder API and strip-parallel encoding ----
 * Results are 1 for success and 0 for failure. The memory encoders take the address of the caller's
 * buffer pointer (LUMVOKESP_OsMalloc memory, possibly replaced by a larger block) and the address of an
 * int64 holding its capacity on entry and the JPEG length on success. */

/* One strip job of a strip-parallel encode. */
typedef struct EncStripInfo {
  RawInfo raw;                 /* the strip's own input record */
  uint8_t* out;                /* the strip's output buffer (owned by the strip-parallel encoder) */
  EncOption* option;           /* shared by all strips of one call, read-only while strips run */
  int32_t resizeMode;          /* 0 none, 1 Lanczos, 2 bilinear (resize-and-encode only) */
  resize_strip_handle* resize; /* the strip's own resampler copy; released by the core */
  int64_t outLen;              /* in: capacity of out; out: bytes written */
  int32_t quality;
  int32_t result;              /* 1 success, 0 failure */
  int32_t done;                /* 1 when result is non-zero */
} EncStripInfo;

/* Checks the record, clamps the quality to 1..100 and encodes in one piece. */
LUMVO_API int LUMVOKESP_EncodeJpegToFile(RawInfo* raw, const char* path, int quality);
LUMVO_API int LUMVOKESP_EncodeJpegToBuffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality);
/* Images of 512 rows or more (baseline) are cut into six strips encoded on their own threads and joined
 * into one JPEG; smaller or progressive ones are encoded in one piece. A null buffer with a capacity of 0
 * or less is allowed. */
LUMVO_API int LUMVOKESP_PEncodeJpegToBuffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality);
/* The same with a caller-chosen strip count (1 or more; 0 or less is refused). */
LUMVO_API int LUMVOKESP_PEncodeJpegToBuffer2(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality,
                                             int threads);
/* 64-row strips on a private pool of 6 workers, written to the file in order. */
LUMVO_API int LUMVOKESP_PEncodeJpegToFile(RawInfo* raw, const char* path, int quality);
/* Resamples the source planes (strides in bytes) to the raw's size strip by strip (resize mode 1
 * bilinear, otherwise Lanczos) and encodes 16-row strips in parallel into the caller's buffer. */
LUMVO_API int _ResizeEncodeByteArray(RawInfo* raw, int32_t* srcStrides, uint8_t** buffer, int64_t* length,
                                     int quality, uint8_t** srcPlanes, int srcWidth, int srcHeight,
                                     int resizeMode);
/* Task bodies of one strip (plain strip / resampled strip); return 0. */
LUMVO_API int _vek_tencode_jpeg_to_file(EncStripInfo* strip);
LUMVO_API int _t_resize_encode_jpeg(EncStripInfo* strip);
/* A zeroed record with a zeroed pixel buffer for the type (null on failure); free it with
 * LUMVOKESP_DestroyRawInfo. */
LUMVO_API RawInfo* LUMVOKESP_CreateRawInfo(int width, int height, LmColorType type);
LUMVO_API void LUMVOKESP_DestroyRawInfo(RawInfo* raw);
/* Blends an overlay (type 5: RGBA-like 4-byte pixels over 3-byte pixels; type 6: RGB565 + alpha over
 * RGB565) onto the destination at (x, y) in place. */
LUMVO_API int LUMVOKESP_CODEC_Blend(const uint8_t* overlay, uint8_t* destination, int overlayWidth,
                                    int overlayHeight, int destinationWidth, int destinationHeight, int x, int y,
                                    int blendType);
/* Does nothing. */
LUMVO_API void vek_SetError(void* ignored0, int ignored1);
/* (value + alignment - 1) & ~(alignment - 1) in 32 bits. */
LUMVO_API uint32_t en_round_up_pow2(uint32_t value, uint32_t alignment);
/* Moves a block into a new one of length + extra bytes (length bytes copied, old block always freed);
 * null for a null block or when the new block cannot be allocated. */
LUMVO_API void* vek_jpeg_enc_realloc(void* block, int64_t length, int64_t extra);

/* ---- Exif writer ----
 * __vek_CreateExif writes the little-endian TIFF body of an Exif APP1 segment (IFD0, the Exif IFD, the
 * GPS IFD when the record has a GpsInfo, IFD1 when its thumbnail is present) at `out` and returns its
 * length; the caller provides the room. The entry writers write one 12-byte IFD entry at `entry`
 * (values and offsets little-endian; offsets count from `base`), place their data at base + *dataOffset,
 * advance *dataOffset past it and return the next entry position. */
LUMVO_API int32_t __vek_CreateExif(uint8_t* out, ExifInfo* exif);
/* "YYYY:MM:DD HH:MM:SS" and a terminating zero into a 20-byte buffer. */
LUMVO_API void __vek_FormatDateTime(char* buffer, int year, int month, int day, int hour, int minute, int second);
LUMVO_API void __vek_WriteSHORT_LE(uint8_t* position, uint16_t value);
LUMVO_API void __vek_WriteLONG_LE(uint8_t* position, uint32_t value);
LUMVO_API uint8_t* __vek_WriteSHORTTag(uint8_t* ignored, uint8_t* entry, uint16_t tag, uint16_t value);
LUMVO_API uint8_t* __vek_WriteLONGTag(uint8_t* ignored, uint8_t* entry, uint16_t tag, uint32_t value);
LUMVO_API uint8_t* __vek_WriteRATIONALTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                          uint32_t numerator, uint32_t denominator);
/* count 1: values[0]/values[1]; count 3: the three pairs. */
LUMVO_API uint8_t* __vek_WriteGPSInfoTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                         const int32_t* values, int32_t count);
/* The text and its zero always go to the data area; a count of 4 or less is also copied inline. A null
 * text gives count 0 and value 0. */
LUMVO_API uint8_t* __vek_WriteASCIITag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                       const char* text);
LUMVO_API uint8_t* __vek_WriteBYTESTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                       const uint8_t* bytes, int32_t length);
LUMVO_API uint8_t* __vek_WriteUNDEFINEDTag(uint8_t* base, uint8_t* entry, uint32_t* dataOffset, uint16_t tag,
                                           const uint8_t* bytes, int32_t length);
LUMVO_API void __vek_WriteRATIONAL(uint8_t* position, uint32_t numerator, uint32_t denominator);
LUMVO_API void __vek_WriteASCII(uint8_t* destination, const char* source, int32_t length);
LUMVO_API void __vek_WriteUNDEFINED(uint8_t* destination, const uint8_t* source, int32_t length);
/* Copies the text with its zero; returns its length + 1. */
LUMVO_API int32_t __vek_WriteASCII_String(uint8_t* destination, const char* text);
/* Length + 1; 1 for a null text. */
LUMVO_API int32_t __vek_GetStringSize(const char* text);

/* ---- Progressive scan script ---- */
/* One scan: component count, up to three component positions, Ss, Se, Ah, Al. */
typedef struct ProgScanEntry {
  int32_t compsInScan;
  int32_t componentIndices[3];
  int32_t Ss;
  int32_t Se;
  int32_t Ah;
  int32_t Al;
} ProgScanEntry;
/* Entry writers of the script builder; each returns the entry after the last one written. */
LUMVO_API ProgScanEntry* ljpeg_fill_a_scan(ProgScanEntry* scan, int ci, int Ss, int Se, int Ah, int Al);
/* One single-component scan per component 0..ncomps-1. */
LUMVO_API ProgScanEntry* ljpeg_fill_scans(ProgScanEntry* scan, int ncomps, int Ss, int Se, int Ah, int Al);
/* DC scans: one interleaved scan of all components when ncomps is at most 3, else one per component. */
LUMVO_API ProgScanEntry* ljpeg_fill_dc_scans(ProgScanEntry* scan, int ncomps, int Ah, int Al);
/* (a + b - 1) rounded down to a multiple of the power of two b. */
LUMVO_API int32_t ljpeg_round_up_pow2(int32_t a, int32_t b);
/* Builds the simple-progression script of the encode (10 scans for three components, 6 for grey). */
LUMVO_API void ljpeg_simple_progression(struct JEInfo* info);

/* ---- Crop encoder ----
 * Re-encodes quantised coefficient blocks (handed over MCU by MCU by a decode) as a baseline JPEG with
 * the source's quantisation tables. */
/* destination: the memory buffer (toMemory 1, LUMVOKESP_OsMalloc memory, capacity at *capacity) or the
 * path of the file to create; a new handle, or null. */
LUMVO_API struct JEInfo* ljpeg_crop_encoder_init(void* destination, int64_t* capacity, int width, int height,
                                                 int colorType, int toMemory);
/* Installs the source tables (four slots of 64 natural-order values, null for none) and the components'
 * table indices, and writes the header; 1/0. */
LUMVO_API int ljpeg_crop_encoder_make_header(struct JEInfo* encoder, uint16_t** quantTables,
                                             const int32_t* tableIndices);
/* Codes one MCU given as 10 block pointers (64 natural-order coefficients each); 1/0. */
LUMVO_API int ljpeg_crop_encoder_enc(struct JEInfo* encoder, int16_t** blocks);
/* Writes the end marker; memory: hands back the (possibly moved) buffer and the JPEG length; file: closes
 * it. Frees the handle. 1, or 0 for a null handle. */
LUMVO_API int ljpeg_crop_encoder_destroy(struct JEInfo* encoder, uint8_t** buffer, int64_t* length);

/* ---- MCU streaming encoder ---- */
/* Caller tables: component count (1 to 3), number of quantisation tables (1 to 4) and their base tables
 * (natural order, scaled by the quality like the built-in ones), the restart flag (non-zero: a restart
 * marker after every MCU row), and per component its quantisation table index and sampling factors. */
typedef struct EncTableComponent {
  uint8_t quantTableIndex;
  uint8_t hSamp;
  uint8_t vSamp;
} EncTableComponent;
typedef struct EncTableInfo {
  uint8_t componentCount;
  int32_t quantTableCount;
  uint8_t quantBase[4][64];
  int32_t restart;
  EncTableComponent component[3];
} EncTableInfo;
/* Sets up an encode (planes are given later, row by row) and writes the header; the record or null. */
LUMVO_API struct JEInfo* vek_jpeg_enc_mcu_init(RawInfo* raw, EncOutput* output, EncOption* option,
                                               EncTableInfo* tableInfo);
/* Encodes the next iMCU row of a 4:2:0 image given as 16 luma rows of width bytes, then 8 rows of U and
 * 8 of V of (width + 1) / 2 bytes; stores the rows done so far at *rowCounter; 1/0. */
LUMVO_API int vek_jpeg_enc_muc_process(struct JEInfo* info, uint8_t* data, int32_t* rowCounter);
LUMVO_API int vek_jpeg_enc_col_muc_process(struct JEInfo* info, uint8_t* data, int32_t* rowCounter);
/* Codes the next iMCU row from ready blocks: 10 pointers per MCU, the MCUs of the row in order. A
 * failing MCU is retried first by the next call (given the same pointers); 1/0. */
LUMVO_API int __vek_jpeg_enc_entroy_encoder(struct JEInfo* info, int16_t** blocks, int32_t* rowCounter);
LUMVO_API int __OstrelJpegEncEntroyEncoder(struct JEInfo* info, int16_t** blocks, int32_t* rowCounter);
/* Column mode: one entropy stream per iMCU row, filled one MCU column at a time (10 pointers per row,
 * rows top to bottom) and joined with restart markers by the finish call. */
LUMVO_API int __vek_jpeg_enc_col_encoder_init(struct JEInfo* info);
LUMVO_API int __vek_jpeg_enc_col_entroy_encoder(struct JEInfo* info, int16_t** blocks, int32_t* columnCounter);
LUMVO_API int __vek_jpeg_enc_col_encoder_finish(struct JEInfo* info);
/* The output buffer and the bytes staged in it so far. */
LUMVO_API void vek_jpeg_enc_mcu__get_encdata(struct JEInfo* info, uint8_t** buffer, int32_t* length);
/* Writes the end marker, reports the buffer and the total length (each when its address is non-null)
 * and frees the record. */
LUMVO_API void vek_jpeg_enc_mcu_finish(struct JEInfo* info, uint8_t** buffer, int32_t* length);

LUMVO_EXTERN_C_END

/* The last error of the encoder API (an EncError: argument, region, blend type, colour type), never reset:
 * read it right after a failed call. The same kind of object as the decoder's error value (see
 * lumvo/codec/os.h), for C and C++ alike. */
#ifdef __cplusplus
#include <atomic>
LUMVO_API extern std::atomic<int32_t> debug_KespCodecError;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && !defined(__STDC_NO_ATOMICS__)
LUMVO_API extern _Atomic int32_t debug_KespCodecError;
#else
LUMVO_API extern volatile int32_t debug_KespCodecError;
#endif

#endif
