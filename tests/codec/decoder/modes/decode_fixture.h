// Whole-image decodes through the public entry from every input kind, and the test files they read.
#ifndef ORVANE_TESTS_CODEC_DECODER_MODES_DECODE_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_MODES_DECODE_FIXTURE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "support/corpus.h"
#include "support/paths.h"

namespace decode_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Data(const std::string& relative) { return orvane_test::TestDataPath("jpeg/" + relative); }

// A parsed record over `file` in memory, or over the file at `path` when one is given; null on failure.
inline DecInfo* OpenParsed(const Bytes& file, int type = LM_COLOR_RGBA8888, const std::string& path = std::string(),
                           int options = 0) {
  DecInfo* dec = path.empty() ? LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                                        static_cast<uint32_t>(file.size()), type, options)
                              : LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0, type,
                                                        options);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  return dec;
}

enum class Kind { kMemory, kPath, kFile, kCallbacks };

// A caller stream over bytes that hands out at most `chunk` bytes per read.
struct ChunkedStream {
  const Bytes* data = nullptr;
  int64_t pos = 0;
  int32_t chunk = 7;

  static int Read(void* user, uint8_t* buffer, int32_t length) {
    auto* s = static_cast<ChunkedStream*>(user);
    const int64_t left = static_cast<int64_t>(s->data->size()) - s->pos;
    const int64_t n = std::min<int64_t>({static_cast<int64_t>(length), static_cast<int64_t>(s->chunk), left});
    if (n <= 0) return 0;
    memcpy(buffer, s->data->data() + s->pos, static_cast<size_t>(n));
    s->pos += n;
    return static_cast<int>(n);
  }
  static int32_t Skip(void* user, int32_t, int64_t delta) {
    auto* s = static_cast<ChunkedStream*>(user);
    const int64_t p = s->pos + delta;
    if (p < 0 || p > static_cast<int64_t>(s->data->size())) return -1;
    s->pos = p;
    return static_cast<int32_t>(p);
  }
  static int Rewind(void* user, int32_t, int64_t) {
    static_cast<ChunkedStream*>(user)->pos = 0;
    return 0;
  }
};

inline size_t BufferBytes(int type, uint32_t w, uint32_t h) {
  const size_t px = static_cast<size_t>(w) * h;
  const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  switch (type) {
    case LM_COLOR_RGB565: return 2 * px;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV12:
    case LM_COLOR_NV21: return px + 2 * chroma;
    case LM_COLOR_GRAY: return px;
    default: return 4 * px;
  }
}

struct Result {
  int ok = 0;
  int error = 0;
  int optionsAfter = 0;
  uint32_t width = 0, height = 0;  // the image's, from the parser
  Bytes pixels;
};

// One decode of a JPEG held in `data` (or named by `path`) into a buffer of the image's size (or
// w x h when given), through the input kind. Returns the entry's result and error value.
struct Decoder {
  Kind kind = Kind::kMemory;
  int type = LM_COLOR_RGBA8888;
  int options = 0;
  int32_t streamChunk = 7;
  uint32_t width = 0, height = 0;  // 0: the image's size
  bool swapSides = false;          // the buffer is height x width (quarter-turn rotations)
  ProgressCheckFn check = nullptr;
  int fancy = 0;
  int repeat = 1;                  // decodes of the same record

  Result Run(const Bytes& data, const std::string& path = std::string()) const {
    Result r;
    DecInfo* info = nullptr;
    FILE* file = nullptr;
    ChunkedStream stream;
    stream.data = &data;
    stream.chunk = streamChunk;
    switch (kind) {
      case Kind::kMemory:
        info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(data.data()),
                                       static_cast<uint32_t>(data.size()), type, options);
        break;
      case Kind::kPath:
        info = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path.c_str()),
                                       static_cast<uint32_t>(data.size()), type, options);
        break;
      case Kind::kFile:
        file = fopen(path.c_str(), "rb");
        if (file == nullptr) return r;
        info = LUMVOKESP_CreateDecInfo(INPUT_KIND_FILE, file, static_cast<uint32_t>(data.size()), type, options);
        break;
      case Kind::kCallbacks:
        info = LUMVOKESP_CreateDecInfoWithStream(&stream, static_cast<int32_t>(data.size()), ChunkedStream::Read,
                                                 ChunkedStream::Skip, ChunkedStream::Rewind, type, options);
        break;
    }
    if (info == nullptr) {
      if (file != nullptr) fclose(file);
      r.error = gLUMVOKESP_Error.load();
      return r;
    }
    HInfo h;
    LUMVOKESP_Parser(info, &h);
    r.width = info->imageWidth;
    r.height = info->imageHeight;
    info->checkFn = check;
    info->fancyUpsampling = fancy;
    uint32_t w = width != 0 ? width : r.width;
    uint32_t hh = height != 0 ? height : r.height;
    if (swapSides) std::swap(w, hh);
    if (w != 0 && hh != 0) {
      for (int i = 0; i < repeat; ++i) {
        r.pixels.assign(BufferBytes(type, w, hh), 0xA5);
        r.ok = LUMVOKESP_DecodeJPEG(info, r.pixels.data(), w, hh);
        r.error = gLUMVOKESP_Error.load();
      }
    }
    r.optionsAfter = info->decOptions;
    LUMVOKESP_DestroyJpegInfo(info);
    LUMVOKESP_DestroyDecInfo(info);
    if (file != nullptr) fclose(file);
    return r;
  }
};

// The baseline files of the corpus (every file but the progressive ones, the CMYK one and the
// unsupported codings).
inline std::vector<std::string> BaselineFiles() {
  const std::vector<const char*> paths = orvane_test::CorpusPaths(
      orvane_test::kCorpusProgressive | orvane_test::kCorpusCmyk | orvane_test::kCorpusUnsupported);
  return std::vector<std::string>(paths.begin(), paths.end());
}

// The pixels (x, y) .. (x + w - 1, y + h - 1) of a picture `width` pixels wide, `bpp` bytes each.
inline Bytes Crop(const Bytes& pixels, int width, int bpp, int x, int y, int w, int h) {
  Bytes out(static_cast<size_t>(w) * h * bpp);
  for (int r = 0; r < h; ++r) {
    memcpy(&out[static_cast<size_t>(r) * w * bpp], &pixels[(static_cast<size_t>(y + r) * width + x) * bpp],
           static_cast<size_t>(w) * bpp);
  }
  return out;
}

}  // namespace decode_test

#endif
