// wave_decoder.cpp -- RIFF WAVE probes (PCM read straight, compressed through the converters) and the
// conversion step that refills a compressed sound's output block.
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

using namespace platform;

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The largest "fmt " body taken: an 18-byte head and the largest extra part it can announce.
constexpr uint32_t kFormatBodyLimit = 18 + 0xFFFF;

bool ReadChunkHead(SoundDecoderRecord* decoder, char id[4], uint32_t* size) {
  uint8_t head[8];
  if (ReadStreamBytes(decoder, head, 8) != 8) return false;
  CopyBytes(id, head, 4);
  *size = Read32(head + 4);
  return true;
}

// WAVE_FORMAT_EXTENSIBLE whose sub-format is PCM, 8 or 16 bits in one or two channels, is plain PCM: its
// tag is rewritten so that both probes take it as such. Other sub-formats keep the tag no probe accepts.
void TreatExtensiblePcmAsPcm(uint8_t* body, uint32_t size) {
  auto* format = reinterpret_cast<WAVEFORMATEX*>(body);
  static const uint8_t kPcmSubFormat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  if (format->wFormatTag != 0xFFFE || size < 40 || format->cbSize < 22) return;
  if (CompareBytes(body + 24, kPcmSubFormat, 16) != 0) return;
  if (format->nChannels > 2 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)) return;
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->cbSize = 0;
}

// Reads the "fmt " body of `size` bytes at the stream's position (at least 18 bytes handed out, cbSize
// filled for a 16-byte body); null when it is cut or describes no sound.
uint8_t* ReadFormatBody(SoundDecoderRecord* decoder, uint32_t size, int64_t stream_size, uint32_t* room_out) {
  if (size < 16 || size > kFormatBodyLimit) return nullptr;
  int position = decoder->reader.ops.TellProc(decoder->reader.stream);
  if (position + static_cast<int64_t>(size) > stream_size) return nullptr;
  uint32_t room = size < 18 ? 18 : size;
  auto* body = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(room, __FILE__, __LINE__));
  if (body == nullptr) return nullptr;
  decoder->format_chunk_position = position;
  decoder->format_chunk_size = static_cast<int32_t>(size);
  auto* format = reinterpret_cast<WAVEFORMATEX*>(body);
  // Zero channels, rate, block or byte rate: no sound can be made of it, whatever the format.
  if (ReadStreamBytes(decoder, body, static_cast<int>(size)) != static_cast<int>(size) || format->nChannels == 0 ||
      format->nSamplesPerSec == 0 || format->nBlockAlign == 0 || format->nAvgBytesPerSec == 0) {
    FreeTrackedMemory(body);
    return nullptr;
  }
  if (size < 18) format->cbSize = 0;
  if (18u + format->cbSize > room) format->cbSize = static_cast<uint16_t>(room - 18);  // never past the body
  TreatExtensiblePcmAsPcm(body, size);
  *room_out = room;
  return body;
}

// Walks "RIFF", "WAVE" and its chunks, whatever comes between, to the first "fmt " (its body handed out)
// and the first "data". The data size is cut to what the stream holds.
int WalkWaveFile(SoundDecoderRecord* decoder, uint8_t** body_out, uint32_t* body_size_out) {
  int64_t stream_size = GetStreamSize(decoder);
  if (stream_size < 12) return -1;
  uint8_t riff[12];
  if (ReadStreamBytes(decoder, riff, 12) != 12 || CompareBytes(riff, "RIFF", 4) != 0 ||
      CompareBytes(riff + 8, "WAVE", 4) != 0) {
    return -1;
  }
  uint8_t* body = nullptr;
  uint32_t room = 0;
  bool have_data = false;
  while (body == nullptr || !have_data) {
    char id[4];
    uint32_t size = 0;
    if (!ReadChunkHead(decoder, id, &size)) break;
    int64_t here = decoder->reader.ops.TellProc(decoder->reader.stream);
    if (CompareBytes(id, "data", 4) == 0 && !have_data) {
      decoder->data_start = static_cast<int32_t>(here);
      int64_t held = stream_size - here;
      decoder->data_size = static_cast<int32_t>(size < held ? size : held);
      have_data = true;
      if (body != nullptr) break;
    } else if (CompareBytes(id, "fmt ", 4) == 0 && body == nullptr) {
      body = ReadFormatBody(decoder, size, stream_size, &room);
      if (body == nullptr) return -1;
    }
    int64_t next = here + size + (size & 1);
    if (next > stream_size) break;
    decoder->reader.ops.SeekProc(decoder->reader.stream, static_cast<int>(next), 0);
  }
  if (body == nullptr || !have_data) {
    FreeTrackedMemory(body);
    return -1;
  }
  *body_out = body;
  *body_size_out = room;
  return 0;
}

int OpenAcmStream(SoundDecoderRecord* decoder, HACMSTREAM* stream) {
  return acmStreamOpen(stream, nullptr, reinterpret_cast<WAVEFORMATEX*>(decoder->acm.source_format),
                       &decoder->pcm_format, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) == 0 ? 0 : -1;
}

}  // namespace

// Reads the data whole, opens both converter streams and sizes the output block; -1 releases all.
int FinishAcmOpen(SoundDecoderRecord* decoder, int64_t output_block_size) {
  AcmDecoderState& acm = decoder->acm;
  decoder->reader.ops.SeekProc(decoder->reader.stream, decoder->data_start, 0);
  acm.data = static_cast<uint8_t*>(AllocTrackedMemory(decoder->data_size > 0 ? decoder->data_size : 1, __FILE__, __LINE__));
  if (acm.data != nullptr) {
    acm.data_bytes = ReadStreamBytes(decoder, acm.data, decoder->data_size);
    decoder->reader.ops.SeekProc(decoder->reader.stream, decoder->data_start, 0);
    acm.source_offset = 0;
    if (OpenAcmStream(decoder, &acm.main_stream) == 0 && OpenAcmStream(decoder, &acm.spare_stream) == 0) {
      // At least one block's PCM, so that a block always fits the output.
      uint32_t block = reinterpret_cast<WAVEFORMATEX*>(acm.source_format)->nBlockAlign;
      uint32_t one_block = 0;
      acmStreamSize(acm.main_stream, block, &one_block, ACM_STREAMSIZEF_SOURCE);
      if (output_block_size < one_block) output_block_size = one_block;
      if (output_block_size > 0 && output_block_size <= 0x10000000) {
        decoder->output_block_size = static_cast<int32_t>(output_block_size);
        decoder->kind = DECODER_KIND_ACM;
        return 0;
      }
    }
  }
  decoder->kind = DECODER_KIND_ACM;
  CloseAcmDecoder(decoder);
  return -1;
}

int OpenWavePcmDecoder(SoundDecoderRecord* decoder) {
  uint8_t* body = nullptr;
  uint32_t body_size = 0;
  if (WalkWaveFile(decoder, &body, &body_size) != 0) return -1;
  auto* format = reinterpret_cast<WAVEFORMATEX*>(body);
  if (format->wFormatTag != WAVE_FORMAT_PCM) {
    FreeTrackedMemory(body);
    return -1;
  }
  FillBytes(&decoder->pcm_format, 0, sizeof(WAVEFORMATEX));
  CopyBytes(&decoder->pcm_format, body, 18);
  if (decoder->format_chunk_size == 16) {
    decoder->pcm_format.cbSize = 0;
    decoder->pcm_format.wBitsPerSample = static_cast<uint16_t>(format->nBlockAlign / format->nChannels * 8);
  }
  FreeTrackedMemory(body);
  decoder->data_size -= decoder->data_size % decoder->pcm_format.nBlockAlign;  // whole frames only
  decoder->reader.ops.SeekProc(decoder->reader.stream, decoder->data_start, 0);
  decoder->output_block_size = static_cast<int32_t>(decoder->pcm_format.nAvgBytesPerSec);
  decoder->kind = DECODER_KIND_WAVE;
  return 0;
}

int OpenWaveAcmDecoder(SoundDecoderRecord* decoder) {
  FillBytes(&decoder->acm, 0, sizeof(decoder->acm));
  decoder->acm.total_frames = -1;
  uint8_t* body = nullptr;
  uint32_t body_size = 0;
  if (WalkWaveFile(decoder, &body, &body_size) != 0) return -1;
  auto* format = reinterpret_cast<WAVEFORMATEX*>(body);
  if (format->wFormatTag == WAVE_FORMAT_PCM && decoder->format_chunk_size == 16 && format->nChannels != 0) {
    format->wBitsPerSample = static_cast<uint16_t>(format->nBlockAlign / format->nChannels * 8);
  }
  decoder->acm.source_format = body;
  FillBytes(&decoder->pcm_format, 0, sizeof(WAVEFORMATEX));
  decoder->pcm_format.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, format, &decoder->pcm_format, 18, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) {
    FreeTrackedMemory(body);
    decoder->acm.source_format = nullptr;
    return -1;
  }
  return FinishAcmOpen(decoder, decoder->pcm_format.nAvgBytesPerSec);
}

int ConvertAcmStep(SoundDecoderRecord* decoder) {
  AcmDecoderState& acm = decoder->acm;
  decoder->bytes_in_block = 0;
  decoder->read_offset = 0;
  if (acm.source_offset >= acm.data_bytes) return -1;
  // 2048 source bytes a step, or one block where blocks are larger.
  int step = 2048;
  int block = reinterpret_cast<WAVEFORMATEX*>(acm.source_format)->nBlockAlign;
  if (step < block) step = block;
  int left = acm.data_bytes - acm.source_offset;
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof(header);
  header.pbSrc = acm.data + acm.source_offset;
  header.cbSrcLength = static_cast<uint32_t>(left < step ? left : step);
  header.pbDst = decoder->output_block;
  header.cbDstLength = static_cast<uint32_t>(decoder->output_block_size);
  if (acmStreamPrepareHeader(acm.main_stream, &header, 0) != 0) return -1;
  int result = acmStreamConvert(acm.main_stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
  acmStreamUnprepareHeader(acm.main_stream, &header, 0);
  if (result != 0 || header.cbDstLengthUsed == 0) {
    acm.source_offset = acm.data_bytes;
    return -1;
  }
  decoder->bytes_in_block = static_cast<int32_t>(header.cbDstLengthUsed);
  acm.source_offset += static_cast<int32_t>(header.cbSrcLengthUsed);
  return 0;
}

int RestartAcmConversion(SoundDecoderRecord* decoder) {
  AcmDecoderState& acm = decoder->acm;
  HACMSTREAM used = acm.main_stream;
  acm.main_stream = acm.spare_stream;
  acmStreamClose(used, 0);
  acm.spare_stream = nullptr;
  if (OpenAcmStream(decoder, &acm.spare_stream) != 0) return -1;
  acm.source_offset = 0;
  decoder->pcm_position = 0;
  decoder->bytes_in_block = 0;
  decoder->read_offset = 0;
  return 0;
}

void CloseAcmDecoder(SoundDecoderRecord* decoder) {
  AcmDecoderState& acm = decoder->acm;
  FreeTrackedMemory(acm.source_format);
  if (acm.main_stream != nullptr) acmStreamClose(acm.main_stream, 0);
  if (acm.spare_stream != nullptr) acmStreamClose(acm.spare_stream, 0);
  FreeTrackedMemory(acm.data);
  FillBytes(&acm, 0, sizeof(acm));
}

}  // namespace tervalo
