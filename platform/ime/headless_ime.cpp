// headless_ime.cpp -- the scripted input method for tests: candidates and open status set, requests recorded.
#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/ime/headless_ime.h"
#include "platform/ime/ime.h"
#include "platform/ime/ime_backend.h"

namespace tervalo::platform {
namespace {

// One mutex guards every global below, and each function here holds it while reading or changing
// them.
std::mutex g_mutex;
std::vector<uint8_t> g_candidates;
bool g_fail_read = false;
int g_open = 0;
std::vector<std::string> g_calls;

void Record(std::string call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(std::move(call));
}

// Follows the two-call size protocol: size 0 gives the bytes needed, and a later call with a
// buffer at least that large copies them all. With 12 scripted bytes, size 0 gives 12, size 8
// gives 0 with nothing copied, and size 16 copies and gives 12; a scripted failure gives 0
// whatever the size.
uint32_t CandidateList(void* list, uint32_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (size == 0) return static_cast<uint32_t>(g_candidates.size());
  if (g_fail_read || size < g_candidates.size()) return 0;
  std::copy(g_candidates.begin(), g_candidates.end(), static_cast<uint8_t*>(list));
  return static_cast<uint32_t>(g_candidates.size());
}

int OpenStatus() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open;
}

int SetOpenStatus(int open) {
  // Record locks and unlocks the mutex itself before the lock below is taken, so the mutex is
  // never held twice; any non-zero open is stored as 1.
  Record(open != 0 ? "open 1" : "open 0");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open = open != 0 ? 1 : 0;
  return 1;
}

void Cancel() { Record("cancel"); }

int SetComposition(const std::string& text) {
  Record("set " + text);
  return 1;
}

void SelfComposing(bool on) { Record(on ? "self 1" : "self 0"); }

}  // namespace

const ImeBackend& HeadlessImeBackend() {
  static const ImeBackend backend{CandidateList, OpenStatus, SetOpenStatus, Cancel, SetComposition, SelfComposing};
  return backend;
}

void SetHeadlessImeCandidates(const std::vector<uint8_t>& bytes, bool fail_read) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_candidates = bytes;
  g_fail_read = fail_read;
}

// Unlike SetOpenStatus, the test setter stores the value as given and records no call.
void SetHeadlessImeOpenStatus(int open) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open = open;
}

std::vector<std::string> TakeHeadlessImeCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // std::exchange returns the list and leaves it empty, so each take sees only the requests made
  // since the previous one.
  return std::exchange(g_calls, {});
}

}  // namespace tervalo::platform
