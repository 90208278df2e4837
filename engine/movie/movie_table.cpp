// movie_table.cpp -- the movie table: opening a movie (Theora first, else a graph), looking it up, closing it.
#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/soft/soft_screen.h"
#include "engine/movie/movie.h"
#include "engine/movie/theora_decoder.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"
#include "platform/kernel/files.h"

namespace tervalo {

MovieState g_MovieState;

namespace {

// The movie's own Vorbis stream, read from the file itself; -1 when it has none.
int LoadSoundTrack(const char* path) {
  int store = GetSoundStoreMode();
  int mask = GetSoundDecoderMask();
  g_SoundState.movie_audio = 1;
  SetSoundStoreMode(SOUND_STORE_FILE);
  SetSoundDecoderMask(-5);
  int sound = LoadSoundHandleFromFile(path, 1, -1);
  SetSoundDecoderMask(mask);
  g_SoundState.movie_audio = 0;
  SetSoundStoreMode(store);
  return sound;
}

}  // namespace

int OpenMovie(const char* path, int* width, int* height, int overlay_request) {
  auto& movies = g_MovieState.movies;
  int slot = FirstFreeSlot(movies);
  if (slot < 0) return -1;
  auto* movie = static_cast<MovieRecord*>(AllocTrackedMemoryZeroed(sizeof(MovieRecord), __FILE__, __LINE__));
  if (movie == nullptr) {
    WriteLogFormat("メモリの確保に失敗しました in OpenMovie");
    return -1;
  }
  PlaceHandleRecord(movies, slot, movie);
  movie->split_alpha = g_MovieState.split_alpha;
  movie->sound = -1;
  movie->file = OpenFileHandle(path, 0, 1, 0);
  int theora_found = 0;
  if (movie->file != 0) {
    movie->decoder = OpenTheoraStream(&g_FileFunctionTable, movie->file, THEORA_STOCK_FRAMES, &theora_found);
    if (movie->decoder == nullptr) {
      CloseFileHandle(movie->file);
      movie->file = 0;
    }
  }
  if (movie->decoder != nullptr) {
    movie->sound = LoadSoundTrack(path);
    TheoraFormatInfo format{};
    QueryTheoraFormat(movie->decoder, &format);
    movie->width = format.width;
    movie->height = format.height;
    if (width != nullptr) *width = format.width;
    if (height != nullptr) *height = format.height;
    movie->theora = 1;
    movie->current_image = GetTheoraImage(movie->decoder);
    movie->overlay = 0;
  } else {
    movie->temp_file = 0;
    // A Theora stream that the decoder refuses (broken or hostile headers, a picture too large) is not
    // handed on: another Theora decoder would fare no better, and may fare worse.
    if (theora_found != 0 ||
        OpenMovieFilterGraph(GetDirectDrawObject(), movie, path, width, height, overlay_request) == -1) {
      FreeTrackedMemory(movie);
      RemoveHandleRecord(movies, slot);
      WriteLogFormat("ムービーファイルオープン処理時にエラーが発生しました");
      return -1;
    }
    movie->current_image = &movie->frame_image;
  }
  movie->stopped = 1;
  movie->resume = 0;
  movie->play_word = 1;
  // The check is given only once the movie opened: a failed open leaves the counter where it was.
  movie->check = TakeHandleCheck(movies);
  return HandleOfSlot(movies, slot);
}

MovieRecord* GetMovieRecord(int movie) { return LookupHandle(g_MovieState.movies, movie); }

int DisposeMovie(int movie) {
  MovieRecord* record = GetMovieRecord(movie);
  if (record == nullptr) return -1;
  if (record->theora != 0) {
    // The decode thread reads the file: it ends before the file closes.
    CloseTheoraStream(record->decoder);
    if (record->file != 0) CloseFileHandle(record->file);
    DeleteSoundHandle(record->sound, 0);
    record->decoder = nullptr;
    record->file = 0;
    record->sound = 0;
    record->theora = 0;
  }
  // The graph goes first: its streaming threads stop, and the renderer frees its frame buffer.
  ReleaseMovieGraph(record);
  if (record->temp_file != 0) {
    platform::DeleteFileA(record->path);
    record->temp_file = 0;
  }
  FreeTrackedMemory(record);
  RemoveHandleRecord(g_MovieState.movies, HandleIndexOf(movie));
  return 0;
}

int SetMovieFrameCallback(int movie, MovieFrameCallback callback, int user_data) {
  MovieRecord* record = GetMovieRecord(movie);
  if (record == nullptr) return -1;
  record->callback = callback;
  record->callback_data = user_data;
  return 0;
}

}  // namespace tervalo
