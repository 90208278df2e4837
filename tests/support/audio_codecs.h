// audio_codecs.h -- test fixtures: WAV files written in code, and ADPCM/G.711 WAVs and MP3s made with the
// system's libsndfile and libmp3lame (loaded at run time; tests skip when they are missing).
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/file_bytes.h"

namespace audio_fixtures {

using test_support::Put16;
using test_support::Put32;
using test_support::ReadFileBytes;
// Appends exactly four bytes and no terminator, so `id` must hold at least four characters.
inline void PutId(std::vector<uint8_t>* out, const char* id) { out->insert(out->end(), id, id + 4); }

// A RIFF WAVE file: "fmt " with `format_body`, optional chunks before "data", then the data.
// Built in a sized block: g++ 12 warns falsely on chains of vector inserts.
inline std::vector<uint8_t> MakeWave(const std::vector<uint8_t>& format_body, const std::vector<uint8_t>& data,
                                     const std::vector<uint8_t>& chunks_before_data = {}) {
  // A RIFF chunk with an odd body size is followed by one pad byte. The size field written later
  // keeps the unpadded size.
  size_t format_padded = format_body.size() + (format_body.size() & 1);
  // 12 bytes for "RIFF", size and "WAVE"; 8 for the "fmt " header; the padded body; the extra
  // chunks as given, with their own headers; 8 for the "data" header; then the data, unpadded. For
  // example, a 16-byte body and 200 data bytes give 244 in total and a RIFF size of 236.
  size_t total = 12 + 8 + format_padded + chunks_before_data.size() + 8 + data.size();
  // The buffer is zero-filled, so the pad byte after an odd format body is 0.
  std::vector<uint8_t> out(total, 0);
  uint8_t* p = out.data();
  // Stores the low 32 bits of v, little-endian.
  auto put32 = [](uint8_t* at, size_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(p, "RIFF", 4);
  put32(p + 4, total - 8);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, format_body.size());
  size_t at = 20;
  if (!format_body.empty()) std::memcpy(p + at, format_body.data(), format_body.size());
  at += format_padded;
  if (!chunks_before_data.empty()) std::memcpy(p + at, chunks_before_data.data(), chunks_before_data.size());
  at += chunks_before_data.size();
  std::memcpy(p + at, "data", 4);
  put32(p + at + 4, data.size());
  if (!data.empty()) std::memcpy(p + at + 8, data.data(), data.size());
  return out;
}

// A 16-byte PCM format body (format tag 1). For example, 1 channel at 44100 Hz with 16 bits gives
// block align 2 and 88200 bytes per second. The rate is stored in three bytes with the fourth left
// 0, so it must fit in 24 bits. Channels and bits each take one byte. with_cb_size adds a zero
// cbSize, making 18 bytes.
inline std::vector<uint8_t> PcmFormatBody(int channels, int rate, int bits, bool with_cb_size = false) {
  int align = channels * bits / 8;
  uint32_t bytes_per_second = static_cast<uint32_t>(rate * align);
  const uint8_t raw[18] = {1, 0, static_cast<uint8_t>(channels), 0,
                           static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate >> 16), 0,
                           static_cast<uint8_t>(bytes_per_second), static_cast<uint8_t>(bytes_per_second >> 8),
                           static_cast<uint8_t>(bytes_per_second >> 16), static_cast<uint8_t>(bytes_per_second >> 24),
                           static_cast<uint8_t>(align), 0, static_cast<uint8_t>(bits), 0, 0, 0};
  return std::vector<uint8_t>(raw, raw + (with_cb_size ? 18 : 16));
}

inline std::vector<uint8_t> SamplesToBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  // Copies the samples in host byte order. WAV data is little-endian, so the bytes are correct WAV
  // data on a little-endian host.
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// A deterministic test signal: two tones and a little noise, interleaved.
inline std::vector<int16_t> TestSignal(int frames, int channels, int rate) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      double t = static_cast<double>(i) / rate;
      double v = 9000.0 * __builtin_sin(2 * 3.14159265358979 * (440.0 + 220.0 * c) * t) +
                 4000.0 * __builtin_sin(2 * 3.14159265358979 * 1250.0 * t) + static_cast<int>((noise >> 16) % 400) - 200;
      samples[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(v);
    }
  }
  return samples;
}

// mkstemp picks an unused name, and the file it makes is closed and removed. The suffix is then
// appended, so the returned path names a file that does not exist yet.
inline std::string TempPath(const char* suffix) {
  char name[] = "/tmp/tervalo_audio_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  unlink(name);
  return std::string(name) + suffix;
}

// If the file cannot be opened, this does nothing; write errors are not reported.
inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// libsndfile, called through the few entry points we need.
class SndFile {
 public:
  // libsndfile format codes: the WAV major format, ORed with one of the sub-formats when a file is
  // opened.
  static constexpr int FORMAT_WAV = 0x010000;
  static constexpr int ULAW = 0x0010;
  static constexpr int ALAW = 0x0011;
  static constexpr int IMA_ADPCM = 0x0012;
  static constexpr int MS_ADPCM = 0x0013;

  // The library is loaded once per object, and any symbol not found stays null. Encode and Decode
  // call the pointers without checking them, so callers must test ok() first.
  SndFile() {
    lib_ = dlopen("libsndfile.so.1", RTLD_NOW);
    if (lib_ == nullptr) return;
    open_ = reinterpret_cast<OpenFn>(dlsym(lib_, "sf_open"));
    write_ = reinterpret_cast<FramesFn>(dlsym(lib_, "sf_writef_short"));
    read_ = reinterpret_cast<FramesFn>(dlsym(lib_, "sf_readf_short"));
    close_ = reinterpret_cast<CloseFn>(dlsym(lib_, "sf_close"));
  }
  ~SndFile() {
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool ok() const { return open_ != nullptr && write_ != nullptr && read_ != nullptr && close_ != nullptr; }

  // Encodes 16-bit samples into a WAV file of the given sub-format; returns the file's bytes.
  std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int channels, int rate, int subformat) {
    std::string path = TempPath(".wav");
    Info info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = FORMAT_WAV | subformat;
    void* file = open_(path.c_str(), 0x20, &info);
    if (file == nullptr) return {};
    // The frame count is samples / channels, so a trailing partial frame is not written.
    write_(file, const_cast<int16_t*>(samples.data()), static_cast<int64_t>(samples.size() / channels));
    close_(file);
    // The file is closed before it is read back, so the bytes are complete, and the temporary file
    // is then removed.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    unlink(path.c_str());
    return bytes;
  }

  // Decodes a WAV file's bytes to 16-bit samples with libsndfile.
  std::vector<int16_t> Decode(const std::vector<uint8_t>& bytes, int* channels) {
    std::string path = TempPath(".wav");
    WriteFileBytes(path, bytes);
    Info info{};
    void* file = open_(path.c_str(), 0x10, &info);
    std::vector<int16_t> samples;
    if (file != nullptr) {
      // Sized for the frame count the header reports, then cut to the frames actually read.
      // `*channels` is set only when the open succeeds; otherwise the result is empty and
      // `*channels` is unchanged.
      samples.resize(static_cast<size_t>(info.frames) * info.channels);
      int64_t got = read_(file, samples.data(), info.frames);
      samples.resize(static_cast<size_t>(got) * info.channels);
      *channels = info.channels;
      close_(file);
    }
    unlink(path.c_str());
    return samples;
  }

 private:
  // Passed by pointer to the library's open call, so its field order and types must match the
  // library's info struct: a 64-bit frame count, then five ints.
  struct Info {
    int64_t frames;
    int samplerate, channels, format, sections, seekable;
  };
  using OpenFn = void* (*)(const char*, int, Info*);
  using FramesFn = int64_t (*)(void*, int16_t*, int64_t);
  using CloseFn = int (*)(void*);
  void* lib_ = nullptr;
  OpenFn open_ = nullptr;
  FramesFn write_ = nullptr;
  FramesFn read_ = nullptr;
  CloseFn close_ = nullptr;
};

// libmp3lame, for MP3 fixtures.
class Mp3Encoder {
 public:
  // lametag_ is looked up but is not part of ok(), so Encode with info_tag checks it separately.
  Mp3Encoder() {
    lib_ = dlopen("libmp3lame.so.0", RTLD_NOW);
    if (lib_ == nullptr) return;
    init_ = reinterpret_cast<InitFn>(dlsym(lib_, "lame_init"));
    set_rate_ = reinterpret_cast<SetFn>(dlsym(lib_, "lame_set_in_samplerate"));
    set_channels_ = reinterpret_cast<SetFn>(dlsym(lib_, "lame_set_num_channels"));
    set_bitrate_ = reinterpret_cast<SetFn>(dlsym(lib_, "lame_set_brate"));
    set_vbr_tag_ = reinterpret_cast<SetFn>(dlsym(lib_, "lame_set_bWriteVbrTag"));
    init_params_ = reinterpret_cast<GfpFn>(dlsym(lib_, "lame_init_params"));
    encode_ = reinterpret_cast<EncodeFn>(dlsym(lib_, "lame_encode_buffer"));
    flush_ = reinterpret_cast<FlushFn>(dlsym(lib_, "lame_encode_flush"));
    close_ = reinterpret_cast<GfpFn>(dlsym(lib_, "lame_close"));
    lametag_ = reinterpret_cast<LametagFn>(dlsym(lib_, "lame_get_lametag_frame"));
  }
  ~Mp3Encoder() {
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool ok() const {
    return init_ && set_rate_ && set_channels_ && set_bitrate_ && set_vbr_tag_ && init_params_ && encode_ && flush_ && close_;
  }

  // Constant bit rate MP3 frames of interleaved samples; with `info_tag` the first frame is the encoder's
  // Info frame (frame count, encoder delay and padding), else there is none.
  std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int channels, int rate, int kbps,
                              bool info_tag = false) {
    void* gfp = init_();
    set_rate_(gfp, rate);
    set_channels_(gfp, channels);
    set_bitrate_(gfp, kbps);
    set_vbr_tag_(gfp, info_tag ? 1 : 0);
    // If the parameters are rejected, the encoder is closed and an empty result is returned.
    if (init_params_(gfp) < 0) {
      close_(gfp);
      return {};
    }
    // The encoder takes separate left and right planes. For mono, channels - 1 is 0, so both
    // planes get the same samples.
    size_t frames = samples.size() / channels;
    std::vector<int16_t> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
      left[i] = samples[i * channels];
      right[i] = samples[i * channels + (channels - 1)];
    }
    std::vector<uint8_t> out(frames * 2 + 16384);
    int n = encode_(gfp, left.data(), right.data(), static_cast<int>(frames), out.data(), static_cast<int>(out.size()));
    // Flush writes its final frames right after the n bytes already encoded, into the space left
    // in `out`. The resize that follows keeps only the n + m bytes written.
    int m = flush_(gfp, out.data() + n, static_cast<int>(out.size()) - n);
    out.resize(n + m);
    if (info_tag) {
      // The Info frame is known only at the end; it replaces the placeholder that opens the stream.
      std::vector<uint8_t> tag(4096);
      size_t tag_bytes = lametag_ != nullptr ? lametag_(gfp, tag.data(), tag.size()) : 0;
      // With no tag, or a tag longer than the stream, the whole result is cleared so the caller
      // sees an empty vector.
      if (tag_bytes == 0 || tag_bytes > out.size()) out.clear();
      else std::memcpy(out.data(), tag.data(), tag_bytes);
    }
    close_(gfp);
    return out;
  }

 private:
  using InitFn = void* (*)();
  using SetFn = int (*)(void*, int);
  using GfpFn = int (*)(void*);
  using EncodeFn = int (*)(void*, const int16_t*, const int16_t*, int, uint8_t*, int);
  using FlushFn = int (*)(void*, uint8_t*, int);
  using LametagFn = size_t (*)(void*, uint8_t*, size_t);
  void* lib_ = nullptr;
  InitFn init_ = nullptr;
  SetFn set_rate_ = nullptr, set_channels_ = nullptr, set_bitrate_ = nullptr, set_vbr_tag_ = nullptr;
  GfpFn init_params_ = nullptr, close_ = nullptr;
  EncodeFn encode_ = nullptr;
  FlushFn flush_ = nullptr;
  LametagFn lametag_ = nullptr;
};

// The "fmt " body and the "data" bytes of a RIFF WAVE file (empty on a malformed file).
inline bool SplitWave(const std::vector<uint8_t>& file, std::vector<uint8_t>* format, std::vector<uint8_t>* data) {
  // The chunk walk starts at 12, just past "RIFF", the size and "WAVE". A "fmt " chunk is kept
  // wherever it appears. At the first "data" chunk the walk stops, and succeeds only if a format
  // body was seen before it.
  size_t pos = 12;
  while (pos + 8 <= file.size()) {
    uint32_t size = 0;
    std::memcpy(&size, file.data() + pos + 4, 4);
    // A chunk that claims more bytes than the file holds is cut to what remains, so a huge "data"
    // size still yields the bytes present.
    if (pos + 8 + size > file.size()) size = static_cast<uint32_t>(file.size() - pos - 8);
    std::vector<uint8_t> body(file.begin() + pos + 8, file.begin() + pos + 8 + size);
    if (std::memcmp(file.data() + pos, "fmt ", 4) == 0) *format = body;
    if (std::memcmp(file.data() + pos, "data", 4) == 0) {
      *data = body;
      return !format->empty();
    }
    // Odd-sized chunks are followed by a pad byte, which is skipped to reach the next chunk
    // header.
    pos += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace audio_fixtures
