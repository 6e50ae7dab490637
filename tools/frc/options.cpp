/*
 * Turns the argument list into an Options record and a Command, and holds the help text.
 * parseOptions resets the record, then walks the arguments once from left to right, filling fields
 * and collecting file names; the number of files is checked after the loop. Errors, help and
 * version return at once, so the record may be half filled then and counts only with kRun.
 */
#include "frc/options.h"

#include <vector>

namespace frc {
namespace {

// Accepts plain digits only, so signs, spaces and an empty text fail, and *value changes only on
// success.
bool parseInt(const std::string& text, int lo, int hi, int* value) {
  // Nine digits reach at most 999999999, so v cannot overflow an int.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace

// Only the model directory is filled in at run time. The other defaults are literal text and must
// be changed together with the initialisers in Options.
std::string helpText(const std::string& defaultModelDir) {
  return "usage: orvane-frc [OPTIONS] IN.y4m OUT.y4m\n"
         "\n"
         "Raises the frame rate of a YUV4MPEG2 video 2x or 4x with the orvane frame-rate engine. IN and OUT\n"
         "may be - for standard input and output:\n"
         "  ffmpeg -i clip.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | orvane-frc - out.y4m\n"
         "\n"
         "The input is 8-bit 4:2:0 (C420jpeg, C420mpeg2, C420paldv or C420), progressive, of any size, at\n"
         "most 1,000,000 frames per second. The output keeps the input's header with the frame rate\n"
         "multiplied; it is written to a temporary file beside OUT and renamed when complete.\n"
         "\n"
         "Options:\n"
         "  --factor 2|4       frames out per frame in (default 2)\n"
         "  --jobs N           frame pairs interpolated at once, 1 to 8 (default 1)\n"
         "  --mode pull|push   how the engine is driven; push also runs its failure detection\n"
         "                     (default pull)\n"
         "  --model-dir DIR    directory of the model files orvane.dlc and orvane_fd.dlc\n"
         "                     (default " + defaultModelDir + ")\n"
         "  --progress         a progress line every 100 frames even when standard error is not a\n"
         "                     terminal (default: progress on a terminal only)\n"
         "  -h, --help         this text\n"
         "  --version          the engine's version\n"
         "\n"
         "ORVANE_MODEL_DIR=DIR is the model directory when --model-dir is not given; without it, the\n"
         "models installed beside the program.\n"
         "ORVANE_LOG_LEVEL=verbose|debug|info|warn|error|silent chooses which of the library's log lines\n"
         "are shown (default: warnings and errors).\n";
}

Command parseOptions(int argc, char** argv, const std::string& defaultModelDir, Options* o, std::string* error) {
  *o = Options();
  o->modelDir = defaultModelDir;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" is a file name here, standing for a standard stream. After "--" even words that
    // begin with a dash are files.
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Returns before the file count is checked, so help and version work without files; a bad
    // option further left is still reported first.
    if (a == "-h" || a == "--help") return Command::kHelp;
    if (a == "--version") return Command::kVersion;
    if (a == "--progress") {
      o->progress = true;
      continue;
    }
    // Options with a value: "--name value" or "--name=value".
    std::string value;
    bool hasValue = false;
    // Splits at the first "=", so a value may itself contain one: "--model-dir=a=b" gives "a=b".
    const size_t eq = a.find('=');
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    // Also catches a flag given a value, such as "--progress=1", because the flags above match
    // only as whole words.
    if (a != "--factor" && a != "--jobs" && a != "--mode" && a != "--model-dir") {
      *error = "unknown option " + a;
      return Command::kError;
    }
    if (!hasValue) {
      // The next word is the value, unless it is another option.
      if (i + 1 >= argc || std::string(argv[i + 1]).compare(0, 2, "--") == 0) {
        *error = a + " needs a value";
        return Command::kError;
      }
      // Advancing i keeps the loop from reading the value again as an argument of its own.
      value = argv[++i];
    }
    if (a == "--factor") {
      // The range check alone would let 3 through.
      if (!parseInt(value, 2, 4, &o->factor) || o->factor == 3) {
        *error = "--factor must be 2 or 4, not '" + value + "'";
        return Command::kError;
      }
    } else if (a == "--jobs") {
      if (!parseInt(value, 1, 8, &o->jobs)) {
        *error = "--jobs must be 1 to 8, not '" + value + "'";
        return Command::kError;
      }
    } else if (a == "--mode") {
      if (value != "pull" && value != "push") {
        *error = "--mode must be pull or push, not '" + value + "'";
        return Command::kError;
      }
      o->push = value == "push";
    } else {
      if (value.empty()) {
        *error = "--model-dir needs a directory";
        return Command::kError;
      }
      o->modelDir = value;
    }
  }
  // Checked last, so that a faulty option is reported before a missing file.
  if (files.size() != 2) {
    *error = files.size() < 2 ? "an input and an output file are needed" : "too many files: " + files[2];
    return Command::kError;
  }
  o->in = files[0];
  o->out = files[1];
  return Command::kRun;
}

}  // namespace frc
