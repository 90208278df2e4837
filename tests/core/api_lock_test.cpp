// api_lock_test.cpp -- the API lock: recursion for its holder, strict arrival order for others, safe releases.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/api_lock.h"
#include "engine/core/engine_frame.h"
#include "engine/core/system_state.h"
#include "platform/backend.h"
#include "platform/kernel/thread.h"

using namespace tervalo;

namespace {

class ApiLockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetBackend(platform::Backend::Headless); }
  void TearDown() override {
    while (g_SystemState.api_lock.depth > 0) UnlockApiCall();
    FreeApiLock();
  }
  static ApiLockState& Lock() { return g_SystemState.api_lock; }

  // Spins (really sleeping) until the queue holds count threads.
  static void WaitForWaiters(int count) {
    for (;;) {
      platform::EnterCriticalSection(&Lock().guard);
      int now = Lock().waiter_count;
      platform::LeaveCriticalSection(&Lock().guard);
      if (now >= count) return;
      std::this_thread::yield();
    }
  }
};

TEST_F(ApiLockTest, HolderReentersAndTheLockIsFreeOnlyAfterAsManyReleases) {
  LockApiCall();
  LockApiCall();
  EXPECT_EQ(Lock().depth, 2);
  EXPECT_EQ(Lock().held, 1);
  EXPECT_EQ(Lock().owner, platform::GetCurrentThreadId());
  UnlockApiCall();
  EXPECT_EQ(Lock().held, 1);
  EXPECT_EQ(Lock().depth, 1);
  UnlockApiCall();
  EXPECT_EQ(Lock().held, 0);
  EXPECT_EQ(Lock().depth, 0);
  EXPECT_EQ(Lock().owner, -1);
}

TEST_F(ApiLockTest, ReleaseWithNothingHeldDoesNothing) {
  LockApiCall();
  UnlockApiCall();
  UnlockApiCall();
  UnlockApiCall();
  EXPECT_EQ(Lock().depth, 0);
  EXPECT_EQ(Lock().held, 0);
  // The lock still works from another thread afterwards.
  std::thread other([] {
    LockApiCall();
    UnlockApiCall();
  });
  other.join();
  EXPECT_EQ(Lock().held, 0);
  EXPECT_EQ(Lock().depth, 0);
}

TEST_F(ApiLockTest, WaitersAreServedInArrivalOrderAndARequeueingHolderGoesLast) {
  std::mutex order_mutex;
  std::vector<char> order;
  auto record = [&](char who) {
    std::lock_guard<std::mutex> guard(order_mutex);
    order.push_back(who);
  };
  LockApiCall();  // A
  std::thread b([&] {
    LockApiCall();
    record('B');
    UnlockApiCall();
  });
  WaitForWaiters(1);
  std::thread c([&] {
    LockApiCall();
    record('C');
    UnlockApiCall();
  });
  WaitForWaiters(2);
  // A releases (waking B only) and asks again at once: it queues behind C.
  UnlockApiCall();
  LockApiCall();
  record('A');
  UnlockApiCall();
  b.join();
  c.join();
  EXPECT_EQ(order, (std::vector<char>{'B', 'C', 'A'}));
  EXPECT_EQ(Lock().waiter_count, 0);
  EXPECT_EQ(Lock().held, 0);
}

TEST_F(ApiLockTest, ManyThreadsNeverHoldTheLockTogether) {
  // The first use (which makes the lock's objects) comes from the main thread, before other threads.
  LockApiCall();
  UnlockApiCall();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        LockApiCall();
        LockApiCall();
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        inside.fetch_sub(1);
        UnlockApiCall();
        UnlockApiCall();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(Lock().held, 0);
  EXPECT_EQ(Lock().waiter_count, 0);
}

TEST_F(ApiLockTest, ProcessFrameEventsBeforeStartUpMakesTheLockAndReturnsZero) {
  ASSERT_EQ(Lock().created, 0);
  EXPECT_EQ(ProcessFrameEvents(), 0);
  EXPECT_EQ(Lock().created, 1);
  EXPECT_EQ(Lock().held, 0);
  // An end of an engine that is not running leaves the lock's objects alone.
  EXPECT_EQ(ShutDownEngine(), 0);
  EXPECT_EQ(Lock().created, 1);
}

// A slot's event is made by the first thread that waits in it, and kept until the lock is freed.
TEST_F(ApiLockTest, FreeingClosesEveryEventAndTheNextWaitsMakeThemAgain) {
  for (int round = 0; round < 2; ++round) {
    LockApiCall();
    EXPECT_EQ(Lock().created, 1);
    EXPECT_EQ(Lock().waiters[0].event, nullptr);  // nobody has queued yet
    std::atomic<int> got{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&got] {
        LockApiCall();
        got += 1;
        UnlockApiCall();
      });
      WaitForWaiters(i + 1);
    }
    EXPECT_NE(Lock().waiters[0].event, nullptr);
    EXPECT_NE(Lock().waiters[1].event, nullptr);
    EXPECT_EQ(Lock().waiters[2].event, nullptr);
    UnlockApiCall();
    for (std::thread& thread : waiters) thread.join();
    EXPECT_EQ(got.load(), 2);
    EXPECT_NE(Lock().waiters[1].event, nullptr);  // kept for the next wait
    FreeApiLock();
    EXPECT_EQ(Lock().created, 0);
    for (const ApiLockWaiter& waiter : Lock().waiters) ASSERT_EQ(waiter.event, nullptr);
  }
}

}  // namespace
