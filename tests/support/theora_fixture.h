// theora_fixture.h -- test fixtures: Ogg Theora movies encoded in memory (libtheoraenc), optionally with a
// Vorbis track (libvorbisenc) whose pages are interleaved in time order.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "support/vorbis_fixture.h"

namespace movie_fixtures {

using Yuv = std::array<uint8_t, 3>;
// The colour of pixel (x, y) of frame f, in picture coordinates.
using PixelFn = std::function<Yuv(int x, int y, int frame)>;

// Describes one generated movie; MakeTheoraMovie rounds the coded frame up to whole 16-pixel
// blocks around pic_x + width and pic_y + height, so with the defaults a 32 x 32 picture fills a
// 32 x 32 frame.
struct MovieSpec {
  int width = 32;           // picture size
  int height = 32;
  int pic_x = 0;            // where the picture lies in the coded frame (top-down)
  int pic_y = 0;
  int fps = 10;
  int frames = 1;
  int keyframe_interval = 8;
  bool vorbis = false;      // a mono 22050 Hz tone as long as the movie
  bool huge_header = false; // the identification header claims 1048560 x 1048560
};

// One flat colour per frame.
inline PixelFn Flat(std::function<Yuv(int frame)> color) {
  // The coordinates are ignored, so every pixel of frame f gets color(f).
  return [color](int, int, int frame) { return color(frame); };
}

// One Ogg page waiting to be interleaved: time is in seconds, taken from the page's granule
// position, and order keeps the pages of one stream in the sequence they were made when times are
// equal.
struct TimedPage {
  double time;
  int order;
  std::vector<uint8_t> bytes;
};

// Header then body, which is the page exactly as it lies in an Ogg file.
inline std::vector<uint8_t> PageBytes(const ogg_page& page) {
  std::vector<uint8_t> out(page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
  return out;
}

// Encodes the tone and sorts its pages: the first (in `bos`), the other header pages, and the timed rest.
inline void EncodeTone(double seconds, std::vector<uint8_t>* bos, std::vector<std::vector<uint8_t>>* headers,
                       std::vector<TimedPage>* pages) {
  const int rate = 22050;
  // seconds * rate samples, truncated; one frame at 10 fps gives 2205 samples of a 440 Hz sine at
  // amplitude 9000.
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(i) * 2 * 3.14159265 * 440.0 / rate));
  // Empty when libvorbisenc cannot be loaded; then no page comes out and the outputs stay as they
  // were.
  std::vector<uint8_t> file = audio_fixtures::EncodeVorbis(samples, 1, rate);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  ogg_page page;
  int order = 0;
  // A page flagged beginning-of-stream goes to bos; other pages at granule position 0 count as the
  // remaining headers; the rest are timed by granule over rate, so a granule of 22050 sorts at 1.0
  // s.
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (ogg_page_bos(&page)) {
      *bos = PageBytes(page);
    } else if (ogg_page_granulepos(&page) == 0) {
      headers->push_back(PageBytes(page));
    } else {
      pages->push_back({static_cast<double>(ogg_page_granulepos(&page)) / rate, order++, PageBytes(page)});
    }
  }
  ogg_sync_clear(&sync);
}

inline std::vector<uint8_t> MakeTheoraMovie(const MovieSpec& spec, const PixelFn& pixel) {
  th_info info;
  th_info_init(&info);
  // Rounds up to a multiple of 16: pic_x 4 and width 30 give (4 + 30 + 15) & ~15 = 48.
  info.frame_width = static_cast<uint32_t>((spec.pic_x + spec.width + 15) & ~15);
  info.frame_height = static_cast<uint32_t>((spec.pic_y + spec.height + 15) & ~15);
  info.pic_width = static_cast<uint32_t>(spec.width);
  info.pic_height = static_cast<uint32_t>(spec.height);
  info.pic_x = static_cast<uint32_t>(spec.pic_x);
  info.pic_y = static_cast<uint32_t>(spec.pic_y);
  info.fps_numerator = static_cast<uint32_t>(spec.fps);
  info.fps_denominator = 1;
  info.pixel_fmt = TH_PF_420;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.quality = 63;
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  int interval = spec.keyframe_interval;
  // Caps the distance between keyframes at keyframe_interval frames.
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &interval, sizeof interval);
  ogg_stream_state stream;
  // Serial 42; the Vorbis stream uses 1234, and two streams multiplexed in one file need different
  // serials.
  ogg_stream_init(&stream, 42);
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  ogg_page page;
  std::vector<uint8_t> theora_bos;
  std::vector<std::vector<uint8_t>> headers;
  bool first = true;
  // th_encode_flushheader hands out the header packets in turn and returns 0 once they are done.
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
    std::vector<uint8_t> patched;
    // Only the first header packet is patched; 1048560 is 65535 * 16, written as three big-endian
    // bytes at offsets 14 and 17.
    if (first && spec.huge_header) {
      // FMBW and FMBH at 65535 macroblocks, the picture as large.
      patched.assign(packet.packet, packet.packet + packet.bytes);
      patched[10] = patched[11] = patched[12] = patched[13] = 0xFF;
      const uint32_t side = 1048560;
      for (int i : {14, 17}) {
        patched[i] = static_cast<uint8_t>(side >> 16);
        patched[i + 1] = static_cast<uint8_t>(side >> 8);
        patched[i + 2] = static_cast<uint8_t>(side);
      }
      patched[20] = patched[21] = 0;
      packet.packet = patched.data();
    }
    ogg_stream_packetin(&stream, &packet);
    // The first packet is flushed alone so it gets its own page, which must open the file ahead of
    // any other stream's pages; the later header packets share the pages flushed after the loop.
    if (first) {
      ogg_stream_flush(&stream, &page);
      theora_bos = PageBytes(page);
      first = false;
    }
  }
  while (ogg_stream_flush(&stream, &page) != 0) headers.push_back(PageBytes(page));
  std::vector<TimedPage> pages;
  int order = 0;
  const int cw = static_cast<int>(info.frame_width), ch = static_cast<int>(info.frame_height);
  // 4:2:0 planes: each chroma plane is half the coded frame in both directions.
  std::vector<uint8_t> y(static_cast<size_t>(cw) * ch), u(static_cast<size_t>(cw / 2) * (ch / 2)), v(u.size());
  for (int f = 0; f < spec.frames; ++f) {
    // Outside the picture the frame stays black, Y 16 with neutral chroma 128.
    std::fill(y.begin(), y.end(), 16);
    std::fill(u.begin(), u.end(), 128);
    std::fill(v.begin(), v.end(), 128);
    for (int py = 0; py < spec.height; ++py) {
      for (int px = 0; px < spec.width; ++px) {
        Yuv c = pixel(px, py, f);
        int x = px + spec.pic_x, yy = py + spec.pic_y;
        y[static_cast<size_t>(yy) * cw + x] = c[0];
        // Each chroma sample is shared by a 2 x 2 block, so the last pixel of that block visited
        // (lowest row, then rightmost) sets it.
        u[static_cast<size_t>(yy / 2) * (cw / 2) + x / 2] = c[1];
        v[static_cast<size_t>(yy / 2) * (cw / 2) + x / 2] = c[2];
      }
    }
    th_ycbcr_buffer buffer;
    buffer[0] = {cw, ch, cw, y.data()};
    buffer[1] = {cw / 2, ch / 2, cw / 2, u.data()};
    buffer[2] = {cw / 2, ch / 2, cw / 2, v.data()};
    th_encode_ycbcr_in(encoder, buffer);
    // The last frame is submitted with the end-of-stream flag, so the encoder marks its final
    // packet.
    while (th_encode_packetout(encoder, f == spec.frames - 1 ? 1 : 0, &packet) > 0) {
      ogg_stream_packetin(&stream, &packet);
      // Each finished page is timed by the frame index its granule position decodes to, divided by
      // fps.
      while (ogg_stream_pageout(&stream, &page) != 0)
        pages.push_back({static_cast<double>(th_granule_frame(encoder, ogg_page_granulepos(&page))) / spec.fps,
                         order++, PageBytes(page)});
    }
  }
  // Pages still held after the last frame are timed at the movie's end.
  while (ogg_stream_flush(&stream, &page) != 0)
    pages.push_back({static_cast<double>(spec.frames) / spec.fps, order++, PageBytes(page)});
  std::vector<uint8_t> out = theora_bos;
  if (spec.vorbis) {
    std::vector<uint8_t> vorbis_bos;
    std::vector<std::vector<uint8_t>> vorbis_headers;
    std::vector<TimedPage> vorbis_pages;
    EncodeTone(static_cast<double>(spec.frames) / spec.fps, &vorbis_bos, &vorbis_headers, &vorbis_pages);
    out.insert(out.end(), vorbis_bos.begin(), vorbis_bos.end());
    headers.insert(headers.end(), vorbis_headers.begin(), vorbis_headers.end());
    // Lifts every Vorbis order above the Theora ones, so at an equal time the video page goes
    // first.
    for (TimedPage& p : vorbis_pages) p.order += 1000000;
    pages.insert(pages.end(), vorbis_pages.begin(), vorbis_pages.end());
  }
  // Every header page follows both first pages and precedes every timed page.
  for (const auto& h : headers) out.insert(out.end(), h.begin(), h.end());
  // Ordered by time, then by order: the two streams interleave while each keeps its own sequence.
  std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) {
    return a.time < b.time || (a.time == b.time && a.order < b.order);
  });
  for (const auto& p : pages) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  ogg_stream_clear(&stream);
  th_comment_clear(&comment);
  th_encode_free(encoder);
  th_info_clear(&info);
  return out;
}

}  // namespace movie_fixtures
