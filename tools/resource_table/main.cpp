// main.cpp -- resource_table: turns a program's resource list (id and picture per line) into a C++ source
// holding the pictures as ARGB pixels, the table the program's icon lookup reads. Run by the build.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads a list of id and path lines and loads each PNG with libpng's simplified API into ARGB
// words, turning magenta fully clear. It then writes a C++ source holding one pixel array per
// picture, a ResourceEntry table and a ResourceTable with the count. A bad line, an unreadable
// picture or a failed write stops the run with exit code 1; a wrong argument count exits with 2.
struct Picture {
  int id = 0;
  unsigned width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// Magenta is the transparent colour of the game's pictures: it becomes clear here.
bool ReadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    std::fprintf(stderr, "resource_table: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  // The format is set after begin_read so that finish_read converts any PNG layout to this one.
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  picture->width = image.width;
  picture->height = image.height;
  // PNG_IMAGE_SIZE is in bytes, and four bytes per pixel gives one word per pixel. The stride of 0
  // below means tightly packed rows.
  picture->argb.resize(PNG_IMAGE_SIZE(image) / 4);
  if (png_image_finish_read(&image, nullptr, picture->argb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "resource_table: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  for (uint32_t& p : picture->argb) {
    // The alpha byte is ignored, so every magenta pixel becomes 0, fully transparent black.
    if ((p & 0xFFFFFF) == 0xFF00FF) p = 0;
  }
  return true;
}

bool ReadList(const std::string& list, const std::string& root, std::vector<Picture>* pictures) {
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "resource_table: cannot read %s: %s\n", list.c_str(), std::strerror(errno));
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Picture picture;
    std::string path;
    // Each line needs a number from 1 to 65535 followed by a path relative to the source root. The
    // first bad line ends the whole read.
    if (!(fields >> picture.id >> path) || picture.id <= 0 || picture.id > 0xFFFF) {
      std::fprintf(stderr, "resource_table: %s: not an id (1-65535) and a path: %s\n", list.c_str(), line.c_str());
      return false;
    }
    if (!ReadPicture(root + "/" + path, &picture)) return false;
    pictures->push_back(std::move(picture));
  }
  return true;
}

bool WriteTable(const std::string& output, const std::vector<Picture>& pictures) {
  FILE* out = std::fopen(output.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "resource_table: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(out, "// Made by tools/resource_table from the program's resource list at build time.\n");
  std::fprintf(out, "#include \"platform/resource/resources.h\"\n\nnamespace tervalo::platform {\nnamespace {\n\n");
  for (const Picture& p : pictures) {
    std::fprintf(out, "const uint32_t kPixels%d[] = {", p.id);
    for (size_t i = 0; i < p.argb.size(); ++i) {
      std::fprintf(out, "%s0x%08Xu,", i % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(p.argb[i]));
    }
    std::fprintf(out, "\n};\n\n");
  }
  std::fprintf(out, "const ResourceEntry kEntries[] = {\n");
  for (const Picture& p : pictures) std::fprintf(out, "    {%d, {%u, %u, kPixels%d}},\n", p.id, p.width, p.height, p.id);
  // An empty list still writes one zeroed entry because C++ forbids an empty array, while the
  // count written stays 0.
  if (pictures.empty()) std::fprintf(out, "    {0, {0, 0, nullptr}},\n");
  std::fprintf(out, "};\n\n}  // namespace\n\nconst ResourceTable g_ProgramResources = {kEntries, %zu};\n\n",
               pictures.size());
  std::fprintf(out, "}  // namespace tervalo::platform\n");
  // The result of fclose is returned so that a failed flush is reported.
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: resource_table LIST SOURCE-ROOT OUTPUT.cpp\n");
    return 2;
  }
  std::vector<Picture> pictures;
  if (!ReadList(argv[1], argv[2], &pictures) || !WriteTable(argv[3], pictures)) return 1;
  return 0;
}
