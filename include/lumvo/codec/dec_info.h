/* The decoder record, its options, modes and handles, and the header parser. */
#ifndef LUMVO_CODEC_DEC_INFO_H
#define LUMVO_CODEC_DEC_INFO_H

#include "lumvo_export.h"

#endif
