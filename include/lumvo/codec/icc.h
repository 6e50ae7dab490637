/* ICC colour handling of decoded images.
 *
 * An output colour space is chosen for the ICC profile embedded in a JPEG: sRGB, the profile's own RGB
 * space (its curve snapped to the exact sRGB, 2.2-gamma or linear curve when close), the sRGB curve with
 * the profile's matrix, or Display P3 primaries with the sRGB curve for wide gamuts. TransformICC
 * converts RGBA8888 rows from the profile's space into that space in place; checkColorXform tells
 * whether such a conversion would change anything. The choice made by the latest call is process-wide
 * state; calls from several threads are serialised around it. Neither function keeps or frees the
 * profile bytes. */
#ifndef LUMVO_CODEC_ICC_H
#define LUMVO_CODEC_ICC_H

#include <stdint.h>

#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

/* Converts `height` contiguous rows of `width` RGBA8888 pixels (4 x width bytes per row; any other
 * 4-byte layout is treated as RGBA8888, the fourth byte carried over) from the space of the ICC profile
 * `iccData` (`iccSize` bytes) into the output space chosen for it; forceSRGB nonzero makes that space
 * sRGB where the profile's own curve would otherwise be kept. Nothing happens for null data or a size,
 * width or height that is not positive, or when the profile already matches its output space. Tall
 * images are converted in bands of 64 rows on a private worker pool. */
LUMVO_API void TransformICC(const uint8_t* iccData, int32_t iccSize, uint8_t* pixels, int32_t width,
                            int32_t height, int32_t forceSRGB);

/* 1 when the ICC profile is not approximately equal to the output space chosen for it (sRGB not
 * forced), i.e. when TransformICC would change colours; 0 when it is, or for null data or a size that
 * is not positive. Also sets the process-wide output space. Data that does not parse as an ICC profile
 * answers 1. */
LUMVO_API int32_t checkColorXform(const uint8_t* iccData, int32_t iccSize);

LUMVO_EXTERN_C_END

#endif
