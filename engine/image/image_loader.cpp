// image_loader.cpp -- the loading road: opens a file or memory block as a stream, offers it to each decoder,
// mirrors on request, and loads the "_a" alpha image that goes with a picture.
#include "engine/image/image_loader.h"

#include <cstring>

#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/image/convert_pixels.h"

namespace tervalo {

const ImageLoaderCallback ImageLoaderTable[] = {
    DecodeBmpImage, DecodeJpegImage, DecodePngImage, DecodeBgraImage, DecodeTgaImage, DecodeDdsImage, nullptr,
};

namespace {

constexpr int ALPHA_FILE_NAME_SIZE = 260;
// The DIB description: header, 256 colours and room to spare, as the callers expect it.
constexpr int DIB_INFO_SIZE = 1068;
static_assert(sizeof(BITMAPINFO) <= DIB_INFO_SIZE);

// The file's first bytes, read once for the signature probe below.
struct FileHead {
  uint8_t bytes[8];
  int count;
};

// The library-backed decoders report every refusal to the log, so a file is handed to them only when it
// starts with their signature; the others' own tests are silent.
bool CarriesSignature(ImageLoaderCallback loader, const FileHead& head) {
  static const uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (loader == DecodeJpegImage) return head.count >= 3 && std::memcmp(head.bytes, kJpeg, 3) == 0;
  if (loader == DecodePngImage) return head.count >= 8 && std::memcmp(head.bytes, kPng, 8) == 0;
  return true;
}

// The first decoder of the list that accepts, each trying from offset 0 with a zeroed record.
bool TryLoaders(StreamReader* reader, GraphImage* image, const ImageLoaderCallback* loaders, int count,
                const FileHead& head) {
  for (int i = 0; i < count && loaders[i] != nullptr; ++i) {
    if (!CarriesSignature(loaders[i], head)) continue;
    reader->ops.SeekProc(reader->stream, 0, 0);
    std::memset(image, 0, sizeof *image);
    if (loaders[i](reader, image) == 0) return true;
  }
  return false;
}

// Rewrites the pixels once, every row right to left.
int MirrorLoadedImage(GraphImage* image) {
  if (DecompressGraphImageBlocks(image) != 0) return -1;
  int64_t size = int64_t{image->pitch} * image->height;
  auto* mirrored = static_cast<uint8_t*>(AllocTrackedMemory(size, "", 0));
  if (mirrored == nullptr) return -1;
  RECT all = {0, 0, image->width, image->height};
  if (ConvertPixelRect(mirrored, image->pitch, &image->layout, image->pixels, image->pitch, &image->layout, nullptr,
                       0, nullptr, 0, 0, &all, 1, 0, 0, 0, 0, 0, 0, 0) < 0) {
    FreeTrackedMemory(mirrored);
    return -1;
  }
  FreeTrackedMemory(image->pixels);
  image->pixels = mirrored;
  return 0;
}

}  // namespace

int RunImageLoaders(StreamReader* reader, GraphImage* image) {
  std::memset(image, 0, sizeof *image);
  FileHead head{};
  reader->ops.SeekProc(reader->stream, 0, 0);
  head.count = reader->ops.ReadProc(head.bytes, 1, sizeof head.bytes, reader->stream);
  if (TryLoaders(reader, image, g_ImageState.user_loaders, g_ImageState.user_loader_count, head)) return 0;
  if (TryLoaders(reader, image, ImageLoaderTable, 1 << 30, head)) return 0;
  return -1;
}

int LoadGraphImageFromSource(const char* path, const void* data, int size, int memory_flag, int dib_flag,
                             int mirror_flag, GraphImage* image, BITMAPINFO** info, uint8_t** bits) {
  StreamReader reader{};
  FileHandle file = 0;
  if (memory_flag == 0) {
    file = OpenFileHandle(path, 0, 1, 0);
    if (file == 0) return -1;
    reader.ops = *GetFileStreamOps();
    reader.stream = FileHandleToStream(file);
  } else {
    MemoryStream* stream = OpenMemoryStream(data, size);
    if (stream == nullptr) return -1;
    reader.ops = *GetMemoryStreamOps();
    reader.stream = stream;
  }
  auto close_source = [&]() {
    if (file != 0) CloseFileHandle(file);
    file = 0;
  };
  GraphImage loaded;
  int result = RunImageLoaders(&reader, &loaded);
  if (memory_flag != 0) reader.ops.CloseProc(reader.stream);  // closed once, right away
  if (result != 0) {
    close_source();
    return -1;
  }
  if (mirror_flag == 1 && MirrorLoadedImage(&loaded) != 0) {
    FreeGraphImage(&loaded);
    close_source();
    return -1;
  }
  if (dib_flag == 1) {
    // Blocks that could not be expanded must not be read as 8-bit pixels.
    *info = DecompressGraphImageBlocks(&loaded) == 0 ? static_cast<BITMAPINFO*>(AllocTrackedMemory(DIB_INFO_SIZE, "", 0))
                                                     : nullptr;
    int dib = *info ? MakeDibFromGraphImage(&loaded, *info, bits, 0, 0) : -1;
    if (dib < 0) {
      FreeTrackedMemory(*info);
      *info = nullptr;
      FreeGraphImage(&loaded);
      close_source();
      return -1;
    }
    if (dib == 1) FreeGraphImage(&loaded);  // with 0 the bits are the pixels and now the caller's
  } else {
    *image = loaded;
  }
  close_source();
  return 0;
}

int LoadGraphImageWithAlpha(const char* path, const void* data, int size, int memory_flag, const void* alpha_data,
                            int alpha_size, int alpha_source, GraphImage* image, GraphImage* alpha_image,
                            int mirror_flag) {
  if (LoadGraphImageFromSource(path, data, size, memory_flag, 0, mirror_flag, image, nullptr, nullptr) != 0) {
    return -1;
  }
  if (alpha_source == ALPHA_IMAGE_FROM_MEMORY) {
    return LoadGraphImageFromSource(nullptr, alpha_data, alpha_size, 1, 0, mirror_flag, alpha_image, nullptr,
                                    nullptr) == 0 ? 0 : 1;
  }
  if (alpha_source == ALPHA_IMAGE_FROM_FILE_NAME) {
    char name[ALPHA_FILE_NAME_SIZE];
    if (MakeAlphaFileName(name, path) != 0) return 1;
    return LoadGraphImageFromSource(name, nullptr, 0, 0, 0, mirror_flag, alpha_image, nullptr, nullptr) == 0 ? 0 : 1;
  }
  return 1;
}

int LoadGraphImageFromMemory(const char* path, const void* data, int size, int memory_flag, GraphImage* image,
                             int mirror_flag) {
  return LoadGraphImageFromSource(path, data, size, memory_flag, 0, mirror_flag, image, nullptr, nullptr);
}

int MakeAlphaFileName(char* destination, const char* path) {
  // The '.' searched for is the first one of the file name: folders may contain dots.
  size_t name_start = 0;
  for (size_t i = 0; path[i] != '\0';) {
    if (IsLeadByte(path + i, g_CharSetIndex) && path[i + 1] != '\0') {
      i += 2;
      continue;
    }
    if (path[i] == '/' || path[i] == '\\') name_start = i + 1;
    ++i;
  }
  size_t dot = name_start;
  while (path[dot] != '\0' && path[dot] != '.') {
    dot += IsLeadByte(path + dot, g_CharSetIndex) && path[dot + 1] != '\0' ? 2 : 1;
  }
  size_t length = dot + std::strlen(path + dot);
  if (length + 3 > ALPHA_FILE_NAME_SIZE) {
    destination[0] = '\0';
    return -1;
  }
  std::memcpy(destination, path, dot);
  std::memcpy(destination + dot, "_a", 2);
  std::memcpy(destination + dot + 2, path + dot, length - dot + 1);
  return 0;
}

}  // namespace tervalo
