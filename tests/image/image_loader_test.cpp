// image_loader_test.cpp -- the loading road: files and memory blocks, decoder order, mirroring, DIB output and
// the "_a" alpha images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log_state.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/image_loader.h"
#include "tests/file/file_fixtures.h"
#include "tests/image/image_fixtures.h"

namespace tervalo {
namespace {

using test::Bytes;
using test::PixelAt;

// Fixture for the loader tests. It records the tracked-memory block count after the scratch folder
// is set up and expects the same count at teardown, so any test that forgets to free an image or
// alpha image fails.
class ImageLoader : public file_test::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    blocks_ = GetTrackedMemoryBlockCount();
  }
  void TearDown() override {
    // The count is checked before the base teardown, so only the test body's own allocations are
    // compared.
    EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks_);
    ScratchFolder::TearDown();
  }
  std::string Write(const std::string& relative, const Bytes& bytes) {
    // The Bytes are turned into a std::string for the base Write. The string it returns is what
    // the tests pass on as the file path.
    return ScratchFolder::Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::string ReadFile(const std::string& relative) const {
    // The file is opened in binary mode so the log's bytes come back unchanged. A file that cannot
    // be opened reads as an empty string.
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int blocks_ = 0;
};

// Builds an 8-bit RGB PNG whose byte x of row y is base + y * 40 + x, cut to 8 bits. Pixel px of
// row y therefore holds bytes 3 * px to 3 * px + 2. With base 0, pixel (2, 1) is 46, 47, 48, which
// PixelAt reads as 0x2E2F30.
Bytes RgbPng(int width, int height, uint8_t base) {
  test::PngSpec s;
  s.width = width;
  s.height = height;
  for (int y = 0; y < height; ++y) {
    Bytes row;
    for (int x = 0; x < width * 3; ++x) row.push_back(static_cast<uint8_t>(base + y * 40 + x));
    s.rows.push_back(row);
  }
  return test::WritePng(s);
}

TEST_F(ImageLoader, PngFileWithAndWithoutAlphaImage) {
  // The folder name holds a '.', which the alpha name must ignore.
  std::string path = Write("old.dir/pic.png", RgbPng(3, 2, 0));
  GraphImage image{}, alpha{};
  // No pic_a.png exists yet, so the image loads, alpha.pixels stays null and the result is 1
  // rather than 0.
  EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, ALPHA_IMAGE_FROM_FILE_NAME, &image,
                                    &alpha, 0),
            1);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(PixelAt(image, 0, 0), 0x000102u);
  EXPECT_EQ(alpha.pixels, nullptr);
  FreeGraphImage(&image);
  // The "_a" name is made from the file name's first '.', not the folder's.
  Write("old.dir/pic_a.png", RgbPng(3, 2, 100));
  // With pic_a.png present, both images load and the result is 0.
  EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, ALPHA_IMAGE_FROM_FILE_NAME, &image,
                                    &alpha, 0),
            0);
  // The alpha file was written with base 100, so its first pixel is 100, 101, 102.
  EXPECT_EQ(PixelAt(alpha, 0, 0), 0x646566u);
  FreeGraphImage(&image);
  FreeGraphImage(&alpha);
  // Under this mode value pic_a.png is not read even though it exists. The result is 1 again and
  // only the main image needs freeing.
  EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, 7, &image, &alpha, 0), 1);
  FreeGraphImage(&image);
}

TEST_F(ImageLoader, NoImageOrNoFile) {
  std::string path = Write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  GraphImage image{}, alpha{};
  // Text reaches no decoder, so the load fails with -1.
  EXPECT_EQ(LoadGraphImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, ALPHA_IMAGE_FROM_FILE_NAME, &image,
                                    &alpha, 0),
            -1);
  std::string missing = root_ + "/missing.png";
  // A path to no file also gives -1.
  EXPECT_EQ(LoadGraphImageWithAlpha(missing.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0), -1);
}

TEST_F(ImageLoader, MemoryBlocksAndMirroring) {
  Bytes png = RgbPng(3, 2, 0);
  // Kept so the test can show after the load that the loader left the caller's block unchanged.
  Bytes copy = png;
  GraphImage image{};
  ASSERT_EQ(LoadGraphImageFromMemory(nullptr, png.data(), static_cast<int>(png.size()), 1, &image, 0), 0);
  EXPECT_EQ(png, copy);
  EXPECT_EQ(PixelAt(image, 2, 1), 0x2E2F30u);
  FreeGraphImage(&image);
  // The last argument mirrors the image horizontally. Row 1's pixel from column 2 now sits in
  // column 0, and row 0's first pixel moves to column 2.
  ASSERT_EQ(LoadGraphImageFromMemory(nullptr, png.data(), static_cast<int>(png.size()), 1, &image, 1), 0);
  EXPECT_EQ(PixelAt(image, 0, 1), 0x2E2F30u);
  EXPECT_EQ(PixelAt(image, 2, 0), 0x000102u);
  FreeGraphImage(&image);
  // The alpha image from a second memory block; a bad block means no alpha image.
  GraphImage alpha{};
  Bytes junk = {1, 2, 3};
  // Three bytes carry no image, so only the main image loads and the result is 1. Nothing needs
  // freeing for alpha.
  EXPECT_EQ(LoadGraphImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, junk.data(), 3,
                                    ALPHA_IMAGE_FROM_MEMORY, &image, &alpha, 0),
            1);
  FreeGraphImage(&image);
  // Using the same valid PNG as the alpha block loads both images, giving 0.
  EXPECT_EQ(LoadGraphImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, png.data(),
                                    static_cast<int>(png.size()), ALPHA_IMAGE_FROM_MEMORY, &image, &alpha, 0),
            0);
  FreeGraphImage(&image);
  FreeGraphImage(&alpha);
}

// An 8 by 4 DXT1 texture is two 4 by 4 blocks of 8 bytes each: white on the left, black on the
// right.
TEST_F(ImageLoader, MirroredDxtIsExpandedFirst) {
  test::DdsSpec dds;
  dds.fourcc = test::FourCc("DXT1");
  dds.width = 8;
  dds.height = 4;
  dds.data = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // white block, then black block
  std::string path = Write("tile.dds", test::WriteDds(dds));
  GraphImage image{};
  // A path with a null block loads from the file. Asking for mirroring yields plain pixels, and
  // the halves swap, so column 0 is black and column 7 is white, each with alpha 0xFF.
  ASSERT_EQ(LoadGraphImageFromMemory(path.c_str(), nullptr, 0, 0, &image, 1), 0);
  EXPECT_EQ(image.layout.block_compression, 0);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(image, 7, 3), 0xFFFFFFFFu);
  FreeGraphImage(&image);
}

// Each file reaches only the decoders whose signature it carries: the log holds no library's complaint
// about a file of another format, while real damage in a file of its own format is still reported.
TEST_F(ImageLoader, DecodersSeeOnlyFilesWithTheirSignature) {
  // The log goes to the scratch folder so Log.txt can be read back below.
  SetLogFolder(root_.c_str());
  CreateLogFile();
  test::TgaSpec tga;
  tga.data = {1, 2, 3};
  test::DdsSpec dds;
  dds.fourcc = test::FourCc("DXT1");
  dds.data = Bytes(8, 0);
  Bytes good_jpeg = test::WriteJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
  // One valid file per format fixture. Each must decode, and none may leave a message from another
  // format's library in the log.
  const Bytes accepted[] = {RgbPng(3, 2, 0), test::WriteTga(tga), test::WriteDds(dds),
                            test::WriteBgra(0x08080808u, 1, 1, {1, 2, 3, 4}), good_jpeg};
  for (const Bytes& file : accepted) {
    GraphImage image{};
    ASSERT_EQ(LoadGraphImageFromMemory(nullptr, file.data(), static_cast<int>(file.size()), 1, &image, 0), 0);
    FreeGraphImage(&image);
  }
  GraphImage image{};
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  // No decoder claims these bytes.
  EXPECT_EQ(LoadGraphImageFromMemory(nullptr, text.data(), static_cast<int>(text.size()), 1, &image, 0), -1);
  std::string log = ReadFile("Log.txt");
  EXPECT_EQ(log.find("JPEG:"), std::string::npos) << log;
  EXPECT_EQ(log.find("PNG:"), std::string::npos) << log;

  // Damaged past the signature: the library's message reaches the log.
  Bytes bad_png = RgbPng(3, 2, 0);
  // Offset 16 is 8 signature bytes, 4 length bytes and 4 type bytes in.
  bad_png[16] ^= 0x55;  // the header's width, so its check sum fails
  // Only the first four bytes of a real JPEG survive. The signature still matches, so the JPEG
  // library reads the 0x17 filler that follows.
  Bytes bad_jpeg(good_jpeg.begin(), good_jpeg.begin() + 4);
  bad_jpeg.resize(64, 0x17);
  for (const Bytes* file : {&bad_png, &bad_jpeg}) {
    EXPECT_EQ(LoadGraphImageFromMemory(nullptr, file->data(), static_cast<int>(file->size()), 1, &image, 0), -1);
  }
  log = ReadFile("Log.txt");
  EXPECT_NE(log.find("PNG:"), std::string::npos) << log;
  EXPECT_NE(log.find("JPEG:"), std::string::npos) << log;
  // Cleared so later tests do not log into this test's folder.
  SetLogFolder("");
}

// The DIB path hands back a BITMAPINFO and a pixel block, both freed with FreeTrackedMemory.
TEST_F(ImageLoader, DibOutput) {
  test::BmpSpec bmp;
  bmp.width = 4;
  // A negative height is a top-down bitmap, here of one row. Four pixels of 24 bits make a 12-byte
  // row, already a multiple of 4.
  bmp.height = -1;
  bmp.pixel_data = Bytes(12, 0x42);
  Bytes file = test::WriteBmp(bmp);
  BITMAPINFO* info = nullptr;
  uint8_t* bits = nullptr;
  ASSERT_EQ(LoadGraphImageFromSource(nullptr, file.data(), static_cast<int>(file.size()), 1, 1, 0, nullptr, &info,
                                     &bits),
            0);
  EXPECT_EQ(info->bmiHeader.biBitCount, 24);
  // The top-down sign is kept in the output header.
  EXPECT_EQ(info->bmiHeader.biHeight, -1);
  // Byte 11 is the last byte of the single row.
  EXPECT_EQ(bits[11], 0x42);
  FreeTrackedMemory(bits);
  FreeTrackedMemory(info);
}

// As the table shows, "_a" goes before the first '.' of the last path part, or at the end when
// that part has none.
TEST(AlphaFileName, Cases) {
  char out[260];
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"data/images/title.png", "data/images/title_a.png"},
      {"title", "title_a"},
      {"a.b.c", "a_a.b.c"},
      {"old.dir/pic.png", "old.dir/pic_a.png"},
      {"old.dir\\pic", "old.dir\\pic_a"},
      // ソ ends in the byte '\': it is not a folder separator.
      {"ab.ソc.png", "ab_a.ソc.png"},
      {"画像/絵.png", "画像/絵_a.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeAlphaFileName(out, c.path), 0);
    EXPECT_STREQ(out, c.expected) << c.path;
  }
  // A lead byte right before the end does not take the terminator with it.
  const char lone_lead[] = {'x', '.', 'y', static_cast<char>(0x83), 0};
  EXPECT_EQ(MakeAlphaFileName(out, lone_lead), 0);
  EXPECT_STREQ(out, "x_a.y\x83");
  // 258 characters plus "_a" plus the terminator need 261 bytes, one more than out holds, so the
  // call fails. 257 characters need exactly 260.
  std::string long_path(258, 'a');
  EXPECT_EQ(MakeAlphaFileName(out, long_path.c_str()), -1);
  std::string fits(257, 'a');
  EXPECT_EQ(MakeAlphaFileName(out, fits.c_str()), 0);
}

}  // namespace
}  // namespace tervalo
