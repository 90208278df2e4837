// vorbis_fixture.h -- test fixtures: Ogg Vorbis files encoded in memory (libvorbisenc loaded at run time),
// and the reference decoding through vorbisfile called directly.
#pragma once

#include <dlfcn.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace audio_fixtures {

// Encodes interleaved 16-bit samples; empty when libvorbisenc is missing.
inline std::vector<uint8_t> EncodeVorbis(const std::vector<int16_t>& samples, int channels, int rate) {
  // Loaded at run time, so the tests link without libvorbisenc; an empty result tells the caller
  // it is missing or that setting up failed.
  void* lib = dlopen("libvorbisenc.so.2", RTLD_NOW);
  if (lib == nullptr) return {};
  auto init_vbr = reinterpret_cast<decltype(&vorbis_encode_init_vbr)>(dlsym(lib, "vorbis_encode_init_vbr"));
  std::vector<uint8_t> out;
  if (init_vbr == nullptr) {
    dlclose(lib);
    return out;
  }
  vorbis_info info;
  vorbis_info_init(&info);
  // Variable bit rate at quality 0.4; a refusal here also returns an empty file.
  if (init_vbr(&info, channels, rate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    dlclose(lib);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  ogg_packet header, header_comment, header_code;
  // The three header packets are flushed onto their own pages before any audio, since a decoder
  // needs them first.
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  auto append_page = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) append_page(page);
  // Whole frames only: samples that do not fill a last frame across all channels are dropped.
  size_t frames = samples.size() / channels;
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    // At most 1024 frames per pass; 2500 mono samples go in as 1024, 1024, 452 and then a pass
    // with 0.
    size_t n = frames - done < 1024 ? frames - done : 1024;
    if (n == 0) {
      // Writing 0 frames tells the encoder the input has ended, so it drains its remaining blocks
      // and marks the last packet end-of-stream.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // Deinterleaves and scales to floats, -32768 becoming -1.0.
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          append_page(page);
          // The end-of-stream page stops the outer loop once the blocks now ready have been
          // drained.
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
    // If the end pass gave no end-of-stream page, whatever the stream still holds is flushed and
    // encoding stops anyway.
    if (n == 0 && !finished) {
      while (ogg_stream_flush(&stream, &page) != 0) append_page(page);
      finished = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  dlclose(lib);
  return out;
}

// A read cursor over a byte vector that the caller keeps alive for the whole decode.
struct MemorySource {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

// Behaves like fread: copies at most what is left and returns whole items, so 3 items of 4 bytes
// with 10 bytes left copies all 10, moves the cursor 10 and returns 2.
inline size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemorySource*>(source);
  size_t want = size * count;
  size_t left = s->bytes->size() - s->position;
  if (want > left) want = left;
  std::memcpy(buffer, s->bytes->data() + s->position, want);
  s->position += want;
  return size == 0 ? 0 : want / size;
}
// Any whence other than SEEK_SET or SEEK_CUR counts from the end; a target before 0 or past the
// end returns -1 and leaves the position unchanged.
inline int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemorySource*>(source);
  int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? static_cast<int64_t>(s->position) : static_cast<int64_t>(s->bytes->size()));
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(s->bytes->size())) return -1;
  s->position = static_cast<size_t>(target);
  return 0;
}
inline long MemoryTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->position); }

// vorbisfile called directly: the whole PCM (16-bit little-endian) from `start_frame` on.
inline std::vector<int16_t> DecodeVorbisDirectly(const std::vector<uint8_t>& file, int64_t start_frame = 0,
                                                 int64_t* total_frames = nullptr) {
  MemorySource source{&file, 0};
  OggVorbis_File vf;
  // No close callback: the bytes belong to the caller.
  ov_callbacks callbacks = {&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
  std::vector<int16_t> out;
  // On a file vorbisfile cannot open, returns empty and leaves total_frames untouched.
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return out;
  // Counted over the whole file before any seek.
  if (total_frames != nullptr) *total_frames = ov_pcm_total(&vf, -1);
  if (start_frame > 0) ov_pcm_seek(&vf, start_frame);
  char buffer[4096];
  int bitstream = 0;
  long got = 0;
  // Asks for little-endian (0), 2-byte (2), signed (1) words; got counts bytes, so got / 2 samples
  // are appended.
  while ((got = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &bitstream)) > 0) {
    const int16_t* samples = reinterpret_cast<const int16_t*>(buffer);
    out.insert(out.end(), samples, samples + got / 2);
  }
  ov_clear(&vf);
  return out;
}

}  // namespace audio_fixtures
