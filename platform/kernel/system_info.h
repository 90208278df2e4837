// system_info.h -- facts about the machine: CPU (cpuid), OS version and name (uname), physical memory (sysinfo).
#pragma once

#include <cstdint>

namespace tervalo::platform {

struct CpuFacts {
  int has_cpuid;
  char vendor[13];      // CPUID 0: EBX, EDX, ECX
  char brand[49];       // CPUID 0x80000002..4, empty when absent
  int has_tsc, has_mmx, has_sse, has_sse2;
};

CpuFacts GetCpuFacts();

// The processor's time-stamp counter (0 where there is none); headless, the virtual clock in nanoseconds.
uint64_t ReadTimeStampCounter();

inline constexpr int VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  int major_version;
  int minor_version;
  int build_number;
  int platform_id;
  char service_pack[128];
};

// Reports a current Windows (NT 10.0), so the engine takes its newest paths.
int GetVersionExA(OSVERSIONINFOA* info);

// The real system's name for the report: uname's system, release and machine.
struct SystemName {
  char system[65];
  char release[65];
  char version[65];
  char machine[65];
};
int GetSystemName(SystemName* name);

struct MEMORYSTATUSEX {
  uint64_t total_physical;
  uint64_t available_physical;
};
int GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

}  // namespace tervalo::platform
