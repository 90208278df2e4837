// main.cpp -- the kra command: packs a folder into a KRA archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/file/kra_writer.h"
#include "platform/kernel/text_encoding.h"

namespace {

// Parses the options into a KraWriteOptions and takes the first two non-option arguments as the
// folder and the archive. Both paths are converted from UTF-8 to engine text and handed to
// WriteKraArchive. A usage error exits with 2, a write failure with 1 and success with 0.
int Usage() {
  std::fprintf(stderr,
               "usage: kra [--version N] [--stored | --packed] [--key STRING | --second-key] FOLDER ARCHIVE\n"
               "  packs everything below FOLDER into ARCHIVE (version 0-4, default 4, packed;\n"
               "  versions 0 and 1 always store; without a key the default key is used)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tervalo::KraWriteOptions options;
  const char* folder = nullptr;
  const char* archive = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A --version or --key with no value after it falls through to the unknown-option branch. The
    // version number must use every character of its argument.
    if (arg == "--version" && i + 1 < argc) {
      char* end = nullptr;
      options.version = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0') return Usage();
    } else if (arg == "--stored") {
      options.packed = 0;
    } else if (arg == "--packed") {
      options.packed = 1;
    } else if (arg == "--key" && i + 1 < argc) {
      options.key_string = argv[++i];
    } else if (arg == "--second-key") {
      options.second_key = 1;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else if (folder == nullptr) {
      folder = argv[i];
    } else if (archive == nullptr) {
      archive = argv[i];
    } else {
      return Usage();
    }
  }
  if (folder == nullptr || archive == nullptr) return Usage();
  // The command line is UTF-8; the file layer takes engine text.
  const std::string engine_folder = tervalo::platform::Utf8ToEngineText(folder);
  const std::string engine_archive = tervalo::platform::Utf8ToEngineText(archive);
  std::string error;
  if (!tervalo::WriteKraArchive(engine_folder.c_str(), engine_archive.c_str(), options, &error)) {
    std::fprintf(stderr, "kra: %s\n", error.c_str());
    return 1;
  }
  // The report says stored for versions 0 and 1 even when packing was asked for, as the usage text
  // states.
  std::printf("kra: wrote %s from %s (version %d, %s)\n", archive, folder, options.version,
              options.packed != 0 && options.version >= 2 ? "packed" : "stored");
  return 0;
}
