// Exif facts of the real camera, orientation and broken-Exif files against exiftool ("-n -j -G1",
// run by the test), in both byte orders (big-endian copies rewritten by exiftool with
// "-ExifByteOrder=MM" here), through every input kind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exif_test_support.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/exif.h"
#include "support/paths.h"

namespace {

using exif_test::Bytes;
using exif_test::TagMap;

// Pairs one test file with the tags exiftool reports for it; the big-endian copies use the same
// type, so one set of Check functions serves both lists.
struct CorpusFile {
  std::string path;
  TagMap tags;  // exiftool's view
};

// The order is a contract: 13 camera files at indexes 0 to 12, the orientation files at 13 to 20,
// the two broken ones last. EightOrientationsMatchExiftool and BrokenExifGivesNoRecordLikeExiftool
// pick files by these positions, so a new camera file shifts the 13 used there.
std::vector<std::string> CorpusPaths() {
  std::vector<std::string> out;
  for (const char* name : {"Canon_40D", "Canon_PowerShot_S40", "DSCN0010", "Fujifilm_FinePix_E500", "Nikon_D70",
                           "Olympus_C8080WZ", "Panasonic_DMC-FZ30", "Reconyx_HC500_Hyperfire", "fujifilm-mx1700",
                           "kodak-dc240", "long_description", "nikon-e950", "no_exif"}) {
    out.push_back(orvane_test::TestDataPath(std::string("jpeg/camera/") + name + ".jpg"));
  }
  for (int n = 1; n <= 8; ++n) {
    out.push_back(orvane_test::TestDataPath("jpeg/orientation/landscape_" + std::to_string(n) + ".jpg"));
  }
  out.push_back(orvane_test::TestDataPath("jpeg/invalid/image01551.jpg"));
  out.push_back(orvane_test::TestDataPath("jpeg/invalid/image02206.jpg"));
  return out;
}

// Decides whether a record is expected at all. Only IFD0 and ExifIFD groups count, so a file whose
// tags are all in other groups is expected to give none.
bool HasExif(const TagMap& tags) {
  for (const auto& kv : tags) {
    // rfind with start position 0 can only match at the front, which makes it a prefix test.
    if (kv.first.rfind("IFD0:", 0) == 0 || kv.first.rfind("ExifIFD:", 0) == 0) return true;
  }
  return false;
}

// strtod stops at the first character that is not part of a number, and text without a leading
// number gives 0.
double Number(const std::string& text) { return strtod(text.c_str(), nullptr); }

::testing::AssertionResult RationalNear(const char* what, uint32_t num, uint32_t den, double expected) {
  // A zero denominator counts as 0.0, the same value callers pass for a tag exiftool does not
  // report, so a field left zeroed matches a missing tag.
  const double got = den == 0 ? 0.0 : static_cast<double>(num) / den;
  // The absolute part covers an expected 0; the relative part absorbs rounding in exiftool's
  // decimal text. For 1/3 printed as 0.333333333 the difference is about 3.3e-10, well under the
  // limit of about 3.4e-8.
  if (std::fabs(got - expected) <= 1e-9 + 1e-7 * std::fabs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << num << "/" << den << " = " << got << ", exiftool "
                                       << expected;
}

::testing::AssertionResult SignedRationalNear(const char* what, int32_t num, int32_t den, double expected) {
  // The numerator becomes a double before the division, so negative values keep their sign and
  // fraction: -1/3 gives -0.333 and not 0.
  const double got = den == 0 ? 0.0 : static_cast<double>(num) / den;
  if (std::fabs(got - expected) <= 1e-9 + 1e-7 * std::fabs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << num << "/" << den << " = " << got << ", exiftool "
                                       << expected;
}

// Runs exiftool once for the suite and shares the results through static pointers. The Check
// functions are static and compare one file each; an ASSERT in them leaves only that function, so
// the calling test goes on with its next file.
class ExifCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!exif_test::HaveExiftool()) return;
    const std::vector<std::string> paths = CorpusPaths();
    std::vector<TagMap> tags = exif_test::ExiftoolTags(paths);
    // Paths and tag maps are matched by index, so a differing count would pair files with the
    // wrong facts. originals_ then stays null and SetUp skips the tests.
    if (tags.size() != paths.size()) return;
    originals_ = new std::vector<CorpusFile>();
    for (size_t i = 0; i < paths.size(); ++i) originals_->push_back({paths[i], tags[i]});
  }

  // Big-endian copies of the files with Exif, made once for the test that needs them.
  static bool MakeBigEndianCopies() {
    // A second call reuses the copies. A call that failed leaves bigEndian_ null, so the next one
    // tries again.
    if (bigEndian_ != nullptr) return true;
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/exif_mm_XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    // Stored before exiftool runs, so TearDownTestSuite removes the directory even when a later
    // step returns false.
    tempDir_ = new std::string(dir);
    // ExifByteOrder alone only orders new Exif: the existing block is rebuilt from itself.
    std::string command = "exiftool -q -q -exif:all= -tagsfromfile @ -exif:all -unsafe -ExifByteOrder=MM -o '" +
                          *tempDir_ + "/'";
    std::vector<std::string> copies;
    for (const auto& f : *originals_) {
      // Files without Exif have no byte order to rewrite; they are left out of the command and of
      // the list of copies alike.
      if (!HasExif(f.tags)) continue;
      command += " '" + f.path + "'";
      // The copy keeps the base name: ".../camera/Nikon_D70.jpg" becomes tempDir_ +
      // "/Nikon_D70.jpg". All copies share one directory, so base names in the corpus must stay
      // unique.
      copies.push_back(*tempDir_ + "/" + f.path.substr(f.path.rfind('/') + 1));
    }
    // The command's result is not looked at here; the copies are judged by reading their tags
    // back, and the test then requires "MM" for each.
    exif_test::RunCommand(command + " 2>/dev/null", nullptr);
    std::vector<TagMap> mmTags = exif_test::ExiftoolTags(copies);
    if (mmTags.size() != copies.size()) return false;
    bigEndian_ = new std::vector<CorpusFile>();
    // The expected values come from the copy itself and not from the original, since the rewrite
    // builds a new Exif block.
    for (size_t i = 0; i < copies.size(); ++i) bigEndian_->push_back({copies[i], mmTags[i]});
    return true;
  }

  // The directory has to go before tempDir_ is deleted, because the command needs its name.
  // Deleting the pointers that are still null does nothing.
  static void TearDownTestSuite() {
    if (tempDir_ != nullptr) exif_test::RunCommand("rm -rf '" + *tempDir_ + "'", nullptr);
    delete originals_;
    delete bigEndian_;
    delete tempDir_;
    // Nulling the pointers lets the suite be set up again in the same process; a stale bigEndian_
    // would make MakeBigEndianCopies return early with freed data.
    originals_ = bigEndian_ = nullptr;
    tempDir_ = nullptr;
  }

  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running, so the tests may dereference
    // originals_ without a check.
    if (originals_ == nullptr) GTEST_SKIP() << "exiftool is not available";
  }

  // Orientation and byte order through KESPJ_CreatExifInfo over a memory input.
  static void CheckRecord(const CorpusFile& f) {
    SCOPED_TRACE(f.path);
    Bytes bytes = exif_test::ReadFile(f.path);
    ASSERT_FALSE(bytes.empty());
    DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes.data(), bytes.size(), 7, 0);
    ASSERT_NE(dec, nullptr);
    ExifInfo* exif = KESPJ_CreatExifInfo(dec);
    // Both directions are checked: a file without Exif must give null, and one with Exif must give
    // a record even if it has no orientation.
    if (!HasExif(f.tags)) {
      EXPECT_EQ(exif, nullptr);
    } else {
      ASSERT_NE(exif, nullptr);
      auto it = f.tags.find("IFD0:Orientation");
      if (it != f.tags.end()) {
        EXPECT_EQ(exif->orientation, atoi(it->second.c_str()));
        EXPECT_EQ(exif->littleEndian, f.tags.at("File:ExifByteOrder") == "II" ? 1 : 0);
      } else {
        // The record takes its byte order only along with an orientation, so both stay 0 here,
        // even for a file that exiftool reports as "II".
        EXPECT_EQ(exif->orientation, 0);
        EXPECT_EQ(exif->littleEndian, 0);
      }
      EXPECT_EQ(exif->thumbnail.present, 0);
      KESPJ_DestroyExifInfo(exif);
    }
    LUMVOKESP_DestroyDecInfo(dec);
  }

  // Exif sub-IFD values at the offset that IFD0's tag 0x8769 names.
  static void CheckExifIfd(const CorpusFile& f) {
    SCOPED_TRACE(f.path);
    const Bytes tiff = exif_test::ExifTiffBlock(exif_test::ReadFile(f.path));
    const uint32_t at = exif_test::Ifd0Pointer(tiff, 0x8769);
    // 0 means IFD0 names no Exif sub-IFD. exiftool must then report neither of two common sub-IFD
    // tags, so a pointer that was merely missed does not pass unnoticed.
    if (at == 0) {
      EXPECT_EQ(f.tags.count("ExifIFD:ExifVersion") + f.tags.count("ExifIFD:ExposureTime"), 0u);
      return;
    }
    const int le = tiff[0] == 'I' ? 1 : 0;
    ExifInfo exif;
    // The zeroes are the expected result for absent tags, and they keep the frees at the end from
    // seeing stray pointers.
    memset(&exif, 0, sizeof(exif));
    // The offset counts from the start of the TIFF block, so the whole block is passed and not a
    // pointer to the sub-IFD.
    KESPJ_ReadExifIFDInfo(tiff.data(), at, static_cast<uint32_t>(tiff.size()), le, &exif);
    const TagMap& t = f.tags;
    auto has = [&](const char* k) { return t.count(k) != 0; };
    // An absent tag becomes 0.0, so the comparisons below also require the reader to leave fields
    // at zero when exiftool reports nothing.
    auto num = [&](const char* k) { return has(k) ? Number(t.at(k)) : 0.0; };

    EXPECT_TRUE(RationalNear("ExposureTime", exif.exposureTime.numerator, exif.exposureTime.denominator,
                             num("ExifIFD:ExposureTime")));
    EXPECT_TRUE(RationalNear("FNumber", exif.fNumber.numerator, exif.fNumber.denominator, num("ExifIFD:FNumber")));
    EXPECT_TRUE(RationalNear("FocalLength", exif.focalLength.numerator, exif.focalLength.denominator,
                             num("ExifIFD:FocalLength")));
    EXPECT_TRUE(RationalNear("DigitalZoomRatio", exif.digitalZoomRatio.numerator, exif.digitalZoomRatio.denominator,
                             num("ExifIFD:DigitalZoomRatio")));
    EXPECT_TRUE(SignedRationalNear("ExposureCompensation", exif.exposureBiasValue.numerator,
                                   exif.exposureBiasValue.denominator, num("ExifIFD:ExposureCompensation")));
    if (has("ExifIFD:ShutterSpeedValue")) {
      // exiftool gives the exposure time 2^-APEX.
      ASSERT_NE(exif.shutterSpeedValue.denominator, 0);
      // The field keeps the raw APEX value, so it is converted before comparing: APEX 7 means 2^-7
      // = 0.0078125 s. The denominator was asserted nonzero just before this division.
      const double apex = static_cast<double>(exif.shutterSpeedValue.numerator) / exif.shutterSpeedValue.denominator;
      EXPECT_NEAR(std::pow(2.0, -apex), num("ExifIFD:ShutterSpeedValue"), 1e-9);
    } else {
      EXPECT_EQ(exif.shutterSpeedValue.denominator, 0);
    }
    // ISO: the first of the ratings.
    EXPECT_EQ(exif.isoSpeedRatings, has("ExifIFD:ISO") ? atoi(t.at("ExifIFD:ISO").c_str()) : 0);
    // With -n exiftool prints the numeric codes, so they compare directly. A stored code of 0 and
    // an absent tag look the same in these checks.
    EXPECT_EQ(exif.flash, static_cast<int32_t>(num("ExifIFD:Flash")));
    EXPECT_EQ(exif.colorSpace, static_cast<int32_t>(num("ExifIFD:ColorSpace")));
    EXPECT_EQ(exif.pixelXDimension, static_cast<int32_t>(num("ExifIFD:ExifImageWidth")));
    EXPECT_EQ(exif.pixelYDimension, static_cast<int32_t>(num("ExifIFD:ExifImageHeight")));
    EXPECT_EQ(exif.exposureMode, static_cast<int32_t>(num("ExifIFD:ExposureMode")));
    EXPECT_EQ(exif.whiteBalance, static_cast<int32_t>(num("ExifIFD:WhiteBalance")));
    if (has("ExifIFD:ExifVersion")) {
      ASSERT_NE(exif.exifVersion, nullptr);
      // The length of 4 is given explicitly, so the comparison does not depend on a terminating
      // zero after the version digits.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(exif.exifVersion), 4), t.at("ExifIFD:ExifVersion"));
    } else {
      EXPECT_EQ(exif.exifVersion, nullptr);
    }
    // exiftool's CreateDate is the tag kept in dateTimeDigitized; the differing names are paired
    // here so both dates go through the same checks.
    for (auto [key, text] : {std::pair<const char*, char*>{"ExifIFD:DateTimeOriginal", exif.dateTimeOriginal},
                             {"ExifIFD:CreateDate", exif.dateTimeDigitized}}) {
      if (has(key)) {
        ASSERT_NE(text, nullptr) << key;
        EXPECT_EQ(std::string(text), t.at(key)) << key;
      } else {
        EXPECT_EQ(text, nullptr) << key;
      }
    }
    // This record lives on the stack, so its heap strings are freed one by one;
    // KESPJ_DestroyExifInfo is for records from the heap. Strings of absent tags are null and go
    // through the same calls.
    LUMVOKESP_OsFree(exif.exifVersion);
    LUMVOKESP_OsFree(exif.dateTimeOriginal);
    LUMVOKESP_OsFree(exif.dateTimeDigitized);
  }

  // GPS values at the offset that IFD0's tag 0x8825 names.
  static void CheckGps(const CorpusFile& f, bool mustHaveLatitude) {
    SCOPED_TRACE(f.path);
    const Bytes tiff = exif_test::ExifTiffBlock(exif_test::ReadFile(f.path));
    const uint32_t at = exif_test::Ifd0Pointer(tiff, 0x8825);
    const TagMap& t = f.tags;
    // Most files may lack GPS data and are then done; a file named as having a latitude must not
    // leave through this exit.
    if (at == 0) {
      EXPECT_FALSE(mustHaveLatitude);
      return;
    }
    const int le = tiff[0] == 'I' ? 1 : 0;
    GpsInfo gps;
    memset(&gps, 0, sizeof(gps));
    KESPJ_ReadGpsIFDInfo(tiff.data(), at, static_cast<uint32_t>(tiff.size()), le, &gps);
    if (t.count("GPS:GPSVersionID")) {
      // exiftool prints the four version bytes separated by spaces, so {2, 2, 0, 0} is joined to
      // "2 2 0 0".
      const std::string v = std::to_string(gps.versionId[0]) + " " + std::to_string(gps.versionId[1]) + " " +
                            std::to_string(gps.versionId[2]) + " " + std::to_string(gps.versionId[3]);
      EXPECT_EQ(v, t.at("GPS:GPSVersionID"));
    }
    auto degrees = [](const ExifRational* r) {
      double d = 0, scale = 1;
      // The scale runs 1, 60, 3600 for degrees, minutes and seconds, and a part with a zero
      // denominator adds nothing. For 10/1, 30/1, 45/2 this is 10 + 0.5 + 0.00625 = 10.50625.
      for (int k = 0; k < 3; ++k, scale *= 60) d += r[k].denominator ? static_cast<double>(r[k].numerator) / r[k].denominator / scale : 0;
      return d;
    };
    if (mustHaveLatitude) {
      // Without this, missing exiftool output would skip the comparison below and the test would
      // pass without checking a coordinate.
      ASSERT_TRUE(t.count("GPS:GPSLatitude"));
    }
    if (t.count("GPS:GPSLatitude")) {
      // The stored rationals are unsigned and the hemisphere is in the separate reference letter,
      // so any sign in exiftool's number is dropped.
      EXPECT_NEAR(degrees(gps.latitude), std::fabs(Number(t.at("GPS:GPSLatitude"))), 1e-9);
      EXPECT_NEAR(degrees(gps.longitude), std::fabs(Number(t.at("GPS:GPSLongitude"))), 1e-9);
      EXPECT_EQ(std::string(gps.latitudeRef), t.at("GPS:GPSLatitudeRef"));
      EXPECT_EQ(std::string(gps.longitudeRef), t.at("GPS:GPSLongitudeRef"));
    }
    if (t.count("GPS:GPSAltitudeRef")) {
      EXPECT_EQ(gps.altitudeRef, atoi(t.at("GPS:GPSAltitudeRef").c_str()));
    }
    if (t.count("GPS:GPSTimeStamp")) {
      const ExifRational* s = gps.timeStamp;
      char text[64];
      const double seconds = static_cast<double>(s[2].numerator) / s[2].denominator;
      // Rebuilds exiftool's text. %g drops trailing zeros but cannot pad a fractional value to two
      // integer digits, hence the extra "0" below 10: 9/1, 5/1, 723/100 gives "09:05:07.23".
      snprintf(text, sizeof(text), "%02u:%02u:%s%g", s[0].numerator / s[0].denominator,
               s[1].numerator / s[1].denominator, seconds < 10 ? "0" : "", seconds);
      EXPECT_EQ(std::string(text), t.at("GPS:GPSTimeStamp"));
    }
    if (t.count("GPS:GPSDateStamp")) {
      EXPECT_EQ(std::string(gps.dateStamp), t.at("GPS:GPSDateStamp"));
    }
    if (t.count("GPS:GPSMapDatum")) {
      ASSERT_NE(gps.mapDatum, nullptr);
      EXPECT_EQ(std::string(gps.mapDatum), t.at("GPS:GPSMapDatum"));
    }
    LUMVOKESP_OsFree(gps.mapDatum);
    // processingMethod is not compared here, but the reader hands over an owned copy that has to
    // be released with mapDatum.
    LUMVOKESP_OsFree(gps.processingMethod);
  }

  // Null carries meaning in all three: no exiftool data, no copies made yet, no directory to
  // remove.
  static std::vector<CorpusFile>* originals_;
  static std::vector<CorpusFile>* bigEndian_;
  static std::string* tempDir_;
};

std::vector<CorpusFile>* ExifCorpus::originals_ = nullptr;
std::vector<CorpusFile>* ExifCorpus::bigEndian_ = nullptr;
std::string* ExifCorpus::tempDir_ = nullptr;

TEST_F(ExifCorpus, OrientationAndByteOrderMatchExiftool) {
  int withExif = 0;
  for (const auto& f : *originals_) {
    CheckRecord(f);
    withExif += HasExif(f.tags) ? 1 : 0;
  }
  // Guards against an empty pass: if the tag maps came back without Exif groups, CheckRecord would
  // expect null for those files.
  EXPECT_GE(withExif, 19);  // the corpus itself: 11 camera files and 8 orientation files carry Exif
}

TEST_F(ExifCorpus, EightOrientationsMatchExiftool) {
  for (int n = 1; n <= 8; ++n) {
    // n = 1 reads index 13 and n = 8 reads index 20, right after the 13 camera files.
    const CorpusFile& f = (*originals_)[13 + n - 1];
    ASSERT_EQ(f.tags.count("IFD0:Orientation"), 1u) << f.path;
    // Each file must carry its own number, so all eight orientation values are really exercised.
    ASSERT_EQ(atoi(f.tags.at("IFD0:Orientation").c_str()), n) << f.path;
    CheckRecord(f);
  }
}

TEST_F(ExifCorpus, BrokenExifGivesNoRecordLikeExiftool) {
  // The broken files are the last two entries: of 23 files, indexes 21 and 22.
  for (size_t i = originals_->size() - 2; i < originals_->size(); ++i) {
    const CorpusFile& f = (*originals_)[i];
    // A false result here is also what sends CheckRecord into its branch that expects null.
    EXPECT_FALSE(HasExif(f.tags)) << f.path;
    CheckRecord(f);
  }
}

TEST_F(ExifCorpus, ExifIfdValuesMatchExiftool) {
  for (const auto& f : *originals_) CheckExifIfd(f);
}

TEST_F(ExifCorpus, GpsValuesMatchExiftool) {
  for (const auto& f : *originals_) CheckGps(f, f.path.find("DSCN0010") != std::string::npos);
}

TEST_F(ExifCorpus, BigEndianCopiesMatchExiftool) {
  ASSERT_TRUE(MakeBigEndianCopies());
  ASSERT_GE(bigEndian_->size(), 19u);
  for (const auto& f : *bigEndian_) {
    // Checked before the values, because a copy left little-endian would match them as well and
    // prove nothing about big-endian reading.
    ASSERT_EQ(f.tags.at("File:ExifByteOrder"), "MM") << f.path;
    CheckRecord(f);
    CheckExifIfd(f);
    CheckGps(f, f.path.find("DSCN0010") != std::string::npos);
  }
}

// Every input kind finds the same record; no_exif.jpg has 26 KB of XMP in an APP1 before its Exif, so
// the search passes a segment longer than the window by a seek.
int StreamRead(void* user, uint8_t* buffer, int32_t length) {
  // The user pointer is a pair of the file's bytes and the current read position; all three
  // callbacks share this layout.
  auto* s = static_cast<std::pair<const Bytes*, size_t>*>(user);
  // Limited to what is left, so the end of the data gives 0. With 100 bytes left a request for 64
  // returns 17, and with 5 left it returns 5.
  size_t n = std::min<size_t>(static_cast<size_t>(length), s->first->size() - s->second);
  if (n > 17) n = 17;  // short reads, as callbacks may give
  memcpy(buffer, s->first->data() + s->second, n);
  s->second += n;
  return static_cast<int>(n);
}
int32_t StreamSkip(void* user, int32_t, int64_t delta) {
  auto* s = static_cast<std::pair<const Bytes*, size_t>*>(user);
  // Moves relative to the current position and stops at the end: at 990 of 1000 bytes, a delta of
  // 50 lands on 1000. The new position is returned.
  s->second = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(s->second) + delta, s->first->size()));
  return static_cast<int32_t>(s->second);
}
int StreamRewind(void* user, int32_t, int64_t) {
  static_cast<std::pair<const Bytes*, size_t>*>(user)->second = 0;
  return 0;
}

TEST_F(ExifCorpus, EveryInputKindMatchesExiftool) {
  for (const char* name : {"camera/no_exif.jpg", "orientation/landscape_6.jpg", "camera/Canon_40D.jpg"}) {
    const std::string path = orvane_test::TestDataPath(std::string("jpeg/") + name);
    const CorpusFile* f = nullptr;
    for (const auto& c : *originals_) {
      if (c.path == path) f = &c;
    }
    ASSERT_NE(f, nullptr);
    const int expected = atoi(f->tags.at("IFD0:Orientation").c_str());
    const int expectedLe = f->tags.at("File:ExifByteOrder") == "II" ? 1 : 0;
    Bytes bytes = exif_test::ReadFile(path);
    // The small window makes segments span several refills or be passed by a seek; the result must
    // not depend on it.
    for (int32_t chunk : {16384, 64}) {
      // The push order fixes the kind number in the trace: 0 path, 1 memory, 2 FILE, 3
      // handed-over, 4 stream with rewind, 5 stream without.
      std::vector<DecInfo*> decs;
      decs.push_back(LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0, 7, 0));
      decs.push_back(LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes.data(), bytes.size(), 7, 0));
      FILE* file = fopen(path.c_str(), "rb");
      decs.push_back(LUMVOKESP_CreateDecInfo(INPUT_KIND_FILE, file, 0, 7, 0));
      // This copy is given away with the input and not freed in this test, so it needs its own
      // malloc block and cannot be the vector's storage.
      auto* copy = static_cast<uint8_t*>(malloc(bytes.size()));
      memcpy(copy, bytes.data(), bytes.size());
      decs.push_back(LUMVOKESP_CreateDecInfo(INPUT_KIND_HANDED_OVER, copy, bytes.size(), 7, 0));
      // Only the cursor's address is passed, so it must outlive its DecInfo, and each stream needs
      // its own read position.
      std::pair<const Bytes*, size_t> cursor{&bytes, 0};
      decs.push_back(LUMVOKESP_CreateDecInfoWithStream(&cursor, static_cast<int32_t>(bytes.size()), StreamRead,
                                                       StreamSkip, StreamRewind, 7, 0));
      // Callbacks that cannot rewind: the search only ever moves forward.
      std::pair<const Bytes*, size_t> forwardOnly{&bytes, 0};
      decs.push_back(LUMVOKESP_CreateDecInfoWithStream(&forwardOnly, static_cast<int32_t>(bytes.size()), StreamRead,
                                                       StreamSkip, nullptr, 7, 0));
      for (size_t k = 0; k < decs.size(); ++k) {
        SCOPED_TRACE(std::string(name) + " kind #" + std::to_string(k) + " chunk " + std::to_string(chunk));
        ASSERT_NE(decs[k], nullptr);
        // Set after creation and before the search, which is when the window size takes effect.
        decs[k]->inputIO->chunkSize = chunk;
        ExifInfo* exif = KESPJ_CreatExifInfo(decs[k]);
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(exif->orientation, expected);
        EXPECT_EQ(exif->littleEndian, expectedLe);
        KESPJ_DestroyExifInfo(exif);
        LUMVOKESP_DestroyDecInfo(decs[k]);
      }
      // The test closes the FILE itself, and only once the DecInfo reading from it has been
      // destroyed.
      fclose(file);
    }
  }
}

}  // namespace

// The same facts recorded from exiftool 12.57 for machines without it:
//   exiftool -n -T -FileName -IFD0:Orientation -File:ExifByteOrder -ExifIFD:ISO -ExifIFD:DateTimeOriginal
// ("-" there is 0 or no text here; the byte order is only kept together with an orientation).
TEST(ExifRecorded, CorpusMatchesRecordedExiftoolValues) {
  struct Row {
    const char* file;
    int orientation, littleEndian, iso;
    const char* dateTimeOriginal;  // null: none
  };
  // Paths are relative to jpeg/. Despite its name, no_exif.jpg has a row with orientation 1,
  // because its Exif follows the XMP segment.
  const Row rows[] = {
      {"camera/Canon_40D.jpg", 1, 1, 100, "2008:05:30 15:56:01"},
      {"camera/Canon_PowerShot_S40.jpg", 1, 1, 0, "2003:12:14 12:01:44"},
      {"camera/DSCN0010.jpg", 1, 1, 64, "2008:10:22 16:28:39"},
      {"camera/Fujifilm_FinePix_E500.jpg", 1, 0, 100, "2006:08:17 09:24:48"},
      {"camera/Nikon_D70.jpg", 1, 1, 200, "2008:03:15 09:52:01"},
      {"camera/Olympus_C8080WZ.jpg", 1, 1, 50, "2006:10:22 15:44:29"},
      {"camera/Panasonic_DMC-FZ30.jpg", 1, 1, 100, "2008:07:16 11:33:20"},
      {"camera/Reconyx_HC500_Hyperfire.jpg", 0, 0, 100, nullptr},
      {"camera/fujifilm-mx1700.jpg", 1, 1, 125, "2000:09:02 14:30:10"},
      {"camera/kodak-dc240.jpg", 1, 0, 0, "1999:05:25 21:00:09"},
      {"camera/long_description.jpg", 1, 0, 0, nullptr},
      {"camera/nikon-e950.jpg", 1, 1, 80, "2001:04:06 11:51:40"},
      {"camera/no_exif.jpg", 1, 0, 0, nullptr},
      {"orientation/landscape_1.jpg", 1, 1, 0, nullptr},
      {"orientation/landscape_2.jpg", 2, 0, 0, nullptr},
      {"orientation/landscape_3.jpg", 3, 0, 0, nullptr},
      {"orientation/landscape_4.jpg", 4, 0, 0, nullptr},
      {"orientation/landscape_5.jpg", 5, 0, 0, nullptr},
      {"orientation/landscape_6.jpg", 6, 0, 0, nullptr},
      {"orientation/landscape_7.jpg", 7, 0, 0, nullptr},
      {"orientation/landscape_8.jpg", 8, 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Bytes bytes = exif_test::ReadFile(orvane_test::TestDataPath(std::string("jpeg/") + row.file));
    ASSERT_FALSE(bytes.empty());
    DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes.data(), bytes.size(), 7, 0);
    ASSERT_NE(dec, nullptr);
    ExifInfo* exif = KESPJ_CreatExifInfo(dec);
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->orientation, row.orientation);
    EXPECT_EQ(exif->littleEndian, row.littleEndian);
    KESPJ_DestroyExifInfo(exif);
    LUMVOKESP_DestroyDecInfo(dec);

    const Bytes tiff = exif_test::ExifTiffBlock(bytes);
    ExifInfo sub;
    memset(&sub, 0, sizeof(sub));
    const uint32_t at = exif_test::Ifd0Pointer(tiff, 0x8769);
    // Without a sub-IFD the zeroed struct stays as it is, which is what rows with ISO 0 and no
    // date expect.
    if (at != 0) KESPJ_ReadExifIFDInfo(tiff.data(), at, static_cast<uint32_t>(tiff.size()), tiff[0] == 'I', &sub);
    EXPECT_EQ(sub.isoSpeedRatings, row.iso);
    if (row.dateTimeOriginal != nullptr) {
      ASSERT_NE(sub.dateTimeOriginal, nullptr);
      EXPECT_STREQ(sub.dateTimeOriginal, row.dateTimeOriginal);
    } else {
      EXPECT_EQ(sub.dateTimeOriginal, nullptr);
    }
    LUMVOKESP_OsFree(sub.exifVersion);
    LUMVOKESP_OsFree(sub.dateTimeOriginal);
    LUMVOKESP_OsFree(sub.dateTimeDigitized);
  }
  // The broken Exif of invalid/: exiftool finds no Exif there either.
  for (const char* file : {"invalid/image01551.jpg", "invalid/image02206.jpg"}) {
    Bytes bytes = exif_test::ReadFile(orvane_test::TestDataPath(std::string("jpeg/") + file));
    ASSERT_FALSE(bytes.empty());
    DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes.data(), bytes.size(), 7, 0);
    // Null is required here, so there is no record to destroy, only the DecInfo.
    EXPECT_EQ(KESPJ_CreatExifInfo(dec), nullptr) << file;
    LUMVOKESP_DestroyDecInfo(dec);
  }
  // GPS of DSCN0010 (exiftool: GPSLatitude 43.4674483333333 N, GPSLongitude 11.8851266666639 E,
  // GPSDateStamp 2008:10:23, GPSMapDatum "WGS-84   ").
  const Bytes tiff = exif_test::ExifTiffBlock(exif_test::ReadFile(orvane_test::TestDataPath("jpeg/camera/DSCN0010.jpg")));
  const uint32_t gpsAt = exif_test::Ifd0Pointer(tiff, 0x8825);
  ASSERT_NE(gpsAt, 0u);
  GpsInfo gps;
  memset(&gps, 0, sizeof(gps));
  // The byte order is passed as a fixed 1 because this file is little-endian, as its row above
  // records.
  KESPJ_ReadGpsIFDInfo(tiff.data(), gpsAt, static_cast<uint32_t>(tiff.size()), 1, &gps);
  // Degrees plus minutes / 60 plus seconds / 3600: 43 + 28/60 + 2.814/3600 gives the expected
  // 43.46744833.
  auto degrees = [](const ExifRational* r) {
    return static_cast<double>(r[0].numerator) / r[0].denominator +
           static_cast<double>(r[1].numerator) / r[1].denominator / 60 +
           static_cast<double>(r[2].numerator) / r[2].denominator / 3600;
  };
  EXPECT_NEAR(degrees(gps.latitude), 43.4674483333333, 1e-9);
  EXPECT_NEAR(degrees(gps.longitude), 11.8851266666639, 1e-9);
  EXPECT_STREQ(gps.latitudeRef, "N");
  EXPECT_STREQ(gps.longitudeRef, "E");
  EXPECT_STREQ(gps.dateStamp, "2008:10:23");
  ASSERT_NE(gps.mapDatum, nullptr);
  // The three trailing spaces belong to the stored value; the reader must keep them and not trim
  // the text.
  EXPECT_STREQ(gps.mapDatum, "WGS-84   ");
  LUMVOKESP_OsFree(gps.mapDatum);
  LUMVOKESP_OsFree(gps.processingMethod);
}
