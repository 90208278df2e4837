// sound_decoder.h -- the decoder record that turns a stream into PCM, and the probes behind it.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "engine/file/file_table.h"
#include "platform/acm/acm.h"
#include "platform/audio/wave_format.h"

namespace tervalo {

using platform::WAVEFORMATEX;

enum DecoderKind {
  DECODER_KIND_WAVE = 0,
  DECODER_KIND_ACM = 1,
  DECODER_KIND_OGG = 2,
  DECODER_KIND_DSHOW = 3,
};

// Switch-off bits of the decoder mask.
inline constexpr int DECODER_MASK_WAVE_PCM = 0x01;
inline constexpr int DECODER_MASK_WAVE_ACM = 0x02;
inline constexpr int DECODER_MASK_OGG = 0x04;
inline constexpr int DECODER_MASK_MP3 = 0x08;
inline constexpr int DECODER_MASK_DSHOW = 0x10;

struct AcmDecoderState {
  uint8_t* source_format;     // the "fmt " body or the built MP3 format
  platform::HACMSTREAM main_stream;
  platform::HACMSTREAM spare_stream;  // stands at the data start, never used, for backward seeks
  uint8_t* data;              // the whole compressed data
  int32_t data_bytes;
  int32_t source_offset;      // of the main stream in `data`
  int32_t total_frames;       // MP3: counted at open; -1 for compressed WAVE
};

struct OggDecoderState {
  int32_t opened;
  OggVorbis_File file;
  int32_t bytes_per_sample;
};

// The whole data converted at open; the block is then served like a file.
struct DShowDecoderState {
  uint8_t* pcm;
  int64_t capacity;
  int64_t size;
  int64_t read_offset;
};

struct SoundDecoderRecord {
  int32_t valid;
  int32_t end;
  int32_t kind;
  StreamReader reader;
  int32_t format_chunk_position;
  int32_t format_chunk_size;
  int32_t data_start;
  int32_t data_size;
  WAVEFORMATEX pcm_format;
  AcmDecoderState acm;
  OggDecoderState ogg;
  DShowDecoderState dshow;
  uint8_t* output_block;
  int32_t output_block_size;
  int32_t bytes_in_block;
  int32_t read_offset;
  int32_t pcm_position;
  int32_t movie_audio;
};

// The framework.
int OpenSoundDecoder(const StreamReader* reader, SoundDecoderRecord* decoder);
int DecodeSoundData(SoundDecoderRecord* decoder, void* buffer, int bytes);
void SetDecoderPosition(SoundDecoderRecord* decoder, int frame);
int CloseSoundDecoder(SoundDecoderRecord* decoder);
int GetDecoderFormat(const SoundDecoderRecord* decoder, WAVEFORMATEX* format);
int GetDecoderOutputSize(SoundDecoderRecord* decoder);
int DecodeWholeSound(SoundDecoderRecord* decoder, WAVEFORMATEX* format, uint8_t** pcm, int* bytes);

// WAVE and MP3 probes, the conversion step and the ACM close.
int OpenWavePcmDecoder(SoundDecoderRecord* decoder);
int OpenWaveAcmDecoder(SoundDecoderRecord* decoder);
int OpenMp3AcmDecoder(SoundDecoderRecord* decoder);
int ConvertAcmStep(SoundDecoderRecord* decoder);
void CloseAcmDecoder(SoundDecoderRecord* decoder);
// Reads the data whole, opens both converter streams and sizes the output block; -1 releases all.
int FinishAcmOpen(SoundDecoderRecord* decoder, int64_t output_block_size);
// Reopens the conversion from the data start (backward seeks).
int RestartAcmConversion(SoundDecoderRecord* decoder);

struct MpegAudioHeader {
  int layer_index;      // 0 Layer I, 1 Layer II, 2 Layer III
  int mpeg2;            // 1 for the lower sampling frequencies
  int bitrate_index;
  int frequency_index;
  int padding;
  int channels;
  int sample_rate;
  int bitrate_kbps;
  int frame_bytes;
  int samples_per_frame;
};
int ParseMpegAudioHeader(MpegAudioHeader* header, const uint8_t bytes[4]);

// Ogg Vorbis.
int OpenOggDecoder(SoundDecoderRecord* decoder);
int DecodeOggBlock(SoundDecoderRecord* decoder);
void SeekOggDecoder(SoundDecoderRecord* decoder, int frame);
int64_t GetOggOutputSize(SoundDecoderRecord* decoder);
int CloseOggDecoder(SoundDecoderRecord* decoder);

// Anything the filter graph decodes, converted whole at open.
int OpenDShowDecoder(SoundDecoderRecord* decoder);
int RefillDShowBlock(SoundDecoderRecord* decoder);
void CloseDShowDecoder(SoundDecoderRecord* decoder);

// Stream helpers shared by the probes.
int ReadStreamBytes(SoundDecoderRecord* decoder, void* buffer, int bytes);  // bytes actually read
int64_t GetStreamSize(SoundDecoderRecord* decoder);                          // -1 when it cannot be measured

}  // namespace tervalo
