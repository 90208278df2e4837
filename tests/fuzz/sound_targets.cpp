// sound_targets.cpp -- each sound decoder through the decoder framework, read to the end and sought, with
// seeds made by the sound tests' writers (WAVs in code, ADPCM/G.711 and MP3 by the system's encoders, Ogg
// Vorbis by libvorbisenc).
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/audio_codecs.h"
#include "tests/support/vorbis_fixture.h"

namespace tervalo::fuzz {

namespace {

// Far more than any seed's sound: a decoder that keeps producing past this is reported by the time limit
// instead of filling memory.
constexpr int kMaxReads = 4096;

Bytes WaveWithBody(const Bytes& body, const Bytes& data) { return audio_fixtures::MakeWave(body, data); }

}  // namespace

void RunSoundDecoder(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return;
  // The decoder of last resort hands data to the media framework's own decoders, which are not this
  // program's code (the movie tests put mutated files through it).
  SetSoundDecoderMask(DECODER_MASK_DSHOW);
  MemoryStream* memory = OpenMemoryStream(data, static_cast<int>(size));
  if (memory == nullptr) return;
  StreamReader reader{*GetMemoryStreamOps(), memory};
  SoundDecoderRecord decoder;
  if (OpenSoundDecoder(&reader, &decoder) == 0) {
    static uint8_t buffer[16384];
    WAVEFORMATEX format;
    GetDecoderFormat(&decoder, &format);
    const int frames = GetDecoderOutputSize(&decoder) / (format.nBlockAlign > 0 ? format.nBlockAlign : 1);
    for (int i = 0; i < kMaxReads && DecodeSoundData(&decoder, buffer, sizeof buffer) > 0; ++i) {
    }
    SetDecoderPosition(&decoder, frames / 2);
    DecodeSoundData(&decoder, buffer, 4096);
    SetDecoderPosition(&decoder, 0);
    DecodeSoundData(&decoder, buffer, sizeof buffer);
    CloseSoundDecoder(&decoder);
  }
  reader.ops.CloseProc(memory);
}

std::vector<Bytes> WaveSeeds() {
  using namespace audio_fixtures;
  std::vector<Bytes> out = AssetFiles("sounds", ".wav", 16384);
  std::vector<int16_t> mono = TestSignal(300, 1, 8000), stereo = TestSignal(300, 2, 11025);
  out.push_back(MakeWave(PcmFormatBody(1, 8000, 16), SamplesToBytes(mono)));
  out.push_back(MakeWave(PcmFormatBody(2, 11025, 16, true), SamplesToBytes(stereo)));
  Bytes eight(400);
  for (size_t i = 0; i < eight.size(); ++i) eight[i] = static_cast<uint8_t>(128 + (i * 7) % 64);
  out.push_back(MakeWave(PcmFormatBody(1, 22050, 8), eight, {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'}));
  SndFile sndfile;
  if (sndfile.ok()) {
    for (int subformat : {SndFile::MS_ADPCM, SndFile::IMA_ADPCM, SndFile::ALAW, SndFile::ULAW}) {
      out.push_back(sndfile.Encode(mono, 1, 8000, subformat));
      out.push_back(sndfile.Encode(stereo, 2, 11025, subformat));
    }
  }
  // A "fmt " body that declares a format no converter takes.
  Bytes odd = PcmFormatBody(1, 8000, 16, true);
  odd[0] = 0x31;
  out.push_back(WaveWithBody(odd, Bytes(64, 1)));
  return out;
}

std::vector<Bytes> Mp3Seeds() {
  using namespace audio_fixtures;
  std::vector<Bytes> out;
  Mp3Encoder lame;
  if (!lame.ok()) return out;
  out.push_back(lame.Encode(TestSignal(4000, 1, 22050), 1, 22050, 32));
  out.push_back(lame.Encode(TestSignal(4000, 2, 44100), 2, 44100, 64));
  out.push_back(lame.Encode(TestSignal(3000, 1, 8000), 1, 8000, 8));
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  tagged.resize(30, 0);
  Bytes stream = lame.Encode(TestSignal(2000, 2, 32000), 2, 32000, 48);
  tagged.insert(tagged.end(), stream.begin(), stream.end());
  Bytes trailer(128, ' ');
  trailer[0] = 'T';
  trailer[1] = 'A';
  trailer[2] = 'G';
  tagged.insert(tagged.end(), trailer.begin(), trailer.end());
  out.push_back(tagged);
  return out;
}

std::vector<Bytes> OggSeeds() {
  using namespace audio_fixtures;
  std::vector<Bytes> out;
  out.push_back(EncodeVorbis(TestSignal(2000, 1, 8000), 1, 8000));
  out.push_back(EncodeVorbis(TestSignal(3000, 2, 22050), 2, 22050));
  return out;
}

}  // namespace tervalo::fuzz
