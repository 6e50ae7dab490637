// Internal helpers of the Exif writer: where an ExifInfo keeps its thumbnail bytes, and how large a
// scratch area its TIFF body can need.
#ifndef ORVANE_CODEC_ENCODER_ENC_EXIF_H
#define ORVANE_CODEC_ENCODER_ENC_EXIF_H

#include <stddef.h>
#include <stdint.h>

#include "lumvo/codec/exif.h"

// The thumbnail JPEG bytes of an ExifInfo are held as a pointer in the IFD1 block's reserved words
// 4 and 5 (words 0 to 2 belong to the thumbnail locator); their length is `thumbnail.jpegLength`.
constexpr int kExifThumbnailDataSlot = 4;
const uint8_t* enc_exif_thumbnail_data(const ExifInfo* exif);
void enc_exif_set_thumbnail_data(ExifInfo* exif, const uint8_t* data);

// An upper bound of the TIFF body __vek_CreateExif writes for the record.
size_t enc_exif_body_bound(const ExifInfo* exif);

#endif
