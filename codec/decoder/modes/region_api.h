// Window decodes: the job list of the greedy two-thread driver and the thread bodies of the split and
// job drivers (the child records they decode are set-up's, setup/child_records.h; the public drivers
// are declared in lumvo/codec/region.h).
#ifndef ORVANE_CODEC_DECODER_MODES_REGION_API_H
#define ORVANE_CODEC_DECODER_MODES_REGION_API_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/child_records.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/region.h"

// Bytes per pixel of the packed layout of each LmColorType 0..19, as the split and job drivers place
// their parts in the caller's buffer.
extern const int32_t kRegionBytesPerPixel[20];

// 1 for the output types the split and job drivers accept (0, 1, 2, 3, 5, 6, 7, 8, 9, 14, 15, 18, 19),
// and for those the strip drivers accept (the same without the planar 3, 14, 15, with YUYV 17).
int KESPJ_RegionTypeAccepted(int outputType);
int KESPJ_StripTypeAccepted(int outputType);

// Builds the job list of the window, given in output pixels at the record's sampleSize (strips of 128,
// 64 or 16 output rows for sample size 1, 2 or more), in regionJobs; 0 for a null record or output, an
// output type outside the accepted set, a window inside one strip or a failed allocation.
int KESPJ_MakeRDJobList(DecInfo* dec, void* output, uint64_t xy, uint64_t size);
// The next job under handOverMutex, or null (regionJobsDone is then set).
DecodeJob* KESPJ_GetOneJob(DecInfo* dec);
// MCU height in pixels of the keptDecoder; -1 without one.
int KESPJ_GetMcuHeight(DecInfo* dec);

// Thread bodies: one part of the split and a job taker (argument a StripTaskArg with the record, the
// output and the sample size).
void* decode_jpeg2(void* argument);
void* decode_jpeg_greedy(void* argument);

#endif
