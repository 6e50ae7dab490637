/* Image utilities of the lumvo toolkit: colour types, worker pool, resizing, colour conversion. */
#ifndef LUMVO_IMAGE_UTIL_H
#define LUMVO_IMAGE_UTIL_H

#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/resize.h"
#include "lumvo/image_util/rotate.h"
#include "lumvo/image_util/yuv_shuffle.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/transform.h"

#endif
