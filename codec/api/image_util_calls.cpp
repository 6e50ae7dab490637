// The image-utility one-call functions: decode into a caller buffer, Exif access, encodes into files
// and memory (optionally rotated or rescaled first) and asynchronous encodes on a worker pool.
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/api/api_internal.h"
#include "codec/decoder/modes/decode_entry.h"
#include "common/log.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/resize.h"
#include "lumvo/image_util/rotate.h"

// Offers decoding, Exif access and encoding as single calls on packed images. The encode calls
// log, check the colour type and describe the pixels with PackedRaw; the rotating and scaling ones
// first build a temporary image in EncodeRotated or EncodeScaled and send it on through EncodeTo.
// The asynchronous encode queues a job that a worker runs through encodeAsync, which uses the
// ordinary buffer encode. getExif hands its decoder to the caller, who returns it through
// destroyExif.
#define IMAGE_UTIL_TAG "LM_IMAGE_UTIL"
#define IU_LOG(...) ORV_LOG_INFO(IMAGE_UTIL_TAG, __VA_ARGS__)

namespace {

// The decoder's version text, formatted once: the image-utility calls log it on entry from any thread.
const char* VersionText() {
  // The static string lives until the program ends, so the returned pointer stays valid, and the
  // language makes its first initialisation thread-safe.
  static const std::string text = KESPJ_GetVersion();
  return text.c_str();
}

// These are the types the plain encodes accept. EncodeRotated and EncodeScaled apply their own
// narrower tests.
bool EncodableType(int t) {
  return t == LM_COLOR_YUV420 || t == LM_COLOR_RGBA8888 || t == LM_COLOR_BGRA8888 || t == LM_COLOR_NV21 ||
         t == LM_COLOR_NV12 || t == LM_COLOR_YUYV;
}

// Describes one contiguous image. The plane pointers and strides stay zero, and the pixels are
// borrowed, so they must outlive the encode.
RawInfo PackedRaw(uint8_t* pixels, int width, int height, int colorType) {
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = width;
  raw.height = height;
  raw.colorType = colorType;
  raw.colorType2 = colorType == LM_COLOR_YUYV ? 3 : colorType;
  raw.pixels = pixels;
  return raw;
}

// Where a rule-R or rule-S encode goes.
struct EncodeTarget {
  const char* path;  // file, or null for memory
  uint8_t** buffer;
  int64_t* length;
};

// The path alone decides the destination. For memory, the caller's buffer and length addresses go
// to the encoder unchanged.
int EncodeTo(const EncodeTarget& target, RawInfo* raw, int quality) {
  if (target.path != nullptr) return LUMVOKESP_PEncodeJpegToFile(raw, target.path, quality);
  return LUMVOKESP_PEncodeJpegToBuffer(raw, target.buffer, target.length, quality);
}

// Rotation before encoding. `refusal` is the function's refusal format (with the type).
int EncodeRotated(const EncodeTarget& target, uint8_t* pixels, int width, int height, int colorType, int quality,
                  int rotation, const char* refusal) {
  const bool yuv = colorType == LM_COLOR_YUV420 || colorType == LM_COLOR_NV21 || colorType == LM_COLOR_NV12 ||
                   colorType == LM_COLOR_YUYV;
  const bool fourByte = colorType == LM_COLOR_RGBA8888 || colorType == LM_COLOR_BGRA8888;
  // Other angles are not refused: a rotation of 45 passes the type check, skips the turn and
  // encodes the image upright.
  const bool turns = rotation == 90 || rotation == 180 || rotation == 270;
  // The rotation service does not turn YUYV images: such a request is refused rather than encoded wrong.
  if ((!yuv && !fourByte) || (colorType == LM_COLOR_YUYV && turns)) {
    IU_LOG(refusal, colorType);
    return 0;
  }
  const bool swap = rotation == 90 || rotation == 270;
  // The sides are set for the turned image in advance: 4000x3000 at 90 degrees is described as
  // 3000x4000. They are put back below if the turn fails.
  RawInfo raw = PackedRaw(pixels, swap ? height : width, swap ? width : height, colorType);
  // With no turn to make, the caller's pixels are encoded directly and no copy is needed. YUYV
  // gets this far only with an angle that does not turn.
  if (rotation == 0 || colorType == LM_COLOR_YUYV) return EncodeTo(target, &raw, quality);
  // Missing pixels or empty sides cannot be copied, so the encoder is left to judge them.
  if (pixels == nullptr || width < 1 || height < 1) return EncodeTo(target, &raw, quality);
  const int64_t w = width, h = height;
  // The rotation works in place, so it runs on a copy and the caller's pixels stay unchanged. Both
  // YUV sides are rounded up to even: 5x3 gives 6 * 4 * 3 / 2 = 36 bytes, against 27 in the packed
  // source, so 9 bytes are zeroed below. The 64-bit factors keep large products from overflowing
  // int.
  const int64_t copySize = fourByte ? w * h * 4 : ((w + 1) & ~int64_t{1}) * ((h + 1) & ~int64_t{1}) * 3 / 2;
  uint8_t* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(copySize)));
  if (copy == nullptr) {
    IU_LOG("LJPEG encodeJPEGToBuffer2 - allocte fail rotate buffer");
    return 0;
  }
  // The source holds its packed size; the copy's rounding margin is zeroed.
  const int64_t sourceSize = lumvo_api::PackedImageBytes(colorType, w, h);
  std::memcpy(copy, pixels, static_cast<size_t>(sourceSize));
  if (copySize > sourceSize) std::memset(copy + sourceSize, 0, static_cast<size_t>(copySize - sourceSize));
  if (turns && lumvo_rotate(copy, width, height, colorType, rotation) != 1) {
    // A failed rotation encodes the image unturned.
    raw.width = width;
    raw.height = height;
  }
  // Until here raw pointed at the caller's pixels; the encode must read the copy, turned or not.
  raw.pixels = copy;
  const int ok = EncodeTo(target, &raw, quality);
  free(copy);
  return ok;
}

// Scaling before encoding; `name` is "encodeScaledJPEGToFile" or "encodeScaledJPEGToBuffer".
int EncodeScaled(const EncodeTarget& target, const char* name, uint8_t* pixels, int srcW, int srcH, int dstW,
                 int dstH, int colorType, int quality) {
  // Only the two types with a resize call below go on. The others are refused even when source and
  // target sizes are equal, because this test comes first.
  switch (colorType) {
    case LM_COLOR_YUV420: case LM_COLOR_NV21: break;
    case LM_COLOR_RGBA8888: IU_LOG("LJPEG %s - not support rgba8888 resize", name); return 0;
    case LM_COLOR_BGRA8888: IU_LOG("LJPEG %s - not support bgra8888 resize", name); return 0;
    case LM_COLOR_YUYV: IU_LOG("LJPEG %s - not support yuyv8888 resize", name); return 0;
    case LM_COLOR_NV12: IU_LOG("LJPEG %s - not support nv12 resize", name); return 0;
    default: IU_LOG("LJPEG %s not support type : %d", name, colorType); return 0;
  }
  // Equal sizes need no resampling, so the source is encoded in place without a temporary image.
  if (srcW == dstW && srcH == dstH) {
    RawInfo raw = PackedRaw(pixels, dstW, dstH, colorType);
    return EncodeTo(target, &raw, quality);
  }
  if (pixels == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return 0;
  const int64_t tw = dstW, th = dstH;
  // One formula serves both types, since two chroma planes of half width take as much as one
  // interleaved plane of even width. For 5x3 that is 15 + 6 * 2 = 27 bytes.
  const int64_t size = tw * th + ((tw + 1) & ~int64_t{1}) * ((th + 1) / 2);
  uint8_t* scaled = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
  if (scaled == nullptr) return 0;
  if (colorType == LM_COLOR_YUV420) {
    lumvo_resize_yuv420(pixels, scaled, srcW, srcH, dstW, dstH);
  } else {
    lumvo_resize_nv21(pixels, scaled, srcW, srcH, dstW, dstH);
  }
  RawInfo raw = PackedRaw(scaled, dstW, dstH, colorType);
  const int ok = EncodeTo(target, &raw, quality);
  // The encode has returned by now, so nothing reads the scaled pixels any more.
  free(scaled);
  return ok;
}

// Fits encodeAsync to the pool's task signature; the job is freed there.
void AsyncTask(void* arg) { encodeAsync(static_cast<EncodeAsyncJob*>(arg)); }

}  // namespace

// Decodes at full sample size into the caller's buffer, which must hold width x height pixels of
// the colour type. Each refusal made here sets the error value, so a caller can ask for the reason
// after a 0.
int decodeJPEG(const uint8_t* source, int size, uint8_t* output, int width, int height, int colorType) {
  if (size < 0 || source == nullptr || output == nullptr) {
    lumvo_api::ReportRefusal(size < 0 ? DEC_ERR_SIZE : DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (!(colorType == 2 || colorType == 7 || colorType == 8 || colorType == 17 || colorType == 18 ||
        colorType == 19)) {
    IU_LOG("LJPEG decodeJPEG not support type : %d", colorType);
    lumvo_api::ReportRefusal(DEC_ERR_DECODE);
    return 0;
  }
  if (width < 1 || height < 1) {
    lumvo_api::ReportRefusal(DEC_ERR_SIZE);
    return 0;
  }
  // A size of 0 selects the mode that DecodeFromFile uses for paths, so source is then read as a
  // file name and not as JPEG bytes.
  DecInfo* dec = LUMVOKESP_CreateDecInfo(size != 0 ? 1 : 0, const_cast<uint8_t*>(source), static_cast<uint32_t>(size),
                                         colorType, 0);
  if (dec == nullptr) return 0;  // the decoder has left its reason
  HInfo header;
  int ok = 0;
  // Decoding needs a successful parse first. The requested width and height are passed on as they
  // are, without comparison with the header.
  if (LUMVOKESP_Parser(dec, &header) == 1) ok = LUMVOKESP_PDecodeJPEG(dec, output, width, height, 1);
  lumvo_api::ReleaseDecInfo(dec, ok == 1);
  return ok == 1 ? 1 : 0;
}

// Returns a live decoder that has parsed and decoded the image once. As in decodeJPEG, a size of 0
// makes source a path. The caller owns the result and must pass it to destroyExif.
DecInfo* getExif(const uint8_t* source, int size) {
  IU_LOG("LJPEG getExif - %s", VersionText());
  if (source == nullptr || size < 0) return nullptr;
  DecInfo* dec = LUMVOKESP_CreateDecInfo(size != 0 ? 1 : 0, const_cast<uint8_t*>(source), static_cast<uint32_t>(size),
                                         LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    lumvo_api::ReleaseDecInfo(dec, false);
    return nullptr;
  }
  // The decode runs at an eighth of each side to keep it cheap: 4000x3000 becomes 500x375, with
  // 750000 bytes of scratch at four bytes per pixel.
  const int w = header.width / 8, h = header.height / 8;
  const size_t bytes = static_cast<size_t>(w > 0 ? w : 1) * static_cast<size_t>(h > 0 ? h : 1) * 4;
  uint8_t* scratch = static_cast<uint8_t*>(malloc(bytes));
  int ok = 0;
  // An image under 8 pixels wide or high has a reduced side of 0, so it skips the decode and ends
  // as a failure.
  if (scratch != nullptr && w > 0 && h > 0) {
    dec->regionMode = 1;
    dec->regionX = 0;
    dec->regionY = 0;
    dec->regionWidth = w;
    dec->regionHeight = 0;
    ok = LUMVOKESP_DecodeJPEG(dec, scratch, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  }
  const bool noScratch = scratch == nullptr;
  // The pixels are thrown away; what the caller receives is the state left in the decoder.
  free(scratch);
  if (ok != 1) {
    // The reason is set before the release because ReleaseDecInfo saves the current error value
    // and restores it after destroying the decoder.
    if (noScratch) lumvo_api::ReportRefusal(DEC_ERR_ALLOC);
    lumvo_api::ReleaseDecInfo(dec, false);
    return nullptr;
  }
  return dec;
}

// Counterpart of getExif. A null handle returns 0 and a destroyed one 1; the handle is invalid
// afterwards.
int destroyExif(DecInfo* info) {
  if (info == nullptr) return 0;
  LUMVOKESP_DestroyDecInfo(info);
  return 1;
}

int encodeJPEGToFile(uint8_t* pixels, int width, int height, int colorType, const char* path, int quality) {
  IU_LOG("LJPEG encodeJPEGToFile - %s\n", VersionText());
  if (!EncodableType(colorType)) {
    IU_LOG("LJPEG encodeJPEGToFile not support type : %d\n", colorType);
    return 0;
  }
  // raw lives on this stack frame, which is enough because the encode is complete when the call
  // returns.
  RawInfo raw = PackedRaw(pixels, width, height, colorType);
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

// Takes the same steps as encodeJPEGToFile, so equal arguments reach the encoder in the same form.
int encodeJPEGToFileOpt(uint8_t* pixels, int width, int height, int colorType, const char* path, int quality) {
  IU_LOG("LJPEG encodeJPEGToFileOpt - %s", VersionText());
  if (!EncodableType(colorType)) {
    IU_LOG("LJPEG encodeJPEGToFileOpt not support type : %d", colorType);
    return 0;
  }
  RawInfo raw = PackedRaw(pixels, width, height, colorType);
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

// The type check is left to EncodeRotated, because whether YUYV is allowed depends on the angle.
int encodeJPEGToFile2(uint8_t* pixels, int width, int height, int colorType, const char* path, int quality,
                      int rotation) {
  IU_LOG("LJPEG encodeJPEGToFile - %s\n", VersionText());
  const EncodeTarget target{path, nullptr, nullptr};
  return EncodeRotated(target, pixels, width, height, colorType, quality, rotation,
                       "LJPEG encodeJPEGToFile not support type : %d\n");
}

// buffer and length are passed through to the encoder; this function neither allocates nor frees
// the output.
int encodeJPEGToBuffer(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer, int64_t* length,
                       int quality) {
  IU_LOG("LJPEG encodeJPEGToBuffer - %s", VersionText());
  if (!EncodableType(colorType)) {
    IU_LOG("LJPEG encodeJPEGToBuffer not support type : %d", colorType);
    return 0;
  }
  RawInfo raw = PackedRaw(pixels, width, height, colorType);
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

// Differs from encodeJPEGToBuffer only in its log lines, the first of which also records size,
// type and quality.
int encodeJPEGToBufferOpt(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer, int64_t* length,
                          int quality) {
  IU_LOG("LJPEG encodeJPEGToBufferOpt - ver : %s, wdt : %d, hgt : %d, type : %d, quality : %d", VersionText(),
         width, height, colorType, quality);
  if (!EncodableType(colorType)) {
    IU_LOG("LJPEG encodeJPEGToBufferOpt not support type : %d", colorType);
    return 0;
  }
  RawInfo raw = PackedRaw(pixels, width, height, colorType);
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

// Memory counterpart of encodeJPEGToFile2: the null path in the target sends the result to buffer
// and length.
int encodeJPEGToBuffer2(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer, int64_t* length,
                        int quality, int rotation) {
  IU_LOG("LJPEG encodeJPEGToBuffer - %s", VersionText());
  const EncodeTarget target{nullptr, buffer, length};
  return EncodeRotated(target, pixels, width, height, colorType, quality, rotation,
                       "LJPEG encodeJPEGToBuffer2 not support type : %d");
}

// The destination size is also the size of the JPEG. The source is not modified, as any scaling
// goes into a temporary image.
int encodeScaledJPEGToFile(uint8_t* pixels, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int colorType,
                           const char* path, int quality) {
  IU_LOG("LJPEG encodeScaledJPEGToFile - %s", VersionText());
  const EncodeTarget target{path, nullptr, nullptr};
  return EncodeScaled(target, "encodeScaledJPEGToFile", pixels, srcWidth, srcHeight, dstWidth, dstHeight, colorType,
                      quality);
}

int encodeScaledJPEGToBuffer(uint8_t* pixels, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                             int colorType, uint8_t** buffer, int64_t* length, int quality) {
  IU_LOG("LJPEG encodeScaledJPEGToBuffer - %s", VersionText());
  const EncodeTarget target{nullptr, buffer, length};
  return EncodeScaled(target, "encodeScaledJPEGToBuffer", pixels, srcWidth, srcHeight, dstWidth, dstHeight,
                      colorType, quality);
}

// Creates the pool for encodeJPEGToBufferAsync; waitTask ends it.
lm_threadpool* initTask(int threads) { return lm_threadpool_init(threads); }

// Returns 1 once the job is queued, which says nothing about the encode itself. The pixels, buffer
// and length are stored as pointers and must stay valid until the worker has finished, for example
// until waitTask returns.
int encodeJPEGToBufferAsync(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer,
                            int64_t* length, int quality, lm_threadpool* pool) {
  EncodeAsyncJob* job = static_cast<EncodeAsyncJob*>(calloc(1, sizeof(EncodeAsyncJob)));
  if (job == nullptr) return -1;
  job->pixels = pixels;
  job->outBuffer = buffer;
  job->path = nullptr;
  job->outLength = length;
  job->colorType = colorType;
  job->width = width;
  job->height = height;
  job->quality = quality;
  const int r = lm_threadpool_add_task(pool, AsyncTask, job, 0);
  // Only a job the pool did not take is freed here; after a successful add it belongs to the
  // worker, which may already have freed it.
  if (r != 1) free(job);
  return r;
}

int encodeJPEGToFileAsync(uint8_t* pixels, int width, int height, int colorType, const char* path, int quality,
                          lm_threadpool* pool) {
  (void)pixels;
  (void)width;
  (void)height;
  (void)colorType;
  (void)path;
  (void)quality;
  (void)pool;
  return -1;
}

// Consumes the job in every case. The encode result is dropped, so callers must look at the output
// buffer and length to see whether anything was written.
void encodeAsync(EncodeAsyncJob* job) {
  if (job == nullptr) return;
  // Jobs were queued unchecked, so null pixels, zero sides, a quality below 1 or a missing output
  // slot are sorted out here, and such a job ends without an encode.
  if (job->pixels != nullptr && job->width != 0 && job->height != 0 && job->quality >= 1 && job->outBuffer != nullptr) {
    encodeJPEGToBuffer(const_cast<uint8_t*>(job->pixels), job->width, job->height, job->colorType, job->outBuffer,
                       job->outLength, job->quality);
  }
  free(job);
}

// This frees the pool as well as waiting, so further asynchronous encodes need a new one from
// initTask.
int waitTask(lm_threadpool* pool) { return lm_threadpool_free(pool, 1); }
