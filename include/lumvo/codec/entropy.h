/* Huffman tables and the entropy bit reader. */
#ifndef LUMVO_CODEC_ENTROPY_H
#define LUMVO_CODEC_ENTROPY_H

#include "lumvo_export.h"

#endif
