// fuzz_target.h -- a fuzz target: the reader an input is fed to, and the seed inputs it starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tervalo::fuzz {

using Bytes = std::vector<uint8_t>;

struct FuzzTarget {
  const char* name;
  void (*run)(const uint8_t* data, size_t size);
  std::vector<Bytes> (*seeds)();
  void (*setup)();  // once before the first input, outside the allocator check; may be null
};

// The table, ended by a null name.
extern const FuzzTarget kFuzzTargets[];

// Readers that open paths get their input through a file of this process in /dev/shm (or /tmp).
std::string ScratchPath(const char* suffix);
bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
// The game's asset files of one folder of data/ with one of the extensions, no larger than max_bytes.
std::vector<Bytes> AssetFiles(const char* folder, const char* extension, size_t max_bytes);

// Targets, by reader.
void RunImageRoad(const uint8_t* data, size_t size);
void RunKraArchive(const uint8_t* data, size_t size);
void RunScanFormatted(const uint8_t* data, size_t size);
void RunSoundDecoder(const uint8_t* data, size_t size);
void RunRoundMap(const uint8_t* data, size_t size);
void StartFontText();
void RunFontText(const uint8_t* data, size_t size);
void StartNetworkFraming();
void RunNetworkFraming(const uint8_t* data, size_t size);
void RunTheoraMovie(const uint8_t* data, size_t size);

std::vector<Bytes> BmpSeeds();
std::vector<Bytes> TgaSeeds();
std::vector<Bytes> BgraSeeds();
std::vector<Bytes> DdsSeeds();
std::vector<Bytes> PngSeeds();
std::vector<Bytes> JpegSeeds();
std::vector<Bytes> KraSeeds();
std::vector<Bytes> ScanSeeds();
std::vector<Bytes> WaveSeeds();
std::vector<Bytes> Mp3Seeds();
std::vector<Bytes> OggSeeds();
std::vector<Bytes> MapSeeds();
std::vector<Bytes> FontSeeds();
std::vector<Bytes> NetworkSeeds();
std::vector<Bytes> MovieSeeds();

}  // namespace tervalo::fuzz
