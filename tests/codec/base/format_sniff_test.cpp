// Format sniffing and the GIF, PNG, BMP and WBMP measurers: files made by ImageMagick at test time and
// measured by `identify`, hand-built headers for the edge cases, truncations and a seeded mutation loop.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input_fixtures.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using os_test::MemoryDec;

// Feeds small image files and headers to the type sniffer and the size parsers and compares type,
// dimensions, frame count, animation time and error value with known answers. The answers come
// from identify for files made at run time, and from the numbers put into the headers for those
// built by hand. The internal parsers need a stream window, which a helper sets up around each
// call; the public ones take the record directly. A record is often measured several times in a
// row, so each call has to start again from the beginning of the input. The error value read here
// is global and belongs to the latest call, so it is checked before another call replaces it.
int Error() { return gLUMVOKESP_Error.load(); }

// Returns what the command wrote to standard output. The exit status is dropped, so a command that
// fails without output looks the same as one that could not be started: an empty string.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Runs one of the internal stream-buffer parsers over a fresh window at the start of the input.
template <typename Fn>
int WithStream(DecInfo* dec, Fn fn) {
  InputIO* io = dec->inputIO;
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  // Value-initialised, so the fields not set below start at zero; the window is the chunk
  // allocated for this input.
  StreamBuffer sb{};
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  sb.window = chunk;
  // An earlier parse may have left the input anywhere, and the fresh window holds nothing yet, so
  // reading has to begin at byte 0.
  LUMVOKESP_Seek_IO(io, 0, SEEK_SET);
  const int result = fn(&sb);
  // The chunk is released only after fn has returned, so fn must not keep the window pointer.
  KESPJ_ReleaseStreamBuffer(io, chunk);
  return result;
}

// ---- hand-built headers ----

void PutLe16(Bytes* b, uint32_t v) {
  // Low byte first, and bits above 15 are dropped: 0x1234 is stored as 34 12.
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(Bytes* b, uint32_t v) {
  PutLe16(b, v & 0xFFFF);
  PutLe16(b, v >> 16);
}
void PutBe32(Bytes* b, uint32_t v) {
  // High byte first, as PNG stores its sizes: 30001 is 0x7531 and becomes 00 00 75 31.
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<uint8_t>(v >> s));
}

// Signature (8), chunk length and name (8), 13 header bytes and a 4-byte CRC make 33 bytes, with
// the width at offset 16 and the interlace byte at offset 28. The CRC is left at zero, so the
// tests using this header rely on the measurers not verifying it.
Bytes PngHeader(uint32_t width, uint32_t height, uint8_t interlace) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  PutBe32(&b, width);
  PutBe32(&b, height);
  b.insert(b.end(), {8, 2, 0, 0, interlace, 0, 0, 0, 0});  // depth, colour, methods, CRC
  return b;
}

// BMP file header and an info header of `headerSize` bytes (width and height as the layout says).
Bytes BmpHeader(uint8_t headerSize, int32_t width, int32_t height) {
  // The file header takes 2 + 3 * 4 = 14 bytes, which puts the info header's own size at offset 14
  // and the width at offset 18.
  Bytes b = {'B', 'M'};
  PutLe32(&b, 0);
  PutLe32(&b, 0);
  PutLe32(&b, 54);
  PutLe32(&b, headerSize);
  // The 12-byte layout has 16-bit sizes, so the height sits at offset 20; in the other layouts
  // both are 32 bits wide and it sits at offset 22.
  if (headerSize == 12) {
    PutLe16(&b, static_cast<uint32_t>(width));
    PutLe16(&b, static_cast<uint32_t>(height));
    PutLe16(&b, 1);
    PutLe16(&b, 24);
  } else {
    PutLe32(&b, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits: -600 is stored as 0xFFFFFDA8.
    PutLe32(&b, static_cast<uint32_t>(height));
    // The total is 54 bytes whatever headerSize claims. A claimed 124 is therefore cut short, but
    // width and height end at byte 26 and are present.
    b.resize(14 + 40, 0);
  }
  return b;
}

// GIF builder: screen descriptor with a 4-entry global colour table, then blocks.
struct Gif {
  Bytes b;
  // The screen descriptor and table end at byte 6 + 4 + 3 + 12 = 25, where the first block starts.
  // The cut cases below count on this layout.
  Gif(uint16_t width, uint16_t height) {
    b = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(&b, width);
    PutLe16(&b, height);
    b.insert(b.end(), {0x81, 0, 0});     // global table of 2^(1+1) entries
    b.insert(b.end(), 12, 0x40);         // 4 x RGB
  }
  // Writes a graphic control extension. The unit is 1/100 s, so 5 means 50 ms. The builder methods
  // return the object so that calls can be chained.
  Gif& Delay(uint16_t hundredths) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0});
    PutLe16(&b, hundredths);
    b.insert(b.end(), {0, 0});
    return *this;
  }
  Gif& Comment(const std::string& text) {
    // The length is a single byte, so the text must not exceed 255 characters.
    b.insert(b.end(), {0x21, 0xFE, static_cast<uint8_t>(text.size())});
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return *this;
  }
  Gif& Image(bool localTable = false) {
    b.push_back(0x2C);
    // Frame position and size are all zero, so a correct width and height can come only from the
    // screen descriptor.
    b.insert(b.end(), 8, 0);
    // 0x82 sets the table flag and size code 2, which means 2^(2+1) = 8 entries of 3 bytes, the 24
    // bytes inserted next.
    b.push_back(localTable ? 0x82 : 0x00);  // local table of 8 entries
    if (localTable) b.insert(b.end(), 24, 0x11);
    b.push_back(2);  // LZW code size
    // Two sub-blocks of 5 and 3 bytes, then the zero length that ends the data. The content is no
    // real LZW stream; the walk has to skip it by the length bytes.
    b.insert(b.end(), {5, 1, 2, 3, 4, 5, 3, 6, 7, 8, 0});
    return *this;
  }
  Gif& Trailer() {
    b.push_back(0x3B);
    return *this;
  }
};

// ---- files made by ImageMagick ----

struct MadeFile {
  const char* name;
  const char* convertArgs;  // everything between "convert" and the output path
  int type;                 // LUMVOKESP_Parser's answer
  // Differs from type only for the animated GIF: the sniffer looks at the first bytes, while the
  // parser walks the blocks and counts images.
  int sniffed;              // LUMVOKESP_GetImageType's answer
  int progressive;          // PNG: the interlace byte
};

// Several sizes need more than one byte, to show up a wrong byte order or a lost continuation:
// 1203 and 301 exceed 255, and the WBMP width 300 is written as 0x82 0x2C, which is 2 * 128 + 44.
const MadeFile kMadeFiles[] = {
    {"plain.png", "-size 37x23 xc:red", IMAGE_TYPE_PNG, IMAGE_TYPE_PNG, 0},
    {"interlaced.png", "-size 50x40 xc:blue -interlace PNG", IMAGE_TYPE_PNG, IMAGE_TYPE_PNG, 1},
    {"large.png", "-size 1203x1 xc:gray", IMAGE_TYPE_PNG, IMAGE_TYPE_PNG, 0},
    {"core12.bmp", "-size 37x23 xc:red BMP2:", IMAGE_TYPE_BMP, IMAGE_TYPE_BMP, 0},
    {"info40.bmp", "-size 301x7 xc:green BMP3:", IMAGE_TYPE_BMP, IMAGE_TYPE_BMP, 0},
    {"v5.bmp", "-size 64x65 xc:white", IMAGE_TYPE_BMP, IMAGE_TYPE_BMP, 0},
    {"single.gif", "-size 33x44 xc:yellow", IMAGE_TYPE_GIF, IMAGE_TYPE_GIF, 0},
    {"frames.gif",
     "-seed 7 -delay 7 -size 200x150 xc: +noise Random xc:blue +noise Random -delay 12 -size 200x150 xc:green "
     "-loop 0",
     IMAGE_TYPE_ANIMATED_GIF, IMAGE_TYPE_GIF, 0},
    {"small.wbmp", "-size 41x17 xc:white -monochrome", IMAGE_TYPE_WBMP, IMAGE_TYPE_WBMP, 0},
    {"wide.wbmp", "-size 300x200 xc:black -monochrome", IMAGE_TYPE_WBMP, IMAGE_TYPE_WBMP, 0},
    {"photo.jpg", "-size 20x10 xc:orange", IMAGE_TYPE_JPEG, IMAGE_TYPE_JPEG, 0},
};

// What identify says of a file: logical screen size, image count, sum of the delays in ms.
struct Identified {
  // Zero frames mean that identify printed nothing usable, so callers assert on frames before
  // trusting the rest.
  uint32_t width = 0, height = 0;
  int frames = 0;
  int delayMs = 0;
};

class MadeFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The files are made and measured by ImageMagick; without it these tests are left out.
    haveTools_ = system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
    if (!haveTools_) return;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/format_sniff_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    for (const MadeFile& f : kMadeFiles) {
      const std::string out = Path(f.name);
      const std::string args = f.convertArgs;
      // "BMP2:" style prefixes go right before the output path.
      const size_t colon = args.rfind(' ');
      std::string cmd;
      if (!args.empty() && args.back() == ':') {
        cmd = "convert " + args.substr(0, colon) + " " + args.substr(colon + 1) + out;
      } else {
        cmd = "convert " + args + " " + out;
      }
      ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
  }
  static void TearDownTestSuite() {
    // The name stays empty when the tools are missing, and then there is no folder to remove.
    if (!dir_.empty()) RunCommand("rm -rf '" + dir_ + "'");
  }
  void SetUp() override {
    if (!haveTools_) GTEST_SKIP() << "ImageMagick is not installed";
  }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static Bytes Read(const std::string& name) { return os_test::FileBytes(Path(name)); }
  static Identified Identify(const std::string& name) {
    // identify prints one line per frame. The doubled backslash leaves a \n for identify itself to
    // expand, and without it the numbers of adjacent frames would run together.
    std::istringstream lines(RunCommand("identify -format '%W %H %T\\n' '" + Path(name) + "' 2>/dev/null"));
    Identified id;
    uint32_t w = 0, h = 0;
    int delay = 0;
    while (lines >> w >> h >> delay) {
      // The screen size is taken from the first frame; the delays of all frames add up, and a
      // delay of 7 hundredths counts as 70 ms.
      if (id.frames == 0) {
        id.width = w;
        id.height = h;
      }
      id.frames += 1;
      id.delayMs += delay * 10;
    }
    return id;
  }
  static std::string dir_;
  static bool haveTools_;
};
std::string MadeFiles::dir_;
bool MadeFiles::haveTools_ = false;

TEST_F(MadeFiles, TypeSizeAndCountMatchIdentifyForEveryInputKind) {
  for (const MadeFile& f : kMadeFiles) {
    SCOPED_TRACE(f.name);
    const Identified id = Identify(f.name);
    ASSERT_GT(id.frames, 0);
    const Bytes bytes = Read(f.name);
    std::string path = Path(f.name);

    MemoryDec memory(bytes);
    // The call takes a non-const pointer, hence the local copy of the path and &path[0].
    DecInfo* fromPath = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, &path[0], 0, 0, 0);
    os_test::MemoryStream stream;
    stream.data = &bytes;
    // At most 7 bytes per read is less than the 8 bytes the parser asks for as a minimum, so even
    // the shortest header takes more than one read.
    stream.maxPerRead = 7;  // refills come back short
    DecInfo* fromStream = LUMVOKESP_CreateDecInfoWithStream(&stream, static_cast<int32_t>(bytes.size()),
                                                            os_test::MemoryStream::Read, os_test::MemoryStream::Skip,
                                                            os_test::MemoryStream::Rewind, 0, 0);
    for (DecInfo* dec : {memory.dec, fromPath, fromStream}) {
      ASSERT_NE(dec, nullptr);
      HInfo info;
      EXPECT_EQ(LUMVOKESP_Parser(dec, &info), f.type);
      EXPECT_EQ(Error(), DEC_ERR_NONE);
      EXPECT_EQ(dec->imageWidth, id.width);
      EXPECT_EQ(dec->imageHeight, id.height);
      EXPECT_EQ(info.width, static_cast<int32_t>(id.width));
      EXPECT_EQ(info.height, static_cast<int32_t>(id.height));
      EXPECT_EQ(info.frameCount, id.frames);
      EXPECT_EQ(info.streamSize, static_cast<int32_t>(bytes.size()));
      EXPECT_EQ(dec->progressive, f.progressive);
      // Runs after the parse has moved the input, so it has to go back to the start. It also
      // overwrites imageType: for frames.gif the animated type becomes plain GIF.
      EXPECT_EQ(LUMVOKESP_GetImageType(dec), f.sniffed);
      EXPECT_EQ(dec->imageType, f.sniffed);
    }
    LUMVOKESP_DestroyDecInfo(fromPath);
    LUMVOKESP_DestroyDecInfo(fromStream);
  }
}

TEST_F(MadeFiles, GifDelaysMatchIdentifyAndRestartPerParse) {
  const Identified id = Identify("frames.gif");
  // Delays of 7, 7 and 12 hundredths; a mismatch here points to the made file and not to the
  // parser.
  ASSERT_EQ(id.delayMs, 70 + 70 + 120);
  MemoryDec m(Read("frames.gif"));
  HInfo info;
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(m.dec, &info, 0), IMAGE_TYPE_ANIMATED_GIF);
  EXPECT_EQ(m.dec->animationDuration, id.delayMs);
  EXPECT_EQ(info.frameCount, 3);
  EXPECT_EQ(info.width, 200);
  EXPECT_EQ(info.height, 150);
  EXPECT_EQ(m.dec->imageType, IMAGE_TYPE_ANIMATED_GIF);
  // A second walk, with a minimum delay, counts anew; without an HInfo the frames are counted locally.
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(m.dec, nullptr, 100), IMAGE_TYPE_ANIMATED_GIF);
  // With a minimum of 100 ms both 70s are raised and the 120 stays, 320 in all. Adding to the
  // first walk's 260 would give 580.
  EXPECT_EQ(m.dec->animationDuration, 100 + 100 + 120);
  HInfo parsed;
  EXPECT_EQ(LUMVOKESP_Parser(m.dec, &parsed), IMAGE_TYPE_ANIMATED_GIF);
  EXPECT_EQ(m.dec->animationDuration, id.delayMs);
}

// Refills read a whole chunk of the input into the window: a larger chunk than the sniffing window
// must not write past it.
TEST_F(MadeFiles, SniffingWindowHoldsTheInputsChunk) {
  std::string path = Path("frames.gif");
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, &path[0], 0, 0, 0);
  ASSERT_NE(dec, nullptr);
  // Set before the first read, so that the window allocated for it has to follow the new size.
  dec->inputIO->chunkSize = 262144;
  EXPECT_EQ(LUMVOKESP_GetImageType(dec), IMAGE_TYPE_GIF);
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(dec, nullptr, 0), IMAGE_TYPE_ANIMATED_GIF);
  LUMVOKESP_DestroyDecInfo(dec);
}

TEST_F(MadeFiles, TruncatedFilesAreRefusedOrMeasuredWithinTheirBytes) {
  for (const MadeFile& f : kMadeFiles) {
    SCOPED_TRACE(f.name);
    const Bytes full = Read(f.name);
    std::vector<size_t> cuts;
    // Cutting at every length up to 64 crosses each header field in turn; the second condition
    // keeps the cut shorter than the file.
    for (size_t n = 1; n <= 64 && n < full.size(); ++n) cuts.push_back(n);
    cuts.push_back(full.size() / 2);
    cuts.push_back(full.size() - 1);
    for (size_t n : cuts) {
      SCOPED_TRACE(n);
      MemoryDec m(Bytes(full.begin(), full.begin() + static_cast<long>(n)));
      HInfo info;
      const int type = LUMVOKESP_Parser(m.dec, &info);
      // Fewer than 8 bytes are refused as a size error before the format matters.
      if (n <= 7) {
        EXPECT_EQ(type, 0);
        EXPECT_EQ(Error(), DEC_ERR_SIZE);
        continue;
      }
      const std::string name = f.name;
      if (name.find(".png") != std::string::npos) {
        // The interlace byte is the last one needed: 8 for the signature, 8 for chunk length and
        // name and 13 header bytes make 29.
        EXPECT_EQ(type, n >= 29 ? IMAGE_TYPE_PNG : 0);
        if (n < 29) {
          EXPECT_EQ(Error(), DEC_ERR_HEADER);
        }
      } else if (name == "core12.bmp") {
        // 14 bytes of file header, 4 for the header size and two 16-bit dimensions make 22.
        EXPECT_EQ(type, n >= 22 ? IMAGE_TYPE_BMP : 0);
      } else if (name.find(".bmp") != std::string::npos) {
        // With 32-bit dimensions the same sum is 14 + 4 + 4 + 4 = 26.
        EXPECT_EQ(type, n >= 26 ? IMAGE_TYPE_BMP : 0);
        if (n < 26) {
          EXPECT_EQ(Error(), DEC_ERR_HEADER);
        }
      } else if (name.find(".wbmp") != std::string::npos) {
        // Even the 300 x 200 header takes only 2 + 2 + 2 = 6 bytes, so any cut that gets here
        // still holds the sizes.
        EXPECT_EQ(type, IMAGE_TYPE_WBMP);
      } else if (name == "single.gif") {
        // Header and global table first: a cut there refuses; a cut inside the image still counts it.
        if (n == full.size() - 1) {
          EXPECT_EQ(type, IMAGE_TYPE_GIF);
        }
      } else if (name == "frames.gif") {
        if (n == full.size() - 1) {
          EXPECT_EQ(type, IMAGE_TYPE_ANIMATED_GIF);
        }
        if (n == full.size() / 2) {
          EXPECT_NE(type, 0);  // cut inside a frame
        }
      } else {
        EXPECT_TRUE(type == 0 || type == IMAGE_TYPE_JPEG);
      }
      // A cut may lose the later frames and turn an animated GIF into a plain one, but it must not
      // produce another format.
      EXPECT_TRUE(type == 0 || type == f.type || (type == IMAGE_TYPE_GIF && f.type == IMAGE_TYPE_ANIMATED_GIF));
    }
  }
}

// Random byte changes and cuts: every answer is a known type and no read leaves the input (ASan).
TEST_F(MadeFiles, SeededMutationsStayInBounds) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated with the same
  // made files.
  std::mt19937 rng(20261226);
  for (const MadeFile& f : kMadeFiles) {
    const Bytes full = Read(f.name);
    const size_t head = full.size() < 2048 ? full.size() : 2048;
    for (int round = 0; round < 150; ++round) {
      Bytes b(full.begin(), full.begin() + static_cast<long>(head));
      const int changes = 1 + static_cast<int>(rng() % 6);
      for (int c = 0; c < changes; ++c) {
        // Most changes hit the header bytes that the measurers read.
        const size_t at = (rng() % 4 != 0 ? rng() % 40 : rng()) % b.size();
        b[at] = static_cast<uint8_t>(rng());
      }
      // The new length lies between 8 and size + 7, so the input stays past the minimum length
      // check, and it can also grow by a few zero bytes.
      if (rng() % 3 == 0) b.resize(8 + rng() % b.size());
      MemoryDec m(b);
      HInfo info;
      const int type = LUMVOKESP_Parser(m.dec, &info);
      EXPECT_TRUE(type >= IMAGE_TYPE_NONE && type <= IMAGE_TYPE_ANIMATED_GIF);
      // Called whatever the type is, so the GIF walk also meets input that is not a GIF.
      EXPECT_LE(LUMVOKESP_SimpleParserGIF(m.dec, &info, 10), IMAGE_TYPE_ANIMATED_GIF);
      EXPECT_LE(LUMVOKESP_GetImageType(m.dec), IMAGE_TYPE_WBMP);
    }
  }
}

// ---- the sniffing rule ----

struct SniffCase {
  const char* what;
  Bytes bytes;
  int type;
};

TEST(Sniffer, FirstBytesDecideTheType) {
  // Inputs have 8 bytes, the least the sniffer accepts. One matching letter, B first or M second,
  // is enough for BMP, while GIF needs all three letters and PNG its whole signature.
  const std::vector<SniffCase> cases = {
      {"wbmp", {0x00, 0x00, 0x05, 0x05, 0, 0, 0, 0}, IMAGE_TYPE_WBMP},
      {"zero then bit 7", {0x00, 0x80, 0x05, 0x05, 0, 0, 0, 0}, IMAGE_TYPE_NONE},
      {"B and anything", {'B', 'x', 0, 0, 0, 0, 0, 0}, IMAGE_TYPE_BMP},
      {"any then M", {'Q', 'M', 0, 0, 0, 0, 0, 0}, IMAGE_TYPE_BMP},
      {"GIF", {'G', 'I', 'F', '8', '7', 'a', 0, 0}, IMAGE_TYPE_GIF},
      {"GI not F", {'G', 'I', 'X', '8', '7', 'a', 0, 0}, IMAGE_TYPE_NONE},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, IMAGE_TYPE_PNG},
      {"PNG bad signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, IMAGE_TYPE_NONE},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, IMAGE_TYPE_JPEG},
      {"other", {'%', 'P', 'D', 'F', 0, 0, 0, 0}, IMAGE_TYPE_NONE},
  };
  for (const SniffCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDec m(c.bytes);
    EXPECT_EQ(LUMVOKESP_GetImageType(m.dec), c.type);
    // An unknown type is an answer, not an error.
    EXPECT_EQ(Error(), DEC_ERR_NONE);
  }
  // A proper JPEG start, but one byte too short. The sniffer reports DEC_ERR_HEADER here, where
  // LUMVOKESP_Parser reports DEC_ERR_SIZE for 7 bytes.
  MemoryDec shortInput(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0});
  EXPECT_EQ(LUMVOKESP_GetImageType(shortInput.dec), 0);
  EXPECT_EQ(Error(), DEC_ERR_HEADER);
  EXPECT_EQ(LUMVOKESP_GetImageType(nullptr), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
}

TEST(Parser, SevenByteInputAndNullArguments) {
  MemoryDec seven(Bytes{'G', 'I', 'F', '8', '9', 'a', 1});
  HInfo info;
  EXPECT_EQ(LUMVOKESP_Parser(seven.dec, &info), 0);
  EXPECT_EQ(Error(), DEC_ERR_SIZE);
  EXPECT_EQ(LUMVOKESP_Parser(nullptr, &info), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
  // The parser insists on an HInfo, unlike LUMVOKESP_SimpleParserGIF, which accepts null.
  EXPECT_EQ(LUMVOKESP_Parser(seven.dec, nullptr), 0);
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(nullptr, &info, 0), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
}

TEST(Parser, PngSizeLimits) {
  struct Case {
    uint32_t width, height;
    int parsed;  // KESP_Parse
    int parser;  // LUMVOKESP_Parser
  };
  // KESP_Parse only measures; LUMVOKESP_Parser then applies the limits of 30000 per side and
  // 225,000,000 pixels. 15000 x 15001 is 225,015,000 and fails on the area alone. For 0x80000000
  // squared, a 32-bit product would wrap to 0 and look small.
  const Case cases[] = {
      {30001, 10, IMAGE_TYPE_PNG, 0},
      {15000, 15000, IMAGE_TYPE_PNG, IMAGE_TYPE_PNG},  // exactly 225,000,000 pixels
      {15000, 15001, IMAGE_TYPE_PNG, 0},
      {0, 5, IMAGE_TYPE_PNG, 0},
      {0x80000000u, 0x80000000u, IMAGE_TYPE_PNG, 0},
      {1, 30000, IMAGE_TYPE_PNG, IMAGE_TYPE_PNG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    MemoryDec m(PngHeader(c.width, c.height, 1));
    HInfo info = {};
    EXPECT_EQ(WithStream(m.dec, [&](StreamBuffer* sb) { return KESP_Parse(m.dec, sb, &info); }), c.parsed);
    EXPECT_EQ(m.dec->imageWidth, c.width);
    EXPECT_EQ(info.progressive, 1);
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), c.parser);
    // Going beyond the limits makes the answer 0 but sets no error, and the record keeps the
    // measured size and type.
    EXPECT_EQ(Error(), DEC_ERR_NONE);
    EXPECT_EQ(m.dec->imageType, IMAGE_TYPE_PNG);
  }
}

TEST(Parser, BmpHeadersAndHeights) {
  struct Case {
    const char* what;
    uint8_t headerSize;
    int32_t width, height;
    int type;
    uint32_t measuredHeight;
  };
  // A negative height means rows stored top-down and is measured as its magnitude. For INT32_MIN
  // that is 2147483648, which fits only an unsigned 32-bit value, so negating it as int32_t would
  // overflow.
  const Case cases[] = {
      {"core", 12, 640, 480, IMAGE_TYPE_BMP, 480},
      {"info", 40, 800, 600, IMAGE_TYPE_BMP, 600},
      {"top-down", 40, 800, -600, IMAGE_TYPE_BMP, 600},
      {"v5", 124, 3, 2, IMAGE_TYPE_BMP, 2},
      {"lowest height", 40, 10, INT32_MIN, 0, 0x80000000u},  // measured, then beyond the limits
      {"header size 20", 20, 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDec m(BmpHeader(c.headerSize, c.width, c.height));
    orvane_test::LogCapture logs;
    HInfo info;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), c.type);
    EXPECT_EQ(Error(), DEC_ERR_NONE);
    EXPECT_EQ(m.dec->imageHeight, c.measuredHeight);
    // The log text is matched literally and must appear only for the unknown header size 20.
    EXPECT_EQ(logs.Contains("LJPEG", "[KESP_Parse:617]"), c.headerSize == 20);
  }
}

TEST(Parser, OffsetTwinTakesOnlyKnownBmpHeaderSizes) {
  struct Case {
    uint8_t headerSize;
    int type;
  };
  // This list is narrower than the one in KESP_Parse: 124 is refused here, although the v5 case
  // above is measured there.
  const Case cases[] = {{12, IMAGE_TYPE_BMP}, {40, IMAGE_TYPE_BMP}, {56, IMAGE_TYPE_BMP},
                        {64, IMAGE_TYPE_BMP}, {52, 0},              {124, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.headerSize));
    MemoryDec m(BmpHeader(c.headerSize, 7, 9));
    orvane_test::LogCapture logs;
    EXPECT_EQ(WithStream(m.dec, [&](StreamBuffer* sb) { return KESP_ParseJPEGOffset(m.dec, sb, nullptr); }), c.type);
    EXPECT_EQ(logs.Contains("LJPEG", "[KESP_ParseJPEGOffset:820]"), c.type == 0);
    if (c.type != 0) {
      EXPECT_EQ(m.dec->imageHeight, 9u);
    }
  }
}

TEST(GifWalk, ImageCountsAndCuts) {
  struct Case {
    const char* what;
    Bytes bytes;
    int type;
  };
  const Bytes two = Gif(10, 20).Image().Image(true).Trailer().b;
  const Bytes one = Gif(10, 20).Comment("hello").Image(true).Trailer().b;
  const Bytes commentCut = Gif(10, 20).Image().Comment("a long comment text").b;
  const Bytes imageCut = Gif(10, 20).Image().b;
  // Where a cut falls decides the result. Dropping 4 bytes of the only image leaves a length byte
  // of 3 with no data, yet the image counts. Dropping 6 bytes inside a comment refuses the file
  // despite the image before it. A cut at 18 lands in the colour table, which spans bytes 13 to
  // 24.
  const std::vector<Case> cases = {
      {"two images", two, IMAGE_TYPE_ANIMATED_GIF},
      {"one image", one, IMAGE_TYPE_GIF},
      {"trailer only", Gif(10, 20).Trailer().b, 0},
      {"only image cut in its data", Bytes(imageCut.begin(), imageCut.end() - 4), IMAGE_TYPE_GIF},
      {"cut inside a comment", Bytes(commentCut.begin(), commentCut.end() - 6), 0},
      {"no trailer, ends between blocks", Gif(10, 20).Image().Image().b, IMAGE_TYPE_ANIMATED_GIF},
      {"screen width 0", Gif(0, 20).Image().Trailer().b, 0},
      {"screen height 30001", Gif(5, 30001).Image().Trailer().b, 0},
      {"cut inside the global table", Bytes(one.begin(), one.begin() + 18), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDec m(c.bytes);
    HInfo info;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), c.type);
    EXPECT_EQ(LUMVOKESP_SimpleParserGIF(m.dec, nullptr, 0), c.type);
    EXPECT_EQ(m.dec->imageType, c.type);
  }
}

TEST(GifWalk, DelaysRaisedToTheMinimumAndSaturated) {
  MemoryDec m(Gif(4, 4).Delay(5).Image().Delay(0).Image().Trailer().b);
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(m.dec, nullptr, 20), IMAGE_TYPE_ANIMATED_GIF);
  // The delay of 5 is 50 ms and stays; the delay of 0 is raised to the minimum of 20.
  EXPECT_EQ(m.dec->animationDuration, 50 + 20);

  // Delays add up per control extension, not per image: one image follows 3300 of them, so the
  // type is plain GIF. The sum of 2,162,655,000 must stop at INT32_MAX and not wrap to a negative
  // duration.
  Gif slow(4, 4);
  for (int i = 0; i < 3300; ++i) slow.Delay(65535);  // 3300 x 655,350 ms is beyond INT32_MAX
  slow.Image().Trailer();
  MemoryDec s(slow.b);
  EXPECT_EQ(LUMVOKESP_SimpleParserGIF(s.dec, nullptr, 0), IMAGE_TYPE_GIF);
  EXPECT_EQ(s.dec->animationDuration, INT32_MAX);
}

TEST(WbmpMeasure, MultiByteSizes) {
  struct Case {
    const char* what;
    Bytes bytes;
    int type;
    uint32_t width, height;
    int error;
  };
  Bytes longRun = {0x00, 0x00};
  longRun.insert(longRun.end(), 16, 0x81);
  longRun.insert(longRun.end(), {0x01, 0x01, 0, 0});
  // Each byte carries 7 bits, and bit 7 says that more follow: 0x81 0x48 is 1 * 128 + 72 = 200.
  // The saturating width is 16 * 2^28 + 1 = 2^32 + 1, which would wrap to 1 in 32 bits and pass.
  // In the last row the height never ends before the input does, which is a header error.
  const std::vector<Case> cases = {
      {"200 x 100", {0x00, 0x00, 0x81, 0x48, 0x64, 0xFF, 0xFF, 0xFF, 0xFF}, IMAGE_TYPE_WBMP, 200, 100, 0},
      {"beyond 32 bits saturates", {0x00, 0x00, 0x90, 0x80, 0x80, 0x80, 0x01, 0x07, 0xFF}, 0, UINT32_MAX, 7, 0},
      {"longer than 17 bytes", longRun, 0, 0, 0, 0},
      {"unreadable height", {0x00, 0x00, 0x05, 0x81, 0x81, 0x81, 0x81, 0x81}, 0, 0, 0, DEC_ERR_HEADER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDec m(c.bytes);
    HInfo info;
    EXPECT_EQ(LUMVOKESP_Parser(m.dec, &info), c.type);
    EXPECT_EQ(Error(), c.error);
    // Width 0 marks the rows where no size is expected, so the record is not compared.
    if (c.width != 0) {
      EXPECT_EQ(m.dec->imageWidth, c.width);
      EXPECT_EQ(m.dec->imageHeight, c.height);
    }
  }
}

TEST(JpegOffset, AlwaysZero) {
  MemoryDec m(PngHeader(3, 3, 0));
  // Non-zero start values, so the zeros checked below must have been written by the call.
  int32_t offset = 5;
  int32_t length = 6;
  EXPECT_EQ(LUMVOKESP_GetJpegOffset(m.dec, &offset, &length), 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Error(), DEC_ERR_NONE);
  EXPECT_EQ(LUMVOKESP_GetJpegOffset(nullptr, &offset, &length), 0);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
}

}  // namespace
