/* Colour types and image descriptors of the image toolkit. */
#ifndef LUMVO_IMAGE_UTIL_LM_TYPES_H
#define LUMVO_IMAGE_UTIL_LM_TYPES_H

#include "lumvo_export.h"

#endif
