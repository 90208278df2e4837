// kernel_stand_in_test.cpp -- events, critical sections, threads, code pages and machine facts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/backend.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timer_period.h"

using namespace tervalo::platform;

// The first CreateEventA argument picks manual reset and the second the initial state. A zero
// timeout polls the event without blocking.
TEST(KernelSync, ManualResetEventStaysSetAutoResetEventServesOneWait) {
  EVENT_HANDLE manual = CreateEventA(1, 0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  // A manual-reset event stays set, so two waits in a row both succeed until ResetEvent clears it.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 1), WAIT_TIMEOUT);
  CloseEvent(manual);

  EVENT_HANDLE automatic = CreateEventA(0, 1);
  // The automatic event starts set. This first wait consumes the signal, so the second
  // zero-timeout wait finds it unset.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseEvent(automatic);
}

TEST(KernelSync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section{};
  InitializeCriticalSection(&section);
  // This thread enters twice, so the section stays owned until it has left twice.
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  std::atomic<bool> entered{false};
  struct Args {
    CRITICAL_SECTION* section;
    std::atomic<bool>* entered;
  } args{&section, &entered};
  // The worker blocks in EnterCriticalSection while this thread holds the section. It returns 7 so
  // the exit code can be checked.
  THREAD_HANDLE other = CreateThread(
      [](void* p) -> uint32_t {
        auto* a = static_cast<Args*>(p);
        EnterCriticalSection(a->section);
        a->entered->store(true);
        LeaveCriticalSection(a->section);
        return 7;
      },
      &args);
  ASSERT_NE(other, nullptr);
  // The 20 ms wait times out because the worker is still shut out of the section.
  EXPECT_EQ(WaitForThread(other, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(entered.load());
  LeaveCriticalSection(&section);
  // One leave after two enters still owns the section, so the worker has not got in.
  EXPECT_FALSE(entered.load());
  LeaveCriticalSection(&section);
  EXPECT_EQ(WaitForThread(other, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(entered.load());
  uint32_t code = 0;
  // GetExitCodeThread returns 1 on success and fills in the value the worker returned.
  EXPECT_EQ(GetExitCodeThread(other, &code), 1);
  EXPECT_EQ(code, 7u);
  CloseThread(other);
  DeleteCriticalSection(&section);
}

TEST(KernelThreads, ThreadIdsAreDistinctAndStable) {
  int self = GetCurrentThreadId();
  EXPECT_GT(self, 0);
  EXPECT_EQ(GetCurrentThreadId(), self);
  // It is static because the captureless lambda passed as the thread function cannot capture a
  // local variable.
  static std::atomic<int> other_id{0};
  THREAD_HANDLE other = CreateThread(
      [](void*) -> uint32_t {
        other_id = GetCurrentThreadId();
        return 0;
      },
      nullptr);
  // other_id is read right after CloseThread with no separate wait, so the test counts on the
  // worker having stored its id by then.
  CloseThread(other);
  EXPECT_GT(other_id.load(), 0);
  EXPECT_NE(other_id.load(), self);
}

TEST(KernelFacts, CodePagesCpuOsAndMemory) {
  EXPECT_EQ(GetOEMCP(), 932);
  EXPECT_EQ(GetACP(), 932);
  CpuFacts cpu = GetCpuFacts();
#if defined(__x86_64__)
  EXPECT_EQ(cpu.has_cpuid, 1);
  // The processor vendor id that CPUID reports is 12 characters long.
  EXPECT_EQ(std::strlen(cpu.vendor), 12u);
  EXPECT_EQ(cpu.has_sse2, 1);  // every x86-64 processor has it
#endif
  OSVERSIONINFOA version{};
  ASSERT_EQ(GetVersionExA(&version), 1);
  EXPECT_EQ(version.platform_id, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(version.major_version, 10);
  SystemName name{};
  ASSERT_EQ(GetSystemName(&name), 1);
  EXPECT_STREQ(name.system, "Linux");
  MEMORYSTATUSEX memory{};
  ASSERT_EQ(GlobalMemoryStatusEx(&memory), 1);
  EXPECT_GT(memory.total_physical, 0u);
  EXPECT_LE(memory.available_physical, memory.total_physical);
}

TEST(KernelFacts, TimeStampCounterFollowsTheVirtualClockHeadless) {
  SetBackend(Backend::Headless);
  // The headless counter follows the virtual clock: advancing it by 3 adds 3,000,000, which is
  // 1,000,000 per unit.
  uint64_t first = ReadTimeStampCounter();
  AdvanceVirtualClock(3);
  EXPECT_EQ(ReadTimeStampCounter() - first, 3000000u);
}

TEST(KernelTimerPeriod, RaisesAreCountedUntilLowered) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps), 0);
  EXPECT_EQ(caps.period_min, 1u);
  // The count is read first so that raises made before this test do not matter. Each begin must be
  // matched by an end with the same period.
  int before = GetTimerPeriodRaiseCount();
  timeBeginPeriod(caps.period_min);
  EXPECT_EQ(GetTimerPeriodRaiseCount(), before + 1);
  timeEndPeriod(caps.period_min);
  EXPECT_EQ(GetTimerPeriodRaiseCount(), before);
}
