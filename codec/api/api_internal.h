// Helpers shared by the codec pools and the one-call functions.
#ifndef ORVANE_CODEC_API_API_INTERNAL_H
#define ORVANE_CODEC_API_API_INTERNAL_H

#include <stdint.h>

#include "lumvo/codec/api.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"

namespace lumvo_api {

// Fills a zeroed RawInfo from plane pointers and strides (null strides: all 0): types 7 and 8 one packed
// plane; 18 and 19 luma and interleaved chroma (or one contiguous buffer when planes[1] is null); 2 three
// planes (or one contiguous buffer unless planes[1] and planes[2] are both given). false for any other
// type.
bool BuildPlanarRaw(RawInfo* raw, uint8_t* const* planes, const int32_t* strides, int width, int height,
                    int colorType);

// Destroys a DecInfo that a one-call function made. Destroying resets the decoder's error value, so the
// reason a failed call (ok false) left there is put back afterwards (a failure that named none is a
// decode failure); after a call that succeeded it stays 0.
void ReleaseDecInfo(DecInfo* dec, bool ok);

// Sets the decoder's error value for a refusal of the one-call layer itself (the reason the decoder
// gives for the same input: null argument, size, file that cannot be opened, allocation).
void ReportRefusal(int32_t reason);

// Bytes of a w x h image of the colour type under the packed-buffer rule; 0 for an unknown type.
int64_t PackedImageBytes(int colorType, int64_t w, int64_t h);

// The decoders of the Ljpg and Lumvo families share one road: file input (read whole into memory up to
// 20 MiB less one byte, else decoded from the path), parse, decode at a sample size, optional Exif
// rotation and ICC correction, optional report of the output size.
struct DecodeCall {
  const char* tag;        // log tag of the family
  const char* function;   // name in the log lines
  bool lumvo;             // Lumvo rules: a file of size 0 only is refused; the option record also on parse failure
  bool needParse;         // the parse result must be 1 (the Ljpg buffer decoders do not look at it)
  bool icc;               // correct the colours by the embedded ICC profile (RGBA / BGRA outputs)
  DecodeOpt* option;      // Exif rotation request and output size, or null
};
// File size as the getFileSize twins measure it: -1 when the file does not open.
int64_t MeasureFile(const char* path);
int DecodeFromFile(const DecodeCall& call, const char* path, uint8_t* output, int colorType, int sampleSize);
int DecodeFromBuffer(const DecodeCall& call, const uint8_t* data, int size, uint8_t* output, int colorType,
                     int sampleSize);

}  // namespace lumvo_api

#endif
