/* Supersampling resize of YUV and RGB images and the resize-and-convert wrappers. */
#ifndef LUMVO_IMAGE_UTIL_RESIZE_H
#define LUMVO_IMAGE_UTIL_RESIZE_H

#include "lumvo_export.h"

#endif
