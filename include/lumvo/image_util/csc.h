/* RGB/YUV colour conversion. */
#ifndef LUMVO_IMAGE_UTIL_CSC_H
#define LUMVO_IMAGE_UTIL_CSC_H

#include "lumvo_export.h"

#endif
