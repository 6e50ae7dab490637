/* Transform chains: resize (and place on a canvas), convert the colour type, rotate and mirror one
 * image in one call, driven by a caller-filled LmTransformInfo (lm_types.h).
 *
 * Steps, in order:
 *   1. Resize the source (srcWidth x srcHeight, rows srcStride pixels apart) to scaledWidth x
 *      scaledHeight and place it at (offsetX, offsetY) of a cleared canvas of canvasWidth x
 *      canvasHeight. When srcType equals dstType the canvas is written straight into dst, otherwise into
 *      a temporary the call owns.
 *   2. When the types differ, convert the canvas into dst with the converter of the pair (BT.709 when
 *      bt709 is not 0 and the pair has a BT.709 form):
 *        to YUV420: from RGBA8888, YV12      to RGBA8888: from YUV420, NV21, NV12, YV12
 *        to NV21:   from YUV420, RGBA8888, YV12
 *        to NV12:   from YUV420, RGBA8888, YV12
 *        to YV12:   from YUV420, RGBA8888
 *      A pair without a converter leaves dst as it was (steps 3 and 4 still run on it); a dstType
 *      outside YUV420, RGBA8888, NV21, NV12, YV12 ends the call with 1 after step 1, dst untouched.
 *   3. Rotate the canvas clockwise by rotation degrees (0 none, 90, 180, 270); after 90 or 270 the
 *      image in dst is canvasHeight wide and canvasWidth high.
 *   4. Mirror it (transform2 and transform4): flip 0 none, 1 top-bottom, 2 left-right.
 *
 * algorithm (transform3, transform4): 1 bilinear with repeated halving for large reductions, 2
 * supersampling keep-ratio (sources RGBA8888, BGRA8888, NV21, NV12, YUV420, YV12), 3 Lanczos-3 keep-ratio
 * (the same sources), any other value plain bilinear (transform and transform2 always use it). A source
 * type that the chosen keep-ratio resizer does not take ends the call with 1 and nothing written.
 *
 * transform4 also takes the caller's chroma row strides in bytes: strideU and strideV for the planes
 * srcU and srcV of a YUV420 / YV12 source, strideChroma for srcChroma of an NV21 / NV12 source. A plane
 * whose stride exceeds the packed chroma row ((srcStride+1)>>1 planar, (srcStride+1)&~1 interleaved) is
 * first copied into packed rows.
 *
 * Result: 1 when the chain ran, 0 when it did not: a null descriptor or dst; a canvas, source or picture
 * size below 1; a negative offset, or (algorithm 2) an offset past the canvas; a source stride below
 * the width (algorithm 2 takes a stride below 1 as the width); a source plane missing; a canvas or
 * source buffer past INT32_MAX bytes; a rotation other than 0, 90, 180, 270 or a flip other than 0, 1,
 * 2; a type that cannot be rotated or mirrored as asked (rotation: RGB565, RGB565_ALT, the 32-bit types,
 * YUV420, YV12, NV21, NV12; mirroring: the 32-bit types, YUV420, YV12, NV21, NV12); no memory. In these
 * cases dst is unchanged and nothing stays allocated. The one exception: when the rotation or the
 * mirror itself fails for want of memory, the result is 0 and dst holds the canvas as it stood before
 * that step (the RGBA8888 rotation reports no such failure: its canvas then stays unturned). The
 * resizers report nothing either: one that runs out of memory leaves its canvas as it could (a canvas
 * to be converted starts zeroed), and the chain goes on.
 *
 * The descriptor is read, never retargeted: its pointers hold their values throughout. The only fields
 * a call may change are those the four-byte keep-ratio resizer writes back when it cuts a picture at
 * the canvas edge (srcWidth, scaledWidth, srcHeight, scaledHeight). Source planes, descriptor and dst
 * belong to the call while it runs; the chains keep no state and log nothing themselves. */
#ifndef LUMVO_IMAGE_UTIL_TRANSFORM_H
#define LUMVO_IMAGE_UTIL_TRANSFORM_H

#include <stdint.h>

#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

/* Bilinear resize, convert, rotate. */
LUMVO_API int lumvo_image_transform(LmTransformInfo* info);
/* As lumvo_image_transform, then mirror. */
LUMVO_API int lumvo_image_transform2(LmTransformInfo* info, int flip);
/* Resize with the chosen algorithm, convert, rotate. */
LUMVO_API int lumvo_image_transform3(LmTransformInfo* info, int algorithm);
/* Repack padded chroma planes, then as lumvo_image_transform3, then mirror. */
LUMVO_API int lumvo_image_transform4(LmTransformInfo* info, int algorithm, int flip, int32_t strideU,
                                     int32_t strideV, int32_t strideChroma);

LUMVO_EXTERN_C_END

#endif
