// acm.h -- converters from compressed wave formats to PCM: MP3, MS ADPCM, IMA ADPCM, A-law, mu-law.
#pragma once

#include <cstdint>

#include "platform/audio/wave_format.h"

namespace tervalo::platform {

// Results: 0 success.
inline constexpr int MMSYSERR_NOERROR = 0;
inline constexpr int MMSYSERR_INVALHANDLE = 5;
inline constexpr int MMSYSERR_NOMEM = 7;
inline constexpr int MMSYSERR_INVALFLAG = 10;
inline constexpr int MMSYSERR_INVALPARAM = 11;
inline constexpr int ACMERR_NOTPOSSIBLE = 512;
inline constexpr int ACMERR_UNPREPARED = 514;

inline constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x00000004;
inline constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr uint32_t ACM_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct AcmStream;
using HACMSTREAM = AcmStream*;

// cbStruct is sizeof(ACMSTREAMHEADER): the pointers make it larger than on 32-bit systems.
struct ACMSTREAMHEADER {
  uint32_t cbStruct;
  uint32_t fdwStatus;
  uintptr_t dwUser;
  uint8_t* pbSrc;
  uint32_t cbSrcLength;
  uint32_t cbSrcLengthUsed;
  uintptr_t dwSrcUser;
  uint8_t* pbDst;
  uint32_t cbDstLength;
  uint32_t cbDstLengthUsed;
  uintptr_t dwDstUser;
  uint32_t dwReservedDriver[10];
};

// The largest format record any converter here takes (MS ADPCM with its seven coefficient pairs).
int acmMetrics(void* object, uint32_t metric, void* value);

// Fills `destination` (of `size` bytes, at least 18) with the PCM format that `source` converts to.
int acmFormatSuggest(void* driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination, uint32_t size,
                     uint32_t flags);

// Opens a converter from `source` (its cbSize extra bytes included) to the PCM `destination`.
int acmStreamOpen(HACMSTREAM* stream, void* driver, const WAVEFORMATEX* source, const WAVEFORMATEX* destination,
                  void* filter, uintptr_t callback, uintptr_t instance, uint32_t flags);
int acmStreamClose(HACMSTREAM stream, uint32_t flags);

// PCM bytes that `input` source bytes give in whole blocks.
int acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags);

int acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
int acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);

// Converts whole source blocks while their PCM fits the destination; the bytes used on each side are
// reported exactly, and nothing is written past cbDstLength.
int acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);

}  // namespace tervalo::platform
