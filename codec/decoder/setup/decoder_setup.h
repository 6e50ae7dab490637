// Decoder set-up and teardown: one DecoderInfo per decode, from the header parse through the output
// geometry, the colour converter, the component geometry, the upsampler selection and the first scan's
// set-up, to the point where the row drivers can decode scans; and the teardown of every table the
// record owns.
#ifndef ORVANE_CODEC_DECODER_SETUP_DECODER_SETUP_H
#define ORVANE_CODEC_DECODER_SETUP_DECODER_SETUP_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// A zeroed DecoderInfo (LUMVOKESP_OsMalloc; free with LUMVOKESP_OsFree) linked to the DecInfo and the
// StreamBuffer: the DecInfo's hook, output type and decode mode, the stream with its window as the read
// buffer, and the input. Null on allocation failure (error 4, logged).
DecoderInfo* KESPJ_NewDecoderInfo(DecInfo* info, StreamBuffer* stream);

// The YccRowCells of the record (four pointers, each to a one-pointer cell), when it has none; false
// (logged) when an allocation fails, the block then left incomplete for the teardown.
bool KESPJ_MakeYccRowCells(DecoderInfo* dec);

// KESPJ_NewDecoderInfo with the header parsed (KESPJ_ParseHeader). Null on failure: allocation (error 4) or
// parse (the record is freed). Clears the DecInfo's abortFlag unless the record pre-scans.
DecoderInfo* KESPJ_PreInitialize(DecInfo* info, StreamBuffer* stream);

// Output geometry and scale (KESPJ_ChooseOutputGeometry), start of decompression, the check that every
// block of the MCU has its Huffman tables, then the placement in the caller's buffer
// (KESPJ_PlaceOutput). Returns `dec`, or null (logged) without freeing anything: the caller deletes the
// record.
DecoderInfo* KESPJ_PostInitialize(DecInfo* info, DecodeRequest* req, DecoderInfo* dec);

// The same for the secondary decoder of a window decode: the request is exchanged for 90/270 degree
// rotations also when the output is smaller, and the output is placed in a buffer of the window's size
// (the DecInfo's regionWidth x regionHeight).
DecoderInfo* KESPJ_RegionPostInitialize(DecInfo* info, DecodeRequest* req, DecoderInfo* dec);

// KESPJ_PreInitialize, KESPJ_PostInitialize, the record interval and the YccRowCells: a DecoderInfo
// ready to decode scans, or null (everything made is released).
DecoderInfo* KESPJ_Initialize(DecInfo* info, StreamBuffer* stream, DecodeRequest* req);

// Switches the StreamBuffer to entropy addressing, chooses the colour converter (checking that the
// output type is one its writers produce), computes the component geometry, then runs
// KESPJ_InitUpsampler and KESPJ_InitDecBeforeScan. STEP_OK, or STEP_FAIL after KESPJ_DeleteDecoderInfo.
int KESPJ_StartDecompression(DecoderInfo* dec);

// Pixels across one MCU of the current scan: mcuPixelWidth, except for a region-reading YCbCr decode of a
// one-block-per-MCU scan with maxHSamp 2 and maxVSamp above 1, where the MCUs of the row share
// mcuPixelWidth x ((imageWidth + mcuPixelWidth) / mcuPixelWidth) pixels (0 without MCUs).
int KESPJ_GetMcuSampleWidth(const DecoderInfo* dec);

// Snapshots of a progressive decode over its first n recorded scans (KESPJ_GetSnapshotNumber) or over
// all of them (KESPJ_GetCurrentSnapshotNumber): one per scan, a single-component scan counting the
// vertical sampling factor of its component. 0 for n <= 0 or a null record.
int KESPJ_GetSnapshotNumber(const DecoderInfo* dec, int n);
int KESPJ_GetCurrentSnapshotNumber(const DecoderInfo* dec);

// MCUs between saved reader positions for a restart interval and the MCUs per row.
int32_t KESPJ_RecordInterval(int32_t restartInterval, int32_t mcusPerRow);

// The colour converter of slot 0 for the record's colour space, decode mode, sizes and the DecInfo's
// region mode; null for a colour space without one.
ColorConvertFn KESPJ_ChooseColorConverter(const DecInfo* info, const DecoderInfo* dec);

// 1 when the row writers behind `converter` produce the record's output type at its scale, else 0.
int KESPJ_OutputTypeWritable(const DecoderInfo* dec, ColorConvertFn converter);

#endif
