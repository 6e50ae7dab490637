// Window decodes: child DecInfo records over a parent's source, the set-up of a DecoderInfo that reuses
// the parent's region map (the kept decoder), and the job list of the greedy two-thread driver. The
// public drivers are declared in lumvo/codec/region.h.
#ifndef ORVANE_CODEC_DECODER_REGION_API_H
#define ORVANE_CODEC_DECODER_REGION_API_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/region.h"

// Bytes per pixel of the packed layout of each LmColorType 0..19, as the split and job drivers place
// their parts in the caller's buffer.
extern const int32_t kRegionBytesPerPixel[20];

// 1 for the output types the split, job and strip drivers accept (0, 1, 2, 3, 5, 6, 7, 8, 9, 14, 15, 18,
// 19; the strip drivers also 17).
int KESPJ_RegionTypeAccepted(int outputType);
int KESPJ_StripTypeAccepted(int outputType);

// A child of `parent` over a new input of the parent's source with the window (x, y, width, height) at
// `sampleSize`, registered in the parent's children; null for a null parent, a parent reading a FILE
// stream or an input of no kind, or a failed allocation or open.
DecInfo* KESPJ_CreateTemporaryDecInfo(DecInfo* parent, uint64_t xy, uint64_t size, int sampleSize);
// A child of `parent` over another input (kind, source, size), without window or sample size.
DecInfo* KESPJ_CreateTemporaryDecInfoWithIIO(DecInfo* parent, int kind, void* source, int size);
// Clears the child's keptDecoder and destroys it (null is ignored).
void KESPJ_DestroyTemporaryDecInfo(DecInfo* child);

// Set-up of a window decode over the DecInfo's keptDecoder: null when there is none or it is not
// complete (regionReadMode 0). A sequential kept decoder gives a regionReadMode 2 record on its tables.
DecoderInfo* KESPJ_GetJpegRegionInfo(DecInfo* info, StreamBuffer* stream, DecodeRequest* request);
DecoderInfo* KESPJ_RegionPreInitialize(DecInfo* info, StreamBuffer* stream, DecoderInfo* kept);
DecoderInfo* KESPJ_RegionInitialize(DecInfo* info, StreamBuffer* stream, DecodeRequest* request, DecoderInfo* kept);
// Deletes and frees a DecoderInfo of any decode, releasing the tables a window record made for itself.
void KESPJ_ReleaseDecoderInfo(DecoderInfo* dec);

// Builds the job list of the window (strips of 128, 64 or 16 rows for sample size 1, 2 or more) in
// regionJobs; 0 for a null record or output, an output type outside the accepted set, a window inside
// one strip or a failed allocation.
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
