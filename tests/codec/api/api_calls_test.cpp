// The one-call decode and encode functions of the three families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder/exif/exif_test_support.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/icc.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/rotate.h"
#include "support/paths.h"
#include "support/test_files.h"

namespace {

using orvane_test::TestDataBytes;
using orvane_test::TestDataPath;

const char* kOrig = "jpeg/reference/testorig.jpg";  // 227 x 149, baseline 4:2:0

// Peak signal-to-noise ratio in dB over n bytes, every channel weighted alike. The bytes are
// promoted to int before the subtraction, so a negative difference squares correctly. Identical
// input would divide by zero and gives 99 instead; a difference of 1 in every byte makes se equal
// n, which is 10 * log10(65025), about 48.1 dB.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += (a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

// The single decoder straight: the reference of every whole decode below.
std::vector<uint8_t> DirectDecode(const std::vector<uint8_t>& jpeg, int type, int w, int h, size_t bpp4 = 4) {
  // Sized at bpp4 bytes for a pixel whatever the colour type, so a caller asking for another type
  // must pass a matching bpp4 to get a vector of the right length.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * bpp4);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()), type, 0);
  HInfo header;
  // The header is parsed before the decode. The checks are EXPECT because gtest's ASSERT macros
  // return without a value, which a function returning a vector does not allow.
  EXPECT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), w, h), 1);
  LUMVOKESP_DestroyDecInfo(dec);
  return out;
}

// Smooth opaque gradient. At 640 x 480 the largest values are 213, 239 and 223, so no ramp wraps
// past 255 and the picture has no hard edges.
std::vector<uint8_t> Rgba(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x / 3);
      p[1] = static_cast<uint8_t>(y / 2);
      p[2] = static_cast<uint8_t>((x + y) / 5);
      p[3] = 255;
    }
  return px;
}

// Copies an encoder's result and frees the encoder's buffer, so the caller's pointer is stale
// afterwards. Tests set it back to null before the next encode that is expected to succeed.
std::vector<uint8_t> Take(uint8_t* buffer, int64_t length) {
  std::vector<uint8_t> v(buffer, buffer + length);
  LUMVOKESP_OsFree(buffer);
  return v;
}

// A failed ASSERT leaves just this helper and the calling test goes on, so callers start w and h
// from known values and check them afterwards.
void JpegSize(const std::vector<uint8_t>& j, int32_t* w, int32_t* h) {
  ASSERT_EQ(LjpgGetImageInfoFromBuffer(j.data(), 0, static_cast<int>(j.size()), w, h), 1);
}

TEST(OneCallDecode, WholeDecodesFromBufferAndPath) {
  const std::vector<uint8_t> jpeg = TestDataBytes(kOrig);
  ASSERT_FALSE(jpeg.empty());
  const std::vector<uint8_t> ref = DirectDecode(jpeg, LM_COLOR_RGBA8888, 227, 149);
  std::vector<uint8_t> out(ref.size());
  ASSERT_EQ(decodeJPEG(jpeg.data(), static_cast<int>(jpeg.size()), out.data(), 227, 149, LM_COLOR_RGBA8888), 1);
  EXPECT_EQ(out, ref);
  // Cleared so that the comparison after the path decode cannot pass on pixels left by the buffer
  // decode.
  std::fill(out.begin(), out.end(), 0);
  const std::string path = TestDataPath(kOrig);
  ASSERT_EQ(decodeJPEG(reinterpret_cast<const uint8_t*>(path.c_str()), 0, out.data(), 227, 149, LM_COLOR_RGBA8888), 1)
      << "size 0: the source is a path";
  EXPECT_EQ(out, ref);
  EXPECT_EQ(decodeJPEG(jpeg.data(), static_cast<int>(jpeg.size()), out.data(), 227, 149, LM_COLOR_RGB888), 0);
  EXPECT_EQ(decodeJPEG(nullptr, 10, out.data(), 227, 149, LM_COLOR_RGBA8888), 0);
  // A negative size is refused; it does not select the path reading that size 0 does.
  EXPECT_EQ(decodeJPEG(jpeg.data(), -1, out.data(), 227, 149, LM_COLOR_RGBA8888), 0);

  // The Ljpg and Lumvo decoders, files and buffers, at sample sizes 0, 1 (full size) and 2 (half).
  for (int s : {0, 1, 2}) {
    // Half size rounds down: 227 becomes 113 and 149 becomes 74. The direct decoder is asked for
    // the same size, so the results can be compared byte for byte.
    const int w = s == 2 ? 113 : 227, h = s == 2 ? 74 : 149;
    const std::vector<uint8_t> want = DirectDecode(jpeg, LM_COLOR_RGBA8888, w, h);
    std::vector<uint8_t> a(want.size()), b(want.size()), c(want.size()), d(want.size());
    DecodeOpt opt;
    // With every field zero no option bit is set, and the sizes checked below must have been
    // written by the call.
    std::memset(&opt, 0, sizeof(opt));
    EXPECT_EQ(LjpgDecodeFileOpt(path.c_str(), a.data(), 0, LM_COLOR_RGBA8888, s, &opt), 1);
    EXPECT_EQ(opt.outWidth, w);
    EXPECT_EQ(opt.outHeight, h);
    EXPECT_EQ(LjpgDecodeBuffer(jpeg.data(), b.data(), static_cast<int>(jpeg.size()), LM_COLOR_RGBA8888, s), 1);
    EXPECT_EQ(LumvoDecodeFile(path.c_str(), c.data(), 0, LM_COLOR_RGBA8888, s), 1);
    EXPECT_EQ(LumvoDecodeBuffer(jpeg.data(), d.data(), static_cast<int>(jpeg.size()), LM_COLOR_RGBA8888, s), 1);
    // Four entry points, one expected picture: file or buffer, Ljpg or Lumvo must not change a
    // single byte. The streamed s tells which sample size failed.
    EXPECT_EQ(a, want) << s;
    EXPECT_EQ(b, want) << s;
    EXPECT_EQ(c, want) << s;
    EXPECT_EQ(d, want) << s;
  }
}

TEST(OneCallDecode, FailuresAndSizes) {
  // Room for just 16 RGBA pixels, which is enough because the decodes given this buffer are all
  // expected to fail.
  std::vector<uint8_t> out(64);
  const std::string missing = orvane_test::BuildPath("no_such_file.jpg");
  EXPECT_EQ(LjpgDecodeFile(missing.c_str(), out.data(), 0, LM_COLOR_RGBA8888, 1), 0);
  EXPECT_EQ(LumvoDecodeFile(nullptr, out.data(), 0, LM_COLOR_RGBA8888, 1), 0);
  EXPECT_EQ(LjpgGetFileSize(missing.c_str()), 0);
  EXPECT_EQ(LumvoGetFileSize(TestDataPath(kOrig).c_str()), static_cast<int64_t>(TestDataBytes(kOrig).size()));
  EXPECT_EQ(LjpgGetFileSize(TestDataPath(kOrig).c_str()), static_cast<int64_t>(TestDataBytes(kOrig).size()));

  // Begins with the JPEG start marker FF D8 but has no usable segment after it, so the failure
  // comes from parsing and not from a missing signature. The bytes not listed are zero.
  const uint8_t junk[32] = {0xFF, 0xD8, 0xFF, 0x00, 7};
  DecodeOpt opt;
  std::memset(&opt, 0, sizeof(opt));
  // Starting from -1 makes the 0 expected below proof that the failed call wrote the field.
  opt.outWidth = opt.outHeight = -1;
  EXPECT_EQ(LjpgDecodeBufferOpt(junk, out.data(), sizeof(junk), LM_COLOR_RGBA8888, 1, &opt), 0);
  EXPECT_EQ(opt.outWidth, 0) << "the size is reported after every attempt";
  // Length 0 is a failure here, unlike in decodeJPEG, where it marks the source as a path.
  EXPECT_EQ(LumvoDecodeBuffer(junk, out.data(), 0, LM_COLOR_RGBA8888, 1), 0);
  EXPECT_EQ(LumvoDecodeBuffer_ICC(junk, out.data(), sizeof(junk), LM_COLOR_RGBA8888, 1), 0);

  int32_t w = -1, h = -1, icc = -1, prog = -1;
  EXPECT_EQ(LjpgGetImageInfoFromBuffer(junk, 0, sizeof(junk), &w, &h), 0);
  const std::vector<uint8_t> progressive = TestDataBytes("jpeg/generated/progressive420.jpg");
  ASSERT_EQ(LumvoGetImageInfoFromBuffer2(progressive.data(), 0, static_cast<int>(progressive.size()), &w, &h, &icc, &prog),
            1);
  EXPECT_EQ(prog, 1);
  EXPECT_EQ(icc, 0);
  // The reported 450 x 600 is the stored size: this file has orientation 6 and stands upright at
  // 600 x 450, so a caller that wants it turned has to exchange the two itself. The null last
  // argument shows that the progressive flag may be left out.
  ASSERT_EQ(LumvoGetImageInfoFromFile2(TestDataPath("jpeg/orientation/landscape_6.jpg").c_str(), 0, 0, &w, &h, &icc,
                                       nullptr),
            1);
  EXPECT_EQ(w, 450);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(icc, 1);
  EXPECT_EQ(LjpgGetImageInfoFromFile(TestDataPath(kOrig).c_str(), 0, 0, &w, &h), 1);
  EXPECT_EQ(w, 227);
  EXPECT_EQ(is_lm_icc_profile(reinterpret_cast<const uint8_t*>(TestDataPath(kOrig).c_str()), 0), 0);
  EXPECT_EQ(is_lm_icc_profile(progressive.data(), static_cast<int>(progressive.size())), 0);
  EXPECT_EQ(is_lm_icc_profile(nullptr, 5), 0);
  EXPECT_STREQ(get_lumvo_decoder_version(), "3.75.45.20211214");
}

// Exif orientation 6 and 8 turn the picture upright with the size exchanged, 3 keeps the size; without
// the option bit the picture is not turned.
TEST(OneCallDecode, ExifOrientationTurnsUpright) {
  const std::vector<uint8_t> upright = TestDataBytes("jpeg/orientation/landscape_1.jpg");
  ASSERT_FALSE(upright.empty());
  // The orientation 1 file needs no turning, so its plain decode is what the other orientations
  // must look like once upright.
  const std::vector<uint8_t> ref = DirectDecode(upright, LM_COLOR_RGBA8888, 600, 450);
  for (int n : {3, 6, 8}) {
    const std::vector<uint8_t> jpeg = TestDataBytes("jpeg/orientation/landscape_" + std::to_string(n) + ".jpg");
    // Sized for 600 x 450, which also fits the unturned 450 x 600 picture of the second decode,
    // since the pixel count is the same.
    std::vector<uint8_t> out(ref.size());
    DecodeOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    opt.flags = DECODE_OPT_EXIF_ROTATE;
    ASSERT_EQ(LjpgDecodeBufferOpt(jpeg.data(), out.data(), static_cast<int>(jpeg.size()), LM_COLOR_RGBA8888, 1, &opt), 1);
    EXPECT_EQ(opt.outWidth, 600) << n;
    EXPECT_EQ(opt.outHeight, 450) << n;
    // Similarity is checked, not equality: 21 dB allows a root mean square error of about 23
    // levels. The unturned picture is required to stay under 15 dB, an error above 45 levels, so
    // the two outcomes cannot be confused.
    EXPECT_GT(Psnr(out.data(), ref.data(), ref.size()), 21.0) << "orientation " << n;
    // Clears the option bit and also the sizes left by the first decode, which would otherwise
    // hide a call that reports nothing.
    std::memset(&opt, 0, sizeof(opt));
    ASSERT_EQ(LumvoDecodeBufferOpt(jpeg.data(), out.data(), static_cast<int>(jpeg.size()), LM_COLOR_RGBA8888, 1, &opt), 1);
    // For 6 and 8 the exchanged size already shows whether the picture was turned. Orientation 3
    // keeps 600 x 450 either way, so there the pixels have to tell.
    if (n != 3) {
      EXPECT_EQ(opt.outWidth, 450) << "not turned without the option bit";
    } else {
      EXPECT_LT(Psnr(out.data(), ref.data(), ref.size()), 15.0) << "upside down without the option bit";
    }
  }
}

// The ICC decoders convert RGBA output by the embedded profile exactly as TransformICC does; YUV output
// is never converted.
TEST(OneCallDecode, IccCorrection) {
  // Counts the files whose pixels the transform really changes. Without it the test could pass on
  // profiles that leave every pixel alone, proving nothing about the conversion.
  int transformed = 0;
  for (const char* name : {"jpeg/orientation/landscape_3.jpg", "jpeg/camera/Canon_40D.jpg", "jpeg/camera/Nikon_D70.jpg",
                           "jpeg/camera/no_exif.jpg"}) {
    const std::string path = TestDataPath(name);
    const std::vector<uint8_t> jpeg = TestDataBytes(name);
    DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()), 7, 0);
    dec->keepIcc = 1;  // the decode gathers the profile
    HInfo header;
    ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1) << name;
    // The sizes come from the parsed header, so the output buffers can be allocated between the
    // parse and the decode.
    const int w = header.width, h = header.height;
    std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 4);
    ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, expected.data(), w, h), 1);
    // The profile is gathered by the decode, so it is checked after that and before it is handed
    // to TransformICC.
    ASSERT_NE(dec->iccData, nullptr) << name;
    // A copy taken before the transform works in place on expected; comparing the two shows
    // whether this profile had any effect.
    const std::vector<uint8_t> plain = expected;
    // Reads the profile through dec, so it has to run before the record is destroyed.
    TransformICC(dec->iccData, dec->iccLength, expected.data(), w, h, 1);
    if (expected != plain) ++transformed;
    LUMVOKESP_DestroyDecInfo(dec);
    std::vector<uint8_t> out(expected.size());
    ASSERT_EQ(LumvoDecodeFile_ICC(path.c_str(), out.data(), 0, LM_COLOR_RGBA8888, 1), 1);
    EXPECT_EQ(out, expected) << name;
    ASSERT_EQ(LumvoDecodeBuffer_ICC(jpeg.data(), out.data(), static_cast<int>(jpeg.size()), LM_COLOR_RGBA8888, 1), 1);
    EXPECT_EQ(out, expected) << name;

    // NV12 size for any parity: the luma plane plus chroma rows of even length, with the row count
    // rounded up. For 33 x 17 that is 561 + 34 * 9 = 867 bytes.
    const size_t yuv = static_cast<size_t>(w) * h + static_cast<size_t>((w + 1) & ~1) * ((h + 1) / 2);
    std::vector<uint8_t> a(yuv), b(yuv);
    ASSERT_EQ(LumvoDecodeFile(path.c_str(), a.data(), 0, LM_COLOR_NV12, 1), 1);
    ASSERT_EQ(LumvoDecodeFile_ICC(path.c_str(), b.data(), 0, LM_COLOR_NV12, 1), 1);
    // Both buffers come from the same file and differ only in the decoder used, so any difference
    // would mean the profile touched YUV output.
    EXPECT_EQ(a, b) << name;
  }
  EXPECT_GE(transformed, 1) << "one of the profiles needs a colour transform";
}

// getExif parses the file and reads it through a 1/8 window of no rows: on every file of the corpus with
// Exif it returns the record, whose Exif reads as a fresh record's does and as exiftool reads the file
// (orientation, byte order), from memory and from the path; broken input gives null.
TEST(OneCallDecode, ExifRecordOnEveryFileWithExif) {
  std::vector<std::string> paths;
  for (const char* name : {"Canon_40D", "Canon_PowerShot_S40", "DSCN0010", "Fujifilm_FinePix_E500", "Nikon_D70",
                           "Olympus_C8080WZ", "Panasonic_DMC-FZ30", "Reconyx_HC500_Hyperfire", "fujifilm-mx1700",
                           "kodak-dc240", "long_description", "nikon-e950"}) {
    paths.push_back(TestDataPath(std::string("jpeg/camera/") + name + ".jpg"));
  }
  for (int n = 1; n <= 8; ++n) paths.push_back(TestDataPath("jpeg/orientation/landscape_" + std::to_string(n) + ".jpg"));
  const bool exiftool = exif_test::HaveExiftool();
  // Without exiftool the list stays empty and the test still compares the two records; just the
  // outside reference is skipped.
  const std::vector<exif_test::TagMap> tags = exiftool ? exif_test::ExiftoolTags(paths) : std::vector<exif_test::TagMap>();
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    std::vector<uint8_t> jpeg = exif_test::ReadFile(paths[i]);
    ASSERT_FALSE(jpeg.empty());
    // No parse is run on this record: the Exif is read straight from the file bytes, which makes
    // it a reference independent of what getExif does beforehand.
    DecInfo* fresh = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, jpeg.data(), static_cast<uint32_t>(jpeg.size()),
                                             LM_COLOR_RGBA8888, 0);
    ASSERT_NE(fresh, nullptr);
    ExifInfo* want = KESPJ_CreatExifInfo(fresh);
    ASSERT_NE(want, nullptr);
    for (const bool fromPath : {false, true}) {
      // As with decodeJPEG, size 0 makes the first argument a path.
      DecInfo* dec = fromPath ? getExif(reinterpret_cast<const uint8_t*>(paths[i].c_str()), 0)
                              : getExif(jpeg.data(), static_cast<int>(jpeg.size()));
      ASSERT_NE(dec, nullptr) << (fromPath ? "path" : "memory");
      ExifInfo* exif = KESPJ_CreatExifInfo(dec);
      ASSERT_NE(exif, nullptr);
      EXPECT_EQ(exif->orientation, want->orientation);
      EXPECT_EQ(exif->littleEndian, want->littleEndian);
      // The index check covers a tool run that returned fewer maps than there are paths; such
      // files skip this comparison and nothing is read past the end.
      if (exiftool && i < tags.size()) {
        auto it = tags[i].find("IFD0:Orientation");
        // A file without the tag must give orientation 0, which is distinct from 1, the value for
        // an upright picture.
        EXPECT_EQ(exif->orientation, it != tags[i].end() ? atoi(it->second.c_str()) : 0);
        if (it != tags[i].end()) {
          // "II" is the little-endian mark of a TIFF header and expects 1; anything else, such as
          // "MM", expects 0. It is checked just for files that carry the orientation tag.
          EXPECT_EQ(exif->littleEndian, tags[i].at("File:ExifByteOrder") == "II" ? 1 : 0);
        }
      }
      // Released in reverse order of creation: first the Exif info, then the record it was made
      // from.
      KESPJ_DestroyExifInfo(exif);
      EXPECT_EQ(destroyExif(dec), 1);
    }
    // Kept until both the memory and the path pass have been compared with it.
    KESPJ_DestroyExifInfo(want);
    LUMVOKESP_DestroyDecInfo(fresh);
  }
  const uint8_t junk[8] = {1, 2, 3, 4};
  EXPECT_EQ(getExif(junk, sizeof(junk)), nullptr);
  EXPECT_EQ(getExif(nullptr, 4), nullptr);
  // A null record is refused with 0, where releasing a real one gives 1.
  EXPECT_EQ(destroyExif(nullptr), 0);
  // A file cut inside its header does not parse: null, and nothing is left allocated.
  std::vector<uint8_t> cut = TestDataBytes("jpeg/generated/s420.jpg");
  cut.resize(120);
  EXPECT_EQ(getExif(cut.data(), static_cast<int>(cut.size())), nullptr);
}

TEST(OneCallEncode, RotationBeforeEncoding) {
  const int w = 640, h = 480;
  std::vector<uint8_t> px = Rgba(w, h);
  // Snapshot to prove that the rotation is done on a copy and not in the caller's buffer.
  const std::vector<uint8_t> before = px;
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  // The last two arguments are the quality and the rotation in degrees, here both 90.
  ASSERT_EQ(encodeJPEGToBuffer2(px.data(), w, h, LM_COLOR_RGBA8888, &buffer, &length, 90, 90), 1);
  const std::vector<uint8_t> turned = Take(buffer, length);
  EXPECT_EQ(px, before) << "the caller's pixels stay as they were";
  int32_t jw = 0, jh = 0;
  JpegSize(turned, &jw, &jh);
  EXPECT_EQ(jw, 480);
  EXPECT_EQ(jh, 640);
  // The same bytes as encoding a turned copy.
  std::vector<uint8_t> copy = px;
  // Turns the pixels in place, which is why it works on a copy. The rows are then h pixels long,
  // so the encode below passes h as the width and w as the height.
  ASSERT_EQ(lumvo_rotate(copy.data(), w, h, LM_COLOR_RGBA8888, 90), 1);
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(encodeJPEGToBuffer(copy.data(), h, w, LM_COLOR_RGBA8888, &buffer, &length, 90), 1);
  EXPECT_EQ(Take(buffer, length), turned);

  // 45 degrees encodes unturned, like 0.
  buffer = nullptr;
  length = 0;
  // An angle that is not a quarter turn is accepted and ignored, so success alone does not tell a
  // caller that the picture was turned.
  ASSERT_EQ(encodeJPEGToBuffer2(px.data(), w, h, LM_COLOR_RGBA8888, &buffer, &length, 90, 45), 1);
  const std::vector<uint8_t> unturned = Take(buffer, length);
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(encodeJPEGToBuffer2(px.data(), w, h, LM_COLOR_RGBA8888, &buffer, &length, 90, 0), 1);
  EXPECT_EQ(Take(buffer, length), unturned);
  JpegSize(unturned, &jw, &jh);
  EXPECT_EQ(jw, 640);

  // An odd-sized NV21 image turned by 180 (the copy covers only the caller's bytes).
  const int ow = 33, oh = 17;
  // Exactly the bytes of a 33 x 17 NV21 image: 561 of luma and 9 chroma rows of 34. There is no
  // spare space, so a copy sized by rounding the luma up as well would read past the end.
  std::vector<uint8_t> nv(static_cast<size_t>(ow) * oh + 34 * 9, 90);
  buffer = nullptr;
  length = 0;
  EXPECT_EQ(encodeJPEGToBuffer2(nv.data(), ow, oh, LM_COLOR_NV21, &buffer, &length, 80, 180), 1);
  LUMVOKESP_OsFree(buffer);

  // YUYV is not turned: refused; other types are refused whatever the rotation.
  std::vector<uint8_t> yuyv(64 * 16 * 2, 128);
  buffer = nullptr;
  length = 0;
  // The same buffer is refused at 90 and accepted at 0 on the next line, so the rotation is what
  // is refused and not the colour type.
  EXPECT_EQ(encodeJPEGToBuffer2(yuyv.data(), 64, 16, LM_COLOR_YUYV, &buffer, &length, 80, 90), 0);
  EXPECT_EQ(encodeJPEGToBuffer2(yuyv.data(), 64, 16, LM_COLOR_YUYV, &buffer, &length, 80, 0), 1);
  LUMVOKESP_OsFree(buffer);
  buffer = nullptr;
  EXPECT_EQ(encodeJPEGToBuffer2(px.data(), 64, 16, LM_COLOR_RGB888, &buffer, &length, 80, 0), 0);
  EXPECT_EQ(encodeJPEGToBuffer(px.data(), 64, 16, LM_COLOR_GRAY, &buffer, &length, 80), 0);
}

TEST(OneCallEncode, ScalingBeforeEncoding) {
  const int w = 64, h = 48;
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  // The product is cut to 8 bits, giving a varied pattern: i = 200 gives 2600 / 7 = 371, stored as
  // 115.
  for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i * 13 / 7);
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUYV, LM_COLOR_NV12, LM_COLOR_GRAY}) {
    // The size is left unchanged, so the type alone causes the refusal. It must come before any
    // pixel is read: RGBA at 64 x 48 needs 12288 bytes and this buffer has 4608.
    EXPECT_EQ(encodeScaledJPEGToBuffer(i420.data(), w, h, w, h, type, &buffer, &length, 80), 0) << type;
  }
  // Scaling to the source size must add nothing: the result has to equal the plain encode below
  // byte for byte.
  ASSERT_EQ(encodeScaledJPEGToBuffer(i420.data(), w, h, w, h, LM_COLOR_YUV420, &buffer, &length, 80), 1);
  const std::vector<uint8_t> same = Take(buffer, length);
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(encodeJPEGToBuffer(i420.data(), w, h, LM_COLOR_YUV420, &buffer, &length, 80), 1);
  EXPECT_EQ(Take(buffer, length), same);
  for (int type : {LM_COLOR_YUV420, LM_COLOR_NV21}) {
    buffer = nullptr;
    length = 0;
    // Odd targets check that the JPEG keeps the exact size and is not rounded to even for the
    // halved chroma. The same bytes serve both types because I420 and NV21 take equal space.
    ASSERT_EQ(encodeScaledJPEGToBuffer(i420.data(), w, h, 37, 21, type, &buffer, &length, 80), 1);
    int32_t jw = 0, jh = 0;
    JpegSize(Take(buffer, length), &jw, &jh);
    EXPECT_EQ(jw, 37);
    EXPECT_EQ(jh, 21);
  }
  const std::string path = orvane_test::BuildPath("scaled_encode_test.jpg");
  ASSERT_EQ(encodeScaledJPEGToFile(i420.data(), w, h, 32, 24, LM_COLOR_YUV420, path.c_str(), 80), 1);
  int32_t fw = 0, fh = 0;
  EXPECT_EQ(LumvoGetImageInfoFromFile(path.c_str(), 0, 0, &fw, &fh), 1);
  EXPECT_EQ(fw, 32);
  std::remove(path.c_str());
}

TEST(OneCallEncode, LjpgEncodersAndErrorAddresses) {
  const int w = 48, h = 32;
  std::vector<uint8_t> nv(static_cast<size_t>(w) * h * 3 / 2);
  // The pattern repeats every 251 bytes, which does not divide evenly into rows of 48, so
  // neighbouring rows differ: row 0 starts at 0, row 1 at 48, row 6 at 37.
  for (size_t i = 0; i < nv.size(); ++i) nv[i] = static_cast<uint8_t>(i % 251);
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  ASSERT_EQ(LjpgEncodeToBuffer(&buffer, &length, nv.data(), w, h, LM_COLOR_NV12, 85), 1);
  const std::vector<uint8_t> ref = Take(buffer, length);
  // The plane forms give the same file.
  uint8_t* planes[3] = {nv.data(), nv.data() + w * h, nullptr};
  // Zero strides stand for tightly packed rows, as the equality with the contiguous encode below
  // shows.
  int32_t strides[3] = {0, 0, 0};
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(LjpgEncodeToBuffer2(&buffer, &length, planes, strides, w, h, LM_COLOR_NV12, 85), 1);
  EXPECT_EQ(Take(buffer, length), ref);
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(LjpgEncodeToBuffer_NV(&buffer, &length, planes[0], planes[1], w, h, LM_COLOR_NV12, 85), 1);
  EXPECT_EQ(Take(buffer, length), ref);
  // The plane forms accept just their own layouts: this two-plane call refuses planar YUV420, and
  // the three-plane call on the next line refuses NV12.
  EXPECT_EQ(LjpgEncodeToBuffer_NV(&buffer, &length, planes[0], planes[1], w, h, LM_COLOR_YUV420, 85), 0);
  EXPECT_EQ(LjpgEncodeToBuffer_YUV(&buffer, &length, planes[0], planes[1], planes[1], w, h, LM_COLOR_NV12, 85), 0);

  // A raw APP1 payload replaces JFIF APP0 and Exif.
  uint8_t app1[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  buffer = nullptr;
  length = 0;
  ASSERT_EQ(LjpgEncodeToBuffer3(&buffer, &length, planes, strides, w, h, LM_COLOR_NV12, 85, app1, sizeof(app1)), 1);
  const std::vector<uint8_t> withApp1 = Take(buffer, length);
  // The comparison below reads bytes 6 to 15, so anything shorter has to stop the test here.
  ASSERT_GT(withApp1.size(), 16u);
  // Bytes 0 and 1 are the start marker, 2 and 3 the segment marker FF E1, 4 and 5 the segment
  // length, and the payload starts at 6. Finding E1 at index 3 shows that no APP0 comes first.
  EXPECT_EQ(withApp1[3], 0xE1);
  EXPECT_EQ(std::memcmp(withApp1.data() + 6, app1, sizeof(app1)), 0);

  int32_t error = 77;
  EXPECT_EQ(LjpgEncodeToBuffer_Ex(&buffer, &length, nv.data(), 0, h, LM_COLOR_NV12, 85, &error), 0);
  EXPECT_EQ(error, 77) << "refused arguments leave the address untouched";
  const std::string path = orvane_test::BuildPath("ljpg_encode_test.jpg");
  // The file form differs from the buffer form above: for the same zero width it does write to the
  // address, replacing 77 with 0. A caller therefore has to test the result and not the error
  // value.
  EXPECT_EQ(LjpgEncodeToFile_Ex(path.c_str(), nv.data(), 0, h, LM_COLOR_NV12, 85, &error), 0);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(LjpgEncodeToFile(path.c_str(), nv.data(), w, h, LM_COLOR_NV12, 85), 1);
  EXPECT_EQ(orvane_test::FileBytes(path), ref);
  // Overwrites the file of the previous call, so the ASSERT matters: after a failed call the old
  // contents could still match ref.
  ASSERT_EQ(LjpgEncodeToFile_NV(path.c_str(), planes[0], planes[1], w, h, LM_COLOR_NV12, 85), 1);
  EXPECT_EQ(orvane_test::FileBytes(path), ref);
  ASSERT_EQ(LjpgEncodeToFile2(path.c_str(), planes, strides, w, h, LM_COLOR_NV12, 85), 1);
  EXPECT_EQ(orvane_test::FileBytes(path), ref);
  error = 77;
  // The width is far beyond the 2304 bytes supplied, so the size has to be rejected before pixels
  // are read. Unlike the zero width above, this refusal does store an error code.
  EXPECT_EQ(LjpgEncodeToFile_Ex(path.c_str(), nv.data(), 50000, h, LM_COLOR_NV12, 85, &error), 0);
  EXPECT_EQ(error, 14) << "the core's size error";
  std::remove(path.c_str());

  // Resize-and-encode checks its sources and sizes.
  buffer = nullptr;
  length = 0;
  // NV12 needs its chroma plane; with luma alone the call must fail and not guess where the chroma
  // lies.
  uint8_t* noChroma[3] = {nv.data(), nullptr, nullptr};
  EXPECT_EQ(ResizeEncodeByteArray(noChroma, strides, w, h, &buffer, &length, 24, 16, 80, LM_COLOR_NV12, 1), 0);
  EXPECT_EQ(ResizeEncodeByteArray(planes, strides, w, h, &buffer, &length, 0, 16, 80, LM_COLOR_NV12, 1), 0);
  ASSERT_EQ(ResizeEncodeByteArray(planes, strides, w, h, &buffer, &length, 24, 16, 80, LM_COLOR_NV12, 1), 1);
  int32_t jw = 0, jh = 0;
  JpegSize(Take(buffer, length), &jw, &jh);
  EXPECT_EQ(jw, 24);
  EXPECT_EQ(jh, 16);
}

TEST(OneCallEncode, AsyncEncodesFinishByWaitTask) {
  const int w = 80, h = 60, jobs = 6;
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < jobs; ++i) {
    std::vector<uint8_t> px = Rgba(w, h);
    // Changes the red byte of pixel i in the first row, so the jobs do not share identical input:
    // job 1 stores 40, job 5 stores 200.
    px[i * 4] = static_cast<uint8_t>(i * 40);
    images.push_back(px);
  }
  lm_threadpool* pool = initTask(3);
  ASSERT_NE(pool, nullptr);
  // Both vectors get their full size before the first job starts, because the tasks are given the
  // addresses of elements; growing either one while jobs are pending would leave those addresses
  // dangling.
  std::vector<uint8_t*> out(jobs, nullptr);
  std::vector<int64_t> len(jobs, 0);
  for (int i = 0; i < jobs; ++i)
    EXPECT_EQ(encodeJPEGToBufferAsync(images[i].data(), w, h, LM_COLOR_RGBA8888, &out[i], &len[i], 85, pool), 1);
  // The tasks may still be writing out and len until this returns, so nothing is read from them
  // earlier. The images also have to stay alive until then.
  EXPECT_EQ(waitTask(pool), 0);
  for (int i = 0; i < jobs; ++i) {
    uint8_t* ref = nullptr;
    int64_t refLen = 0;
    // The same encode done synchronously is the reference, so running on a pool must not change
    // the file.
    ASSERT_EQ(encodeJPEGToBuffer(images[i].data(), w, h, LM_COLOR_RGBA8888, &ref, &refLen, 85), 1);
    ASSERT_NE(out[i], nullptr) << i;
    EXPECT_EQ(Take(out[i], len[i]), Take(ref, refLen)) << i;
  }
  // A missing pool gives -1, not the 0 with which the synchronous encoders refuse their arguments.
  EXPECT_EQ(encodeJPEGToFileAsync(images[0].data(), w, h, LM_COLOR_RGBA8888, "x.jpg", 85, nullptr), -1);
}

}  // namespace
