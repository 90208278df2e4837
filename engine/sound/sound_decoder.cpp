// sound_decoder.cpp -- probing a stream for its decoder, and reading, seeking and closing it as plain PCM.
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

namespace {

using ProbeFunction = int (*)(SoundDecoderRecord*);

struct Probe {
  int mask_bit;
  ProbeFunction open;
};

// The probes run in this order and the first one that opens with a playable format wins. Plain PCM
// WAVE is therefore tried before ACM WAVE, Ogg, MP3 and DirectShow.
const Probe kProbes[] = {
    {DECODER_MASK_WAVE_PCM, &OpenWavePcmDecoder},
    {DECODER_MASK_WAVE_ACM, &OpenWaveAcmDecoder},
    {DECODER_MASK_OGG, &OpenOggDecoder},
    {DECODER_MASK_MP3, &OpenMp3AcmDecoder},
    {DECODER_MASK_DSHOW, &OpenDShowDecoder},
};

void CloseKindState(SoundDecoderRecord* decoder) {
  // Only the converter kinds hold extra state; plain WAVE needs nothing closed.
  if (decoder->kind == DECODER_KIND_ACM) CloseAcmDecoder(decoder);
  if (decoder->kind == DECODER_KIND_OGG) CloseOggDecoder(decoder);
  if (decoder->kind == DECODER_KIND_DSHOW) CloseDShowDecoder(decoder);
}

// What the sound device plays: PCM, 1 or 2 channels of 8 or 16 bits, a consistent block and byte rate.
// A probe's format outside this would make buffers that cannot be made.
bool IsPlayablePcm(const WAVEFORMATEX& f) {
  if (f.wFormatTag != platform::WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2)) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // For example, 44100 Hz stereo 16-bit must have a block align of 4 and 176400 bytes a second.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  if (f.nSamplesPerSec < platform::DSBFREQUENCY_MIN || f.nSamplesPerSec > platform::DSBFREQUENCY_MAX) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Refills the output block by kind; -1 at the end of data.
int RefillBlock(SoundDecoderRecord* decoder) {
  // The counters are cleared first, so a refill that fails leaves an empty block and
  // DecodeSoundData reports the end.
  decoder->read_offset = 0;
  decoder->bytes_in_block = 0;
  switch (decoder->kind) {
    case DECODER_KIND_WAVE: {
      // Left is the number of data-chunk bytes between the stream position and the chunk's end.
      int left = decoder->data_start + decoder->data_size - decoder->reader.ops.TellProc(decoder->reader.stream);
      if (left <= 0) return -1;
      int want = left < decoder->output_block_size ? left : decoder->output_block_size;
      // Bytes, not one element: a short read at a cut file yields what is there and no more.
      int got = ReadStreamBytes(decoder, decoder->output_block, want);
      if (got <= 0) return -1;
      decoder->bytes_in_block = got;
      return 0;
    }
    case DECODER_KIND_ACM: return ConvertAcmStep(decoder);
    case DECODER_KIND_OGG: return DecodeOggBlock(decoder);
    case DECODER_KIND_DSHOW: return RefillDShowBlock(decoder);
    default: return -1;
  }
}

}  // namespace

int ReadStreamBytes(SoundDecoderRecord* decoder, void* buffer, int bytes) {
  if (bytes <= 0) return 0;
  // The size is 1 and the count is bytes, so the return is a byte count. A negative return is
  // reported as 0.
  int got = decoder->reader.ops.ReadProc(buffer, 1, static_cast<unsigned>(bytes), decoder->reader.stream);
  return got < 0 ? 0 : got;
}

int64_t GetStreamSize(SoundDecoderRecord* decoder) {
  const StreamOps& ops = decoder->reader.ops;
  int here = ops.TellProc(decoder->reader.stream);
  // The size is measured by seeking to the end and back to where the stream stood. It is -1 only
  // when the seek to the end fails.
  if (ops.SeekProc(decoder->reader.stream, 0, 2) != 0) return -1;
  int size = ops.TellProc(decoder->reader.stream);
  ops.SeekProc(decoder->reader.stream, here, 0);
  return size;
}

int OpenSoundDecoder(const StreamReader* reader, SoundDecoderRecord* decoder) {
  // The record starts cleared, keeping only the reader and the movie_audio flag, which probes may
  // consult.
  FillBytes(decoder, 0, sizeof(*decoder));
  decoder->movie_audio = g_SoundState.movie_audio;
  decoder->reader = *reader;
  decoder->reader.ops.SeekProc(decoder->reader.stream, 0, 0);
  bool opened = false;
  for (const Probe& probe : kProbes) {
    // A set bit in the mask switches that probe off.
    if (g_SoundState.decoder_mask & probe.mask_bit) continue;
    if (probe.open(decoder) == 0) {
      if (IsPlayablePcm(decoder->pcm_format)) {
        opened = true;
        break;
      }
      // A probe that opened but gave an unplayable format is closed, and the next probe is tried.
      CloseKindState(decoder);
    }
    // Whatever a failed or rejected probe left behind is wiped. Only the reader and movie_audio
    // survive, and the stream is rewound so the next probe reads from the start.
    StreamReader kept = decoder->reader;
    int movie_audio = decoder->movie_audio;
    FillBytes(decoder, 0, sizeof(*decoder));
    decoder->reader = kept;
    decoder->movie_audio = movie_audio;
    decoder->reader.ops.SeekProc(decoder->reader.stream, 0, 0);
  }
  if (!opened) return -1;
  // The block size comes from the probe that won. Valid is set only after this allocation, so a
  // failure leaves the record invalid with its kind state closed.
  decoder->output_block = static_cast<uint8_t*>(AllocTrackedMemory(decoder->output_block_size, __FILE__, __LINE__));
  if (decoder->output_block == nullptr) {
    CloseKindState(decoder);
    return -1;
  }
  decoder->bytes_in_block = 0;
  decoder->read_offset = 0;
  decoder->pcm_position = 0;
  decoder->valid = 1;
  return 0;
}

int DecodeSoundData(SoundDecoderRecord* decoder, void* buffer, int bytes) {
  if (!decoder->valid) return -1;
  // Once the end flag is set, every call returns 0 until a seek clears it.
  if (decoder->end || bytes <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int total = 0;
  while (bytes > 0) {
    // A refill happens only when the block is empty. A failed refill marks the end and returns
    // what was copied so far, which may be less than asked.
    if (decoder->bytes_in_block == 0 && RefillBlock(decoder) != 0) {
      decoder->end = 1;
      return total;
    }
    int n = bytes < decoder->bytes_in_block ? bytes : decoder->bytes_in_block;
    CopyBytes(out + total, decoder->output_block + decoder->read_offset, n);
    decoder->read_offset += n;
    decoder->bytes_in_block -= n;
    decoder->pcm_position += n;
    total += n;
    bytes -= n;
  }
  return total;
}

void SetDecoderPosition(SoundDecoderRecord* decoder, int frame) {
  if (!decoder->valid) return;
  int64_t target64 = static_cast<int64_t>(frame) * decoder->pcm_format.nBlockAlign;
  // Frames become bytes; values past the int range are clamped.
  int target = target64 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(target64);
  int64_t gap = static_cast<int64_t>(target) - decoder->pcm_position;
  // A target within 15 bytes of the current position is ignored: at 1000, a target of 1008 leaves
  // everything as it is, including the end flag.
  if (gap > -16 && gap < 16) return;
  switch (decoder->kind) {
    case DECODER_KIND_WAVE: {
      int64_t limit = decoder->data_size;
      // For WAVE, the target is clamped to the data size and the stream seeks directly there.
      if (target > limit) target = static_cast<int>(limit);
      decoder->reader.ops.SeekProc(decoder->reader.stream, decoder->data_start + target, 0);
      decoder->pcm_position = target;
      decoder->bytes_in_block = 0;
      decoder->read_offset = 0;
      break;
    }
    case DECODER_KIND_ACM: {
      if (target < decoder->pcm_position) {
        // Backward: start again from the data start and walk forward.
        if (RestartAcmConversion(decoder) != 0) {
          decoder->end = 1;
          return;
        }
      }
      decoder->end = 0;
      // Whole blocks that end at or before the target are discarded. If conversion stops first,
      // the block is emptied and the position stays where the data ran out.
      while (decoder->pcm_position + decoder->bytes_in_block <= target) {
        decoder->pcm_position += decoder->bytes_in_block;
        decoder->bytes_in_block = 0;
        decoder->read_offset = 0;
        if (ConvertAcmStep(decoder) != 0) {
          decoder->bytes_in_block = 0;
          break;
        }
      }
      int skip = target - decoder->pcm_position;
      // Inside the block that holds the target, the bytes before it are skipped, so the next read
      // starts exactly at the target.
      if (skip > 0 && skip < decoder->bytes_in_block) {
        decoder->read_offset += skip;
        decoder->bytes_in_block -= skip;
        decoder->pcm_position = target;
      }
      break;
    }
    case DECODER_KIND_OGG:
      // Ogg seeks by frame, while pcm_position keeps the matching byte count.
      SeekOggDecoder(decoder, frame);
      decoder->pcm_position = target;
      decoder->bytes_in_block = 0;
      decoder->read_offset = 0;
      break;
    case DECODER_KIND_DSHOW:
      // Clamped to the block: a position past it reads as the end.
      if (target > decoder->dshow.size) target = static_cast<int>(decoder->dshow.size);
      decoder->pcm_position = target;
      decoder->dshow.read_offset = target;
      decoder->bytes_in_block = 0;
      decoder->read_offset = 0;
      break;
    default: break;
  }
  decoder->end = 0;
}

int CloseSoundDecoder(SoundDecoderRecord* decoder) {
  if (!decoder->valid) return -1;
  // The output block is freed before the kind-specific state is closed. An invalid record returns
  // -1 and frees nothing.
  FreeTrackedMemory(decoder->output_block);
  decoder->output_block = nullptr;
  CloseKindState(decoder);
  decoder->valid = 0;
  return 0;
}

int GetDecoderFormat(const SoundDecoderRecord* decoder, WAVEFORMATEX* format) {
  *format = decoder->pcm_format;
  return 0;
}

int GetDecoderOutputSize(SoundDecoderRecord* decoder) {
  int64_t size = 0;
  switch (decoder->kind) {
    case DECODER_KIND_WAVE: size = decoder->data_size; break;
    case DECODER_KIND_ACM:
      // For MP3, total_frames was counted at open. For compressed WAVE it is -1, and the
      // converter's own size estimate for the source bytes is used instead.
      if (decoder->acm.total_frames >= 0) {
        size = static_cast<int64_t>(decoder->pcm_format.nBlockAlign) * decoder->acm.total_frames;
      } else {
        uint32_t out = 0;
        platform::acmStreamSize(decoder->acm.main_stream, static_cast<uint32_t>(decoder->data_size), &out,
                                platform::ACM_STREAMSIZEF_SOURCE);
        size = out;
      }
      break;
    case DECODER_KIND_OGG: size = GetOggOutputSize(decoder); break;
    case DECODER_KIND_DSHOW: size = decoder->dshow.size; break;
    default: break;
  }
  if (size < 0) size = 0;
  // The size is clamped to 0 through the int maximum, so callers always get a non-negative int.
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

int DecodeWholeSound(SoundDecoderRecord* decoder, WAVEFORMATEX* format, uint8_t** pcm, int* bytes) {
  int size = GetDecoderOutputSize(decoder);
  // An Ogg stream's length is what its last page claims, not what its pages hold: its block grows with
  // the sound decoded, so a damaged granule position cannot make a small file take a large allocation.
  constexpr int kFirstOggBlock = 1 << 18;
  int room = decoder->kind == DECODER_KIND_OGG && size > kFirstOggBlock ? kFirstOggBlock : size;
  // At least one byte is taken, so an empty sound still yields a block the caller can free.
  auto* block = static_cast<uint8_t*>(AllocTrackedMemory(room > 0 ? room : 1, __FILE__, __LINE__));
  if (block == nullptr) return -1;
  SetDecoderPosition(decoder, 0);
  int got = 0;
  // WAVE reads the data chunk straight from the stream in one call. The position is rewound to the
  // data start first, because the earlier seek may have been skipped as close enough.
  if (decoder->kind == DECODER_KIND_WAVE) {
    decoder->reader.ops.SeekProc(decoder->reader.stream, decoder->data_start, 0);
    got = ReadStreamBytes(decoder, block, size);
    decoder->pcm_position = got;  // the stream stands after what was read; a later seek must know
    decoder->bytes_in_block = 0;
    decoder->read_offset = 0;
  } else {
    for (;;) {
      int n = DecodeSoundData(decoder, block + got, room - got);
      got += n > 0 ? n : 0;
      // The block grows only when it filled completely, the expected size is not yet reached and
      // the stream has not ended. It doubles until past half the size, then jumps to the size: for
      // 1000000 bytes it goes 262144, then 524288, then 1000000.
      if (n <= 0 || got < room || room >= size || decoder->end) break;
      int grown = room > size / 2 ? size : room * 2;
      auto* larger = static_cast<uint8_t*>(ReallocTrackedMemory(block, grown, __FILE__, __LINE__));
      if (larger == nullptr) {
        FreeTrackedMemory(block);
        return -1;
      }
      block = larger;
      room = grown;
    }
  }
  *format = decoder->pcm_format;
  *pcm = block;
  *bytes = got;
  return 0;
}

}  // namespace tervalo
