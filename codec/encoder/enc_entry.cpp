// The entry points of the encoder core: set-up, header, the iMCU-row loop and the end of the data for
// memory, file and callback output, with the strip rules of strip-parallel encodes.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/encoder/enc_fetch.h"
#include "codec/encoder/enc_log.h"
#include "codec/encoder/enc_progressive.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/lm_types.h"

// An encode runs in a fixed order: initialise a JEInfo, write the header, load and code one iMCU
// row after another, finish the data, then destroy the JEInfo. For each row the loader chosen by
// colour type runs first, and compressRow then codes the shared sample rows. The entry points
// differ in their output (memory, file or callback), and the plain ones build a default option
// from a quality and forward to the fuller ones. In a strip encode only the first strip writes the
// header, and only the last one writes the end mark. Coding failures travel from the JEInfo to
// raw->error.
int __vek_jpeg_enc_process_image_data(JEInfo* info) {
  switch (info->colorType) {
    case LM_COLOR_RGB565: __vek_jpeg_enc_get_raw_rgb565_data(info); break;
    case LM_COLOR_RGB888: __vek_jpeg_enc_get_raw_rgb888_data(info); break;
    case LM_COLOR_YUV420: case LM_COLOR_YUV422: case LM_COLOR_GRAY: case LM_COLOR_YUV440: case LM_COLOR_YUV444:
      __vek_jpeg_enc_get_raw_data(info);
      break;
    case LM_COLOR_RGBA8888: __vek_jpeg_enc_get_raw_rgba8888_data(info); break;
    case LM_COLOR_BGRA8888: __vek_jpeg_enc_get_raw_bgra8888_data(info); break;
    case LM_COLOR_YUYV: __vek_jpeg_enc_get_raw_yuyv_data(info); break;
    case LM_COLOR_NV21: __vek_jpeg_enc_get_raw_yuv420_nv21_data(info); break;
    case LM_COLOR_NV12: __vek_jpeg_enc_get_raw_yuv420_nv12_data(info); break;
    default: break;
  }
  const int ok = info->compressRow(info, info->sampleBuffer->sampleRows);
  info->sampleBuffer->rowsDone++;
  return ok;
}

namespace {

// The staging pointer is read from info, so info goes last. Callers must take the output buffer,
// total and error code out of info before this call.
void Destroy(JEInfo* info) {
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info->staging);
  LUMVOKESP_OsFree(info);
}

// Runs every iMCU row of the image; 0 when a row could not be coded.
int RunRows(JEInfo* info) {
  // Luma rows per iMCU row: with maxVSamp 2 the step is 16, so a height of 1080 takes 68 rounds,
  // the last one only partly filled.
  const int step = 8 * info->maxVSamp;
  while (info->nextRow < info->height) {
    if (!__vek_jpeg_enc_process_image_data(info)) {
      info->errorCode = ENC_ERR_ALLOC;
      return 0;
    }
    info->nextRow = static_cast<uint16_t>(info->nextRow + step);
  }
  // Progressive passes need the whole image, so they start only after the last row has gone
  // through.
  if (info->isProgressive && !enc_progressive_run_passes(info)) {
    info->errorCode = ENC_ERR_ALLOC;
    return 0;
  }
  return 1;
}

// Size of a halved chroma dimension, rounded up so that an odd edge keeps its sample: 1081 gives
// 541.
int64_t HalfUp(int64_t x) { return (x + 1) / 2; }

// Frees a resize handle with its band records (three for Lanczos, the first for bilinear).
void FreeResize(resize_strip_handle* handle, int mode) {
  if (handle == nullptr) return;
  const int bands = mode == 2 ? 1 : 3;
  for (int i = 0; i < bands; ++i) free(handle->plane[i]);
  free(handle);
}

// Places the plane pointers of a strip (without a resize handle).
void PlaceStrip(JEInfo* info, const RawInfo* raw) {
  // Plane starts depend on the full height F, because the pixels hold the whole image, while S
  // moves each plane down to the strip's first row. The 64-bit types keep products such as w * F
  // from overflowing.
  const int64_t w = raw->width, S = raw->stripStartRow, F = raw->fullHeight;
  uint8_t* px = raw->pixels;
  switch (info->layout) {
    case 2: {
      uint8_t *y = raw->planeY, *u = raw->planeU, *v = raw->planeV;
      // Separate plane pointers are used only when there is no contiguous image. In a contiguous
      // one of 100 x 80, U starts at 8000 and V at 8000 + 50 * 40 = 10000.
      if (px != nullptr) {
        y = px;
        u = px + w * F;
        v = u + HalfUp(w) * HalfUp(F);
      }
      info->planeY = y + info->strideY * S;
      info->planeU = u + info->strideU * HalfUp(S);
      info->planeV = v + info->strideV * HalfUp(S);
      break;
    }
    // Chroma has half the width but every row, so its row offset is S itself. For 100 x 80, U
    // starts at 8000 and V at 12000.
    case 3:
      info->planeY = px + w * S;
      info->planeU = px + w * F + HalfUp(w) * S;
      info->planeV = px + w * F + HalfUp(w) * F + HalfUp(w) * S;
      break;
    // Chroma has the full width and half the rows, so S is halved in the chroma offsets.
    case 14:
      info->planeY = px + w * S;
      info->planeU = px + w * F + w * HalfUp(S);
      info->planeV = px + w * F + w * HalfUp(F) + w * HalfUp(S);
      break;
    case 15:
      info->planeY = px + w * S;
      info->planeU = px + w * F + w * S;
      info->planeV = px + 2 * w * F + w * S;
      break;
    case 17:
      // Two pixels share four bytes, so an odd width is rounded up to a pair: 101 pixels take 2 *
      // 102 = 204 bytes a row. U and V are bytes 1 and 3 of each group.
      info->planeY = px + 2 * ((w + 1) & ~int64_t{1}) * S;
      info->planeU = info->planeY + 1;
      info->planeV = info->planeY + 3;
      break;
    case 18:
    case 19: {
      uint8_t* luma = px != nullptr ? px : raw->planeY;
      // One interleaved chroma plane follows the luma, or is given in planeU. Layout 18 has V
      // first in each pair and layout 19 has U first, hence the one-byte shifts below.
      uint8_t* chroma = px != nullptr ? px + static_cast<int64_t>(info->strideY) * F : raw->planeU;
      info->planeY = luma + info->strideY * S;
      uint8_t* c = chroma + info->strideU * HalfUp(S);
      info->planeV = info->layout == 18 ? c : c + 1;
      info->planeU = info->layout == 18 ? c + 1 : c;
      break;
    }
    default:
      break;
  }
}

// Places the planes of a strip on the resampler's output strip B.
void PlaceResized(JEInfo* info, const RawInfo* raw, uint8_t* B) {
  // The resampler's buffer holds this strip alone, so the planes are spaced by the strip height
  // and no start row is added.
  const int64_t w = raw->width, r = raw->height;
  switch (info->layout) {
    case 2:
      info->planeY = B;
      info->planeU = B + static_cast<int64_t>(info->strideY) * r;
      info->planeV = info->planeU + HalfUp(w) * HalfUp(r);
      break;
    case 18:
    case 19: {
      info->planeY = B;
      uint8_t* c = B + w * r;
      info->planeV = info->layout == 18 ? c : c + 1;
      info->planeU = info->layout == 18 ? c + 1 : c;
      break;
    }
    default:
      info->pixels = B;
      break;
  }
}

// Continues the restart sequence of a later strip.
void ContinueRestarts(JEInfo* info, const RawInfo* raw) {
  const int R = info->restartInterval;
  if (R <= 0) return;
  // c is the number of whole restart intervals before this strip. With 10 MCUs a row, an interval
  // of 4, maxVSamp 2 and start row 64, there are 40 MCUs before it, so c is 10 and the number
  // becomes 9 % 8 = 1. Adding 8 keeps c = 0 from going negative: it gives 7.
  const int64_t c = (static_cast<int64_t>(info->mcusPerRow) * (raw->stripStartRow / (8 * info->maxVSamp))) / R;
  info->nextRestartNum = static_cast<int32_t>(((c - 1) % 8 + 8) % 8);
  info->mcusSinceRestart = 0;
}

// Everything but the quality is zero, so customTables is off unless a Huffman scan turns it on
// later.
EncOption MakeOption(int quality) {
  EncOption o;
  std::memset(&o, 0, sizeof(o));
  o.quality = quality;
  return o;
}

}  // namespace

// Takes ownership of the resize handle and frees it on every return. Once set-up has succeeded,
// *buffer is updated even on failure, because the output may have moved while growing; *length
// changes only on success.
int vek_enc_jpeg_to_buffer_ex(RawInfo* raw, uint8_t** buffer, int64_t* length, EncOption* option,
                              resize_strip_handle* resize, int resizeMode) {
  if (raw == nullptr || buffer == nullptr || length == nullptr || option == nullptr) {
    FreeResize(resize, resizeMode);
    return 0;
  }
  // The extra scan is for whole baseline images: a strip sees only its own rows, while one header
  // serves all strips.
  if (raw->optimizeHuffman && !raw->isStrip && !raw->progressive &&
      vek_get_scanning_huffman(raw, option->quality, option))
    option->customTables = 1;
  EncOutput out;
  out.kind = ENC_OUTPUT_MEMORY;
  out.file = nullptr;
  out.buffer = *buffer;
  // A length beyond the 32-bit capacity field is used as the largest capacity it holds.
  out.capacity = *length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(*length);
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, &out, option, nullptr);
  if (info == nullptr) {
    ENC_LOG("[%s : initiaize fail!!(%d)]\n");
    FreeResize(resize, resizeMode);
    return 0;
  }
  uint8_t* resized = nullptr;
  int ok = 1;
  if (!raw->isStrip) {
    info->exifInfo = raw->exifInfo;
    info->app1Data = raw->app1Data;
    info->app1Length = raw->app1Length;
    ok = __vek_jpeg_enc_make_header(info);
  } else {
    if (!raw->notFirstStrip) {
      info->exifInfo = raw->exifInfo;
      info->app1Data = raw->app1Data;
      info->app1Length = raw->app1Length;
      // The header must state the height of the whole picture, but RunRows stops at info->height,
      // so the strip's own height is put back right after.
      info->height = raw->fullHeight;
      ok = __vek_jpeg_enc_make_header(info);
      info->height = raw->height;
    } else {
      ContinueRestarts(info, raw);
    }
    if (resize != nullptr) {
      // PlaceResized has no plane placement for these layouts, so they are refused before any
      // resampling.
      if (info->layout == 3 || info->layout == 14 || info->layout == 15 || info->layout == 17) {
        ENC_LOG("[%s : not support type resize encoder!!(%d)]\n");
        FreeResize(resize, 1);
        *buffer = info->dest->buffer;
        Destroy(info);
        return 0;
      }
      if (resizeMode == 2) {
        resize_bilinear_process(resize);
        resized = _resize_bilinear_get_output_buff(resize);
      } else {
        resize_lanczos_process(resize);
        resized = _resize_lanczos_get_output_buff(resize);
      }
      // The planes now point into the resized buffer, which must therefore live until the rows are
      // coded and is freed only after Destroy.
      PlaceResized(info, raw, resized);
    } else {
      PlaceStrip(info, raw);
    }
  }
  if (ok) ok = RunRows(info);
  if (ok) {
    // A strip that others follow must not close the image, since their data continues it.
    ok = (raw->isStrip && raw->notLastStrip) ? __vek_jpeg_enc_make_without_end_mark(info)
                                              : __vek_jpeg_enc_make_end_mark(info);
  }
  *buffer = info->dest->buffer;
  if (ok) {
    *length = static_cast<int64_t>(info->dest->total);
  } else {
    // An encode that failed without a recorded reason is reported as an allocation error.
    raw->error = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ALLOC;
  }
  Destroy(info);
  free(resized);
  FreeResize(resize, resizeMode);
  return ok;
}

int vek_enc_jpeg_to_buffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality) {
  if (raw == nullptr || buffer == nullptr || length == nullptr) return 0;
  if (*length < 0) {
    raw->error = ENC_ERR_NEGATIVE_LENGTH;
    ORV_LOG_INFO(LJPEG_STAT_TAG, "[%s:%d]", __func__, __LINE__);
    return 0;
  }
  // Small buffers are raised to 2048 bytes first, so *buffer must be null or a block that
  // LUMVOKESP_OsRealloc accepts. If that fails, *buffer and *length stay as the caller passed
  // them.
  if (*length <= 2047) {
    ORV_LOG_INFO(LJPEG_STAT_TAG, "[%s:%d]", __func__, __LINE__);
    uint8_t* grown = static_cast<uint8_t*>(LUMVOKESP_OsRealloc(*buffer, 2048));
    if (grown == nullptr) {
      raw->error = ENC_ERR_ALLOC;
      return 0;
    }
    *buffer = grown;
    *length = 2048;
  }
  EncOption option = MakeOption(quality);
  return vek_enc_jpeg_to_buffer_ex(raw, buffer, length, &option, nullptr, 0);
}

// Opening with "wb" empties an existing file before the encode starts, and a failed encode leaves
// whatever was written so far. The file is closed on each path after it is opened.
int vek_enc_jpeg_to_file_ex(RawInfo* raw, const char* path, EncOption* option) {
  if (raw == nullptr || path == nullptr || option == nullptr) return 0;
  FILE* f = LUMVOKESP_OsFopen(path, "wb");
  if (f == nullptr) {
    raw->error = ENC_ERR_OPEN;
    ORV_LOG_INFO(LJPEG_STAT_TAG, "[%s:%d]", __func__, __LINE__);
    return 0;
  }
  if (raw->optimizeHuffman && !raw->progressive && vek_get_scanning_huffman(raw, option->quality, option))
    option->customTables = 1;
  EncOutput out;
  out.kind = ENC_OUTPUT_FILE;
  out.file = f;
  out.buffer = nullptr;
  out.capacity = 0;
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, &out, option, nullptr);
  if (info == nullptr) {
    ENC_LOG("[%s : pJEInfo fail!!(%d)]\n");
    LUMVOKESP_OsFclose(f);
    return 0;
  }
  info->exifInfo = raw->exifInfo;
  int ok = __vek_jpeg_enc_make_header(info);
  if (ok) ok = RunRows(info);
  if (ok) ok = __vek_jpeg_enc_make_end_mark(info);
  if (!ok) raw->error = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ALLOC;
  Destroy(info);
  LUMVOKESP_OsFclose(f);
  return ok;
}

int vek_enc_jpeg_to_file(RawInfo* raw, const char* path, int quality) {
  if (raw == nullptr) return 0;
  EncOption option = MakeOption(quality);
  return vek_enc_jpeg_to_file_ex(raw, path, &option);
}

int vek_enc_jpeg_to_stream_ex(RawInfo* raw, EncWriteCallback callback, EncOption* option, void* user) {
  if (raw == nullptr || callback == nullptr || option == nullptr) return 0;
  EncOutput out;
  out.kind = ENC_OUTPUT_CALLBACK;
  out.file = nullptr;
  out.buffer = nullptr;
  out.capacity = 0;
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, &out, option, nullptr);
  if (info == nullptr) {
    ENC_LOG("[%s : pJEInfo fail!!(%d)]\n");
    return 0;
  }
  // The callback must be in place before the header, the first step that produces output.
  info->dest->callback = callback;
  info->dest->user = user;
  info->exifInfo = raw->exifInfo;
  int ok = __vek_jpeg_enc_make_header(info);
  if (ok) ok = RunRows(info);
  if (ok) ok = __vek_jpeg_enc_make_end_mark(info);
  if (!ok) raw->error = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ALLOC;
  Destroy(info);
  return ok;
}

// Stricter than the function it calls: a null user pointer is refused here but accepted there.
int vek_enc_jpeg_to_stream(RawInfo* raw, EncWriteCallback callback, int quality, void* user) {
  if (raw == nullptr || callback == nullptr || user == nullptr) return 0;
  EncOption option = MakeOption(quality);
  return vek_enc_jpeg_to_stream_ex(raw, callback, &option, user);
}

namespace {

// For memory output the record is also the result: buffer is the current block even after a
// failure, and on success capacity is overwritten with the JPEG's length. A caller that reuses the
// record must set capacity again.
int EncodeToOutput(RawInfo* raw, EncOutput* output, EncOption* option, bool closeFile) {
  JEInfo* info = __vek_jpeg_enc_initiaize(raw, output, option, nullptr);
  if (info == nullptr) {
    ENC_LOG("[%s : pJEInfo fail!!(%d)]\n");
    if (closeFile) LUMVOKESP_OsFclose(output->file);
    return 0;
  }
  info->exifInfo = raw->exifInfo;
  int ok = __vek_jpeg_enc_make_header(info);
  if (ok) ok = RunRows(info);
  if (ok) ok = __vek_jpeg_enc_make_end_mark(info);
  if (output->kind == ENC_OUTPUT_MEMORY) {
    output->buffer = info->dest->buffer;
    if (ok) output->capacity = static_cast<int32_t>(info->dest->total);
  }
  // This has to come before Destroy, which frees the info that holds the error code.
  if (!ok) raw->error = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ALLOC;
  Destroy(info);
  if (closeFile) LUMVOKESP_OsFclose(output->file);
  return ok;
}

}  // namespace

int vek_enc_jpeg_to_buffer_ex_full_buffer(RawInfo* raw, EncOutput* output, EncOption* option) {
  if (raw == nullptr || output == nullptr || option == nullptr) return 0;
  output->kind = ENC_OUTPUT_MEMORY;
  return EncodeToOutput(raw, output, option, false);
}

int vek_enc_jpeg_to_buffer_full_buffer(RawInfo* raw, EncOutput* output, int quality) {
  EncOption option = MakeOption(quality);
  return vek_enc_jpeg_to_buffer_ex_full_buffer(raw, output, &option);
}

// Takes over output->file and closes it even when another argument is refused, so the caller must
// not close it again.
int vek_enc_jpeg_to_file_ex_full_buffer(RawInfo* raw, EncOutput* output, EncOption* option) {
  if (output == nullptr) return 0;
  if (raw == nullptr || option == nullptr || output->file == nullptr) {
    LUMVOKESP_OsFclose(output->file);
    return 0;
  }
  output->kind = ENC_OUTPUT_FILE;
  return EncodeToOutput(raw, output, option, true);
}

int vek_enc_jpeg_to_file_full_buffer(RawInfo* raw, EncOutput* output, int quality) {
  EncOption option = MakeOption(quality);
  return vek_enc_jpeg_to_file_ex_full_buffer(raw, output, &option);
}
