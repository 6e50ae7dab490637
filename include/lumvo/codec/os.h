/* The codec's OS layer, input abstraction and integer helpers. */
#ifndef LUMVO_CODEC_OS_H
#define LUMVO_CODEC_OS_H

#include "lumvo_export.h"

#endif
