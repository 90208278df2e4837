// font_files.h -- font files the font tests make: a small bitmap-only (BDF) face, a TrueType face with a damaged
// em size, and folders to hold fonts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tervalo::testing {

// A folder of its own, removed with its files.
class FontFolder {
 public:
  FontFolder() {
    char pattern[] = "/tmp/tervalo_fonts_XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~FontFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

// The bytes of a file (empty when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A BDF face "TestBitmap", 16 pixels (ascent 12, descent 4), 8 wide: 'A' is a full 8 x 16 block; 'W' is a
// box of side `huge` that reaches far beyond the font's cell.
inline std::string MakeBitmapFont(int huge) {
  std::string s =
      "STARTFONT 2.1\nFONT -misc-testbitmap-medium-r-normal--16-160-75-75-c-80-iso10646-1\n"
      "SIZE 16 75 75\nFONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 7\nFAMILY_NAME \"TestBitmap\"\n"
      "FONT_ASCENT 12\nFONT_DESCENT 4\nSPACING \"C\"\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
      "DEFAULT_CHAR 65\nENDPROPERTIES\nCHARS 2\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
  for (int i = 0; i < 16; ++i) s += "FF\n";
  s += "ENDCHAR\nSTARTCHAR W\nENCODING 87\nSWIDTH 500 0\nDWIDTH 8 0\nBBX " + std::to_string(huge) + " " +
       std::to_string(huge) + " 0 -4\nBITMAP\n";
  std::string row((huge + 7) / 8 * 2, 'F');
  for (int i = 0; i < huge; ++i) s += row + "\n";
  s += "ENDCHAR\nENDFONT\n";
  return s;
}

// A TrueType font's bytes with head.unitsPerEm set to `units` (2048 -> 16 is still a legal value, so FreeType
// takes it: every outline becomes 128 times its size). With `measures_too` the em-relative measures of hhea
// and OS/2 shrink alike, so the face's cell looks sound and only its outlines are oversized. FreeType reads
// no table checksums, so none are fixed. Empty when the font has no head table.
inline std::string WithUnitsPerEm(std::string font, unsigned units, bool measures_too) {
  auto at = [&](size_t offset) -> unsigned {
    return offset + 1 < font.size() ? (static_cast<uint8_t>(font[offset]) << 8) | static_cast<uint8_t>(font[offset + 1])
                                    : 0;
  };
  auto put = [&](size_t offset, unsigned value) {
    if (offset + 1 >= font.size()) return;
    font[offset] = static_cast<char>((value >> 8) & 0xFF);
    font[offset + 1] = static_cast<char>(value & 0xFF);
  };
  auto table = [&](const char* tag) -> size_t {
    for (unsigned i = 0; i < at(4); ++i) {
      size_t record = 12 + 16 * size_t{i};
      if (font.compare(record, 4, tag) == 0)
        return (size_t{at(record + 8)} << 16) | at(record + 10);
    }
    return 0;
  };
  size_t head = table("head");
  if (head == 0) return "";
  unsigned old_units = at(head + 18);
  put(head + 18, units);
  if (!measures_too || old_units == 0) return font;
  // Signed 16-bit fields scale as signed values.
  auto scale = [&](size_t offset) {
    int value = static_cast<int16_t>(at(offset));
    put(offset, static_cast<uint16_t>(static_cast<int16_t>(value * static_cast<int>(units) / static_cast<int>(old_units))));
  };
  if (size_t hhea = table("hhea")) {
    for (size_t field : {4, 6, 8, 10}) scale(hhea + field);  // ascender, descender, line gap, widest advance
  }
  if (size_t os2 = table("OS/2")) {
    for (size_t field : {2, 68, 70, 72, 74, 76}) scale(os2 + field);  // average width, typo and win measures
  }
  return font;
}

}  // namespace tervalo::testing
