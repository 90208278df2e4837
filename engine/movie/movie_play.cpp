// movie_play.cpp -- moving a movie's picture with time, suspending and resuming, the (never armed) overlay.
#include "engine/core/window_helpers.h"
#include "engine/movie/movie.h"
#include "engine/movie/theora_decoder.h"
#include "engine/sound/sound.h"

namespace tervalo {

namespace {

// The frame due now by the sound's play time or the clock; -1 when nothing can be timed.
int64_t DueFrame(MovieRecord* record, double fps, int64_t total) {
  // -1 leaves the decoder where it is, because RefreshTheoraFrame only steps when the frame is 0
  // or more.
  if (total <= 0 || fps <= 0.0) return -1;
  int64_t frame;
  // With a sound, its play time times 1000 drives the frame. For example, a play time of 2000 at
  // 30 fps gives frame 60. The frame never wraps and stays at the last one.
  if (record->sound != -1) {
    int64_t t = static_cast<int64_t>(GetSoundHandlePlayTime(record->sound)) * 1000;
    frame = static_cast<int64_t>(static_cast<double>(t) * fps / 1000000.0);
    if (frame >= total) frame = total - 1;
  } else {
    // 64 bits throughout: an int would overflow after about 35 minutes.
    int64_t t = static_cast<int64_t>(GetTickMicroseconds(0) - record->start_time);
    frame = static_cast<int64_t>(static_cast<double>(t) * fps / 1000000.0);
    // On the clock, looping movies wrap: 250 frames into a 100-frame movie shows frame 50.
    // Non-looping ones hold the last frame.
    if (frame >= total) frame = (record->play_word & MOVIE_PLAY_LOOP) != 0 ? frame % total : total - 1;
  }
  // A start_time later than now would give a negative frame, so it is clamped to 0.
  return frame < 0 ? 0 : frame;
}

void RefreshTheoraFrame(MovieRecord* record) {
  TheoraFormatInfo format{};
  QueryTheoraFormat(record->decoder, &format);
  int64_t total = format.total_frames;
  // A stopped movie is not advanced, but the callback below still copies its current frame.
  if (record->stopped == 0) {
    int64_t frame = DueFrame(record, format.fps, total);
    if (frame >= 0) {
      int64_t current = GetTheoraFramePosition(record->decoder);
      if (frame != current) {
        // When the due frame lies behind the current one after a loop wrap, the step runs through
        // the end. For example, total 100, current 90 and due 5 gives a step of 15.
        int64_t step = frame > current ? frame - current : total - current + frame;
        AdvanceTheoraFrame(record->decoder, static_cast<int>(step));
      } else if (frame == total - 1 && (record->play_word & MOVIE_PLAY_LOOP) == 0 && record->sound == -1) {
        record->resume = 0;
        record->stopped = 1;
      }
    }
  }
  if (record->callback != nullptr) {
    record->callback(record, record->callback_data);
    // PlaceMovieOverlay does nothing until this flag is set.
    record->frame_shown = 1;
  }
}

}  // namespace

int RefreshMovieFrame(int movie, int /*ignored*/) {
  MovieRecord* record = GetMovieRecord(movie);
  if (record == nullptr) return 0;
  if (record->theora != 0) {
    RefreshTheoraFrame(record);
  } else {
    RefreshGraphMovieFrame(record);
  }
  return 0;
}

// Returns -1 for an unknown handle and 0 if already stopped. A graph movie without media control
// returns without being marked stopped. keep_resume 0 clears resume, so ResumeAllMovies then skips
// the movie.
int SuspendMovie(int movie, int keep_resume) {
  MovieRecord* record = GetMovieRecord(movie);
  if (record == nullptr) return -1;
  if (record->stopped == 1) return 0;
  if (record->theora != 0) {
    StopSoundHandle(record->sound);
    // Runs before stopped is set, so the frame is brought up to the due time once more.
    RefreshMovieFrame(movie, 0);
  } else {
    if (record->media_control == nullptr) return 0;
    PauseMovieGraph(record);
  }
  record->stopped = 1;
  if (keep_resume == 0) record->resume = 0;
  return 0;
}

int SuspendAllMovies() {
  // keep_resume 1 lets ResumeAllMovies restart each of these movies.
  ForEachHandleRecord(g_MovieState.movies, [](int movie, MovieRecord*) { SuspendMovie(movie, 1); });
  return 0;
}

int ResumeAllMovies() {
  ForEachHandleRecord(g_MovieState.movies, [](int, MovieRecord* record) {
    // A play word of 0 is treated as mode 1, and the mode is stored back below.
    uint32_t mode = record->play_word != 0 ? record->play_word : 1;
    if (record->stopped != 1 || record->resume != 1) return;
    if (record->theora != 0) {
      TheoraFormatInfo format{};
      QueryTheoraFormat(record->decoder, &format);
      // Moves start_time back by the time of the frames already shown, so DueFrame continues from
      // the current frame. For example, frame 50 at 25 fps gives 2,000,000 µs.
      int64_t back = format.fps > 0.0 ? static_cast<int64_t>((1000000.0 / format.fps) *
                                                              GetTheoraFramePosition(record->decoder))
                                      : 0;
      record->start_time = GetTickMicroseconds(0) - static_cast<uint64_t>(back);
      PlaySoundHandle(record->sound, static_cast<int>(mode), 0);
    } else {
      RunMovieGraph(record);
    }
    record->stopped = 0;
    record->play_word = mode;
    record->resume = 1;
  });
  return 0;
}

int PlaceMovieOverlay(int x, int y, int scale, int movie, int show) {
  MovieRecord* record = GetMovieRecord(movie);
  if (record == nullptr) return -1;
  // Stores nothing unless the record is an overlay and has shown a frame.
  if (record->overlay != 1 || record->frame_shown == 0) return 0;
  // No overlay surface exists here; a placement is only remembered. A scale that shows nothing hides.
  if (scale <= 0 || record->width * scale <= 0) show = 0;
  if (show == 0) {
    record->overlay_source = RECT{};
    record->overlay_destination = RECT{};
  } else {
    record->overlay_source = RECT{0, 0, record->width, record->height};
    record->overlay_destination = RECT{x, y, x + scale * record->width, y + scale * record->height};
  }
  // The placement is kept even when hidden, so RepositionMovieOverlays can apply it again.
  record->overlay_place[0] = x;
  record->overlay_place[1] = y;
  record->overlay_place[2] = scale;
  record->overlay_place[3] = show;
  return 0;
}

int RepositionMovieOverlays() {
  ForEachHandleRecord(g_MovieState.movies, [](int movie, MovieRecord* r) {
    // Only graph movies marked as overlays are placed again.
    if (r->theora != 0 || r->overlay != 1) return;
    PlaceMovieOverlay(r->overlay_place[0], r->overlay_place[1], r->overlay_place[2], movie, r->overlay_place[3]);
  });
  return 0;
}

}  // namespace tervalo
