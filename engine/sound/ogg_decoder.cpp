// ogg_decoder.cpp -- Ogg Vorbis through vorbisfile, reading through the decoder's stream operations.
#include "engine/core/text.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

namespace {

// A hole in the data (a lost or broken page) is skipped this many times in a row before it counts as the end.
constexpr int kHoleRetries = 16;

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* reader = static_cast<StreamReader*>(source);
  if (reader == nullptr) return static_cast<size_t>(-1);
  int got = reader->ops.ReadProc(buffer, static_cast<unsigned>(size), static_cast<unsigned>(count), reader->stream);
  return got < 0 ? 0 : static_cast<size_t>(got);
}

int OggSeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<StreamReader*>(source);
  if (reader == nullptr) return -1;
  return reader->ops.SeekProc(reader->stream, static_cast<int>(offset), whence);
}

int OggCloseCallback(void* /*source*/) { return 0; }  // the stream is the caller's

long OggTellCallback(void* source) {
  auto* reader = static_cast<StreamReader*>(source);
  if (reader == nullptr) return -1;
  return reader->ops.TellProc(reader->stream);
}

const ov_callbacks kCallbacks = {&OggReadCallback, &OggSeekCallback, &OggCloseCallback, &OggTellCallback};

}  // namespace

// One vorbisfile build serves both the sounds and the movies' sound tracks, so the movie-audio flag
// selects nothing here.
int OpenOggDecoder(SoundDecoderRecord* decoder) {
  OggDecoderState& ogg = decoder->ogg;
  ogg.opened = 0;
  if (ov_open_callbacks(&decoder->reader, &ogg.file, nullptr, 0, kCallbacks) != 0) return -1;
  ogg.opened = 1;
  // In a file that holds another stream too, vorbisfile can leave a Vorbis stream of one audio page at its
  // end after opening; decoding must start from the first sample.
  if (ov_pcm_tell(&ogg.file) != 0) ov_raw_seek(&ogg.file, 0);
  vorbis_info* info = ov_info(&ogg.file, -1);
  if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
    CloseOggDecoder(decoder);
    return -1;
  }
  ogg.bytes_per_sample = 2;
  WAVEFORMATEX& f = decoder->pcm_format;
  FillBytes(&f, 0, sizeof(f));
  f.wFormatTag = platform::WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(info->channels);
  f.nSamplesPerSec = static_cast<uint32_t>(info->rate);
  f.wBitsPerSample = static_cast<uint16_t>(ogg.bytes_per_sample * 8);
  f.nBlockAlign = static_cast<uint16_t>(info->channels * 2);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  decoder->output_block_size = 4096;
  int64_t total = GetOggOutputSize(decoder);
  decoder->data_size = static_cast<int32_t>(total > 0x7FFFFFFF ? 0x7FFFFFFF : total);
  decoder->kind = DECODER_KIND_OGG;
  return 0;
}

int DecodeOggBlock(SoundDecoderRecord* decoder) {
  OggDecoderState& ogg = decoder->ogg;
  int word = ogg.bytes_per_sample;
  for (int holes = 0; holes <= kHoleRetries; ++holes) {
    int bitstream = 0;
    long got = ov_read(&ogg.file, reinterpret_cast<char*>(decoder->output_block), decoder->output_block_size, 0, word,
                       word == 1 ? 0 : 1, &bitstream);
    if (got > 0) {
      decoder->bytes_in_block = static_cast<int32_t>(got);
      return 0;
    }
    // A negative result is an error, not a byte count: a hole is passed over, anything else ends the data.
    if (got != OV_HOLE) return -1;
  }
  return -1;
}

void SeekOggDecoder(SoundDecoderRecord* decoder, int frame) {
  ov_pcm_seek(&decoder->ogg.file, frame);
  decoder->bytes_in_block = 0;
  decoder->read_offset = 0;
  int64_t position = static_cast<int64_t>(frame) * decoder->pcm_format.nBlockAlign;
  decoder->pcm_position = static_cast<int32_t>(position > 0x7FFFFFFF ? 0x7FFFFFFF : position);
}

int64_t GetOggOutputSize(SoundDecoderRecord* decoder) {
  ogg_int64_t frames = ov_pcm_total(&decoder->ogg.file, -1);
  if (frames < 0) return 0;
  return static_cast<int64_t>(decoder->pcm_format.nChannels) * decoder->ogg.bytes_per_sample * frames;
}

int CloseOggDecoder(SoundDecoderRecord* decoder) {
  if (decoder->ogg.opened) {
    ov_clear(&decoder->ogg.file);
    decoder->ogg.opened = 0;
  }
  return 0;
}

}  // namespace tervalo
