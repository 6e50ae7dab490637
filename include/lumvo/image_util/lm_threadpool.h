/* The toolkit's worker pool. */
#ifndef LUMVO_IMAGE_UTIL_LM_THREADPOOL_H
#define LUMVO_IMAGE_UTIL_LM_THREADPOOL_H

#include "lumvo_export.h"

#endif
