// kra_reader_test.cpp -- archives made by the writer read back exactly, in every version, key and mode.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/core/tracked_memory.h"
#include "engine/file/kra_directory.h"
#include "engine/file/kra_file.h"
#include "file_fixtures.h"
#include "kra_fixtures.h"

using namespace tervalo;
using file_test::File;
using file_test::Folder;
using file_test::MakeImage;

namespace {

// The set covers text, partly packable bytes, a path four levels deep, 20000 equal bytes, an empty
// file and an empty folder, so every reader path has an entry.
std::vector<KraWriteItem> SampleItems() {
  return {
      File("readme.txt", "hello archive"),
      File("images/title.png", file_test::Pattern(5000, 1)),
      File("images/deep/er/tile.bmp", file_test::Pattern(300, 2)),
      File("sounds/jump.wav", std::string(20000, 'Z')),
      File("ソフト/表.txt", "sjis name"),  // both names have a 0x5C trail byte
      File("empty.bin", ""),
      Folder("nothing"),
  };
}

// Returns "<missing>" when the open fails, else reads until ReadKraFile returns 0 or less; 777
// divides none of the sizes, so 5000 bytes take six full reads and one of 338.
std::string ReadWhole(KraArchive* archive, const char* path) {
  KraFileStream stream;
  if (OpenKraFile(&stream, archive, path, 0) != 0) return "<missing>";
  std::string out;
  char buffer[777];
  int n;
  while ((n = ReadKraFile(&stream, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  CloseKraFile(&stream);
  return out;
}

// Beyond exact paths, this checks upper case with backslashes, a leading separator, a near-miss
// name and a folder path.
void ExpectSampleContents(KraArchive* archive) {
  for (const KraWriteItem& item : SampleItems()) {
    if (item.is_directory != 0) continue;
    EXPECT_EQ(ReadWhole(archive, item.path.c_str()), item.data) << item.path;
  }
  EXPECT_EQ(ReadWhole(archive, "IMAGES\\TITLE.PNG"), file_test::Pattern(5000, 1));
  EXPECT_EQ(ReadWhole(archive, "/images/deep/er/tile.bmp"), file_test::Pattern(300, 2));
  EXPECT_EQ(ReadWhole(archive, "images/title.jpg"), "<missing>");
  EXPECT_EQ(ReadWhole(archive, "nothing"), "<missing>");  // a directory is no file
}

// Ten images in all: versions 0 to 4, each stored and packed.
TEST(KraReader, EveryVersionAndModeReadsBackFromAnImage) {
  const int blocks = GetTrackedMemoryBlockCount();
  for (int version = 0; version <= 4; ++version) {
    for (int packed : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " packed " << packed);
      KraWriteOptions options;
      options.version = version;
      options.packed = packed;
      std::vector<uint8_t> image = MakeImage(SampleItems(), options);
      const std::vector<uint8_t> original = image;
      KraArchive archive;
      ClearKraArchive(&archive);
      ASSERT_EQ(OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr), 0);
      // Only version 4 opens with charset 1.
      EXPECT_EQ(archive.charset, version == 4 ? 1 : 0);
      ExpectSampleContents(&archive);
      EXPECT_EQ(CloseKraArchive(&archive), 0);
      // Comparing after close shows the archive left the caller's buffer exactly as it was handed
      // over.
      EXPECT_EQ(image, original);  // handed back scrambled, byte for byte
    }
  }
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

class KraFileArchive : public file_test::ScratchFolder {};

TEST_F(KraFileArchive, StreamedAndWholeOpensReadBackExactly) {
  for (int packed : {0, 1}) {
    KraWriteOptions options;
    options.packed = packed;
    std::vector<uint8_t> image = MakeImage(SampleItems(), options);
    std::string path = Write("data.KRA", std::string(image.begin(), image.end()));
    KraArchive archive;
    ClearKraArchive(&archive);
    ASSERT_EQ(OpenKraArchiveStreamed(&archive, path.c_str(), nullptr), 0);
    // A streamed open keeps no image; reads go to the file.
    EXPECT_EQ(GetKraArchiveImage(&archive), nullptr);
    ExpectSampleContents(&archive);
    // Two streams of one archive share its file; reads interleave.
    KraFileStream a, b;
    ASSERT_EQ(OpenKraFile(&a, &archive, "readme.txt", 0), 0);
    ASSERT_EQ(OpenKraFile(&b, &archive, "images/deep/er/tile.bmp", 0), 0);
    char x[5], y[5];
    EXPECT_EQ(ReadKraFile(&a, x, 5), 5);
    EXPECT_EQ(ReadKraFile(&b, y, 5), 5);
    EXPECT_EQ(ReadKraFile(&a, x, 5), 5);
    EXPECT_EQ(std::string(x, 5), " arch");
    EXPECT_EQ(std::string(y, 5), file_test::Pattern(300, 2).substr(0, 5));
    CloseKraFile(&a);
    CloseKraFile(&b);
    // A second open on an archive that is open returns -1, and the archive is still closed
    // normally afterwards.
    EXPECT_EQ(OpenKraArchiveStreamed(&archive, path.c_str(), nullptr), -1);  // already open
    CloseKraArchive(&archive);

    // Whole loads run with async 0 and 1; CompleteKraArchiveLoad is polled until it returns
    // nonzero, and then an image exists, unlike the streamed case.
    for (int async : {0, 1}) {
      ASSERT_EQ(OpenKraArchiveWhole(&archive, path.c_str(), nullptr, async), 0);
      while (CompleteKraArchiveLoad(&archive) == 0) {
      }
      EXPECT_NE(GetKraArchiveImage(&archive), nullptr);
      ExpectSampleContents(&archive);
      CloseKraArchive(&archive);
    }
  }
}

// Both a default image and a stored one (packed 0) are read through an async stream.
TEST_F(KraFileArchive, AsyncStreamsFinishTheirReads) {
  std::vector<uint8_t> image = MakeImage(SampleItems());
  std::string path = Write("a.kra", std::string(image.begin(), image.end()));
  KraWriteOptions stored;
  stored.packed = 0;
  std::vector<uint8_t> stored_image = MakeImage(SampleItems(), stored);
  std::string stored_path = Write("s.kra", std::string(stored_image.begin(), stored_image.end()));
  for (const std::string& p : {path, stored_path}) {
    KraArchive archive;
    ClearKraArchive(&archive);
    ASSERT_EQ(OpenKraArchiveStreamed(&archive, p.c_str(), nullptr), 0);
    KraFileStream s;
    ASSERT_EQ(OpenKraFile(&s, &archive, "images/title.png", 1), 0);
    std::string got(5000, '\0');
    // With async 1 the read reports all 5000 bytes at once, but the buffer is compared only after
    // CompleteKraFileRead stops returning 0.
    EXPECT_EQ(ReadKraFile(&s, got.data(), 5000), 5000);
    while (CompleteKraFileRead(&s) == 0) {
    }
    EXPECT_EQ(got, file_test::Pattern(5000, 1));
    CloseKraFile(&s);
    CloseKraArchive(&archive);
  }
}

TEST(KraReader, KeysDecideWhichArchivesOpen) {
  KraWriteOptions second;
  second.second_key = 1;
  std::vector<uint8_t> image = MakeImage(SampleItems(), second);
  KraArchive archive;
  ClearKraArchive(&archive);
  // No key string is given, yet the archive opens and its key is KRA_SECOND_KEY.
  ASSERT_EQ(OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr), 0);
  EXPECT_EQ(std::memcmp(archive.key.bytes, KRA_SECOND_KEY, KRA_KEY_SIZE), 0);
  ExpectSampleContents(&archive);
  CloseKraArchive(&archive);

  KraWriteOptions keyed;
  keyed.key_string = "tumble";
  image = MakeImage(SampleItems(), keyed);
  const std::vector<uint8_t> original = image;
  // An archive written with a key string is refused without it and opens when the same string is
  // passed.
  EXPECT_EQ(OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr), -1);
  EXPECT_EQ(image, original);  // a refused image is left untouched
  ASSERT_EQ(OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), "tumble"), 0);
  ExpectSampleContents(&archive);
  CloseKraArchive(&archive);
}

TEST(KraReader, KeyMakingRepeatsShortStringsAndCutsLongOnes) {
  KraKey a, b, none, empty;
  MakeKraKey("ab", &a);
  // Equal keys show a short string is repeated to fill the key and a long one cut off.
  MakeKraKey("abababababababXYZ", &b);  // the first 12 bytes are those of "ab" repeated
  EXPECT_EQ(std::memcmp(a.bytes, b.bytes, KRA_KEY_SIZE), 0);
  MakeKraKey(nullptr, &none);
  MakeKraKey("", &empty);
  // A null string and an empty one make the same key.
  EXPECT_EQ(std::memcmp(none.bytes, empty.bytes, KRA_KEY_SIZE), 0);
  // Scrambling twice gives the bytes back, from any starting position.
  std::string text = file_test::Pattern(100, 9);
  std::string copy = text;
  // Scrambling 90 bytes from position 5 is undone in two pieces, 40 bytes from 5 and 50 from 45,
  // since 5 + 40 = 45 and 45 + 50 = 95; the position argument lines up the key so pieces compose.
  ScrambleKraBytes(90, copy.data() + 5, 5, &a);
  EXPECT_NE(copy, text);
  ScrambleKraBytes(40, copy.data() + 5, 5, &a);
  ScrambleKraBytes(50, copy.data() + 45, 45, &a);
  EXPECT_EQ(copy, text);
}

TEST(KraReader, VersionAboveFourIsRefused) {
  std::vector<uint8_t> image = MakeImage(SampleItems());
  // Byte 2 of the plain header holds the version; setting it to 5 makes the open fail and leave
  // the image as it was.
  file_test::EditPlainImage(&image, [](std::vector<uint8_t>* plain) { (*plain)[2] = 5; });
  const std::vector<uint8_t> original = image;
  KraArchive archive;
  ClearKraArchive(&archive);
  EXPECT_EQ(OpenKraArchiveFromImage(&archive, image.data(), static_cast<int>(image.size()), nullptr), -1);
  EXPECT_EQ(image, original);
}

TEST(KraUnpack, CodeStreamRules) {
  // Escape 0xF0; 'A', then a reference of distance 1 and length 10 (k = 6 << 3), then the escape twice.
  const uint8_t block[] = {12, 0, 0, 0, 15, 0, 0, 0, 0xF0, 'A', 0xF0, 6 << 3, 0, 0xF0, 0xF0};
  uint8_t out[12];
  // A null output with size 0 returns the size the block would make, so callers can ask first.
  EXPECT_EQ(UnpackKraBlock(block, sizeof block, nullptr, 0), 12);
  ASSERT_EQ(UnpackKraBlock(block, sizeof block, out, sizeof out), 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 11), std::string(11, 'A'));
  EXPECT_EQ(out[11], 0xF0);
  // 16 bytes asked but 12 made: refused, as are a short output and a block cut short.
  uint8_t big[16];
  // Asking for 16 when the header says 12 is refused rather than partly filled.
  EXPECT_EQ(UnpackKraBlock(block, sizeof block, big, 16), -1);
  // Dropping the last byte no longer matches the stored block size and is refused.
  EXPECT_EQ(UnpackKraBlock(block, sizeof block - 1, out, sizeof out), -1);
  // A reference reaching before the output's start.
  const uint8_t before[] = {5, 0, 0, 0, 12, 0, 0, 0, 0xF0, 'A', 0xF0, 0, 5};
  uint8_t five[5];
  EXPECT_EQ(UnpackKraBlock(before, sizeof before, five, 5), -1);
  // Codes above the escape are shifted down by one: with escape 0x00, code 0x31 is k = 0x30.
  const uint8_t shifted[] = {11, 0, 0, 0, 13, 0, 0, 0, 0x00, 'A', 0x00, 0x31, 0};
  uint8_t eleven[11];
  ASSERT_EQ(UnpackKraBlock(shifted, sizeof shifted, eleven, 11), 11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(eleven), 11), std::string(11, 'A'));
}

TEST(KraUnpack, PackerRoundTripsLongAndFarReferences) {
  // The input is 70000 + 9000 + 20000 + 300 = 99300 bytes.
  std::string data = file_test::Pattern(70000, 3);
  data += data.substr(100, 9000);   // a long reference (length field with its extra byte)
  // This copy starts at 79000 and repeats from offset 3, a distance of 78997, beyond 16 bits.
  data += data.substr(3, 20000);    // a 24-bit distance
  data += std::string(300, '\0');
  std::vector<uint8_t> block = PackKraBlock(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // The packed block must be smaller and unpack to exactly the input size.
  EXPECT_LT(block.size(), data.size());
  std::string out(data.size(), '\0');
  ASSERT_EQ(UnpackKraBlock(block.data(), static_cast<int64_t>(block.size()), reinterpret_cast<uint8_t*>(out.data()),
                           static_cast<int64_t>(out.size())),
            static_cast<int64_t>(data.size()));
  EXPECT_EQ(out, data);
}

class KraTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // "pic/x" is both a file and a folder, "abc" and "abcd" differ across a word boundary,
    // "data/x" is a file, and names mix case and dots for the lookup and wildcard tests.
    image_ = MakeImage({File("Title.png", "t"), File("A.B.PNG", "ab"), File("pic/x", "file x"), Folder("pic/x"),
                        File("pic/inner/y.png", "y"), File("abc", "3"), File("abcd", "4"),
                        File("data/x", "x is a file")});
    ClearKraArchive(&archive_);
    ASSERT_EQ(OpenKraArchiveFromImage(&archive_, image_.data(), static_cast<int>(image_.size()), nullptr), 0);
  }
  void TearDown() override { CloseKraArchive(&archive_); }

  // A set is used so the tests do not depend on listing order.
  std::set<std::string> Search(const char* pattern) {
    std::set<std::string> names;
    FileEntryInfo info;
    KraFindState* state = StartKraFind(&archive_, pattern, &info);
    if (state == nullptr) return names;
    do {
      names.insert(info.name);
    } while (AdvanceKraFind(state, &info) == 0 && (++state->next_index, true));
    FreeKraFind(state);
    return names;
  }

  std::vector<uint8_t> image_;
  KraArchive archive_;
};

TEST_F(KraTree, NameKeysCountWords) {
  KraNameKey key;
  int length = 0;
  // Only the part before the separator counts: length 3, one word, and parity 65 + 66 + 67 = 198
  // from the upper-cased letters.
  MakeKraNameKey(&key, &archive_, "abc\\rest", &length);
  EXPECT_EQ(key.word_count, 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(key.parity, 'A' + 'B' + 'C');
  // Four bytes take two words; the name is stored upper-cased and zero-padded to 8 bytes.
  MakeKraNameKey(&key, &archive_, "abcd", &length);
  EXPECT_EQ(key.word_count, 2);
  EXPECT_EQ(std::memcmp(key.name, "ABCD\0\0\0\0", 8), 0);
  // The two bytes of this character are kept together, so its 0x5C trail byte is not read as a
  // separator.
  MakeKraNameKey(&key, &archive_, "ソ", &length);  // 83 5C stays one character
  EXPECT_EQ(length, 2);
  EXPECT_EQ(key.word_count, 1);
  std::string huge(2000, 'q');
  // A 2000-byte name yields a key of zero words and no entry.
  MakeKraNameKey(&key, &archive_, huge.c_str(), &length);
  EXPECT_EQ(key.word_count, 0);
  EXPECT_EQ(FindKraFileEntry(huge.c_str(), &archive_), nullptr);
}

TEST_F(KraTree, LookupFoldsCaseAndKeepsFilesAndFoldersApart) {
  EXPECT_NE(FindKraFileEntry("title.PNG", &archive_), nullptr);
  // Both spellings find the same entry.
  EXPECT_EQ(FindKraFileEntry("title.PNG", &archive_), FindKraFileEntry("TITLE.png", &archive_));
  KraNameKey key;
  EXPECT_NE(FindKraFileEntry("pic/x", &archive_), nullptr);  // the file, not the folder
  // The key passed back describes "x", one word long.
  ASSERT_EQ(ChangeKraDirectory(&archive_, "pic/x", 1, &key), 0);  // the folder, not the file
  EXPECT_EQ(key.word_count, 1);
  ASSERT_EQ(ChangeKraDirectory(&archive_, "..", 1, nullptr), 0);
  EXPECT_NE(FindKraFileEntry("inner\\y.png", &archive_), nullptr);
  EXPECT_NE(FindKraFileEntry("\\abc", &archive_), nullptr);  // a leading separator starts at the root
  // After ".." the current folder is pic, so "abc" is not found there.
  EXPECT_EQ(FindKraFileEntry("abc", &archive_), nullptr);
  ChangeKraDirectory(&archive_, "/", 1, nullptr);
  EXPECT_EQ(FindKraFileEntry("data\\x\\y.png", &archive_), nullptr);  // x is a file
  // ".." at the root fails and the current folder stays the root table.
  EXPECT_EQ(ChangeKraDirectory(&archive_, "..", 1, nullptr), -1);
  EXPECT_EQ(archive_.current_dir, archive_.dir_table);
  // A failed walk with restore 0 stays in the last folder entered.
  EXPECT_EQ(ChangeKraDirectory(&archive_, "pic/nope", 0, nullptr), -1);
  EXPECT_NE(FindKraFileEntry("inner/y.png", &archive_), nullptr);
  // With restore 1 the failed walk returns to pic, where it started, so the relative lookup still
  // works.
  EXPECT_EQ(ChangeKraDirectory(&archive_, "/pic/nope", 1, nullptr), -1);
  EXPECT_NE(FindKraFileEntry("inner/y.png", &archive_), nullptr);
  int64_t offset = 0;
  int size = 0;
  ChangeKraDirectory(&archive_, "/", 1, nullptr);
  ASSERT_EQ(LocateKraFile(&archive_, "data/x", &offset, &size), 0);
  // "x is a file" is 11 bytes.
  EXPECT_EQ(size, 11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(archive_.image) + offset + 9, 11), "x is a file");  // packed: 9-byte head
}

TEST_F(KraTree, WildcardsDoNotBacktrack) {
  struct Case {
    const char *name, *pattern;
    int expected;
  } cases[] = {{"A.B.PNG", "*.PNG", -1}, {"TITLE.PNG", "*.PNG", 0}, {"ANY", "*", 0}, {"AB", "A?", 0},
               {"AB", "A?C", -1},        {"..", "*.*", 0},          {".", "*.*", -1}, {"NODOT", "*.*", -1},
               {"ソ", "ソ", 0},           {"ソ", "?", -1}};
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.name, c.pattern, &archive_), c.expected) << c.name << " " << c.pattern;
}

TEST_F(KraTree, SearchesListDotsThenEntries) {
  // At the root "." is listed but not ".."; names come back as stored, e.g. "Title.png".
  EXPECT_EQ(Search("*"), (std::set<std::string>{".", "Title.png", "A.B.PNG", "pic", "abc", "abcd", "data"}));
  // "x" shows once, as the set merges the file and the folder of that name.
  EXPECT_EQ(Search("pic/*"), (std::set<std::string>{".", "..", "x", "inner"}));
  // Under "*.*" only ".." has a dot in the right place: "." and the dotless names fail.
  EXPECT_EQ(Search("pic\\*.*"), (std::set<std::string>{".."}));
  EXPECT_EQ(Search("*.png"), (std::set<std::string>{"Title.png"}));
  EXPECT_TRUE(Search("nowhere/*").empty());
  EXPECT_TRUE(Search("*.wav").empty());
  // Searches into subfolders leave the current folder at the root.
  EXPECT_EQ(archive_.current_dir, archive_.dir_table);
}

TEST_F(KraTree, StreamsSeekWithinTheirFile) {
  KraFileStream s;
  ASSERT_EQ(OpenKraFile(&s, &archive_, "data/x", 0), 0);
  struct Case {
    int offset, origin, expected;
  } cases[] = {{50, 0, 11}, {-5, 0, 0}, {3, 7, 3}, {2, 1, 5}, {-1, 2, 10}, {-50, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SeekKraFile(&s, c.offset, c.origin), 0);
    EXPECT_EQ(TellKraFile(&s), c.expected);
  }
  char out[20];
  SeekKraFile(&s, 0, 2);
  EXPECT_EQ(ReadKraFile(&s, out, 1), 0);
  // At the end a read gives 0 and CheckKraFileEnd returns -1; after seeking to 4 it returns 0 and
  // the read gets the last 7 bytes.
  EXPECT_EQ(CheckKraFileEnd(&s), -1);
  SeekKraFile(&s, 4, 0);
  EXPECT_EQ(CheckKraFileEnd(&s), 0);
  EXPECT_EQ(ReadKraFile(&s, out, 20), 7);
  EXPECT_EQ(std::string(out, 7), " a file");
  CloseKraFile(&s);
}

}  // namespace
