// system_report.h -- the system report written to the log at start-up, and the machine facts it records.
#pragma once

namespace tervalo {

inline constexpr const char* TERVALO_VERSION_STRING = "1.00";

// Starts timing the time-stamp counter, so that the report's measurement spans the display's start and
// waits only for what is left of its span.
void BeginTimeStampMeasure();
int LogSystemInformation();

// The code the engine decides by for a reported OS version (platform 2 = NT); newer NT versions than the
// table names count as the newest code, so a current system takes the newest paths.
int OsVersionCodeFor(int platform_id, int major, int minor, int current_code);

// The climb from no CPUID (0) to SSE2 (5); level 2 does not occur.
int CpuFeatureLevel(int has_cpuid, int mmx, int sse, int sse2);

}  // namespace tervalo
