// acm_stream.cpp -- the ACM-shaped entry points: format suggestion, stream handles and conversion calls.
#include <cstring>
#include <new>

#include "platform/acm/acm.h"
#include "platform/acm/block_converter.h"

namespace tervalo::platform {

// An open stream owns only its converter, so deleting the stream in acmStreamClose also destroys
// the converter.
struct AcmStream {
  std::unique_ptr<BlockConverter> converter;
};

namespace {

// Picks a converter by format tag, or returns null for an unknown tag or a zero channel count,
// rate or block align. The extra bytes begin right after sizeof(WAVEFORMATEX). IMA ADPCM needs at
// least 2 of them and MS ADPCM at least 4 before its factory is called.
std::unique_ptr<BlockConverter> MakeConverter(const WAVEFORMATEX* source) {
  const uint8_t* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
  if (source->nChannels == 0 || source->nSamplesPerSec == 0 || source->nBlockAlign == 0) return nullptr;
  switch (source->wFormatTag) {
    case WAVE_FORMAT_PCM: return MakePcmCopyConverter(*source);
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: return MakeG711Converter(*source);
    case WAVE_FORMAT_IMA_ADPCM: return source->cbSize >= 2 ? MakeImaAdpcmConverter(*source, extra) : nullptr;
    case WAVE_FORMAT_ADPCM: return source->cbSize >= 4 ? MakeMsAdpcmConverter(*source, extra) : nullptr;
    case WAVE_FORMAT_MPEGLAYER3: return MakeMp3Converter(*source);
    default: return nullptr;
  }
}

// The PCM a source format decodes to: same channels and rate, 16 bits (8-bit PCM stays 8-bit).
bool SuggestPcm(const WAVEFORMATEX* source, WAVEFORMATEX* pcm) {
  switch (source->wFormatTag) {
    case WAVE_FORMAT_PCM:
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_MPEGLAYER3: break;
    default: return false;
  }
  // One to eight channels are accepted.
  if (source->nChannels == 0 || source->nChannels > 8 || source->nSamplesPerSec == 0) return false;
  // Only 8-bit PCM keeps 8 bits. For example, 44100 Hz stereo MP3 gives 16 bits, nBlockAlign 4 and
  // nAvgBytesPerSec 176400.
  uint16_t bits = (source->wFormatTag == WAVE_FORMAT_PCM && source->wBitsPerSample == 8) ? 8 : 16;
  pcm->wFormatTag = WAVE_FORMAT_PCM;
  pcm->nChannels = source->nChannels;
  pcm->nSamplesPerSec = source->nSamplesPerSec;
  pcm->wBitsPerSample = bits;
  pcm->nBlockAlign = static_cast<uint16_t>(source->nChannels * bits / 8);
  pcm->nAvgBytesPerSec = pcm->nBlockAlign * source->nSamplesPerSec;
  pcm->cbSize = 0;
  return true;
}

}  // namespace

// Answers only the maximum-format-size metric, copying it with memcpy so `value` needs no
// particular alignment.
int acmMetrics(void* /*object*/, uint32_t metric, void* value) {
  if (value == nullptr || metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_INVALPARAM;
  uint32_t size = sizeof(WAVEFORMATEX) + 32;
  std::memcpy(value, &size, sizeof(size));
  return MMSYSERR_NOERROR;
}

int acmFormatSuggest(void* /*driver*/, const WAVEFORMATEX* source, WAVEFORMATEX* destination, uint32_t size,
                     uint32_t flags) {
  if (source == nullptr || destination == nullptr || size < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
  // With the tag flag set, the caller's destination must already ask for PCM, the only output
  // offered.
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) != 0 && destination->wFormatTag != WAVE_FORMAT_PCM) {
    return ACMERR_NOTPOSSIBLE;
  }
  WAVEFORMATEX pcm{};
  if (!SuggestPcm(source, &pcm)) return ACMERR_NOTPOSSIBLE;
  *destination = pcm;
  return MMSYSERR_NOERROR;
}

int acmStreamOpen(HACMSTREAM* stream, void* /*driver*/, const WAVEFORMATEX* source, const WAVEFORMATEX* destination,
                  void* /*filter*/, uintptr_t /*callback*/, uintptr_t /*instance*/, uint32_t /*flags*/) {
  if (stream == nullptr || source == nullptr || destination == nullptr) return MMSYSERR_INVALPARAM;
  *stream = nullptr;
  WAVEFORMATEX pcm{};
  // The caller's destination must equal the suggested PCM in every byte but the struct's last two.
  // A request for another rate, channel count or depth is therefore refused.
  if (!SuggestPcm(source, &pcm) || std::memcmp(&pcm, destination, sizeof(pcm) - 2) != 0) return ACMERR_NOTPOSSIBLE;
  auto converter = MakeConverter(source);
  if (converter == nullptr) return ACMERR_NOTPOSSIBLE;
  // The nothrow form turns allocation failure into MMSYSERR_NOMEM. On every failure path *stream
  // is left null because it was cleared above.
  auto* made = new (std::nothrow) AcmStream{std::move(converter)};
  if (made == nullptr) return MMSYSERR_NOMEM;
  *stream = made;
  return MMSYSERR_NOERROR;
}

int acmStreamClose(HACMSTREAM stream, uint32_t /*flags*/) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  delete stream;
  return MMSYSERR_NOERROR;
}

// Only source-size queries are accepted. A zero result for nonzero input means not even one whole
// block fits, which is reported as ACMERR_NOTPOSSIBLE.
int acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (output == nullptr || flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALPARAM;
  *output = stream->converter->OutputSize(input);
  return *output == 0 && input != 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

// Preparing only checks the header's size and buffers and sets the prepared flag that
// acmStreamConvert and acmStreamUnprepareHeader require.
int acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t /*flags*/) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER) || header->pbSrc == nullptr ||
      header->pbDst == nullptr) {
    return MMSYSERR_INVALPARAM;
  }
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

int acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t /*flags*/) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  // Unpreparing a header that was never prepared is refused.
  if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

int acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
  // Only whole blocks are converted here, which is what the block-align flag asks for.
  if ((flags & ~ACM_STREAMCONVERTF_BLOCKALIGN) != 0) return MMSYSERR_INVALFLAG;
  // Both counts start at zero, so after the call they hold only this call's work, read back from
  // the converter.
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  if (!stream->converter->Convert(header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength,
                                  &header->cbSrcLengthUsed, &header->cbDstLengthUsed)) {
    return ACMERR_NOTPOSSIBLE;
  }
  return MMSYSERR_NOERROR;
}

}  // namespace tervalo::platform
