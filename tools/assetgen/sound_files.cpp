// sound_files.cpp -- WAV written by hand, Ogg Vorbis through libvorbisenc (fixed serial: same bytes each run).
#include "sound_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vorbis/vorbisenc.h>

#include "synth.h"

namespace assetgen {

namespace {

// Appends the low `bytes` bytes of v with the least significant byte first, the byte order WAV
// fields use.
void PutLe(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back((v >> (8 * i)) & 255);
}

// Success needs every byte written and fclose to succeed. Close is checked separately because
// buffered data can fail to flush only then; the && keeps an earlier write failure.
bool WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::fprintf(stderr, "%s: write failed\n", path.c_str());
  return ok;
}

void AppendPage(std::vector<unsigned char>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<float>& samples) {
  std::vector<unsigned char> b;
  // 16-bit mono takes two bytes per sample. The RIFF size adds 36 for the header fields that
  // follow it.
  uint32_t data = uint32_t(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutLe(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // PCM
  PutLe(b, 1, 2);  // mono
  PutLe(b, RATE, 4);
  // A byte rate of RATE*2 and a block align of 2 both follow from one 16-bit channel.
  PutLe(b, RATE * 2, 4);
  PutLe(b, 2, 2);
  PutLe(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe(b, data, 4);
  // Each sample is clamped to [-1, 1], scaled by 32767 and truncated toward zero. Its
  // two's-complement bits are then masked to 16.
  for (float s : samples) PutLe(b, uint32_t(int16_t(std::clamp(s, -1.0f, 1.0f) * 32767.0f)) & 0xFFFF, 2);
  return WriteAll(path, b);
}

bool WriteOgg(const std::string& path, const std::vector<float>& samples) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Mono at RATE with variable bitrate quality 0.4; any failure is reported before other state is
  // set up.
  if (vorbis_encode_init_vbr(&vi, 1, RATE, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    std::fprintf(stderr, "%s: vorbis encoder refused the format\n", path.c_str());
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "assetgen");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x54574B31);
  std::vector<unsigned char> out;
  ogg_page og;
  ogg_packet op;
  {
    ogg_packet h, hc, hcode;
    // The three header packets are flushed onto their own pages before any audio packet enters the
    // stream.
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    while (ogg_stream_flush(&os, &og) != 0) AppendPage(out, og);
  }
  // Samples go into channel 0's buffer at most 1024 at a time.
  const size_t chunk = 1024;
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min(chunk, samples.size() - pos);
    if (n == 0) {
      // Once input runs out, a zero-length write signals end of stream. The encoder then emits its
      // last blocks, and the final page carries the end-of-stream flag.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      std::memcpy(buffer[0], samples.data() + pos, n * sizeof(float));
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // Stops taking pages once the end-of-stream page has been appended.
        while (!eos && ogg_stream_pageout(&os, &og) != 0) {
          AppendPage(out, og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Leaves after the end signal and its draining pass. An empty sample buffer reaches this on
    // the first pass.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &og) != 0) AppendPage(out, og);
  // The structures are cleared in the reverse order of their setup.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return WriteAll(path, out);
}

bool WriteSound(const std::string& path, const std::vector<float>& samples) {
  // Only an exact lowercase ".ogg" ending selects Vorbis; every other path, ".OGG" included, is
  // written as WAV.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0) return WriteOgg(path, samples);
  return WriteWav(path, samples);
}

}  // namespace assetgen
