// private_fonts.h -- the fixed folder of known fonts that every test program's fontconfig sees instead of
// the machine's, so that tests which match or draw fonts give the same answers on any machine.
#pragma once

#include <string>

namespace test_support {

// The known Japanese TrueType face (IPAGothic) the folder holds: its file name there.
inline constexpr char kKnownGothicFile[] = "ipa-gothic.ttf";

// The folder (made once per build, beside the test programs) whose fonts.conf FONTCONFIG_FILE names in every
// test program from before main; empty when it could not be made (said on stderr).
const std::string& PrivateFontFolder();

}  // namespace test_support
