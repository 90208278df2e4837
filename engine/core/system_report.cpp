// system_report.cpp -- writes the system report (engine, OS, CPU speed and features) and records the facts.
#include "engine/core/system_report.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/timer_period.h"

namespace tervalo {
namespace {

using namespace platform;

constexpr uint32_t kTimeStampMeasureMs = 5;

// The build number of the OS text: the number after '#' in uname's version ("#1 SMP ..."), else 0.
int BuildNumberOf(const char* version) {
  for (const char* p = version; *p != '\0'; ++p)
    if (*p == '#') return std::atoi(p + 1);
  return 0;
}

void MeasureTimeStampCounter(SystemInfo& info) {
  // The counter is timed against the performance counter over at least 5 ms, to well under a per cent; a
  // 100 ms span would be a tenth of the start-up. Begun before the display started, the span has normally
  // passed by now and nothing is waited for.
  int64_t frequency = 0;
  QueryPerformanceFrequency(&frequency);
  int64_t start = info.measure_start_counter;
  uint64_t first = info.measure_start_tsc;
  if (start == 0) {
    QueryPerformanceCounter(&start);
    first = ReadTimeStampCounter();
  }
  info.measure_start_counter = 0;
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  int64_t span = frequency / 1000 * kTimeStampMeasureMs;
  if (now - start < span) Sleep(static_cast<uint32_t>((span - (now - start)) * 1000 / frequency + 1));
  uint64_t delta = ReadTimeStampCounter() - first;
  int64_t end = 0;
  QueryPerformanceCounter(&end);
  int64_t elapsed = end - start;
  if (elapsed <= 0 || frequency <= 0) elapsed = frequency = 1;
  info.tsc_ticks_per_second = static_cast<uint64_t>(static_cast<double>(delta) * static_cast<double>(frequency) /
                                                    static_cast<double>(elapsed));
  info.cpu_mhz = static_cast<int>(info.tsc_ticks_per_second / 1000000);
  WriteLogFormat("ＣＰＵ動作速度：大体%.2fGHz", static_cast<unsigned>(info.cpu_mhz) / 1000.0);
}

}  // namespace

int OsVersionCodeFor(int platform_id, int major, int minor, int current_code) {
  if (platform_id == 0) return 0;  // Win32s
  if (platform_id == 1) {          // the 9x family
    if (minor == 0) return 1;
    if (minor == 10) return 2;
    if (minor == 90) return 3;
    return current_code;
  }
  if (major == 3) return 260;
  if (major == 4) return 261;
  if (major == 5 && minor == 0) return 262;
  if (major == 5 && minor == 1) return 263;
  if (major == 6 && minor == 0) return 264;
  if (major == 6 && minor == 1) return 265;
  if (major > 6 || (major == 6 && minor > 1)) return 265;
  return current_code;
}

int CpuFeatureLevel(int has_cpuid, int mmx, int sse, int sse2) {
  if (has_cpuid == 0) return 0;
  if (mmx == 0) return 1;
  if (sse == 0) return 3;
  if (sse2 == 0) return 4;
  return 5;
}

void BeginTimeStampMeasure() {
  SystemInfo& info = g_SystemState.info;
  QueryPerformanceCounter(&info.measure_start_counter);
  info.measure_start_tsc = ReadTimeStampCounter();
}

int LogSystemInformation() {
  SystemInfo& info = g_SystemState.info;
  WriteLogText("システムの情報を出力します\n");
  IncreaseLogIndent();
  WriteLogFormat("Tervalo Ver%s", TERVALO_VERSION_STRING);

  // The OS text names the real system; the version code is that of a current Windows.
  SystemName name{};
  GetSystemName(&name);
  std::snprintf(info.os_text, sizeof info.os_text, "%s %s ( Build %d %s )", name.system, name.release,
                BuildNumberOf(name.version), name.machine);
  WriteLogText("ＯＳ  ");
  WriteLogFormat("%s", info.os_text);
  OSVERSIONINFOA version{};
  if (GetVersionExA(&version) != 0)
    info.os_version_code =
        OsVersionCodeFor(version.platform_id, version.major_version, version.minor_version, info.os_version_code);
  info.directx_version = 0x70000;

  TIMECAPS caps{};
  timeGetDevCaps(&caps);
  timeBeginPeriod(caps.period_min);

  CpuFacts cpu = GetCpuFacts();
  info.tsc = cpu.has_cpuid != 0 ? cpu.has_tsc : 0;
  info.mmx = info.sse = info.sse2 = 0;
  if (info.tsc != 0) MeasureTimeStampCounter(info);
  // The raise only served the measurement; window creation raises the resolution for the run.
  timeEndPeriod(caps.period_min);

  int level = CpuFeatureLevel(cpu.has_cpuid, cpu.has_mmx, cpu.has_sse, cpu.has_sse2);
  if (level == 0) WriteLogText("ＣＰＵＩＤ命令は使えません\n");
  if (level == 1) WriteLogText("ＭＭＸは使えません\n");
  if (level >= 3) {
    WriteLogText("ＭＭＸ命令を使用します\n");
    info.mmx = 1;
  }
  if (level >= 4) {
    WriteLogText("ＳＳＥ命令が使用可能です\n");
    info.sse = 1;
  }
  if (level >= 5) {
    WriteLogText("ＳＳＥ２命令が使用可能です\n");
    info.sse2 = 1;
  }
  if (level > 0) {
    char piece[5] = {};
    WriteLogText("ＣＰＵベンダ：");
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) piece[j] = cpu.vendor[i * 4 + j];
      WriteLogText(piece);
    }
    WriteLogText("\n");
    if (cpu.brand[0] != '\0') {
      WriteLogFormat("ＣＰＵ名：%s", cpu.brand);
      std::snprintf(info.cpu_name, sizeof info.cpu_name, "%s", cpu.brand);
    }
  }
  DecreaseLogIndent();
  return 0;
}

}  // namespace tervalo
