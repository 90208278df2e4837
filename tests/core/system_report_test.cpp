// system_report_test.cpp -- the OS version codes and the CPU feature climb the engine decides by.
#include <gtest/gtest.h>

#include "engine/core/system_report.h"

using tervalo::CpuFeatureLevel;
using tervalo::OsVersionCodeFor;

TEST(SystemReport, OsVersionCodes) {
  struct Case {
    int platform, major, minor, expected;
  } cases[] = {
      {0, 3, 10, 0},    {1, 4, 0, 1},     {1, 4, 10, 2},    {1, 4, 90, 3},    {2, 3, 51, 260},
      {2, 4, 0, 261},   {2, 5, 0, 262},   {2, 5, 1, 263},   {2, 6, 0, 264},   {2, 6, 1, 265},
      {2, 6, 2, 265},   {2, 10, 0, 265},  {1, 4, 50, 77},   {2, 5, 2, 77},
  };
  // The last argument, 77, is what comes back for combinations no case matches, such as 4.50 on
  // platform 1 or 5.2 on platform 2. Platform 2 versions from 6.1 up, 10.0 among them, all give
  // 265.
  for (const Case& c : cases)
    EXPECT_EQ(OsVersionCodeFor(c.platform, c.major, c.minor, 77), c.expected) << c.platform << " " << c.major << "." << c.minor;
}

TEST(SystemReport, CpuFeatureClimbStopsAtTheFirstMissingFeature) {
  // Each feature counts only if every earlier one is present. (1,1,0,1) stops at 3 even though the
  // fourth flag is set.
  EXPECT_EQ(CpuFeatureLevel(0, 1, 1, 1), 0);
  EXPECT_EQ(CpuFeatureLevel(1, 0, 1, 1), 1);  // SSE without MMX stays at 1
  EXPECT_EQ(CpuFeatureLevel(1, 1, 0, 1), 3);
  EXPECT_EQ(CpuFeatureLevel(1, 1, 1, 0), 4);
  EXPECT_EQ(CpuFeatureLevel(1, 1, 1, 1), 5);
}
