// The JPEG files of the shared test data, in one list with what each file holds, so that a test names
// the kind of files it runs over instead of listing them.
#ifndef ORVANE_TESTS_SUPPORT_CORPUS_H
#define ORVANE_TESTS_SUPPORT_CORPUS_H

#include <initializer_list>
#include <string>
#include <vector>

namespace orvane_test {

// What sets a file apart from the plain baseline YCbCr files.
enum CorpusKind : unsigned {
  kCorpusProgressive = 1u << 0,  // SOF2
  kCorpusCmyk = 1u << 1,         // four components (Adobe CMYK)
  kCorpusUnsupported = 1u << 2,  // arithmetic coding or 12-bit samples: refused by the decoder
};

struct CorpusFile {
  const char* path;   // below the test data folder ("jpeg/...")
  unsigned kinds;     // CorpusKind bits
  int orientation;    // N of orientation/landscape_N.jpg (the Exif orientation), else 0
};

// Every JPEG file of the shared test data, in path order.
inline const std::vector<CorpusFile>& JpegCorpus() {
  static const std::vector<CorpusFile> files = {
      {"jpeg/camera/Canon_40D.jpg", 0, 0},
      {"jpeg/camera/Canon_PowerShot_S40.jpg", 0, 0},
      {"jpeg/camera/DSCN0010.jpg", 0, 0},
      {"jpeg/camera/Fujifilm_FinePix_E500.jpg", 0, 0},
      {"jpeg/camera/Nikon_D70.jpg", 0, 0},
      {"jpeg/camera/Olympus_C8080WZ.jpg", 0, 0},
      {"jpeg/camera/Panasonic_DMC-FZ30.jpg", 0, 0},
      {"jpeg/camera/Reconyx_HC500_Hyperfire.jpg", 0, 0},
      {"jpeg/camera/fujifilm-mx1700.jpg", 0, 0},
      {"jpeg/camera/kodak-dc240.jpg", 0, 0},
      {"jpeg/camera/long_description.jpg", 0, 0},
      {"jpeg/camera/nikon-e950.jpg", 0, 0},
      {"jpeg/camera/no_exif.jpg", 0, 0},
      {"jpeg/generated/cmyk.jpg", kCorpusCmyk, 0},
      {"jpeg/generated/grey.jpg", 0, 0},
      {"jpeg/generated/optimized.jpg", 0, 0},
      {"jpeg/generated/progressive420.jpg", kCorpusProgressive, 0},
      {"jpeg/generated/progressive444.jpg", kCorpusProgressive, 0},
      {"jpeg/generated/progressive_grey.jpg", kCorpusProgressive, 0},
      {"jpeg/generated/q10.jpg", 0, 0},
      {"jpeg/generated/q100.jpg", 0, 0},
      {"jpeg/generated/restart_3mcu.jpg", 0, 0},
      {"jpeg/generated/restart_row.jpg", 0, 0},
      {"jpeg/generated/rgb.jpg", 0, 0},
      {"jpeg/generated/s411.jpg", 0, 0},
      {"jpeg/generated/s420.jpg", 0, 0},
      {"jpeg/generated/s422.jpg", 0, 0},
      {"jpeg/generated/s440.jpg", 0, 0},
      {"jpeg/generated/s444.jpg", 0, 0},
      {"jpeg/generated/size17x13.jpg", 0, 0},
      {"jpeg/generated/size1x1.jpg", 0, 0},
      {"jpeg/generated/size31x9_422.jpg", 0, 0},
      {"jpeg/invalid/image01551.jpg", 0, 0},
      {"jpeg/invalid/image02206.jpg", 0, 0},
      {"jpeg/orientation/landscape_1.jpg", 0, 1},
      {"jpeg/orientation/landscape_2.jpg", 0, 2},
      {"jpeg/orientation/landscape_3.jpg", 0, 3},
      {"jpeg/orientation/landscape_4.jpg", 0, 4},
      {"jpeg/orientation/landscape_5.jpg", 0, 5},
      {"jpeg/orientation/landscape_6.jpg", 0, 6},
      {"jpeg/orientation/landscape_7.jpg", 0, 7},
      {"jpeg/orientation/landscape_8.jpg", 0, 8},
      {"jpeg/reference/monkey12.jpg", kCorpusUnsupported, 0},
      {"jpeg/reference/testimgari.jpg", kCorpusUnsupported, 0},
      {"jpeg/reference/testimgint.jpg", 0, 0},
      {"jpeg/reference/testorig.jpg", 0, 0},
  };
  return files;
}

// Where the paths a selection gives start: at the test data folder ("jpeg/camera/...") or below its
// jpeg folder ("camera/...").
enum class CorpusRoot { kTestData, kJpeg };

// The corpus files that have none of the `without` kinds, of the orientation files only those whose
// orientation is listed (all of them for an empty list), in path order.
inline std::vector<const char*> CorpusPaths(unsigned without, std::initializer_list<int> orientations = {},
                                            CorpusRoot root = CorpusRoot::kJpeg) {
  std::vector<const char*> out;
  for (const CorpusFile& f : JpegCorpus()) {
    if ((f.kinds & without) != 0) continue;
    if (f.orientation != 0 && orientations.size() != 0) {
      bool listed = false;
      for (int o : orientations) listed = listed || o == f.orientation;
      if (!listed) continue;
    }
    out.push_back(root == CorpusRoot::kJpeg ? f.path + 5 : f.path);
  }
  return out;
}

}  // namespace orvane_test

#endif
