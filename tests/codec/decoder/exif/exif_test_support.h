// Helpers of the Exif reader tests: files, the exiftool oracle (its "-n -j -G1" JSON), an independent
// locator of the Exif TIFF block and of IFD0 pointers, and a byte builder for TIFF data and JPEG
// segments.
#ifndef ORVANE_TESTS_CODEC_DECODER_EXIF_SUPPORT_H
#define ORVANE_TESTS_CODEC_DECODER_EXIF_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace exif_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    if (output != nullptr) output->append(buffer, got);
  }
  return pclose(pipe) == 0;
}

inline bool HaveExiftool() { return RunCommand("exiftool -ver >/dev/null 2>&1", nullptr); }

// One file's tags as exiftool prints them: "Group:Tag" -> the value's text (numbers as printed,
// strings unescaped).
using TagMap = std::map<std::string, std::string>;

// A small reader of exiftool's JSON: an array of flat objects (nested values are kept as raw text).
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  std::vector<TagMap> Objects() {
    std::vector<TagMap> out;
    Space();
    if (!Eat('[')) return out;
    for (;;) {
      Space();
      if (Eat(']')) break;
      if (!Eat('{')) break;
      TagMap object;
      for (;;) {
        Space();
        if (Eat('}')) break;
        std::string key = String();
        Space();
        Eat(':');
        Space();
        object[key] = Value();
        Space();
        Eat(',');
      }
      out.push_back(object);
      Space();
      Eat(',');
    }
    return out;
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::string String() {
    std::string out;
    if (!Eat('"')) return out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\' && i_ < s_.size()) {
        char e = s_[i_++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'u': out += '?'; i_ += 4; break;
          default: out += e; break;
        }
      } else {
        out += c;
      }
    }
    Eat('"');
    return out;
  }
  std::string Value() {
    if (i_ < s_.size() && s_[i_] == '"') return String();
    size_t start = i_;
    int depth = 0;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      ++i_;
    }
    std::string v = s_.substr(start, i_ - start);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
  }
  const std::string& s_;
  size_t i_ = 0;
};

// exiftool -n -j -G1 -EXIF:all -ExifByteOrder over the files, in their order.
inline std::vector<TagMap> ExiftoolTags(const std::vector<std::string>& paths) {
  std::string command = "exiftool -n -j -G1 -EXIF:all -File:ExifByteOrder";
  for (const auto& p : paths) command += " '" + p + "'";
  command += " 2>/dev/null";
  std::string out;
  RunCommand(command, &out);
  return JsonReader(out).Objects();
}

// The file offset of the TIFF data of the first Exif APP1 segment of a JPEG (0 when there is none),
// found by a plain walk of the marker segments up to SOS.
inline size_t ExifTiffOffset(const Bytes& jpeg) {
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    if (marker == 0xDA) break;
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker == 0xE1 && length >= 8 && i + 2 + length <= jpeg.size() &&
        std::memcmp(&jpeg[i + 4], "Exif\0\0", 6) == 0) {
      return i + 10;
    }
    i += 2 + length;
  }
  return 0;
}

// The TIFF data of the first Exif APP1 segment of a JPEG (empty when there is none).
inline Bytes ExifTiffBlock(const Bytes& jpeg) {
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    if (marker == 0xDA) break;
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker == 0xE1 && length >= 8 && i + 2 + length <= jpeg.size() &&
        std::memcmp(&jpeg[i + 4], "Exif\0\0", 6) == 0) {
      return Bytes(jpeg.begin() + static_cast<long>(i + 10), jpeg.begin() + static_cast<long>(i + 2 + length));
    }
    i += 2 + length;
  }
  return Bytes();
}

inline uint32_t Get16(const Bytes& b, size_t at, bool le) {
  return le ? (b[at] | (b[at + 1] << 8)) : ((b[at] << 8) | b[at + 1]);
}
inline uint32_t Get32(const Bytes& b, size_t at, bool le) {
  return le ? (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24))
            : ((static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
}

// The LONG value of an IFD0 entry (e.g. 0x8769 Exif IFD, 0x8825 GPS IFD), 0 when absent.
inline uint32_t Ifd0Pointer(const Bytes& tiff, uint16_t tag) {
  if (tiff.size() < 8) return 0;
  const bool le = tiff[0] == 'I';
  const uint32_t ifd0 = Get32(tiff, 4, le);
  if (ifd0 + 2 > tiff.size()) return 0;
  const uint32_t n = Get16(tiff, ifd0, le);
  for (uint32_t i = 0; i < n && ifd0 + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
    const size_t at = ifd0 + 2 + 12 * i;
    if (Get16(tiff, at, le) == tag) return Get32(tiff, at + 8, le);
  }
  return 0;
}

// TIFF data built byte by byte in one byte order.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool littleEndian) : le_(littleEndian) {}

  // "II"/"MM", 42 and the IFD0 offset.
  TiffBuilder& Header(uint32_t ifd0) {
    bytes_.push_back(le_ ? 'I' : 'M');
    bytes_.push_back(le_ ? 'I' : 'M');
    U16(42);
    U32(ifd0);
    return *this;
  }
  TiffBuilder& U16(uint32_t v) {
    if (le_) {
      bytes_.push_back(v & 0xFF);
      bytes_.push_back((v >> 8) & 0xFF);
    } else {
      bytes_.push_back((v >> 8) & 0xFF);
      bytes_.push_back(v & 0xFF);
    }
    return *this;
  }
  TiffBuilder& U32(uint32_t v) {
    if (le_) {
      U16(v & 0xFFFF);
      U16(v >> 16);
    } else {
      U16(v >> 16);
      U16(v & 0xFFFF);
    }
    return *this;
  }
  // One 12-byte entry; a SHORT of count 1 is placed in the first two bytes of the value field.
  TiffBuilder& Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag).U16(type).U32(count);
    if ((type == 3 || type == 8) && count == 1) {
      U16(value).U16(0);
    } else {
      U32(value);
    }
    return *this;
  }
  TiffBuilder& Raw(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  TiffBuilder& Pad(size_t count, uint8_t fill = 0) {
    bytes_.insert(bytes_.end(), count, fill);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  int littleEndian() const { return le_ ? 1 : 0; }

 private:
  bool le_;
  Bytes bytes_;
};

// A segment: 0xFF, the marker, the big-endian length (payload + 2) and the payload.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes out(4 + payload.size());
  out[0] = 0xFF;
  out[1] = marker;
  out[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
  out[3] = static_cast<uint8_t>((payload.size() + 2) & 0xFF);
  if (!payload.empty()) std::memcpy(out.data() + 4, payload.data(), payload.size());
  return out;
}

inline Bytes ExifPayload(const Bytes& tiff) {
  Bytes out(6 + tiff.size());
  std::memcpy(out.data(), "Exif\0\0", 6);
  if (!tiff.empty()) std::memcpy(out.data() + 6, tiff.data(), tiff.size());
  return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline const Bytes kSoi = {0xFF, 0xD8};
inline const Bytes kEoi = {0xFF, 0xD9};

}  // namespace exif_test

#endif
