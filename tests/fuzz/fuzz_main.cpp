// fuzz_main.cpp -- libFuzzer's entry points: picks the target named by TERVALO_FUZZ_TARGET, writes its seeds
// on request, and after every input checks that the tracked allocator is back to where it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "engine/core/log_state.h"
#include "engine/core/tracked_memory.h"
#include "tests/fuzz/fuzz_target.h"

namespace tervalo::fuzz {
namespace {

const FuzzTarget* g_target = nullptr;
std::vector<std::string> g_scratch_files;

void RemoveScratchFiles() {
  for (const std::string& path : g_scratch_files) unlink(path.c_str());
}

void ListTargets(FILE* out) {
  for (const FuzzTarget* t = kFuzzTargets; t->name != nullptr; ++t) std::fprintf(out, "%s\n", t->name);
}

int WriteSeeds(const char* folder) {
  std::string parents = folder;
  for (size_t at = parents.find('/', 1); at != std::string::npos; at = parents.find('/', at + 1)) {
    mkdir(parents.substr(0, at).c_str(), 0755);
  }
  mkdir(folder, 0755);
  std::vector<Bytes> seeds = g_target->seeds();
  int written = 0;
  for (size_t i = 0; i < seeds.size(); ++i) {
    if (seeds[i].empty()) continue;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/seed-%03zu", folder, i);
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
      std::fprintf(stderr, "fuzz: cannot write seed %s\n", path);
      if (f != nullptr) std::fclose(f);
      return 1;
    }
    std::fclose(f);
    ++written;
  }
  std::printf("fuzz: %d seeds of %s in %s\n", written, g_target->name, folder);
  return written > 0 ? 0 : 1;
}

}  // namespace

std::string ScratchPath(const char* suffix) {
  struct stat st{};
  const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string path = std::string(base) + "/tervalo-fuzz-" + std::to_string(getpid()) + suffix;
  bool known = false;
  for (const std::string& p : g_scratch_files) known = known || p == path;
  if (!known) g_scratch_files.push_back(path);
  return path;
}

bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::vector<Bytes> AssetFiles(const char* folder, const char* extension, size_t max_bytes) {
  std::vector<Bytes> out;
  std::string dir = std::string(TERVALO_SOURCE_DIR) + "/data/" + folder;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    size_t n = std::strlen(extension);
    if (name.size() > n && name.compare(name.size() - n, n, extension) == 0) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
    if (f == nullptr) continue;
    Bytes bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF && bytes.size() <= max_bytes) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    if (bytes.size() <= max_bytes) out.push_back(std::move(bytes));
  }
  return out;
}

}  // namespace tervalo::fuzz

using namespace tervalo::fuzz;

// ASan reserves terabytes of shadow, so no address-space limit can be set under it; its allocator cap is the
// fence instead. Inputs are a few kilobytes: a reader that asks more than 32 MB for one gets a null, which it
// must take as a refusal, and the campaign stays fast instead of decoding huge pictures of nothing. (libFuzzer
// itself takes 20 MB in one block at start.)
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=32:detect_leaks=1";
}

// The engine's own malloc, calloc and realloc calls (the fuzz program is linked with --wrap for each) fail above
// TERVALO_FUZZ_ALLOC_MB, 32 by default as ASan's cap. A long campaign sets less: a picture that claims tens of
// megabytes then costs a refusal instead of tens of milliseconds of page faults, while every reader runs the
// same code on the pictures that fit. libFuzzer's and the libraries' own blocks are not counted.
size_t g_alloc_cap = size_t{32} << 20;

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_realloc(void* block, size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_malloc(size_t size) { return size > g_alloc_cap ? nullptr : __real_malloc(size); }
extern "C" void* __wrap_realloc(void* block, size_t size) {
  return size > g_alloc_cap ? nullptr : __real_realloc(block, size);
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return count != 0 && size > g_alloc_cap / count ? nullptr : __real_calloc(count, size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* cap = std::getenv("TERVALO_FUZZ_ALLOC_MB")) g_alloc_cap = std::strtoull(cap, nullptr, 10) << 20;
  if (std::getenv("TERVALO_FUZZ_LIST") != nullptr) {
    ListTargets(stdout);
    std::exit(0);
  }
  const char* name = std::getenv("TERVALO_FUZZ_TARGET");
  for (const FuzzTarget* t = kFuzzTargets; name != nullptr && t->name != nullptr; ++t) {
    if (std::strcmp(t->name, name) == 0) g_target = t;
  }
  if (g_target == nullptr) {
    std::fprintf(stderr, "fuzz: set TERVALO_FUZZ_TARGET to one of:\n");
    ListTargets(stderr);
    std::exit(2);
  }
  // Millions of inputs would each write log lines; the readers' results are what is checked. The headless
  // stand-ins keep sleeps and devices out of the way.
  tervalo::g_LogState.log_off = 1;
  setenv("TERVALO_PLATFORM", "headless", 1);
  std::atexit(RemoveScratchFiles);
  if (const char* folder = std::getenv("TERVALO_FUZZ_SEEDS")) std::exit(WriteSeeds(folder));
  if (g_target->setup != nullptr) g_target->setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int blocks = tervalo::GetTrackedMemoryBlockCount();
  const int64_t bytes = tervalo::GetTrackedMemoryTotalSize();
  g_target->run(data, size);
  if (tervalo::GetTrackedMemoryBlockCount() != blocks || tervalo::GetTrackedMemoryTotalSize() != bytes) {
    std::fprintf(stderr, "fuzz: %s left %d tracked blocks (%lld bytes) behind\n", g_target->name,
                 tervalo::GetTrackedMemoryBlockCount() - blocks,
                 static_cast<long long>(tervalo::GetTrackedMemoryTotalSize() - bytes));
    std::abort();
  }
  return 0;
}
