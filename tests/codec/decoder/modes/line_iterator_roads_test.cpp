// The line iterator's other roads: the embedded thumbnail decoded as an image of its own, planar and
// turned bands, and band decodes that start at saved mid-points, each judged against a whole decode.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/rotate.h"
#include "codec/decoder/modes/iterator_fixture.h"
#include "support/paths.h"

namespace {

using iterator_test::Bytes;
using iterator_test::Close;
using iterator_test::Prepare;
using iterator_test::ReadFile;
constexpr int kThumbnailOption = 2;  // option bits 0-1: decode the embedded thumbnail

DecInfo* Open(Bytes& file, int type, int options) { return iterator_test::OpenMemory(file, type, options); }

// Bytes in a tightly packed w x h image. The chroma size is rounded up on both axes, so 17 x 13 in
// a planar type takes 221 luma bytes plus 2 * 9 * 7 = 126 chroma bytes, 347 in all. The band tests
// also call it with a band's row count, margins included, as h.
size_t ImageBytes(int type, int w, int h) {
  const size_t luma = static_cast<size_t>(w) * h;
  const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  switch (type) {
    case LM_COLOR_YUV420: case LM_COLOR_NV21: case LM_COLOR_NV12: return luma + 2 * chroma;
    case LM_COLOR_RGB565: return 2 * luma;
    default: return 4 * luma;
  }
}

// The whole decode at w x h (0 x 0: the image's size).
Bytes Whole(Bytes& file, int type, int* w, int* h, int options = 0) {
  DecInfo* dec = Open(file, type, options);
  if (dec == nullptr) return {};
  // A zero size is replaced through the pointer, so the caller learns the image's own size; a
  // nonzero size is kept and requests a scaled decode.
  if (*w == 0) *w = static_cast<int>(dec->imageWidth);
  if (*h == 0) *h = static_cast<int>(dec->imageHeight);
  Bytes px(ImageBytes(type, *w, *h));
  // A failed decode leaves an empty buffer, the same answer as a record that could not be opened.
  // Callers test for emptiness before comparing, as two empty results would compare equal.
  if (LUMVOKESP_DecodeJPEG(dec, px.data(), *w, *h) != 1) px.clear();
  Close(dec);
  return px;
}

// ---- embedded thumbnails ----

void Put16(Bytes* b, int v) {
  // Low byte first, as the "II" header of the Exif block declares; the PutBe helpers below write
  // the order that JPEG segment lengths and Photoshop resources use.
  b->push_back(static_cast<uint8_t>(v & 0xFF));
  b->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes* b, uint32_t v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}
void PutBe16(Bytes* b, int v) {
  b->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  b->push_back(static_cast<uint8_t>(v & 0xFF));
}
void PutBe32(Bytes* b, uint32_t v) {
  PutBe16(b, static_cast<int>(v >> 16));
  PutBe16(b, static_cast<int>(v & 0xFFFF));
}

// `main` with an Exif APP1 after its SOI whose IFD1 holds `thumb` as JPEG data (tags 259, 513, 514, and
// 256 / 257 when the size is given).
Bytes WithExifThumbnail(const Bytes& main, const Bytes& thumb, int w, int h) {
  Bytes tiff = {'I', 'I', 42, 0};
  // Offsets count from the first byte of `tiff`. IFD0 at 8 is just a two-byte count of 0 and the
  // four-byte link to the next directory, which puts IFD1 at 8 + 2 + 4 = 14.
  Put32(&tiff, 8);   // IFD0
  Put16(&tiff, 0);   // no entries
  Put32(&tiff, 14);  // IFD1
  const int entries = w > 0 ? 5 : 3;
  // The thumbnail starts right behind IFD1: its start, the entry count, 12 bytes per entry and the
  // closing link. Five entries give 80 and three give 56. The Put calls below must add up to
  // exactly this, or tag 513 points at the wrong byte.
  const uint32_t data = 14 + 2 + 12 * entries + 4;
  Put16(&tiff, entries);
  auto entry = [&](int tag, int type, uint32_t value) {
    Put16(&tiff, tag);
    Put16(&tiff, type);
    Put32(&tiff, 1);
    // The value field is four bytes for both types used here. A type 3 value is read from its
    // first two bytes, which hold the 6 of tag 259 because the low byte is written first.
    Put32(&tiff, value);
  };
  if (w > 0) {
    entry(256, 4, static_cast<uint32_t>(w));
    entry(257, 4, static_cast<uint32_t>(h));
  }
  entry(259, 3, 6);
  entry(513, 4, data);
  entry(514, 4, static_cast<uint32_t>(thumb.size()));
  Put32(&tiff, 0);
  tiff.insert(tiff.end(), thumb.begin(), thumb.end());
  Bytes out(main.begin(), main.begin() + 2);
  out.push_back(0xFF);
  out.push_back(0xE1);
  // A segment length counts its own two bytes but not the marker: 2 + 6 for the Exif identifier +
  // the TIFF block. The field has 16 bits, so the total has to stay at or below 65535, which
  // limits the thumbnail to small files.
  PutBe16(&out, static_cast<int>(2 + 6 + tiff.size()));
  const char exif[] = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), exif, exif + 6);
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), main.begin() + 2, main.end());
  return out;
}

// `main` with a Photoshop APP13 thumbnail resource holding `thumb` (w x h).
Bytes WithPhotoshopThumbnail(const Bytes& main, const Bytes& thumb, int w, int h) {
  Bytes seg = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const char sig[] = {'8', 'B', 'I', 'M'};
  seg.insert(seg.end(), sig, sig + 4);
  PutBe16(&seg, 0x040C);
  PutBe16(&seg, 0);  // empty name, padded
  // The resource size is the 28-byte header written below (six 32-bit and two 16-bit fields) plus
  // the JPEG bytes. It leaves out the padding byte that may follow them.
  PutBe32(&seg, static_cast<uint32_t>(28 + thumb.size()));
  PutBe32(&seg, 1);  // JPEG
  PutBe32(&seg, static_cast<uint32_t>(w));
  PutBe32(&seg, static_cast<uint32_t>(h));
  // Bytes in a row of the uncompressed thumbnail at 24 bits a pixel, padded to a multiple of four:
  // width 17 gives (408 + 31) / 32 * 4 = 52. The next field is that times the height, 676 for 13
  // rows.
  PutBe32(&seg, static_cast<uint32_t>(((24 * w + 31) / 32) * 4));
  PutBe32(&seg, static_cast<uint32_t>(((24 * w + 31) / 32) * 4 * h));
  PutBe32(&seg, static_cast<uint32_t>(thumb.size()));
  PutBe16(&seg, 24);
  PutBe16(&seg, 1);
  seg.insert(seg.end(), thumb.begin(), thumb.end());
  // Resource data is padded to an even length. The byte goes in before the segment length is
  // computed, so the APP13 length covers it although the resource size does not.
  if (thumb.size() & 1) seg.push_back(0);
  Bytes out(main.begin(), main.begin() + 2);
  out.push_back(0xFF);
  out.push_back(0xED);
  PutBe16(&out, static_cast<int>(2 + seg.size()));
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), main.begin() + 2, main.end());
  return out;
}

// The whole iteration into one buffer of w x h.
int Iterate(DecInfo* dec, Bytes* out, int w, int h) {
  // The same buffer start goes to the initialisation and to every step. The call limit turns an
  // iteration that makes no progress into a returned ITER_AGAIN, which fails the callers' check
  // for ITER_DONE instead of hanging the test.
  if (LUMVOKESP_InitJPEGIter(dec, out->data(), w, h) != 1) return ITER_FAIL;
  int status = ITER_AGAIN;
  for (int calls = 0; status == ITER_AGAIN && calls < 100000; ++calls) {
    status = LUMVOKESP_DecodeJPEGIter(dec, out->data(), w, h, 0, 16);
  }
  return status;
}

// Each thumbnail is decoded twice, once as a file of its own and once from inside the main image's
// metadata, and the pixels must agree byte for byte. The cases mix both containers, several output
// types, a grey and a progressive thumbnail.
TEST(LineIteratorThumbnail, EqualsTheDecodeOfTheThumbnailsOwnBytes) {
  Bytes main = ReadFile("generated/s444.jpg");
  struct Case {
    const char* thumb;
    bool photoshop;
    int type;
  } cases[] = {{"generated/size17x13.jpg", false, LM_COLOR_RGBA8888}, {"generated/size17x13.jpg", true, LM_COLOR_NV12},
               {"generated/s420.jpg", false, LM_COLOR_YUV420},     {"generated/progressive420.jpg", true, LM_COLOR_RGBA8888},
               {"generated/grey.jpg", false, LM_COLOR_RGB565}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.thumb) + (c.photoshop ? " photoshop" : " exif") + " type " + std::to_string(c.type));
    Bytes thumb = ReadFile(c.thumb);
    // Zero sizes make the decode fill in the thumbnail's real size, which is then written into the
    // container and requested from the iteration.
    int tw = 0, th = 0;
    const Bytes expected = Whole(thumb, c.type, &tw, &th);
    ASSERT_FALSE(expected.empty());
    Bytes file = c.photoshop ? WithPhotoshopThumbnail(main, thumb, tw, th) : WithExifThumbnail(main, thumb, tw, th);
    DecInfo* dec = Open(file, c.type, kThumbnailOption);
    ASSERT_NE(dec, nullptr);
    const uint32_t mainW = dec->imageWidth;
    // The 0xEE fill makes bytes that the iteration leaves unwritten show up as differences from
    // the expected image.
    Bytes out(expected.size(), 0xEE);
    EXPECT_EQ(Iterate(dec, &out, tw, th), ITER_DONE);
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(dec->imageWidth, mainW);  // the record still describes the main image
    Close(dec);
  }
}

// In all four cases the request has the main image's size and the result must be the main image. A
// size of 0 x 0 makes the Exif builder leave out tags 256 and 257, and the 0x55 bytes have no JPEG
// start marker.
TEST(LineIteratorThumbnail, FallsBackToTheMainImage) {
  Bytes main = ReadFile("generated/s420.jpg");
  Bytes thumb = ReadFile("generated/size17x13.jpg");
  int w = 0, h = 0;
  const Bytes whole = Whole(main, LM_COLOR_RGBA8888, &w, &h);
  ASSERT_FALSE(whole.empty());
  struct Case {
    const char* what;
    Bytes file;
    int options;
  } cases[] = {
      {"a 0 x 0 thumbnail", WithExifThumbnail(main, thumb, 0, 0), kThumbnailOption},
      {"no thumbnail", main, kThumbnailOption},
      {"a thumbnail not asked for", WithExifThumbnail(main, thumb, 17, 13), 0},
      {"a thumbnail that is no JPEG", WithExifThumbnail(main, Bytes(200, 0x55), 10, 10), kThumbnailOption},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecInfo* dec = Open(c.file, LM_COLOR_RGBA8888, c.options);
    ASSERT_NE(dec, nullptr);
    Bytes out(whole.size(), 0xEE);
    EXPECT_EQ(Iterate(dec, &out, w, h), ITER_DONE);
    EXPECT_TRUE(out == whole);
    Close(dec);
  }
}

// ---- bands: the expected band from the whole decode ----

struct Planes {
  // A view of a whole decode's layout. It does not own `px`, so the buffer has to outlive it.
  int type, w, h;
  const Bytes* px;
  int Bpp() const { return type == LM_COLOR_RGB565 ? 2 : 4; }
  bool Planar() const { return type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12; }
  // Bytes in one row of a chroma area. At width 17 a YUV420 row has 9 bytes, while the interleaved
  // types store 9 pairs in 18. YUV420 has two such areas one after the other; the interleaved
  // types have one.
  int E() const { return type == LM_COLOR_YUV420 ? (w + 1) / 2 : ((w + 1) & ~1); }
  int Areas() const { return type == LM_COLOR_YUV420 ? 2 : 1; }
  const uint8_t* ChromaPlane(int a) const {
    const size_t luma = static_cast<size_t>(w) * h;
    return px->data() + luma + static_cast<size_t>(a) * ((w + 1) / 2) * ((h + 1) / 2);
  }
};

// Band k of n rows as the band decode lays it out, from rows `top` of the whole decode on: rows beyond
// the image's margin cleared, margins repeating the first and last rows.
Bytes ExpectedBand(const Planes& p, int64_t top, int64_t k, int64_t n) {
  Bytes band;
  // The first image row of the band proper; the margin rows come before it. For a decode that
  // starts at a mid-point, `top` is that row and bands are counted from there.
  const int64_t k0 = top + k * n;
  auto rows = [&](const uint8_t* plane, int64_t stride, int64_t first, int64_t count, int64_t rowTop, int64_t end,
                  int repeat, uint8_t fill) {
    for (int64_t i = 0; i < count; ++i) {
      int64_t r = first + i;
      // The order of these tests matters. Rows above the start repeat the start row, even when the
      // image has rows above it; then up to `repeat` rows past the end become the last row and are
      // copied like real ones; what is still past the end is filled.
      if (r < rowTop) r = rowTop;
      if (r >= end && r < end + repeat) r = end - 1;
      if (r >= end) {
        band.insert(band.end(), static_cast<size_t>(stride), fill);
      } else {
        band.insert(band.end(), plane + r * stride, plane + (r + 1) * stride);
      }
    }
  };
  if (!p.Planar()) {
    // One margin row on each side. With h 13, n 8 and k 1 the band asks for rows 7 to 16: 7 to 12
    // are copied, 13 repeats row 12, and 14 to 16 are zero.
    rows(p.px->data(), static_cast<int64_t>(p.w) * p.Bpp(), k0 - 1, n + 2, top, p.h, 1, 0);
    return band;
  }
  // Planar luma has two margin rows on each side, which match one chroma row on each side at half
  // height. With h 13, n 8 and k 1, chroma rows 3 to 6 are copied, 7 repeats 6 and 8 is filled
  // with 128, the neutral chroma value, while cleared luma is 0.
  rows(p.px->data(), p.w, k0 - 2, n + 4, top, p.h, 2, 0);
  for (int a = 0; a < p.Areas(); ++a) {
    rows(p.ChromaPlane(a), p.E(), k0 / 2 - 1, (n + 1) / 2 + 2, (top + 1) / 2, (p.h + 1) / 2, 1, 128);
  }
  return band;
}

int BandRows(const Planes& p, int64_t n) { return static_cast<int>(p.Planar() ? n + 4 : n + 2); }

// Reads the turn field as a multiple of the 90-degree option, so it relies on the 180 and 270
// options being two and three times that value.
int Degrees(int options) { return (options & DEC_OPT_ROTATE_MASK) / DEC_OPT_ROTATE_90 * 90; }

// Every band of a band decode equals the expected band, turned as the options say.
template <typename Call>
void ExpectBands(const Planes& p, int64_t top, int64_t n, int options, Call call) {
  // One buffer serves all calls, and `call` must decode with the same n that is passed here, since
  // n sets both the buffer size and the expected rows. A failed ASSERT returns from this helper
  // only, so the caller still goes on to close its record.
  const int64_t rowsOfBand = BandRows(p, n);
  Bytes band(ImageBytes(p.type, p.w, static_cast<int>(rowsOfBand)));
  int status = ITER_AGAIN;
  for (int64_t k = 0; status == ITER_AGAIN && k < 100000; ++k) {
    status = call(band.data());
    ASSERT_TRUE(status == ITER_AGAIN || status == ITER_DONE) << "band " << k << " status " << status;
    Bytes expected = ExpectedBand(p, top, k, n);
    ASSERT_EQ(expected.size(), band.size());
    if (Degrees(options) != 0) {
      // The expected band is built upright and then turned in place as one image, margins
      // included; a quarter turn therefore puts the margin rows into the first and last columns.
      ASSERT_EQ(lumvo_rotate(expected.data(), p.w, static_cast<int32_t>(rowsOfBand), static_cast<LmColorType>(p.type),
                             Degrees(options)),
                1);
    }
    ASSERT_TRUE(band == expected) << "band " << k;
    if (status == ITER_DONE) {
      // ITER_DONE may only come once the bands reach the image's end: with 13 rows and n 8 the
      // second band qualifies, as 16 >= 13, and the first does not.
      EXPECT_GE(top + (k + 1) * n, p.h);
    }
  }
  EXPECT_EQ(status, ITER_DONE);
}

TEST(LineIteratorBands, PlanarBandsEqualTheWholeDecodesPlanes) {
  for (const char* name : {"generated/s420.jpg", "generated/s444.jpg", "generated/grey.jpg", "generated/s422.jpg",
                           "generated/size17x13.jpg", "camera/DSCN0010.jpg", "generated/progressive420.jpg"}) {
    for (int type : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_NV21}) {
      // The band heights are even because chroma covers two rows. A height of 4000 puts an image
      // that is shorter than that into a single band, so both margins and the filled rows are
      // checked in one call.
      for (unsigned n : {16u, 6u, 2u, 4000u}) {
        SCOPED_TRACE(std::string(name) + " type " + std::to_string(type) + " n " + std::to_string(n));
        Bytes file = ReadFile(name);
        int w = 0, h = 0;
        const Bytes whole = Whole(file, type, &w, &h);
        ASSERT_FALSE(whole.empty());
        DecInfo* dec = Open(file, type, 0);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
        const Planes p{type, w, h, &whole};
        ExpectBands(p, 0, n, 0, [&](uint8_t* band) { return LUMVOKESP_DecodeJPEGIter4RKM(dec, band, w, h, 1, n); });
        Close(dec);
      }
    }
  }
}

// At a size no DCT scale gives the writers average the scaled rows down: a band step writes another
// number of rows than it reads.
TEST(LineIteratorBands, BandsAtAveragedSizesEqualTheWholeDecode) {
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"generated/s420.jpg", 57, 38}, {"generated/s420.jpg", 100, 66}, {"camera/DSCN0010.jpg", 160, 120},
               {"camera/DSCN0010.jpg", 213, 160}};
  for (const Case& c : cases) {
    for (int type : {LM_COLOR_NV21, LM_COLOR_YUV420, LM_COLOR_RGBA8888}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h) + " type " +
                   std::to_string(type));
      Bytes file = ReadFile(c.name);
      int w = c.w, h = c.h;
      // Nonzero w and h pass through unchanged, so the reference is scaled by the whole decode to
      // the same size the bands are requested at.
      const Bytes whole = Whole(file, type, &w, &h);
      ASSERT_FALSE(whole.empty());
      DecInfo* dec = Open(file, type, 0);
      ASSERT_NE(dec, nullptr);
      ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
      const Planes p{type, w, h, &whole};
      ExpectBands(p, 0, 8, 0, [&](uint8_t* band) { return LUMVOKESP_DecodeJPEGIter4RKM(dec, band, w, h, 1, 8); });
      Close(dec);
    }
  }
}

TEST(LineIteratorBands, OddPlanarBandsAreRefusedForTwoRowChroma) {
  struct Case {
    const char* name;
    int type;
    bool refused;
  } cases[] = {{"generated/s420.jpg", LM_COLOR_YUV420, true}, {"generated/s440.jpg", LM_COLOR_NV12, true},
               {"generated/s444.jpg", LM_COLOR_NV12, false},  {"generated/s422.jpg", LM_COLOR_YUV420, false},
               {"generated/s420.jpg", LM_COLOR_RGBA8888, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
    Bytes file = ReadFile(c.name);
    int w = 0, h = 0;
    const Bytes whole = Whole(file, c.type, &w, &h);
    DecInfo* dec = Open(file, c.type, 0);
    ASSERT_NE(dec, nullptr);
    ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
    const Planes p{c.type, w, h, &whole};
    if (c.refused) {
      Bytes band(ImageBytes(c.type, w, 7 + 4));
      // An odd row count would split a chroma row shared by two image rows. The refusal has to set
      // the global error and leave no work memory on the record, which must still be closable
      // afterwards.
      EXPECT_EQ(LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), w, h, 1, 7), ITER_FAIL);
      EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_DECODE);
      EXPECT_EQ(dec->workPointer, nullptr);
    } else {
      ExpectBands(p, 0, 7, 0, [&](uint8_t* band) { return LUMVOKESP_DecodeJPEGIter4RKM(dec, band, w, h, 1, 7); });
    }
    Close(dec);
  }
}

TEST(LineIteratorBands, TurnedBandsEqualTheWholeDecodeTurned) {
  for (const char* name : {"generated/s420.jpg", "generated/size17x13.jpg", "generated/progressive444.jpg"}) {
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_NV21}) {
      for (int options : {DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_180, DEC_OPT_ROTATE_270}) {
        for (bool prepared : {true, false}) {
          SCOPED_TRACE(std::string(name) + " type " + std::to_string(type) + " turn " + std::to_string(options) +
                       (prepared ? " prepared" : " initialised"));
          Bytes file = ReadFile(name);
          int w = 0, h = 0;
          const Bytes whole = Whole(file, type, &w, &h);
          ASSERT_FALSE(whole.empty());
          DecInfo* dec = Open(file, type, options);
          ASSERT_NE(dec, nullptr);
          // The iteration is requested as the turned image; its bands are read unturned and turned.
          const bool quarter = (options & DEC_OPT_ROTATE_90) != 0;
          if (prepared) {
            // Preparation and initialisation take the turned size, so width and height swap for
            // quarter turns, while the band calls below keep the unturned w and h. Both ways of
            // starting the iteration must give the same bands; the second passes no output buffer.
            ASSERT_EQ(Prepare(dec, quarter ? h : w, quarter ? w : h), ITER_DONE);
          } else {
            ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, nullptr, quarter ? h : w, quarter ? w : h), 1);
          }
          const Planes p{type, w, h, &whole};
          const unsigned n = 8;
          ExpectBands(p, 0, n, options,
                      [&](uint8_t* band) { return LUMVOKESP_DecodeJPEGIter4RKM(dec, band, w, h, 1, n); });
          Close(dec);
        }
      }
    }
  }
  // The turned band is the matching strip of the whole image turned: a 90-degree band of rows
  // [k n - 1, k n + n] is columns H - 1 - (k n + n) .. H - k n of the turned image.
  Bytes file = ReadFile("camera/DSCN0010.jpg");
  int w = 0, h = 0;
  Bytes turned = Whole(file, LM_COLOR_RGBA8888, &w, &h);
  // This check goes against the turned whole image directly, without the expected-band helper, so
  // it also ties the position of a turned band to the full picture.
  ASSERT_EQ(lumvo_rotate(turned.data(), w, h, LM_COLOR_RGBA8888, 90), 1);
  DecInfo* dec = Open(file, LM_COLOR_RGBA8888, DEC_OPT_ROTATE_90);
  ASSERT_NE(dec, nullptr);
  ASSERT_EQ(Prepare(dec, h, w), ITER_DONE);
  const int n = 16;
  Bytes band(static_cast<size_t>(w) * (n + 2) * 4);
  int status = ITER_AGAIN;
  for (int k = 0; status == ITER_AGAIN; ++k) {
    status = LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), w, h, 1, n);
    ASSERT_TRUE(status == ITER_AGAIN || status == ITER_DONE);
    // Margin rows 0 and n + 1 are skipped, and so are band rows past the image's last row. Every
    // 37th column is compared.
    for (int i = 1; i <= n && k * n + i - 1 < h; ++i) {  // band rows 1..n: image rows k n .. k n + n - 1
      const int y = k * n + i - 1;
      for (int x = 0; x < w; x += 37) {
        // The band turned is (n + 2) wide: band column n + 1 - i, row x.
        const uint8_t* got = &band[(static_cast<size_t>(x) * (n + 2) + (n + 1 - i)) * 4];
        // A 90-degree turn sends image row y to column h - 1 - y and image column x to row x. In
        // the band the width is n + 2, so band row i lands in column n + 1 - i: row 1 of an 18-row
        // band is in column 16.
        const uint8_t* want = &turned[(static_cast<size_t>(x) * h + (h - 1 - y)) * 4];
        ASSERT_EQ(memcmp(got, want, 4), 0) << "row " << y << " column " << x;
      }
    }
  }
  Close(dec);
}

// ---- mid-points ----

// A record over `file` whose whole decode saved `count` mid-points; `whole` receives that decode.
DecInfo* WithMidPoints(Bytes& file, int type, int count, int w, int h, Bytes* whole, const char* path = nullptr) {
  DecInfo* dec = path != nullptr
                     ? LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path), 0, type, 0)
                     : LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), type, 0);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  // The count has to be set between parsing and the whole decode, because that decode is what
  // saves the mid-points. On success the caller owns the record and closes it.
  dec->midPointCount = count;
  whole->assign(ImageBytes(type, w, h), 0);
  if (LUMVOKESP_DecodeJPEG(dec, whole->data(), w, h) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  return dec;
}

// Consumer k's bands: from the image's top (k 1) or from mid-point k - 1, to the image's end.
void ExpectMidPointBands(DecInfo* dec, const Planes& p, int sample, unsigned k, unsigned n) {
  // Consumer 2 starts at mid-point 1, consumer 3 at mid-point 2, and so on. A row of 0 is the
  // answer for a mid-point that cannot be used, so later consumers must see more than 0.
  const int64_t top = k <= 1 ? 0 : LUMVOKESP_GetJPEGMidPoint(dec, sample, static_cast<int>(k) - 1);
  if (k >= 2) {
    ASSERT_GT(top, 0);
  }
  ExpectBands(p, top, n, 0, [&](uint8_t* band) {
    const int status = LUMVOKESP_DecodeJPEGMidpIter4RKM(dec, band, p.w, p.h, 1, k, n);
    if (k >= 2) {
      EXPECT_EQ(dec->midPointStartRow, top);
    }
    EXPECT_EQ(dec->sampleSize, sample);
    return status;
  });
}

TEST(LineIteratorMidPoints, BandsFromEachMidPointEqualTheSameRowsOfTheWholeDecode) {
  struct Case {
    const char* name;
    int type;
    int sample;
  } cases[] = {{"camera/DSCN0010.jpg", LM_COLOR_RGBA8888, 1}, {"generated/s420.jpg", LM_COLOR_NV12, 1},
               {"generated/restart_row.jpg", LM_COLOR_RGBA8888, 1}, {"generated/s444.jpg", LM_COLOR_YUV420, 1},
               {"camera/DSCN0010.jpg", LM_COLOR_RGBA8888, 2},  {"camera/DSCN0010.jpg", LM_COLOR_YUV420, 4},
               {"camera/DSCN0010.jpg", LM_COLOR_RGBA8888, 8},  {"generated/grey.jpg", LM_COLOR_NV21, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type) + " 1/" + std::to_string(c.sample));
    Bytes file = ReadFile(c.name);
    int W = 0, H = 0;
    Bytes probe = Whole(file, LM_COLOR_RGBA8888, &W, &H);
    // Scaled sizes round up, so a width of 17 at 1/2 becomes 9. The probe decode only supplies the
    // full size.
    const int w = (W + c.sample - 1) / c.sample, h = (H + c.sample - 1) / c.sample;
    Bytes whole;
    DecInfo* dec = WithMidPoints(file, c.type, 3, w, h, &whole);
    ASSERT_NE(dec, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(dec->midPoints[i], nullptr);
    ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
    const Planes p{c.type, w, h, &whole};
    int last = 0;
    for (int k = 1; k <= 3; ++k) {
      // Mid-points are reported in rows of the scaled output and must rise strictly inside the
      // image. Index 0 answers like index 1, and an index past the saved ones gives 0.
      const int row = LUMVOKESP_GetJPEGMidPoint(dec, c.sample, k);
      EXPECT_GT(row, last);
      EXPECT_LT(row, h);
      last = row;
    }
    EXPECT_EQ(LUMVOKESP_GetJPEGMidPoint(dec, c.sample, 0), LUMVOKESP_GetJPEGMidPoint(dec, c.sample, 1));
    EXPECT_EQ(LUMVOKESP_GetJPEGMidPoint(dec, c.sample, 4), 0);
    // The shuffled order shows that a consumer does not depend on the ones before it having run.
    for (unsigned k : {4u, 2u, 3u, 1u}) {
      SCOPED_TRACE("consumer " + std::to_string(k));
      ExpectMidPointBands(dec, p, c.sample, k, 16);
    }
    // 16 rows plus the four planar margin rows; RGBA bands need only 18 of these 20.
    Bytes band(ImageBytes(c.type, w, 20));
    EXPECT_EQ(LUMVOKESP_DecodeJPEGMidpIter4RKM(dec, band.data(), w, h, 1, 5, 16), ITER_FAIL);  // no copy 4
    Close(dec);
  }
}

TEST(LineIteratorMidPoints, TurnedRecordsTurnTheBandsOfEveryConsumer) {
  Bytes file = ReadFile("camera/DSCN0010.jpg");
  int w = 0, h = 0;
  const Bytes whole = Whole(file, LM_COLOR_RGBA8888, &w, &h);
  for (int options : {DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_180}) {
    SCOPED_TRACE("turn " + std::to_string(options));
    const bool quarter = options == DEC_OPT_ROTATE_90;
    DecInfo* dec = Open(file, LM_COLOR_RGBA8888, options);
    ASSERT_NE(dec, nullptr);
    dec->midPointCount = 2;
    Bytes turned(whole.size());
    // The whole decode takes the turned size too, but mid-point rows and the band calls below stay
    // in the unturned image, which is why `p` describes the upright decode.
    ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, turned.data(), quarter ? h : w, quarter ? w : h), 1);
    ASSERT_EQ(Prepare(dec, quarter ? h : w, quarter ? w : h), ITER_DONE);
    ASSERT_GT(LUMVOKESP_GetJPEGMidPoint(dec, 1, 2), 0);
    const Planes p{LM_COLOR_RGBA8888, w, h, &whole};
    for (unsigned k : {3u, 1u}) {
      const int64_t top = k == 1 ? 0 : LUMVOKESP_GetJPEGMidPoint(dec, 1, static_cast<int>(k) - 1);
      ExpectBands(p, top, 16, options,
                  [&](uint8_t* band) { return LUMVOKESP_DecodeJPEGMidpIter4RKM(dec, band, w, h, 1, k, 16); });
    }
    Close(dec);
  }
}

TEST(LineIteratorMidPoints, CountsBeyondTheSlotsAndFilesOpenTheirOwnStreams) {
  Bytes file = ReadFile("camera/DSCN0010.jpg");
  int w = 0, h = 0;
  Bytes probe = Whole(file, LM_COLOR_RGBA8888, &w, &h);
  // A path input: every copy reads its own stream, the consumers run on threads of their own.
  char path[] = "/tmp/line_iterator_midpoints_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  Bytes whole;
  // Nine mid-points are requested but four slots get filled; indexes 5 and 9 must then answer 0.
  // The file has to stay on disk until the record is closed, so the unlink comes last.
  DecInfo* dec = WithMidPoints(file, LM_COLOR_RGBA8888, 9, w, h, &whole, path);
  ASSERT_NE(dec, nullptr);
  EXPECT_TRUE(whole == probe);
  for (int i = 0; i < 4; ++i) EXPECT_NE(dec->midPoints[i], nullptr);
  ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
  EXPECT_GT(LUMVOKESP_GetJPEGMidPoint(dec, 1, 4), 0);
  EXPECT_EQ(LUMVOKESP_GetJPEGMidPoint(dec, 1, 5), 0);
  EXPECT_EQ(LUMVOKESP_GetJPEGMidPoint(dec, 1, 9), 0);
  const Planes p{LM_COLOR_RGBA8888, w, h, &whole};
  // Each consumer stops at the next one's start; the threads share only the record.
  std::vector<std::thread> consumers;
  // Each thread writes just its own int, and the results are checked after the join. A vector of
  // bool could pack several results into one byte and make those writes collide.
  std::vector<int> ok(5, 0);
  for (unsigned k = 1; k <= 5; ++k) {
    consumers.emplace_back([&, k] {
      const int64_t top = k == 1 ? 0 : LUMVOKESP_GetJPEGMidPoint(dec, 1, static_cast<int>(k) - 1);
      const int64_t stop = k == 5 ? h : LUMVOKESP_GetJPEGMidPoint(dec, 1, static_cast<int>(k));
      const unsigned n = 8;
      Bytes band(static_cast<size_t>(w) * (n + 2) * 4);
      int status = ITER_AGAIN;
      bool same = true;
      // A consumer stops once its next band would start at or past `stop`, so the last band may
      // overlap the next consumer's rows. From 100 to 118 with n 8, bands start at 100, 108 and
      // 116, and the last one covers rows up to 123.
      for (int64_t b = 0; status == ITER_AGAIN && top + b * n < stop; ++b) {
        status = LUMVOKESP_DecodeJPEGMidpIter4RKM(dec, band.data(), w, h, 1, k, n);
        same = same && (status == ITER_AGAIN || status == ITER_DONE) && band == ExpectedBand(p, top, b, n);
      }
      ok[k - 1] = same ? 1 : 0;
    });
  }
  // The threads use the record, so they must all have finished before the abort releases the
  // iteration state. Close then aborts once more, on a record that has nothing left to release.
  for (std::thread& t : consumers) t.join();
  for (unsigned k = 1; k <= 5; ++k) EXPECT_EQ(ok[k - 1], 1) << "consumer " << k;
  EXPECT_EQ(LUMVOKESP_AbortJPEGIter(dec), ITER_AGAIN);  // copies and the unfinished iteration released
  EXPECT_EQ(dec->iterState, nullptr);
  Close(dec);
  unlink(path);
}

TEST(LineIteratorMidPoints, InputsWithoutAReaderOfTheirOwnGetNoCopies) {
  Bytes file = ReadFile("camera/DSCN0010.jpg");
  int w = 0, h = 0;
  Bytes probe = Whole(file, LM_COLOR_RGBA8888, &w, &h);
  // The stream reads straight from `file`, so the buffer must outlive it, and the stream must stay
  // open until the record is closed.
  FILE* stream = fmemopen(file.data(), file.size(), "rb");
  ASSERT_NE(stream, nullptr);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_FILE, stream, static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  ASSERT_NE(dec, nullptr);
  HInfo header;
  ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  dec->midPointCount = 2;
  Bytes whole(probe.size());
  ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, whole.data(), w, h), 1);
  // The decode still saves its mid-point here, yet the lookup after the preparation gives 0. A
  // filled slot alone does not mean that a consumer can start there, so only consumer 1 is run,
  // from the top of the image.
  ASSERT_NE(dec->midPoints[0], nullptr);
  ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
  EXPECT_EQ(LUMVOKESP_GetJPEGMidPoint(dec, 1, 1), 0);  // no copy
  const Planes p{LM_COLOR_RGBA8888, w, h, &whole};
  ExpectMidPointBands(dec, p, 1, 1, 32);  // the iteration itself still runs
  Close(dec);
  fclose(stream);
}

}  // namespace
