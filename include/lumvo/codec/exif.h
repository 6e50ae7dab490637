/* Exif reading of the JPEG decoder: the Exif record shared with the encoder's Exif writer, the APP1
 * search over a DecInfo's input, the IFD0, Exif sub-IFD and GPS IFD readers, the reader of TIFF-wrapped
 * JPEG files, a light width-and-height scanner, and the embedded-thumbnail locator.
 *
 * TIFF offsets are counted from the first byte of the TIFF data (the byte-order mark); a littleEndian
 * argument is 1 for "II" data and 0 for "MM" data. Every offset, count and size read from the data is
 * checked against the bytes actually held before anything is read there. */
#ifndef LUMVO_CODEC_EXIF_H
#define LUMVO_CODEC_EXIF_H

#include <stddef.h>
#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo_export.h"

/* TIFF field types. */
enum {
  EXIF_TYPE_BYTE = 1,
  EXIF_TYPE_ASCII = 2,
  EXIF_TYPE_SHORT = 3,
  EXIF_TYPE_LONG = 4,
  EXIF_TYPE_RATIONAL = 5,
  EXIF_TYPE_SBYTE = 6,
  EXIF_TYPE_UNDEFINED = 7,
  EXIF_TYPE_SSHORT = 8,
  EXIF_TYPE_SLONG = 9,
  EXIF_TYPE_SRATIONAL = 10,
  EXIF_TYPE_FLOAT = 11,
  EXIF_TYPE_DOUBLE = 12
};

/* Two 32-bit words, numerator then denominator. */
typedef struct ExifRational {
  uint32_t numerator;
  uint32_t denominator;
} ExifRational;

typedef struct ExifSignedRational {
  int32_t numerator;
  int32_t denominator;
} ExifSignedRational;

/* One decoded 12-byte IFD entry. */
typedef struct ExifField {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t size;  /* count x unit size in bytes */
  uint32_t value; /* the value itself, or the offset of the value from the start of the TIFF data */
} ExifField;

/* The IFD1 (thumbnail) block. */
typedef struct ExifThumbnail {
  int32_t present;     /* 1 when a thumbnail is described */
  int32_t width;       /* 0x0100 */
  int32_t height;      /* 0x0101 */
  int32_t compression; /* 0x0103 */
  int32_t reserved0;
  int32_t jpegLength;  /* 0x0202 */
  int32_t reserved1[6];
  ExifRational xResolution; /* 0x011A */
  ExifRational yResolution; /* 0x011B */
} ExifThumbnail;

/* GPS IFD values. Owned by an ExifInfo through its `gps` pointer: allocate it with LUMVOKESP_OsMalloc,
 * KESPJ_DestroyExifInfo frees it with its two copies. */
typedef struct GpsInfo {
  uint8_t versionId[4];       /* tag 0 */
  char latitudeRef[4];        /* tag 1: a letter and NUL in the first two bytes */
  ExifRational latitude[3];   /* tag 2: degrees, minutes, seconds */
  char longitudeRef[4];       /* tag 3 */
  ExifRational longitude[3];  /* tag 4 */
  uint8_t altitudeRef;        /* tag 5 */
  uint8_t reserved[3];
  ExifRational altitude;      /* tag 6 */
  ExifRational timeStamp[3];  /* tag 7: hours, minutes, seconds */
  char* mapDatum;             /* tag 18: owned, NUL-terminated */
  uint8_t* processingMethod;  /* tag 27: owned copy of the field's bytes, followed by a zero byte */
  char dateStamp[11];         /* tag 29: "YYYY:MM:DD" and NUL */
} GpsInfo;

/* The Exif record (288 bytes), read by the decoder and written by the encoder's Exif writer.
 * Allocated zeroed with LUMVOKESP_OsMalloc by its creators and freed, with every owned pointer below,
 * by KESPJ_DestroyExifInfo. */
typedef struct ExifInfo {
  uint8_t reserved0[24];
  char* make;                /* 0x010F, owned */
  char* model;               /* 0x0110, owned */
  int32_t orientation;       /* 0x0112 */
  ExifRational xResolution;  /* 0x011A */
  ExifRational yResolution;  /* 0x011B */
  int32_t resolutionUnit;    /* 0x0128 */
  char* reservedText0;       /* owned */
  int32_t yCbCrPositioning;  /* 0x0213 */
  uint8_t reserved1[4];
  char* reservedText1;       /* owned */
  ExifRational exposureTime; /* 0x829A */
  uint8_t* exifVersion;      /* 0x9000: owned 4-byte copy */
  uint8_t reserved2[8];
  char* dateTimeOriginal;    /* 0x9003: owned, 20 characters and NUL */
  char* dateTimeDigitized;   /* 0x9004: owned */
  int32_t flash;             /* 0x9209 */
  int32_t colorSpace;        /* 0xA001 */
  int32_t pixelXDimension;   /* 0xA002 */
  int32_t pixelYDimension;   /* 0xA003 */
  int32_t exposureMode;      /* 0xA402 */
  int32_t whiteBalance;      /* 0xA403 */
  ExifRational digitalZoomRatio;         /* 0xA404 */
  ExifRational focalLength;              /* 0x920A */
  int32_t isoSpeedRatings;               /* 0x8827 */
  ExifSignedRational exposureBiasValue;  /* 0x9204 */
  ExifRational fNumber;                  /* 0x829D */
  ExifSignedRational shutterSpeedValue;  /* 0x9201 */
  uint8_t reserved3[4];
  ExifThumbnail thumbnail;   /* IFD1 */
  GpsInfo* gps;              /* owned */
  uint8_t reserved4[8];
  int32_t littleEndian;      /* 1 "II", 0 "MM"; set together with orientation */
  uint8_t reserved5[4];
} ExifInfo;

/* The output record of KESPJ_ParseFileHeader. The thumbnail block is seen as sixteen int32 slots:
 * 0 present, 1 width, 2 height, 3 kind (TIFF compression: 1 raw, 6 JPEG, 7 Photoshop JPEG),
 * 4 photometric interpretation (reserved0), 5 length in bytes (jpegLength), 6 Exif tag 4173,
 * 7 planar configuration (tag 284), 8 position of the data from the start of the scan. */
typedef struct FileHeaderInfo {
  int32_t width;
  int32_t height;
  int32_t progressive; /* 1 after a SOF2 marker */
  int32_t reserved[5];
  ExifThumbnail thumbnail;
} FileHeaderInfo;

#ifdef __cplusplus
static_assert(sizeof(ExifThumbnail) == 64, "ExifThumbnail layout");
static_assert(offsetof(ExifThumbnail, jpegLength) == 20 && offsetof(ExifThumbnail, reserved1) == 24 &&
                  offsetof(ExifThumbnail, xResolution) == 48 && offsetof(ExifThumbnail, yResolution) == 56,
              "ExifThumbnail layout");
static_assert(sizeof(ExifInfo) == 288, "ExifInfo layout");
static_assert(offsetof(ExifInfo, make) == 24, "ExifInfo layout");
static_assert(offsetof(ExifInfo, model) == 32, "ExifInfo layout");
static_assert(offsetof(ExifInfo, orientation) == 40, "ExifInfo layout");
static_assert(offsetof(ExifInfo, xResolution) == 44, "ExifInfo layout");
static_assert(offsetof(ExifInfo, yResolution) == 52, "ExifInfo layout");
static_assert(offsetof(ExifInfo, resolutionUnit) == 60, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reservedText0) == 64, "ExifInfo layout");
static_assert(offsetof(ExifInfo, yCbCrPositioning) == 72, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reserved1) == 76, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reservedText1) == 80, "ExifInfo layout");
static_assert(offsetof(ExifInfo, exposureTime) == 88, "ExifInfo layout");
static_assert(offsetof(ExifInfo, exifVersion) == 96, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reserved2) == 104, "ExifInfo layout");
static_assert(offsetof(ExifInfo, dateTimeOriginal) == 112, "ExifInfo layout");
static_assert(offsetof(ExifInfo, dateTimeDigitized) == 120, "ExifInfo layout");
static_assert(offsetof(ExifInfo, flash) == 128, "ExifInfo layout");
static_assert(offsetof(ExifInfo, colorSpace) == 132, "ExifInfo layout");
static_assert(offsetof(ExifInfo, pixelXDimension) == 136, "ExifInfo layout");
static_assert(offsetof(ExifInfo, pixelYDimension) == 140, "ExifInfo layout");
static_assert(offsetof(ExifInfo, exposureMode) == 144, "ExifInfo layout");
static_assert(offsetof(ExifInfo, whiteBalance) == 148, "ExifInfo layout");
static_assert(offsetof(ExifInfo, digitalZoomRatio) == 152, "ExifInfo layout");
static_assert(offsetof(ExifInfo, focalLength) == 160, "ExifInfo layout");
static_assert(offsetof(ExifInfo, isoSpeedRatings) == 168, "ExifInfo layout");
static_assert(offsetof(ExifInfo, exposureBiasValue) == 172, "ExifInfo layout");
static_assert(offsetof(ExifInfo, fNumber) == 180, "ExifInfo layout");
static_assert(offsetof(ExifInfo, shutterSpeedValue) == 188, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reserved3) == 196, "ExifInfo layout");
static_assert(offsetof(ExifInfo, thumbnail) == 200, "ExifInfo layout");
static_assert(offsetof(ExifInfo, gps) == 264, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reserved4) == 272, "ExifInfo layout");
static_assert(offsetof(ExifInfo, littleEndian) == 280, "ExifInfo layout");
static_assert(offsetof(ExifInfo, reserved5) == 284, "ExifInfo layout");
static_assert(offsetof(FileHeaderInfo, thumbnail) == 32, "FileHeaderInfo layout");
#endif

LUMVO_EXTERN_C_BEGIN

/* ---- Exif record ---- */
/* Reads the Exif APP1 of the DecInfo's input from its jpegStart on; null when there is none or it is
 * unreadable. The record belongs to the caller (KESPJ_DestroyExifInfo). Moves the input's position. */
LUMVO_API ExifInfo* KESPJ_CreatExifInfo(DecInfo* dec);
/* Frees the record and everything it owns: 1; 0 for null. */
LUMVO_API int KESPJ_DestroyExifInfo(ExifInfo* exif);
/* Reads a caller buffer that starts with the APP1 marker (0xFF 0xE1); null when it is no readable
 * Exif segment. */
LUMVO_API ExifInfo* KESPJ_CreatExifInfoUseExifBuffer(const uint8_t* buffer, int32_t length);

/* ---- APP1 search over a StreamBuffer (from its next byte, which must be SOI) ---- */
LUMVO_API int KESPJ_GetExifInfo(StreamBuffer* stream, ExifInfo* exif);
LUMVO_API int KESPJ_GetTiffInfo(StreamBuffer* stream, ExifInfo* exif);

/* ---- TIFF data in memory (`length` bytes at `tiff`) ---- */
/* TIFF header, IFD0 (orientation) and IFD1; 1 when the header is valid. tiffOffset is not used. */
LUMVO_API int KESPJ_ReadExifInfo(const uint8_t* tiff, uint32_t tiffOffset, uint32_t length, ExifInfo* exif);
/* Orientation of IFD0 at ifdOffset; the next IFD's offset, 0 when none or unreadable. */
LUMVO_API uint32_t KESPJ_Read0thIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length,
                                        int littleEndian, ExifInfo* exif);
/* Decodes and checks the entry at entryOffset: 1 when readable (its value, or its value's offset, lies
 * within length), else 0. */
LUMVO_API int KESPJ_ReadExifField(const uint8_t* tiff, uint32_t entryOffset, uint32_t length, int littleEndian,
                                  ExifField* out);
/* Exif sub-IFD values into the record; the next IFD's offset, 0 when none or unreadable. */
LUMVO_API uint32_t KESPJ_ReadExifIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length,
                                         int littleEndian, ExifInfo* exif);
/* GPS IFD values into `gps`; the next IFD's offset, 0 when none or unreadable. */
LUMVO_API uint32_t KESPJ_ReadGpsIFDInfo(const uint8_t* tiff, uint32_t ifdOffset, uint32_t length,
                                        int littleEndian, GpsInfo* gps);

/* ---- TIFF-wrapped JPEG over a StreamBuffer whose window starts with the TIFF header ---- */
/* Reads the header and IFD0; tag 513 sets dec->jpegStart. 1 on success, 0 on failure. */
LUMVO_API int KESPJ_ReadTiffInfo(DecInfo* dec, StreamBuffer* stream, uint32_t unused, uint32_t length,
                                 int32_t unused2);
/* One IFD (and its sub-IFDs, tag 330); the next IFD's offset, 0 when none or unreadable. */
LUMVO_API uint32_t KESPJ_ReadTiffIFDInfo(DecInfo* dec, StreamBuffer* stream, uint32_t ifdOffset, uint32_t length,
                                         int littleEndian, int32_t unused);

/* Width and height of the last SOF0 or SOF2 before SOS of a JPEG in memory: STEP_OK (200) or
 * STEP_FAIL (201). */
LUMVO_API int KESPJ_GetJPEGResolution(const uint8_t* buffer, int32_t length, int* width, int* height);

/* ---- Embedded thumbnail ---- */
/* Walks the markers from the stream's JPEG start to SOS (mode 8 or 2), stores the frame size and the
 * progressive flag and describes the last thumbnail found (JFIF, JFXX, Exif IFD1, Photoshop resource).
 * STEP_OK when SOS was reached, else STEP_FAIL. */
LUMVO_API int KESPJ_ParseFileHeader(StreamBuffer* stream, uint8_t mode, FileHeaderInfo* info);
/* Reads nothing: STEP_FAIL. */
LUMVO_API int KESPJ_ParseExifThumbnail(void);

LUMVO_EXTERN_C_END

#endif
