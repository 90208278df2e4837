// font_files.h -- font files the font tests make: a small bitmap-only (BDF) face, and folders to hold fonts.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace tervalo::testing {

// A folder of its own, removed with its files.
class FontFolder {
 public:
  FontFolder() { folder_.Make("tervalo_fonts_"); }
  ~FontFolder() { folder_.Remove(); }
  const std::string& path() const { return folder_.path(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path() + "/" + name, std::ios::binary) << bytes;
  }

 private:
  test_support::TempFolder folder_;
};

using test_support::ReadFileText;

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

}  // namespace tervalo::testing
