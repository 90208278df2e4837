// log_fixture.h -- a fresh log in a temporary folder, on the headless clock, and reading it back.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log_state.h"
#include "engine/core/text.h"
#include "platform/backend.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

// UTF-8 to Shift-JIS, independently of the compiler's execution charset.
inline std::string ToShiftJis(const char8_t* utf8) {
  std::string in(reinterpret_cast<const char*>(utf8));
  // The buffer has room for twice the input plus a byte. After conversion, out_left tells how much
  // went unused, and the resize below trims to the bytes written.
  std::string out(in.size() * 2 + 1, '\0');
  // CP932 is the Windows flavour of Shift-JIS, the encoding the log tests expect the engine to
  // write.
  iconv_t cd = iconv_open("CP932", "UTF-8");
  char* src = in.data();
  char* dst = out.data();
  size_t in_left = in.size(), out_left = out.size();
  iconv(cd, &src, &in_left, &dst, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is set before the log is created so that its stamps come from the headless
    // clock.
    tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
    ASSERT_TRUE(temp_.Make("tervalo_log_"));
    folder_ = temp_.path();
    // The character set is saved so that a test which switches g_CharSetIndex is restored in
    // TearDown.
    saved_charset_ = tervalo::g_CharSetIndex;
    tervalo::SetLogFolder(folder_.c_str());
    tervalo::CreateLogFile();
  }
  void TearDown() override {
    tervalo::g_CharSetIndex = saved_charset_;
    // Clearing the folder makes later log writes drop, as the log tests show for an empty folder.
    tervalo::SetLogFolder("");
    temp_.Remove();
  }
  std::string ReadLog() const { return test_support::ReadLogIn(folder_); }
  test_support::TempFolder temp_;
  std::string folder_;
  int saved_charset_ = 0;
};
