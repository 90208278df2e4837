// file_targets.cpp -- the KRA archive reader (opened from an image and streamed from a file, its tree walked,
// every file read whole and in pieces) and the formatted reader, with their seeds.
#include <cstring>

#include "engine/core/tracked_memory.h"
#include "engine/file/file_table.h"
#include "engine/file/kra_directory.h"
#include "engine/file/kra_file.h"
#include "engine/file/kra_writer.h"
#include "engine/file/scan_formatted.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/memory_file_table.h"

namespace tervalo::fuzz {

namespace {

constexpr int kMaxEntries = 48;
constexpr int kMaxDepth = 4;
// Entries visited in one input, over all folders: a hostile tree of folders that name each other would
// otherwise be walked 48^4 times, and a campaign's time goes to one input instead of millions.
constexpr int kMaxVisits = 32;
int g_visits = 0;

void ReadWholeAndInPieces(KraArchive* archive, const std::string& path) {
  KraFileStream stream;
  if (OpenKraFile(&stream, archive, path.c_str(), 0) == 0) {
    static uint8_t buffer[1 << 16];
    int piece = 1;
    for (int guard = 0; guard < 64 && ReadKraFile(&stream, buffer, piece) > 0; ++guard) piece = piece * 3 + 1;
    SeekKraFile(&stream, -5, 2);
    ReadKraFile(&stream, buffer, 10);
    SeekKraFile(&stream, 0, 0);
    ReadKraFile(&stream, buffer, sizeof buffer);
    CheckKraFileEnd(&stream);
    CloseKraFile(&stream);
  }
  int64_t offset = 0;
  int size = 0;
  LocateKraFile(archive, path.c_str(), &offset, &size);
}

void WalkFolder(KraArchive* archive, const std::string& folder, int depth) {
  FileEntryInfo info;
  KraFindState* state = StartKraFind(archive, (folder + "*").c_str(), &info);
  if (state == nullptr) return;
  std::vector<FileEntryInfo> entries;
  do {
    entries.push_back(info);
    state->next_index += 1;
  } while (entries.size() < kMaxEntries && AdvanceKraFind(state, &info) == 0);
  FreeKraFind(state);
  for (const FileEntryInfo& e : entries) {
    if (++g_visits > kMaxVisits) return;
    std::string name = folder + e.name;
    if (std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0) continue;
    if (!e.is_directory) {
      ReadWholeAndInPieces(archive, name);
    } else if (depth < kMaxDepth) {
      ChangeKraDirectory(archive, name.c_str(), 1, nullptr);
      WalkFolder(archive, name + "/", depth + 1);
    }
  }
}

// The formats the engine's callers use, and the corners of the conversions. Every argument points into one
// buffer larger than any field the input can hold, so a write past a field's own bytes still shows.
const char* const kFormats[] = {
    "%d",        "%d,%d",   "%i %x %o", "%u%c",   "%lf %f",   "%g%e",      "%5s",  "%s",
    "%[^,],%d",  "%[a-z0-9]", "%*d%d",  "%I64d",  "%ld %hd",  "%3c",      "%S",   "%C",
    "%ls",       "%lc",     "%[^\n]\n", "x%dy",   "%%%d",     "%10[]abc]", "%hhd", "%lld",
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

}  // namespace

void RunKraArchive(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFF) return;
  // The input is the archive as written before scrambling, so that mutations hit its structure.
  Bytes image(data, data + size);
  KraKey key;
  MakeKraKey(nullptr, &key);
  ScrambleKraBytes(static_cast<int64_t>(image.size()), image.data(), 0, &key);
  KraArchive archive;
  ClearKraArchive(&archive);
  // One length in four opens through a file (whole or streamed, with the file worker); the thread hand-off
  // costs more than the parsing, so the rest open from memory.
  int opened;
  if (size % 8 == 1 || size % 8 == 3) {
    const std::string path = ScratchPath(".kra");
    if (!WriteScratchFile(path, image.data(), image.size())) return;
    opened = size % 8 == 3 ? OpenKraArchiveStreamed(&archive, path.c_str(), nullptr)
                           : OpenKraArchiveWhole(&archive, path.c_str(), nullptr, 0);
  } else {
    opened = OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr);
  }
  if (opened != 0) return;
  g_visits = 0;
  WalkFolder(&archive, "", 0);
  ReleaseKraArchive(&archive);
}

void RunScanFormatted(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const char* format = kFormats[data[0] % kFormatCount];
  MemoryInputFiles files(data + 1, size - 1);
  FileHandle file = OpenFileForRead(kMemoryInputPath, 0);
  if (file == 0) return;
  const size_t room = 2 * size + 64;
  std::vector<std::vector<uint64_t>> fields(4, std::vector<uint64_t>(room / 8 + 1));
  // Each call takes at least one byte or ends; the guard only stops a reader that stops moving.
  for (size_t guard = 0; guard <= size; ++guard) {
    int n = ScanFileFormatted(file, format, fields[0].data(), fields[1].data(), fields[2].data(), fields[3].data());
    if (n <= 0) break;
  }
  CloseFileHandle(file);
}

std::vector<Bytes> KraSeeds() {
  std::vector<KraWriteItem> items;
  auto file = [&](const char* path, std::string data) {
    KraWriteItem item;
    item.path = path;
    item.data = std::move(data);
    items.push_back(item);
  };
  file("top.txt", "top level");
  file("a/one.bin", std::string(300, 'x') + "abcabcabcabc0123456789");
  file("a/b/two.bin", std::string(500, 'q'));
  file("a/b/c/three.txt", "three");
  file("\x83\x5C\x83\x74\x83\x67/\x95\x5C.txt", "sjis");  // Shift-JIS names with a 0x5C trail byte
  std::vector<Bytes> out;
  for (int version = 0; version <= 4; ++version) {
    for (int packed : {0, 1}) {
      if (packed && version < 2) continue;
      KraWriteOptions options;
      options.version = version;
      options.packed = packed;
      Bytes image;
      std::string error;
      if (!BuildKraImage(items, options, &image, &error)) continue;
      KraKey key;
      MakeKraKey(nullptr, &key);
      ScrambleKraBytes(static_cast<int64_t>(image.size()), image.data(), 0, &key);
      out.push_back(image);
      for (size_t mode : {1, 3}) {  // lengths that take the file roads
        Bytes padded = image;
        while (padded.size() % 8 != mode) padded.push_back(0);
        out.push_back(padded);
      }
    }
  }
  return out;
}

std::vector<Bytes> ScanSeeds() {
  std::vector<Bytes> out;
  const char* const texts[] = {"12 -7 +3 0x1F 017 99999999999999999999", "1,2,3,4 a,b", "3.5 -1e10 1e-400 .5 inf",
                               "word another\r\nline", "abc123,def 0 9", "\x82\xA0\x82\xA2 \x83\x5C x12y x",
                               "%42 7 8", "1 2\n3\n\n4 5\r\n6"};
  for (size_t f = 0; f < kFormatCount; ++f) {
    Bytes seed{static_cast<uint8_t>(f)};
    const char* text = texts[f % (sizeof texts / sizeof texts[0])];
    seed.insert(seed.end(), text, text + std::strlen(text));
    out.push_back(seed);
  }
  for (Bytes& map : AssetFiles("maps", ".txt", 4096)) {
    map.insert(map.begin(), 0);
    out.push_back(map);
  }
  return out;
}

}  // namespace tervalo::fuzz
