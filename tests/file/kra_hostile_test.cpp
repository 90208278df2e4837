// kra_hostile_test.cpp -- damaged archives (every header byte, truncations, random bytes) fail cleanly.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/tracked_memory.h"
#include "engine/file/kra_directory.h"
#include "engine/file/kra_file.h"
#include "file_fixtures.h"
#include "kra_fixtures.h"

using namespace tervalo;
using file_test::File;

namespace {

// The last path is not in the archive, so each open, locate and directory call below also meets
// the not-found case.
const char* const kPaths[] = {"top.txt", "a/one.bin", "a/b/two.bin", "a/b/c/three.txt", "ソフト/表.txt", "missing"};

// The entries mix short text, patterned bytes that pack only in part, a run of one byte, folders
// three deep and a multibyte name, so a damaged header can point into each of these shapes.
std::vector<KraWriteItem> Items() {
  return {File("top.txt", "top level"), File("a/one.bin", file_test::Pattern(3000, 4)),
          File("a/b/two.bin", std::string(5000, 'q')), File("a/b/c/three.txt", "three"),
          File("ソフト/表.txt", "sjis")};
}

// Everything a caller can do with an open archive; a damaged one may fail anywhere, never crash.
void Exercise(KraArchive* archive) {
  for (const char* path : kPaths) {
    KraFileStream stream;
    if (OpenKraFile(&stream, archive, path, 0) == 0) {
      char buffer[512];
      // The guard caps the loop at 64 reads of 512 bytes, so a damaged size that never lets the
      // read reach zero still ends.
      for (int guard = 0; guard < 64 && ReadKraFile(&stream, buffer, sizeof buffer) > 0; ++guard) {
      }
      // Origin 2 counts from the end, so seeking 5 back and then asking for 10 makes the read
      // cross the file's end.
      SeekKraFile(&stream, -5, 2);
      ReadKraFile(&stream, buffer, 10);
      CloseKraFile(&stream);
    }
    int64_t offset;
    int size;
    // The result is ignored; only that the call returns matters here.
    LocateKraFile(archive, path, &offset, &size);
  }
  for (const char* pattern : {"*", "a/*", "a/b/*.*", "a\\b\\c\\*", "ソフト/*"}) {
    FileEntryInfo info;
    KraFindState* state = StartKraFind(archive, pattern, &info);
    if (state == nullptr) continue;
    // The caller steps next_index itself after each successful advance, as the tree tests do too;
    // the guard bounds a damaged listing.
    for (int guard = 0; guard < 64 && AdvanceKraFind(state, &info) == 0; ++guard) state->next_index += 1;
    FreeKraFind(state);
  }
  // The 1 asks ChangeKraDirectory to go back to where it started if the walk fails; ".." from the
  // root and "/" are among the walks.
  for (const char* dir : {"a", "a/b/c", "..", "a/../a", "/", "ソフト"}) ChangeKraDirectory(archive, dir, 1, nullptr);
}

// Taking the image by value keeps whatever opening does to the bytes inside this copy.
void TryImage(std::vector<uint8_t> image) {
  KraArchive archive;
  ClearKraArchive(&archive);
  if (OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr) == 0) {
    Exercise(&archive);
    CloseKraArchive(&archive);
  }
}

// After scrambling with the default key the header is plain, and its 32-bit field at byte 8 serves
// the tests as the end of the header; the image is taken by value so the caller's stays scrambled.
size_t DataAreaOffset(std::vector<uint8_t> image) {
  file_test::EditPlainImage(&image, [](std::vector<uint8_t>*) {});
  KraKey key;
  MakeKraKey(nullptr, &key);
  ScrambleKraBytes(static_cast<int64_t>(image.size()), image.data(), 0, &key);
  return LoadU32(image.data() + 8);
}

class KraHostile : public ::testing::TestWithParam<int> {};

TEST_P(KraHostile, EveryHeaderByteChanged) {
  KraWriteOptions options;
  options.version = GetParam();
  const std::vector<uint8_t> image = file_test::MakeImage(Items(), options);
  const size_t header_end = DataAreaOffset(image);
  ASSERT_LT(header_end, image.size());
  // The tracked block count is read before all the damaged opens and compared after, so any open
  // or failure path that does not free what it took shows up here.
  const int blocks = GetTrackedMemoryBlockCount();
  for (size_t at = 0; at < header_end; ++at) {
    // 0x00, 0xFF and 0x7F overwrite the byte, while 0x80 and 0x01 flip its top or bottom bit: 0x41
    // becomes 0xC1 or 0x40.
    for (int change : {0x00, 0xFF, 0x80, 0x01, 0x7F}) {
      std::vector<uint8_t> bad = image;
      // The damage goes into the plain bytes and is scrambled again, so the opener's unscrambling
      // succeeds and the change reaches the parser.
      file_test::EditPlainImage(&bad, [&](std::vector<uint8_t>* plain) {
        (*plain)[at] = change == 0x80 || change == 0x01 ? static_cast<uint8_t>((*plain)[at] ^ change)
                                                         : static_cast<uint8_t>(change);
      });
      TryImage(bad);
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST_P(KraHostile, TruncatedAndRandomlyDamaged) {
  KraWriteOptions options;
  options.version = GetParam();
  const std::vector<uint8_t> image = file_test::MakeImage(Items(), options);
  // The step grows with the length: lengths 0 to 16 are each tried, then 18, 20 and so on, and
  // from 32 the step is 3, keeping long images quick.
  for (size_t length = 0; length < image.size(); length += 1 + length / 16) {
    TryImage(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(length)));
  }
  // Seeding with the version gives each instantiation different but repeatable damage.
  std::mt19937 random(1234 + GetParam());
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bad = image;
    // From 1 to 8 bytes change, at positions anywhere in the image, repeats allowed.
    const int changes = 1 + static_cast<int>(random() % 8);
    file_test::EditPlainImage(&bad, [&](std::vector<uint8_t>* plain) {
      for (int i = 0; i < changes; ++i) (*plain)[random() % plain->size()] = static_cast<uint8_t>(random());
    });
    TryImage(bad);
  }
  // Whole random images, the magic included.
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> noise(static_cast<size_t>(24 + random() % 400));
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // 'K', 'R', a zero byte 3 and a byte 2 from 0 to 4, the versions the reader accepts, let the
    // random rest get past the first checks into the parser.
    file_test::EditPlainImage(&noise, [](std::vector<uint8_t>* plain) {
      (*plain)[0] = 'K';
      (*plain)[1] = 'R';
      (*plain)[2] = static_cast<uint8_t>((*plain)[2] % 5);
      (*plain)[3] = 0;
    });
    TryImage(noise);
  }
}

// Version 4 is the one that opens with charset 1.
INSTANTIATE_TEST_SUITE_P(Versions, KraHostile, ::testing::Values(1, 4));

class KraHostileFile : public file_test::ScratchFolder {};

TEST_F(KraHostileFile, DamagedArchiveFilesFailCleanlyStreamedAndWhole) {
  const std::vector<uint8_t> image = file_test::MakeImage(Items());
  const size_t header_end = DataAreaOffset(image);
  std::mt19937 random(99);
  std::vector<std::vector<uint8_t>> cases;
  // Every third header byte is inverted, then truncations every 97 bytes follow.
  for (size_t at = 0; at < header_end; at += 3) {
    std::vector<uint8_t> bad = image;
    file_test::EditPlainImage(&bad, [&](std::vector<uint8_t>* plain) { (*plain)[at] ^= 0xFF; });
    cases.push_back(bad);
  }
  for (size_t length = 0; length < image.size(); length += 97) {
    cases.emplace_back(image.begin(), image.begin() + static_cast<long>(length));
  }
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bad = image;
    file_test::EditPlainImage(&bad, [&](std::vector<uint8_t>* plain) {
      // These four changes land only at or after header_end, so the header still parses and the
      // damage reaches stored contents.
      for (int i = 0; i < 4; ++i) (*plain)[header_end + random() % (plain->size() - header_end)] ^= 0x5A;
    });
    cases.push_back(bad);
  }
  const int blocks = GetTrackedMemoryBlockCount();
  for (const std::vector<uint8_t>& bad : cases) {
    // Each case overwrites the same file in the scratch folder.
    const std::string path = Write("bad.kra", std::string(bad.begin(), bad.end()));
    KraArchive archive;
    ClearKraArchive(&archive);
    if (OpenKraArchiveStreamed(&archive, path.c_str(), nullptr) == 0) {
      Exercise(&archive);
      CloseKraArchive(&archive);
    }
    // The archive closed after the streamed pass is opened again for the whole-file pass, here
    // with async 0.
    if (OpenKraArchiveWhole(&archive, path.c_str(), nullptr, 0) == 0) {
      Exercise(&archive);
      CloseKraArchive(&archive);
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

}  // namespace
