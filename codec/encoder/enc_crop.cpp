// The crop encoder: re-encodes quantised coefficient blocks handed over MCU by MCU (by a decode of an
// existing JPEG) as a baseline JPEG that carries the source's quantisation tables unchanged.
#include "codec/encoder/enc_crop.h"

#include <cstring>

#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

#define CROP_LOG(format, ...) ORV_LOG_INFO(LJPEG_STAT_TAG, format, __func__, __LINE__, ##__VA_ARGS__)

JEInfo* ljpeg_crop_encoder_init(void* destination, int64_t* capacity, int width, int height, int colorType,
                                int toMemory) {
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = width;
  raw.height = height;
  raw.colorType = colorType;
  EncOutput* output = static_cast<EncOutput*>(LUMVOKESP_OsMalloc(sizeof(EncOutput)));
  if (output == nullptr) {
    CROP_LOG("[%s:%d]");
    return nullptr;
  }
  std::memset(output, 0, sizeof(EncOutput));
  EncOption option;
  std::memset(&option, 0, sizeof(option));
  option.quality = 95;
  if (toMemory) {
    output->kind = ENC_OUTPUT_MEMORY;
    output->buffer = static_cast<uint8_t*>(destination);
    int64_t room = capacity != nullptr ? *capacity : 0;
    if (output->buffer == nullptr || room < 0) room = 0;
    output->capacity = room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room);
  } else {
    output->kind = ENC_OUTPUT_FILE;
    output->file = destination != nullptr ? LUMVOKESP_OsFopen(static_cast<const char*>(destination), "wb") : nullptr;
    if (output->file == nullptr) {
      CROP_LOG("[%s:%d]");
      LUMVOKESP_OsFree(output);
      return nullptr;
    }
  }
  JEInfo* info = enc_initialize_for_blocks(&raw, output, &option, nullptr);
  if (info == nullptr) {
    CROP_LOG("[%s : pJEInfo fail!!(%d)]\n");
    if (output->file != nullptr) LUMVOKESP_OsFclose(output->file);
    LUMVOKESP_OsFree(output);
    return nullptr;
  }
  info->output = output;
  return info;
}

int ljpeg_crop_encoder_make_header(JEInfo* info, uint16_t** quantTables, const int32_t* tableIndices) {
  if (info == nullptr || quantTables == nullptr || tableIndices == nullptr) {
    CROP_LOG("[%s:%d]");
    return 0;
  }
  int count = 0;
  for (int i = 0; i < 4; ++i) count += quantTables[i] != nullptr;
  info->quantTableCount = count;
  for (int i = 0; i < 4; ++i) {
    if (info->numComponents > i) {
      // A table number outside 0..3 cannot be written in a frame header.
      if (tableIndices[i] < 0 || tableIndices[i] > 3) {
        CROP_LOG("[%s:%d] - invalid quantisation table index : %d", tableIndices[i]);
        return 0;
      }
      info->componentInfo[i].quantTableNo = static_cast<uint8_t>(tableIndices[i]);
    }
    if (info->quantTables[i] == nullptr && !__vek_jpeg_enc_set_quant_table(info, vek_chrominanceQuantTbl, i)) break;
    const uint16_t* source = quantTables[i];
    if (source == nullptr) continue;
    for (int k = 0; k < 64; ++k) {
      // The header carries 8-bit tables: a wider value would be written wrongly.
      if (source[k] > 255) {
        CROP_LOG("[%s:%d] - quantisation value above 255 : %d", source[k]);
        return 0;
      }
      info->quantTables[i][k] = source[k];
      info->quantTableSpecs[i]->values[k] = source[k];
    }
    info->quantTableSpecs[i]->sent = 0;
  }
  return __vek_jpeg_enc_make_header(info);
}

namespace {

// The largest DC difference and AC value a baseline file codes (8-bit samples: 11 and 10 magnitude bits);
// the standard tables have no code for larger ones.
constexpr int kMaxDcDifference = 2047;
constexpr int kMaxAcValue = 1023;

// True when every block of the MCU can be written: damaged source data decodes to values beyond the
// baseline ranges, which would come out as symbols without a code, a file no decoder reads.
bool BaselineCodable(const JEInfo* info, int16_t** blocks) {
  if (info->entropy == nullptr) return false;
  int32_t last[3];
  std::memcpy(last, info->entropy->lastDc, sizeof(last));
  for (int i = 0; i < info->blocksInMcu; ++i) {
    const int16_t* block = blocks[i];
    const int ci = info->mcuMembership[i];
    if (block == nullptr || ci < 0 || ci > 2) return false;
    // After a restart marker the difference is the value itself: both must be codable.
    const int32_t diff = block[0] - last[ci];
    if (diff > kMaxDcDifference || diff < -kMaxDcDifference) return false;
    if (block[0] > kMaxDcDifference || block[0] < -kMaxDcDifference) return false;
    last[ci] = block[0];
    for (int k = 1; k < 64; ++k) {
      if (block[k] > kMaxAcValue || block[k] < -kMaxAcValue) return false;
    }
  }
  return true;
}

}  // namespace

int ljpeg_crop_encoder_enc(JEInfo* info, int16_t** blocks) {
  if (info == nullptr || blocks == nullptr || !BaselineCodable(info, blocks) ||
      __vek_jpeg_enc_encode_1mcu_blk(info, blocks) != 1) {
    CROP_LOG("[%s:%d] - fail encoding mcu block");
    return 0;
  }
  return 1;
}

int ljpeg_crop_encoder_destroy(JEInfo* info, uint8_t** buffer, int64_t* length) {
  if (info == nullptr) {
    CROP_LOG("[%s:%d] - pEncInfo is NULL");
    return 0;
  }
  EncOutput* output = info->output;
  const int ended = __vek_jpeg_enc_make_end_mark(info);
  EncDestination* dest = info->dest;
  if (output != nullptr && output->kind == ENC_OUTPUT_MEMORY) {
    // The buffer may have moved while growing: the caller gets the current one.
    if (buffer != nullptr) *buffer = dest != nullptr ? dest->buffer : output->buffer;
    if (length != nullptr) *length = ended && dest != nullptr ? static_cast<int64_t>(dest->total) : 0;
  } else if (output != nullptr && output->kind == ENC_OUTPUT_FILE) {
    if (output->file != nullptr) LUMVOKESP_OsFclose(output->file);
  } else {
    CROP_LOG("[%s:%d] - not supported type : %d", output != nullptr ? output->kind : -1);
  }
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info->staging);
  LUMVOKESP_OsFree(info);
  LUMVOKESP_OsFree(output);
  return 1;
}

int ljpeg_crop_encoder_takes(const JEInfo* encoder, int32_t width, int32_t height, int32_t components,
                             const uint8_t* hSamp, const uint8_t* vSamp) {
  if (encoder == nullptr || hSamp == nullptr || vSamp == nullptr || encoder->componentInfo == nullptr) return 0;
  if (encoder->width != width || encoder->height != height || encoder->numComponents != components) return 0;
  for (int i = 0; i < components; ++i) {
    const EncComponentInfo& c = encoder->componentInfo[i];
    if (c.hSamp != hSamp[i] || c.vSamp != vSamp[i]) return 0;
  }
  return 1;
}
