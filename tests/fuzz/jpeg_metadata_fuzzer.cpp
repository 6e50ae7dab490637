// libFuzzer harness of the readers of what surrounds the pictures: the format sniffers and light
// parsers (JPEG, GIF, PNG, BMP, WBMP), the Exif reader of a file and of a caller's APP1 buffer, the TIFF
// readers over memory, the embedded-thumbnail locator, the ICC profile getter and the ICC transform of a
// small picture with the profile the file carries. The input is the file; its last bytes choose the read
// size of the input's chunks and the offsets handed to the memory readers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/icc.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// The embedded-thumbnail locator over the bytes, through a window of `chunk` bytes.
void LocateThumbnail(std::vector<uint8_t>& file, int32_t chunk, uint8_t mode) {
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()));
  if (io == nullptr) return;
  io->chunkSize = chunk;
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  sb.window = KESPJ_AllocateStreamBuffer(io);
  FileHeaderInfo info;
  memset(&info, 0, sizeof(info));
  KESPJ_ParseFileHeader(&sb, mode, &info);
  LUMVOKESP_Close_IO(io);
}

// A zeroed record (with a zeroed GPS record when asked), allocated as the readers' owners do.
ExifInfo* NewRecord(bool withGps) {
  auto* record = static_cast<ExifInfo*>(LUMVOKESP_OsMalloc(sizeof(ExifInfo)));
  if (record == nullptr) return nullptr;
  memset(record, 0, sizeof(ExifInfo));
  if (withGps) {
    record->gps = static_cast<GpsInfo*>(LUMVOKESP_OsMalloc(sizeof(GpsInfo)));
    if (record->gps == nullptr) {
      KESPJ_DestroyExifInfo(record);
      return nullptr;
    }
    memset(record->gps, 0, sizeof(GpsInfo));
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);
  const int32_t chunk = static_cast<int32_t>(shape.In(1, 20000));

  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, 0);
  if (dec != nullptr) {
    dec->inputIO->chunkSize = chunk;
    dec->keepIcc = 1;
    HInfo info;
    LUMVOKESP_GetImageType(dec);
    LUMVOKESP_SimpleParserGIF(dec, &info, static_cast<int>(shape.In(0, 100)));
    LUMVOKESP_JpgParser(dec, &info);
    LUMVOKESP_ThumbnailParser(dec, &info);
    if (LUMVOKESP_Parser(dec, &info) != 0) {
      uint8_t* icc = LUMVOKESP_GetICCProfile(dec, &info);
      if (icc != nullptr && info.iccChunkCount > 0) {
        std::vector<uint8_t> pixels(4 * 7 * 5, 0x80);
        TransformICC(icc, info.iccChunkSize[0], pixels.data(), 7, 5, shape.Flag() ? 1 : 0);
      }
      LUMVOKESP_OsFree(icc);
    }
    ExifInfo* exif = KESPJ_CreatExifInfo(dec);
    if (exif != nullptr) KESPJ_DestroyExifInfo(exif);
    LUMVOKESP_DestroyDecInfo(dec);
  }

  // The memory readers, from an offset into the bytes.
  const uint32_t offset = shape.In(0, static_cast<uint32_t>(size - 1));
  const uint8_t* at = file.data() + offset;
  const uint32_t left = static_cast<uint32_t>(size - offset);
  ExifInfo* app1 = KESPJ_CreatExifInfoUseExifBuffer(at, static_cast<int32_t>(left));
  if (app1 != nullptr) KESPJ_DestroyExifInfo(app1);
  // Records as the readers' owners make them: the destroy call frees what the readers copied into them.
  ExifInfo* record = NewRecord(false);
  ExifInfo* holder = NewRecord(true);
  if (record != nullptr && holder != nullptr) {
    KESPJ_ReadExifInfo(at, 0, left, record);
    const uint32_t ifd = shape.In(0, left);
    const int littleEndian = shape.Flag() ? 1 : 0;
    KESPJ_Read0thIFDInfo(at, ifd, left, littleEndian, record);
    KESPJ_ReadExifIFDInfo(at, ifd, left, littleEndian, record);
    KESPJ_ReadGpsIFDInfo(at, ifd, left, littleEndian, holder->gps);
  }
  if (record != nullptr) KESPJ_DestroyExifInfo(record);
  if (holder != nullptr) KESPJ_DestroyExifInfo(holder);
  int w = 0, h = 0;
  KESPJ_GetJPEGResolution(at, static_cast<int32_t>(left), &w, &h);
  checkColorXform(at, static_cast<int32_t>(left));
  LocateThumbnail(file, chunk, shape.Flag() ? 8 : 2);
  return 0;
}
