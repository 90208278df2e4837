// fuzz_targets.cpp -- the table of fuzz targets: one line a reader of outside data.
#include "tests/fuzz/fuzz_target.h"

namespace tervalo::fuzz {

// The image targets all take the loading road (every decoder in order); their seeds and dictionaries
// decide which decoder the campaign digs into.
const FuzzTarget kFuzzTargets[] = {
    {"bmp", RunImageRoad, BmpSeeds},
    {"tga", RunImageRoad, TgaSeeds},
    {"bgra", RunImageRoad, BgraSeeds},
    {"dds", RunImageRoad, DdsSeeds},
    {"png", RunImageRoad, PngSeeds},
    {"jpeg", RunImageRoad, JpegSeeds},
    {"kra", RunKraArchive, KraSeeds},
    {"scan", RunScanFormatted, ScanSeeds},
    {"wave", RunSoundDecoder, WaveSeeds},
    {"mp3", RunSoundDecoder, Mp3Seeds},
    {"ogg", RunSoundDecoder, OggSeeds},
    {"map", RunRoundMap, MapSeeds},
    {nullptr, nullptr, nullptr},
};

}  // namespace tervalo::fuzz
