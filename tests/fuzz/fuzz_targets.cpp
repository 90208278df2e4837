// fuzz_targets.cpp -- the table of fuzz targets: one line a reader of outside data.
#include "tests/fuzz/fuzz_target.h"

namespace tervalo::fuzz {

// The image targets all take the loading road (every decoder in order); their seeds and dictionaries
// decide which decoder the campaign digs into.
const FuzzTarget kFuzzTargets[] = {
    {"bmp", RunImageRoad, BmpSeeds, nullptr},
    {"tga", RunImageRoad, TgaSeeds, nullptr},
    {"bgra", RunImageRoad, BgraSeeds, nullptr},
    {"dds", RunImageRoad, DdsSeeds, nullptr},
    {"png", RunImageRoad, PngSeeds, nullptr},
    {"jpeg", RunImageRoad, JpegSeeds, nullptr},
    {"kra", RunKraArchive, KraSeeds, nullptr},
    {"scan", RunScanFormatted, ScanSeeds, nullptr},
    {"wave", RunSoundDecoder, WaveSeeds, nullptr},
    {"mp3", RunSoundDecoder, Mp3Seeds, nullptr},
    {"ogg", RunSoundDecoder, OggSeeds, nullptr},
    {"map", RunRoundMap, MapSeeds, nullptr},
    {"font", RunFontText, FontSeeds, StartFontText},
    {"network", RunNetworkFraming, NetworkSeeds, StartNetworkFraming},
    {"movie", RunTheoraMovie, MovieSeeds, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace tervalo::fuzz
