// Internal companions of the public decoder record (lumvo/codec/dec_info.h).
#ifndef ORVANE_CODEC_BASE_DEC_RECORD_H
#define ORVANE_CODEC_BASE_DEC_RECORD_H

#include <stdint.h>

#include <atomic>
#include <type_traits>

#include "lumvo/codec/dec_info.h"

// The record is a plain C struct with the fields in their documented order; it is not padded to any
// particular size.
static_assert(std::is_standard_layout<DecInfo>::value, "DecInfo is a C record");
static_assert(std::is_trivially_copyable<DecInfo>::value, "DecInfo is a C record");
static_assert(std::is_standard_layout<DecHandle>::value && std::is_trivially_copyable<DecHandle>::value,
              "DecHandle is a C record");

// Bytes per chunk of an opened input.
enum : int32_t { KESP_INPUT_CHUNK = 16384 };

// Default skip width D of the AC skip tables; 14 for a single-image decode with 256 KiB chunks.
enum : int32_t { KESP_LOOKAHEAD_BITS = 12, KESP_LOOKAHEAD_BITS_LARGE = 14 };

// Calls of LUMVOKESP_CheckFn since load (the progress callback sees the 4th, then every 3rd).
extern std::atomic<int32_t> gCheckFnCounter;

// Number of handle slots; handle 0 is never used.
enum : int32_t { KESP_HANDLE_SLOTS = 256 };

// The process-wide handle table (unguarded: handles are opened and closed from one thread at a time).
extern DecHandle* gDecHandleTable[KESP_HANDLE_SLOTS];

// Deletes (KESPJ_DeleteDecoderInfo) and frees the record's keptDecoder and clears the field; 1, 0 for a
// null record. Defined with the decoder's teardown.
int KESPJ_DestroyJpegInfo(DecInfo* dec);

// Sets the look-ahead fields (D = 12: 12, 4095, 4096, 8192).
void KESP_SetDefaultLookAhead(DecInfo* dec);

#endif
