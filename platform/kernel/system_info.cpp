// system_info.cpp -- CPU facts through <cpuid.h>, the OS name through uname, memory through sysinfo.
#include "platform/kernel/system_info.h"

#include <cstdio>
#include <cstring>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include "platform/backend.h"
#include "platform/kernel/clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Reads the processor through cpuid on x86 and the system and its memory through uname and sysinfo
// into plain records, while GetVersionExA reports fixed values. Without TERVALO_HAS_CPUID,
// CpuFacts stays zeroed and the counter is 0 unless headless.
#define TERVALO_HAS_CPUID 1
#endif

namespace tervalo::platform {

CpuFacts GetCpuFacts() {
  CpuFacts facts{};
#ifdef TERVALO_HAS_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return facts;
  facts.has_cpuid = 1;
  // Leaf 0 spells the vendor in EBX, EDX, ECX order; the zeroed record supplies the 13th byte.
  std::memcpy(facts.vendor + 0, &b, 4);
  std::memcpy(facts.vendor + 4, &d, 4);
  std::memcpy(facts.vendor + 8, &c, 4);
  // `a` holds the highest standard leaf, so leaf 1 is asked only when it exists; EDX bits 4, 23,
  // 25 and 26 are TSC, MMX, SSE and SSE2.
  if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d) != 0) {
    facts.has_tsc = (d >> 4) & 1;
    facts.has_mmx = (d >> 23) & 1;
    facts.has_sse = (d >> 25) & 1;
    facts.has_sse2 = (d >> 26) & 1;
  }
  // Each of leaves 0x80000002 to 0x80000004 gives 16 brand bytes, 48 in all, ended at brand[48].
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) != 0 && a >= 0x80000004u) {
    unsigned words[12];
    for (unsigned leaf = 0; leaf < 3; ++leaf)
      __get_cpuid(0x80000002u + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2], &words[leaf * 4 + 3]);
    std::memcpy(facts.brand, words, 48);
    facts.brand[48] = '\0';
  }
#endif
  return facts;
}

uint64_t ReadTimeStampCounter() {
  // Headless runs count virtual time, so what is measured against the clock stays the same on every machine.
  if (IsHeadless()) return static_cast<uint64_t>(VirtualClockNanoseconds());
#ifdef TERVALO_HAS_CPUID
  return __rdtsc();
#else
  return 0;
#endif
}

int GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr) return 0;
  *info = {};
  info->major_version = 10;
  info->minor_version = 0;
  info->build_number = 19045;
  info->platform_id = VER_PLATFORM_WIN32_NT;
  return 1;
}

int GetSystemName(SystemName* name) {
  if (name == nullptr) return 0;
  *name = {};
  utsname uts{};
  if (uname(&uts) != 0) {
    std::strcpy(name->system, "Linux");
    return 0;
  }
  std::snprintf(name->system, sizeof name->system, "%s", uts.sysname);
  std::snprintf(name->release, sizeof name->release, "%s", uts.release);
  std::snprintf(name->version, sizeof name->version, "%s", uts.version);
  std::snprintf(name->machine, sizeof name->machine, "%s", uts.machine);
  return 1;
}

int GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (status == nullptr) return 0;
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return 0;
  status->total_physical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  // Buffers count as available besides free memory; the counts are in mem_unit bytes, widened to
  // 64 bits before multiplying.
  status->available_physical = (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
  return 1;
}

}  // namespace tervalo::platform
