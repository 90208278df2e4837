// headless_ime.h -- what tests script on the headless input method: candidates, open status, what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tervalo::platform {

// The candidate list the next reads give; fail_read makes the read into the buffer fail (the size still comes).
void SetHeadlessImeCandidates(const std::vector<uint8_t>& bytes, bool fail_read);
void SetHeadlessImeOpenStatus(int open);
// What the engine asked of the input method, in order ("cancel", "open 0", "open 1", "set <text>").
std::vector<std::string> TakeHeadlessImeCalls();

}  // namespace tervalo::platform
